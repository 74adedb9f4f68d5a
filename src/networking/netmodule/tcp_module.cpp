// The TCP/IP module: its endpoints, their sockets and the one thread that waits on them
// all. The layer calls the slots from the main thread and from callbacks on the select
// thread; the thread calls the layer's notifier. docs/networking.md gives the locks.
#include "networking/netmodule/tcp_module.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/repeated_lines.h"
#include "networking/netmodule/lan_enumeration.h"
#include "networking/netmodule/tcp_config.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace vask {

namespace {

constexpr tag tcp_endpoint_tag = kTCPModuleType;
constexpr int listen_backlog = 4;
constexpr uint32 connection_poll_interval = 10;  // milliseconds between looks at a connecting endpoint
constexpr uint32 maximum_packet_size = 1500;

// watch_socket's masks: bit 1 read, bit 2 write, any other bit the exception set as
// well; bit 8 marks a listening socket, bit 16 a connecting one.
enum : uint32 { mask_read = 1, mask_write = 2, mask_listening = 8, mask_connecting = 16 };
constexpr uint32 listening_stream_mask = 9;
constexpr uint32 connecting_stream_mask = 19;
constexpr uint32 accepted_stream_mask = 55;
constexpr uint32 datagram_mask = 11;

enum : uint8 { interest_read = 1, interest_write = 2, interest_exception = 4 };

struct watched_socket {
    tcp_endpoint *ep;
    int descriptor;
    int16 index;
    bool connecting;  // until the first writability of a connecting or accepted socket
    bool listening;   // the listening stream socket and every datagram socket
    uint8 interest;   // none: the thread no longer polls it
};

// Shared by every thread; the table lock guards the entries, their count, the thread's
// current endpoint and the list of live endpoints. It is held only to copy, find, add
// and remove, never across poll, a socket call that may wait, or a callback.
struct select_table {
    std::mutex table_lock;
    std::condition_variable thread_left_endpoint;
    watched_socket *entries = nullptr;  // maximum_watched_sockets, made by tcp_initialize
    int32 count = 0;
    tcp_endpoint *current = nullptr;    // the endpoint the thread is serving
    tcp_endpoint *live = nullptr;
    std::atomic<bool> running{false};
    pthread_t thread;
    std::atomic<int> wake_read{-1};
    std::atomic<int> wake_write{-1};
};

select_table table;
thread_local bool on_select_thread = false;

uint32 milliseconds_since(uint32 start) { return machine_tick_count() - start; }

void notify(tcp_endpoint *ep, int32 event, intptr_t value, void *extra = nullptr)
{
    ep->notifier(ep, ep->cookie, event, value, extra);
}

void wake_select_thread()
{
    const int pipe_end = table.wake_write.load();
    if (pipe_end < 0)
        return;
    const uint32 token = 0;
    // A full pipe already wakes the thread.
    if (write(pipe_end, &token, sizeof token) != ssize_t(sizeof token) && errno != EAGAIN)
        std::perror("write");
}

uint8 interest_of_mask(uint32 mask)
{
    return uint8((mask & mask_read ? interest_read : 0) | (mask & mask_write ? interest_write : 0) |
                 (mask & ~(mask_read | mask_write) ? interest_exception : 0));
}

short poll_events(uint8 interest)
{
    return short((interest & interest_read ? POLLIN : 0) | (interest & interest_write ? POLLOUT : 0) |
                 (interest & interest_exception ? POLLPRI : 0));
}

void set_nonblocking(int descriptor, bool nonblocking, const char *label)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0)
        std::perror(label);
}

// Adds a socket (1 when the table is full or not made) or, with mask 0, removes it.
int32 watch_socket(int descriptor, tcp_endpoint *ep, int16 index, uint32 mask)
{
    int32 result = 0;
    if (mask) {
        std::lock_guard<std::mutex> hold(table.table_lock);
        if (!table.entries || table.count >= maximum_watched_sockets) {
            result = 1;
        } else {
            set_nonblocking(descriptor, true, "fcntl() for nonblocking");
            table.entries[table.count++] = {ep, descriptor, index, (mask & mask_connecting) != 0,
                                            (mask & mask_listening) != 0, interest_of_mask(mask)};
        }
    } else {
        wake_select_thread();
        std::lock_guard<std::mutex> hold(table.table_lock);
        for (int32 i = 0; i < table.count; ++i)
            if (table.entries[i].descriptor == descriptor) {
                std::memmove(&table.entries[i], &table.entries[i + 1], size_t(table.count - i - 1) * sizeof(watched_socket));
                --table.count;
                break;
            }
    }
    wake_select_thread();
    return result;
}

// Takes interest away from a watched socket (the thread stops polling it once it has none).
void drop_interest(int descriptor, uint8 interest)
{
    std::lock_guard<std::mutex> hold(table.table_lock);
    for (int32 i = 0; i < table.count; ++i)
        if (table.entries[i].descriptor == descriptor)
            table.entries[i].interest &= uint8(~interest);
}

// Gives a watched socket interest again (a queued send, a reader with room again) and
// wakes the thread so that its next poll has it.
void add_interest(int descriptor, uint8 interest)
{
    {
        std::lock_guard<std::mutex> hold(table.table_lock);
        for (int32 i = 0; i < table.count; ++i)
            if (table.entries[i].descriptor == descriptor)
                table.entries[i].interest |= interest;
    }
    wake_select_thread();
}

