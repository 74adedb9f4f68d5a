// Least stand-in for the command types and their handlers until the simulation
// subsystem is built; the entry file registers these with the world clock.
#include "simulation/commands.h"

#include "cseries/byte_swapping.h"
#include "cseries/world_math.h"
#include "shell/commands.h"
#include "shell/world_clock.h"

#include <cstring>

namespace vask {

namespace {

constexpr int32 sync_check_payload_size = 12;

// A sync check can be compared only while the checksum it carries is the current one.
void check_sync(const void *command)
{
    command_cursor cursor;
    begin_reading_command(&cursor, command);
    const uint8 *payload = static_cast<const uint8 *>(read_command_data(&cursor, sync_check_payload_size));
    if (!payload)
        return;
    const game_data_record &g = *get_game_data();
    if (read_big_endian<uint32>(payload + 8) == g.checksum_tick && read_big_endian<uint32>(payload + 4) != g.checksum)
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
    write_big_endian<uint32>(payload + 4, g.checksum);
    write_big_endian<uint32>(payload + 8, g.checksum_tick);
    uint8 buffer[command_header_size + sync_check_payload_size];
    command_cursor cursor;
    start_command(&cursor, buffer, int32(sizeof buffer), sync_check_command_type);
    append_command_data(&cursor, sync_check_payload_size, payload);
    enqueue_outgoing_command(buffer);
}

} // namespace vask
