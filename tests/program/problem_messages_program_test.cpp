// The program itself on an X server of its own: files it cannot read or write are told
// to the player in a dialog in front, and the log file keeps what it said. The film of
// a game, cut short, is refused by Play Last Recording; and with a file where the
// "recordings" folder should be, New Game says which folder cannot be written, and
// the main menu comes back.
#include "dialog_screen_fixture.h"

#include <filesystem>
#include <fstream>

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
