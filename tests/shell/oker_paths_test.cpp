#include "shell/oker_paths.h"

#include "cseries/files.h"
#include "shell/oker_config.h"

#include "support/child_process.h"
#include "support/saved_variable.h"
#include "support/scratch_folder.h"

#include <getopt.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

using namespace vask;

namespace {


std::string resolved(const std::string &path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : "<unresolved>";
}

// A temporary HOME, PATH and data-folder variable for each test.
class OkerPaths : public ::testing::Test {
protected:
    saved_variable home{"HOME"}, path{"PATH"}, data{"VASK2_DEMO_DATA"};
    scratch_folder folder;

    void SetUp() override
    {
        setenv("HOME", folder.path.c_str(), 1);
        unsetenv("VASK2_DEMO_DATA");
        oker_storegamename("vask2_demo");
        oker_storecdpath("");
        oker_setcdprompt(nullptr);
    }

    std::string executable(const std::string &name)
    {
        const std::string file = folder.write(name, "#!/bin/sh\n");
        chmod(file.c_str(), 0755);
        return file;
    }

    // Runs the search quietly (it announces the folders it creates).
    int find(const char *program)
    {
        testing::internal::CaptureStdout();
        const int result = oker_findpaths(program);
        testing::internal::GetCapturedStdout();
        return result;
    }
};

} // namespace

TEST_F(OkerPaths, TheDataFolderHoldsTheProgramFoundThroughItsPathOrPATH)
{
    executable("install/vask2");
    executable("first/vask2");
    executable("second/vask2");
    folder.write("plain/vask2", "not executable");
    chmod((folder / "plain/vask2").c_str(), 0644);
    executable("home-bin/vask2");

    char here[PATH_MAX];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(folder.path.c_str()), 0);

    const struct {
        const char *program;
        std::string search;
        std::string expected;
    } cases[] = {
        // A name with a "/" is the candidate itself, resolved from the current folder.
        {"install/vask2", "", resolved(folder / "install")},
        {"./install/../first/vask2", "", resolved(folder / "first")},
        // A bare name: the first element of PATH that has an executable of that name.
        {"vask2", folder / "first" + ":" + folder / "second", resolved(folder / "first")},
        {"vask2", folder / "plain" + ":" + folder / "second", resolved(folder / "second")},
        {"vask2", "/nonexistent:" + folder / "second" + ":" + folder / "first", resolved(folder / "second")},
        // "~" stands for the home folder.
        {"vask2", "~/home-bin", resolved(folder / "home-bin")},
        // An element of fewer than two characters is the current folder.
        {"install", ".", resolved(folder.path)},
        {"vask2", "/nonexistent", ""},
        // A last element too long for a path is ignored, not cut to the home folder.
        {"vask2", "/nonexistent:~/" + std::string(oker_path_size, 'x'), ""},
    };
    for (const auto &c : cases) {
        setenv("PATH", c.search.c_str(), 1);
        find(c.program);
        EXPECT_EQ(std::string(oker_datadir()), c.expected) << c.program << " with PATH " << c.search;
    }
    // "install" is a folder here, which the search takes for a program: the data
    // folder is then the folder above it.
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(OkerPaths, TheDataFolderVariableOverridesTheProgramsFolder)
{
    executable("bin/vask2");
    const std::string data_folder = folder / "data";
    setenv("VASK2_DEMO_DATA", data_folder.c_str(), 1);
    find((folder / "bin/vask2").c_str());
    EXPECT_EQ(std::string(oker_datadir()), data_folder);

    // The variable's name follows the game name.
    oker_storegamename("other");
    setenv("PATH", "", 1);
    find("vask2");
    EXPECT_EQ(std::string(oker_datadir()), "");
}

