// Whole frames of the benchmark battle level (two armies of 200 units on the banks of
// a river, villages and forests) set up by the program's own tables, with the camera
// over the armies: the full frame, the frame without objects, the landscape alone,
// and point and rectangle picks over the drawn frame, at 1024 x 768 and 640 x 480, 32
// and 16 bits (the object pass is the full frame less the frame drawn without objects);
// and frames of level one and of the battle level once the armies have met, both in
// view, the camera nudged between frames or standing still while the real-time clock
// runs.
// Every figure is printed as a ratio to memcpy of the frame's bytes; the frame with the
// overhead map open also to the plain frame, and the map's rebuild to a memcpy of its
// bitmap.
#include "bench_ratios.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/slot_pool.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "program/main_loop.h"
#include "program/program_tables.h"
#include "program/sample_data_modules.h"
#include "program/sound_hooks.h"
#include "program/world_hooks.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "input/action_queue.h"
#include "shell/world_clock.h"
#include "render/picking.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "render/shading_tables.h"
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "sound/sound_definitions.h"
#include "sound/sound_sources.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "world/connectors.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/scenery.h"
#include "world/wind.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace vask;

namespace {

constexpr tag battle_level = four_cc("bm4h");
constexpr tag level_one = four_cc("01lv");
tag loaded_level = 0;
int16 loaded_depth = 0;

void start_program_modules()
{
    bench_support::start_level_modules("battle frame bench");
    if (!get_overhead_map_globals())
        initialize_overhead_map();
    get_recording_hooks() = recording_hooks{};
    register_upward_hooks();
}

// On the eastern bank behind the river, looking east into the second army's ranks
// (200 units from 8 to 22 cells ahead, across the view).
observer_location behind_the_river() { return {140 * 512, 122 * 512, 0}; }

// The centre of each team's units (team 0, then team 1).
void army_centres(world_point2d centres[2])
{
    int64 sum[2][2] = {}, count[2] = {};
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *monster = get_monster_data(i);
        const object_data *body = monster ? get_object_data(monster->body) : nullptr;
        if (!body || monster->team > 1)
            continue;
        sum[monster->team][0] += body->position.x;
        sum[monster->team][1] += body->position.y;
        ++count[monster->team];
    }
    for (int t = 0; t < 2; ++t)
        centres[t] = count[t] ? world_point2d{int32(sum[t][0] / count[t]), int32(sum[t][1] / count[t])}
                              : world_point2d{0, 0};
}

// The first army sent at the second, the world run until they meet (their centres
// within 8 cells, or two minutes of game time).
void run_until_the_armies_meet()
{
    game_data_record &g = *get_game_data();
    for (int32 update = 0; g.phase == _phase_pregame && update < 100000; ++update) {
        g.speed_index = number_of_speeds - 1;
        update_world(1);
    }
    std::vector<int16> armies[2];
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *monster = get_monster_data(i); monster && monster->team <= 1)
            armies[monster->team].push_back(i);
    const uint8 flags[2] = {};
    for (size_t first = 0; first < armies[0].size(); first += maximum_command_monsters) {
        const int16 count = int16(std::min(armies[0].size() - first, size_t(maximum_command_monsters)));
        const int16 targets = int16(std::min(armies[1].size(), size_t(maximum_command_monsters)));
        send_attack_command(NONE, flags, count, &armies[0][first], targets, armies[1].data());
    }
    const int32 end = g.game_time + 30 * 120;
    for (;;) {
        world_point2d centres[2];
        army_centres(centres);
        if (g.game_time >= end || (std::abs(centres[1].x - centres[0].x) < 8 * 512 &&
                                   std::abs(centres[1].y - centres[0].y) < 8 * 512))
            break;
        g.speed_index = number_of_speeds - 1;
        update_world(1);
    }
}

// Eight cells behind the first army's centre, looking at the second's: the fight in
// the view.
observer_location over_both_armies()
{
    world_point2d centres[2];
    army_centres(centres);
    const int32 dx = centres[1].x - centres[0].x, dy = centres[1].y - centres[0].y;
    const angle facing = direction_angle2d(dx / 8, dy / 8);
    constexpr int32 back = 8 * 512;
    return {centres[0].x - (back * angle_cosine(facing) >> 14), centres[0].y - (back * angle_sine(facing) >> 14), facing};
}

// The level with both armies (a local player leading team 0, a computer player team
// 1), its shading tables built for the given depth, the camera where `camera` puts it.
void load_battle(tag level, int16 depth, observer_location (*camera)() = behind_the_river)
{
    static bool started = false;
    if (!started) {
        start_program_modules();
        started = true;
    }
    // The scene with the armies met is a map of its own: the other camera's scene is
    // loaded afresh.
    static observer_location (*loaded_camera)() = nullptr;
    if (loaded_depth != depth || loaded_level != level || loaded_camera != camera) {
        if (loaded_depth)
            dispose_current_map();
        get_screen_state()->depth = depth;
        get_screen_state()->pixel_format = depth == 32 ? int16(_pixel_format_8888) : int16(_pixel_format_565);
        new_game_parameters parameters = two_army_game(_game_type_single_player, level, 0x1234567);
        *get_new_game_parameters() = parameters;
        if (!initialize_vask_for_new_map(&parameters) || get_monster_array()->count < 2) {
            std::fprintf(stderr, "the level did not set up with both armies\n");
            std::abort();
        }
        loaded_level = level;
        loaded_depth = depth;
        loaded_camera = camera;
        if (camera == over_both_armies)
            run_until_the_armies_meet();
    }
    const observer_location location = camera();
    const int32 zoom = get_observer_zoom();
    set_observer_location_and_zoom(&location, &zoom);
}
void load_battle(int16 depth) { load_battle(battle_level, depth); }

