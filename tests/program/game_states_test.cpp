/*
 * Calls the shell's state functions directly and checks which state gets requested, which one is
 * entered and when a game counts as running. A request waits in the shell until update_game_state
 * makes it the current state in the game data and clears it; that same pass loads the tag database
 * again if its patch level is not the complete one. The request, the game data, the startup words
 * and the database hooks are global and outlive a test, so tests set or clear what they depend on
 * first and undo what would leak into the next.
 */
#include "shell/shell_test_folder.h"

#include "program/main_loop.h"
#include "shell/new_game_parameters.h"
#include "shell/shell.h"
#include "shell/world_clock.h"
#include "shell/game_preferences.h"
#include "tag_files/preferences.h"
#include "tag_files/tag_files.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vask;

namespace {

struct game_states : shell_test::shell_folder {
    // Takes the words by value, since the program's name is put in front of them: {"-nosound"}
    // becomes {"vask2", "-nosound"}, a count of 2, as main would receive it.
    void start_with(std::vector<const char *> words)
    {
        words.insert(words.begin(), "vask2");
        join_startup_arguments(int(words.size()), const_cast<char *const *>(words.data()));
    }
};

} // namespace

TEST_F(game_states, TheSampleDataLoadsAtTheCompletePatchLevel)
{
    // Otherwise every change of state would load the database again.
    EXPECT_EQ(get_patch_level(), 3);
}

TEST_F(game_states, TheLastRequestBeforeAPassWins)
{
    clear_shell_globals();
    request_game_state(_state_network_setup);
    request_game_state(_state_quit);
    update_game_state();
    EXPECT_EQ(get_game_data()->game_state, _state_quit);
    EXPECT_EQ(get_requested_game_state(), _state_none);
}

TEST_F(game_states, TheFirstStateFollowsTheStartupWords)
{
    struct first_state {
        std::vector<const char *> words;
        int16 state;
    };
    const first_state cases[] = {
        {{}, _state_splash},
        {{"--", "-mesh", "mylevel"}, _state_start_level_or_film},
        {{"--", "-ten", "3"}, _state_network_setup},   // the tag files are all local
        {{"-nosound"}, _state_splash},
    };
    // The startup words and the request carry over from one case to the next, so the last case
    // also shows that "-nosound" gives the splash state again after "-ten" had asked for the
    // network set-up.
    for (const first_state &c : cases) {
        start_with(c.words);
        choose_first_game_state();
        EXPECT_EQ(get_requested_game_state(), c.state);
    }
    EXPECT_EQ(get_new_game_parameters()->game_type, _game_type_single_player);
    // Withdraws the last case's request, which no pass has taken.
    request_game_state(_state_none);
}

TEST_F(game_states, AGameRunsOnlyWithAMapInTheMenuOrAGame)
{
    game_data_record &g = *get_game_data();
    const struct {
        uint16 state;
        uint32 flags;
        bool running;
    } cases[] = {
        {_state_game_in_progress, 0, true},
        {_state_main_menu, 0, true},
        {_state_main_menu, _game_no_map, false},
        {_state_modal_dialog, 0, false},
        {_state_splash, 0, false},
    };
    for (const auto &c : cases) {
        g.game_state = c.state;
        g.flags = c.flags;
        EXPECT_EQ(game_is_running(), c.running);
    }
}

TEST_F(game_states, ASetUpWithoutAMapLeavesTheWorldStill)
{
    ASSERT_TRUE(initialize_vask_for_new_map(nullptr));
    EXPECT_TRUE(get_game_data()->flags & _game_no_map);
    // The main menu is the state where the flag decides: without it the same state counts as
    // running, so a false result here comes from the missing map.
    get_game_data()->game_state = _state_main_menu;
    EXPECT_FALSE(game_is_running());
}

TEST_F(game_states, AFailedSetUpWithoutAMapIsReportedAndEndsTheProgramWithAFailure)
{
    // The statement runs in a child process, so its exit and its pending error do not touch this
    // one; the pattern is matched against the child's standard error.
    EXPECT_EXIT(
        {
            set_log_stream(nullptr);
            report_error(error_data_corrupted, "test", 1, "pending before the set-up");
            set_up_without_map_or_exit();
        },
        ::testing::ExitedWithCode(1), "initialize_vask_for_new_map\\(NULL\\) failed");
}

TEST_F(game_states, QuittingAGameGoesWhereItsKindGoes)
{
    struct quitting {
        int16 type;
        const char *words;
        int16 state;
    };
    // A single-player game appears twice because the startup words decide: with "-mesh" it goes to
    // the closing picture, without it to the main menu.
    const quitting cases[] = {
        {_game_type_network, nullptr, _state_after_network_game},
        {_game_type_playback, nullptr, _state_main_menu},
        {_game_type_demo, nullptr, _state_main_menu},
        {_game_type_single_player, nullptr, _state_main_menu},
        {_game_type_single_player, "-mesh", _state_closing_picture},
    };
    for (const quitting &c : cases) {
        clear_shell_globals();
        if (c.words)
            parse_startup_arguments("-- -mesh somewhere");
        get_game_data()->game_type = uint16(c.type);
        quit_current_game();
        EXPECT_EQ(get_requested_game_state(), c.state);
    }
    // Leaves neither the last request nor the "-mesh" words to later tests.
    clear_shell_globals();
}

TEST_F(game_states, AReloadOnAStateChangeLeavesNoStaleTagInUse)
{
    ASSERT_TRUE(load_tag_files(nullptr, 0, 1));   // a patch level short of the complete chain
    initialize_game_preferences();                 // its local tag is now the open one
    static int reloads = 0;
    // The initializer of a static runs only once, so a repeated run of the test needs this to
    // count from zero.
    reloads = 0;
    // Each load of the database forms the data checksum from the network game's version.
    get_tag_database_hooks().local_game_version = [] {
        ++reloads;
        return int16(0);
    };

    clear_shell_globals();
    request_game_state(_state_quit);
    update_game_state();
    EXPECT_EQ(get_patch_level(), 3);
    // The hook was set after the short load above, so the one call counted is the reload made by
    // the state change.
    EXPECT_EQ(reloads, 1);

    // The record is written and read again through the reloaded database.
    get_game_preferences()->difficulty = 1;
    save_game_preferences();
    // Drops the copy in memory, so the difficulty compared below can only come from what was
    // saved.
    dispose_preferences(&game_preferences_record);
    load_preferences(&game_preferences_record);
    EXPECT_EQ(get_game_preferences()->difficulty, 1);
    EXPECT_EQ(pending_error_kind(), error_none);

    // At the complete level a change of state loads nothing again.
    request_game_state(_state_quit);
    update_game_state();
    EXPECT_EQ(reloads, 1);
    // The hook would otherwise go on counting, and answering version 0, in later loads.
    get_tag_database_hooks().local_game_version.reset();
    dispose_preferences(&game_preferences_record);
}
