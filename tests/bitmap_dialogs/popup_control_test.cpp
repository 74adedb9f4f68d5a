// Popup menus: the open column kept inside the dialog and drawn over the items it
// reaches, scrolling at its ends while the button is held, releasing inside, outside
// and over a disabled item, the selection setter and the item array's growth.
#include "dialog_fixture.h"

#include "bitmap_dialogs/popup_control.h"
#include "graphics/bitmap_text.h"

using namespace dialog_test;

namespace {

// An item that paints its rectangle one colour: a field the open column reaches over.
constexpr tag painted_block_type = four_cc("pblk");
const rgb_color painted_block_color = {65535, 0, 0, 0};

dialog_message_result painted_block_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    if (message != _item_draw)
        return default_dialog_item_proc(message, d, item_id, parameters);
    screen_rectangle r;
    get_dialog_item_rect(d, item_id, &r);
    draw_rectangle(static_cast<dialog_item_draw_parameters *>(parameters)->port, &painted_block_color, &r, nullptr, 0,
                   nullptr);
    return 0;
}

} // namespace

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

// A disabled item is drawn greyed and cannot be taken: the pointer over it highlights
// nothing, and a release over it keeps the selection from before the popup opened (and
// still reports the hit, as a release outside does).
TEST_F(Popup, AReleaseOverADisabledItemKeepsTheSelection)
{
    open(20);
    for (const int32 n : {8, 12})
        enable_popup_item(d, 1, n, 0);
    set_popup_selection(d, 1, 10);
    press_at(item_center(d, 1).x, item_center(d, 1).y);
    popup_control *popup = get_popup_control(d, 1);
    ASSERT_EQ(popup->first_shown, 5);
    const point2d enabled = row_point(9 - 5), disabled = row_point(8 - 5);
    hold_at(enabled.x, enabled.y);
    EXPECT_EQ(get_popup_selection(d, 1), 9);
    hold_at(disabled.x, disabled.y);
    EXPECT_EQ(get_popup_selection(d, 1), NONE) << "a disabled item is highlighted";
    release_at(disabled.x, disabled.y);
    EXPECT_EQ(popup->is_open, 0);
    EXPECT_EQ(get_popup_selection(d, 1), 10) << "the disabled item was taken";
    EXPECT_EQ(d->flash_item, 1);
    // An enabled item is still taken (once the hit is reported).
    idle_events(1);
    press_at(item_center(d, 1).x, item_center(d, 1).y);
    hold_at(enabled.x, enabled.y);
    release_at(enabled.x, enabled.y);
    EXPECT_EQ(get_popup_selection(d, 1), 9);
}

// The column opens upward over a field defined before the popup, which the dialog's
// drawing order would put over it: the column is drawn whole and opaque over the field,
// also when the field is drawn again while it is open (a caret's blink), and the field
// shows again once the popup closes.
TEST_F(Popup, TheOpenColumnIsDrawnOverTheItemsItReaches)
{
    register_dialog_item_type(painted_block_type, painted_block_proc);
    h = get_font_line_height(get_interface_font(0));
    ASSERT_GT(h, 0);
    const int16 top = int16(6 * h);
    built_dialog reaching;
    reaching.rect = {0, 0, int16(top + 4 * h), 300};
    reaching.items = {{painted_block_type, 2, {0, 10, top, 250}, ""},
                      {popup_control_type, 1, {top, 10, int16(top + 20), 200}, ""}};
    add_dialog(four_cc("popf"), reaching);
    d = new_dialog(four_cc("popf"), nullptr, nullptr, int16(NONE), 0);
    ASSERT_NE(d, nullptr);
    for (int32 i = 0; i < 8; ++i)
        add_popup_string(d, 1, "");
    set_popup_selection(d, 1, 6);
    draw();
    // The port holds the dialogs at their interface coordinates.
    const auto drawn_at = [&](int16 x, int16 y) { return pixel(d->rect.left + x, d->rect.top + y); };
    const uint32 painted = drawn_at(100, int16(h));
    uint32 white = 0;
    press_at(item_center(d, 1).x, item_center(d, 1).y);
    popup_control *popup = get_popup_control(d, 1);
    ASSERT_EQ(popup->first_shown, 0) << "the column reaches the dialog's top";
    screen_rectangle column;
    get_dialog_item_rect(d, 1, &column);
    ASSERT_LT(column.top, top);
    // Every row's background, from the first item's on, right of the (empty) texts.
    const auto column_is_white = [&](const char *when) {
        white = drawn_at(int16(column.left + 4), int16(column.top + 1));
        EXPECT_NE(white, painted) << when;
        for (int16 y = column.top; y < top; ++y)
            for (const int16 x : {int16(column.left + 4), int16(column.left + 60), int16(column.right - 40)}) {
                if (drawn_at(x, y) != white) {
                    ADD_FAILURE() << when << ": the field shows through the column at (" << x << ", " << y << ")";
                    return;
                }
            }
    };
    draw();
    column_is_white("opened");
    redraw_dialog_item(d, 2);
    draw();
    column_is_white("the field drawn again");
    release_at(0, 0);
    draw();
    EXPECT_EQ(drawn_at(int16(column.left + 60), int16(column.top + 1)), painted)
        << "the field is not drawn again where the column was";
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
