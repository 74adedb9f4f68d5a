#include "tag_files/local_tags.h"
#include "tag_files/preferences.h"
#include "tag_test_folder.h"

#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace vask;
using namespace vask_test;

namespace {

class LocalTags : public TagFolder {
protected:
    fs::path local_file(const char *group_folder, const char *name) { return root / "local" / group_folder / name; }
    fs::path lock_path() { return root / "local" / "vask2_lock"; }
    void TearDown() override
    {
        release_single_instance_lock();
        TagFolder::TearDown();
    }
};

} // namespace

TEST_F(LocalTags, SubgroupTagsComeFromTheName)
{
    struct name_case {
        const char *name;
        tag code;
    };
    const name_case cases[] = {
        {"great plains", four_cc("grpl")},
        {"a", four_cc("a   ")},
        {"(the) Dark - Forest", four_cc("thdf")},
        {"Longword", four_cc("long")},
    };
    for (const name_case &c : cases)
        EXPECT_EQ(name_to_local_tag(c.name), c.code) << c.name;

    const uint32 first = local_tag(four_cc("text"), "great plains", bytes_of("1"));
    const uint32 second = local_tag(four_cc("text"), "green plateau", bytes_of("2"));
    EXPECT_EQ(get_tag_subgroup(first), four_cc("grpl"));
    EXPECT_EQ(get_tag_subgroup(second), four_cc("grpm"));
    EXPECT_TRUE(fs::exists(local_file("text", "great plains")));
    EXPECT_EQ(new_local_tag(four_cc("text"), "...", 1), uint32(NONE));
}

TEST_F(LocalTags, ASecondTagOfTheSameNameReplacesTheFirstUnderItsSubgroup)
{
    const uint32 first = local_tag(four_cc("text"), "notes", bytes_of("old notes"));
    const tag subgroup = get_tag_subgroup(first);
    const uint32 second = local_tag(four_cc("text"), "NOTES", bytes_of("new"));
    EXPECT_EQ(get_tag_subgroup(second), subgroup);
    EXPECT_STREQ(get_tag_name(first), "<unknown>");
    EXPECT_FALSE(fs::exists(local_file("text", "notes")));
    EXPECT_EQ(tag_bytes(find_tag(four_cc("text"), subgroup)), "new");
    EXPECT_EQ(count_tags_of_group(four_cc("text")), 1);
}

TEST_F(LocalTags, AReplacementThatCannotBeWrittenLeavesTheOldTagWhole)
{
    const uint32 old = local_tag(four_cc("text"), "keep", bytes_of("precious"));
    // The replacement's temporary name is taken by a folder, so its file cannot be made.
    fs::create_directories(local_file("text", "keep:new") / "x");
    EXPECT_EQ(new_local_tag(four_cc("text"), "keep", 1), uint32(NONE));
    EXPECT_EQ(find_tag(four_cc("text"), get_tag_subgroup(old)), old);
    EXPECT_EQ(tag_bytes(old), "precious");
}

TEST_F(LocalTags, RenamingIsRefusedOntoAnotherTagsNameInAnyCase)
{
    uint32 a = local_tag(four_cc("text"), "alpha", bytes_of("a"));
    uint32 b = local_tag(four_cc("text"), "beta", bytes_of("b"));
    EXPECT_FALSE(set_tag_name(&a, "BETA"));
    EXPECT_FALSE(set_tag_name(&a, "Alpha"));
    EXPECT_STREQ(get_tag_name(a), "alpha");
    EXPECT_STREQ(get_tag_name(b), "beta");
    // A file no tag in effect owns is not replaced either.
    write_file(local_file("text", "gamma"), bytes_of("not a tag"));
    EXPECT_FALSE(set_tag_name(&a, "gamma"));
    EXPECT_TRUE(set_tag_name(&a, "delta: one"));
    EXPECT_STREQ(get_tag_name(a), "delta_ one");
    EXPECT_TRUE(fs::exists(local_file("text", "delta_ one")));
    EXPECT_FALSE(fs::exists(local_file("text", "alpha")));
    EXPECT_EQ(tag_bytes(a), "a");
    EXPECT_TRUE(set_tag_user_data(&a, 77));
    EXPECT_EQ(get_tag_user_data(a), 77);
}

