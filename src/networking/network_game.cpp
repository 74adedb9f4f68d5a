// The network game's control: the one net game state, opening and closing a game's
// connection, the gathering's calls, the transport's status packets, the set-up's
// packets (chat, configuration, game and player information), the join check and
// the new game parameters every machine starts from. The game-state machine, the
// set-up dialogs and the dispatcher of game packets call it.
#include "networking/network_game.h"

#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/static_text_control.h"
#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "interface/screen_text.h"
#include "networking/game_parameters_dialog.h"
#include "networking/gather_dialogs.h"
#include "networking/netmodule/net_modules.h"
#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "networking/network_preferences.h"
#include "networking/network_teams.h"
#include "networking/setup_dialogs.h"
#include "shell/oker_config.h"
#include "shell/world_clock.h"
#include "simulation/players.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"

#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Everything here works on this one record. Only the first player_count entries of players are
// valid, and an index from find_net_player holds only until remove_net_player moves the entries
// down.
net_game_state state = {};
// While this is empty, check_network_available asks the protocol layer instead; once it has text,
// that text alone decides that the network is unavailable.
char unavailable_reason[network_text_size] = "";
// The hosted game's answering socket, while it gathers.
endpoint *answering_endpoint = nullptr;

// Chat that reaches this machine before its gathering is open: a player who has passed
// a game's end synchronisation opens its post-game dialog and may speak while this
// machine still waits in the synchronisation or has not opened its own dialog yet.
// Such lines are held (a few, in the order they came) and taken once the gathering
// is open, so none is lost.
constexpr int16 maximum_held_chat_packets = maximum_net_players;
// Whole packets are kept, header included, because the replay through handle_chat_packet reads the
// source and the flags from them again. Slots from count upwards hold leftovers.
struct held_chat_packets {
    int16 count;
    uint8 packets[maximum_held_chat_packets][maximum_packet_size];
};
// initialize_network_game empties this with the rest of the state, so lines held for one
// connection do not turn up in the next one's gathering.
held_chat_packets held_chat = {};

// The *_message values are indices into network_messages_list, read through get_network_message; a
// change in the order of that list must be matched here.
constexpr int16 join_failed_message = 3;
constexpr int16 player_left_message = 7;
constexpr int16 notice_button_message = 14;
constexpr int16 host_failed_message = 19;
constexpr int16 disconnected_message = 20;
constexpr int16 not_answering_message = 25, answering_again_message = 28;
constexpr int16 dropped_message = 39;
constexpr int16 wrong_player_data_message = 30;
constexpr int16 player_out_of_step_message = 37;
constexpr int16 out_of_step_message = 38;
// Numbers for set_screen_notice, not indices into the message list like those above.
constexpr int16 disconnected_notice = 2, dropped_notice = 3;
constexpr tag join_failed_dialog = four_cc("jogf");
// Lines of text the dialog has room for: show_join_failed_dialog fills or hides its items 2 to 6.
constexpr int16 join_failed_lines = 5;
constexpr uint16 network_game_opened_flag = 0x10;
constexpr uint32 computer_sides_option = 0x20;
constexpr uint16 listing_full_flag = 16;
constexpr uint16 listing_in_game_flag = 1;
constexpr int16 ready_word = 1;

// A missing string comes back as an empty one, never as null, so callers such as
// format_network_message can walk the result without a check.
const char *list_string(tag list, int16 index)
{
    const char *text = get_string_from_list(load_string_list(list), index);
    return text ? text : "";
}

int32 progress_through_hook(int16 message, const char *text, int32 value)
{
    return get_network_hooks().progress_dialog(message, text, value);
}

// The player's entry as it travels: its stored, big-endian bytes.
void stored_player_entry(const player_entry *entry, uint8 *bytes)
{
    // The byte swap works in place, so it is done on a copy and the caller's entry stays in
    // machine order.
    player_entry stored = *entry;
    byte_swap_player_entry(&stored);
    std::memcpy(bytes, &stored, sizeof stored);
}

// Decodes an entry that came over the network. The swap has to come before check_player_entry,
// which works on values in machine order. The identifier is set last from player_id, so whatever
// identifier the sender's bytes carried does not count.
void player_entry_from_bytes(const uint8 *bytes, int16 player_id, player_entry *entry)
{
    std::memcpy(entry, bytes, sizeof *entry);
    byte_swap_player_entry(entry);
    check_player_entry(entry);
    entry->player_identifier = player_id;
}

// A hosted game names this build's version, whatever the stored game it starts from
// named.
void announce_local_game_version(game_entry_data *entry)
{
    // The parameters are read out, changed in their options alone and written back, since they are
    // stored inside the entry in a form of their own.
    new_game_parameters parameters;
    get_game_entry_parameters(entry, &parameters);
    parameters.options = options_of_local_game_version(parameters.options);
    set_game_entry_parameters(entry, &parameters);
}

// Called after each place that stores a received entry, because such a store overwrites unknown16
// with what the sender had in it. Without the call, player 0 would lose its ready word whenever
// its entry is replaced.
void mark_player_zero_ready()
{
    for (int16 i = 0; i < state.player_count; ++i)
        if (state.players[i].player_identifier == 0)
            state.players[i].unknown16 = ready_word;
}

// The index must be a valid one from find_net_player; NONE would move memory from before the list.
void remove_net_player(int16 index)
{
    // The ranges overlap, hence memmove. With 4 players and index 1, the 4 - 1 - 1 = 2 entries
    // behind it move down; with the last index nothing moves and the count alone drops.
    std::memmove(&state.players[index], &state.players[index + 1],
                 sizeof(player_entry) * size_t(state.player_count - index - 1));
    --state.player_count;
}

bool before_the_game() { return state.net_state == _net_connection_open || state.net_state == _net_gathering; }

