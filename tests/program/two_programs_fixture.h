// Two copies of the program, each on an X server and in a home folder of its own,
// for the tests of games between them. The caller runs them inside a network
// namespace of its own (RUN_IN_NETWORK_NAMESPACE), where they meet on loopback.
#pragma once

#include "dialog_screen_fixture.h"

namespace program_test {

struct program_copy : dialog_screen {
    // Types into an edit field what replaces its text of at most `clear` characters
    // (lower-case letters, digits and spaces: the synthetic keys carry no shift), and
    // returns once the game has taken the keys. The game's input queue drops what
    // comes while 30 actions wait, so the keys go in small groups.
    void type_into_field(int x, int y, const std::string &text, int clear = 12)
    {
        press(x, y);
        if (clear > 0) {
            std::string keys = " End";
            for (int i = 0; i < clear; ++i)
                keys += " BackSpace";
            ASSERT_TRUE(xdotool(join(join("key --window ", window), " --delay 60") + keys));
            settle();
        }
        ASSERT_TRUE(xdotool(join(join("type --window ", window), " --delay 40 '") + text + "'"));
        settle();
    }
};

struct two_programs {
    program_copy first, second;

    // Both started to the main menu.
    void start_both(const char *name)
    {
        first.start(join(name, "-1").c_str());
        second.start(join(name, "-2").c_str());
        for (program_copy *copy : {&first, &second}) {
            copy->start_game();
            copy->find_the_window();
            copy->reach_the_main_menu();
        }
    }

    ~two_programs()
    {
        first.stop_all();
        second.stop_all();
    }
};

} // namespace program_test
