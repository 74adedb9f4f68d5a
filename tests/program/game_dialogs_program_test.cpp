// The program itself on level one, on an X server of its own, driven through xdotool:
// the in-game menu opened by the status bar's Menu button and by Escape, the tips
// closed by their Close button and by Escape, its rows
// acting (resume, save, revert offered once a game is saved, quit to the main menu), a
// Save Game that finds the disk full;
// the level's end by the keys for testing (the game started with --test-keys: control +
// keypad minus loses, control + keypad plus wins): the defeat dialog and its Replay, a Save Film that finds the disk
// full, and the epilogue of the last level (level two), its text scrolling, back to the main menu. Where the buttons are comes from the dialog definitions
// in the sample data; what shows comes from grabs of the X screen (the frame the
// player sees: the game's own screenshot copies the drawing surface, over which a
// pass may have drawn the world view since the dialogs were presented).
#include "dialog_screen_fixture.h"

#include <fstream>

namespace {

using namespace program_test;

struct game_dialogs_program : ::testing::Test, dialog_screen {
    void SetUp() override { start("game-dialogs"); }
    void TearDown() override { stop_all(); }

    // Ends the level with control and the given keypad key and waits for what it leads
    // to. The key goes again while the game view still shows (a pass may have missed
    // it, or the level's tips, closed whenever they show, held the game paused).
    // Control stays down from the key's press until the next try: the game looks at it
    // when a pass takes the key, which on a loaded machine comes after a quick chord has
    // already let it go.
    bool end_level(const char *keypad_key, const char *what, const std::function<bool(const ppm_image &)> &shows)
    {
        int views = 0;
        bool control_down = false;
        const auto release_control = [&] {
            if (control_down) {
                EXPECT_TRUE(xdotool(join("keyup --window ", window) + " Control_L"));
                control_down = false;
            }
        };
        const bool shown = await(what, [&](const ppm_image &image) {
            if (shows_tips(image)) {
                release_control();
                press_item(tips, 1);
                return false;
            }
            if (shows_game_view(image) && views++ % 8 == 0) {
                release_control();
                key("shift+F2");   // the fastest speed: the postgame passes quickly
                control_down = xdotool(join("keydown --window ", window) + " Control_L");
                key(keypad_key);
            }
            return shows(image);
        }, std::chrono::seconds(120));
        release_control();
        return shown;
    }

    // Level one started with the folder on a small disk of its own, at its game view;
    // the layout of the problem notice, centred in the window.
    void start_level_one_over_a_small_disk(const fs::path &folder, dialog_layout *problem)
    {
        start_game({"--test-keys", "--", "-mesh", "01lv"}, [&] { return small_disks_over({folder}); });
        ASSERT_NO_FATAL_FAILURE(find_the_window());
        ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
        std::map<vask::tag, dialog_layout> layouts;
        ASSERT_TRUE(read_dialog_layouts(home / "problem layout", {vask::four_cc("nerr")}, &layouts));
        *problem = layouts[vask::four_cc("nerr")];
        problem->centre_in_window();
    }
};

} // namespace

// From the main menu into level one; the status bar's Menu button opens the in-game
// menu and Resume closes it; its Tips button opens the tips and their Close closes
// them; Escape opens the menu again and Save Game saves through the naming dialog; the
// menu then offers Revert; Quit leaves for the main menu.
TEST_F(game_dialogs_program, TheInGameMenuOpensFromItsButtonAndKeyResumesSavesAndQuitsToTheMainMenu)
{
    start_game();
    ASSERT_NO_FATAL_FAILURE(find_the_window());
    ASSERT_NO_FATAL_FAILURE(reach_the_main_menu());
    ASSERT_NO_FATAL_FAILURE(start_level_one_from_the_main_menu());
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());

    const auto game_view = [&](const ppm_image &image) { return shows_game_view(image); };
    const auto game_menu = [&](const ppm_image &image) { return shows_menu(image); };
    ppm_image opened;
    ASSERT_TRUE(give_until("the in-game menu from its button", [&] { press_item(status_bar, 1); }, game_view,
                           [&](const ppm_image &image) {
                               opened = image;
                               return shows_menu(image);
                           }));
    ASSERT_TRUE(give_until("the game view after Resume", [&] { press_item(menu, 2); }, game_menu, game_view));

    // The tips from the status bar: the Tips button on (gold) under them; Close puts
    // both away. Opened again, Escape closes them (and opens no menu).
    ASSERT_TRUE(give_until("the tips from their button", [&] { press_item(status_bar, 10); }, game_view,
                           [&](const ppm_image &image) {
                               return shows_tips(image) && item_is(image, status_bar, 10, gold);
                           }));
    ASSERT_TRUE(give_until("the game view after the tips' Close", [&] { press_item(tips, 1); },
                           [&](const ppm_image &image) { return shows_tips(image); }, game_view));
    ASSERT_TRUE(give_until("the tips from their button again", [&] { press_item(status_bar, 10); }, game_view,
                           [&](const ppm_image &image) { return shows_tips(image); }));
    ASSERT_TRUE(give_until("the game view after Escape on the tips", [&] { key("Escape"); },
                           [&](const ppm_image &image) { return shows_tips(image); }, game_view));

    ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu from Escape"));
    // Save Game: the naming dialog, whose default button saves.
    const auto naming = [&](const ppm_image &image) { return item_is(image, save_name, 1, blue) && !shows_menu(image); };
    ASSERT_TRUE(give_until("the save-name dialog", [&] { press_item(menu, 5); }, game_menu, naming));
    const fs::path saved_games = home / ".oker" / "vask2_demo" / "saved games";
    ASSERT_TRUE(give_until("the game view after saving", [&] { key("Return"); }, naming, game_view));
    EXPECT_TRUE(fs::exists(saved_games) && !fs::is_empty(saved_games)) << "no saved game was written";

    ppm_image reopened;
    ASSERT_TRUE(give_until("the in-game menu again", [&] { key("Escape"); }, game_view, [&](const ppm_image &image) {
        reopened = image;
        return shows_menu(image);
    }));
    // Revert was dimmed with no saved game; now there is one.
    const screen_rectangle revert = menu.on_window(3);
    EXPECT_NE(pixels_of(opened, revert), pixels_of(reopened, revert))
        << "Revert looks the same with and without a saved game";

    ASSERT_NO_FATAL_FAILURE(quit_to_the_main_menu());
    ASSERT_NO_FATAL_FAILURE(quit_from_the_main_menu());
}

