// The pregame trading dialog on the local team's unit kinds: when it opens, its rows
// (hidden for kinds that do not trade, eight at most), the points left and each
// count's limit following the budget, the status bar it stands in for, and the trade
// it sends when accepted or when the pregame runs out, driven with fake input and
// applied as every machine applies it.
#include "bitmap_dialogs/dialog_fixture.h"
#include "interface/trading_dialog.h"
#include "simulation/simulation_fixture.h"

#include "bitmap_dialogs/number_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "interface/status_bar.h"
#include "shell/commands.h"
#include "shell/game_preferences.h"
#include "simulation/commands.h"
#include "simulation/game_statistics.h"
#include "simulation/general_orders.h"
#include "simulation/monster_initializers.h"
#include "tag_files/string_definitions.h"

#include <string>
#include <vector>

using namespace dialog_test;

namespace {

class TradingDialog : public DialogTest {
protected:
    simulation_test::test_world the_world;
    int16 kinds = 0;
    int16 identifier = 100;
    int16 base_unit = NONE;
    hook<bool()> saved_trading_hook{"trading_dialog_is_open"};

    void SetUp() override
    {
        DialogTest::SetUp();
        simulation_test::world = &the_world;
        simulation_test::register_test_world();
        static bool started = false;
        if (!started) {
            allocate_command_queues();
            initialize_players();
            initialize_game_statistics();
            initialize_monster_initializers();
            started = true;
        }
        reset_command_queues();
        initialize_objects_for_new_map();
        initialize_projectiles_for_new_map();
        initialize_monsters_for_new_map();
        game_data_record &g = *get_game_data();
        g.game_type = _game_type_single_player;
        g.options = _game_option_trading;
        g.phase = _phase_pregame;
        g.scoring_kind = 0;
        g.game_time = 0;
        // The map's teams are those of its unit palette: two, then out of the way.
        the_world.palette.push_back(simulation_test::simulation::palette_entry(four_cc("unt0"), 0));
        the_world.palette.push_back(simulation_test::simulation::palette_entry(four_cc("unt0"), 1));
        player_entry entries[2] = {};
        for (int16 i = 0; i < 2; ++i) {
            entries[i].desired_team = i;
            entries[i].captain_identifier = NONE;
            entries[i].player_identifier = 10 + i;
        }
        build_players_and_teams(2, entries, 0);
        the_world.palette.clear();
        initialize_game_statistics_for_new_map();
        clear_monster_initializers();
        base_unit = simulation_test::simulation::add_unit_definitions(0);
        initialize_status_bar_for_new_map();
        // The status bar asks the screen whether trading holds its place.
        saved_trading_hook = get_screen_hooks().trading_dialog_is_open;
        get_screen_hooks().trading_dialog_is_open = trading_dialog_is_open;
    }

    void TearDown() override
    {
        close_trading_dialog();
        get_screen_hooks().trading_dialog_is_open = saved_trading_hook;
        dispose_status_bar_for_map();
        dispose_monsters_for_map();
        dispose_projectiles_for_map();
        dispose_objects_for_map();
        dispose_players_for_map();
        reset_simulation_hooks();
        simulation_test::world = nullptr;
        get_game_data()->options = 0;
        get_game_data()->phase = _phase_no_time_limit;
        DialogTest::TearDown();
    }

    // A unit kind of team 0: its monster definition's cost and plural name, a palette
    // entry and its markers, the first `enabled` of them in play with their units.
    int16 add_kind(int16 cost, int16 markers, int16 enabled, uint16 palette_flags = _unit_palette_tradable)
    {
        const tag name = four_cc("k000") + uint32(kinds);
        const tag names = four_cc("n000") + uint32(kinds);
        ++kinds;
        add_string_list(tag_to_string(names), {"one", "Kind " + std::to_string(kinds)});
        monster_definition monster = *get_monster_definition(get_unit_definition(base_unit)->monster_definition);
        monster.point_value = cost;
        monster.type_names = load_string_list(names);
        return simulation_test::add_team_zero_kind(the_world, name, monster, base_unit, palette_flags, markers, enabled,
                                                   identifier);
    }

    static int16 monsters_of(int16 unit_entry)
    {
        int16 n = 0;
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (const monster_data *m = get_monster_data(i); m && m->unit == unit_entry)
                ++n;
        return n;
    }

    dialog *open()
    {
        open_trading_dialog();
        return get_trading_dialog();
    }

    static int16 count_item(int16 row) { return int16(_trading_first_row + 4 * row + 3); }
    static std::string text_of(dialog *d, int16 item)
    {
        char text[128];
        get_static_text(d, item, text, sizeof text);
        return text;
    }

