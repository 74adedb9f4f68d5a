/*
 * Checks the order in which a map is set up and taken down. Most tests swap the set-up and
 * disposal hook tables for recorders that append their names to one shared list, then call
 * initialize_vask_for_new_map or dispose_current_map and compare the list with an expected
 * sequence. Switches at namespace scope make chosen steps fail, so that the list shows where the
 * set-up stopped. The last two tests call register_vask_tables after the fixture has put its
 * recorders in, and look at what a sample level loaded instead of at the list.
 */
#include "film_fixture.h"

#include "cseries/string_utilities.h"
#include "program/program_tables.h"
#include "program/frame_drawing.h"
#include "shell/game_preferences.h"
#include "program/sound_hooks.h"
#include "simulation/monster_definitions.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_sources.h"
#include "world/mesh.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace film_test;

namespace {

// Shared by the recorders and the tests. It sits at namespace scope because the recorders are
// lambdas without captures and can reach nothing local.
std::vector<std::string> calls;
bool render_answer = true;
bool mesh_answer = true;
bool observer_answer = true;
// Runs the other way round from the three answers above: true is the failing value. The hook it
// steers gives no answer back, so it fails by reporting an error instead.
bool pending_before_units = false;

// Needs a local variable called m in the function that uses it. Member and recorded text come from
// the same word, so the two can't drift apart; a hook that takes an argument or gives an answer is
// written out by hand.
#define STEP(name) m.name = [] { calls.push_back(#name); }

// Where a hook gets an argument worth checking, the recorder adds it after a space, so one string
// comparison covers both the call and its argument: loading the mesh of level tst1 is recorded as
// "load_mesh tst1".
map_setup_hooks recording_setup()
{
    // Starts from an empty table, so a hook without a recorder stays empty instead of holding
    // garbage.
    map_setup_hooks m = {};
    STEP(clear_carried_player_results);
    STEP(clear_monster_initializers);
    m.initialize_shapes_for_new_map = [](bool with_map) {
        calls.push_back(with_map ? "initialize_shapes_for_new_map map" : "initialize_shapes_for_new_map none");
    };
    STEP(initialize_fonts_for_new_map);
    STEP(initialize_sounds_for_new_map);
    m.initialize_interface_for_new_map = [](tag appearance) {
        calls.push_back(std::string("initialize_interface_for_new_map ") + tag_to_string(appearance));
    };
    // The call is recorded before the answer is given, so a failing step is still the last entry
    // in the list. The mesh and observer recorders work the same way.
    m.initialize_render_for_new_map = [] {
        calls.push_back("initialize_render_for_new_map");
        return render_answer;
    };
    STEP(validate_sound_list_definitions);
    STEP(initialize_interface_sounds_for_new_map);
    STEP(initialize_local_physics_for_new_map);
    STEP(initialize_models_for_new_map);
    STEP(initialize_model_animations_for_new_map);
    STEP(new_map_action_parameter_buffer);
    STEP(initialize_objects_for_new_map);
    STEP(initialize_scenery_for_new_map);
    STEP(initialize_projectiles_for_new_map);
    STEP(initialize_monsters_for_new_map);
    STEP(initialize_explosions_for_new_map);
    STEP(initialize_mesh_effects_for_new_map);
    STEP(initialize_model_effects_for_new_map);
    STEP(validate_media_definitions);
    STEP(initialize_connectors_for_new_map);
    STEP(initialize_lightning_for_new_map);
    m.load_mesh = [](tag map_tag) {
        calls.push_back(std::string("load_mesh ") + tag_to_string(map_tag));
        return mesh_answer;
    };
    STEP(resume_sound_output);
    STEP(accelerator_new_map);
    STEP(initialize_markers_for_new_map);
    // Records the number of players and the local player's index, so "1 0" means one player, at
    // index 0. The player entries themselves are not checked.
    m.build_players_and_teams = [](int16 count, const player_entry *, int16 local) {
        calls.push_back("build_players_and_teams " + std::to_string(count) + " " + std::to_string(local));
    };
    STEP(initialize_game_statistics_for_new_map);
    STEP(initialize_flags_for_new_map);
    STEP(initialize_fire_for_new_map);
    STEP(initialize_screen_text_for_new_map);
    m.initialize_observer_for_new_map = [](tag constants) {
        calls.push_back(std::string("initialize_observer_for_new_map ") + tag_to_string(constants));
        return observer_answer;
    };
    STEP(initialize_overhead_map_for_new_map);
    STEP(initialize_wind_for_new_map);
    STEP(initialize_particle_systems_for_new_map);
    STEP(restore_monster_initializers);
    STEP(backup_monster_initializers);
    // Records itself first and reports the error afterwards, which is why the expected list for
    // this failure still ends with place_map_markers.
    m.place_map_markers = [] {
        calls.push_back("place_map_markers");
        if (pending_before_units)
            report_error(error_data_missing, "test", 1, "a unit definition is missing");
    };
    STEP(sort_unit_definitions_by_name);
    STEP(build_initial_visibility);
    STEP(start_camera_modes);
    STEP(initialize_sniffing);
    STEP(initialize_mesh_connectors);
    STEP(preload_submesh_textures);
    STEP(preload_monster_collections);
    STEP(update_scoring);
    STEP(update_map_actions);
    m.initialize_formations_for_new_map = [](tag formations) {
        calls.push_back(std::string("initialize_formations_for_new_map ") + tag_to_string(formations));
    };
    STEP(initialize_status_bar_for_new_map);
    m.initialize_control_bar_for_new_map = [](bool chat) {
        calls.push_back(chat ? "initialize_control_bar_for_new_map chat" : "initialize_control_bar_for_new_map");
    };
    // Answers a question and leaves no entry, so a call to it never shows in the expected lists.
    m.local_team_exists = [] { return true; };
    STEP(open_trading_dialog);
    return m;
}

// The order of the lines in here has no effect on the tests: each only fills a member. The order
// that is checked is the one in which dispose_current_map calls them.
map_dispose_hooks recording_dispose()
{
    map_dispose_hooks m = {};
    STEP(dispose_sounds);
    STEP(close_trading_dialog);
    STEP(dispose_observer);
    STEP(invalidate_formations);
    STEP(stop_camera_modes);
    STEP(invalidate_media_definitions);
    STEP(dispose_models);
    STEP(dispose_model_effects);
    STEP(dispose_fire);
    STEP(dispose_mesh);
    STEP(dispose_particle_systems);
    STEP(dispose_wind);
    STEP(dispose_lightning);
    STEP(dispose_connectors);
    STEP(dispose_mesh_effects);
    STEP(dispose_map_actions);
    STEP(dispose_game_statistics);
    STEP(dispose_sniffing);
    STEP(dispose_flags);
    STEP(dispose_players);
    STEP(dispose_monsters);
    STEP(dispose_explosions);
    STEP(dispose_projectiles);
    STEP(dispose_local_physics);
    STEP(dispose_model_animations);
    STEP(dispose_scenery);
    STEP(dispose_objects);
    STEP(dispose_overhead_map);
    STEP(dispose_interface_sounds);
    STEP(invalidate_sound_list_definitions);
    STEP(dispose_fonts);
    STEP(dispose_shapes);
    STEP(dispose_interface);
    STEP(dispose_screen_text);
    STEP(dispose_render);
    STEP(dispose_status_bar);
    STEP(dispose_control_bar);
    return m;
}

#undef STEP

struct map_lifecycle : film_folder {
    void SetUp() override
    {
        // The base fixture goes first, so that the recorders assigned below replace whatever hooks
        // it leaves in these tables.
        film_folder::SetUp();
        const map_setup_hooks setup = recording_setup();
        const map_dispose_hooks dispose = recording_dispose();
        get_map_setup_hooks() = setup;
        get_map_dispose_hooks() = dispose;
        // Belongs to another table than the disposal hooks, but goes into the same list, where
        // disposal is expected to reach it last.
        get_game_flow_hooks().check_dialog_list = [] { calls.push_back("check_dialog_list"); };
        // The clock's table is copied, changed in one member and written back, so its other hooks
        // stay as they were. Muting is expected once during a set-up with a map; an "unmute" is in
        // none of the expected lists and would break the comparison.
        world_clock_hooks clock = get_world_clock_hooks();
        clock.set_sounds_muted = [](bool muted) { calls.push_back(muted ? "mute" : "unmute"); };
        get_world_clock_hooks() = clock;
        // Comes after the base set-up and the hook changes, so nothing they caused counts. The
        // switches are reset as well, because globals keep their values from one test to the next.
        calls.clear();
        render_answer = mesh_answer = observer_answer = true;
        pending_before_units = false;
    }

