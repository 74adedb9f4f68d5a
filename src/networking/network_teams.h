// Teams, ready flags and the start conditions of a gathering: the changes the host
// makes to the gathered players' entries (teams led by a captain, closed teams, ready
// flags), each announced to everybody as a player data update so that every machine
// starts from the same entries, and whether the game may start. The gather and
// post-game dialogs and the handling of team requests call them.
#pragma once

#include "cseries/cseries.h"
#include "shell/new_game_parameters.h"

namespace vask {

// The player entry's words these rules use.
constexpr uint16 team_not_counted_flag = 0x40;   // in the entry's third word
constexpr uint32 teams_allowed_option = 0x2;
constexpr uint32 all_on_one_side_option = 0x80;
// With every player on one side the game adds two computer sides, so at most this
// many players gather.
constexpr int16 one_side_player_limit = 14;

// The host carries these out on the net game's list.
// Target NONE: leave the requester's team; else join the team led by the target.
void handle_team_request(int32 requester_id, int32 target_id);
// Whether a player without a team may join the team of a listed player: one that leads
// an open team, or has none (and leads it then).
bool team_can_be_joined(int32 target_id);
void dissolve_team(int32 captain_id);
// A player leaving while a gather or post-game dialog is open (before its entry goes).
void release_team_of_leaver(int32 leaver_id);
void drop_gathered_player(int32 player_id);
void remove_from_my_team(int32 member_id);
void clear_ready_flags();

// Any machine, on its own entry.
void toggle_team_closed();
void set_ready(bool ready);

// The members of the team a captain leads (the captain included).
int16 count_team_members(int32 captain_id);
bool network_game_has_enough_players();
int16 count_ready_players();
// The sides the gathered players make: every player without teams; with teams, each
// team and each player without one.
int16 count_gathered_sides();
bool network_game_can_start();

// The player entry's ready word and team closed word.
inline bool entry_ready(const player_entry &entry) { return entry.unknown16 != 0; }
inline bool entry_team_closed(const player_entry &entry) { return entry.unknown20 != 0; }

// Host: a remote player's entry as it arrives (stored bytes, rewritten in place). The
// player owns its look and name; once joined, its ready flag, and as a captain its
// team's closed flag. Its team, and whether its team counts, are the host's: taken from
// the host's list, and for a newcomer none, not ready and open.
struct net_connection;
void keep_host_owned_entry_fields(net_connection *connection, int16 player_id, void *data, bool joining);

// Announces an entry of the net game's list: a player data update (the host's own
// slot may announce any listed player's).
void send_player_update(const player_entry *entry);

} // namespace vask
