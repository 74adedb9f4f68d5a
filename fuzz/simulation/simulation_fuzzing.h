// A small world for the simulation's fuzz targets: a flat 16 x 16 map, two teams of
// one player, eight units placed from markers, and definitions added without tags.
#pragma once

#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"

#include <cstring>
#include <vector>

namespace simulation_fuzz {

using namespace vask;

inline std::vector<marker_palette_entry> palette;
inline std::vector<marker_data> markers;

inline void register_world()
{
    simulation_world_hooks &w = get_simulation_world_hooks();
    w.map_width = [] { return int16(16); };
    w.map_height = [] { return int16(16); };
    w.unit_palette_count = [] { return int16(palette.size()); };
    w.get_unit_palette_entry = [](int16 i) {
        return i >= 0 && i < int16(palette.size()) ? &palette[size_t(i)] : nullptr;
    };
    w.unit_marker_count = [] { return int16(markers.size()); };
    w.get_unit_marker = [](int16 i) { return i >= 0 && i < int16(markers.size()) ? &markers[size_t(i)] : nullptr; };
    // Open ground with a wall of blocked cells, one of single blocked triangles, and a
    // burning cell, so that movement orders plan round them.
    w.cell_flags = [](int32 x, int32 y) {
        if (x < 0 || y < 0 || x >= 16 || y >= 16)
            return uint16(0);
        if (x == 8 && y > 2)
            return uint16(0xFF);
        if (x == 5 && y < 12)
            return uint16(((x + y) & 1) ? 0xF6 : 0x6F);
        return uint16(x == 3 && y == 3 ? 0x266 : 0x66);
    };
    w.cell_is_burning = [](int32 x, int32 y) { return x == 3 && y == 3; };
}

inline void start()
{
    initialize_error_handling("simulation fuzzing");
    initialize_world_math();
    allocate_game_data();
    allocate_command_queues();
    register_world();
}

// A new map with two teams and eight units.
inline void new_map_with_units()
{
    game_data_record &g = *get_game_data();
    g.game_type = _game_type_single_player;
    g.options = 0x2000;
    g.difficulty = 2;
    g.phase = _phase_no_time_limit;
    seed_game_random(1);
    reset_command_queues();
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
        entries[i].captain_identifier = NONE;
        entries[i].player_identifier = i + 1;
    }
    build_players_and_teams(2, entries, 0);
    object_definition body = {};
    body.vitality = 100;
    body.scale = 256;
    const int16 object = add_definition(get_object_definitions(), four_cc("obj0"), &body);
    monster_definition monster = {};
    for (int16 &s : monster.sequences)
        s = NONE;
    monster.collection = NONE;
    monster.object_definition = object;
    monster.vision_range = NONE;
    monster.individual_names = monster.type_names = NONE;
    monster.speed = 40;
    monster.turning_rate = 2048;
    monster.flags = 0x1;   // glides: moves every tick
    monster.impassable_terrain = 1u << 15;
    for (uint8 &f : monster.terrain_speed_factors)
        f = 255;
    const int16 m = add_definition(get_monster_definitions(), four_cc("mon0"), &monster);
    unit_definition unit = {};
    unit.owner = 0;
    unit.monster_definition = m;
    unit.collection_reference = NONE;
    const int16 u = add_definition(get_unit_definitions(), four_cc("unt0"), &unit);
    palette[0].definition_index = palette[1].definition_index = u;
    markers.resize(8);
    for (int16 i = 0; i < 8; ++i) {
        marker_data &marker = markers[size_t(i)];
        marker = {};
        marker.palette_index = int16(i & 1);
        marker.identifier = int16(i + 1);
        marker.position = {2000 + 300 * i, 3000, 0};
    }
    for (marker_data &marker : markers)
        new_monster(&marker);
}

inline void dispose_map()
{
    dispose_monsters_for_map();
    dispose_projectiles_for_map();
    dispose_objects_for_map();
    dispose_players_for_map();
    clear_pending_error();
}

} // namespace simulation_fuzz
