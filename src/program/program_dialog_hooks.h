// What the program's menus and dialogs (the main menu and the background picture, the
// progress dialog, the film and saved-game choosers, the preferences, keyboard and
// password dialogs, the level chooser) take of the dialog toolkit, a little of the
// graphics, the game interface's lists and tag-name dialogs, and a few answers of the
// networking and sound: one table of hooks the program tables fill at start-up
// (register_program_dialog_hooks), and tests fill with a scripted toolkit. Until then
// no dialog opens: new_dialog answers none, lookups answer NONE, the rest do nothing.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/list_model.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/rectangles.h"
#include "cseries/string_utilities.h"

namespace vask {

struct player_entry;

using dialog_hit_procedure = dialog_item_hit_procedure;
using dialog_filter_procedure = dialog_item_filter_procedure;
using dialog_list_compare_procedure = list_compare_procedure;
// A tag list's filter: true keeps the tag in the list.
using tag_list_filter = bool (*)(uint32 tag_identifier, int32 parameter);

constexpr int16 no_dialog_timer = -1;
constexpr int32 game_entry_size = 712;
constexpr int32 network_reason_size = 256;

// The "sound" preference record as the sound manager keeps it loaded.
struct sound_preferences_fields {
    uint16 flags;   // bits 0 and 1: the sound manager's options
    uint16 unused2;
    uint16 volume;  // 0..256
    uint16 unused6;
};
static_assert(sizeof(sound_preferences_fields) == 8);

// The answers of the entries before registration: no item hit, no row, no collection,
// no tag, no map.
inline int16 no_item_hit() { return NONE; }
inline int32 no_list_id(dialog *, int16) { return NONE; }
inline int16 no_collection(tag) { return NONE; }
inline uint32 no_tag_identifier(dialog *, int16) { return uint32(NONE); }
inline uint32 no_tag_name_chosen(const char *, tag, const char *, int16) { return uint32(NONE); }
inline tag no_selected_map(dialog *, int16) { return tag(NONE); }
inline int16 no_selected_file(dialog *, int16) { return NONE; }

struct program_dialog_hooks {
    // ---- Dialog toolkit: dialogs and items.
    hook<dialog *(tag code, dialog_hit_procedure hit, dialog_filter_procedure filter, int16 timer_period, uint16 flags)>
        new_dialog{"new_dialog"};
    // The item hit in the frontmost dialog, or NONE when its pass limit ran out.
    hook<int16()> modal_dialog{"modal_dialog", no_item_hit};
    hook<void(dialog *d)> dispose_dialog{"dispose_dialog"};
    hook<void(dialog *d, int16 item)> set_dialog_default_item{"set_dialog_default_item"};
    hook<void(dialog *d, int16 item)> set_dialog_cancel_item{"set_dialog_cancel_item"};
    hook<void(dialog *d, int16 item)> set_dialog_focus_item{"set_dialog_focus_item"};
    hook<void(dialog *d, int16 collection, int16 sequence)> set_dialog_background{"set_dialog_background"};
    hook<int32(dialog *d, tag type, int16 item, const screen_rectangle *rectangle, const void *parameter)>
        add_dialog_item{"add_dialog_item"};
    hook<dialog_item *(dialog *d, int16 item)> get_dialog_item{"get_dialog_item"};
    hook<void(dialog *d, int16 item, screen_rectangle *rectangle)> get_dialog_item_rect{"get_dialog_item_rect"};
    hook<void(dialog *d, int16 item, int32 show)> show_dialog_item{"show_dialog_item"};
    hook<void(dialog *d, int16 item, int32 enable)> enable_dialog_item{"enable_dialog_item"};
    hook<void(dialog *d, int16 item, int16 key, int16 modifier)> set_dialog_item_key{"set_dialog_item_key"};
    hook<void(dialog *d)> redraw_dialog{"redraw_dialog"};
    hook<void()> redraw_all_dialogs{"redraw_all_dialogs"};

    // ---- Dialog toolkit: controls.
    hook<void(dialog *d, int16 item, const char *text)> set_static_text{"set_static_text"};
    // Font unless NONE, the style always, the colour unless none, the flags unless NONE.
    hook<void(dialog *d, int16 item, int16 font, int16 style, const rgb_color *color, uint32 text_flags)>
        set_static_text_style{"set_static_text_style"};
    hook<void(dialog *d, int16 item, char *text, int32 size)> get_edit_control_text{"get_edit_control_text"};
    hook<void(dialog *d, int16 item, const char *text)> set_edit_control_text{"set_edit_control_text"};
    hook<void(dialog *d, int16 item, const char *label)> set_button_label{"set_button_label"};
    hook<void(dialog *d, int16 item, int16 collection, int16 sequence)> set_button_picture{"set_button_picture"};
    hook<void(dialog *d, int16 item, uint32 dimming)> set_button_dimming{"set_button_dimming"};
    hook<void(dialog *d, int16 item, int16 collection, int16 sequence, int16 frame)>
        set_picture_control_shape{"set_picture_control_shape"};
    hook<void(dialog *d, int16 item, uint32 flags)> set_picture_control_flags{"set_picture_control_flags"};
    hook<void(dialog *d, int16 item, uint32 answer)> set_picture_control_key_answer{"set_picture_control_key_answer"};
    hook<void(dialog *d, int16 item, int32 value)> set_checkbox_value{"set_checkbox_value"};
    hook<int16(dialog *d, int16 item)> get_checkbox_value{"get_checkbox_value"};
    hook<void(dialog *d, int16 item, int32 minimum, int32 maximum)> set_slider_range{"set_slider_range"};
    hook<void(dialog *d, int16 item, int32 value)> set_slider_value{"set_slider_value"};
    hook<int32(dialog *d, int16 item)> get_slider_value{"get_slider_value"};
    hook<void(dialog *d, int16 item, int32 value)> set_progress_value{"set_progress_value"};
    hook<void(dialog *d, int16 item, uint16 mask, int32 on)> set_list_flags{"set_list_flags"};
    hook<void(dialog *d, int16 item, dialog_list_compare_procedure procedure)>
        set_list_compare_proc{"set_list_compare_proc"};
    hook<void(dialog *d, int16 item, int16 hit_item)> set_list_double_click_item{"set_list_double_click_item"};
    hook<void(dialog *d, int16 item)> delete_all_list_rows{"delete_all_list_rows"};
    hook<int16(dialog *d, int16 item, const char *text, int32 id, int32 selectable)>
        add_string_list_row{"add_string_list_row"};
    hook<int32(dialog *d, int16 item, int32 id)> select_string_list_id{"select_string_list_id"};
    hook<int32(dialog *d, int16 item)> get_selected_string_list_id{"get_selected_string_list_id", no_list_id};
    hook<void(dialog *d, int16 item, tag string_list, uint32 mask, int32 add_all)>
        fill_string_list_from_strings{"fill_string_list_from_strings"};

