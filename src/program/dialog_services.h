// What the shell's own dialogs (the main menu and the background picture, the
// progress dialog, the film and saved-game choosers, the preferences, keyboard and
// password dialogs, the level chooser) take from the subsystems above the shell: the
// dialog toolkit's operations, a little of the graphics, the game interface's lists
// and tag-name dialogs, and a few answers of the networking and sound. The entry file
// registers the table at start-up, before the first dialog opens. Without it no
// dialog of the shell opens: every caller first asks whether new_dialog is there.
#pragma once

#include "cseries/cseries.h"
#include "cseries/rectangles.h"
#include "cseries/string_utilities.h"

namespace vask {

struct dialog;
struct dialog_item;
struct rgb_color;
struct player_entry;

using dialog_hit_procedure = void (*)(dialog *d, int16 item);
using dialog_filter_procedure = int32 (*)(dialog *d, int16 item);
using dialog_list_compare_procedure = int32 (*)(const void *a, int16 size_a, const void *b, int16 size_b);
// A tag list's filter: true keeps the tag in the list.
using tag_list_filter = bool (*)(uint32 tag_identifier, int32 parameter);

// The dialog creation flags the shell's dialogs use.
enum shell_dialog_flags : uint16 {
    _dialog_flag_no_background = 0x4,
    _dialog_flag_no_effect = 0x8,
    _dialog_flag_centered = 0x10,
    _dialog_flag_clears_screen_while_visible = 0x40,
    _dialog_flag_clear_screen_first = 0x80,
};

// List flags: keep the selection when an unselectable row is clicked; draw a frame.
enum shell_list_flags : uint16 {
    _list_flag_keeps_selection = 0x8,
    _list_flag_framed = 0x20,
};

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

struct dialog_services {
    // ---- Dialog toolkit: dialogs and items.
    dialog *(*new_dialog)(tag code, dialog_hit_procedure hit, dialog_filter_procedure filter, int16 timer_period,
                          uint16 flags);
    // The item hit in the frontmost dialog, or NONE when its pass limit ran out.
    int16 (*modal_dialog)();
    void (*dispose_dialog)(dialog *d);
    void (*set_dialog_default_item)(dialog *d, int16 item);
    void (*set_dialog_cancel_item)(dialog *d, int16 item);
    void (*set_dialog_focus_item)(dialog *d, int16 item);
    void (*set_dialog_background)(dialog *d, int16 collection, int16 sequence);
    int32 (*add_dialog_item)(dialog *d, tag type, int16 item, const screen_rectangle *rectangle,
                             const void *parameter);
    dialog_item *(*get_dialog_item)(dialog *d, int16 item);
    void (*get_dialog_item_rect)(dialog *d, int16 item, screen_rectangle *rectangle);
    void (*show_dialog_item)(dialog *d, int16 item, int32 show);
    void (*enable_dialog_item)(dialog *d, int16 item, int32 enable);
    void (*set_dialog_item_key)(dialog *d, int16 item, int16 key, int16 modifier);
    void (*redraw_dialog)(dialog *d);
    void (*redraw_all_dialogs)();

    // ---- Dialog toolkit: controls.
    void (*set_static_text)(dialog *d, int16 item, const char *text);
    // Font unless NONE, the style always, the colour unless none, the flags unless NONE.
    void (*set_static_text_style)(dialog *d, int16 item, int16 font, int16 style, const rgb_color *color,
                                  uint32 text_flags);
    void (*get_edit_control_text)(dialog *d, int16 item, char *text, int32 size);
    void (*set_edit_control_text)(dialog *d, int16 item, const char *text);
    void (*set_button_label)(dialog *d, int16 item, const char *label);
    void (*set_button_picture)(dialog *d, int16 item, int16 collection, int16 sequence);
    void (*set_button_dimming)(dialog *d, int16 item, uint32 dimming);
    void (*set_picture_control_shape)(dialog *d, int16 item, int16 collection, int16 sequence, int16 frame);
    void (*set_picture_control_flags)(dialog *d, int16 item, uint32 flags);
    void (*set_picture_control_key_answer)(dialog *d, int16 item, uint32 answer);
    void (*set_checkbox_value)(dialog *d, int16 item, int32 value);
    int16 (*get_checkbox_value)(dialog *d, int16 item);
    void (*set_slider_range)(dialog *d, int16 item, int32 minimum, int32 maximum);
    void (*set_slider_value)(dialog *d, int16 item, int32 value);
    int32 (*get_slider_value)(dialog *d, int16 item);
    void (*set_progress_value)(dialog *d, int16 item, int32 value);
    void (*set_list_flags)(dialog *d, int16 item, uint16 mask, int32 on);
    void (*set_list_compare_proc)(dialog *d, int16 item, dialog_list_compare_procedure procedure);
    void (*set_list_double_click_item)(dialog *d, int16 item, int16 hit_item);
    void (*delete_all_list_rows)(dialog *d, int16 item);
    int16 (*add_string_list_row)(dialog *d, int16 item, const char *text, int32 id, int32 selectable);
    int32 (*select_string_list_id)(dialog *d, int16 item, int32 id);
    int32 (*get_selected_string_list_id)(dialog *d, int16 item);
    void (*fill_string_list_from_strings)(dialog *d, int16 item, tag string_list, uint32 mask, int32 add_all);

