// The hosted-game controls: the description of one game ('game': map picture, name,
// scoring, map and settings), the local network's game list with round-trip times
// ('gaml') and the online service's game list ('opak'). Rows are whole 712-byte game
// entries as hosts send them (big-endian); the network set-up, the online service and
// the film chooser fill them.
#pragma once

#include "bitmap_dialogs/list_control.h"
#include "cseries/hooks.h"

namespace vask {

constexpr tag game_description_control_type = four_cc("game");
constexpr tag game_list_control_type = four_cc("gaml");
constexpr tag online_game_list_control_type = four_cc("opak");

constexpr int32 game_entry_bytes = 712;

// The fields of a game entry these controls read (offsets into the entry).
enum game_entry_offset : int32 {
    _game_entry_name = 0,
    _game_entry_map_name = 32,
    _game_entry_parameters = 128,
    _game_entry_scoring = 130,
    _game_entry_options = 132,
    _game_entry_time_limit = 136,
    _game_entry_map_tag = 140,
    _game_entry_difficulty = 144,
    _game_entry_player_limit = 146,
    _game_entry_count = 150,
    _game_entry_second_time = 156,
    _game_entry_room = 168,
    _game_entry_plugin_flag = 170,
    _game_entry_plugin_list = 172,
    _game_entry_host = 684,
    _game_entry_round_trip = 688,
    _game_entry_flags = 694,
    _game_entry_tie_break = 696,
    _game_entry_player_count = 708,
    _game_entry_countdown = 710,
};

enum game_entry_flags : uint16 {
    _game_under_way = 0x1,
    _game_has_password = 0x2,
    _game_class_four = 0x4,
    _game_class_sixteen = 0x10,
};

struct game_entry {
    uint8 bytes[game_entry_bytes];
};

// The number of players of an entry that nothing tells it (a game found on the local
// network, whose answer names the game alone): its rows show no count.
constexpr int8 game_entry_players_not_known = -1;

// The readable fields of an entry, with every string ended inside its field.
struct game_entry_fields {
    char name[32];
    char map_name[32];
    int16 parameters_word;
    int16 scoring;
    uint32 options;
    int32 time_limit;
    tag map_tag;
    int16 difficulty;
    int16 player_limit;
    int16 count;
    int32 second_time;
    int16 room;
    int16 plugin_flag;
    uint32 host;
    int32 round_trip;
    uint16 flags;
    uint32 tie_break;
    int8 player_count;
    int16 countdown;
};
void read_game_entry_fields(const game_entry *entry, game_entry_fields *out);
int32 game_entry_round_trip(const game_entry *entry);
void set_game_entry_round_trip(game_entry *entry, int32 round_trip);
int16 game_entry_countdown(const game_entry *entry);
void set_game_entry_countdown(game_entry *entry, int16 countdown);
uint16 game_entry_flags_of(const game_entry *entry);
// The row class: 4 flags 4 and 1; 3 flag 4; 2 flag 1; 1 flag 16; 0 otherwise.
int16 game_entry_row_class(const game_entry *entry);
bool game_entry_selectable(const game_entry *entry);

// The map's name as a description or a row shows it: the name the map lists give it,
// or the name the entry carries when this copy has no such map.
void game_entry_map_name(const game_entry_fields *fields, char *text, size_t size);

// The entry's players line: the number of players and the limit shown with it,
// never smaller than the number.
int32 game_entry_shown_limit(const game_entry_fields *fields);

// A format from the data files filled with texts: each printf conversion (%d, %s,
// %.1f ...) takes the next text as it stands, "%%" gives "%"; other characters are
// copied. A damaged format cannot read what is not there.
char *format_with_values(char *buffer, size_t size, const char *format, const char *const *values, int32 count);
// A row's round trip (milliseconds at 688) for a host that answers in less than a
// millisecond, as every host on a local network does: measured, and shown as such
// ("<1 ms"), never as not measured. It sorts before every longer round trip.
constexpr int32 round_trip_under_a_millisecond = -1;
// The round trip a row shows for its replies: their mean, under a millisecond or
// rounded to whole milliseconds; 0 (not measured) without replies.
int32 game_list_round_trip_of_replies(uint32 microseconds, int16 replies);
// The round-trip text of a row: "" or "--" when not measured, else the seconds or
// the milliseconds string of "ingo" filled ("<1" for under a millisecond).
void game_list_round_trip_text(int32 round_trip, bool pinging, char *text, size_t size);
// The countdown text of a row under way.
void game_list_countdown_text(int16 countdown, char *text, size_t size);
// The status at a row's right: for a found game (online) its room's mark, ranked or
// open ("ingo" strings 34 and 35), then the countdown or the round trip.
const char *game_list_status_text(const game_entry_fields *fields, bool online, char *text, size_t size);
// The last line of a row: a password, the number of players where the entry knows it,
// the time limit and the rules named ("ingo" strings 7 to 16); answers the text.
const char *game_list_details_text(const game_entry_fields *fields, bool online, char *text, size_t size);

// What the game controls reach above the game interface, registered from the top;
// until then there is no ping service, the gathered players are never enough, every
// entry has this program's version and the online service hears nothing. A ping reply
// gives the host's round trip in microseconds.
using ping_reply_procedure = void (*)(uint32 host, uint32 microseconds);
struct game_list_hooks {
    hook<bool(ping_reply_procedure reply)> open_ping_service{"open_ping_service"};
    hook<void()> close_ping_service{"close_ping_service"};
    hook<void(uint32 host, int16 sequence)> send_ping{"send_ping"};
    // On the main thread, before each round-trip pass: the replies the ping service
    // has received since, each handed to the procedure.
    hook<void(ping_reply_procedure reply)> deliver_ping_replies{"deliver_ping_replies"};
    hook<bool()> network_game_has_enough_players{"network_game_has_enough_players"};
    // The gathering's start condition (its Start button) and its players ready.
    hook<bool()> network_game_can_start{"network_game_can_start"};
    hook<int16()> ready_player_count{"ready_player_count"};
    hook<int16()> get_local_game_version{"get_local_game_version"};
    hook<int16(const void *entry)> get_game_entry_version{"get_game_entry_version"};
    // The kind of the online service's room in a slot.
    hook<int16(int16 room)> get_room_kind{"get_room_kind"};
    // The online service's game search: set the query (query word, game type, option
    // word, four filters, two names), and send the stored one.
    hook<void(int32 query, int16 game_type, int16 option, const int16 *filters, const char *first,
              const char *second)>
        set_game_search_query{"set_game_search_query"};
    hook<void()> send_game_search_query{"send_game_search_query"};
};
game_list_hooks &get_game_list_hooks();

// ---- The description.
dialog_message_result game_description_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_game_description(dialog *d, int16 item, const void *entry, int16 plugin_index);
// A description whose item is too small for its text and its map's whole picture keeps
// the picture behind the text; one asked to keep them apart shows what of the picture
// fits below the text, and none of it when the text leaves no room.
void keep_game_description_text_apart(dialog *d, int16 item);
bool game_description_keeps_text_apart(dialog *d, int16 item);
// The detail lines of a description ("ingo" strings 20 to 33), each ended by a
// carriage return, into text; answers the text.
const char *game_description_details(const game_entry_fields *fields, bool can_start, int16 ready_players,
                                     char *text, size_t size);

// ---- The game lists.
constexpr int16 game_list_slot_count = 32;
constexpr int16 game_list_ping_limit = 10;
constexpr uint32 game_list_ping_interval = 1500;
constexpr uint32 game_list_sort_interval = 2000;
constexpr uint32 game_list_countdown_interval = 1000;
constexpr uint32 online_game_list_refresh_interval = 10000;

// A host's pings: the sum of its replies' round trips is in microseconds.
struct round_trip_slot {
    uint32 in_use;
    uint32 host;
    uint32 last_ping;
    int16 pings_sent;
    int16 replies;
    uint32 sum;
    uint32 sum_shown;
};
// The slot table shared by both lists (tests read it).
const round_trip_slot *get_round_trip_slots();
bool game_list_pinging();

dialog_message_result game_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void start_game_list_pings();
void game_list_add_game(dialog *d, int16 item, const void *entry);
void game_list_update_game(dialog *d, int16 item, const void *entry);
void game_list_remove_game(dialog *d, int16 item, uint32 host);
void game_list_select_game(dialog *d, int16 item, uint32 host);
int32 game_list_get_selected_game(dialog *d, int16 item, void *entry);
void game_list_clear(dialog *d, int16 item);
int32 compare_game_list_rows(const void *a, int16 size_a, const void *b, int16 size_b);
void game_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                        const void *data, int16 size, int16 font, int16 row_flags);
// One idle pass of a list's round trips, re-sort and countdown, at a given time.
void game_list_idle_pass(dialog *d, int16 item, uint32 now);

dialog_message_result online_game_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void online_game_list_add_game(dialog *d, int16 item, const void *entry);
void online_game_list_update_game(dialog *d, int16 item, const void *entry);
void online_game_list_remove_game(dialog *d, int16 item, uint32 host);
void online_game_list_select_game(dialog *d, int16 item, uint32 host);
int32 online_game_list_get_selected_game(dialog *d, int16 item, void *entry);
void online_game_list_clear(dialog *d, int16 item);
int32 compare_online_game_list_rows(const void *a, int16 size_a, const void *b, int16 size_b);
void online_game_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                               const void *data, int16 size, int16 font, int16 row_flags);
void online_game_list_idle_pass(dialog *d, int16 item, uint32 now);

// Tests: the lists' module state back to its start.
void reset_game_list_state();

} // namespace vask
