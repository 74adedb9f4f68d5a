// The list control and the string list: hits only on a change of selection,
// double-clicks, the navigation keys, type-ahead, focus, sorting, filling from string
// lists and the lookups by id.
#include "dialog_fixture.h"

#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/string_list_control.h"

#include <chrono>
#include <thread>

using namespace dialog_test;

namespace {

// Given to the list by open() and used again by row_point() and click_row() to aim at row centres,
// so the drawn rows and the computed points must agree. The expected scroll positions rest on it
// too: the list is 100 pixels tall with 2-pixel margins, which leaves a 96-pixel view of 8 rows.
constexpr int16 row_height = 12;

} // namespace

class ListControl : public DialogTest {
protected:
    dialog *d = nullptr;

    // Builds a dialog with the list as item 1 and an OK button as item 2, the button being there
    // as a target for double-clicks. Rows are the one-letter texts "a", "b", "c" and so on, so a
    // count above 26 would run past the letters.
    void open(int16 rows, uint16 options = 0)
    {
        built_dialog list;
        list.rect = {0, 0, 300, 400};
        list.items = {{list_control_type, 1, {10, 10, 110, 210}, "", options},
                      {button_control_type, 2, {200, 10, 224, 90}, "OK"}};
        add_dialog(four_cc("lst1"), list);
        d = new_dialog(four_cc("lst1"), nullptr, nullptr, int16(NONE), 0);
        set_list_row_height(d, 1, row_height);
        for (int16 i = 0; i < rows; ++i) {
            const char text[2] = {char('a' + i), 0};
            add_list_string_row(d, 1, text, 1);
        }
    }

    // Centre of a row in screen coordinates, for events that go through the whole dialog system.
    // The row is counted from the top of an unscrolled list: row 2 lies at 10 + 2 + 24 + 6 = 42
    // within the dialog.
    point2d row_point(int16 row)
    {
        return screen_point(d, 30, int16(10 + 2 + row * row_height + row_height / 2));
    }

    // A press and release on a row, straight to the list's procedure in dialog
    // coordinates, as the dialog hands them on; the press's answer.
    int32 click_row(int16 row, bool double_click = false)
    {
        const int16 x = 30, y = int16(10 + 2 + row * row_height + row_height / 2);
        input_action press = pointer_action(x, y, {_function_primary_button, _function_primary_button_pressed});
        if (double_click)
            set_input_action_bit(&press, _function_primary_double_click);
        dialog_item_action_parameters parameters = {&press};
        const int32 result = int32(send_dialog_item_message(d, get_dialog_item(d, 1), _item_click, &parameters));
        // The release carries no button flags and ends the press, so that the next click_row()
        // starts afresh. Its answer is dropped.
        input_action release = pointer_action(x, y, {});
        parameters.action = &release;
        send_dialog_item_message(d, get_dialog_item(d, 1), _item_click, &parameters);
        return result;
    }

    // Hands the key straight to the list's key handler, so the list needs no focus here. The
    // answer is 1 when the list used the key and 0 when it did not.
    int32 key(int16 code, int16 character = int16(NONE))
    {
        const input_action action = key_action(code, character);
        return list_control_handle_key(d, 1, &action);
    }
};

TEST_F(ListControl, AClickHitsTheListOnlyWhenTheSelectionChanges)
{
    open(5);
    EXPECT_EQ(click_row(2), 1);
    EXPECT_EQ(get_selected_list_row(d, 1), 2);
    // Row 2 is already selected, so this press changes nothing and reports no hit.
    EXPECT_EQ(click_row(2), 0);
    EXPECT_EQ(click_row(3), 1);
}

TEST_F(ListControl, ADoubleClickOnTheSameRowHitsTheDoubleClickItem)
{
    open(5);
    set_list_double_click_item(d, 1, 2);
    click_row(1);
    click_row(1, true);
    EXPECT_EQ(d->flash_item, 2);
    idle_events(10);
    // Cleared by hand so that the last check can see only a flash caused by the click on row 3,
    // not what is left of the first double-click.
    d->flash_item = int16(NONE);
    click_row(3, true);   // its first click was on row 1
    EXPECT_EQ(d->flash_item, NONE);
}

