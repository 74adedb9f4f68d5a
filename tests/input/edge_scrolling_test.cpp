/*
 * Checks how the pointer's place becomes camera movement and how the game view adjusts an action's
 * pointer and functions. Some tests call compute_edge_scroll alone and compare the axes; others
 * send whole actions through process_game_view_pointer and read back their bits and pointer. Edge
 * scrolling has an armed state that outlives a call: a flush clears it and a pointer inside the
 * screen sets it, so the order of calls matters. The last test converts functions to axes and
 * back.
 */
#include "input_test_environment.h"

using namespace vask;
using input_test::input_fixture;

namespace {

struct edge_scrolling : input_fixture {
    // Rectangles go top, left, bottom, right, so this is 640 wide and 480 high, while pointers are
    // given x first.
    const screen_rectangle screen = {0, 0, 480, 640};

    camera_axes scroll(int16 x, int16 y, uint32 flags = 13)
    {
        // The axes are input as well as output, so they must start at zero to show the edge's
        // share alone.
        camera_axes axes = {0, 0, 0, 0, 0};
        compute_edge_scroll(&screen, {x, y}, flags, &axes);
        return axes;
    }

    input_action pointer_at(int16 x, int16 y, std::initializer_list<int16> functions = {})
    {
        input_action action = {0, {0, 0}, x, y, NONE, NONE};
        for (int16 function : functions)
            set_input_action_bit(&action, function);
        return action;
    }
};

} // namespace

TEST_F(edge_scrolling, ThePointerNearAnEdgeScrollsWithAStrengthThatGrowsTowardIt)
{
    struct edge_case {
        int16 x, y;
        uint32 flags;
        camera_axes expected;
    };
    // Strength falls over ten pixels: y 0 gives 1, y 5 gives 0.5, y 11 nothing. The bottom is
    // measured from 480, so the last row, 479, gives 0.9. A corner zone trades panning for
    // turning: the exact corner has no pan and 0.75 of turn, and halfway in are 0.5 and 0.375.
    // Adding flag 2 reverses b and c.
    const edge_case cases[] = {
        {320, 0, 13, {1, 0, 0, 0, 0}},
        {320, 5, 13, {0.5f, 0, 0, 0, 0}},
        {320, 11, 13, {0, 0, 0, 0, 0}},
        {0, 240, 13, {0, -1, 0, 0, 0}},
        {0, 240, 13 | 2, {0, 1, 0, 0, 0}},
        {0, 0, 13, {0, 0, -0.75f, 0, 0}},
        {600, 0, 13, {0.5f, 0, 0.375f, 0, 0}},    // halfway into the top-right zone
        {600, 0, 13 | 2, {0.5f, 0, -0.375f, 0, 0}},
        {600, 480, 13, {-0.5f, 0, 0, 0.375f, 0}},
        {320, 479, 13, {-0.9f, 0, 0, 0, 0}},
        {320, 0, 1, {1, 0, 0, 0, 0}},       // no corner zones
        {0, 0, 1, {1, -1, 0, 0, 0}},        // without them a corner scrolls both ways at once
    };
    for (const edge_case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") flags " << c.flags);
        const camera_axes axes = scroll(c.x, c.y, c.flags);
        EXPECT_FLOAT_EQ(axes.a, c.expected.a);
        EXPECT_FLOAT_EQ(axes.b, c.expected.b);
        EXPECT_FLOAT_EQ(axes.c, c.expected.c);
        EXPECT_FLOAT_EQ(axes.d, c.expected.d);
        EXPECT_FLOAT_EQ(axes.e, 0);
    }
}

TEST_F(edge_scrolling, AKeyAlreadyPanningStaysClamped)
{
    // Panning is already at full strength, and the top edge pushes the same way; without the clamp
    // the sum would pass 1.
    camera_axes axes = {1, 0, 0, 0, 0};
    compute_edge_scroll(&screen, {320, 0}, 13, &axes);
    EXPECT_FLOAT_EQ(axes.a, 1);
}

