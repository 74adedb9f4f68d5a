// The geometry filter: a circle deciding over a polygon, 'coun' splitting the list,
// '_max' holding a result to its size, a marker listed twice, the health fraction's
// bound, and a team filling the list with unit identifiers and body positions.
#include "behaviour_fixture.h"

using namespace map_action_test;

namespace {

struct geometry_filter : behaviour_world {
    int16 action = NONE, receiver = NONE;
    std::vector<int16> crowd;

    void SetUp() override
    {
        behaviour_world::SetUp();
        const int16 k = kind(0);
        for (int16 i = 0; i < 5; ++i)
            crowd.push_back(unit_at(k, middle + 1000 * i, middle));
        action = behaviour_world::action("geom");
        receiver = behaviour_world::action("atta");
        list(action, "resu", {receiver});
        integer(action, "insi", {int32(four_cc("obje"))}, _parameter_field_name);
        integer(action, "outs", {int32(four_cc("rest"))}, _parameter_field_name);
    }

    // The identifiers a result holds, as units in list order.
    std::vector<int16> result(const char (&name)[5], int16 type = _parameter_monster_identifier)
    {
        int16 identifiers[400];
        const int16 n = read_action_parameter_list(receiver, four_cc(name), type, identifiers, 400);
        std::vector<int16> found;
        for (int16 i = 0; i < n; ++i)
            found.push_back(identifiers[i]);
        return found;
    }
    std::vector<int16> identifiers(std::initializer_list<int16> which)
    {
        std::vector<int16> v;
        for (int16 i : which)
            v.push_back(identifier_of(crowd[size_t(i)]));
        return v;
    }
};

TEST_F(geometry_filter, ACircleDecidesOverAPolygonAndCountsSplitTheList)
{
    unit_list(action, "subj", crowd);
    // The polygon holds the first three, the circle only the last two: the circle decides.
    points(action, "poly", {middle - 500, middle - 500, middle + 2500, middle - 500, middle + 2500, middle + 500,
                            middle - 500, middle + 500});
    flag(action, "clpo");
    points(action, "cent", {middle + 3500, middle});
    distance(action, "radi", {1000});
    EXPECT_EQ(execute_map_action(action), _action_success);
    EXPECT_EQ(result("obje"), identifiers({3, 4}));
    EXPECT_EQ(result("rest"), identifiers({0, 1, 2}));
    // 'coun' 3 comes last and overrides both: the first three inside, the rest out.
    integer(action, "coun", {3});
    execute_map_action(action);
    EXPECT_EQ(result("obje"), identifiers({0, 1, 2}));
    EXPECT_EQ(result("rest"), identifiers({3, 4}));
    // At most one element a result.
    integer(action, "_max", {1});
    execute_map_action(action);
    EXPECT_EQ(result("obje"), identifiers({0}));
    EXPECT_EQ(result("rest"), identifiers({3}));
}

TEST_F(geometry_filter, HealthBoundsKeepUnitsStrictlyBelowAndMarkersCountOnce)
{
    for (int16 i = 0; i < 2; ++i) {
        object_data *body = unit_body(crowd[size_t(i)]);
        body->maximum_vitality = 100;
        body->vitality = int16(40 + 10 * i);
    }
    unit_list(action, "subj", {crowd[0], crowd[1]});
    integer(action, "hef<", {fixed_one / 2}, _parameter_fixed);
    flag(action, "_map");
    execute_map_action(action);
    EXPECT_EQ(result("obje"), identifiers({0}));

    // Markers: one listed twice is one candidate; a marker whose unit is in play is
    // left out with 'uncr'.
    const int16 waiting = marker_out_of_play(kind(1), middle, middle + 3000, false);
    const int16 other = behaviour_world::action("geom");
    list(other, "resu", {receiver});
    integer(other, "insi", {int32(four_cc("mrks"))}, _parameter_field_name);
    flag(other, "mark");
    flag(other, "uncr");
    flag(other, "_map");
    units(other, "subj", {waiting, waiting, identifier_of(crowd[0])});
    EXPECT_EQ(execute_map_action(other), _action_success);
    EXPECT_EQ(result("mrks"), std::vector<int16>{waiting});
}

TEST_F(geometry_filter, ATeamFillsTheListWithItsUnitsAndTheirPositions)
{
    const int16 scout = unit_at(kind(1), middle, middle + 2000);
    get_monster_data(scout)->order_flags |= _order_unscored;   // left out of the team test
    integer(action, "team", {0});
    integer(action, "inlo", {int32(four_cc("wher"))}, _parameter_field_name);
    EXPECT_EQ(execute_map_action(action), _action_success);
    EXPECT_EQ(result("obje"), identifiers({0, 1, 2, 3, 4}));
    world_point2d where[5];
    ASSERT_EQ(read_action_parameter_list(receiver, four_cc("wher"), _parameter_world_point2d, where, 5), 5);
    EXPECT_EQ(where[4].x, middle + 4000);
    // A team with no unit to list: nothing is written and the run fails, but the old
    // results are replaced by empty ones.
    const int32 scouts = 1;
    ASSERT_TRUE(set_action_parameter(action, four_cc("team"), _parameter_integer, 1, &scouts));
    EXPECT_EQ(execute_map_action(action), 0);
    EXPECT_TRUE(result("obje").empty());
}

} // namespace
