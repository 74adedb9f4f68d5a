// The "networking" preference record: the game last hosted or chosen, this player's
// entry, the network type last used and the last game's plug-in list. The network
// set-up loads it when it starts and saves it when a game starts; the record is
// stored as a local 'pref' tag by the preference store.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "networking/game_packets.h"
#include "shell/new_game_parameters.h"

namespace vask {

struct preference_record;

constexpr uint32 networking_preferences_version = 2;

// The stored record. The game entry and the player entry are kept as their stored,
// big-endian bytes (each converted by its own definition, as films store the
// parameters); the record's own definition swaps only the words after them.
struct networking_preferences {
    game_entry entry;                        // 0
    uint8 player[sizeof(player_entry)];      // 712
    tag network_type;                        // 836
    uint16 zero;                             // 840
    uint16 plugin_list_length;               // 842
    uint8 plugin_list[encoded_plugin_list_size]; // 844
};
static_assert(sizeof(networking_preferences) == 1356);
static_assert(offsetof(networking_preferences, network_type) == 836);
static_assert(offsetof(networking_preferences, plugin_list) == 844);

extern const byte_swap_code networking_preferences_definition[];
extern preference_record networking_preferences_record;

// The defaults and the validation of a record in this machine's order (the preference
// store's procedures; also for tests and the fuzz target). Validation mends the fields
// it can; false when the record is damaged past mending (a team or map name without
// its end), and the store then fills the defaults.
void default_networking_preferences(void *data);
bool validate_networking_preferences(void *data);

// Copies the stored record's parts out (a null target is skipped): the game entry with
// its password cleared, and the first network map in place of a map no longer
// installed; the player entry; the plug-in list into the parameters (length and
// list); the network type. False when the record cannot be had.
bool load_networking_preferences(game_entry_data *entry, player_entry *player, new_game_parameters *parameters,
                                 tag *network_type);
// Copies the given parts in (a null source keeps the stored part) and saves the
// record. The game entry's password is never stored.
void save_networking_preferences(const game_entry_data *entry, const player_entry *player,
                                 const new_game_parameters *parameters, const tag *network_type);

// The map a network game falls back to: the first network map of the entry-point
// cache (built when it is not yet), or NONE when there is none.
tag first_network_map();
// Whether the entry-point cache lists the map (in the base files or a plug-in).
bool network_map_installed(tag map_tag);

// This player's entry as a new record has it: the login name, its team name and the
// two default colours.
void default_network_player_entry(player_entry *player);

} // namespace vask
