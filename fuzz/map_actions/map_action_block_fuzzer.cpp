// Fuzzes the map-action block reader: the first two bytes are the record count
// (big-endian), the rest the block as a mesh stores it. A block that reads is run by
// the driver for 320 ticks on an empty world with two teams, written back, and read
// again.
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "map_actions/map_actions.h"
#include "shell/world_clock.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    using namespace vask;
    initialize_error_handling("map action fuzzing");
    initialize_world_math();
    allocate_game_data();
    initialize_map_actions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 2 || size > 200000)
        return 0;
    game_data_record &g = *get_game_data();
    g.game_type = _game_type_single_player;
    g.game_time = 0;
    g.flags = 0;
    g.phase = _phase_no_time_limit;
    g.winning_team = NONE;
    seed_game_random(1);
    initialize_objects_for_new_map();
    initialize_projectiles_for_new_map();
    initialize_monsters_for_new_map();
    player_entry entries[2] = {};
    for (int16 i = 0; i < 2; ++i) {
        entries[i].desired_team = i;
        entries[i].captain_identifier = NONE;
        entries[i].player_identifier = 10 + i;
    }
    build_players_and_teams(2, entries, 0);
    new_map_action_parameter_buffer();
    const int32 count = (int32(data[0]) << 8) | data[1];
    std::vector<uint8_t> block(data + 2, data + size);
    if (read_map_actions(count, int32(block.size()), block.data(), true)) {
        preload_map_action_tags();
        for (; g.game_time < 320; ++g.game_time)
            update_map_actions();
        int32 written_count = 0, written_size = 0;
        void *written = write_map_actions(&written_count, &written_size);
        if (written) {
            new_map_action_parameter_buffer();
            if (!read_map_actions(written_count, written_size, written, true))
                __builtin_trap();
            free_memory(written);
        }
    }
    clear_pending_error();
    dispose_map_actions();
    dispose_monsters_for_map();
    dispose_projectiles_for_map();
    dispose_objects_for_map();
    dispose_players_for_map();
    return 0;
}
