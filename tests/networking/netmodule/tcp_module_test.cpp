// The TCP/IP module over real sockets, each test inside a network namespace of its own:
// connecting, listening, accepting, rejecting, the datagram port exchange, broken
// connections, and the select thread's table.
#include "networking/netmodule/net_modules.h"
#include "networking/netmodule/tcp_module.h"
#include "cseries/repeated_lines.h"

#include "endpoint_events.h"
#include "network_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vask;
using network_test::endpoint_event;
using network_test::endpoint_events;
using network_test::net_session;

namespace {

// This tag goes into a configuration twice, as the game argument of ProtocolCreateConfig and as
// gameID in its text, so both must come from this one constant.
constexpr tag tcp_test_game = four_cc("VsK2");
constexpr uint32 loopback = 0x7F000001;


// Builds the configuration from its text form, tab-separated key=value items. The caller owns the
// result and gives it back with ProtocolDisposeConfig.
protocol_config *make_config(uint32 mode, const char *address, uint16 port)
{
    char text[512];
    // The tags are cast to int32 because %d reads an int from the variable arguments; gameID is
    // therefore written as a decimal number, not as four letters.
    std::snprintf(text, sizeof text, "type=%d\tversion=256\tgameID=%d\tgameName=Ridge\tmode=%u\tIPaddr=%s\tIPport=%u\t",
                  int32(kTCPModuleType), int32(tcp_test_game), mode, address, unsigned(port));
    protocol_config *config = nullptr;
    // The failing text is printed with the expectation, since a refused item can't be told from
    // the result code alone.
    EXPECT_EQ(ProtocolCreateConfig(kTCPModuleType, tcp_test_game, "Ridge", 0, 0, text, &config), 0) << text;
    return config;
}

// A listener whose callback accepts every connection into `accepted`'s care.
endpoint *open_accepting_listener(uint32 mode, uint16 port, endpoint_events &listener, endpoint_events &accepted)
{
    // Set before the endpoint is opened, so that no request can come while there is no handler.
    // The lambda holds `accepted` by reference, so `accepted` must outlive the listening endpoint.
    listener.on_event = [&accepted](const endpoint_event &e) {
        if (e.event == kNMConnectRequest) {
            // The request's own value is handed back to name the connection being accepted. From
            // here on the new endpoint reports to `accepted`, not to the listener's events.
            EXPECT_EQ(ProtocolAcceptConnection(e.ep, e.value, endpoint_events::callback, &accepted), 0);
        }
    };
    protocol_config *config = make_config(mode, "", port);
    endpoint *ep = nullptr;
    // Flags of 0, without kNMConnectFlag, make this a listener. EXPECT is used because the ASSERT
    // macros return without a value and can't stand in a function that returns one.
    EXPECT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &listener, &ep, 0), 0);
    // The configuration is needed only for the open; the endpoint works on after it is disposed
    // of.
    ProtocolDisposeConfig(config);
    return ep;
}

// Hands the module's result back unchecked, so that the same helper serves connections that should
// succeed and ones that should be refused.
int32 open_connection(uint32 mode, const char *address, uint16 port, endpoint_events &events, endpoint **ep)
{
    protocol_config *config = make_config(mode, address, port);
    const int32 result = ProtocolOpenEndpoint(config, endpoint_events::callback, &events, ep, kNMConnectFlag);
    ProtocolDisposeConfig(config);
    return result;
}

// A plain blocking socket of the test's, as the far end.
int raw_socket(int type)
{
    return socket(AF_INET, type, 0);
}

sockaddr_in loopback_address(uint16 port) { return ipv4_address(loopback, port); }

bool raw_connect(int s, uint16 port)
{
    const sockaddr_in a = loopback_address(port);
    // The handshake is completed by the kernel from the listen backlog, so success here says
    // nothing yet about the module having accepted.
    return connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
}

// The endpoint of the n-th accept, counted from 0 in the order the events came, or null when there
// are not that many. It takes the events' lock, which is not recursive, so it must not be called
// with that lock held.
endpoint *accepted_endpoint(endpoint_events &accepted, int n = 0)
{
    std::lock_guard<std::mutex> hold(accepted.lock);
    int k = 0;
    // k moves only on accept events, because && stops before k++ for others. With accept A, stream
    // data, accept B and n = 1: A compares 0, the data is passed over, B compares 1 and is
    // returned.
    for (const endpoint_event &e : accepted.events)
        if (e.event == kNMAcceptComplete && k++ == n)
            return e.ep;
    return nullptr;
}

