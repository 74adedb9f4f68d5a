// The key field control, the tag and plug-in lists and the tag-name dialogs of films
// and saved games. The shell's choosers and keyboard dialog reach them through the
// table the entry file registers; the types are registered with the game's types.
#include "interface/game_controls.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "cseries/byte_swapping.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "input/keyboard_configurations.h"
#include "shell/new_game_parameters.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

constexpr tag key_names = four_cc("inkn");
constexpr tag key_function_names = four_cc("inan");
// Key codes below this take their names from the 'inkn' string list; codes from here to
// last_key_code take them from the table below.
constexpr int16 first_fixed_key_name = 100;
constexpr int16 last_key_code = 146;
// Entry 0 is key code 100, so code 103 is "D". The order is that of the key codes and must not
// change.
const char *const fixed_key_names[] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "Colon", "(", ")", "!", "Dollar", "@", "Slash", "Percent", "\"", "Period", "Left Bracket",
    "Right Bracket", "Tilda", "Pipe", "Underscore", "Equals", "Comma", "Sharp", "Ampersand", "Carrot", "Star",
};
// Codes 100 to 146 need exactly 47 names; a name added or dropped stops the build here.
static_assert(sizeof fixed_key_names / sizeof fixed_key_names[0] == last_key_code - first_fixed_key_name + 1);

// The most tags of a group that fill_tag_list looks at; tags_with_name looks at up to
// confirm_search_limit.
constexpr int32 tag_list_limit = 500;
constexpr int32 confirm_search_limit = 1000;
// Counts the ending zero. The buffers handed to ask_tag_name must have this size.
constexpr int32 tag_name_size = 32;
constexpr tag naming_dialog = four_cc("stpt");
constexpr tag naming_background = four_cc("insh");
constexpr tag replace_dialog = four_cc("suyw");
constexpr tag delete_dialog = four_cc("su01");
// Its list and its two buttons are addressed by the naming dialog's item numbers; only the title
// has a number of its own.
constexpr tag choose_dialog = four_cc("stgt");
constexpr int16 _choose_title = 3;
constexpr tag confirm_background = four_cc("innb");
constexpr tag saved_game_group = four_cc("save");
constexpr uint16 centered_dialog_flags = _dialog_centered | _dialog_unused_flag;

// The values are the entry numbers handed to get_system_string, so they must match the order of
// the stored texts.
enum system_text : int16 {
    _replace_saved_game_text = 2,
    _delete_saved_game_text = 3,
    _replace_film_text = 4,
    _delete_film_text = 5,
};

// When the collection does not load, the dialog simply goes without this background.
void set_background(dialog *d, tag collection_tag)
{
    const int16 collection = load_collection(collection_tag);
    if (collection != NONE)
        set_dialog_background(d, collection, 0);
}

// A dialog asking yes (item 1) or no (item 2) about a system text filled with a name.
bool ask_about_name(tag code, int16 text, const char *name)
{
    // A dialog that cannot be opened counts as no, so nothing is replaced or deleted without an
    // answer.
    dialog *d = new_dialog(code, nullptr, nullptr, int16(NONE), centered_dialog_flags);
    if (!d)
        return false;
    set_background(d, confirm_background);
    set_dialog_default_item(d, _confirm_yes);
    set_dialog_cancel_item(d, _confirm_no);
    char format[256], question[256];
    // The system text is the pattern, and the name is the one text put into it.
    get_system_string(format, 0, text);
    const char *texts[] = {name};
    set_static_text(d, _confirm_text, format_with_texts(question, sizeof question, format, texts, 1));
    int16 hit;
    // Hits on other items are passed over. NONE also ends the wait, and counts as no.
    while ((hit = modal_dialog()) != _confirm_yes && hit != _confirm_no && hit != NONE) {
    }
    dispose_dialog(d);
    return hit == _confirm_yes;
}

