// Synthetic input actions for tests that drive the dialogs and the game view as a
// player would: an action with no key or character, one at a pointer place and one
// of a key, each holding the given functions.
#pragma once

#include "input/action_queue.h"

#include <initializer_list>

namespace test_support {

using namespace vask;

inline input_action blank_action()
{
    input_action action{};
    action.character = int16(NONE);
    action.key_code = int16(NONE);
    return action;
}

inline input_action pointer_action(int16 x, int16 y, std::initializer_list<int16> functions)
{
    input_action action = blank_action();
    action.pointer_x = x;
    action.pointer_y = y;
    for (int16 function : functions)
        set_input_action_bit(&action, function);
    return action;
}

inline input_action key_action(int16 key_code, int16 character = int16(NONE), std::initializer_list<int16> functions = {})
{
    input_action action = blank_action();
    action.key_code = key_code;
    action.character = character;
    for (int16 function : functions)
        set_input_action_bit(&action, function);
    return action;
}

} // namespace test_support
