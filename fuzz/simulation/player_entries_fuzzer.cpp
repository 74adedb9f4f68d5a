// Player entries as films and the network set-up carry them, with a count, a local
// index and a unit palette of crafted teams, through build_players_and_teams.
#include "simulation_fuzzing.h"

// Cuts the input into six setup bytes, one team byte per palette entry and raw player entries,
// then builds the players from them and sorts the entries by team. Game data and the palette are
// shared state that outlives a run, so each run sets them again first.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    simulation_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 6)
        return 0;
    get_game_data()->options = uint32(data[0] & 0x80);
    get_game_data()->difficulty = uint16(data[1] % 5);
    get_game_data()->network_setup_value = data[2];
    // The sign is kept, so 0xFF becomes -1 and negative counts and indices reach the calls below.
    const int16 count = int16(int8(data[3]));
    const int16 local = int16(int8(data[4]));
    const size_t teams = data[5] % 24;
    const bool drop_orphans = data[0] & 1;
    data += 6, size -= 6;
    simulation_fuzz::palette.clear();
    for (size_t t = 0; t < teams && t < size; ++t) {
        marker_palette_entry e = {};
        e.type = _marker_unit;
        set_unit_palette_team(&e, int16(int8(data[t])));
        simulation_fuzz::palette.push_back(e);
    }
    // With teams 10 and 3 bytes left, skip is 3, so size ends at 0 instead of wrapping.
    const size_t skip = std::min(teams, size);
    data += skip, size -= skip;
    player_entry entries[maximum_players] = {};
    std::memcpy(entries, data, std::min(size, sizeof entries));
    for (player_entry &entry : entries)
        byte_swap_player_entry(&entry);
    build_players_and_teams(count, entries, local);
    sort_player_entries_by_team(entries, count, drop_orphans);
    dispose_players_for_map();
    clear_pending_error();
    return 0;
}