    void TearDown() override
    {
        // Empties both tables so that the recorders don't outlive the test.
        get_map_setup_hooks() = map_setup_hooks{};
        get_map_dispose_hooks() = map_dispose_hooks{};
        film_folder::TearDown();
    }
};

const std::vector<std::string> every_setup_without_a_map = {
    "initialize_shapes_for_new_map none", "initialize_fonts_for_new_map", "initialize_sounds_for_new_map",
    "initialize_interface_for_new_map stin",
};

// The expected order is cut into four lists at the points where a set-up can stop: this one ends
// with the mesh, the next with the observer, the third with the placing of the map. The render
// step can fail too, in the middle of this list. It is the seventh entry, and the failure test
// counts on that position, so an entry added before it means changing the 7 there.
const std::vector<std::string> setup_until_the_mesh = {
    "clear_carried_player_results", "clear_monster_initializers", "initialize_shapes_for_new_map map",
    "initialize_fonts_for_new_map", "initialize_sounds_for_new_map", "initialize_interface_for_new_map stin",
    "initialize_render_for_new_map", "mute", "validate_sound_list_definitions",
    "initialize_interface_sounds_for_new_map", "initialize_local_physics_for_new_map", "initialize_models_for_new_map",
    "initialize_model_animations_for_new_map", "new_map_action_parameter_buffer", "initialize_objects_for_new_map",
    "initialize_scenery_for_new_map", "initialize_projectiles_for_new_map", "initialize_monsters_for_new_map",
    "initialize_explosions_for_new_map", "initialize_mesh_effects_for_new_map",
    "initialize_model_effects_for_new_map", "validate_media_definitions", "initialize_connectors_for_new_map",
    "initialize_lightning_for_new_map", "load_mesh tst1",
};

const std::vector<std::string> setup_until_the_observer = {
    "resume_sound_output", "accelerator_new_map", "initialize_markers_for_new_map", "build_players_and_teams 1 0",
    "initialize_game_statistics_for_new_map", "initialize_flags_for_new_map", "initialize_fire_for_new_map",
    "initialize_screen_text_for_new_map", "initialize_observer_for_new_map obpc",
};

// Holds the backup of the monster initializers, which is what a level that is not restarted gets;
// a restarted single-player level restores them instead.
const std::vector<std::string> setup_until_the_units = {
    "initialize_overhead_map_for_new_map", "initialize_wind_for_new_map", "initialize_particle_systems_for_new_map",
    "backup_monster_initializers", "place_map_markers",
};

const std::vector<std::string> setup_to_the_end = {
    "sort_unit_definitions_by_name", "build_initial_visibility", "start_camera_modes", "initialize_sniffing",
    "initialize_mesh_connectors", "preload_submesh_textures", "preload_monster_collections", "update_scoring",
    "update_map_actions", "initialize_formations_for_new_map info", "initialize_status_bar_for_new_map",
    "initialize_control_bar_for_new_map chat", "open_trading_dialog",
};

// Takes addresses because an initializer list can't hold references, and copying the lists into it
// would be wasteful. The parts are appended in the order given.
std::vector<std::string> joined(std::initializer_list<const std::vector<std::string> *> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string> *part : parts)
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

} // namespace