    // One click on a count's upper or lower arrow.
    void click_arrow(dialog *d, int16 row, bool up)
    {
        screen_rectangle r;
        get_dialog_item_rect(d, count_item(row), &r);
        const point2d p = screen_point(d, int16(r.right - 4), up ? int16(r.top + 2) : int16(r.bottom - 2));
        get_game_data()->real_time_counter.store(get_game_data()->real_time_counter.load() + 100);
        press_at(p.x, p.y);
        release_at(p.x, p.y);
        idle_events(12);   // the item's flash, then its hit
    }

    void press_button(dialog *d, int16 item)
    {
        click_item(d, item);
        idle_events(12);
    }

    // The unit trade commands sent, decoded, and applied as the issuer's machine would.
    std::vector<decoded_command> sent_trades(bool apply)
    {
        std::vector<decoded_command> out;
        while (const void *c = dequeue_outgoing_command()) {
            decoded_command decoded{};
            if (decode_command(c, &decoded) && decoded.type == _trade_command) {
                decoded.player = 0;
                out.push_back(decoded);
                if (apply)
                    handle_trade_command(0, &decoded);
            }
        }
        return out;
    }

};

} // namespace

TEST_F(TradingDialog, OpensOnlyForTheCaptainInThePregameWithTradingAndKinds)
{
    const struct {
        const char *what;
        uint32 options;
        int16 phase;
        bool captain, kinds, opens;
    } cases[] = {
        {"all there", _game_option_trading, _phase_pregame, true, true, true},
        {"no trading option", 0, _phase_pregame, true, true, false},
        {"after the pregame", _game_option_trading, _phase_timed_play, true, true, false},
        {"not the captain", _game_option_trading, _phase_pregame, false, true, false},
        {"no unit kinds", _game_option_trading, _phase_pregame, true, false, false},
    };
    for (const auto &c : cases) {
        the_world.palette.clear();
        the_world.markers.clear();
        if (c.kinds)
            add_kind(2, 3, 2);
        get_game_data()->options = c.options;
        get_game_data()->phase = c.phase;
        local_player_leads_team = c.captain;
        EXPECT_EQ(open() != nullptr, c.opens) << c.what;
        EXPECT_EQ(trading_dialog_is_open(), c.opens) << c.what;
        screen_rectangle r;
        EXPECT_EQ(get_trading_dialog_rect(&r), c.opens) << c.what;
        close_trading_dialog();
        EXPECT_FALSE(trading_dialog_is_open()) << c.what;
    }
    local_player_leads_team = 1;
}

TEST_F(TradingDialog, RowsShowTradableKindsWithCostRangeAndCountAndHideTheRest)
{
    add_kind(1, 4, 2);                                   // row 1: cheap
    add_kind(3, 3, 1);                                   // row 0: dear
    add_kind(5, 2, 2, 0);                                // row 2: fixed, not tradable
    dialog *d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text_of(d, 12), "Kind 2");
    EXPECT_EQ(text_of(d, 13), "3");
    EXPECT_EQ(text_of(d, 14), "0/3");
    EXPECT_EQ(get_number_control_value(d, count_item(0)), 1);
    EXPECT_EQ(text_of(d, 16), "Kind 1");
    EXPECT_EQ(get_number_control_value(d, count_item(1)), 2);
    for (int16 column = 0; column < 4; ++column) {
        EXPECT_TRUE(dialog_item_visible(d, int16(12 + column)));
        EXPECT_FALSE(dialog_item_visible(d, int16(12 + 4 * 2 + column))) << "the fixed kind's row";
        EXPECT_FALSE(dialog_item_visible(d, int16(12 + 4 * 7 + column))) << "a row without a kind";
    }
    // Nothing spent yet; each count may rise as far as its markers and the budget allow.
    EXPECT_EQ(trading_points_left(), 0);
    EXPECT_EQ(text_of(d, _trading_points_left), "Points left: 0");
    EXPECT_EQ(get_number_control(d, count_item(0))->maximum, 1);
    EXPECT_EQ(get_number_control(d, count_item(1))->maximum, 2);
}

