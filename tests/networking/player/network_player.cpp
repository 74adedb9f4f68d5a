// network_player: one machine of a network game, run headless by the network tests.
// It starts the program as main does (SDL's dummy video, no sound), forms the game
// without dialogs (hosting or joining, then the host's start), and runs the program's
// game flow: the game-state machine sets the map up and synchronises the start, and
// the world clock takes the lockstep's commands. A seeded script gives real orders to
// the local player's units. After every tick it writes the state checksum; after the
// game it replays its own film and compares. Given files, it writes the world's
// canonical state trace as the game runs and its film's bytes at the end, which the
// lockstep soak compares across peers and replays with the replay tool.
// With --setup it forms the game as a player does instead: through the program's
// set-up (game state 7), its dialogs answered by a script (setup_script.h), the host
// found by the LAN browser.
//
//   network_player --host <players> | --join
//                  --out <file> [--seed <n>] [--time-limit <ticks>] [--clock-rate <n>] [--wait-rate <n>]
//                  [--die-at <tick> | --die-in-start] [--die-by <signal>] [--await-leaving <tick>]
//                  [--stall-at <tick> --stall-ms <ms>] [--plant-parting <tick>]
//                  [--no-replay] [--real-time] [--single] [--latency]
//                  [--trace <file>] [--film <file>] [--parted-dump <file>] [--level <mesh tag>] [--sides <n>] [--teams]
//                  [--setup [--name <text>] [--lead <n> [--lock]] [--follow <name>] [--leave-gathering]
//                           [--next-game] [--quit-at <tick>] [--unready-at-start]]
//                  [--menu-at <tick> --menu-item <n>]
//
// A fast clock (--clock-rate) never runs far past the host's own world; with
// --await-leaving it also waits at that tick until a player has left.
// --stall-at: the machine stands still that long after that tick, as one starved of
// the processor on a loaded machine.
// --plant-parting: after that tick this machine's world takes one more number from
// the synchronised random generator than the others': its state parts from theirs, as
// a fault would part it ("planted <tick>"). Every line of the message log that tells of a machine out of
// step is written ("told <text>"), and the notice over the game view at the end
// ("notice <n>", -1 none).
// --parted-dump: when this machine finds itself out of step, the dump of its state at
// the last tick it ran, for the soak's report (a fault that is not in the commands,
// such as a planted one, replays alike from every film).
// --real-time paces the world clock by the machine's clock, as the main loop does;
// --single plays the level alone as a single-player game; --latency writes how long
// each of its orders took from being given to being executed ("latency <ms>"), and
// the world clock's lag allowance at the end.
// --next-game: after the first game the host starts the next map from the post-game
// dialog once every player has said a line there; --quit-at: the host quits the last
// game at that tick (its players then run to the last tick it stamped and quit). The
// second game's states are written as "tick2" lines.
// --menu-at: at that tick the player opens the in-game menu and clicks its item
// --menu-item (6 End for All, 8 Leave Game), written as "menu <tick> <shown>".
// The post-game dialog reached is written with the game's results ("postgame <end
// kind> <game time at the end>"), and the state after a network game when it is
// entered ("after_game <tick>").
// --level plays another network level than "The Crossroads" (its mesh's
// four-character tag); --sides splits the level's starts into that many sides of
// neighbouring starts, and each player allies with the others of its own side as the
// game begins. --teams allows teams in the gathering ("Teams allowed").
//
// Its environment names the data folder (VASK2_DEMO_DATA) and its own HOME.
#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "interface/game_dialogs.h"
#include "interface/game_item_types.h"
#include "interface/screen_text.h"
#include "networking/netmodule/net_modules.h"
#include "networking/gather_dialogs.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "networking/network_teams.h"
#include "networking/transport.h"
#include "networking/setup_dialogs.h"
#include "bitmap_dialogs/dialogs.h"
#include "program/main_loop.h"
#include "program/state_trace.h"
#include "program/program_tables.h"
#include "shell/memory_pool.h"
#include "shell/new_game_parameters.h"
#include "shell/oker_signals.h"
#include "shell/commands.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/game_results.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "world/mesh.h"
#include "tag_files/tag_files.h"

#include "program/dialog_input.h"
#include "setup_script.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace vask;

