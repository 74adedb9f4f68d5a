#include "input_test_environment.h"

#include <algorithm>

using namespace vask;
using input_test::input_fixture;

namespace {

struct input_controller : input_fixture {
    // The timer thread's work, n times over.
    static std::vector<input_action> timer_ticks(int n)
    {
        std::vector<input_action> actions;
        for (int i = 0; i < n; ++i) {
            input_timer_tick(33);
            const std::vector<input_action> taken = drain();
            actions.insert(actions.end(), taken.begin(), taken.end());
        }
        return actions;
    }

    static std::vector<uint32> typed_times(const std::vector<input_action> &actions, int16 code)
    {
        std::vector<uint32> times;
        for (const input_action &action : actions)
            if (action.key_code == code)
                times.push_back(action.time);
        return times;
    }
};

} // namespace

TEST_F(input_controller, AHeldKeyTypesOnceAndRepeatsAtThirteenSixteenAndNineteenTicks)
{
    const uint32 pressed_at = uint32(get_game_data()->real_time_counter.load());
    key(SDL_KEYDOWN, SDLK_1, '1');
    const std::vector<input_action> press = drain();
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].key_code, 17);
    EXPECT_EQ(press[0].character, '1');
    EXPECT_EQ(get_input_action_value(&press[0], _function_number_keys, 4), 0);   // digit 1 is value 0

    const std::vector<uint32> repeats = typed_times(timer_ticks(20), 17);
    std::vector<uint32> after_press;
    for (uint32 time : repeats)
        after_press.push_back(time - pressed_at);
    EXPECT_EQ(after_press, (std::vector<uint32>{13, 16, 19}));

    key(SDL_KEYUP, SDLK_1);
    EXPECT_TRUE(typed_times(timer_ticks(6), 17).empty());
}

TEST_F(input_controller, KeysThatNeverRepeat)
{
    for (int16 code : {0, 56, 44, 57, 68, 69, 70})
        EXPECT_TRUE(get_key_characters(code)->flags & _key_no_auto_repeat) << code;
    for (int16 code : {17, 31, 71, 72})
        EXPECT_FALSE(get_key_characters(code)->flags & _key_no_auto_repeat) << code;

    key(SDL_KEYDOWN, SDLK_ESCAPE, 27);
    EXPECT_EQ(typed_times(drain(), 0).size(), 1u);
    EXPECT_TRUE(typed_times(timer_ticks(20), 0).empty());
}

TEST_F(input_controller, BindingsOfTheActiveSetBecomeFunctions)
{
    // w (a letter key, read through SDL's own key state) pans; the left mouse button is 34.
    SDL_GetKeyState(nullptr)[SDLK_w] = 1;
    key(SDL_KEYDOWN, SDLK_w, 'w');
    mouse(SDL_MOUSEBUTTONDOWN, 1);
    const std::vector<input_action> actions = drain();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE(test_input_action_bit(&actions[0], 2));
    EXPECT_EQ(actions[0].character, 'w');
    EXPECT_TRUE(test_input_action_bit(&actions[1], 34));
    EXPECT_TRUE(test_input_action_bit(&actions[1], 35));   // the press edge
    EXPECT_TRUE(is_mouse_button_down(3));
    EXPECT_FALSE(is_mouse_button_down(2));   // code 2 never reads as down
    mouse(SDL_MOUSEBUTTONUP, 1);
    EXPECT_FALSE(is_mouse_button_down(3));
}

// A press and its release taken in one pump (a slow main-loop pass) still show the
// button held between them, so a drag's last place is seen before the release; a
// release of a button that was not down adds nothing.
TEST_F(input_controller, AReleaseIsPrecededByAnActionHoldingTheButton)
{
    mouse(SDL_MOUSEBUTTONDOWN, 1);
    mouse(SDL_MOUSEBUTTONUP, 1);
    mouse(SDL_MOUSEBUTTONDOWN, 3);
    mouse(SDL_MOUSEBUTTONUP, 3);
    const std::vector<input_action> actions = drain();
    ASSERT_EQ(actions.size(), 6u);
    const bool primary_held[] = {true, true, false, false, false, false};
    const bool secondary_held[] = {false, false, false, true, true, false};
    for (size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(test_input_action_bit(&actions[i], _function_primary_button) != 0, primary_held[i]) << i;
        EXPECT_EQ(test_input_action_bit(&actions[i], _function_secondary_button) != 0, secondary_held[i]) << i;
    }
    // Only the first action of each press carries its edge.
    EXPECT_TRUE(test_input_action_bit(&actions[0], _function_primary_button_pressed));
    EXPECT_FALSE(test_input_action_bit(&actions[1], _function_primary_button_pressed));
    EXPECT_TRUE(test_input_action_bit(&actions[3], _function_secondary_button_pressed));
    EXPECT_FALSE(test_input_action_bit(&actions[4], _function_secondary_button_pressed));

    mouse(SDL_MOUSEBUTTONUP, 1);
    EXPECT_EQ(drain().size(), 1u);
}