// A stream connection on this machine through an accepting listener on the port: the
// listener, this end and the listener's end once accepted.
struct stream_pair {
    // Null from the start, so after a failed assertion in the opening the ends not reached are
    // still null.
    endpoint *host = nullptr, *ep = nullptr, *far = nullptr;
};
// The ends go out through `pair` because ASSERT needs a void function. A failed ASSERT leaves only
// this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void open_stream_pair(uint16 port, endpoint_events &listener, endpoint_events &accepted, endpoint_events &client,
                      stream_pair *pair)
{
    pair->host = open_accepting_listener(kTCPStreamMode, port, listener, accepted);
    ASSERT_EQ(open_connection(kTCPStreamMode, "127.0.0.1", port, client, &pair->ep), 0);
    // The connect can return before the listener's callback has accepted; looking for the far end
    // without this wait could find null.
    ASSERT_TRUE(accepted.wait_for(kNMAcceptComplete));
    pair->far = accepted_endpoint(accepted);
}

// Reads once and gives what came, at most 255 bytes. An error becomes a text with its code, so a
// comparison that fails shows the code directly.
std::string receive_text(endpoint *ep, bool datagram)
{
    char buffer[256];
    uint32 size = sizeof buffer - 1, flags = 0;
    // `size` goes in as the room in the buffer and comes back as the number of bytes received,
    // which is why the string is built from it and not from a terminating zero.
    const int32 result = datagram ? ProtocolReceivePacket(ep, buffer, &size, &flags) : ProtocolReceive(ep, buffer, &size, &flags);
    if (result != 0)
        return "(error " + std::to_string(result) + ")";
    return std::string(buffer, size);
}

