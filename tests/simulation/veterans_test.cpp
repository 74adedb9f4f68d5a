// The veterans list on the fixture's two one-player teams: records read and written
// big-endian as films carry them, bad sizes refused, the save at game end (the dead
// and computer players' units left out, unexperienced records dropped, sorted by
// experience) and new units taking over the best record of their side and kind.
#include "simulation_fixture.h"

#include "simulation/game_statistics.h"
#include "simulation/monster_initializers.h"

#include <tuple>
#include <vector>

using namespace simulation_test;

namespace {

struct veterans : simulation {
    int16 unit[2] = {NONE, NONE};
    int16 identifier = 100;

    void SetUp() override
    {
        simulation::SetUp();
        two_players();
        unit[0] = add_unit_definitions(0);
        unit[1] = add_unit_definitions(1);
        the_world.palette[0].definition_index = unit[0];
        the_world.palette[1].definition_index = unit[1];
        the_world.markers.reserve(32);
        initialize_game_statistics();
        initialize_game_statistics_for_new_map();
        initialize_monster_initializers();
        clear_monster_initializers();
    }

    void TearDown() override
    {
        clear_monster_initializers();
        simulation::TearDown();
    }

    // One record as a film stores it.
    static std::vector<uint8> stored(int32 player, uint32 unit_tag, int8 experience, const char *name)
    {
        std::vector<uint8> b(40, 0);
        auto put32 = [&](size_t at, uint32 v) {
            for (int i = 0; i < 4; ++i)
                b[at + size_t(i)] = uint8(v >> (24 - 8 * i));
        };
        put32(0, 0xFFFFFFFFu);   // claimed flags are cleared on reading
        put32(4, uint32(player));
        put32(8, unit_tag);
        put32(12, four_cc("mon0"));
        b[16] = uint8(experience);
        b[17] = 2;
        b[18] = 0;
        b[19] = 5;
        std::memcpy(&b[22], name, std::strlen(name));
        return b;
    }
};

} // namespace

TEST_F(veterans, RecordsAreReadAndWrittenBigEndianAndBadSizesAreRefused)
{
    std::vector<uint8> block = stored(10, four_cc("unt0"), 7, "Aldric");
    const std::vector<uint8> second = stored(11, four_cc("unt0"), -3, "Brand");
    block.insert(block.end(), second.begin(), second.end());
    ASSERT_TRUE(set_monster_initializers(block.data(), int32(block.size())));
    int16 count = 0;
    const monster_initializer *records = get_monster_initializer_data(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records[0].flags, 0u);
    EXPECT_EQ(records[0].player_identifier, 10);
    EXPECT_EQ(records[0].unit_tag, four_cc("unt0"));
    EXPECT_EQ(records[0].monster_tag, four_cc("mon0"));
    EXPECT_EQ(records[0].experience, 7);
    EXPECT_EQ(records[1].experience, -3);
    EXPECT_STREQ(records[1].name, "Brand");
    // Written back as read, but with the flags cleared.
    std::vector<uint8> out(size_t(get_monster_initializers(nullptr)));
    ASSERT_EQ(out.size(), block.size());
    get_monster_initializers(out.data());
    block[0] = block[1] = block[2] = block[3] = 0;
    block[40] = block[41] = block[42] = block[43] = 0;
    EXPECT_EQ(out, block);

    const struct {
        const char *what;
        int32 size;
    } bad[] = {{"not whole records", 39}, {"one byte over", 81}, {"more than 400 records", 401 * 40}, {"negative", -40}};
    std::vector<uint8> big(401 * 40, 0);
    for (const auto &b : bad) {
        EXPECT_FALSE(set_monster_initializers(big.data(), b.size)) << b.what;
        EXPECT_EQ(get_monster_initializers(nullptr), 0) << b.what;
    }
    EXPECT_TRUE(set_monster_initializers(big.data(), 400 * 40));
}