// The packet is the header, a name, a two-byte player id and the stored entry. The name field is
// skipped, as the entry brings its own, and a packet of any other length is ignored.
void handle_player_joined(net_connection *connection, const uint8 *packet)
{
    if (packet_length(packet) != packet_header_size + net_name_size + 2 + network_player_data_size)
        return;
    const int16 player_id = read_big_endian<int16>(packet + packet_header_size + net_name_size);
    // A second join with a known id is dropped, which keeps ids unique in the list;
    // find_net_player returns the first match and relies on that.
    if (state.player_count >= maximum_net_players || find_net_player(player_id) != NONE)
        return;
    // The entry is kept from the connection's opening on: the host's own join and
    // the first entries a player hears arrive before its gathering opens.
    if (!before_the_game())
        return;
    // The new entry goes into the slot at the old count, and the count is raised in the same step,
    // so the ready mark below already covers the new player.
    player_entry_from_bytes(packet + packet_header_size + net_name_size + 2, player_id,
                            &state.players[state.player_count++]);
    mark_player_zero_ready();
    // Before the gathering opens the entry is just stored: there is no list to redraw yet, and the
    // host sends no game information for such a join.
    if (state.net_state != _net_gathering)
        return;
    refresh_gather_player_list();
    if (connection->host) {
        // A join clears returning_option in the entry under edit, if there is one; its other
        // parameters are written back as they were read.
        if (state.editable_entry) {
            new_game_parameters parameters;
            get_game_entry_parameters(state.editable_entry, &parameters);
            parameters.options &= ~returning_option;
            set_game_entry_parameters(state.editable_entry, &parameters);
        }
        // Sent again at each join during the gathering, so a player who came after the previous
        // sending gets the game's description too.
        send_game_information(&state.entry);
        update_gather_buttons();
    }
}

// The order matters: the name for the message and the team's release come while the entry is still
// in the list, and the redraw and the service listing come after its removal, so that they show
// the new count.
void handle_player_left_status(net_connection *connection, const uint8 *packet)
{
    if (packet_length(packet) != packet_header_size + 2)
        return;
    const int16 player_id = read_big_endian<int16>(packet + packet_header_size);
    // While the start synchronisation runs, the list stays as it is and the departure is only
    // noted there; removing the entry now would change the player list in the middle of the start.
    if (start_synchronization_running()) {
        note_player_left_during_start(player_id);
        return;
    }
    const int16 index = find_net_player(player_id);
    if (index == NONE)
        return;
    if (state.net_state == _net_in_game) {
        char text[network_text_size];
        format_network_message(text, sizeof text, player_left_message, state.players[index].appearance.name);
        post_message(0, "%s", text);
    }
    if (connection->host && state.open_dialog)
        release_team_of_leaver(player_id);
    remove_gathered_player_row(player_id);
    remove_net_player(index);
    if (state.net_state == _net_gathering)
        refresh_gather_player_list();
    forget_synchronization_player(player_id);
    // The other machines in a running game learn of the departure from the host's command, so
    // clients stop short of this and send nothing themselves.
    if (connection->host) {
        refresh_service_listing();
        if (state.net_state == _net_in_game)
            send_player_left_command(player_id);
    }
}

// In the gathering, the loss becomes a pending "leave" item that network_gathering_idle hands to
// the dialog; in a game it becomes a message and a notice on the screen. In the remaining states
// nothing happens.
void handle_disconnected_status()
{
    if (state.net_state == _net_gathering) {
        // Set on a client alone: for a client, losing the connection means the host is gone.
        if (state.connection && !state.connection->host)
            state.host_gone_while_gathering = true;
        state.pending_dialog_item = _net_item_leave;
    } else if (state.net_state == _net_in_game) {
        // A player the host dropped (it was not heard for too long) is told so.
        const bool dropped = state.connection && state.connection->removed_by_host;
        post_message(0, "%s", get_network_message(dropped ? dropped_message : disconnected_message));
        set_screen_notice(dropped ? dropped_notice : disconnected_notice);
    }
}

void handle_player_changed_status(const uint8 *packet)
{
    // The packet is the header, a two-byte player id, a two-byte data size and the data. Both the
    // whole length and the stated size must fit before any of the entry is read.
    if (packet_length(packet) != packet_header_size + 4 + network_player_data_size ||
        read_big_endian<int16>(packet + packet_header_size + 2) != network_player_data_size)
        return;
    const int16 player_id = read_big_endian<int16>(packet + packet_header_size);
    const int16 index = find_net_player(player_id);
    if (index == NONE)
        return;
    // The entry is replaced where it stands, so the player keeps its place in the list.
    player_entry_from_bytes(packet + packet_header_size + 4, player_id, &state.players[index]);
    mark_player_zero_ready();
    if (state.net_state == _net_gathering)
        refresh_gather_player_list();
}

// A client whose host sends what a host never does leaves the game.
void leave_broken_host()
{
    // This only sets a flag on the client's record; the connection is not freed here, so packet
    // handlers can call it and return while their connection pointer is still valid. On the host,
    // or without a connection, it does nothing, and the bad packet is simply dropped.
    net_connection *connection = state.connection;
    if (connection && !connection->host && connection->client_record)
        connection->client_record->flags.fetch_or(_record_broken);
}

// Clearing the pointer matters as much as the disposal: much of this code takes a non-null
// state.connection as proof of a live connection.
void free_connection()
{
    if (state.connection)
        net_connection_dispose(state.connection);
    state.connection = nullptr;
}