TEST_F(ListControl, ADoubleClickWhoseHitClosesTheDialogLeavesItUntouched)
{
    open(5);
    set_list_double_click_item(d, 1, 2);
    // A lambda that captures nothing can become a plain function pointer, so the dialog reaches
    // the filter through a static instead of a capture.
    static dialog *closing;
    closing = d;
    d->item_filter_proc = [](dialog *, int16 id) {
        if (id == 2)
            dispose_dialog(closing);
        return int32(1);
    };
    // Taken while the dialog still exists, because the last release comes after it is gone and
    // must not need d.
    const point2d p = row_point(1);
    press_at(p.x, p.y);
    idle_events(1);   // the selecting click's hit of the list
    release_at(p.x, p.y);
    // The double-click hits item 2, whose filter disposes of the dialog while this event is still
    // being handled. The list's code therefore has to finish without reading the dialog or the
    // item again, and d dangles from here on.
    send(pointer_action(p.x, p.y, {_function_primary_button, _function_primary_button_pressed,
                                   _function_primary_double_click}));
    EXPECT_EQ(get_frontmost_dialog(), nullptr);
    release_at(p.x, p.y);
}

TEST_F(ListControl, HomeAndEndStartInsideTheFirstAndLastRows)
{
    // As the keys have always worked: without a selection Home looks from row 1 on
    // and End from the row before the last.
    open(5);
    EXPECT_EQ(key(key_home), 1);
    EXPECT_EQ(get_selected_list_row(d, 1), 1);
    EXPECT_EQ(key(key_end), 1);
    EXPECT_EQ(get_selected_list_row(d, 1), 3);
    // From a selection the arrows reach the ends.
    select_list_row(d, 1, 1);
    EXPECT_EQ(key(key_up), 1);
    EXPECT_EQ(get_selected_list_row(d, 1), 0);
    EXPECT_EQ(key(key_up), 1);   // on the first selectable row: kept, still used
    EXPECT_EQ(get_selected_list_row(d, 1), 0);
    select_list_row(d, 1, 3);
    key(key_down);
    EXPECT_EQ(get_selected_list_row(d, 1), 4);
    // Rows that are not selectable are passed over.
    set_list_row_selectable(d, 1, 3, 0);
    // The selection is on row 4 and row 3 is now refused, so one press of the up arrow lands on
    // row 2.
    key(key_up);
    EXPECT_EQ(get_selected_list_row(d, 1), 2);
}

TEST_F(ListControl, PageKeysScrollAQuarterOfTheView)
{
    open(20);
    EXPECT_EQ(key(key_page_down), 1);
    // A quarter of the 96-pixel view is 24 pixels, which is two rows.
    EXPECT_EQ(list_scroll_position(get_list_control_model(d, 1)), 24);
    key(key_page_up);
    EXPECT_EQ(list_scroll_position(get_list_control_model(d, 1)), 0);
    // Selecting a row below the view scrolls to it.
    key(key_end);
    list_model *model = get_list_control_model(d, 1);
    // End picks row 18 of the 20, whose bottom edge is at 18 * 12 + 12 = 228. Scrolling just far
    // enough to show it puts the position at 228 - 96 = 132.
    EXPECT_EQ(list_scroll_position(model), 18 * row_height + row_height - 96);
}

TEST_F(ListControl, TypeAheadRestartsAfterTwoSeconds)
{
    built_dialog list;
    list.rect = {0, 0, 300, 400};
    list.items = {{list_control_type, 1, {10, 10, 110, 210}, ""}};
    add_dialog(four_cc("lst2"), list);
    d = new_dialog(four_cc("lst2"), nullptr, nullptr, int16(NONE), 0);
    for (const char *name : {"alpha", "bravo", "beta", "charlie"})
        add_list_string_row(d, 1, name, 1);
    EXPECT_EQ(key(key_letter, 'b'), 1);
    // "bravo" and "beta" both begin with b, and the first in row order is taken.
    EXPECT_EQ(get_selected_list_row(d, 1), 1);
    // The letter joins the one before it to make "be", compared without regard to case, which
    // moves the selection from "bravo" to "beta".
    EXPECT_EQ(key(key_letter, 'E'), 1);
    EXPECT_EQ(get_selected_list_row(d, 1), 2);
    EXPECT_EQ(key(key_letter, 'x'), 0);   // "bex" matches nothing
    EXPECT_EQ(get_selected_list_row(d, 1), 2);
    // A real wait just over the two seconds. Without it the c would be added to the letters
    // already typed and match no row, instead of starting a new search that finds "charlie".
    std::this_thread::sleep_for(std::chrono::milliseconds(2050));
    EXPECT_EQ(key(key_letter, 'c'), 1);
    EXPECT_EQ(get_selected_list_row(d, 1), 3);
}

TEST_F(ListControl, AListTakesNoFocusUntilItsFlagIsSet)
{
    open(5);
    // Starts from no focus at all, so that the check after the click shows what the list itself
    // did.
    set_dialog_focus_item(d, NONE);
    click_item(d, 1);
    EXPECT_EQ(get_dialog_focus_item(d), NONE);
    set_list_flags(d, 1, _list_focusable, 1);
    const point2d p = row_point(1);
    press_at(p.x, p.y);
    release_at(p.x, p.y);
    EXPECT_EQ(get_dialog_focus_item(d), 1);
}

