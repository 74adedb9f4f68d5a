// Bytes from a host into a client's incoming queue, as the select thread writes them:
// transport packets and game packets before and during a game. A client takes only
// what its host may send, whole, and leaves a host that sends anything else.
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
    endpoint_record record = {};
    const int16 states[] = {_net_connection_open, _net_in_game};
    net_connection *client = network_fuzz::new_client(states[data[0] % 2], &record);
    const int32 count = int32(std::min(size - 1, size_t(circular_queue_free_space(&client->client_incoming))));
    circular_queue_write(data + 1, count, &client->client_incoming);
    for (int i = 0; i < 24 && !circular_queue_is_empty(&client->client_incoming); ++i)
        net_idle(client);
    net_idle(client);
    network_fuzz::dispose(client);
    return 0;
}
