// The host-sequenced command lockstep: the host's command clock and its stamping of
// every command, the time commands, every machine's intake of stamped commands, the
// host's budget of what its players may send, and the synchronisation phases around
// a game. The world clock calls update_network_game; the game-state machine calls
// the synchronisations.
#include "networking/network_lockstep.h"

#include "networking/gather_dialogs.h"
#include "networking/network_preferences.h"

#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "interface/screen_text.h"
#include "networking/game_packets.h"
#include "networking/gather_dialogs.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_preferences.h"
#include "shell/commands.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/game_results.h"
#include "simulation/players.h"
#include "world/mesh.h"

#include <cstring>
#include <ctime>

namespace vask {

namespace {

constexpr int32 time_command_interval = 3;
// Thirty seconds: the commands of sixteen players over that many ticks fit the host's
// own incoming and transport queues.
constexpr int64 host_clock_lead = 900;
constexpr uint32 progress_delay = 1000;
constexpr int16 waiting_for_player_message = 4;
constexpr int16 end_synchronization_message = 5;
constexpr int16 start_synchronization_message = 6;
constexpr int16 link_lost_message = 29, link_back_message = 31;
constexpr int32 player_id_count = maximum_player_id + 1;

struct synchronization_state {
    bool go;
    bool answered[player_id_count];
    uint8 data[player_id_count][maximum_player_data_packet_data];
    uint16 data_length[player_id_count];
    bool received[player_id_count];
    int16 drop_count;
    int16 drop_ids[maximum_net_players];
    bool start_running;
    bool start_failed;
};

// What has been said of silences in the game under way: the host's word of each
// player, a player's of its own link; and since when a player's world has waited for
// the host (link milliseconds), it having run every tick it was given.
struct silence_state {
    bool named[player_id_count];
    bool link_lost;
    uint32 waiting_since;
};

command_clock clock = {};
synchronization_state sync = {};
silence_state silences = {};
int32 last_send_counter = 0;
// The bytes all remote players may still have stamped, and the tick it was counted at.
int32 shared_budget = all_players_command_budget;
int64 shared_budget_tick = 0;

net_game_state &net() { return *get_net_game_state(); }

bool valid_player_id(int32 player_id) { return player_id >= 0 && player_id < player_id_count; }

int64 host_tick_64()
{
    const uint32 now = get_network_hooks().command_clock_milliseconds();
    const int64 tick = int64(uint32(now - clock.start_time)) * command_clock_ticks_per_second / 1000;
    // The clock waits for the host's own world (starved of the processor, say): never
    // more than a lead its queues hold past the tick that world has reached, so that the
    // host's own commands wait nowhere they could overflow.
    const game_data_record *g = get_game_data();
    if (!clock.running || !g || g->game_type != _game_type_network || g->game_state != _state_game_in_progress ||
        (g->flags & _game_no_map))
        return tick;
    const int64 limit = int64(g->game_time) + host_clock_lead;
    if (tick <= limit)
        return tick;
    // The start moved so that the clock reads the limit (rounded up to a whole tick).
    clock.start_time = now - uint32((limit * 1000 + command_clock_ticks_per_second - 1) / command_clock_ticks_per_second);
    return min_of(limit, int64(uint32(now - clock.start_time)) * command_clock_ticks_per_second / 1000);
}

// A bucket of bytes refilled at `rate` a second of the host's clock, up to `capacity`.
int32 refill(int32 bytes, int64 *counted_tick, int64 tick, int32 rate, int32 capacity)
{
    const int64 elapsed = tick - *counted_tick;
    *counted_tick = tick;
    if (elapsed <= 0)
        return bytes;
    return int32(min_of(int64(capacity), int64(bytes) + elapsed * rate / command_clock_ticks_per_second));
}

void rest_between_pumps()
{
    const timespec moment = {0, 500000};
    nanosleep(&moment, nullptr);
}

// A wait's pumping, as update_network_game does it. False once the game's
// connection has gone: nothing can arrive any more.
bool pump_network_game()
{
    update_network_game(0);
    net_connection *connection = get_network_connection();
    if (!connection || !connection_is_open(connection))
        return false;
    return connection->host || connection->kind != _connection_over_endpoints || connection->client_record;
}

struct progress_state {
    uint32 start;
    bool open;
};

// The progress dialog opens after a second of waiting; a cancel ends the wait.
bool progress_cancelled(progress_state &progress, const char *text)
{
    network_hooks &hooks = get_network_hooks();
    if (!progress.open && get_network_hooks().milliseconds() - progress.start >= progress_delay) {
        hooks.progress_dialog(0, text, 0);
        progress.open = true;
    }
    return progress.open && hooks.progress_dialog(4, nullptr, 0) != 0;
}

bool waited_too_long(const progress_state &progress)
{
    return get_network_hooks().milliseconds() - progress.start >= synchronization_wait_limit;
}

// The first listed player that has not answered, or NONE.
int16 first_unanswered_player()
{
    const net_game_state &n = net();
    for (int16 i = 0; i < n.player_count; ++i) {
        const int32 id = n.players[i].player_identifier;
        if (valid_player_id(id) && !sync.answered[id])
            return i;
    }
    return int16(NONE);
}

bool every_player_received()
{
    const net_game_state &n = net();
    for (int16 i = 0; i < n.player_count; ++i) {
        const int32 id = n.players[i].player_identifier;
        if (valid_player_id(id) && !sync.received[id])
            return false;
    }
    return true;
}

void disconnect_from_host(net_connection *connection)
{
    if (connection->client_record)
        connection->client_record->flags.fetch_or(_record_broken);
}

} // namespace

command_clock *get_command_clock() { return &clock; }

void reset_command_clock()
{
    clock = {};
    shared_budget = all_players_command_budget;
    shared_budget_tick = 0;
}

void reset_lockstep_state()
{
    reset_command_clock();
    std::memset(&sync, 0, sizeof sync);
    silences = {};
    last_send_counter = 0;
}

int32 host_command_tick() { return int32(min_of(host_tick_64(), int64(INT32_MAX))); }

bool is_network_host()
{
    const net_connection *connection = get_network_connection();
    return connection && connection->own_player_id == 0 && net().net_state != _net_none;
}

bool network_start_failed() { return sync.start_failed; }

void update_network_game(int16)
{
    net_connection *connection = get_network_connection();
    if (!connection || net().net_state == _net_none)
        return;
    get_network_hooks().service_idle();
    if (!connection_is_open(connection))
        return;
    if (net().net_state == _net_in_game)
        send_outgoing_commands();
    if (connection->host)
        send_time_command_if_due();
    net_idle(connection);
    take_held_chat_packets();
    if (get_network_connection() == connection && connection_is_open(connection))
        watch_silences();
}

void watch_silences()
{
    net_connection *connection = get_network_connection();
    const game_data_record *g = get_game_data();
    if (!connection || net().net_state != _net_in_game || !g || g->game_type != _game_type_network ||
        g->game_state != _state_game_in_progress || (g->flags & (_game_no_map | _game_over)))
        return;
    const uint32 now = link_milliseconds();
    if (host_block *host = connection->host) {
        if (!clock.running)
            return;
        for (int16 i = 0; i < host->player_count; ++i) {
            const int16 player_id = host->players[i].player_id;
            const int16 slot = find_player_slot(connection, player_id);
            if (!valid_player_id(player_id) || player_id == connection->own_player_id || slot == NONE ||
                (host->slots[slot].flags & _slot_dropping) || !host_player_joined(connection, player_id))
                continue;
            const uint32 silence = player_silence(connection, player_id);
            if (silence >= silent_player_limit) {
                // Dropped as a player who leaves: everybody hears it has left, and the
                // player-left command takes its army out at one tick everywhere. The
                // player hears of it if it comes back before its connection is gone.
                debug_print("dropping player #%d: not heard for %u ms", int(player_id), unsigned(silence));
                silences.named[player_id] = false;
                remove_player_telling_it(connection, player_id);
                // The list may have changed under the loop: the rest wait for the next pump.
                return;
            }
            const bool silent = silence >= not_answering_delay;
            if (silent != silences.named[player_id]) {
                silences.named[player_id] = silent;
                send_player_silence(player_id, silent);
                if (silent)
                    debug_print("player #%d not answering: not heard for %u ms", int(player_id), unsigned(silence));
                else
                    debug_print("player #%d answers again", int(player_id));
            }
        }
        return;
    }
    // A machine out of the game (dropped by its host, or its host's connection closed)
    // has been told so: it waits for no host, and nothing more is said of its link.
    if (connection->removed_by_host || !connection->client_record)
        return;
    // A world that has run every tick it was given waits for the host; one still
    // running on what it has is not waiting, whatever the host says meanwhile.
    if (g->game_time < g->ticks_available || silences.waiting_since == 0)
        silences.waiting_since = now;
    const uint32 silence = min_of(host_silence(connection), uint32(now - silences.waiting_since));
    if (silence >= silent_player_limit) {
        // The host has not heard this machine either, as long: it has dropped it.
        debug_print("dropped by the host: the host not heard for %u ms", unsigned(silence));
        connection->removed_by_host = true;
        disconnect_from_host(connection);
        return;
    }
    const bool lost = silence >= not_answering_delay;
    if (lost != silences.link_lost) {
        silences.link_lost = lost;
        post_message(0, "%s", get_network_message(lost ? link_lost_message : link_back_message));
        debug_print(lost ? "the link to the host is lost: not heard for %u ms" : "the link to the host is back (%u ms)",
                    unsigned(silence));
    }
}

void send_outgoing_commands()
{
    while (const void *command = dequeue_outgoing_command()) {
        send_command_packet(command, host_destination);
        last_send_counter = get_game_data()->real_time_counter.load();
    }
}

bool host_intercept_packet(void *packet)
{
    net_connection *connection = get_network_connection();
    if (!connection || packet_destination(packet) != host_destination)
        return false;
    switch (packet_type(packet)) {
    case _command_packet: {
        const void *found = read_command_packet(packet);
        // Commands are stamped only while the clock runs: a stamp from a stopped
        // clock would name a tick nobody is at.
        if (!found || !clock.running)
            return true;
        uint8 command[maximum_packet_size];
        std::memcpy(command, found, size_t(command_size(found)));
        const int32 tick = host_command_tick();
        set_command_time(command, tick);
        const uint8 source = packet_source(packet);
        // A player-left command from the host names the player who left.
        if (!(command_type(command) == _player_left_command && source == 0))
            set_command_player(command, int16(source));
        send_command_packet(command, everybody_destination);
        clock.last_time_sent = tick;
        return true;
    }
    case _server_command_packet: {
        uint16 verb = 0;
        if (!read_server_command_packet(packet, &verb))
            return true;
        if (verb == _start_command_clock) {
            clock.running = true;
            clock.last_time_sent = 0;
            clock.start_time = get_network_hooks().command_clock_milliseconds();
        } else if (verb == _stop_command_clock) {
            clock.running = false;
        } else {
            std::fprintf(stderr, "Got a server command packet w/verb %d?\n", int(verb));
        }
        return true;
    }
    default:
        std::fprintf(stderr, "Got a packet of type %d?\n", int(packet_type(packet)));
        return true;
    }
}

void send_time_command_if_due()
{
    if (!clock.running)
        return;
    const int32 tick = host_command_tick();
    if (tick - clock.last_time_sent <= time_command_interval)
        return;
    uint8 command[command_header_size];
    command_cursor cursor;
    start_command(&cursor, command, sizeof command, _time_command);
    set_command_time(command, tick);
    send_command_packet(command, everybody_destination);
    clock.last_time_sent = tick;
}

void handle_command_packet(void *packet)
{
    net_connection *connection = get_network_connection();
    if (!connection)
        return;
    // Only the host stamps: a command for the host reaching another machine is dropped.
    if (packet_destination(packet) != everybody_destination)
        return;
    const void *found = read_command_packet(packet);
    if (!found) {
        if (!connection->host)
            disconnect_from_host(connection);
        return;
    }
    // Taken from the start synchronisation on: the host may have started its clock,
    // and stamped a command, before this machine has heard the synchronisation end.
    game_data_record *g = get_game_data();
    if (net().net_state == _net_none || !g || g->game_type != _game_type_network || (g->flags & _game_no_map))
        return;
    uint8 command[maximum_packet_size];
    std::memcpy(command, found, size_t(command_size(found)));
    const int16 player = command_player(command);
    if (player != NONE) {
        // A player no machine has is named by nobody's command: every machine drops
        // it before it is recorded, so all stay alike.
        const int16 index = find_player_by_id(player);
        if (index == NONE)
            return;
        set_command_player(command, index);
    }
    enqueue_incoming_command(command);
    record_command(command);
    if (command_time(command) > g->ticks_available)
        g->ticks_available = command_time(command);
}

bool command_packet_waits(net_connection *, const void *packet)
{
    if (packet_type(packet) != _command_packet || packet_destination(packet) != everybody_destination)
        return false;
    const game_data_record *g = get_game_data();
    if (net().net_state != _net_in_game || !g || g->game_type != _game_type_network || (g->flags & _game_no_map) ||
        g->game_state != _state_game_in_progress)
        return false;
    const void *command = read_command_packet(packet);
    return command && !incoming_command_fits(command);
}

void handle_sync_packet(void *packet)
{
    if (packet_length(packet) != packet_header_size) {
        net_connection *connection = get_network_connection();
        if (connection && !connection->host)
            disconnect_from_host(connection);
        return;
    }
    sync.go = true;
}

void handle_player_data_packet(void *packet)
{
    int16 player_id = 0;
    uint16 flags = 0;
    const uint8 *data = nullptr;
    int32 length = 0;
    net_connection *connection = get_network_connection();
    if (!read_player_data_packet(packet, &player_id, &flags, &data, &length)) {
        if (connection && !connection->host)
            disconnect_from_host(connection);
        return;
    }
    if (flags & 1) {
        // An answer: the host notes its sender.
        const int16 source = packet_source(packet);
        if (!connection || !connection->host || !valid_player_id(source) || find_net_player(source) == NONE)
            return;
        sync.answered[source] = true;
        std::memcpy(sync.data[source], data, size_t(length));
        sync.data_length[source] = uint16(length);
        return;
    }
    if (!valid_player_id(player_id) || find_net_player(player_id) == NONE)
        return;
    sync.received[player_id] = true;
}

bool wait_for_all_players(const void *data, int32 length, int16 message_index)
{
    net_connection *connection = get_network_connection();
    if (!connection)
        return false;
    network_hooks &hooks = get_network_hooks();
    const bool host = connection->host != nullptr;
    if (host) {
        std::memset(sync.answered, 0, sizeof sync.answered);
        std::memset(sync.data_length, 0, sizeof sync.data_length);
        // Players who left during the start synchronisation need not answer.
        for (int16 i = 0; i < sync.drop_count; ++i)
            if (valid_player_id(sync.drop_ids[i]))
                sync.answered[sync.drop_ids[i]] = true;
        send_sync();
    }
    std::memset(sync.received, 0, sizeof sync.received);

    progress_state progress = {hooks.milliseconds(), false};
    bool ok = true;
    while (ok && !sync.go) {
        if (!pump_network_game() || waited_too_long(progress) ||
            progress_cancelled(progress, get_network_message(message_index)))
            ok = false;
        else if (!sync.go)
            rest_between_pumps();
    }
    if (ok) {
        sync.go = false;
        send_player_data(connection->own_player_id, data, data ? length : 0, true);
    }

    if (ok && host) {
        int16 named = int16(NONE);
        while (ok) {
            const int16 waiting = first_unanswered_player();
            if (waiting == NONE)
                break;
            if (waiting != named && progress.open) {
                named = waiting;
                char text[network_text_size];
                format_network_message(text, sizeof text, waiting_for_player_message,
                                       net().players[waiting].appearance.name);
                hooks.progress_dialog(6, text, 0);
            }
            if (!pump_network_game() || waited_too_long(progress) ||
                progress_cancelled(progress, get_network_message(end_synchronization_message)))
                ok = false;
            else
                rest_between_pumps();
        }
        if (ok) {
            const net_game_state &n = net();
            for (int16 i = 0; i < n.player_count; ++i) {
                const int32 id = n.players[i].player_identifier;
                if (valid_player_id(id))
                    send_player_data(int16(id), sync.data[id], sync.data_length[id], false);
            }
        }
    }

    bool received = false;
    while (ok && !received) {
        received = every_player_received();
        if (received)
            break;
        if (!pump_network_game() || waited_too_long(progress) ||
            progress_cancelled(progress, get_network_message(message_index)))
            ok = false;
        else
            rest_between_pumps();
    }
    if (progress.open)
        hooks.progress_dialog(3, nullptr, 0);
    return ok && received;
}

bool synchronize_network_game_start()
{
    sync.drop_count = 0;
    sync.start_running = true;
    const bool result = wait_for_all_players(nullptr, 0, start_synchronization_message);
    sync.start_running = false;
    net_connection *connection = get_network_connection();
    silences = {};
    if (result && connection) {
        // No one joins a game under way.
        if (connection->host)
            set_accepting_connections(false);
        if (connection->host)
            send_server_command(_start_command_clock);
        // Every machine forgets the players who left while it waited, so that a later
        // synchronisation does not wait for them; the host has them leave the game.
        for (int16 i = 0; i < sync.drop_count; ++i) {
            const int16 player_id = sync.drop_ids[i];
            const int16 index = find_net_player(player_id);
            if (index != NONE) {
                net_game_state &n = net();
                std::memmove(&n.players[index], &n.players[index + 1],
                             sizeof(player_entry) * size_t(n.player_count - index - 1));
                --n.player_count;
            }
            if (connection->host) {
                refresh_service_listing();
                send_player_left_command(player_id);
                disconnect_player(connection, player_id);
            }
        }
        sync.drop_count = 0;
    }
    net().net_state = _net_in_game;
    sync.start_failed = !result;
    return result;
}

bool return_to_network_gathering(new_game_parameters *parameters, int16 end_reason, bool failed_to_start)
{
    if (net().net_state == _net_none || !get_network_connection())
        return false;
    const bool take_part = !failed_to_start && end_reason != 0;
    tag next_map = tag(NONE);
    if (take_part && (end_reason == 1 || end_reason == 2)) {
        mesh_header header;
        if (read_mesh_header(parameters->map_tag, &header)) {
            const game_data_record *g = get_game_data();
            const tag next = g && (g->winning_team & 0xFFFF) == 1 ? header.unread_tags1[0] : header.unread_tags1[1];
            if (next != 0 && next != tag(NONE))
                next_map = next;
        }
    }
    if (!take_part) {
        close_network_game(false, false);
        return false;
    }
    if (is_network_host())
        send_server_command(_stop_command_clock);
    const bool synchronized = wait_for_all_players(nullptr, 0, end_synchronization_message);
    if (!synchronized)
        report_error(error_warning, "networking/network_lockstep", __LINE__, "netunsync failed.  What's that mean?");
    else
        net().net_state = _net_connection_open;
    if (!failed_to_start) {
        recount_players();
        mark_game_results_sent();
        get_network_hooks().report_game_results(synchronized);
        game_entry_data entry = net().entry;
        if (run_postgame_dialog(&entry, synchronized)) {
            if (next_map != tag(NONE)) {
                new_game_parameters next_parameters;
                get_game_entry_parameters(&entry, &next_parameters);
                next_parameters.map_tag = next_map;
                const game_entry_data kept = entry;
                init_game_entry(&entry, kept.game_name, kept.password, &next_parameters, kept.port, kept.flags,
                                kept.player_count);
                entry.host_address = kept.host_address;
                entry.service_game_id = kept.service_game_id;
            }
            if (run_gather_dialog(parameters, &entry, true)) {
                net().net_state = _net_next_game_arranged;
                return true;
            }
        }
    }
    close_network_game(false, false);
    // A player of the matchmaking service goes back to its rooms.
    network_hooks &hooks = get_network_hooks();
    if (hooks.service_logged_in()) {
        game_entry_data entry;
        player_entry player;
        tag type = tag(NONE);
        if (load_networking_preferences(&entry, &player, parameters, &type) &&
            hooks.service_room_dialogs(parameters, &entry, &player)) {
            save_networking_preferences(nullptr, &player, nullptr, &type);
            net().net_state = _net_next_game_arranged;
            return true;
        }
        hooks.disconnect_from_service();
    }
    return false;
}

bool start_synchronization_running() { return sync.start_running; }

void note_player_left_during_start(int16 player_id)
{
    if (valid_player_id(player_id))
        sync.answered[player_id] = true;
    for (int16 i = 0; i < sync.drop_count; ++i)
        if (sync.drop_ids[i] == player_id)
            return;
    if (sync.drop_count < maximum_net_players)
        sync.drop_ids[sync.drop_count++] = player_id;
}

void send_player_left_command(int16 player_id)
{
    uint8 command[command_buffer_size];
    build_player_left_command(command, player_id);
    send_command_packet(command, host_destination);
}

void forget_synchronization_player(int16 player_id)
{
    if (!valid_player_id(player_id))
        return;
    silences.named[player_id] = false;
    sync.answered[player_id] = false;
    sync.received[player_id] = false;
}

bool check_command_from_player(net_connection *connection, int16 player_id, const void *packet)
{
    const void *command = read_command_packet(packet);
    if (!command)
        return false;
    const int32 size = command_size(command);
    const int16 type = command_type(command);
    // The time, player-left, sync-check and end-of-game commands are the host's own: a
    // player's sync check could put every machine out of step, and only the host ends
    // the game for everybody.
    if (size > maximum_player_command_size || type == _time_command || type == _player_left_command ||
        type == _sync_check_command || type == _end_game_command)
        return false;
    const int16 slot_index = find_player_slot(connection, player_id);
    if (slot_index == NONE)
        return false;
    player_slot &slot = connection->host->slots[slot_index];
    const int64 tick = clock.running ? host_tick_64() : 0;
    if (slot.budget_tick == 0 && slot.budget == 0) {
        slot.budget = player_command_budget;
        slot.budget_tick = tick;
    }
    slot.budget = refill(slot.budget, &slot.budget_tick, tick, player_command_budget, player_command_budget);
    if (size > slot.budget) {
        debug_print("player #%d sends more commands than any player gives: dropped", int(player_id));
        return false;
    }
    slot.budget -= size;
    shared_budget = refill(shared_budget, &shared_budget_tick, tick, all_players_command_budget,
                           all_players_command_budget);
    if (size > shared_budget) {
        // Past what every machine can hold: this command is not stamped, for anybody.
        debug_print("a command of player #%d waits for no one: the players' commands fill a second", int(player_id));
        static_cast<uint8 *>(const_cast<void *>(packet))[4] = 0;   // to the host's game, which drops it
        return true;
    }
    shared_budget -= size;
    return true;
}

} // namespace vask
