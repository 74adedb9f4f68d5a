// The post-game statistics controls on a small fixture of players, teams, rankings and
// score samples: the results' rows and team-level cells, the column widths, the
// graph's 64-bit sums and range, the carried totals, and a list that follows the score.
#include "bitmap_dialogs/dialog_fixture.h"
#include "graphics/bitmap_text.h"
#include "interface/game_item_types.h"
#include "interface/interface.h"
#include "interface/statistics_controls.h"
#include "simulation/game_statistics.h"
#include "simulation/players.h"
#include "cseries/data.h"
#include "tag_files/string_definitions.h"

#include <cstring>
#include <string>
#include <vector>

using namespace dialog_test;

namespace {

// A player's place in the list becomes its player index, which the ranking orders and the sample
// rows then use. An absent player keeps the initial team but has NONE as the current one.
struct fixture_player {
    int16 team;
    const char *name;
    bool absent;
};

// Each test builds its state with players(), adjusts the statistics by hand, then calls the
// control functions directly or through an open dialog. The players, statistics, game data and
// local team index are globals, so TearDown has to put them back for the next test.
class StatisticsControls : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(register_game_dialog_item_types(), 1);
        initialize_players();
        // The statistics are created only when none exist yet. TearDown zeroes them and does not
        // dispose of them, so later tests reuse the same block.
        if (!get_game_statistics())
            initialize_game_statistics();
        // Saved before any test body runs, because the graph test overwrites the global to choose
        // whose kills count as losses.
        saved_local_team = local_team_index;
        get_game_data()->scoring_kind = 0;
        get_game_data()->game_type = 0;
    }

    void TearDown() override
    {
        dispose_players_for_map();
        std::memset(get_game_statistics(), 0, sizeof(game_statistics));
        local_team_index = saved_local_team;
        get_game_data()->scoring_kind = 0;
        get_game_data()->game_type = 0;
        DialogTest::TearDown();
    }

    // Players on teams (each team's first player leads it), ranked in the given order
    // of players and teams; one sample of a 300-tick period.
    void players(const std::vector<fixture_player> &list, const std::vector<uint16> &player_order,
                 const std::vector<uint16> &team_order)
    {
        // Both arrays start afresh, so new_datum hands out indices 0, 1, 2 in list order. This
        // also lets a test call players() more than once.
        make_data_array_valid(get_player_array());
        make_data_array_valid(get_team_array());
        game_statistics &s = *get_game_statistics();
        // Clears every score, sample and counter, so a test must set its own values after calling
        // players(). The scoring kind and game type live in the game data and are not touched
        // here.
        std::memset(&s, 0, sizeof s);
        s.sample_number = 1;
        s.sample_period = 300;
        for (const fixture_player &p : list) {
            const int16 index = new_datum(get_player_array());
            player_data *player = get_player_data(index);
            // A failed ASSERT returns from this helper only. The calling test carries on with a
            // partly built fixture.
            ASSERT_NE(player, nullptr);
            player->team = player->initial_team = p.absent ? int16(NONE) : p.team;
            player->initial_team = p.team;
            player->flags = p.absent ? _player_absent : 0;
            std::strncpy(player->appearance.name, p.name, sizeof player->appearance.name - 1);
            std::snprintf(player->appearance.team_name, sizeof player->appearance.team_name, "Team %d", p.team);
            // Every player gets the same two colours, so each team's leader is bright red first
            // and blue second. The graph test looks for that red.
            player->appearance.color = {60000, 0, 0, 0};
            player->appearance.second_color = {0, 0, 60000, 0};
            // Teams are added in index order until the wanted one exists. A first player on team 1
            // therefore creates team 0 as well, with no members.
            while (!get_team_data(p.team))
                new_datum(get_team_array());
            team_data *team = get_team_data(p.team);
            // Absent players are counted too, and one listed first on a team would become its
            // captain.
            if (team->member_count++ == 0) {
                team->captain = index;
                team->flag_change_time = NONE;
            }
        }
        // Places past the given order get indices from 100 up, which match no fixture player or
        // team. Left at the zero from memset, they would name player 0 or team 0 again.
        for (uint16 i = 0; i < 16; ++i) {
            s.player_rankings[i].index = i < player_order.size() ? player_order[i] : uint16(i + 100);
            s.team_rankings[i].index = i < team_order.size() ? team_order[i] : uint16(i + 100);
        }
    }

    // Flattens the rows into one string so that a single comparison checks their order, headers
    // and grouping. Headers go in brackets and a grouped row gets a plus sign: "[Team 0]+ Bo+
    // Anna+ Cy ".
    static std::string rows_text()
    {
        results_row rows[32];
        const int16 count = build_results_rows(rows, 32);
        std::string text;
        for (int16 i = 0; i < count; ++i) {
            char cell[64];
            results_cell_text(&rows[i], _results_column_name, cell, sizeof cell);
            // A header stands for a team and not a player, so its player ranking is NONE.
            const bool header = rows[i].player_ranking == NONE;
            text.append(header ? "[" : "").append(cell).append(header ? "]" : "");
            text.append(rows[i].grouping ? "+ " : " ");
        }
        return text;
    }

    static std::string cell(const results_row &row, uint16 column)
    {
        char text[64];
        results_cell_text(&row, column, text, sizeof text);
        return text;
    }

    // Expected widths are measured with the general interface font in plain style and not written
    // as numbers, so they follow whatever font is loaded.
    static int16 width_of(const char *text)
    {
        return get_text_width(get_interface_font(_interface_font_general), _style_plain, text);
    }

    // A missing string becomes an empty one, so width_of is never handed null.
    static const char *in02(int16 n)
    {
        const char *s = get_string_from_list(load_string_list(four_cc("in02")), n);
        return s ? s : "";
    }

    int32 saved_local_team = NONE;
};

} // namespace