TEST_F(LocalTags, WritingToAMonolithicTagMakesItsLocalCopyFirst)
{
    const uint32 made = local_tag(four_cc("text"), "shipped", bytes_of("0123456789"));
    ASSERT_TRUE(write_monolithic(file_location_data, "tags", "small install", _tag_file_base, 0, {made}));
    delete_local_tag(made);
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    uint32 t = find_tag(four_cc("text"), four_cc("ship"));
    const uint32 in_file = t;
    ASSERT_EQ(get_tag_type(t), _tag_file_base);
    EXPECT_FALSE(delete_local_tag(t));
    ASSERT_TRUE(tag_file_write(&t, 2, 3, "abc"));
    EXPECT_NE(t, in_file);
    EXPECT_EQ(get_tag_type(t), _tag_file_local);
    EXPECT_EQ(tag_bytes(t), "01abc56789");
    EXPECT_EQ(get_tag_size(in_file), NONE);
    EXPECT_NE(get_tag_header(in_file), nullptr);
    EXPECT_TRUE(delete_local_tag(t));
    EXPECT_EQ(tag_bytes(find_tag(four_cc("text"), four_cc("ship"))), "0123456789");
}

TEST_F(LocalTags, RecordingsWithTheSameSubgroupAreAllRegistered)
{
    const uint32 first = local_tag(four_cc("reco"), "battle", bytes_of("film one"));
    std::vector<uint8_t> bytes = read_file(root / "recordings" / "battle");
    write_file(root / "recordings" / "battle copy", bytes);
    // Not a tag: wrong signature.
    bytes[60] = 'x';
    write_file(root / "recordings" / "broken", bytes);
    const tag subgroup = get_tag_subgroup(first);
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    EXPECT_EQ(count_tags_of_group(four_cc("reco")), 2);
    EXPECT_NE(find_tag(four_cc("reco"), subgroup), uint32(NONE));
    EXPECT_NE(find_tag(four_cc("reco"), tag(subgroup + 1)), uint32(NONE));
    EXPECT_EQ(tag_bytes(find_tag(four_cc("reco"), tag(subgroup + 1))), "film one");
}

TEST_F(LocalTags, OnlyTheOwnFolderGroupsAreLoadedAtStart)
{
    local_tag(four_cc("pref"), "game", bytes_of("prefs"));
    local_tag(four_cc("text"), "scratch", bytes_of("x"));
    // A copy under a name longer than a tag's could not be found again by its tag.
    fs::copy_file(root / "preferences" / "game", root / "preferences" / std::string(40, 'g'));
    EXPECT_EQ(new_local_tag(four_cc("zzzz"), "unknown group", 1), uint32(NONE));
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    EXPECT_EQ(count_tags_of_group(four_cc("pref")), 1);
    EXPECT_EQ(count_tags_of_group(four_cc("text")), 0);
}

