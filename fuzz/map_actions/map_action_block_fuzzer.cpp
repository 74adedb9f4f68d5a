// Fuzzes the map-action block reader: the first two bytes are the record count
// (big-endian), the rest the block as a mesh stores it. A block that reads is run by
// the driver for 320 ticks on a world of two teams, written back, and read again.
// The world's units carry the identifiers the seeds' scripts name, so every unit
// behaviour finds its units: team 0's ten 100 to 109 round one point, team 1's ten
// 200 to 209 round another, team 1's markers 300 to 302 held out of play, and wild
// units 400 and 401 (chickens) and 402 (a soaring bird), whose states are the last of
// a nearly full ambient pool, so that a behaviour overrunning one shows. Placed models
// 500 and 501 stand beside team 0's first unit, 502 and 503 beside team 1's: the pads
// of the seeds' knots.
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "map_actions/ambient_wildlife_procs.h"
#include "map_actions/map_actions.h"
#include "shell/world_clock.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/ambient_life.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "support/two_team_world.h"
#include "world/model_effects.h"
#include "world/models.h"

#include <cstdint>
#include <vector>

namespace {

using namespace vask;
using two_team_world::markers;

constexpr int16 map_cells = 64;

constexpr int16 wild_palette = 2;   // chickens; the bird's is the next

void place_model(int16 identifier, int32 x, int32 y)
{
    const int16 index = new_datum(get_model_array());
    if (index == NONE)
        return;
    model_data *m = get_model_data(index);
    m->definition = NONE;
    m->animation = NONE;
    m->origin = {x, y, 0};
    set_unique_datum_salt(get_model_array(), index, identifier);
}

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
    // The pool filled but for the wild units' 32 bytes, by states given to the first
    // unit and left unset, which it forgets.
    reset_ambient_life_pool();
    const int16 first = markers[0].instance;
    get_simulation_hooks().initialize_ambient_life_state = [](tag, int16) {};
    while (first != NONE && ambient_life_free_bytes() > 32)
        allocate_ambient_life_state(four_cc("soar"), first);
    get_simulation_hooks().initialize_ambient_life_state = initialize_ambient_life_state;
    if (monster_data *m = get_monster_data(first))
        m->ambient_life = 0;
    const size_t wild = markers.size();
    for (int16 i = 0; i < 3; ++i) {
        marker_data m = {};
        m.type = _marker_unit;
        m.palette_index = int16(wild_palette + (i == 2));
        m.identifier = int16(400 + i);
        m.position = {(24 + 4 * i) * 512, 40 * 512, 0};
        m.instance = NONE;
        markers.push_back(m);
    }
    for (size_t i = wild; i < markers.size(); ++i)
        if (const monster_data *unit = get_monster_data(new_monster(&markers[i])))
            get_object_data(unit->body)->flags &= ~uint32(_object_hidden);
    place_model(500, 20 * 512 - 300, 30 * 512);
    place_model(501, 20 * 512 + 300, 30 * 512);
    place_model(502, 36 * 512 - 300, 30 * 512);
    place_model(503, 36 * 512 + 300, 30 * 512);
}

// Wild kinds on team 1's side of the palette: chickens and a soaring bird.
void add_wild_kinds(const monster_definition &plain)
{
    static constexpr struct {
        char monster[5], unit[5], behaviour[5];
    } kinds[] = {{"hen0", "uhen", "chic"}, {"hwk0", "uhwk", "soar"}};
    for (const auto &k : kinds) {
        monster_definition wild = plain;
        wild.monster_class = 5;
        wild.ambient_life_tag = four_cc(k.behaviour);
        unit_definition unit = {};
        unit.monster_definition = add_definition(get_monster_definitions(), four_cc(k.monster), &wild);
        unit.collection_reference = NONE;
        marker_palette_entry e = two_team_world::palette[1];
        e.definition_index = add_definition(get_unit_definitions(), four_cc(k.unit), &unit);
        two_team_world::palette.push_back(e);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    two_team_world::start("map action fuzzing", map_cells);
    initialize_map_actions();
    initialize_ambient_life();
    initialize_models();
    initialize_model_effects();
    // The wild units' actions are the seeds' own; their states are set up as the game does.
    auto &h = get_simulation_hooks();
    h.new_ambient_life_action = [](int16, tag) { return true; };
    h.initialize_ambient_life_state = initialize_ambient_life_state;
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
    add_wild_kinds(monster);
    initialize_models_for_new_map();
    initialize_model_effects_for_new_map();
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
    dispose_model_effects();
    dispose_models();
    dispose_monsters_for_map();
    dispose_projectiles_for_map();
    dispose_objects_for_map();
    dispose_players_for_map();
    return 0;
}
