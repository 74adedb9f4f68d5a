// The dialog tests' fixture: the sample data loaded (the interface fonts, the dialog
// art and the test dialog) over a scratch per-user folder where tests add their own
// 'bina' and 'ditl' tags; the standard control types registered; an off-screen
// 640 x 480 port; and synthetic input actions.
#pragma once

#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "cseries/string_utilities.h"
#include "cseries/world_math.h"
#include "graphics/screen.h"
#include "graphics/shapes_fixture.h"
#include "input/action_queue.h"
#include "interface/interface.h"
#include "sample_data/content/test_dialog.h"
#include "sample_data/encoders/bitmap_dialogs.h"
#include "program/program_tables.h"
#include "shell/world_clock.h"
#include "support/input_actions.h"

#include <functional>
#include <string>
#include <vector>

namespace dialog_test {

using namespace vask;
using namespace sample_data;

using test_support::blank_action;
using test_support::key_action;
using test_support::pointer_action;

// Game key codes the dialogs read.
enum : int16 {
    key_escape = 0,
    key_backspace = 29,
    key_tab = 30,
    key_letter = 45,
    key_return = 56,
    key_up = 72,
    key_down = 73,
    key_left = 74,
    key_right = 75,
    key_home = 77,
    key_page_up = 78,
    key_delete = 79,
    key_end = 80,
    key_page_down = 81,
    key_enter = 98,
};

class DialogTest : public shapes_test::ShapesTest {
protected:
    shapes_test::bitmap_pointer port;

    void SetUp() override
    {
        ShapesTest::SetUp();
        static bool started = false;
        if (!started) {
            initialize_interface();
            allocate_game_data();
            initialize_world_math();
            started = true;
        }
        get_game_data()->game_state = 1;
        get_game_data()->real_time_counter.store(100);
        clear_dialog_item_types();
        ASSERT_EQ(register_standard_dialog_item_types(), 1);
        get_dialog_hooks().interface_font.set(get_interface_font);
        // The modal loop's passes and the dispatch of actions, as the program registers them.
        register_upward_hooks();
        set_file_data_root(VASK_TEST_DATA_DIR);
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        new_map();
        ASSERT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
        clear_pending_error();
        port = shapes_test::make_bitmap(_pixel_format_1555, 640, 480);
        initialize_action_queue();
    }

    void TearDown() override
    {
        while (dialog *d = get_frontmost_dialog())
            dispose_dialog(d);
        dispose_interface_for_map();
        ShapesTest::TearDown();
    }

    // A dialog definition (and optionally its strings) as local tags of this code.
    void add_dialog(tag code, const built_dialog &definition, const std::vector<std::string> *strings = nullptr)
    {
        const std::string name = tag_to_string(code);
        add_tag(dialog_definition_group_tag, name.c_str(), dialog_tag_bytes(definition));
        if (strings)
            add_tag(four_cc("ditl"), name.c_str(), dialog_strings_bytes(*strings));
    }

    void add_raw_dialog(tag code, const std::vector<uint8> &bytes)
    {
        add_tag(dialog_definition_group_tag, tag_to_string(code), bytes);
    }

    // One item of a type in a dialog of its own at the interface's origin.
    dialog *open_single(tag type, screen_rectangle rect, const std::string &text = "", uint16 options = 0,
                        tag code = four_cc("sngl"))
    {
        built_dialog d;
        d.rect = {0, 0, 480, 640};
        d.items = {{type, 1, rect, text, options}};
        add_dialog(code, d);
        return new_dialog(code, nullptr, nullptr, int16(NONE), 0);
    }

    int32 send(input_action action) { return dialogs_handle_event(&action); }

    // The pointer position of a point of a dialog (input actions carry screen
    // coordinates; without a screen the interface is centred on the origin).
    point2d screen_point(dialog *d, int16 x, int16 y)
    {
        screen_rectangle interface_rect;
        get_interface_rectangle(&interface_rect);
        return point2d{int16(interface_rect.left + d->rect.left + x), int16(interface_rect.top + d->rect.top + y)};
    }

    // The pointer position of an item's centre.
    point2d item_center(dialog *d, int16 id)
    {
        screen_rectangle r;
        get_dialog_item_rect(d, id, &r);
        return screen_point(d, int16(r.left + rectangle_width(&r) / 2), int16(r.top + rectangle_height(&r) / 2));
    }

    void press_at(int16 x, int16 y) { send(pointer_action(x, y, {_function_primary_button, _function_primary_button_pressed})); }
    void hold_at(int16 x, int16 y) { send(pointer_action(x, y, {_function_primary_button})); }
    void release_at(int16 x, int16 y) { send(pointer_action(x, y, {})); }

    void click_item(dialog *d, int16 id)
    {
        const point2d p = item_center(d, id);
        press_at(p.x, p.y);
        release_at(p.x, p.y);
    }

    void idle_events(int n)
    {
        for (int i = 0; i < n; ++i)
            send(blank_action());
    }

    void draw() { draw_dialogs(port.get()); }

    uint32 pixel(int x, int y) { return shapes_test::pixel_at(port.get(), x, y); }

    // Whether any pixel of the port's rectangle differs from a value.
    bool area_differs(screen_rectangle r, uint32 value)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pixel(x, y) != value)
                    return true;
        return false;
    }
};

} // namespace dialog_test