namespace {

constexpr tag default_network_level = four_cc("nw01");
constexpr uint32 loopback_address = 0x7F000001;
constexpr uint32 form_limit_ms = 60000;

struct options {
    int16 host_players = 0;      // 0: join
    const char *out = nullptr;
    uint32 seed = 1;
    int32 time_limit = 2700;
    uint32 clock_rate = 1;
    uint32 wait_rate = 1;
    int32 die_at = -1;
    int32 stall_at = -1;
    int32 plant_parting_at = -1;
    uint32 stall_ms = 0;
    bool die_in_start = false;
    int die_by = SIGKILL;
    int32 await_leaving = -1;
    bool replay = true;
    bool real_time = false;
    bool single = false;
    bool latency = false;
    const char *trace = nullptr;
    const char *film = nullptr;
    const char *parted_dump = nullptr;
    bool setup = false;
    bool next_game = false;
    int32 quit_at = -1;
    int32 menu_at = -1;
    int16 menu_item = 0;
    setup_script::role role;
    tag level = default_network_level;
    int16 sides = 0;
    bool teams = false;
};

options settings;
FILE *out = nullptr;
std::vector<uint32> tick_states;     // by game time, the state after each tick
std::vector<uint32> replay_states;
std::vector<uint32> next_game_states;   // --next-game: the second game's
std::vector<uint32> *tracing = &tick_states;
world_tick_procedure wrapped_update = nullptr;
uint32 clock_origin = 0;
// The live game's canonical state trace, when a file is given: one line per tick.
state_trace_writer trace_writer;
bool trace_ended = false;
int16 absent_players_seen = 0;

// The state checksum of one tick: of the simulation's fields, never its memory
// (addresses and padding differ between processes). The one place that says which.
uint32 tick_state_checksum() { return canonical_state_checksum(); }

uint32 scaled(uint32 rate)
{
    const uint32 now = machine_tick_count();
    return clock_origin + (now - clock_origin) * rate;
}

// A clock run faster than the machine's never stamps more than this many ticks past
// the host's own world: on a loaded machine it waits for the simulation rather than
// stamping ticks no machine has reached, which would fill every machine's incoming
// queue and put a late command (a player's leaving) past the game's end.
constexpr int32 fast_clock_lead = 60;
bool fast_clock_started = false;

// With --await-leaving, a fast clock also waits at the tick given until a player has
// left (a process that ends takes a while to close its connection, which at real
// speed is a few ticks), at most this long by the machine's clock.
constexpr uint32 leaving_wait_limit_ms = 60000;
int16 formed_players = 0;
bool leaving_awaited = false;    // seen, or waited for as long as the limit
uint32 leaving_wait_began = 0;

uint32 milliseconds_of_ticks(int64 ticks) { return uint32(ticks * 1000 / command_clock_ticks_per_second); }

bool awaiting_leaving(uint32 elapsed)
{
    if (settings.await_leaving < 0 || leaving_awaited)
        return false;
    if (get_net_game_state()->player_count < formed_players) {
        leaving_awaited = true;
        return false;
    }
    if (elapsed < milliseconds_of_ticks(settings.await_leaving))
        return true;
    const uint32 now = machine_tick_count();
    if (leaving_wait_began == 0)
        leaving_wait_began = now;
    if (now - leaving_wait_began < leaving_wait_limit_ms)
        return true;
    std::fprintf(out, "note no player left while the clock waited\n");
    leaving_awaited = true;
    return false;
}

uint32 command_clock_milliseconds()
{
    // The next map of a game formed through the set-up runs by the machine's clock: a
    // fast clock plays its few hundred ticks in a fraction of a second, and a machine
    // slow to set the map up (on a loaded machine) could meet a game its host had
    // already quit.
    const uint32 rate = settings.setup && setup_script::games_begun() > 1 ? 1 : settings.clock_rate;
    const uint32 now = scaled(rate);
    const command_clock &clock = *get_command_clock();
    const game_data_record *g = get_game_data();
    if (rate == 1 || !clock.running || !g) {
        fast_clock_started = false;
        return now;
    }
    // The call that starts the clock reads its start time.
    if (!fast_clock_started) {
        fast_clock_started = true;
        return now;
    }
    const uint32 elapsed = now - clock.start_time;
    uint32 allowed = milliseconds_of_ticks(int64(g->game_time) + fast_clock_lead);
    if (awaiting_leaving(elapsed))
        allowed = min_of(allowed, milliseconds_of_ticks(settings.await_leaving));
    return clock.start_time + min_of(elapsed, allowed);
}
uint32 wait_milliseconds() { return scaled(settings.wait_rate); }

// A kill of the process: SIGKILL ends it here; a signal the program traps (SIGTERM)
// ends it through the program's own exit, as it would from outside.
long monotonic_milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void die_now()
{
    std::fprintf(out, "dying %ld\n", monotonic_milliseconds());
    std::fflush(out);
    raise(settings.die_by);
    oker_checksignals();
    _exit(99);
}

// The message log's lines that tell of a machine out of step, each written once.
std::vector<std::string> told_lines;
int16 seen_notice = NONE;
void write_out_of_step_lines()
{
    for (int16 i = 0; i < message_log_line_count(); ++i) {
        const char *text = get_message_log_text(i);
        if (!text || !std::strstr(text, "out of step") ||
            std::find(told_lines.begin(), told_lines.end(), text) != told_lines.end())
            continue;
        told_lines.push_back(text);
        std::fprintf(out, "told %s\n", text);
        std::fflush(out);
    }
}

bool parted_dumped = false;

// After the last update of every tick.
void trace_tick()
{
    if (wrapped_update)
        wrapped_update();
    const game_data_record &g = *get_game_data();
    // game_time is raised after the updates: this is the state after tick game_time.
    const size_t tick = size_t(g.game_time);
    if (setup_script::games_begun() > 1) {
        if (next_game_states.size() <= tick)
            next_game_states.resize(tick + 1, 0);
        next_game_states[tick] = tick_state_checksum();
        std::fprintf(out, "tick2 %d %08x\n", int(g.game_time), unsigned(next_game_states[tick]));
        return;
    }
    if (tracing == &tick_states && settings.parted_dump && !parted_dumped && (g.flags & _game_out_of_sync)) {
        // Taken here, as the replay tool takes its dumps: the state after this tick.
        parted_dumped = true;
        if (!write_state_dump(settings.parted_dump, g.game_time))
            std::fprintf(out, "parted dump unwritten\n");
    }
    if (tracing->size() <= tick)
        tracing->resize(tick + 1, 0);
    // The trace ends with the tick that ends the game, where a film's replay ends: the
    // game is over after that tick's updates, so the first postgame tick is not traced.
    if (tracing == &tick_states && trace_writer.trace && !trace_ended)
        trace_ended = (g.flags & _game_over) != 0;
    if (tracing == &tick_states && trace_writer.trace && !trace_ended) {
        // The trace's whole CRC is the tick's checksum: the state is taken once.
        trace_world_tick(&trace_writer);
        (*tracing)[tick] = trace_writer.last.whole;
    } else {
        (*tracing)[tick] = tick_state_checksum();
    }
    if (tracing != &tick_states)
        return;
    std::fprintf(out, "tick %d %08x\n", int(g.game_time), unsigned(tick_states[tick]));
    if (g.game_time == 1 && settings.setup)
        std::fprintf(out, "first_tick %ld\n", monotonic_milliseconds());
    // A player who left shows as absent from the tick its player-left command ran.
    int16 absent = 0;
    for (int16 i = 0; i < get_player_array()->high_water; ++i)
        if (const player_data *p = get_player_data(i); p && (p->flags & _player_absent))
            ++absent;
    if (absent > absent_players_seen) {
        std::fprintf(out, "player_left %d\n", int(g.game_time));
        absent_players_seen = absent;
    }
    if (settings.die_at >= 0 && g.game_time >= settings.die_at)
        die_now();
    if (settings.plant_parting_at >= 0 && g.game_time >= settings.plant_parting_at) {
        settings.plant_parting_at = -1;
        game_random();
        std::fprintf(out, "planted %d\n", int(g.game_time));
    }
    write_out_of_step_lines();
    if (settings.stall_at >= 0 && g.game_time >= settings.stall_at) {
        // As a machine starved of the processor: nothing of the program runs (its
        // select thread still reads the wire) while the host's clock goes on.
        settings.stall_at = -1;
        usleep(useconds_t(settings.stall_ms) * 1000);
    }
}

// Where the machine stands, rewritten at most every quarter second from the main loop
// and the dialogs' passes into <out>.where: its game state, the dialog in front, the
// gathering (players, how many ready, its own entry), the game begun and its tick against the ticks
// stamped, and the moment (monotonic milliseconds). A test whose machines run past its
// deadline reports it; a moment long past shows a machine stuck outside its loops.
constexpr long where_interval_ms = 250;
std::string where_path;
long where_written_ms = 0;

void note_where()
{
    const long now = monotonic_milliseconds();
    if (where_path.empty() || now - where_written_ms < where_interval_ms)
        return;
    where_written_ms = now;
    const tag code = get_open_setup_dialog();
    char dialog_name[5] = {'-', 0, 0, 0, 0};
    if (code != 0)
        for (int c = 0; c < 4; ++c)
            dialog_name[c] = char(code >> (24 - 8 * c));
    const net_game_state &n = *get_net_game_state();
    int ready = 0;
    for (int16 i = 0; i < n.player_count; ++i)
        ready += entry_ready(n.players[i]) ? 1 : 0;
    // This machine's own entry as it sees it: its id, its team's captain and members,
    // closed, ready.
    char own[96] = "own -";
    const net_connection *connection = get_network_connection();
    const int16 own_index = connection ? find_net_player(own_player_id(connection)) : int16(NONE);
    if (own_index != NONE) {
        const player_entry &e = n.players[own_index];
        std::snprintf(own, sizeof own, "own %d captain %d members %d closed %d ready %d", int(e.player_identifier),
                      int(e.captain_identifier), int(count_team_members(e.captain_identifier)),
                      entry_team_closed(e) ? 1 : 0, entry_ready(e) ? 1 : 0);
    }
    const game_data_record *g = get_game_data();
    const std::string partial = where_path + ".new";
    FILE *file = std::fopen(partial.c_str(), "w");
    if (!file)
        return;
    std::fprintf(file, "state %d dialog %s net %d players %d ready %d %s game %d tick %d stamped %d at %ld\n",
                 g ? int(g->game_state) : -1, dialog_name, int(n.net_state), int(n.player_count), ready, own,
                 setup_script::games_begun(), g ? int(g->game_time) : -1, g ? int(g->ticks_available) : -1, now);
    if (std::fclose(file) == 0)
        std::rename(partial.c_str(), where_path.c_str());
}

// A main-loop pass of a dialog the game flow opened: the post-game dialog, with the
// results of the game it follows, is left. The host stays in it until its players
// have left theirs (at most a minute): a host leaving first closes the game under a
// player still on its way there, whose dialog then ends before it has shown.
constexpr uint32 host_postgame_wait_ms = 60000;
void answer_network_dialogs()
{
    if (get_open_setup_dialog() == postgame_dialog_code) {
        static bool seen = false;
        static uint32 seen_at = 0;
        if (!seen) {
            seen = true;
            seen_at = machine_tick_count();
            const game_results &results = *get_game_results();
            std::fprintf(out, "postgame %d %d\n", int(results.end_kind), int(results.game_time));
            std::fflush(out);
        }
        if (is_network_host() && get_net_game_state()->player_count > 1 &&
            machine_tick_count() - seen_at < host_postgame_wait_ms)
            return;
        get_net_game_state()->pending_dialog_item = _postgame_leave;
        return;
    }
}

// --menu-at: the in-game menu opened as its button opens it, and a click on the item.
bool menu_used = false;
void use_game_menu(const game_data_record &g)
{
    if (menu_used || settings.menu_at < 0 || g.game_time < settings.menu_at)
        return;
    menu_used = true;
    dialog *menu = show_game_menu() ? get_frontmost_dialog() : nullptr;
    const bool shown = menu && dialog_item_visible(menu, settings.menu_item);
    std::fprintf(out, "menu %d %d\n", int(g.game_time), shown ? 1 : 0);
    std::fflush(out);
    if (shown)
        dialog_input::click(menu, settings.menu_item);
    if (game_menu_is_open())
        close_game_menu();
}

// --setup: the script's pass, then where the machine stands.
void (*script_pass)() = nullptr;
void answer_and_note_where()
{
    script_pass();
    note_where();
}

void watch_start_synchronization()
{
    note_where();
    if (settings.die_in_start && start_synchronization_running())
        die_now();
}

std::mt19937 orders_random;

// Orders given and not yet executed: when each was given (machine milliseconds).
std::vector<long> orders_waiting;
void (*run_tick_commands)(int32 tick) = nullptr;

// Before a tick's commands run: the local player's orders among them are executed now.
void execute_commands_noting_orders(int32 tick)
{
    command_queue waiting = *get_incoming_command_queue();
    const int16 local = get_new_game_parameters()->local_player_index;
    while (const void *command = dequeue_command(&waiting, tick)) {
        const int16 type = command_type(command);
        if (command_player(command) == local && (type == _movement_command || type == _attack_command) &&
            !orders_waiting.empty()) {
            std::fprintf(out, "latency %ld\n", monotonic_milliseconds() - orders_waiting.front());
            orders_waiting.erase(orders_waiting.begin());
        }
    }
    run_tick_commands(tick);
}

// The local player's living units.
std::vector<int16> own_units()
{
    std::vector<int16> units;
    const int16 local = get_new_game_parameters()->local_player_index;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->player == local && m->action != 13)
            units.push_back(i);
    return units;
}

