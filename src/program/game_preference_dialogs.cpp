// The game preference dialogs: the parental lock's password dialogs ('nobp', 'nobu')
// and the game pane of the preferences dialog. The main menu and the preferences
// dialog open them; the record itself is the shell's.
#include "program/game_preference_dialogs.h"

#include "program/program_dialogs.h"
#include "program/preferences_dialog.h"
#include "tag_files/string_definitions.h"

#include <openssl/crypto.h>

#include <cstring>

namespace vask {

namespace {

// Runs two modal password dialogs and the message handler of a preferences pane. The pane's lock
// button calls the password functions, which report success as a bool, and the pane then changes
// the lock bit in the shared preferences record. Opening the pane copies the record into the
// controls, and accepting it copies the checkboxes and difficulty back and saves. The lock bit is
// changed at the button press, not at accept.
constexpr tag new_password_dialog = four_cc("nobp");
constexpr tag password_check_dialog = four_cc("nobu");
constexpr tag new_password_background = four_cc("innc");
constexpr tag password_check_background = four_cc("innb");
constexpr uint16 password_dialog_flags = _dialog_unused_flag | _dialog_centered;

// Gives both dialogs the same buttons and flags and starts typing in the first text field. Returns
// null when the dialog can't be opened, and both callers then return false.
dialog *open_password_dialog(tag code, tag background)
{
    dialog *d = open_shell_dialog(code, background, _password_ok, _password_cancel, password_dialog_flags);
    if (d)
        set_dialog_focus_item(d, _password_text);
    return d;
}

} // namespace

// Returns true only after two equal entries have been stored. The lock flag is left to the caller,
// so cancelling changes neither the password nor the flag.
bool set_parental_lock_password()
{
    dialog *d = open_password_dialog(new_password_dialog, new_password_background);
    if (!d)
        return false;
    char password[parental_lock_password_size] = {}, again[parental_lock_password_size] = {};
    bool set = false;
    for (bool done = false; !done;) {
        const int16 hit = modal_dialog();
        if (hit == _password_ok) {
            get_edit_control_text(d, _password_text, password, parental_lock_password_size);
            get_edit_control_text(d, _password_again, again, parental_lock_password_size);
            // The comparison is bounded by the buffer size, so it can't run past either array. A
            // mismatch empties both fields and keeps the loop going.
            if (std::strncmp(password, again, parental_lock_password_size) == 0) {
                set_parental_lock_password_text(password);
                set = done = true;
            } else {
                set_edit_control_text(d, _password_text, "");
                set_edit_control_text(d, _password_again, "");
                set_dialog_focus_item(d, _password_again);
            }
        } else if (hit == _password_cancel || hit == NONE) {
            done = true;
        }
    }
    // A plain memset just before the buffers go out of scope could be optimised away;
    // OPENSSL_cleanse is not.
    OPENSSL_cleanse(password, sizeof password);
    OPENSSL_cleanse(again, sizeof again);
    // The typed texts do not stay in the edit fields' memory either.
    set_edit_control_text(d, _password_text, "");
    set_edit_control_text(d, _password_again, "");
    dispose_dialog(d);
    return set;
}

// Returns true only on a match. A wrong entry empties the field and asks again, so false means the
// dialog was cancelled or never opened.
bool check_parental_lock_password()
{
    dialog *d = open_password_dialog(password_check_dialog, password_check_background);
    if (!d)
        return false;
    char password[parental_lock_password_size] = {};
    bool matched = false;
    for (bool done = false; !done;) {
        const int16 hit = modal_dialog();
        if (hit == _password_ok) {
            get_edit_control_text(d, _password_text, password, parental_lock_password_size);
            if (parental_lock_password_matches(password))
                matched = done = true;
            else
                set_edit_control_text(d, _password_text, "");
        } else if (hit == _password_cancel || hit == NONE) {
            done = true;
        }
    }
    OPENSSL_cleanse(password, sizeof password);
    // This must come before dispose_dialog, while d is still valid.
    set_edit_control_text(d, _password_text, "");
    dispose_dialog(d);
    return matched;
}

namespace {

constexpr tag difficulty_names = four_cc("indl");
constexpr tag lock_button_labels = four_cc("innb");
constexpr tag difficulty_texts = four_cc("in04");
// A bit mask with one bit per row: 1 + 2 + 4 + 8 + 16 = 31.
constexpr uint32 selectable_difficulties = 31;   // rows 0 to 4

const char *string_of(tag list, int16 n) { return get_string_from_list(load_string_list(list), n); }

// The selected row's id is also the index into the text list. A negative id means nothing is
// selected and blanks the text.
void show_difficulty_text(dialog *d)
{
    const int32 selected = get_selected_string_list_id(d, _game_pane_difficulty_list);
    set_static_text(d, _game_pane_difficulty_text, selected >= 0 ? string_of(difficulty_texts, int16(selected)) : "");
}

void label_lock_button(dialog *d)
{
    const bool locked = get_game_preferences()->flags & _game_pref_parental_lock;
    set_button_label(d, _game_pane_lock_button, string_of(lock_button_labels, locked ? 1 : 0));
}

// Ties a checkbox to its preference bit. Open and accept both walk the table, so a new row is
// loaded and stored without further code.
struct pane_box {
    int16 item;
    uint32 flag;
};
const pane_box pane_boxes[] = {
    {_game_pane_switch_box, _game_pref_overhead_map_at_start},
    {_game_pane_status_bar_box, _game_pref_status_bar_shown},
    {_game_pane_control_bar_box, _game_pref_control_bar_shown},
};

} // namespace

int16 game_preferences_pane(void *dialog_pointer, int16 message, int16 item)
{
    game_preferences *p = get_game_preferences();
    dialog *d = static_cast<dialog *>(dialog_pointer);
    if (!p || !d)
        return 1;
    switch (message) {
    case _pane_open:
        set_list_compare_proc(d, _game_pane_difficulty_list, nullptr);
        fill_string_list_from_strings(d, _game_pane_difficulty_list, difficulty_names, selectable_difficulties, 1);
        // The rows must be filled in before one can be selected, and show_difficulty_text below
        // reads this selection.
        select_string_list_id(d, _game_pane_difficulty_list, p->difficulty);
        set_list_flags(d, _game_pane_difficulty_list, _list_keeps_selection, 1);
        set_list_flags(d, _game_pane_difficulty_list, _list_framed, 0);
        label_lock_button(d);
        for (const pane_box &box : pane_boxes)
            set_checkbox_value(d, box.item, (p->flags & box.flag) ? 1 : 0);
        show_difficulty_text(d);
        break;
    case _pane_item_hit:
        if (item == _game_pane_difficulty_list) {
            show_difficulty_text(d);
        } else if (item == _game_pane_lock_button) {
            if (!(p->flags & _game_pref_parental_lock)) {
                if (set_parental_lock_password())
                    p->flags |= _game_pref_parental_lock;
            } else if (!parental_lock_password_is_set() || check_parental_lock_password()) {
                p->flags &= ~uint32(_game_pref_parental_lock);
            }
            redraw_dialog(d);
            // Reads the flag again, so it has to follow the change above.
            label_lock_button(d);
        }
        break;
    case _pane_accept: {
        // Only the table's bits are touched, so the lock bit survives. With flags 5 and a box bit
        // of 4, unchecking gives 5 & ~4 = 1.
        for (const pane_box &box : pane_boxes) {
            if (get_checkbox_value(d, box.item))
                p->flags |= box.flag;
            else
                p->flags &= ~box.flag;
        }
        const int32 selected = get_selected_string_list_id(d, _game_pane_difficulty_list);
        // With no row selected, the stored difficulty is kept.
        if (selected >= 0)
            p->difficulty = int16(selected);
        save_game_preferences();
        break;
    }
    default:
        break;
    }
    return 1;
}

} // namespace vask