// The other local tags of the group with that name, whatever the case.
int16 tags_with_name(tag group, const char *name, uint32 except, uint32 *found, int16 maximum)
{
    // Static, so each call overwrites the last one's identifiers and a call must not run inside
    // another. Matches are copied to found before returning.
    static uint32 identifiers[maximum_tags_of_group];
    const int16 count = min_of<int16>(get_tags_of_group(group, identifiers), int16(confirm_search_limit));
    int16 n = 0;
    for (int16 i = 0; i < count && n < maximum; ++i) {
        const char *other = get_tag_name(identifiers[i]);
        // Passing NONE as except leaves no tag out. The search ends once maximum matches are
        // found, so a maximum of 1 makes it a plain test of whether the name is taken.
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
    // The list shows the names already in use.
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
        // Read anew on every pass, so that the OK button is enabled only while the name has a
        // visible character.
        get_edit_control_text(d, _tag_name_text, name, tag_name_size);
        enable_dialog_item(d, _tag_name_ok, name_has_visible_character(name));
        switch (modal_dialog()) {
        case _tag_name_ok: {
            // The text may have changed while modal_dialog ran, so the copy from the top of the
            // loop is not used for the decision.
            get_edit_control_text(d, _tag_name_text, name, tag_name_size);
            // Leaves the switch only: the dialog stays open for another try.
            if (!name_has_visible_character(name))
                break;
            // Keeping a tag's own name needs no confirmation.
            const char *own = renamed != uint32(NONE) ? get_tag_name(renamed) : nullptr;
            // The comparison ignores case, so renaming "Ford" to "ford" asks nothing. When the
            // player declines to replace another tag, the dialog stays open with the name as
            // typed.
            if ((own && strcasecmp(own, name) == 0) || confirm_tag_name(group, name))
                accepted = done = true;
            else
                redraw_all_dialogs();
            break;
        }
        // name may hold what was typed so far even when cancelled, so callers must go by the
        // answer and not by the buffer.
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
    // The matches are gathered first and deleted afterwards, so the search never runs over a group
    // that is changing. One call deletes at most 16 tags, and never the one in keep.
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
    // Codes 100 to 146 are already answered, so this catches negative codes, NONE among them, and
    // codes above 146.
    if (key_code < 0 || key_code >= first_fixed_key_name)
        return "";
    const int16 list = load_string_list(key_names);
    const char *name = list != NONE ? get_string_from_list(list, key_code) : nullptr;
    // Never null, so callers can use the answer directly. It belongs to the table or the string
    // list and is not to be freed.
    return name ? name : "";
}

// Copies text to out and puts a key's name in place of each mark such as "{key:12}", where 12 is a
// game function and not a key code. The result is cut to size - 1 characters and ended with a
// zero. A null text counts as empty; with a size of 0 or less, out is not touched.
char *put_key_names_in_text(const char *text, char *out, int32 size)
{
    if (size <= 0)
        return out;
    static constexpr char opening[] = "{key:";
    constexpr size_t opening_length = sizeof opening - 1;
    size_t used = 0;
    const auto append = [&](const char *piece, size_t length) {
        // used never passes size - 1, so the subtraction cannot wrap. Once out is full, further
        // pieces add nothing.
        length = std::min(length, size_t(size - 1) - used);
        std::memcpy(out + used, piece, length);
        used += length;
    };
    for (const char *p = text ? text : ""; *p;) {
        const char *mark = std::strstr(p, opening);
        if (!mark) {
            append(p, std::strlen(p));
            break;
        }
        append(p, size_t(mark - p));
        char *end = nullptr;
        const long function = std::strtol(mark + opening_length, &end, 10);
        // A mark needs a number from 0 to 63 with the closing brace right after it. "{key:}",
        // "{key:64}" and "{key:5 }" all stay as text.
        if (end == mark + opening_length || *end != '}' || function < 0 || function >= 64) {
            // Not a key's mark: its brace is text.
            append(mark, 1);
            // Only the brace is passed over, so a proper mark further on is still found, as in
            // "{key:{key:5}".
            p = mark + 1;
            continue;
        }
        const char *name = "";
        // The first keyboard binding of the function in the active set gives the name. Mouse
        // bindings are left out, so a function bound only to a mouse button is shown as having no
        // key.
        if (const input_definition *set = get_input_definition())
            for (const key_definition &k : set->keys)
                if (k.device == _input_device_keyboard && k.function == function) {
                    name = key_field_name(int16(k.code));
                    break;
                }
        // A bound key whose name is empty is treated like no binding, so that the reader never
        // meets a gap in the sentence.
        if (name[0]) {
            append(name, std::strlen(name));
        } else {
            const int16 functions = load_string_list(key_function_names);
            const char *function_name = functions != NONE ? get_string_from_list(functions, int16(function)) : nullptr;
            char unbound[96];
            std::snprintf(unbound, sizeof unbound, "\"%s\" (no key)", function_name ? function_name : "?");
            append(unbound, std::strlen(unbound));
        }
        // Goes on after the closing brace. The inserted name is not searched for marks.
        p = end + 1;
    }
    out[used] = 0;
    return out;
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
            // The click state is 1 when this click brought the focus and 0 when the field already
            // had it.
            if (edit_text *e = get_edit_control(d, item_id))
                set_edit_text_click_state(e, int16(taken ? 1 : 0));
        }
        return 0;
    }
    case _item_key: {
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        // Without a key code there is nothing to name, and the field stays as it is.
        if (action->key_code == NONE)
            return 0;
        // Any key is taken as the field's value and does not reach edit_control_proc, so here
        // Return or Escape can be assigned like a letter. The focus then moves on, and one press
        // fills one field.
        set_key_field_key(d, item_id, action->key_code);
        select_next_dialog_focus(d, 1);
        return 1;
    }
    default:
        return edit_control_proc(message, d, item_id, parameters);
    }
}

