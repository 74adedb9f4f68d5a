// The host-sequenced command lockstep: every machine sends its commands to the host
// (player 0), which stamps each with the tick of its command clock and sends it to
// everybody, itself included; every machine queues, records and executes the
// commands at their stamped ticks and runs its world no further than the latest
// stamp. Three-phase synchronisations make every machine ready before the host starts
// its clock, and again before everybody returns to the gathering.
#pragma once

#include "cseries/cseries.h"
#include "networking/transport.h"
#include "shell/new_game_parameters.h"

namespace vask {

// The host's command clock.
struct command_clock {
    bool running;
    uint32 start_time;        // machine milliseconds
    int32 last_time_sent;     // ticks
};

// Command budgets, counted in bytes over ticks of the host's clock (30 to a second).
// A command from a remote player is at most 2048 bytes. Each remote player may send
// 2048 bytes a second with a burst of as much: a player who sends more is flooding
// and is dropped. All remote players together have 8192 bytes a second stamped: a
// command past that is not stamped (nobody runs it, so nobody falls out of step).
// A machine up to a second behind the host then still holds every command it has
// not run in its 12288-byte incoming queue, with room for the host's own commands.
constexpr int32 maximum_player_command_size = 2048;
constexpr int32 player_command_budget = 2048;
constexpr int32 all_players_command_budget = 8192;
constexpr int32 command_clock_ticks_per_second = 30;
constexpr uint32 synchronization_wait_limit = 180000;
// Silences in a game under way, in milliseconds of the link's clock. A player not heard
// for a few seconds is named to everybody as not answering (and a machine that has not
// heard its host is told its link is lost); one silent as long as a join waits for its
// host's answer is dropped as a player who left. A dropped player that comes back
// hears so; one whose link stays lost as long knows the host has dropped it.
constexpr uint32 not_answering_delay = 4000;
constexpr uint32 silent_player_limit = 30000;

// The world clock's command intake of a network game, once per world update, and
// every dialog loop's while a network game is open.
void update_network_game(int16 ticks);
void send_outgoing_commands();
// The host's handling of a packet addressed to 254; true when consumed.
bool host_intercept_packet(void *packet);
void send_time_command_if_due();
void handle_command_packet(void *packet);
// Whether a command packet from the host waits on the wire: the game in play has no
// room for its command until the world has run further (nothing is lost).
bool command_packet_waits(net_connection *connection, const void *packet);
void handle_sync_packet(void *packet);
void handle_player_data_packet(void *packet);

// The synchronisation phases: true when every player took part.
bool wait_for_all_players(const void *data, int32 length, int16 message_index);
// When the game state becomes game in progress: true when the game may start.
bool synchronize_network_game_start();
// After a game: true when a next game is to start.
bool return_to_network_gathering(new_game_parameters *parameters, int16 end_reason, bool failed_to_start);
// A network game is open and this machine is player 0.
bool is_network_host();
// Whether the last start synchronisation failed (the results report reads it).
bool network_start_failed();

// The host's clock: (milliseconds since its start) * 30 / 1000, counted in 64 bits.
int32 host_command_tick();
command_clock *get_command_clock();
void reset_command_clock();
// A fresh game: the synchronisation state cleared.
void reset_lockstep_state();

// The status packet player left during the start synchronisation: the player counts
// as answered and is dropped once the game starts.
bool start_synchronization_running();
void note_player_left_during_start(int16 player_id);
// The host: a player who left the running game leaves at one tick everywhere.
void send_player_left_command(int16 player_id);
// The synchronisation's bookkeeping when a player leaves the list.
void forget_synchronization_player(int16 player_id);
// Once a pump of a game under way: the host names silent players and drops those
// silent too long; a player tells itself of its lost link, and leaves once it has been
// lost as long as the host waits. A player already out of the game says nothing more.
void watch_silences();

// The host's check of a command packet from a remote player: whole, of a kind a
// player may send, within its budget. False drops the player.
bool check_command_from_player(net_connection *connection, int16 player_id, const void *packet);

} // namespace vask
