// The keyboard dialog from the sample data: one label and key field per editable
// binding, the duplicate-key check that holds OK and the set list back, the defaults
// of a set, edge scrolling's boxes, and what OK and Cancel leave in the "input" record.
#include "menu_fixture.h"

#include "program/edit_keyboard_prefs.h"
#include "program/preferences_dialog.h"

using namespace menu_test;

namespace {

constexpr int16 right_handed_bindings = 28;

struct keyboard_dialog : menu_folder {
    void SetUp() override
    {
        menu_folder::SetUp();
        reset_edited_keyboard_set();
    }

    static dialog *front() { return get_frontmost_dialog(); }
    static int16 field(int16 k) { return int16(_keyboard_first_binding + 2 * k + 1); }
    static int16 label(int16 k) { return int16(_keyboard_first_binding + 2 * k); }

    // The player puts a key into binding k's field.
    static void bind(int16 k, int16 key_code)
    {
        set_dialog_focus_item(front(), field(k));
        key(key_code);
    }

    static input_definition stored_set(int16 n)
    {
        input_definition sets[number_of_input_sets];
        mouse_controls controls[number_of_input_sets];
        get_input_sets(sets, controls);
        return sets[n];
    }

    static mouse_controls stored_controls(int16 n)
    {
        input_definition sets[number_of_input_sets];
        mouse_controls controls[number_of_input_sets];
        get_input_sets(sets, controls);
        return controls[n];
    }
};

} // namespace

TEST_F(keyboard_dialog, ASharedKeyHoldsOKAndTheSetListUntilItIsRebound)
{
    then([] {
        dialog *d = front();
        // One label and one key field per editable binding of the active set.
        for (int16 k = 0; k < right_handed_bindings; ++k) {
            EXPECT_NE(get_dialog_item(d, label(k)), nullptr) << k;
            EXPECT_EQ(get_dialog_item(d, field(k))->procedure, find_dialog_item_type(four_cc("keyb"))) << k;
        }
        EXPECT_EQ(get_dialog_item(d, label(right_handed_bindings)), nullptr);
        EXPECT_EQ(static_text_of(d, label(0)), "Scroll Forward");
        EXPECT_EQ(edit_text_of(d, field(0)), "W");
        EXPECT_EQ(edit_text_of(d, field(2)), "Z");
        EXPECT_EQ(rows_of(d, _keyboard_set_list),
                  (std::vector<std::string>{"Right Handed", "Left Handed", "User 1", "User 2", "User 3"}));
        EXPECT_EQ(get_selected_string_list_id(d, _keyboard_set_list), 0);
        EXPECT_EQ(get_dialog_focus_item(d), field(0));
        EXPECT_EQ(static_text_of(d, _keyboard_message), "");
        EXPECT_TRUE(enabled(d, _keyboard_ok));
        // The second column starts where the first's rows run out.
        screen_rectangle first, fifteenth;
        get_dialog_item_rect(d, field(0), &first);
        get_dialog_item_rect(d, field(14), &fifteenth);
        EXPECT_EQ(fifteenth.top, first.top);
        EXPECT_GT(fifteenth.left, first.right);
        // Scroll Left takes Scroll Forward's key.
        bind(2, 32);
    });
    then([] {
        dialog *d = front();
        EXPECT_EQ(edit_text_of(d, field(2)), "W");
        EXPECT_EQ(get_dialog_focus_item(d), field(3));
        EXPECT_EQ(static_text_of(d, _keyboard_message),
                  "\"W\" is used by both Scroll Forward and Scroll Left. Choose another key for one of them.");
        EXPECT_FALSE(enabled(d, _keyboard_ok));
        select_row(d, _keyboard_set_list, "Left Handed");
    });
    then([] {
        // The list snaps back to the edited set.
        EXPECT_EQ(get_selected_string_list_id(front(), _keyboard_set_list), 0);
        EXPECT_EQ(edit_text_of(front(), field(0)), "W");
        bind(2, 58);
    });
    then([] {
        EXPECT_EQ(static_text_of(front(), _keyboard_message), "");
        EXPECT_TRUE(enabled(front(), _keyboard_ok));
        click_front(_keyboard_cancel);
    });
    EXPECT_FALSE(edit_keyboard_preferences());
    EXPECT_EQ(stored_set(0).keys[10].code, 58);
    EXPECT_EQ(script.escapes, 0);
}

