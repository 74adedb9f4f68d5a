// The shell's dialogs opened for real from the sample data: the program's tables and
// the dialog toolkit registered, the modules set up without a map as behind the menus,
// and synthetic input actions. A modal dialog runs main-loop passes; each pass takes the
// next step of a script (clicks, keys, typing, checks), and a dialog left waiting with
// no step is cancelled with Escape, so that no test can hang.
#pragma once

#include "film_fixture.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "graphics/screen.h"
#include "input/action_queue.h"
#include "input/keyboard_configurations.h"
#include "interface/game_item_types.h"
#include "program/film_choosers.h"
#include "program/game_preference_dialogs.h"
#include "program/level_chooser.h"
#include "program/program_dialog_hooks.h"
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

// Game key codes the dialogs read.
enum : int16 {
    key_escape = 0,
    key_backspace = 29,
    key_return = 56,
};

inline input_action blank_action()
{
    input_action action{};
    action.character = int16(NONE);
    action.key_code = int16(NONE);
    return action;
}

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

class menu_folder : public film_folder {
protected:
    void SetUp() override
    {
        film_folder::SetUp();
        register_vask_tables();
        start_modules_of_program_tables();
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
        get_program_dialog_hooks() = program_dialog_hooks{};
        get_dialog_manager_hooks() = dialog_manager_hooks{};
        get_frame_drawing_hooks() = frame_drawing_hooks{};
        dispose_keyboard_configurations();
        dispose_preferences(&game_preferences_record);
        EXPECT_TRUE(script.steps.empty()) << "steps left unused";
        film_folder::TearDown();
    }

    // ---- The script.

    void then(std::function<void()> step) { script.steps.push_back(std::move(step)); }

    // ---- Input to the frontmost dialog.

    static int32 send(input_action action) { return dialogs_handle_event(&action); }

    static void idle_events(int n)
    {
        for (int i = 0; i < n; ++i)
            send(blank_action());
    }

    static point2d item_center(dialog *d, int16 id)
    {
        screen_rectangle interface_rect, r;
        get_interface_rectangle(&interface_rect);
        get_dialog_item_rect(d, id, &r);
        return point2d{int16(interface_rect.left + d->rect.left + (r.left + r.right) / 2),
                       int16(interface_rect.top + d->rect.top + (r.top + r.bottom) / 2)};
    }

    // A click on an item and the events that let its hit come through.
    static void click(dialog *d, int16 id)
    {
        const point2d p = item_center(d, id);
        input_action press = blank_action();
        press.pointer_x = p.x;
        press.pointer_y = p.y;
        set_input_action_bit(&press, _function_primary_button);
        set_input_action_bit(&press, _function_primary_button_pressed);
        send(press);
        input_action release = blank_action();
        release.pointer_x = p.x;
        release.pointer_y = p.y;
        send(release);
        idle_events(12);
    }

    static void click_front(int16 id) { click(get_frontmost_dialog(), id); }

    static void key(int16 key_code, int16 character = int16(NONE), std::initializer_list<int16> bits = {})
    {
        input_action action = blank_action();
        action.key_code = key_code;
        action.character = character;
        for (int16 bit : bits)
            set_input_action_bit(&action, bit);
        send(action);
        idle_events(12);
    }

    // Replaces an edit field's text as the player would: select all, type.
    static void type_into(int16 id, const std::string &text)
    {
        dialog *d = get_frontmost_dialog();
        set_dialog_focus_item(d, id);
        set_edit_control_selection(d, id, 0, 32767);
        for (char c : text) {
            input_action action = blank_action();
            action.character = int16(uint8(c));
            action.key_code = 0x7FFF;   // no game key the dialogs react to
            send(action);
        }
        if (text.empty())
            key(key_backspace, 8);
        idle_events(2);
    }

    // ---- What a dialog shows.

    static std::string static_text_of(dialog *d, int16 id)
    {
        char text[256] = "";
        get_static_text(d, id, text, sizeof text);
        return text;
    }

    static std::string edit_text_of(dialog *d, int16 id)
    {
        char text[256] = "";
        get_edit_control_text(d, id, text, sizeof text);
        return text;
    }

    static bool enabled(dialog *d, int16 id) { return dialog_item_enabled(d, id) != 0; }
    static bool visible(dialog *d, int16 id) { return dialog_item_visible(d, id) != 0; }

    // The rows of a string list: their texts in list order.
    static std::vector<std::string> rows_of(dialog *d, int16 id)
    {
        std::vector<std::string> rows;
        const int16 count = count_list_rows(d, id);
        for (int16 row = 0; row < count; ++row) {
            string_list_row data{};
            int16 size = int16(sizeof data);
            get_list_row_data(d, id, row, &data, &size);
            rows.push_back(data.text);
        }
        return rows;
    }

    // Clicks the row with that text, as the player would.
    static void select_row(dialog *d, int16 id, const std::string &text)
    {
        const std::vector<std::string> rows = rows_of(d, id);
        for (size_t row = 0; row < rows.size(); ++row)
            if (rows[row] == text) {
                list_model *model = get_list_control_model(d, id);
                scroll_list_to_row(int16(row), model);
                const list_row &r = model->rows[row];
                screen_rectangle interface_rect;
                get_interface_rectangle(&interface_rect);
                input_action press = blank_action();
                const int16 x = int16(model->rect.left + model->horizontal_margin + 4);
                const int16 y = int16(model->rect.top + model->vertical_margin + r.top - list_scroll_position(model) +
                                      r.height / 2);
                press.pointer_x = int16(interface_rect.left + d->rect.left + x);
                press.pointer_y = int16(interface_rect.top + d->rect.top + y);
                set_input_action_bit(&press, _function_primary_button);
                set_input_action_bit(&press, _function_primary_button_pressed);
                send(press);
                input_action release = press;
                clear_input_action_bit(&release, _function_primary_button);
                clear_input_action_bit(&release, _function_primary_button_pressed);
                send(release);
                idle_events(12);
                return;
            }
        ADD_FAILURE() << "no row " << text;
    }
};

} // namespace menu_test
