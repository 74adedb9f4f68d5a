// The tutorial played through headless, as a newcomer reads it: each page names the
// keys it waits for, and those keys of the default key set are pressed through the
// program's own input dispatch; the box and the orders are given as the game view
// gives them. Each step's objective is ticked off (listed as done) once it is done and
// not before; the lesson's last line is listed only at its end; the hints tab has
// hints; the level ends in victory once the targets are down. The tips and hints name
// the default keys of the camera, the speed keys and the pause; every single-player
// level has hints.
#include "film_fixture.h"

#include "cseries/string_utilities.h"
#include "input/action_queue.h"
#include "input/keyboard_configurations.h"
#include "interface/game_dialogs.h"
#include "interface/game_view_orders.h"
#include "interface/selection.h"
#include "interface/screen_text.h"
#include "program/frame_drawing.h"
#include "program/level_chooser.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "world/mesh.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace film_test;

namespace {

struct tutorial_playthrough : program_tables_folder {
    int16 saved_state = 0;

    void SetUp() override
    {
        program_tables_folder::SetUp();
        // The game view's selection and the text pages, as the program's start-up makes them.
        initialize_selection();
        initialize_screen_text();
        saved_state = get_game_data()->game_state;
    }

    void TearDown() override
    {
        dispose_current_map();
        reset_action_edges();
        get_game_data()->game_state = saved_state;
        program_tables_folder::TearDown();
    }
};

input_definition default_keys()
{
    input_definition set;
    mouse_controls controls;
    default_input_set(&set, &controls, 0);
    return set;
}

// The name the game gives the default set's key for a function ("" when no key has it).
std::string key_name_for(int16 function)
{
    const int16 names = load_string_list(four_cc("inkn"));
    for (const key_definition &k : default_keys().keys)
        if (k.device == _input_device_keyboard && k.function == function) {
            const char *name = get_string_from_list(names, int16(k.code));
            return name ? name : "";
        }
    return "";
}

int16 key_code_named(const std::string &name)
{
    const int16 names = load_string_list(four_cc("inkn"));
    for (int16 code = 0; code < number_of_game_key_codes; ++code)
        if (const char *n = get_string_from_list(names, code); n && name == n)
            return code;
    return NONE;
}

// Whether the text names the key as a word of its own ("W", not the W of "Well").
bool names_key(const std::string &text, const std::string &key)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const bool starts = at == 0 || !std::isalnum(uint8_t(text[at - 1]));
        const bool ends = at + key.size() == text.size() || !std::isalnum(uint8_t(text[at + key.size()]));
        if (starts && ends)
            return true;
    }
    return false;
}

// One press of a key of the default set: its functions set as the input layer sets
// them, and the typed key, through the program's dispatch of input actions.
void press_key(int16 code)
{
    input_action a{};
    a.time = get_game_data()->real_time_counter.load();
    a.pointer_x = 320;
    a.pointer_y = 240;
    a.character = NONE;
    a.key_code = code;
    for (const key_definition &k : default_keys().keys)
        if (k.device == _input_device_keyboard && k.code == code)
            set_input_action_bit(&a, k.function);
    detect_action_edges(&a);
    dispatch_input_action(&a);
    // The key let go.
    input_action up{};
    up.time = a.time;
    up.character = up.key_code = NONE;
    detect_action_edges(&up);
    dispatch_input_action(&up);
}

void select_squad()
{
    clear_selection();
    for (int16 m : team_units(0, true))
        change_group_member(&get_selection_globals()->selection, m, _group_add);
}

// The page's string and the objectives listed: {string, done} in order.
std::string page_text() { return current_text_page() ? current_text_page() : ""; }

std::vector<std::pair<int16, bool>> objectives()
{
    level_objective rows[64];
    const int16 n = get_level_objectives(rows, 64);
    std::vector<std::pair<int16, bool>> listed;
    for (int16 i = 0; i < n; ++i)
        listed.emplace_back(rows[i].string, rows[i].done);
    return listed;
}

// The objectives listed on page p: strings 1 to p + 1, all done but the last.
std::vector<std::pair<int16, bool>> expected_on_page(int16 p)
{
    std::vector<std::pair<int16, bool>> rows;
    for (int16 s = 1; s <= p + 1; ++s)
        rows.emplace_back(s, s <= p);
    return rows;
}

void run(int32 ticks)
{
    game_data_record &g = *get_game_data();
    for (int32 t = 0; t < ticks && !(g.flags & _game_over); ++t)
        update_world(1);
}

} // namespace