// The field keeps only the name as its text, so the caller must remember the key code itself. A
// code without a name, such as NONE, empties the field.
void set_key_field_key(dialog *d, int16 item, int16 key_code)
{
    set_edit_control_text(d, item, key_field_name(key_code));
}

// ---- Tag lists.

namespace {

// Succeeds only for a row of exactly this size, and ends the name so that it can be used as a C
// string.
bool read_tag_list_row(dialog *d, int16 item, int16 row, tag_list_row *out)
{
    int16 size = int16(sizeof *out);
    get_list_row_data(d, item, row, out, &size);
    out->name[sizeof out->name - 1] = 0;
    return size == int16(sizeof *out);
}

bool read_plugin_list_row(dialog *d, int16 item, int16 row, plugin_list_row *out)
{
    int16 size = int16(sizeof *out);
    get_list_row_data(d, item, row, out, &size);
    out->name[sizeof out->name - 1] = 0;
    return size == int16(sizeof *out);
}

// Shared by the tag and plug-in lists, which differ in the translucency of the highlight. A
// selected row takes palette colour 7 whether or not it is selectable.
void draw_name_row(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                   const char *name, int16 font, int16 row_flags, uint16 highlight_translucency)
{
    int16 color_index = (row_flags & _row_selectable) ? 3 : 4;
    if (row_flags & _row_selected) {
        screen_rectangle filled;
        // Only the part of the row inside the clip is filled; a row wholly outside gets no
        // highlight.
        if (intersect_rectangles(row_rect, clip, &filled)) {
            rgb_color highlight;
            get_dialog_palette_color(&highlight, 6);
            draw_rectangle(port, &highlight, &filled, nullptr, highlight_translucency, get_transparency_table(0));
        }
        color_index = 7;
    }
    rgb_color color;
    get_dialog_palette_color(&color, color_index);
    draw_text(port, nullptr, row_rect, clip, font, _style_plain, &color, name, 0, 0);
}

// Answers the first row with that plug-in, which is the one plugin_list_remove_plugin deletes.
int16 find_plugin_row(dialog *d, int16 item, int16 index)
{
    const int16 count = count_list_rows(d, item);
    for (int16 row = 0; row < count; ++row) {
        plugin_list_row r;
        if (read_plugin_list_row(d, item, row, &r) && r.plugin_index == index)
            return row;
    }
    return int16(NONE);
}

} // namespace

