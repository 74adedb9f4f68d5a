// LAN enumeration's datagrams over arbitrary bytes: as a request reaching a host's
// datagram socket (taken only when it is one), and as a reply reaching a browser
// (collected, merged into the found games and reported).
#include "cseries/machine.h"
#include "networking/netmodule/lan_enumeration.h"
#include "networking/netmodule/tcp_module.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace vask;

namespace {

int reports = 0;
void count_reports(void *, int32, const NMEnumeratedGame *game)
{
    if (game && std::strlen(game->name) > 31)
        std::abort();
    ++reports;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A host's datagram socket, as a local pair: what is not a request stays for the endpoint.
    static int pair[2] = {-1, -1};
    static tcp_endpoint *host = nullptr;
    if (pair[0] < 0) {
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0)
            std::abort();
        host = new tcp_endpoint();
        host->game_id = four_cc("VsK2");
        host->version = 256;
    }
    if (size <= 4096 && send(pair[1], data, size, 0) == ssize_t(size)) {
        const bool taken = internally_handled_datagram(host, pair[0]);
        uint8 rest[4096];
        const ssize_t left = recv(pair[0], rest, sizeof rest, MSG_DONTWAIT);
        // Taken exactly when all 128 words are the filler; anything else stays whole.
        bool request = size == sizeof(enumeration_request);
        for (size_t i = 0; request && i < size; i += 4)
            request = read_big_endian<uint32>(data + i) == enumeration_request_filler;
        if (taken != request || taken == (left >= 0) || (!taken && size_t(left) != size))
            std::abort();
        // The answer, if any, is not kept.
        (void)recv(pair[1], rest, sizeof rest, MSG_DONTWAIT);
    }

    static void *record = nullptr;
    if (!record && tcp_create_config(nullptr, four_cc("VsK2"), "Browser", 0, 0, &record) != kNMNoError)
        std::abort();
    tcp_config *config = static_cast<tcp_config *>(record);
    config->enumeration_callback = count_reports;
    // Each input is one step's replies, cut where the first byte says, from a few hosts.
    const uint32 now = size >= 4 ? read_big_endian<uint32>(data + size - 4) : 0;
    size_t offset = 0;
    for (uint32 host_address = 1; offset < size && host_address < 16; ++host_address) {
        const size_t length = std::min<size_t>(size - offset, size_t(data[offset]) * 2 + 1);
        take_enumeration_reply(config, data + offset, int32(length), 0x0A000000 + host_address % 5,
                               uint16(5000 + host_address % 2), now);
        offset += length;
    }
    merge_and_report_enumerated_games(config, now);
    if (config->found_count < 0 || config->collected_count != 0)
        std::abort();
    return 0;
}