TEST_F(tutorial_playthrough, TheDefaultKeysTheLessonNamesTakeItToItsEnd)
{
    new_game_parameters parameters = {};
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, tutorial_level));
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    get_game_data()->game_state = _state_game_in_progress;
    game_data_record &g = *get_game_data();
    const mesh_header *header = get_mesh_header();
    ASSERT_NE(header->hint_list_index, NONE) << "the hints tab is empty";
    EXPECT_GE(string_list_count(header->hint_list_index), 3);
    const int16 pages = header->text_list_index;
    const int16 last_string = int16(string_list_count(pages) - 1);

    // At the start only the welcome is listed: nothing after it, least of all the end.
    EXPECT_EQ(objectives(), expected_on_page(0));
    run(90);
    ASSERT_EQ(current_text_page_index(), 1);

    // The camera's steps: each page names the default keys of its functions; the
    // page waits (its objective not done) until one of them is pressed.
    const struct {
        int16 page;
        int16 functions[2];
    } key_steps[] = {{1, {2, 3}}, {2, {8, 9}}};
    for (const auto &step : key_steps) {
        SCOPED_TRACE(page_text());
        ASSERT_EQ(current_text_page_index(), step.page);
        std::string first_key;
        for (int16 function : step.functions) {
            const std::string key = key_name_for(function);
            ASSERT_FALSE(key.empty()) << function;
            EXPECT_TRUE(names_key(page_text(), key)) << "the page does not name " << key;
            if (first_key.empty())
                first_key = key;
        }
        // Time alone and another key do not do it.
        press_key(key_code_named(key_name_for(step.page == 1 ? 8 : 2)));
        run(120);
        EXPECT_EQ(current_text_page_index(), step.page);
        EXPECT_EQ(objectives(), expected_on_page(step.page));
        press_key(key_code_named(first_key));
        run(60);
        EXPECT_EQ(current_text_page_index(), step.page + 1);
        EXPECT_EQ(objectives(), expected_on_page(int16(step.page + 1)));
    }

    // The march: the squad boxed and sent across the ground (an attack is held back).
    ASSERT_EQ(current_text_page_index(), 3);
    const std::vector<int16> squad = team_units(0, true), targets = team_units(1, true);
    ASSERT_EQ(squad.size(), 6u);
    ASSERT_EQ(targets.size(), 3u);
    select_squad();
    attack_monster(int16(squad.size()), squad.data(), targets[0], 0, false);
    run(60);
    EXPECT_EQ(current_text_page_index(), 3);
    EXPECT_TRUE(team_units(1, true).size() == 3u);
    world_point2d goal = body_position(squad[0]);
    goal.x += 6 * 512;
    select_squad();
    send_movement_order(&goal, false, 0, false);
    run(60);
    ASSERT_EQ(current_text_page_index(), 4);
    EXPECT_EQ(objectives(), expected_on_page(4));

    // The attack: a target clicked, then again whenever the squad stands idle, until
    // all three are down. The page, and the list, end only then.
    int32 last_order = -1000;
    const int32 limit = g.game_time + 30 * 180;
    while (!(g.flags & _game_over) && g.game_time < limit) {
        const std::vector<int16> left = team_units(1, true);
        if (!left.empty() && g.game_time - last_order >= 90) {
            select_squad();
            const std::vector<int16> ours = team_units(0, true);
            attack_monster(int16(ours.size()), ours.data(), left.front(), 0, false);
            last_order = g.game_time;
        }
        if (!left.empty()) {
            EXPECT_EQ(current_text_page_index(), 4) << left.size() << " targets stand";
            EXPECT_LT(int16(objectives().size()), last_string) << "the last line is listed early";
        }
        update_world(1);
        if (current_text_page_index() == 5) {
            EXPECT_EQ(objectives(), expected_on_page(5));
            EXPECT_EQ(objectives().back().first, last_string);
        }
    }
    EXPECT_TRUE(team_units(1, true).empty());
    EXPECT_EQ(current_text_page_index(), 5);
    ASSERT_TRUE(g.flags & _game_over) << "the lesson did not end";
    EXPECT_EQ(g.winning_team, 0);
}

// The tips and the tutorial's hints name the default set's keys of what a newcomer
// needs: the camera, the selection, the speed keys and the pause.
TEST_F(tutorial_playthrough, TheTipsAndHintsNameTheDefaultKeys)
{
    new_game_parameters parameters = {};
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, tutorial_level));
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    std::vector<std::string> texts;
    const int16 tips = load_string_list(four_cc("ingt"));
    for (int16 i = 2; i < string_list_count(tips); ++i)
        texts.push_back(get_string_from_list(tips, i));
    const int16 hints = get_mesh_header()->hint_list_index;
    ASSERT_NE(hints, NONE);
    for (int16 i = 0; i < string_list_count(hints); ++i)
        texts.push_back(get_string_from_list(hints, i));
    const auto named = [&](const std::string &key) {
        for (const std::string &t : texts)
            if (names_key(t, key))
                return true;
        return false;
    };
    // The default set's keys by function: the camera's five pairs, select all and
    // the camera brought over the selection.
    for (int16 function : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16}) {
        const std::string key = key_name_for(function);
        ASSERT_FALSE(key.empty()) << function;
        EXPECT_TRUE(named(key)) << "no tip names " << key << " (function " << function << ")";
    }
    // The keys every game knows: slower, faster, the menu that pauses, the key help.
    for (int16 code : {_key_f1, _key_f2, _key_escape, _key_f8}) {
        const int16 names = load_string_list(four_cc("inkn"));
        const std::string key = get_string_from_list(names, code);
        EXPECT_TRUE(named(key)) << "no tip names " << key;
    }
}

// The hints tab of every single-player level has hints to show.
TEST_F(tutorial_playthrough, EverySinglePlayerLevelHasHints)
{
    for (const tag level : {tutorial_level, four_cc("01lv"), four_cc("02lv"), four_cc("bm4h")}) {
        SCOPED_TRACE(tag_to_string(level));
        new_game_parameters parameters = {};
        ASSERT_TRUE(new_game_parameters_for_level(&parameters, level));
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        const int16 hints = get_mesh_header()->hint_list_index;
        ASSERT_NE(hints, NONE) << "the hints tab is empty";
        EXPECT_GE(string_list_count(hints), 3);
        for (int16 i = 0; i < string_list_count(hints); ++i)
            EXPECT_GT(std::strlen(get_string_from_list(hints, i)), 10u);
        dispose_current_map();
    }
}
