// A connecting open that does not wait, in a network namespace of the test's own: it
// returns at once whatever the far end does, and the connection's state tells when it
// was made (a listener), failed (a port nobody listens on) or is still under way (an
// address routed into the namespace and dropped there, which never answers); closing
// the endpoint gives the last up.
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

using namespace vask;

namespace {

constexpr uint16 listening_port = 41070;
constexpr uint16 closed_port = 41071;
using open_clock = std::chrono::steady_clock;

struct open_case {
    const char *address;
    uint16 port;
    int32 settled;   // the state it reaches, or kTCPStillConnecting when it never does
};

} // namespace

TEST(TcpOpenWithoutWait, ReturnsAtOnceAndTellsWhenTheConnectionIsMadeOrFailed)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        network_test::net_session session;
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = ipv4_address(0x7F000001, listening_port);
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        const open_case cases[] = {
            {"127.0.0.1", listening_port, kNMNoError},
            {"127.0.0.1", closed_port, kTCPConnectionLost},
            {"10.77.0.2", listening_port, kTCPStillConnecting},
        };
        for (const open_case &c : cases) {
            char text[256];
            std::snprintf(text, sizeof text, "type=%d\tversion=256\tgameID=%d\tgameName=w\tmode=%u\tIPaddr=%s\tIPport=%u\t",
                          int32(kTCPModuleType), int32(four_cc("VsK2")),
                          unsigned(kTCPStreamMode | kTCPOpenWithoutWaitMode), c.address, unsigned(c.port));
            protocol_config *config = nullptr;
            ASSERT_EQ(ProtocolCreateConfig(kTCPModuleType, four_cc("VsK2"), "w", 0, 0, text, &config), 0);
            network_test::endpoint_events events;
            endpoint *ep = nullptr;
            const auto start = open_clock::now();
            ASSERT_EQ(ProtocolOpenEndpoint(config, network_test::endpoint_events::callback, &events, &ep, kNMConnectFlag),
                      0)
                << c.address << ":" << c.port;
            ProtocolDisposeConfig(config);
            EXPECT_LT(std::chrono::duration<double>(open_clock::now() - start).count(), 1.0) << c.port;
            int32 state = kTCPStillConnecting;
            for (const auto until = open_clock::now() + std::chrono::seconds(2);
                 state == kTCPStillConnecting && open_clock::now() < until;
                 std::this_thread::sleep_for(std::chrono::milliseconds(5)))
                state = ProtocolEndpointPassThrough(ep, kTCPConnectStateSelector, 0);
            EXPECT_EQ(state, c.settled) << c.address << ":" << c.port;
            EXPECT_EQ(ProtocolCloseEndpoint(ep, 0), 0);
        }
        close(listener);
    });
}