// A pass slower than a second: the timer's snapshots have filled the queue (30 pending)
// when the pump brings a click in. The click is kept, press and release, and a key's
// change too; only a full ring (63 pending) drops a change.
TEST_F(input_controller, AClickPumpedAfterTheTimerFilledTheQueueIsKept)
{
    for (int i = 0; i < 30; ++i)
        input_timer_tick(33);
    EXPECT_EQ(pending_input_actions(), 30);
    input_timer_tick(33);
    EXPECT_EQ(pending_input_actions(), 30) << "the timer's snapshots stop at 30";
    mouse(SDL_MOUSEBUTTONDOWN, 3);
    mouse(SDL_MOUSEBUTTONUP, 3);
    key(SDL_KEYDOWN, SDLK_SLASH, '?');
    const std::vector<input_action> actions = drain();
    ASSERT_EQ(actions.size(), 34u);
    EXPECT_TRUE(test_input_action_bit(&actions[30], _function_secondary_button_pressed));
    EXPECT_TRUE(test_input_action_bit(&actions[31], _function_secondary_button));
    EXPECT_FALSE(test_input_action_bit(&actions[32], _function_secondary_button));
    EXPECT_EQ(actions[33].key_code, _key_question_mark);

    for (int i = 0; i < 30; ++i)
        input_timer_tick(33);
    for (int i = 0; i < 40; ++i)
        mouse(i % 2 ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN, 1);
    EXPECT_EQ(pending_input_actions(), 63);
    key(SDL_KEYUP, SDLK_SLASH, '?');
    EXPECT_EQ(pending_input_actions(), 63);
}

TEST_F(input_controller, ReleasingAModifierReleasesKeysRecordedByTheirCharacter)
{
    SDL_GetKeyState(nullptr)[SDLK_a] = 1;
    key(SDL_KEYDOWN, SDLK_LSHIFT);
    key(SDL_KEYDOWN, SDLK_SLASH, '?');   // shift and / type a question mark
    EXPECT_TRUE(is_key_down(_key_question_mark));
    EXPECT_TRUE(is_key_down(_key_shift));
    key(SDL_KEYUP, SDLK_LSHIFT);
    EXPECT_FALSE(is_key_down(_key_question_mark));
    EXPECT_FALSE(is_key_down(_key_shift));
    EXPECT_TRUE(is_key_down(45));   // a: SDL's key state still has it
}

// Keypad keys type characters too (SDL reports them), but they have codes of their own:
// they are down by those codes, type their own characters and are released on key up,
// while the main keyboard's keys of the same characters stay up.
TEST_F(input_controller, KeypadKeysAreDownByTheirOwnCodesNotByTheCharacterTheyType)
{
    const struct {
        SDLKey symbol;
        uint16 character;
        int16 code, main_code;
    } keys[] = {{SDLK_KP_PLUS, '+', 97, 28}, {SDLK_KP_MINUS, '-', 96, 27}, {SDLK_KP1, '1', 87, 17}};
    for (const auto &k : keys) {
        key(SDL_KEYDOWN, SDLK_LCTRL);
        key(SDL_KEYDOWN, k.symbol, k.character);
        EXPECT_TRUE(is_key_down(k.code)) << k.code;
        EXPECT_FALSE(is_key_down(k.main_code)) << k.main_code;
        EXPECT_TRUE(is_key_down(_key_control));
        const std::vector<input_action> actions = drain();
        EXPECT_EQ(std::count_if(actions.begin(), actions.end(),
                                [&](const input_action &a) { return a.key_code == k.code && a.character == k.character; }),
                  1)
            << k.code;
        EXPECT_TRUE(std::none_of(actions.begin(), actions.end(),
                                 [&](const input_action &a) { return a.key_code == k.main_code; }))
            << k.main_code;
        key(SDL_KEYUP, k.symbol);   // SDL reports no character on release
        EXPECT_FALSE(is_key_down(k.code)) << k.code;
        key(SDL_KEYUP, SDLK_LCTRL);
        drain();
    }
}

