/*
 * Drives file access at two levels against real files in a scratch folder: file specs, which join
 * a root location with a path and print their failures, and the machine functions, which return
 * system error numbers. The fixture makes the scratch folder the data root and resets the root and
 * the hooks after each test, since both are shared by the process. Specs are built from a
 * location, a folder and a name in that order, then created, opened, used and closed. Tests that
 * change state the fixture can't restore, or that need a program's exit status and error text, run
 * in a child process.
 */
#include "cseries/files.h"

#include "cseries/machine.h"

#include "support/child_process.h"
#include "support/scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

using namespace vask;

namespace {

// A file that can't be opened reads as an empty string, so where emptiness is expected the file's
// existence needs a check of its own.
std::string read_file(const std::string &path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Follows links: a link whose target is gone counts as not there.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A scratch folder as the data root, and a CD-ROM "drive" mounted on a folder of it.
class Files : public ::testing::Test {
protected:
    scratch_folder folder;
    // Static, because the mount hook is a lambda without captures and can't reach the fixture
    // object.
    static inline std::string mount_folder;

    void SetUp() override
    {
        set_file_data_root(folder.path.c_str());
        mount_folder = folder / "cdrom";
    }
    // Without this the next test would inherit a root in a folder it doesn't own and the drives of
    // this one.
    void TearDown() override
    {
        set_file_data_root("");
        get_file_hooks() = file_hooks{};
    }

    // Static so that a child's lambda can call it without the fixture. The drive list ends with a
    // null pointer after two names, which is how a search knows where to stop.
    static void mount_test_cdrom()
    {
        get_file_hooks().cdrom_drive_name.set([](int drive) -> const char * {
            static const char *const drives[] = {"/dev/test-dvd", "/dev/test-cd"};
            return drive >= 0 && drive < 2 ? drives[drive] : nullptr;
        });
        // Only the second drive has a mount point, as a table with one CD entry would say.
        get_file_hooks().mount_point.set([](const char *device, char *out, int size) {
            if (std::strcmp(device, "/dev/test-cd") != 0)
                return 0;
            std::snprintf(out, size_t(size), "%s", mount_folder.c_str());
            return 1;
        });
    }

    // The folder is appended before the name is set, because a spec that already has a name would
    // have it replaced. A null argument leaves that part out, so a spec without a name stands for
    // the folder itself.
    file_spec spec_for(int16 location, const char *folder_name, const char *name)
    {
        file_spec spec;
        file_spec_initialize(&spec, location);
        if (folder_name)
            file_spec_append_folder(&spec, folder_name);
        if (name)
            file_spec_set_name(&spec, name);
        return spec;
    }

    // 256 bytes hold the longest path allowed, 255 characters and the closing zero.
    std::string path_of(const file_spec &spec, int16 parts = file_part_whole)
    {
        char out[256];
        return file_spec_get_path(&spec, parts, out);
    }
};

} // namespace

TEST_F(Files, SpecsBuildPathsFromTheirRootLocation)
{
    mount_test_cdrom();
    ASSERT_TRUE(file_location_available(file_location_cdrom));
    EXPECT_EQ(std::string(get_cdrom_root()), mount_folder);

    // Data and CD-ROM paths are absolute, each under its own root. The user location and the
    // unknown location 5 leave the path as it was given.
    const struct {
        int16 location;
        std::string expected;
    } cases[] = {
        {file_location_data, folder / "tags/small install"},
        {file_location_user, "tags/small install"},   // relative to the working folder
        {5, "tags/small install"},                     // any other location as the per-user one
        {file_location_cdrom, mount_folder + "/tags/small install"},
    };
    for (const auto &c : cases) {
        const file_spec spec = spec_for(c.location, "tags", "small install");
        EXPECT_EQ(spec.signature, four_cc("filo"));
        EXPECT_EQ(file_spec_get_location(&spec), c.location);
        EXPECT_EQ(path_of(spec), c.expected) << "location " << c.location;
    }

    file_spec copy;
    file_spec_initialize(&copy, 0);
    // Stands for a file the target already has open. The copy takes over location and path but
    // must leave this number alone, or the target would lose track of its own file.
    copy.descriptor = 42;
    const file_spec original = spec_for(file_location_data, "tags", "small install");
    file_spec_copy(&copy, &original);
    EXPECT_EQ(path_of(copy), folder / "tags/small install");
    EXPECT_EQ(copy.descriptor, 42) << "the descriptor is not copied";
}

TEST_F(Files, NamesReplaceTheLastComponent)
{
    file_spec spec = spec_for(file_location_user, "films", "first");
    file_spec_set_name(&spec, "second");
    EXPECT_STREQ(spec.path, "films/second");

    // With no folder there is no slash to cut back to, and the name is the whole path.
    spec = spec_for(file_location_user, nullptr, "first");
    file_spec_set_name(&spec, "second");
    EXPECT_STREQ(spec.path, "second");
}

TEST_F(Files, PathPartsSplitFolderNameAndExtension)
{
    const file_spec film = spec_for(file_location_data, "films", "battle.film");
    const file_spec plain = spec_for(file_location_data, "films", "readme");
    const file_spec folder_only = spec_for(file_location_data, "films", nullptr);
    const file_spec bare = spec_for(file_location_user, nullptr, "prefs.dat");
    // The parts are bits to be added: 1 for the folder, 2 for the name, 4 for the extension. So 6
    // is "battle.film" and 3 is the path without ".film". A single 4 gives "film" without the dot,
    // and a part the spec lacks gives an empty string.
    const struct {
        const file_spec *spec;
        int16 parts;
        std::string expected;
    } cases[] = {
        {&film, 6, "battle.film"},
        {&film, 2, "battle"},
        {&film, 4, "film"},
        {&film, 1, folder / "films"},
        {&film, 7, folder / "films/battle.film"},
        {&film, 3, folder / "films/battle"},
        {&plain, 6, "readme"},   // no extension, and no "."
        {&plain, 7, folder / "films/readme"},
        {&folder_only, 1, folder / "films"},
        {&folder_only, 6, ""},
        {&bare, 6, "prefs.dat"},
        {&bare, 1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(path_of(*c.spec, c.parts), c.expected) << c.spec->path << " parts " << c.parts;
}

// A cut path would name some other file; a path that does not fit is refused.
TEST_F(Files, PathsLongerThan255CharactersAreRefusedNotCut)
{
    // The root, one slash and the name have to make 255: with a root of 20 characters the room is
    // 234, and 20 + 1 + 234 = 255.
    const size_t room = 255 - folder.path.size() - 1;
    char out[256];
    EXPECT_TRUE(file_spec_build_path(file_location_data, std::string(room, 'a').c_str(), out));
    EXPECT_EQ(std::strlen(out), 255u);
    EXPECT_FALSE(file_spec_build_path(file_location_data, std::string(room + 1, 'a').c_str(), out));
    // The buffer still held the path built before; a refusal empties it, so that a caller who
    // ignores the result doesn't use the old one.
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(file_spec_build_path(file_location_user, std::string(256, 'a').c_str(), out));

    // "folder" and a slash take 7 characters, so 248 more fill the path to 255. With 249 the
    // append is refused and the path keeps its former text.
    char path[256] = "folder";
    EXPECT_TRUE(append_path_component(path, std::string(255 - 7, 'b').c_str()));
    EXPECT_EQ(std::strlen(path), 255u);
    std::strcpy(path, "folder");
    EXPECT_FALSE(append_path_component(path, std::string(255 - 6, 'b').c_str()));
    EXPECT_STREQ(path, "folder");

    // A file spec whose name was refused fails every operation under its own text.
    file_spec fits = spec_for(file_location_data, nullptr, std::string(room, 'c').c_str());
    // Creating leaves the file open, which is why a close follows.
    EXPECT_TRUE(file_create(&fits));
    EXPECT_TRUE(file_close(&fits));
    EXPECT_TRUE(exists(folder / std::string(room, 'c')));

    // This path fits the spec itself and becomes too long when the data root is put before it. So
    // setting the name prints nothing and the failure comes with the first use.
    testing::internal::CaptureStderr();
    file_spec too_long = spec_for(file_location_data, "sub", std::string(room, 'd').c_str());
    EXPECT_FALSE(file_create(&too_long));
    EXPECT_FALSE(file_exists(&too_long));
    EXPECT_FALSE(file_open(&too_long, file_open_read));
    const std::string err = testing::internal::GetCapturedStderr();
    // One line for three failures: file_exists and file_open fail without a message here.
    EXPECT_EQ(err, "file_create: open: File name too long\n");
    // The refused create must not fall back to making something at the folder's name.
    EXPECT_FALSE(exists(folder / "sub"));

    // Here "sub/" and 252 letters make 256 characters, too long for the spec itself. The name is
    // refused at once, and the flag makes the later create fail instead of acting on the folder
    // "sub".
    testing::internal::CaptureStderr();
    file_spec refused = spec_for(file_location_user, "sub", std::string(252, 'e').c_str());
    EXPECT_TRUE(refused.flags & file_spec_path_refused);
    EXPECT_FALSE(file_create(&refused));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file_spec_set_name: File name too long\n"
                                                      "file_create: open: File name too long\n");
}

TEST_F(Files, FilesAreCreatedWrittenReadRenamedAndDeleted)
{
    // No name was set, so this spec stands for a folder and file_create makes one. There is no
    // open file afterwards, which the descriptor -1 says.
    file_spec saves = spec_for(file_location_data, "saved games", nullptr);
    ASSERT_TRUE(file_create(&saves));
    EXPECT_EQ(saves.descriptor, -1);

    // Starts as a copy of the folder's spec; setting the name then adds a component instead of
    // replacing "saved games".
    file_spec game = saves;
    file_spec_set_name(&game, "first.save");
    ASSERT_TRUE(file_create(&game));
    ASSERT_TRUE(file_close(&game));
    EXPECT_TRUE(file_exists(&game));

    char bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = char(i);
    ASSERT_TRUE(file_open(&game, file_open_write));
    EXPECT_TRUE(file_write(&game, 100, bytes));
    EXPECT_EQ(file_get_position(&game), 100);
    // Overwrites bytes 10 and 11 in place; the file stays 100 bytes long.
    EXPECT_TRUE(file_write_to_position(&game, 10, 2, "\xAA\xBB"));
    ASSERT_TRUE(file_close(&game));

    ASSERT_TRUE(file_open(&game, file_open_read));
    EXPECT_EQ(file_get_length(&game), 100u);
    char got[100];
    // Bytes 8 and 9 still hold their own index, and the two after them are the overwritten ones.
    ASSERT_TRUE(file_read_from_position(&game, 8, 4, got));
    EXPECT_EQ(std::string(got, 4), std::string("\x08\x09\xAA\xBB", 4));
    // The read left the position at 12; this moves it to the end, at 100.
    EXPECT_TRUE(file_set_eof(&game));
    EXPECT_EQ(file_get_position(&game), 100);

    // A short read: 40 bytes are left at 60.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_read_from_position(&game, 60, 100, got));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: incomplete read: 40 bytes instead of 100 on " + path_of(game) + " (" +
                  std::to_string(game.descriptor) + ")\n");
    // The same short read again is the same cause: it is not reported twice.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_read_from_position(&game, 60, 100, got));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A read at a place reads the same bytes and leaves the position alone; its short
    // read is reported as the other's is (a cause of its own: 30 bytes at 70).
    EXPECT_TRUE(file_set_position(&game, 3));
    // Cleared so that the same bytes left by the earlier read can't pass for a new result.
    std::memset(got, 0, sizeof got);
    ASSERT_TRUE(file_read_at(&game, 8, 4, got));
    EXPECT_EQ(std::string(got, 4), std::string("\x08\x09\xAA\xBB", 4));
    EXPECT_EQ(file_get_position(&game), 3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_read_at(&game, 70, 100, got));
    // Repeated within one capture: the expected text holds the warning a single time.
    EXPECT_FALSE(file_read_at(&game, 70, 100, got));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: incomplete read: 30 bytes instead of 100 on " + path_of(game) + " (" +
                  std::to_string(game.descriptor) + ")\n");
    testing::internal::CaptureStderr();
    // A negative place is a real error from the system, reported with the file's path, and not a
    // short read.
    EXPECT_FALSE(file_read_at(&game, -1, 4, got));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path_of(game) + ": file_read_at: pread: Invalid argument\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_set_position(&game, -1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file_set_position: lseek: Invalid argument\n");
    ASSERT_TRUE(file_close(&game));

