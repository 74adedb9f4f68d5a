// Placed models against simple baselines in the same run, on a village of 100 houses
// (four walls and a roof, 42 faces each) standing on a 64 x 64 cell terrain:
// model_collision (the bounds' slab test first, then the face search) on 4096
// falling or flying segments, and line_hits_model (the cell walks) on 1024 lines of
// fire, against carrying every segment into every model's space and testing every
// face; releasing and relaying every footprint (a reset to each cell's base and the
// live footprints laid again) against plainly rewriting the footprint's cells; and
// placing the 100 models (linking, footprints) against only setting up their records.
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/world.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/model_definitions.h"

#include "bench_ratios.h"
#include "scratch_world.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace vask;
using namespace sample_data;

namespace {

// Both ends are in world coordinates. The short moves and the long lines of fire share this type,
// so one baseline function serves both.
struct segment {
    world_point3d start, end;
};

// Indices of the placed models. place_models replaces each entry as it makes the model again, so
// the list stays valid for the benchmarks that run after it.
std::vector<int16> models;
std::vector<segment> segments;
std::vector<segment> lines;
int16 house_definition = NONE;
constexpr int32 footprint_side = 5;   // cells -1 .. 3: neighbours share a column and a row

using scratch_world::add_tag;
using scratch_world::cells;

// Appends four corners at z0, the same four at z1, and ten triangles: two for the top and two for
// each side. There is no bottom face.
void add_box(built_geometry &g, int x0, int y0, int z0, int x1, int y1, int z1)
{
    // Taken before the corners are added, so it is the index of this box's first one. For the
    // second box it is 8, and the face {4, 6, 5} becomes {12, 14, 13}.
    const int16 base = int16(g.vertices.size());
    g.vertices.insert(g.vertices.end(), {{int16(x0), int16(y0), int16(z0)}, {int16(x1), int16(y0), int16(z0)},
                                         {int16(x1), int16(y1), int16(z0)}, {int16(x0), int16(y1), int16(z0)},
                                         {int16(x0), int16(y0), int16(z1)}, {int16(x1), int16(y0), int16(z1)},
                                         {int16(x1), int16(y1), int16(z1)}, {int16(x0), int16(y1), int16(z1)}});
    const int16 faces[10][3] = {{4, 6, 5}, {4, 7, 6}, {0, 5, 1}, {0, 4, 5}, {1, 6, 2},
                                {1, 5, 6}, {2, 7, 3}, {2, 6, 7}, {3, 4, 0}, {3, 7, 4}};
    for (const auto &f : faces)
        g.faces.push_back({int16(base + f[0]), int16(base + f[1]), int16(base + f[2])});
}

// Each benchmark calls this before its loop, so any selection of them finds the village standing
// and the building is not timed. The grid has to be in use before the first model is placed,
// because placing lays footprints on its cells.
void set_up()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    scratch_world::start("world_bench");
    initialize_models();
    initialize_models_for_new_map();

