// The key help (F8) against what the keys do: on the first level from New Game's
// parameters, with the player's army selected, every binding the default key set lists
// in the help is pressed in turn (its function set in an input action, as the input
// timer sets it, through the input layer's edge detection, then the game view). The
// name the help shows for it ('inan') must be the name of what it did.
#include "film_fixture.h"

#include "graphics/screen.h"
#include "input/action_queue.h"
#include "input/keyboard_configurations.h"
#include "interface/game_view_input.h"
#include "interface/selection.h"
#include "program/level_chooser.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/render_canvas.h"
#include "render/render_scene.h"
#include "simulation/commands.h"
#include "simulation/objects.h"
#include "tag_files/string_definitions.h"

#include <functional>
#include <map>
#include <string>

using namespace film_test;

namespace {

struct key_help : program_tables_folder {
    void SetUp() override
    {
        program_tables_folder::SetUp();
        // The game view's selection, as the program's start-up makes it (once).
        initialize_selection();
    }

    void TearDown() override
    {
        dispose_current_map();
        reset_action_edges();
        program_tables_folder::TearDown();
    }
};

// The commands the last key queued.
std::vector<decoded_command> queued_commands()
{
    std::vector<decoded_command> sent;
    while (const void *c = dequeue_outgoing_command()) {
        decoded_command d{};
        if (decode_command(c, &d))
            sent.push_back(d);
    }
    return sent;
}

bool sent_general_order(int16 subtype)
{
    const std::vector<decoded_command> sent = queued_commands();
    return sent.size() == 1 && sent[0].type == _general_order_command && sent[0].subtype == subtype;
}

bool sent_rotation(int16 turn)
{
    const std::vector<decoded_command> sent = queued_commands();
    return sent.size() == 1 && sent[0].type == _rotation_command && int16(sent[0].facing) == turn;
}

std::vector<int16> own_units()
{
    std::vector<int16> units;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->team == 0 && !(m->flags & _monster_out_of_play))
            units.push_back(i);
    return units;
}

void select_army()
{
    clear_selection();
    for (int16 m : own_units())
        change_group_member(&get_selection_globals()->selection, m, _group_add);
}

// A view of the camera drawn, as the frame drawing does: the selection of what the view
// shows picks from the last view.
void draw_a_view()
{
    static render_canvas canvas(640, 384, _pixel_format_8888);
    view_data view = {};
    view.destination = &canvas.bitmap;
    build_view_from_observer(&view, 0);
    view.flags |= _view_no_hooks;
    render_view(&view);
}

// One press of the binding's function, as the input timer makes it: the function set
// in the action and its edges found, then the game view's share of it.
void press(int16 function)
{
    input_action a{};
    a.time = get_game_data()->real_time_counter.load();
    a.pointer_x = 320;
    a.pointer_y = 240;
    a.character = a.key_code = NONE;
    set_input_action_bit(&a, function);
    detect_action_edges(&a);
    // The camera's axes take their strength from the pointer's step (no edge scrolling).
    set_observer_shake_parameters(1, 1, 1, 1, 1);
    handle_game_view_input(&a);
}

} // namespace

