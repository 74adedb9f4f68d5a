// The key field control, the tag lists and the tag-name dialogs of films and saved
// games, and least stand-ins of the snapshot, game description and player list
// controls. The shell's choosers and keyboard dialog reach them through the table
// the entry file registers; the key field type is registered with the game's types.
#include "interface/game_controls.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "cseries/byte_swapping.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "shell/new_game_parameters.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

namespace {

constexpr tag key_names = four_cc("inkn");
constexpr int16 first_fixed_key_name = 100;
constexpr int16 last_key_code = 146;
const char *const fixed_key_names[] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "Colon", "(", ")", "!", "Dollar", "@", "Slash", "Percent", "\"", "Period", "Left Bracket",
    "Right Bracket", "Tilda", "Pipe", "Underscore", "Equals", "Comma", "Sharp", "Ampersand", "Carrot", "Star",
};
static_assert(sizeof fixed_key_names / sizeof fixed_key_names[0] == last_key_code - first_fixed_key_name + 1);

constexpr int32 tag_list_limit = 500;
constexpr int32 confirm_search_limit = 1000;
constexpr int32 tag_name_size = 32;
constexpr tag naming_dialog = four_cc("stpt");
constexpr tag naming_background = four_cc("insh");
constexpr tag replace_dialog = four_cc("suyw");
constexpr tag delete_dialog = four_cc("su01");
constexpr tag confirm_background = four_cc("innb");
constexpr tag saved_game_group = four_cc("save");
constexpr uint16 centered_dialog_flags = _dialog_centered | _dialog_unused_flag;

enum system_text : int16 {
    _replace_saved_game_text = 2,
    _delete_saved_game_text = 3,
    _replace_film_text = 4,
    _delete_film_text = 5,
};

void set_background(dialog *d, tag collection_tag)
{
    const int16 collection = load_collection(collection_tag);
    if (collection != NONE)
        set_dialog_background(d, collection, 0);
}

// A dialog asking yes (item 1) or no (item 2) about a system text filled with a name.
bool ask_about_name(tag code, int16 text, const char *name)
{
    dialog *d = new_dialog(code, nullptr, nullptr, int16(NONE), centered_dialog_flags);
    if (!d)
        return false;
    set_background(d, confirm_background);
    set_dialog_default_item(d, _confirm_yes);
    set_dialog_cancel_item(d, _confirm_no);
    char format[256], question[256];
    get_system_string(format, 0, text);
    const char *texts[] = {name};
    set_static_text(d, _confirm_text, format_with_texts(question, sizeof question, format, texts, 1));
    int16 hit;
    while ((hit = modal_dialog()) != _confirm_yes && hit != _confirm_no && hit != NONE) {
    }
    dispose_dialog(d);
    return hit == _confirm_yes;
}

// The other local tags of the group with that name, whatever the case.
int16 tags_with_name(tag group, const char *name, uint32 except, uint32 *found, int16 maximum)
{
    static uint32 identifiers[maximum_tags_of_group];
    const int16 count = min_of<int16>(get_tags_of_group(group, identifiers), int16(confirm_search_limit));
    int16 n = 0;
    for (int16 i = 0; i < count && n < maximum; ++i) {
        const char *other = get_tag_name(identifiers[i]);
        if (identifiers[i] != except && other && strcasecmp(other, name) == 0)
            found[n++] = identifiers[i];
    }
    return n;
}

// The naming dialog of rename and of a new name: the title, the group's tags, the
// name. Answers the accepted name (the player confirmed replacing a tag of that
// name), or false when cancelled.
bool ask_tag_name(const char *title, tag group, const char *initial, const char *ok_label, uint32 renamed,
                  char *name)
{
    dialog *d = new_dialog(naming_dialog, nullptr, nullptr, int16(NONE), centered_dialog_flags);
    if (!d)
        return false;
    set_static_text(d, _tag_name_title, title ? title : "");
    fill_tag_list(d, _tag_name_list, group, nullptr, 0, true);
    set_list_double_click_item(d, _tag_name_list, _tag_name_ok);
    set_edit_control_text(d, _tag_name_text, initial ? initial : "");
    set_background(d, naming_background);
    set_dialog_default_item(d, _tag_name_ok);
    set_dialog_cancel_item(d, _tag_name_cancel);
    set_dialog_focus_item(d, _tag_name_text);
    if (ok_label)
        set_button_label(d, _tag_name_ok, ok_label);
    bool accepted = false;
    for (bool done = false; !done;) {
        get_edit_control_text(d, _tag_name_text, name, tag_name_size);
        enable_dialog_item(d, _tag_name_ok, name_has_visible_character(name));
        switch (modal_dialog()) {
        case _tag_name_ok: {
            get_edit_control_text(d, _tag_name_text, name, tag_name_size);
            if (!name_has_visible_character(name))
                break;
            // Keeping a tag's own name needs no confirmation.
            const char *own = renamed != uint32(NONE) ? get_tag_name(renamed) : nullptr;
            if ((own && strcasecmp(own, name) == 0) || confirm_tag_name(group, name))
                accepted = done = true;
            else
                redraw_all_dialogs();
            break;
        }
        case _tag_name_cancel:
        case NONE:
            done = true;
            break;
        default:
            break;
        }
    }
    dispose_dialog(d);
    return accepted;
}