// The units of the other players, but for those of allied starts.
std::vector<int16> enemy_units()
{
    std::vector<int16> units;
    const int16 local = get_new_game_parameters()->local_player_index;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->player != local && m->player != NONE &&
                                                         m->action != 13 && !teams_are_allied(local_team_index, m->team))
            units.push_back(i);
    return units;
}

// With --sides, once: an alliance with every other start of the local player's side.
bool side_joined = false;
void join_own_side()
{
    if (settings.sides <= 0 || side_joined)
        return;
    side_joined = true;
    const int16 teams = get_team_array()->high_water;
    const int16 per_side = int16(max_of(teams / settings.sides, 1));
    if (local_team_index < 0 || local_team_index >= teams)
        return;
    const int16 side = int16(local_team_index / per_side);
    for (int16 t = int16(side * per_side); t < min_of(int16((side + 1) * per_side), teams); ++t) {
        if (t == local_team_index)
            continue;
        uint8 data[8] = {};
        write_big_endian<uint16>(data + 4, uint16(local_team_index));
        write_big_endian<uint16>(data + 6, uint16(t));
        send_alliance_command(NONE, data);
    }
}

// Every 45 ticks of its own world, an order: a march of some of its units towards a
// point near the field's centre, or an attack on an enemy unit.
void give_orders(int32 *next_order_tick)
{
    const game_data_record &g = *get_game_data();
    if (g.game_time < *next_order_tick || g.phase == _phase_pregame)
        return;
    *next_order_tick = g.game_time + 45;
    join_own_side();
    std::vector<int16> ours = own_units();
    if (ours.empty())
        return;
    std::shuffle(ours.begin(), ours.end(), orders_random);
    const int16 count = int16(min_of(ours.size(), size_t(1 + orders_random() % 6)));
    const std::vector<int16> theirs = enemy_units();
    if (!theirs.empty() && orders_random() % 3 == 0) {
        const int16 target = theirs[orders_random() % theirs.size()];
        const uint8 flags[2] = {};
        if (send_attack_command(NONE, flags, count, ours.data(), 1, &target))
            orders_waiting.push_back(monotonic_milliseconds());
        return;
    }
    // A point within 16 cells of the field's centre.
    const world_point2d point = {int32((mesh_width / 2 - 16) * 512 + orders_random() % (32 * 512)),
                                 int32((mesh_height / 2 - 16) * 512 + orders_random() % (32 * 512))};
    const uint8 data[8] = {};
    if (send_movement_command(NONE, data, count, ours.data(), 1, &point))
        orders_waiting.push_back(monotonic_milliseconds());
}

