// The watch on the player's keys and orders: a level's script ('snif') waits for one
// kind of input or command and holds back the others meanwhile. Called by the input
// dispatch (each input action while a game runs), the command intake (each local
// command of a single-player or demo game, before it is queued) and the map set-up.
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct input_action;

constexpr int32 sniffed_command_size = 4096;

enum : uint32 {
    _sniff_clear_on_hit = 0x1,
    _sniff_keep_time_out = 0x2,
    _sniff_hit_reported = 0x4,
    _sniff_time_out_armed = 0x8,
};

struct sniffer_arming {
    uint32 flags;
    int16 action;
    int16 kind;
    int32 time_out;       // ticks from now
    int32 delay;
    int32 random_delay;
};

// New map: no watch; the command copy. End of map: the copy is freed.
void initialize_sniffing();
void dispose_sniffing();
// Kind 1 answers whether the overhead map is fully open and arms nothing; any other kind arms the watch (0).
int16 set_sniffer(const sniffer_arming *arming);
void sniff_input_keys(input_action *action);
// 1 lets a local command through, 0 drops it.
int16 sniff_player_command(const void *command);
bool input_has_watched_action(const input_action *action);
// The watched kind, 0 when none (for tests and diagnostics).
int16 get_sniffer_kind();

bool command_is_kind2_subtype(const void *command, int16 subtype);
bool command_is_kind3(const void *command);
bool command_is_kind4(const void *command);
bool command_is_kind5(const void *command);
bool command_is_kind6(const void *command);
bool command_kind4_lists_match(const void *command, bool equal);
bool command_is_kind4_flag2(const void *command);
bool command_is_kind3_field(const void *command, int16 value);

} // namespace vask