TEST_F(edge_scrolling, AfterAFlushThePointerMustComeInsideBeforeTheEdgeScrolls)
{
    // Disarms edge scrolling, so the pointer resting on the top edge must not set function 2, the
    // pan that this edge gives.
    flush_input_actions();
    input_action resting = pointer_at(320, 0);
    process_game_view_pointer(&resting, &screen, &screen, true, 0);
    EXPECT_FALSE(test_input_action_bit(&resting, 2));
    EXPECT_FALSE(edge_scrolling_armed());

    input_action inside = pointer_at(320, 240);
    process_game_view_pointer(&inside, &screen, &screen, true, 0);
    EXPECT_TRUE(edge_scrolling_armed());

    input_action back = pointer_at(320, 0);
    process_game_view_pointer(&back, &screen, &screen, true, 0);
    EXPECT_TRUE(test_input_action_bit(&back, 2));

    // Holding the left button stops it.
    input_action dragging = pointer_at(320, 0, {34});
    process_game_view_pointer(&dragging, &screen, &screen, true, 0);
    EXPECT_FALSE(test_input_action_bit(&dragging, 2));
}

TEST_F(edge_scrolling, ACameraModeIgnoresThePlayersPanKeysButNotTheZoom)
{
    // The pointer is in the middle, away from the edges, so no edge scroll can set a pan bit again
    // after the keys' bits are cleared.
    input_action action = pointer_at(320, 240, {0, 2, 5, 7, 8, 9});
    process_game_view_pointer(&action, &screen, &screen, true, 16);
    for (int16 function = 0; function <= 7; ++function)
        EXPECT_FALSE(test_input_action_bit(&action, function)) << function;
    EXPECT_TRUE(test_input_action_bit(&action, 8));
    EXPECT_TRUE(test_input_action_bit(&action, 9));
}

TEST_F(edge_scrolling, InLowDetailThePointerIsHalvedRelativeToTheView)
{
    const screen_rectangle view = {20, 10, 420, 610};
    struct halving {
        int16 x, y;
        int16 expected_x, expected_y;
    };
    // The view's left 10 and top 20 come off first: (111, 71) becomes (101, 51), then (50, 25).
    // Outside the view both offsets are -3; x is halved and rounded down to -2, but y stays -3.
    const halving cases[] = {{10 + 101, 20 + 51, 50, 25}, {10 - 3, 20 - 3, -2, -3}};
    for (const halving &c : cases) {
        input_action action = pointer_at(c.x, c.y);
        process_game_view_pointer(&action, &view, &screen, false, 0);
        EXPECT_EQ(action.pointer_x, c.expected_x);
        EXPECT_EQ(action.pointer_y, c.expected_y);
    }
    // High detail makes the same subtraction without halving.
    input_action high = pointer_at(10 + 101, 20 + 51);
    process_game_view_pointer(&high, &view, &screen, true, 0);
    EXPECT_EQ(high.pointer_x, 101);
    EXPECT_EQ(high.pointer_y, 51);
}

TEST_F(edge_scrolling, APointerOutsideTheScreenIsClampedToOneOffItsTopLeft)
{
    // The two sides clamp differently: x stops at -1, one off the screen, but y stops at 479, the
    // last row inside it.
    input_action action = pointer_at(-40, 900);
    process_game_view_pointer(&action, &screen, &screen, true, 0);
    EXPECT_EQ(action.pointer_x, -1);
    EXPECT_EQ(action.pointer_y, 479);
}

TEST_F(edge_scrolling, AxesAndFunctionsTranslateBothWays)
{
    // One function for each of the five axes, so none comes out zero.
    input_action action = pointer_at(0, 0, {2, 6, 5, 0, 9});
    // Left unset on purpose: action_to_camera_axes has to write all five.
    camera_axes axes;
    action_to_camera_axes(&action, &axes);
    EXPECT_EQ(axes.a, 1);
    EXPECT_EQ(axes.b, -1);
    EXPECT_EQ(axes.c, 1);
    EXPECT_EQ(axes.d, -1);
    EXPECT_EQ(axes.e, -1);
    input_action rebuilt = pointer_at(0, 0);
    camera_axes_to_action(&rebuilt, &axes);
    // Compares the whole first word, so a function too many fails as well as one missing.
    EXPECT_EQ(rebuilt.bits[0], action.bits[0]);
}