bool parse(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--host" && value)
            settings.host_players = int16(std::atoi(argv[++i]));
        else if (a == "--join")
            settings.host_players = 0;
        else if (a == "--out" && value)
            settings.out = argv[++i];
        else if (a == "--seed" && value)
            settings.seed = uint32(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--time-limit" && value)
            settings.time_limit = std::atoi(argv[++i]);
        else if (a == "--clock-rate" && value)
            settings.clock_rate = uint32(std::max(1, std::atoi(argv[++i])));
        else if (a == "--wait-rate" && value)
            settings.wait_rate = uint32(std::max(1, std::atoi(argv[++i])));
        else if (a == "--die-at" && value)
            settings.die_at = std::atoi(argv[++i]);
        else if (a == "--stall-at" && value)
            settings.stall_at = std::atoi(argv[++i]);
        else if (a == "--plant-parting" && value)
            settings.plant_parting_at = std::atoi(argv[++i]);
        else if (a == "--stall-ms" && value)
            settings.stall_ms = uint32(std::max(0, std::atoi(argv[++i])));
        else if (a == "--die-in-start")
            settings.die_in_start = true;
        else if (a == "--die-by" && value)
            settings.die_by = std::atoi(argv[++i]);
        else if (a == "--await-leaving" && value)
            settings.await_leaving = std::atoi(argv[++i]);
        else if (a == "--no-replay")
            settings.replay = false;
        else if (a == "--real-time")
            settings.real_time = true;
        else if (a == "--single")
            settings.single = true;
        else if (a == "--latency")
            settings.latency = true;
        else if (a == "--trace" && value)
            settings.trace = argv[++i];
        else if (a == "--parted-dump" && value)
            settings.parted_dump = argv[++i];
        else if (a == "--film" && value)
            settings.film = argv[++i];
        else if (a == "--setup")
            settings.setup = true;
        else if (a == "--next-game")
            settings.next_game = settings.role.next_game = true;
        else if (a == "--quit-at" && value)
            settings.quit_at = std::atoi(argv[++i]);
        else if (a == "--menu-at" && value)
            settings.menu_at = std::atoi(argv[++i]);
        else if (a == "--menu-item" && value)
            settings.menu_item = int16(std::atoi(argv[++i]));
        else if (setup_script::parse_argument(argc, argv, &i, &settings.role))
            continue;
        else if (a == "--level" && value && std::strlen(value) == 4) {
            settings.level = 0;
            for (int c = 0; c < 4; ++c)
                settings.level = settings.level << 8 | uint8(value[c]);
            ++i;
        }
        else if (a == "--sides" && value)
            settings.sides = int16(std::atoi(argv[++i]));
        else if (a == "--teams")
            settings.teams = true;
        else
            return false;
    }
    return settings.out != nullptr;
}