// A new connection of the network type and the net game state reset for it.
bool start_game_connection(tag network_type, const game_entry_data *entry)
{
    // Closed with force, because an unforced close returns early in the state
    // _net_next_game_arranged and would leave the old connection in place.
    if (state.connection)
        close_network_game(false, true);
    const uint32 kind = network_type == network_type_service ? _connection_arranged_by_service : _connection_over_endpoints;
    net_connection *connection =
        net_connection_new(kind, transport_queue_size, transport_queue_size, process_game_packet,
                           network_player_data_size, progress_through_hook, get_transport_message, network_join_check,
                           check_game_packet_from_player);
    if (!connection)
        return false;
    set_player_data_rules(connection, keep_host_owned_entry_fields);
    // The configuration's "joinwait" replaces the limit for join requests if it is a positive
    // number. Text that is no number reads as 0 through atoi and is ignored, like zero and
    // negative values.
    const char *join_wait = nullptr;
    if (oker_haskey("joinwait", &join_wait) && join_wait && std::atoi(join_wait) > 0)
        set_join_request_limit(uint32(std::atoi(join_wait)));
    connection->packet_waits = command_packet_waits;
    // This wipes the whole state, connection pointer included. The new connection is therefore
    // held in the local until now, and the fields below must be filled in afterwards.
    initialize_network_game();
    state.connection = connection;
    state.network_type = network_type;
    state.net_state = _net_connection_open;
    state.entry = *entry;
    return true;
}

// Joins or hosts on the open connection: mode 0 through the join-or-create dialog,
// 1 the entry's address, 2 hosting on the game's port. The player's entry travels as
// its player data; a failure's text goes to text (join_text_size bytes).
bool connect_game(int16 mode, game_entry_data *entry, player_entry *player, char *text)
{
    net_connection *connection = state.connection;
    // Set before the player data is built, so that the flag travels with the entry to the other
    // machines.
    player->flags |= network_game_opened_flag;
    uint8 data[join_player_data_size];
    build_join_player_data(player, data);
    bool opened = false;
    if (connection->kind == _connection_arranged_by_service) {
        // Nothing carries a game arranged by the service: it fails at once.
        string_format(text, join_text_size, "%s", get_transport_message(2));
        return false;
    }
    // Started after the service check, which returns early; close_network_game likewise shuts the
    // module down just for connections over endpoints.
    ProtocolInitModule(state.network_type);
    if (mode == _net_host) {
        entry->port = default_host_port;
        announce_local_game_version(entry);
        protocol_config *config = create_tcpip_config(state.network_type, entry->game_name, 0, default_host_port);
        // The host first opens the game and then joins it as a player through the same call as a
        // client, so its entry arrives as a joined status packet like the others. A missing config
        // or a failed hosting stops the chain before the join.
        opened = config && net_host_game(connection, config, entry->password, 1, text) &&
                 net_join_game(connection, config, player->appearance.name, entry->password, data, sizeof data, text,
                               true);
        if (config)
            ProtocolDisposeConfig(config);
    } else if (mode == _net_join_entry) {
        protocol_config *config =
            create_tcpip_config(state.network_type, entry->game_name, entry->host_address, entry->port);
        opened = config && net_join_game(connection, config, player->appearance.name, entry->password, data,
                                         sizeof data, text, false);
        if (config)
            ProtocolDisposeConfig(config);
    } else {
        // The dialog works on its own copy of the password. It is written back to the entry even
        // when the dialog fails, so the caller's entry shows what was last in it.
        char password[game_password_size];
        string_format(password, sizeof password, "%s", entry->password);
        opened = run_join_dialog(state.network_type, connection, player->appearance.name, entry->game_name, password,
                                 data, sizeof data, mode == _net_choose_by_address);
        string_format(entry->password, sizeof entry->password, "%s", password);
        if (opened && connection->host) {
            entry->port = default_host_port;
            announce_local_game_version(entry);
            // The password bit follows what was chosen in the dialog: set for a non-empty password
            // and cleared for an empty one, whatever the entry had before.
            entry->flags = uint16(password[0] ? entry->flags | _game_has_password : entry->flags & ~_game_has_password);
        }
    }
    // The half-open connection is left for the caller to close; both callers do it with a forced
    // close_network_game.
    if (!opened)
        return false;
    // start_game_connection stored the entry before the port, version, password and flags could
    // change here, so it is copied again.
    state.entry = *entry;
    // Asked of the connection rather than of the mode, since the join-or-create dialog can end in
    // either role.
    if (connection->host) {
        reset_command_clock();
        new_game_parameters parameters;
        get_game_entry_parameters(entry, &parameters);
        set_max_connections(connection, gathering_player_limit(&parameters));
    }
    return true;
}

// The select thread answers browsers' requests itself; anything else sent to the
// answering socket is read and dropped, so that it is not reported again.
void answering_endpoint_event(endpoint *ep, void *, int32 event, intptr_t, endpoint *)
{
    if (event != kNMDatagramData)
        return;
    uint8 datagram[1024];
    uint32 size = sizeof datagram;
    uint32 flags = 0;
    ProtocolReceivePacket(ep, datagram, &size, &flags);
}

} // namespace

net_game_state *get_net_game_state() { return &state; }
net_connection *get_network_connection() { return state.connection; }

const char *get_network_message(int16 index) { return list_string(network_messages_list, index); }
const char *get_transport_message(int16 index) { return list_string(transport_messages_list, index); }

// Puts name in place of the first "%s" and copies the rest as it is, so a percent sign inside a
// name is not taken as a format. The text is cut to size - 1 characters and always terminated;
// size must be at least 1. With size 8, "%s left" and the name "Robert" give "Robert ", 7
// characters and the terminator.
void format_network_message(char *text, int32 size, int16 index, const char *name)
{
    int32 length = 0;
    bool placed = false;
    for (const char *c = get_network_message(index); *c && length < size - 1; ++c) {
        if (!placed && c[0] == '%' && c[1] == 's') {
            for (const char *n = name; *n && length < size - 1; ++n)
                text[length++] = *n;
            placed = true;
            // Together with the loop's own step this passes over both characters of "%s".
            ++c;
        } else {
            text[length++] = *c;
        }
    }
    text[length] = 0;
}

