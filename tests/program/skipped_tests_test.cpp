// ./check names at its end every test that did not run: a test program writes each test
// it skipped, with the reason, where VASK_SKIPPED_TESTS says (whichever process it ran
// in, shared with other tests or alone), and scripts/list-skipped-tests names those and
// the tests CTest lists as not run.
#include "support/child_process.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char *skip_on_purpose = "VASK_TEST_SKIP_ON_PURPOSE";

std::string whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Skips only when the test below runs it, in a child of its own; anywhere else it passes.
TEST(SkippedTests, SkipsWhenAskedTo)
{
    if (std::getenv(skip_on_purpose))
        GTEST_SKIP() << "asked to skip by the test of the skipped tests' list";
}

TEST(SkippedTests, EveryTestThatSkippedIsNamedWithItsReason)
{
    const ::scratch_folder scratch;
    const std::string written = scratch / "skipped.txt";
    // The test program run again on the test that skips, as CTest runs a shared process
    // (among others that pass) or a test alone.
    for (const char *filter : {"--gtest_filter=SkippedTests.SkipsWhenAskedTo:Nothing.Else",
                               "--gtest_filter=SkippedTests.SkipsWhenAskedTo"}) {
        const child_result run = run_in_child([&] {
            setenv("VASK_SKIPPED_TESTS", written.c_str(), 1);
            setenv(skip_on_purpose, "1", 1);
            // Run from a shared process, the child would inherit its shard and run only
            // the share of the filter's tests that falls to it, perhaps none.
            unsetenv("GTEST_TOTAL_SHARDS");
            unsetenv("GTEST_SHARD_INDEX");
            char program[] = "test_program";
            char *argv[] = {program, const_cast<char *>(filter), nullptr};
            execv("/proc/self/exe", argv);
            std::_Exit(127);
        });
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    }
    const std::string lines = whole_file(written);
    EXPECT_NE(lines.find("\tSkippedTests.SkipsWhenAskedTo\t"), std::string::npos) << lines;
    EXPECT_NE(lines.find("asked to skip by the test of the skipped tests' list"), std::string::npos) << lines;

    // What CTest itself says did not run, as its summary lists it.
    const std::string ctest_log = scratch.write(
        "ctest.log", "100% tests passed, 0 tests failed out of 3\n\nThe following tests did not run:\n"
                     "\t 12 - SkippedTests.SkipsWhenAskedTo (Skipped)\n"
                     "\t 40 - LanEnumeration.HostsOnVethPairs (Skipped)\n");
    const std::string listed = scratch / "listed.txt";
    const std::string command = std::string(VASK_SOURCE_DIR) + "/scripts/list-skipped-tests 'the release build' '" +
                                written + "' '" + ctest_log + "' >'" + listed + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << whole_file(listed);
    const std::string named = whole_file(listed);
    EXPECT_NE(named.find("the release build: 2 tests skipped"), std::string::npos) << named;
    EXPECT_NE(named.find("  SkippedTests.SkipsWhenAskedTo (test_program: "), std::string::npos) << named;
    EXPECT_NE(named.find("asked to skip by the test of the skipped tests' list"), std::string::npos) << named;
    EXPECT_NE(named.find("  LanEnumeration.HostsOnVethPairs (ctest: Skipped)"), std::string::npos) << named;
}