// A name confirmed to replace other tags: they go, so that no two tags of the group
// are left with one name.
void delete_other_tags_named(tag group, const char *name, uint32 keep)
{
    uint32 found[16];
    const int16 count = tags_with_name(group, name, keep, found, 16);
    for (int16 i = 0; i < count; ++i)
        delete_local_tag(found[i]);
}

} // namespace

// ---- Key fields.

const char *key_field_name(int16 key_code)
{
    if (key_code >= first_fixed_key_name && key_code <= last_key_code)
        return fixed_key_names[key_code - first_fixed_key_name];
    if (key_code < 0 || key_code >= first_fixed_key_name)
        return "";
    const int16 list = load_string_list(key_names);
    const char *name = list != NONE ? get_string_from_list(list, key_code) : nullptr;
    return name ? name : "";
}

dialog_message_result key_field_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize:
        set_dialog_item_refcon(d, item_id, uint32(load_string_list(key_names)));
        return 0;
    case _item_click: {
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        if (test_input_action_bit(action, _function_primary_button)) {
            // The caret is never placed by a click: a click only gives the focus.
            const bool taken = get_dialog_focus_item(d) != item_id;
            if (taken)
                set_dialog_focus_item(d, item_id);
            if (edit_text *e = get_edit_control(d, item_id))
                set_edit_text_click_state(e, int16(taken ? 1 : 0));
        }
        return 0;
    }
    case _item_key: {
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        if (action->key_code == NONE)
            return 0;
        set_key_field_key(d, item_id, action->key_code);
        select_next_dialog_focus(d, 1);
        return 1;
    }
    default:
        return edit_control_proc(message, d, item_id, parameters);
    }
}

void set_key_field_key(dialog *d, int16 item, int16 key_code)
{
    set_edit_control_text(d, item, key_field_name(key_code));
}

// ---- Tag lists.

void fill_tag_list(dialog *d, int16 item, tag group, bool (*filter)(uint32 tag_identifier, int32 parameter),
                   int32 parameter, bool selectable)
{
    static uint32 identifiers[maximum_tags_of_group];
    set_dialog_item_refcon(d, item, uint32(group));
    const int16 count = min_of<int16>(get_tags_of_group(group, identifiers), int16(tag_list_limit));
    for (int16 i = 0; i < count; ++i) {
        if (filter && !filter(identifiers[i], parameter))
            continue;
        const char *name = get_tag_name(identifiers[i]);
        // The row's id is the tag's subgroup code; the list keeps the rows in name order.
        add_string_list_row(d, item, name ? name : "", int32(get_tag_subgroup(identifiers[i])), selectable);
    }
    select_first_string_list_row(d, item);
}

uint32 tag_list_get_selected_tag(dialog *d, int16 item)
{
    const int32 id = get_selected_string_list_id(d, item);
    if (id == NONE)
        return uint32(NONE);
    return find_tag(tag(get_dialog_item_refcon(d, item)), tag(id));
}

// ---- The tag-name dialogs.

void rename_tag_dialog(uint32 tag_identifier, const char *title, tag group)
{
    const char *current = get_tag_name(tag_identifier);
    if (!current)
        return;
    char name[tag_name_size] = "";
    if (!ask_tag_name(title, group, current, "Rename", tag_identifier, name))
        return;
    delete_other_tags_named(group, name, tag_identifier);
    set_tag_name(&tag_identifier, name);
}

uint32 choose_new_tag_name_dialog(const char *title, tag group, const char *proposed, int16 version)
{
    char name[tag_name_size] = "";
    if (!ask_tag_name(title, group, proposed, nullptr, uint32(NONE), name))
        return uint32(NONE);
    // A confirmed name takes the place of the tag that had it.
    return new_local_tag(group, name, version);
}

bool confirm_tag_name(tag group, const char *name)
{
    uint32 found[1];
    if (tags_with_name(group, name, uint32(NONE), found, 1) == 0)
        return true;
    return ask_about_name(replace_dialog, group == saved_game_group ? _replace_saved_game_text : _replace_film_text,
                          name);
}

bool confirm_delete_tag_dialog(uint32 tag_identifier, tag group)
{
    const char *name = get_tag_name(tag_identifier);
    return ask_about_name(delete_dialog, group == saved_game_group ? _delete_saved_game_text : _delete_film_text,
                          name ? name : "");
}

// ---- Least stand-ins.

void set_snapshot_from_saved_game(dialog *, int16, tag) {}
void set_snapshot_pixels(dialog *, int16, const void *, int16, int16, int16) {}

void set_game_description(dialog *d, int16 item, const void *game_entry, int16)
{
    // The entry's name, then its map (the map tag of the parameters at entry offset 128).
    const uint8 *entry = static_cast<const uint8 *>(game_entry);
    char name[33];
    std::memcpy(name, entry, 32);
    name[32] = 0;
    const uint8 *map = entry + 128 + 12;
    const tag map_tag = read_big_endian<tag>(map);
    char text[128];
    string_format(text, sizeof text, "%s\r%s", name, tag_to_string(map_tag));
    set_static_text(d, item, text);
}

void player_list_clear(dialog *d, int16 item) { delete_all_list_rows(d, item); }

void player_list_add_player(dialog *d, int16 item, const player_entry *entry, uint32 player_id, bool selectable)
{
    char name[sizeof entry->appearance.name + 1];
    std::memcpy(name, entry->appearance.name, sizeof entry->appearance.name);
    name[sizeof entry->appearance.name] = 0;
    add_string_list_row(d, item, name, int32(player_id), selectable);
}

} // namespace vask
