// The terrain's figures on the benchmark level "bm4h" (8 x 8 submeshes): loading
// the mesh and its landscape against reading the same bytes, the height query per
// million points against one i16 read per point, the whole LOD against a memcpy of
// the cells, and the memory the loaded level keeps.
#include "bench_ratios.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"

#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using namespace vask;

constexpr tag level = four_cc("bm4h");

// Only the first call does the work. Its outcome stays in ready, so after a failed start the later
// benchmarks skip at once instead of trying again.
bool start_sample_data()
{
    static bool started = false, ready = false;
    if (started)
        return ready;
    started = true;
    initialize_error_handling("bench");
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vask_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        return false;
    set_file_data_root(VASK_TEST_DATA_DIR);
    register_shading_table_builders();
    initialize_shapes();
    initialize_string_definitions();
    initialize_tag_files();
    create_tag_folders();
    initialize_world_math();
    initialize_mesh();
    allocate_media_definitions();
    initialize_markers();
    ready = load_tag_files(nullptr, 0, NONE);
    return ready;
}

// Disposes what the previous level held before setting up for the new one, so it can be called
// again and again. BM_load_level therefore times the disposal along with the loading.
bool load_level()
{
    dispose_mesh();
    invalidate_media_definitions();
    dispose_shapes();
    dispose_string_definitions();
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    validate_media_definitions();
    return load_mesh(level);
}

void BM_load_level(benchmark::State &state)
{
    if (!start_sample_data()) {
        state.SkipWithError("no sample data");
        return;
    }
    for (auto _ : state)
        if (!load_level())
            state.SkipWithError("the level did not load");
}
BENCHMARK(BM_load_level)->Unit(benchmark::kMillisecond);

// The same bytes read plainly: the mesh tag and its landscape collection tag.
void BM_read_level_bytes(benchmark::State &state)
{
    if (!start_sample_data()) {
        state.SkipWithError("no sample data");
        return;
    }
    const uint32 mesh = find_tag(mesh_group_tag, level);
    const uint32 landscape = find_tag(collection_group_tag, level);
    // The buffers are sized to the whole tags and allocated before the loop, which leaves only the
    // reads in the timing.
    std::vector<uint8> a(size_t(get_tag_size(mesh))), b(size_t(get_tag_size(landscape)));
    for (auto _ : state) {
        tag_file_read(mesh, 0, int32(a.size()), a.data());
        tag_file_read(landscape, 0, int32(b.size()), b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_read_level_bytes)->Unit(benchmark::kMillisecond);

// A fixed seed gives the height query and its baseline the same million points. Call it with the
// level loaded, as the bounds come from mesh_width and mesh_height.
std::vector<world_point2d> random_points()
{
    std::vector<world_point2d> points(1000000);
    uint32 seed = 12345;
    for (world_point2d &p : points) {
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits of this generator repeat after short periods, so they are dropped. The
        // bound leaves out the last column: at 256 cells the largest x is 130559, which lies in
        // cell 254.
        p.x = int32((seed >> 8) % uint32(mesh_width * 512 - 512));
        seed = seed * 1664525u + 1013904223u;
        p.y = int32((seed >> 8) % uint32(mesh_height * 512 - 512));
    }
    return points;
}

void BM_height_million_points(benchmark::State &state)
{
    if (!start_sample_data() || !load_level()) {
        state.SkipWithError("no level");
        return;
    }
    const std::vector<world_point2d> points = random_points();
    for (auto _ : state) {
        int32 sum = 0;
        for (const world_point2d &p : points)
            sum += get_mesh_height_at_point(&p, _height_surface);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_height_million_points)->Unit(benchmark::kMillisecond);

void BM_array_read_million_points(benchmark::State &state)
{
    if (!start_sample_data() || !load_level()) {
        state.SkipWithError("no level");
        return;
    }
    const std::vector<world_point2d> points = random_points();
    // The heights are copied into a packed array first, so the baseline reads one i16 per point
    // without stepping over the other fields of a cell.
    std::vector<int16> heights(size_t(mesh_width) * size_t(mesh_height));
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = mesh_cells[i].height;
    for (auto _ : state) {
        int32 sum = 0;
        // A cell is 512 units wide, hence the shift by 9, and the rows follow one another. The
        // point (1500, 600) falls in column 2 of row 1, index mesh_width + 2.
        for (const world_point2d &p : points)
            sum += heights[size_t(p.y >> 9) * size_t(mesh_width) + size_t(p.x >> 9)];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_array_read_million_points)->Unit(benchmark::kMillisecond);

void BM_whole_lod(benchmark::State &state)
{
    if (!start_sample_data() || !load_level()) {
        state.SkipWithError("no level");
        return;
    }
    // One entry stands for 2 x 2 cells, so 256 x 256 cells need 128 x 128 entries.
    std::vector<uint16> lod(size_t(mesh_width / 2) * size_t(mesh_height / 2));
    for (auto _ : state) {
        compute_mesh_lod(lod.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_whole_lod)->Unit(benchmark::kMicrosecond);

void BM_memcpy_cells(benchmark::State &state)
{
    if (!start_sample_data() || !load_level()) {
        state.SkipWithError("no level");
        return;
    }
    const size_t bytes = size_t(mesh_width) * size_t(mesh_height) * sizeof(mesh_cell);
    std::vector<uint8> copy(bytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), mesh_cells, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_cells)->Unit(benchmark::kMicrosecond);

} // namespace

// The ratios are printed after the run because the reporter has to have seen both benchmarks of a
// pair. The names are matched as text, so a renamed benchmark must be renamed here too.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_load_level", "BM_read_level_bytes");
    reporter.print_ratio("BM_height_million_points", "BM_array_read_million_points");
    reporter.print_ratio("BM_whole_lod", "BM_memcpy_cells");
    // The level is loaded once more, so the memory figures do not depend on which benchmarks were
    // selected.
    if (start_sample_data() && load_level()) {
        const mesh_header *h = get_mesh_header();
        const collection_definition *landscape = get_collection_definition(h->landscape_collection_index);
        // A level whose header gives a lod_size counts no LOD of its own. Otherwise it is a
        // quarter of the cells at two bytes each: 256 x 256 cells make 32768 bytes.
        const int32 lod = h->lod_size ? 0 : (mesh_width / 2) * (mesh_height / 2) * 2;
        std::printf("resident: mesh data %d bytes, own LOD %d bytes, landscape collection %d bytes\n", h->data_size,
                    lod, landscape ? landscape->data_size : 0);
    }
    benchmark::Shutdown();
    return 0;
}
