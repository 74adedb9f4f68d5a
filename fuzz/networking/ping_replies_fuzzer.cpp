// Datagrams from the ping service's raw socket through the reply parser: anything the
// network hands over is read only when it holds an IP header and a whole echo reply.
#include "networking/ping_service.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    uint16 sequence = 0;
    uint32 send_time = 0;
    parse_echo_reply(data, int32(size > 4096 ? 4096 : size), &sequence, &send_time);
    return 0;
}
