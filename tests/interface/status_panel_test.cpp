// The 'STAT' status panel in a dialog drawn off-screen: its defaults, its setters and
// the right-to-left drawing of the name, description, icons and pips.
#include "interface/status_bar.h"

#include "bitmap_dialogs/dialog_fixture.h"
#include "interface/game_item_types.h"

#include <string>
#include <vector>

using namespace dialog_test;

class StatusPanel : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(register_dialog_item_type(status_panel_control_type, status_panel_control_proc), 1);
    }
    std::vector<uint32> snapshot;
    void take_snapshot()
    {
        snapshot.clear();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                snapshot.push_back(pixel(x, y));
    }
    // Whether a drawing changed any pixel of a rectangle since the snapshot.
    bool changed(screen_rectangle r)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pixel(x, y) != snapshot[size_t(y) * 640 + size_t(x)])
                    return true;
        return false;
    }
    dialog *open_panel() { return open_single(status_panel_control_type, box(30, 120, 60, 520)); }
    screen_rectangle panel_rect(dialog *d)
    {
        screen_rectangle r;
        get_dialog_item_rect(d, 1, &r);
        offset_rectangle(&r, d->rect.left, d->rect.top);
        return r;
    }
};

TEST_F(StatusPanel, TextsAreDrawnFromTheLeft)
{
    dialog *d = open_panel();
    ASSERT_NE(d, nullptr);
    draw();
    take_snapshot();   // the empty panel: no name, no icons, no pips

    set_status_panel_name(d, 1, "Bowman");
    set_status_panel_description(d, 1, "(Bowman) Ada");
    draw();
    const screen_rectangle r = panel_rect(d);
    screen_rectangle left = r, right = r;
    left.right = int16(r.left + 150);
    right.left = int16(r.right - 100);
    EXPECT_TRUE(changed(left));
    EXPECT_FALSE(changed(right));
    // The name starts at the item's left end and the texts keep to its top half
    // (wherever the item stands in its dialog).
    screen_rectangle start = r, lower = r;
    start.right = int16(r.left + 20);
    lower.top = int16(r.top + 22);
    EXPECT_TRUE(changed(start));
    EXPECT_FALSE(changed(lower));
}

TEST_F(StatusPanel, LongTextsAreCutToTheirFields)
{
    dialog *d = open_panel();
    ASSERT_NE(d, nullptr);
    const std::string long_text(600, 'n');
    set_status_panel_name(d, 1, long_text.c_str());
    set_status_panel_description(d, 1, long_text.c_str());
    const char *data = static_cast<const char *>(get_dialog_item_data(d, 1));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data).size(), 255u);          // the name field
    EXPECT_EQ(std::string(data + 256).size(), 255u);    // the description field
    set_status_panel_name(d, 1, nullptr);               // none clears
    EXPECT_STREQ(data, "");
}

TEST_F(StatusPanel, IconsAreDrawnFromTheRightEdge)
{
    dialog *d = open_panel();
    ASSERT_NE(d, nullptr);
    const int16 collection = interface_collection_index();
    ASSERT_NE(collection, NONE);
    draw();
    take_snapshot();
    set_status_panel_icon_1(d, 1, 7, collection, 0, 0);
    draw();
    const screen_rectangle r = panel_rect(d);
    screen_rectangle right = r, left = r;
    right.left = int16(r.right - 120);
    left.right = int16(r.left + 150);
    EXPECT_TRUE(changed(right));
    EXPECT_FALSE(changed(left));
}
