// The input controller on SDL: the event hook (SDL's event thread), the 30 Hz timer
// (SDL's timer thread), the key state, typed keys with auto-repeat and the pointer.
// Every piece of state the threads share is either an atomic word (the key array,
// the mouse buttons, the focus flag) or guarded by the input lock of the action queue.
#include "input/input_controller_linux.h"

#include "cseries/machine.h"
#include "input/action_queue.h"
#include "input/keyboard_configurations.h"
#include "shell/oker_x11.h"
#include "shell/world_clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vask {

namespace {

// Written by the event hook, read by any thread's queries.
std::atomic<uint8> key_array[input_key_array_size];
std::atomic<uint32> mouse_button_mask{0};
std::atomic<bool> keyboard_ignored{false};

std::atomic<bool> timer_installed{false};
std::atomic<bool> input_enabled{false};
std::atomic<int16> pointer_offset_x{0};
std::atomic<int16> pointer_offset_y{0};

// Guarded by the input lock.
input_action live_input_action = {0, {0, 0}, 0, 0, NONE, NONE};

struct typed_key {
    uint32 character;
    uint32 key_code;
};
struct typed_key_ring_record {
    typed_key keys[typed_key_ring_size];
    int16 read_index;
    int16 write_index;
};
typed_key_ring_record typed_key_ring = {};

struct last_typed_key_record {
    int16 key_code;
    int16 character;
    uint32 time;
};
last_typed_key_record last_typed_key = {NONE, NONE, 0};
bool key_was_down[number_of_game_key_codes] = {};

pointer_screen_hooks screen_procedures = {};

constexpr int16 first_modifier_symbol = SDLK_RSHIFT;   // 303 .. 312: shifts, controls, alts, metas, supers
constexpr int16 last_modifier_symbol = SDLK_RSUPER;
constexpr int16 mode_modifier_symbol = SDLK_MODE;      // 313
constexpr int16 repeat_delay = 10;
constexpr int16 first_repeat = 11;
constexpr int16 repeat_period = 3;

uint32 real_time_now()
{
    const game_data_record *game = get_game_data();
    return game ? uint32(game->real_time_counter.load()) : 0;
}

bool key_array_down(int32 symbol) { return symbol >= 0 && symbol < input_key_array_size && key_array[symbol].load(); }

void clear_key_array()
{
    for (std::atomic<uint8> &key : key_array)
        key.store(0);
}

bool ring_is_empty() { return typed_key_ring.read_index == typed_key_ring.write_index; }

// A full ring drops the newest key, as the action queue drops the newest action.
void append_typed_key(int16 character, int16 key_code)
{
    const int16 next = int16((typed_key_ring.write_index + 1) % typed_key_ring_size);
    if (next == typed_key_ring.read_index)
        return;
    typed_key_ring.keys[typed_key_ring.write_index] = {uint32(int32(character)), uint32(int32(key_code))};
    typed_key_ring.write_index = next;
}

void forget_last_typed_key() { last_typed_key = {NONE, NONE, 0}; }

// The empty hooks of the input device.
void poll_input_device() {}
void release_input_device() {}

bool is_modifier_symbol(int32 symbol)
{
    return (symbol >= first_modifier_symbol && symbol <= last_modifier_symbol) || symbol == mode_modifier_symbol;
}

} // namespace

void input_event_filter(const SDL_Event *event)
{
    lock_input_state();
    bool queue_action = false;
    switch (event->type) {
    case SDL_ACTIVEEVENT:
        // The keyboard follows the window's input focus and whether it is shown, not the
        // pointer: a window manager leaves the keyboard with the window while the pointer
        // is outside it, and a key pressed then must still count.
        if (event->active.state & (SDL_APPINPUTFOCUS | SDL_APPACTIVE))
            keyboard_ignored.store(!event->active.gain);
        for (int16 function = _function_command_modifier; function <= _function_shift_modifier; ++function)
            clear_input_action_bit(&live_input_action, function);
        update_action_pointer(&live_input_action);
        queue_action = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_keysym &key = event->key.keysym;
        // Releasing a modifier also releases keys that were recorded by the character
        // they typed with it.
        if (event->type == SDL_KEYUP && is_modifier_symbol(key.sym))
            clear_key_array();
        // The keypad has game key codes of its own, which type the keypad's characters:
        // its keys are recorded by symbol. Recorded by the character they type they
        // would read as the main keyboard's keys, and the keypad's codes (the control +
        // keypad plus and minus keys among them) could never be down.
        const bool keypad = key.sym >= SDLK_KP0 && key.sym <= SDLK_KP_EQUALS;
        const int32 index = key.unicode && !keypad ? int32(key.unicode) : int32(key.sym);
        if (index >= 0 && index < input_key_array_size)
            key_array[index].store(event->type == SDL_KEYDOWN ? 1 : 0);
        queue_action = true;
        break;
    }
    case SDL_MOUSEMOTION:
        update_action_pointer(&live_input_action);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int32 button = event->button.button;
        if (button >= 1 && button <= 32) {
            const uint32 bit = uint32(1) << (button - 1);
            // Events reach this hook when the main loop pumps them: on a slow pass a
            // press, the pointer's drag and the release all arrive in one pump, and the
            // game would see the press and the release with no action between them
            // holding the button where it is let go (a box or a facing drag read as a
            // plain click). One such action goes first.
            if (event->type == SDL_MOUSEBUTTONUP && (mouse_button_mask.load() & bit)) {
                build_input_action(&live_input_action);
                enqueue_event_action_locked(&live_input_action);
            }
            if (event->type == SDL_MOUSEBUTTONDOWN)
                mouse_button_mask.fetch_or(bit);
            else
                mouse_button_mask.fetch_and(~bit);
        }
        queue_action = true;
        break;
    }
    default:
        break;
    }
    if (queue_action) {
        build_input_action(&live_input_action);
        enqueue_event_action_locked(&live_input_action);
    }
    unlock_input_state();
}