void start_program(char *name)
{
    char nosound[] = "-s";
    char windowed[] = "-w";
    char *shell_arguments[] = {name, nosound, windowed, nullptr};
    register_platform_hooks();
    start_shell(3, shell_arguments);
    initialize_memory_pool();
    register_game_dialog_item_types();
    register_vask_tables();
    initialize_vask();
    start_network_modules();
    initialize_network_game();
    clock_origin = machine_tick_count();
    get_network_hooks().command_clock_milliseconds = command_clock_milliseconds;
    get_network_hooks().milliseconds = wait_milliseconds;
    // The time a connection has to ask to join stays the machine's own seconds.
    set_join_request_limit(default_join_request_limit * settings.wait_rate);
    get_network_hooks().service_idle = watch_start_synchronization;
    // The dialogs the game flow opens are answered here: after a game the post-game
    // dialog is left.
    get_dialog_hooks().run_main_loop_pass = answer_network_dialogs;
    wrapped_update = get_world_tick_update(_update_model_animations);
    set_world_tick_update(_update_model_animations, trace_tick);
    if (settings.latency) {
        run_tick_commands = get_world_clock_hooks().execute_commands_for_tick.procedure;
        get_world_clock_hooks().execute_commands_for_tick = execute_commands_noting_orders;
    }
}