// A lock file that no running copy holds is stale, whatever number it records: a
// process that is gone, none, or one that runs but is no copy of the game (the number
// of a dead copy given to another process since).
TEST_F(LocalTags, AStaleLockIsTakenOverWhateverProcessItNames)
{
    struct lock_case {
        const char *what;
        std::string contents;
        bool acquired;
    };
    char unrelated[16], dead[16];
    std::snprintf(unrelated, sizeof unrelated, "%10d", int(getppid()));
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    std::snprintf(dead, sizeof dead, "%10d", int(child));
    const lock_case cases[] = {
        {"an unrelated running process", unrelated, true},
        {"a process that is gone", dead, true},
        {"no digits", "          ", true},
        {"zero", "         0", true},
    };
    for (const lock_case &c : cases) {
        write_file(lock_path(), bytes_of(c.contents));
        EXPECT_EQ(acquire_single_instance_lock(), c.acquired) << c.what;
        if (c.acquired) {
            char own[16];
            std::snprintf(own, sizeof own, "%10d", int(getpid()));
            std::vector<uint8_t> held = read_file(lock_path());
            EXPECT_EQ(std::string(held.begin(), held.end()), own) << c.what;
            release_single_instance_lock();
            EXPECT_FALSE(fs::exists(lock_path())) << c.what;
            release_single_instance_lock();
        } else {
            std::vector<uint8_t> kept = read_file(lock_path());
            EXPECT_EQ(std::string(kept.begin(), kept.end()), c.contents) << c.what;
        }
    }
}

// A lock file that cannot be made is refused with what failed, not taken for another
// copy: a link planted in its place, and a folder that takes no more bytes.
TEST_F(LocalTags, ALockFileThatCannotBeMadeSaysWhatFailed)
{
    fs::create_directories(root / "local");
    fs::create_symlink(root / "elsewhere", lock_path());
    EXPECT_FALSE(acquire_single_instance_lock());
    // The whole path, the per-user folder (the working folder, its links resolved) and
    // the lock file in it: a path relative to the folder would tell a player nothing.
    char quoted[512];
    std::snprintf(quoted, sizeof quoted, "'%s'", (fs::canonical(root) / "local" / "vask2_lock").c_str());
    const std::string path = quoted;
    std::string failure = single_instance_lock_failure();
    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    EXPECT_NE(failure.find(std::strerror(ELOOP)), std::string::npos) << failure;
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
    fs::remove(lock_path());

    const child_result result = run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool acquired = acquire_single_instance_lock();
        const std::string why = single_instance_lock_failure();
        std::fprintf(stderr, "%s\n", why.c_str());
        _exit(!acquired && why.find(path) != std::string::npos &&
                      why.find(std::strerror(EFBIG)) != std::string::npos
                  ? 0
                  : 1);
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_FALSE(fs::exists(lock_path())) << "a lock file it could not fill is left behind";

    // With the link gone and bytes to spare, the lock is taken.
    EXPECT_TRUE(acquire_single_instance_lock());
    release_single_instance_lock();
}

// The partial files a save killed before it finished left behind go once the lock is
// taken; the tags themselves stay.
TEST_F(LocalTags, TheLockRemovesWhatAKilledSaveLeftBehind)
{
    const tag group = four_cc("pref");
    local_tag(group, "game", bytes_of("kept"));
    const std::vector<uint8_t> kept = read_file(root / "preferences" / "game");
    write_file(root / "preferences" / "game:new", bytes_of("half written"));
    ASSERT_TRUE(acquire_single_instance_lock());
    EXPECT_FALSE(fs::exists(root / "preferences" / "game:new"));
    EXPECT_EQ(read_file(root / "preferences" / "game"), kept);
}