TEST_F(key_help, EveryKeyTheHelpListsDoesWhatTheHelpNamesIt)
{
    // The views are drawn at 32 bits: the map's shading tables are built for it.
    get_screen_state()->depth = 32;
    get_screen_state()->pixel_format = _pixel_format_8888;
    new_game_parameters parameters = {};
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
    parameters.random_seed = 0x4E57;
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    ASSERT_GE(own_units().size(), 4u);

    const int16 names = load_string_list(four_cc("inan"));
    const int16 key_names = load_string_list(four_cc("inkn"));
    ASSERT_NE(names, NONE);
    ASSERT_NE(key_names, NONE);

    const observer_camera &camera = *get_observer_camera();
    const auto velocity = [&](int32 observer_camera::*axis) { return camera.*axis; };
    // What each function the help may name does, by the name it must have. Functions of
    // the network game (chat, giving units away) do nothing on this level: their names
    // are checked. The first level's casters have special abilities: the key arms one.
    using probe = std::function<bool()>;
    const auto mode_is = [](int16 mode) { return [=] { return get_selection_command_mode() == mode; }; };
    const auto nothing = [] { return queued_commands().empty() && get_selection_command_mode() == _mode_none; };
    const struct {
        const char *name;
        probe did;
    } expected[] = {
        /* 0 */ {"Orbit Left", [&] { return velocity(&observer_camera::orbit_velocity) < 0; }},
        /* 1 */ {"Orbit Right", [&] { return velocity(&observer_camera::orbit_velocity) > 0; }},
        /* 2 */ {"Scroll Forward", [&] { return velocity(&observer_camera::forward_velocity) > 0; }},
        /* 3 */ {"Scroll Back", [&] { return velocity(&observer_camera::forward_velocity) < 0; }},
        /* 4 */ {"Rotate Left", [&] { return velocity(&observer_camera::turn_velocity) > 0; }},
        /* 5 */ {"Rotate Right", [&] { return velocity(&observer_camera::turn_velocity) < 0; }},
        /* 6 */ {"Scroll Left", [&] { return velocity(&observer_camera::sideways_velocity) > 0; }},
        /* 7 */ {"Scroll Right", [&] { return velocity(&observer_camera::sideways_velocity) < 0; }},
        /* 8 */ {"Zoom In", [&] { return velocity(&observer_camera::zoom_velocity) > 0; }},
        /* 9 */ {"Zoom Out", [&] { return velocity(&observer_camera::zoom_velocity) < 0; }},
        /* 10 */ {"Deselect All", [] { return get_selection()->count == 0; }},
        /* 11 */ {"Next Group", [] { return get_selection()->count == 2; }},
        /* 12 */ {"Stop", [] { return sent_general_order(0); }},
        /* 13 */ {"Select All", [] { return get_selection()->count >= 4; }},
        /* 14 */ {"Forget Group", [] { return get_selection_globals()->numbered_groups[3].count == 0; }},
        /* 15 */ {"Groups (hold)", mode_is(_mode_numbered_groups)},
        /* 16 */ {"Center Camera", [&] { return camera.x != 0 && std::abs(camera.y - 20 * 512) < 16 * 512; }},
        /* 17 */ {"Scatter", [] { return sent_general_order(1); }},
        /* 18 */ {"Retreat", [] { return sent_general_order(2); }},
        /* 19 */ {"Attack (hold)", mode_is(_mode_attack)},
        /* 20 */ {"Special", mode_is(_mode_special_ability)},
        /* 21 */ {"Rename", mode_is(_mode_rename)},
        /* 22 */ {"Chat", nothing},
        /* 23 */ {"Give Units", nothing},
        /* 24 */ {"Hold Ground", [] { return sent_general_order(4); }},
    };
    const std::map<int16, std::pair<const char *, probe>> later = {
        {50, {"Taunt", [] { return sent_general_order(5); }}},
        {51, {"Wheel Right", [] { return sent_rotation(-4096); }}},
        {52, {"Wheel Left", [] { return sent_rotation(4096); }}},
    };

    input_definition set;
    mouse_controls controls;
    default_input_set(&set, &controls, 0);
    int listed = 0;
    std::map<std::string, std::string> help;
    for (const key_definition &k : set.keys) {
        if (!k.device || !(k.flags & _key_definition_in_help))
            continue;
        ++listed;
        const char *name = get_string_from_list(names, k.function);
        const char *key = get_string_from_list(key_names, int16(k.code));
        ASSERT_NE(name, nullptr) << k.function;
        ASSERT_NE(key, nullptr) << k.code;
        help[key] = name;
        SCOPED_TRACE(std::string(key) + " (function " + std::to_string(k.function) + ")");
        const char *wanted = nullptr;
        probe did;
        if (k.function >= 0 && k.function < int16(std::size(expected))) {
            wanted = expected[k.function].name;
            did = expected[k.function].did;
        } else if (const auto found = later.find(k.function); found != later.end()) {
            wanted = found->second.first;
            did = found->second.second;
        }
        ASSERT_NE(wanted, nullptr) << "the help lists a function no key table names: " << name;
        EXPECT_STREQ(name, wanted);

        // The state each press starts from: the army selected, no command mode, nothing
        // queued, the camera at rest over the army; for the groups, the first two units
        // stored as the first group to cycle to, or as group 3 with the selection that
        // group for the forgetting; for the
        // centring, the selection one unit far north of the army.
        reset_action_edges();
        set_selection_command_mode(_mode_none);
        queued_commands();
        observer_camera *c = get_observer_camera();
        c->forward_velocity = c->sideways_velocity = c->turn_velocity = c->orbit_velocity = c->zoom_velocity = 0;
        const std::vector<int16> army = own_units();
        if (k.function == 11 || k.function == 14) {
            clear_selection();
            for (int16 i = 0; i < 2; ++i)
                change_group_member(&get_selection_globals()->selection, army[size_t(i)], _group_add);
            // Cycling from a selection that is no group goes to the first group.
            store_numbered_group(k.function == 11 ? 0 : 3);
            if (k.function == 11)
                clear_selection();
        } else if (k.function == 13) {
            clear_selection();
            draw_a_view();
        } else if (k.function == 16) {
            select_army();
            object_data *body = get_object_data(get_monster_data(army[0])->body);
            const world_point3d was = body->position;
            body->position.y = 20 * 512;
            clear_selection();
            change_group_member(&get_selection_globals()->selection, army[0], _group_add);
            press(k.function);
            EXPECT_TRUE(did()) << name;
            body->position = was;
            continue;
        } else {
            select_army();
        }
        press(k.function);
        EXPECT_TRUE(did()) << name;
    }
    // The default set lists 28 bindings; the two the players asked about say what
    // they do.
    EXPECT_EQ(listed, 28);
    EXPECT_EQ(help["N"], "Rename");
    EXPECT_EQ(help["\\"], "Give Units");
    EXPECT_EQ(help["Return"], "Select All");
}