// Waits until the select thread is not serving the endpoint; after its sockets have left
// the table it never comes back to it. The thread itself never waits for itself.
void wait_until_thread_leaves(tcp_endpoint *ep)
{
    if (on_select_thread)
        return;
    std::unique_lock<std::mutex> hold(table.table_lock);
    table.thread_left_endpoint.wait(hold, [ep] { return table.current != ep; });
}

bool is_live_endpoint(const tcp_endpoint *ep)
{
    for (const tcp_endpoint *e = table.live; e; e = e->next)
        if (e == ep)
            return true;
    return false;
}

// The peer is gone in the middle of a send or receive: the socket leaves the table and
// the endpoint (its descriptor is closed with the endpoint, after the thread has let
// go of it), then the user hears kNMEndpointDied. Nothing of the endpoint is touched
// after that: its callback usually closes it.
void connection_broken(int descriptor, tcp_endpoint *ep)
{
    watch_socket(descriptor, ep, 0, 0);
    bool taken = false;
    {
        std::lock_guard<std::mutex> hold(ep->lock);
        for (int16 index = 0; index < 2; ++index)
            if (ep->sockets[index] == descriptor) {
                ep->sockets[index] = -1;
                ep->retired_sockets[index] = descriptor;
                taken = true;
            }
        if (taken)
            std::fprintf(stderr, "Connection broken on fd %d\n", descriptor);
    }
    // Two threads may meet the same broken socket; one tells the user.
    if (taken)
        notify(ep, kNMEndpointDied, 0);
}

int socket_of(tcp_endpoint *ep, int16 index)
{
    std::lock_guard<std::mutex> hold(ep->lock);
    return ep->sockets[index];
}

// The bytes the stream socket holds that its peer has not acknowledged.
uint32 unacknowledged_bytes(int descriptor)
{
    int count = 0;
    if (descriptor < 0 || ioctl(descriptor, TIOCOUTQ, &count) != 0 || count < 0)
        return 0;
    return uint32(count);
}

// Under the endpoint's lock: the peer's acknowledgements looked at. Their count growing,
// or nothing waiting at all, restarts the stall.
void note_acknowledgements(tcp_endpoint *ep, int descriptor)
{
    const uint32 unacknowledged = unacknowledged_bytes(descriptor);
    const uint64 acknowledged = ep->stream_written - min_of<uint64>(unacknowledged, ep->stream_written);
    if ((unacknowledged == 0 && ep->outgoing_used == 0) || acknowledged > ep->acknowledged)
        ep->acknowledged_progress = machine_tick_count();
    ep->acknowledged = max_of(ep->acknowledged, acknowledged);
}

void note_written(tcp_endpoint *ep, int16 index, ssize_t written)
{
    if (index == _stream_socket && written > 0)
        ep->stream_written += uint64(written);
}

// A stream send that never waits (kNMSendQueueFlag): sent at once as far as the socket
// takes it, the rest queued behind what is already queued, whole or not at all.
int32 queue_stream_send(tcp_endpoint *ep, const void *data, uint32 size)
{
    int descriptor;
    bool watch_writing = false;
    {
        std::lock_guard<std::mutex> hold(ep->lock);
        descriptor = ep->sockets[_stream_socket];
        if (descriptor < 0)
            return kTCPSocketFailed;
        if (!ep->outgoing) {
            ep->outgoing = static_cast<uint8 *>(allocate_memory(tcp_outgoing_queue_size));
            if (!ep->outgoing)
                return kTCPOutOfMemory;
        }
        if (size > tcp_outgoing_queue_size - ep->outgoing_used)
            return kTCPSendQueueFull;
        uint32 sent = 0;
        note_acknowledgements(ep, descriptor);
        if (ep->outgoing_used == 0) {
            const ssize_t n = send(descriptor, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            note_written(ep, _stream_socket, n);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return kTCPSocketFailed;
            sent = n > 0 ? uint32(n) : 0;
            if (sent < size) {
                ep->outgoing_progress = machine_tick_count();
                watch_writing = true;
            }
        }
        std::memcpy(ep->outgoing + ep->outgoing_used, static_cast<const uint8 *>(data) + sent, size - sent);
        ep->outgoing_used += size - sent;
    }
    if (watch_writing)
        add_interest(descriptor, interest_write);
    return int32(size);
}

// The select thread sends what the stream's queue holds as far as the socket takes it;
// true when the queue is empty. A peer gone empties it: its reading side tells the rest.
bool flush_outgoing(tcp_endpoint *ep, int descriptor)
{
    std::lock_guard<std::mutex> hold(ep->lock);
    if (ep->outgoing_used == 0 || ep->sockets[_stream_socket] != descriptor)
        return true;
    note_acknowledgements(ep, descriptor);
    const ssize_t n = send(descriptor, ep->outgoing, ep->outgoing_used, MSG_NOSIGNAL | MSG_DONTWAIT);
    note_written(ep, _stream_socket, n);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        ep->outgoing_used = 0;
        return true;
    }
    if (n > 0) {
        std::memmove(ep->outgoing, ep->outgoing + n, ep->outgoing_used - uint32(n));
        ep->outgoing_used -= uint32(n);
        ep->outgoing_progress = machine_tick_count();
    }
    return ep->outgoing_used == 0;
}