TEST_F(map_lifecycle, ASetUpWithoutAMapLeavesTheModulesWithoutOneAndTheWorldStill)
{
    // Cleared first, so that the no-map flag found below can only have been set by the set-up.
    get_game_data()->flags = 0;
    ASSERT_TRUE(initialize_vask_for_new_map(nullptr));
    EXPECT_EQ(calls, every_setup_without_a_map);
    EXPECT_EQ(get_game_data()->flags, uint32(_game_no_map));
    // With the state set to a game in progress, the answer that nothing is running can't be put
    // down to the state.
    get_game_data()->game_state = _state_game_in_progress;
    EXPECT_FALSE(game_is_running());
    EXPECT_EQ(get_recording_state(), _recording_idle);

    // An error already pending makes the set-up fail, even one without a map.
    report_error(error_data_corrupted, "test", 1, "pending before the set-up");
    EXPECT_FALSE(initialize_vask_for_new_map(nullptr));
}

TEST_F(map_lifecycle, ASetUpWithAMapRunsEveryModuleInItsOrder)
{
    new_game_parameters parameters = level_parameters(_game_type_single_player);
    parameters.options |= _game_option_single_player_rules;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    // Compares the whole list, so a missing, extra, repeated or swapped call fails the test.
    EXPECT_EQ(calls, joined({&setup_until_the_mesh, &setup_until_the_observer, &setup_until_the_units,
                             &setup_to_the_end}));
    EXPECT_EQ(get_game_data()->flags, 0u);
    EXPECT_EQ(get_game_data()->game_type, _game_type_single_player);
    EXPECT_EQ(game_random_seed(), parameters.random_seed);
    EXPECT_EQ(get_game_data()->sync_check_countdown, sync_check_period);
    EXPECT_EQ(get_recording_state(), _recording_recording);   // the working film started
    // The second half lets the check pass when no game preferences are loaded.
    EXPECT_TRUE(game_preferences_level_reached(parameters.map_tag) || !get_game_preferences());
}

