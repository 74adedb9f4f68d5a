// The game's controls and dialogs that the shell's menus call: the key field
// ('keyb'), the tag lists ('lstg') and plug-in lists ('lstp'), and the tag-name
// dialogs of films and saved games.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/cseries.h"

namespace vask {

constexpr tag key_field_control_type = four_cc("keyb");

// ---- Key fields: an edit field showing the name of the key the player presses.
dialog_message_result key_field_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_key_field_key(dialog *d, int16 item, int16 key_code);
// The name a key field shows for a game key code: up to 99 from the key names
// string list 'inkn', 100 to 146 from the fixed names; "" for other codes.
const char *key_field_name(int16 key_code);
// A text of the data with the keys of the active key set put in: each "{key:n}" names
// the key that set binds to game function n (its first keyboard binding), so that a
// text telling which key to press is true for whichever set the player uses. A
// function bound to no key reads as its name from 'inan' in quotes with "(no key)";
// other text is copied as it is, cut to the buffer. Answers out.
char *put_key_names_in_text(const char *text, char *out, int32 size);

// ---- Tag lists ('lstg'): the local tags of one group by name.
constexpr tag tag_list_control_type = four_cc("lstg");
struct tag_list_row {
    tag group;
    tag subgroup;   // the tag's identity within its group
    char name[32];
};
static_assert(sizeof(tag_list_row) == 40);
dialog_message_result tag_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
// Up to 500 tags of the group the filter keeps, in name order; the first selected.
void fill_tag_list(dialog *d, int16 item, tag group, bool (*filter)(uint32 tag_identifier, int32 parameter),
                   int32 parameter, bool selectable);
uint32 tag_list_get_selected_tag(dialog *d, int16 item);
int32 compare_tag_list_rows(const void *a, int16 size_a, const void *b, int16 size_b);
int32 match_tag_list_name(const void *row_data, const void *key, int16 row_size, int16 key_length);
void tag_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                       const void *data, int16 size, int16 font, int16 row_flags);

// ---- Plug-in lists ('lstp').
constexpr tag plugin_list_control_type = four_cc("lstp");
struct plugin_list_row {
    int16 plugin_index;
    char name[32];
};
static_assert(sizeof(plugin_list_row) == 34);
dialog_message_result plugin_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
// Mode 0: the plug-ins an encoded list names (patches left out); mode 1: every
// installed plug-in it does not name (neither game data nor patch).
void fill_plugin_list(dialog *d, int16 item, const void *encoded, int32 size, int16 mode);
bool plugin_list_add_plugin(dialog *d, int16 item, int16 plugin_index);
bool plugin_list_remove_plugin(dialog *d, int16 item, int16 plugin_index);
bool plugin_list_get_selected(dialog *d, int16 item, int16 *plugin_index);
bool plugin_list_get_selected_name(dialog *d, int16 item, char *name);
// The plug-ins of all rows in row order, encoded into 512 bytes; answers their number.
int16 encode_plugin_list(dialog *d, int16 item, void *record);
int32 compare_plugin_list_rows(const void *a, int16 size_a, const void *b, int16 size_b);
void plugin_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                          const void *data, int16 size, int16 font, int16 row_flags);

// ---- The tag-name dialogs ('stpt', 'suyw', 'su01').
void rename_tag_dialog(uint32 tag_identifier, const char *title, tag group);
uint32 choose_new_tag_name_dialog(const char *title, tag group, const char *proposed, int16 version);
bool confirm_tag_name(tag group, const char *name);
bool confirm_delete_tag_dialog(uint32 tag_identifier, tag group);
// The tag of the group the player picks ('stgt'), or NONE.
uint32 choose_tag_dialog(const char *title, tag group, bool (*filter)(uint32 tag_identifier, int32 parameter),
                         int32 parameter);

enum tag_name_dialog_item : int16 {
    _tag_name_ok = 1,
    _tag_name_cancel = 2,
    _tag_name_text = 3,
    _tag_name_list = 4,
    _tag_name_title = 5,
    _confirm_yes = 1,
    _confirm_no = 2,
    _confirm_text = 3,
};

} // namespace vask
