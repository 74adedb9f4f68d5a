// The tag database against simple baselines in the same run: loading the sample base
// files, and a generated file of 9999 tags, against reading the same files with plain
// read; find_tag over 10 000 registered tags, per million lookups, against an
// std::unordered_map of the same keys.
#include "cseries/byte_stream.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vask;
namespace fs = std::filesystem;

namespace {

// The benchmarks measure loading and looking up tags, each beside a baseline doing the same work
// with plain reads or a standard map. main writes the generated base file into a scratch folder
// and starts the tag system before any benchmark runs, because they read that folder's path when
// they are called. Loading goes through one process-wide file root and tag pool, so each benchmark
// sets the root it needs. Lookups on both sides use the same key sequence. At the end the tag
// system is disposed of and the scratch folder removed.
constexpr int32 generated_tags = 9999;
constexpr int32 generated_tag_size = 48;
constexpr int32 lookups = 1000000;

std::string scratch;
std::string generated_data;   // a data folder whose "small install" holds the generated tags

// Writes the high byte first, so 0x1234 becomes 12 34. The vector must already reach past the
// written bytes, as nothing here grows it.
void put16(std::vector<uint8> &b, size_t at, uint16 v)
{
    b[at] = uint8(v >> 8);
    b[at + 1] = uint8(v);
}

void put32(std::vector<uint8> &b, size_t at, uint32 v)
{
    // The shifts run 24, 16, 8, 0, which puts the highest byte first.
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8(v >> (24 - 8 * i));
}

// Number 4321 adds 4 * 65536 + 321 to the base. The remainder stays under 1000 and cannot reach
// the thousands digit's place, so numbers below 10000 all get different subgroups.
tag generated_subgroup(int32 i) { return four_cc("g000") + uint32(i / 1000 % 10) * 65536 + uint32(i % 1000); }

// The bytes of a base file of generated 'text' tags, laid out as the writer lays them.
std::vector<uint8> generated_base_file(int32 count)
{
    // The file is a 128-byte header, then 64 bytes of header per tag, then all the tag data. For
    // 9999 tags the data starts at 640064 and the file ends at 1120016.
    const size_t headers = 128;
    const size_t data_start = headers + size_t(count) * 64;
    std::vector<uint8> bytes(data_start + size_t(count) * generated_tag_size, 0);
    for (int32 i = 0; i < count; ++i) {
        const size_t h = headers + size_t(i) * 64;
        // The name field has 32 bytes, and snprintf ends the text inside it.
        std::snprintf(reinterpret_cast<char *>(&bytes[h + 4]), 32, "generated %d", i);
        put32(bytes, h + 36, four_cc("text"));
        put32(bytes, h + 40, generated_subgroup(i));
        // Offsets count from the start of the file, not of the data: tag 2 lies at 640064 + 96 =
        // 640160.
        put32(bytes, h + 44, uint32(data_start + size_t(i) * generated_tag_size));
        put32(bytes, h + 48, generated_tag_size);
        put16(bytes, h + 56, 1);
        bytes[h + 58] = 0;
        bytes[h + 59] = 0xFF;
        put32(bytes, h + 60, tag_header_signature);
        // The bytes depend on the tag's number and wrap at 256, so neighbouring tags differ: tag
        // 250 has 4 at k = 10.
        for (int32 k = 0; k < generated_tag_size; ++k)
            bytes[data_start + size_t(i) * generated_tag_size + size_t(k)] = uint8(i + k);
    }
    uint32 crc;
    tag_crc32_start(&crc);
    // The checksum covers the tag data without any header, so it is taken once the loop has filled
    // all of it.
    tag_crc32_accumulate(&crc, &bytes[data_start], int32(bytes.size() - data_start));
    put16(bytes, 0, _tag_file_base);
    // These are the 13 characters without a terminator; the zeroed byte after them ends the name.
    std::memcpy(&bytes[4], "small install", 13);
    // The count is stored in 16 bits, so it has to stay at or below 65535.
    put16(bytes, 102, uint16(count));
    put32(bytes, 104, crc);
    put32(bytes, 112, uint32(bytes.size()));
    put32(bytes, 124, monolithic_file_signature);
    return bytes;
}

std::vector<std::string> base_files_in(const std::string &data)
{
    std::vector<std::string> files;
    for (int16 c = 0; c < number_of_install_classes; ++c) {
        // Install classes without a file are skipped, so the generated folder yields just its one
        // file.
        const fs::path path = fs::path(data) / "tags" / get_base_file_name(c);
        if (fs::exists(path))
            files.push_back(path.string());
    }
    return files;
}

void load_database(benchmark::State &state, const std::string &data)
{
    // The root stays set between benchmarks, so it is set again here or the load would use the
    // previous one's folder.
    set_file_data_root(data.c_str());
    int32 headers = 0;
    for (auto _ : state) {
        load_tag_files(nullptr, 0, 1);
        headers = get_tag_header_pool()->used;
    }
    state.counters["tags"] = headers;
}

void read_plainly(benchmark::State &state, const std::string &data)
{
    const std::vector<std::string> files = base_files_in(data);
    // At 1048576 bytes the buffer is smaller than the generated file, which therefore takes more
    // than one read.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        int64 total = 0;
        for (const std::string &file : files) {
            const int descriptor = open(file.c_str(), O_RDONLY);
            // The loop ends at 0, the end of the file, or at a negative result.
            for (ssize_t got; (got = read(descriptor, buffer.data(), buffer.size())) > 0;)
                total += got;
            close(descriptor);
        }
        benchmark::DoNotOptimize(total);
    }
}