    // Closing leaves the number in the spec. Closing again therefore reaches the system with a
    // stale descriptor, fails there and still doesn't change it.
    const int descriptor = game.descriptor;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_close(&game));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file_close: close: Bad file descriptor\n");
    EXPECT_EQ(game.descriptor, descriptor);

    // Opening for read and write at the end, to append.
    ASSERT_TRUE(file_open(&game, file_open_read | file_open_write | file_open_at_end));
    EXPECT_EQ(file_get_position(&game), 100);
    // Written at position 100 without touching the earlier bytes, which makes the length 101.
    EXPECT_TRUE(file_write(&game, 1, "!"));
    file_close(&game);
    EXPECT_EQ(read_file(folder / "saved games/first.save").size(), 101u);

    uint32 size = 0;
    // Works on a spec that is closed, so the function opens the file itself. The caller owns the
    // memory and gives it back with free_memory.
    void *whole = file_read_whole(&game, &size);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(size, 101u);
    EXPECT_EQ(static_cast<char *>(whole)[100], '!');
    free_memory(whole);

    // Renamed within its folder; the file spec keeps its old name.
    EXPECT_TRUE(file_rename(&game, "second.save"));
    EXPECT_TRUE(exists(folder / "saved games/second.save"));
    // The spec still says "first.save", which no longer exists; this is also why the second rename
    // fails.
    EXPECT_FALSE(file_exists(&game));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_rename(&game, "third.save"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file_rename: rename: No such file or directory\n");
    file_spec_set_name(&game, "second.save");
    testing::internal::CaptureStderr();
    // The new name has to be a plain name: a slash or ".." could move the file out of its folder,
    // so both are refused before anything is renamed.
    EXPECT_FALSE(file_rename(&game, "../escaped.save"));
    EXPECT_FALSE(file_rename(&game, ".."));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file_rename: rename: Invalid argument\n"
                                                      "file_rename: rename: Invalid argument\n");
    EXPECT_FALSE(exists(folder / "escaped.save"));

    testing::internal::CaptureStderr();
    // The saved game is still inside, so the folder can't go yet; the file has to be deleted
    // first.
    EXPECT_FALSE(file_delete(&saves));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file_delete: rmdir: Directory not empty\n");
    EXPECT_TRUE(file_delete(&game));
    EXPECT_TRUE(file_delete(&saves));
    EXPECT_FALSE(exists(folder / "saved games"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_delete(&game));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "file_delete: unlink: No such file or directory\n");
}