// Bytes sent, or an error. With "all" it waits for room in poll, up to the endpoint's
// time-out (a peer that stops reading would otherwise hold the sender for ever).
int32 socket_send(tcp_endpoint *ep, int16 index, const void *data, uint32 size, uint32 flags)
{
    if ((flags & kNMSendQueueFlag) && index == _stream_socket)
        return queue_stream_send(ep, data, size);
    const bool all = flags & kNMSendAllFlag;
    const uint32 start = machine_tick_count();
    uint32 total = 0;
    for (;;) {
        int descriptor;
        ssize_t sent;
        int error;
        {
            std::lock_guard<std::mutex> hold(ep->lock);
            descriptor = ep->sockets[index];
            if (descriptor < 0)
                return kTCPSocketFailed;
            if (index == _stream_socket)
                note_acknowledgements(ep, descriptor);
            sent = send(descriptor, static_cast<const uint8 *>(data) + total, size - total, MSG_NOSIGNAL | MSG_DONTWAIT);
            error = errno;
            note_written(ep, index, sent);
        }
        if (sent >= 0) {
            total += uint32(sent);
            if (all && total < size)
                continue;
            return int32(total);
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (!all)
                return int32(total);
            const uint32 waited = milliseconds_since(start);
            if (waited >= ep->timeout.load()) {
                ep->error = kTCPConnectionLost;
                return kTCPConnectionLost;
            }
            pollfd room{descriptor, POLLOUT, 0};
            poll(&room, 1, int(ep->timeout.load() - waited));
            continue;
        }
        if (error == EPIPE) {
            // The peer has gone, but what it sent before going may still wait here
            // unread (its last commands): the socket stays for its reading side, which
            // hears the rest and then the stream's end (kNMEndpointDied, once). Nothing
            // more is sent.
            return all ? kTCPSocketFailed : int32(total);
        }
        if (error == ENOTCONN || error == ECONNREFUSED)
            ep->error = kTCPConnectionLost;
        return kTCPSocketFailed;
    }
}

// 0 with size set to the bytes read, or an error.
int32 socket_receive(tcp_endpoint *ep, int16 index, void *buffer, uint32 *size, uint32 *flags, bool *died)
{
    *flags = 0;
    int descriptor;
    ssize_t received;
    int error;
    {
        std::lock_guard<std::mutex> hold(ep->lock);
        descriptor = ep->sockets[index];
        if (descriptor < 0)
            return kTCPNothingToRead;
        received = recv(descriptor, buffer, *size, MSG_DONTWAIT);
        error = errno;
    }
    if (received > 0) {
        *size = uint32(received);
        return kNMNoError;
    }
    if (received == 0 || error == EAGAIN || error == EWOULDBLOCK)
        return kTCPNothingToRead;
    if (error == EPIPE) {
        connection_broken(descriptor, ep);
        *died = true;
        return kTCPNothingToRead;
    }
    if (error == ENOTCONN || error == ECONNREFUSED) {
        ep->error = kTCPConnectionLost;
        return kTCPSocketFailed;
    }
    std::perror("recv");
    return kTCPSocketFailed;
}

// The datagram port exchange of mode 3: each end tells the other, over the new stream,
// the port of its datagram socket, 2 bytes big-endian.
int32 send_datagram_port(tcp_endpoint *ep)
{
    sockaddr_in local;
    socklen_t size = sizeof local;
    const int datagram = socket_of(ep, _datagram_socket);
    if (datagram < 0 || getsockname(datagram, reinterpret_cast<sockaddr *>(&local), &size) < 0)
        return kTCPSocketFailed;
    uint8 port[2];
    write_big_endian<uint16>(port, ntohs(local.sin_port));
    const int32 sent = socket_send(ep, _stream_socket, port, sizeof port, 0);
    return sent == int32(sizeof port) ? kNMNoError : (sent < 0 ? sent : kTCPSocketFailed);
}

enum port_exchange_result { _port_taken, _port_still_coming, _port_endpoint_died };

