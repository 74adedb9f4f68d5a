// The net-module layer's cost over plain sockets on the loopback: 64- and 1024-byte
// messages echoed through TCP/IP endpoints (the far end echoing from its callback on
// the select thread) against a plain blocking TCP echo, datagrams against a plain UDP
// echo, and the delay from a byte's arrival to the endpoint's callback against a plain
// thread waiting in poll. Runs in a network namespace of its own where one can be made.
#include "networking/netmodule/net_modules.h"

#include "bench_ratios.h"
#include "networking/loopback_echoes.h"
#include "networking/own_network_namespace.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace vask;
using namespace loopback_echoes;

namespace {

// Measures echoes and wake-up delays through the endpoint layer, and pairs them with bare-socket
// figures. The work is split between the benchmark's thread, which sends and waits, and callbacks,
// which receive, echo and record. The two sides meet in client_side, under a mutex, or in
// wake_side, through an atomic flag. Modules are started before endpoints are opened, and the
// records the callbacks write to must outlive those endpoints.
constexpr tag bench_game = four_cc("VsK2");
using bench_clock = std::chrono::steady_clock;

// What the client end has been given back, for the main thread to wait on.
struct client_side {
    // Guards both counters, which the callback raises while the benchmark's thread compares them
    // with what it expects.
    std::mutex lock;
    std::condition_variable arrived;
    uint64 bytes = 0;
    uint64 datagrams = 0;
};

// size goes in as the buffer's capacity and is then used as the length to send back. A stream
// message that arrives in pieces is echoed in pieces, which does no harm because the client counts
// bytes, not messages.
void echo_callback(endpoint *ep, void *, int32 event, intptr_t, endpoint *)
{
    uint8 buffer[4096];
    uint32 size = sizeof buffer, flags = 0;
    if (event == kNMStreamData && ProtocolReceive(ep, buffer, &size, &flags) == 0)
        ProtocolSend(ep, buffer, size, kNMSendAllFlag);
    else if (event == kNMDatagramData && ProtocolReceivePacket(ep, buffer, &size, &flags) == 0)
        ProtocolSendPacket(ep, buffer, size, 0);
}

// Gives the accepted connection echo_callback as its own callback, so its data events go there and
// not to this listener. The context is null because echo_callback does not use one.
void listener_callback(endpoint *ep, void *, int32 event, intptr_t value, endpoint *)
{
    if (event == kNMConnectRequest)
        ProtocolAcceptConnection(ep, value, echo_callback, nullptr);
}

// Adds up what has come back and wakes the waiting thread. A 1024-byte echo may take two calls,
// say 600 and 424 bytes, and the total is still right; a datagram counts as one whatever its size.
void client_callback(endpoint *ep, void *context, int32 event, intptr_t, endpoint *)
{
    client_side *side = static_cast<client_side *>(context);
    uint8 buffer[4096];
    uint32 size = sizeof buffer, flags = 0;
    if (event == kNMStreamData && ProtocolReceive(ep, buffer, &size, &flags) == 0) {
        std::lock_guard<std::mutex> hold(side->lock);
        side->bytes += size;
        side->arrived.notify_all();
    } else if (event == kNMDatagramData && ProtocolReceivePacket(ep, buffer, &size, &flags) == 0) {
        std::lock_guard<std::mutex> hold(side->lock);
        ++side->datagrams;
        side->arrived.notify_all();
    }
}

// A mode-3 echo host and a client connected to it.
struct echo_pair {
    protocol_config *config = nullptr;
    endpoint *host = nullptr;
    endpoint *client = nullptr;
    client_side side;

