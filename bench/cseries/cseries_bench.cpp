// The core services against simple baselines in the same run: CRC-32 of 1 MiB against
// zlib, heap sort of 100 000 records against std::sort, and the trigonometric and
// distance helpers per million calls against plain integer work, libm sin and sqrt.
#include "cseries/crc.h"
#include "cseries/sorting.h"
#include "cseries/world_math.h"

#include "bench_ratios.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace vask;

namespace {

// Times checksum, sorting and fixed-input math routines next to a baseline for each group, then
// prints the ratios from one reporter. Inputs come from generators with fixed seeds, so a routine
// and its baseline work on the same data in each run. The math cases share one table of 4096
// inputs, created on first use together with the sine table, and pass a small lambda to a common
// loop that adds up the results. Names given to print_ratio must equal the registered function
// names, since a pair with a missing member prints nothing.
constexpr int32 mebibyte = 1 << 20;
constexpr int32 calls = 1000000;

// The constant seed makes calls with the same n return the same bytes, so both checksum cases of a
// pair read equal data. Each byte is the low eight bits of one generator output.
std::vector<uint8> random_bytes(size_t n)
{
    std::mt19937 generator(1);
    std::vector<uint8> bytes(n);
    for (uint8 &b : bytes)
        b = uint8(generator());
    return bytes;
}

// CRC-32 ------------------------------------------------------------------------

void crc_of_memory_1mib(benchmark::State &state)
{
    const std::vector<uint8> buffer = random_bytes(mebibyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_of_memory(buffer.data(), mebibyte));
    state.SetBytesProcessed(int64(state.iterations()) * mebibyte);
}

// zlib takes 0 as the starting value of a new checksum and does its own inversion, so nothing is
// complemented here.
void zlib_crc32_1mib(benchmark::State &state)
{
    const std::vector<uint8> buffer = random_bytes(mebibyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, buffer.data(), mebibyte));
    state.SetBytesProcessed(int64(state.iterations()) * mebibyte);
}

// What building and freeing the table for every call costs on a small buffer.
void crc_of_memory_64_bytes(benchmark::State &state)
{
    const std::vector<uint8> buffer = random_bytes(64);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_of_memory(buffer.data(), 64));
}

// The table is built before the loop and freed after it, so the timing covers the accumulation
// alone. The caller supplies the all-ones starting value and complements the result, as CRC-32
// requires.
void crc_accumulate_64_bytes_table_kept(benchmark::State &state)
{
    const std::vector<uint8> buffer = random_bytes(64);
    build_crc32_table();
    for (auto _ : state)
        benchmark::DoNotOptimize(~crc32_accumulate(64, 0xFFFFFFFFu, buffer.data()));
    free_crc32_table();
}

// Sorting -----------------------------------------------------------------------

struct record {
    // The comparisons look at the key alone. The payload brings a record to 16 bytes, so the sorts
    // also pay for moving data that plays no part in the order.
    int32 key;
    int32 payload[3];
};

// Keys range from 0 to 999999 and may repeat. Both sorts get the same sequence because the seed is
// fixed.
std::vector<record> random_records()
{
    std::mt19937 generator(2);
    std::vector<record> records(100000);
    for (record &r : records)
        r = {int32(generator() % 1000000), {1, 2, 3}};
    return records;
}