port_exchange_result receive_datagram_port(tcp_endpoint *ep, int stream)
{
    int available = 0;
    if (ioctl(stream, FIONREAD, &available) == 0 && available == 1)
        return _port_still_coming;
    ep->port_exchange_pending = false;
    uint8 port[2];
    uint32 size = sizeof port, flags = 0;
    bool died = false;
    const int32 result = socket_receive(ep, _stream_socket, port, &size, &flags, &died);
    if (died)
        return _port_endpoint_died;
    if (result != kNMNoError || size != sizeof port)
        return _port_taken;
    const int datagram = socket_of(ep, _datagram_socket);
    sockaddr_in peer;
    socklen_t peer_size = sizeof peer;
    if (datagram >= 0 && getpeername(datagram, reinterpret_cast<sockaddr *>(&peer), &peer_size) == 0) {
        peer.sin_port = htons(read_big_endian<uint16>(port));
        if (connect(datagram, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0)
            ep->ready |= 1u << _stream_socket;
    }
    return _port_taken;
}

// One ready socket of a pass. The entry is looked up again, and its readiness asked
// again, now: since the pass began it may have left the table, or its number may
// belong to a new socket.
void serve_socket(int descriptor)
{
    watched_socket entry;
    {
        std::lock_guard<std::mutex> hold(table.table_lock);
        int32 i = 0;
        while (i < table.count && table.entries[i].descriptor != descriptor)
            ++i;
        if (i == table.count || !table.entries[i].interest)
            return;
        entry = table.entries[i];
        table.current = entry.ep;
    }
    tcp_endpoint *ep = entry.ep;
    pollfd now{descriptor, poll_events(entry.interest), 0};
    poll(&now, 1, 0);
    const bool hung_up = now.revents & (POLLERR | POLLHUP);
    const bool readable = (entry.interest & interest_read) && ((now.revents & POLLIN) || hung_up);
    const bool writable = (entry.interest & interest_write) && ((now.revents & POLLOUT) || hung_up);
    const bool exception = (entry.interest & interest_exception) && (now.revents & POLLPRI);
    const uint32 socket_bit = 1u << entry.index;
    int32 event = 0;
    intptr_t value = 0;
    bool deliver = true;
    bool died = false;

    if (readable) {
        if (entry.index == _stream_socket && entry.listening) {
            event = kNMConnectRequest;
        } else if (entry.connecting) {
            // The peer's datagram port can come in the same pass as the connection's
            // completion: it is taken on the next pass, once this end has sent its own
            // port below. Taken now, it would make the endpoint ready, and the user's
            // first bytes could reach the stream before the port.
            deliver = false;
        } else if (entry.index == _stream_socket && ep->port_exchange_pending) {
            died = receive_datagram_port(ep, descriptor) == _port_endpoint_died;
            deliver = false;
        } else if (entry.index == _datagram_socket && internally_handled_datagram(ep, descriptor)) {
            deliver = false;
        } else {
            int available = 0;
            if (ioctl(descriptor, FIONREAD, &available) < 0)
                std::perror("ioctl(FIONREAD)");
            value = available;
            if (available > 0) {
                event = entry.index == _stream_socket ? kNMStreamData : kNMDatagramData;
            } else if (entry.index == _datagram_socket) {
                // An empty datagram (or a pending error of a connected one) carries
                // nothing; taking it keeps the socket from reading as ready.
                uint8 nothing;
                (void)recv(descriptor, &nothing, sizeof nothing, MSG_DONTWAIT);
            } else {
                // The stream is at its end: the user hears it once, and the thread stops
                // polling the socket, which would read as ready on every pass.
                int error = 0;
                socklen_t size = sizeof error;
                if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
                    std::perror("getsockopt");
                event = kNMEndpointDied;
                drop_interest(descriptor, interest_read | interest_write | interest_exception);
            }
        }
    }
    if (writable && !died) {
        if (ep->error.load()) {
            // A failed endpoint's writability says nothing more; polling for it would spin.
            drop_interest(descriptor, interest_write);
        } else if (entry.connecting) {
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
                std::perror("getsockopt");
            if (error == 0) {
                {
                    std::lock_guard<std::mutex> hold(table.table_lock);
                    for (int32 i = 0; i < table.count; ++i)
                        if (table.entries[i].descriptor == descriptor)
                            table.entries[i].connecting = false;
                }
                if (ep->mode == (kTCPDatagramMode | kTCPStreamMode) && ep->connecting_side && !entry.listening) {
                    if (send_datagram_port(ep) != kNMNoError)
                        std::fprintf(stderr, "Unable to send datagram socket!\n");
                } else {
                    ep->ready |= socket_bit;
                }
            } else {
                // The connection was refused or failed: the open waiting for it ends now
                // with -4994 rather than at its time-out, and the thread stops polling
                // the failed socket, which would read as ready on every pass.
                std::fprintf(stderr, "Reported error code for connection: %d\n", error);
                ep->error = kTCPConnectionLost;
                drop_interest(descriptor, interest_read | interest_write | interest_exception);
            }
        } else {
            // A stream still waiting for its peer's datagram port is made ready by the
            // port, not by its writability: an open that returned earlier would send its
            // first datagrams to the listener.
            if (!(entry.index == _stream_socket && ep->port_exchange_pending.load()))
                ep->ready |= socket_bit;
            // Queued sends keep the thread watching until the socket took them all. The
            // stream's end, read in the same pass, is told rather than the flow: it is
            // told once only.
            if (entry.index != _stream_socket || flush_outgoing(ep, descriptor)) {
                if (event != kNMEndpointDied)
                    event = kNMFlowClear;
                drop_interest(descriptor, interest_write);
            }
        }
    }
    if (exception && !died) {
        // Urgent data stays pending until read: told once, or a peer could keep the
        // thread spinning.
        std::fprintf(stderr, "Select_Thread: exception on %d, endpoint=%p\n", descriptor, static_cast<void *>(ep));
        drop_interest(descriptor, interest_exception);
        deliver = false;
    }
    if (event && deliver && !died)
        notify(ep, event, value);
    std::lock_guard<std::mutex> hold(table.table_lock);
    table.current = nullptr;
    table.thread_left_endpoint.notify_all();
}

void *select_thread(void *)
{
    on_select_thread = true;
    signal(SIGPIPE, SIG_IGN);
    pollfd descriptors[maximum_watched_sockets + 1];
    while (table.running.load()) {
        int32 n = 0;
        {
            std::lock_guard<std::mutex> hold(table.table_lock);
            descriptors[n++] = {table.wake_read.load(), POLLIN, 0};
            for (int32 i = 0; i < table.count; ++i) {
                const watched_socket &e = table.entries[i];
                descriptors[n++] = {e.interest ? e.descriptor : -1, poll_events(e.interest), 0};
            }
        }
        // Counted log lines (the accepted connections of a flood) are written when due,
        // whether or not anything else wakes the thread.
        if (poll(descriptors, nfds_t(n), int(write_repeated_line_counts(false))) < 0)
            continue;
        for (int32 i = 0; i < n && table.running.load(); ++i) {
            if (!descriptors[i].revents)
                continue;
            if (i == 0) {
                uint32 tokens[16];
                while (read(descriptors[0].fd, tokens, sizeof tokens) > 0) {
                }
                continue;
            }
            serve_socket(descriptors[i].fd);
        }
    }
    return nullptr;
}

// ---- Endpoints ----

int32 tcp_close_endpoint(void *handle, int32 orderly);

int32 create_socket(tcp_endpoint *ep, int16 index, uint32 host, uint16 port, bool connecting, uint16 local_port)
{
    const int descriptor = socket(AF_INET, index == _stream_socket ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (descriptor < 0)
        return kTCPSocketCreateFailed;
    {
        std::lock_guard<std::mutex> hold(ep->lock);
        ep->sockets[index] = descriptor;
    }
    const sockaddr_in local = connecting ? ipv4_address(INADDR_ANY, local_port) : ipv4_address(host, port);
    if (!(connecting && local_port == 0)) {
        const int on = 1;
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (bind(descriptor, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0)
        return kTCPSocketCreateFailed;
    sockaddr_in bound;
    socklen_t size = sizeof bound;
    if (getsockname(descriptor, reinterpret_cast<sockaddr *>(&bound), &size) == 0) {
        std::lock_guard<std::mutex> hold(ep->lock);
        ep->local_address = ntohl(bound.sin_addr.s_addr);
        ep->local_port = ntohs(bound.sin_port);
    }
    if (connecting) {
        set_nonblocking(descriptor, true, "fcntl() for nonblocking");
        const sockaddr_in remote = ipv4_address(host, port);
        const uint32 start = machine_tick_count();
        while (connect(descriptor, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) < 0 &&
               errno != EINPROGRESS) {
            if (errno != EADDRNOTAVAIL) {
                std::fprintf(stderr, "error in connect: %d, %s\n", errno, std::strerror(errno));
                return kTCPSocketCreateFailed;
            }
            // No local address yet (an interface coming up): tried once a second, for
            // as long as the endpoint's time-out.
            const uint32 waited = milliseconds_since(start);
            if (waited >= ep->timeout.load())
                return kTCPSocketCreateFailed;
            std::fputs(".", stderr);
            std::this_thread::sleep_for(std::chrono::milliseconds(min_of<uint32>(1000, ep->timeout.load() - waited)));
        }
    } else if (index == _stream_socket && listen(descriptor, listen_backlog) < 0) {
        return kTCPSocketFailed;
    }
    const uint32 mask = index == _datagram_socket ? datagram_mask : (connecting ? connecting_stream_mask : listening_stream_mask);
    return watch_socket(descriptor, ep, index, mask) ? kTCPSocketFailed : kNMNoError;
}

int32 new_tcp_endpoint(uint32 host, uint16 port, net_module_notifier notifier, endpoint *cookie, tcp_endpoint **handle,
                       bool connecting, bool create_sockets, uint32 mode, uint32 version, tag game_id)
{
    *handle = nullptr;
    void *memory = allocate_memory(sizeof(tcp_endpoint));
    if (!memory)
        return kTCPOutOfMemory;
    tcp_endpoint *ep = new (memory) tcp_endpoint();
    ep->tag_code = tcp_endpoint_tag;
    ep->version = version;
    ep->game_id = game_id;
    ep->timeout = default_tcp_timeout;
    ep->mode = mode;
    ep->notifier = notifier;
    ep->cookie = cookie;
    ep->port_exchange_pending = mode == (kTCPDatagramMode | kTCPStreamMode);
    ep->connecting_side = connecting;
    for (int16 index = 0; index < 2; ++index)
        ep->sockets[index] = ep->retired_sockets[index] = -1;
    {
        std::lock_guard<std::mutex> hold(table.table_lock);
        ep->next = table.live;
        table.live = ep;
    }
    *handle = ep;
    int32 result = kNMNoError;
    if (create_sockets) {
        uint16 local_port = 0;
        for (int16 index = 0; index < 2 && result == kNMNoError; ++index) {
            if (!(mode & (1u << index)))
                continue;
            result = create_socket(ep, index, host, port, connecting, local_port);
            sockaddr_in bound;
            socklen_t size = sizeof bound;
            if (result == kNMNoError) {
                if (getsockname(socket_of(ep, index), reinterpret_cast<sockaddr *>(&bound), &size) < 0) {
                    std::fprintf(stderr, "Error in getsockname\n");
                    result = kTCPSocketFailed;
                } else {
                    local_port = ntohs(bound.sin_port);
                }
            }
        }
    }
    if (result != kNMNoError) {
        tcp_close_endpoint(ep, 0);
        *handle = nullptr;
        return result;
    }
    ep->open = true;
    return kNMNoError;
}

int32 wait_for_connection(tcp_endpoint *ep)
{
    const uint32 start = machine_tick_count();
    if (!ep->connecting_side && (ep->mode & kTCPStreamMode))
        ep->ready |= 1u << _stream_socket;
    for (;;) {
        if ((ep->ready.load() & ep->mode) == ep->mode)
            return kNMNoError;
        if (ep->error.load() || milliseconds_since(start) >= ep->timeout.load())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(connection_poll_interval));
    }
    ep->error = kTCPConnectionLost;
    ep->open = false;  // no kNMCloseComplete for an endpoint that never opened
    tcp_close_endpoint(ep, 0);
    return kTCPConnectionLost;
}

// ---- The slots ----

int32 tcp_get_info(void *, endpoint_info *info)
{
    if (info->size < sizeof(endpoint_info))
        return kTCPInfoTooSmall;
    info->size = sizeof(endpoint_info);
    info->module_type = kTCPModuleType;
    info->maximum_packet_size = maximum_packet_size;
    info->unused = -1;
    info->flags = 7;
    return kNMNoError;
}

int32 tcp_open_endpoint(void *record, net_module_notifier notifier, endpoint *cookie, void **handle, bool connecting)
{
    tcp_config *config = static_cast<tcp_config *>(record);
    *handle = nullptr;
    if (connecting && config->ip_address[0]) {
        uint32 address;
        uint16 port;
        if (lookup_host(config->ip_address, config->port, &address, &port) != kNMNoError)
            return kTCPHostNotResolved;
        config->address = address;
        config->port = port;
    }
    tcp_endpoint *ep;
    const bool wait = !connecting || !(config->mode & kTCPOpenWithoutWaitMode);
    const int32 result = new_tcp_endpoint(config->address, config->port, notifier, cookie, &ep, connecting, true,
                                          config->mode & ~kTCPOpenWithoutWaitMode, config->version, config->game_id);
    if (result != kNMNoError)
        return result;
    {
        std::lock_guard<std::mutex> hold(ep->lock);
        std::memcpy(ep->name, config->game_name, sizeof ep->name);
    }
    *handle = ep;
    if (!wait)
        return kNMNoError;
    const int32 waited = wait_for_connection(ep);
    if (waited != kNMNoError)
        *handle = nullptr;
    return waited;
}

int32 tcp_close_endpoint(void *handle, int32 orderly)
{
    tcp_endpoint *ep = static_cast<tcp_endpoint *>(handle);
    if (!ep)
        return kNMNoError;
    {
        // A second close of the same record does nothing.
        std::lock_guard<std::mutex> hold(table.table_lock);
        if (!is_live_endpoint(ep) || ep->closing)
            return kNMNoError;
        ep->closing = true;
        for (int32 i = 0; i < table.count;)
            if (table.entries[i].ep == ep) {
                std::memmove(&table.entries[i], &table.entries[i + 1], size_t(table.count - i - 1) * sizeof(watched_socket));
                --table.count;
            } else {
                ++i;
            }
    }
    wake_select_thread();
    wait_until_thread_leaves(ep);
    for (int16 index = 0; index < 2; ++index) {
        int descriptor, retired;
        {
            std::lock_guard<std::mutex> hold(ep->lock);
            descriptor = ep->sockets[index];
            retired = ep->retired_sockets[index];
            ep->sockets[index] = ep->retired_sockets[index] = -1;
        }
        if (descriptor >= 0) {
            // An abortive close resets the stream: no shutdown first, whose end-of-stream
            // the peer would read before the reset.
            if (index == _stream_socket && !orderly) {
                const linger reset{1, 0};
                setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            } else {
                shutdown(descriptor, SHUT_RDWR);
            }
            if (close(descriptor) < 0)
                std::perror("close");
        }
        if (retired >= 0)
            close(retired);
    }
    if (ep->open.exchange(false)) {
        notify(ep, kNMCloseComplete, 0);
        free_endpoint(ep->cookie);
    }
    {
        std::lock_guard<std::mutex> hold(table.table_lock);
        for (tcp_endpoint **link = &table.live; *link; link = &(*link)->next)
            if (*link == ep) {
                *link = ep->next;
                break;
            }
    }
    free_memory(ep->outgoing);
    ep->~tcp_endpoint();
    free_memory(ep);
    return kNMNoError;
}

int32 tcp_NMAcceptConnection(void *listener_handle, intptr_t, net_module_notifier notifier, endpoint *new_endpoint)
{
    tcp_endpoint *listener = static_cast<tcp_endpoint *>(listener_handle);
    tcp_endpoint *ep = nullptr;
    int32 result = new_tcp_endpoint(0, 0, notifier, new_endpoint, &ep, false, false, listener->mode,
                                    listener->version, listener->game_id);
    if (result == kNMNoError) {
        ep->open = false;  // until the accept has succeeded
        const int listening = socket_of(listener, _stream_socket);
        sockaddr_in peer;
        socklen_t peer_size = sizeof peer;
        int descriptor;
        {
            std::lock_guard<std::mutex> hold(listener->lock);
            descriptor = accept4(listening, reinterpret_cast<sockaddr *>(&peer), &peer_size, SOCK_NONBLOCK);
        }
        if (descriptor < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pending{listening, POLLIN, 0};
            poll(&pending, 1, int(listener->timeout.load()));
            peer_size = sizeof peer;
            std::lock_guard<std::mutex> hold(listener->lock);
            descriptor = accept4(listening, reinterpret_cast<sockaddr *>(&peer), &peer_size, SOCK_NONBLOCK);
        }
        if (descriptor < 0) {
            std::perror("accept in tcp_NMAcceptConnection");
            result = kTCPSocketFailed;
        } else {
            const uint32 from = ntohl(peer.sin_addr.s_addr);
            // A peer that connects again and again (a hundred times a second) would fill
            // the log: its repeats are counted, one line per address every few seconds.
            char address[16];
            std::snprintf(address, sizeof address, "%d.%d.%d.%d", int(from >> 24), int(from >> 16 & 255),
                          int(from >> 8 & 255), int(from & 255));
            log_repeated_line("Connection accepted from", address, "Connection accepted from %s.", address);
            {
                std::lock_guard<std::mutex> hold(ep->lock);
                ep->sockets[_stream_socket] = descriptor;
            }
            if (listener->mode & kTCPDatagramMode)
                result = create_socket(ep, _datagram_socket, from, ntohs(peer.sin_port), true, 0);
            if (result == kNMNoError && watch_socket(descriptor, ep, _stream_socket, accepted_stream_mask))
                result = kTCPSocketFailed;
            if (result == kNMNoError) {
                std::scoped_lock hold(listener->lock, ep->lock);
                ep->local_address = listener->local_address;
                ep->local_port = listener->local_port;
                std::memcpy(ep->name, listener->name, sizeof ep->name);
            }
            ep->debug_word = listener->debug_word.load();
            if (result == kNMNoError && listener->mode == (kTCPDatagramMode | kTCPStreamMode))
                send_datagram_port(ep);
        }
        if (result != kNMNoError) {
            tcp_close_endpoint(ep, 0);
            ep = nullptr;
        } else {
            ep->open = true;
        }
    }
    notifier(ep, new_endpoint, kNMAcceptComplete, result, listener);
    notifier(listener, listener->cookie, kNMHandoffComplete, result, ep);
    return result;
}

int32 tcp_NMRejectConnection(void *listener_handle, intptr_t)
{
    tcp_endpoint *listener = static_cast<tcp_endpoint *>(listener_handle);
    int descriptor;
    {
        std::lock_guard<std::mutex> hold(listener->lock);
        descriptor = accept4(listener->sockets[_stream_socket], nullptr, nullptr, 0);
    }
    // Nothing was waiting: nothing was rejected.
    if (descriptor < 0)
        return kTCPNothingToRead;
    // Closed with a zero linger and no shutdown, the connection is reset: the peer's
    // first read reports the reset, not an end of stream.
    set_nonblocking(descriptor, false, "fcntl() for blocking");
    const linger reset{1, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    return close(descriptor) == 0 ? kNMNoError : kTCPSocketFailed;
}

int32 tcp_is_alive(void *handle) { return static_cast<tcp_endpoint *>(handle)->open.load() ? 1 : 0; }

int32 tcp_set_timeout(void *handle, uint32 milliseconds)
{
    static_cast<tcp_endpoint *>(handle)->timeout = milliseconds;
    return kNMNoError;
}

int32 tcp_idle(void *) { return kNMNoError; }

int32 tcp_pass_through(void *handle, uint32 selector, intptr_t value)
{
    if (!handle)
        return kTCPSelectorNotHandled;
    tcp_endpoint *ep = static_cast<tcp_endpoint *>(handle);
    if (selector == kNMDebugSelector) {
        ep->debug_word = uint32(value);
        return kNMNoError;
    }
    if (selector == kTCPQueuedSendSelector && value) {
        tcp_queued_send *out = reinterpret_cast<tcp_queued_send *>(value);
        std::lock_guard<std::mutex> hold(ep->lock);
        const int descriptor = ep->sockets[_stream_socket];
        note_acknowledgements(ep, descriptor);
        out->bytes = ep->outgoing_used;
        out->unacknowledged = unacknowledged_bytes(descriptor);
        out->acknowledged = uint32(ep->acknowledged);
        // Counted from the first byte the peer did not take, not from when the socket's
        // buffer filled: a peer that stops reading is found within the limit however
        // much the socket would still hold.
        out->stalled_milliseconds =
            out->bytes || out->unacknowledged ? milliseconds_since(ep->acknowledged_progress) : 0;
        return kNMNoError;
    }
    if (selector == kTCPHoldReadingSelector) {
        const int descriptor = socket_of(ep, _stream_socket);
        if (descriptor < 0)
            return kTCPSocketFailed;
        // Only a hold given back resumes: a stream at its end stays unwatched.
        if (value) {
            ep->reading_held = true;
            drop_interest(descriptor, interest_read);
        } else if (ep->reading_held.exchange(false)) {
            add_interest(descriptor, interest_read);
        }
        return kNMNoError;
    }
    if (selector == kTCPConnectStateSelector) {
        if ((ep->ready.load() & ep->mode) == ep->mode)
            return kNMNoError;
        return ep->error.load() ? kTCPConnectionLost : kTCPStillConnecting;
    }
    if (selector == kTCPPeerAddressSelector && value) {
        sockaddr_in peer;
        socklen_t size = sizeof peer;
        std::lock_guard<std::mutex> hold(ep->lock);
        const int descriptor = ep->sockets[_stream_socket];
        if (descriptor < 0 || getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &size) < 0)
            return kTCPSocketFailed;
        tcp_peer_address *out = reinterpret_cast<tcp_peer_address *>(value);
        out->address = ntohl(peer.sin_addr.s_addr);
        out->port = ntohs(peer.sin_port);
        return kNMNoError;
    }
    return kTCPSelectorNotHandled;
}

int32 tcp_initialize()
{
    if (table.running.load())
        return kNMNoError;
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC) < 0) {
        std::perror("pipe");
        return kTCPSocketFailed;
    }
    watched_socket *entries =
        static_cast<watched_socket *>(allocate_memory(maximum_watched_sockets * sizeof(watched_socket)));
    if (!entries) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return kTCPOutOfMemory;
    }
    {
        std::lock_guard<std::mutex> hold(table.table_lock);
        table.entries = entries;
        table.count = 0;
    }
    table.wake_read = pipe_ends[0];
    table.wake_write = pipe_ends[1];
    table.running = true;
    if (pthread_create(&table.thread, nullptr, select_thread, nullptr) != 0) {
        std::perror("pthread_create");
        table.running = false;
    }
    return kNMNoError;
}

