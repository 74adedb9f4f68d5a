// Push buttons, check boxes and radio buttons: the art chosen by width, value cycling
// on clicks, the value setters' clamps, and the drawing of disabled buttons.
#include "dialog_fixture.h"

#include "bitmap_dialogs/button_control.h"
#include "graphics/shapes.h"

using namespace dialog_test;

TEST_F(DialogTest, ButtonArtFollowsTheItemsWidth)
{
    // Each switch of art is tested from both sides: 65 is the last width for sequence 8, 66 the
    // first for 3, 94 the last for 3 and 95 the first for 11.
    const struct {
        int16 width, sequence;
    } cases[] = {{40, 8}, {65, 8}, {66, 3}, {94, 3}, {95, 11}, {200, 11}};
    for (auto c : cases)
        EXPECT_EQ(button_sequence_for_width(c.width), c.sequence) << c.width;
    // Rectangles are given as top, left, bottom, right, so this item is 166 - 100 = 66 wide, the
    // narrowest that takes sequence 3.
    dialog *d = open_single(button_control_type, {100, 100, 124, 166}, "Go");
    EXPECT_EQ(get_button_control(d, 1)->sequence, 3);
    EXPECT_EQ(get_button_control(d, 1)->view_count, 1);
}

TEST_F(DialogTest, ACheckBoxTogglesOnEveryClickWithOrWithoutShift)
{
    dialog *d = open_single(checkbox_control_type, {100, 100, 116, 300}, "Sound");
    EXPECT_EQ(get_button_control(d, 1)->style, uint32(_button_label_beside));
    std::vector<int16> values;
    const point2d p = item_center(d, 1);
    // Each hit is reported at the event after it, which the dialog takes for that.
    for (int i = 0; i < 3; ++i) {
        click_item(d, 1);
        // This event takes up the report of the hit; without it the next click would be spent on
        // the report.
        idle_events(1);
        values.push_back(get_checkbox_value(d, 1));
    }
    // Press and release are sent by hand with shift held in both; the second action lacks the
    // button, which makes it the release.
    send(pointer_action(p.x, p.y, {_function_primary_button, _function_primary_button_pressed, _function_shift_modifier}));
    send(pointer_action(p.x, p.y, {_function_shift_modifier}));
    idle_events(1);
    values.push_back(get_checkbox_value(d, 1));
    EXPECT_EQ(values, (std::vector<int16>{1, 0, 1, 0}));
    // The shift click above went from 1 to 0 and needed no wrap, so the value is put back to 0 to
    // test the step below the first view.
    set_checkbox_value(d, 1, 0);
    send(pointer_action(p.x, p.y, {_function_primary_button, _function_primary_button_pressed, _function_shift_modifier}));
    send(pointer_action(p.x, p.y, {_function_shift_modifier}));
    EXPECT_EQ(get_checkbox_value(d, 1), 1);   // stepping back from 0 gives the last view
}

TEST_F(DialogTest, ARadioButtonOnlyTurnsItselfOn)
{
    built_dialog group;
    group.rect = {0, 0, 200, 300};
    group.items = {{radio_control_type, 1, {10, 10, 26, 100}, "A"},
                   {radio_control_type, 2, {30, 10, 46, 100}, "B"},
                   {radio_control_type, 3, {50, 10, 66, 100}, "C"}};
    add_dialog(four_cc("radi"), group);
    dialog *d = new_dialog(four_cc("radi"), nullptr, nullptr, int16(NONE), 0);
    click_item(d, 2);
    idle_events(1);
    EXPECT_EQ(get_radio_value(d, 2), 1);
    // A check box would go back to 0 on this second click; a radio button stays at 1.
    click_item(d, 2);
    EXPECT_EQ(get_radio_value(d, 2), 1);
    // Items 1 to 3 form the group and item 3 is chosen; this call also clears item 2, which the
    // clicks had turned on.
    set_radio_group(d, 1, 3, 3);
    EXPECT_EQ(get_radio_value(d, 1), 0);
    EXPECT_EQ(get_radio_value(d, 2), 0);
    EXPECT_EQ(get_radio_value(d, 3), 1);
}

TEST_F(DialogTest, ButtonValuesAreHeldToTheViews)
{
    dialog *d = open_single(checkbox_control_type, {100, 100, 116, 300}, "Sound");
    // A check box has two views, so its values run from 0 to 1: 5 is held to 1 and -3 to 0.
    set_button_value(d, 1, 5);
    EXPECT_EQ(get_button_value(d, 1), 1);
    set_button_value(d, 1, -3);
    EXPECT_EQ(get_button_value(d, 1), 0);
    set_checkbox_value(d, 1, 7);
    EXPECT_EQ(get_checkbox_value(d, 1), 1);
    // Both results equal (256 - first argument) * 256: 1 * 256 = 256 and 129 * 256 = 33024.
    EXPECT_EQ(control_translucency(255, 0), 256);
    EXPECT_EQ(control_translucency(127, 0), 33024);
    // Labels are cut to 127 characters.
    const std::string long_label(300, 'x');
    set_button_label(d, 1, long_label.c_str());
    // The getter is not told the buffer's size, so the buffer must have room for the longest
    // label, 127 characters and the NUL.
    char label[300];
    get_button_label(d, 1, label);
    EXPECT_EQ(std::string(label), std::string(127, 'x'));
}

TEST_F(DialogTest, ADisabledCheckBoxShowsItsFirstViewHalfTransparent)
{
    dialog *d = open_single(checkbox_control_type, {100, 100, 116, 300}, "");
    screen_rectangle r;
    get_dialog_item_rect(d, 1, &r);
    // Redraws the dialog and copies the item's rectangle row by row, right and bottom edges
    // excluded, so that two states compare as plain vectors.
    auto capture = [&] {
        redraw_dialog(d);
        draw();
        std::vector<uint32> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(pixel(x, y));
        return pixels;
    };
    const std::vector<uint32> enabled_off = capture();
    set_checkbox_value(d, 1, 1);
    const std::vector<uint32> enabled_on = capture();
    // The two views must differ while enabled, or the equality of the disabled captures below
    // would prove nothing.
    EXPECT_NE(enabled_on, enabled_off);
    enable_dialog_item(d, 1, 0);
    const std::vector<uint32> disabled_on = capture();
    set_checkbox_value(d, 1, 0);
    const std::vector<uint32> disabled_off = capture();
    EXPECT_EQ(disabled_on, disabled_off);
    EXPECT_NE(disabled_off, enabled_off);
}