void initialize_network_game()
{
    // The old connection must have been closed before this, as its pointer is dropped here without
    // being disposed of.
    state = {};
    held_chat.count = 0;
    // These fields are empty at NONE, not at the zero the reset gives them.
    state.pending_dialog_item = int16(NONE);
    state.service_game_id = NONE;
    reset_lockstep_state();
}

// Returns 1 with a game open and parameters filled, 2 when the program quits, the service login
// says so or a start arranged by the service fails, and 0 when the player backs out or the
// preferences cannot be loaded.
int16 network_game_setup(network_start_words words, new_game_parameters *parameters)
{
    game_entry_data loaded;
    player_entry player;
    tag network_type = tag(NONE);
    if (!load_networking_preferences(&loaded, &player, parameters, &network_type))
        return 0;
    get_game_entry_parameters(&loaded, parameters);
    if (words.network_start_flag) {
        // A game arranged by the matchmaking service ('-ten'): nothing here carries
        // one, so the start fails at once instead of waiting out a join.
        game_entry_data entry = loaded;
        if (open_network_game(parameters, &entry, &player, _net_join_entry, network_type_service, nullptr, nullptr)) {
            save_networking_preferences(nullptr, &player, nullptr, &network_type);
            return 1;
        }
        return 2;
    }
    network_hooks &hooks = get_network_hooks();
    // Each pass takes a fresh copy of the loaded entry, so a failed attempt leaves no trace in the
    // next one's game. The player and the network type do carry over, and the dialog shows them as
    // last set.
    for (bool first_pass = true;; first_pass = false) {
        game_entry_data entry = loaded;
        char user_name[service_user_name_size] = "";
        char password[service_password_size] = "";
        uint16 options = 0;
        hooks.load_service_settings(user_name, password, &options);
        // Both texts are terminated by force, whatever the hook left in the buffers.
        user_name[service_user_name_size - 1] = password[service_password_size - 1] = 0;
        if (first_pass)
            options &= uint16(~_setup_player_changed);
        uint16 chosen = options;
        if (!run_setup_dialog(&player, &network_type, &chosen, user_name, password))
            return 0;
        // Without the service, the loaded options are saved again with just the service bit
        // cleared; the choice by address, for example, steers this pass through chosen but is not
        // stored.
        options = (chosen & _setup_use_service) ? chosen : uint16(options & ~_setup_use_service);
        hooks.save_service_settings(user_name, password, options);
        if (!(chosen & _setup_use_service)) {
            int16 failed = 0;
            const int16 mode = (chosen & _setup_by_address) ? _net_choose_by_address : _net_choose_game;
            if (open_network_game(parameters, &entry, &player, mode, network_type, nullptr, &failed)) {
                const bool hosted = state.connection && state.connection->host;
                // A client passes null for the entry and the parameters, as those are the host's
                // game and not its own settings.
                save_networking_preferences(hosted ? &entry : nullptr, &player, hosted ? parameters : nullptr,
                                            &network_type);
                return 1;
            }
            // The window closed during the gathering: the program quits.
            if (hooks.quit_requested())
                return 2;
            // open_network_game sets failed once a connection was created, so a failed or
            // cancelled join or gathering returns to the set-up dialog. If not even the connection
            // could be made, another pass would not help and the set-up ends.
            if (failed)
                continue;
            return 0;
        }
        // 1 goes on to the service's rooms, 2 and 4 bring the set-up dialog back, 3 ends with the
        // result 2, and other values back out with 0.
        switch (hooks.service_login_dialog(&entry, &player, user_name, password)) {
        case 1:
            save_networking_preferences(nullptr, &player, nullptr, &network_type);
            if (hooks.service_room_dialogs(parameters, &entry, &player)) {
                save_networking_preferences(nullptr, &player, nullptr, &network_type);
                return 1;
            }
            // While the service is logged in, close_network_game leaves the TCP/IP module running,
            // so leaving the rooms has to log out and shut the module down here.
            hooks.disconnect_from_service();
            ProtocolShutdownModule(network_type_tcpip);
            return 0;
        case 2:
        case 4:
            continue;
        case 3:
            return 2;
        default:
            return 0;
        }
    }
}

void leave_network_game_hook() {}

// Returns 1 when the network can be used, with an empty reason, or 0 with the text to show. A
// reason set earlier wins, and the module is then not asked at all. A reason buffer, if given,
// must hold network_text_size bytes.
int32 check_network_available(char *reason)
{
    const char *why = unavailable_reason;
    module_info info = {1, 0, {}};
    if (!why[0] && ProtocolGetModuleInfo(0, &info) != 0)
        why = list_string(network_unavailable_list, 0);
    if (reason)
        string_format(reason, network_text_size, "%s", why);
    return why[0] ? 0 : 1;
}

// Null or an empty text takes the reason back, after which check_network_available asks the module
// again.
void set_network_unavailable_reason(const char *reason)
{
    string_format(unavailable_reason, sizeof unavailable_reason, "%s", reason ? reason : "");
}

// Connects without a gathering dialog or a failure notice: on success the state stays
// _net_connection_open, and on failure all is closed again. error_text may be null, else it must
// hold network_text_size bytes.
bool open_network_connection(int16 mode, tag network_type, game_entry_data *entry, const player_entry *player,
                             char *error_text)
{
    if (error_text)
        error_text[0] = 0;
    if (!start_game_connection(network_type, entry))
        return false;
    char text[join_text_size] = "";
    // connect_game sets a flag in the entry it is given, so it gets a copy and the caller's player
    // stays unchanged.
    player_entry own = *player;
    if (!connect_game(mode, entry, &own, text)) {
        if (error_text)
            string_format(error_text, network_text_size, "%s", text);
        close_network_game(false, true);
        return false;
    }
    return true;
}

