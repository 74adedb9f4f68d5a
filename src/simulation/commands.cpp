// Least stand-in for the command types and their handlers until the simulation
// subsystem is built; the entry file registers these with the world clock.
#include "simulation/commands.h"

#include "cseries/world_math.h"
#include "shell/commands.h"
#include "shell/vask.h"

#include <cstring>

namespace vask {

namespace {

constexpr int32 sync_check_payload_size = 12;

void put_u32(uint8 *bytes, uint32 value)
{
    bytes[0] = uint8(value >> 24);
    bytes[1] = uint8(value >> 16);
    bytes[2] = uint8(value >> 8);
    bytes[3] = uint8(value);
}

uint32 get_u32(const uint8 *bytes)
{
    return (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) | uint32(bytes[3]);
}

// A sync check can be compared only while the checksum it carries is the current one.
void check_sync(const void *command)
{
    command_cursor cursor;
    begin_reading_command(&cursor, command);
    const uint8 *payload = static_cast<const uint8 *>(read_command_data(&cursor, sync_check_payload_size));
    if (!payload)
        return;
    const game_data_record &g = *get_game_data();
    if (get_u32(payload + 8) == g.checksum_tick && get_u32(payload + 4) != g.checksum)
        declare_out_of_sync();
}

} // namespace

void execute_commands_for_tick(int32 tick)
{
    while (const void *command = dequeue_incoming_command(tick)) {
        if (command_time(command) != tick)
            declare_out_of_sync();
        if (command_type(command) == sync_check_command_type)
            check_sync(command);
        else
            game_random();
    }
}

void send_sync_check_command()
{
    const game_data_record &g = *get_game_data();
    uint8 payload[sync_check_payload_size] = {};
    put_u32(payload + 4, g.checksum);
    put_u32(payload + 8, g.checksum_tick);
    uint8 buffer[command_header_size + sync_check_payload_size];
    command_cursor cursor;
    start_command(&cursor, buffer, int32(sizeof buffer), sync_check_command_type);
    append_command_data(&cursor, sync_check_payload_size, payload);
    enqueue_outgoing_command(buffer);
}

} // namespace vask