// CPU time of the whole process, in milliseconds.
double process_cpu_milliseconds()
{
    rusage usage;
    // RUSAGE_SELF sums all threads of the process, so the module's own thread is counted too.
    getrusage(RUSAGE_SELF, &usage);
    // User and system time together; 1 s and 250000 µs give 1000 + 250 = 1250 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void refused_connect_fails_without_a_close_event()
{
    endpoint_events events;
    // A pointer that is not null and is never followed: the check below then proves that the
    // failed open itself wrote null.
    endpoint *ep = reinterpret_cast<endpoint *>(1);
    // Nothing listens on either port in this fresh namespace, so the connect is refused whichever
    // one is used.
    EXPECT_EQ(open_connection(kTCPStreamMode, "127.0.0.1:41001", 41002, events, &ep), kTCPConnectionLost);
    EXPECT_EQ(ep, nullptr);
    EXPECT_EQ(events.count(kNMCloseComplete), 0);
}

void host_texts_choose_the_port_or_are_refused()
{
    endpoint_events listener, accepted, client;
    endpoint *host = open_accepting_listener(kTCPStreamMode, 41010, listener, accepted);
    ASSERT_NE(host, nullptr);
    endpoint *ep = nullptr;
    // The text's port wins over the configuration's.
    ASSERT_EQ(open_connection(kTCPStreamMode, "127.0.0.1:41010", 41099, client, &ep), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
    ASSERT_EQ(open_connection(kTCPStreamMode, "127.0.0.1", 41010, client, &ep), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
    // In turn: five numbers, a number above 255, an empty number, no address, a port above 65535,
    // an empty port, and a port with a letter in it. The configuration's port is the one being
    // listened on, so falling back to it would connect and show up as a wrong result.
    for (const char *text : {"127.0.0.1.1", "300.0.0.1", "127..0.1", ":41010", "127.0.0.1:70000", "127.0.0.1:",
                             "127.0.0.1:41x"}) {
        ep = reinterpret_cast<endpoint *>(1);
        EXPECT_EQ(open_connection(kTCPStreamMode, text, 41010, client, &ep), kTCPHostNotResolved) << text;
        EXPECT_EQ(ep, nullptr);
    }
    // Both connections were closed at this end straight away, but their accepts may still be on
    // the way. Two must be recorded before indexes 0 and 1 can be looked up.
    ASSERT_TRUE(accepted.wait_for(kNMAcceptComplete, 2));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ProtocolCloseEndpoint(accepted_endpoint(accepted, i), 0), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
}

void a_rejected_connection_is_reset()
{
    endpoint_events listener;
    listener.on_event = [](const endpoint_event &e) {
        if (e.event == kNMConnectRequest) {
            EXPECT_EQ(ProtocolRejectConnection(e.ep, e.value), 0);
        }
    };
    protocol_config *config = make_config(kTCPStreamMode, "", 41020);
    endpoint *host = nullptr;
    ASSERT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &listener, &host, 0), 0);
    ProtocolDisposeConfig(config);
    const int peer = raw_socket(SOCK_STREAM);
    // Succeeds although the module will reject: the kernel finishes the handshake before the
    // module sees the request.
    ASSERT_TRUE(raw_connect(peer, 41020));
    pollfd p{peer, POLLIN, 0};
    // A reset also wakes the poll, since errors and hang-ups are reported whether asked for or
    // not.
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    char c;
    // An orderly close would give 0 here; -1 with ECONNRESET is what tells a rejection from it.
    EXPECT_EQ(recv(peer, &c, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
    close(peer);
    EXPECT_EQ(listener.count(kNMConnectRequest), 1);
    // Nothing waiting: nothing to reject.
    EXPECT_EQ(ProtocolRejectConnection(host, 0), kTCPNothingToRead);
    EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
}

void mode_three_pairs_the_datagram_sockets_and_hides_the_ports()
{
    endpoint_events listener, accepted, client;
    // Both mode bits are set, so each connection has a stream and a datagram side under one
    // endpoint.
    endpoint *host = open_accepting_listener(kTCPDatagramMode | kTCPStreamMode, 41030, listener, accepted);
    ASSERT_NE(host, nullptr);
    endpoint *ep = nullptr;
    ASSERT_EQ(open_connection(kTCPDatagramMode | kTCPStreamMode, "127.0.0.1", 41030, client, &ep), 0);
    ASSERT_TRUE(accepted.wait_for(kNMAcceptComplete));
    endpoint *far = accepted_endpoint(accepted);

    ASSERT_EQ(ProtocolSend(ep, "hello", 5, kNMSendAllFlag), 5);
    ASSERT_TRUE(accepted.wait_for(kNMStreamData, 1, 20, far));
    EXPECT_EQ(receive_text(far, false), "hello");
    ASSERT_EQ(ProtocolSend(far, "world", 5, kNMSendAllFlag), 5);
    ASSERT_TRUE(client.wait_for(kNMStreamData, 1, 20, ep));
    EXPECT_EQ(receive_text(ep, false), "world");
    // Both texts sent on the stream are 5 bytes long. Any other value in a stream event would mean
    // that bytes of the module's own, such as the port exchange, had been shown to the user.
    for (endpoint_events *events : {&accepted, &client}) {
        std::lock_guard<std::mutex> hold(events->lock);
        for (const endpoint_event &e : events->events)
            if (e.event == kNMStreamData) {
                EXPECT_EQ(e.value, 5);
            }
    }

    ASSERT_EQ(ProtocolSendPacket(ep, "ping", 4, 0), 4);
    ASSERT_TRUE(accepted.wait_for(kNMDatagramData, 1, 20, far));
    EXPECT_EQ(receive_text(far, true), "ping");
    ASSERT_EQ(ProtocolSendPacket(far, "pong", 4, 0), 4);
    ASSERT_TRUE(client.wait_for(kNMDatagramData, 1, 20, ep));
    EXPECT_EQ(receive_text(ep, true), "pong");
    // The client's datagram must come to the accepted endpoint alone, not to the listener, even
    // though both belong to the same host.
    EXPECT_EQ(listener.count(kNMDatagramData), 0);

    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(far, 1), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(host, 1), 0);
}

void a_peers_close_is_told_once_and_leaves_nothing_to_read()
{
    endpoint_events listener, accepted, client;
    stream_pair pair;
    ASSERT_NO_FATAL_FAILURE(open_stream_pair(41040, listener, accepted, client, &pair));
    endpoint *host = pair.host, *ep = pair.ep, *far = pair.far;
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
    ASSERT_TRUE(accepted.wait_for(kNMEndpointDied, 1, 20, far));
    char buffer[8];
    uint32 size = sizeof buffer, flags = 0;
    // The peer sent nothing before closing, so the stream's end is reported as nothing to read,
    // not as a successful read of 0 bytes.
    EXPECT_EQ(ProtocolReceive(far, buffer, &size, &flags), kTCPNothingToRead);
    // Still 1 after kNMEndpointDied: the endpoint stays valid until the user closes it.
    EXPECT_EQ(ProtocolIsAlive(far), 1);
    // A dead stream is no longer polled: the thread does not spin while the user has
    // not closed it yet.
    const double before = process_cpu_milliseconds();
    // poll ignores a negative descriptor, so the next call is simply a one-second sleep that uses
    // almost no CPU.
    pollfd nothing{-1, 0, 0};
    poll(&nothing, 1, 1000);
    // A thread spinning on the ended stream would use close to 1000 ms in that second; 200 leaves
    // room for a slow machine.
    EXPECT_LT(process_cpu_milliseconds() - before, 200.0);
    EXPECT_EQ(accepted.count(kNMEndpointDied, far), 1);
    EXPECT_EQ(ProtocolCloseEndpoint(far, 0), 0);
    // Counted without a wait, so the event must have been delivered by the time the close
    // returned.
    EXPECT_EQ(accepted.count(kNMCloseComplete, far), 1);
    EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
}

// A peer sends its last words and closes before this end has read them; this end's
// sends then meet the peer's reset. The words are still read, then the stream's end.
void a_send_to_a_peer_gone_leaves_its_last_words_to_be_read()
{
    endpoint_events listener, accepted, client;
    stream_pair pair;
    ASSERT_NO_FATAL_FAILURE(open_stream_pair(41070, listener, accepted, client, &pair));
    endpoint *host = pair.host, *ep = pair.ep, *far = pair.far;
    ASSERT_EQ(ProtocolSend(far, "last", 4, kNMSendAllFlag), 4);
    // The words must have reached this side before the far end closes, so that they are waiting
    // unread when the reset comes.
    ASSERT_TRUE(client.wait_for(kNMStreamData, 1, 20, ep));
    EXPECT_EQ(ProtocolCloseEndpoint(far, 1), 0);
    // The first send may still go out; the reset that answers it ends the sending.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int32 sent = 5;
    // A send that goes out whole returns 5 and the loop tries again; the first other result ends
    // it. The deadline keeps a reset that never comes from hanging the test.
    while (sent == 5 && std::chrono::steady_clock::now() < deadline) {
        sent = ProtocolSend(ep, "order", 5, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Sending to a peer that is gone gives 0, not an error code, which leaves the endpoint usable
    // for the read that follows.
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(receive_text(ep, false), "last");
    EXPECT_TRUE(client.wait_for(kNMEndpointDied, 1, 20, ep));
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
}

void sending_everything_to_a_peer_that_never_reads_times_out()
{
    // This socket listens but never calls accept. The kernel still completes the connection, and
    // what is sent piles up in the socket buffers with no reader.
    const int quiet = raw_socket(SOCK_STREAM);
    const sockaddr_in a = loopback_address(41050);
    const int on = 1;
    setsockopt(quiet, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ASSERT_EQ(bind(quiet, reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(quiet, 4), 0);
    endpoint_events client;
    endpoint *ep = nullptr;
    ASSERT_EQ(open_connection(kTCPStreamMode, "127.0.0.1", 41050, client, &ep), 0);
    ASSERT_EQ(ProtocolSetTimeout(ep, 1000), 0);
    // 64 << 20 is 67108864 bytes, meant to be more than the kernel buffers of both sockets take,
    // so that sending everything has to stall until the timeout set above.
    std::vector<uint8> lots(64 << 20, 0x5A);
    EXPECT_EQ(ProtocolSend(ep, lots.data(), uint32(lots.size()), kNMSendAllFlag), kTCPConnectionLost);
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 0), 0);
    close(quiet);
}

void an_empty_datagram_leaves_the_listener_accepting()
{
    endpoint_events listener, accepted;
    endpoint *host = open_accepting_listener(kTCPDatagramMode | kTCPStreamMode, 41060, listener, accepted);
    ASSERT_NE(host, nullptr);
    const int udp = raw_socket(SOCK_DGRAM);
    const sockaddr_in a = loopback_address(41060);
    // A receive of 0 bytes means the end on a stream but is an ordinary empty message on a
    // datagram socket; the listener must not take it for its end.
    ASSERT_EQ(sendto(udp, "", 0, 0, reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
    // Sent after the empty one from the same socket, so once "x" has been announced the empty
    // datagram has been dealt with too.
    ASSERT_EQ(sendto(udp, "x", 1, 0, reinterpret_cast<const sockaddr *>(&a), sizeof a), 1);
    ASSERT_TRUE(listener.wait_for(kNMDatagramData));
    EXPECT_EQ(receive_text(host, true), "x");
    EXPECT_EQ(listener.count(kNMEndpointDied), 0);
    const int peer = raw_socket(SOCK_STREAM);
    ASSERT_TRUE(raw_connect(peer, 41060));
    // The raw peer sends nothing after connecting, so the accept has to complete without waiting
    // for any bytes from it.
    ASSERT_TRUE(accepted.wait_for(kNMAcceptComplete));
    EXPECT_EQ(ProtocolCloseEndpoint(accepted_endpoint(accepted), 0), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
    close(peer);
    close(udp);
}

// A peer connects and at once closes its side before the connection is accepted: the
// accepted stream is at its end and writable from its first passes on, so its end and
// its writability are read in the same pass. The end is told, once, and never the flow.
void a_peer_gone_before_its_accept_is_told_as_gone()
{
    endpoint_events listener, accepted;
    network_test::signal_pipe peer_end_arrived;
    listener.on_event = [&](const endpoint_event &e) {
        if (e.event == kNMConnectRequest) {
            // The callback is held here until the main thread posts, which makes the peer's end
            // arrive before the accept. It relies on the callback running on another thread than
            // the test's.
            EXPECT_TRUE(peer_end_arrived.await());
            EXPECT_EQ(ProtocolAcceptConnection(e.ep, e.value, endpoint_events::callback, &accepted), 0);
        }
    };
    protocol_config *config = make_config(kTCPStreamMode, "", 41080);
    endpoint *host = nullptr;
    ASSERT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &listener, &host, 0), 0);
    ProtocolDisposeConfig(config);
    const int peer = raw_socket(SOCK_STREAM);
    ASSERT_TRUE(raw_connect(peer, 41080));
    // Closes only the sending side: the peer's end goes out while the socket stays open, so its
    // state can still be asked for below.
    ASSERT_EQ(shutdown(peer, SHUT_WR), 0);
    // The peer's end has reached this side once it is acknowledged.
    tcp_info info = {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The peer's socket moves to FIN_WAIT2 when its end is acknowledged. getsockopt writes the
    // length back into `size`, so it is set again for each pass.
    for (socklen_t size = sizeof info; getsockopt(peer, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                                       info.tcpi_state != TCP_FIN_WAIT2 && std::chrono::steady_clock::now() < deadline;
         size = sizeof info)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends on the deadline or a failed getsockopt; only this state proves that the
    // end arrived.
    ASSERT_EQ(info.tcpi_state, TCP_FIN_WAIT2);
    peer_end_arrived.post();
    ASSERT_TRUE(accepted.wait_for(kNMAcceptComplete));
    endpoint *far = accepted_endpoint(accepted);
    // Waits for either event, not just the expected one, so that a flow event told first also ends
    // the wait and is then caught by the counts.
    ASSERT_TRUE(accepted.wait_until([&] {
        int told = 0;
        for (const endpoint_event &e : accepted.events)
            told += e.ep == far && (e.event == kNMEndpointDied || e.event == kNMFlowClear);
        return told > 0;
    }));
    EXPECT_EQ(accepted.count(kNMEndpointDied, far), 1);
    EXPECT_EQ(accepted.count(kNMFlowClear, far), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(far, 0), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
    close(peer);
}

struct named_case {
    const char *name;
    void (*run)();
};

} // namespace

TEST(TcpEndpoints, EdgeCasesOfConnectingListeningAndBreaking)
{
    // The macro takes variable arguments because braces do not shield commas from the
    // preprocessor. The body runs in a forked child, and its failures come back as exit status 1
    // with the captured output.
    RUN_IN_NETWORK_NAMESPACE([] {
        const named_case cases[] = {
            {"a refused connect fails without a close event", refused_connect_fails_without_a_close_event},
            {"host texts choose the port or are refused", host_texts_choose_the_port_or_are_refused},
            {"a rejected connection is reset", a_rejected_connection_is_reset},
            {"mode 3 pairs the datagram sockets and hides the ports", mode_three_pairs_the_datagram_sockets_and_hides_the_ports},
            {"a peer's close is told once and leaves nothing to read", a_peers_close_is_told_once_and_leaves_nothing_to_read},
            {"a send to a peer gone leaves its last words to be read", a_send_to_a_peer_gone_leaves_its_last_words_to_be_read},
            {"sending everything to a peer that never reads times out", sending_everything_to_a_peer_that_never_reads_times_out},
            {"an empty datagram leaves the listener accepting", an_empty_datagram_leaves_the_listener_accepting},
            {"a peer gone before its accept is told as gone", a_peer_gone_before_its_accept_is_told_as_gone},
        };
        // A failed ASSERT leaves only its own case, so the later ones still run. The cases listen
        // on different ports, which keeps one from meeting the remains of another.
        for (const named_case &c : cases) {
            SCOPED_TRACE(c.name);
            // Each case has a session of its own, ended before the next case begins.
            net_session session;
            c.run();
        }
    });
}

TEST(TcpEndpoints, AHostTakesFifteenPlayersOfAnotherProcessInModeThree)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        constexpr int players = 15;
        constexpr uint16 port = 41100;
        // Made before the fork so that both processes hold the same pipes: `listening` goes from
        // host to players, `done` from players to host.
        network_test::signal_pipe listening, done;
        // The players' process is made before any thread runs.
        const pid_t other = network_test::start_process([&] {
            // Without this wait a player could connect before the host listens and be refused.
            ASSERT_TRUE(listening.await());
            net_session session;
            endpoint_events events[players];
            endpoint *eps[players] = {};
            for (int i = 0; i < players; ++i) {
                ASSERT_EQ(open_connection(kTCPDatagramMode | kTCPStreamMode, "127.0.0.1", port, events[i], &eps[i]), 0) << i;
                const std::string text = "player " + std::to_string(i);
                EXPECT_EQ(ProtocolSend(eps[i], text.data(), uint32(text.size()), kNMSendAllFlag), int32(text.size()));
                // Sent straight after the open, with no wait for the host's accept; the loop below
                // still requires its echo.
                EXPECT_EQ(ProtocolSendPacket(eps[i], text.data(), uint32(text.size()), 0), int32(text.size()));
            }
            // Read only after all the players have connected and sent, so the host has all fifteen
            // connections open at once.
            for (int i = 0; i < players; ++i) {
                const std::string text = "player " + std::to_string(i);
                ASSERT_TRUE(events[i].wait_for(kNMStreamData)) << i;
                EXPECT_EQ(receive_text(eps[i], false), "echo " + text);
                ASSERT_TRUE(events[i].wait_for(kNMDatagramData)) << i;
                EXPECT_EQ(receive_text(eps[i], true), "echo " + text);
            }
            for (endpoint *ep : eps)
                EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
            done.post();
        });

        // Begun after the fork because a forked child keeps only the thread that called fork; a
        // module thread started earlier would be missing there.
        net_session session;
        endpoint_events listener, accepted;
        // Every message comes back with "echo " before it; a player's departure closes
        // its endpoint, as the game's transport does.
        accepted.on_event = [](const endpoint_event &e) {
            if (e.event == kNMStreamData || e.event == kNMDatagramData) {
                // The answer goes back the way the message came, so each side of the connection is
                // tried in both directions.
                const bool datagram = e.event == kNMDatagramData;
                const std::string echo = "echo " + receive_text(e.ep, datagram);
                const int32 sent = datagram ? ProtocolSendPacket(e.ep, echo.data(), uint32(echo.size()), 0)
                                            : ProtocolSend(e.ep, echo.data(), uint32(echo.size()), kNMSendAllFlag);
                EXPECT_EQ(sent, int32(echo.size()));
            } else if (e.event == kNMEndpointDied) {
                EXPECT_EQ(ProtocolCloseEndpoint(e.ep, 1), 0);
            }
        };
        endpoint *host = open_accepting_listener(kTCPDatagramMode | kTCPStreamMode, port, listener, accepted);
        ASSERT_NE(host, nullptr);
        listening.post();
        EXPECT_TRUE(done.await(120));
        // These closes come from the handler above, so fifteen of them show that each player's
        // departure was noticed.
        EXPECT_TRUE(accepted.wait_for(kNMCloseComplete, players, 60));
        EXPECT_EQ(accepted.count(kNMAcceptComplete), players);
        // 0 also stands for the expectations in the players' process, whose failures would make it
        // exit 1.
        EXPECT_EQ(network_test::finish_process(other), 0);
        EXPECT_EQ(ProtocolCloseEndpoint(host, 1), 0);
    });
}

TEST(TcpEndpoints, TheSixtyFifthWatchedSocketIsRefused)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        net_session session;
        std::vector<endpoint *> listeners;
        endpoint_events events;
        // Stream-only listeners are used so that each takes one place in the table. With 64 of
        // them the ports run from 42000 to 42063, clear of 42100 below.
        for (int i = 0; i < maximum_watched_sockets; ++i) {
            protocol_config *config = make_config(kTCPStreamMode, "", uint16(42000 + i));
            endpoint *ep = nullptr;
            EXPECT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &events, &ep, 0), 0) << i;
            ProtocolDisposeConfig(config);
            listeners.push_back(ep);
        }
        // Used for the refused open and again for the one that succeeds, so it is disposed of only
        // at the end.
        protocol_config *config = make_config(kTCPStreamMode, "", 42100);
        endpoint *ep = reinterpret_cast<endpoint *>(1);
        EXPECT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &events, &ep, 0), kTCPSocketFailed);
        EXPECT_EQ(ep, nullptr);
        for (endpoint *l : listeners)
            EXPECT_EQ(ProtocolCloseEndpoint(l, 0), 0);
        // Room again once they are gone.
        EXPECT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &events, &ep, 0), 0);
        EXPECT_EQ(ProtocolCloseEndpoint(ep, 0), 0);
        ProtocolDisposeConfig(config);
    });
}

