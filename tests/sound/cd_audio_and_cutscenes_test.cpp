// CD audio through a fake drive, and finding cut-scene films in scratch folders.
#include "sound/cd_audio.h"
#include "sound/cutscenes.h"

#include "cseries/files.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace vask;

namespace {

// The defaults describe one drive with a disc in it, standing idle. A played_track of -1 means no
// play call has reached the drive.
struct fake_drive {
    int drives = 1;
    int status = 1;
    int closed = 0, ejected = 0, played_track = -1;
};
// The hook lambdas capture nothing and read this global at each call, so a test can change or
// replace the drive without installing the hooks again.
fake_drive drive;
// Only the address is used, as a non-null handle for open_drive to return.
int drive_handle;

void use_fake_drive()
{
    cd_drive_hooks &h = get_cd_drive_hooks();
    h.drive_count = [] { return drive.drives; };
    h.open_drive = [](int) -> void * { return &drive_handle; };
    h.drive_status = [](void *) { return drive.status; };
    h.close_drive = [](void *) { ++drive.closed; };
    // The comma expression records the call and then returns 0. The play_tracks hook does the same
    // with the track number.
    h.eject = [](void *) { return ++drive.ejected, 0; };
    h.play_tracks = [](void *, int track, int, int, int) { return drive.played_track = track, 0; };
    h.stop = [](void *) { return 0; };
    h.pause = [](void *) { return 0; };
}

class CdAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        drive = fake_drive{};
        use_fake_drive();
    }
    void TearDown() override
    {
        // Closing comes before the hooks are cleared, while the fake's close_drive can still be
        // reached.
        close_cd_audio();
        get_cd_drive_hooks() = cd_drive_hooks{};
    }
};

} // namespace

TEST_F(CdAudio, OpensADriveWithADisc)
{
    EXPECT_TRUE(open_cd_audio());
    EXPECT_EQ(get_cd_audio_state()->open, 1u);
    eject_cd();
    EXPECT_EQ(drive.ejected, 1);
    play_cd_track(3);
    EXPECT_EQ(drive.played_track, 3);
    EXPECT_TRUE(cd_audio_idle());
    // Playing a track does not change the fake's status, so the test sets it by hand: status 1
    // counts as idle, 2 as busy.
    drive.status = 2;
    EXPECT_FALSE(cd_audio_idle());
}

TEST_F(CdAudio, NoDriveOrNoDiscLeavesItClosed)
{
    drive.drives = 0;
    EXPECT_FALSE(open_cd_audio());
    // Replacing the whole drive restores the single drive and zeroes the counters, so the one
    // close expected below belongs to this second attempt. The drive has to be opened before its
    // status of 0 can be read, and that handle must be given back when the open fails.
    drive = fake_drive{};
    drive.status = 0;
    EXPECT_FALSE(open_cd_audio());
    EXPECT_EQ(drive.closed, 1);
    EXPECT_EQ(get_cd_audio_state()->open, 0u);
    eject_cd();
    EXPECT_EQ(drive.ejected, 0);
}

TEST_F(CdAudio, RequestsAreRecordedAndReplaceEachOther)
{
    request_cd_audio_track(4, true, true, 90);
    // The pointer is kept across the later requests, so each check reads the state as the latest
    // call left it.
    const cd_audio_state *cd = get_cd_audio_state();
    EXPECT_EQ(cd->request, _cd_request_fade_in);
    EXPECT_EQ(cd->track, 4);
    EXPECT_EQ(cd->flags, 1);
    EXPECT_EQ(cd->fade_length, 90u);
    request_cd_audio_track(2, false, false, 0);
    EXPECT_EQ(cd->request, _cd_request_play);
    EXPECT_EQ(cd->track, 2);
    EXPECT_EQ(cd->flags, 0);
    // The pending play request for track 2 must survive this call, even with a fade length of 90.
    fade_out_cd_audio(90, false);
    EXPECT_EQ(cd->request, _cd_request_play) << "fading out does nothing";
    EXPECT_EQ(drive.played_track, -1) << "nothing plays a request";
}

TEST(Cutscenes, FilmsAreFoundByName)
{
    scratch_folder data;
    data.write("cutscenes/prologue.mpg", "film");
    data.write("cutscenes/battle.mpg", "film");
    // The data root is shared by the whole process, so its old value is copied here and put back
    // at the end. An empty string stands for no root.
    const std::string previous = get_file_data_root() ? get_file_data_root() : "";
    // Static storage keeps the text behind the pointer given to set_file_data_root alive after the
    // test returns.
    static std::string root;
    root = data.path;
    set_file_data_root(root.c_str());
    struct name_case {
        const char *name;
        bool found;
    };
    const std::string long_name = std::string(80, 'a') + ".mpg";
    // The name with "../" leads from the cutscenes folder back to a film that does exist, so its
    // false result means the name was refused, not that the file was absent.
    const name_case cases[] = {
        {"prologue.mpg", true},
        {"battle.smk", true},     // played from the ".mpg" of the same name
        {"missing.mpg", false},
        {"../cutscenes/prologue.mpg", false},
        {"cutscenes/prologue.mpg", false},
        {"..", false},
        {"", false},
        {long_name.c_str(), false},
    };
    for (const name_case &c : cases)
        EXPECT_EQ(cutscene_exists(c.name), c.found) << c.name;
    char path[maximum_path_length + 1];
    ASSERT_TRUE(find_cutscene("battle.smk", path));
    EXPECT_EQ(std::string(path), data / "cutscenes/battle.mpg");
    // The caller's text stays as it was.
    const char literal[] = "battle.smk";
    EXPECT_TRUE(cutscene_exists(literal));
    EXPECT_STREQ(literal, "battle.smk");
    EXPECT_FALSE(play_cutscene("missing.mpg", true, 256)) << "a missing film plays nothing";

    // A film only on the CD-ROM is found under its mount point.
    static std::string mount;
    // The fake disc is a subfolder of the scratch folder. The film is written before any hook is
    // installed, so the first lookup fails for want of a mount, not of a file.
    mount = data / "cdrom";
    data.write("cdrom/cutscenes/ending.mpg", "film");
    EXPECT_FALSE(cutscene_exists("ending.mpg")) << "no CD-ROM mounted";
    // Only drive 0 has a name, and the mount_point hook below answers with the scratch path
    // whatever device it is asked about.
    get_file_hooks().cdrom_drive_name = [](int drive) -> const char * { return drive == 0 ? "/dev/test-cd" : nullptr; };
    get_file_hooks().mount_point = [](const char *, char *out, int size) {
        std::snprintf(out, size_t(size), "%s", mount.c_str());
        return 1;
    };
    EXPECT_TRUE(find_cutscene("ending.smk", path));
    EXPECT_EQ(std::string(path), data / "cdrom/cutscenes/ending.mpg");
    EXPECT_TRUE(cutscene_exists("prologue.mpg")) << "the data folder first";
    // These hooks are global too, and would otherwise send later lookups to the scratch folder.
    get_file_hooks().cdrom_drive_name.reset();
    get_file_hooks().mount_point.reset();
    static std::string kept;
    kept = previous;
    set_file_data_root(kept.empty() ? nullptr : kept.c_str());
}
