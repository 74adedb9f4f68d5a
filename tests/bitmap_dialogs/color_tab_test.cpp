// The colour control's layout and picking, and the tab strip's clickable parts,
// labels and index checks.
#include "dialog_fixture.h"

#include "bitmap_dialogs/color_control.h"
#include "bitmap_dialogs/tabbed_button_control.h"

using namespace dialog_test;

TEST_F(DialogTest, TheColourControlIsLaidOutFromItsLargerSide)
{
    color_control c;
    const screen_rectangle r = {0, 0, 80, 103};
    layout_color_control(&c, &r);
    EXPECT_EQ(rectangle_width(&c.wheel_rect), 75);
    EXPECT_EQ(rectangle_height(&c.wheel_rect), 75);
    EXPECT_EQ(c.bar_rect.left, 78);
    EXPECT_EQ(rectangle_width(&c.bar_rect), 25);
    EXPECT_EQ(rectangle_height(&c.bar_rect), 75);
    EXPECT_EQ(c.swatch_rect.top, 78);
    EXPECT_EQ(rectangle_width(&c.swatch_rect), 103);
    EXPECT_EQ(rectangle_height(&c.swatch_rect), 25);
}

TEST_F(DialogTest, PickingTheWheelAndTheBarChangesTheColourWhileHeld)
{
    dialog *d = open_single(color_control_type, {0, 0, 80, 103});
    color_control *c = get_color_control(d, 1);
    uint16 hue = 1, saturation = 1;
    const point2d rim = {75, 37};   // d = R exactly
    EXPECT_EQ(pick_color_wheel(&c->wheel_rect, &rim, &hue, &saturation), 0);
    EXPECT_EQ(hue, 1);
    // Full brightness from the bottom of the bar, then a hue from the wheel.
    const point2d bright = screen_point(d, 90, 74);
    press_at(bright.x, bright.y);
    rgb_color color;
    get_color_control_value(d, 1, &color);
    rgb_color hsv;
    rgb_to_hsv(&color, &hsv);
    EXPECT_GT(hsv.blue, 64000);
    // Each pick is a hit, reported at the next event, which the dialog takes for that.
    const point2d east = screen_point(d, 70, 37);
    hold_at(east.x, east.y);
    hold_at(east.x, east.y);
    get_color_control_value(d, 1, &color);
    EXPECT_GT(color.red, color.blue);
    const rgb_color picked = color;
    const point2d swatch = screen_point(d, 50, 90);
    hold_at(swatch.x, swatch.y);
    hold_at(swatch.x, swatch.y);   // into the swatch: nothing changes, the press goes on
    get_color_control_value(d, 1, &color);
    EXPECT_EQ(color.red, picked.red);
    EXPECT_EQ(d->tracked_item, 1);
    draw();
    // The swatch shows the colour.
    EXPECT_EQ(pixel(50, 90), pixel_value_for_color(_pixel_format_1555, &color, 0));
}

class TabStrip : public DialogTest {
protected:
    dialog *d = nullptr;

    void SetUp() override
    {
        DialogTest::SetUp();
        d = open_single(tab_control_type, {100, 10, 120, 400});
        set_tab_count(d, 1, 3);
        set_tab_label(d, 1, 0, "General");
        set_tab_label(d, 1, 1, "Sound");
        set_tab_label(d, 1, 2, "Network");
    }
};

TEST_F(TabStrip, EachTabIsClickableWhereItIsNotCovered)
{
    tab_control *tabs = get_tab_control(d, 1);
    ASSERT_EQ(rectangle_width(&tabs->tab_rect), 80);
    set_current_tab(d, 1, 1);
    // Tab i spans 10 + 72 i to 90 + 72 i; the current tab lies over its neighbours.
    const struct {
        int16 x, tab;
    } cases[] = {{10, 0}, {81, 0}, {82, 1}, {161, 1}, {162, 2}, {233, 2}, {234, int16(NONE)}, {9, int16(NONE)}};
    for (auto c : cases)
        EXPECT_EQ(tab_at(tabs, c.x), c.tab) << c.x;
    click_item(d, 1);
    const point2d third = screen_point(d, 200, 110);
    press_at(third.x, third.y);
    release_at(third.x, third.y);
    EXPECT_EQ(get_current_tab(d, 1), 2);
    draw();
}

TEST_F(TabStrip, TabsWithoutALabelCannotBeChosen)
{
    set_tab_count(d, 1, 4);   // new records: no labels, none enabled
    set_tab_label(d, 1, 0, "First");
    const point2d second = screen_point(d, 100, 110);
    press_at(second.x, second.y);
    EXPECT_EQ(get_current_tab(d, 1), 0);
    set_tab_label(d, 1, 1, "");   // equal to the empty label: not enabled either
    EXPECT_EQ(get_tab_control(d, 1)->tabs[1].enabled, 0u);
    set_tab_mark(d, 1, 1, 1);
    EXPECT_EQ(tab_at(get_tab_control(d, 1), 100), 1);
}

TEST_F(TabStrip, IndicesOutsideTheStripAreRefused)
{
    set_current_tab(d, 1, 7);
    set_current_tab(d, 1, -1);
    EXPECT_EQ(get_current_tab(d, 1), 0);
    set_tab_label(d, 1, 3, "Past the end");
    set_tab_label(d, 1, -2, "Before the start");
    set_tab_mark(d, 1, 99, 1);
    // A label of exactly 32 characters fills the array with no NUL and draws whole.
    set_tab_label(d, 1, 2, "0123456789abcdef0123456789abcdefXYZ");
    EXPECT_EQ(std::string(get_tab_control(d, 1)->tabs[2].label, tab_label_size),
              "0123456789abcdef0123456789abcdef");
    set_current_tab(d, 1, 2);
    set_tab_count(d, 1, 1);
    EXPECT_EQ(get_current_tab(d, 1), 0);
    draw();
}
