// One-shot unit orders: 'move' path and facing options and its five-point refusal,
// 'rout' to each unit's nearest destination, 'pick' sharing objects round the units,
// 'sham' choosing the most wounded ally (or the fallback), and 'moma' placing
// markers, moving a group and taking over places. Orders that report carry the
// action's identifier.
#include "behaviour_fixture.h"

#include "map_actions/unit_order_procs.h"
#include "simulation/monster_identifiers.h"
#include "world/markers.h"

using namespace map_action_test;

namespace {

// Fixture for orders given by a single run. Its kind k belongs to team 1, so units of kind(0)
// serve as the other side. The tests read the order back from the monster: path, target, object to
// pick up and issuer.
struct unit_orders : behaviour_world {
    int16 k = NONE;
    void SetUp() override
    {
        behaviour_world::SetUp();
        k = kind(1);
    }
    // Sets both numbers together because the healer compares their ratio, not the bare vitality. A
    // maximum of 0 is allowed and stands for a unit without a usable ratio.
    static void vitality(int16 monster, int16 now, int16 maximum)
    {
        unit_body(monster)->vitality = now;
        unit_body(monster)->maximum_vitality = maximum;
    }
};

TEST_F(unit_orders, MoveSendsUpToFourWaypointsAndRefusesFive)
{
    // Both ends of the range are tried: an empty list and five points give no path, one and four
    // do. The run returns 0 in each case, so the path itself has to be checked.
    const struct {
        int16 points;
        bool sent;
    } cases[] = {{0, false}, {1, true}, {4, true}, {5, false}};
    for (const auto &c : cases) {
        // A new unit and action for each case keep a path from the case before from being mistaken
        // for a new one.
        const int16 u = unit_at(k, middle, middle);
        const int16 a = action("move");
        unit_list(a, "subj", {u});
        std::vector<int32> xy;
        // Points are passed as a flat run of x and y values, two numbers to a waypoint, so the
        // growth below counts points and not numbers.
        for (int16 i = 0; i < c.points; ++i)
            xy.insert(xy.end(), {middle + 1000 * (i + 1), middle});
        map_action_parameter_ref ref;
        // The parameter is added without elements and grown afterwards, so the case of 0 points
        // tests an empty list and not a missing one.
        ASSERT_TRUE(add_action_parameter(&ref, a, four_cc("wayp"), _parameter_world_point2d));
        if (c.points) {
            ASSERT_TRUE(grow_action_parameter(&ref, c.points, xy.data()));
        }
        EXPECT_EQ(run(a), 0) << c.points;
        EXPECT_EQ(get_monster_data(u)->path_point_count > 0, c.sent) << c.points << " waypoints";
        if (c.sent) {
            EXPECT_EQ(get_monster_data(u)->issuer, id(a)) << "the arrival does not report to the action";
        }
    }
}

TEST_F(unit_orders, MoveFacesTheUnitsNamedInObfaWhateverFifaSays)
{
    const int16 u = unit_at(k, middle, middle), north = unit_at(kind(0), middle, middle + 4000);
    const int16 a = action("move");
    unit_list(a, "subj", {u});
    points(a, "wayp", {middle + 500, middle});
    integer(a, "fifa", {0}, _parameter_angle);
    unit_list(a, "obfa", {north});
    run(a);
    // The expected facing is measured from where the unit stands now, not from its waypoint 500
    // further on. An angle of 0 from 'fifa' would show that the named unit was ignored.
    EXPECT_EQ(get_monster_data(u)->final_facing, direction_between({middle, middle}, {middle, middle + 4000}));
}

TEST_F(unit_orders, RouteSendsEachUnitToItsNearestDestinationAndEndsWhenNoUnitIsLeft)
{
    const int16 west = unit_at(k, middle - 3000, middle), east = unit_at(k, middle + 3000, middle);
    const int16 a = action("rout");
    unit_list(a, "subj", {west, east});
    EXPECT_EQ(run(a), 0) << "no destinations";
    // The eastern point comes first in the list, so sending both units to the first entry would
    // fail. West is 3000 from its own point and 9000 from the other, and the reverse holds for
    // east.
    points(a, "dest", {middle + 6000, middle, middle - 6000, middle});
    EXPECT_EQ(run(a), 0);
    EXPECT_TRUE(ordered_to(west, {middle - 6000, middle}));
    EXPECT_TRUE(ordered_to(east, {middle + 6000, middle}));
    // The orders report to the action by its identifier, not its index.
    EXPECT_EQ(get_monster_data(west)->issuer, id(a));
    // West still lives, but a unit under a player's order no longer counts for the action. With
    // east removed nobody is left, so the run reports success and the end of the action together.
    get_monster_data(west)->flags |= _monster_player_order;
    delete_monster(east, _monster_removed);
    EXPECT_EQ(run(a), _action_success | _action_finished);
}

TEST_F(unit_orders, PickSharesTheObjectsRoundTheUnits)
{
    // The kind of the object and the last argument of the carrier's kind are both 7, which is what
    // lets these units take it.
    const int16 item_kind = item(1, 7);
    const int16 carrier = kind(1, 10, 0, 7);
    const int16 first = object_at(item_kind, middle + 1000, middle), second = object_at(item_kind, middle - 1000, middle);
    const int16 hidden = object_at(item_kind, middle, middle + 1000);
    get_object_data(hidden)->flags |= _object_hidden;
    std::vector<int16> pickers;
    // The units stand in a line halfway between the two visible objects, so neither is nearer to
    // any of them and distance cannot explain the sharing.
    for (int16 i = 0; i < 3; ++i)
        pickers.push_back(unit_at(carrier, middle, middle - 500 * i));
    const int16 a = action("pick");
    unit_list(a, "subj", pickers);
    // The hidden object is put first in the list. If it were not skipped, the first unit would be
    // sent to it and the rest would shift by one.
    int16 identifiers[3] = {int16(get_object_data(hidden)->identifier), int16(get_object_data(first)->identifier),
                            int16(get_object_data(second)->identifier)};
    ASSERT_TRUE(set_action_parameter(a, four_cc("obje"), _parameter_object_identifier, 3, identifiers));
    EXPECT_EQ(run(a), 0);
    // Three units share two objects, so the third starts again at the first object. Identifiers go
    // in, but the order holds the object's index.
    const int16 wanted[3] = {first, second, first};
    for (int16 i = 0; i < 3; ++i)
        EXPECT_EQ(get_monster_data(pickers[i])->pick_up_object, wanted[i]) << "unit " << i;
}

TEST_F(unit_orders, HealerTreatsTheFirstOfTheMostWoundedAlliesOrCallsTheFallback)
{
    const int16 healer = unit_at(k, middle, middle);
    const int16 empty = unit_at(k, middle + 500, middle), a40 = unit_at(k, middle + 600, middle),
                a25 = unit_at(k, middle + 700, middle), b25 = unit_at(k, middle + 800, middle);
    // A unit with 0 of 0 would look like the most wounded, or cause a division by zero, if it were
    // not left out.
    vitality(empty, 0, 0);
    vitality(a40, 40, 100);
    vitality(a25, 25, 100);
    vitality(b25, 25, 100);
    // The fallback, when triggered, activates a marker action.
    const int16 a = action("sham"), fallback = action("acli"), called = action("acli");
    list(fallback, "acti", {called});
    unit_list(a, "subj", {healer});
    unit_list(a, "ally", {empty, a40, a25, b25});
    list(a, "fall", {fallback});
    EXPECT_EQ(run(a), 0) << "no threshold";
    // The threshold is one half. The candidates stand at 40, 25 and 25 percent, so the last two
    // tie as the worst and the one listed first is chosen.
    integer(a, "<vit", {fixed_one / 2}, _parameter_fixed);
    EXPECT_EQ(run(a), _action_success);
    EXPECT_EQ(get_monster_data(healer)->target, a25);
    EXPECT_EQ(get_monster_data(healer)->issuer, id(a));
    EXPECT_FALSE(active(called));
    // At 90 percent the three allies lie above the threshold, and the 0 of 0 unit still does not
    // count. With nobody to treat, the run returns 0 and the fallback is called.
    for (int16 u : {a40, a25, b25})
        vitality(u, 90, 100);
    EXPECT_EQ(run(a), 0);
    EXPECT_TRUE(active(called)) << "the fallback is not triggered";
}

TEST_F(unit_orders, MomaPlacesMarkersOnOneFreeCellFacingTheTeamsLargestGroup)
{
    const int16 enemy = kind(0);
    for (int16 i = 0; i < 3; ++i)
        unit_at(enemy, middle + 100 * i, middle);
    // A lone enemy elsewhere forms a smaller group, which must lose to the three at the middle.
    unit_at(enemy, 2000, 2000);
    // An obstacle on the group's own cell pushes the markers to the next ring.
    const int16 rock = object_at(item(1, NONE), middle + 100, middle);
    get_object_data(rock)->flags |= 0x400;
    const int16 first = marker_out_of_play(k, 1000, 1000, false), second = marker_out_of_play(k, 3000, 1000, false);
    const int16 a = action("moma");
    units(a, "subj", {first, second});
    integer(a, "team", {0});
    EXPECT_EQ(run(a), _action_success);
    const marker_data *m1 = find_unit_marker_by_scan(first), *m2 = find_unit_marker_by_scan(second);
    ASSERT_TRUE(m1 && m2);
    EXPECT_EQ(m1->position.x, m2->position.x);
    EXPECT_EQ(m1->position.y, m2->position.y);
    EXPECT_EQ(std::abs((m1->position.x >> 9) - (middle >> 9)) + std::abs((m1->position.y >> 9) - (middle >> 9)) > 0, true);
    // Shifting right by 9 turns a position into a cell of 512 units. The place found must lie
    // within one column of the group's centre.
    EXPECT_LE(std::abs((m1->position.x >> 9) - ((middle + 100) >> 9)), 1);
    // The markers are set on the middle of their cell, 256 units in, not on the spot where the
    // search began.
    EXPECT_EQ(m1->position.x % 512, 256);
    EXPECT_EQ(uint16(m1->values[0]), uint16(m2->values[0]));
}

TEST_F(unit_orders, MomaMovesAGroupsCentreAndTakesOverPlaces)
{
    const int16 u = unit_at(k, middle - 200, middle), v = unit_at(k, middle + 200, middle);
    int16 a = action("moma");
    unit_list(a, "subj", {u, v});
    points(a, "dest", {middle + 5000, middle + 1000});
    EXPECT_EQ(run(a), _action_success);
    // The centre of the two units is the middle, so the group shifts by 5000 and 1000. The unit
    // that stood 200 to the west ends at 5000 - 200 = 4800: the formation is kept.
    EXPECT_EQ(unit_position(u).x, middle + 4800);
    EXPECT_EQ(unit_position(v).y, middle + 1000);
    // Moving a unit must also enter it in the object list of its new cell. A changed position
    // alone would leave it out of searches by cell.
    EXPECT_EQ(get_cell_first_object((middle + 4800) >> 9, (middle + 1000) >> 9) != NONE, true);

    const int16 veteran = unit_at(k, 9000, 9000);
    get_monster_data(veteran)->experience = 5;
    get_monster_data(veteran)->blocked_directions = 0x5;   // the ground it stands on
    vitality(veteran, 7, 70);
    a = action("moma");
    unit_list(a, "subj", {u});
    // With 'targ' the unit steps into the place of another one. It takes over the position, the
    // maximum vitality, the experience and the ground state.
    unit_list(a, "targ", {veteran});
    run(a);
    EXPECT_EQ(unit_position(u).x, 9000);
    EXPECT_EQ(unit_body(u)->maximum_vitality, 70);
    EXPECT_EQ(get_monster_data(u)->experience, 5);
    EXPECT_EQ(get_monster_data(u)->blocked_directions, 0x5) << "the ground state was left behind";
    // The experience is handed over, not copied, so the veteran ends with none.
    EXPECT_EQ(get_monster_data(veteran)->experience, 0);
}

} // namespace