bool open_network_game(new_game_parameters *parameters, game_entry_data *entry, player_entry *player, int16 mode,
                       tag network_type, const service_game_record *service_record, int16 *failed)
{
    if (failed)
        *failed = 0;
    if (!start_game_connection(network_type, entry))
        return false;
    // From here on a false result means that a connection existed but the join or the gathering
    // did not succeed, which tells network_game_setup to offer its dialog again.
    if (failed)
        *failed = 1;
    // This has to follow start_game_connection, which resets the state. The player's two fields
    // must be set before connect_game, which packs the entry into the data it sends.
    state.service_game_id = service_record ? service_record->game_id : int32(NONE);
    player->unknown24 = service_record ? service_record->player_service_id : int32(NONE);
    player->appearance.second_icon = service_record ? service_record->player_rank : int16(NONE);
    char text[join_text_size] = "";
    if (!connect_game(mode, entry, player, text)) {
        if (mode != _net_choose_game && mode != _net_choose_by_address) {
            // The join-or-create dialog shows its own failures and stays open; the
            // other ways in end in a notice.
            char message[network_text_size];
            const char *values[] = {text};
            format_with_values(message, sizeof message,
                               get_network_message(mode == _net_host ? host_failed_message : join_failed_message),
                               values, 1);
            show_notice(message, get_network_message(notice_button_message));
        }
        close_network_game(false, true);
        return false;
    }
    new_game_parameters header;
    get_game_entry_parameters(entry, &header);
    // Only the header comes from the entry; the rest of the caller's parameters stays as it was,
    // to be filled by build_new_game_parameters.
    std::memcpy(parameters, &header, new_game_parameters_header_size);
    if (!run_gather_dialog(parameters, entry, false)) {
        // Not forced: if the gathering ended with the next game already arranged, the connection
        // is kept.
        close_network_game(false, false);
        return false;
    }
    return true;
}

// Unless forced, a connection kept for an arranged next game survives the call. Calling it again
// with nothing open does nothing, so error paths need not know how far the opening got.
void close_network_game(bool disconnect_from_service, bool forced)
{
    if (!forced && state.net_state == _net_next_game_arranged)
        return;
    if (state.net_state == _net_none && !state.connection)
        return;
    state.net_state = _net_closing;
    // The answering socket goes first, while the module that serves it is still running and the
    // connection exists.
    stop_answering_browsers();
    get_command_clock()->running = false;
    set_accepting_connections(false);
    // Read before free_connection, as the kind goes away with the connection.
    const bool had_endpoints = state.connection && state.connection->kind == _connection_over_endpoints;
    free_connection();
    // The module keeps running while the service is logged in; network_game_setup shuts it down
    // when the player leaves the service.
    if (had_endpoints && !get_network_hooks().service_logged_in())
        ProtocolShutdownModule(state.network_type);
    state.net_state = _net_none;
    state.player_count = 0;
    if (disconnect_from_service && get_network_hooks().service_logged_in())
        get_network_hooks().disconnect_from_service();
}

void start_answering_browsers()
{
    // The module is told to advertise on each call; the socket below is opened once, and only for
    // a host whose connection runs over endpoints.
    ProtocolStartAdvertising(state.network_type);
    if (answering_endpoint || !state.connection || !state.connection->host ||
        state.connection->kind != _connection_over_endpoints)
        return;
    // A datagram endpoint alone is asked for, on the port the game itself is hosted on, which is
    // where browsers send their requests.
    protocol_config *config =
        create_tcpip_config(state.network_type, state.entry.game_name, 0, default_host_port, kTCPDatagramMode);
    if (!config)
        return;
    const int32 result = ProtocolOpenEndpoint(config, answering_endpoint_event, nullptr, &answering_endpoint, 0);
    if (result != 0) {
        debug_print("couldn't open the game's answering socket (error %d)", int(result));
        // Cleared on failure so that a later call tries again and stop_answering_browsers does not
        // close an endpoint that never opened.
        answering_endpoint = nullptr;
    }
    ProtocolDisposeConfig(config);
}

// May be called at any time, even if nothing was opened: the null left behind marks the socket as
// closed for both this and start_answering_browsers.
void stop_answering_browsers()
{
    ProtocolStopAdvertising(state.network_type);
    if (answering_endpoint)
        ProtocolCloseEndpoint(answering_endpoint, 0);
    answering_endpoint = nullptr;
}

void begin_network_gathering()
{
    state.net_state = _net_gathering;
    state.gathering_open = true;
    state.current_dialog = four_cc("ne#1");
    // An item left from earlier must not be taken for a choice in this gathering.
    state.pending_dialog_item = int16(NONE);
    // Players other than the host are let in from this point on, when the gathering can show them
    // and answer them.
    if (state.connection && state.connection->host)
        set_accepting_connections(true);
}

// Packets handled in the update may set the pending item, so it is read after the update and then
// cleared: each item is reported once. NONE means nothing happened, and of several items in one
// update the last one counts.
int16 network_gathering_idle()
{
    update_network_game(0);
    const int16 item = state.pending_dialog_item;
    state.pending_dialog_item = int16(NONE);
    return item;
}

void end_network_gathering()
{
    state.gathering_open = false;
    state.current_dialog = 0;
    // Only a state that is still gathering goes back; one that has moved on to closing or to the
    // game must not be overwritten.
    if (state.net_state == _net_gathering)
        state.net_state = _net_connection_open;
}

// The description has to go out before the start, because each machine builds its parameters from
// the entry it received last. If it cannot be sent, the start is not sent either. Clients take the
// start packet as a pending item from network_gathering_idle.
bool host_starts_network_game(const new_game_parameters *parameters)
{
    if (!state.connection || !state.connection->host)
        return false;
    set_game_entry_parameters(&state.entry, parameters);
    state.entry.player_count = uint8(state.player_count);
    return send_game_information(&state.entry) &&
           send_configuration(everybody_destination, 0, _net_item_start, 0);
}

