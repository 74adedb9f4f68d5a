// The program itself on an X server of its own: files it cannot read or write are told
// to the player in a dialog in front, and the log file keeps what it said. The film of
// a game, cut short, is refused by Play Last Recording; with a file where the
// "recordings" folder should be, New Game says which folder cannot be written, and
// the main menu comes back; on a full disk, a preferences change and a new game each
// say that the disk is full, a level's film cut short says so in front of the game, and
// a start that cannot make its lock file says why in its window.
#include "dialog_screen_fixture.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace program_test;

struct problem_messages_program : ::testing::Test, dialog_screen {
    dialog_layout problem;

    void SetUp() override
    {
        start("problem-messages");
        std::map<vask::tag, dialog_layout> layouts;
        ASSERT_TRUE(read_dialog_layouts(home / "problem layout", {vask::four_cc("nerr")}, &layouts));
        problem = layouts[vask::four_cc("nerr")];
        problem.centre_in_window();
    }
    void TearDown() override { stop_all(); }

    fs::path user_folder() const { return home / ".oker" / "vask2_demo"; }

    // The problem dialog in front: its OK button, and the log file holding what it says.
    bool shows_problem(const ppm_image &image, const char *said) const
    {
        return item_is(image, problem, 1, blue) && !shows_main_menu(image) &&
               read_text_file((user_folder() / "log.txt").string()).find(said) != std::string::npos;
    }

    // Waits for the problem dialog saying the text, then closes it with Return.
    void expect_problem(const char *what, const char *said, const std::function<void()> &meanwhile = {})
    {
        ASSERT_TRUE(await(what, [&](const ppm_image &image) { return shows_problem(image, said); },
                          std::chrono::seconds(90), meanwhile));
        ASSERT_TRUE(give_until("the dialog closed", [&] { key("Return"); },
                               [&](const ppm_image &image) { return shows_problem(image, said); },
                               [&](const ppm_image &image) { return !item_is(image, problem, 1, blue); }));
    }
};

// The log file's line that says a text ("" when none does).
std::string line_saying(const fs::path &log, const std::string &said)
{
    const std::string text = read_text_file(log.string());
    const size_t at = text.find(said);
    if (at == std::string::npos)
        return "";
    const size_t start = text.rfind('\n', at), end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

// The number of times the log file says a text.
size_t times_logged(const fs::path &log, const std::string &said)
{
    const std::string text = read_text_file(log.string());
    size_t n = 0;
    for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1))
        ++n;
    return n;
}

// Bytes written over a file at an offset.
void overwrite(const fs::path &file, std::streamoff offset, const std::vector<char> &bytes)
{
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good()) << file;
    f.seekp(offset);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(f.good()) << file;
}

// A file cut to two thirds of its length.
void cut_short(const fs::path &file)
{
    ASSERT_TRUE(fs::exists(file)) << file;
    fs::resize_file(file, fs::file_size(file) * 2 / 3);
}

} // namespace

TEST_F(problem_messages_program, ADamagedFilmAndAnUnwritableRecordingsFolderAreToldOnScreen)
{
    // The film of the game, cut short once the game is over.
    ASSERT_NO_FATAL_FAILURE(start_level_one_and_open_the_game_menu());
    ASSERT_NO_FATAL_FAILURE(quit_to_the_main_menu());
    ASSERT_NO_FATAL_FAILURE(cut_short(last_recording()));

    {
        SCOPED_TRACE("the film");
        const auto chooser = [&](const ppm_image &image) {
            return item_is(image, film_chooser, 2, blue) && !shows_main_menu(image);
        };
        ASSERT_TRUE(give_until("the film chooser", [&] { press_item(main_menu, 5); },
                               [&](const ppm_image &image) { return shows_main_menu(image); }, chooser));
        ASSERT_NO_FATAL_FAILURE(expect_problem("the film refused", "film cannot be played", [&] {
            ppm_image image;
            if (grab(&image) && chooser(image) && !item_is(image, problem, 1, blue))
                press_item(film_chooser, 9);
        }));
        ASSERT_TRUE(give_until("the main menu after the chooser's Cancel", [&] { press_item(film_chooser, 2); },
                               chooser, [&](const ppm_image &image) { return shows_main_menu(image); }));
    }
    {
        SCOPED_TRACE("the recordings folder");
        const fs::path recordings = user_folder() / "recordings";
        fs::remove_all(recordings);
        {
            std::ofstream in_its_place(recordings);
            in_its_place << "not a folder\n";
        }
        ASSERT_TRUE(give_until("the level chooser", [&] { press_item(main_menu, 2); },
                               [&](const ppm_image &image) { return shows_main_menu(image); },
                               [&](const ppm_image &image) { return shows_level_chooser(image); }));
        key("Return");
        // The level's narration is skipped as it shows; the game then cannot start.
        ASSERT_NO_FATAL_FAILURE(expect_problem("the game refused", "folder \"" , [&] {
            ppm_image image;
            if (grab(&image) && (shows_narration(image) || shows_level_chooser(image)))
                key(shows_narration(image) ? "space" : "Return");
        }));
        const std::string log = read_text_file((user_folder() / "log.txt").string());
        EXPECT_NE(log.find("The game could not start."), std::string::npos) << log;
        EXPECT_NE(log.find(recordings.string()), std::string::npos) << log;
        ASSERT_TRUE(await("the main menu after the refusal", [&](const ppm_image &image) {
            return shows_main_menu(image);
        }, std::chrono::seconds(30)));
    }
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
}