class StringList : public DialogTest {
protected:
    dialog *d = nullptr;

    void SetUp() override
    {
        // The override replaces the base fixture's set-up, so that has to be called first, before
        // a dialog is added and opened.
        DialogTest::SetUp();
        built_dialog list;
        list.rect = {0, 0, 300, 400};
        list.items = {{string_list_control_type, 1, {10, 10, 110, 210}, ""}};
        add_dialog(four_cc("slst"), list);
        d = new_dialog(four_cc("slst"), nullptr, nullptr, int16(NONE), 0);
    }

    // The row texts in their present order. The cast holds only for a string list, whose row data
    // is a string_list_row; the texts are copied out, so the result stays valid when rows are
    // changed later.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        list_model *model = get_list_control_model(d, 1);
        for (int16 row = 0; row < model->row_count; ++row)
            out.push_back(static_cast<const string_list_row *>(model->rows[row].data)->text);
        return out;
    }
};

TEST_F(StringList, RowsAreSortedWithoutRegardToCaseUnlessTurnedOff)
{
    for (const char *t : {"cherry", "apple", "Banana"})
        add_string_list_row(d, 1, t, 0, 1);
    // A plain byte comparison would put "Banana" first, since capitals come before small letters.
    EXPECT_EQ(texts(), (std::vector<std::string>{"apple", "Banana", "cherry"}));
    set_string_list_sorted(d, 1, 0);
    add_string_list_row(d, 1, "Aardvark", 0, 1);
    // With sorting off a new row goes to the end, although "Aardvark" would sort first.
    EXPECT_EQ(texts().back(), "Aardvark");
    // The test sets none of these flags, so they come with the string list type. Comparing with
    // the whole mask requires the three bits together.
    EXPECT_EQ(test_list_flags(d, 1, _list_framed | _list_draws_track | _list_keeps_selection),
              _list_framed | _list_draws_track | _list_keeps_selection);
}

TEST_F(StringList, FillingFromAStringListFollowsTheMask)
{
    add_string_list("ch#1", {"zero", "one", "two", "three"});
    // Keeps the rows in the order of the string list, so that row numbers and string numbers are
    // the same below.
    set_string_list_sorted(d, 1, 0);
    // Mask 5 is binary 101, which picks strings 0 and 2. With a last argument of 0 the others are
    // left out; with 1, as in the second filling, they are added as rows that cannot be selected.
    fill_string_list_from_strings(d, 1, four_cc("ch#1"), 5, 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"zero", "two"}));
    delete_all_list_rows(d, 1);
    fill_string_list_from_strings(d, 1, four_cc("ch#1"), 5, 1);
    ASSERT_EQ(texts().size(), 4u);
    EXPECT_EQ(list_row_selectable(d, 1, 0), 1);
    EXPECT_EQ(list_row_selectable(d, 1, 1), 0);
    EXPECT_EQ(list_row_selectable(d, 1, 2), 1);
    EXPECT_EQ(select_string_list_id(d, 1, 1), 0);   // not selectable
    EXPECT_EQ(select_string_list_id(d, 1, 2), 1);
    EXPECT_EQ(get_selected_string_list_id(d, 1), 2);
    set_string_list_row_text(d, 1, 3, "drei");
    EXPECT_EQ(texts()[3], "drei");
    delete_string_list_id(d, 1, 0);
    EXPECT_EQ(texts().front(), "one");
}

TEST_F(StringList, NextSelectedTextMovesTheIndexPastTheRow)
{
    set_string_list_sorted(d, 1, 0);
    for (int32 i = 0; i < 5; ++i)
        add_string_list_row(d, 1, ("row " + std::to_string(i)).c_str(), i, 1);
    select_list_row(d, 1, 3);
    char text[string_list_text_size];
    int16 index = 0;
    // The search starts at the index passed in and leaves it one past the row found, here 3 + 1 =
    // 4. Calling again with the same index thus walks through the selected rows until the answer
    // is 0.
    EXPECT_EQ(next_selected_string_list_text(d, 1, text, &index), 1);
    EXPECT_STREQ(text, "row 3");
    EXPECT_EQ(index, 4);
    EXPECT_EQ(next_selected_string_list_text(d, 1, text, &index), 0);
}

TEST_F(StringList, TypeAheadMatchesTheRowsTexts)
{
    for (const char *t : {"apple", "Banana", "cherry"})
        add_string_list_row(d, 1, t, 0, 1);
    // This key goes through the dialog, not straight to the list, so the list must hold the focus
    // to receive it.
    set_dialog_focus_item(d, 1);
    EXPECT_EQ(send(key_action(key_letter, 'c')), 1);
    EXPECT_EQ(get_selected_list_row(d, 1), 2);
}