dialog_message_result tag_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create:
        // A click on an unselectable row keeps the selection.
        return create_selection_keeping_list(message, d, item_id, parameters);
    case _item_initialize:
        // Focusable, so that the list receives the keys that the type-ahead below works on.
        set_list_row_procedures(d, item_id, tag_list_row_draw, compare_tag_list_rows,
                                _list_framed | _list_draws_track | _list_focusable);
        return list_control_proc(message, d, item_id, parameters);
    case _item_key: {
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        // Characters from the space on pick a row by the start of its name; NONE and control
        // characters go to the list's usual key handling.
        if (action->character != NONE && action->character >= ' ')
            return dialog_message_result(list_control_type_ahead(d, item_id, action, match_tag_list_name));
        return list_control_proc(message, d, item_id, parameters);
    }
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

// The row's name is measured within its field, so a name that fills the field without a zero is
// not read past its end.
int32 match_tag_list_name(const void *row_data, const void *key, int16 row_size, int16 key_length)
{
    if (row_size != int16(sizeof(tag_list_row)))
        return 0;
    const tag_list_row *row = static_cast<const tag_list_row *>(row_data);
    return compare_list_string_prefix(row->name, key, int16(strnlen(row->name, sizeof row->name)), key_length);
}

// Names are ordered without regard to case, so "alpha" comes before "Beta", and two names that
// differ only in case compare as equal.
int32 compare_tag_list_rows(const void *a, int16 size_a, const void *b, int16 size_b)
{
    if (size_a != int16(sizeof(tag_list_row)) || size_b != int16(sizeof(tag_list_row)))
        return int32(size_a) - int32(size_b);
    tag_list_row ra, rb;
    std::memcpy(&ra, a, sizeof ra);
    std::memcpy(&rb, b, sizeof rb);
    ra.name[sizeof ra.name - 1] = rb.name[sizeof rb.name - 1] = 0;
    return strcasecmp(ra.name, rb.name);
}

void tag_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                       const void *data, int16 size, int16 font, int16 row_flags)
{
    if (size != int16(sizeof(tag_list_row)))
        return;
    tag_list_row row;
    std::memcpy(&row, data, sizeof row);
    row.name[sizeof row.name - 1] = 0;
    draw_name_row(port, row_rect, clip, row.name, font, row_flags, 0);
}

void fill_tag_list(dialog *d, int16 item, tag group, bool (*filter)(uint32 tag_identifier, int32 parameter),
                   int32 parameter, bool selectable)
{
    static uint32 identifiers[maximum_tags_of_group];
    // The limit applies before the filter: tags after the first 500 of the group are not shown,
    // even if the filter turned most of the others away.
    const int16 count = min_of<int16>(get_tags_of_group(group, identifiers), int16(tag_list_limit));
    for (int16 i = 0; i < count; ++i) {
        if (filter && !filter(identifiers[i], parameter))
            continue;
        // The row starts as zeros and at most one character less than the field is copied, so the
        // name is always ended. A tag without a name gives an empty row.
        tag_list_row row{};
        row.group = group;
        row.subgroup = get_tag_subgroup(identifiers[i]);
        const char *name = get_tag_name(identifiers[i]);
        if (name) {
            const size_t n = strnlen(name, sizeof row.name - 1);
            std::memcpy(row.name, name, n);
        }
        add_list_row(d, item, &row, int16(sizeof row), get_list_row_height(d, item), selectable ? 1 : 0);
    }
    // Chooses the list's first row, which may be one that was there before this call.
    if (count_list_rows(d, item) > 0)
        select_list_row(d, item, 0);
}

// The row holds group and subgroup instead of an identifier, so the identifier is looked up when
// asked for. NONE when no row is selected.
uint32 tag_list_get_selected_tag(dialog *d, int16 item)
{
    const int16 selected = get_selected_list_row(d, item);
    tag_list_row row;
    if (selected == NONE || !read_tag_list_row(d, item, selected, &row))
        return uint32(NONE);
    return find_tag(row.group, row.subgroup);
}

