// What the game view's fuzz targets share: the modules started and reset for each
// input, a crafted command read back as the command reader reads it, a selection command handed to the selection as a film or
// a peer hands it, and the check that every selection list stays whole.
#pragma once

#include "cseries/world_math.h"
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
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace selection_fuzzing {

using namespace vask;

// The modules under the selection, started once for the run.
inline void start_selection_modules()
{
    initialize_world_math();
    allocate_game_data();
    initialize_string_definitions();
    initialize_players();
    initialize_screen_text();
    allocate_command_queues();
    initialize_selection();
}

// What each input starts from: no commands queued, no objects or units, an empty log
// and selection.
inline void start_selection_map()
{
    reset_command_queues();
    initialize_objects_for_new_map();
    initialize_monsters_for_new_map();
    initialize_screen_text_for_new_map();
    initialize_selection_for_new_map();
}

// A command of the type (from the player, NONE for none) holding the fuzzer's bytes,
// built in the buffer and decoded; false when it does not read back.
template <size_t buffer_size>
bool read_fuzzed_command(uint8 (&buffer)[buffer_size], int16 type, int16 player, const uint8_t *bytes, size_t size,
                         decoded_command *decoded)
{
    command_cursor cursor;
    start_command(&cursor, buffer, int32(buffer_size), type);
    append_command_data(&cursor, int32(std::min<size_t>(size, buffer_size - command_header_size - 8)), bytes);
    set_command_player(buffer, player);
    return decode_command(buffer, decoded);
}

inline void give_selection_command(const decoded_command &decoded)
{
    int16 identifiers[maximum_selection_monsters];
    monster_indices_to_identifiers(decoded.monsters, identifiers, decoded.monster_count);
    set_selection_group(decoded.subtype, decoded.monster_count, identifiers);
}

// A list of at most a group's units, none twice.
inline void check_group(const selection_group &g)
{
    if (g.count < 0 || g.count > maximum_group_units)
        std::abort();
    std::set<int16> seen(g.monsters, g.monsters + g.count);
    if (seen.size() != size_t(g.count))
        std::abort();
}

// The selection and every numbered group.
inline void check_selection_groups()
{
    const selection_globals *s = get_selection_globals();
    check_group(s->selection);
    for (const selection_group &g : s->numbered_groups)
        check_group(g);
}

} // namespace selection_fuzzing
