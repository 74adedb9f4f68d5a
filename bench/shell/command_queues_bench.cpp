// Command queues: a million commands of typical sizes (a sync check, orders naming a
// few units, a longer chat-sized one) put on a queue and taken off again, against
// copying the same bytes with memcpy into a ring of the same size.
#include "shell/commands.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

// Two benchmarks move the same bytes, so their rates can be set side by side. Each builds eight
// commands with make_commands before timing, then walks through them in turn with i % size_count
// and reports the byte total. The queue benchmark takes each command off straight after putting it
// on, so the queue never fills up with waiting commands. The baseline only keeps a write position
// in a buffer of the queue's size.
constexpr int32 commands_per_run = 1000000;
// The sizes add up to 356 bytes, so a million commands are 125000 rounds, or 44.5 million bytes an
// iteration.
constexpr int32 typical_sizes[] = {20, 28, 44, 64, 20, 36, 120, 24};
constexpr int32 size_count = sizeof typical_sizes / sizeof typical_sizes[0];

std::vector<std::vector<uint8>> make_commands()
{
    std::vector<std::vector<uint8>> commands;
    for (int32 size : typical_sizes) {
        std::vector<uint8> bytes(size_t(size), 0x5A);
        command_cursor cursor;
        start_command(&cursor, bytes.data(), size, 2);
        // A size counts the header too, so the data is what remains; a size below
        // command_header_size would make this length negative.
        append_command_data(&cursor, size - command_header_size, bytes.data() + command_header_size);
        commands.push_back(bytes);
    }
    return commands;
}

void enqueue_and_dequeue(benchmark::State &state)
{
    const auto commands = make_commands();
    command_queue *queue = new_command_queue("bench", incoming_command_queue_size);
    int64 bytes = 0;
    for (auto _ : state) {
        for (int32 i = 0; i < commands_per_run; ++i) {
            const std::vector<uint8> &command = commands[size_t(i % size_count)];
            enqueue_command(queue, command.data());
            const void *taken = dequeue_command(queue, latest_command_time);
            benchmark::DoNotOptimize(taken);
            bytes += int64(command.size());
        }
    }
    state.SetBytesProcessed(bytes);
    dispose_command_queue(queue);
}

void memcpy_baseline(benchmark::State &state)
{
    const auto commands = make_commands();
    std::vector<uint8> ring(incoming_command_queue_size);
    int64 bytes = 0;
    for (auto _ : state) {
        size_t position = 0;
        for (int32 i = 0; i < commands_per_run; ++i) {
            const std::vector<uint8> &command = commands[size_t(i % size_count)];
            // A command that would cross the end starts again at 0 whole, leaving the tail unused,
            // so each copy is one memcpy.
            if (position + command.size() > ring.size())
                position = 0;
            std::memcpy(ring.data() + position, command.data(), command.size());
            benchmark::DoNotOptimize(ring.data() + position);
            position += command.size();
            bytes += int64(command.size());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(enqueue_and_dequeue)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