// ---- Plug-in lists.

dialog_message_result plugin_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    // After its procedures and flags are set, the message still goes on to list_control_proc.
    if (message == _item_initialize) {
        set_list_draw_proc(d, item_id, plugin_list_row_draw);
        set_list_compare_proc(d, item_id, compare_plugin_list_rows);
        set_list_flags(d, item_id, _list_framed | _list_draws_track, 1);
    }
    return list_control_proc(message, d, item_id, parameters);
}

// Plug-ins are ordered by index and not by name.
int32 compare_plugin_list_rows(const void *a, int16 size_a, const void *b, int16 size_b)
{
    if (size_a != int16(sizeof(plugin_list_row)) || size_b != int16(sizeof(plugin_list_row)))
        return int32(size_a) - int32(size_b);
    plugin_list_row ra, rb;
    std::memcpy(&ra, a, sizeof ra);
    std::memcpy(&rb, b, sizeof rb);
    return int32(ra.plugin_index) - int32(rb.plugin_index);
}

void plugin_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                          const void *data, int16 size, int16 font, int16 row_flags)
{
    if (size != int16(sizeof(plugin_list_row)))
        return;
    plugin_list_row row;
    std::memcpy(&row, data, sizeof row);
    row.name[sizeof row.name - 1] = 0;
    draw_name_row(port, row_rect, clip, row.name, font, row_flags, 16384);
}

// Adds nothing and answers false when there is no plug-in of that index. It does not check whether
// the plug-in is already listed.
bool plugin_list_add_plugin(dialog *d, int16 item, int16 plugin_index)
{
    plugin_info info;
    if (!get_plugin_info(plugin_index, &info))
        return false;
    plugin_list_row row{};
    row.plugin_index = plugin_index;
    const size_t n = strnlen(info.name, sizeof row.name - 1);
    std::memcpy(row.name, info.name, n);
    add_list_row(d, item, &row, int16(sizeof row), get_list_row_height(d, item), 1);
    return true;
}

// Fills one of two complementary lists. If the record names plug-ins 2 and 5 and those installed
// are 1, 2, 5 and 7, mode 0 lists 2 and 5 and mode 1 lists 1 and 7, provided none is a patch and 1
// and 7 are not game data. Another mode adds nothing.
void fill_plugin_list(dialog *d, int16 item, const void *encoded, int32 size, int16 mode)
{
    int16 named[maximum_encoded_plugins];
    int16 named_count = 0;
    const bool decoded = encoded && size > 0 &&
                         read_encoded_plugin_list(named, &named_count, encoded, size, nullptr);
    // A missing or unreadable record counts as naming nothing: mode 0 then adds no row, and mode 1
    // offers every plug-in that passes its tests.
    if (!decoded)
        named_count = 0;
    if (mode == 0) {
        for (int16 i = 0; i < named_count; ++i) {
            plugin_info info;
            // A named plug-in may be absent here; its place in the array is then NONE and is
            // passed over.
            if (named[i] != NONE && get_plugin_info(named[i], &info) && info.is_patch == 0)
                plugin_list_add_plugin(d, item, named[i]);
        }
    } else if (mode == 1) {
        for (int16 index = 0; index < maximum_tag_file_plugins; ++index) {
            plugin_info info;
            if (!get_plugin_info(index, &info) || info.game_data != 0 || info.is_patch != 0)
                continue;
            bool already = false;
            for (int16 i = 0; i < named_count && !already; ++i)
                already = named[i] == index;
            if (!already)
                plugin_list_add_plugin(d, item, index);
        }
    }
}

bool plugin_list_remove_plugin(dialog *d, int16 item, int16 plugin_index)
{
    const int16 row = find_plugin_row(d, item, plugin_index);
    if (row == NONE)
        return false;
    delete_list_row(d, item, row);
    return true;
}