TEST_F(map_lifecycle, EachFailingStepStopsTheSetUpWhereItStands)
{
    // The pointer names the switch to flip, and expected is everything recorded up to and
    // including the failing step.
    struct failure {
        const char *what;
        bool *answer;
        std::vector<std::string> expected;
    };
    // Seven entries, from clear_carried_player_results to initialize_render_for_new_map; the
    // "mute" that follows must not be reached.
    const std::vector<std::string> up_to_render(setup_until_the_mesh.begin(), setup_until_the_mesh.begin() + 7);
    const failure cases[] = {
        {"render", &render_answer, up_to_render},
        {"mesh", &mesh_answer, setup_until_the_mesh},
        {"observer", &observer_answer, joined({&setup_until_the_mesh, &setup_until_the_observer})},
        {"an error while placing the map", &pending_before_units,
         joined({&setup_until_the_mesh, &setup_until_the_observer, &setup_until_the_units})},
    };
    for (const failure &c : cases) {
        SCOPED_TRACE(c.what);
        // All switches go back to success, then one is flipped through its pointer. The comparison
        // gives the failing value for either kind: for the mesh the pointers differ, so
        // mesh_answer becomes false; for the placing error they match, so pending_before_units
        // becomes true.
        render_answer = mesh_answer = observer_answer = true;
        pending_before_units = false;
        *c.answer = c.answer == &pending_before_units;
        calls.clear();
        const new_game_parameters parameters = level_parameters(_game_type_single_player);
        EXPECT_FALSE(initialize_vask_for_new_map(&parameters));
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(pending_error_kind(), error_none);   // the failure was handled
        // Ends any recording before the next round sets up a map again.
        finish_recording();
    }
}

TEST_F(map_lifecycle, ARestartedLevelBringsBackItsVeteransButARestoreDoesNot)
{
    struct restart {
        int16 type;
        uint32 options;
        bool restoring;
        const char *expected;
    };
    // Restoring takes all three conditions together: single player, the restart option, and no
    // saved game being restored. Each of the other rows changes one of them and gets the backup.
    const restart cases[] = {
        {_game_type_single_player, _game_option_restart, false, "restore_monster_initializers"},
        {_game_type_single_player, _game_option_restart, true, "backup_monster_initializers"},
        {_game_type_single_player, 0, false, "backup_monster_initializers"},
        {_game_type_network, _game_option_restart, false, "backup_monster_initializers"},
    };
    for (const restart &c : cases) {
        calls.clear();
        new_game_parameters parameters = level_parameters(c.type);
        // Continuing the campaign is added in every row; without it, the full set-up test expects
        // clear_monster_initializers near the start.
        parameters.options |= c.options | _game_option_continue_campaign;
        set_restoring_saved_game(c.restoring);
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        set_restoring_saved_game(false);
        // Looks only for the presence of the expected call, not for its place in the list.
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.expected), calls.end()) << c.expected;
        // A campaign that goes on keeps what the last level carried.
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "clear_monster_initializers"), calls.end());
        finish_recording();
    }
}

