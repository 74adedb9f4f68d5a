// When a played-back game opens its post-game report: never while its film still
// plays (a film goes on past the tick its game was decided at), at the film's end, or
// when the postgame runs out first, after which closing the report ends the replay.
// A film that has run out stands still, and closing its report ends the replay too.
#include "bitmap_dialogs/dialog_fixture.h"

#include "interface/game_dialogs.h"
#include "interface/game_item_types.h"
#include "program/main_loop.h"
#include "program/postgame_report_flow.h"
#include "shell/world_clock.h"

#include <gtest/gtest.h>

using namespace vask;

namespace {

class PostgameReportFlow : public dialog_test::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(register_game_dialog_item_types(), 1);
        reset_postgame_report_flow();
        clear_shell_globals();
        game_data_record &g = *get_game_data();
        g.game_type = _game_type_playback;
        g.game_state = _state_game_in_progress;
        g.flags = 0;
        g.options = 0;
    }
    void TearDown() override
    {
        close_postgame_report_dialog();
        reset_postgame_report_flow();
        clear_shell_globals();
        game_data_record &g = *get_game_data();
        g.game_type = 0;
        g.game_state = 65535;
        g.flags = 0;
        DialogTest::TearDown();
    }
};

} // namespace

TEST(PostgameReportSteps, OnlyAPlaybackWhoseFilmRanOutOpensTheReportOnce)
{
    struct step_case {
        int16 game_type;
        bool film_done, shown;
        postgame_report_step step;
    };
    const step_case cases[] = {
        {_game_type_playback, false, false, _postgame_report_wait},   // decided mid-film: the film plays on
        {_game_type_playback, true, false, _postgame_report_open},
        {_game_type_playback, true, true, _postgame_report_wait},
        {_game_type_single_player, true, false, _postgame_report_wait},   // the level-end flow has its own
        {_game_type_network, true, false, _postgame_report_wait},
        {_game_type_demo, true, false, _postgame_report_wait},
    };
    for (const step_case &c : cases)
        EXPECT_EQ(next_postgame_report_step(c.game_type, c.film_done, c.shown), c.step)
            << c.game_type << " " << c.film_done << " " << c.shown;
}

TEST_F(PostgameReportFlow, APlaybackWithoutFilmLeftOpensItsReportOnceAndPauses)
{
    postgame_report_game_decided();
    ASSERT_TRUE(postgame_report_is_open());
    EXPECT_TRUE(get_game_data()->flags & _game_paused);
    postgame_report_item_hit(get_frontmost_dialog(), 1);
    EXPECT_FALSE(postgame_report_is_open());
    EXPECT_FALSE(get_game_data()->flags & _game_paused);
    // Closed, it stays closed, and the replay ends: no film is left to play on.
    update_postgame_report_flow();
    EXPECT_FALSE(postgame_report_is_open());
    EXPECT_EQ(get_requested_game_state(), int16(_state_main_menu));
}

TEST_F(PostgameReportFlow, APostgameEndingBeforeTheFilmShowsTheReportThenEndsTheReplay)
{
    end_current_game();
    ASSERT_TRUE(postgame_report_is_open());
    EXPECT_EQ(get_requested_game_state(), int16(_state_none));
    update_postgame_report_flow();
    EXPECT_EQ(get_requested_game_state(), int16(_state_none));
    postgame_report_item_hit(get_frontmost_dialog(), 1);
    update_postgame_report_flow();
    EXPECT_EQ(get_requested_game_state(), int16(_state_main_menu));
}

TEST_F(PostgameReportFlow, OtherGamesAndOption128EndWithoutTheReport)
{
    struct end_case {
        int16 game_type;
        uint32 options;
        int16 state;
    };
    const end_case cases[] = {
        {_game_type_playback, 128, _state_main_menu},
        {_game_type_single_player, 0, _state_level_finished},
        {_game_type_demo, 0, _state_main_menu},
    };
    for (const end_case &c : cases) {
        reset_postgame_report_flow();
        clear_shell_globals();
        get_game_data()->game_type = uint16(c.game_type);
        get_game_data()->options = c.options;
        postgame_report_game_decided();
        end_current_game();
        EXPECT_FALSE(postgame_report_is_open()) << c.game_type;
        EXPECT_EQ(get_requested_game_state(), c.state) << c.game_type;
    }
}