TEST_F(TradingDialog, ArrowsMoveTheBudgetAndAcceptSendsATradeEveryMachineApplies)
{
    const int16 cheap = add_kind(1, 4, 2);
    const int16 dear = add_kind(3, 3, 1);
    dialog *d = open();
    ASSERT_NE(d, nullptr);
    // One dear unit fewer leaves 3 points: the cheap count may now rise to its 4 markers.
    click_arrow(d, 0, false);
    EXPECT_EQ(get_number_control_value(d, count_item(0)), 0);
    EXPECT_EQ(trading_points_left(), 3);
    EXPECT_EQ(text_of(d, _trading_points_left), "Points left: 3");
    EXPECT_EQ(get_number_control(d, count_item(1))->maximum, 4);
    click_arrow(d, 1, true);
    EXPECT_EQ(get_number_control_value(d, count_item(1)), 3);
    EXPECT_EQ(trading_points_left(), 2);
    // Reset puts the counts back.
    press_button(d, _trading_reset);
    EXPECT_EQ(get_number_control_value(d, count_item(0)), 1);
    EXPECT_EQ(trading_points_left(), 0);
    click_arrow(d, 0, false);
    click_arrow(d, 1, true);

    press_button(d, _trading_accept);
    EXPECT_FALSE(trading_dialog_is_open());
    const std::vector<decoded_command> trades = sent_trades(true);
    ASSERT_EQ(trades.size(), 1u);
    ASSERT_EQ(trades[0].entry_count, 2);
    EXPECT_EQ(trades[0].entries[0], 0);
    EXPECT_EQ(trades[0].entries[1], 3);
    // The points still left (2) buy another cheap unit, up to its markers.
    EXPECT_EQ(monsters_of(dear), 0);
    EXPECT_EQ(monsters_of(cheap), 4);
}

TEST_F(TradingDialog, CancelSendsNothingAndTheStatusBarComesBackAsThePreferencesHadIt)
{
    add_kind(2, 3, 2);
    set_status_bar_visible(true);
    screen_rectangle bar;
    ASSERT_TRUE(get_status_bar_rect(&bar));
    // Without preferences that show it, the bar stays hidden after trading.
    const bool shown_in_preferences = get_game_preferences_flags() & _game_pref_status_bar_shown;
    dialog *d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(get_status_bar_rect(&bar)) << "hidden while trading";
    set_status_bar_visible(true);
    EXPECT_FALSE(get_status_bar_rect(&bar)) << "and kept hidden";
    press_button(d, _trading_cancel);
    EXPECT_FALSE(trading_dialog_is_open());
    EXPECT_TRUE(sent_trades(false).empty());
    EXPECT_EQ(get_status_bar_rect(&bar), shown_in_preferences);
    // Its height is its own again.
    set_status_bar_visible(true);
    ASSERT_TRUE(get_status_bar_rect(&bar));
    EXPECT_EQ(rectangle_height(&bar), 64);
}

TEST_F(TradingDialog, TheEndOfThePregameSendsTheCountsAndALateTradeIsIgnored)
{
    const int16 cheap = add_kind(1, 4, 2);
    dialog *d = open();
    ASSERT_NE(d, nullptr);
    click_arrow(d, 0, false);
    end_pregame_trading();
    EXPECT_FALSE(trading_dialog_is_open());
    std::vector<decoded_command> trades = sent_trades(false);
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].entries[0], 1);
    end_pregame_trading();
    EXPECT_TRUE(sent_trades(false).empty()) << "nothing more once closed";

    // The same command arriving after the first 450 ticks of play changes nothing.
    game_data_record &g = *get_game_data();
    g.phase = _phase_timed_play;
    g.time_limit = 9000;
    g.phase_countdown = 9000 - 450;
    handle_trade_command(0, &trades[0]);
    EXPECT_EQ(monsters_of(cheap), 2);
    g.phase_countdown = 9000 - 449;
    handle_trade_command(0, &trades[0]);
    EXPECT_EQ(monsters_of(cheap), 2) << "the point given back buys the unit again";
}

TEST_F(TradingDialog, MoreThanEightKindsShowAndTradeTheFirstEight)
{
    std::vector<int16> units;
    for (int16 k = 0; k < 9; ++k)
        units.push_back(add_kind(int16(10 - k), 2, 1));
    dialog *d = open();
    ASSERT_NE(d, nullptr);
    for (int16 row = 0; row < 8; ++row)
        EXPECT_TRUE(dialog_item_visible(d, count_item(row))) << row;
    click_arrow(d, 0, false);   // the dearest kind (10 points) given up for one more of 9
    EXPECT_EQ(trading_points_left(), 10);
    click_arrow(d, 1, true);
    EXPECT_EQ(trading_points_left(), 1);
    press_button(d, _trading_accept);
    const std::vector<decoded_command> trades = sent_trades(true);
    ASSERT_EQ(trades.size(), 1u);
    ASSERT_EQ(trades[0].entry_count, 8);
    EXPECT_EQ(trades[0].entries[0], 0);
    EXPECT_EQ(trades[0].entries[1], 2);
    // The point left buys nothing: the cheapest kind shown costs 3.
    EXPECT_EQ(monsters_of(units[0]), 0);
    EXPECT_EQ(monsters_of(units[1]), 2);
    EXPECT_EQ(monsters_of(units[8]), 1) << "the ninth kind keeps what it had";
}