int32 tcp_shutdown()
{
    if (!table.running.exchange(false))
        return kNMNoError;
    wake_select_thread();
    pthread_join(table.thread, nullptr);
    close(table.wake_read.exchange(-1));
    close(table.wake_write.exchange(-1));
    watched_socket *entries;
    {
        // Endpoints still open keep their sockets; their close finds nothing to unwatch.
        std::lock_guard<std::mutex> hold(table.table_lock);
        entries = table.entries;
        table.entries = nullptr;
        table.count = 0;
    }
    free_memory(entries);
    write_repeated_line_counts(true);
    return kNMNoError;
}

int32 tcp_send(void *handle, const void *data, uint32 size, uint32 flags)
{
    return socket_send(static_cast<tcp_endpoint *>(handle), _stream_socket, data, size, flags);
}

int32 tcp_receive(void *handle, void *buffer, uint32 *size, uint32 *flags)
{
    bool died = false;
    return socket_receive(static_cast<tcp_endpoint *>(handle), _stream_socket, buffer, size, flags, &died);
}

int32 tcp_send_packet(void *handle, const void *data, uint32 size, uint32 flags)
{
    return socket_send(static_cast<tcp_endpoint *>(handle), _datagram_socket, data, size, flags);
}

int32 tcp_receive_packet(void *handle, void *buffer, uint32 *size, uint32 *flags)
{
    bool died = false;
    return socket_receive(static_cast<tcp_endpoint *>(handle), _datagram_socket, buffer, size, flags, &died);
}