// Each machine runs this on its own copy of the host's entry and player list, and the results must
// agree except for local_player_index. The version comes from a field of the options plus 2, so a
// field of 0 gives version 2 and 1 gives version 3.
void build_new_game_parameters(new_game_parameters *parameters)
{
    get_game_entry_parameters(&state.entry, parameters);
    parameters->game_type = 1;
    // Every machine plays the game by the rules of the version its host announced.
    parameters->game_version = int16(((parameters->options & game_version_options) >> 18) + 2);
    const int16 count = pin(state.player_count, int16(0), maximum_net_players);
    // Sorting and changing teams is done on a copy, so state.players keeps its order and its teams
    // for the gathering that may follow.
    player_entry players[maximum_net_players];
    std::memcpy(players, state.players, sizeof(player_entry) * size_t(count));

    const bool one_side = (parameters->options & all_on_one_side_option) != 0;
    // With everybody on one side, all take the team of the last listed player who has one, or team
    // 0 if nobody does.
    int32 shared_team = 0;
    if (one_side) {
        for (int16 i = 0; i < count; ++i)
            if (players[i].captain_identifier != NONE)
                shared_team = players[i].captain_identifier;
    }
    // The local index must be looked up after the sort, which moves the entries.
    sort_player_entries_by_team(players, count, false);
    const int16 own_id = state.connection ? state.connection->own_player_id : int16(0);
    parameters->local_player_index = int16(NONE);
    for (int16 i = 0; i < count; ++i) {
        players[i].desired_team = int16(NONE);
        players[i].computer = 0;
        if (one_side) {
            players[i].desired_team = 0;
            players[i].captain_identifier = shared_team;
        }
        if (players[i].player_identifier == own_id)
            parameters->local_player_index = i;
    }
    // Cleared first, so entries past the count hold zeros and not players of an earlier game.
    std::memset(parameters->players, 0, sizeof parameters->players);
    std::memcpy(parameters->players, players, sizeof(player_entry) * size_t(count));
    parameters->player_count = count;
    if (one_side) {
        parameters->network_setup_value_2 = 65535;
        parameters->time_limit = 0;
    }
    // Reported before the computer sides are added, so the service sees the network players alone.
    if (get_network_hooks().service_logged_in()) {
        get_network_hooks().report_starting_game(parameters);
        refresh_service_listing();
    }
    if (one_side) {
        // Two computer sides join, as far as the 16 entries go.
        parameters->options |= computer_sides_option;
        struct computer_side {
            const char *name;
            int16 first_word;
            player_color color, second_color;
        };
        const computer_side sides[2] = {{"Dark", 1, {0, 0, 65535, 0}, {0, 65535, 65535, 0}},
                                        {"Neutral", 2, {16384, 0, 0, 0}, {16384, 0, 0, 0}}};
        // With 14 players both sides fit in; with 15 only "Dark" does, and with 16 neither.
        for (const computer_side &side : sides) {
            if (parameters->player_count >= maximum_players_per_game)
                break;
            player_entry &entry = parameters->players[parameters->player_count++];
            // The identifiers are set to NONE because the zeros from clearing would make the entry
            // look like player 0. Its team, 1 or 2, differs from the 0 all players have on one
            // side.
            entry = {};
            entry.desired_team = side.first_word;
            entry.computer = 1;
            entry.flags = 0;
            entry.captain_identifier = NONE;
            entry.player_identifier = NONE;
            entry.unknown24 = NONE;
            string_format(entry.appearance.name, sizeof entry.appearance.name, "%s", side.name);
            entry.appearance.color = side.color;
            entry.appearance.second_color = side.second_color;
        }
    }
}

void refresh_service_listing()
{
    if (!get_network_hooks().service_logged_in() || !state.connection || !state.connection->host)
        return;
    uint16 flags = 0;
    // The game also counts as full when it merely takes no more players. A running game that is
    // closed to joins is listed with 16 + 1 = 17.
    if (state.player_count >= maximum_net_players || !accepting_connections())
        flags |= listing_full_flag;
    if (state.net_state == _net_in_game)
        flags |= listing_in_game_flag;
    get_network_hooks().update_hosted_game_listing(state.player_count, flags);
}

// Each handler checks its own packet's length; a status of an unknown type is logged and otherwise
// ignored.
void handle_network_status_packet(net_connection *connection, void *packet)
{
    const uint8 *p = static_cast<const uint8 *>(packet);
    switch (packet_type(packet)) {
    case _player_joined_status:
        handle_player_joined(connection, p);
        break;
    case _player_left_status:
        handle_player_left_status(connection, p);
        break;
    case _disconnected_status:
        handle_disconnected_status();
        break;
    case _player_changed_status:
        handle_player_changed_status(p);
        break;
    default:
        debug_print("Unknown (%d) networking library packet", int(packet_type(packet)));
        break;
    }
}