namespace {

// What this process writes to standard error while the record lives.
struct captured_standard_error {
    // Members are initialised in order, before the constructor's body: the record and the copy of
    // the old descriptor both exist by the time standard error is redirected.
    FILE *file = std::tmpfile();
    int saved = dup(STDERR_FILENO);
    captured_standard_error() { dup2(fileno(file), STDERR_FILENO); }
    ~captured_standard_error()
    {
        // Standard error is put back before the file is closed, so it never refers to a record
        // that has gone.
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::fclose(file);
    }
    std::vector<std::string> lines_with(const std::string &text) const
    {
        std::string written;
        char buffer[4096];
        ssize_t n;
        // Standard error shares its file offset with `file`. pread takes its own position and
        // leaves that offset alone; an ordinary read would move the place where the next log line
        // is written.
        for (off_t at = 0; (n = pread(fileno(file), buffer, sizeof buffer, at)) > 0; at += n)
            written.append(buffer, size_t(n));
        std::vector<std::string> lines;
        // Only lines ended by a newline count: "a\nb" gives just "a", so a line still being
        // written is not matched half done.
        for (size_t begin = 0, end; (end = written.find('\n', begin)) != std::string::npos; begin = end + 1)
            if (written.substr(begin, end - begin).find(text) != std::string::npos)
                lines.push_back(written.substr(begin, end - begin));
        return lines;
    }
};

// A connection from this machine's address `from`, accepted by the listener and closed
// at both ends.
void connect_once_from(uint32 from, uint16 port, endpoint_events &accepted)
{
    // Serves as both count and index: with 3 accepts so far, the wait is for the 4th, which is
    // number 3 counted from 0. This holds only while connections are made one at a time.
    const int before = accepted.count(kNMAcceptComplete);
    const int s = raw_socket(SOCK_STREAM);
    const sockaddr_in local = ipv4_address(from, 0);
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr *>(&local), sizeof local), 0);
    ASSERT_TRUE(raw_connect(s, port));
    ASSERT_TRUE(accepted.wait_for(kNMAcceptComplete, before + 1));
    // Closed before the next connection, so a long run of them does not fill the table of watched
    // sockets.
    EXPECT_EQ(ProtocolCloseEndpoint(accepted_endpoint(accepted, before), 0), 0);
    close(s);
}

} // namespace