bool all_digits(const char *text, int32 length)
{
    for (int32 i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

} // namespace

int32 parse_host_text(const char *text, uint16 default_port, uint32 *address, uint16 *port, char *name,
                      int32 name_size)
{
    if (!text)
        return kTCPHostNotResolved;
    const char *colon = std::strchr(text, ':');
    const int32 host_length = int32(colon ? colon - text : std::strlen(text));
    *port = default_port;
    if (colon) {
        // A port is 1 to 5 digits, at most 65535.
        const char *digits = colon + 1;
        const int32 length = int32(std::strlen(digits));
        if (length < 1 || length > 5 || !all_digits(digits, length))
            return kTCPHostNotResolved;
        const int32 value = std::atoi(digits);
        if (value > 65535)
            return kTCPHostNotResolved;
        *port = uint16(value);
    }
    if (host_length == 0)
        return kTCPHostNotResolved;
    if (text[0] >= '0' && text[0] <= '9') {
        // A dotted quad of at most four parts, each 0 to 255; parts left out are 0.
        uint8 parts[4] = {0, 0, 0, 0};
        int32 part = 0, value = 0, digits = 0;
        for (int32 i = 0; i <= host_length; ++i) {
            const char c = i < host_length ? text[i] : '.';
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                if (value > 255)
                    return kTCPHostNotResolved;
                ++digits;
            } else if (c == '.') {
                if (digits == 0 || part == 4)
                    return kTCPHostNotResolved;
                parts[part++] = uint8(value);
                value = digits = 0;
            } else {
                return kTCPHostNotResolved;
            }
        }
        *address = uint32(parts[0]) << 24 | uint32(parts[1]) << 16 | uint32(parts[2]) << 8 | parts[3];
        return 0;
    }
    if (host_length >= name_size)
        return kTCPHostNotResolved;
    std::memcpy(name, text, size_t(host_length));
    name[host_length] = 0;
    return 1;
}

