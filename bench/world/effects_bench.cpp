// Local effects against simple baselines in the same run: the render hook advancing
// 96 groups of 512 particles by 6 ticks and handing over their pictures, and the
// weather over a full view (64 x 64 visible cells), each against a memcpy of one
// 1024 x 768 x 32 frame; one world tick of 128 burning cells with their mirrors
// against the 333 microseconds a tick may take at 3000 ticks a second (a manual
// time of that length); and unlinking a particle deep in its group's list against the
// scan of the whole particle array to the high-water mark.
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/world.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"
#include "world/fire.h"
#include "world/local_physics.h"
#include "world/local_projectile_drawing.h"
#include "world/local_projectile_groups.h"
#include "world/mesh.h"
#include "world/mirror_groups.h"
#include "world/particle_systems.h"
#include "world/world_hooks.h"

#include "bench_ratios.h"
#include "scratch_world.h"
#include "support/local_effects.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace vask;
using namespace sample_data;

namespace {

std::vector<uint8_t> frame_a(1024 * 768 * 4), frame_b(1024 * 768 * 4);
uint32 pictures = 0;
int16 spark_group = NONE, chain_group = NONE;

using local_effects::new_group_at;
using scratch_world::add_tag;

int16 add_group_definition(const char *name, const local_projectile_group_definition &d)
{
    const tag t = get_tag_subgroup(add_tag(local_projectile_group_tag, name, local_projectile_group_tag_bytes(d), 1));
    return get_definition(get_local_projectile_group_definitions(), t);
}

void set_up()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    scratch_world::start("effects_bench");
    scratch_world::use_flat_grid(0x44);
    initialize_local_physics();
    initialize_local_physics_for_new_map();
    initialize_particle_systems();
    allocate_game_data();

    const built_collection c = local_effects::spark_collection(8);
    collection_reference r{};
    r.collection_tag = get_tag_subgroup(add_tag(collection_group_tag, "spark", collection_tag_bytes(c), 4));
    r.permutation_count = 2;
    const tag reference = get_tag_subgroup(add_tag(collection_reference_group_tag, "spark",
                                                   collection_reference_tag_bytes(r), 1));
    local_physics_definition rise{};
    rise.kind = _motion_ballistic;
    rise.ballistic.velocity_base[2] = 3 << 16;
    rise.ballistic.jitter[0] = rise.ballistic.jitter[1] = 1 << 14;
    const tag physics = get_tag_subgroup(add_tag(local_physics_group_tag, "rise", local_physics_tag_bytes(rise), 1));
    local_projectile_group_definition d{};
    d.flags = _lpgr_has_lifetime | _lpgr_reflected | _lpgr_wind;
    d.collection_reference_tag = reference;
    d.local_physics_tag = physics;
    d.ground_mark_sequence = NONE;
    d.scale_base = 256;
    d.slowness_base = 256;
    d.spawn_radius_base = 100;
    d.spawn_radius_range = 200;
    d.lifetime_base = 30;
    d.lifetime_range = 30;
    d.fade_kind = _fade_out_over_lifetime;
    d.count_base = 5;
    spark_group = add_group_definition("five", d);
    d.count_base = 6;
    const int16 six = add_group_definition("six", d);
    d.count_base = 0;
    d.flags = _lpgr_not_animated;
    chain_group = add_group_definition("chain", d);
    // 32 groups of six and 64 of five: 512 particles over the visible cells.
    for (int16 i = 0; i < maximum_local_projectile_groups; ++i)
        new_group_at(i < 32 ? six : spark_group, {(i % 12) * 2600 + 1000, (i / 12) * 3600 + 2000, 0});
    get_world_hooks().draw_effect_image = [](void *, void *, const effect_image *image) {
        pictures += uint32(image->frame + image->transparency);
    };
    get_world_hooks().add_effect_shadow = [](void *, int16, int32, int32, int16, int16, uint16 s) { pictures += s; };
    get_world_hooks().get_observer_location = [](int32 *x, int32 *y) { *x = *y = 16384; };

