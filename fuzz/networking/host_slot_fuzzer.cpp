// Bytes a remote player's connection brings a host, in its slot's incoming queue, as
// the select thread writes them: through the host's checks, its routing and the game
// packets' dispatch, with a second remote player and the host's own in the game. The
// host must drop a player that breaks a rule, and nothing may read outside a packet.
#include "network_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    network_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 1)
        return 0;
    network_fuzz::new_network_map();
    const int16 states[] = {_net_gathering, _net_in_game, _net_connection_open};
    net_connection *host = network_fuzz::new_host(states[data[0] % 3]);
    // The clock runs, so that commands are stamped and sent on.
    uint8 start[maximum_packet_size];
    build_server_command_packet(start, host_destination, _start_command_clock);
    net_send(host, start);
    const int16 slot = find_player_slot(host, 1);
    if (slot != NONE) {
        circular_queue *queue = &host->host->slots[slot].incoming;
        const int32 count = int32(std::min(size - 1, size_t(circular_queue_free_space(queue))));
        circular_queue_write(data + 1, count, queue);
    }
    for (int i = 0; i < 6; ++i) {
        net_idle(host);
        // What the host sends the remote players goes nowhere.
        for (int16 id = 1; id <= 2; ++id)
            if (const int16 s = find_player_slot(host, id); s != NONE)
                reset_circular_queue(&host->host->slots[s].outgoing);
    }
    network_fuzz::dispose(host);
    return 0;
}
