// The tutorial played through headless, as a newcomer reads it, in each standard key
// set: each page names the keys of that set it waits for (and no other set's), and
// those keys are pressed through the program's own input dispatch; the box and the
// orders are given as the game view gives them. Each step's objective is ticked off
// (listed as done) once it is done and not before; the lesson's last line is listed
// only at its end; the hints tab has hints; the level ends in victory once the targets
// are down, which stand still and never strike back. The tips and hints name the keys
// of the camera of the set in use, the speed keys and the pause, and every key they
// name by its name; an attack is told as a right-click; every single-player level has
// hints.
#include "film_fixture.h"

#include "cseries/string_utilities.h"
#include "input/action_queue.h"
#include "input/keyboard_configurations.h"
#include "interface/game_controls.h"
#include "interface/game_dialogs.h"
#include "interface/game_view_orders.h"
#include "interface/selection.h"
#include "interface/screen_text.h"
#include "program/frame_drawing.h"
#include "program/level_chooser.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "world/mesh.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace film_test;

namespace {

struct tutorial_playthrough : program_tables_folder {
    int16 saved_state = 0;
    input_definition saved_keys = {};
    mouse_controls saved_mouse = {};

    void SetUp() override
    {
        program_tables_folder::SetUp();
        // The game view's selection, the text pages and the active key set, as the
        // program's start-up makes them.
        initialize_selection();
        initialize_screen_text();
        initialize_keyboard_configurations();
        saved_keys = *get_input_definition();
        saved_mouse = *get_mouse_controls();
        saved_state = get_game_data()->game_state;
    }

    void TearDown() override
    {
        dispose_current_map();
        reset_action_edges();
        get_game_data()->game_state = saved_state;
        apply_input_set(&saved_keys, &saved_mouse, int16(saved_keys.index));
        dispose_keyboard_configurations();
        program_tables_folder::TearDown();
    }
};

// The standard key sets a player chooses from: Right Handed (0) and Left Handed (1).
constexpr int16 standard_key_sets[] = {0, 1};

input_definition standard_keys(int16 n)
{
    input_definition set;
    mouse_controls controls;
    default_input_set(&set, &controls, n);
    return set;
}

// Makes the standard set n the active one, as the preferences do.
void use_key_set(int16 n)
{
    input_definition set;
    mouse_controls controls;
    default_input_set(&set, &controls, n);
    apply_input_set(&set, &controls, n);
}

// The name the game gives the key of set n for a function ("" when no key has it).
std::string key_name_for(int16 function, int16 n)
{
    const int16 names = load_string_list(four_cc("inkn"));
    for (const key_definition &k : standard_keys(n).keys)
        if (k.device == _input_device_keyboard && k.function == function) {
            const char *name = get_string_from_list(names, int16(k.code));
            return name ? name : "";
        }
    return "";
}

// A text of the data as the game shows it, with the active set's keys put in.
std::string as_shown(const char *text)
{
    char shown[1024];
    return put_key_names_in_text(text, shown, sizeof shown);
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

// One press of a key of the active set: its functions set as the input layer sets
// them, and the typed key, through the program's dispatch of input actions.
void press_key(int16 code)
{
    input_action a{};
    a.time = get_game_data()->real_time_counter.load();
    a.pointer_x = 320;
    a.pointer_y = 240;
    a.character = NONE;
    a.key_code = code;
    for (const key_definition &k : get_input_definition()->keys)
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

// The lesson from its start to its end with the active set n: its pages name that
// set's keys, which take it on.
void play_the_lesson(int16 n)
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
    // Where the straw targets stand as the lesson begins: they never leave it.
    std::vector<world_point2d> spots;
    for (int16 t : team_units(1, true))
        spots.push_back(body_position(t));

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
        EXPECT_EQ(page_text().find('{'), std::string::npos) << "a key left unnamed";
        std::string first_key;
        for (int16 function : step.functions) {
            const std::string key = key_name_for(function, n);
            ASSERT_FALSE(key.empty()) << function;
            EXPECT_TRUE(names_key(page_text(), key)) << "the page does not name " << key;
            // Nor does it name another set's key that does nothing in this one.
            for (int16 other : standard_key_sets) {
                if (const std::string theirs = key_name_for(function, other); theirs != key) {
                    EXPECT_FALSE(names_key(page_text(), theirs)) << "the page names " << theirs << " of set " << other;
                }
            }
            if (first_key.empty())
                first_key = key;
        }
        // Time alone and another key do not do it.
        press_key(key_code_named(key_name_for(step.page == 1 ? 8 : 2, n)));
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
    ASSERT_EQ(spots.size(), targets.size());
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
    // all three are down. The page, and the list, end only then. The targets are straw,
    // as the page says: none takes a step and none strikes back.
    bool walked = false, struck = false;
    int32 last_order = -1000;
    const int32 limit = g.game_time + 30 * 180;
    while (!(g.flags & _game_over) && g.game_time < limit) {
        for (size_t i = 0; i < targets.size(); ++i) {
            const monster_data *t = get_monster_data(targets[i]);
            if (!t || (t->flags & _monster_out_of_play) || !get_object_data(t->body))
                continue;
            const world_point2d at = body_position(targets[i]);
            walked = walked || at.x != spots[i].x || at.y != spots[i].y;
            struck = struck || t->action == _action_aiming || t->action == _action_attacking;
        }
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
    EXPECT_FALSE(walked) << "a straw target walked";
    EXPECT_FALSE(struck) << "a straw target struck back";
    EXPECT_EQ(current_text_page_index(), 5);
    ASSERT_TRUE(g.flags & _game_over) << "the lesson did not end";
    EXPECT_EQ(g.winning_team, 0);
}

TEST_F(tutorial_playthrough, TheKeysTheLessonNamesTakeItToItsEndInEachKeySet)
{
    for (int16 n : standard_key_sets) {
        SCOPED_TRACE(testing::Message() << "key set " << n);
        use_key_set(n);
        play_the_lesson(n);
        dispose_current_map();
        reset_action_edges();
        if (HasFatalFailure())
            return;
    }
}

// The tips and the tutorial's hints, as shown with each standard key set, name that
// set's keys of what a newcomer needs: the camera, the selection, the speed keys and
// the pause. Every key they name as "the ... key" is named as the game names its keys
// (a key the game does not have, such as "the Windows key", is no help).
TEST_F(tutorial_playthrough, TheTipsAndHintsNameTheKeysOfTheSetInUse)
{
    new_game_parameters parameters = {};
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, tutorial_level));
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    std::vector<const char *> stored;
    const int16 tips = load_string_list(four_cc("ingt"));
    for (int16 i = 2; i < string_list_count(tips); ++i)
        stored.push_back(get_string_from_list(tips, i));
    const int16 hints = get_mesh_header()->hint_list_index;
    ASSERT_NE(hints, NONE);
    for (int16 i = 0; i < string_list_count(hints); ++i)
        stored.push_back(get_string_from_list(hints, i));
    const int16 names = load_string_list(four_cc("inkn"));
    for (int16 n : standard_key_sets) {
        SCOPED_TRACE(testing::Message() << "key set " << n);
        use_key_set(n);
        std::vector<std::string> texts;
        for (const char *text : stored)
            texts.push_back(as_shown(text));
        const auto named = [&](const std::string &key) {
            for (const std::string &t : texts)
                if (names_key(t, key))
                    return true;
            return false;
        };
        // The set's keys by function: the camera's five pairs, select all and the
        // camera brought over the selection.
        for (int16 function : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16}) {
            const std::string key = key_name_for(function, n);
            ASSERT_FALSE(key.empty()) << function;
            EXPECT_TRUE(named(key)) << "no tip names " << key << " (function " << function << ")";
        }
        // The keys every game knows: slower, faster, the menu that pauses, the key help.
        for (int16 code : {_key_f1, _key_f2, _key_escape, _key_f8}) {
            const std::string key = get_string_from_list(names, code);
            EXPECT_TRUE(named(key)) << "no tip names " << key;
        }
        // "the Meta key": what stands between "the " and " key" is a key's name.
        for (const std::string &t : texts) {
            EXPECT_EQ(t.find('{'), std::string::npos) << "a key left unnamed: " << t;
            for (size_t end = t.find(" key"); end != std::string::npos; end = t.find(" key", end + 1)) {
                if (end + 4 < t.size() && std::isalpha(uint8_t(t[end + 4])))
                    continue;   // "keys", "keyboard"
                const size_t the = t.rfind("the ", end);
                if (the == std::string::npos || t.find_first_of(".;:?!", the) < end)
                    continue;
                const std::string key = t.substr(the + 4, end - the - 4);
                // A name: a word or two, capitalised ("Meta", "Caps Lock").
                if (key.empty() || !std::isupper(uint8_t(key[0])) || key.find(" key") != std::string::npos ||
                    std::count(key.begin(), key.end(), ' ') > 1)
                    continue;
                bool known = false;
                for (int16 code = 0; code < number_of_game_key_codes && !known; ++code)
                    if (const char *name = get_string_from_list(names, code))
                        known = key == name;
                EXPECT_TRUE(known) << "\"the " << key << " key\" is no key of the game: " << t;
            }
        }
    }
}

