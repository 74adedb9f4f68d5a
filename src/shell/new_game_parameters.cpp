// The shell's new game parameters: the record's defaults and layout, the shell's own
// copy and the menu map's parameters. The program's game flow fills them for levels;
// films and the network game store and send the record.
#include "shell/new_game_parameters.h"

#include "cseries/machine.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

namespace {

new_game_parameters shell_parameters = {};

// The menu map of the data files: the level shown behind the main menu.
constexpr tag menu_map_level = four_cc("00mm");

// The header every game starts from: the first 556 bytes of the record.
new_game_parameters make_defaults()
{
    new_game_parameters defaults = {};
    defaults.game_type = 3;
    defaults.scoring_kind = 2;
    defaults.options = 0x6034;
    defaults.time_limit = 18000;
    defaults.map_tag = first_campaign_level;
    defaults.difficulty = 2;
    defaults.network_setup_value = 16;
    defaults.team_setup_seed = 0xDEAD;
    defaults.network_setup_value_2 = 0xFFFF;
    defaults.random_seed = 0xDEADBEEF;
    defaults.pregame_time = 0;
    return defaults;
}

const new_game_parameters default_parameters = make_defaults();

} // namespace

const byte_swap_code player_entry_definition[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    12,
    // The player appearance data.
    _bs_2byte, _bs_2byte, 32, 32,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_end_group,
};

const byte_swap_code new_game_parameters_definition[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, 8, _bs_2byte, _bs_2byte,
    encoded_plugin_list_size,
    _bs_2byte, _bs_2byte,
    _bs_begin_group, maximum_players_per_game,
        _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
        _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
        12,
        _bs_2byte, _bs_2byte, 32, 32,
        _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_end_group,
    _bs_2byte, 10,
    _bs_end_group,
};

void byte_swap_new_game_parameters(new_game_parameters *parameters)
{
    byte_swap_records("new game parameter data", parameters, int32(sizeof *parameters), 1,
                      new_game_parameters_definition);
}

new_game_parameters *get_new_game_parameters() { return &shell_parameters; }


void set_default_new_game_parameters(new_game_parameters *parameters, int16 game_type, tag map_tag)
{
    std::memcpy(parameters, &default_parameters, new_game_parameters_header_size);
    parameters->game_type = uint16(game_type);
    parameters->map_tag = map_tag;
    parameters->game_version = current_game_version;
    if (game_type == 0 || game_type == 3)
        parameters->options &= ~uint32(0x4);
}


bool new_game_parameters_for_menu_map(new_game_parameters *parameters)
{
    if (find_tag(four_cc("mesh"), menu_map_level) == uint32(NONE))
        return false;
    set_default_new_game_parameters(parameters, 3, menu_map_level);
    return true;
}

} // namespace vask
