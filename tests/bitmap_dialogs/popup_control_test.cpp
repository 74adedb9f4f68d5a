// Popup menus: the open column kept inside the dialog, scrolling at its ends while
// the button is held, releasing inside and outside, the selection setter and the
// item array's growth.
#include "dialog_fixture.h"

#include "bitmap_dialogs/popup_control.h"
#include "graphics/bitmap_text.h"

using namespace dialog_test;

class Popup : public DialogTest {
protected:
    dialog *d = nullptr;
    int16 h = 0;

    // A popup whose closed box has room for 5 items above and 3 below in its dialog.
    void open(int32 items)
    {
        h = get_font_line_height(get_interface_font(0));
        ASSERT_GT(h, 0);
        const int16 top = int16(5 * h);
        built_dialog popup;
        popup.rect = {0, 0, int16(top + h + 2 + 3 * h + 1), 300};
        popup.items = {{popup_control_type, 1, {top, 10, int16(top + 40), 200}, ""}};
        add_dialog(four_cc("popu"), popup);
        d = new_dialog(four_cc("popu"), nullptr, nullptr, int16(NONE), 0);
        for (int32 i = 0; i < items; ++i)
            add_popup_string(d, 1, ("item " + std::to_string(i)).c_str());
    }

    point2d row_point(int32 row_in_column)
    {
        screen_rectangle r;
        get_dialog_item_rect(d, 1, &r);
        return screen_point(d, 50, int16(r.top + row_in_column * h + h / 2));
    }
};

TEST_F(Popup, OpeningShowsTheItemsAroundTheSelectionThatFitTheDialog)
{
    open(20);
    set_popup_selection(d, 1, 10);
    screen_rectangle closed;
    get_dialog_item_rect(d, 1, &closed);
    EXPECT_EQ(rectangle_height(&closed), h + 2);
    const point2d p = item_center(d, 1);
    hold_at(p.x, p.y);
    press_at(p.x, p.y);
    popup_control *popup = get_popup_control(d, 1);
    EXPECT_EQ(popup->is_open, 1);
    // The press rests on the selection's row, which is no end row: nothing scrolls.
    EXPECT_EQ(popup->first_shown, 5);
    EXPECT_EQ(popup->last_shown, 13);
    EXPECT_EQ(popup->selection, 10);
}

TEST_F(Popup, HoldingOnTheTopRowScrollsOneItemPerEventDownToTheFirst)
{
    open(20);
    set_popup_selection(d, 1, 10);
    press_at(item_center(d, 1).x, item_center(d, 1).y);
    popup_control *popup = get_popup_control(d, 1);
    std::vector<int32> firsts;
    for (int i = 0; i < 7; ++i) {
        const point2d top = row_point(0);
        hold_at(top.x, top.y);
        firsts.push_back(popup->first_shown);
    }
    EXPECT_EQ(firsts, (std::vector<int32>{4, 3, 2, 1, 0, 0, 0}));
    EXPECT_EQ(popup->selection, 0);
    // Released inside: the highlighted item is kept and the popup is hit.
    hold_at(row_point(2).x, row_point(2).y);
    release_at(row_point(2).x, row_point(2).y);
    EXPECT_EQ(popup->is_open, 0);
    EXPECT_EQ(get_popup_selection(d, 1), 2);
    EXPECT_EQ(d->flash_item, 1);
}

TEST_F(Popup, ReleasingOutsideRestoresTheSelectionAndStillHits)
{
    open(20);
    set_popup_selection(d, 1, 10);
    press_at(item_center(d, 1).x, item_center(d, 1).y);
    hold_at(row_point(1).x, row_point(1).y);
    EXPECT_NE(get_popup_selection(d, 1), 10);
    hold_at(0, 0);
    EXPECT_EQ(get_popup_selection(d, 1), NONE);   // nothing highlighted off the column
    release_at(0, 0);
    EXPECT_EQ(get_popup_selection(d, 1), 10);
    EXPECT_EQ(d->flash_item, 1);
    screen_rectangle closed;
    get_dialog_item_rect(d, 1, &closed);
    EXPECT_EQ(rectangle_height(&closed), h + 2);
}

TEST_F(Popup, TheSelectionSetterIgnoresItemsThatDoNotExist)
{
    open(3);
    set_popup_selection(d, 1, 1);
    set_popup_selection(d, 1, 7);
    EXPECT_EQ(get_popup_selection(d, 1), 1);
    delete_all_popup_items(d, 1);
    set_popup_selection(d, 1, 7);
    EXPECT_EQ(get_popup_selection(d, 1), NONE);
    // A click on an empty popup does nothing.
    click_item(d, 1);
    EXPECT_EQ(d->flash_item, NONE);
}

TEST_F(Popup, TheItemArrayGrowsFiveAtATime)
{
    open(5);
    popup_control *popup = get_popup_control(d, 1);
    EXPECT_EQ(popup->items_allocated, 5);
    EXPECT_EQ(add_popup_string(d, 1, "six"), 5);
    EXPECT_EQ(popup->items_allocated, 10);
    EXPECT_EQ(count_popup_items(d, 1), 6);
    char text[8];
    int16 size = int16(sizeof text);
    get_popup_item_data(d, 1, 5, text, &size);
    EXPECT_EQ(size, 4);
    EXPECT_STREQ(text, "six");
    add_string_list("po#1", {"a", "b", "c"});
    delete_all_popup_items(d, 1);
    fill_popup_from_string_list_masked(d, 1, four_cc("po#1"), 0x5);
    EXPECT_EQ(count_popup_items(d, 1), 3);
    EXPECT_EQ(get_popup_item(d, 1, 1)->flags & _popup_item_disabled, _popup_item_disabled);
    EXPECT_EQ(get_popup_selection(d, 1), 0);
}