TEST_F(input_controller, AfterAFocusLossNoKeyIsDownUntilFocusComesBack)
{
    key(SDL_KEYDOWN, SDLK_SPACE, ' ');
    SDL_GetKeyState(nullptr)[SDLK_a] = 1;
    focus(false);
    EXPECT_FALSE(is_key_down(_key_space));
    EXPECT_FALSE(is_key_down(45));
    focus(true);
    EXPECT_TRUE(is_key_down(_key_space));
    EXPECT_TRUE(is_key_down(45));
}

// The pointer leaving the window takes no keyboard from it: under a window manager whose
// window keeps the keyboard while the pointer is elsewhere, Escape still opens the menu.
// The window hidden (iconified) ignores the keys as a focus loss does.
TEST_F(input_controller, ThePointerLeavingTheWindowLeavesItsKeysDown)
{
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    focus(false, SDL_APPMOUSEFOCUS);
    EXPECT_TRUE(is_key_down(_key_escape));
    focus(true, SDL_APPMOUSEFOCUS);
    focus(false, SDL_APPACTIVE);
    EXPECT_FALSE(is_key_down(_key_escape));
    focus(true, SDL_APPACTIVE | SDL_APPINPUTFOCUS);
    EXPECT_TRUE(is_key_down(_key_escape));
    key(SDL_KEYUP, SDLK_ESCAPE);
}

TEST_F(input_controller, EitherKeyOfAPairCountsAndNumLockIsNeverDown)
{
    const struct {
        SDLKey symbol;
        int16 code;
    } pairs[] = {{SDLK_RSHIFT, _key_shift}, {SDLK_RCTRL, _key_control}, {SDLK_RALT, _key_option},
                 {SDLK_RMETA, _key_command}, {SDLK_LALT, _key_option}};
    for (const auto &pair : pairs) {
        key(SDL_KEYDOWN, pair.symbol);
        EXPECT_TRUE(is_key_down(pair.code)) << pair.code;
        key(SDL_KEYUP, pair.symbol);
        EXPECT_FALSE(is_key_down(pair.code)) << pair.code;
    }
    key(SDL_KEYDOWN, SDLK_NUMLOCK);
    EXPECT_FALSE(is_key_down(_key_num_lock));
}

TEST_F(input_controller, TheTypedKeyRingDropsTheNewestWhenFull)
{
    // Pause types Escape through the main thread's event pump; the ring holds 15.
    for (int i = 0; i < 20; ++i)
        post_typed_key(int16(17 + i % 9), false, false);
    const std::vector<input_action> actions = timer_ticks(20);
    std::vector<int16> typed;
    for (const input_action &action : actions)
        if (action.key_code != NONE)
            typed.push_back(action.key_code);
    ASSERT_EQ(typed.size(), 15u);
    for (size_t i = 0; i < typed.size(); ++i)
        EXPECT_EQ(typed[i], 17 + int(i) % 9);
}

TEST_F(input_controller, TheCharacterTableFollowsShiftAndOption)
{
    struct typed {
        int16 code;
        bool shift, option;
        int16 character;
    };
    const typed cases[] = {
        {45, false, false, 'a'}, {45, true, false, 'A'}, {45, false, true, int16(int8(0x8C))},
        {45, true, true, int16(int8(0x81))}, {17, true, false, '1'}, {17, false, true, -63},
        {71, true, true, ' '}, {86, false, false, '0'}, {97, true, true, '+'}, {35, true, true, NONE},
        {119, false, true, NONE}, {100, false, true, int16(int8(0x81))}, {0, false, false, NONE},
        {79, false, false, NONE}, {141, true, true, '='},
    };
    for (const typed &c : cases)
        EXPECT_EQ(key_typed_character(c.code, c.shift, c.option), c.character)
            << c.code << " shift " << c.shift << " option " << c.option;
    EXPECT_EQ(game_key_code_symbol(100), 'A');
    EXPECT_EQ(game_key_code_symbol(87), SDLK_KP1);
    EXPECT_TRUE(is_letter_key(125));
    EXPECT_FALSE(is_letter_key(126));
}

TEST_F(input_controller, PointerOffsetIsAddedToEveryPointerWritten)
{
    set_pointer_offset(7, -3);
    input_action action = {};
    update_action_pointer(&action);
    int16 x, y;
    get_mouse_position(&x, &y);
    EXPECT_EQ(action.pointer_x, x + 7);
    EXPECT_EQ(action.pointer_y, y - 3);
    set_pointer_offset(0, 0);
}