TEST_F(LocalTags, TheLockKeepsASecondProcessOut)
{
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        char answer = acquire_single_instance_lock() ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        (void)!read(done[0], &answer, 1);
        release_single_instance_lock();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_FALSE(acquire_single_instance_lock());
    ASSERT_EQ(write(done[1], &answer, 1), 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(acquire_single_instance_lock());

    // Two processes racing for a free lock: exactly one wins.
    release_single_instance_lock();
    // Each racer holds what it won until both have answered: a winner that let go
    // before a slow second racer tried would let it win too.
    int results[2], hold[2];
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t racers[2];
    for (pid_t &racer : racers) {
        racer = fork();
        if (racer == 0) {
            close(hold[1]);
            char won = acquire_single_instance_lock() ? 'y' : 'n';
            (void)!write(results[1], &won, 1);
            (void)!read(hold[0], &won, 1);   // the end of the pipe: both have answered
            _exit(0);
        }
    }
    int winners = 0;
    for (int i = 0; i < 2; ++i) {
        char won = 0;
        EXPECT_EQ(read(results[0], &won, 1), 1);
        winners += won == 'y';
    }
    close(hold[1]);
    for (pid_t racer : racers)
        waitpid(racer, nullptr, 0);
    close(hold[0]);
    close(results[0]);
    close(results[1]);
    EXPECT_EQ(winners, 1);
}

namespace {

int16 step_to_kill_at = NONE;
void kill_at_step(int16 step)
{
    if (step == step_to_kill_at)
        _exit(9);
}

std::vector<uint8_t> pattern_of(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

} // namespace

// A replacement killed at any step of its writing leaves on the disk the old file or
// the new one, each whole, never a mix (the preferences' case: a record of another
// length written over the stored one).
TEST_F(LocalTags, AReplacementKilledAtAnyStepLeavesTheOldFileOrTheNewOneWhole)
{
    const tag group = four_cc("pref");
    const std::vector<uint8_t> old_data = pattern_of(1276, 1), new_data = pattern_of(900, 2);
    const fs::path stored = root / "preferences" / "game";
    const struct {
        int16 step;
        bool new_in_place;
    } cases[] = {
        {_replace_temporary_created, false}, {_replace_header_written, false}, {_replace_data_written, false},
        {_replace_synced, false},            {_replace_renamed, true},         {_replace_folder_synced, true},
        {int16(NONE), true},   // not killed
    };
    for (const auto &c : cases) {
        local_tag(group, "game", old_data);
        const std::vector<uint8_t> old_file = read_file(stored);
        ASSERT_EQ(old_file.size(), 64 + old_data.size());
        step_to_kill_at = c.step;
        const child_result result = run_in_child([&] {
            get_local_tag_hooks().fault_point = kill_at_step;
            uint32 replacement = new_local_tag(group, "game", 1);
            const bool written = replacement != uint32(NONE) &&
                                 tag_file_write(&replacement, 0, int32(new_data.size()), new_data.data());
            _exit(written && finish_local_tag(replacement) ? 0 : 1);
        });
        EXPECT_EQ(result.exit_status, c.step == NONE ? 0 : 9) << c.step << result.err;
        const std::vector<uint8_t> after = read_file(stored);
        if (c.new_in_place) {
            ASSERT_EQ(after.size(), 64 + new_data.size()) << c.step;
            EXPECT_TRUE(std::equal(new_data.begin(), new_data.end(), after.begin() + 64)) << c.step;
        } else {
            EXPECT_EQ(after, old_file) << c.step;
        }
    }
    get_local_tag_hooks().fault_point.reset();
    // A temporary file a killed writer left behind is removed before the next one is made.
    local_tag(group, "game", new_data);
    EXPECT_FALSE(fs::exists(root / "preferences" / "game:new"));
}

// A write that fails (here the file-size limit) gives the replacement up: its temporary
// file goes, and the old tag is back in effect with its file untouched.
TEST_F(LocalTags, AReplacementWhoseWriteFailsLeavesTheOldTagInEffect)
{
    const tag group = four_cc("pref");
    const std::vector<uint8_t> old_data = pattern_of(1276, 3);
    const uint32 old = local_tag(group, "game", old_data);
    const tag subgroup = get_tag_subgroup(old);
    const std::vector<uint8_t> old_file = read_file(root / "preferences" / "game");
    const child_result result = run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        uint32 replacement = new_local_tag(group, "game", 1);
        const std::vector<uint8_t> larger = pattern_of(4000, 4);
        if (replacement == uint32(NONE) || tag_file_write(&replacement, 0, int32(larger.size()), larger.data()))
            _exit(2);
        if (finish_local_tag(replacement))
            _exit(3);
        const uint32 back = find_tag(group, subgroup);
        std::vector<uint8_t> data(old_data.size());
        _exit(back != uint32(NONE) && tag_file_read(back, 0, int32(data.size()), data.data()) && data == old_data ? 0 : 4);
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file(root / "preferences" / "game"), old_file);
    EXPECT_FALSE(fs::exists(root / "preferences" / "game:new"));
}

// Each way a local tag's file can fail to be made is reported with the system's reason
// after the file's path ("couldn't create" alone does not tell a full disk from a
// folder in the way): the temporary name taken by a folder that cannot be removed, a
// file made but not one byte of it written (as on a full disk), and no file that can be
// opened at all.
TEST_F(LocalTags, EachLocalTagFileThatCannotBeMadeIsReportedWithTheSystemsReason)
{
    const tag group = four_cc("pref");
    const fs::path temporary = root / "preferences" / "game:new";
    // The limits are the child's own, lowered only while the tag is made: its report is
    // written once they are back.
    const auto lower = [](int resource) {
        rlimit limit;
        getrlimit(resource, &limit);
        limit.rlim_cur = resource == RLIMIT_NOFILE ? 3 : 0;
        setrlimit(resource, &limit);
    };
    const struct {
        const char *what;
        int limit;   // the resource lowered, or NONE
        int reason;
    } cases[] = {
        {"a folder at the temporary name", NONE, EISDIR},
        {"no byte can be written", RLIMIT_FSIZE, EFBIG},
        {"no file can be opened", RLIMIT_NOFILE, EMFILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(root / "preferences");
        if (c.limit == NONE)
            fs::create_directories(temporary / "x");
        const child_result result = run_in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            clear_pending_error();
            rlimit kept = {};
            if (c.limit != NONE) {
                getrlimit(c.limit, &kept);
                lower(c.limit);
            }
            const uint32 made = new_local_tag(group, "game", 1);
            if (c.limit != NONE)
                setrlimit(c.limit, &kept);
            std::printf("%s\n", last_pending_error_text());
            std::fflush(nullptr);
            _exit(made == uint32(NONE) ? 0 : 1);
        });
        fs::remove_all(temporary);
        EXPECT_EQ(result.exit_status, 0) << "the tag was made\n" << result.err;
        EXPECT_EQ(result.out, std::string("couldn't create local tag file 'preferences/game:new': ") +
                                  std::strerror(c.reason) + "\n")
            << result.err;
    }
}

