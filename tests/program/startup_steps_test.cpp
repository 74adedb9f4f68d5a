/*
 * Pins the start-up sequence from two sides: the real table is compared with a written-out list
 * without running its procedures, and the routine that walks such a table runs three small steps
 * that only record their numbers. Adding, removing or moving a real step means changing the list
 * too.
 */
#include "program/program_tables.h"
#include "shell/world_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vask;

TEST(StartupSteps, TheProgramStartsItsModulesInTheFixedOrder)
{
    // Both tag file steps (9 and 10) precede the lock (11), so a start that ends for want of tag
    // files has made no lock file yet.
    const std::vector<std::string> expected = {
        "machine_initialize", "clear_definition_groups", "initialize_error_handling",
        "allocate_preload_definitions", "initialize_shapes", "initialize_string_definitions", "initialize_fonts",
        "allocate_game_data", "initialize_tag_files", "load_tag_files", "acquire_single_instance_lock",
        "initialize_keyboard_configurations", "initialize_world_math", "initialize_angle_constants",
        "initialize_render", "initialize_interface", "initialize_screen_text", "initialize_fades",
        "initialize_overhead_map", "allocate_media_definitions", "initialize_models", "initialize_markers",
        "initialize_objects", "initialize_scenery", "initialize_projectiles", "initialize_monsters",
        "initialize_explosions", "initialize_players", "initialize_game_statistics", "initialize_flags",
        "initialize_mesh_effects", "initialize_map_actions", "initialize_particle_systems", "initialize_wind",
        "allocate_command_queues", "initialize_recording", "initialize_mesh", "initialize_lightning",
        "initialize_connectors", "initialize_fire_cells", "initialize_local_physics", "initialize_model_animations",
        "install_key_help", "open_cd_audio", "initialize_screen", "initialize_game_preferences",
        "save_preferences_at_exit", "initialize_action_queue", "initialize_observer", "initialize_formations",
        "initialize_sounds", "allocate_sound_list_definitions", "initialize_interface_sounds",
        "initialize_model_effects", "show_cursor", "handle_error", "dispose_current_map",
    };
    // Ends the test on a mismatch, because the loop indexes the list by the table's count and
    // could run past its end.
    ASSERT_EQ(expected.size(), size_t(number_of_startup_steps));
    for (int16 i = 0; i < number_of_startup_steps; ++i) {
        EXPECT_EQ(vask_startup_steps[i].name, expected[size_t(i)]) << "step " << i + 1;
        EXPECT_NE(vask_startup_steps[i].procedure, nullptr) << "step " << i + 1;
    }
}

namespace {
// Kept at namespace scope so that the steps' lambdas reach it without a capture and can convert to
// plain function pointers.
std::vector<int> ran;
}

TEST(StartupSteps, TheStartupRunsEachStepOnceInItsPlace)
{
    static const startup_step fakes[] = {
        {"first", [] { ran.push_back(1); }},
        {"second", [] { ran.push_back(2); }},
        {"third", [] { ran.push_back(3); }},
    };
    // Without this, a repeated run in the same process would find 1, 2, 3, 1, 2, 3.
    ran.clear();
    run_startup_steps(fakes, 3);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}
