// The score overlay drawn off-screen over a small fixture of players and teams: when
// it shows (state, first pass, option, the board's first ticks and game over), where
// it draws, and the texts of its clock and score column by phase and scoring kind.
#include "bitmap_dialogs/dialog_fixture.h"
#include "cseries/data.h"
#include "graphics/bitmap_text.h"
#include "interface/interface.h"
#include "interface/score_overlay.h"
#include "render/render.h"
#include "simulation/game_statistics.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace dialog_test;

namespace {

class ScoreOverlay : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        initialize_players();
        if (!get_game_statistics())
            initialize_game_statistics();
        std::memset(get_game_statistics(), 0, sizeof(game_statistics));
        game_data_record &g = *get_game_data();
        saved = {g.game_state, g.scoring_kind, g.options, g.phase, g.game_time, g.phase_countdown, g.time_limit};
        g.game_state = _state_game_in_progress;
        g.scoring_kind = 0;
        g.options = 0;
        g.phase = _phase_no_time_limit;
        g.game_time = 0;
        g.flags.store(0);
        get_game_statistics()->score_update_count = 1;
        // Two teams, the second of two members, both led by humans.
        make_data_array_valid(get_player_array());
        make_data_array_valid(get_team_array());
        add_player(0, "Ada");
        add_player(1, "Bea");
        add_player(1, "Cy");
        ranking_entry *teams = get_team_ranking_entries();
        for (uint16 i = 0; i < 16; ++i)
            teams[i].index = i;
        teams[0].score = 12;
        teams[0].value_present = 300;
        teams[0].value_lost = 100;
        teams[1].value_present = 200;
        ranking_entry *players = get_player_rankings();
        for (uint16 i = 0; i < 16; ++i)
            players[i].index = i;
        players[1].value_present = 150;
        players[2].value_present = 50;
    }
    void TearDown() override
    {
        dispose_players_for_map();
        clear_alliances();
        std::memset(get_game_statistics(), 0, sizeof(game_statistics));
        game_data_record &g = *get_game_data();
        g.game_state = saved.state;
        g.scoring_kind = saved.kind;
        g.options = saved.options;
        g.phase = saved.phase;
        g.game_time = saved.time;
        g.phase_countdown = saved.countdown;
        g.time_limit = saved.limit;
        g.flags.store(0);
        DialogTest::TearDown();
    }
    static void add_player(int16 team, const char *name)
    {
        const int16 index = new_datum(get_player_array());
        player_data *player = get_player_data(index);
        player->team = player->initial_team = team;
        std::strncpy(player->appearance.name, name, sizeof player->appearance.name - 1);
        std::snprintf(player->appearance.team_name, sizeof player->appearance.team_name, "Team %d", team);
        player->appearance.color = {60000, 0, 0, 0};
        player->appearance.second_color = {0, 0, 60000, 0};
        while (!get_team_data(team))
            new_datum(get_team_array());
        team_data *record = get_team_data(team);
        if (record->member_count++ == 0)
            record->captain = index;
    }
    // Draws over a grey port; the rows (from the top) holding a changed pixel, and the
    // columns in widest.
    int16 drawn_rows(uint16 flags = 0)
    {
        last = shapes_test::make_bitmap(_pixel_format_1555, 640, 480, flags);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                reinterpret_cast<uint16 *>(bitmap_pixel_address(last.get(), int16(x), int16(y)))[0] = grey;
        view_data view = {};
        view.destination = last.get();
        draw_score_overlay(&view);
        int16 bottom = 0;
        widest = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (shapes_test::pixel_at(last.get(), x, y) != grey) {
                    bottom = int16(y + 1);
                    widest = std::max(widest, x + 1);
                }
        return bottom;
    }
    static constexpr uint16 grey = 0x4210;
    shapes_test::bitmap_pointer last;
    int widest = 0;
    struct {
        uint16 state, kind;
        uint32 options;
        int16 phase;
        int32 time, countdown, limit;
    } saved = {};
};

} // namespace

TEST_F(ScoreOverlay, BoardShowsForTheFirstTicksWhileHeldAndOnceTheGameIsOver)
{
    // The first 150 ticks: the board of a team row, the second team's row and its two
    // members, four rows of 22 with margins of 5 from the top.
    const int16 board = drawn_rows();
    EXPECT_EQ(board, 5 + 4 * 22 + 3 * 5) << "four rows";
    EXPECT_EQ(widest, 5 + 50 + 25 + 270) << "member rows of 270 indented by kind 0's score column and 25";

    get_game_data()->game_time = 150;
    EXPECT_EQ(drawn_rows(), 0) << "without a time limit there is no title, and the board has gone";
    get_game_data()->flags.store(_game_over);
    EXPECT_EQ(drawn_rows(), board) << "game over brings the board back";
}