    built_collection c;
    // A grey ramp over the full 16-bit range: 255 * 257 is 65535.
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 257), uint16(i * 257), 0});
    collection_reference r{};
    r.collection_tag = get_tag_subgroup(add_tag(collection_group_tag, "stone", collection_tag_bytes(c), 4));
    r.permutation_count = 1;
    built_geometry house;
    house.collection_reference_tag =
        get_tag_subgroup(add_tag(collection_reference_group_tag, "stone", collection_reference_tag_bytes(r), 1));
    house.materials = {{0, 0}};
    // Four walls of 10 faces each and the two slopes of a roof.
    add_box(house, 0, 0, 0, 1024, 64, 600);
    // The first two walls run the full 1024 units. The other two fill the gap between them, from y
    // 64 to 960, so no corner is built twice.
    add_box(house, 0, 960, 0, 1024, 1024, 600);
    add_box(house, 0, 64, 0, 64, 960, 600);
    add_box(house, 960, 64, 0, 1024, 960, 600);
    const int16 ridge0 = int16(house.vertices.size());
    house.vertices.insert(house.vertices.end(), {{0, 0, 600}, {1024, 0, 600}, {1024, 1024, 600}, {0, 1024, 600},
                                                 {0, 512, 900}, {1024, 512, 900}});
    // The two triangles make one slope, from the edge at y 0 and height 600 up to the ridge at y
    // 512 and height 900. With the 40 wall faces this gives 42.
    const int16 roof[2][3] = {{0, 5, 1}, {0, 4, 5}};
    for (const auto &f : roof)
        house.faces.push_back({int16(ridge0 + f[0]), int16(ridge0 + f[1]), int16(ridge0 + f[2])});
    const uint32 geometry = add_tag(geometry_group_tag, "house", geometry_tag_bytes(house), 1);
    built_model m;
    m.geometry_tag = get_tag_subgroup(geometry);
    m.vertex_flags.assign(house.vertices.size(), 0);
    m.permutations = {uniform_permutation(0, 0)};
    // 25 cells in a checkerboard of two values: an even x + y gets 4, an odd one 2. The test also
    // holds for negative sums, so (-1, -1) gets 4 and (-1, 0) gets 2.
    for (int y = -1; y < footprint_side - 1; ++y)
        for (int x = -1; x < footprint_side - 1; ++x)
            m.footprint.push_back(model_footprint_entry{int16(x), int16(y), uint16((x + y) & 1 ? 2 : 4), {}});
    const int16 definition =
        get_model_definition(get_tag_subgroup(add_tag(model_group_tag, "house", model_tag_bytes(m), 4)));
    house_definition = definition;
    scratch_world::use_flat_grid(0x66);
    // A village of 10 x 10 houses four cells apart, their footprints overlapping.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Houses stand 2048 units, or four cells, apart. The first origin, 1024, lies in cell
            // 2 and its footprint covers cells 1 to 5; the next, 3072, lies in cell 6 and covers 5
            // to 9, so column 5 is shared.
            const model_request request{uint16(definition), 0, {x * 2048 + 1024, y * 2048 + 1024, 0}, 16384, 49152,
                                        0xFFFF};
            models.push_back(new_model(&request));
        }
    // The fixed seed repeats the same segments in each run. The order of the draws matters too:
    // braces evaluate from left to right, so x, y and z take their numbers in that order.
    std::mt19937 generator(7);
    // The starts reach past the village's edges and above the 900 of the ridge, so some segments
    // miss. A step of at most 300 along an axis is shorter than a cell.
    std::uniform_int_distribution<int32> across(-1024, 21504), height(0, 1200), step(-300, 300);
    for (int i = 0; i < 4096; ++i) {
        const world_point3d start{across(generator), across(generator), height(generator)};
        segments.push_back({start, {start.x + step(generator), start.y + step(generator), start.z + step(generator)}});
    }
    // Up to 6000 units along an axis is more than eleven cells, so a line can pass several houses.
    // The end's height is drawn afresh and is not an offset from the start.
    std::uniform_int_distribution<int32> length(-6000, 6000);
    for (int i = 0; i < 1024; ++i) {
        const world_point3d start{across(generator), across(generator), height(generator)};
        lines.push_back({start, {start.x + length(generator), start.y + length(generator), height(generator)}});
    }
}

// The baseline of both collision figures: every segment carried into every model's
// space and tested against every face.
int32 hits_testing_every_face(const std::vector<segment> &set)
{
    // Counts pairs of segment and model, so a segment that meets two houses adds two.
    int32 hits = 0;
    for (const segment &s : set)
        for (int16 index : models) {
            const model_data *model = get_model_data(index);
            const int16 geometry = get_model_definition_data(model->definition)->geometry_index;
            const int16 *pivot = get_geometry_definition(geometry)->pivot;
            int16 a[3], b[3], hit[3];
            // The end goes into a and the start into b, and find_model_face is given them in that
            // order.
            world_point_to_geometry(&model->origin, pivot, &s.end, &model->inverse, a);
            world_point_to_geometry(&model->origin, pivot, &s.start, &model->inverse, b);
            hits += find_model_face(geometry, a, b, hit) != NONE;
        }
    return hits;
}

void model_collision_all_models(benchmark::State &state)
{
    set_up();
    for (auto _ : state) {
        int32 hits = 0;
        for (const segment &s : segments)
            for (int16 model : models) {
                // model_collision takes the end through a writable pointer. A fresh copy for each
                // model keeps the stored segments unchanged, so each test starts from the full
                // length.
                world_point3d end = s.end;
                world_vector3d normal;
                hits += model_collision(model, &s.start, &end, &normal, 0);
            }
        benchmark::DoNotOptimize(hits);
    }
}

void every_face_of_every_model(benchmark::State &state)
{
    set_up();
    for (auto _ : state)
        benchmark::DoNotOptimize(hits_testing_every_face(segments));
}

void lines_of_fire_walked(benchmark::State &state)
{
    set_up();
    for (auto _ : state) {
        int32 hits = 0;
        // There is no loop over the models here, since line_hits_model finds them itself. A line
        // adds at most two, one for each flag, so the sum is not comparable with the baseline's
        // count of models hit; only the times are compared.
        for (const segment &s : lines) {
            bool first, last;
            line_hits_model(&s.start, &s.end, 0, &first, &last);
            hits += first + last;
        }
        benchmark::DoNotOptimize(hits);
    }
}

