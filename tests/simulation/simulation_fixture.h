// A small world for the simulation's tests: a flat map of 16 x 16 cells at height 0
// (media over one corner when asked), a unit palette and unit markers held by the
// test, the game globals, and definitions added to the groups directly (no tags).
#pragma once

#include "cseries/data.h"
#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "shell/world_clock.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace simulation_test {

using namespace vask;

struct test_world {
    int16 width = 16, height = 16;
    int32 media_height = NONE;          // media over cells x < 4 when not NONE
    std::vector<marker_palette_entry> palette;
    std::vector<marker_data> markers;
    std::vector<int16> sounds;
    std::vector<std::string> messages;
};

inline test_world *world = nullptr;

inline void register_test_world()
{
    simulation_world_hooks &w = get_simulation_world_hooks();
    w.map_width = [] { return world->width; };
    w.map_height = [] { return world->height; };
    w.mesh_height_at_point = [](const world_point2d *p, int16 mode) {
        if (p->x < 0 || p->y < 0 || p->x >= world->width * 512 || p->y >= world->height * 512)
            return int32(-4096);
        if (mode != 1 && world->media_height != NONE && (p->x >> 9) < 4)
            return world->media_height;
        return int32(0);
    };
    w.point_in_media = [](const world_point2d *p) { return world->media_height != NONE && p->x >= 0 && (p->x >> 9) < 4; };
    w.unit_palette_count = [] { return int16(world->palette.size()); };
    w.get_unit_palette_entry = [](int16 i) {
        return i >= 0 && i < int16(world->palette.size()) ? &world->palette[size_t(i)] : nullptr;
    };
    w.unit_marker_count = [] { return int16(world->markers.size()); };
    w.get_unit_marker = [](int16 i) {
        return i >= 0 && i < int16(world->markers.size()) ? &world->markers[size_t(i)] : nullptr;
    };
    simulation_hook_procedures &h = get_simulation_hooks();
    h.queue_interface_sound = [](int16 sound) { world->sounds.push_back(sound); };
    h.post_message = [](const char *text) { world->messages.push_back(text); };
    // The sample units name sounds; these tests play none, so every name resolves.
    h.load_sound = [](tag) { return int16(0); };
}

struct simulation : ::testing::Test {
    test_world the_world;

    void SetUp() override
    {
        world = &the_world;
        register_test_world();
        static bool errors_started = false;
        if (!errors_started) {
            initialize_error_handling("simulation tests");
            errors_started = true;
        }
        if (!sine_table)
            initialize_world_math();
        if (!get_game_data())
            allocate_game_data();
        game_data_record &g = *get_game_data();
        g.game_type = _game_type_single_player;
        g.scoring_kind = 0;
        g.options = 0;
        g.difficulty = 2;
        g.game_time = 0;
        g.phase = _phase_no_time_limit;
        g.winning_team = NONE;
        seed_game_random(12345);
        new_map();
    }

    void TearDown() override
    {
        dispose_monsters_for_map();
        dispose_projectiles_for_map();
        dispose_objects_for_map();
        dispose_players_for_map();
        reset_simulation_hooks();
        clear_pending_error();
        world = nullptr;
    }

    void new_map()
    {
        initialize_objects_for_new_map();
        initialize_projectiles_for_new_map();
        initialize_monsters_for_new_map();
    }

    // Two teams of one player each; the local player is player 0.
    void two_players()
    {
        the_world.palette.push_back(palette_entry(four_cc("unt0"), 0));
        the_world.palette.push_back(palette_entry(four_cc("unt0"), 1));
        player_entry entries[2] = {};
        for (int16 i = 0; i < 2; ++i) {
            entries[i].desired_team = i;
            entries[i].captain_identifier = NONE;
            entries[i].player_identifier = 10 + i;
            entries[i].appearance.color = i ? player_color{0, 0, 60000, 0} : player_color{60000, 0, 0, 0};
        }
        build_players_and_teams(2, entries, 0);
    }

    static marker_palette_entry palette_entry(tag unit_tag, int16 team)
    {
        marker_palette_entry e = {};
        e.type = _marker_unit;
        e.definition_tag = unit_tag;
        set_unit_palette_team(&e, team);
        e.scoring_kinds = 0xFFFFFFFFu;
        e.definition_index = NONE;
        return e;
    }

    // An object, a monster and a unit definition added without tags; the unit index.
    static int16 add_unit_definitions(int16 owner = 0)
    {
        object_definition body = {};
        body.gravity = -2;
        body.elasticity = 128;
        body.vitality = 100;
        body.scale = 256;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        const int16 object = add_definition(get_object_definitions(), four_cc("obj0"), &body);
        monster_definition monster = {};
        for (int16 &s : monster.sequences)
            s = NONE;
        monster.collection = NONE;
        monster.object_definition = object;
        monster.speed = 25;
        monster.vision_range = NONE;
        monster.individual_names = NONE;
        monster.type_names = NONE;
        monster.following_group = NONE;   // no effect follows the units
        const int16 m = add_definition(get_monster_definitions(), four_cc("mon0"), &monster);
        unit_definition unit = {};
        unit.monster_tag = four_cc("mon0");
        unit.collection_reference_tag = tag(NONE);
        unit.owner = owner;
        unit.unit_tag = four_cc("unt0");
        unit.monster_definition = m;
        unit.collection_reference = NONE;
        return add_definition(get_unit_definitions(), four_cc("unt0"), &unit);
    }

    // A marker of the first palette entry at a point, placed as a monster.
    int16 place_monster(int16 palette, int16 identifier, int32 x, int32 y)
    {
        marker_data marker = {};
        marker.palette_index = palette;
        marker.identifier = identifier;
        marker.position = {x, y, 0};
        marker.instance = NONE;
        the_world.markers.push_back(marker);
        return new_monster(&the_world.markers.back());
    }
};

// A unit kind of team 0 made from a base unit under a name: the monster given, a palette
// entry with the flags given and its markers in a row (the first `enabled` of them in
// play, with their units placed, identifiers counted on from `identifier`); the new
// unit entry.
inline int16 add_team_zero_kind(test_world &w, tag name, const monster_definition &monster, int16 base_unit,
                                uint16 palette_flags, int16 markers, int16 enabled, int16 &identifier)
{
    unit_definition u = *get_unit_definition(base_unit);
    u.monster_definition = add_definition(get_monster_definitions(), name, &monster);
    u.monster_tag = name;
    u.unit_tag = name;
    const int16 entry_unit = add_definition(get_unit_definitions(), name, &u);
    marker_palette_entry e = simulation::palette_entry(name, 0);
    e.option0 = int16(palette_flags);
    e.definition_index = entry_unit;
    w.palette.push_back(e);
    const int16 palette = int16(w.palette.size() - 1);
    w.markers.reserve(64);
    for (int16 i = 0; i < markers; ++i) {
        marker_data marker = {};
        marker.palette_index = palette;
        marker.identifier = identifier++;
        marker.flags = i < enabled ? 0u : uint32(_unit_marker_out_of_play);
        marker.position = {512 + 256 * i, 512 + 512 * palette, 0};
        marker.instance = NONE;
        w.markers.push_back(marker);
        new_monster(&w.markers.back());
    }
    return entry_unit;
}

} // namespace simulation_test
