// The editing interface: indents, moving records, element texts, choices and points.
#include "map_action_fixture.h"

#include "map_actions/map_action_editing.h"

using namespace map_action_test;

namespace {

using editing = map_actions_fixture;

// An index names a place in the list, while an identifier stays with its record: a move swaps two
// neighbours, and the indent is held between 0 and 5.
TEST_F(editing, IndentsAndMovesStayInTheirRanges)
{
    const int16 a = action("acli"), b = action("tuni");
    set_map_action_indent(a, 5);
    // False steps deeper and true steps back out; each step starts at the limit in its own
    // direction, so it must change nothing.
    step_map_action_indent(a, false);
    EXPECT_EQ(get_map_action_indent(a), 5);
    set_map_action_indent(a, 0);
    step_map_action_indent(a, true);
    EXPECT_EQ(get_map_action_indent(a), 0);
    // Taken before the move, because afterwards index a holds the 'tuni' record. The first record
    // cannot go up and yields NONE; going down returns its new index.
    const int16 a_id = id(a);
    EXPECT_EQ(move_map_action(a, true), NONE);
    EXPECT_EQ(move_map_action(a, false), b);
    EXPECT_EQ(find_map_action(a_id), b);
    EXPECT_EQ(get_map_action_type(a), four_cc("tuni"));
    EXPECT_EQ(get_map_action_record(a_id)->type, four_cc("acli"));
}

TEST_F(editing, ElementTextsChoicesAndPoints)
{
    const int16 a = action("acli"), other = action("acli");
    const int16 flags = add_null_action_parameter(a);
    ASSERT_NE(flags, NONE);
    EXPECT_EQ(append_action_parameter_element(a, flags, nullptr), 0);
    set_action_parameter_element_text(a, flags, 0, "true");
    EXPECT_STREQ(describe_action_parameter_element(a, flags, 0), "true");
    // Text that is not accepted leaves the element as it was, so it still reads "true".
    set_action_parameter_element_text(a, flags, 0, "yes");
    EXPECT_STREQ(describe_action_parameter_element(a, flags, 0), "true");
    EXPECT_STREQ(describe_action_parameter_element(a, flags, 3), "<error>");

    map_action_parameter_ref ref;
    ASSERT_TRUE(add_action_parameter(&ref, a, four_cc("acti"), _parameter_action_identifier));
    EXPECT_EQ(append_action_parameter_element(a, ref.parameter, nullptr), 0);
    int16 value = 0;
    EXPECT_TRUE(read_action_parameter_short(a, four_cc("acti"), _parameter_action_identifier, &value));
    EXPECT_EQ(value, id(a));
    // A choice is the action's index plus 2; choice 1 means no action and is stored as -1.
    set_action_parameter_element_choice(a, ref.parameter, 0, int16(other + 2));
    EXPECT_TRUE(read_action_parameter_short(a, four_cc("acti"), _parameter_action_identifier, &value));
    EXPECT_EQ(value, id(other));
    set_action_parameter_element_choice(a, ref.parameter, 0, 1);
    EXPECT_TRUE(read_action_parameter_short(a, four_cc("acti"), _parameter_action_identifier, &value));
    EXPECT_EQ(value, -1);

    ASSERT_TRUE(add_action_parameter(&ref, a, four_cc("wayp"), _parameter_world_point2d));
    const world_point2d p = {1000, 1000}, near = {1030, 1040}, far = {1100, 1000};
    // A pick close to an existing point returns that point, otherwise a new one is appended: near
    // is 50 away (30, 40) and hits element 0, far is 100 away and becomes element 1.
    EXPECT_EQ(pick_action_parameter_point(a, ref.parameter, NONE, &p, false), 0);
    EXPECT_EQ(pick_action_parameter_point(a, ref.parameter, NONE, &near, false), 0);
    EXPECT_EQ(pick_action_parameter_point(a, ref.parameter, NONE, &far, false), 1);
    // Later elements move down, so far is now the first point and the one read back.
    remove_action_parameter_element(a, ref.parameter, 0);
    world_point2d back;
    EXPECT_TRUE(read_action_parameter_point2d(a, four_cc("wayp"), &back));
    EXPECT_EQ(back.x, 1100);
    EXPECT_STREQ(get_action_parameter_type_name(_parameter_world_point3d), "world_point3d");
    EXPECT_STREQ(describe_tag(four_cc("soun"), tag(NONE)), "<none>");
}

} // namespace