TEST_F(StatisticsControls, ResultRowsGoTeamByTeamWithHeadersOnlyForSeveralShownPlayers)
{
    // Teams ranked 1 then 0; players ranked 2, 1, 0, 3. Player 3 left the game.
    const std::vector<fixture_player> list = {
        {0, "Anna", false}, {0, "Bo", false}, {1, "Cy", false}, {1, "Dee", true}};
    struct order_case {
        uint16 kind;
        const char *rows;
    };
    const order_case cases[] = {
        {0, "Cy [Team 0]+ Bo+ Anna+ "},
        // Kind 13 counts every player, so team 1 now shows two under its header.
        {13, "[Team 1]+ Cy+ Dee+ [Team 0]+ Bo+ Anna+ "},
    };
    for (const order_case &c : cases) {
        // Rebuilt for each case so that both kinds start from the same state. Under kind 0 Dee is
        // left out, so Cy is alone and team 1 gets no header.
        players(list, {2, 1, 0, 3}, {1, 0});
        get_game_data()->scoring_kind = c.kind;
        EXPECT_EQ(rows_text(), c.rows) << c.kind;
    }
}

TEST_F(StatisticsControls, TeamLevelCellsShowOnHeadersAndOnePlayerTeamsOnly)
{
    players({{0, "Anna", false}, {0, "Bo", false}, {1, "Cy", false}}, {0, 1, 2}, {0, 1});
    game_statistics &s = *get_game_statistics();
    // The time is in ticks, 30 to the second: 3750 ticks are 125 seconds, shown as 2:05.
    get_team_data(0)->flag_change_time = 1800 * 2 + 30 * 5;   // 2:05
    get_team_data(1)->flag_change_time = NONE;                // unset
    // Bits 0 and 2 are set. Under kind 3 each set bit shows its number plus one in its own
    // position and a clear bit shows a space, giving "1 3" padded to eight characters.
    get_team_data(0)->flag_owners_taken = 0x05;
    s.team_rankings[0].damage_score = 1234;
    s.team_rankings[1].damage_score = 300;
    s.player_rankings[0].kills = 7;
    results_row rows[8];
    ASSERT_EQ(build_results_rows(rows, 8), 4);
    // The four rows are team 0's header, Anna, Bo, and Cy without a header. Cy's row therefore has
    // to carry team 1's cells itself.
    const results_row &header = rows[0], &member = rows[1], &alone = rows[3];

    get_game_data()->scoring_kind = 1;
    EXPECT_EQ(cell(header, _results_column_time_a), "2:05");
    EXPECT_EQ(cell(member, _results_column_time_a), "") << "a member row carries no team cells";
    EXPECT_EQ(cell(alone, _results_column_time_a), "") << "a negative time is unset";
    EXPECT_EQ(cell(member, _results_column_kills), "7") << "player cells come from the player's entry";
    EXPECT_EQ(cell(header, _results_column_kills), "0");

    get_game_data()->scoring_kind = 0;
    // Scores show in whole hundreds with the rest dropped: 1234 gives 12 and 300 gives 3.
    EXPECT_EQ(cell(header, _results_column_scoring), "12");
    EXPECT_EQ(cell(alone, _results_column_scoring), "3");
    EXPECT_EQ(cell(member, _results_column_scoring), "");
    get_game_data()->scoring_kind = 3;
    EXPECT_EQ(cell(header, _results_column_scoring), "1 3     ");

    // Damage shows only while both the teams' and the players' sums are positive.
    EXPECT_EQ(cell(header, _results_column_damage), "");
    // Until here the teams' damage summed to 1534 but the players' to 0, which kept the column
    // blank. This one entry makes both sums positive.
    s.player_rankings[0].damage_score = 500;
    EXPECT_EQ(cell(header, _results_column_damage), "12");
    EXPECT_EQ(cell(member, _results_column_damage), "5");
}