    // ---- Graphics.
    hook<int16(tag collection)> load_collection{"load_collection", no_collection};
    hook<void(int16 collection)> unload_collection{"unload_collection"};
    hook<int16(int16 collection)> get_collection_sequence_count{"get_collection_sequence_count"};
    // The screen's size class: 0 640 x 480, 1 800 x 600, 2 1024 x 768.
    hook<int16()> screen_size_class{"screen_size_class"};
    hook<int16(int16 font, int16 style, const char *text)> get_text_width{"get_text_width"};
    // The preferences dialog's screen pane (void * is the dialog).
    hook<int16(void *d, int16 message, int16 item)> screen_preferences_pane{"screen_preferences_pane"};

    // ---- Game interface.
    hook<int16(int16 slot)> get_interface_font{"get_interface_font"};
    // A key field ('keyb') showing the name of a game key code.
    hook<void(dialog *d, int16 item, int16 key_code)> set_key_field_key{"set_key_field_key"};
    // Tag lists and the tag-name dialogs (films and saved games).
    hook<void(dialog *d, int16 item, tag group, tag_list_filter filter, int32 parameter, bool selectable)>
        fill_tag_list{"fill_tag_list"};
    hook<uint32(dialog *d, int16 item)> tag_list_get_selected_tag{"tag_list_get_selected_tag", no_tag_identifier};
    hook<void(uint32 tag_identifier, const char *title, tag group)> rename_tag_dialog{"rename_tag_dialog"};
    hook<uint32(const char *title, tag group, const char *proposed, int16 version)>
        choose_new_tag_name_dialog{"choose_new_tag_name_dialog", no_tag_name_chosen};
    hook<bool(tag group, const char *name)> confirm_tag_name{"confirm_tag_name"};
    hook<bool(uint32 tag_identifier, tag group)> confirm_delete_tag_dialog{"confirm_delete_tag_dialog"};
    // Snapshots, the game description (a 712-byte game entry) and the player list.
    hook<void(dialog *d, int16 item, tag saved_game)> set_snapshot_from_saved_game{"set_snapshot_from_saved_game"};
    hook<void(dialog *d, int16 item, const void *pixels, int16 width, int16 height, int16 kind)>
        set_snapshot_pixels{"set_snapshot_pixels"};
    hook<void(dialog *d, int16 item, const void *game_entry, int16 plugin_index)>
        set_game_description{"set_game_description"};
    hook<void(dialog *d, int16 item)> player_list_clear{"player_list_clear"};
    hook<void(dialog *d, int16 item, const player_entry *entry, uint32 player_id, bool selectable)>
        player_list_add_player{"player_list_add_player"};
    // The entry-point cache and map lists (the level chooser).
    hook<bool()> build_entry_point_cache{"build_entry_point_cache"};
    hook<int16(dialog *d, int16 item, uint32 wanted_flags, tag selected, bool shortcut)>
        fill_entry_point_list{"fill_entry_point_list"};
    hook<tag(dialog *d, int16 item)> map_list_get_selected_tag{"map_list_get_selected_tag", no_selected_map};
    hook<int16(dialog *d, int16 item)>
        map_list_get_selected_file_index{"map_list_get_selected_file_index", no_selected_file};

    // ---- Networking: nonzero when it can be used; otherwise the reason
    // (network_reason_size bytes).
    hook<int32(char *reason)> check_network_available{"check_network_available"};

    // ---- Sound and media.
    hook<bool(const char *movie)> cutscene_exists{"cutscene_exists"};
    // The loaded "sound" record, or none.
    hook<sound_preferences_fields *()> sound_preferences{"sound_preferences"};
    hook<void()> refresh_sound_channels{"refresh_sound_channels"};
};

program_dialog_hooks &get_program_dialog_hooks();

// A dialog of the program opened in front without a timer: its background sequence 0 of
// a collection (kept when the collection is missing), Return hitting the default item
// and Escape the cancel item. None when it cannot be opened.
dialog *open_shell_dialog(tag code, tag background, int16 default_item, int16 cancel_item, uint16 flags);

} // namespace vask