// A saved game damaged in its command blocks (the first block's counts set to 0xffff, as
// a disk error leaves them) is refused as one damaged in its save header is: the same
// message in front, and the chooser stays for another choice.
TEST_F(problem_messages_program, ASavedGameDamagedInItsBlocksOrItsHeaderIsRefusedAndTheChooserStays)
{
    ASSERT_NO_FATAL_FAILURE(start_level_one_and_open_the_game_menu());
    ASSERT_NO_FATAL_FAILURE(save_the_game_from_the_game_menu());
    ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu again"));
    ASSERT_NO_FATAL_FAILURE(quit_to_the_main_menu());

    const fs::path saved_games = user_folder() / "saved games";
    fs::path saved;
    for (const auto &entry : fs::directory_iterator(saved_games))
        saved = entry.path();
    ASSERT_FALSE(saved.empty()) << "no saved game was written";
    std::vector<char> whole;
    {
        std::ifstream in(saved, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Past the 64-byte tag header: the recording header's first-block offset (at 4) and
    // the save header (at 2600).
    const auto u32_at = [&](size_t at) {
        return uint32_t(uint8_t(whole[at]) << 24 | uint8_t(whole[at + 1]) << 16 | uint8_t(whole[at + 2]) << 8 |
                        uint8_t(whole[at + 3]));
    };
    const std::streamoff first_block = 64 + std::streamoff(u32_at(64 + 4));
    ASSERT_LT(size_t(first_block) + 8, whole.size());

    const fs::path log = user_folder() / "log.txt";
    const std::string said = "This saved game cannot be restored.";
    const auto chooser = [&](const ppm_image &image) {
        return item_is(image, saved_game_chooser, 2, blue) && !shows_main_menu(image) &&
               !item_is(image, problem, 1, blue);
    };
    const struct {
        const char *damage;
        std::streamoff offset;
        std::vector<char> bytes;
    } cases[] = {
        {"the first block's byte and command counts", first_block + 4, {'\xff', '\xff', '\xff', '\xff'}},
        {"the save header's snapshot width", 64 + 2600, {'\x7f', '\x7f'}},
    };
    size_t refusals = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.damage);
        {
            std::ofstream(saved, std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(whole.size()));
        }
        ASSERT_NO_FATAL_FAILURE(overwrite(saved, c.offset, c.bytes));
        ASSERT_TRUE(give_until("the saved-game chooser", [&] { press_item(main_menu, 4); },
                               [&](const ppm_image &image) { return shows_main_menu(image); }, chooser));
        ++refusals;
        const auto refused = [&](const ppm_image &image) {
            return item_is(image, problem, 1, blue) && times_logged(log, said) >= refusals;
        };
        ASSERT_TRUE(give_until("the refusal", [&] { press_item(saved_game_chooser, 1); }, chooser, refused,
                               std::chrono::seconds(60)));
        ASSERT_TRUE(give_until("the chooser again after the refusal", [&] { key("Return"); }, refused, chooser));
        ASSERT_TRUE(give_until("the main menu after the chooser's Cancel", [&] { press_item(saved_game_chooser, 2); },
                               chooser, [&](const ppm_image &image) { return shows_main_menu(image); }));
    }
    const std::string text = read_text_file(log.string());
    EXPECT_NE(text.find("damaged: a block of 65535 bytes"), std::string::npos) << text;
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
}