// A peer connecting again and again (a hundred times a second) does not fill the host's
// log: its address's first line is written at once, the rest counted, a line every few
// seconds with how many; another address's single connection is written at once.
TEST(TcpEndpoints, AFloodOfConnectionsFromOneAddressIsCountedInAFewLines)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        constexpr uint16 port = 41300;
        constexpr int flood = 400;
        // Declared outside the inner block so that it outlives the session and also catches what
        // the module writes while stopping.
        captured_standard_error log;
        const auto began = std::chrono::steady_clock::now();
        {
            net_session session;
            endpoint_events listener, accepted;
            endpoint *host = open_accepting_listener(kTCPStreamMode, port, listener, accepted);
            ASSERT_NE(host, nullptr);
            for (int i = 0; i < flood; ++i)
                connect_once_from(loopback, port, accepted);
            connect_once_from(0x7F000002, port, accepted);
            // Read while the session still runs, so the line must already be out and not held back
            // with the flood's count.
            EXPECT_EQ(log.lines_with("Connection accepted from 127.0.0.2"),
                      std::vector<std::string>{"Connection accepted from 127.0.0.2."});
            EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
        }
        // At most one line a period, and the first; the module's stop writes what it held.
        const long seconds =
            long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count());
        const std::vector<std::string> lines = log.lines_with("Connection accepted from 127.0.0.1");
        // The 2 covers the first line and the one written at the stop. With a period of 5 s, for
        // example, a run of 12 s may have 2 + 12 / 5 = 4 lines.
        EXPECT_LE(long(lines.size()), 2 + seconds / long(repeated_line_period_ms / 1000));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Connection accepted from 127.0.0.1.");
        int counted = 0;
        for (const std::string &line : lines) {
            const size_t more = line.find(": ");
            // A line without ": " stands for one connection. Otherwise the number after it is
            // added: in "...127.0.0.1: 37 more in the last..." the + 2 steps over the colon and
            // the space, and atoi reads 37.
            counted += more == std::string::npos ? 1 : std::atoi(line.c_str() + more + 2);
            if (more != std::string::npos) {
                EXPECT_NE(line.find(" more in the last "), std::string::npos) << line;
            }
        }
        // The first line's 1 and the later counts must come to exactly 400, so no connection is
        // lost or counted twice, including those held until the stop.
        EXPECT_EQ(counted, flood);
    });
}