// A line passes through here twice: first at the host, as a request to pass it on, then at the
// receivers without the request flag, where it is shown. The host decides who gets it from the
// kind of recipient.
void handle_chat_packet(void *packet)
{
    chat_packet_fields fields;
    if (!read_chat_packet(packet, &fields)) {
        leave_broken_host();
        return;
    }
    if (state.net_state == _net_in_game || state.net_state == _net_connection_open) {
        // Once the slots are full, further lines are dropped. The pin keeps the copied length
        // within a slot.
        if (held_chat.count < maximum_held_chat_packets)
            std::memcpy(held_chat.packets[held_chat.count++], packet,
                        size_t(pin(int32(packet_length(packet)), int32(0), maximum_packet_size)));
        return;
    }
    if (state.net_state != _net_gathering) {
        debug_print("Got a chat packet in an unacceptable state! %d", int(state.net_state));
        return;
    }
    if (!(fields.flags & request_to_host_flag)) {
        add_gather_chat_line(&fields);
        return;
    }
    net_connection *connection = state.connection;
    if (!connection || !connection->host)
        return;
    const int16 sender = packet_source(packet);
    // Tracks whether one of the copies below goes to the sender. If player 3 writes to player 5,
    // it does not, and a further copy at the end goes to 3, so that the sender sees its own line
    // too.
    bool sender_reached = false;
    switch (fields.recipient_kind) {
    case _chat_to_player:
        send_chat(fields.text, &fields.sender, uint8(fields.recipient), 0, fields.recipient_kind, fields.recipient);
        sender_reached = fields.recipient == sender;
        break;
    // A team has no address of its own, so each member gets a separate copy, chosen by the team in
    // the host's player list.
    case _chat_to_team:
        for (int16 i = 0; i < state.player_count; ++i) {
            if (state.players[i].captain_identifier != fields.recipient)
                continue;
            const int32 id = state.players[i].player_identifier;
            send_chat(fields.text, &fields.sender, uint8(id), 0, fields.recipient_kind, fields.recipient);
            sender_reached = sender_reached || id == sender;
        }
        break;
    default:
        send_chat(fields.text, &fields.sender, everybody_destination, 0, fields.recipient_kind, fields.recipient);
        sender_reached = true;
        break;
    }
    if (!sender_reached)
        send_chat(fields.text, &fields.sender, uint8(sender), 0, fields.recipient_kind, fields.recipient);
}

// Outside the gathering the lines stay held for a later call. Requests among them are passed on by
// the host now, just as if they had only arrived.
void take_held_chat_packets()
{
    if (state.net_state != _net_gathering || held_chat.count == 0)
        return;
    const int16 count = held_chat.count;
    // Emptied before the replay, so the lines are taken once.
    held_chat.count = 0;
    for (int16 i = 0; i < count; ++i)
        handle_chat_packet(held_chat.packets[i]);
}

void handle_configuration_packet(void *packet)
{
    uint16 flags = 0;
    int16 kind = 0;
    uint32 value = 0;
    if (!read_configuration_packet(packet, &flags, &kind, &value)) {
        leave_broken_host();
        return;
    }
    if (state.net_state != _net_gathering) {
        debug_print("Got a configuration packet in state %d", int(state.net_state));
        return;
    }
    // A request is for the host alone. A team request is carried out there and not passed on;
    // other kinds are sent back out to everybody without the request flag, and the receivers then
    // store the kind as their pending item.
    if (flags & request_to_host_flag) {
        if (!state.connection || !state.connection->host)
            return;
        if (kind == team_request_kind) {
            // Joining a team needs teams allowed; leaving one never does.
            new_game_parameters parameters;
            get_game_entry_parameters(&state.entry, &parameters);
            if ((parameters.options & teams_allowed_option) || int32(value) == NONE)
                handle_team_request(packet_source(packet), int32(value));
            refresh_gather_player_list();
            return;
        }
        send_configuration(everybody_destination, 0, kind, value);
        return;
    }
    state.pending_dialog_item = kind;
}

void handle_game_information_packet(void *packet)
{
    // Decoded into a copy, so a packet that cannot be read leaves the current entry untouched.
    game_entry_data entry = state.entry;
    if (!read_game_information_packet(packet, &entry)) {
        leave_broken_host();
        return;
    }
    if (state.net_state != _net_gathering && state.net_state != _net_connection_open)
        return;
    state.entry = entry;
    new_game_parameters parameters;
    get_game_entry_parameters(&state.entry, &parameters);
    int16 indices[maximum_encoded_plugins];
    int16 count = 0;
    char report[missing_plugin_report_size];
    refresh_gather_description();
    refresh_gather_player_list();
    // plugin_flag serves here as the length of the encoded list in bytes; it came from the
    // network, so it is held within the list's size.
    const int32 length = pin(int32(parameters.plugin_flag), int32(0), int32(encoded_plugin_list_size));
    if (length == 0 || read_encoded_plugin_list(indices, &count, parameters.plugin_list, length, report))
        return;
    // A plugin is missing on this machine. The host drops the plugin list and sends the
    // description again; the new one has length 0 and passes the check above, so this does not
    // repeat. A client cannot change the game, so it shows the report and leaves.
    if (state.connection && state.connection->host) {
        parameters.plugin_flag = 0;
        std::memset(parameters.plugin_list, 0, sizeof parameters.plugin_list);
        set_game_entry_parameters(&state.entry, &parameters);
        send_game_information(&state.entry);
    } else {
        show_join_failed_dialog(report);
        state.pending_dialog_item = _net_item_leave;
    }
}

// Tells the player and the others that this machine's game has parted from theirs. It does nothing
// outside a running network game.
void report_out_of_step()
{
    net_connection *connection = state.connection;
    const game_data_record *g = get_game_data();
    if (!connection || state.net_state != _net_in_game || !g || g->game_type != _game_type_network)
        return;
    post_message(0, "%s", get_network_message(out_of_step_message));
    const int16 own_id = connection->own_player_id;
    const int16 index = find_net_player(own_id);
    // A client reports to the host, player 0, which passes it on in handle_out_of_step_packet; the
    // host tells everybody directly.
    send_out_of_step(connection->host ? everybody_destination : uint8(0), own_id, g->game_time,
                     index != NONE ? state.players[index].appearance.name : "");
}