// The preferences and the recordings on small disks that fill up while the main menu
// shows: the preferences accepted say in front that they could not be saved, and New
// Game that the game could not start, each naming the system's reason; the main menu
// comes back.
TEST_F(problem_messages_program, OnAFullDiskThePreferencesAndANewGameSayTheDiskIsFull)
{
    const fs::path preferences = user_folder() / "preferences", recordings = user_folder() / "recordings";
    start_game({}, [&] { return small_disks_over({preferences, recordings}); });
    ASSERT_NO_FATAL_FAILURE(find_the_window());
    std::map<vask::tag, dialog_layout> layouts;
    ASSERT_TRUE(read_dialog_layouts(home / "preferences layout", {vask::four_cc("pref")}, &layouts));
    dialog_layout preferences_dialog = layouts[vask::four_cc("pref")];
    preferences_dialog.centre_in_window();
    ASSERT_NO_FATAL_FAILURE(reach_the_main_menu());
    fill_disk(game, preferences);
    fill_disk(game, recordings);
    const fs::path log = user_folder() / "log.txt";
    const std::string full = "No space left on device";
    {
        SCOPED_TRACE("the preferences");
        const auto shown = [&](const ppm_image &image) {
            return item_is(image, preferences_dialog, 1, blue) && !shows_main_menu(image) &&
                   !item_is(image, problem, 1, blue);
        };
        ASSERT_TRUE(give_until("the preferences", [&] { press_item(main_menu, 8); },
                               [&](const ppm_image &image) { return shows_main_menu(image); }, shown));
        const std::string refused = "Your preferences could not be saved.";
        ASSERT_NO_FATAL_FAILURE(expect_problem("the preferences not saved", refused.c_str(), [&] {
            ppm_image image;
            if (grab(&image) && shown(image))
                press_item(preferences_dialog, 1);
        }));
        const std::string said = line_saying(log, refused);
        EXPECT_NE(said.find(full), std::string::npos) << said;
        // Each record the dialog saved is told in a notice of its own, one after the
        // other: the game preferences are not hidden by the screen preferences.
        ASSERT_TRUE(await("the main menu after the preferences", [&](const ppm_image &image) {
            return shows_main_menu(image);
        }, std::chrono::seconds(30), [&] {
            ppm_image image;
            if (grab(&image) && item_is(image, problem, 1, blue))
                key("Return");
        }));
        for (const char *record : {"the game preferences", "the screen preferences"}) {
            const std::string told = line_saying(log, refused + " Couldn't write " + record);
            EXPECT_NE(told.find(full), std::string::npos) << record << "\n" << read_text_file(log.string());
        }
    }
    {
        SCOPED_TRACE("a new game");
        ASSERT_TRUE(give_until("the level chooser", [&] { press_item(main_menu, 2); },
                               [&](const ppm_image &image) { return shows_main_menu(image); },
                               [&](const ppm_image &image) { return shows_level_chooser(image); }));
        key("Return");
        ASSERT_NO_FATAL_FAILURE(expect_problem("the game refused", "The game could not start.", [&] {
            ppm_image image;
            if (grab(&image) && (shows_narration(image) || shows_level_chooser(image)))
                key(shows_narration(image) ? "space" : "Return");
        }));
        const std::string said = line_saying(log, "The game could not start.");
        EXPECT_NE(said.find(full), std::string::npos) << said;
        ASSERT_TRUE(await("the main menu after the refusal", [&](const ppm_image &image) {
            return shows_main_menu(image);
        }, std::chrono::seconds(30)));
    }
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
}

// Level one recorded on a small disk that fills up while the level runs and the army
// is given orders: once a block of its film cannot be written, the player is told in front of the game that the film
// could not be recorded whole, where it stops and why (the disk is full); the game goes
// on once the notice is closed.
TEST_F(problem_messages_program, AFilmCutByAFullDiskIsToldInFrontOfTheGame)
{
    const fs::path recordings = user_folder() / "recordings";
    start_game({"--", "-mesh", "01lv"}, [&] { return small_disks_over({recordings}); });
    ASSERT_NO_FATAL_FAILURE(find_the_window());
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
    fill_disk(game, recordings);
    // The units in view selected with a box and sent to and fro by right-clicks: each
    // order is a command of the film, and some dozens fill a block of it. The box is
    // drawn again each time (the level's opening glide shows the enemy's camp first).
    const auto at = [&](int x, int y) {
        return join("mousemove --window ", window) + " " + std::to_string(x) + " " + std::to_string(y);
    };
    int orders = 0;
    const char *told = "The film of this game could not be recorded whole.";
    ASSERT_NO_FATAL_FAILURE(expect_problem("the film cut", told, [&] {
        std::string clicks = at(12, 80) + " mousedown 1 " + at(200, 300) + " " + at(370, 440) + " mouseup 1 ";
        for (int i = 0; i < 6; ++i, ++orders)
            clicks += at(320, orders % 2 ? 150 : 300) + " mousedown 3 mouseup 3 sleep 0.1 ";
        xdotool(clicks);
    }));
    const std::string said = line_saying(user_folder() / "log.txt", told);
    EXPECT_NE(said.find("It stops at "), std::string::npos) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
}

// Started with its per-user "local" folder on a disk already full: the lock file
// cannot be written, and the window says so, with the lock file's path and the
// system's reason, as the terminal does; Return closes it and the program ends with
// status 1.
TEST_F(problem_messages_program, AStartOnAFullDiskSaysWhyInTheWindow)
{
    const fs::path local = user_folder() / "local";
    start_game({}, [&] {
        if (!small_disks_over({local}))
            return false;
        std::ofstream filler(local / "filler", std::ios::binary);
        const std::vector<char> block(65536, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), std::streamsize(block.size())); ++i)
            filler.flush();
        return true;
    });
    ASSERT_NO_FATAL_FAILURE(find_the_window());
    const std::string said = "Vask II cannot start: couldn't write the lock file '";
    const auto refused = [&](const ppm_image &image) {
        return item_is(image, problem, 1, blue) && errors().find(said) != std::string::npos;
    };
    ASSERT_TRUE(await("the refusal in the window", refused, std::chrono::seconds(60))) << errors();
    EXPECT_NE(errors().find("No space left on device."), std::string::npos) << errors();
    EXPECT_EQ(wait_for_exit(std::chrono::seconds(2)), -2) << "the program ended without waiting for the player";
    key("Return");
    EXPECT_EQ(wait_for_exit(std::chrono::seconds(60)), 1) << errors();
}
