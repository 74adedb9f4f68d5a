// Two teams on a square map for the benchmarks and fuzz targets: the game globals, the
// map's size, a unit palette and unit markers held here, one player a team, and an
// object, a monster and a unit definition added without tags. Callers shape the
// monster (movement, attacks) and place the markers.
#pragma once

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"
#include "tag_files/definitions.h"

#include <vector>

namespace two_team_world {

using namespace vask;

inline int16 map_size = 16;
inline std::vector<marker_palette_entry> palette;
inline std::vector<marker_data> markers;

// Once a process: error handling, the world's tables, the game globals and command
// queues, and the hooks that answer the map's size, palette and markers.
inline void start(const char *name, int16 size)
{
    initialize_error_handling(name);
    initialize_world_math();
    allocate_game_data();
    allocate_command_queues();
    map_size = size;
    simulation_world_hooks &w = get_simulation_world_hooks();
    w.map_width = [] { return map_size; };
    w.map_height = [] { return map_size; };
    w.unit_palette_count = [] { return int16(palette.size()); };
    w.get_unit_palette_entry = [](int16 i) {
        return i >= 0 && i < int16(palette.size()) ? &palette[size_t(i)] : nullptr;
    };
    w.unit_marker_count = [] { return int16(markers.size()); };
    w.get_unit_marker = [](int16 i) { return i >= 0 && i < int16(markers.size()) ? &markers[size_t(i)] : nullptr; };
}

// A new single-player map with no time limit: objects, projectiles and monsters
// emptied, then a palette entry and a player for each of teams 0 and 1 (computer
// players when asked).
inline void new_map_with_two_teams(bool computers = false)
{
    game_data_record &g = *get_game_data();
    g.game_type = _game_type_single_player;
    g.difficulty = 2;
    g.phase = _phase_no_time_limit;
    g.winning_team = NONE;
    initialize_objects_for_new_map();
    initialize_projectiles_for_new_map();
    initialize_monsters_for_new_map();
    palette.clear();
    markers.clear();
    for (int16 t = 0; t < 2; ++t) {
        marker_palette_entry e = {};
        e.type = _marker_unit;
        set_unit_palette_team(&e, t);
        e.scoring_kinds = 0xFFFFFFFFu;
        e.definition_index = NONE;
        palette.push_back(e);
    }
    player_entry entries[2] = {};
    for (int16 i = 0; i < 2; ++i) {
        entries[i].desired_team = i;
        entries[i].computer = computers ? i : 0;
        entries[i].captain_identifier = NONE;
        entries[i].player_identifier = i + 1;
    }
    build_players_and_teams(2, entries, 0);
}

// A monster with 100 energy on a body of vitality 100, with no art, names or sight;
// its body's definition is added here.
inline monster_definition plain_monster()
{
    object_definition body = {};
    body.vitality = 100;
    body.scale = 256;
    monster_definition monster = {};
    for (int16 &s : monster.sequences)
        s = NONE;
    monster.collection = NONE;
    monster.object_definition = add_definition(get_object_definitions(), four_cc("obj0"), &body);
    monster.vision_range = NONE;
    monster.individual_names = monster.type_names = NONE;
    monster.following_group = NONE;   // no effect follows the units
    monster.maximum_energy = 100;
    return monster;
}

// Adds the monster and a unit of it under the names given, and gives both teams'
// first palette entries that unit; the unit's index.
inline int16 add_unit_for_both_teams(const monster_definition &monster, tag monster_name = four_cc("mon0"),
                                     tag unit_name = four_cc("unt0"))
{
    unit_definition unit = {};
    unit.monster_definition = add_definition(get_monster_definitions(), monster_name, &monster);
    unit.collection_reference = NONE;
    const int16 index = add_definition(get_unit_definitions(), unit_name, &unit);
    palette[0].definition_index = palette[1].definition_index = index;
    return index;
}

} // namespace two_team_world