TEST_F(veterans, TheSaveKeepsTheLivingUnitsOfHumanPlayersSortedByExperience)
{
    // An old unclaimed record without experience is dropped, one with it is kept.
    std::vector<uint8> block = stored(10, four_cc("unt0"), 0, "Cold");
    const std::vector<uint8> kept = stored(10, four_cc("unt0"), 4, "Kept");
    block.insert(block.end(), kept.begin(), kept.end());
    ASSERT_TRUE(set_monster_initializers(block.data(), int32(block.size())));

    const int16 alive = place_monster(0, identifier++, 1000, 1000);
    const int16 dead = place_monster(0, identifier++, 2000, 1000);
    const int16 enemy = place_monster(1, identifier++, 3000, 1000);
    get_monster_data(alive)->experience = 9;
    get_monster_data(alive)->battles_survived = 3;
    std::strcpy(get_monster_data(alive)->name, "Edda");
    get_monster_data(dead)->experience = 20;
    get_monster_data(dead)->action = _action_stricken;
    get_monster_data(enemy)->experience = 1;
    // Player 1 is a computer player: its units are not saved.
    get_player_data(1)->computer = 1;

    save_veteran_monsters();
    int16 count = 0;
    const monster_initializer *r = get_monster_initializer_data(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(r[0].name, "Edda");
    EXPECT_EQ(r[0].experience, 9);
    EXPECT_EQ(r[0].battles_survived, 4);
    EXPECT_EQ(r[0].player_identifier, 10);
    EXPECT_EQ(r[0].unit_tag, four_cc("unt0"));
    EXPECT_STREQ(r[1].name, "Kept");
}

TEST_F(veterans, NewUnitsTakeOverTheBestRecordOfTheirSideOnlyWithVeteransOn)
{
    std::vector<uint8> block;
    for (const auto &[player, experience, name] :
         {std::tuple{10, 3, "Third"}, std::tuple{11, 50, "Enemy"}, std::tuple{10, 8, "First"}, std::tuple{10, 5, "Second"}}) {
        const std::vector<uint8> r = stored(player, four_cc("unt0"), int8(experience), name);
        block.insert(block.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(set_monster_initializers(block.data(), int32(block.size())));
    the_world.palette[0].option0 = _unit_palette_veteran;

    // Without option 0x20 no veteran is claimed.
    const int16 plain = place_monster(0, identifier++, 1000, 1000);
    ASSERT_NE(plain, NONE);
    EXPECT_EQ(get_monster_data(plain)->experience, 0);

    get_game_data()->options = 0x20;
    const char *expected[] = {"First", "Second", "Third"};
    for (const char *name : expected) {
        const int16 m = place_monster(0, identifier++, 2000, 1000);
        ASSERT_NE(m, NONE);
        EXPECT_STREQ(get_monster_data(m)->name, name);
        EXPECT_EQ(get_monster_data(m)->battles_survived, 2);
        EXPECT_EQ(get_monster_data(m)->name_index, 5);
    }
    // Only the other side's record is left: a fourth unit is a recruit.
    EXPECT_EQ(get_monster_data(place_monster(0, identifier++, 3000, 1000))->experience, 0);

    // Palette flag 8 makes nothing without a veteran; a new map frees the claims.
    the_world.palette[0].option0 = _unit_palette_veteran_out_of_play;
    marker_data marker = {};
    marker.flags = _unit_marker_out_of_play;
    marker.identifier = identifier++;
    marker.position = {4000, 1000, 0};
    the_world.markers.push_back(marker);
    EXPECT_EQ(new_monster(&the_world.markers.back()), NONE);
    reset_monster_initializer_flags();
    const int16 back = new_monster(&the_world.markers.back());
    ASSERT_NE(back, NONE);
    EXPECT_STREQ(get_monster_data(back)->name, "First");
}

namespace {

// Team 0 of the fixture with unit kinds of its own: each kind a monster definition of
// a cost, a palette entry and its markers, some of them enabled.
struct trading : veterans {
    int16 kinds = 0;

    void SetUp() override
    {
        veterans::SetUp();
        get_game_data()->options = 0x10;
        get_game_data()->phase = _phase_pregame;
        // The fixture's own entry of team 0 has no markers here: out of the way.
        set_unit_palette_team(&the_world.palette[0], NONE);
    }

    int16 add_kind(int16 cost, int16 markers, int16 enabled, uint16 palette_flags = _unit_palette_tradable)
    {
        const tag name = four_cc("k000") + uint32(kinds++);
        monster_definition monster = *get_monster_definition(get_unit_definition(unit[0])->monster_definition);
        monster.point_value = cost;
        return add_team_zero_kind(the_world, name, monster, unit[0], palette_flags, markers, enabled, identifier);
    }

    // The team's monsters of a unit entry.
    static int16 monsters_of(int16 unit_entry)
    {
        int16 n = 0;
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (const monster_data *m = get_monster_data(i); m && m->unit == unit_entry)
                ++n;
        return n;
    }
};

} // namespace

TEST_F(trading, TheTableListsTradableKindsFirstByCostAndTradesWithinTheBudget)
{
    const int16 cheap = add_kind(1, 4, 2);
    const int16 dear = add_kind(3, 3, 1);
    const int16 fixed = add_kind(5, 2, 2, 0);
    trade_entry table[maximum_trade_kinds];
    int16 shown = 0;
    ASSERT_EQ(build_trade_table(0, table, &shown), 3);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(table[0].unit, dear);
    EXPECT_EQ(table[1].unit, cheap);
    EXPECT_EQ(table[2].unit, fixed);
    EXPECT_FALSE(table[2].flags & _trade_entry_tradable);
    EXPECT_EQ(table[0].initial, 1);
    EXPECT_EQ(table[0].minimum, 0);
    EXPECT_EQ(table[0].maximum, 3);
    EXPECT_EQ(table[2].minimum, 2);
    EXPECT_EQ(build_trade_table(NONE, table, &shown), 0);

    // The budget is what the enabled markers are worth: 1 x 3 + 2 x 1 + 2 x 5 = 15 at
    // first, then what the last trade left.
    const struct {
        const char *what;
        int16 counts[3];
        bool accepted;
        int16 dear, cheap;
    } rows[] = {
        {"over the budget", {2, 0, 2}, false, 1, 2},
        {"below a minimum", {1, 2, 1}, false, 1, 2},
        {"above a maximum", {0, 5, 2}, false, 1, 2},
        {"all cheap", {0, 4, 2}, true, 0, 4},
        {"leftover points buy cheap units", {1, 0, 2}, true, 1, 1},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(apply_unit_trade(0, 3, r.counts), r.accepted) << r.what;
        EXPECT_EQ(monsters_of(dear), r.dear) << r.what;
        EXPECT_EQ(monsters_of(cheap), r.cheap) << r.what;
        EXPECT_EQ(monsters_of(fixed), 2) << r.what;
    }
    // The table reads the markers as the last trade left them.
    build_trade_table(0, table, &shown);
    EXPECT_EQ(table[0].initial, 1);
    EXPECT_EQ(table[1].initial, 1);
}

TEST_F(trading, LateWrongOrDisallowedTradesChangeNothing)
{
    const int16 cheap = add_kind(1, 4, 2);
    const int16 all[1] = {4};
    const int16 none_more[1] = {2};
    get_game_data()->phase = _phase_timed_play;
    get_game_data()->time_limit = 9000;
    get_game_data()->phase_countdown = 9000 - 450;
    EXPECT_FALSE(apply_unit_trade(0, 1, none_more)) << "after the first 450 ticks";
    get_game_data()->phase_countdown = 9000 - 449;
    EXPECT_TRUE(apply_unit_trade(0, 1, none_more)) << "within them";
    get_game_data()->options = 0;
    EXPECT_FALSE(apply_unit_trade(0, 1, all)) << "without trading";
    get_game_data()->options = 0x10;
    EXPECT_FALSE(apply_unit_trade(0, 2, all)) << "a count other than the rows shown";
    EXPECT_EQ(monsters_of(cheap), 2);
}

TEST_F(trading, ATeamWithMoreThanEightKindsTradesTheFirstEight)
{
    for (int16 k = 0; k < 9; ++k)
        add_kind(int16(10 - k), 2, 1);
    trade_entry table[maximum_trade_kinds];
    int16 shown = 0;
    ASSERT_EQ(build_trade_table(0, table, &shown), 9);
    EXPECT_EQ(shown, 8);
    const int16 nine[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(apply_unit_trade(0, 9, nine));
    // The ninth kind keeps what it had; the budget still counts it.
    const int16 eight[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(apply_unit_trade(0, 8, eight));
    EXPECT_EQ(monsters_of(table[8].unit), 1);
}

// A marker whose unit died still names the slot its unit had; when another unit (here
// the other side's) has taken that slot since, a trade leaves that unit alone.
TEST_F(trading, ATradeLeavesAloneTheUnitNowInADeadUnitsSlot)
{
    const int16 cheap = add_kind(1, 2, 2);
    size_t first = the_world.markers.size();
    for (size_t i = 0; i < the_world.markers.size() && first == the_world.markers.size(); ++i)
        if (const monster_data *m = get_monster_data(the_world.markers[i].instance); m && m->unit == cheap)
            first = i;
    ASSERT_LT(first, the_world.markers.size());
    const int16 slot = the_world.markers[first].instance;
    delete_monster(slot, _monster_killed);
    the_world.markers[first].instance = slot;
    const int16 other = place_monster(1, identifier++, 6000, 6000);
    ASSERT_EQ(other, slot) << "the other side's unit takes the freed slot";
    const uint16 other_identifier = get_monster_data(other)->identifier;

    const int16 counts[1] = {2};
    EXPECT_TRUE(apply_unit_trade(0, 1, counts));
    ASSERT_NE(get_monster_data(other), nullptr) << "the other side's unit was deleted";
    EXPECT_EQ(get_monster_data(other)->identifier, other_identifier);
    EXPECT_EQ(monsters_of(cheap), 2);
}