new_game_parameters network_level_parameters()
{
    new_game_parameters parameters;
    set_default_new_game_parameters(&parameters, _game_type_network, settings.level);
    parameters.scoring_kind = 0;
    parameters.time_limit = settings.time_limit;
    parameters.pregame_time = 0;
    parameters.network_setup_value = 16;
    parameters.options &= ~uint32(0x80);
    if (settings.teams)
        parameters.options |= teams_allowed_option;
    return parameters;
}

void rest()
{
    const timespec moment = {0, 1000000};
    nanosleep(&moment, nullptr);
}

// Hosting or joining, then the gathering until the host's start.
bool form_game(int16 *players)
{
    const new_game_parameters parameters = network_level_parameters();
    game_entry_data entry;
    init_game_entry(&entry, "Test Game", "", &parameters, default_host_port, 0, 1);
    player_entry player = {};
    player.desired_team = NONE;
    player.captain_identifier = NONE;
    char name[20];
    std::snprintf(name, sizeof name, "Player %u", unsigned(settings.seed % 100000));
    std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", name);
    std::snprintf(player.appearance.team_name, sizeof player.appearance.team_name, "%s's Team", name);
    char error[network_text_size] = "";
    const uint32 start = machine_tick_count();
    bool opened = false;
    while (!opened && machine_tick_count() - start < form_limit_ms) {
        if (settings.host_players > 0) {
            opened = open_network_connection(_net_host, network_type_tcpip, &entry, &player, error);
        } else {
            entry.host_address = loopback_address;
            entry.port = default_host_port;
            opened = open_network_connection(_net_join_entry, network_type_tcpip, &entry, &player, error);
        }
        if (!opened) {
            std::fprintf(out, "note couldn't open: %s\n", error);
            std::fflush(out);
            usleep(100000);
        }
    }
    if (!opened)
        return false;
    std::fprintf(out, "joined %d\n", int(own_player_id(get_network_connection())));
    std::fflush(out);
    begin_network_gathering();
    bool started = false;
    while (machine_tick_count() - start < form_limit_ms) {
        if (settings.host_players > 0 && !started && get_net_game_state()->player_count >= settings.host_players) {
            new_game_parameters announced = parameters;
            started = host_starts_network_game(&announced);
        }
        const int16 item = network_gathering_idle();
        if (item == _net_item_start)
            break;
        if (item == _net_item_leave)
            return false;
        rest();
    }
    end_network_gathering();
    *players = get_net_game_state()->player_count;
    build_new_game_parameters(get_new_game_parameters());
    return get_net_game_state()->net_state != _net_none;
}

// From the game's beginning to its end: the machine's CPU time and the wall time, for
// the benchmarks' CPU share.
long play_began_cpu_ms = 0, play_began_ms = 0;

