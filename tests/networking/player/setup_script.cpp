// The headless machine's answers to the network set-up's dialogs: clicks, typing and
// list rows handed to the dialog toolkit as a player's input, one action a pass, chosen
// from what the dialog in front shows and what the gathered players' entries say.
#include "setup_script.h"

#include "program/dialog_input.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/number_control.h"
#include "cseries/machine.h"
#include "interface/entry_point_cache.h"
#include "interface/player_list_controls.h"
#include "networking/game_parameters_dialog.h"
#include "networking/gather_dialogs.h"
#include "networking/network_game.h"
#include "networking/network_lockstep.h"
#include "networking/network_teams.h"
#include "networking/setup_dialogs.h"
#include "networking/transport.h"
#include "simulation/game_results.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace setup_script {

using namespace vask;
using namespace dialog_input;

namespace {

constexpr tag setup_code = four_cc("nesp");
constexpr tag join_code = four_cc("inet");   // the TCP/IP type's join-or-create dialog
constexpr tag parameters_code = four_cc("nepd");
constexpr tag notice_code = four_cc("prdn");
constexpr tag password_code = four_cc("gapd");
constexpr int16 notice_button = 2;
constexpr int16 password_cancel = 2;
constexpr tag network_level = four_cc("nw01");
// A request the host has not answered yet is asked again after this long.
constexpr uint32 retry_ms = 400;
// How long a machine waits, ready, for the host's start before taking its flag back.
constexpr uint32 start_wait_ms = 60000;
// The host's wait in the post-game dialog for every player's line before the next game.
constexpr uint32 postgame_wait_ms = 60000;

role script;
FILE *out = nullptr;
int begun = 0;

// Where the dialog in front is in its sequence: reset whenever another dialog comes to
// the front.
struct progress {
    tag code = 0;
    int step = 0;
    uint32 since = 0;        // when it came to the front
    uint32 last_action = 0;  // of a request that may need asking again
} now_showing;

int setups_seen = 0;
bool gathered_said = false;
bool listed_said = false;
int postgames_seen = 0;
bool parameters_set = false;
bool goal_reached = false;   // the machine's team formed as its role asks (sticky)

// A line with the moment it was said: milliseconds of the machine's monotonic clock,
// the same in every process (the benchmarks time the set-up with them).
void say(const char *line)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(out, "%s %lld\n", line, (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
    std::fflush(out);
}

bool due(uint32 *last)
{
    const uint32 t = machine_tick_count();
    if (*last != 0 && t - *last < retry_ms)
        return false;
    *last = t;
    return true;
}

const player_entry *entry_of_id(int32 id)
{
    const int16 index = find_net_player(id);
    return index == NONE ? nullptr : &get_net_game_state()->players[index];
}

const player_entry *entry_named(const std::string &name)
{
    const net_game_state &n = *get_net_game_state();
    for (int16 i = 0; i < n.player_count; ++i)
        if (name == n.players[i].appearance.name)
            return &n.players[i];
    return nullptr;
}

int32 own_id()
{
    const net_connection *connection = get_network_connection();
    return connection ? own_player_id(connection) : int32(NONE);
}

void click_player_row(dialog *d, int32 player_id)
{
    const int16 row = find_player_list_row(d, _gather_players, player_id);
    if (row != NONE)
        click_row(d, _gather_players, row);
}

// ---- The dialogs.

void answer_setup(dialog *)
{
    if (now_showing.step == 0) {
        ++setups_seen;
        now_showing.step = 1;
        if (setups_seen > 1) {
            // Back from a gathering that ended: this machine is done.
            say("setup_again");
            click_front(_setup_cancel);
            return;
        }
        type_into(_setup_player_name, script.name);
        return;
    }
    if (now_showing.step == 1) {
        // A fresh set-up chooses the matchmaking service: these games meet directly.
        now_showing.step = 2;
        click_front(_setup_direct_mode);
        return;
    }
    if (now_showing.step == 2 || due(&now_showing.last_action)) {
        now_showing.step = 3;
        click_front(setups_seen > 1 ? _setup_cancel : _setup_ok);
    }
}

void answer_join(dialog *d)
{
    if (script.hosting) {
        switch (now_showing.step++) {
        case 0: click_front(_join_create_radio); return;
        case 1: type_into(_join_game_name, "Evening Battle"); return;
        default:
            if (due(&now_showing.last_action))
                click_front(_join_ok);
            return;
        }
    }
    // The host found by the browser: its row chosen, then joined.
    if (rows_of(d, _join_game_list).empty())
        return;
    if (!listed_said) {
        listed_said = true;
        say("listed");
    }
    if (get_selected_list_row(d, _join_game_list) == NONE) {
        click_row(d, _join_game_list, 0);
        return;
    }
    if (enabled(d, _join_ok) && due(&now_showing.last_action))
        click_front(_join_ok);
}

// The host's rules: the network level, the time limit, teams, no planning time, room
// for every player.
void answer_parameters(dialog *d)
{
    switch (now_showing.step++) {
    case 0:
        set_number_control_value(d, _parameters_time_limit, minimum_time_limit, maximum_time_limit,
                                 script.time_limit);
        // Room for as many as a game holds: the host starts once enough have gathered.
        set_number_control_value(d, _parameters_player_limit, 1, maximum_players_per_game, maximum_players_per_game);
        return;
    case 1:
        if (!get_checkbox_value(d, _parameters_teams))
            click_front(_parameters_teams);
        return;
    case 2:
        if (get_checkbox_value(d, _parameters_pregame))
            click_front(_parameters_pregame);
        return;
    case 3:
        if (map_list_get_selected_tag(d, _parameters_map_list) != network_level) {
            const int16 rows = count_list_rows(d, _parameters_map_list);
            for (int16 row = 0; row < rows; ++row) {
                entry_point_cache_entry entry = {};
                int16 size = int16(sizeof entry);
                get_list_row_data(d, _parameters_map_list, row, &entry, &size);
                if (size == int16(sizeof entry) && entry.entry_tag == network_level)
                    click_row(d, _parameters_map_list, row);
            }
        }
        return;
    default:
        parameters_set = true;
        if (due(&now_showing.last_action))
            click_front(_parameters_ok);
        return;
    }
}

// A team as the role asks: led (and locked once full) or joined. True once formed.
bool form_team(dialog *d, const player_entry &own)
{
    const int32 id = own.player_identifier;
    if (script.lead > 0) {
        if (own.captain_identifier != id) {
            if (own.captain_identifier == NONE && due(&now_showing.last_action)) {
                // Leading: the request names the player's own row.
                click_player_row(d, id);
                click_front(_gather_team);
            }
            return false;
        }
        if (count_team_members(id) < script.lead)
            return false;
        if (script.lock && !entry_team_closed(own)) {
            if (due(&now_showing.last_action))
                click_front(_gather_lock_team);
            return false;
        }
        return true;
    }
    if (!script.follow.empty()) {
        const player_entry *captain = entry_named(script.follow);
        if (goal_reached)
            return true;
        if (!captain || captain->captain_identifier != captain->player_identifier)
            return false;
        if (own.captain_identifier == captain->player_identifier)
            return true;
        if (own.captain_identifier == NONE && due(&now_showing.last_action)) {
            click_player_row(d, captain->player_identifier);
            click_front(_gather_team);
        }
        return false;
    }
    return true;
}

bool every_other_player_ready(int32 own)
{
    const net_game_state &n = *get_net_game_state();
    if (n.player_count < 2)
        return false;
    for (int16 i = 0; i < n.player_count; ++i)
        if (n.players[i].player_identifier != own && !entry_ready(n.players[i]))
            return false;
    return true;
}

// A machine scripted to leave the gathering leaves it (Leave given again until it
// goes); true when it is one.
bool leave_the_gathering_if_scripted()
{
    if (!script.leave_gathering)
        return false;
    if (due(&now_showing.last_action)) {
        say("left_gathering");
        click_front(_gather_leave);
    }
    return true;
}

void answer_gather_as_host()
{
    if (!parameters_set) {
        if (due(&now_showing.last_action))
            click_front(_gather_parameters);
        return;
    }
    // The first gathering waits for the players the role names; a next one starts with
    // those still in the game (a machine dropped from the first never comes back).
    const net_game_state &n = *get_net_game_state();
    if ((begun == 0 && n.player_count < script.players) || !network_game_can_start())
        return;
    if (leave_the_gathering_if_scripted())
        return;
    if (!due(&now_showing.last_action))
        return;
    click_front(_gather_start);
    say("start_asked");
}

// Ready, pumps the game until the host's start is heard, then takes the flag back: the
// start then reaches a machine not ready (the dialog's pass, which takes the start the
// pump heard, looks at the flag only after this). The host's echo of the flag, which
// comes before the start, is heard by then too.
void take_ready_back_as_the_start_comes()
{
    const uint32 began = machine_tick_count();
    while (get_net_game_state()->pending_dialog_item != _gather_start_signal &&
           machine_tick_count() - began < start_wait_ms) {
        update_network_game(0);
        usleep(2000);
    }
    set_ready(false);
    say("unready");
    script.unready_at_start = false;
}

void answer_gather_as_player(dialog *d)
{
    const player_entry *own = entry_of_id(own_id());
    if (!own)
        return;
    if (!goal_reached && form_team(d, *own)) {
        goal_reached = true;
        say("team_formed");
    }
    if (!goal_reached)
        return;
    if (leave_the_gathering_if_scripted())
        return;
    const bool taking_back = script.unready_at_start;
    if (!entry_ready(*own)) {
        // One who will take its flag back is the last to get ready: the host's start
        // then comes after it, and after the flag is taken back. It waits for the start
        // in the pass that gave the flag: a later pass of the dialog, which pumps the
        // network itself, could hear the start and begin the game first (on a busy
        // machine the host answers before the dialog passes again).
        if ((!taking_back || every_other_player_ready(own->player_identifier)) && due(&now_showing.last_action)) {
            click_front(_gather_ready);
            const player_entry *now = entry_of_id(own_id());
            if (taking_back && now && entry_ready(*now))
                take_ready_back_as_the_start_comes();
        }
        return;
    }
    if (taking_back)
        take_ready_back_as_the_start_comes();
}

void answer_gather(dialog *d)
{
    if (!gathered_said) {
        gathered_said = true;
        say("gathered");
    }
    if (script.hosting)
        answer_gather_as_host();
    else
        answer_gather_as_player(d);
}

// Each game's results are written as its post-game dialog opens ("postgame <end kind>
// <game time at the end>"). After the first game every player says a line; the host
// starts the next map once it has heard them all. After the second, everybody leaves.
void answer_postgame(dialog *d)
{
    if (now_showing.step == 0) {
        ++postgames_seen;
        now_showing.step = 1;
        const game_results &results = *get_game_results();
        std::fprintf(out, "postgame %d %d\n", int(results.end_kind), int(results.game_time));
        std::fflush(out);
        return;
    }
    const uint32 open_for = machine_tick_count() - now_showing.since;
    if (!script.next_game || postgames_seen > 1 || open_for > postgame_wait_ms) {
        if (due(&now_showing.last_action))
            click_front(_postgame_leave);
        return;
    }
    if (script.hosting) {
        const int16 players = get_net_game_state()->player_count;
        if (count_list_rows(d, _postgame_chat) >= players - 1 && enabled(d, _postgame_again) &&
            due(&now_showing.last_action)) {
            say("next_game_asked");
            click_front(_postgame_again);
        }
        return;
    }
    switch (now_showing.step++) {
    case 1: type_into(_postgame_chat_text, "well played"); return;
    case 2: click_front(_postgame_send); return;
    default: return;
    }
}

void answer_pass()
{
    const tag code = get_open_setup_dialog();
    dialog *d = get_frontmost_dialog();
    if (code != now_showing.code) {
        // The log says which dialog came to the front.
        std::fprintf(stderr, "setup script: dialog '%c%c%c%c'\n", char(code >> 24), char(code >> 16), char(code >> 8),
                     char(code));
        now_showing = {};
        now_showing.code = code;
        now_showing.since = machine_tick_count();
    }
    if (!d)
        return;
    if (code == setup_code)
        answer_setup(d);
    else if (code == join_code)
        answer_join(d);
    else if (code == parameters_code)
        answer_parameters(d);
    else if (code == gather_dialog_code)
        answer_gather(d);
    else if (code == postgame_dialog_code)
        answer_postgame(d);
    else if (code == notice_code && due(&now_showing.last_action))
        click_front(notice_button);
    else if (code == password_code && due(&now_showing.last_action))
        click_front(password_cancel);
}

} // namespace

bool parse_argument(int argc, char **argv, int *i, role *r)
{
    const std::string a = argv[*i];
    const char *value = *i + 1 < argc ? argv[*i + 1] : nullptr;
    if (a == "--leave-gathering") {
        r->leave_gathering = true;
        return true;
    }
    if (a == "--unready-at-start") {
        r->unready_at_start = true;
        return true;
    }
    if (a == "--lock") {
        r->lock = true;
        return true;
    }
    if (!value)
        return false;
    if (a == "--name")
        r->name = value;
    else if (a == "--lead")
        r->lead = std::atoi(value);
    else if (a == "--follow")
        r->follow = value;
    else
        return false;
    ++*i;
    return true;
}

void answer_setup_dialogs(const role &r, FILE *output)
{
    script = r;
    out = output;
    get_dialog_hooks().run_main_loop_pass = answer_pass;
}

int games_begun() { return begun; }
void note_game_begun() { ++begun; }

} // namespace setup_script
