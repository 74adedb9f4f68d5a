// The ping service: the raw ICMP socket opened in the privilege bracket, the echo
// requests, the thread that reads the replies and hands each round trip to its
// callback, and the queue through which the game lists take them on the main thread.
#include "networking/ping_service.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/repeated_lines.h"
#include "cseries/string_utilities.h"
#include "networking/network_hooks.h"

#include <SDL/SDL.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace vask {

namespace {

constexpr uint8 echo_request_type = 8;
constexpr uint8 echo_reply_type = 0;
constexpr uint8 twenty_byte_ip_header = 0x45;
constexpr int32 ip_header_size = 20;
// The word's content is never compared; its arrival alone ends the thread's wait in select.
constexpr char wake_word[4] = {'D', 'I', 'E', '!'};

// A socket of 0 or more means the service is open. The flags are atomic because the main thread
// changes them while the ping thread reads them; the callback, context and descriptors are set
// before the thread starts.
struct ping_service_state {
    std::atomic<bool> enabled{false};
    ping_callback callback = nullptr;
    void *context = nullptr;
    int socket = -1;
    std::atomic<bool> running{false};
    int pipe_ends[2] = {-1, -1};
    SDL_Thread *thread = nullptr;
    bool warn_once = true;
};

ping_service_state service;

// The replies handed from the ping thread to the main thread: one writer, one reader.
constexpr uint32 reply_queue_size = 64;
// Both counters only count up and are reduced modulo 64 for the slot, so their difference is the
// number of replies waiting: written 70 and taken 6 means full. This holds across the 32-bit wrap,
// because 64 divides 2^32.
struct reply_queue {
    ping_reply replies[reply_queue_size];
    std::atomic<uint32> written{0};
    std::atomic<uint32> taken{0};
};
reply_queue replies;

int open_raw_socket()
{
    const protoent *protocol = getprotobyname("icmp");
    if (!protocol) {
        std::fputs("ping: unknown protocol icmp.\n", stderr);
        return -1;
    }
    network_hooks &hooks = get_network_hooks();
    hooks.enter_privilege_bracket();
    const int s = socket(AF_INET, SOCK_RAW, protocol->p_proto);
    // Saved at once, since leaving the bracket may make calls that overwrite errno.
    const int error = errno;
    // Root rights are kept no longer than the opening of the socket takes.
    hooks.leave_privilege_bracket();
    if (s >= 0)
        return s;
    // Missing rights are an ordinary case and are explained once; other failures are printed each
    // time, with the saved errno put back for perror.
    if (error == EPERM || error == EACCES) {
        if (service.warn_once) {
            std::fputs("Warning: You need to run as root to be able to ping other computers.\n"
                       "The ping feature has been disabled for Corvelnet games.\n",
                       stderr);
            service.warn_once = false;
        }
    } else {
        errno = error;
        std::perror("ping: socket");
    }
    return -1;
}

void take_datagram()
{
    uint8 buffer[ping_receive_size];
    sockaddr_in from;
    socklen_t from_size = sizeof from;
    const ssize_t n =
        recvfrom(service.socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &from_size);
    if (n < 0) {
        std::perror("recvfrom() in ping");
        return;
    }
    uint16 sequence = 0;
    uint32 sent = 0;
    if (!service.enabled || !parse_echo_reply(buffer, int32(n), &sequence, &sent))
        return;
    // The unsigned difference stays right when the clock wraps between sending and receiving: sent
    // at 4294967000 and received at 200 gives 496 microseconds. The callback runs on this thread.
    service.callback(service.context, ntohl(from.sin_addr.s_addr), sequence, ping_time_now() - sent);
}

int ping_thread(void *)
{
    // This holds for the whole process: writing to a pipe without a reader then returns an error
    // instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    while (service.running) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(service.socket, &readable);
        FD_SET(service.pipe_ends[0], &readable);
        // select wants the highest descriptor plus one, and either of the two may be the higher.
        const int highest = service.socket > service.pipe_ends[0] ? service.socket : service.pipe_ends[0];
        if (select(highest + 1, &readable, nullptr, nullptr, nullptr) < 0) {
            // A signal that interrupts the wait is no failure; any other error ends the thread.
            if (errno == EINTR)
                continue;
            break;
        }
        // The word is read only to empty the pipe. The loop ends through the running flag, which
        // close_ping_service clears before it writes.
        if (FD_ISSET(service.pipe_ends[0], &readable) && !FD_ISSET(service.socket, &readable)) {
            char word[sizeof wake_word];
            (void)!read(service.pipe_ends[0], word, sizeof word);
        }
        if (FD_ISSET(service.socket, &readable))
            take_datagram();
    }
    // Once started, the thread closes both pipe ends itself, so close_ping_service closes only the
    // socket.
    if (close(service.pipe_ends[0]) != 0)
        std::perror("close pipe[0]");
    if (close(service.pipe_ends[1]) != 0)
        std::perror("close pipe[1]");
    return 0;
}

} // namespace

uint16 internet_checksum(const uint8 *bytes, int32 size)
{
    uint32 sum = 0;
    int32 i = 0;
    for (; i + 1 < size; i += 2)
        sum += uint32(bytes[i]) << 8 | bytes[i + 1];
    // An odd last byte counts as the high byte of a word whose low byte is zero.
    if (i < size)
        sum += uint32(bytes[i]) << 8;
    // The carries are folded back until none is left: 0x10001 becomes 0x0002, and the result is
    // its complement 0xFFFD.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16(~sum);
}