// Started on level one from the command line: control + keypad minus loses the level,
// whose defeat dialog offers Replay, Save Film and Quit but neither the next level nor
// Revert (no saved game); Replay starts the level again at once.
TEST_F(game_dialogs_program, ALostLevelShowsTheDefeatDialogWhoseReplayStartsItAgain)
{
    start_game({"--test-keys", "--", "-mesh", "01lv"});
    ASSERT_NO_FATAL_FAILURE(find_the_window());
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
    const auto shows_defeat = [&](const ppm_image &image) {
        return item_is(image, level_end, 5, blue) && item_is(image, level_end, 4, blue) &&
               item_is(image, level_end, 9, blue);
    };
    ASSERT_TRUE(end_level("KP_Subtract", "the defeat dialog", shows_defeat));
    ppm_image defeat;
    ASSERT_TRUE(grab(&defeat));
    EXPECT_FALSE(item_is(defeat, level_end, 2, blue)) << "Next Level offered after a defeat";
    EXPECT_FALSE(item_is(defeat, level_end, 3, blue)) << "Revert offered without a saved game";
    EXPECT_FALSE(item_is(defeat, level_end, 6, blue)) << "Continue offered after a defeat";

    // Replay: the level again at once, without its narration.
    ASSERT_TRUE(give_until("the level again after Replay", [&] { press_item(level_end, 4); }, shows_defeat,
                           [&](const ppm_image &image) { return shows_game_view(image) || shows_tips(image); }));
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
    const std::string log = errors();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}

// Control + keypad plus wins level two, the last level: its epilogue shows over its
// picture, the campaign's ending scrolling up through it, and a click on it gives way
// to the main menu.
TEST_F(game_dialogs_program, AWonLastLevelShowsTheEpilogueThenTheMainMenu)
{
    start_game({"--test-keys", "--", "-mesh", "02lv"});
    ASSERT_NO_FATAL_FAILURE(find_the_window());
    ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
    // The epilogue's picture: a dusk sky above green hills, and no level-end buttons.
    const auto shows_epilogue = [&](const ppm_image &image) {
        const rgb sky = colour_at(image, 100, 100), hills = colour_at(image, 100, 420);
        return sky.r > sky.b + 30 && hills.g > hills.r + 15 && hills.g > hills.b + 15 &&
               !item_is(image, level_end, 5, blue) && !shows_game_view(image);
    };
    ASSERT_TRUE(end_level("KP_Add", "the epilogue", shows_epilogue));
    // The text's letters are light, without hue, which neither the sky, its sun nor the
    // hills are; the topmost row holding them (the item's height when there is none)
    // climbs as the text scrolls.
    const screen_rectangle text_area = epilogue.on_window(1);
    const auto top_of_letters = [&](const ppm_image &image) {
        for (int y = text_area.top; y < text_area.bottom; ++y) {
            int letters = 0;
            for (int x = text_area.left; x < text_area.right; ++x) {
                const rgb c = colour_at(image, x, y);
                letters += std::min({c.r, c.g, c.b}) >= 170 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 40;
            }
            if (letters >= 3)
                return y;
        }
        return int(text_area.bottom);
    };
    int first_letters = text_area.bottom;
    ASSERT_TRUE(await("the epilogue's text", [&](const ppm_image &image) {
        first_letters = top_of_letters(image);
        return shows_epilogue(image) && first_letters < text_area.bottom;
    }, std::chrono::seconds(60))) << "the epilogue shows no text";
    ASSERT_TRUE(await("the epilogue's text scrolled up", [&](const ppm_image &image) {
        return shows_epilogue(image) && top_of_letters(image) < first_letters;
    }, std::chrono::seconds(60)));
    ASSERT_TRUE(give_until("the main menu after the epilogue", [&] { press_item(epilogue, 1); }, shows_epilogue,
                           [&](const ppm_image &image) { return shows_main_menu(image); }));
    ASSERT_NO_FATAL_FAILURE(quit_from_the_main_menu());
}

