// A stream's queued sends over a real socket, in a network namespace of the test's own:
// to a peer that reads nothing they return at once, whole or not at all, and once the
// peer reads, every byte arrives in order and the queue empties.
#include "networking/netmodule/net_modules.h"
#include "networking/netmodule/tcp_module.h"

#include "endpoint_events.h"
#include "network_namespace.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace vask;

namespace {

constexpr uint16 queued_send_port = 41060;
constexpr uint32 block_size = 1000;

tcp_queued_send queued_of(endpoint *ep)
{
    tcp_queued_send queued = {};
    EXPECT_EQ(ProtocolEndpointPassThrough(ep, kTCPQueuedSendSelector, reinterpret_cast<intptr_t>(&queued)), 0);
    return queued;
}

} // namespace

TEST(TcpQueuedSends, ToAPeerThatReadsNothingTheyReturnAtOnceWholeOrNotAtAllAndArriveInOrderLater)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        network_test::net_session session;
        // The far end: a plain socket with a small receive buffer that reads only later.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const sockaddr_in address = ipv4_address(0x7F000001, queued_send_port);
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        char text[256];
        std::snprintf(text, sizeof text, "type=%d\tversion=256\tgameID=%d\tgameName=q\tmode=2\tIPaddr=127.0.0.1\tIPport=%u\t",
                      int32(kTCPModuleType), int32(four_cc("VsK2")), unsigned(queued_send_port));
        protocol_config *config = nullptr;
        ASSERT_EQ(ProtocolCreateConfig(kTCPModuleType, four_cc("VsK2"), "q", 0, 0, text, &config), 0);
        network_test::endpoint_events events;
        endpoint *ep = nullptr;
        ASSERT_EQ(ProtocolOpenEndpoint(config, network_test::endpoint_events::callback, &events, &ep, kNMConnectFlag), 0);
        ProtocolDisposeConfig(config);
        const int far = accept(listener, nullptr, nullptr);
        ASSERT_GE(far, 0);

        // Numbered blocks until the queue is full: every one is taken whole, and the
        // one refused leaves the queue as it was.
        std::vector<uint8> block(block_size);
        uint32 sent_blocks = 0;
        for (;;) {
            for (uint32 i = 0; i < block_size; ++i)
                block[i] = uint8(sent_blocks * 7 + i);
            const int32 result = ProtocolSend(ep, block.data(), block_size, kNMSendQueueFlag);
            if (result == kTCPSendQueueFull)
                break;
            ASSERT_EQ(result, int32(block_size)) << sent_blocks;
            ++sent_blocks;
            ASSERT_LT(sent_blocks, 100000u) << "the queue never filled";
        }
        const tcp_queued_send full = queued_of(ep);
        EXPECT_GT(full.bytes, tcp_outgoing_queue_size - block_size);
        EXPECT_LE(full.bytes, tcp_outgoing_queue_size);
        EXPECT_EQ(ProtocolSend(ep, block.data(), block_size, kNMSendQueueFlag), kTCPSendQueueFull);
        EXPECT_EQ(queued_of(ep).bytes, full.bytes);

        // The peer reads: the select thread sends the rest, in order, and the queue empties.
        std::vector<uint8> received;
        std::vector<uint8> buffer(65536);
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             received.size() < size_t(sent_blocks) * block_size && std::chrono::steady_clock::now() < until;) {
            const ssize_t n = recv(far, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0)
                received.insert(received.end(), buffer.begin(), buffer.begin() + n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(received.size(), size_t(sent_blocks) * block_size);
        for (size_t at = 0; at < received.size(); ++at)
            ASSERT_EQ(received[at], uint8((at / block_size) * 7 + at % block_size)) << at;
        EXPECT_EQ(queued_of(ep).bytes, 0u);
        EXPECT_EQ(queued_of(ep).stalled_milliseconds, 0u);
        EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
        close(far);
        close(listener);
    });
}
