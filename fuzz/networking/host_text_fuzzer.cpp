// Host texts over arbitrary bytes (a configuration's "IPaddr", typed by a player or
// sent by the online service): the quad and the port are read without any lookup.
#include "networking/netmodule/tcp_module.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    uint32 address = 0;
    uint16 port = 0;
    char name[256];
    const int32 result = parse_host_text(text.c_str(), 3453, &address, &port, name, sizeof name);
    if (result != 0 && result != 1 && result != kTCPHostNotResolved)
        std::abort();
    if (result == 1 && std::string(name).size() >= sizeof name)
        std::abort();
    return 0;
}
