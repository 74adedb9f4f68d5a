// Fuzzes the matchmaking stream as the network thread queues it: the input is cut
// into pieces of a size its first byte chooses, each queued and then read, framed
// and dispatched; the events go to the room dialog's event procedure with the room
// dialog open off-screen (players, games, chat, buddies, rooms) and the player
// information awaited, so every list and record reader sees what a server can send.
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
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0] % 64) * 8 + 1;
    reset_service_rooms();
    dialog *d = new_dialog(room_dialog_code, nullptr, nullptr, 0, 0x10);
    service_dialog_flags *flags = get_service_dialog_flags();
    flags->room_dialog = d;
    flags->player_info_running = true;
    get_service_dialog_state()->state = _service_in_room;
    login_settings settings = {};
    if (begin_service_connection(service_event_proc, &settings, get_service_dialog_state())) {
        for (size_t at = 1; at < size; at += piece) {
            queue_service_bytes(data + at, int32(std::min(piece, size - at)));
            poll_service_connection();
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