TEST_F(StatisticsControls, TitlesAndValuesSetTheWidthsAndTheNameTakesTheRest)
{
    players({{0, "Anna", false}, {1, "Cy", false}}, {0, 1}, {0, 1});
    // Nine digits make the kills value wider than the column's title, so the value sets that
    // width.
    get_game_statistics()->player_rankings[1].kills = 123456789;
    get_game_data()->scoring_kind = 0;
    results_row rows[8];
    const int16 count = build_results_rows(rows, 8);
    ASSERT_EQ(count, 2);
    measure_results_columns(rows, count, 600);
    const statistics_column_widths &w = *get_statistics_column_widths();
    // 243 is 128 + 64 + 32 + 16 + 2 + 1, so columns 0, 1, 4, 5, 6 and 7 are shown. Column 1 holds
    // the names.
    EXPECT_EQ(w.results_mask, 243);
    EXPECT_EQ(w.results[0], 50) << "the scoring column's width is fixed by the kind";
    EXPECT_EQ(w.results[4], width_of(in02(3)) + 5) << "a title wider than every value";
    EXPECT_EQ(w.results[5], width_of("123456789") + 5) << "a value wider than its title";
    int32 others = 0;
    // Every shown column except the names, each with a gap of 5 after it. The names get what
    // remains of 600 once a further 15 is taken off.
    for (int bit : {0, 4, 5, 6, 7})
        others += w.results[bit] + 5;
    EXPECT_EQ(w.results[1], 600 - 15 - others);
    // Of 100, 15 is taken off and the scoring column uses 55 with its gap. At most 30 would be
    // left for names, so the minimum of 38 applies.
    measure_results_columns(rows, count, 100);
    EXPECT_EQ(get_statistics_column_widths()->results[1], 38) << "a narrow list still leaves 38 for names";
    // A kind outside 0..13 still gets a sound scoring column.
    get_game_data()->scoring_kind = 40;
    measure_results_columns(rows, count, 600);
    EXPECT_GT(get_statistics_column_widths()->results[0], 0);
    // 115 is 243 without bit 7, so the last column is not shown for this kind.
    EXPECT_EQ(get_statistics_column_widths()->results_mask, 115);
}