// A preferences record that cannot be written (here the file-size limit, as on a full
// disk) is told in a sentence a dialog's line holds: the record named once ("the
// screen preferences", not "screen preferences preferences"), its file by name alone,
// its whole path in the log, and the system's reason last.
TEST_F(LocalTags, APreferencesRecordThatCannotBeWrittenIsToldByItsNameAndFile)
{
    const struct {
        const char *name;
        const char *told;
    } cases[] = {
        {"game", "Couldn't write the game preferences to their file \"game\": "},
        {"screen preferences",
         "Couldn't write the screen preferences to their file \"screen preferences\": "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const child_result result = run_in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
            const std::vector<uint8_t> record = pattern_of(4000, 5);
            const bool written = write_preferences_tag(c.name, 1, int32(record.size()), nullptr, record.data());
            std::printf("%s\n", preferences_save_failure());
            std::fflush(nullptr);
            _exit(written ? 1 : 0);
        });
        EXPECT_EQ(result.exit_status, 0) << "the record was written\n" << result.err;
        EXPECT_EQ(result.out, std::string(c.told) + std::strerror(EFBIG) + "\n");
    }
}

// On a full disk every record saved fails, and each is told, one a line in the order
// they failed: the game preferences are not hidden by the screen preferences written
// after them. A record that fails again is told once, and forgetting the failures
// leaves the next one alone.
TEST_F(LocalTags, EveryPreferencesRecordThatCannotBeWrittenIsTold)
{
    const child_result result = run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<uint8_t> record = pattern_of(4000, 5);
        const auto write = [&](const char *name) {
            if (write_preferences_tag(name, 1, int32(record.size()), nullptr, record.data()))
                _exit(1);
        };
        forget_preferences_save_failure();
        write("game");
        write("screen preferences");
        write("game");
        std::printf("%s\n--\n", preferences_save_failure());
        forget_preferences_save_failure();
        std::printf("%s\n--\n", preferences_save_failure());
        write("sound preferences");
        std::printf("%s\n", preferences_save_failure());
        std::fflush(nullptr);
        _exit(0);
    });
    EXPECT_EQ(result.exit_status, 0) << "a record was written\n" << result.err;
    const std::string reason = std::strerror(EFBIG);
    EXPECT_EQ(result.out, "Couldn't write the game preferences to their file \"game\": " + reason + "\n" +
                              "Couldn't write the screen preferences to their file \"screen preferences\": " +
                              reason + "\n--\n\n--\n" +
                              "Couldn't write the sound preferences to their file \"sound preferences\": " +
                              reason + "\n");
}

