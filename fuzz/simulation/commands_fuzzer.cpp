// Command bytes as a film or a packet may carry them, run through the dispatcher of a
// tick into a small world with units: counts and payloads must be checked, and a
// damaged command must change nothing.
#include "simulation_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    simulation_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    simulation_fuzz::new_map_with_units();
    // Each command: a type byte, a player byte, a 16-bit payload length, the payload.
    size_t offset = 0;
    int32 tick = 0;
    while (offset + 4 <= size) {
        const int16 type = int16(data[offset] % 20);
        const int16 player = int16(int8(data[offset + 1]));
        size_t length = (size_t(data[offset + 2]) << 8) | data[offset + 3];
        offset += 4;
        length = std::min(length, size - offset);
        length = std::min(length, size_t(command_buffer_size - command_header_size));
        std::vector<uint8> command(size_t(command_header_size) + length);
        command_cursor cursor;
        start_command(&cursor, command.data(), int32(command.size()), type);
        if (length > 0)
            append_command_data(&cursor, int32(length), data + offset);
        offset += length;
        set_command_player(command.data(), player);
        set_command_time(command.data(), tick);
        enqueue_incoming_command(command.data());
        execute_commands_for_tick(tick);
        update_monsters();
        get_game_data()->game_time = ++tick;
    }
    simulation_fuzz::dispose_map();
    return 0;
}
