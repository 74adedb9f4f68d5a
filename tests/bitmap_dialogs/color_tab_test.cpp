// The colour control's layout and picking, and the tab strip's clickable parts,
// labels and index checks.
#include "dialog_fixture.h"

#include "bitmap_dialogs/color_control.h"
#include "bitmap_dialogs/tabbed_button_control.h"
#include "graphics/bitmap_text.h"

#include <vector>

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

// Every label lies inside the part of its tab that shows, whichever tab is in front:
// labels wider than the art widen the tabs, up to the strip's end.
TEST_F(DialogTest, EveryTabsLabelFitsThePartOfItsTabThatShows)
{
    struct strip_case {
        screen_rectangle rect;
        std::vector<const char *> labels;
    };
    const strip_case cases[] = {
        {{100, 10, 120, 400}, {"General", "Sound", "Network"}},
        {{12, 272, 32, 624}, {"Room Games", "Games Found"}},
        {{84, 16, 104, 256}, {"Room", "Buddies", "Ranking"}},
    };
    for (const strip_case &c : cases) {
        dialog *d = open_single(tab_control_type, c.rect);
        ASSERT_NE(d, nullptr);
        const int16 count = int16(c.labels.size());
        set_tab_count(d, 1, count);
        for (int16 i = 0; i < count; ++i)
            set_tab_label(d, 1, i, c.labels[size_t(i)]);
        const tab_control *tabs = get_tab_control(d, 1);
        // The tab each label's first and last pixel lie over, every tab in front in turn.
        for (int16 current = 0; current < count; ++current) {
            set_current_tab(d, 1, current);
            int16 right_of_last = 0;
            for (int16 i = 0; i < count; ++i) {
                const int16 width = get_text_width(get_dialog_font(), _style_plain, c.labels[size_t(i)]);
                // The part of tab i that shows, from the tabs the strip answers for.
                int16 left = NONE, right = NONE;
                for (int16 x = int16(c.rect.left - 8); x < c.rect.right + 200; ++x)
                    if (tab_at(tabs, x) == i) {
                        left = left == NONE ? x : left;
                        right = int16(x + 1);
                    }
                ASSERT_NE(left, NONE) << c.labels[size_t(i)];
                right_of_last = max_of(right_of_last, right);
                // The label is centred on the whole tab, of which a tab behind shows all
                // but one overlap.
                const int16 covered = i == current ? int16(0) : tabs->overlap;
                EXPECT_LE(width + 2 * tabs->overlap, right - left + covered)
                    << c.labels[size_t(i)] << " with tab " << current << " in front";
            }
            EXPECT_LE(right_of_last, c.rect.right + 1) << c.labels[0];
        }
        draw();
        dispose_dialog(d);
    }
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
