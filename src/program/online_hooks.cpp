// Registers the online client: its progress dialog and event pump, the network game's
// matchmaking calls (the set-up's service settings, the login and room dialogs,
// keep-alive, logged-in test, ranked rooms, hosted-game listing, results), and
// the service data the game interface's player lists, room grid and game lists show.
#include "program/online_hooks.h"

#include "interface/game_list_controls.h"
#include "interface/player_list_controls.h"
#include "interface/popup_controls.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "networking/setup_dialogs.h"
#include "online/corvelnet_preferences.h"
#include "online/online_hooks.h"
#include "online/service_connection.h"
#include "online/service_dialogs.h"
#include "online/service_games.h"
#include "online/service_rooms.h"
#include "program/main_loop.h"
#include "program/progress_dialog.h"

#include <cstring>

namespace vask {

namespace {

// Fills the hook tables through which the networking and interface modules call the online client.
// Functions whose signatures fit are stored directly; small lambdas adapt the others by adding
// buffer sizes, narrowing integers or answering for a room without a record. Registration only
// stores pointers, and the work happens when a hook is called. The one piece of state kept here is
// this flag, which the login hook sets and the room hook uses up.
bool first_room_entry = false;

} // namespace

// The network and game list tables are also filled by register_networking_hooks; each function
// assigns its own fields and leaves the rest alone.
void register_online_hooks()
{
    online_hooks &online = get_online_hooks();
    online.open_transfer_progress = open_transfer_progress;
    online.update_transfer_progress = update_transfer_progress;
    online.close_transfer_progress = close_transfer_progress;
    online.process_system_events = process_system_events;

    network_hooks &network = get_network_hooks();
    // Says that a client is present, not that the service can be reached; service_logged_in tests
    // for a login.
    network.service_client_available = [] { return true; };
    // The hook carries bare pointers, so the sizes are supplied here: the caller's buffers must
    // hold at least service_user_name_size and service_password_size characters.
    network.load_service_settings = [](char *user_name, char *password, uint16 *options) {
        return load_setup_service_settings(user_name, service_user_name_size, password, service_password_size,
                                           options);
    };
    network.save_service_settings = save_setup_service_settings;
    network.service_login_dialog = [](game_entry_data *entry, player_entry *player, const char *user_name,
                                      const char *password) {
        const int16 answer = run_service_login_dialog(entry, player, user_name, password);
        // Any other answer clears the flag, so an earlier login cannot leave it set.
        first_room_entry = answer == _login_in_room;
        return answer;
    };
    // The rooms are entered first right after the login, and again after each game.
    network.service_room_dialogs = [](new_game_parameters *parameters, game_entry_data *entry, player_entry *player) {
        const bool first = first_room_entry;
        // Cleared before the loop runs, so the next call sees false: true after a login into a
        // room, then false when the players come back from a game.
        first_room_entry = false;
        return run_service_room_loop(parameters, entry, player, get_network_start_words(), first);
    };
    network.disconnect_from_service = disconnect_from_service;
    // The login is tested first, so the room's flag is read only while logged in.
    network.service_room_is_ranked = [] { return is_logged_in_to_service() && current_room_flag() == 1; };
    network.service_idle = service_idle;
    network.service_logged_in = is_logged_in_to_service;
    network.update_hosted_game_listing = [](int16 player_count, uint16 flags) {
        // Works on a copy: the new player count goes into the listing, while the net game state
        // keeps its own. The count is narrowed to 8 bits, so it must stay within 0 to 255.
        game_entry_data entry = get_net_game_state()->entry;
        entry.player_count = uint8(player_count);
        update_game_listing(_update_game_listing, &entry, flags);
    };
    network.report_starting_game = [](const new_game_parameters *parameters) {
        report_players_to_service(get_net_game_state()->service_game_id, parameters->players,
                                  parameters->player_count, service_game_status(parameters));
    };
    // The hook's own argument is not read; the report carries whether the network start failed,
    // asked at the time of the call.
    network.report_game_results = [](bool) {
        report_game_results_to_service(get_net_game_state()->service_game_id, network_start_failed());
    };

    player_list_hooks &players = get_player_list_hooks();
    players.request_buddy_list = request_buddy_list;
    players.request_player_order_list = request_player_order_list;
    players.get_buddy_flag = get_buddy_flag;

    room_hooks &rooms = get_room_hooks();
    rooms.room_slot_count = get_room_slot_count;
    rooms.room_exists = room_exists;
    // A room without a record accepts nobody. With a limit of 8, a room of 7 takes one more player
    // and a room of 8 does not.
    rooms.room_accepts_players = [](int16 room) {
        const service_room *r = get_room_record(room);
        return r && r->player_count < int16(get_room_player_limit());
    };
    // Zero can mean a missing record as well as a room whose flags are zero; room_exists tells
    // them apart.
    rooms.room_kind = [](int16 room) {
        const service_room *r = get_room_record(room);
        return r ? r->flags : int16(0);
    };
    // A which of 0 asks for the players; any other value asks for the games.
    rooms.room_count = [](int16 room, int16 which) {
        const service_room *r = get_room_record(room);
        return r ? (which == 0 ? r->player_count : r->game_count) : int16(0);
    };
    rooms.join_next_available_room = enter_chosen_room;
    rooms.room_list_changed = room_list_changed;

    game_list_hooks &games = get_game_list_hooks();
    games.get_room_kind = [](int16 room) {
        const service_room *r = get_room_record(room);
        return r ? r->flags : int16(0);
    };
    games.set_game_search_query = [](int32 query_word, int16 game_type, int16 option, const int16 *filters,
                                     const char *game_name, const char *map_name) {
        // Zeroing the whole query matters: strncpy below copies at most one byte less than each
        // field, so the last byte stays zero and ends the string.
        game_search_query query = {};
        query.query_word = int16(query_word);
        query.game_type = game_type;
        query.option_word = option;
        // Copies the full size of the query's field, so the caller's filters must be at least that
        // long.
        std::memcpy(query.filters, filters, sizeof query.filters);
        // strncpy must not be given a null pointer, so a missing name is replaced first.
        std::strncpy(query.game_name, game_name ? game_name : "", sizeof query.game_name - 1);
        std::strncpy(query.map_name, map_name ? map_name : "", sizeof query.map_name - 1);
        set_game_search_query(&query);
    };
    // Sends whatever query was set last; setting one does not send it.
    games.send_game_search_query = [] { send_game_search_query(get_game_search_query()); };
}

} // namespace vask
