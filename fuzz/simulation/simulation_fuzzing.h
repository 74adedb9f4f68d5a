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
#include "support/two_team_world.h"

#include <cstring>
#include <vector>

namespace simulation_fuzz {

using namespace vask;

using two_team_world::markers;
using two_team_world::palette;

inline void register_world()
{
    simulation_world_hooks &w = get_simulation_world_hooks();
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
    two_team_world::start("simulation fuzzing", 16);
    register_world();
}

// A new map with two teams and eight units.
inline void new_map_with_units()
{
    seed_game_random(1);
    reset_command_queues();
    two_team_world::new_map_with_two_teams();
    get_game_data()->options = 0x2000;
    monster_definition monster = two_team_world::plain_monster();
    const int16 object = monster.object_definition;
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
