// The scratch per-user folder the shell's and the program's tests set up: each one
// lists the sample data's entry points, whatever an earlier folder of the process left.
#include "shell_test_folder.h"

using namespace vask;

namespace {

struct scratch_folder : shell_test::shell_folder {};

} // namespace

TEST_F(scratch_folder, EveryFolderListsTheSampleLevelsEntryPointsAgain)
{
    const int16 listed = get_entry_points(nullptr);
    EXPECT_GT(listed, 0);
    // The next test's folder, in the same process.
    TearDown();
    SetUp();
    EXPECT_EQ(get_entry_points(nullptr), listed);
}
