// Fuzzes the game view's selection with what films, peers and the player hand it:
// selection commands (any group number, up to 40 identifiers) and chat commands
// (unterminated texts) read as the command reader reads them and given to their
// handlers, and input actions of any functions, pointer places and times run through
// the pointer's state machine. The selection must stay a list of at most 30 distinct
// units and the mouse state one of the seven.
#include "selection_fuzzing.h"

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "interface/game_view_input.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "tag_files/string_definitions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace vask;
using namespace selection_fuzzing;

namespace {

void check_selection()
{
    check_selection_groups();
    const selection_globals *s = get_selection_globals();
    if (s->mouse_state < 0 || s->mouse_state > 6 || s->command_mode < -1 || s->command_mode > 8)
        std::abort();
    if (s->waypoint_count < 0 || s->waypoint_count > maximum_waypoints)
        std::abort();
}

// A command of the type from the fuzzer's bytes, then read as the command reader does.
void run_command(int16 type, const uint8_t *bytes, size_t size)
{
    uint8 buffer[512];
    decoded_command decoded;
    if (!read_fuzzed_command(buffer, type, NONE, bytes, size, &decoded))
        return;
    if (type == _selection_command)
        give_selection_command(decoded);
    else
        add_message_log_line(0, decoded.player, decoded.text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    initialize_error_handling("fuzz");
    set_log_stream(nullptr);
    start_selection_modules();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    game_data_record &game = *get_game_data();
    game.game_type = size > 0 ? uint16(data[0] % 4) : uint16(_game_type_single_player);
    game.options = size > 1 ? uint32(data[1]) << 6 : 0u;
    start_selection_map();
    size_t at = 2;
    uint32 time = 0;
    // Records: {u8 kind, u8 length, bytes}: kind 0 a selection command, 1 a chat
    // command, anything else an input action from the first 12 bytes.
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t *bytes = data + at + 2;
        at += 2 + length;
        if (kind == 0) {
            run_command(_selection_command, bytes, length);
        } else if (kind == 1) {
            run_command(_chat_command, bytes, length);
        } else {
            input_action action{};
            uint8_t raw[12] = {};
            std::memcpy(raw, bytes, std::min<size_t>(length, sizeof(raw)));
            time += raw[0] & 15;
            action.time = time;
            std::memcpy(action.bits, raw + 2, 8);
            action.pointer_x = int16(raw[10] * 3 - 100);
            action.pointer_y = int16(raw[11] * 2 - 50);
            action.character = action.key_code = NONE;
            handle_game_view_input(&action);
        }
        check_selection();
        while (dequeue_outgoing_command()) {
        }
    }
    dispose_selection_for_map();
    dispose_monsters_for_map();
    dispose_objects_for_map();
    clear_pending_error();
    return 0;
}
