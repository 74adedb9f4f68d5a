// The input action queue: the snapshots of held game functions, pointer and typed
// key that SDL's event and timer threads queue and the main loop takes once per pass;
// the action bits and their edges; and the game view's share of an action (pointer
// clamping, camera keys and edge scrolling). The controller (input_controller_linux)
// produces actions; the program's dispatch consumes them.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/rectangles.h"
// The key and button queries come with the actions: who reads an action asks them too.
#include "input/input_controller_linux.h"

namespace vask {

// One snapshot of the player's input; also the queue's element.
struct input_action {
    uint32 time;           // the real-time counter when queued
    uint32 bits[2];        // functions 0 to 63: function n is bit n % 32 of word n / 32
    int16 pointer_x;       // game-screen pixels plus the pointer offset
    int16 pointer_y;
    int16 character;       // the typed character, NONE for none
    int16 key_code;        // the typed game key code, NONE for none
};
static_assert(sizeof(input_action) == 20);

// The functions this module and its neighbours treat specially (mouse buttons by
// SDL's numbering: 1 primary, 3 secondary, 2 the third, middle one).
enum input_action_function : int16 {
    _function_camera_first = 0,            // 0 to 9: camera motion in five pairs
    _function_camera_last = 9,
    _function_number_keys = 25,            // carries the value 0 to 9
    _function_primary_button = 34,
    _function_primary_button_pressed = 35,
    _function_primary_double_click = 36,
    _function_secondary_button = 37,
    _function_secondary_button_pressed = 38,
    _function_secondary_double_click = 39,
    _function_command_modifier = 40,
    _function_option_modifier = 41,
    _function_control_modifier = 42,
    _function_shift_modifier = 43,
    _function_first_in_pass = 47,
    _function_camera_modifier = 48,
    _function_third_button = 49,
};

constexpr int16 maximum_input_action_bits = 64;
constexpr int16 input_action_queue_slots = 64;
constexpr int16 maximum_pending_input_actions = 30;

// The queue's memory: {i16 read index, i16 write index, 64 actions}.
struct action_queue_record {
    int16 read_index;
    int16 write_index;
    input_action actions[input_action_queue_slots];
};
static_assert(sizeof(action_queue_record) == 1284);

// Start-up step (with the selection globals and the input timer): allocates the
// queue and its mutex; failure is out of memory (fatal).
void initialize_action_queue();
// Map set-up and disposal: the queue survives maps.
bool action_queue_new_map();
void dispose_action_queue();

// SDL's event and timer threads: copies the action into the queue stamped with the
// real-time counter (the caller's copy is stamped too), or drops it when 30 are pending.
void enqueue_input_action(input_action *action);
// The timer tick's form: enqueues, then advances the real-time clock.
void enqueue_timer_action(input_action *action);
// Once per main-loop pass, on the main thread: dispatches every action that was
// pending at entry, in order, and answers their number.
int16 process_input_actions();
// Discards every pending action and disarms edge scrolling; at state changes, at the
// start of a level, film or saved game, and before modal screens.
void flush_input_actions();
int16 pending_input_actions();
// Main thread, after a pass that had nothing to do: sleeps until an action is queued
// (the next timer tick) or the time is up; returns at once when one is pending.
void wait_for_input_action(uint32 milliseconds);

// The one lock of the input state, shared by the queue's producers and the
// controller's state (live action, typed-key ring, last key, active key set).
void lock_input_state();
void unlock_input_state();
// The producers' form of enqueue_input_action, for callers that hold the lock.
void enqueue_input_action_locked(input_action *action);
// The event hook's form, for a key, button or focus change (the lock held): the
// timer's thirty snapshots fill the queue within a second of a slow pass, and a click
// pumped after them would be lost whole, press and release. A change is dropped only
// when the ring itself is full (63 pending).
void enqueue_event_action_locked(input_action *action);

bool test_input_action_bit(const input_action *action, int16 function);
void set_input_action_bit(input_action *action, int16 function);
void clear_input_action_bit(input_action *action, int16 function);
// NONE when the function's bit is clear, else the width-bit value stored just above it.
int16 get_input_action_value(const input_action *action, int16 function, int16 width);
// Only when the bit is clear: sets it and stores the value just above it.
void set_input_action_value(input_action *action, int16 function, int16 value);

// Run by the consumer on each action in queue order: press edges, double presses
// and the camera modifier. The edge counters are the consumer's state.
void detect_action_edges(input_action *action);
void reset_action_edges();

// ---- The game view's pointer and edge scrolling (main thread, during dispatch).

enum mouse_control_flags : uint32 {
    _mouse_edge_scrolling = 0x1,
    _mouse_reversed_scrolling = 0x2,
    _mouse_top_corner_zones = 0x4,
    _mouse_bottom_corner_zones = 0x8,
};

// Five camera axes, each -1.0 to +1.0: A (functions 2 +, 3 -), B (7 +, 6 -),
// C (5 +, 4 -), D (1 +, 0 -), E (8 +, 9 -).
struct camera_axes {
    float a, b, c, d, e;
};

void action_to_camera_axes(const input_action *action, camera_axes *axes);
// Sets the + or - function of every axis that is not 0; clears nothing.
void camera_axes_to_action(input_action *action, const camera_axes *axes);
// Adds the edge-scrolling contributions of a pointer in the rectangle's border.
void compute_edge_scroll(const screen_rectangle *drawable, point2d pointer, uint32 mouse_flags, camera_axes *axes);
// Clamps the pointer, turns the camera keys and edge scrolling into the camera's
// motion, and makes the pointer relative to the view (halved in low detail).
void process_game_view_pointer(input_action *action, const screen_rectangle *view, const screen_rectangle *drawable,
                               bool high_detail, uint32 camera_mode_flags);
bool edge_scrolling_armed();

// What the action queue and the game view's pointer need of the modules above,
// registered by the program at start-up; each entry does nothing until then.
struct action_queue_hooks {
    // The program: each action the main loop takes, in the order queued.
    hook<int32(input_action *action)> dispatch_input_action{"dispatch_input_action"};
    // Game interface: with 0, starts the text page's fade-out (a button pressed in the view).
    hook<void(int16 flag)> show_text_page{"show_text_page"};
    // Camera: the five motion inputs, in the order C, A, B, D, E.
    hook<void(float c, float a, float b, float d, float e)> set_observer_motion{"set_observer_motion"};
};
action_queue_hooks &get_action_queue_hooks();

} // namespace vask
