// The gather dialog ('ne#1'), where the players of a network game meet before it starts
// (the game's description, the players, chat, teams, ready flags; the host's
// parameters, drops and start), and the post-game dialog ('endi') after every network
// game (statistics, chat, the film, the host's next game). Both pump the game every
// pass; packets reach them through the calls below while one is open.
#pragma once

#include "cseries/cseries.h"
#include "networking/game_packets.h"
#include "shell/new_game_parameters.h"

namespace vask {

enum gather_dialog_item : int16 {
    _gather_description = 2,
    _gather_parameters = 3,
    _gather_leave = 4,
    _gather_start = 5,
    _gather_players = 6,
    _gather_hidden_7 = 7,
    _gather_chat = 8,
    _gather_chat_text = 9,
    _gather_send = 10,
    _gather_team = 11,
    _gather_drop = 12,
    _gather_allow_joining = 13,
    _gather_remove_member = 14,
    _gather_lock_team = 15,
    _gather_ready = 16,
    _gather_start_signal = 100,
};

enum postgame_dialog_item : int16 {
    _postgame_save_film = 3,
    _postgame_leave = 4,
    _postgame_again = 5,
    _postgame_players = 6,
    _postgame_chat = 8,
    _postgame_chat_text = 9,
    _postgame_send = 10,
    _postgame_first_list = 14,     // 14 and 15: the statistics lists 0 and 1
    _postgame_first_graph = 16,    // 16 to 20: the graphs 0 to 4
    _postgame_statistics = 21,
    _postgame_graph = 22,
    _postgame_header = 23,
};

// Option flag 0x8000: at least two teams, each of at least three players who all share
// one nonzero value of the player entry's word at offset 6.
constexpr uint32 matched_teams_option = 0x8000;
bool teams_are_matched(const player_entry *players, int16 count);

// True when the game starts (the new game parameters built into parameters and the
// entry); returning: after a game, from the post-game dialog.
bool run_gather_dialog(new_game_parameters *parameters, game_entry_data *entry, bool returning);
// True when the host started the next game.
bool run_postgame_dialog(game_entry_data *entry, bool synchronized);

// While a gather or post-game dialog is open (nothing otherwise).
void refresh_gather_player_list();
void remove_gathered_player_row(int32 player_id);
void refresh_gather_description();
void add_gather_chat_line(const chat_packet_fields *fields);
// A line of the system's own in the open gathering's or post-game dialog's chat list.
void add_gather_system_line(const char *text);
void update_gather_buttons();

// The name of a film saved from the post-game dialog: 'inmn' message 8 with the date
// and time, colons as dots (32 bytes).
void postgame_film_name(char *name, int32 size, int64 seconds_since_epoch);

} // namespace vask
