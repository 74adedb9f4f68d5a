// Fuzzes the matchmaking stream as the network thread queues it: whole streams, of
// any length (the seeds hold packets of the largest length and more), go through the
// ring in pieces of a size the first byte chooses, the main thread draining after as
// many pieces as the second byte says. Its top bit chooses the notifier: one that
// reads only what the ring has room for, as the client's does (such a stream is never
// given up for bytes that did not fit), or one that queues every piece (bytes that do
// not fit end the stream). The events go to the room dialog's event procedure with
// the room dialog open off-screen (players, games, chat, buddies, rooms) and the
// player information awaited, so every list and record reader sees what a server can
// send.
#include "bitmap_dialogs/dialogs.h"
#include "cseries/errors.h"
#include "interface/game_item_types.h"
#include "online/service_connection.h"
#include "online/service_dialogs.h"
#include "online/service_rooms.h"
#include "program/online_hooks.h"
#include "tag_files/fuzz_support.h"
#include "support/interface_on_sample_data.h"

#include <algorithm>
#include <cstdint>

using namespace vask;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::start_tag_database();
    start_interface_on_sample_data();
    register_game_dialog_item_types();
    register_online_hooks();
    clear_pending_error();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = size_t(data[0] % 64) * 8 + 1;
    const int32 pieces_per_poll = data[1] % 64 + 1;
    const bool reads_what_fits = (data[1] & 0x80) == 0;
    reset_service_rooms();
    dialog *d = new_dialog(room_dialog_code, nullptr, nullptr, 0, 0x10);
    service_dialog_flags *flags = get_service_dialog_flags();
    flags->room_dialog = d;
    flags->player_info_running = true;
    get_service_dialog_state()->state = _service_in_room;
    login_settings settings = {};
    if (begin_service_connection(service_event_proc, &settings, get_service_dialog_state())) {
        for (size_t at = 2; at < size;) {
            const size_t before = at;
            for (int32 k = 0; k < pieces_per_poll && at < size; ++k) {
                size_t n = std::min(piece, size - at);
                if (reads_what_fits) {
                    const int32 room = service_queue_room();
                    if (room <= 0)
                        break;
                    n = std::min(n, size_t(room));
                }
                queue_service_bytes(data + at, int32(n));
                at += n;
            }
            poll_service_connection();
            // The ring holds the largest packet and a piece besides: a notifier that
            // reads what fits never loses a byte, and the drain always makes room.
            if (reads_what_fits && service_failure_reason() == _service_overflowed)
                __builtin_trap();
            if (at == before && service_queue_room() <= 0)
                __builtin_trap();
        }
        close_service_connection();
    }
    flags->room_dialog = nullptr;
    if (d)
        dispose_dialog(d);
    reset_service_rooms();
    clear_pending_error();
    return 0;
}
