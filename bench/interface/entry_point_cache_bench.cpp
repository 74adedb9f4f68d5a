// The entry-point cache over 500 generated maps (each a mesh tag of the per-user
// folder holding the first level's header) beside reading those maps' header bytes.
#include "bench_ratios.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/string_utilities.h"
#include "interface/entry_point_cache.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace vask;

namespace {

// Compares rebuilding the entry-point cache with plain reads of the map headers it covers. set_up
// loads the sample data in a scratch directory, writes the generated maps as local tags, records
// their tags in map_tags and builds the cache once to check it. Both benchmarks then work on that
// prepared state, so main must run set_up before them and gives up if it fails.
constexpr int generated_maps = 500;
std::vector<tag> map_tags;

bool set_up()
{
    initialize_error_handling("bench");
    set_log_stream(std::fopen("/dev/null", "w"));
    char pattern[] = "/tmp/vask_cache_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        return false;
    set_file_data_root(VASK_TEST_DATA_DIR);
    initialize_string_definitions();
    allocate_game_data();
    initialize_tag_files();
    create_tag_folders();
    if (!load_tag_files(nullptr, 0, NONE))
        return false;
    const uint32 level = find_tag(mesh_group_tag, four_cc("01lv"));
    // One existing level's header serves as the contents of each generated map; without it there
    // is nothing to copy, so the setup fails.
    std::vector<uint8> header(mesh_header_size);
    if (level == uint32(NONE) || !tag_file_read(level, 0, mesh_header_size, header.data()))
        return false;
    const int16 version = get_tag_version(level);
    for (int i = 0; i < generated_maps; ++i) {
        char name[8];
        // Gives the names g000 to g499, four characters each, which name_to_tag later turns back
        // into the tag used for lookup.
        std::snprintf(name, sizeof name, "g%03d", i);
        // The write takes the identifier by address, so finish_local_tag is given whatever value
        // the write leaves in it.
        uint32 identifier = new_local_tag(mesh_group_tag, name, version);
        if (identifier == uint32(NONE) || !tag_file_write(&identifier, 0, mesh_header_size, header.data()) ||
            !finish_local_tag(identifier))
            return false;
        map_tags.push_back(name_to_tag(name));
    }
    // The per-user folder's maps become entry points as the first load makes them.
    build_base_entry_points();
    initialize_string_definitions_for_new_map();
    if (!build_entry_point_cache())
        return false;
    // The sample data can add entry points of its own, so the count may exceed 500, but a smaller
    // one means generated maps are missing.
    return entry_point_cache_count() >= generated_maps;
}

void entry_point_cache_build(benchmark::State &state)
{
    for (auto _ : state) {
        // set_up has already built the cache once, so what is timed is building it again over the
        // same maps.
        build_entry_point_cache();
        benchmark::DoNotOptimize(entry_point_cache_count());
    }
}
BENCHMARK(entry_point_cache_build);

void map_header_reads(benchmark::State &state)
{
    std::vector<uint8> header(mesh_header_size);
    for (auto _ : state) {
        // The tag lookup is timed together with the read, and one buffer is reused for the
        // headers.
        for (const tag t : map_tags)
            tag_file_read(find_tag(mesh_group_tag, t), 0, mesh_header_size, header.data());
        benchmark::DoNotOptimize(header.data());
    }
}
BENCHMARK(map_header_reads);

} // namespace

int main(int argc, char **argv)
{
    // The setup precedes the command line's handling, so its cost is paid even when a filter
    // selects one benchmark, and a failure ends the program with status 1.
    if (!set_up()) {
        std::fprintf(stderr, "bench_entry_point_cache: the generated maps could not be set up\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("entry points cached: %d\n", int(entry_point_cache_count()));
    reporter.print_ratio("entry_point_cache_build", "map_header_reads");
    return 0;
}