// Every text that tells the player how to attack says right-click, as the game view
// takes an order: a plain click selects. The pages and hints of every single-player
// level and the tips: a sentence that speaks of the enemy or an attack clicks only
// with the right button.
TEST_F(tutorial_playthrough, AnAttackIsToldAsARightClick)
{
    std::vector<std::string> texts;
    const int16 tips = load_string_list(four_cc("ingt"));
    for (int16 i = 2; i < string_list_count(tips); ++i)
        texts.push_back(get_string_from_list(tips, i));
    for (const tag level : {tutorial_level, four_cc("01lv"), four_cc("02lv"), four_cc("bm4h")}) {
        SCOPED_TRACE(tag_to_string(level));
        new_game_parameters parameters = {};
        ASSERT_TRUE(new_game_parameters_for_level(&parameters, level));
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        for (const int16 list : {get_mesh_header()->text_list_index, get_mesh_header()->hint_list_index})
            for (int16 i = 0; list != NONE && i < string_list_count(list); ++i)
                texts.push_back(get_string_from_list(list, i));
        dispose_current_map();
    }
    ASSERT_GT(texts.size(), 20u);
    const auto lower = [](std::string t) {
        for (char &c : t)
            c = char(std::tolower(uint8_t(c)));
        return t;
    };
    for (const std::string &text : texts) {
        // Sentence by sentence (a colon ends one as well).
        const std::string all = lower(text);
        for (size_t start = 0; start < all.size();) {
            size_t end = all.find_first_of(".:;", start);
            end = end == std::string::npos ? all.size() : end + 1;
            const std::string sentence = all.substr(start, end - start);
            start = end;
            if (sentence.find("enem") == std::string::npos && sentence.find("attack") == std::string::npos &&
                sentence.find("target") == std::string::npos)
                continue;
            for (size_t at = sentence.find("click"); at != std::string::npos; at = sentence.find("click", at + 1))
                EXPECT_TRUE(at >= 6 && sentence.compare(at - 6, 6, "right-") == 0)
                    << "a click that is not a right-click: \"" << sentence << "\" in " << text;
        }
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