// plugin_index is written only when a row is selected and could be read.
bool plugin_list_get_selected(dialog *d, int16 item, int16 *plugin_index)
{
    const int16 selected = get_selected_list_row(d, item);
    plugin_list_row row;
    if (selected == NONE || !read_plugin_list_row(d, item, selected, &row))
        return false;
    *plugin_index = row.plugin_index;
    return true;
}

// name must have room for the row's whole name field, as all of it is copied.
bool plugin_list_get_selected_name(dialog *d, int16 item, char *name)
{
    const int16 selected = get_selected_list_row(d, item);
    plugin_list_row row;
    if (selected == NONE || !read_plugin_list_row(d, item, selected, &row))
        return false;
    std::memcpy(name, row.name, sizeof row.name);
    return true;
}

// Writes the listed plug-ins in row order into a record of encoded_plugin_list_size bytes and
// answers how many there were. Rows beyond maximum_encoded_plugins are left out.
int16 encode_plugin_list(dialog *d, int16 item, void *record)
{
    int16 indices[maximum_encoded_plugins];
    int16 n = 0;
    const int16 count = count_list_rows(d, item);
    for (int16 row = 0; row < count && n < maximum_encoded_plugins; ++row) {
        plugin_list_row r;
        if (read_plugin_list_row(d, item, row, &r))
            indices[n++] = r.plugin_index;
    }
    // Cleared first, so that bytes the encoded list does not use are zero and not left over.
    std::memset(record, 0, encoded_plugin_list_size);
    write_encoded_plugin_list(indices, n, record);
    return n;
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
    // Only reached once the player has accepted the name. The others go before the renaming, and
    // the tag being renamed is spared by its identifier even if its name matches.
    delete_other_tags_named(group, name, tag_identifier);
    set_tag_name(&tag_identifier, name);
}

uint32 choose_new_tag_name_dialog(const char *title, tag group, const char *proposed, int16 version)
{
    char name[tag_name_size] = "";
    // With no tag being renamed, each name already in use has to be confirmed.
    if (!ask_tag_name(title, group, proposed, nullptr, uint32(NONE), name))
        return uint32(NONE);
    // A confirmed name takes the place of the tag that had it.
    return new_local_tag(group, name, version);
}

bool confirm_tag_name(tag group, const char *name)
{
    // One match is enough to make the question necessary. A free name is accepted without asking.
    uint32 found[1];
    if (tags_with_name(group, name, uint32(NONE), found, 1) == 0)
        return true;
    // Groups other than saved games are all asked about with the film text.
    return ask_about_name(replace_dialog, group == saved_game_group ? _replace_saved_game_text : _replace_film_text,
                          name);
}

uint32 choose_tag_dialog(const char *title, tag group, bool (*filter)(uint32 tag_identifier, int32 parameter),
                         int32 parameter)
{
    dialog *d = new_dialog(choose_dialog, nullptr, nullptr, int16(NONE), centered_dialog_flags);
    if (!d)
        return uint32(NONE);
    set_dialog_default_item(d, _tag_name_ok);
    set_dialog_cancel_item(d, _tag_name_cancel);
    set_static_text(d, _choose_title, title ? title : "");
    fill_tag_list(d, _tag_name_list, group, filter, parameter, true);
    set_list_double_click_item(d, _tag_name_list, _tag_name_ok);
    int16 hit;
    while ((hit = modal_dialog()) != _tag_name_ok && hit != _tag_name_cancel && hit != NONE) {
    }
    // The selection has to be read before the dialog and its list are disposed of. The answer is
    // NONE when the player cancels or when no row is selected.
    const uint32 chosen = hit == _tag_name_ok ? tag_list_get_selected_tag(d, _tag_name_list) : uint32(NONE);
    dispose_dialog(d);
    return chosen;
}

// Only asks: deleting is left to the caller. A tag without a name is asked about with an empty
// one.
bool confirm_delete_tag_dialog(uint32 tag_identifier, tag group)
{
    const char *name = get_tag_name(tag_identifier);
    return ask_about_name(delete_dialog, group == saved_game_group ? _delete_saved_game_text : _delete_film_text,
                          name ? name : "");
}

} // namespace vask
