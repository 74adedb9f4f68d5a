// Fuzzes the map-action block reader: the first two bytes are the record count
// (big-endian), the rest the block as a mesh stores it. A block that reads is run by
// the driver for 320 ticks on a world of two teams, written back, and read again.
// The world's units carry the identifiers the seeds' scripts name, so every unit
// behaviour finds its units: team 0's ten 100 to 109 round one point, team 1's ten
// 200 to 209 round another, and team 1's markers 300 to 302 held out of play.
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "map_actions/map_actions.h"
#include "shell/world_clock.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "support/two_team_world.h"

#include <cstdint>
#include <vector>

namespace {

using namespace vask;
using two_team_world::markers;

constexpr int16 map_cells = 64;

void place_units()
{
    markers.clear();
    markers.reserve(32);
    for (int16 team = 0; team < 2; ++team)
        for (int16 i = 0; i < 10; ++i) {
            marker_data m = {};
            m.type = _marker_unit;
            m.palette_index = team;
            m.identifier = int16(100 * (team + 1) + i);
            m.position = {(20 + 16 * team + 2 * (i % 5)) * 512, (30 + 2 * (i / 5)) * 512, 0};
            m.instance = NONE;
            markers.push_back(m);
        }
    for (int16 i = 0; i < 3; ++i) {
        marker_data m = {};
        m.type = _marker_unit;
        m.palette_index = 1;
        m.identifier = int16(300 + i);
        m.flags = _unit_marker_starts_out_of_play;
        m.position = {(40 + 2 * i) * 512, 10 * 512, 0};
        m.instance = NONE;
        markers.push_back(m);
    }
    // Placed units are shown, as the game shows them (these bodies have no art).
    for (marker_data &m : markers)
        if (const monster_data *unit = get_monster_data(new_monster(&m)); unit && !(unit->flags & _monster_out_of_play))
            get_object_data(unit->body)->flags &= ~uint32(_object_hidden);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    two_team_world::start("map action fuzzing", map_cells);
    initialize_map_actions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 200000)
        return 0;
    two_team_world::new_map_with_two_teams(true);
    game_data_record &g = *get_game_data();
    g.game_time = 0;
    g.flags = 0;
    seed_game_random(1);
    monster_definition monster = two_team_world::plain_monster();
    monster.power = 10;
    monster.speed = 25;
    monster.carriable_kind = 1;
    two_team_world::add_unit_for_both_teams(monster);
    place_units();
    new_map_action_parameter_buffer();
    const int32 count = (int32(data[0]) << 8) | data[1];
    std::vector<uint8_t> block(data + 2, data + size);
    if (read_map_actions(count, int32(block.size()), block.data(), true)) {
        preload_map_action_tags();
        for (; g.game_time < 320; ++g.game_time) {
            update_monsters();
            update_map_actions();
        }
        int32 written_count = 0, written_size = 0;
        void *written = write_map_actions(&written_count, &written_size);
        if (written) {
            new_map_action_parameter_buffer();
            if (!read_map_actions(written_count, written_size, written, true))
                __builtin_trap();
            free_memory(written);
        }
    }
    clear_pending_error();
    dispose_map_actions();
    dispose_monsters_for_map();
    dispose_projectiles_for_map();
    dispose_objects_for_map();
    dispose_players_for_map();
    return 0;
}