    explicit echo_pair(uint16 port)
    {
        start_network_modules();
        ProtocolInitModule(kTCPModuleType);
        char text[256];
        std::snprintf(text, sizeof text, "type=%d\tversion=256\tgameID=%d\tgameName=Bench\tmode=3\tIPaddr=127.0.0.1\tIPport=%u",
                      int32(kTCPModuleType), int32(bench_game), unsigned(port));
        ProtocolCreateConfig(kTCPModuleType, bench_game, "Bench", 0, 0, text, &config);
        // The host is opened first so that it is already listening when the client, opened from
        // the same config with the connect flag, looks for it.
        ProtocolOpenEndpoint(config, listener_callback, nullptr, &host, 0);
        ProtocolOpenEndpoint(config, client_callback, &side, &client, kNMConnectFlag);
    }
    ~echo_pair()
    {
        // Teardown runs in reverse: client, host, module, and last the config both endpoints were
        // opened from. The member side is destroyed after this body, so it still exists while the
        // endpoints are being closed.
        ProtocolCloseEndpoint(client, 0);
        ProtocolCloseEndpoint(host, 0);
        ProtocolShutdownModule(kTCPModuleType);
        shutdown_network_modules();
        ProtocolDisposeConfig(config);
    }
    bool ready() const { return host && client; }
};

// One message out, and a wait until its echo is back (a lost datagram counts as back
// after a while: it is sent again by the next iteration).
void endpoint_echo(benchmark::State &state, uint16 port, bool datagram)
{
    echo_pair pair(port);
    if (!pair.ready()) {
        state.SkipWithError("no endpoints");
        return;
    }
    std::vector<uint8> message(size_t(state.range(0)), 0x5A);
    // A running total over the whole loop, never reset: after three 64-byte stream messages it is
    // 192, after three datagrams it is 3.
    uint64 expected = 0;
    for (auto _ : state) {
        const uint32 size = uint32(message.size());
        if (datagram)
            ProtocolSendPacket(pair.client, message.data(), size, 0);
        else
            ProtocolSend(pair.client, message.data(), size, kNMSendAllFlag);
        expected += datagram ? 1 : size;
        std::unique_lock<std::mutex> hold(pair.side.lock);
        uint64 &back = datagram ? pair.side.datagrams : pair.side.bytes;
        // The condition is tested under the lock before sleeping, so an echo that came back before
        // the wait began is not missed. After 200 ms without it the shared counter is moved up to
        // the total, so that one loss does not make all later waits time out too.
        if (!pair.side.arrived.wait_for(hold, std::chrono::milliseconds(200), [&] { return back >= expected; }))
            back = expected;
    }
    state.SetItemsProcessed(state.iterations());
}

void endpoint_stream_echo(benchmark::State &state) { endpoint_echo(state, 45001, false); }
void endpoint_datagram_echo(benchmark::State &state) { endpoint_echo(state, 45002, true); }

// From a byte's sending to the endpoint's callback on the select thread.
struct wake_side {
    // Set after the time is stored and read before it is used, so the thread that sees true also
    // sees the matching time in at.
    std::atomic<bool> woken{false};
    bench_clock::time_point at;
};

// The clock is read before the byte is received, which keeps the cost of ProtocolReceive out of
// the delay. The flag is set last, once the byte has been taken, because it lets the benchmark
// send the next one.
void wake_callback(endpoint *ep, void *context, int32 event, intptr_t, endpoint *)
{
    if (event != kNMStreamData)
        return;
    wake_side *side = static_cast<wake_side *>(context);
    side->at = bench_clock::now();
    uint8 byte;
    uint32 size = 1, flags = 0;
    ProtocolReceive(ep, &byte, &size, &flags);
    side->woken = true;
}

// Passes its own context on, which is how the benchmark's wake_side reaches wake_callback.
void wake_listener(endpoint *ep, void *context, int32 event, intptr_t value, endpoint *)
{
    if (event == kNMConnectRequest)
        ProtocolAcceptConnection(ep, value, wake_callback, context);
}

void select_thread_wake_delay(benchmark::State &state)
{
    start_network_modules();
    ProtocolInitModule(kTCPModuleType);
    wake_side side;
    char text[256];
    std::snprintf(text, sizeof text, "type=%d\tversion=256\tgameID=%d\tgameName=Bench\tmode=2\tIPaddr=\tIPport=45005",
                  int32(kTCPModuleType), int32(bench_game));
    protocol_config *config = nullptr;
    endpoint *host = nullptr;
    ProtocolCreateConfig(kTCPModuleType, bench_game, "Bench", 0, 0, text, &config);
    ProtocolOpenEndpoint(config, wake_listener, &side, &host, 0);
    // The sender is a bare socket, so the endpoint layer is measured on the receiving side alone.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback_address(45005);
    connect(client, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Leaves time for the connection to be accepted, so that the first timed byte does not include
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto _ : state) {
        // Cleared before the send; a flag left true from the last round would end the wait at once
        // and pair an old time with the new start.
        side.woken = false;
        const auto sent = bench_clock::now();
        send(client, "x", 1, MSG_NOSIGNAL);
        // Spinning spares this thread a wake-up of its own. The moment it notices the flag does
        // not matter, since the delay is taken up to the time stored in at.
        while (!side.woken.load())
            std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(side.at - sent).count());
    }
    close(client);
    ProtocolShutdownModule(kTCPModuleType);
    shutdown_network_modules();
    ProtocolDisposeConfig(config);
}

// The baseline: a plain thread waiting in poll on the far socket.
void poll_thread_wake_delay(benchmark::State &state)
{
    int client, far;
    connected_stream_pair(45006, &client, &far);
    wake_side side;
    std::thread waiter([far, &side] {
        for (;;) {
            // Waits without a time limit and reads the clock before recv, the same order as in
            // wake_callback, so the two delays are comparable.
            pollfd p{far, POLLIN, 0};
            poll(&p, 1, -1);
            side.at = bench_clock::now();
            uint8 byte;
            if (recv(far, &byte, 1, 0) <= 0)
                return;
            side.woken = true;
        }
    });
    for (auto _ : state) {
        side.woken = false;
        const auto sent = bench_clock::now();
        send(client, "x", 1, MSG_NOSIGNAL);
        while (!side.woken.load())
            std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(side.at - sent).count());
    }
    // Wakes the poll; recv then returns 0 and the thread leaves without setting the flag. The
    // sockets are closed after the join, when nothing uses them.
    shutdown(client, SHUT_RDWR);
    waiter.join();
    close(client);
    close(far);
}

} // namespace

// The argument is the message size read through state.range(0), and it becomes part of the name,
// as in "endpoint_stream_echo/64", by which main pairs the results.
BENCHMARK(endpoint_stream_echo)->Arg(64)->Arg(1024);
BENCHMARK(raw_stream_echo)->Arg(64)->Arg(1024);
BENCHMARK(endpoint_datagram_echo)->Arg(64)->Arg(1024);
BENCHMARK(raw_datagram_echo)->Arg(64)->Arg(1024);
// Reports the times given to SetIterationTime instead of the loop's own, and adds "/manual_time"
// to the name used in main.
BENCHMARK(select_thread_wake_delay)->UseManualTime();
BENCHMARK(poll_thread_wake_delay)->UseManualTime();

int main(int argc, char **argv)
{
    // Comes before the benchmarks open sockets, so that their fixed ports, 45001 to 45006, are
    // bound in the new namespace if there is one.
    enter_own_network_namespace_if_possible();
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"endpoint_stream_echo/64", "raw_stream_echo/64"},
                                           {"endpoint_stream_echo/1024", "raw_stream_echo/1024"},
                                           {"endpoint_datagram_echo/64", "raw_datagram_echo/64"},
                                           {"endpoint_datagram_echo/1024", "raw_datagram_echo/1024"},
                                           {"select_thread_wake_delay/manual_time", "poll_thread_wake_delay/manual_time"}});
}
