#include "program/postgame_report_flow.h"

#include "cseries/errors.h"
#include "interface/game_dialogs.h"
#include "program/main_loop.h"
#include "program/program_dialogs.h"
#include "shell/recording.h"
#include "shell/world_clock.h"

#include <cstdio>

namespace vask {

namespace {

struct postgame_report_flow {
    bool shown;
    bool quit_when_closed;
    bool damage_told;
};

postgame_report_flow flow = {};

bool playing_back()
{
    const game_data_record *g = get_game_data();
    return g && g->game_type == _game_type_playback;
}

void open_report()
{
    flow.shown = true;
    show_postgame_report_dialog();
}

} // namespace

postgame_report_step next_postgame_report_step(int16 game_type, bool film_done, bool shown)
{
    if (game_type != _game_type_playback || shown || film_playback_stopped_by_damage())
        return _postgame_report_wait;
    // Decided or not, a film that has run out shows what it came to; a film still
    // playing goes on to its end first.
    return film_done ? _postgame_report_open : _postgame_report_wait;
}

void postgame_report_game_decided()
{
    const game_data_record *g = get_game_data();
    if (!g)
        return;
    if (next_postgame_report_step(int16(g->game_type), film_playback_done(), flow.shown) == _postgame_report_open)
        open_report();
}

namespace {

// A film that stopped on a block it could not read has played what it could: once the
// world has caught up with it, the player is told where it broke, and the replay ends.
bool end_film_stopped_by_damage(const game_data_record &g)
{
    if (flow.damage_told || !playing_back() || !film_playback_stopped_by_damage() || g.game_time < g.ticks_available)
        return false;
    flow.damage_told = true;
    // The failed read's report is dealt with: left pending, it would fail the set-up
    // that follows the game.
    handle_error();
    char why[160];
    std::snprintf(why, sizeof why, "It is damaged after %d:%02d of its game: the replay stops there.",
                  int(g.game_time / 1800), int(g.game_time / 30 % 60));
    show_problem_dialog("The film cannot be played on.", why);
    quit_current_game();
    return true;
}

} // namespace

void update_postgame_report_flow()
{
    const game_data_record *g = get_game_data();
    if (!g || !game_is_running())
        return;
    if (end_film_stopped_by_damage(*g))
        return;
    if (next_postgame_report_step(int16(g->game_type), film_playback_done(), flow.shown) == _postgame_report_open)
        open_report();
    // A film that has run out stands still at its end, where nothing more was
    // recorded: the replay ends once its report is closed, or at once when it opens
    // none (a single-player film), decided or not.
    if (playing_back() && film_playback_done() && flow.shown)
        flow.quit_when_closed = true;
    // A replay whose postgame has run out ends once its report is closed (or at once
    // when the report stays shut).
    if (flow.quit_when_closed && flow.shown && !postgame_report_is_open()) {
        flow.quit_when_closed = false;
        quit_current_game();
    }
}

bool postgame_report_holds_game_end()
{
    if (!playing_back() || flow.shown)
        return false;
    flow.quit_when_closed = true;
    // The film goes on to its end first, unpaused; the report opens there.
    if (!film_playback_done())
        return true;
    open_report();
    // The game's option 128 (or a missing dialog) keeps it shut: the game ends at once.
    flow.quit_when_closed = postgame_report_is_open();
    return flow.quit_when_closed;
}

void reset_postgame_report_flow() { flow = {}; }

} // namespace vask
