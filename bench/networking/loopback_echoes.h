// The plain-socket baselines of the networking benchmarks: the same bytes echoed over
// a blocking TCP stream and over UDP datagrams on the loopback, with a thread echoing
// them, as the net-module layer's and the transport's benchmarks measure theirs.
#pragma once

#include "cseries/cseries.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace loopback_echoes {

using namespace vask;

// Provides echo round trips over bare sockets, and the connected stream pair that the poll
// benchmark also uses. In both echoes the calling thread sends one message and waits for its
// return while a second thread sends back what it receives. Sockets and thread are set up before
// the timed loop and ended after it. The thread must be woken and joined before the descriptors it
// uses are closed.
inline sockaddr_in loopback_address(uint16 port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001);
    a.sin_port = htons(port);
    return a;
}


// A stream may hand over a message in pieces: 1024 bytes can come as 600 and then 424, so the loop
// asks for the remainder each time. On a closed connection or an error it returns early, leaving
// the rest of the buffer as it was and telling the caller nothing.
inline void read_exactly(int s, uint8 *buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(s, buffer + got, size - got, 0);
        if (n <= 0)
            return;
        got += size_t(n);
    }
}

// A plain connected pair of blocking stream sockets (no delay on small writes).
inline void connected_stream_pair(uint16 port, int *client, int *far)
{
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Lets a repeated run bind the same port while connections of the run before still linger in
    // TIME_WAIT.
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = loopback_address(port);
    bind(listening, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    listen(listening, 1);
    *client = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection from the listen queue, so this blocking call returns
    // before accept is called and one thread can make both ends.
    connect(*client, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    *far = accept(listening, nullptr, nullptr);
    setsockopt(*client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(*far, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    close(listening);
}

// The baseline: plain blocking sockets and a thread echoing them.
inline void raw_stream_echo(benchmark::State &state)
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
        // Waiting for the whole echo keeps one message in flight, so an iteration is one round
        // trip.
        read_exactly(client, back.data(), back.size());
    }
    state.SetItemsProcessed(state.iterations());
    // The shutdown makes the echo thread's recv return 0, which ends its loop; without it the join
    // would wait forever.
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(far);
}

inline void raw_datagram_echo(benchmark::State &state)
{
    const int far = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = loopback_address(45004);
    bind(far, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    // Connecting a datagram socket sends nothing; it fixes the peer, so send and recv need no
    // address.
    connect(client, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    std::atomic<bool> running{true};
    std::thread echo([far, &running] {
        uint8 buffer[4096];
        sockaddr_in from;
        while (running.load()) {
            // recvfrom overwrites the size with the sender's, so it is set again before each call.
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
        // A lost datagram costs at most 200 ms here instead of blocking the benchmark for good.
        if (poll(&p, 1, 200) == 1)
            recv(client, back.data(), back.size(), 0);
    }
    state.SetItemsProcessed(state.iterations());
    // The flag is cleared before the empty datagram goes out. That datagram wakes recvfrom with n
    // = 0, nothing is echoed, and the loop sees the flag and ends. In the other order the thread
    // could check the flag too early and block again.
    running = false;
    send(client, "", 0, 0);
    echo.join();
    close(client);
    close(far);
}

} // namespace loopback_echoes
