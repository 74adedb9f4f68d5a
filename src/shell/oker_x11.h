// What the game needs from the X server that SDL does not offer: the text
// clipboard (PRIMARY and CUT_BUFFER0), the window's and the pointer's position,
// the desktop size, the input grab and the centred start-up pictures. Works on
// the display and window SDL opened; without X11 every call does nothing.
#pragma once

#include <SDL/SDL.h>

namespace vask {

// SDL_Init for subsystems that open the X display. An X server under load now and
// then resets a new connection; the display is asked for again a few times (100 ms
// apart) before the failure is reported. The result is SDL_Init's.
int oker_initsdl(Uint32 flags);

int oker_desktopsize(int *width, int *height);
int oker_windowsize(int *width, int *height);
int oker_windowpos(int *x, int *y);
int oker_pointerpos(int *x, int *y);
void oker_togglegrab();
// Sleeps until the X server sends something (an event, a reply), a signal is caught
// or the time is up; at once when events are already waiting. Main thread, between
// event pumps. False, without waiting, when SDL has no X11 display.
bool oker_waitforinput(Uint32 milliseconds);
int oker_showbmp(const char *file, SDL_Surface *surface);

// Start-up, once the video mode is set up: enables SDL's window-manager events and
// installs oker_selectionfilter as SDL's event filter. The game's own filter, which
// start-up installs next, hands every event on to oker_selectionfilter.
void oker_clipboardinit();
// Runs on SDL's event thread: answers other clients' requests for the selection.
int oker_selectionfilter(const SDL_Event *event);

void oker_clipboardput(const char *text);
// The clipboard's text (never none): PRIMARY's owner is asked for it and given
// about a second to answer; without an owner, CUT_BUFFER0.
const char *oker_clipboardget();

} // namespace vask