TEST_F(StatisticsControls, GraphSumsKeepLongGamesWholeAndPlaceTheRange)
{
    players({{0, "Anna", false}, {0, "Bo", false}, {1, "Cy", false}}, {0, 1, 2}, {0, 1});
    game_statistics &s = *get_game_statistics();
    s.sample_number = 2;
    // Both of team 0's players dealt damage past what 16 or 32 bits hold.
    s.samples[0].rows[0][2] = 0xF0000000u;
    s.samples[0].rows[1][2] = 0xF0000000u;
    s.samples[1].rows[0][2] = 40000;
    // Damage within the team is not counted; team 1 kills two of team 0's units.
    s.samples[0].rows[0][1] = 999;
    // Row 2 is Cy, and column 16 plus a team index counts kills of that team's units.
    s.samples[1].rows[2][16 + 0] = 2;
    graph_sums g;
    ASSERT_TRUE(compute_graph_sums(2, &g));
    // The sum is 8053063680, above the 32-bit limit of 4294967295. Sums run on from sample to
    // sample, so the next one is this plus 40000.
    EXPECT_EQ(g.sums[0][0], 2 * int64(0xF0000000u));
    EXPECT_EQ(g.sums[0][1], 2 * int64(0xF0000000u) + 40000);
    EXPECT_EQ(g.top, g.sums[0][1] + 1);
    EXPECT_EQ(g.bottom, 0) << "outside the points mode the range starts at zero";
    ASSERT_TRUE(compute_graph_sums(1, &g));
    EXPECT_EQ(g.sums[1][1], 2);
    EXPECT_EQ(g.sums[0][1], 0);

    // Points can fall below zero: the range's bottom goes under the lowest sum.
    s.samples[0].rows[2][score_extra_points_column] = uint32(-50);
    // The first sample's points are stored unsigned but read as signed. The running sum goes from
    // -50 to -50 + 20 = -30.
    s.samples[1].rows[2][score_extra_points_column] = 20;
    ASSERT_TRUE(compute_graph_sums(0, &g));
    EXPECT_EQ(g.sums[1][0], -50);
    EXPECT_EQ(g.sums[1][1], -30);
    EXPECT_EQ(g.bottom, -51);
    // Team 0 stays at zero and so holds the highest sum; the top lies one above it.
    EXPECT_EQ(g.top, 1);

    // Losses to the local team: team 1's kills of team 0's units.
    local_team_index = 1;
    ASSERT_TRUE(compute_graph_sums(4, &g));
    EXPECT_EQ(g.sums[0][1], 2);
    // No samples, a mode outside 0..4: nothing to plot.
    EXPECT_FALSE(compute_graph_sums(5, &g));
    s.sample_number = 0;
    EXPECT_FALSE(compute_graph_sums(1, &g));
}

TEST_F(StatisticsControls, TheGraphPlotsEachTeamInItsLeadersColourBelowItsTitle)
{
    players({{0, "Anna", false}, {1, "Cy", false}}, {0, 1}, {0, 1});
    game_statistics &s = *get_game_statistics();
    s.sample_number = 3;
    // Kills of 1, 3 and 2 add up to a curve through 1, 4 and 6, so it rises across the plot.
    s.samples[0].rows[0][16 + 1] = 1;
    s.samples[1].rows[0][16 + 1] = 3;
    s.samples[2].rows[0][16 + 1] = 2;
    dialog *d = open_single(graph_control_type, box(40, 40, 240, 440));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(set_graph_control_mode(d, 1, 1));
    draw();
    screen_rectangle r;
    get_dialog_item_rect(d, 1, &r);
    // The item's rectangle is relative to the dialog, while pixel() reads screen positions.
    offset_rectangle(&r, d->rect.left, d->rect.top);
    int inked_plot = 0, inked_title = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint32 p = pixel(x, y);
            // A bright red pixel (1555: red in bits 10..14) is team 0's curve.
            if (((p >> 10) & 31) > 20 && (p & 31) < 5) {
                // The top 18 pixel rows belong to the title, and no curve may reach into them.
                if (y < r.top + 18)
                    ++inked_title;
                else
                    ++inked_plot;
            }
        }
    EXPECT_GT(inked_plot, 0) << "team 0's curve is drawn";
    EXPECT_EQ(inked_title, 0) << "curves stay inside the plot area";
    dispose_dialog(d);
}

