// The shell's dialogs opened for real from the sample data: the program's tables and
// the dialog toolkit registered, the modules set up without a map as behind the menus,
// and synthetic input actions. A modal dialog runs main-loop passes; each pass takes the
// next step of a script (clicks, keys, typing, checks), and a dialog left waiting with
// no step is cancelled with Escape, so that no test can hang.
#pragma once

#include "dialog_input.h"
#include "film_fixture.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "input/keyboard_configurations.h"
#include "interface/game_item_types.h"
#include "networking/netmodule/net_modules.h"
#include "program/film_choosers.h"
#include "program/game_preference_dialogs.h"
#include "program/level_chooser.h"
#include "program/program_tables.h"
#include "program/frame_drawing.h"
#include "shell/game_preferences.h"
#include "program/main_loop.h"
#include "program/main_menu.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace menu_test {

using namespace vask;
using namespace film_test;
using namespace dialog_input;

struct script_state {
    std::deque<std::function<void()>> steps;
    int32 passes_without_step = 0;
    int32 escapes = 0;   // dialogs cancelled because the script had nothing left for them
};
inline script_state script;

// Each main-loop pass, after the frame: the next step of the script.
inline void run_script_step(int16)
{
    if (!script.steps.empty()) {
        script.passes_without_step = 0;
        std::function<void()> step = std::move(script.steps.front());
        script.steps.pop_front();
        step();
        return;
    }
    if (++script.passes_without_step > 3 && get_modal_dialog()) {
        ++script.escapes;
        input_action escape = blank_action();
        escape.key_code = key_escape;
        dialogs_handle_event(&escape);
        for (int i = 0; i < 12; ++i) {
            input_action idle = blank_action();
            dialogs_handle_event(&idle);
        }
    }
}

// Real dialogs in a test that does not sit behind the menus (a film or a saved game):
// the game's item types registered, and each pass of a modal dialog takes only the
// script's next step, so that no main-loop pass runs and the world stands still while
// the dialog waits. The modules the dialogs draw with are the caller's to start.
inline void answer_dialogs_by_script()
{
    clear_dialog_item_types();
    register_game_dialog_item_types();
    script = {};
    get_dialog_hooks().run_main_loop_pass = [] { run_script_step(0); };
}

inline void stop_answering_dialogs()
{
    get_dialog_hooks().run_main_loop_pass = main_loop_step;
    script = {};
}

// The save-name dialog's answer as a player gives it: the name typed into its field,
// then the button clicked (what was scripted before is dropped).
inline void answer_save_name_dialog(int16 hit, const std::string &name)
{
    script.steps.clear();
    script.steps.push_back([hit, name] {
        type_into(_save_name_text, name);
        click_front(hit);
    });
}

class menu_folder : public film_folder {
protected:
    void SetUp() override
    {
        film_folder::SetUp();
        register_vask_tables();
        start_modules_of_program_tables();
        // As the program's start-up: the network game's availability asks the modules.
        start_network_modules();
        clear_dialog_item_types();
        register_game_dialog_item_types();
        get_dialog_hooks().run_main_loop_pass = [] {
            main_loop_step();
            run_script_step(0);
        };
        initialize_action_queue();
        initialize_keyboard_configurations();
        initialize_game_preferences();
        script = {};
        ASSERT_TRUE(initialize_vask_for_new_map(nullptr));
        get_game_data()->game_state = _state_main_menu;
        request_game_state(_state_none);
        set_film_chooser_pending(false);
        clear_pending_error();
    }

    void TearDown() override
    {
        close_main_menu();
        close_background_dialog();
        while (dialog *d = get_frontmost_dialog())
            dispose_dialog(d);
        dispose_current_map();
        get_dialog_hooks().run_main_loop_pass = main_loop_step;
        dispose_keyboard_configurations();
        dispose_preferences(&game_preferences_record);
        EXPECT_TRUE(script.steps.empty()) << "steps left unused";
        film_folder::TearDown();
    }

    // ---- The script.

    void then(std::function<void()> step) { script.steps.push_back(std::move(step)); }
};

} // namespace menu_test
