// The player lists ('plli' the players of a game, 'pbli' the online service's buddies,
// 'poli' its ordered player list): list controls whose rows are player entries kept
// team by team under team header rows. The network set-up, the online service and the
// film chooser fill them by player id.
#pragma once

#include "bitmap_dialogs/list_control.h"
#include "cseries/hooks.h"
#include "shell/new_game_parameters.h"

namespace vask {

constexpr tag player_list_control_type = four_cc("plli");
constexpr tag buddy_list_control_type = four_cc("pbli");
constexpr tag ordered_player_list_control_type = four_cc("poli");

enum player_list_row_flags : uint16 {
    _player_row_selectable = 0x1,
    _player_row_team_header = 0x2,
    _player_row_marked = 0x4,
    _player_row_id_zero = 0x8,
    _player_row_status_suppressed = 0x10,
};

struct player_list_row {
    player_entry entry;
    uint32 player_id;      // a header row: the id of the player who leads the team
    uint32 caller_value;
    uint16 flags;
    int16 sort_key;
};
static_assert(sizeof(player_list_row) == 136);

constexpr int16 player_list_row_height = 21;
constexpr uint32 player_list_refresh_interval = 60000;   // milliseconds

// What the player lists ask of the online service client, registered from the top;
// until then nothing is asked and no player is a buddy.
struct player_list_hooks {
    // Called at most once a minute while a buddy list is shown.
    hook<void()> request_buddy_list{"request_buddy_list"};
    // Called at most once a minute while an ordered player list is shown.
    hook<void()> request_player_order_list{"request_player_order_list"};
    hook<int32(uint32 player_id)> get_buddy_flag{"get_buddy_flag"};
};
player_list_hooks &get_player_list_hooks();

dialog_message_result player_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
dialog_message_result buddy_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
dialog_message_result ordered_player_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

void player_list_add_player(dialog *d, int16 item, const player_entry *entry, int32 unused, int32 player_id,
                            uint32 caller_value, bool selectable);
void player_list_update_player(dialog *d, int16 item, const player_entry *entry, int32 unused, int32 player_id);
void player_list_remove_player(dialog *d, int16 item, int32 player_id);
void player_list_set_player_details(dialog *d, int16 item, const player_appearance_data *details, int32 player_id);
bool player_list_contains_player(dialog *d, int16 item, int32 player_id);
int32 player_list_row_player_id(dialog *d, int16 item, int16 row);
int32 player_list_row_team(dialog *d, int16 item, int16 row, int16 *team);
int32 player_list_get_player(dialog *d, int16 item, int32 player_id, player_entry *out);
int32 player_list_get_player_details(dialog *d, int16 item, int32 player_id, player_appearance_data *out);
int32 player_list_select_player(dialog *d, int16 item, int32 player_id);
void player_list_clear(dialog *d, int16 item);
bool player_list_player_is_marked(dialog *d, int16 item, int32 player_id);
void player_list_mark_player(dialog *d, int16 item, int32 player_id, bool on);
bool player_list_has_extended_selection(dialog *d, int16 item);
int32 player_list_selected_player_id(dialog *d, int16 item);
int32 player_list_selected_player_query(dialog *d, int16 item);
void player_list_dim_all(dialog *d, int16 item, bool enabled);
int16 find_player_list_row(dialog *d, int16 item, int32 player_id);
int16 find_team_header_row(dialog *d, int16 item, int32 player_id);
void sort_player_list(dialog *d, int16 item);

// The ordering of rows: sort key, then names without regard to case.
int32 compare_player_list_rows(const void *a, int16 size_a, const void *b, int16 size_b);
void player_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                          const void *data, int16 size, int16 font, int16 row_flags);

// Tests: the last-request times back to 0.
void reset_player_list_refresh_times();

} // namespace vask
