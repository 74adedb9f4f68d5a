// New game parameters: the one record every game starts from (a level, a film, a
// saved game, a network game). Stored in films and saved games and sent by the
// network game, so its layout is fixed and big-endian when stored.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/tag_file_plugins.h"

namespace vask {

constexpr int16 maximum_players_per_game = 16;

// The version of this game, which every game it begins records (game_version below)
// and a network game announces in its option bits 18 and 19 (the version less 2).
// It is raised with every change to what network peers send one another and with
// every rule of the battle that plays an earlier game otherwise: 4 since the
// end-of-game command, 5 since units keep to the field (docs/films.md).
constexpr int16 current_game_version = 5;
constexpr int32 new_game_parameters_header_size = 556;

// The first level of the installed campaign: the level the defaults name and the
// one the "game" preferences list as reached before anything was played.
constexpr tag first_campaign_level = four_cc("01lv");
// The tutorial map.
constexpr tag tutorial_level = four_cc("00tm");

// The start-up words of a network game named on the command line.
struct network_start_words {
    uint16 network_start_flag;
    uint16 network_start_number;
};

struct player_color {
    uint16 red, green, blue, flags;
};

// A player's look: icons, names and its two colours (stored in the player entry
// and copied into the player record).
struct player_appearance_data {
    int16 icon;                     // 0: a frame of the player-icon collection
    int16 second_icon;              // 2: NONE for none; the first key of the sort by team
    char name[32];                  // 4
    char team_name[32];             // 36
    player_color color;             // 68
    player_color second_color;      // 76
};
static_assert(sizeof(player_appearance_data) == 84);

// The player entry of the new game parameters (the simulation's players and teams
// read and rewrite it; the network set-up and the player lists carry the rest).
struct player_entry {
    int16 desired_team;             // 0: NONE for any
    int16 computer;                 // 2: 1 for a computer-controlled player
    uint16 flags;                   // 4: 0x02 badge, 0x08 placed, 0x20 leader without captain, 0x40 spectator
    int16 unknown6;                 // 6
    int32 captain_identifier;       // 8: NONE for none; a captain carries its own id
    int32 player_identifier;        // 12
    int32 unknown16;                // 16
    int32 unknown20;                // 20
    int32 unknown24;                // 24
    uint8 unknown28[12];            // 28
    player_appearance_data appearance; // 40
};
static_assert(sizeof(player_entry) == 124);

struct new_game_parameters {
    uint16 game_type;               // 0
    uint16 scoring_kind;            // 2
    uint32 options;                 // 4
    int32 time_limit;               // 8: ticks; below 1 means none
    tag map_tag;                    // 12
    uint16 difficulty;              // 16
    uint16 network_setup_value;     // 18
    uint16 team_setup_seed;         // 20
    uint16 network_setup_value_2;   // 22: 65535 when unused
    uint32 random_seed;             // 24
    int32 pregame_time;             // 28
    uint8 unswapped[8];             // 32
    uint16 reserved40;              // 40
    uint16 plugin_flag;             // 42: the list below names the plug-in holding the map
    uint8 plugin_list[encoded_plugin_list_size]; // 44
    int16 player_count;             // 556
    int16 local_player_index;       // 558
    player_entry players[maximum_players_per_game]; // 560
    int16 game_version;             // 2544: the version of the game that began it (0 before version 5)
    uint8 reserved2546[10];         // 2546
};
static_assert(sizeof(new_game_parameters) == 2556);

extern const byte_swap_code new_game_parameters_definition[];
extern const byte_swap_code player_entry_definition[];
// Converts a whole record between the stored and the machine's byte order.
void byte_swap_new_game_parameters(new_game_parameters *parameters);

// The shell's own copy.
new_game_parameters *get_new_game_parameters();

void set_default_new_game_parameters(new_game_parameters *parameters, int16 game_type, tag map_tag);
bool new_game_parameters_for_menu_map(new_game_parameters *parameters);


} // namespace vask
