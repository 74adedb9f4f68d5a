// Least stand-in until the frame drawing and input dispatch are built: advances the
// world on each main-loop pass and hands SDL's events to the clipboard filter.
#pragma once

#include "cseries/cseries.h"

#include <SDL/SDL.h>

namespace vask {

// Once per main-loop pass with the input actions the pass took.
bool update_and_draw_frame(int16 elapsed, bool interface_only);
void redraw_screen();
// The game's SDL event filter, installed at start-up; runs on SDL's event thread.
int game_event_filter(const SDL_Event *event);

} // namespace vask
