// When a played-back game opens its post-game report. The world decides a game at a
// scoring pass, but a film goes on past that tick (the player who recorded it went on
// watching the postgame): the report waits for the film's end, so that playback is
// never paused in the middle of a film. A game played back opens it when its film has
// run out, decided or not, or when its postgame ends before the film does.
#pragma once

#include "cseries/cseries.h"

namespace vask {

enum postgame_report_step : int16 {
    _postgame_report_wait = 0,   // nothing to do yet
    _postgame_report_open = 1,   // open the report now
};

// What the flow does, from the game's type, whether its film has run out and whether
// the report was already opened in this game (a decision alone never opens it while
// the film still plays).
postgame_report_step next_postgame_report_step(int16 game_type, bool film_done, bool shown);

// The scoring module's final pass of a played-back game (registered as its hook).
void postgame_report_game_decided();
// Once per main-loop pass, after the world's update: opens the report at the film's
// end, and quits a replay whose postgame ended once its report is closed.
void update_postgame_report_flow();
// The postgame of a played-back game ran out: answers true when the report holds the
// game's end (opened now, or at the film's end while the film still plays, without
// pausing it; the replay quits once it is closed), false when the game ends at once.
bool postgame_report_holds_game_end();
// A new game starts: nothing decided, nothing shown.
void reset_postgame_report_flow();

} // namespace vask
