// Gathered player entries as other machines announce them (stored order), with team
// requests between them, through the start conditions and the next game's parameters.
#include "networking/game_packets.h"
#include "networking/network_game.h"
#include "networking/network_teams.h"
#include "simulation/players.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 2)
        return 0;
    initialize_network_game();
    net_game_state &net = *get_net_game_state();
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    parameters.options = uint32(data[0]) << 1;
    init_game_entry(&net.entry, "Fuzzed", "", &parameters, 3453, 0, 1);
    // The first byte's low bits: how many team requests follow the entries.
    const int32 requests = data[1] & 0x1F;
    size_t offset = 2;
    while (net.player_count < maximum_net_players && offset + sizeof(player_entry) <= size) {
        player_entry &entry = net.players[net.player_count++];
        std::memcpy(&entry, data + offset, sizeof entry);
        byte_swap_player_entry(&entry);
        offset += sizeof entry;
    }
    for (int32 i = 0; i < requests && offset + 2 <= size; ++i, offset += 2) {
        const int32 requester = int8(data[offset]);
        const int32 target = int8(data[offset + 1]);
        handle_team_request(requester, target < 0 ? int32(NONE) : target);
    }
    network_game_has_enough_players();
    if (network_game_can_start()) {
        new_game_parameters next;
        build_new_game_parameters(&next);
    }
    initialize_network_game();
    return 0;
}