TEST_F(Files, OpeningAMissingFileFailsQuietly)
{
    // Asking for a file that may not be there is ordinary use, so none of the three calls prints
    // anything. The size pointer of file_read_whole may be null.
    file_spec missing = spec_for(file_location_data, nullptr, "missing");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_open(&missing, file_open_read));
    EXPECT_FALSE(file_exists(&missing));
    EXPECT_EQ(file_read_whole(&missing, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Files, DeletingAFileNeverOpenedLeavesDescriptorZeroAlone)
{
    folder.write("never opened", "x");
    file_spec spec = spec_for(file_location_data, nullptr, "never opened");
    // A spec that was never opened holds 0, which is also a valid descriptor number. Deleting must
    // not take it for an open file and close it.
    ASSERT_EQ(spec.descriptor, 0);
    // In a child, because replacing descriptor 0 would take the test program's own standard input
    // away.
    const child_result result = run_in_child([&] {
        // Descriptor 0 belongs to somebody else here: a file of the test's own.
        const int other = open((folder / "never opened").c_str(), O_RDONLY);
        dup2(other, 0);
        const bool deleted = file_delete(&spec);
        // F_GETFD fails on a closed descriptor, so status 0 means that the file was deleted and
        // descriptor 0 is still open.
        std::exit(deleted && fcntl(0, F_GETFD) != -1 ? 0 : 1);
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

TEST_F(Files, WhichLocationsCanBeSearched)
{
    // Clearing the CD-ROM flag changes state that TearDown doesn't put back, so the checks run in
    // a child.
    const child_result result = run_in_child([] {
        int number = 0, first_failure = 0;
        // Counts the checks and keeps the number of the first that fails. That number becomes the
        // exit status, with 0 for none.
        const auto check = [&](bool condition) {
            ++number;
            if (!condition && !first_failure)
                first_failure = number;
        };
        check(!file_location_available(-1));
        check(file_location_available(file_location_data));
        check(file_location_available(file_location_user));
        check(!file_location_available(3));
        check(!file_location_available(file_location_cdrom));   // no drive is mounted
        mount_test_cdrom();
        check(file_location_available(file_location_cdrom));
        clear_cdrom_flag();   // the tag files were found only on the CD-ROM
        // The same two locations were available a moment ago; after the flag is cleared the CD-ROM
        // alone is left.
        check(!file_location_available(file_location_data));
        check(!file_location_available(file_location_user));
        check(file_location_available(file_location_cdrom));
        std::exit(first_failure);
    });
    EXPECT_EQ(result.exit_status, 0) << "the first check that failed";
}

TEST_F(Files, RemovingAComponentStepsOverDoubleByteCharacters)
{
    char path[256];
    std::strcpy(path, "fonts/kanji\x81/name");   // 0x81 '/' is one double-byte character
    // Without the hook every byte is a character, so the slash after 0x81 is taken for a
    // separator.
    remove_last_path_component(path);
    EXPECT_STREQ(path, "fonts/kanji\x81");

    // With the hook 0x81 and the slash are passed over together, and the last real separator is
    // the one after "fonts".
    get_file_hooks().path_text_unit.set([](const char *position) {
        return static_cast<unsigned char>(*position) >= 0x81 ? 2 : 1;
    });
    std::strcpy(path, "fonts/kanji\x81/name");
    remove_last_path_component(path);
    EXPECT_STREQ(path, "fonts");
    // The hook answers 2 for this byte, but the string ends after it. Stepping by 2 would pass the
    // closing zero, so the step has to be cut short.
    std::strcpy(path, "trailing\x81");   // a lead byte at the end stands alone
    remove_last_path_component(path);
    EXPECT_STREQ(path, "");
}

TEST_F(Files, MachinePrimitivesReturnTheSystemsErrorNumbers)
{
    machine_file record{};
    ASSERT_EQ(machine_set_file_path(&record, (folder / "data.bin").c_str()), 0);
    // A refused path leaves the record with the one it had.
    EXPECT_EQ(machine_set_file_path(&record, std::string(256, 'x').c_str()), ENAMETOOLONG);
    EXPECT_EQ(std::string(record.path), folder / "data.bin");
    EXPECT_EQ(machine_create_file(&record, four_cc("test")), 0);
    // Creating leaves a descriptor open in the record; it is closed here before the file is opened
    // again for update.
    machine_close_file(int16(record.descriptor));

    int16 reference = -1;
    ASSERT_EQ(machine_open_file_for_update(&record, &reference), 0);
    EXPECT_EQ(reference, int16(record.descriptor));
    EXPECT_EQ(machine_write_file(reference, 6, "abcdef"), 0);
    // Replaces "bc" at offset 1, so the six bytes become "aXYdef".
    EXPECT_EQ(machine_write_file_at(reference, 1, 2, "XY"), 0);
    EXPECT_EQ(machine_get_file_length(reference), 6u);
    // Two bytes before the end of 6 is position 4.
    EXPECT_EQ(machine_set_file_position_from_end(reference, -2), 0);
    EXPECT_EQ(machine_get_file_position(reference), 4);
    // The seventh byte stays zero and ends the string for the comparison.
    char got[7] = {};
    EXPECT_EQ(machine_read_file_at(reference, 0, 6, got), 0);
    EXPECT_STREQ(got, "aXYdef");
    // At this level the caller isn't told that fewer bytes came, unlike file_read_from_position,
    // which returns false. The file has 6 bytes, so the 7-byte buffer can't overflow.
    EXPECT_EQ(machine_read_file(reference, 10, got), 0) << "a short read is no error";
    EXPECT_EQ(machine_close_file(reference), 0);
    EXPECT_EQ(machine_close_file(reference), EBADF);
    EXPECT_EQ(machine_set_file_position(reference, 0), EBADF);

    machine_file missing{};
    machine_set_file_path(&missing, (folder / "missing").c_str());
    // Neither way of opening creates a file that is missing.
    EXPECT_EQ(machine_open_file_for_reading(&missing, &reference), ENOENT);
    EXPECT_EQ(machine_open_file_for_writing(&missing, &reference), ENOENT);
    EXPECT_FALSE(machine_file_exists(missing.path));
    EXPECT_TRUE(machine_file_exists(record.path));

    EXPECT_EQ(machine_create_folder((folder / "made").c_str()), 0);
    EXPECT_EQ(machine_create_folder((folder / "made").c_str()), EEXIST);
    // Unlike file_rename, this one takes whole paths and can move a file to another folder.
    EXPECT_EQ(machine_rename_file(record.path, (folder / "made/moved.bin").c_str()), 0);
    EXPECT_EQ(machine_delete_file((folder / "made/moved.bin").c_str()), 0);
    EXPECT_EQ(machine_delete_file((folder / "made/moved.bin").c_str()), ENOENT);

    char buffer[256];
    EXPECT_EQ(machine_get_file_path(&record, buffer), 0);
    EXPECT_EQ(std::string(machine_record_path_copy(&record, buffer)), std::string(record.path));
    EXPECT_EQ(machine_record_path_copy_status(&record, buffer), 0);

    char here[256];
    ASSERT_EQ(get_current_folder(here), 0);
    char expected[4096];
    EXPECT_STREQ(here, getcwd(expected, sizeof expected));
}

TEST_F(Files, CopiesEndAtTheFirstShortBlock)
{
    // Blocks are 3072 bytes. For exact multiples the last full block is followed by an empty one
    // that ends the copy; 3 * 3072 + 5 ends with a block of 5 bytes.
    for (size_t length : {size_t(0), size_t(100), size_t(3072), size_t(3072 * 2), size_t(3072 * 3 + 5)}) {
        std::string contents(length, 0);
        for (size_t i = 0; i < length; ++i)
            contents[i] = char(i * 7);
        const std::string from = folder.write("from", contents);
        // For length 0 this text would remain if the copy didn't empty its target first.
        folder.write("to", "old and longer contents that must go");
        EXPECT_EQ(machine_copy_file(from.c_str(), (folder / "to").c_str()), 0) << length;
        EXPECT_EQ(read_file(folder / "to"), contents) << length;
    }
    EXPECT_EQ(machine_copy_file((folder / "missing").c_str(), (folder / "to").c_str()), ENOENT);
}

TEST_F(Files, RecordsAreEqualWhenTheyNameTheSameFile)
{
    folder.write("one", "1");
    folder.write("two", "2");
    // A hard link is a second name of the same file, while a symbolic link leads to it; both have
    // to compare equal to "one".
    ASSERT_EQ(link((folder / "one").c_str(), (folder / "hard link").c_str()), 0);
    ASSERT_EQ(symlink((folder / "one").c_str(), (folder / "soft link").c_str()), 0);

    const auto record = [&](const char *name) {
        machine_file r{};
        machine_set_file_path(&r, (folder / name).c_str());
        return r;
    };
    // Files that exist are compared by what their paths lead to. A missing file can't be looked
    // up, so equality then rests on the path: "missing" equals itself but no other missing name.
    const struct {
        const char *a;
        const char *b;
        bool equal;
    } cases[] = {
        {"one", "one", true},
        {"one", "hard link", true},
        {"one", "soft link", true},
        {"one", "two", false},      // both records hold descriptor 0: that says nothing
        {"missing", "other missing", false},
        {"missing", "missing", true},
    };
    for (const auto &c : cases) {
        const machine_file a = record(c.a), b = record(c.b);
        EXPECT_EQ(machine_file_specs_equal(&a, &b), c.equal) << c.a << " and " << c.b;
        EXPECT_EQ(machine_file_specs_equal_entry(&a, &b), c.equal) << c.a << " and " << c.b;
    }
}

// Words from outside go to a program as its arguments, never through a shell.
TEST_F(Files, ProgramsRunWithAnArgumentVector)
{
    // Through a shell this would be two commands; as an argument it is one file name.
    const std::string hostile = folder / "name; touch injected";
    // The program's own name comes first, and the null pointer marks the end of the arguments.
    const char *touch[] = {"touch", hostile.c_str(), nullptr};
    EXPECT_EQ(run_program(touch), 0);
    EXPECT_TRUE(exists(hostile));

    const char *failing[] = {"sh", "-c", "exit 3", nullptr};
    // The result is the program's exit status, 3 here; -1 says that it couldn't be started at all.
    EXPECT_EQ(run_program(failing), 3);
    const char *missing[] = {"no-such-program-here", nullptr};
    EXPECT_EQ(run_program(missing), -1);
}

TEST_F(Files, CdromDrivesAreFoundByName)
{
    mount_test_cdrom();
    char out[256] = "";
    // Succeeds for the second name in the hook's list, so the search goes on past the first drive.
    EXPECT_TRUE(machine_find_cdrom_drive("/dev/test-cd", out));
    EXPECT_STREQ(out, "/dev/test-cd");
    EXPECT_FALSE(machine_find_cdrom_drive("/dev/sda", out));
}

// A link planted at the name of one of the game's own files never leads a write (or a
// read) to the file it points at; new files are made afresh, for their owner alone.
TEST_F(Files, LinksAtTheGamesOwnFileNamesAreNeverFollowed)
{
    // Lies outside the names under test; its contents show at the end of each case whether
    // anything was written through the link.
    const std::string target = folder.write("someone else's", "keep me");
    // An old entry is removed first, because symlink fails when the name is already taken.
    const auto plant = [&](const char *name) {
        const std::string path = folder / name;
        unlink(path.c_str());
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        return path;
    };
    const auto own_file = [&](const char *name) {
        file_spec spec;
        file_spec_initialize(&spec, file_location_user);
        // An absolute path, which any location but the data folder and the CD-ROM uses unchanged.
        std::memcpy(spec.path, (folder / name).c_str(), (folder / name).size() + 1);
        // Set by hand, since the path was copied in directly and not through file_spec_set_name.
        // It marks the path as ending in a file name.
        spec.flags = file_spec_names_file;
        return spec;
    };

    // The name serves as both the label and the name of the planted link, so every case works on a
    // link of its own. An act that returns true has followed or replaced the link, which is a
    // failure here.
    const struct {
        const char *name;
        std::function<bool(const std::string &)> act;   // true when the act succeeded
    } cases[] = {
        {"file_create", [&](const std::string &) { file_spec spec = own_file("file_create"); return file_create(&spec); }},
        {"file_open for writing",
         [&](const std::string &) {
             file_spec spec = own_file("file_open for writing");
             const bool opened = file_open(&spec, file_open_write);
             // If the link was followed after all, this write lands in the target and the check of
             // its contents shows the damage.
             if (opened) {
                 file_write(&spec, 4, "GONE");
                 file_close(&spec);
             }
             return opened;
         }},
        {"file_open for reading",
         [&](const std::string &) { file_spec spec = own_file("file_open for reading"); return file_open(&spec, file_open_read); }},
        {"machine_create_file",
         [&](const std::string &path) {
             machine_file record{};
             machine_set_file_path(&record, path.c_str());
             return machine_create_file(&record, 0) == 0;
         }},
        {"machine_open_file_for_writing",
         [&](const std::string &path) {
             machine_file record{};
             machine_set_file_path(&record, path.c_str());
             int16 reference = 0;
             return machine_open_file_for_writing(&record, &reference) == 0;
         }},
        {"machine_open_file_for_update",
         [&](const std::string &path) {
             machine_file record{};
             machine_set_file_path(&record, path.c_str());
             int16 reference = 0;
             return machine_open_file_for_update(&record, &reference) == 0;
         }},
        {"machine_copy_file",
         [&](const std::string &path) {
             const std::string from = folder.write("copied", "new contents");
             return machine_copy_file(from.c_str(), path.c_str()) == 0;
         }},
    };
    for (const auto &c : cases) {
        const std::string path = plant(c.name);
        // A child, so that the message on stderr can be read from the result. Status 1 is the
        // wanted outcome: the act was refused.
        const child_result result = run_in_child([&] { std::_Exit(c.act(path) ? 0 : 1); });
        EXPECT_EQ(result.exit_status, 1) << c.name;
        EXPECT_NE(result.err.find("is a symbolic link, which the game does not follow"), std::string::npos)
            << c.name << ": " << result.err;
        EXPECT_EQ(read_file(target), "keep me") << c.name;
        struct stat status;
        // lstat looks at the link itself where stat would follow it. The link must still be there,
        // neither removed nor replaced by a file.
        EXPECT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << c.name;
    }

    // A file that is there is replaced by a new one, not written in place: a second
    // name (a hard link) of the old file keeps the old contents.
    const std::string old_file = folder.write("replaced", "old contents");
    // Gives the old file a second name, through which its contents can still be read after the
    // first name is taken over by a new file.
    ASSERT_EQ(link(old_file.c_str(), (folder / "second name").c_str()), 0);
    file_spec spec = own_file("replaced");
    ASSERT_TRUE(file_create(&spec));
    file_close(&spec);
    EXPECT_EQ(read_file(old_file), "");
    EXPECT_EQ(read_file(folder / "second name"), "old contents");
    struct stat status;
    ASSERT_EQ(stat(old_file.c_str(), &status), 0);
    // Read and write for the owner, nothing for anybody else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The data folder may hold links of its own (an installation's shared files).
    folder.write("tags/real small install", "tags");
    // The link has the same form as those refused above; what differs is the location, as the spec
    // below goes through the data folder.
    ASSERT_EQ(symlink((folder / "tags/real small install").c_str(), (folder / "tags/small install").c_str()), 0);
    file_spec data = spec_for(file_location_data, "tags", "small install");
    ASSERT_TRUE(file_open(&data, file_open_read));
    file_close(&data);
}
