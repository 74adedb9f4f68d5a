// The map-action driver over 32 ticks (it works on every 32nd) with the first level's
// script, its guards and watches looking at 400 units, against update_monsters over
// the same 32 ticks: the driver's share of the simulation's tick. And the driver with
// the heaviest unit behaviours over the same 400 units (a platoon of all of them in
// fourteen squads, 64 meanderers watching for enemies, 64 suicide units, knots
// searching their pads), against the first level's script in the same run: the worst
// working tick and the ticks a second, which must stay above 3,000.
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "map_actions/map_actions.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/attack_ai.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/spatial_groups.h"
#include "simulation/unit_definitions.h"
#include "tag_files/definitions.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"
#include "world/models.h"

#include "bench_ratios.h"
#include "support/two_team_world.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vask;

namespace {

using two_team_world::markers;

// A driver benchmark's worst tick (seconds) and ticks a second.
struct driver_figures {
    double worst_tick = 0, ticks_per_second = 0;
};
driver_figures first_level_figures, heavy_behaviours_figures;

// A 128 x 128 map with two armies of 200 units facing each other across the first
// level's ford, whose script is read from the sample data.
void set_up_battle()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    two_team_world::start("map actions bench", 128);
    two_team_world::new_map_with_two_teams(true);
    get_game_data()->options |= _game_option_single_player_rules;
    two_team_world::add_unit_for_both_teams(two_team_world::plain_monster());
    // The enemy's first twelve carry the identifiers the script names (1001..1015 the
    // ford's soldiers, 1017..1023 the hill's archers, odd numbers); the rest and the
    // player's army stand in ranks behind them.
    markers.resize(maximum_monsters);
    for (int16 i = 0; i < maximum_monsters; ++i) {
        marker_data &marker = markers[size_t(i)];
        const int16 team = int16(i & 1), rank = int16(i / 2);
        marker.palette_index = team;
        marker.identifier = team == 1 && rank < 12 ? int16(1001 + 2 * rank) : int16(2000 + i);
        marker.position = {team ? (80 + rank / 20 * 2) * 512 : (46 - rank / 20 * 2) * 512, (52 + rank % 20) * 512, 0};
        marker.instance = NONE;
        new_monster(&marker);
    }
    for (int16 i = 0; i < maximum_monsters; ++i)
        if (const monster_data *monster = get_monster_data(i))
            get_object_data(monster->body)->flags &= ~uint32(_object_hidden);

    initialize_models();
    initialize_models_for_new_map();
    initialize_tag_files();
    set_file_data_root(VASK_TEST_DATA_DIR);
}

// The first level's script, read from the sample data, in place of any other.
bool load_first_level_script()
{
    initialize_map_actions();
    new_map_action_parameter_buffer();
    mesh_header header;
    if (!load_tag_files(nullptr, 0, -1) || !read_mesh_header(four_cc("01lv"), &header))
        return false;
    std::vector<uint8> block(size_t(header.map_actions_size));
    return tag_file_read(find_tag(mesh_group_tag, four_cc("01lv")), header.data_offset + header.map_actions_offset,
                         header.map_actions_size, block.data()) &&
           read_map_actions(header.map_action_count, header.map_actions_size, block.data(), true);
}

// ---- The heavy behaviours' script, made at run time.

int16 new_action(uint32 type)
{
    const int16 index = copy_map_action(NONE);
    if (map_action *a = get_map_action(index)) {
        a->type = type;
        a->flags = _map_action_initially_active;
        a->deactivation_condition = _deactivate_never;
    }
    return index;
}

void add_list(int16 action, uint32 name, int16 type, const std::vector<int16> &values)
{
    set_action_parameter(action, name, type, int16(values.size()), values.data());
}

void add_points(int16 action, uint32 name, const std::vector<world_point2d> &points)
{
    set_action_parameter(action, name, _parameter_world_point2d, int16(points.size()), points.data());
}

// The units' identifiers (as set_up_battle gave them) from the first to the count.
std::vector<int16> unit_identifiers(int16 first, int16 count, int16 step = 1)
{
    std::vector<int16> identifiers;
    for (int16 i = first; identifiers.size() < size_t(count) && i < maximum_monsters; i = int16(i + step))
        if (const monster_data *m = get_monster_data(i))
            identifiers.push_back(int16(m->identifier));
    return identifiers;
}