TEST_F(StatisticsControls, TotalsListOnlyInNetworkGamesAndOnlyPlayersShown)
{
    players({{0, "Anna", false}, {1, "Cy", false}, {1, "Dee", true}}, {0, 1, 2}, {0, 1});
    game_statistics &s = *get_game_statistics();
    s.carried_count = 3;
    for (uint16 p = 0; p < 3; ++p) {
        s.carried[p].player = p;
        // Points are 16.16 fixed point: 98304 / 65536 is 1.5, shown as "1.50".
        s.carried[p].points = 65536 + 32768;
        s.carried[p].damage_score = 12345;
        s.carried[p].places[0] = 2;
    }
    dialog *d = open_single(statistics_list_control_type, box(40, 40, 240, 600));
    ASSERT_NE(d, nullptr);
    // The refused mode leaves the list in mode 0, which still shows its two results rows.
    EXPECT_FALSE(set_statistics_list_mode(d, 1, 1)) << "no carried totals outside a network game";
    EXPECT_EQ(get_statistics_list_mode(d, 1), 0);
    EXPECT_EQ(count_list_rows(d, 1), 2);
    get_game_data()->game_type = 1;
    ASSERT_TRUE(set_statistics_list_mode(d, 1, 1));
    ASSERT_EQ(count_list_rows(d, 1), 2) << "the player who left is not listed";
    carried_player_results row{};
    int16 size = int16(sizeof row);
    get_list_row_data(d, 1, 1, &row, &size);
    // Row 1 is Cy. The third cell is places[0], and the damage of 12345 shows as 123 whole
    // hundreds.
    const char *expected[] = {"1.50", "Cy", "2", "0", "0", "0", "123", "0"};
    for (int16 column = 0; column < 8; ++column) {
        char text[64];
        totals_cell_text(&row, column, text, sizeof text);
        EXPECT_STREQ(text, expected[column]) << column;
    }
    EXPECT_EQ(get_statistics_column_widths()->totals[0], 40);
    EXPECT_EQ(get_statistics_column_widths()->totals[1], 90);
    draw();
    dispose_dialog(d);
}

TEST_F(StatisticsControls, AListFollowsTheScoreAtTheNextDrawAfterAScoringPass)
{
    players({{0, "Anna", false}}, {0}, {0});
    dialog *d = open_single(statistics_list_control_type, box(40, 40, 240, 600));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(count_list_rows(d, 1), 1);
    // A second player joins the results; the list sees it only after a pass.
    players({{0, "Anna", false}, {1, "Cy", false}}, {0, 1}, {0, 1});
    // players() has just zeroed score_update_count, the value it also had when the dialog opened.
    // The list sees no change in it and keeps its single row even though it is redrawn.
    redraw_dialog_item(d, 1);
    draw();
    EXPECT_EQ(count_list_rows(d, 1), 1);
    // Raising the counter stands in for a scoring pass. The rows are rebuilt during the draw that
    // follows, so the count is checked only after draw().
    ++get_game_statistics()->score_update_count;
    redraw_dialog_item(d, 1);
    draw();
    EXPECT_EQ(count_list_rows(d, 1), 2);
    dispose_dialog(d);
}
