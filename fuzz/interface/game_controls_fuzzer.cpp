// Fuzzes the game's controls with what other machines and the online service hand
// them: crafted 712-byte game entries added to, updated in and removed from the game
// lists ('gaml', 'opak') and described ('game'); crafted player entries added,
// updated, removed and sorted in a player list ('plli'); chat lines of any length
// ('chat'). Every list is idled and drawn off-screen after each step.
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/list_control.h"
#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/game_item_types.h"
#include "interface/game_list_controls.h"
#include "interface/interface.h"
#include "interface/player_list_controls.h"
#include "interface/report_controls.h"
#include "render/shading_tables.h"
#include "shell/world_clock.h"
#include "tag_files/fuzz_support.h"
#include "tag_files/string_definitions.h"
#include "support/interface_on_sample_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace vask;

namespace {

// Plays the input as a series of records against one dialog holding five controls. The first byte
// of a record picks the call and its variant, and the bytes after it, if the call takes any,
// become its argument. Game, player and chat records can follow each other in any order, so the
// controls are tested in states built up by earlier records. The dialog and the game list state
// last for one input, while the drawing port is made once and shared.
bitmap_data *port = nullptr;

enum fuzz_item : int16 { _games = 1, _online_games = 2, _description = 3, _players = 4, _chat = 5 };

dialog *open_controls()
{
    dialog *d = new_dialog(four_cc("fuzz"), nullptr, nullptr, int16(NONE), 0);
    if (!d)
        return nullptr;
    const screen_rectangle list_rect{10, 10, 200, 300}, description_rect{10, 320, 200, 630},
        players_rect{210, 10, 470, 300}, chat_rect{210, 320, 470, 630};
    // Both game lists take the same rectangle; calls tell them apart by item id alone.
    add_dialog_item(d, four_cc("gaml"), _games, &list_rect, nullptr);
    add_dialog_item(d, four_cc("opak"), _online_games, &list_rect, nullptr);
    add_dialog_item(d, four_cc("game"), _description, &description_rect, nullptr);
    add_dialog_item(d, four_cc("plli"), _players, &players_rect, nullptr);
    add_dialog_item(d, four_cc("chat"), _chat, &chat_rect, nullptr);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::start_tag_database();
    start_interface_on_sample_data();
    register_game_dialog_item_types();
    // Reports the ping service as open without opening anything and drops the reply procedure, so
    // no outside replies can make a run differ. It has to be in place before the first input
    // starts the pings.
    get_game_list_hooks().open_ping_service = [](ping_reply_procedure) { return true; };
    port = new_bitmap(640, 480, 1280, _pixel_format_1555, 0);
    clear_pending_error();
    return 0;
}

// Records: {u8 operation, then its bytes}; game entries take 712 bytes, player
// entries 124 bytes and an id, chat lines a 16-bit length and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    dialog *d = open_controls();
    if (!d)
        return 0;
    start_game_list_pings();
    // A made-up clock that only operation 7 moves, so the same input gives the same times on every
    // run.
    uint32 now = 1;
    size_t at = 0;
    while (at < size) {
        const uint8_t operation = data[at++];
        // The remainder picks the case while single bits of the same byte pick the variant. For
        // example 0x14 is 20, so case 0 with bit 0x10 set: an update in the first game list.
        switch (operation % 10) {
        case 0:
        case 1:
        case 2: {
            // Zeroed first, so a record cut off by the end of the input is padded: 100 bytes left
            // give 100 bytes and 612 zeros.
            uint8_t entry[game_entry_bytes] = {};
            const size_t n = std::min<size_t>(sizeof entry, size - at);
            std::memcpy(entry, data + at, n);
            at += n;
            const int16 item = operation % 10 == 2 ? _online_games : _games;
            // Bit 0x10 wins over 0x20 when both are set; with neither, the game is added.
            if (operation & 0x10)
                game_list_update_game(d, item, entry);
            else if (operation & 0x20)
                game_list_remove_game(d, item, read_big_endian<uint32>(entry + _game_entry_host));
            else
                game_list_add_game(d, item, entry);
            if (operation & 0x40)
                set_game_description(d, _description, entry, int16(NONE));
            break;
        }
        case 3:
        case 4:
        case 5: {
            player_entry entry{};
            const size_t n = std::min<size_t>(sizeof entry, size - at);
            std::memcpy(&entry, data + at, n);
            at += n;
            // The id comes from the entry's own bytes, unswapped, so records can repeat an id or
            // name one that was never added.
            const int32 id = entry.player_identifier;
            if (operation % 10 == 3)
                player_list_add_player(d, _players, &entry, 0, id, 0, (operation & 0x10) != 0);
            else if (operation % 10 == 4)
                player_list_update_player(d, _players, &entry, 0, id);
            else
                player_list_remove_player(d, _players, id);
            break;
        }
        case 6: {
            // This leaves the switch, not the loop: a single byte left over is then read as the
            // next operation.
            if (at + 2 > size)
                break;
            // The stated length is cut to what is left: 0x01 0x00 asks for 256, but with 40 bytes
            // remaining gives 40.
            const size_t length = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
            at += 2;
            std::vector<char> text(data + at, data + at + length);
            text.push_back(0);
            at += length;
            const rgb_color color{uint16(length), 0, uint16(operation << 8), 0};
            chat_list_add_line(d, _chat, int16((operation >> 4) % 4), text.data(), &color, text.data());
            break;
        }
        case 7:
            // Adds 0 to 15000: operation 0x57 adds 5000, while 0x07 adds nothing and repeats the
            // passes at the same time.
            now += 1000u * (operation >> 4);
            game_list_idle_pass(d, _games, now);
            online_game_list_idle_pass(d, _online_games, now);
            break;
        case 8:
            sort_player_list(d, _players);
            player_list_dim_all(d, _players, (operation & 0x10) != 0);
            break;
        default:
            draw_dialogs(port);
            break;
        }
        // Checked after each record, whatever its kind, so an overlong chat list stops the run at
        // the record that caused it.
        if (count_list_rows(d, _chat) > chat_row_limit)
            std::abort();
    }
    idle_dialogs();
    draw_dialogs(port);
    dispose_dialog(d);
    // This state is not part of the dialog, so it is reset separately to keep one input's games
    // from affecting the next.
    reset_game_list_state();
    clear_pending_error();
    return 0;
}
