// The tutorial level, "The Training Field": a small meadow by a brook where the
// player's squad learns to move the camera, march and attack three straw targets of
// the other side, which stand still and never strike back. Its script waits for each
// of those in turn and turns the text pages on as the player does them; won, it says
// that the training is complete.
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/map_actions.h"

namespace sample_data {

using namespace vask;

namespace {

constexpr int32 cell = 512;
constexpr tag training_field_hints_tag = four_cc("00th");
constexpr int32 field_row = 32;

// What the input and command watches wait for: the camera's scroll and zoom keys,
// then the orders.
constexpr int32 scroll_keys = 52;
constexpr int32 zoom_keys = 55;
constexpr int32 movement_order = 105;
constexpr int32 attack_order = 106;

// One step after another: each page is posted, then its watch armed; a watch's hit
// posts the next page. A watch holds back every other key or order meanwhile, which
// its step's page says. The targets gone end the lesson.
const std::vector<script_action> &training_field_script()
{
    const auto page = [](const char *name, const char *next, int32 delay) {
        return script_action{name, four_cc("miss"), 0, _deactivate_on_trigger, delay,
                             {{four_cc("adva"), _parameter_flag, {}},
                              {four_cc("acos"), _parameter_action_identifier, {}, {next}}}};
    };
    const auto watch = [](const char *name, int32 kind, const char *next) {
        return script_action{name, four_cc("snif"), 0, _deactivate_on_execution, 0,
                             {{four_cc("case"), _parameter_integer, {kind}},
                              {four_cc("inde"), _parameter_integer, {600}},
                              {four_cc("acos"), _parameter_action_identifier, {}, {next}}}};
    };
    static const std::vector<script_action> script = {
        [&] {
            script_action welcome = page("welcome", "wait for a scroll", 60);
            welcome.flags = _map_action_initially_active;
            return welcome;
        }(),
        watch("wait for a scroll", scroll_keys, "ask for a zoom"),
        page("ask for a zoom", "wait for a zoom", 30),
        watch("wait for a zoom", zoom_keys, "ask for a move"),
        page("ask for a move", "wait for a move", 30),
        watch("wait for a move", movement_order, "ask for an attack"),
        page("ask for an attack", "wait for an attack", 30),
        watch("wait for an attack", attack_order, "watch the targets"),
        {"watch the targets", four_cc("tuni"), 0, _deactivate_on_successful_execution, 30,
         {{four_cc("team"), _parameter_integer, {1}},
          {four_cc("___<"), _parameter_integer, {1}},
          {four_cc("acos"), _parameter_action_identifier, {}, {"well done", "lesson over"}}}},
        {"well done", four_cc("miss"), 0, _deactivate_on_trigger, 0, {{four_cc("adva"), _parameter_flag, {}}}},
        {"lesson over", four_cc("endg"), 0, _deactivate_on_trigger, 150, {{four_cc("ligh"), _parameter_flag, {}}}},
    };
    return script;
}

} // namespace

bool write_the_training_field(context &context)
{
    landscape_recipe recipe;
    recipe.seed = 707;
    recipe.width = recipe.height = 2;
    recipe.base_height = 600;
    recipe.hill_amplitude = 500;
    recipe.hill_spacing = 12;
    recipe.river = {{44, 0}, {46, 20}, {43, 40}, {47, 63}};
    recipe.river_width = 1;
    recipe.ford = 2;
    landscape built = build_landscape(recipe, tutorial_level_tag, water_media_tag);
    built_mesh &mesh = built.mesh;
    mesh.header.flags = 0x3;   // started by its own menu row: the level chooser leaves it out
    mesh.header.text_list_tag = tutorial_level_tag;
    mesh.header.hint_list_tag = training_field_hints_tag;
    // The level won reaches the next: the tutorial opens the large battle, which then
    // is listed in the level chooser.
    static_assert(offsetof(mesh_header, unread_tags1) == 156);
    mesh.header.unread_tags1[0] = four_cc("bm4h");
    mesh.header.tint_color[0] = mesh.header.tint_color[1] = mesh.header.tint_color[2] = 65535;
    mesh.header.ambient_sound_tag = four_cc("wind");

    mesh.palette = {level_palette_entry(_marker_observer, tag(NONE), 0),
                    level_palette_entry(_marker_unit, soldier_unit_tag, 0),
                    level_palette_entry(_marker_unit, archer_unit_tag, 0),
                    level_palette_entry(_marker_unit, straw_target_unit_tag, 1)};
    // A marker names the n-th palette entry of its own type: the unit entries count
    // from 0 (the squad's soldiers, its archers, then the targets).
    constexpr int16 squad_soldiers = 0, squad_archers = 1, targets = 2;
    mesh.markers.push_back(level_marker(mesh, _marker_observer, 0, 14 * cell, field_row * cell, 0));
    // The squad: four soldiers in a line and two archers behind them.
    for (int32 i = 0; i < 4; ++i)
        mesh.markers.push_back(
            level_marker(mesh, _marker_unit, squad_soldiers, 22 * cell, (field_row + 2 * i - 3) * cell, 0));
    for (int32 i = 0; i < 2; ++i)
        mesh.markers.push_back(
            level_marker(mesh, _marker_unit, squad_archers, 19 * cell, (field_row + 4 * i - 2) * cell, 0));
    // The straw targets across the field, short of the brook: they stand where they
    // are put and never strike back.
    for (int32 i = 0; i < 3; ++i)
        mesh.markers.push_back(
            level_marker(mesh, _marker_unit, targets, 36 * cell, (field_row + 3 * i - 3) * cell, 32768));

    mesh.map_actions = map_action_block(training_field_script(), &mesh.map_action_count);
    if (mesh.map_actions.empty())
        return false;
    write_fuzz_seed(context, "map_action_block", map_action_fuzz_seed(mesh.map_actions, mesh.map_action_count),
                    "00tm");
    // Page n is string n + 1; the welcome turns to page 1 at once. Each page names the
    // keys its step waits for by their functions ("{key:2}", scroll forward): the game
    // puts in the keys of the player's own key set. The tips list the pages reached so
    // far: the last, the lesson's end, only once the targets are down.
    context.add_text_tag(four_cc("stli"), tutorial_level_tag,
                         {"Training Field",
                          "Learn to lead your squad before the campaign begins. Press ? to see the steps you have "
                          "done and the one you are on.",
                          "Press {key:2} to scroll the camera forward across the field and {key:3} to scroll it "
                          "back. Each step waits for its own keys: the others do nothing until it is done.",
                          "Press {key:8} to zoom in on your soldiers and {key:9} to zoom out again. Until you do, "
                          "the other keys wait: {key:2} and {key:3} scroll again once you have zoomed.",
                          "Drag a box round your soldiers with the left mouse button, then right-click the ground "
                          "to march them there.",
                          "The three straw targets across the field belong to the other side. They stand still and "
                          "do not fight back. Right-click one to attack it, and keep on until all three are down.",
                          "Well done: the field is yours. The campaign awaits."},
                         base_files, "00tm_Training_Field");
    // The hints tab: the other keys a newcomer needs first, the camera's by function as
    // the pages name them.
    context.add_text_tag(four_cc("stli"), training_field_hints_tag,
                         {"Lost your squad? Select it and press H to bring the camera back over it.",
                          "{key:0} and {key:1} swing the camera round the place it looks at, {key:4} and {key:5} "
                          "turn it, {key:6} and {key:7} slide it left and right.",
                          "Press Return to select every one of your units in view, and click a unit to select it "
                          "alone.",
                          "Esc pauses the game and opens its menu; in the campaign F1 slows the game down and F2 "
                          "speeds it up.",
                          "Hold F8 to see every key, and F10 to pick out your own units."},
                         base_files, "00th_Training_Field_Hints");
    // Won, the lesson says that the training is complete before the main menu comes back:
    // the notice's title, then its text.
    context.add_text_tag(four_cc("stli"), four_cc("00te"),
                         {"Training complete",
                          "Your squad can march and fight: you have finished the training. The Four Hundred now "
                          "waits for you in New Game's list of levels."},
                         base_files, "00te_Training_Complete");
    add_landscape(context, built, tutorial_level_tag, "00tm_Training_Field", four_cc("00to"));
    return true;
}

} // namespace sample_data