    // ---- Graphics.
    int16 (*load_collection)(tag collection);
    void (*unload_collection)(int16 collection);
    int16 (*get_collection_sequence_count)(int16 collection);
    // The screen's size class: 0 640 x 480, 1 800 x 600, 2 1024 x 768.
    int16 (*screen_size_class)();
    int16 (*get_text_width)(int16 font, int16 style, const char *text);
    // The preferences dialog's screen pane (void * is the dialog).
    int16 (*screen_preferences_pane)(void *d, int16 message, int16 item);

    // ---- Game interface.
    int16 (*get_interface_font)(int16 slot);
    // A key field ('keyb') showing the name of a game key code.
    void (*set_key_field_key)(dialog *d, int16 item, int16 key_code);
    // Tag lists and the tag-name dialogs (films and saved games).
    void (*fill_tag_list)(dialog *d, int16 item, tag group, tag_list_filter filter, int32 parameter,
                          bool selectable);
    uint32 (*tag_list_get_selected_tag)(dialog *d, int16 item);
    void (*rename_tag_dialog)(uint32 tag_identifier, const char *title, tag group);
    uint32 (*choose_new_tag_name_dialog)(const char *title, tag group, const char *proposed, int16 version);
    bool (*confirm_tag_name)(tag group, const char *name);
    bool (*confirm_delete_tag_dialog)(uint32 tag_identifier, tag group);
    // Snapshots, the game description (a 712-byte game entry) and the player list.
    void (*set_snapshot_from_saved_game)(dialog *d, int16 item, tag saved_game);
    void (*set_snapshot_pixels)(dialog *d, int16 item, const void *pixels, int16 width, int16 height, int16 kind);
    void (*set_game_description)(dialog *d, int16 item, const void *game_entry, int16 plugin_index);
    void (*player_list_clear)(dialog *d, int16 item);
    void (*player_list_add_player)(dialog *d, int16 item, const player_entry *entry, uint32 player_id,
                                   bool selectable);
    // The entry-point cache and map lists (the level chooser).
    bool (*build_entry_point_cache)();
    int16 (*fill_entry_point_list)(dialog *d, int16 item, uint32 wanted_flags, tag selected, bool shortcut);
    tag (*map_list_get_selected_tag)(dialog *d, int16 item);
    int16 (*map_list_get_selected_file_index)(dialog *d, int16 item);

    // ---- Networking: nonzero when it can be used; otherwise the reason
    // (network_reason_size bytes).
    int32 (*check_network_available)(char *reason);

    // ---- Sound and media.
    bool (*cutscene_exists)(const char *movie);
    // The loaded "sound" record, or none.
    sound_preferences_fields *(*sound_preferences)();
    void (*refresh_sound_channels)();
};

void set_dialog_services(const dialog_services *services);
const dialog_services &get_dialog_services();
// Whether the toolkit was registered: the shell's dialogs open only then.
bool dialog_services_available();

// A dialog of the shell opened in front without a timer: its background sequence 0 of
// a collection (kept when the collection is missing), Return hitting the default item
// and Escape the cancel item. None when it cannot be opened.
dialog *open_shell_dialog(tag code, tag background, int16 default_item, int16 cancel_item, uint16 flags);

} // namespace vask
