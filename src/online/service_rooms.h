// The online client's state between the connection and the dialogs: the service
// dialog state and its outcome codes, the room list and the choice of a room, the
// buddy and player order tables, the stored game search query, and the event procedure
// that turns every incoming message into state changes and rows of the room dialog's
// lists. The game's list controls read some of it through their hooks (registered by
// the program); the login and room dialogs drive it.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/cseries.h"
#include "online/service_protocol.h"
#include "shell/new_game_parameters.h"

namespace vask {

struct game_entry_data;

enum service_state : int16 {
    _service_not_connected = 0,
    _service_logging_in = 1,
    _service_in_room = 2,
    _service_refused_user = 3,
    _service_refused_version = 4,
    _service_games_closed = 5,
    _service_cancelled = 6,
    _service_no_connection = 7,
    _service_no_room = 8,
    _service_duplicate_login = 9,
    _service_removed = 11,
    _service_update_required = 13,
    _service_locked = 14,
    _service_closed_for_product = 15,
};

struct service_dialog_state {
    int16 state;
    dialog *front_dialog;
    game_entry_data *game_entry;
    player_entry *local_player;   // its word at 24 holds the service user id in the rooms
    uint32 room_player_id;
    int16 rank_frame;
    int16 room_slot;
    char requested_name[32];
};
service_dialog_state *get_service_dialog_state();

// The room dialog's items ('medi'), which the event procedure fills.
enum room_dialog_item : int16 {
    _room_grid_item = 2,
    _room_players_item = 3,
    _room_games_item = 4,
    _room_chat_item = 5,
    _room_leave_item = 6,
    _room_create_item = 7,
    _room_join_item = 8,
    _room_chat_field_item = 9,
    _room_ignore_item = 10,
    _room_info_item = 11,
    _room_find_item = 12,
    _room_buddy_item = 13,
    _room_player_tabs_item = 14,
    _room_game_tabs_item = 15,
    _room_send_item = 16,
    _room_search_item = 17,
    _room_online_games_item = 18,
    _room_ordered_players_item = 19,
    _room_buddies_item = 20,
};

// What the dialogs keep open or waiting, and what arrived for them.
struct service_dialog_flags {
    dialog *room_dialog;
    dialog *player_search_dialog;
    bool player_info_running;
    bool game_search_running;
    bool join_failed_running;
    bool player_info_arrived;
    bool own_data_arrived;
    bool update_flag;
    update_record update;
    player_info_record player_info;
};
service_dialog_flags *get_service_dialog_flags();

// ---- Rooms.
struct service_room {
    uint32 address;
    uint16 port;
    int16 player_count;
    int16 game_count;
    int16 flags;
};

void clear_room_list();
void dispose_room_list();
void add_room(int16 slot, int16 player_count, int16 game_count, uint32 address, uint16 port, int16 flags);
void remove_room(int16 slot);
bool room_exists(int16 slot);
const service_room *get_room_record(int16 slot);
bool get_room_info(int16 slot, int16 *player_count, int16 *game_count, uint32 *address, uint16 *port, int16 *flags);
int16 count_rooms();
int16 get_room_slot_count();
bool room_list_changed();
// The next slot holding a room, walking from the slot (0 for -1) and coming round,
// the slot itself last; -1 when none holds one.
int16 next_room_slot(int16 slot, bool forward);
// The room choice: enters the first room that accepts, from the start slot on; the
// slot entered becomes the room slot (and is shown by the grid item), or -1. It tries
// no room once the setting service-room-choice-limit has passed since it began. The
// room the player left (none at the login) is tried again before the choice gives up.
int16 join_next_available_room(dialog *d, int16 grid_item, int16 start_slot, bool forward,
                               int16 room_left = int16(NONE));
// Told the slot of each room the choice is about to try (the progress in front names
// it); does nothing until set and after the reset.
using room_attempt_procedure = void (*)(int16 slot);
void set_room_attempt_procedure(room_attempt_procedure procedure);
void reset_room_attempt_procedure();

uint32 current_room_flag();
void set_current_room_flag(uint32 value);
void set_room_player_limit(uint16 limit);
uint16 get_room_player_limit();

// ---- Buddies and the player order.
int32 get_buddy_flag(uint32 player_id);
const buddy_table_entry *get_buddy_table();
const player_order_entry *get_player_order_table(int16 *count);
void store_buddy_table(const buddy_table_entry *entries);
void store_player_order_table(int16 count, const player_order_entry *entries);

// ---- The game search query: stored and sent (an empty one is not sent).
void set_game_search_query(const game_search_query *query);
const game_search_query *get_game_search_query();

// ---- Being logged in.
bool is_logged_in_to_service();
// Every frame, also during network games: the keep-alive.
void service_idle();
void disconnect_from_service();

// The event callback given to connect_to_service; the context is the dialog state.
void service_event_proc(int16 event, const void *data, int32 length, void *context);

// The chat line of a chat record into the room dialog's chat list (events 14, 15).
void add_service_chat_line(dialog *d, int16 kind, const char *sender, const player_color *color, const char *text);
// Passes the room slot and the counts of the room dialog's player and game lists to
// the room grid.
void update_room_counts(dialog *d, int16 room_slot);

// Tests: every table, flag and the dialog state back to their start.
void reset_service_rooms();

} // namespace vask