void handle_out_of_step_packet(void *packet)
{
    net_connection *connection = state.connection;
    int16 player_id = 0;
    int32 tick = 0;
    char name[out_of_step_name_size];
    if (!connection || !read_out_of_step_packet(packet, &player_id, &tick, name)) {
        leave_broken_host();
        return;
    }
    // A report may come after the host's game has ended (a player far behind parts
    // while catching up): it is told and the player dropped all the same, in the
    // post-game dialog's chat list then.
    const int16 source = packet_source(packet);
    if (source != 0) {
        // A player's own report (the host's check let only that through): everybody
        // hears it from the host, and the player leaves the game.
        const int16 index = find_net_player(player_id);
        // A player may report only itself, and only to the host; anything else is ignored without
        // ending the connection.
        if (!connection->host || player_id != source || index == NONE)
            return;
        // Sent before the drop, while the entry with the name is certain to be in the list; the
        // name is the host's own record, not the one in the report.
        send_out_of_step(everybody_destination, player_id, tick, state.players[index].appearance.name);
        drop_player(connection, player_id);
        return;
    }
    // The host's word. The parted machine has said so on its own screen already.
    if (player_id == connection->own_player_id)
        return;
    char text[network_text_size];
    // The name is taken from the packet, since the host drops the player right after sending this
    // and the entry may already be gone here.
    format_network_message(text, sizeof text, player_out_of_step_message, name);
    if (state.net_state != _net_in_game) {
        add_gather_system_line(text);
        return;
    }
    post_message(0, "%s", text);
    // A parted host ends the game: its players leave it.
    if (player_id == 0)
        leave_broken_host();
}

void handle_player_silence_packet(void *packet)
{
    net_connection *connection = state.connection;
    int16 player_id = 0;
    bool silent = false;
    if (!connection || !read_player_silence_packet(packet, &player_id, &silent)) {
        leave_broken_host();
        return;
    }
    // The silent player hears of its own silence from its own side of the link.
    const int16 index = find_net_player(player_id);
    // A player that is unknown or has already left is no sign of a broken host, so the packet is
    // just ignored.
    if (player_id == connection->own_player_id || index == NONE || state.net_state != _net_in_game)
        return;
    char text[network_text_size];
    format_network_message(text, sizeof text, silent ? not_answering_message : answering_again_message,
                           state.players[index].appearance.name);
    post_message(0, "%s", text);
}

void handle_player_information_packet(void *packet)
{
    int16 player_id = 0;
    player_entry entry;
    if (!read_player_information_packet(packet, &player_id, &entry)) {
        leave_broken_host();
        return;
    }
    if (state.net_state == _net_in_game) {
        debug_print("Got a player_information_packet in net_Game_in_progress..");
        return;
    }
    if (state.net_state != _net_gathering) {
        debug_print("Got a player_information_packet in state %d..", int(state.net_state));
        return;
    }
    const int16 index = find_net_player(player_id);
    if (index == NONE)
        return;
    // The entry is replaced as a whole, so its identifier is set from the packet's id first; the
    // ready mark for player 0 has to be renewed after it.
    entry.player_identifier = player_id;
    state.players[index] = entry;
    mark_player_zero_ready();
    refresh_gather_player_list();
}

// Returns an index into state.players, or NONE if the id is not listed; callers must check for
// that before they use it.
int16 find_net_player(int32 player_id)
{
    for (int16 i = 0; i < state.player_count; ++i)
        if (state.players[i].player_identifier == player_id)
            return i;
    return int16(NONE);
}

// Writes the stored entry and then the local version as a big-endian word, join_player_data_size
// bytes in all. network_join_check reads the same layout, so the two must change together.
void build_join_player_data(const player_entry *player, uint8 *data)
{
    stored_player_entry(player, data);
    write_big_endian<int16>(data + network_player_data_size, local_game_version);
}

bool network_join_check(const void *data, int32 length, char *text)
{
    // The length is tested first, so the version is not read from data too short to hold it. A
    // different version is refused with the same text as a wrong length; text is written only on
    // refusal.
    if (length == join_player_data_size &&
        read_big_endian<int16>(static_cast<const uint8 *>(data) + network_player_data_size) == local_game_version)
        return true;
    string_format(text, join_text_size, "%s", get_network_message(wrong_player_data_message));
    return false;
}

// Puts the first module's name in state.text; if there is no such module, the text stays as it
// was.
bool get_default_module_name()
{
    module_info info = {1, 0, {}};
    if (ProtocolGetModuleInfo(0, &info) != 0)
        return false;
    string_format(state.text, sizeof state.text, "%s", info.name);
    return true;
}

// Shows up to five lines, split at carriage returns, and waits until the dialog is closed. An
// empty line keeps its row: "a\r\rb" fills items 2, 3 and 4, with item 3 blank.
void show_join_failed_dialog(const char *text)
{
    dialog *d = new_dialog(join_failed_dialog, nullptr, nullptr, -1, 0x10);
    if (!d) {
        debug_print("could not create join game failed dialog");
        return;
    }
    char lines[join_failed_lines][network_text_size] = {};
    int16 count = 0;
    const char *start = text ? text : "";
    while (*start && count < join_failed_lines) {
        const char *end = std::strchr(start, '\r');
        const size_t length = end ? size_t(end - start) : std::strlen(start);
        // The precision ends the copy at the carriage return, as the piece itself has no
        // terminator, and cuts it to what one row holds.
        string_format(lines[count], network_text_size, "%.*s", int(min_of(length, size_t(network_text_size - 1))), start);
        ++count;
        if (!end)
            break;
        start = end + 1;
    }
    for (int16 i = 0; i < join_failed_lines; ++i) {
        if (i < count) {
            set_static_text(d, int16(2 + i), lines[i]);
        } else {
            // Rows without text are hidden, so whatever they hold in the dialog's template does
            // not show.
            show_dialog_item(d, int16(2 + i), 0);
        }
    }
    int16 hit;
    // NONE ends the wait as well as the button, item 1; without that the loop could not be left
    // when modal_dialog has no item to return.
    do {
        hit = modal_dialog();
    } while (hit != 1 && hit != NONE);
    dispose_dialog(d);
}

} // namespace vask
