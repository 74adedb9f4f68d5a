// Harassing skirmishers: the rally point's 2560, the objects they are sent for (a keg
// before a nearer quiver, never one another's), the flank and evasion points round an
// enemy group, and the script told of each unit lost.
#include "behaviour_fixture.h"

#include "map_actions/harass_proc.h"

using namespace map_action_test;

namespace {

struct harassing : behaviour_world {
    int16 action = NONE;

    harass_globals record() { return read_record<harass_globals>(action, "#glo", harass_globals_byte_swap); }
    void set_state(int16 unit, int16 state)
    {
        harass_globals g = record();
        g.units[unit].state = state;
        write_record(action, "#glo", g, harass_globals_byte_swap);
    }
    int16 state(int16 unit) { return record().units[unit].state; }

    void harass(const std::vector<int16> &units)
    {
        action = behaviour_world::action("girl");
        unit_list(action, "subj", units);
    }
};

TEST_F(harassing, TheRallyPointIsSoughtFrom2560OnlyWhenBusyOrAlreadyOnTheWay)
{
    const int16 h = unit_at(kind(1), middle, middle);
    harass({h});
    const world_point2d rally = {middle + 2560, middle};
    points(action, "wayp", {rally.x, rally.y});
    // Idle exactly 2560 away: it stays.
    EXPECT_EQ(run(action), 0);
    EXPECT_EQ(state(0), _harasser_idle);
    EXPECT_FALSE(ordered_to(h, rally));
    // On its way there, or holding what it went for: it is sent on.
    set_state(0, _harasser_rallying);
    run(action);
    EXPECT_EQ(state(0), _harasser_rallying);
    EXPECT_TRUE(ordered_to(h, rally));
    clear_orders(h);
    set_state(0, _harasser_picking_up);
    get_monster_data(h)->carried_object = object_at(item(6, 1), middle, middle);
    run(action);
    EXPECT_EQ(state(0), _harasser_rallying);
    EXPECT_TRUE(ordered_to(h, rally));
}

TEST_F(harassing, AKegIsPreferredToANearerQuiverAndNoTwoUnitsShareATarget)
{
    const int16 carriers = kind(1, 10, 0, 1);
    const int16 first = unit_at(carriers, middle, middle), second = unit_at(carriers, middle, middle + 600);
    const int16 quiver = object_at(item(6, 1), middle + 500, middle);
    const int16 keg = object_at(item(8, 1), middle + 2000, middle);
    object_at(item(8, 2), middle + 100, middle);   // another carry class: never chosen
    harass({first, second});
    EXPECT_EQ(run(action), 0);
    harass_globals g = record();
    EXPECT_EQ(g.units[0].target_object, keg);
    EXPECT_EQ(g.units[1].target_object, quiver);
    EXPECT_EQ(g.units[0].state, _harasser_picking_up);
    EXPECT_EQ(get_monster_data(first)->pick_up_object, keg);
    // The keg gone, its unit is idle again and the quiver stays the other's.
    delete_object(keg);
    run(action);
    g = record();
    EXPECT_EQ(g.units[0].state, _harasser_idle);
    EXPECT_EQ(g.units[1].target_object, quiver);
}

// The enemy group faces east; a harasser within reach is sent round its flank.
TEST_F(harassing, UnitsInFrontFlankAndUnitsBehindEvadeOrFight)
{
    const int16 enemy = kind(0), tough = kind(0, 10, 1);
    const world_point2d c = {middle, middle};
    unit_at(enemy, c.x, c.y - 100);
    unit_at(enemy, c.x, c.y + 100);
    const int16 ahead = unit_at(kind(1), c.x + 1000, c.y);           // a = 0
    const int16 beside = unit_at(kind(1), c.x, c.y - 1000);          // a = 49152, still in front
    const int16 behind = unit_at(kind(1), c.x - 1000, c.y + 200);
    harass({ahead, beside, behind});
    run(action);
    EXPECT_TRUE(ordered_to(ahead, {c.x, c.y + 3072}));
    EXPECT_EQ(get_monster_data(ahead)->final_facing, 16384);
    const world_point2d side = {c.x + ((3072 * angle_cosine(12288)) >> 14), c.y + ((3072 * angle_sine(12288)) >> 14)};
    EXPECT_TRUE(ordered_to(beside, side));
    EXPECT_EQ(get_monster_data(beside)->final_facing, 12288);
    harass_globals g = record();
    EXPECT_EQ(g.units[0].state, _harasser_closing_in);
    EXPECT_EQ(g.units[2].state, _harasser_evading);
    // Behind a group of class 1 the harasser fights instead.
    harass_globals fresh = g;
    fresh.units[2].state = _harasser_idle;
    write_record(action, "#glo", fresh, harass_globals_byte_swap);
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->team == 0)
            get_monster_data(i)->definition = get_unit_definition(the_world.palette[size_t(tough)].definition_index)
                                                  ->monster_definition;
    run(action);
    EXPECT_EQ(record().units[2].state, _harasser_fighting);
}

TEST_F(harassing, EachUnitLostActivatesTheLossListAndTheLastEndsTheAction)
{
    const int16 k = kind(1);
    std::vector<int16> units;
    for (int16 i = 0; i < 4; ++i)
        units.push_back(unit_at(k, middle + 600 * i, middle));
    harass(units);
    const int16 mourn = behaviour_world::action("acli");
    list(action, "casu", {mourn});
    run(action);
    for (int16 i = 0; i < 3; ++i)
        delete_monster(units[size_t(i)], _monster_killed);
    EXPECT_EQ(run(action), 0);
    EXPECT_EQ(record().unit_count, 1);
    EXPECT_EQ(record().units[0].monster, units[3]);
    EXPECT_TRUE(active(mourn));
    deactivate_map_action(mourn);
    delete_monster(units[3], _monster_killed);
    EXPECT_EQ(run(action), _action_finished);
    EXPECT_TRUE(active(mourn));
}

} // namespace