void load_sample_base_files(benchmark::State &state) { load_database(state, VASK_TEST_DATA_DIR); }
void read_sample_base_files_plainly(benchmark::State &state) { read_plainly(state, VASK_TEST_DATA_DIR); }
void load_9999_tag_file(benchmark::State &state) { load_database(state, generated_data); }
void read_9999_tag_file_plainly(benchmark::State &state) { read_plainly(state, generated_data); }

std::vector<std::pair<tag, tag>> lookup_keys()
{
    // A fixed seed gives the same keys on every call, so both lookup benchmarks search in the same
    // order.
    std::mt19937 generator(7);
    std::vector<std::pair<tag, tag>> keys(lookups);
    for (auto &key : keys) {
        // The numbers run from 0 to 9999. All but the last are generated tags; 9999 picks the
        // local tag's key, so the local tag is looked up as often as any other on average.
        const int32 i = int32(generator() % 10000);
        key = i < generated_tags ? std::pair{four_cc("text"), generated_subgroup(i)}
                                 : std::pair{four_cc("text"), four_cc("loca")};
    }
    return keys;
}

void find_tag_10000_per_million(benchmark::State &state)
{
    set_file_data_root(generated_data.c_str());
    load_tag_files(nullptr, 0, 1);
    finish_local_tag(new_local_tag(four_cc("text"), "local", 1));   // the 10 000th
    const std::vector<std::pair<tag, tag>> keys = lookup_keys();
    for (auto _ : state) {
        uint32 found = 0;
        // Folding every result into one value keeps the compiler from dropping lookups.
        for (const auto &[group, subgroup] : keys)
            found ^= find_tag(group, subgroup);
        benchmark::DoNotOptimize(found);
    }
    state.counters["registered"] = get_tag_header_pool()->used;
}

void unordered_map_10000_per_million(benchmark::State &state)
{
    std::unordered_map<uint64, uint32> map;
    // The group fills the upper 32 bits and the subgroup the lower 32, so two different pairs
    // cannot share a key.
    for (int32 i = 0; i < generated_tags; ++i)
        map[(uint64(four_cc("text")) << 32) | generated_subgroup(i)] = uint32(i);
    map[(uint64(four_cc("text")) << 32) | four_cc("loca")] = 10000;
    const std::vector<std::pair<tag, tag>> keys = lookup_keys();
    for (auto _ : state) {
        uint32 found = 0;
        for (const auto &[group, subgroup] : keys) {
            const auto it = map.find((uint64(group) << 32) | subgroup);
            found ^= it == map.end() ? uint32(NONE) : it->second;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(load_sample_base_files)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_sample_base_files_plainly)->Unit(benchmark::kMicrosecond);
BENCHMARK(load_9999_tag_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_9999_tag_file_plainly)->Unit(benchmark::kMicrosecond);
BENCHMARK(find_tag_10000_per_million)->Unit(benchmark::kMillisecond);
BENCHMARK(unordered_map_10000_per_million)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vask_tag_bench_XXXXXX";
    scratch = mkdtemp(pattern);
    generated_data = scratch + "/data";
    fs::create_directories(generated_data + "/tags");
    {
        const std::vector<uint8> bytes = generated_base_file(generated_tags);
        // The stream closes at the end of this block, so the whole file is written out before any
        // load opens it.
        std::ofstream out(generated_data + "/tags/small install", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Relative paths resolve in the scratch folder from here on, so the sample data folder must be
    // given as an absolute path.
    fs::current_path(scratch);
    initialize_error_handling("bench_tag_files");
    initialize_tag_files();

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of the first over the baseline):\n");
    reporter.print_ratio("load_sample_base_files", "read_sample_base_files_plainly");
    reporter.print_ratio("load_9999_tag_file", "read_9999_tag_file_plainly");
    reporter.print_ratio("find_tag_10000_per_million", "unordered_map_10000_per_million");
    const auto &ns = reporter.nanoseconds;
    // The combined ratio needs all four times, and a filtered run may lack some. It divides the
    // sums, so the slower load weighs more than in an average of the two ratios.
    if (ns.count("load_sample_base_files") && ns.count("load_9999_tag_file") &&
        ns.count("read_sample_base_files_plainly") && ns.count("read_9999_tag_file_plainly"))
        std::printf("%-34s / %-34s = %6.2f\n", "load of both", "plain read of both",
                    (ns.at("load_sample_base_files") + ns.at("load_9999_tag_file")) /
                        (ns.at("read_sample_base_files_plainly") + ns.at("read_9999_tag_file_plainly")));
    benchmark::Shutdown();
    dispose_tag_files();
    // The process leaves the scratch folder before deleting it, so its current directory still
    // exists afterwards.
    fs::current_path("/");
    fs::remove_all(scratch);
    return 0;
}