TEST_F(map_lifecycle, DisposalRunsEveryModuleInItsOrderAndFinishesTheFilm)
{
    const new_game_parameters parameters = level_parameters(_game_type_single_player);
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    // Drops the set-up's calls, so that the comparison sees disposal alone.
    calls.clear();
    set_first_tick_of_map(false);
    EXPECT_EQ(dispose_current_map(), 0);
    const std::vector<std::string> expected = {
        "dispose_sounds", "close_trading_dialog", "dispose_observer", "invalidate_formations",
        "stop_camera_modes", "invalidate_media_definitions", "dispose_models", "dispose_model_effects",
        "dispose_fire", "dispose_mesh", "dispose_particle_systems", "dispose_wind", "dispose_lightning",
        "dispose_connectors", "dispose_mesh_effects", "dispose_map_actions", "dispose_game_statistics",
        "dispose_sniffing", "dispose_flags", "dispose_players", "dispose_monsters", "dispose_explosions",
        "dispose_projectiles", "dispose_local_physics", "dispose_model_animations", "dispose_scenery",
        "dispose_objects", "dispose_overhead_map", "dispose_interface_sounds", "invalidate_sound_list_definitions",
        "dispose_fonts", "dispose_shapes", "dispose_interface", "dispose_screen_text", "dispose_render",
        "dispose_status_bar", "dispose_control_bar", "check_dialog_list",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(get_recording_state(), _recording_idle);
    const bytes film = tag_bytes(find_working_film());
    EXPECT_EQ(film_blocks(film).back().flags, 1u);

    // The return value tells whether an error was pending: 0 for the clean disposal above, 1 here.
    report_error(error_file_read, "test", 1, "pending at the end of the map");
    EXPECT_EQ(dispose_current_map(), 1);
}

TEST_F(map_lifecycle, TheProgramsTablesSetUpAMapWithTheStandIns)
{
    // Has to come after the fixture's SetUp, which filled the hook tables with recorders, and
    // before the modules start and a map is set up.
    register_vask_tables();
    start_modules_of_program_tables(nullptr);
    const new_game_parameters parameters = level_parameters(_game_type_single_player, sample_level);
    EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
    // Every set-up loads the interface appearance, the one behind the menus too.
    EXPECT_NE(interface_collection_index(), NONE);
    // Disposal unloads the interface collection, so finding it again after the set-up without a
    // map proves that this set-up loaded it itself.
    EXPECT_EQ(dispose_current_map(), 0);
    EXPECT_EQ(interface_collection_index(), NONE);
    EXPECT_TRUE(initialize_vask_for_new_map(nullptr));
    EXPECT_NE(interface_collection_index(), NONE);
    EXPECT_NE(get_interface_font(4), NONE);
    EXPECT_EQ(dispose_current_map(), 0);

    // A level whose mesh is missing fails with the mesh definitions' report.
    const new_game_parameters missing = level_parameters(_game_type_single_player, four_cc("gone"));
    // A failed set-up is still followed by a disposal; its 0 shows that the failure left no error
    // pending.
    EXPECT_FALSE(initialize_vask_for_new_map(&missing));
    EXPECT_NE(logged().find("couldn't read header for mesh definition 'gone'."), std::string::npos);
    EXPECT_EQ(dispose_current_map(), 0);
}

TEST_F(map_lifecycle, TheFirstLevelsSoundsLoadWithIt)
{
    register_vask_tables();
    start_modules_of_program_tables(nullptr);
    // The sound hooks and the sound module, started without a device, must be in place before the
    // set-up, since the level's sounds load during it.
    register_sound_hooks();
    initialize_sounds_without_device();
    const new_game_parameters parameters = level_parameters(_game_type_single_player, sample_level);
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters)) << logged();
    // The wind blows over the whole level; the lake laps where the river runs in.
    const mesh_header *header = get_mesh_header();
    ASSERT_NE(header, nullptr);
    const ambient_sound_definition *wind = get_ambient_sound_definition(header->ambient_sound_index);
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->looping_sound_index, get_definition(get_sound_definitions(), four_cc("wndl")));
    // The lake's water, the gusts over the field and the storm's thunder.
    EXPECT_EQ(get_sound_source_array()->count, 3);
    // The units answer orders with the click, and their sequences and weapons have sounds.
    const int16 swordsman = get_definition(get_monster_definitions(), four_cc("sold"));
    ASSERT_NE(swordsman, NONE);
    const monster_definition *m = get_monster_definition(swordsman);
    const int16 click = get_definition(get_sound_definitions(), four_cc("clik"));
    // For each kind, searches the monster's sound slots, where sound_kinds and sounds run in
    // parallel; if several slots have the kind, the last one counts. A kind that no slot has
    // leaves found at NONE.
    for (uint8 kind : {0, 1, 3, 4, 5, 6}) {
        int16 found = NONE;
        for (int i = 0; i < number_of_monster_sounds; ++i)
            if (m->sound_kinds[i] == kind)
                found = m->sounds[i];
        // The cast makes a failure print the kind as a number; a uint8 would be streamed as a
        // character.
        EXPECT_EQ(found, click) << int(kind);
    }
    EXPECT_EQ(pending_error_kind(), error_none) << logged();
    EXPECT_EQ(dispose_current_map(), 0);
    dispose_sounds();
}