bool load_heavy_behaviours_script()
{
    initialize_map_actions();
    new_map_action_parameter_buffer();
    // A platoon of all 400 units: fourteen squads of at most 30, marching on a route
    // across the field and back.
    const int16 platoon = new_action(four_cc("plat")), move = new_action(four_cc("plmo"));
    get_map_action(move)->flags = 0;
    std::vector<int16> squads;
    for (int16 k = 0; k < 14; ++k) {
        const int16 squad = new_action(four_cc("squa"));
        get_map_action(squad)->flags = 0;
        add_list(squad, four_cc("subj"), _parameter_monster_identifier, unit_identifiers(int16(k * 29), 29));
        add_points(squad, four_cc("cent"), {{(40 + 4 * (k % 7)) * 512, (50 + 8 * (k / 7)) * 512}});
        const int32 formation = 0;
        set_action_parameter(squad, four_cc("form"), _parameter_integer, 1, &formation);
        squads.push_back(int16(get_map_action_identifier(squad)));
    }
    add_list(platoon, four_cc("init"), _parameter_action_identifier, squads);
    add_list(platoon, four_cc("stat"), _parameter_action_identifier, {int16(get_map_action_identifier(move))});
    add_points(platoon, four_cc("cent"), {{52 * 512, 56 * 512}});
    const int16 facing = 0;
    set_action_parameter(platoon, four_cc("faci"), _parameter_angle, 1, &facing);
    add_points(move, four_cc("wayp"), {{40 * 512, 60 * 512}, {88 * 512, 60 * 512}, {88 * 512, 70 * 512}});
    set_action_parameter(move, four_cc("loop"), _parameter_flag, 0, nullptr);
    const int32 radii[2] = {2048, 6144};
    set_action_parameter(move, four_cc("radi"), _parameter_world_distance, 2, radii);

    // 64 meanderers of team 0 watching for enemies; 64 suicide units of team 1.
    for (int16 group = 0; group < 2; ++group) {
        const int16 meander = new_action(four_cc("mean"));
        add_list(meander, four_cc("subj"), _parameter_monster_identifier, unit_identifiers(int16(2 * 32 * group), 32, 2));
        add_points(meander, four_cc("wayp"), {{44 * 512, 52 * 512}, {60 * 512, 64 * 512}, {76 * 512, 56 * 512}});
        set_action_parameter(meander, four_cc("thre"), _parameter_flag, 0, nullptr);
    }
    const int16 suicide = new_action(four_cc("suic"));
    add_list(suicide, four_cc("subj"), _parameter_monster_identifier, unit_identifiers(1, 64, 2));

    // Eight knots whose pads stand among the armies, each with a wave queued: every
    // run searches its pad and finds it taken.
    for (int16 k = 0; k < 8; ++k) {
        const int16 model = new_datum(get_model_array());
        if (model == NONE)
            return false;
        model_data *m = get_model_data(model);
        m->definition = NONE;
        m->animation = NONE;
        m->origin = {((k & 1) ? 80 : 46) * 512, (52 + 2 * k) * 512, 0};
        const int16 wave = new_action(four_cc("grou"));
        get_map_action(wave)->flags = 0;
        add_list(wave, four_cc("subj"), _parameter_monster_identifier, unit_identifiers(int16(300 + 8 * k), 8));
        const int16 knot = new_action(four_cc("knot"));
        add_list(knot, four_cc("mode"), _parameter_model_identifier, {int16(m->salt)});
        add_list(knot, four_cc("wave"), _parameter_action_identifier, {int16(get_map_action_identifier(wave))});
        const int32 radius = 2048;
        set_action_parameter(knot, four_cc("radi"), _parameter_world_distance, 1, &radius);
    }
    return true;
}

void update_monsters_32_ticks(benchmark::State &state)
{
    set_up_battle();
    game_data_record &g = *get_game_data();
    for (auto _ : state)
        for (int32 t = 0; t < 32; ++t) {
            update_monsters();
            ++g.game_time;
        }
    state.counters["monsters"] = double(get_monster_array()->count);
}

// This thread's processor time in seconds: a busy machine's other work stays out of
// a single tick's figure.
double thread_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The driver's 32 ticks with the script loaded: the worst single tick (the working
// one) and the ticks a second, in this thread's processor time.
void run_driver(benchmark::State &state, bool loaded, const char *failure, driver_figures *figures)
{
    if (!loaded) {
        state.SkipWithError(failure);
        return;
    }
    game_data_record &g = *get_game_data();
    double worst = 0, total = 0;
    for (auto _ : state)
        for (int32 t = 0; t < 32; ++t) {
            const double start = thread_seconds();
            update_map_actions();
            const double seconds = thread_seconds() - start;
            worst = std::max(worst, seconds);
            total += seconds;
            ++g.game_time;
        }
    *figures = {worst, total > 0 ? double(state.iterations()) * 32 / total : 0};
    state.counters["actions"] = double(get_map_action_array()->count);
    state.counters["worst_tick_us"] = worst * 1e6;
    state.counters["ticks_per_second"] = figures->ticks_per_second;
}

void map_action_driver_32_ticks(benchmark::State &state)
{
    set_up_battle();
    run_driver(state, load_first_level_script(), "the first level's script could not be read", &first_level_figures);
}

void map_action_driver_32_ticks_heavy_behaviours(benchmark::State &state)
{
    set_up_battle();
    run_driver(state, load_heavy_behaviours_script(), "the behaviours' script could not be made",
               &heavy_behaviours_figures);
}

} // namespace

BENCHMARK(update_monsters_32_ticks);
BENCHMARK(map_action_driver_32_ticks);
BENCHMARK(map_action_driver_32_ticks_heavy_behaviours);

int main(int argc, char **argv)
{
    const int result = run_benchmarks_printing_ratios(
        argc, argv,
        {{"map_action_driver_32_ticks", "update_monsters_32_ticks"},
         {"map_action_driver_32_ticks_heavy_behaviours", "map_action_driver_32_ticks"}});
    if (heavy_behaviours_figures.ticks_per_second > 0) {
        const driver_figures &base = first_level_figures, &heavy = heavy_behaviours_figures;
        if (base.worst_tick > 0 && base.ticks_per_second > 0)
            std::printf("%-36s / %-34s = %6.2f\n%-36s / %-34s = %6.2f\n", "heavy behaviours' worst tick",
                        "first level's worst tick", heavy.worst_tick / base.worst_tick,
                        "heavy behaviours' ticks a second", "first level's ticks a second",
                        heavy.ticks_per_second / base.ticks_per_second);
        std::printf("heavy behaviours: %.0f ticks a second (3,000 %s)\n", heavy.ticks_per_second,
                    heavy.ticks_per_second >= 3000 ? "held" : "missed");
    }
    return result;
}