// Orders by key in the manner of a qsort callback: keys 5 and 9 give -1, 9 and 5 give 1, and equal
// keys give 0. Comparing instead of subtracting leaves no difference that could overflow.
int32 compare_records(const void *a, const void *b)
{
    const int32 x = static_cast<const record *>(a)->key, y = static_cast<const record *>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

void heap_sort_100000(benchmark::State &state)
{
    const std::vector<record> unsorted = random_records();
    std::vector<record> records;
    for (auto _ : state) {
        // Sorting happens in place, so the unsorted order must be restored for each iteration;
        // otherwise later ones would sort sorted data. The clock is stopped so that the copy is
        // not counted.
        state.PauseTiming();
        records = unsorted;
        state.ResumeTiming();
        heap_sort(records.data(), int32(records.size()), sizeof(record), compare_records);
        benchmark::ClobberMemory();
    }
}

void std_sort_100000(benchmark::State &state)
{
    const std::vector<record> unsorted = random_records();
    std::vector<record> records;
    for (auto _ : state) {
        state.PauseTiming();
        records = unsorted;
        state.ResumeTiming();
        // Uses the same key order as compare_records, but as a lambda the compiler can inline,
        // where heap_sort receives a function pointer.
        std::sort(records.begin(), records.end(), [](const record &a, const record &b) { return a.key < b.key; });
        benchmark::ClobberMemory();
    }
}

// World math, a million calls per iteration --------------------------------------

struct inputs {
    std::vector<int32> x, y;
    std::vector<world_point3d> points;
    inputs()
    {
        std::mt19937 generator(3);
        std::uniform_int_distribution<int32> coordinate(-100000, 100000);
        // The count is a power of two so that the loops can wrap an index with & 4095: 4096
        // becomes 0 again. Changing it means changing those masks too.
        for (int32 i = 0; i < 4096; ++i) {
            x.push_back(coordinate(generator));
            y.push_back(coordinate(generator));
            // Dividing by 8 keeps the point coordinates between -12500 and 12500. A braced list is
            // evaluated from left to right, so the generator's values land in the same fields each
            // time.
            points.push_back({coordinate(generator) / 8, coordinate(generator) / 8, coordinate(generator) / 8});
        }
    }
};

// The inputs are built once, on the first call. The sine table is checked here because the command
// line can select any subset of the cases, and whichever runs first must find it ready.
const inputs &world_inputs()
{
    static const inputs values;
    if (!sine_table)
        initialize_world_math();
    return values;
}

// Shows what the loop costs with two loads, a multiplication, a shift and an addition. A million
// passes go through the 4096 inputs about 244 times.
void baseline_integer_multiply_add(benchmark::State &state)
{
    const inputs &in = world_inputs();
    for (auto _ : state) {
        int32 sum = 0;
        for (int32 i = 0; i < calls; ++i)
            sum = wrap_add(sum, wrap_mul(in.x[i & 4095], in.y[i & 4095]) >> 14);
        benchmark::DoNotOptimize(sum);
    }
}

// The scale turns inputs of up to 100000 in size into angles of at most about 1.53 radians.
void baseline_libm_sin(benchmark::State &state)
{
    const inputs &in = world_inputs();
    for (auto _ : state) {
        double sum = 0;
        for (int32 i = 0; i < calls; ++i)
            sum += std::sin(in.x[i & 4095] * (1.0 / 65536.0));
        benchmark::DoNotOptimize(sum);
    }
}

// The argument is the same number integer_root uses. The unsigned conversion and product wrap
// modulo 2^32, so an input of -1 becomes 4294967289 and the root is not taken of a negative
// number.
void baseline_libm_sqrt(benchmark::State &state)
{
    const inputs &in = world_inputs();
    for (auto _ : state) {
        double sum = 0;
        for (int32 i = 0; i < calls; ++i)
            sum += std::sqrt(double(uint32(in.x[i & 4095]) * 7u));
        benchmark::DoNotOptimize(sum);
    }
}

// Calls the given function a million times per iteration. Taking it as a template parameter lets
// the compiler inline the lambda, and adding the results into sum keeps the calls from being
// discarded. The sum may wrap, as its value is not checked.
template <typename Call> void million(benchmark::State &state, Call call)
{
    const inputs &in = world_inputs();
    for (auto _ : state) {
        int32 sum = 0;
        for (int32 i = 0; i < calls; ++i)
            sum = wrap_add(sum, call(in, i & 4095));
        benchmark::DoNotOptimize(sum);
    }
}

void table_sine_and_cosine(benchmark::State &state)
{
    million(state, [](const inputs &in, int32 i) { return int32(angle_sine(in.x[i])) + angle_cosine(in.y[i]); });
}

void direction_angle(benchmark::State &state)
{
    million(state, [](const inputs &in, int32 i) { return int32(direction_angle2d(in.x[i], in.y[i])); });
}

void arcsine_of_sines(benchmark::State &state)
{
    // The remainder keeps the sign of the input and stays within -16384 to 16384: 20000 becomes
    // 3615 and -20000 becomes -3615.
    million(state, [](const inputs &in, int32 i) { return int32(arcsine(in.x[i] % 16385)); });
}

void integer_root(benchmark::State &state)
{
    million(state, [](const inputs &in, int32 i) { return integer_square_root(uint32(in.x[i]) * 7u); });
}

void distance2d(benchmark::State &state)
{
    million(state, [](const inputs &in, int32 i) {
        // The second point is the first with its coordinates exchanged, so both differences have
        // the same size. Inputs 800 and -1600 give (100, -200) and (-200, 100), which lie 300
        // apart on each axis.
        const world_point2d p{in.x[i] / 8, in.y[i] / 8}, q{in.y[i] / 8, in.x[i] / 8};
        return world_distance2d(&p, &q);
    });
}

void distance3d(benchmark::State &state)
{
    million(state, [](const inputs &in, int32 i) {
        // The mask pairs the last point, 4095, with point 0 instead of reading past the end.
        return world_distance3d(&in.points[i], &in.points[(i + 1) & 4095]);
    });
}

void vector_from_angles(benchmark::State &state)
{
    million(state, [](const inputs &in, int32 i) {
        world_vector3d v;
        angles_to_vector3d(&v, 4096, angle(in.x[i]), angle(in.y[i]));
        return int32(v.i) + v.j + v.k;
    });
}

void orientation_matrix(benchmark::State &state)
{
    million(state, [](const inputs &in, int32 i) {
        matrix3x3 m;
        // The mask folds negative inputs into 0 to 65535, so -1 becomes 65535.
        build_orientation_matrix(&m, in.x[i] & 65535, in.y[i] & 65535);
        return int32(m.m[0][0]) + m.m[2][2];
    });
}

BENCHMARK(crc_of_memory_1mib);
BENCHMARK(zlib_crc32_1mib);
BENCHMARK(crc_of_memory_64_bytes);
BENCHMARK(crc_accumulate_64_bytes_table_kept);
// The unit changes the printed column only, as the reporter converts to nanoseconds before
// dividing. For the math cases a millisecond per iteration reads as a nanosecond per call.
BENCHMARK(heap_sort_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(std_sort_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(baseline_integer_multiply_add)->Unit(benchmark::kMillisecond);
BENCHMARK(baseline_libm_sin)->Unit(benchmark::kMillisecond);
BENCHMARK(baseline_libm_sqrt)->Unit(benchmark::kMillisecond);
BENCHMARK(table_sine_and_cosine)->Unit(benchmark::kMillisecond);
BENCHMARK(direction_angle)->Unit(benchmark::kMillisecond);
BENCHMARK(arcsine_of_sines)->Unit(benchmark::kMillisecond);
BENCHMARK(integer_root)->Unit(benchmark::kMillisecond);
BENCHMARK(distance2d)->Unit(benchmark::kMillisecond);
BENCHMARK(distance3d)->Unit(benchmark::kMillisecond);
BENCHMARK(vector_from_angles)->Unit(benchmark::kMillisecond);
BENCHMARK(orientation_matrix)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The reporter collects times while the benchmarks run, so the ratios can be printed only
    // after RunSpecifiedBenchmarks returns.
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of the first over the baseline):\n");
    reporter.print_ratio("crc_of_memory_1mib", "zlib_crc32_1mib");
    reporter.print_ratio("crc_of_memory_64_bytes", "crc_accumulate_64_bytes_table_kept");
    reporter.print_ratio("heap_sort_100000", "std_sort_100000");
    // The angle routines are set against the bare integer loop as well as libm's sine; the root
    // and distance routines below use its square root instead.
    for (const char *name : {"table_sine_and_cosine", "direction_angle", "arcsine_of_sines", "vector_from_angles",
                             "orientation_matrix"}) {
        reporter.print_ratio(name, "baseline_integer_multiply_add");
        reporter.print_ratio(name, "baseline_libm_sin");
    }
    for (const char *name : {"integer_root", "distance2d", "distance3d"}) {
        reporter.print_ratio(name, "baseline_integer_multiply_add");
        reporter.print_ratio(name, "baseline_libm_sqrt");
    }
    benchmark::Shutdown();
    return 0;
}
