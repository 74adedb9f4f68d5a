// The update client: the question, the control connection and its packets (read on
// the select thread), the data listener that takes one connection of an allowed user
// for each transfer, the download drained into a private file, the checks and the
// installation of each patch, the update log and the reload of the tag files.
// Started by the login dialog.
#include "online/update_client.h"

#include "bitmap_dialogs/dialogs.h"
#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_text.h"
#include "networking/circular_queue.h"
#include "networking/netmodule/net_modules.h"
#include "online/online_hooks.h"
#include "online/service_connection.h"
#include "online/service_dialogs.h"
#include "online/service_texts.h"
#include "online/update_archive.h"
#include "tag_files/tag_file_format.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace vask {

namespace {

constexpr const char *update_source = "metaserver_lib/client/Common/update_client";
constexpr uint32 abandon_notice_time = 2400;
constexpr uint32 progress_interval = 33;
constexpr int32 receive_piece = 65536;
constexpr uint32 loopback_address = 0x7F000001;
constexpr const char *download_template = "vask2-download-XXXXXX";
constexpr const char *unpacked_template = "vask2-patch-XXXXXX";
constexpr int16 yes_item = 1;
constexpr int16 no_item = 2;

// The state of one run, shared by two threads. The select thread fills the control view and the
// ring; the main thread drains the ring, waits on the view and decides how the run ends. Plain
// fields such as timed_out and cancelled belong to the main thread, so a callback must not touch
// them.
struct update_state {
    // The control connection's view, written on the select thread.
    std::mutex control_lock;
    circular_queue control_queue = {};
    update_control_view view = {};
    std::atomic<uint32> last_activity{0};
    // The data side.
    circular_queue ring = {};
    // An endpoint slot is null when nothing is open. Whoever swaps the pointer out closes the
    // endpoint, so two threads cannot both do it through the slot.
    std::atomic<endpoint *> control{nullptr};
    std::atomic<endpoint *> listener{nullptr};
    std::atomic<endpoint *> data{nullptr};
    std::atomic<bool> data_taken{false};
    std::atomic<bool> data_closed{false};
    // A second connection, or one of a user not allowed: the transfer is not trusted.
    std::atomic<bool> intruded{false};
    // Read once at the start of a run, before any endpoint is opened, because data_callback uses
    // it on the select thread.
    online_settings settings = {};
    // The main thread's.
    bool timed_out = false;
    bool cancelled = false;
    // The server took none of the control packets for the send limit.
    bool stopped_reading = false;
    // Why a patch was refused or the run stopped, for the player; empty when neither was.
    char refusal[256] = {};
    int download = -1;
    // Holds the mkstemp template first and then the name made from it, which remove_download needs
    // for the unlink.
    char download_name[32] = {};
    uint64 received = 0;      // of this transfer
    uint64 run_received = 0;  // of the whole run
    // Starts as the total the caller gave and drops to the service's own size if that is smaller.
    uint64 run_cap = 0;
    // The bytes of the patches already received in this run; the progress shown is this plus
    // `received`.
    uint32 progress_base = 0;
    uint32 total = 0;
    FILE *log = nullptr;
    uint32 last_progress = 0;
};

update_state update;

uint32 now() { return get_online_hooks().milliseconds(); }

void note_activity() { update.last_activity = now(); }

// ---- The control connection (select thread).

void dispatch_control_packet(const uint8 *packet, int32 length)
{
    // The caller holds control_lock, as the view is copied by the main thread under the same lock.
    update_control_view &view = update.view;
    const uint16 type = read_big_endian<uint16>(packet);
    const uint8 *body = packet + update_packet_header_size;
    const int32 body_length = length - update_packet_header_size;
    switch (type) {
    case _update_status:
        // A body too short for its three numbers is ignored and the flag stays false, so the main
        // thread goes on waiting until its time-out.
        if (body_length >= 12) {
            view.kind = read_big_endian<uint32>(body);
            view.application_version = read_big_endian<uint32>(body + 4);
            view.latest_patch = read_big_endian<uint32>(body + 8);
            view.got_status = true;
        }
        break;
    case _update_text:
        if (body_length >= 9) {
            const int32 available = body_length - 8;
            int32 n = 0;
            // The text starts 8 bytes into the body and ends at a zero byte, at the packet's end
            // or one short of the view's buffer, whichever comes first. It need not be terminated
            // in the packet.
            while (n < available && n < int32(sizeof view.text) - 1 && body[8 + n])
                ++n;
            std::memcpy(view.text, body + 8, size_t(n));
            view.text[n] = 0;
            view.got_text = true;
        }
        break;
    case _update_transfer_complete:
        view.transfer_complete = true;
        break;
    case _update_transfer_size:
        if (body_length >= 4) {
            view.transfer_size = read_big_endian<uint32>(body);
            view.got_size = true;
        }
        break;
    // An unknown type is passed over and does not damage the stream, because its length was enough
    // to skip it.
    default:
        break;
    }
}

// Takes every whole packet out of the control queue; a length no packet may have
// ends the run.
void dispatch_control_queue()
{
    circular_queue *queue = &update.control_queue;
    while (!update.view.damaged && circular_queue_used(queue) >= update_packet_header_size) {
        // The header is only looked at here, not consumed: if the rest of the packet has not
        // arrived, the next call must find it again.
        uint8 header[update_packet_header_size];
        // The header may wrap: copied byte by byte from the read index.
        int32 index = queue->read.load(std::memory_order_acquire);
        for (int32 copied = 0; copied < update_packet_header_size; ++copied) {
            header[copied] = queue->buffer[index];
            index = index + 1 == queue->size ? 0 : index + 1;
        }
        const int32 length = read_big_endian<uint16>(header + 2);
        if (length > maximum_update_packet_size)
            std::fprintf(stderr, "received an unusually large packet\n");
        // The length counts the header too, so a smaller one is impossible, and a larger one would
        // overrun the packet buffer below. Either way the next packet's start is unknown, so the
        // whole stream is given up.
        if (length < update_packet_header_size || length > maximum_update_packet_size) {
            update.view.damaged = true;
            return;
        }
        if (circular_queue_used(queue) < length)
            return;
        uint8 packet[maximum_update_packet_size];
        int32 taken = 0;
        // A packet that wraps past the buffer's end comes out as two runs. Capping each run at
        // length - taken leaves the following packet in the queue.
        while (taken < length) {
            const uint8 *bytes = nullptr;
            const int32 n = min_of(circular_queue_contiguous_run(queue, &bytes), length - taken);
            std::memcpy(packet + taken, bytes, size_t(n));
            circular_queue_consume(queue, n);
            taken += n;
        }
        dispatch_control_packet(packet, length);
    }
}

void control_callback(endpoint *ep, void *, int32 event, intptr_t, endpoint *)
{
    switch (event) {
    case kNMStreamData:
        // Reads until the socket has nothing left, as one event may stand for several pieces.
        // Pieces need not match packets; the control queue puts them together again.
        for (;;) {
            uint8 piece[maximum_update_packet_size];
            uint32 size = sizeof piece, flags = 0;
            const int32 result = ProtocolReceive(ep, piece, &size, &flags);
            if (result != kNMNoError) {
                if (result != kTCPNothingToRead)
                    std::fprintf(stderr, "err = %d on receive control packet\n", int(result));
                break;
            }
            if (size == 0)
                break;
            note_activity();
            receive_update_control_bytes(piece, int32(size));
        }
        break;
    case kNMDatagramData:
        std::fprintf(stderr, "Got datagram data?\n");
        break;
    case kNMEndpointDied:
        ProtocolCloseEndpoint(ep, 0);
        break;
    case kNMCloseComplete:
        // Clears the slot only if it still holds this endpoint; the main thread may have emptied
        // it already.
        update.control.compare_exchange_strong(ep, nullptr);
        break;
    default:
        break;
    }
}

// ---- The data connection (select thread).

void data_callback(endpoint *ep, void *, int32 event, intptr_t value, endpoint *)
{
    switch (event) {
    case kNMAcceptComplete: {
        if (value != kNMNoError)
            break;
        tcp_peer_address peer = {};
        const bool found = ProtocolEndpointPassThrough(ep, kTCPPeerAddressSelector, intptr_t(&peer)) == kNMNoError;
        // The owner is looked up from the peer's port through the kernel. A peer that is not on
        // loopback, or whose socket is not found, gets -1, which update_peer_allowed refuses.
        const int64 owner = found && peer.address == loopback_address
                                ? loopback_socket_owner(peer.port, update.settings.update_port)
                                : -1;
        endpoint *expected = nullptr;
        // The order matters: a user not allowed is turned away before data_taken is set, and
        // exchange lets just one connection claim the transfer even when two were accepted before
        // either completed.
        if (!update_peer_allowed(owner, &update.settings) || update.data_taken.exchange(true) ||
            !update.data.compare_exchange_strong(expected, ep)) {
            std::fprintf(stderr, "refused a data connection of user %lld on port %d\n", static_cast<long long>(owner),
                         int(update.settings.update_port));
            // Refusing the connection is not enough: this flag makes wait_for give up, so the
            // transfer is dropped as well.
            update.intruded = true;
            ProtocolCloseEndpoint(ep, 0);
        }
        break;
    }
    case kNMStreamData: {
        if (ep != update.data.load())
            break;
        for (;;) {
            // Only what fits in the ring is read; the rest waits in the socket until
            // the main thread has drained the ring, so nothing is ever lost.
            const int32 room = min_of(circular_queue_free_space(&update.ring), receive_piece);
            if (room <= 0)
                break;
            // Static to keep 64 KB off the stack; that works because the select thread alone runs
            // this callback.
            static uint8 piece[receive_piece];
            uint32 size = uint32(room), flags = 0;
            const int32 result = ProtocolReceive(ep, piece, &size, &flags);
            if (result != kNMNoError) {
                if (result != kTCPNothingToRead) {
                    std::fprintf(stderr, "%s:%d - error occurred in receive: %d\n", update_source, 1156, int(result));
                    // The close leads to kNMCloseComplete, which marks the data as closed. What
                    // did arrive then has to pass the archive checks like any other download.
                    ProtocolCloseEndpoint(ep, 0);
                }
                break;
            }
            if (size == 0)
                break;
            // This cannot overflow: at most `room` bytes were read, and the main thread can only
            // have freed more space since.
            circular_queue_write(piece, int32(size), &update.ring);
            note_activity();
        }
        break;
    }
    case kNMEndpointDied:
        // The server ends a transfer by closing its connection, so this flag is one of the signs
        // fetch_patch waits for. A refused endpoint must not set it.
        if (ep == update.data.load())
            update.data_closed = true;
        ProtocolCloseEndpoint(ep, 0);
        break;
    case kNMCloseComplete:
        if (update.data.compare_exchange_strong(ep, nullptr))
            update.data_closed = true;
        break;
    default:
        break;
    }
}

void listener_callback(endpoint *ep, void *, int32 event, intptr_t value, endpoint *)
{
    switch (event) {
    case kNMConnectRequest:
        // One connection per transfer: any further one is refused, and the transfer
        // with it.
        if (update.data_taken.load() || update.data.load()) {
            // Stops the transfer under way too, since wait_for tests the flag on each pass.
            update.intruded = true;
            ProtocolRejectConnection(ep, value);
        } else if (ProtocolAcceptConnection(ep, value, data_callback, nullptr) != kNMNoError) {
            std::fprintf(stderr, "error on accept connection\n");
        }
        break;
    case kNMEndpointDied:
        ProtocolCloseEndpoint(ep, 0);
        break;
    case kNMCloseComplete:
        update.listener.compare_exchange_strong(ep, nullptr);
        break;
    default:
        break;
    }
}

// ---- Main thread.

void close_endpoint(std::atomic<endpoint *> &slot)
{
    // The exchange empties the slot before the close, so calling this again, as abandon_run and
    // finish_run do between them, does nothing.
    if (endpoint *ep = slot.exchange(nullptr))
        ProtocolCloseEndpoint(ep, 1);
}

bool open_listener()
{
    // Bound to the loopback address, so only processes on this machine can connect.
    protocol_config *config = create_service_config("127.0.0.1", update.settings.update_port);
    if (!config)
        return false;
    endpoint *ep = nullptr;
    const int32 result = ProtocolOpenEndpoint(config, listener_callback, nullptr, &ep, 0);
    // The configuration is released whether or not the endpoint opened.
    ProtocolDisposeConfig(config);
    if (result != kNMNoError || !ep) {
        std::fprintf(stderr, "the update client cannot listen on 127.0.0.1 port %d (%d)%s\n",
                     int(update.settings.update_port), int(result),
                     update.settings.update_port < 1024 ? ": ports under 1024 need root rights" : "");
        return false;
    }
    update.listener = ep;
    return true;
}

void stop_for_unread_control()
{
    // This only records the stop and its reason; the next pass of wait_for sees the flag and
    // returns false.
    update.stopped_reading = true;
    string_format(update.refusal, sizeof update.refusal, "%s",
                  "The update server stopped taking what this game sends, so the update was stopped.");
}

// Whole or not at all, and never waited for: what the socket does not take at once is
// sent by the select thread as the server reads (a full queue is a server not reading).
void send_control(const uint8 *packet, int32 length)
{
    const int32 sent = ProtocolSend(update.control.load(), packet, uint32(length), kNMSendQueueFlag);
    if (sent == kTCPSendQueueFull)
        stop_for_unread_control();
    else if (sent != length)
        log_message(update_source, __LINE__, "Err %d on ProtocolSend (length sent was %d)!", int(sent), int(length));
}

// True when control packets have waited unsent longer than the send limit.
bool control_unread()
{
    tcp_queued_send queued = {};
    endpoint *ep = update.control.load();
    const intptr_t value = reinterpret_cast<intptr_t>(&queued);
    if (!ep || ProtocolEndpointPassThrough(ep, kTCPQueuedSendSelector, value) != kNMNoError)
        return false;
    // Waiting bytes alone are no fault, as a slow server may still be reading. They count once
    // nothing has moved for longer than send_limit.
    return (queued.bytes || queued.unacknowledged) && queued.stalled_milliseconds > update.settings.send_limit;
}

void write_log_line(const char *text)
{
    // A run without a log file is allowed, so the line is just dropped.
    if (!update.log)
        return;
    // The server's text is written as printable characters only.
    for (const char *c = text; *c; ++c)
        std::fputc(uint8(*c) >= 32 && *c != 127 ? *c : ' ', update.log);
    std::fputc('\n', update.log);
    // Flushed after each line, so the log is complete up to the last event even if the game ends
    // abruptly.
    std::fflush(update.log);
}

void remove_download()
{
    // -1 stands for no file, so this can be called at any point of a run, and more than once.
    if (update.download >= 0) {
        close(update.download);
        unlink(update.download_name);
    }
    update.download = -1;
    update.download_name[0] = 0;
}

bool begin_download()
{
    remove_download();
    // Copied afresh for each patch, because mkstemp overwrites the X's with the name it made.
    string_format(update.download_name, sizeof update.download_name, "%s", download_template);
    update.download = mkstemp(update.download_name);
    if (update.download < 0) {
        std::perror("update: mkstemp");
        return false;
    }
    update.received = 0;
    return true;
}

// Drains the ring into the download file; more than the announced sizes ends the run.
bool write_out_file()
{
    for (;;) {
        const uint8 *bytes = nullptr;
        // Gives the bytes up to the buffer's end at most; after a wrap the next turn of the loop
        // takes the rest.
        const int32 n = circular_queue_contiguous_run(&update.ring, &bytes);
        if (n <= 0)
            return true;
        // Tested before anything is written, and against the whole run, not this patch. With a cap
        // of 1000 and 900 bytes received, a run of 100 passes and one of 101 ends the update.
        if (update.download < 0 || update.run_received + uint64(n) > update.run_cap) {
            std::fprintf(stderr, "the update server sent more than it announced\n");
            return false;
        }
        size_t written = 0;
        while (written < size_t(n)) {
            const ssize_t w = write(update.download, bytes + written, size_t(n) - written);
            if (w <= 0)
                return false;
            written += size_t(w);
        }
        // Consumed only after the write, because `bytes` points into the ring itself: released
        // earlier, the select thread could overwrite it.
        circular_queue_consume(&update.ring, n);
        update.received += uint64(n);
        update.run_received += uint64(n);
    }
}

// Waits for a condition, draining the download and showing progress; false on a
// time-out, a cancel, a damaged control stream or an intruding connection.
template <typename condition_procedure> bool wait_for(condition_procedure condition, bool transferring)
{
    char text[256];
    for (;;) {
        const uint64 drained_before = update.received;
        // Drained on each pass, whatever is being waited for, because data_callback stops reading
        // once the ring is full.
        if (!write_out_file())
            return false;
        update_control_view view;
        get_update_control_view(&view);
        // Tested before the condition, so a transfer that looks complete but had a second
        // connection still fails.
        if (view.damaged || update.intruded.load() || update.stopped_reading)
            return false;
        if (control_unread()) {
            stop_for_unread_control();
            return false;
        }
        if (condition(view))
            return true;
        if (now() - update.last_activity.load() > update_silence_limit) {
            // Lets fetch_patch tell a time-out from the other failures, which also return false.
            update.timed_out = true;
            return false;
        }
        if (now() - update.last_progress >= progress_interval) {
            update.last_progress = now();
            if (transferring) {
                char size[16], second[256];
                format_service_text(second, sizeof second, _update_size_text,
                                    {number_text(size, int32(view.transfer_size))});
                string_format(text, sizeof text, "%s %s", service_text(_update_transfer_text), second);
            } else {
                string_format(text, sizeof text, "%s", service_text(_update_waiting_text));
            }
            // Outside a transfer the bar stays at 0. During one, the finished patches count too:
            // after 5000 bytes of them and 200 of this one it shows 5200.
            const uint32 done = transferring ? uint32(update.progress_base + update.received) : 0;
            // A true answer from the hook is the player's cancel.
            if (get_online_hooks().update_transfer_progress(done, text)) {
                update.cancelled = true;
                return false;
            }
        } else if (update.received == drained_before) {
            // Nothing arrived: the ring is drained again a millisecond later.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void close_all_endpoints()
{
    close_endpoint(update.data);
    close_endpoint(update.listener);
    close_endpoint(update.control);
}

void finish_run()
{
    // The endpoints go first, as their callbacks write into the queues released below.
    close_all_endpoints();
    remove_download();
    end_update_control();
    free_circular_queue(&update.ring);
    if (update.log) {
        std::fclose(update.log);
        update.log = nullptr;
    }
}

void abandon_run()
{
    close_all_endpoints();
    // The partial file is removed before the notice, which stays up for a while. finish_run
    // repeats these two steps without effect and then frees the queues and the log.
    remove_download();
    get_online_hooks().update_transfer_progress(update.progress_base, "User Cancelled or Operation Timed Out");
    get_online_hooks().wait_for_notice(abandon_notice_time);
    get_online_hooks().close_transfer_progress();
    finish_run();
}

bool ask_the_player()
{
    dialog *d = open_service_dialog(update_question_dialog, notice_background, yes_item, no_item);
    // A dialog that cannot be opened counts as a no, so no update starts unasked.
    if (!d)
        return false;
    int16 hit = int16(NONE);
    while (hit != yes_item && hit != no_item)
        hit = service_dialog_pass();
    dispose_dialog(d);
    return hit == yes_item;
}

// One patch: asked for, received on a data connection of its own, checked, installed.
bool fetch_patch(int16 n, uint16 region)
{
    char text[256], number[16];
    {
        // Cleared before the request is sent, so the flags of the previous patch cannot complete
        // this one. The status and size belong to the whole run and are kept.
        std::lock_guard<std::mutex> hold(update.control_lock);
        update.view.transfer_complete = false;
        update.view.got_text = false;
    }
    update.data_taken = false;
    update.data_closed = false;
    note_activity();
    // The listener must be open before the request goes out, because the server answers by
    // connecting to it. What is left open on failure is closed by the caller's abandon_run.
    if (!begin_download() || !open_listener())
        return false;
    uint8 packet[16];
    send_control(packet, build_patch_request(packet, uint32(n), region));
    get_online_hooks().update_transfer_progress(update.progress_base + uint32(update.received),
                                                format_service_text(text, sizeof text, _patch_progress_text,
                                                                    {number_text(number, n)}));
    // The signs come over two connections and in no fixed order, so all four are needed: the
    // completion packet, a connection taken, that connection closed, and the server's text for the
    // log.
    const bool received = wait_for([](const update_control_view &view) {
        return view.transfer_complete && update.data_taken.load() && update.data_closed.load() && view.got_text;
    }, true);
    close_endpoint(update.listener);
    if (!received) {
        if (update.timed_out || update.cancelled)
            debug_print("%s:%d - receive operation timed out", update_source, 620);
        return false;
    }
    // A last drain: bytes may have entered the ring after wait_for emptied it and before it saw
    // the connection closed.
    if (!write_out_file())
        return false;
    update.progress_base += uint32(update.received);
    // The download is complete but unchecked here; the installation alone decides whether it
    // enters the plugins folder.
    const int16 verdict = install_downloaded_patch(update.download, n, &update.settings);
    remove_download();
    update_control_view view;
    get_update_control_view(&view);
    // The server's text is logged before the verdict is looked at, so a refused patch leaves both
    // lines.
    write_log_line(view.text);
    if (verdict != _patch_accepted) {
        std::fprintf(stderr, "patch %d was not installed: %s\n", int(n), patch_verdict_text(verdict));
        string_format(text, sizeof text, "patch %d was not installed: %s", int(n), patch_verdict_text(verdict));
        write_log_line(text);
        // Kept after the run ends, for update_refusal_text to return.
        string_format(update.refusal, sizeof update.refusal, "The update was refused: %s.", text);
        return false;
    }
    return true;
}

} // namespace

// ---- Control packets.

int32 build_update_hello(uint8 *buffer)
{
    write_big_endian<uint16>(buffer, _update_hello);
    write_big_endian<uint16>(buffer + 2, 8);
    write_big_endian<uint16>(buffer + 4, 4);
    write_big_endian<uint16>(buffer + 6, 1);
    return 8;
}

int32 build_update_size_request(uint8 *buffer)
{
    write_big_endian<uint16>(buffer, _update_size_request);
    write_big_endian<uint16>(buffer + 2, 4);
    return 4;
}

int32 build_patch_request(uint8 *buffer, uint32 patch_number, uint16 region)
{
    // Layout: u16 type, u16 length 12, u32 patch number, then the region twice as u16. The buffer
    // must hold 12 bytes.
    write_big_endian<uint16>(buffer, _update_patch_request);
    write_big_endian<uint16>(buffer + 2, 12);
    write_big_endian<uint32>(buffer + 4, patch_number);
    write_big_endian<uint16>(buffer + 8, region);
    write_big_endian<uint16>(buffer + 10, region);
    return 12;
}

void begin_update_control()
{
    std::lock_guard<std::mutex> hold(update.control_lock);
    // Freed before it is made anew, so nothing left over from an earlier run is read as the start
    // of this one.
    free_circular_queue(&update.control_queue);
    new_circular_queue("update control queue", &update.control_queue, update_control_queue_size);
    update.view = update_control_view{};
}

void end_update_control()
{
    std::lock_guard<std::mutex> hold(update.control_lock);
    free_circular_queue(&update.control_queue);
}

void receive_update_control_bytes(const void *bytes, int32 count)
{
    std::lock_guard<std::mutex> hold(update.control_lock);
    // Bytes that come when there is no queue, or after the stream was found damaged, are dropped.
    if (!update.control_queue.buffer || update.view.damaged)
        return;
    // Bytes that do not fit would leave a gap in the packet stream, after which no length could be
    // relied on, so the stream counts as damaged.
    if (!circular_queue_write(bytes, count, &update.control_queue)) {
        update.view.damaged = true;
        return;
    }
    dispatch_control_queue();
}

void get_update_control_view(update_control_view *view)
{
    std::lock_guard<std::mutex> hold(update.control_lock);
    *view = update.view;
}

// ---- The data connection's owner.

int64 loopback_socket_owner(uint16 peer_port, uint16 local_port)
{
    const int s = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (s < 0)
        return -1;
    // The netlink header and the request go out as one datagram, so they must lie together in this
    // order.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Asks for the socket in whatever TCP state it is, as the peer may already have begun to
    // close.
    message.request.idiag_states = ~0u;
    // The peer's own socket: its local end is the peer's port, its remote end ours.
    message.request.id.idiag_sport = htons(peer_port);
    // Ports and addresses go to the kernel in network byte order. For a peer on port 40000 the
    // request names 40000 as source and the update port as destination, the reverse of this side's
    // view.
    message.request.id.idiag_dport = htons(local_port);
    message.request.id.idiag_src[0] = htonl(loopback_address);
    message.request.id.idiag_dst[0] = htonl(loopback_address);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    int64 owner = -1;
    if (sendto(s, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
        ssize_t(sizeof message)) {
        // Aligned because the bytes are read in place as nlmsghdr structures.
        alignas(nlmsghdr) uint8 answer[8192];
        const ssize_t n = recv(s, answer, sizeof answer, 0);
        uint32 left = n > 0 ? uint32(n) : 0;
        for (const nlmsghdr *h = reinterpret_cast<const nlmsghdr *>(answer); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            // The length is checked before the uid is read from the answer. An error or end
            // message instead leaves the owner at -1.
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                owner = static_cast<const inet_diag_msg *>(NLMSG_DATA(h))->idiag_uid;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_DONE)
                break;
        }
    }
    close(s);
    return owner;
}

bool update_peer_allowed(int64 uid, const online_settings *settings)
{
    if (uid < 0)
        return false;
    // The server normally runs as the player, so the game's own effective user needs no setting.
    if (uid == int64(geteuid()))
        return true;
    for (int16 i = 0; i < settings->allowed_uid_count; ++i)
        if (uid == settings->allowed_uids[i])
            return true;
    return false;
}

// ---- Installation.

int16 install_downloaded_patch(int download, int16 patch_number, const online_settings *settings)
{
    char file_name[256], folder[256], number[16];
    format_service_text(file_name, sizeof file_name, _patch_file_name_text, {number_text(number, patch_number)});
    string_format(folder, sizeof folder, "%s", service_text(_patch_folder_text));
    // Both names come from the data files and become parts of paths below, so one with a slash, or
    // "..", is refused before any file is made.
    if (!plain_file_name(file_name) || !plain_file_name(folder))
        return _patch_bad_name;
    char unpacked_name[32];
    string_format(unpacked_name, sizeof unpacked_name, "%s", unpacked_template);
    // Made in the working directory, from which the plugins folder is opened too, because a rename
    // cannot cross file systems.
    const int unpacked = mkstemp(unpacked_name);
    if (unpacked < 0)
        return _patch_not_installed;
    patch_signature signature;
    uint8 digest[patch_digest_size];
    uint64 size = 0;
    // The download was just written through this descriptor, so its position is at the end;
    // without the seek the archive would read as empty.
    int16 verdict = lseek(download, 0, SEEK_SET) == 0
                        ? unpack_patch_archive(download, unpacked, settings->inflation_limit, &signature, digest, &size)
                        : int16(_patch_unreadable);
    // The signature is checked before the tag code parses any of the content.
    if (verdict == _patch_accepted)
        verdict = check_patch_signature(&signature, uint32(patch_number), digest, settings->update_key,
                                        settings->has_update_key);
    // Forced to disk before the rename, so a crash cannot leave the final name on a file whose
    // content was never stored.
    if (verdict == _patch_accepted && fsync(unpacked) != 0)
        verdict = _patch_not_installed;
    close(unpacked);
    if (verdict == _patch_accepted) {
        // The tag database reads it as the patch of that number, or it is not one.
        file_spec spec;
        file_spec_initialize(&spec, file_location_user);
        monolithic_file_header header;
        // The header has to be read before its type and number are compared. The number inside
        // must equal the one asked for, as the file's final name is built from it.
        if (!file_spec_set_name(&spec, unpacked_name) || !read_monolithic_header(&spec, &header) ||
            header.file_type != _tag_file_patch || header.patch_number != patch_number ||
            read_monolithic_tag_headers(&spec, &header, false) == NONE)
            verdict = _patch_not_accepted;
    }
    if (verdict == _patch_accepted) {
        // The result is not looked at: the folder usually exists already, and the open below
        // decides whether it can be used.
        mkdir(folder, 0700);
        // O_NOFOLLOW refuses a symbolic link in the folder's place, and the rename through this
        // descriptor then goes to the very folder that was opened.
        const int plugins = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The rename puts the file in place in one step, replacing one of the same name. Syncing
        // the folder makes the new entry last through a crash.
        if (plugins < 0 || renameat(AT_FDCWD, unpacked_name, plugins, file_name) != 0 || fsync(plugins) != 0)
            verdict = _patch_not_installed;
        if (plugins >= 0)
            close(plugins);
    }
    // Removes the unpacked file of a refused patch. After the rename this name no longer exists
    // and the call changes nothing.
    unlink(unpacked_name);
    return verdict;
}

// ---- The run.

bool run_update_client(uint32 total, const char *host, uint16 port)
{
    // Cleared here as well, because perform_update is not reached when the player says no and the
    // last run's reason would still be returned.
    update.refusal[0] = 0;
    return ask_the_player() && perform_update(total, host, port);
}

const char *update_refusal_text() { return update.refusal; }

// Runs without asking the player. The steps are strictly ordered: connect, hello, status, size,
// then one transfer per patch; a failure in one goes through abandon_run.
bool perform_update(uint32 total, const char *host, uint16 port)
{
    read_online_settings(&update.settings);
    update.refusal[0] = 0;
    update.timed_out = update.cancelled = false;
    update.stopped_reading = false;
    update.intruded = false;
    update.progress_base = 0;
    // The first wait reports at once, whatever the clock reads: the player sees the
    // transfer start and can cancel it even when it would end within one interval.
    update.last_progress = now() - progress_interval;
    update.total = total;
    update.run_received = 0;
    update.run_cap = total;
    // The queue must exist before the control connection is opened, or the first packets would be
    // dropped.
    begin_update_control();
    if (!new_circular_queue("autoupdate", &update.ring, update_ring_size)) {
        end_update_control();
        return false;
    }
    // The connection is made while the progress is shown (below), never waited for here.
    protocol_config *config = create_service_config(host, port, kTCPStreamMode | kTCPOpenWithoutWaitMode);
    endpoint *control = nullptr;
    if (config) {
        ProtocolOpenEndpoint(config, control_callback, nullptr, &control, kNMConnectFlag);
        ProtocolDisposeConfig(config);
    }
    update.control = control;
    note_activity();
    char text[256];
    get_online_hooks().open_transfer_progress(service_text(_update_progress_text), total);
    char log_name[256];
    string_format(log_name, sizeof log_name, "%s", service_text(_update_log_name_text));
    if (plain_file_name(log_name)) {
        // Emptied at each run, so it tells of the latest one only. A symbolic link of that name is
        // not followed, and other users cannot read the file.
        const int log = open(log_name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A log that cannot be opened does not stop the update.
        update.log = log >= 0 ? fdopen(log, "w") : nullptr;
    }
    if (!control) {
        abandon_run();
        return false;
    }
    // Made, failed or not made within the connect limit; the player may cancel meanwhile.
    const uint32 connect_start = now();
    // Starts as still connecting, so a wait that ends on the connect limit leaves a value that the
    // test below treats as a failure.
    int32 connect_state = kTCPStillConnecting;
    const bool connect_ended = wait_for(
        [&connect_state, connect_start](const update_control_view &) {
            connect_state = ProtocolEndpointPassThrough(update.control.load(), kTCPConnectStateSelector, 0);
            // The wait ends on any outcome, failure included, or when the limit has passed;
            // connect_state tells afterwards which it was.
            return connect_state != kTCPStillConnecting || now() - connect_start > update.settings.connect_limit;
        },
        false);
    if (!connect_ended || connect_state != kNMNoError) {
        abandon_run();
        return false;
    }
    note_activity();
    uint8 packet[16];
    // The hello is what the status answers, and the latest patch number comes from that status.
    send_control(packet, build_update_hello(packet));
    if (!wait_for([](const update_control_view &view) { return view.got_status; }, false)) {
        abandon_run();
        return false;
    }
    send_control(packet, build_update_size_request(packet));
    if (!wait_for([](const update_control_view &view) { return view.got_size; }, false)) {
        abandon_run();
        return false;
    }
    update_control_view view;
    get_update_control_view(&view);
    // Both sizes the service announced bound what may arrive in this run.
    update.run_cap = min_of<uint64>(total, view.transfer_size);
    // Applications are never downloaded, written or run: patches of the tag files only.
    if (view.application_version != 0) {
        write_log_line("a new application is offered; it is not downloaded");
        std::fprintf(stderr, "the update server offers a new application; it is not downloaded\n");
    }
    if (view.kind > 2) {
        write_log_line("a temporary application is offered; it is not downloaded");
        std::fprintf(stderr, "the update server offers a temporary application; it is not downloaded\n");
    }
    const int16 level = highest_patch_level();
    const uint16 region = uint16(get_localized_region_code());
    // With level 3 and latest patch 5, patches 4 and 5 are fetched, if the limit per run allows
    // two. When the latest is not above the level, the loop does not run and the update still
    // succeeds.
    const int64 last = min_of<int64>(int64(view.latest_patch), int64(level) + maximum_patches_per_run);
    for (int64 n = int64(level) + 1; n <= last; ++n) {
        // Patches go in by ascending number, and the first failure ends the run. Those installed
        // before it stay in the folder.
        if (!fetch_patch(int16(n), region)) {
            abandon_run();
            return false;
        }
        string_format(text, sizeof text, "patch %d installed", int(n));
        write_log_line(text);
    }
    get_online_hooks().close_transfer_progress();
    finish_run();
    // The loaded tag files are dropped first, then the plugins folder is read again, so that the
    // load takes in the new patches.
    dispose_tag_files();
    reload_plugins();
    load_tag_files(nullptr, 0, -1);
    return true;
}

} // namespace vask