struct frame_target {
    bitmap_data *bitmap;
    explicit frame_target(int16 width, int16 height, int16 depth)
    {
        const int16 format = depth == 32 ? int16(_pixel_format_8888) : int16(_pixel_format_565);
        bitmap = new_bitmap(width, height, int16(width * (depth / 8)), format, 0);
    }
    ~frame_target() { free_memory(bitmap); }
};

void draw_frame(bitmap_data *bitmap, uint32 extra_flags, int32 step)
{
    view_data view = {};
    view.destination = bitmap;
    build_view_from_observer(&view, 0);
    // Moving a little every frame, so the colour map is copied again as when playing.
    view.facing = angle(view.facing + step * 37);
    view.flags |= _view_no_hooks | extra_flags;
    render_view(&view);
}

void battle_frame(benchmark::State &state, int16 width, int16 height, int16 depth, uint32 extra_flags)
{
    load_battle(depth);
    frame_target target(width, height, depth);
    int32 step = 0;
    for (auto _ : state) {
        draw_frame(target.bitmap, extra_flags, step++ & 7);
        benchmark::DoNotOptimize(target.bitmap->base);
    }
}

// Both armies in view, on level one or on the battle level.
void armies_frame(benchmark::State &state, tag level, int16 width, int16 height, int16 depth)
{
    load_battle(level, depth, over_both_armies);
    frame_target target(width, height, depth);
    int32 step = 0;
    for (auto _ : state) {
        draw_frame(target.bitmap, 0, step++ & 7);
        benchmark::DoNotOptimize(target.bitmap->base);
    }
}

// Both armies in view with the camera standing still and the world not run (the units
// stand where they met), every frame drawn whole: between two frames the real-time
// clock moves on a tick, as the running game's timer moves it, so the water's waves and
// the animated textures move as they do in the game.
void still_camera_frame(benchmark::State &state, tag level, int16 width, int16 height, int16 depth)
{
    load_battle(level, depth, over_both_armies);
    frame_target target(width, height, depth);
    game_data_record &g = *get_game_data();
    const int32 clock = g.real_time_counter.load();
    for (auto _ : state) {
        tick_real_time_clock();
        draw_frame(target.bitmap, 0, 0);
        benchmark::DoNotOptimize(target.bitmap->base);
    }
    // The other frames are drawn at the clock they had.
    g.real_time_counter.store(clock);
}

