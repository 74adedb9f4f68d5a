// The game parameters dialog ('nepd'), where the host sets a network game's rules (name
// and password, map, scoring, level, time limit, planning time, player and team size
// limits, options), and the plug-in chooser ('chpl'). The gather dialog opens the
// first while a game is open; the matchmaking client's rooms open it before one is.
#pragma once

#include "cseries/cseries.h"
#include "networking/game_packets.h"
#include "shell/new_game_parameters.h"

namespace vask {

enum game_parameters_dialog_mode : int16 {
    _parameters_from_service_room = 0,   // pumps the matchmaking client
    _parameters_in_network_game = 1,     // pumps the open network game
};

enum game_parameters_item : int16 {
    _parameters_ok = 1,
    _parameters_cancel = 2,
    _parameters_description = 3,
    _parameters_game_name = 5,
    _parameters_password_label = 6,
    _parameters_password = 7,
    _parameters_teams = 8,
    _parameters_time_limit = 11,
    _parameters_hidden_12 = 12,
    _parameters_map_list = 14,
    _parameters_scoring = 16,
    _parameters_level = 18,
    _parameters_hidden_19 = 19,
    _parameters_trading = 20,
    _parameters_veterans = 21,
    _parameters_cooperative = 22,
    _parameters_team_size = 24,
    _parameters_team_size_limit = 25,
    _parameters_hidden_26 = 26,
    _parameters_pregame = 27,
    _parameters_pregame_time = 28,
    _parameters_player_limit_label = 29,
    _parameters_player_limit = 30,
    _parameters_alliances = 31,
    _parameters_show_enemies = 32,
    _parameters_host_not_counted = 33,
    _parameters_plugins = 34,
    _parameters_respawn = 35,
};

// The option check boxes and the option flag each sets.
struct option_check_box {
    int16 item;
    uint32 flag;
};
constexpr option_check_box option_check_boxes[] = {
    {_parameters_teams, 0x2},          {_parameters_trading, 0x10},      {_parameters_veterans, 0x20},
    {_parameters_cooperative, 0x80},   {_parameters_alliances, 0x2000},  {_parameters_show_enemies, 0x4000},
    {_parameters_host_not_counted, 0x10000}, {_parameters_respawn, 0x100000},
};

// The map flags that let the trading and veterans options be chosen.
constexpr uint32 map_allows_trading = 0x20000;
constexpr uint32 map_allows_veterans = 0x40000;
constexpr int16 cooperative_scoring_kind = 13;
constexpr uint32 returning_option = 0x40;

// The steps of the number fields, in ticks.
constexpr int32 minimum_time_limit = 1800, maximum_time_limit = 162000, ranked_minimum_time_limit = 10800;
constexpr int32 minimum_pregame_time = 450, maximum_pregame_time = 18000;

// The 'nepd' dialog on a copy of the entry; on OK the entry (and the parameters'
// header) take the choice. True on OK.
bool network_game_parameters_dialog(new_game_parameters *parameters, game_entry_data *entry, int16 mode);
// The 'chpl' dialog: the encoded plug-in list (512 bytes) and its length, in and out.
bool choose_plugins_dialog(uint8 *plugin_list, int16 *length, int16 mode);

// What OK and every change make of the entry, apart from the dialog (tests).
// The player limit of the entry's game clamped as OK clamps it.
int16 clamp_player_limit(int32 limit, uint32 options);
// The sides of a map (the teams it gives units a player commands) in a network game of
// the scoring kind, its plug-in loaded while they are read; NONE when it cannot be read.
int16 network_map_sides(tag map_tag, int32 scoring_kind);
// The players a gathering takes: the player limit clamped, and no more than the map's
// sides hold (one player a side without teams, a team of the largest size with them).
int16 gathering_player_limit(const new_game_parameters *parameters);
// The option flags less those the game's map does not let be chosen, as the dialog's
// greyed boxes clear them: veterans without the map's veterans flag, trading without its
// trading flag or without planning time. A map not installed keeps them all.
uint32 options_the_map_allows(const new_game_parameters *parameters);
// The cooperative switch: scoring 13, no planning time, no time limit.
void apply_cooperative_rules(new_game_parameters *parameters);
// The plug-in list OK gives: the listed plug-ins whose flags are 0, then the file that
// holds the map; answers the encoded length.
int32 game_plugin_list(const uint8 *listed, int32 listed_length, tag map_tag, uint8 *out);

} // namespace vask
