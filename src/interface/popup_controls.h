// The game's choosers of one thing from a small set: the picture pop-up ('ipop', the
// colours and icons of the network set-up), the online service's room grid ('room',
// built on it), the room list, and the text pop-up menu ('popm'). The key field
// ('keyb') lives with the tag-name dialogs in game_controls.
#pragma once

#include "bitmap_dialogs/list_control.h"
#include "cseries/hooks.h"

namespace vask {

constexpr tag icon_popup_control_type = four_cc("ipop");
constexpr tag room_grid_control_type = four_cc("room");
constexpr tag popup_menu_control_type = four_cc("popm");

constexpr int16 icon_popup_maximum_colors = 8;
constexpr int16 icon_popup_maximum_columns = 8;
constexpr int16 icon_popup_maximum_pictures = 256;

using icon_popup_draw_procedure = void (*)(bitmap_data *port, int16 collection, int16 sequence, int16 picture,
                                           screen_rectangle *cell, const screen_rectangle *clip,
                                           const rgb_color *colors, uint16 dimming, bool open, bool highlighted);
using icon_popup_enable_procedure = int32 (*)(int16 picture);

struct icon_popup_record {
    uint32 ready;
    uint32 open;
    int16 collection, sequence, highlight_sequence;
    int16 panel_collection, panel_sequence;
    int16 arrow_collection, arrow_sequence;
    int16 picture_count;
    int16 columns, subdivision, cell_width, cell_height, spacing, rows;
    uint32 layout;
    int16 highlighted;   // cell, -1 none
    int16 selected;      // position
    dialog *d;
    int16 item;
    screen_rectangle closed_rect;
    screen_rectangle panel_rect;
    icon_popup_draw_procedure draw_proc;
    icon_popup_enable_procedure enable_proc;   // none: every picture may be chosen
    rgb_color colors[icon_popup_maximum_colors];
    int16 position_count;
    int16 positions[icon_popup_maximum_pictures];   // picture shown at each position, ascending
};

dialog_message_result icon_popup_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
icon_popup_record *get_icon_popup(dialog *d, int16 item);
void icon_popup_set_icons(dialog *d, int16 item, int16 collection, int16 sequence, int16 highlight_sequence,
                          int16 unused, int16 selected_position);
void icon_popup_set_columns(dialog *d, int16 item, int16 columns);
void icon_popup_set_rows(dialog *d, int16 item, int16 rows);
void icon_popup_set_layout(dialog *d, int16 item, uint32 layout);
void icon_popup_set_colors(dialog *d, int16 item, const rgb_color *colors, int16 count);
void icon_popup_show_icon(dialog *d, int16 item, int16 picture, bool shown);
int16 icon_popup_get_selected_value(dialog *d, int16 item);
void icon_popup_select_icon(dialog *d, int16 item, int16 picture);
int16 icon_popup_count(dialog *d, int16 item);
void icon_popup_set_draw_proc(dialog *d, int16 item, icon_popup_draw_procedure procedure);
void icon_popup_set_enable_proc(dialog *d, int16 item, icon_popup_enable_procedure procedure);
// The columns a count of pictures gets: its square root rounded, 1 to 8.
int16 icon_popup_default_columns(int16 picture_count);
// The cell's rectangle in the rectangle given, and the position a cell shows.
void icon_popup_cell_rect(const icon_popup_record *popup, const screen_rectangle *in, int16 cell,
                          screen_rectangle *out);
int16 icon_popup_cell_position(const icon_popup_record *popup, int16 cell);

// ---- Rooms of the online service.

// What the rooms ask of the online service client, registered from the top; until
// then no room exists.
struct room_hooks {
    hook<int16()> room_slot_count{"room_slot_count"};
    hook<bool(int16 room)> room_exists{"room_exists"};
    // Whether a room accepts players (its count below the service's limit).
    hook<bool(int16 room)> room_accepts_players{"room_accepts_players"};
    hook<int16(int16 room)> room_kind{"room_kind"};
    hook<int16(int16 room, int16 which)> room_count{"room_count"};
    // Asks to enter the next room from the one given; answers the room entered.
    hook<int16(int16 room, bool forward)> join_next_available_room{"join_next_available_room",
                                                                   [](int16 room, bool) { return room; }};
    hook<bool()> room_list_changed{"room_list_changed"};
};
room_hooks &get_room_hooks();

dialog_message_result room_grid_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void room_grid_select_room(dialog *d, int16 item, int16 room);
int16 room_grid_selected_room(dialog *d, int16 item);
void room_grid_set_counts(dialog *d, int16 item, int16 current, int16 second, int16 third);
// The count of players (0) or games (1) a room's cell shows: for the player's own room
// (the counters' current room) the rows of the lists he sees, for the others the room
// list's.
int16 room_grid_cell_count(int16 room, int16 which);

struct room_list_row {
    char name[32];
    int32 room;
    int16 first_count;
    int16 second_count;
};
static_assert(sizeof(room_list_row) == 40);

// A room list is a list item given this procedure by its dialog.
dialog_message_result room_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
int32 room_list_selected_room(dialog *d, int16 item);

// ---- The text pop-up menu: items of {u32 first value, u32 second value, text}.
dialog_message_result popup_menu_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
int32 popup_menu_add_item(dialog *d, int16 item, uint32 first, uint32 second, const char *text);
int32 popup_menu_selected_first(dialog *d, int16 item);
int32 popup_menu_selected_second(dialog *d, int16 item);

} // namespace vask