long cpu_milliseconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return long(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           long(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

void note_play_began()
{
    play_began_cpu_ms = cpu_milliseconds();
    play_began_ms = monotonic_milliseconds();
}

// The CPU time and wall time since the game began, and the most memory resident.
void write_play_usage()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(out, "play_usage %ld %ld %ld\n", cpu_milliseconds() - play_began_cpu_ms,
                 monotonic_milliseconds() - play_began_ms, long(usage.ru_maxrss));
}

// How far behind the ticks stamped a world is catching up rather than playing.
constexpr int32 catch_up_margin = 90;

// How long a world whose host is gone may stand still before the player quits.
constexpr uint32 standing_still_limit_ms = 2000;

// --setup: a game the set-up formed begins; the first one's players are noted, with
// this machine's id, its team's captain and whether its team is closed.
void begin_set_up_game()
{
    setup_script::note_game_begun();
    if (setup_script::games_begun() > 1) {
        std::fprintf(out, "next_game\n");
        std::fflush(out);
        return;
    }
    note_play_began();
    const new_game_parameters &p = *get_new_game_parameters();
    formed_players = p.player_count;
    const player_entry &own = p.players[max_of(p.local_player_index, int16(0))];
    std::fprintf(out, "formed %d local %d\n", int(p.player_count), int(p.local_player_index));
    std::fprintf(out, "team %d %d %d\n", int(own.player_identifier), int(own.captain_identifier),
                 int(entry_team_closed(own) ? 1 : 0));
    std::fflush(out);
}

// --quit-at: the host leaves the last game at that tick, as from the in-game menu.
bool host_quits_now(const game_data_record &g)
{
    const net_connection *connection = get_network_connection();
    const int last_game = settings.next_game ? 2 : 1;
    return settings.quit_at >= 0 && connection && is_host_connection(connection) &&
           setup_script::games_begun() == last_game && g.game_time >= settings.quit_at;
}

bool write_film(const char *path);

// --setup with --film: the first game's film, written once the game is over or left.
// The world runs on under the post-game dialog, and its recording with it until the
// map goes: the film is finished here at the game's end, as the dialog's Save Film
// finishes it, so that a machine that ends at a deadline in the post-game dialog or
// the next gathering still keeps it and the next game's recording does not replace it.
bool film_kept = false;
void keep_first_film()
{
    if (film_kept || !settings.setup || !settings.film || setup_script::games_begun() != 1)
        return;
    const game_data_record *g = get_game_data();
    if (get_recording_state() == _recording_recording && g && (g->flags & _game_over))
        finish_recording();
    if (get_recording_state() == _recording_recording || find_working_film() == uint32(NONE))
        return;
    film_kept = write_film(settings.film);
    if (!film_kept)
        std::fprintf(out, "film unwritten\n");
    std::fflush(out);
}

// The program's game flow until the game has been left: the game-state machine's
// requests are applied here one at a time, up to the menus the game leads back to.
bool play()
{
    if (!settings.setup) {
        request_game_state(_state_game_in_progress);
        note_play_began();
    }
    int32 next_order_tick = 30;
    bool host_gone = false;
    bool quit_asked = false;
    bool out_of_sync = false;
    uint32 paced_from = machine_tick_count();
    int32 last_game_time = -1;
    uint32 still_since = machine_tick_count();
    for (;;) {
        oker_checksignals();
        note_where();
        keep_first_film();
        const int16 requested = get_requested_game_state();
        if (requested != _state_none) {
            if (requested == _state_main_menu || requested == _state_closing_picture || requested == _state_quit ||
                requested == _state_level_finished) {
                if (settings.latency)
                    std::fprintf(out, "lag %d\n", int(get_game_data()->lag_allowance));
                return out_of_sync;
            }
            if (requested == _state_after_network_game) {
                std::fprintf(out, "after_game %d\n", int(get_game_data()->game_time));
                std::fflush(out);
            }
            if (settings.setup && requested == _state_game_in_progress) {
                begin_set_up_game();
                next_order_tick = 30;
                host_gone = quit_asked = false;
            }
            paced_from = machine_tick_count();
            request_game_state(_state_none);
            set_game_state(requested);
            handle_error();
            continue;
        }
        game_data_record &g = *get_game_data();
        if (g.game_state != _state_game_in_progress || (g.flags & _game_no_map)) {
            update_network_game(0);
            rest();
            continue;
        }
        out_of_sync = out_of_sync || (g.flags & _game_out_of_sync);
        if (get_screen_notice() != NONE)
            seen_notice = get_screen_notice();
        // The host gone: once the world has run every tick the host stamped (it can
        // go no further), the player quits to the menu, as from the in-game menu.
        if (!host_gone && get_screen_notice() == 2) {
            std::fprintf(out, "disconnected %d %ld\n", int(g.game_time), monotonic_milliseconds());
            std::fflush(out);
            host_gone = true;
        }
        // Paced by the machine's clock, a world may stop a tick short of the last one
        // stamped (the host's last commands cut off): it quits once it has stood still
        // for a while.
        if (g.game_time != last_game_time) {
            last_game_time = g.game_time;
            still_since = machine_tick_count();
        }
        const bool standing_still = machine_tick_count() - still_since > standing_still_limit_ms;
        const bool host_gone_and_run_out = host_gone && (g.game_time >= g.ticks_available || standing_still);
        // Out of step and no longer given ticks (dropped by the host, or its game ended):
        // the player quits, as from the in-game menu.
        const bool parted_and_still = out_of_sync && standing_still;
        if (parted_and_still && !host_gone) {
            write_out_of_step_lines();
            host_gone = true;
        }
        if (!quit_asked && (host_gone_and_run_out || parted_and_still || host_quits_now(g))) {
            build_game_results(1);
            quit_current_game();
            quit_asked = true;
            continue;
        }
        // A world catching up on ticks stamped while its machine stood still gives no
        // orders meanwhile: a player's orders come at the pace of its clock, and a burst
        // of a catch-up's worth would pass the host's budget (a flooder's, dropped).
        const bool catching_up = g.game_type == _game_type_network && g.game_time + catch_up_margin < g.ticks_available;
        if (!host_gone && !catching_up)
            give_orders(&next_order_tick);
        use_game_menu(g);
        if (get_requested_game_state() != _state_none)
            continue;
        if (settings.real_time) {
            // As the main loop: the world is given the ticks of the machine's clock.
            const uint32 now = machine_tick_count();
            const int32 elapsed = int32((now - paced_from) * 30 / 1000);
            if (elapsed > 0) {
                paced_from += uint32(elapsed) * 1000 / 30;
                update_world(int16(min_of(elapsed, int32(30))));
            } else {
                if (g.game_type == _game_type_network)
                    update_network_game(0);
                rest();
            }
        } else if (g.ticks_available > g.game_time || g.game_type != _game_type_network) {
            update_world(30);
        } else {
            update_network_game(0);
            rest();
        }
        handle_error();
    }
}

// The film just recorded, its bytes as stored, for the replay tool.
bool write_film(const char *path)
{
    const uint32 film = find_working_film();
    if (film == uint32(NONE))
        return false;
    std::vector<uint8> bytes(size_t(max_of(get_tag_size(film), int32(0))));
    if (!bytes.empty() && !tag_file_read(film, 0, int32(bytes.size()), bytes.data()))
        return false;
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void replay_film(int32 end_time)
{
    const uint32 film = find_working_film();
    if (film == uint32(NONE)) {
        std::fprintf(out, "replay none\n");
        return;
    }
    new_game_parameters parameters;
    if (!open_film(get_tag_subgroup(film), &parameters, true)) {
        std::fprintf(out, "replay unreadable\n");
        return;
    }
    dispose_current_map();
    *get_new_game_parameters() = parameters;
    tracing = &replay_states;
    if (!initialize_vask_for_new_map(&parameters)) {
        std::fprintf(out, "replay unplayable\n");
        return;
    }
    game_data_record &g = *get_game_data();
    for (int32 update = 0; g.game_time < end_time && update < 8 * end_time + 100; ++update) {
        g.speed_index = number_of_speeds - 1;
        update_world(1);
        if (film_playback_done() && g.game_time >= end_time)
            break;
    }
    int32 first_difference = NONE;
    const int32 compared = min_of(int32(replay_states.size()), end_time);
    for (int32 t = 0; t < compared && first_difference == NONE; ++t)
        if (t >= int32(tick_states.size()) || replay_states[size_t(t)] != tick_states[size_t(t)])
            first_difference = t;
    std::fprintf(out, "replay %d %d\n", int(g.game_time), int(first_difference));
    dispose_current_map();
}

} // namespace

int main(int argc, char **argv)
{
    if (!parse(argc, argv)) {
        std::fprintf(stderr, "usage: network_player --host <players> | --join --out <file> [options]\n");
        return 2;
    }
    out = std::fopen(settings.out, "w");
    where_path = std::string(settings.out) + ".where";
    if (!out)
        return 2;
    orders_random.seed(settings.seed);
    if (settings.trace) {
        trace_writer.trace = std::fopen(settings.trace, "w");
        if (!trace_writer.trace)
            return 2;
        write_state_trace_header(trace_writer.trace);
    }
    start_program(argv[0]);
    set_up_without_map_or_exit();
    int16 players = 0;
    if (settings.single) {
        // The same level alone, as a single-player game: the latency's baseline.
        new_game_parameters parameters = network_level_parameters();
        parameters.game_type = _game_type_single_player;
        parameters.player_count = 1;
        parameters.local_player_index = 0;
        parameters.players[0] = {};
        parameters.players[0].desired_team = NONE;
        parameters.players[0].captain_identifier = NONE;
        *get_new_game_parameters() = parameters;
        players = 1;
    } else if (settings.setup) {
        settings.role.hosting = settings.host_players > 0;
        settings.role.players = settings.host_players;
        settings.role.time_limit = settings.time_limit;
        if (settings.role.name.empty())
            settings.role.name = "Player " + std::to_string(settings.seed % 100000);
        setup_script::answer_setup_dialogs(settings.role, out);
        script_pass = get_dialog_hooks().run_main_loop_pass.procedure;
        get_dialog_hooks().run_main_loop_pass = answer_and_note_where;
        request_game_state(_state_network_setup);
    } else if (!form_game(&players)) {
        std::fprintf(out, "formed 0\n");
        std::fclose(out);
        return 3;
    }
    if (!settings.setup) {
        formed_players = players;
        std::fprintf(out, "formed %d local %d\n", int(players), int(get_new_game_parameters()->local_player_index));
        std::fflush(out);
    }
    const bool out_of_sync = play();
    if (settings.setup && setup_script::games_begun() == 0) {
        // The gathering ended before a game began.
        std::fprintf(out, "formed 0\ndone\n");
        std::fclose(out);
        shell_shutdown();
        _exit(3);
    }
    write_play_usage();
    // The ticks run: the last one traced is end_time - 1.
    const int32 end_time = int32(tick_states.size());
    std::fprintf(out, "end %d out_of_sync %d\nnotice %d\n", int(end_time), out_of_sync ? 1 : 0,
                 int(seen_notice));
    if (trace_writer.trace) {
        const bool written = std::fclose(trace_writer.trace) == 0;
        trace_writer.trace = nullptr;
        if (!written)
            std::fprintf(out, "trace unwritten\n");
    }
    if (settings.film && !film_kept && !write_film(settings.film))
        std::fprintf(out, "film unwritten\n");
    std::fflush(out);
    if (settings.replay)
        replay_film(end_time);
    std::fprintf(out, "done\n");
    std::fclose(out);
    shell_shutdown();
    _exit(0);
}
