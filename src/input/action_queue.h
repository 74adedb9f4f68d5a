// Least stand-in until the input action queue is built: the 30 Hz timer counts
// ticks and advances the real-time clock; each main-loop pass takes the count as
// its elapsed time. The input action record and its bit operations are the real
// ones; actions queued by the game itself (pasted text, tests) are held in the
// queue and dispatched by the next pass.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// A snapshot of the player's input: the functions held, the pointer and at most one
// typed key. Function n is bit (n mod 32) of bits[n / 32]; a function may carry a
// small value in the bits just above its own.
struct input_action {
    uint32 time;        // the real-time counter when queued
    uint32 bits[2];
    int16 pointer_x;    // game-screen pixels
    int16 pointer_y;
    int16 character;    // NONE when no character was typed
    int16 key_code;     // game key code, NONE when no key
};
static_assert(sizeof(input_action) == 20);

constexpr int16 maximum_input_action_bits = 64;
constexpr int32 input_action_queue_slots = 64;
constexpr int32 maximum_pending_input_actions = 30;

// Functions the dialogs and the game view read.
enum input_action_function : int16 {
    _function_primary_button = 34,
    _function_primary_button_pressed = 35,
    _function_primary_double_click = 36,
    _function_command_modifier = 40,
    _function_option_modifier = 41,
    _function_control_modifier = 42,
    _function_shift_modifier = 43,
    _function_first_in_pass = 47,
    _function_third_button = 49,
};

bool test_input_action_bit(const input_action *action, int16 n);
void set_input_action_bit(input_action *action, int16 n);
void clear_input_action_bit(input_action *action, int16 n);
// NONE when bit n is clear, else the width-bit value stored just above it.
int16 get_input_action_value(const input_action *action, int16 n, int16 width);
// Only when bit n is clear: sets it and stores the value just above it.
void set_input_action_value(input_action *action, int16 n, int16 value);

// Start-up step: the queue; then the 30 Hz timer, whose stop is registered with atexit.
void initialize_action_queue();
void start_input_timer();
void stop_input_timer();
// Start-up switches input on before the main loop and off after it.
void set_input_enabled(bool enabled);
// Stamps the action (the caller's copy too) with the real-time counter and queues it;
// dropped when 30 or more actions are pending. Any thread.
void enqueue_input_action(input_action *action);
// Once per main-loop pass: dispatches the queued actions and answers the number of
// timer ticks since the last pass.
int16 process_input_actions();
void flush_input_actions();
void post_typed_key(int16 key_code, bool shift, bool option);
// Whether a game key or a mouse button (3 primary, 4 secondary, 5 middle) is down.
bool is_key_down(int16 key_code);
bool is_mouse_button_down(int16 button_code);

} // namespace vask