// Links planted at a local tag's temporary name and at its own name: neither is ever
// written through, and the tag ends up in a plain file of its own.
TEST_F(LocalTags, LinksPlantedAtALocalTagsNamesAreNeverFollowed)
{
    const tag group = four_cc("pref");
    const fs::path target = root / "someone else's file";
    write_file(target, bytes_of("keep me"));
    const fs::path stored = root / "preferences" / "game";
    fs::create_directories(root / "preferences");
    fs::create_symlink(target, root / "preferences" / "game:new");
    const uint32 first = local_tag(group, "game", bytes_of("first"));
    EXPECT_EQ(tag_bytes(first), "first");
    EXPECT_EQ(read_file(target), bytes_of("keep me"));
    EXPECT_FALSE(fs::is_symlink(stored));
    EXPECT_FALSE(fs::exists(root / "preferences" / "game:new"));

    // A link in place of the stored file is not loaded, and a save replaces the link.
    fs::remove(stored);
    fs::create_symlink(target, stored);
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    EXPECT_EQ(count_tags_of_group(group), 0);
    const uint32 second = local_tag(group, "game", bytes_of("second"));
    EXPECT_EQ(tag_bytes(second), "second");
    EXPECT_EQ(read_file(target), bytes_of("keep me"));
    EXPECT_FALSE(fs::is_symlink(stored));
    struct stat status;
    ASSERT_EQ(stat(stored.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A tag still being written is read from its temporary file, found again after a
// reload of the database, and takes its final name only when it is finished.
TEST_F(LocalTags, ATagBeingWrittenIsReadFromItsTemporaryFileUntilFinished)
{
    const tag group = four_cc("reco");
    const uint32 old = local_tag(group, "film", bytes_of("last game"));
    uint32 film = new_local_tag(group, "film", 1);
    ASSERT_NE(film, uint32(NONE));
    const tag subgroup = get_tag_subgroup(film);
    EXPECT_EQ(subgroup, get_tag_subgroup(old));
    ASSERT_TRUE(tag_file_write(&film, 0, 4, "this"));
    EXPECT_EQ(read_file(root / "recordings" / "film").size(), 64u + 9u);
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));
    film = find_tag(group, subgroup);
    ASSERT_NE(film, uint32(NONE));
    ASSERT_TRUE(tag_file_write(&film, 4, 5, " game"));
    EXPECT_EQ(count_tags_of_group(group), 1);
    EXPECT_EQ(tag_bytes(film), "this game");
    ASSERT_TRUE(finish_local_tag(film));
    EXPECT_EQ(read_file(root / "recordings" / "film").size(), 64u + 9u);
    EXPECT_FALSE(fs::exists(root / "recordings" / "film:new"));
    EXPECT_EQ(tag_bytes(find_tag(group, subgroup)), "this game");
}
