// The input tests' shared set-up: the error log, the game globals (the real-time
// counter stamps actions), the queue, the default keyboard sets and a timer that
// exists but never runs on its own, so that the tests tick it by hand.
#pragma once

#include "cseries/errors.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "shell/world_clock.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace input_test {

// Every action the main loop dispatched, in the order dispatched.
inline std::vector<vask::input_action> dispatched;

inline vask::int32 record_dispatch(vask::input_action *action)
{
    dispatched.push_back(*action);
    return 1;
}

class input_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vask::allocate_game_data();
        vask::get_game_data()->real_time_counter.store(100);
        vask::initialize_action_queue();
        vask::initialize_keyboard_configurations();
        if (!vask::input_timer_running())
            vask::start_input_timer();
        vask::set_input_enabled(true);
        vask::flush_input_actions();
        vask::get_action_queue_hooks().dispatch_input_action = record_dispatch;
        dispatched.clear();
        release_everything();
    }

    void TearDown() override
    {
        release_everything();
        vask::get_action_queue_hooks() = vask::action_queue_hooks{};
        vask::flush_input_actions();
        vask::clear_pending_error();
    }

    // Every key and button up, SDL's own key state too, the window focused.
    void release_everything()
    {
        SDL_Event event = {};
        event.type = SDL_KEYUP;
        event.key.keysym.sym = SDLK_LSHIFT;   // a modifier's release clears the key array
        vask::input_event_filter(&event);
        for (int button = 1; button <= 5; ++button)
            mouse(SDL_MOUSEBUTTONUP, button);
        focus(true);
        int count = 0;
        Uint8 *state = SDL_GetKeyState(&count);
        std::memset(state, 0, size_t(count));
        drain();
        vask::reset_action_edges();
        vask::set_input_enabled(true);
        vask::flush_input_actions();
        dispatched.clear();
    }

    static void key(Uint8 type, SDLKey symbol, Uint16 unicode = 0)
    {
        SDL_Event event = {};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = symbol;
        event.key.keysym.unicode = unicode;
        vask::input_event_filter(&event);
    }

    static void mouse(Uint8 type, int button)
    {
        SDL_Event event = {};
        event.type = type;
        event.button.button = Uint8(button);
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        vask::input_event_filter(&event);
    }

    static void focus(bool gain, Uint8 state = SDL_APPINPUTFOCUS)
    {
        SDL_Event event = {};
        event.type = SDL_ACTIVEEVENT;
        event.active.gain = gain ? 1 : 0;
        event.active.state = state;
        vask::input_event_filter(&event);
    }

    // Takes every queued action through the main loop's consumer.
    static std::vector<vask::input_action> drain()
    {
        dispatched.clear();
        while (vask::process_input_actions() > 0) {
        }
        return dispatched;
    }
};

} // namespace input_test