TEST(TcpEndpoints, EndpointInformationAndTheDebugWord)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        net_session session;
        endpoint_events events;
        protocol_config *config = make_config(kTCPStreamMode, "", 42200);
        endpoint *ep = nullptr;
        ASSERT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &events, &ep, 0), 0);
        ProtocolDisposeConfig(config);
        endpoint_info info;
        std::memset(&info, 0, sizeof info);
        // The caller states the room it has in `size`; one byte too few must be refused.
        info.size = sizeof info - 1;
        EXPECT_EQ(ProtocolGetEndpointInfo(ep, &info), kTCPInfoTooSmall);
        info.size = sizeof info;
        ASSERT_EQ(ProtocolGetEndpointInfo(ep, &info), 0);
        // Written as a number, not as sizeof, so that a change in the record's layout fails here.
        EXPECT_EQ(info.size, 84u);
        EXPECT_EQ(info.module_type, kTCPModuleType);
        EXPECT_EQ(info.maximum_packet_size, 1500u);
        EXPECT_EQ(info.unused, -1);
        EXPECT_EQ(info.flags, 7u);
        EXPECT_EQ(ProtocolEndpointPassThrough(ep, kNMDebugSelector, 5), 0);
        // Selector 3 is not one the module handles, and it answers with a code of its own instead
        // of ignoring the call.
        EXPECT_EQ(ProtocolEndpointPassThrough(ep, 3, 5), kTCPSelectorNotHandled);
        EXPECT_EQ(ProtocolIdle(ep), 0);
        EXPECT_EQ(ProtocolCloseEndpoint(ep, 0), 0);
    });
}