// The level lost with its film recorded on a disk that then fills up: Save Film says in
// front of the level-end dialog that the film could not be saved and why, and the
// dialog stays with its Save Film offered again.
TEST_F(game_dialogs_program, AFilmThatCannotBeSavedOnAFullDiskSaysSoInFrontOfTheLevelEnd)
{
    const fs::path recordings = home / ".oker" / "vask2_demo" / "recordings";
    dialog_layout problem;
    ASSERT_NO_FATAL_FAILURE(start_level_one_over_a_small_disk(recordings, &problem));
    // The defeat's picture is red where the problem's OK button stands (a victory's sky
    // is as blue as a button).
    const auto shows_defeat = [&](const ppm_image &image) {
        return item_is(image, level_end, 5, blue) && item_is(image, level_end, 4, blue) &&
               item_is(image, level_end, 9, blue) && !item_is(image, problem, 1, blue);
    };
    ASSERT_TRUE(end_level("KP_Subtract", "the defeat dialog", shows_defeat));

    // The disk fills up: the working film stays, and there is no room for its copy.
    const fs::path disk = fs::path("/proc") / std::to_string(game) / "root" / recordings.relative_path();
    ASSERT_TRUE(fs::exists(disk / "Last Recording")) << "the working film on the small disk";
    fill_disk(game, recordings);
    const fs::path log = home / ".oker" / "vask2_demo" / "log.txt";
    const auto refused = [&](const ppm_image &image) {
        return item_is(image, problem, 1, blue) &&
               read_text_file(log.string()).find("The film could not be saved.") != std::string::npos;
    };
    // Save Film asks for a name (its proposal taken with Return), then says why it failed.
    ASSERT_TRUE(give_until("the refusal", [&] {
        press_item(level_end, 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        key("Return");
    }, shows_defeat, refused, std::chrono::seconds(60)));
    const std::string said = read_text_file(log.string());
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    ASSERT_TRUE(give_until("the level-end dialog again", [&] { key("Return"); }, refused, shows_defeat));
    ppm_image after;
    ASSERT_TRUE(grab(&after));
    EXPECT_TRUE(item_is(after, level_end, 9, blue)) << "Save Film offered again";
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
}

// Level one with its saved games on a disk that then fills up: the in-game menu's Save
// Game says in front of the game that the game could not be saved, its text ending
// with the system's reason, and the game view is back once the notice is closed.
TEST_F(game_dialogs_program, ASaveOnAFullDiskSaysInFrontWhyTheGameCouldNotBeSaved)
{
    const fs::path saved_games = home / ".oker" / "vask2_demo" / "saved games";
    dialog_layout problem;
    ASSERT_NO_FATAL_FAILURE(start_level_one_over_a_small_disk(saved_games, &problem));
    fill_disk(game, saved_games);

    // The notice: its OK button under its text on the grey panel, which nothing of the
    // game view behind it shows.
    const auto grey_panel = [](const rgb &c) {
        return std::abs(c.r - c.g) < 4 && std::abs(c.g - c.b) < 4 && c.r > 30 && c.r < 90;
    };
    const auto notice = [&](const ppm_image &image) {
        return item_is(image, problem, 1, blue) && item_is(image, problem, 3, grey_panel);
    };
    const fs::path log = home / ".oker" / "vask2_demo" / "log.txt";
    const std::string refused = "The game could not be saved.";
    ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu"));
    const auto naming = [&](const ppm_image &image) { return item_is(image, save_name, 1, blue) && !shows_menu(image); };
    ASSERT_TRUE(give_until("the save-name dialog", [&] { press_item(menu, 5); },
                           [&](const ppm_image &image) { return shows_menu(image); }, naming));
    ASSERT_TRUE(give_until("the refusal in front", [&] { key("Return"); }, naming, [&](const ppm_image &image) {
        return notice(image) && read_text_file(log.string()).find(refused) != std::string::npos;
    }, std::chrono::seconds(60)));
    // What the notice said, as the log keeps it: the title, then why.
    const std::string text = read_text_file(log.string());
    const size_t at = text.find(refused);
    const std::string said = text.substr(at, text.find('\n', at) - at);
    const std::string cause = ": No space left on device.";
    EXPECT_TRUE(said.size() > cause.size() && said.compare(said.size() - cause.size(), cause.size(), cause) == 0)
        << said;
    EXPECT_NE(said.find(saved_games.string()), std::string::npos) << said;
    ASSERT_TRUE(give_until("the game view after the notice", [&] { key("Return"); }, notice,
                           [&](const ppm_image &image) { return !notice(image) && shows_game_view(image); }));
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
}
