// The input controller: SDL's event thread keeps one live input action current from
// key, button, pointer and focus events and queues a copy at each key, button and
// focus event; SDL's timer thread queues a copy 30 times a second. Also the key
// state queries, the typed keys with auto-repeat, and the pointer position.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

#include <SDL/SDL.h>

namespace vask {

struct input_action;

constexpr int32 input_key_array_size = 322;
constexpr int16 typed_key_ring_size = 16;

enum input_query_device : int16 {
    _query_keyboard = 1,
    _query_mouse = 2,
};

// SDL's event thread, for every event before SDL queues it (the game's event filter
// calls it first). Whether SDL keeps the event is the clipboard filter's answer.
void input_event_filter(const SDL_Event *event);

// Builds the live action from the active key set and the typed keys; the caller holds
// the input lock (lock_input_state).
void build_input_action(input_action *action);
// Puts the next typed key, or the auto-repeat of the last one, into the action; the
// caller holds the input lock.
void add_typed_key(input_action *action);
// SDL's timer thread, every 33 ms.
void input_timer_tick(uint32 interval);

// Start-up step (after the queue): Unicode on, the live action built once, the 30 Hz
// timer installed; stop_input_timer is registered with atexit.
void start_input_timer();
void stop_input_timer();
// Start-up switches input on before the main loop and off after it.
void set_input_enabled(bool enabled);
bool input_timer_running();

// The main thread's event pump: a key typed outside the key sets (Pause types Escape).
// When the ring is full the new key is dropped.
void post_typed_key(int16 key_code, bool shift, bool option);
void clear_modifier_actions();

// Key and button state, on any thread.
bool is_input_down(int16 device, int16 code);
bool is_key_down(int16 code);
bool is_mouse_button_down(int16 code);
void pause_system_input_device();

// The live action as it stands (tests and the key-help overlay).
input_action get_live_input_action();

// ---- Pointer position.

// The pointer in the window: SDL's position when the window has the pointer, else the
// X pointer's position relative to the window, clamped to the mode. Answers the
// button state.
uint32 read_pointer_position(int16 *x, int16 *y);
void get_mouse_position(int16 *x, int16 *y);
void update_action_pointer(input_action *action);
void get_pointer_offset(int16 *x, int16 *y);
void set_pointer_offset(int16 x, int16 y);

// The SDL video surface's width and height; false while none is open.
bool sdl_video_surface_size(int16 *width, int16 *height);

// What the pointer needs of the screen, registered by the program at start-up. Until
// then the mode is the SDL video surface and the pointer is never scaled.
struct pointer_screen_hooks {
    // The current mode's width and height; false while no mode is set.
    hook<bool(int16 *width, int16 *height)> get_mode_size{"get_mode_size", sdl_video_surface_size};
    // True once the screen is set up with a rasterizer that draws into a smaller surface.
    hook<bool()> pointer_is_scaled{"pointer_is_scaled"};
    hook<void(int16 *width, int16 *height)> get_surface_size{"get_surface_size"};
};
pointer_screen_hooks &get_pointer_screen_hooks();

} // namespace vask