// A single-player level has no game time limit: its title line and clock stay in sight
// all through the battle, where a game of another kind without a limit shows none.
TEST_F(ScoreOverlay, ASinglePlayerLevelKeepsItsTitleAndClockInSight)
{
    game_data_record &g = *get_game_data();
    g.game_time = 30 * 60 * 4;
    EXPECT_EQ(drawn_rows(), 0) << "another kind without a time limit";
    g.scoring_kind = 13;
    EXPECT_EQ(drawn_rows(), 5 + 22) << "the title row alone";
    char clock[64];
    format_score_overlay_clock(clock, sizeof clock);
    EXPECT_STREQ(clock, "4:00\r");
}

TEST_F(ScoreOverlay, NothingIsDrawnOutsideAGameBeforeTheFirstPassOrWhenHidden)
{
    game_data_record &g = *get_game_data();
    g.game_state = _state_main_menu;
    EXPECT_EQ(drawn_rows(), 0) << "not playing";
    g.game_state = _state_game_in_progress;
    get_game_statistics()->score_update_count = 0;
    EXPECT_EQ(drawn_rows(), 0) << "no scoring pass yet";
    get_game_statistics()->score_update_count = 1;
    g.options = 0x8;
    EXPECT_EQ(drawn_rows(), 0) << "option 0x08 hides it";
    g.options = 0;
    EXPECT_GT(drawn_rows(), 0);
}

TEST_F(ScoreOverlay, TitleLineAloneInTimedPlayAndHalvedInTheSmallView)
{
    game_data_record &g = *get_game_data();
    g.game_time = 1000;
    g.phase = _phase_timed_play;
    g.time_limit = 9000;
    g.phase_countdown = 800;   // the last 900 ticks
    EXPECT_EQ(drawn_rows(), 5 + 22);
    g.phase_countdown = 3000;   // neither near an end nor on a minute mark
    EXPECT_EQ(drawn_rows(), 0);
    g.phase_countdown = 3600 + 100;   // within 150 ticks of a minute mark
    EXPECT_EQ(drawn_rows(), 5 + 22);
    g.flags.store(_game_overtime_entered);
    g.phase_countdown = 3000;
    EXPECT_EQ(drawn_rows(), 5 + 22) << "overtime always shows the title";
    // The small view halves the rows, unless a line of its font (the captions') needs
    // more: then the row holds the line whole, and the margin grows with it.
    const int16 row = std::max<int16>(11, int16(get_font_line_height(get_interface_font(_interface_font_captions)) + 2));
    EXPECT_EQ(drawn_rows(_bitmap_half_size), 5 * row / 22 + row);
}

TEST_F(ScoreOverlay, AnAlliedTeamAddsAStarInItsCaptainsColour)
{
    // The stars follow the score column in the first row: x from 5 + 255 + 50.
    auto star_pixels = [&] {
        int n = 0;
        for (int y = 5; y < 27; ++y)
            for (int x = 5 + 255 + 50; x < 5 + 340; ++x)
                n += shapes_test::pixel_at(last.get(), x, y) != shapes_test::pixel_at(last.get(), 5 + 339, 5);
        return n;
    };
    drawn_rows();
    EXPECT_EQ(star_pixels(), 0);
    get_game_data()->options = 0x2000;   // alliances allowed
    set_team_alliance(0, 1, true);
    get_game_data()->options = 0;
    ASSERT_TRUE(teams_are_allied(0, 1));
    drawn_rows();
    EXPECT_GT(star_pixels(), 20);
}