TEST(HostTexts, QuadsAndPortsAreReadWithoutLookups)
{
    // A result of 0 means the address was read from the numbers, 1 that the text is a name still
    // to be looked up, and kTCPHostNotResolved that it is refused.
    struct host_case {
        const char *text;
        int32 result;
        uint32 address;
        uint16 port;
    };
    const host_case cases[] = {
        {"10.1.2.3", 0, 0x0A010203, 3453},
        {"10.1.2.3:4000", 0, 0x0A010203, 4000},
        {"127.1", 0, 0x7F010000, 3453},
        {"255.255.255.255:65535", 0, 0xFFFFFFFF, 65535},
        {"300.0.0.1", kTCPHostNotResolved, 0, 0},
        {"1.2.3.4.5", kTCPHostNotResolved, 0, 0},
        {"1..2.3", kTCPHostNotResolved, 0, 0},
        {"1.2.3.", kTCPHostNotResolved, 0, 0},
        {"1.2.3.4:65536", kTCPHostNotResolved, 0, 0},
        {"1.2.3.4:", kTCPHostNotResolved, 0, 0},
        {"1.2.3.4:-1", kTCPHostNotResolved, 0, 0},
        {":4000", kTCPHostNotResolved, 0, 0},
        {"1.2.3.4x", kTCPHostNotResolved, 0, 0},
        {"", kTCPHostNotResolved, 0, 0},
        {"host.example:80", 1, 0, 80},
    };
    for (const host_case &c : cases) {
        uint32 address = 0;
        uint16 port = 0;
        char name[64] = "";
        EXPECT_EQ(parse_host_text(c.text, 3453, &address, &port, name, sizeof name), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(address, c.address) << c.text;
        }
        // Wider than the address check because a name has no address yet, while its port is
        // already read: "host.example:80" gives 80.
        if (c.result >= 0) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
    char name[64];
    uint32 address;
    uint16 port;
    // The default of 1 differs from the text's 80, and the name must come back without the colon
    // and port, ready for a lookup.
    ASSERT_EQ(parse_host_text("host.example:80", 1, &address, &port, name, sizeof name), 1);
    EXPECT_STREQ(name, "host.example");
}
