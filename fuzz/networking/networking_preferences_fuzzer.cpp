// A "networking" record as a file brings it: swapped to this machine's order by its
// definition, validated, then read the way the set-up reads it (the game entry, the
// player entry, the plug-in list).
#include "networking/game_packets.h"
#include "networking/network_preferences.h"
#include "simulation/players.h"
#include "tag_files/tag_files.h"

#include "cseries/byte_swapping.h"

#include <cstring>

// The plug-in list is read against the loaded plug-ins, as in the program once its tag
// files have started.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vask::initialize_tag_files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    networking_preferences record;
    default_networking_preferences(&record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    byte_swap_records("networking", &record, int32(sizeof record), 1, networking_preferences_definition);
    if (!validate_networking_preferences(&record))
        return 0;
    game_entry_data entry;
    load_game_entry(&record.entry, &entry);
    new_game_parameters parameters;
    get_game_entry_parameters(&entry, &parameters);
    player_entry player;
    std::memcpy(&player, record.player, sizeof player);
    byte_swap_player_entry(&player);
    int16 indices[maximum_encoded_plugins];
    int16 count = 0;
    read_encoded_plugin_list(indices, &count, record.plugin_list, record.plugin_list_length, nullptr);
    return 0;
}
