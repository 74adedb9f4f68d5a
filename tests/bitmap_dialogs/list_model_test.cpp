// The list model on its own: growth and the row limit, sorted placement, selection,
// scrolling and the scroll bar's geometry, and clicks on rows.
#include "bitmap_dialogs/list_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace vask;

namespace {

struct model_deleter {
    void operator()(list_model *m) const { dispose_list(m); }
};
using model_pointer = std::unique_ptr<list_model, model_deleter>;

// A list of rows 10 pixels tall with a 100-pixel view (margins 2 above and below).
model_pointer make_list(uint16 flags = 0, int16 height = 104)
{
    const screen_rectangle rect = {0, 0, height, 200};
    return model_pointer(new_list(&rect, flags));
}

int16 add(list_model *m, int32 value, int32 selectable = 1, int16 height = 10)
{
    return insert_list_row(&value, int16(sizeof value), m, height, selectable);
}

int32 row_value(const list_model *m, int16 row)
{
    int32 value = -1;
    list_model_get_row_data(m, row, &value, int16(sizeof value));
    return value;
}

int32 compare_values(const void *a, int16, const void *b, int16)
{
    int32 x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

TEST(list_model, GrowsTenRowsAtATimeKeepingOneSpare)
{
    model_pointer m = make_list();
    EXPECT_EQ(m->rows_allocated, 10);
    for (int32 i = 0; i < 9; ++i)
        add(m.get(), i);
    EXPECT_EQ(m->rows_allocated, 10);
    add(m.get(), 9);
    EXPECT_EQ(m->rows_allocated, 20);
    EXPECT_EQ(m->row_count, 10);
    EXPECT_EQ(row_value(m.get(), 9), 9);
}

TEST(list_model, TheRowLimitDropsTheOldestRows)
{
    model_pointer m = make_list();
    for (int32 i = 0; i < 100; ++i)
        add(m.get(), i);
    EXPECT_EQ(add(m.get(), 100), 99);   // the rows before it, after the oldest went
    EXPECT_EQ(m->row_count, 100);
    EXPECT_EQ(row_value(m.get(), 0), 1);
    EXPECT_EQ(row_value(m.get(), 99), 100);
    EXPECT_EQ(m->rows[99].top, 990);
    // A limit of 0 keeps only the newest row instead of looping.
    set_list_model_row_limit(m.get(), 0);
    add(m.get(), 7);
    EXPECT_EQ(m->row_count, 1);
}

TEST(list_model, ACompareProcedurePlacesARowBeforeItsEquals)
{
    model_pointer m = make_list(_list_scrolls_to_new_row);
    set_list_model_compare_proc(m.get(), compare_values);
    add(m.get(), 5);
    add(m.get(), 1);
    add(m.get(), 9);
    const int32 equal = 5;
    const int16 row = insert_list_row(&equal, 4, m.get(), 10, 0);
    EXPECT_EQ(row, 1);   // scrolls to (and answers) the first row equal to it
    EXPECT_EQ(list_model_row_selectable(m.get(), 1), 0);   // the new one went first
    EXPECT_EQ(list_model_row_selectable(m.get(), 2), 1);
    EXPECT_EQ(row_value(m.get(), 0), 1);
    EXPECT_EQ(row_value(m.get(), 3), 9);
}

TEST(list_model, RowsThatFitTheViewHaveNoThumbAndDoNotScroll)
{
    model_pointer m = make_list();
    for (int32 i = 0; i < 10; ++i)
        add(m.get(), i);   // exactly 100 pixels
    EXPECT_EQ(list_model_flags(m.get(), _list_scroll_bar_enabled), 0);
    screen_rectangle bar = {0, 184, 104, 200}, up, down, thumb;
    EXPECT_EQ(list_scroll_bar_rects(m.get(), &bar, &up, &down, &thumb), 0);
    EXPECT_EQ(up.bottom, 14);
    EXPECT_EQ(down.top, 90);
    scroll_list_by(m.get(), _list_part_page_down);
    EXPECT_EQ(list_scroll_position(m.get()), 0);
    EXPECT_EQ(list_scroll_part_state(m.get(), _list_part_up_arrow, 0), 2);
}

TEST(list_model, PageAndArrowStepsAreClampedToTheRows)
{
    model_pointer m = make_list();
    for (int32 i = 0; i < 30; ++i)
        add(m.get(), i);   // 300 pixels in a 100-pixel view
    EXPECT_NE(list_model_flags(m.get(), _list_scroll_bar_enabled), 0);
    scroll_list_by(m.get(), _list_part_page_down);
    EXPECT_EQ(list_scroll_position(m.get()), 25);
    EXPECT_EQ(m->first_visible_row, 2);
    EXPECT_EQ(m->first_row_offset, 5);
    scroll_list_by(m.get(), _list_part_down_arrow);
    EXPECT_EQ(list_scroll_position(m.get()), 29);
    for (int i = 0; i < 20; ++i)
        scroll_list_by(m.get(), _list_part_page_down);
    EXPECT_EQ(list_scroll_position(m.get()), 200);
    screen_rectangle bar = {0, 184, 104, 200}, thumb;
    ASSERT_EQ(list_scroll_bar_rects(m.get(), &bar, nullptr, nullptr, &thumb), 1);
    EXPECT_EQ(thumb.top, 14 + 62);   // at the end of its travel
    EXPECT_EQ(thumb.bottom, thumb.top + 14);
    // Deleting rows clamps the position; once they fit it returns to 0.
    for (int i = 0; i < 5; ++i)
        delete_list_row_at(0, m.get());
    EXPECT_EQ(list_scroll_position(m.get()), 150);
    delete_list_rows(16, 0, m.get());
    EXPECT_EQ(list_scroll_position(m.get()), 0);
    EXPECT_EQ(list_model_flags(m.get(), _list_scroll_bar_enabled), 0);
}

TEST(list_model, DraggingTheThumbMapsTheTrackOntoTheRows)
{
    model_pointer m = make_list();
    for (int32 i = 0; i < 30; ++i)
        add(m.get(), i);
    screen_rectangle bar = {0, 184, 104, 200};
    point2d at = {190, 21};
    drag_list_thumb(m.get(), &bar, &at);
    EXPECT_EQ(list_scroll_position(m.get()), 0);
    at.y = 200;
    drag_list_thumb(m.get(), &bar, &at);
    EXPECT_EQ(list_scroll_position(m.get()), 200);
    at.y = 52;   // the middle of the 62-pixel track
    drag_list_thumb(m.get(), &bar, &at);
    EXPECT_EQ(list_scroll_position(m.get()), 100);
    // A bar too short for its track: nothing to drag, and no division by zero.
    screen_rectangle stub = {0, 184, 40, 200};
    drag_list_thumb(m.get(), &stub, &at);
    EXPECT_EQ(list_scroll_position(m.get()), 100);
}

TEST(list_model, SelectionKeepsOneRowAndRefusesRowsThatAreNotSelectable)
{
    model_pointer m = make_list();
    add(m.get(), 0);
    add(m.get(), 1, 0);
    add(m.get(), 2);
    EXPECT_NE(list_select_row(1, 0, m.get()), 0);
    EXPECT_NE(list_select_row(1, 2, m.get()), 0);
    int16 row = 0;
    EXPECT_EQ(list_model_next_selected(1, &row, m.get()), 1);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(list_select_row(1, 1, m.get()), 0);   // not selectable: the selection is cleared
    row = 0;
    EXPECT_EQ(list_model_next_selected(1, &row, m.get()), 0);
    EXPECT_EQ(row, 3);

    set_list_model_flags(m.get(), _list_keeps_selection, 1);
    list_select_row(1, 0, m.get());
    EXPECT_EQ(list_select_row(1, 1, m.get()), 0);   // ... unless flag 8 keeps it
    EXPECT_EQ(list_model_next_selected(0, &(row = 0), m.get()), 1);
    set_list_model_flags(m.get(), _list_all_selectable, 1);
    EXPECT_EQ(list_select_row(1, 1, m.get()), 1);
    EXPECT_EQ(list_select_row(1, 7, m.get()), 0);   // no such row
}

TEST(list_model, ClicksSelectRowsAndDoubleClicksOnlyOnTheSameRow)
{
    model_pointer m = make_list();
    for (int32 i = 0; i < 5; ++i)
        add(m.get(), i);
    point2d on_row_1 = {20, 2 + 15};
    EXPECT_EQ(list_click(m.get(), &on_row_1, 0, 0), 0);
    EXPECT_EQ(m->tracked_part, _list_part_selecting);
    list_model_clear_anchor(m.get());
    EXPECT_EQ(list_click(m.get(), &on_row_1, _list_modifier_option, 1), 1);
    EXPECT_NE(list_model_flags(m.get(), _list_extended_click), 0);
    list_model_clear_anchor(m.get());
    point2d on_row_3 = {20, 2 + 35};
    EXPECT_EQ(list_click(m.get(), &on_row_3, 0, 1), 0);   // its first click was on another row
    int16 row = 0;
    list_model_next_selected(1, &row, m.get());
    EXPECT_EQ(row, 3);
    // The scroll-bar column is not a row; below the rows nothing is hit.
    list_model_clear_anchor(m.get());
    point2d in_bar = {190, 17}, below = {20, 90};
    list_click(m.get(), &in_bar, 0, 0);
    EXPECT_EQ(m->last_clicked_row, NONE);
    list_click(m.get(), &below, 0, 0);
    row = 0;
    EXPECT_EQ(list_model_next_selected(1, &row, m.get()), 0);
}

// A list that moves its rows between two clicks (a game list re-sorted as round trips
// come in, a game found or gone): the second click is a double click only on the row
// the first one hit, wherever that row now stands, never on the row that moved into
// its place.
TEST(list_model, ADoubleClickIsOnTheRowFirstClickedWhereverTheListMovedIt)
{
    const auto row_at = [](int16 row) { return point2d{20, int16(2 + 10 * row + 5)}; };
    const struct {
        const char *name;
        void (*move)(list_model *m);
        int16 second_click;   // the row clicked again
        int32 second_value;   // the value of the row there
        int32 double_click;
    } cases[] = {
        {"nothing moved", [](list_model *) {}, 1, 20, 1},
        {"a row put in before it, clicked where it was", [](list_model *m) { add(m, 5); }, 1, 10, 0},
        {"a row put in before it, clicked where it is", [](list_model *m) { add(m, 5); }, 2, 20, 1},
        {"a row put in after it", [](list_model *m) { add(m, 35); }, 1, 20, 1},
        {"a row taken out before it, clicked where it was", [](list_model *m) { delete_list_row_at(0, m); }, 1,
         30, 0},
        {"a row taken out before it, clicked where it is", [](list_model *m) { delete_list_row_at(0, m); }, 0, 20,
         1},
        {"the row itself taken out", [](list_model *m) { delete_list_row_at(1, m); }, 1, 30, 0},
        {"a sort, clicked where it was",
         [](list_model *m) {
             const int32 value = 25;
             list_model_set_row_data(m, 0, &value);
             sort_list_model(m);
         },
         1, 25, 0},
        {"a sort, clicked where it is",
         [](list_model *m) {
             const int32 value = 25;
             list_model_set_row_data(m, 0, &value);
             sort_list_model(m);
         },
         0, 20, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model_pointer m = make_list();
        set_list_model_compare_proc(m.get(), compare_values);
        for (int32 value : {10, 20, 30, 40, 50})
            add(m.get(), value);
        point2d first = row_at(1);
        EXPECT_EQ(list_click(m.get(), &first, 0, 0), 0);
        list_model_clear_anchor(m.get());
        c.move(m.get());
        ASSERT_EQ(row_value(m.get(), c.second_click), c.second_value);
        point2d second = row_at(c.second_click);
        EXPECT_EQ(list_click(m.get(), &second, 0, 1), c.double_click);
        int16 row = 0;
        ASSERT_EQ(list_model_next_selected(1, &row, m.get()), 1);
        EXPECT_EQ(row_value(m.get(), row), c.second_value) << "the row clicked is selected";
    }
}

TEST(list_model, FindingARowWithoutAMatchComparesNoMoreThanTheKey)
{
    model_pointer m = make_list();
    const char *texts[] = {"alpha", "beta"};
    for (const char *t : texts)
        insert_list_row(t, int16(std::strlen(t) + 1), m.get(), 10, 1);
    int16 row = NONE;
    EXPECT_EQ(find_list_row("beta", 5, nullptr, &row, m.get()), 1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(find_list_row("be", 2, nullptr, &row, m.get()), 0);   // a key shorter than the row
}