TEST_F(ScoreOverlay, ClockTextByPhase)
{
    game_data_record &g = *get_game_data();
    struct {
        int16 phase;
        int32 time, countdown;
        int32 counter;
        const char *text;
    } cases[] = {
        {_phase_no_time_limit, 30 * 75, 0, 0, "1:15\r"},
        {_phase_timed_play, 0, 30 * (3600 + 62), 0, "1:01:02\r"},
        {_phase_pregame, 0, 2592000 + 30 * 5, 0, "1 day 0:05\r"},
        {_phase_pregame, 0, 2 * 2592000, 0, "2 days 0:00\r"},
        {3, 0, 0, 0, "Overtime"},
        {3, 0, 0, 0x10, ""},
        {_phase_overtime, 0, 0, 0, "Sudden death"},
        {_phase_overtime, 0, 0, 0x08, ""},
        {_phase_postgame, 0, 0, 0, "Post-game"},
        {6, 0, 0, 0, "Game over"},
    };
    get_game_statistics()->phase_texts = load_string_list(four_cc("inne"));
    for (const auto &c : cases) {
        g.phase = c.phase;
        g.game_time = c.time;
        g.phase_countdown = c.countdown;
        g.real_time_counter.store(c.counter);
        char text[64];
        format_score_overlay_clock(text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.phase << " " << c.countdown;
    }
}

TEST_F(ScoreOverlay, ScoreTextAndColumnWidthByKind)
{
    get_team_data(1)->flag_owners_taken = 0x1 | 0x4 | 0x100;
    const std::string check = get_check_mark_string();
    struct {
        int16 kind;
        int32 score;
        std::string text;
        int16 width;
    } cases[] = {
        {0, 0, "0", 50},       {0, -3, "-3", 50},   {1, 0, "", 20},         {2, 1, check, 20},
        {3, 2, "1 3     9", 130}, {7, 0, "", 50},   {8, 4, "4", 50},        {9, 1800 * 2 + 30 * 5, "02:05", 60},
        {9, 0, "", 60},        {10, 3, "3", 40},    {12, 7, "7", 35},       {13, 9, "", 0},
    };
    for (const auto &c : cases) {
        char text[64];
        format_team_score_text(c.kind, 1, c.score, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << "kind " << c.kind;
        EXPECT_EQ(score_column_width(c.kind), c.width) << "kind " << c.kind;
    }
    EXPECT_EQ(score_column_width(14), 50) << "a kind outside the table reads as 0";
}

// Each team's score stands whole in the board's score column, in the full-size view and
// in the small one, whose font is wider than half the full-size one: the column widens
// to the widest score it shows rather than cutting it with an ellipsis.
TEST_F(ScoreOverlay, TheScoreColumnHoldsEachScoreWhole)
{
    get_team_data(1)->flag_owners_taken = 0x1ff;
    game_data_record &g = *get_game_data();
    ranking_entry *teams = get_team_ranking_entries();
    struct {
        int16 kind;
        int32 score;
    } cases[] = {{0, 12}, {0, -1234}, {0, 987654}, {7, 12345}, {9, 1800 * 99 + 30 * 59}, {10, 100},
                 {12, 42},  {12, 123456}, {3, 1},    {4, 1}};
    for (const auto &c : cases) {
        g.scoring_kind = uint16(c.kind);
        teams[1].score = c.score;
        char text[64];
        format_team_score_text(c.kind, 1, c.score, text, sizeof text);
        for (const bool small : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " \"" << text << "\""
                                            << (small ? " in the small view" : " in the full-size view"));
            // A text is drawn whole when it is narrower than its cell less the font's inset.
            const int16 font = score_overlay_font(small), width = score_overlay_score_width(small),
                        inset = get_font_definition(font)->inset;
            EXPECT_GE(width, small ? score_column_width(c.kind) / 2 : score_column_width(c.kind));
            if (c.kind == 3 || c.kind == 4) {
                for (const char *p = text; *p; ++p) {
                    const char one[2] = {*p, 0};
                    EXPECT_LT(get_text_width(font, _style_bold, one) + inset, width / 9) << "the owner slot cuts " << one;
                }
            } else {
                EXPECT_LT(get_text_width(font, _style_bold, text) + inset, width) << "the score is cut";
            }
        }
    }
    teams[1].score = 0;
    get_team_data(1)->flag_owners_taken = 0;
}

// A team's or a member's share of its side ("100%") stands whole in its column in either
// view: the small view's font is wider than half the full-size one, and the column takes
// the room it needs from the name before it rather than cutting the share to "1...".
TEST_F(ScoreOverlay, TheShareColumnHoldsAWholeShare)
{
    for (const bool small : {false, true})
        for (const int16 style : {int16(_style_plain), int16(_style_bold)}) {
            SCOPED_TRACE(testing::Message() << (small ? "the small view" : "the full-size view") << ", style " << style);
            // A text is drawn whole when it is narrower than its cell less the font's inset.
            const int16 font = score_overlay_font(small);
            EXPECT_LT(get_text_width(font, style, "100%") + get_font_definition(font)->inset,
                      score_overlay_share_width(small, style))
                << "the share is cut";
        }
}
