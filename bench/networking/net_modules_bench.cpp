// The net-module layer's cost over plain sockets on the loopback: 64- and 1024-byte
// messages echoed through TCP/IP endpoints (the far end echoing from its callback on
// the select thread) against a plain blocking TCP echo, datagrams against a plain UDP
// echo, and the delay from a byte's arrival to the endpoint's callback against a plain
// thread waiting in poll. Runs in a network namespace of its own where one can be made.
#include "networking/netmodule/net_modules.h"

#include "bench_ratios.h"
#include "networking/netmodule/network_namespace.h"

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

namespace {

constexpr tag bench_game = four_cc("VsK2");
using bench_clock = std::chrono::steady_clock;

sockaddr_in loopback_address(uint16 port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001);
    a.sin_port = htons(port);
    return a;
}

// What the client end has been given back, for the main thread to wait on.
struct client_side {
    std::mutex lock;
    std::condition_variable arrived;
    uint64 bytes = 0;
    uint64 datagrams = 0;
};

void echo_callback(endpoint *ep, void *, int32 event, intptr_t, endpoint *)
{
    uint8 buffer[4096];
    uint32 size = sizeof buffer, flags = 0;
    if (event == kNMStreamData && ProtocolReceive(ep, buffer, &size, &flags) == 0)
        ProtocolSend(ep, buffer, size, kNMSendAllFlag);
    else if (event == kNMDatagramData && ProtocolReceivePacket(ep, buffer, &size, &flags) == 0)
        ProtocolSendPacket(ep, buffer, size, 0);
}

void listener_callback(endpoint *ep, void *, int32 event, intptr_t value, endpoint *)
{
    if (event == kNMConnectRequest)
        ProtocolAcceptConnection(ep, value, echo_callback, nullptr);
}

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
        ProtocolOpenEndpoint(config, listener_callback, nullptr, &host, 0);
        ProtocolOpenEndpoint(config, client_callback, &side, &client, kNMConnectFlag);
    }
    ~echo_pair()
    {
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
        if (!pair.side.arrived.wait_for(hold, std::chrono::milliseconds(200), [&] { return back >= expected; }))
            back = expected;
    }
    state.SetItemsProcessed(state.iterations());
}

void endpoint_stream_echo(benchmark::State &state) { endpoint_echo(state, 45001, false); }
void endpoint_datagram_echo(benchmark::State &state) { endpoint_echo(state, 45002, true); }

// A plain connected pair of blocking stream sockets (no delay on small writes).
void connected_stream_pair(uint16 port, int *client, int *far)
{
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = loopback_address(port);
    bind(listening, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    listen(listening, 1);
    *client = socket(AF_INET, SOCK_STREAM, 0);
    connect(*client, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    *far = accept(listening, nullptr, nullptr);
    setsockopt(*client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(*far, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    close(listening);
}

void read_exactly(int s, uint8 *buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(s, buffer + got, size - got, 0);
        if (n <= 0)
            return;
        got += size_t(n);
    }
}

// The baseline: plain blocking sockets and a thread echoing them.
void raw_stream_echo(benchmark::State &state)
{
    int client, far;
    connected_stream_pair(45003, &client, &far);
    std::thread echo([far] {
        uint8 buffer[4096];
        ssize_t n;
        while ((n = recv(far, buffer, sizeof buffer, 0)) > 0)
            send(far, buffer, size_t(n), MSG_NOSIGNAL);
    });
    std::vector<uint8> message(size_t(state.range(0)), 0x5A), back(message.size());
    for (auto _ : state) {
        send(client, message.data(), message.size(), MSG_NOSIGNAL);
        read_exactly(client, back.data(), back.size());
    }
    state.SetItemsProcessed(state.iterations());
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(far);
}

void raw_datagram_echo(benchmark::State &state)
{
    const int far = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = loopback_address(45004);
    bind(far, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    connect(client, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    std::atomic<bool> running{true};
    std::thread echo([far, &running] {
        uint8 buffer[4096];
        sockaddr_in from;
        while (running.load()) {
            socklen_t from_size = sizeof from;
            const ssize_t n = recvfrom(far, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &from_size);
            if (n > 0)
                sendto(far, buffer, size_t(n), 0, reinterpret_cast<const sockaddr *>(&from), from_size);
        }
    });
    std::vector<uint8> message(size_t(state.range(0)), 0x5A), back(4096);
    for (auto _ : state) {
        send(client, message.data(), message.size(), 0);
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 200) == 1)
            recv(client, back.data(), back.size(), 0);
    }
    state.SetItemsProcessed(state.iterations());
    running = false;
    send(client, "", 0, 0);
    echo.join();
    close(client);
    close(far);
}

// From a byte's sending to the endpoint's callback on the select thread.
struct wake_side {
    std::atomic<bool> woken{false};
    bench_clock::time_point at;
};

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
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback_address(45005);
    connect(client, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto _ : state) {
        side.woken = false;
        const auto sent = bench_clock::now();
        send(client, "x", 1, MSG_NOSIGNAL);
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
    shutdown(client, SHUT_RDWR);
    waiter.join();
    close(client);
    close(far);
}

} // namespace

BENCHMARK(endpoint_stream_echo)->Arg(64)->Arg(1024);
BENCHMARK(raw_stream_echo)->Arg(64)->Arg(1024);
BENCHMARK(endpoint_datagram_echo)->Arg(64)->Arg(1024);
BENCHMARK(raw_datagram_echo)->Arg(64)->Arg(1024);
BENCHMARK(select_thread_wake_delay)->UseManualTime();
BENCHMARK(poll_thread_wake_delay)->UseManualTime();

int main(int argc, char **argv)
{
    // Inside a namespace of its own, nothing it sends can leave the machine.
    if (network_test::enter_new_network_namespace().empty() && network_test::bring_interface_up("lo"))
        std::printf("(in a network namespace of its own)\n");
    else
        std::printf("(on the machine's loopback: no network namespace could be made)\n");
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"endpoint_stream_echo/64", "raw_stream_echo/64"},
                                           {"endpoint_stream_echo/1024", "raw_stream_echo/1024"},
                                           {"endpoint_datagram_echo/64", "raw_datagram_echo/64"},
                                           {"endpoint_datagram_echo/1024", "raw_datagram_echo/1024"},
                                           {"select_thread_wake_delay/manual_time", "poll_thread_wake_delay/manual_time"}});
}
