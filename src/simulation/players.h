// Players and teams: the "player" and "team" arrays built from the new game
// parameters' player entries at every new map, the local player and team, colour
// separation and the sort of entries by team (also used on copies by the network
// set-up and the interface's player lists).
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/data.h"
#include "shell/new_game_parameters.h"

namespace vask {

constexpr int16 maximum_players = 16;
constexpr int16 maximum_teams = 16;

enum : uint16 {
    _player_entry_badge = 0x02,
    _player_entry_placed = 0x08,
    _player_entry_leader_without_captain = 0x20,
    _player_entry_spectator = 0x40,
    _player_has_appearance = 0x01,
    _player_absent = 0x04,
};

enum : uint16 {
    _team_eliminated = 0x01,
    _team_one_short = 0x02,
};

struct player_data {
    uint16 salt;
    uint16 flags;
    int16 team;
    int16 initial_team;
    int16 computer;
    int32 identifier;
    uint32 reserved;
    player_appearance_data appearance;
    int32 status;      // the entry's status word (offset 16); 'plyc' counts players whose word is 0
};

struct team_data {
    uint16 salt;
    uint16 flags;
    int32 reserved;
    int32 flag_holding_time;
    int32 flag_change_time;
    int32 flags_maximum_time;
    uint32 flag_owners_taken;
    int16 flag_owner_count;
    int16 flags_held;
    int16 most_flags_held;
    int16 member_count;
    int16 initial_member_count;
    int16 score;
    uint32 last_score_time;
    int16 captain;
};

extern int32 local_player_index;
extern int32 local_team_index;
extern int32 local_player_leads_team;
extern int32 teams_in_play;
extern const player_color player_color_table[20];

data_array *get_player_array();
data_array *get_team_array();
player_data *get_player_data(int16 index);
team_data *get_team_data(int16 index);
// A team index whose record is in use.
bool team_in_use(int32 team);
// Its captain's player name with fewer than 2 members, else the captain's team name.
void get_team_display_name(int16 team, char *name, int32 size);

// Start-up: both arrays allocated; no local player or team.
void initialize_players();
// Map end.
void dispose_players_for_map();
// New map: from the new game parameters' entries (rewritten in place) and local index.
void build_players_and_teams(int16 count, player_entry *entries, int16 local_index);
// The shell's set-up table passes its entries read-only; they are copied and rebuilt.
void build_players_and_teams_from_parameters(int16 count, const player_entry *entries, int16 local_index);
void byte_swap_player_entry(player_entry *entry);
// Entries from films and packets: names end inside their 32 bytes, and a desired
// team outside the 16 team records means any team.
void check_player_entry(player_entry *entry);
void byte_swap_player_appearance(player_appearance_data *appearance);
// Colours of a list of players made distinct: each side's from the others', a team's
// members' own from one another and their leader's. Unless `as_played_before_version_5`
// (a film or saved game begun before version 5, which keeps the colours it was played
// with), a member's own colour keeps away from every other side's too.
void assign_player_colors(player_entry *entries, int16 count, bool as_played_before_version_5 = false);
void sort_player_entries_by_team(player_entry *entries, int16 count, bool drop_orphan_captains);
void recount_players();
void mark_team_one_short(int16 team);
void delete_player(int16 index);
int16 find_player_by_id(int32 identifier);
// The mask and count of the teams the map reserves for the current game kind.
uint16 get_reserved_teams(int16 *count);

// A map's sides: the teams it gives units a player commands. A team it gives no such
// unit (a map's wildlife, say) is no side: a player put on it would start with nothing.
// Whether a unit marker gives its palette entry's team such a unit as a game of the kind
// starts: the entry is the team's and commandable, and of the kind where kinds apply (a
// network game); the marker is in play and its unit not killed as it is made.
struct marker_palette_entry;
struct marker_data;
bool unit_marker_gives_side(const marker_palette_entry *entry, const marker_data *marker, int32 scoring_kind,
                            bool kinds_apply);
// The loaded map's sides in the current game, a bit for each team.
uint16 map_side_teams();
// The sides of a map, which need not be loaded, in a network game of the kind (its
// tags must be readable: a plug-in's map with its plug-in loaded); NONE when its markers
// cannot be read.
int16 count_map_sides(tag map_tag, int32 scoring_kind);

// The shell's questions.
int16 local_team_player_count();
bool local_player_is_team_captain();
bool team_captain_is_computer(int16 team);

} // namespace vask