void lines_of_fire_every_face(benchmark::State &state)
{
    set_up();
    for (auto _ : state)
        benchmark::DoNotOptimize(hits_testing_every_face(lines));
}

void release_and_relay_footprints(benchmark::State &state)
{
    set_up();
    for (auto _ : state)
        for (int16 index : models) {
            // Each house is released and laid again before the next is touched, so its neighbours
            // stay linked meanwhile and the village stands complete after a pass.
            link_model_to_cells(index, false);
            link_model_to_cells(index, true);
        }
    benchmark::DoNotOptimize(cells.data());
}

// The baseline: each footprint cell written open, then blocked, with no base kept
// and nothing recomputed.
void plain_footprint_reset(benchmark::State &state)
{
    set_up();
    for (auto _ : state)
        for (int16 index : models) {
            const model_data *model = get_model_data(index);
            // The corner of the footprint, one cell before the origin's cell: an origin at 3072
            // lies in cell 6, so the loop covers 5 to 9.
            const int32 x0 = (model->origin.x >> 9) - 1, y0 = (model->origin.y >> 9) - 1;
            for (int32 y = y0; y < y0 + footprint_side; ++y)
                for (int32 x = x0; x < x0 + footprint_side; ++x) {
                    mesh_cell *cell = get_mesh_cell(x, y);
                    // Only the low byte is replaced; the high byte of the flags is kept. 0x66 is
                    // the value the flat grid was made with.
                    cell->flags = uint16((cell->flags & ~0xFF) | 0x66);
                    // Without this the compiler could drop the first write, as the second one
                    // overwrites the same byte.
                    benchmark::ClobberMemory();
                    // The checkerboard of the footprint again. The origins lie in cells 2, 6, 10
                    // and so on, so the parity of the world cell equals that of the footprint
                    // entry.
                    cell->flags = uint16((cell->flags & ~0xFF) | ((x + y) & 1 ? 0xEE : 0xFF));
                }
        }
    benchmark::DoNotOptimize(cells.data());
}

// Placing the village as its markers would: every model deleted and made again.
void place_models(benchmark::State &state)
{
    set_up();
    for (auto _ : state)
        for (int16 &index : models) {
            const model_data *model = get_model_data(index);
            // The request copies the origin out of the record before delete_model releases it;
            // model must not be used after that.
            const model_request request{uint16(house_definition), 0, model->origin, 16384, 49152, 0xFFFF};
            delete_model(index);
            // index is a reference into models, so the new index replaces the old one. Making each
            // model right after deleting its predecessor keeps the number alive at 100 or fewer.
            index = new_model(&request);
        }
}

// The baseline: the same records only set up, no cells touched.
void set_up_model_records(benchmark::State &state)
{
    set_up();
    // A record outside the models' own storage, so the placed houses are only read.
    model_data scratch;
    for (auto _ : state)
        for (int16 index : models) {
            const model_data *model = get_model_data(index);
            const model_request request{uint16(house_definition), 0, model->origin, 16384, 49152, 0xFFFF};
            set_up_model_record(&scratch, &request);
            benchmark::DoNotOptimize(scratch);
        }
}

// They run in the order registered here. Both sides of a pair use the same unit, so their lines
// can be read against each other.
BENCHMARK(model_collision_all_models)->Unit(benchmark::kMillisecond);
BENCHMARK(every_face_of_every_model)->Unit(benchmark::kMillisecond);
BENCHMARK(lines_of_fire_walked)->Unit(benchmark::kMillisecond);
BENCHMARK(lines_of_fire_every_face)->Unit(benchmark::kMillisecond);
BENCHMARK(release_and_relay_footprints)->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_footprint_reset)->Unit(benchmark::kMicrosecond);
BENCHMARK(place_models)->Unit(benchmark::kMicrosecond);
BENCHMARK(set_up_model_records)->Unit(benchmark::kMicrosecond);

} // namespace

// In each pair the measured benchmark comes first and its baseline second. The names are plain
// text and have to match the functions registered above.
int main(int argc, char **argv)
{
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"model_collision_all_models", "every_face_of_every_model"},
                                           {"lines_of_fire_walked", "lines_of_fire_every_face"},
                                           {"release_and_relay_footprints", "plain_footprint_reset"},
                                           {"place_models", "set_up_model_records"}});
}