void build_input_action(input_action *action)
{
    poll_input_device();
    action->bits[0] = action->bits[1] = 0;
    if (const input_definition *set = get_input_definition()) {
        for (const key_definition &key : set->keys) {
            if (!is_input_down(int16(key.device), int16(key.code)))
                continue;
            if (key.flags & _key_definition_has_value)
                set_input_action_value(action, key.function, int16(key.flags & _key_definition_value_mask));
            set_input_action_bit(action, key.function);
        }
    }

    const bool shift = test_input_action_bit(action, _function_shift_modifier);
    const bool option = test_input_action_bit(action, _function_option_modifier);
    for (int16 code = 0; code < number_of_game_key_codes; ++code) {
        if (is_input_down(_query_keyboard, code)) {
            if (!key_was_down[code]) {
                append_typed_key(key_typed_character(code, shift, option), code);
                key_was_down[code] = true;
            }
        } else {
            key_was_down[code] = false;
        }
    }
    add_typed_key(action);
}

void add_typed_key(input_action *action)
{
    action->character = NONE;
    action->key_code = NONE;
    if (!ring_is_empty()) {
        const typed_key &key = typed_key_ring.keys[typed_key_ring.read_index];
        typed_key_ring.read_index = int16((typed_key_ring.read_index + 1) % typed_key_ring_size);
        action->character = int16(int32(key.character));
        action->key_code = int16(int32(key.key_code));
        last_typed_key = {action->key_code, action->character, real_time_now()};
        return;
    }
    const key_characters *row = get_key_characters(last_typed_key.key_code);
    if (last_typed_key.key_code != NONE && row && is_key_down(last_typed_key.key_code) &&
        !(row->flags & _key_no_auto_repeat)) {
        const int32 held = int32(real_time_now() - last_typed_key.time);
        if (held >= first_repeat && (held - repeat_delay) % repeat_period == 0) {
            action->character = last_typed_key.character;
            action->key_code = last_typed_key.key_code;
        }
        return;
    }
    forget_last_typed_key();
}

void input_timer_tick(uint32 /*interval*/)
{
    if (!input_enabled.load())
        return;
    lock_input_state();
    add_typed_key(&live_input_action);
    enqueue_input_action_locked(&live_input_action);
    unlock_input_state();
    tick_real_time_clock();
}

void start_input_timer()
{
    SDL_EnableUNICODE(1);
    lock_input_state();
    build_input_action(&live_input_action);
    unlock_input_state();
    timer_installed.store(install_timer_task(30, input_timer_tick));
    static bool stop_registered = false;
    if (!stop_registered) {
        stop_registered = true;
        std::atexit(stop_input_timer);
    }
}

void stop_input_timer()
{
    if (!timer_installed.load())
        return;
    remove_timer_task();
    timer_installed.store(false);
    release_input_device();
}

bool input_timer_running() { return timer_installed.load(); }

void set_input_enabled(bool enabled)
{
    if (!timer_installed.load())
        return;
    lock_input_state();
    input_enabled.store(enabled);
    forget_last_typed_key();
    typed_key_ring.read_index = typed_key_ring.write_index = 0;
    unlock_input_state();
}

void post_typed_key(int16 key_code, bool shift, bool option)
{
    lock_input_state();
    append_typed_key(key_typed_character(key_code, shift, option), key_code);
    unlock_input_state();
}

void clear_modifier_actions()
{
    lock_input_state();
    for (int16 function = _function_command_modifier; function <= _function_shift_modifier; ++function)
        clear_input_action_bit(&live_input_action, function);
    unlock_input_state();
}

