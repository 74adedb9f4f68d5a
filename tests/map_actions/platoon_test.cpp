// Squads and platoons: the first state drawn from "stat", a state naming nothing,
// squads placed in the turned layout, empty and incomplete squads counted as arrived,
// a route walked point by point to its end, an interpolated loop, the guard's and the
// scout's decisions, allies called to attack, and a stand-off that does not repeat.
#include "behaviour_fixture.h"

#include "map_actions/platoon_move_proc.h"
#include "map_actions/platoons.h"

using namespace map_action_test;

namespace {

// Builds a platoon from squads, a state and enemy units, runs the platoon action and reads its
// decisions from hidden parameters such as '#wpi' and '#sub' and from the orders of the units.
// Squads must be made before with_state, which copies their identifiers into the platoon's 'init'
// list. Time does not pass between runs, so units stay where they were put: arrival is declared
// with arrive and movement with move_unit. Each run then shows one decision.
struct platoons : behaviour_world {
    int16 ours = NONE, theirs = NONE;
    int16 platoon = NONE, state = NONE;
    std::vector<int16> squads;
    // Runs parallel to squads: entry k holds the units of squads[k], in the order they were
    // placed.
    std::vector<std::vector<int16>> squad_units;

    void SetUp() override
    {
        behaviour_world::SetUp();
        ours = kind(0, 10);
        theirs = kind(1, 10);
        platoon = action("plat");
        points(platoon, "cent", {middle, middle});
        const int16 zero = 0;
        set_action_parameter(platoon, four_cc("faci"), _parameter_angle, 1, &zero);
    }