    particle_system_definition rain = default_particle_system_definition;
    rain.collection_reference_tag = reference;
    rain.sequence = 0;
    rain.maximum_count = 256;
    rain.near_limit = 0;
    rain.states[0].density_base = rain.states[1].density_base = 65535;
    rain.density_west = rain.density_east = rain.density_north = rain.density_south = 256;
    rain.velocity_base[2] = -(40 << 16);
    rain.floor_height = -3000;
    initialize_particle_systems_for_new_map(
        get_tag_subgroup(add_tag(particle_system_group_tag, "rain", particle_system_tag_bytes(rain), 1)));
    update_particles(1);
}

void render_hook_512_particles(benchmark::State &state)
{
    set_up();
    const effect_view view = local_effects::whole_grid_view(64, 6);
    for (auto _ : state)
        draw_local_projectile_groups(&view);
    benchmark::DoNotOptimize(pictures);
    state.counters["pictures_per_pass"] = double(get_local_projectile_array()->count) * 2;
}

void weather_full_view(benchmark::State &state)
{
    set_up();
    const effect_view view = local_effects::whole_grid_view(64, 1);
    for (auto _ : state)
        draw_particles(&view);
    benchmark::DoNotOptimize(pictures);
}

void memcpy_frame(benchmark::State &state)
{
    for (auto _ : state) {
        std::memcpy(frame_b.data(), frame_a.data(), frame_a.size());
        benchmark::ClobberMemory();
    }
}

// One tick of 128 burning cells (the eighth-tick burn, spreading, their mirrors);
// cells that go out are lit again outside the timing.
void fire_tick_128_cells(benchmark::State &state)
{
    set_up();
    initialize_fire_cells();
    start_fire_for_map(true);
    for (auto _ : state) {
        state.PauseTiming();
        for (int16 i = 0; get_fire_cell_array()->count < maximum_fire_cells && i < 64 * 64; ++i) {
            get_mesh_cell(i % 64, i / 64)->flags &= uint16(~_cell_burned);
            const fire_cell_request r = {int16(i % 64), int16(i / 64), 65535, {NONE, NONE, NONE}};
            if (!cell_is_burning(r.x, r.y) && new_fire_cell(&r) == NONE)
                break;
        }
        state.ResumeTiming();
        update_fire_cells();
        update_mirror_groups();
        ++get_game_data()->game_time;
    }
    dispose_fire_cells();
}

// What a tick may take: 333 microseconds, as a manual time.
void tick_budget(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(333e-6);
}

// A group of 500 particles fed by hand: the oldest (last in its list) deleted and
// one added again, so each pass walks the whole list.
void unlink_deep_particle(benchmark::State &state)
{
    set_up();
    for (int16 i = 0; i < maximum_local_projectile_groups; ++i)
        if (get_local_projectile_group(i))
            delete_local_projectile_group(i);
    const int16 group = new_group_at(chain_group, {8000, 8000, 0});
    const world_point3d at = {8100, 8100, 0};
    for (int i = 0; i < 500; ++i)
        add_local_projectile(group, &at);
    for (auto _ : state) {
        int16 last = get_local_projectile_group(group)->first_particle;
        while (get_local_projectile(last)->next != NONE)
            last = get_local_projectile(last)->next;
        delete_local_projectile(last, group);
        add_local_projectile(group, &at);
    }
}

// The baseline: the predecessor found by scanning the array to its high-water mark.
void scan_to_high_water(benchmark::State &state)
{
    set_up();
    data_array *array = get_local_projectile_array();
    int16 target = 0;
    for (auto _ : state) {
        int16 found = NONE;
        for (int16 i = 0; i < array->high_water; ++i)
            if (const local_projectile *p = get_local_projectile(i); p && p->next == target)
                found = i;
        benchmark::DoNotOptimize(found);
        target = int16((target + 1) % 500);
    }
}

BENCHMARK(render_hook_512_particles)->Unit(benchmark::kMicrosecond);
BENCHMARK(weather_full_view)->Unit(benchmark::kMicrosecond);
BENCHMARK(memcpy_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(fire_tick_128_cells)->Unit(benchmark::kMicrosecond);
BENCHMARK(tick_budget)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(unlink_deep_particle)->Unit(benchmark::kMicrosecond);
BENCHMARK(scan_to_high_water)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"render_hook_512_particles", "memcpy_frame"},
                                           {"weather_full_view", "memcpy_frame"},
                                           {"fire_tick_128_cells", "tick_budget/manual_time"},
                                           {"unlink_deep_particle", "scan_to_high_water"}});
}