bool is_input_down(int16 device, int16 code)
{
    switch (device) {
    case _query_keyboard:
        if (keyboard_ignored.load() || code < 0 || code >= number_of_game_key_codes)
            return false;
        switch (code) {
        case _key_shift:
            return key_array_down(SDLK_LSHIFT) || key_array_down(SDLK_RSHIFT);
        case _key_control:
            return key_array_down(SDLK_LCTRL) || key_array_down(SDLK_RCTRL);
        case _key_option:
            return key_array_down(SDLK_LALT) || key_array_down(SDLK_RALT);
        case _key_command:
            // A PC keyboard's meta key is its Windows key, which X calls Super; the
            // numbered groups are kept and recalled with it.
            return key_array_down(SDLK_LMETA) || key_array_down(SDLK_RMETA) || key_array_down(SDLK_LSUPER) ||
                   key_array_down(SDLK_RSUPER);
        case _key_num_lock:
            return false;
        default:
            break;
        }
        if (is_letter_key(code)) {
            int count = 0;
            const Uint8 *state = SDL_GetKeyState(&count);
            const int16 symbol = game_key_code_symbol(code);
            return state && symbol >= 0 && symbol < count && state[symbol];
        }
        return key_array_down(game_key_code_symbol(code));
    case _query_mouse: {
        const uint32 mask = mouse_button_mask.load();
        switch (code) {
        case 3:
            return mask & 0x1;
        case 5:
            return mask & 0x2;
        case 4:
            return mask & 0x4;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

bool is_key_down(int16 code) { return is_input_down(_query_keyboard, code); }
bool is_mouse_button_down(int16 code) { return is_input_down(_query_mouse, code); }

void pump_input_events() { SDL_PumpEvents(); }

void pause_system_input_device()
{
    std::fprintf(stderr, "STUB: Call to %s, %s\n", "pause_system_input_device", "input/input_controller_linux");
}

input_action get_live_input_action()
{
    lock_input_state();
    const input_action copy = live_input_action;
    unlock_input_state();
    return copy;
}

// ---- Pointer position.

pointer_screen_hooks &get_pointer_screen_hooks() { return screen_procedures; }

bool sdl_video_surface_size(int16 *width, int16 *height)
{
    const SDL_Surface *surface = SDL_GetVideoSurface();
    if (!surface)
        return false;
    *width = int16(surface->w);
    *height = int16(surface->h);
    return true;
}

uint32 read_pointer_position(int16 *x, int16 *y)
{
    if (SDL_GetAppState() & SDL_APPMOUSEFOCUS) {
        int px = 0, py = 0;
        const uint32 buttons = SDL_GetMouseState(&px, &py);
        *x = int16(px);
        *y = int16(py);
        return buttons;
    }
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    oker_pointerpos(&root_x, &root_y);
    oker_windowpos(&window_x, &window_y);
    int16 width = 0, height = 0;
    const bool have_mode = screen_procedures.get_mode_size(&width, &height);
    int px = root_x - window_x, py = root_y - window_y;
    if (have_mode) {
        px = pin(px, 0, max_of(0, width - 1));
        py = pin(py, 0, max_of(0, height - 1));
    }
    *x = int16(px);
    *y = int16(py);
    return SDL_GetMouseState(nullptr, nullptr);
}

void get_mouse_position(int16 *x, int16 *y)
{
    read_pointer_position(x, y);
    if (!screen_procedures.pointer_is_scaled())
        return;
    int16 surface_width = 0, surface_height = 0, mode_width = 0, mode_height = 0;
    screen_procedures.get_surface_size(&surface_width, &surface_height);
    if (!screen_procedures.get_mode_size(&mode_width, &mode_height) || surface_width <= 0 || surface_height <= 0)
        return;
    *x = pin<int16>(*x, 0, int16(surface_width - 1));
    *y = pin<int16>(*y, 0, int16(surface_height - 1));
    if (surface_width < mode_width)
        *x = int16(float(*x) * (float(mode_width) / float(surface_width)));
    if (surface_height < mode_height)
        *y = int16(float(*y) * (float(mode_height) / float(surface_height)));
}

void update_action_pointer(input_action *action)
{
    int16 x = 0, y = 0;
    get_mouse_position(&x, &y);
    action->pointer_x = int16(x + pointer_offset_x.load());
    action->pointer_y = int16(y + pointer_offset_y.load());
}

void get_pointer_offset(int16 *x, int16 *y)
{
    *x = pointer_offset_x.load();
    *y = pointer_offset_y.load();
}

void set_pointer_offset(int16 x, int16 y)
{
    pointer_offset_x.store(x);
    pointer_offset_y.store(y);
}

} // namespace vask