TEST_F(keyboard_dialog, DefaultsRestoreASetAndOKSavesTheEditedSetAsTheActiveOne)
{
    then([] { select_row(front(), _keyboard_set_list, "User 2"); });
    then([] {
        EXPECT_EQ(get_selected_string_list_id(front(), _keyboard_set_list), 3);
        bind(0, 17);
    });
    then([] {
        EXPECT_EQ(edit_text_of(front(), field(0)), "1");
        click_front(_keyboard_defaults);
    });
    then([] {
        // "User 2" takes the right-handed bindings again.
        EXPECT_EQ(edit_text_of(front(), field(0)), "W");
        bind(1, 64);
    });
    then([] {
        // Edge scrolling off: its three options can't be chosen.
        click_front(_keyboard_edge_scrolling_box);
    });
    then([] {
        for (int16 box : {_keyboard_top_zones_box, _keyboard_bottom_zones_box, _keyboard_reversed_box})
            EXPECT_FALSE(enabled(front(), box)) << box;
        click_front(_keyboard_ok);
    });
    EXPECT_TRUE(edit_keyboard_preferences());
    EXPECT_EQ(get_current_input_set(), 3);
    EXPECT_EQ(get_edited_keyboard_set(), 3);
    const input_definition user_2 = stored_set(3);
    EXPECT_EQ(user_2.keys[8].code, 32);   // restored by the defaults
    EXPECT_EQ(user_2.keys[9].code, 64);   // Scroll Back now on M
    const mouse_controls controls = stored_controls(3);
    EXPECT_FALSE(controls.flags & _mouse_edge_scrolling);
    EXPECT_EQ(controls.fields[2], 6);
    EXPECT_EQ(controls.fields[3], 7);
    EXPECT_EQ(controls.fields[6], 0);
    EXPECT_EQ(controls.fields[7], 1);
    // The other sets are as they were.
    EXPECT_EQ(stored_set(0).keys[9].code, 46);

    // The next opening edits the same set.
    then([] {
        EXPECT_EQ(get_selected_string_list_id(front(), _keyboard_set_list), 3);
        EXPECT_EQ(edit_text_of(front(), field(1)), "M");
        click_front(_keyboard_cancel);
    });
    EXPECT_FALSE(edit_keyboard_preferences());
    EXPECT_EQ(script.escapes, 0);
}

TEST_F(keyboard_dialog, ThePreferencesKeyboardButtonOpensIt)
{
    then([] { click_front(17); });
    then([] {
        EXPECT_NE(get_dialog_item(front(), field(0)), nullptr);
        click_front(_keyboard_cancel);
    });
    then([] { click_front(1); });
    preferences_dialog();
    EXPECT_EQ(script.escapes, 0);
}

TEST_F(keyboard_dialog, KeysShownByTheFieldsFixedNamesAreReadBackToTheirCodes)
{
    then([] { bind(0, 126); });
    then([] { bind(1, 146); });
    then([] {
        EXPECT_EQ(edit_text_of(front(), field(0)), "Colon");
        EXPECT_EQ(edit_text_of(front(), field(1)), "Star");
        EXPECT_TRUE(enabled(front(), _keyboard_ok));
        click_front(_keyboard_ok);
    });
    EXPECT_TRUE(edit_keyboard_preferences());
    EXPECT_EQ(stored_set(0).keys[8].code, 126);
    EXPECT_EQ(stored_set(0).keys[9].code, 146);
    EXPECT_EQ(script.escapes, 0);
}
