// The 18 command types: their payloads, the senders that build them, the dispatcher
// that runs a tick's commands, the sync check and the command trace. Every count and
// payload from a film or the network is checked before anything runs: a command that
// does not read whole, or carries a count out of range, is dropped on every machine.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int16 sync_check_command_type = 1;
constexpr int16 maximum_command_monsters = 30;
constexpr int16 maximum_path_points = 4;
constexpr int16 maximum_rename_length = 17;
constexpr int16 maximum_chat_length = 49;
constexpr int16 maximum_trade_entries = 64;
constexpr int16 maximum_drawing_points = 256;
constexpr int16 maximum_selection_monsters = 30;
constexpr int16 formation_record_size = 40;

enum command_type : int16 {
    _time_command = 0,
    _sync_check_command = 1,
    _general_order_command = 2,
    _movement_command = 3,
    _attack_command = 4,
    _attack_location_command = 5,
    _pick_up_command = 6,
    _rename_command = 7,
    _rotation_command = 8,
    _player_left_command = 9,
    _chat_command = 10,
    _detach_command = 11,
    _trade_command = 12,
    _drawing_command = 13,
    _alliance_command = 14,
    _selection_command = 15,
    _formation_command = 16,
    // The host's end of the game for everybody (the in-game menu's End for All): no
    // payload; it ends the game at its tick on every machine as the time limit does.
    _end_game_command = 17,
    number_of_simulation_command_types
};

// A command read whole: the header and the payload in this machine's order, monster
// lists already converted to the indices of monsters in use.
struct decoded_command {
    int16 type;
    int16 player;
    int32 time;
    int32 size;
    uint16 flags;
    int16 subtype;              // general order subtype, formation kind, detach player, selection group
    uint16 facing;              // movement facing, rotation angle
    int16 object[2];            // pick up: object index and identifier
    int16 teams[2];             // alliance
    world_point3d point;        // attack location (x, y, z), rotation pivot (x, y)
    uint32 checksum;            // sync check
    uint32 checksum_tick;
    int16 monster_count;
    int16 monsters[maximum_command_monsters];
    int16 target_count;
    int16 targets[maximum_command_monsters];
    int16 point_count;
    world_point2d points[maximum_path_points];
    char text[maximum_chat_length + 1];
    int16 entry_count;          // trade entries, drawing points, selection identifiers
    int16 entries[maximum_drawing_points];
    uint8 formation[formation_record_size];
};

// Reads a command's payload; false (and nothing changed) when it does not read whole
// or a count is out of range.
bool decode_command(const void *command, decoded_command *decoded);

// Every command of the incoming queue stamped up to this tick, before any update.
void execute_commands_for_tick(int32 tick);
void handle_sync_check_command(const void *command);
void toggle_monster_command_debug();
void trace_monster_command(const decoded_command *command, const int16 *monsters, int16 count, const char *name);

// Senders: issuer -1 queues the command; any other issuer (a map action's identifier,
// -2 for ambient life and the attack AI) runs it at once with that issuer. Lists longer
// than 30 monsters are cut to 30. Each answers whether the command was queued or run.
bool send_empty_command(void *buffer);
bool send_sync_check_command_now();
void send_sync_check_command();
void build_sync_check_command(void *buffer);
bool send_general_order_command(int16 issuer, const uint8 data[4], int16 count, const int16 *monsters);
bool send_movement_command(int16 issuer, const uint8 data[8], int16 count, const int16 *monsters, int16 point_count,
                           const world_point2d *points);
bool send_attack_command(int16 issuer, const uint8 data[2], int16 attacker_count, const int16 *attackers,
                         int16 target_count, const int16 *targets);
bool send_attack_location_command(int16 issuer, const uint8 data[16], int16 count, const int16 *monsters);
bool send_pick_up_command(int16 issuer, const uint8 data[8], int16 count, const int16 *monsters);
bool send_rename_command(int16 issuer, const uint8 data[2], int16 count, const int16 *monsters, const char *name);
bool send_rotation_command(int16 issuer, const uint8 data[12], int16 count, const int16 *monsters);
void build_player_left_command(void *buffer, int16 player);
bool send_chat_command(uint16 flags, const char *text);
bool send_detach_command(int16 issuer, const uint8 data[4], int16 count, const int16 *monsters);
bool send_trade_command(const uint8 data[2], int16 count, const int16 *entries);
bool send_drawing_command(uint16 flags, int16 count, const uint8 *points);
bool send_alliance_command(int16 issuer, const uint8 data[8]);
bool send_selection_command(const uint8 data[4], int16 count, const uint16 *identifiers);
bool send_formation_command(int16 issuer, const uint8 record[formation_record_size]);
// Always queued; only the host of a network game sends it (its own command: the host
// drops a player who sends one).
bool send_end_game_command();

// The handlers of the order types (the monster orders): issuer and the decoded command.
using command_handler = void (*)(int16 issuer, const decoded_command *command);
struct command_handler_entry {
    const char *name;
    command_handler handler;
};
// The table the dispatcher runs, by type.
const command_handler_entry *get_command_handlers();
// The command buffer the senders use.
constexpr int32 command_buffer_size = 4096;

} // namespace vask
