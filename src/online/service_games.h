// The bridge between the matchmaking service and the network game: the loop that runs
// the room dialog and opens the chosen game, the listing of a game the player hosts,
// the report of a starting game's players and length, and the report of an ended
// game's results. The network set-up calls the room loop; the network game reaches the
// reports through its hooks, which the program registers.
#pragma once

#include "cseries/cseries.h"
#include "shell/new_game_parameters.h"

namespace vask {

struct game_entry_data;

// Handed to the network game next to the game entry.
struct service_game_extras {
    uint32 room_player_id;
    int32 service_game_id;   // -1 when hosting
    int16 rank_frame;
};

enum game_listing_mode : int16 {
    _create_game_listing = 0,
    _update_game_listing = 1,
    _remove_game_listing = 2,
};

// Runs the room dialog until a game was opened (true) or the player left. First entry
// is true right after the login, false when coming back from a game.
bool run_service_room_loop(new_game_parameters *parameters, game_entry_data *entry, player_entry *local_player,
                           network_start_words start_words, bool first_entry);
// Mode 0 creates the listing, 1 updates it and 2 removes it (both only while listed).
void update_game_listing(int16 mode, const game_entry_data *entry, uint16 flags);
// Messages 113 (while listed), 111 and 114 (while listed), when logged in.
void report_players_to_service(int32 service_game_id, const player_entry *players, int16 count, int32 status);
// The status of a starting game: (time limit + pregame time) / 30, or -1 without a
// time limit.
int32 service_game_status(const new_game_parameters *parameters);
// Message 112 with the results of the game just played, when logged in and the start
// synchronisation did not fail.
void report_game_results_to_service(int32 service_game_id, bool start_failed);

// Hosting from the room dialog: the network game's parameters dialog, and the listing
// of the game it accepted.
bool run_game_parameters_for_service(new_game_parameters *parameters, game_entry_data *entry);
void list_hosted_game(const new_game_parameters *parameters, game_entry_data *entry, int16 room_slot);

} // namespace vask
