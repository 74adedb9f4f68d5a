/*
 * Runs the folder search on real files in a scratch folder, which SetUp makes the data root. A
 * test writes files, describes a folder in a file_spec, passes it to find_files_start and calls
 * find_files_next until it returns false. No argument carries the place in the listing, so
 * find_files_next depends on the start call before it.
 */
#include "cseries/find_files.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

using namespace vask;

namespace {

class FindFiles : public ::testing::Test {
protected:
    scratch_folder folder;
    void SetUp() override { set_file_data_root(folder.path.c_str()); }
    // The root is state outside the fixture, so it changes here, while folder still exists: gtest
    // calls TearDown before it destroys the members.
    void TearDown() override { set_file_data_root(""); }

    static file_spec folder_spec(int16 location, const char *path)
    {
        file_spec spec;
        file_spec_initialize(&spec, location);
        if (path)
            file_spec_append_folder(&spec, path);
        return spec;
    }

    // Every spec the search hands out, as its relative path.
    static std::set<std::string> search(const file_spec &start)
    {
        // Results go into a set because the system promises no order for folder entries.
        find_files_start(0, &start);
        std::set<std::string> found;
        file_spec spec;
        while (find_files_next(&spec)) {
            EXPECT_TRUE(spec.flags & file_spec_names_file);
            EXPECT_EQ(spec.location, start.location);
            found.insert(spec.path);
        }
        return found;
    }
};

} // namespace

TEST_F(FindFiles, ListsTheRegularFilesOfAFolder)
{
    folder.write("plugins/first.plugin", "1");
    folder.write("plugins/second.plugin", "2");
    folder.write("plugins/subfolder/inside", "3");
    // The search follows links: this one leads to a regular file and is listed under its own name.
    // The dangling one makes stat fail, which costs one message and that entry, not the rest of
    // the listing.
    ASSERT_EQ(symlink((folder / "plugins/first.plugin").c_str(), (folder / "plugins/link").c_str()), 0);
    ASSERT_EQ(symlink((folder / "nowhere").c_str(), (folder / "plugins/dangling").c_str()), 0);

    testing::internal::CaptureStderr();
    const std::set<std::string> found = search(folder_spec(file_location_data, "plugins"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "find_files_next: stat: No such file or directory\n");
    EXPECT_EQ(found, (std::set<std::string>{"plugins/first.plugin", "plugins/second.plugin", "plugins/link"}));

    // The listing is closed at its end: later calls find nothing.
    file_spec spec;
    EXPECT_FALSE(find_files_next(&spec));
}

TEST_F(FindFiles, FindsNothingInFoldersWithoutFiles)
{
    folder.write("only folders/a/file", "");
    folder.write("only folders/b/file", "");
    file_spec spec;
    const file_spec start = folder_spec(file_location_data, "only folders");
    // Neither start reports failure here; a folder holding only subfolders and a missing one both
    // show as a first find_files_next that returns false.
    find_files_start(0, &start);
    EXPECT_FALSE(find_files_next(&spec));

    const file_spec missing = folder_spec(file_location_data, "missing");
    find_files_start(0, &missing);
    EXPECT_FALSE(find_files_next(&spec));
}

TEST_F(FindFiles, PerUserFoldersAreListedFromTheWorkingFolder)
{
    folder.write("recordings/last.film", "");
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    const std::set<std::string> found = search(folder_spec(file_location_user, "recordings"));
    // The working folder belongs to the whole process, so it is put back before the result is
    // compared.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(found, std::set<std::string>{"recordings/last.film"});
}

TEST_F(FindFiles, TheOlderSearchIsAStubThatFindsNothing)
{
    find_file_parameters parameters{};
    parameters.flags = find_files_allocate_buffer | find_files_sort_by_path;
    parameters.maximum_count = 10;
    // Starts at 5 so that the 0 expected below proves the stub writes the count.
    parameters.found_count = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(find_files(&parameters), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "STUB: Call to find_files, cseries/find_files\n");
    EXPECT_EQ(parameters.found_count, 0);
    EXPECT_EQ(parameters.buffer, nullptr);

    machine_file a{}, b{};
    std::strcpy(a.path, "a/file");
    std::strcpy(b.path, "b/file");
    EXPECT_LT(compare_file_names(&a, &b), 0);
    EXPECT_GT(compare_file_names(&b, &a), 0);
    EXPECT_EQ(compare_file_names(&a, &a), 0);
}