uint32 ping_time_now()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return uint32(uint64(now.tv_sec) * 1000000 + uint64(now.tv_usec));
}

void build_echo_request(uint8 *request, uint16 sequence, uint32 send_time)
{
    request[0] = echo_request_type;
    request[1] = 0;
    // The checksum field must be zero while the sum is taken; the real value is written over it
    // last.
    write_big_endian<uint16>(request + 2, 0);
    write_big_endian<uint16>(request + 4, echo_identifier);
    write_big_endian<uint16>(request + 6, sequence);
    write_big_endian<uint32>(request + 8, echo_marker);
    write_big_endian<uint32>(request + 12, send_time);
    write_big_endian<uint16>(request + 2, internet_checksum(request, echo_request_size));
}

bool parse_echo_reply(const uint8 *datagram, int32 size, uint16 *sequence, uint32 *send_time)
{
    // A raw socket hands over the IP header first: only a datagram holding a header of
    // 20 bytes and a whole echo after it is read.
    if (size < ip_header_size + echo_request_size || datagram[0] != twenty_byte_ip_header)
        return false;
    const uint8 *message = datagram + ip_header_size;
    // A raw ICMP socket also receives messages meant for other programs, so type, identifier and
    // marker must all match. On false the two outputs are left untouched.
    if (message[0] != echo_reply_type || read_big_endian<uint16>(message + 4) != echo_identifier ||
        read_big_endian<uint32>(message + 8) != echo_marker)
        return false;
    *sequence = read_big_endian<uint16>(message + 6);
    *send_time = read_big_endian<uint32>(message + 12);
    return true;
}

bool open_ping_service(ping_callback callback, void *context)
{
    // When already open, the first callback and context stay in force and the new ones are
    // ignored.
    if (service.socket >= 0)
        return true;
    const int s = open_raw_socket();
    if (s < 0)
        return false;
    if (pipe(service.pipe_ends) != 0) {
        std::perror("open_ping_service: pipe");
        close(s);
        return false;
    }
    // Everything the thread reads is set before it is created, since it may run at once. If it
    // cannot be created, each step is undone so that a later call can try again.
    service.socket = s;
    service.enabled = true;
    service.callback = callback;
    service.context = context;
    service.running = true;
    service.thread = SDL_CreateThread(ping_thread, nullptr);
    if (!service.thread) {
        debug_print("couldn't start the ping thread");
        service.running = false;
        close(service.pipe_ends[0]);
        close(service.pipe_ends[1]);
        close(s);
        service.socket = -1;
        service.enabled = false;
        return false;
    }
    return true;
}

void send_ping(uint32 address, uint16 sequence)
{
    if (!service.enabled)
        return;
    uint8 request[echo_request_size];
    build_echo_request(request, sequence, ping_time_now());
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = 0;
    to.sin_addr.s_addr = htonl(address);
    const ssize_t sent = sendto(service.socket, request, sizeof request, 0, reinterpret_cast<const sockaddr *>(&to),
                                sizeof to);
    if (sent == ssize_t(sizeof request))
        return;
    // A host that cannot be reached fails every ping the lists send it: one line per
    // host and reason, the repeats counted every few seconds and when the service closes.
    char reason[64];
    if (sent < 0)
        string_format(reason, sizeof reason, "%s", std::strerror(errno));
    else
        string_format(reason, sizeof reason, "%d of %d bytes sent", int(sent), int(sizeof request));
    char place[64];
    string_format(place, sizeof place, "%d.%d.%d.%d: %s", int(address >> 24), int(address >> 16 & 0xFF),
                  int(address >> 8 & 0xFF), int(address & 0xFF), reason);
    // The text with address and reason is also the key under which repeats are counted, so one
    // host failing for two reasons gets two lines.
    log_repeated_line("Didn't send all bytes to", place, "Didn't send all bytes to %s", place);
}

void close_ping_service()
{
    write_repeated_line_counts(true);
    if (service.socket < 0)
        return;
    // The order matters: the flag is cleared before the word wakes the thread, and the socket is
    // closed only after the thread has ended, because it may still be waiting on it.
    service.running = false;
    (void)!write(service.pipe_ends[1], wake_word, sizeof wake_word);
    SDL_WaitThread(service.thread, nullptr);
    service.thread = nullptr;
    close(service.socket);
    service.socket = -1;
    service.enabled = false;
}

bool ping_service_open() { return service.socket >= 0; }

void queue_ping_reply(void *, uint32 address, uint16 sequence, uint32 microseconds)
{
    const uint32 written = replies.written.load(std::memory_order_relaxed);
    // When full, the new reply is dropped and those already waiting are kept.
    if (written - replies.taken.load(std::memory_order_acquire) >= reply_queue_size)
        return;   // the main thread is behind: a reply more or less changes no mean much
    replies.replies[written % reply_queue_size] = {address, sequence, microseconds};
    // Stored with release after the slot is filled, so a reader that sees the new count also sees
    // the whole reply.
    replies.written.store(written + 1, std::memory_order_release);
}

bool take_ping_reply(ping_reply *reply)
{
    const uint32 taken = replies.taken.load(std::memory_order_relaxed);
    if (taken == replies.written.load(std::memory_order_acquire))
        return false;
    *reply = replies.replies[taken % reply_queue_size];
    // The slot is given back only after its reply has been copied out; the writer could otherwise
    // overwrite it during the copy.
    replies.taken.store(taken + 1, std::memory_order_release);
    return true;
}

void reset_ping_service_warning() { service.warn_once = true; }

} // namespace vask
