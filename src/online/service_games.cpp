// Games arranged through the matchmaking service: the room loop that opens them as
// ordinary network games, their listing while hosted, and the reports of their
// players, length and results. Called by the network set-up and, through its hooks,
// by the network game.
#include "online/service_games.h"

#include "networking/game_packets.h"
#include "networking/game_parameters_dialog.h"
#include "networking/network_game.h"
#include "online/corvelnet_preferences.h"
#include "online/service_connection.h"
#include "online/service_dialogs.h"
#include "online/service_protocol.h"
#include "online/service_rooms.h"
#include "simulation/game_results.h"
#include "tag_files/tag_files.h"

namespace vask {

namespace {

constexpr uint32 listing_flag_bit = 1u << 15;

void send_local_block(const player_entry *local_player, uint16 state)
{
    if (!local_player)
        return;
    uint8 block[maximum_player_data_block_size];
    send_room_player_data(block, build_player_data_block(&local_player->appearance, state, block));
}

// The listing of a game: a fresh entry from its name, password, parameters, flags and
// player count, described with the room the host is in.
int32 describe_listing(const game_entry_data *entry, uint16 flags, uint8 *description, uint16 *listing_flag)
{
    new_game_parameters parameters;
    get_game_entry_parameters(entry, &parameters);
    game_entry_data fresh;
    init_game_entry(&fresh, entry->game_name, entry->password, &parameters, service_game_port, flags,
                    entry->player_count);
    *listing_flag = (parameters.options & listing_flag_bit) ? 1 : 0;
    return build_game_description(&fresh, get_service_dialog_state()->room_slot, get_data_checksum(), description);
}

// Hosting and joining: the network game opens the game and gathers its players. The
// service only lists games, so a game it lists is carried over the network game's own
// TCP/IP endpoints, at the address and port of its listing.
bool open_service_game(new_game_parameters *parameters, game_entry_data *entry, player_entry *local_player,
                       int16 mode, network_start_words, const service_game_extras *extras)
{
    const service_game_record record = {extras->service_game_id, int32(extras->room_player_id), extras->rank_frame};
    return open_network_game(parameters, entry, local_player, mode, network_type_tcpip, &record, nullptr);
}

} // namespace

bool run_game_parameters_for_service(new_game_parameters *parameters, game_entry_data *entry)
{
    return network_game_parameters_dialog(parameters, entry, _parameters_from_service_room);
}

bool run_service_room_loop(new_game_parameters *parameters, game_entry_data *entry, player_entry *local_player,
                           network_start_words start_words, bool first_entry)
{
    service_dialog_state *state = get_service_dialog_state();
    state->game_entry = entry;
    state->local_player = local_player;
    const game_entry_data copy = *entry;
    if (!first_entry) {
        send_game_state(false);
        send_remove_game_listing();
        send_local_block(local_player, _player_in_room);
        send_back_in_room();
    }
    save_service_settings(int16(NONE), nullptr, nullptr);
    local_player->unknown24 = int32(get_service_user_id());
    local_player->unknown6 = int16(get_service_login_word());
    service_game_extras extras = {};
    for (;;) {
        int32 game_id = NONE;
        const int16 answer = run_room_dialog(parameters, state, local_player, entry, &game_id);
        if (answer == _room_dialog_left)
            return false;
        // The room's answer with the player's identifier there comes after its
        // acceptance, and a join may enter another room: it is read only now.
        extras.room_player_id = state->room_player_id;
        const bool hosting = answer == _room_dialog_host;
        send_local_block(local_player, _player_in_game);
        extras.rank_frame = state->rank_frame;
        extras.service_game_id = hosting ? int32(NONE) : game_id;
        send_game_state(true);
        if (open_service_game(parameters, entry, local_player, hosting ? _net_host : _net_join_entry, start_words,
                              &extras))
            return true;
        *entry = copy;
        if (hosting)
            send_remove_game_listing();
        send_local_block(local_player, _player_in_room);
        send_game_state(false);
        send_back_in_room();
    }
}

int32 service_game_status(const new_game_parameters *parameters)
{
    if (parameters->time_limit == -1)
        return -1;
    return (parameters->time_limit + parameters->pregame_time) / 30;
}

void update_game_listing(int16 mode, const game_entry_data *entry, uint16 flags)
{
    if (mode < _create_game_listing || mode > _remove_game_listing)
        return;
    if (mode == _remove_game_listing) {
        send_remove_game_listing();
        return;
    }
    uint8 description[maximum_game_description_size];
    uint16 listing_flag = 0;
    const int32 length = describe_listing(entry, flags, description, &listing_flag);
    if (mode == _create_game_listing)
        send_create_game_listing(service_game_port, listing_flag, description, length);
    else
        send_update_game_listing(service_game_port, listing_flag, description, length);
}

void list_hosted_game(const new_game_parameters *, game_entry_data *entry, int16)
{
    entry->player_count = 1;
    update_game_listing(_create_game_listing, entry, 0);
}

void report_players_to_service(int32 service_game_id, const player_entry *players, int16 count, int32 status)
{
    if (!is_logged_in_to_service())
        return;
    send_game_started();
    uint32 ids[maximum_players_per_game];
    const int16 n = pin<int16>(count, 0, maximum_players_per_game);
    for (int16 i = 0; i < n; ++i)
        ids[i] = uint32(players[i].unknown24);
    send_game_players(uint32(service_game_id), ids, n);
    send_game_status(uint32(status));
}

void report_game_results_to_service(int32 service_game_id, bool start_failed)
{
    if (!is_logged_in_to_service() || start_failed)
        return;
    game_results stored = *get_game_results();
    byte_swap_game_results(&stored);
    send_game_results(uint32(service_game_id), &stored);
}

} // namespace vask
