// The benchmark level's battle of 400 units (team 0 sent at team 1) run one world
// tick per update with the world the program registers, under two scripts made on
// the spot: the first level's kinds of actions (unit tests on both armies, team 1
// hunting with the attack AI), and the unit behaviours on every unit of team 1 (64
// harassers among the level's 4,000 objects, a legion of 60 in six groups, 32
// pursuers of an invisible unit, a leader with a group, followers and assassins) with
// a geometry filter over all 400. Ticks per second of processor time and the worst
// tick on which the map actions work (every 32nd), each against the first script in
// the same run.
#include "bench_ratios.h"
#include "program/sample_data_modules.h"

#include "map_actions/map_actions.h"
#include "program/main_loop.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace vask;

namespace {

constexpr int32 battle_ticks = 30 * 60 * 2;

using bench_support::team_monsters;

std::vector<int16> identifiers_of(const std::vector<int16> &monsters, size_t first, size_t count)
{
    std::vector<int16> identifiers;
    for (size_t i = first; i < first + count && i < monsters.size(); ++i)
        identifiers.push_back(int16(get_monster_data(monsters[i])->identifier));
    return identifiers;
}

// An active action of the type; its index.
int16 script_action(const char (&type)[5], uint32 flags = 0)
{
    const int16 index = copy_map_action(NONE);
    map_action *a = get_map_action(index);
    a->type = four_cc(type);
    a->deactivation_condition = _deactivate_never;
    a->flags = flags;
    return index;
}

void values(int16 action, const char (&name)[5], int16 type, const std::vector<int32> &v)
{
    map_action_parameter_ref ref;
    add_action_parameter(&ref, action, four_cc(name), type);
    const int16 width = get_map_action_parameter_type_info(type)->element_size;
    grow_action_parameter(&ref, int16(v.size() * 4 / size_t(width)), v.data());
}

void units(int16 action, const char (&name)[5], const std::vector<int16> &identifiers)
{
    set_action_parameter(action, four_cc(name), _parameter_monster_identifier, int16(identifiers.size()),
                         identifiers.data());
}

void actions(int16 action, const char (&name)[5], std::initializer_list<int16> listed)
{
    std::vector<int16> identifiers;
    for (int16 a : listed)
        identifiers.push_back(get_map_action_identifier(a));
    set_action_parameter(action, four_cc(name), _parameter_action_identifier, int16(identifiers.size()),
                         identifiers.data());
}

constexpr int32 cell = 512;

// The first level's kinds of actions over the armies.
void baseline_script()
{
    for (int16 team = 0; team < 2; ++team) {
        const int16 watch = script_action("tuni");
        values(watch, "team", _parameter_integer, {team});
        values(watch, "___<", _parameter_integer, {1});
    }
    const int16 hunt = script_action("atta");
    units(hunt, "subj", identifiers_of(team_monsters(1), 0, 200));
    values(hunt, "_all", _parameter_flag, {});
}

// The unit behaviours on every unit of team 1, the filter over all 400, and the
// first level's watches.
void behaviours_script()
{
    baseline_script();
    const std::vector<int16> theirs = team_monsters(1);
    size_t next = 0;
    const auto take = [&](size_t n) {
        const std::vector<int16> taken = identifiers_of(theirs, next, n);
        next += n;
        return taken;
    };
    const int16 harass = script_action("girl");
    units(harass, "subj", take(64));
    values(harass, "wayp", _parameter_world_point2d, {150 * cell, 128 * cell});

    const int16 legion = script_action("legi");
    values(legion, "line", _parameter_world_point2d, {170 * cell, 128 * cell, 140 * cell, 128 * cell});
    values(legion, "coun", _parameter_integer, {6});
    std::vector<int32> places;
    std::vector<int16> containers;
    for (int16 g = 0; g < 6; ++g) {
        const int16 container = script_action("grou");
        units(container, "subj", take(10));
        containers.push_back(get_map_action_identifier(container));
        places.insert(places.end(), {(140 + 2 * (g / 3)) * cell, (120 + 8 * (g % 3)) * cell});
    }
    values(legion, "grce", _parameter_world_point2d, places);
    values(legion, "grgd", _parameter_integer, {-1, -1, -1, 0, 1, 2});
    set_action_parameter(legion, four_cc("grun"), _parameter_action_identifier, 6, containers.data());

    const int16 pursue = script_action("invi");
    const std::vector<int16> ours = team_monsters(0);
    get_monster_data(ours.back())->order_flags |= 0x4;   // the quarry, invisible
    units(pursue, "invi", {int16(get_monster_data(ours.back())->identifier)});
    units(pursue, "subj", take(32));
    values(pursue, "wayp", _parameter_world_point2d,
           {130 * cell, 100 * cell, 150 * cell, 100 * cell, 150 * cell, 156 * cell, 130 * cell, 156 * cell});

    const int16 lead = script_action("lead");
    units(lead, "lead", take(1));
    const std::vector<int16> led = take(16);
    units(lead, "subj", led);
    values(lead, "mira", _parameter_world_distance, {1536});
    values(lead, "dera", _parameter_world_distance, {2048});
    values(lead, "mara", _parameter_world_distance, {6144});
    values(lead, "type", _parameter_integer, {0});
    values(lead, "wayp", _parameter_world_point2d, {200 * cell, 60 * cell, 200 * cell, 200 * cell});
    const int16 follow = script_action("foll");
    units(follow, "subj", led);
    const int16 escort = script_action("foll");
    units(escort, "subj", take(16));
    const int16 assassins = script_action("assa");
    units(assassins, "subj", take(10));

    const int16 strike = script_action("atta");
    units(strike, "subj", identifiers_of(theirs, 0, 30));
    const int16 filter = script_action("geom");
    std::vector<int16> everyone = identifiers_of(ours, 0, ours.size());
    const std::vector<int16> others = identifiers_of(theirs, 0, theirs.size());
    everyone.insert(everyone.end(), others.begin(), others.end());
    units(filter, "subj", everyone);
    values(filter, "cent", _parameter_world_point2d, {128 * cell, 128 * cell});
    values(filter, "radi", _parameter_world_distance, {30 * cell});
    values(filter, "insi", _parameter_field_name, {int32(four_cc("obje"))});
    values(filter, "_max", _parameter_integer, {30});
    actions(filter, "resu", {strike});
}

// Kegs and quivers strewn over the field until the object array holds 4,000.
void strew_objects()
{
    const int16 kinds[2] = {get_definition(get_projectile_definitions(), four_cc("kegp")),
                            get_definition(get_projectile_definitions(), four_cc("quiv"))};
    uint32 state = 4004;
    for (int32 i = 0; get_object_array()->count < 4000 && i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        const projectile_definition *d = get_projectile_definition(kinds[i & 1]);
        if (!d)
            return;
        object_placement p = {};
        p.flags = 1;
        p.definition = d->object_definition;
        p.kind = _object_is_resting_projectile;
        p.owner = kinds[i & 1];
        p.scale = 256;
        p.position = {int32(100 + (state >> 8) % 56) * cell, int32(60 + (state >> 20) % 136) * cell, 0};
        p.collection = NONE;
        new_object(&p);
    }
}

void start_battle(void (*script)())
{
    static bool started = false;
    if (!started)
        bench_support::start_level_modules("unit behaviours bench");
    started = true;
    bench_support::set_up_large_level_battle();
    strew_objects();
    script();
    for (int16 i = 0; i < get_map_action_array()->high_water; ++i)
        if (get_map_action(i) && get_map_action_type(i) != four_cc("grou"))
            activate_map_action(i);
    bench_support::send_army_at_army(0, 1);
}

// The thread's processor time: on a machine shared with other work the figures count
// this program's own time only.
double thread_seconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One world tick per iteration; the worst tick on which the map actions work.
void run_ticks(benchmark::State &state, void (*script)())
{
    start_battle(script);
    game_data_record &g = *get_game_data();
    double worst = 0, total = 0;
    int64 ticks = 0;
    for (auto _ : state) {
        g.speed_index = normal_speed_index;
        const int32 before = g.game_time;
        const double start = thread_seconds();
        for (int32 guard = 0; g.game_time == before && guard < 8; ++guard)
            update_world(1);
        const double seconds = thread_seconds() - start;
        const int32 ran = std::max(g.game_time - before, int32(1));
        if (before / 32 != (g.game_time - 1) / 32 || before % 32 == 0)
            worst = std::max(worst, seconds / ran);
        total += seconds;
        ticks += ran;
    }
    state.counters["ticks_per_second"] = double(ticks) / std::max(total, 1e-9);
    state.counters["worst_32nd_tick_us"] = worst * 1e6;
    state.counters["units_left"] = double(get_monster_array()->count);
    state.counters["objects"] = double(get_object_array()->count);
    state.counters["actions"] = double(get_map_action_array()->count);
    dispose_current_map();
}

void first_level_scripts(benchmark::State &state) { run_ticks(state, baseline_script); }
void unit_behaviours(benchmark::State &state) { run_ticks(state, behaviours_script); }

} // namespace

BENCHMARK(first_level_scripts)->Iterations(battle_ticks)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(unit_behaviours)->Iterations(battle_ticks)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    // The counters give the figures; the ratio of the mean times is the processor time's.
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"unit_behaviours/iterations:3600/process_time", "first_level_scripts/iterations:3600/process_time"}});
}