int32 lookup_host(const char *text, uint16 default_port, uint32 *address, uint16 *port)
{
    char name[tcp_ip_address_size];
    const int32 parsed = parse_host_text(text, default_port, address, port, name, sizeof name);
    if (parsed != 1)
        return parsed;
    // The host database's reentrant lookup: the select thread and the main thread may
    // both resolve.
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
        debug_print("get_host_by_name returned NULL!");
        return kTCPHostNotResolved;
    }
    *address = ntohl(reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return kNMNoError;
}

sockaddr_in ipv4_address(uint32 address, uint16 port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

net_module_procedures tcp_module_procedures()
{
    net_module_procedures p = no_net_module_procedures();
    p.get_info = tcp_get_info;
    p.open = tcp_open_endpoint;
    p.close = tcp_close_endpoint;
    p.accept = tcp_NMAcceptConnection;
    p.reject = tcp_NMRejectConnection;
    p.is_alive = tcp_is_alive;
    p.set_timeout = tcp_set_timeout;
    p.create_config = tcp_create_config;
    p.get_config_string_length = tcp_get_config_string_length;
    p.get_config_string = tcp_get_config_string;
    p.dispose_config = tcp_dispose_config;
    p.idle = tcp_idle;
    p.pass_through = tcp_pass_through;
    p.initialize = tcp_initialize;
    p.shutdown = tcp_shutdown;
    p.send_packet = tcp_send_packet;
    p.receive_packet = tcp_receive_packet;
    p.send = tcp_send;
    p.receive = tcp_receive;
    p.select_enumerated_game = tcp_select_enumerated_game;
    p.start_enumeration = tcp_start_enumeration;
    p.idle_enumeration = tcp_idle_enumeration;
    p.end_enumeration = tcp_end_enumeration;
    p.stop_advertising = tcp_stop_advertising;
    p.start_advertising = tcp_start_advertising;
    return p;
}

} // namespace vask
