// The keyboard preferences dialog: working copies of the five sets and their mouse
// controls, one label and one key field per editable binding laid out at run time,
// the duplicate-key check after every hit, and the write-back on OK. The preferences
// dialog's keyboard button runs it; it saves through the keyboard configurations.
#include "program/edit_keyboard_prefs.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "input/action_queue.h"
#include "input/keyboard_configurations.h"
#include "program/program_dialogs.h"
#include "tag_files/preferences.h"
#include "tag_files/string_definitions.h"

#include <cstring>
#include <initializer_list>

namespace vask {

namespace {

constexpr tag function_names = four_cc("inan");
constexpr tag key_names = four_cc("inkn");
constexpr tag dialog_texts = four_cc("inps");
constexpr tag keyboard_background = four_cc("incp");
constexpr tag static_text_type = four_cc("stat");
constexpr tag key_field_type = four_cc("keyb");
constexpr uint16 keyboard_dialog_flags = _dialog_unused_flag | _dialog_centered;
// One block holds all the sets one after another, so k.sets[n] is set n; controls_size does the
// same for the mouse controls, and the two arrays share their index.
constexpr int32 sets_size = int32(sizeof(input_definition)) * number_of_input_sets;
constexpr int32 controls_size = int32(sizeof(mouse_controls)) * number_of_input_sets;
constexpr int32 key_text_size = 64;
constexpr uint32 label_text_flags = 36;   // right-aligned, with a shadow
constexpr int16 label_gap = 5;
constexpr int16 field_gap = 3;
constexpr int16 label_drop = 2;

// Ties a checkbox to its bit in the mouse control flags. show_set and read_back both walk the
// table, so a box added to it is both shown and read back.
struct mouse_box {
    int16 item;
    uint32 flag;
};
const mouse_box mouse_boxes[] = {
    {_keyboard_edge_scrolling_box, _mouse_edge_scrolling},
    {_keyboard_top_zones_box, _mouse_top_corner_zones},
    {_keyboard_bottom_zones_box, _mouse_bottom_corner_zones},
    {_keyboard_reversed_box, _mouse_reversed_scrolling},
};

// What the dialog's functions share while it is open. The two arrays are working copies owned by
// the dialog: edits stay in them until OK saves them, and close_keyboard_dialog frees them.
struct keyboard_dialog_state {
    dialog *d;
    input_definition *sets;
    mouse_controls *controls;
    int16 bindings[key_definitions_per_set];   // positions of the editable bindings in a set
    int16 binding_count;
    int16 edited;
    int16 function_list;
    int16 key_list;
};

// The set shown when the dialog last closed, kept between runs so that the next one opens on it;
// NONE makes the next run start from the current input set.
int16 edited_set = NONE;

// Labels and key fields alternate in the item numbers: binding 0 takes the first two from
// _keyboard_first_binding, binding 3 takes offsets 6 and 7. The argument is an index into
// k.bindings, not a position in the set.
int16 label_item(int16 k) { return int16(_keyboard_first_binding + 2 * k); }
int16 field_item(int16 k) { return int16(_keyboard_first_binding + 2 * k + 1); }

// These three boxes can be used only while edge scrolling is on. Their check marks are left alone,
// so the choices survive turning it off and on again.
void enable_zone_boxes(keyboard_dialog_state &k, bool enabled)
{
    for (int16 item : {_keyboard_top_zones_box, _keyboard_bottom_zones_box, _keyboard_reversed_box})
        enable_dialog_item(k.d, item, enabled);
}

// Copies the edited set from the working copies into the dialog, the reverse of read_back. The
// items must already exist, so lay_out_bindings comes first. It must follow every change of
// k.edited or of the edited set, or the next read_back would store the old fields over it.
void show_set(keyboard_dialog_state &k)
{
    const input_definition &set = k.sets[k.edited];
    for (int16 b = 0; b < k.binding_count; ++b) {
        set_static_text_style(k.d, label_item(b), int16(NONE), int16(NONE), nullptr, label_text_flags);
        set_key_field_key(k.d, field_item(b), int16(set.keys[k.bindings[b]].code));
    }
    // This item is looked up first because the dialog may not have it.
    if (get_dialog_item(k.d, _keyboard_hidden_item))
        show_dialog_item(k.d, _keyboard_hidden_item, 0);
    const uint32 flags = k.controls[k.edited].flags;
    for (const mouse_box &box : mouse_boxes)
        set_checkbox_value(k.d, box.item, (flags & box.flag) ? 1 : 0);
    enable_zone_boxes(k, flags & _mouse_edge_scrolling);
}

// The code of a key name among the key names: the highest code with exactly that
// name, NONE when none. An empty name is no key's, even where a short list answers
// "" for the codes past its end.
int16 key_code_of_name(int16 key_list, const char *name)
{
    if (key_list == NONE || !name[0])
        return NONE;
    // Counting down makes the first match the highest one: if codes 12 and 40 had the same name,
    // 40 would be met first and answered.
    for (int16 code = number_of_game_key_codes - 1; code >= 0; --code)
        if (std::strcmp(get_string_from_list(key_list, code), name) == 0)
            return code;
    return NONE;
}

// Copies the dialog into the edited set's working copies; nothing is saved here. A key field gives
// back the name of its key, not a code, so each name is looked up again among the key names.
void read_back(keyboard_dialog_state &k)
{
    input_definition &set = k.sets[k.edited];
    for (int16 b = 0; b < k.binding_count; ++b) {
        char text[key_text_size] = "";
        get_edit_control_text(k.d, field_item(b), text, key_text_size);
        // A name that is no key's (an empty field) leaves the binding as it was.
        const int16 code = key_code_of_name(k.key_list, text);
        if (code != NONE)
            set.keys[k.bindings[b]].code = uint16(code);
    }
    mouse_controls &controls = k.controls[k.edited];
    for (const mouse_box &box : mouse_boxes) {
        if (get_checkbox_value(k.d, box.item))
            controls.flags |= box.flag;
        else
            controls.flags &= ~box.flag;
    }
    // These four fields have no item in the dialog; they get the same values whenever a set is
    // read back, whatever they held before.
    controls.fields[2] = 6;
    controls.fields[3] = 7;
    controls.fields[6] = 0;
    controls.fields[7] = 1;
}

// Reads the edited set back and looks for two editable bindings on one key; shows
// the last pair found (or nothing) and allows OK only without one. True when shared.
bool check_shared_keys(keyboard_dialog_state &k)
{
    // The comparison below works on the codes in the working copy, so the fields must be read into
    // it first.
    read_back(k);
    const input_definition &set = k.sets[k.edited];
    int16 first = NONE, second = NONE;
    // Starting b after a compares each pair once and no binding with itself. The search doesn't
    // stop at a match: if bindings 0 and 1 share a key and 2 and 3 share another, the message
    // names 2 and 3.
    for (int16 a = 0; a < k.binding_count; ++a)
        for (int16 b = int16(a + 1); b < k.binding_count; ++b)
            if (set.keys[k.bindings[a]].code == set.keys[k.bindings[b]].code) {
                first = a;
                second = b;
            }
    // Both positions are set together, so testing one is enough.
    if (first == NONE) {
        set_static_text(k.d, _keyboard_message, "");
        enable_dialog_item(k.d, _keyboard_ok, 1);
        return false;
    }
    const int16 texts_list = load_string_list(dialog_texts);
    // The order matters to the message text: the shared key's name first, then the functions of
    // the two bindings in list order.
    const char *texts[] = {
        get_string_from_list(k.key_list, int16(set.keys[k.bindings[first]].code)),
        get_string_from_list(k.function_list, set.keys[k.bindings[first]].function),
        get_string_from_list(k.function_list, set.keys[k.bindings[second]].function),
    };
    char message[256];
    format_with_texts(message, sizeof message, get_string_from_list(texts_list, 0), texts, 3);
    set_static_text(k.d, _keyboard_message, message);
    enable_dialog_item(k.d, _keyboard_ok, 0);
    return true;
}

// Creates the label and key field of each editable binding in two columns. Two items of the dialog
// serve only as rulers: they are hidden, and their rectangles give the first column's corner and
// the distance to the second.
void lay_out_bindings(keyboard_dialog_state &k)
{
    screen_rectangle first_column, second_column;
    show_dialog_item(k.d, _keyboard_first_column, 0);
    show_dialog_item(k.d, _keyboard_second_column, 0);
    get_dialog_item_rect(k.d, _keyboard_first_column, &first_column);
    get_dialog_item_rect(k.d, _keyboard_second_column, &second_column);
    // Rounded up, so an odd binding goes to the first column: 7 bindings make 4 rows, with 4 on
    // the left and 3 on the right. With no bindings this is 0, but the loop that divides by it
    // then never runs.
    const int16 rows = int16((k.binding_count + 1) / 2);
    const int16 spacing = int16(second_column.left - first_column.left);
    const int16 font = get_interface_font(0);
    int16 label_width = 0;
    for (int16 b = 0; b < k.binding_count; ++b) {
        const char *name = get_string_from_list(k.function_list, k.sets[k.edited].keys[k.bindings[b]].function);
        const int16 width = get_text_width(font, 0, name);
        if (width > label_width)
            label_width = int16(width + label_gap);
    }
    for (int16 b = 0; b < k.binding_count; ++b) {
        // Fills the first column downwards, then the second: with 4 rows, binding 5 lands in
        // column 1, row 1.
        const int16 column = int16(b / rows), row = int16(b - column * rows);
        const int16 left = int16(first_column.left + column * spacing);
        const int16 top = int16(first_column.top + keyboard_row_height * row);
        // Rectangles are given as top, left, bottom, right. The label sits label_drop lower than
        // its field.
        const screen_rectangle label = {int16(top + label_drop), left, int16(top + label_drop + keyboard_field_height),
                                        int16(left + label_width)};
        const char *name = get_string_from_list(k.function_list, k.sets[k.edited].keys[k.bindings[b]].function);
        add_dialog_item(k.d, static_text_type, label_item(b), &label, name);
        const int16 field_left = int16(left + label_width + field_gap);
        const screen_rectangle field = {top, field_left, int16(top + keyboard_field_height),
                                        int16(field_left + keyboard_field_width)};
        add_dialog_item(k.d, key_field_type, field_item(b), &field, "");
    }
    redraw_dialog(k.d);
}

void fill_set_list(keyboard_dialog_state &k)
{
    set_list_compare_proc(k.d, _keyboard_set_list, nullptr);
    set_list_flags(k.d, _keyboard_set_list, _list_keeps_selection, 1);
    set_list_flags(k.d, _keyboard_set_list, _list_framed, 0);
    delete_all_list_rows(k.d, _keyboard_set_list);
    // Each row's id is its set number, so the selected id can be used directly as an index into
    // k.sets and k.controls.
    for (int16 n = 0; n < number_of_input_sets; ++n)
        add_string_list_row(k.d, _keyboard_set_list, k.sets[n].name, n, 1);
    select_string_list_id(k.d, _keyboard_set_list, k.edited);
}

// Needs both arrays allocated; the early exits of edit_keyboard_preferences release what they hold
// themselves.
void close_keyboard_dialog(keyboard_dialog_state &k)
{
    free_memory(k.sets);
    free_memory(k.controls);
    dispose_dialog(k.d);
}

} // namespace

// Runs the dialog until OK is accepted or it is cancelled, and answers true only for OK. Every
// edit goes to the working copies, so cancelling simply drops them.
bool edit_keyboard_preferences()
{
    keyboard_dialog_state k = {};
    k.function_list = load_string_list(function_names);
    k.key_list = load_string_list(key_names);
    load_string_list(dialog_texts);
    k.d = open_shell_dialog(keyboard_dialog_tag, keyboard_background, _keyboard_ok, _keyboard_cancel,
                            keyboard_dialog_flags);
    if (!k.d)
        return false;
    k.sets = static_cast<input_definition *>(allocate_memory(sets_size));
    if (!k.sets) {
        report_error(error_out_of_memory, "shell/edit_keyboard_prefs", __LINE__,
                     "not enough memory to allocate %d bytes for input definitions!", sets_size);
        dispose_dialog(k.d);
        return false;
    }
    k.controls = static_cast<mouse_controls *>(allocate_memory(controls_size));
    if (!k.controls) {
        report_error(error_out_of_memory, "shell/edit_keyboard_prefs", __LINE__,
                     "not enough memory to allocate %d bytes for mouse controls!", controls_size);
        free_memory(k.sets);
        dispose_dialog(k.d);
        return false;
    }
    get_input_sets(k.sets, k.controls);

    // The editable bindings of the active set, used for every set.
    if (edited_set < 0 || edited_set >= number_of_input_sets)
        edited_set = pin<int16>(get_current_input_set(), 0, int16(number_of_input_sets - 1));
    k.edited = edited_set;
    // The current input set, which may differ from the edited one remembered from an earlier run.
    // Its flags decide which positions are editable, and those positions are then applied to
    // whichever set is shown.
    const input_definition &active = k.sets[pin<int16>(get_current_input_set(), 0, int16(number_of_input_sets - 1))];
    for (int16 i = 0; i < key_definitions_per_set; ++i)
        if (active.keys[i].device == _input_device_keyboard && (active.keys[i].flags & _key_definition_in_help))
            k.bindings[k.binding_count++] = i;

    // The order counts: the layout needs k.edited and the bindings gathered above, and show_set
    // writes into the fields the layout creates.
    lay_out_bindings(k);
    fill_set_list(k);
    show_set(k);
    set_dialog_focus_item(k.d, field_item(0));

    bool accepted = false;
    for (bool done = false; !done;) {
        const int16 hit = modal_dialog();
        switch (hit) {
        case _keyboard_ok:
            // Reads the fields once more before saving, so the last edit is included; while two
            // bindings share a key the dialog stays open.
            if (!check_shared_keys(k)) {
                // Clears any earlier failure first, so that the report after closing concerns this
                // save.
                forget_preferences_save_failure();
                save_input_sets(k.sets, k.controls, k.edited);
                accepted = done = true;
            }
            select_input_set(k.edited);
            break;
        case _keyboard_cancel:
        // modal_dialog answers NONE when its pass limit runs out, which closes the dialog like
        // Cancel.
        case NONE:
            done = true;
            break;
        case _keyboard_set_list: {
            const int32 selected = get_selected_string_list_id(k.d, _keyboard_set_list);
            if (selected < 0 || selected >= number_of_input_sets || selected == k.edited)
                break;
            // k.edited must still name the old set here, because the check reads the fields back
            // into it. With a shared key the switch is refused and the list's selection is put
            // back.
            if (!check_shared_keys(k)) {
                k.edited = int16(selected);
                show_set(k);
                set_dialog_focus_item(k.d, field_item(0));
            } else {
                select_string_list_id(k.d, _keyboard_set_list, k.edited);
            }
            break;
        }
        case _keyboard_defaults: {
            const int32 selected = get_selected_string_list_id(k.d, _keyboard_set_list);
            if (selected >= 0 && selected < number_of_input_sets) {
                default_input_set(&k.sets[selected], &k.controls[selected], int16(selected));
                // Without this the check after the switch would read the old fields back over the
                // defaults just set.
                show_set(k);
            }
            break;
        }
        case _keyboard_edge_scrolling_box: {
            const bool on = get_checkbox_value(k.d, _keyboard_edge_scrolling_box);
            if (on)
                k.controls[k.edited].flags |= _mouse_edge_scrolling;
            else
                k.controls[k.edited].flags &= ~uint32(_mouse_edge_scrolling);
            enable_zone_boxes(k, on);
            break;
        }
        default:
            break;
        }
        // Every other hit refreshes the message and the OK button. After a change of set the
        // fields already show the new one, so that is the set checked.
        if (!done && hit != NONE)
            check_shared_keys(k);
    }
    // Remembered after Cancel too.
    edited_set = k.edited;
    close_keyboard_dialog(k);
    if (accepted)
        tell_if_preferences_not_saved();
    return accepted;
}

int16 get_edited_keyboard_set() { return edited_set; }
void reset_edited_keyboard_set() { edited_set = NONE; }

} // namespace vask
