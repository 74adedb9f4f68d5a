// A small world for the simulation's fuzz targets: a flat 16 x 16 map, two teams of
// one player, eight units placed from markers, and definitions added without tags.
// The units fight: swordsmen with a blow and bowmen with arrows, a special ability
// and ammunition, in reach of each other.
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
    monster.hold_range = 4096;
    monster.alarm_radius = 1024;
    monster.retaliation_range = 6144;
    monster.ammunition_projectile = NONE;
    // The weapons: an instant blow and an arrow that falls.
    projectile_definition weapon = {};
    std::memset(reinterpret_cast<uint8 *>(&weapon) + 224, 0xFF, sizeof weapon - 224);
    weapon.speed_factor = 256;
    weapon.object_definition = object;
    weapon.flags = _projectile_instant;
    const int16 blow = add_definition(get_projectile_definitions(), four_cc("blow"), &weapon);
    weapon.flags = 0;
    const int16 arrow = add_definition(get_projectile_definitions(), four_cc("arro"), &weapon);
    auto attack = [](int16 projectile, int16 low, int16 high, int16 speed, uint16 flags) {
        monster_attack a = {};
        a.flags = flags;
        a.projectile = projectile;
        a.minimum_range = low;
        a.maximum_range = high;
        a.speed = speed;
        a.speed_variance = speed / 10;
        a.velocity_spread = 3;
        a.recovery_ticks = 20;
        a.repetitions = 2;
        for (monster_attack_sequence &q : a.sequences)
            q = {1, NONE, {}};
        return a;
    };
    monster.attack_count = 2;
    monster.attacks[0] = attack(blow, 0, 400, 0, 0);
    monster.attacks[1] = attack(blow, 0, 2000, 0, 0x80 | 0x40);   // a special ability
    const int16 m = add_definition(get_monster_definitions(), four_cc("mon0"), &monster);
    monster.monster_class = 2;
    monster.attacks[0] = attack(arrow, 600, 5000, 120, 0x10 | 0x8);   // ammunition, leads
    monster.attacks[1] = attack(arrow, 400, 3000, 100, 0x2000 | 0x400);   // a lob over an area
    monster.starting_ammunition = 5;
    const int16 bowman = add_definition(get_monster_definitions(), four_cc("mon1"), &monster);
    unit_definition unit = {};
    unit.owner = 0;
    unit.monster_definition = m;
    unit.collection_reference = NONE;
    const int16 u = add_definition(get_unit_definitions(), four_cc("unt0"), &unit);
    unit.monster_definition = bowman;
    const int16 v = add_definition(get_unit_definitions(), four_cc("unt1"), &unit);
    palette[0].definition_index = palette[1].definition_index = u;
    for (int16 t = 0; t < 2; ++t) {
        marker_palette_entry e = palette[size_t(t)];
        e.definition_index = v;
        palette.push_back(e);
    }
    markers.resize(8);
    for (int16 i = 0; i < 8; ++i) {
        marker_data &marker = markers[size_t(i)];
        marker = {};
        marker.palette_index = int16((i & 1) + (i & 2));
        marker.identifier = int16(i + 1);
        marker.position = {2000 + 300 * i, 3000, 0};
    }
    for (marker_data &marker : markers) {
        // Bodies without a collection start hidden; these are seen, so that units
        // find each other.
        const int16 placed = new_monster(&marker);
        if (const monster_data *placed_monster = get_monster_data(placed))
            if (object_data *body = get_object_data(placed_monster->body))
                body->flags &= ~uint32(_object_hidden);
    }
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