TEST_F(OkerPaths, ThePreferencesFoldersAreCreatedOnceAndPrivate)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(oker_findpaths("/nonexistent/vask2"), 0);
    const std::string first = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, "Creating Oker preferences directory: " + folder.path + "/.oker/\n" +
                         "Creating vask2_demo preferences directory: " + folder.path + "/.oker/vask2_demo\n");
    EXPECT_EQ(std::string(oker_prefsdir()), folder.path + "/.oker/vask2_demo");
    struct stat status;
    ASSERT_EQ(stat(oker_prefsdir(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    testing::internal::CaptureStdout();
    oker_findpaths("/nonexistent/vask2");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    char buffer[16];
    EXPECT_STREQ(oker_prefsfile("userprofile.txt", buffer, sizeof buffer), "") << "a name that does not fit is refused";
    char whole[4096];
    EXPECT_EQ(std::string(oker_prefsfile("userprofile.txt", whole, sizeof whole)),
              folder.path + "/.oker/vask2_demo/userprofile.txt");
}

TEST_F(OkerPaths, TheHomeFolderComesFromHOMEOrThePasswordEntry)
{
    EXPECT_EQ(std::string(oker_homedir()), folder.path);
    unsetenv("HOME");
    const passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(oker_homedir()), entry->pw_dir);
}

TEST_F(OkerPaths, DataFilesFallBackToTheCdFolderAndItsPrompt)
{
    const std::string data_folder = folder / "data";
    const std::string cd_folder = folder / "cd";
    folder.write("data/local.bmp", "local");
    folder.write("cd/both.bmp", "cd");
    folder.write("data/both.bmp", "local");
    folder.write("cd/cd-only.bmp", "cd");
    setenv("VASK2_DEMO_DATA", data_folder.c_str(), 1);
    find("/nonexistent/vask2");

    char buffer[4096];
    EXPECT_FALSE(oker_hascdpath());
    EXPECT_EQ(std::string(oker_datafile("cd-only.bmp", buffer, sizeof buffer)), data_folder + "/cd-only.bmp");

    oker_storecdpath(cd_folder.c_str());
    EXPECT_TRUE(oker_hascdpath());
    EXPECT_EQ(std::string(oker_cddir()), cd_folder);
    EXPECT_EQ(std::string(oker_datafile("local.bmp", buffer, sizeof buffer)), data_folder + "/local.bmp");
    EXPECT_EQ(std::string(oker_datafile("both.bmp", buffer, sizeof buffer)), data_folder + "/both.bmp");
    EXPECT_EQ(std::string(oker_datafile("cd-only.bmp", buffer, sizeof buffer)), cd_folder + "/cd-only.bmp");
    EXPECT_EQ(std::string(oker_cdfile("x", buffer, sizeof buffer)), cd_folder + "/x");

    // The prompt is asked until the file on the CD can be read.
    static int prompts;
    static std::string prompted_file, file_to_make;
    prompts = 0;
    file_to_make = cd_folder + "/late.bmp";
    oker_setcdprompt([](const char *file) {
        prompted_file = file;
        if (++prompts == 3)
            std::fclose(std::fopen(file_to_make.c_str(), "w"));
        return prompts >= 3;
    });
    EXPECT_EQ(std::string(oker_datafileprompt("late.bmp", buffer, sizeof buffer)), cd_folder + "/late.bmp");
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(prompted_file, "late.bmp");
    prompts = 0;
    oker_datafileprompt("local.bmp", buffer, sizeof buffer);
    oker_datafileprompt("cd-only.bmp", buffer, sizeof buffer);
    EXPECT_EQ(prompts, 0);
}

TEST_F(OkerPaths, MountPointsComeFromTheMountTable)
{
    const std::string table = folder.write("fstab", "# device  folder  type  options\n"
                                                    "proc /proc proc defaults 0 0\n"
                                                    "/dev/null /media/nullcd iso9660 ro,user,noauto 0 0\n"
                                                    "none /mnt/super supermount fs=auto,dev=/dev/zero,--,ro 0 0\n"
                                                    "/dev/full /media/first auto ro 0 0\n"
                                                    "/dev/full /media/second auto ro 0 0\n"
                                                    "/dev/random /media/a-very-long-mount-folder auto ro 0 0\n");
    ASSERT_EQ(symlink("/dev/null", (folder / "cdrom").c_str()), 0);

    const struct {
        std::string device;
        int size;
        int result;
        const char *mount_folder;
    } cases[] = {
        {"/dev/null", 256, 1, "/media/nullcd"},
        {folder / "cdrom", 256, 1, "/media/nullcd"},   // compared after resolving links
        {"/dev/zero", 256, 1, "/mnt/super"},            // a supermount entry names its device in dev=
        {"/dev/full", 256, 1, "/media/first"},          // the first entry wins
        {"/dev/tty", 256, 0, ""},                       // not in the table
        {"/dev/random", 16, -1, ""},                    // the folder does not fit: no folder cut short
    };
    for (const auto &c : cases) {
        char out[256] = "unchanged";
        testing::internal::CaptureStderr();
        EXPECT_EQ(oker_getmountpoint_from(table.c_str(), c.device.c_str(), out, c.size), c.result) << c.device;
        testing::internal::GetCapturedStderr();
        EXPECT_STREQ(out, c.mount_folder) << c.device;
    }

    char out[256];
    testing::internal::CaptureStderr();
    EXPECT_EQ(oker_getmountpoint_from(table.c_str(), "/nonexistent/cdrom", out, sizeof out), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("realpath() on your CD-ROM failed: ", 0), 0u);
    EXPECT_EQ(oker_getmountpoint_from(table.c_str(), nullptr, out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(oker_getmountpoint_from((folder / "no-table").c_str(), "/dev/null", out, sizeof out), -1);
}

TEST_F(OkerPaths, DiskFreeSpaceIsInKilobytes)
{
    EXPECT_GT(oker_diskfreekb(folder.path.c_str()), 0);
    EXPECT_EQ(oker_diskfreekb((folder / "missing").c_str()), 0);
}

TEST_F(OkerPaths, StartupRegistersTheDataFolderWithTheFileLayer)
{
    const std::string data_folder = folder / "data";
    folder.write("data/tags/small install", "");
    setenv("VASK2_DEMO_DATA", data_folder.c_str(), 1);
    const child_result result = run_in_child([&] {
        char program[] = "vask2";
        char option[] = "-s";
        char *arguments[] = {program, option, nullptr};
        oker_resetconfig();
        optind = 0;
        oker_startup(2, arguments, nullptr);
        file_spec spec;
        file_spec_initialize(&spec, file_location_data);
        file_spec_append_folder(&spec, "tags");
        file_spec_set_name(&spec, "small install");
        const bool ok = std::string(get_file_data_root()) == data_folder && file_exists(&spec) &&
                        oker_lookupbool("nosound");
        std::exit(ok ? 0 : 1);
    });
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

// The root bracket needs a process that holds root in its saved user id, as a
// set-user-id installation does; the test makes one in a child.
TEST_F(OkerPaths, TheRootBracketNestsAndGivesRootUpAtTheOutermostEnd)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up a set-user-id process";
    // _exit: the leak checker cannot inspect a process whose user ids changed.
    const child_result result = run_in_child([] {
        const uid_t user = 65534;
        if (setresuid(user, 0, 0) != 0)
            _exit(10);
        oker_rootend();   // start-up: rights given up at once
        if (geteuid() != user)
            _exit(11);
        oker_rootbegin();
        oker_rootbegin();
        if (geteuid() != 0)
            _exit(12);
        oker_rootend();
        if (geteuid() != 0)
            _exit(13);   // still inside the outer bracket
        oker_rootend();
        if (geteuid() != user)
            _exit(14);
        oker_rootend();   // at depth 0 it still gives rights up
        if (geteuid() != user)
            _exit(15);
        _exit(0);
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// A set-user-id and set-group-id start (root in the effective and saved ids, root's
// groups among the supplementary ones) gives all of it up for good: every id becomes
// the real one, the groups the real user's own, and the root bracket can no longer
// take root back.
TEST_F(OkerPaths, StartUpGivesTheInstallationsRightsUpForGood)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up a set-user-id process";
    const child_result result = run_in_child([] {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody)
            _exit(9);
        const uid_t user = nobody->pw_uid;
        const gid_t group = nobody->pw_gid;
        const gid_t privileged[] = {0, 4, 27};
        if (setgroups(3, privileged) != 0 || setresgid(group, 0, 0) != 0 || setresuid(user, 0, 0) != 0)
            _exit(10);
        oker_droprights();
        uid_t r, e, s;
        gid_t rg, eg, sg;
        if (getresuid(&r, &e, &s) != 0 || r != user || e != user || s != user)
            _exit(11);
        if (getresgid(&rg, &eg, &sg) != 0 || rg != group || eg != group || sg != group)
            _exit(12);
        gid_t groups[64];
        const int count = getgroups(64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] == 0 || groups[i] == 4 || groups[i] == 27)
                _exit(13);
        oker_rootbegin();
        if (geteuid() == 0)
            _exit(14);
        oker_rootend();
        _exit(0);
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;

    // Without rights to give up, nothing changes.
    const child_result plain = run_in_child([] {
        const uid_t user = getuid();
        oker_droprights();
        _exit(getuid() == user && geteuid() == user ? 0 : 1);
    });
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
}
