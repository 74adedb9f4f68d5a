// The game's controls and dialogs that the shell's menus call, as far as they are
// built before the game interface's own control types: the key field ('keyb'), the
// tag lists and the tag-name dialogs of films and saved games. The snapshot, the
// game description and the player list are least stand-ins (a static text and a
// string list show what they are given) until their control types are built.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/cseries.h"

namespace vask {

struct player_entry;

constexpr tag key_field_control_type = four_cc("keyb");

// ---- Key fields: an edit field showing the name of the key the player presses.
dialog_message_result key_field_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_key_field_key(dialog *d, int16 item, int16 key_code);
// The name a key field shows for a game key code: up to 99 from the key names
// string list 'inkn', 100 to 146 from the fixed names; "" for other codes.
const char *key_field_name(int16 key_code);

// ---- Tag lists: the local tags of one group by name, on a string list item.
void fill_tag_list(dialog *d, int16 item, tag group, bool (*filter)(uint32 tag_identifier, int32 parameter),
                   int32 parameter, bool selectable);
uint32 tag_list_get_selected_tag(dialog *d, int16 item);

// ---- The tag-name dialogs ('stpt', 'suyw', 'su01').
void rename_tag_dialog(uint32 tag_identifier, const char *title, tag group);
uint32 choose_new_tag_name_dialog(const char *title, tag group, const char *proposed, int16 version);
bool confirm_tag_name(tag group, const char *name);
bool confirm_delete_tag_dialog(uint32 tag_identifier, tag group);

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

// ---- Least stand-ins: the snapshot shows nothing; the description is a static
// text with the game's name and map; the player list is a string list of names.
void set_snapshot_from_saved_game(dialog *d, int16 item, tag saved_game);
void set_snapshot_pixels(dialog *d, int16 item, const void *pixels, int16 width, int16 height, int16 kind);
void set_game_description(dialog *d, int16 item, const void *game_entry, int16 plugin_index);
void player_list_clear(dialog *d, int16 item);
void player_list_add_player(dialog *d, int16 item, const player_entry *entry, uint32 player_id, bool selectable);

} // namespace vask
