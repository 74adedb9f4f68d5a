// Commands as a host stamps them into command packets for everybody, through the
// lockstep's intake into the incoming queue and then a tick's execution on the small
// world: a command of a player no machine has is dropped before anything records it,
// and every other is read and run whole.
#include "network_fuzzing.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    network_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    network_fuzz::new_network_map();
    endpoint_record record = {};
    net_connection *client = network_fuzz::new_client(_net_in_game, &record);
    // Each packet: a 16-bit length, then that many bytes after the command packet's header.
    size_t offset = 0;
    game_data_record &g = *get_game_data();
    while (offset + 2 <= size && !(record.flags.load() & _record_broken)) {
        size_t length = (size_t(data[offset]) << 8) | data[offset + 1];
        offset += 2;
        length = std::min(std::min(length, size - offset), size_t(maximum_packet_size - packet_header_size));
        uint8 packet[maximum_packet_size];
        start_packet(packet, _command_packet, everybody_destination);
        append_packet_data(packet, data + offset, int32(length));
        offset += length;
        handle_command_packet(packet);
        // The world runs no further than its commands allow, a few ticks at a time.
        for (int32 steps = 0; g.game_time < g.ticks_available && steps < 8; ++steps) {
            execute_commands_for_tick(g.game_time);
            update_monsters();
            g.game_time += 1;
        }
    }
    network_fuzz::dispose(client);
    return 0;
}