void copy_frame(benchmark::State &state, int16 width, int16 height, int16 bytes)
{
    std::vector<uint8> a(size_t(width) * height * bytes, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

// Picks over the last drawn 1024 x 768 frame: a point at each of 64 places, or a box.
void picks(benchmark::State &state, bool rectangle)
{
    load_battle(32);
    frame_target target(1024, 768, 32);
    draw_frame(target.bitmap, 0, 0);
    int32 n = 0;
    for (auto _ : state) {
        pick_request request = {};
        const int16 x = int16(64 + (n * 97) % 896), y = int16(64 + (n * 53) % 640);
        ++n;
        if (rectangle)
            initialize_rectangle_pick(&request, int16(y - 40), int16(x - 60), int16(y + 40), int16(x + 60),
                                      _pick_object);
        else
            initialize_point_pick(&request, x, y, _pick_object | _pick_landscape);
        int32 hits = 0;
        while (find_next_pick_hit(&request) && hits < 512)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
}

// The overhead map open over the frame: the frame drawn with its render hooks, the
// map's image rebuilt every frame (as when its 16-tick clock runs out).
void open_overhead_map()
{
    set_overhead_map_visible(true);
    for (int32 i = 0; i < overhead_map_animation_steps; ++i) {
        input_action action = {};
        action.key_code = action.character = NONE;
        handle_overhead_map_input(&action);
    }
}

void battle_frame_with_map(benchmark::State &state, int16 width, int16 height, int16 depth)
{
    load_battle(depth);
    open_overhead_map();
    if (!overhead_map_is_open()) {
        state.SkipWithError("the battle level's overhead map did not open");
        return;
    }
    frame_target target(width, height, depth);
    int32 step = 0;
    for (auto _ : state) {
        get_overhead_map_globals()->last_blink_time = 0;
        view_data view = {};
        view.destination = target.bitmap;
        build_view_from_observer(&view, 0);
        view.facing = angle(view.facing + (step++ & 7) * 37);
        render_view(&view);
        benchmark::DoNotOptimize(target.bitmap->base);
    }
}

// A rebuild of the map's image with every unit of both armies as a dot (enemies shown)
// and a drawing of 200 points, against a memcpy of the map bitmap's bytes.
void overhead_map_rebuild(benchmark::State &state)
{
    load_battle(32);
    open_overhead_map();
    overhead_map_globals *g = get_overhead_map_globals();
    if (!g->built) {
        state.SkipWithError("the battle level has no overhead map");
        return;
    }
    get_game_data()->options |= 0x4000;
    int16 points[maximum_overhead_map_drawing_points];
    for (int16 i = 0; i < maximum_overhead_map_drawing_points; ++i)
        points[i] = int16(((10 + (i * 7) % 100) << 8) | (10 + (i * 13) % 100));
    clear_overhead_map_drawing(false);
    add_overhead_map_drawing_points(1, maximum_overhead_map_drawing_points, points);
    for (auto _ : state) {
        redraw_overhead_map_image();
        benchmark::DoNotOptimize(g->map_bitmap->base);
    }
    state.counters["dots"] = g->dot_count;
    get_game_data()->options &= ~uint32(0x4000);
}

void copy_overhead_map(benchmark::State &state)
{
    load_battle(32);
    const overhead_map_globals *g = get_overhead_map_globals();
    const size_t size = g && g->map_bitmap ? size_t(g->map_bitmap->bytes_per_row) * size_t(g->map_bitmap->height) : 1;
    std::vector<uint8> a(size, 1), b(size);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(copy_overhead_map)->Unit(benchmark::kMicrosecond);
BENCHMARK(overhead_map_rebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(battle_frame_with_map, map_1024x768x32, 1024, 768, 32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(copy_frame, memcpy_1024x768x32, 1024, 768, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(battle_frame, full_1024x768x32, 1024, 768, 32, 0u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(battle_frame, landscape_1024x768x32, 1024, 768, 32, uint32(_view_no_objects | _view_no_models))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(battle_frame, no_objects_1024x768x32, 1024, 768, 32, uint32(_view_no_objects))
    ->Unit(benchmark::kMicrosecond);
// Each level's and depth's frames together: a level loads again when either changes.
BENCHMARK_CAPTURE(armies_frame, level_one_1024x768x32, level_one, 1024, 768, 32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(still_camera_frame, level_one_1024x768x32, level_one, 1024, 768, 32)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(armies_frame, level_one_1024x768x16, level_one, 1024, 768, 16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(armies_frame, large_level_1024x768x32, battle_level, 1024, 768, 32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(still_camera_frame, large_level_1024x768x32, battle_level, 1024, 768, 32)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(armies_frame, large_level_1024x768x16, battle_level, 1024, 768, 16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(picks, point_1024x768x32, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(picks, rectangle_1024x768x32, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(copy_frame, memcpy_640x480x32, 640, 480, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(battle_frame, full_640x480x32, 640, 480, 32, 0u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(copy_frame, memcpy_1024x768x16, 1024, 768, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(battle_frame, full_1024x768x16, 1024, 768, 16, 0u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(copy_frame, memcpy_640x480x16, 640, 480, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(battle_frame, full_640x480x16, 640, 480, 16, 0u)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char *pairs[][2] = {{"full_1024x768x32", "memcpy_1024x768x32"},
                              {"no_objects_1024x768x32", "memcpy_1024x768x32"},
                              {"landscape_1024x768x32", "memcpy_1024x768x32"},
                              {"full_640x480x32", "memcpy_640x480x32"},
                              {"full_1024x768x16", "memcpy_1024x768x16"},
                              {"full_640x480x16", "memcpy_640x480x16"}};
    for (const auto &pair : pairs)
        reporter.print_ratio((std::string("battle_frame/") + pair[0]).c_str(),
                             (std::string("copy_frame/") + pair[1]).c_str());
    for (const char *level : {"level_one", "large_level"})
        for (const char *depth : {"32", "16"})
            reporter.print_ratio((std::string("armies_frame/") + level + "_1024x768x" + depth).c_str(),
                                 (std::string("copy_frame/memcpy_1024x768x") + depth).c_str());
    for (const char *level : {"level_one", "large_level"}) {
        reporter.print_ratio((std::string("still_camera_frame/") + level + "_1024x768x32").c_str(),
                             "copy_frame/memcpy_1024x768x32");
        reporter.print_ratio((std::string("still_camera_frame/") + level + "_1024x768x32").c_str(),
                             (std::string("armies_frame/") + level + "_1024x768x32").c_str());
    }
    reporter.print_ratio("battle_frame_with_map/map_1024x768x32", "copy_frame/memcpy_1024x768x32");
    reporter.print_ratio("battle_frame_with_map/map_1024x768x32", "battle_frame/full_1024x768x32");
    reporter.print_ratio("overhead_map_rebuild", "copy_overhead_map");
    for (const char *pick : {"picks/point_1024x768x32", "picks/rectangle_1024x768x32"})
        reporter.print_ratio(pick, "copy_frame/memcpy_1024x768x32");
    benchmark::Shutdown();
    return 0;
}