    // A squad of units at offsets east of the platoon's centre, its layout place east by dx.
    int16 squad(int32 dx, int16 count)
    {
        const int16 s = action("squa");
        std::vector<int16> units;
        for (int16 i = 0; i < count; ++i)
            units.push_back(unit_at(ours, middle + dx + 100 * i, middle));
        unit_list(s, "subj", units);
        points(s, "cent", {middle + dx, middle});
        integer(s, "form", {0});
        squads.push_back(s);
        squad_units.push_back(units);
        return s;
    }
    void with_state(const char (&type)[5])
    {
        state = action(type);
        std::vector<int16> identifiers;
        for (int16 s : squads)
            identifiers.push_back(id(s));
        map_action_parameter_ref ref;
        ASSERT_TRUE(add_action_parameter(&ref, platoon, four_cc("init"), _parameter_action_identifier));
        ASSERT_TRUE(grow_action_parameter(&ref, int16(identifiers.size()), identifiers.data()));
        list(platoon, "stat", {state});
    }
    static int32 hidden(int16 action, const char (&name)[5])
    {
        // One below NONE, so a missing parameter, which leaves the value untouched, cannot be
        // taken for a stored NONE or 0.
        int32 value = NONE - 1;
        read_action_parameter_long(action, four_cc(name), _parameter_integer, &value);
        return value;
    }
    // Marks the squads as arrived without moving a unit, which is why a later order back to the
    // starting point needs care.
    void arrive()
    {
        for (int16 s : squads)
            map_action_succeeded(s);
    }
    // A unit kind of the other team whose definition makes every scout count it a target.
    int16 charger(int16 power)
    {
        const int16 k = kind(1, power);
        const unit_definition *u = get_unit_definition(the_world.palette[size_t(k)].definition_index);
        // The flag is set on the definition, so units placed from this kind share it.
        const_cast<monster_definition *>(get_monster_definition(u->monster_definition))->flags |= 0x80;
        return k;
    }
    // Two units guarding a route of one point, radii 2048 and 6144.
    void guard_platoon()
    {
        squad(0, 2);
        with_state("plmo");
        points(state, "wayp", {middle - 3000, middle});
        distance(state, "radi", {2048, 6144});
    }
    // Looks at the squad's first unit alone, so the squad must not be empty.
    bool squad_sent_to(size_t k, const world_point2d &p) { return ordered_to(squad_units[k][0], p); }
};

TEST_F(platoons, TheFirstStateIsDrawnFromStatOnceAndANamelessOneFinishesThePlatoon)
{
    squad(0, 1);
    const int16 a = action("plmo"), b = action("plmo"), c = action("plmo");
    list(platoon, "stat", {a, b, c});
    EXPECT_EQ(run(platoon) & _action_finished, 0);
    // 'stat' is gone after the draw, so later runs keep the state held in '#cst' and do not draw
    // again.
    EXPECT_FALSE(action_has_flag(platoon, four_cc("stat")));
    int16 current;
    ASSERT_TRUE(read_action_parameter_short(platoon, four_cc("#cst"), _parameter_action_identifier, &current));
    EXPECT_TRUE(current == id(a) || current == id(b) || current == id(c));
    int16 owner;
    ASSERT_TRUE(read_action_parameter_short(find_map_action(current), four_cc("#own"), _parameter_action_identifier, &owner));
    EXPECT_EQ(owner, id(platoon));

    const int16 gone = action("plmo");
    const int16 gone_id = id(gone);
    delete_map_action(gone);
    const int16 other = action("plat");
    ASSERT_TRUE(set_action_parameter(other, four_cc("stat"), _parameter_action_identifier, 1, &gone_id));
    EXPECT_EQ(run(other) & _action_finished, _action_finished);
}

TEST_F(platoons, SquadsArePlacedInTheTurnedLayoutAndEmptyOrIncompleteSquadsCountAsArrived)
{
    const int16 east = squad(1024, 1);
    const int16 empty = squad(2048, 0);
    const int16 formless = squad(-1024, 1);
    // Keeps the parameter but takes its value away, which makes the squad incomplete although it
    // has a unit.
    ASSERT_TRUE(set_action_parameter(formless, four_cc("form"), _parameter_integer, 0, nullptr));
    with_state("plmo");
    initialize_platoon_squads(platoon);
    const world_point2d target = {middle + 4000, middle + 4000};
    place_platoon(platoon, target, 16384);
    // 16384 is a quarter of a full turn of 65536, so the squad's offset of (1024, 0) from the
    // centre becomes (0, 1024) from the target.
    EXPECT_TRUE(squad_sent_to(0, {target.x, target.y + 1024}));
    EXPECT_EQ(get_monster_data(squad_units[0][0])->issuer, id(east));
    EXPECT_FALSE(get_map_action(east)->flags & _map_action_succeeded);
    // A squad that cannot march has to count as arrived, or the platoon would wait for it at every
    // point.
    EXPECT_TRUE(get_map_action(empty)->flags & _map_action_succeeded);
    EXPECT_TRUE(get_map_action(formless)->flags & _map_action_succeeded);
    EXPECT_EQ(get_monster_data(squad_units[2][0])->path_point_count, 0);
}

TEST_F(platoons, AStraightRouteGoesToTheNearestPointThenOnEachArrivalAndEnds)
{
    squad(0, 1);
    with_state("plmo");
    points(state, "wayp", {middle + 3000, middle, middle + 500, middle, middle + 6000, middle});
    const int16 done = action("acli");
    list(state, "acos", {done});
    run(platoon);
    // Points count from 0 here: 500 is nearer than 3000 or 6000, so the route starts at index 1
    // and the point at index 0 is passed over.
    EXPECT_EQ(hidden(state, "#wpi"), 1);
    EXPECT_TRUE(squad_sent_to(0, {middle + 500, middle}));
    // Not arrived: the platoon waits.
    run(platoon);
    EXPECT_EQ(hidden(state, "#wpi"), 1);
    arrive();
    run(platoon);
    EXPECT_EQ(hidden(state, "#wpi"), 2);
    EXPECT_TRUE(squad_sent_to(0, {middle + 6000, middle}));
    arrive();
    run(platoon);
    EXPECT_TRUE(active(done));
    EXPECT_EQ(run(platoon) & _action_finished, _action_finished);
}

TEST_F(platoons, AnInterpolatedLoopStepsAlongItsLegsAndComesBackToLegOne)
{
    squad(0, 1);
    with_state("plmo");
    points(state, "wayp", {middle, middle, middle + 2048, middle});
    flag(state, "loop");
    flag(state, "ntrp");
    run(platoon);
    EXPECT_EQ(hidden(state, "#wpi"), 1);
    // The leg of 2048 is cut into steps of 512, which makes 4.
    EXPECT_EQ(hidden(state, "#iwc"), 4);
    std::vector<std::pair<int32, int32>> seen;
    for (int i = 0; i < 8; ++i) {
        // Away from the first point, so that the order back to it is a move.
        if (i == 7)
            move_unit(squad_units[0][0], middle + 1000, middle + 1000);
        arrive();
        run(platoon);
        seen.emplace_back(hidden(state, "#wpi"), hidden(state, "#iwi"));
    }
    // Pairs of leg and step. Legs count from 1, and leg k starts at point k - 1, so two legs of
    // four steps bring the eighth arrival back to leg 1, step 0, the first point.
    const std::vector<std::pair<int32, int32>> expected = {{1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {1, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(squad_sent_to(0, {middle, middle}));
}

TEST_F(platoons, RouteOperationsKeepDivisorsAboveZero)
{
    const world_point2d w[2] = {{0, 0}, {2048, 0}};
    const platoon_route loop = {w, 2, true}, open = {w, 2, false};
    EXPECT_EQ(count_leg_steps(loop, 1, 512), 4);
    // A step length of 0 is taken as 1, giving 2048 steps.
    EXPECT_EQ(count_leg_steps(loop, 1, 0), 2048);
    EXPECT_EQ(count_leg_steps(open, 2, 512), 1);   // the last point alone
    // 2048 / 4096 would be 0 steps, so the count is raised to 1.
    EXPECT_EQ(count_leg_steps(loop, 1, 4096), 1);
    // A step count of 0 is taken as 1, so step 1 is already the end of the leg.
    EXPECT_EQ(interpolate_leg_point(loop, 1, 1, 0).x, 2048 * 256 >> 8);
    EXPECT_EQ(interpolate_leg_point(loop, 2, 1, 4).x, 1536);
    // Step 3 of 4 is the last on leg 2, so the next point is the start of leg 1. Going back from
    // step 0 of leg 2 likewise crosses into leg 1, to 3 * 512 = 1536.
    EXPECT_EQ(next_leg_point(loop, 2, 3, 4).x, 0);
    EXPECT_EQ(previous_leg_point(loop, 2, 0, 4).x, 1536);
}

TEST_F(platoons, TheGuardAttacksInsideItsInnerRadiusCallsItsAlliesAndNeverBeyondTheOuter)
{
    guard_platoon();
    const int16 ally = action("plat");
    list(platoon, "alli", {ally});
    const int16 enemy = unit_at(theirs, middle + 7000, middle);
    run(platoon);
    EXPECT_EQ(hidden(state, "#sub"), 0);
    // 1100 from the platoon's centre is inside the inner 2048, while the enemy's first place at
    // 7000 was beyond the outer 6144.
    move_unit(enemy, middle + 1100, middle);
    run(platoon);
    EXPECT_EQ(hidden(state, "#sub"), 3);
    EXPECT_TRUE(action_has_flag(ally, four_cc("#att")));
}

TEST_F(platoons, AnAlertedPlatoonAttacksWithoutADraw)
{
    guard_platoon();
    // 5000 lies between the two radii, where an attack is left to chance, so the state after the
    // first run is not checked.
    unit_at(theirs, middle + 5000, middle);
    run(platoon);
    flag(platoon, "#att");
    run(platoon);
    EXPECT_EQ(hidden(state, "#sub"), 3);
    // The call is used up by the attack it causes.
    EXPECT_FALSE(action_has_flag(platoon, four_cc("#att")));
}

TEST_F(platoons, AStrongScoutAttacksAChargerAndAWeakOneStandsOffOnceUntilTheTargetMoves)
{
    squad(0, 4);
    with_state("plsc");
    points(state, "wayp", {middle - 3000, middle});
    distance(state, "radi", {0, 20000});
    const int16 weak = charger(1);
    const int16 e = unit_at(weak, middle + 3000, middle);
    run(platoon);
    EXPECT_EQ(hidden(state, "#sub"), 3);

    // Against a strong group: ratio 0, never an attack, a stand-off point on our side.
    const int16 strong = charger(1000);
    for (int16 i = 0; i < 8; ++i)
        unit_at(strong, middle + 3000, middle + 40 * i);
    // Takes the weak unit out of the way, so that the strong group is the nearest target.
    move_unit(e, middle + 9000, middle + 9000);
    // '#sub' still says 3 from the first attack; setting it back to 0 makes the scout decide
    // afresh.
    const int32 moving = 0;
    set_action_parameter(state, four_cc("#sub"), _parameter_integer, 1, &moving);
    run(platoon);
    EXPECT_EQ(hidden(state, "#sub"), 1);
    world_point2d last;
    ASSERT_TRUE(read_action_parameter_point2d(state, four_cc("#lde"), &last));
    EXPECT_LT(last.x, middle + 3000);
    // The target has not moved, so the next run must add no order; with the old one cleared, a
    // repeated stand-off would show as a path.
    clear_orders(squad_units[0][0]);
    run(platoon);
    EXPECT_EQ(get_monster_data(squad_units[0][0])->path_point_count, 0);
}

} // namespace
