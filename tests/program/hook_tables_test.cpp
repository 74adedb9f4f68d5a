// The program's registrations fill every table of upward calls: after the registrations
// that main and the start-up steps make, each entry holds a procedure of the program's,
// except the few listed here that are left at their defaults on purpose. A hook added
// to a table and never registered fails this test.
#include "bitmap_dialogs/dialogs.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "graphics/accelerator.h"
#include "graphics/mouse_cursor.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/entry_point_cache.h"
#include "interface/game_dialogs.h"
#include "interface/game_item_types.h"
#include "interface/game_list_controls.h"
#include "interface/player_list_controls.h"
#include "interface/popup_controls.h"
#include "interface/report_controls.h"
#include "interface/screen_text.h"
#include "map_actions/map_action_hooks.h"
#include "networking/game_packets.h"
#include "networking/network_hooks.h"
#include "online/online_hooks.h"
#include "program/map_action_hooks.h"
#include "program/program_tables.h"
#include "program/sound_hooks.h"
#include "program/world_hooks.h"
#include "render/automatic_camera.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "shell/memory_pool.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "shell/world_clock.h"
#include "simulation/simulation_hooks.h"
#include "sound/cd_audio.h"
#include "sound/sound_hooks.h"
#include "tag_files/local_tags.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_format.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_file_writer.h"
#include "tag_files/tag_files.h"
#include "world/local_projectile_groups.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/world_hooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace vask;

namespace {

// The entries the running program leaves at their defaults, each with why.
const struct {
    const char *name;
    const char *reason;
} left_at_default[] = {
    // Their defaults are the real calls (SDL's); tests put fakes in their place.
    {"cd_drive.drive_count", "SDL's CD-ROM call by default"},
    {"cd_drive.open_drive", "SDL's CD-ROM call by default"},
    {"cd_drive.drive_status", "SDL's CD-ROM call by default"},
    {"cd_drive.close_drive", "SDL's CD-ROM call by default"},
    {"cd_drive.eject", "SDL's CD-ROM call by default"},
    {"cd_drive.play_tracks", "SDL's CD-ROM call by default"},
    {"cd_drive.stop", "SDL's CD-ROM call by default"},
    {"cd_drive.pause", "SDL's CD-ROM call by default"},
    {"screen.open_video_mode", "SDL's video call by default"},
    {"network.milliseconds", "the machine's clock by default"},
    {"network.command_clock_milliseconds", "the machine's clock by default"},
    {"network.link_milliseconds", "the machine's clock by default"},
    {"online.milliseconds", "the machine's clock by default"},
    {"online.wait_for_notice", "the machine's wait for a key or click by default"},
    // Left empty by the game itself.
    {"screen.screen_changed", "the game-state code's screen-changed call does nothing"},
    {"marker_type.delete_unit", "units have no instance procedure among the marker types"},
    {"marker_type.delete_sound_source", "sound sources have no instance procedure among the marker types"},
    {"map_setup.sort_unit_definitions_by_name", "no order is given: the unit definitions keep their load order"},
    {"local_tag.fault_point", "a test's point of failure, nothing in the game"},
};

// Calls f (name, table) for every table of upward calls.
template <typename F>
void for_each_hook_table(F f)
{
    f("action_queue", get_action_queue_hooks());
    f("camera_mode", get_camera_mode_hooks());
    f("cd_drive", get_cd_drive_hooks());
    f("dialog", get_dialog_hooks());
    f("entry_point_cache", get_entry_point_cache_hooks());
    f("error", get_error_hooks());
    f("file", get_file_hooks());
    f("game_dialog", get_game_dialog_hooks());
    f("game_flow", get_game_flow_hooks());
    f("game_list", get_game_list_hooks());
    f("keyboard", get_keyboard_hooks());
    f("local_projectile", get_local_projectile_hooks());
    f("local_tag", get_local_tag_hooks());
    f("machine", get_machine_hooks());
    f("map_action", get_map_action_hooks());
    f("map_dispose", get_map_dispose_hooks());
    f("map_setup", get_map_setup_hooks());
    f("marker_type", get_marker_type_hooks());
    f("media", get_media_hooks());
    f("memory_pool", get_memory_pool_hooks());
    f("mesh", get_mesh_hooks());
    f("mouse_cursor", get_mouse_cursor_hooks());
    f("network", get_network_hooks());
    f("object_pass", get_object_pass_hooks());
    f("observer", get_observer_hooks());
    f("online", get_online_hooks());
    f("overhead_map", get_overhead_map_hooks());
    f("panel_dialog", get_panel_dialog_hooks());
    f("player_list", get_player_list_hooks());
    f("pointer_screen", get_pointer_screen_hooks());
    f("preload", get_preload_hooks());
    f("recording", get_recording_hooks());
    f("render_maps", get_render_maps_hooks());
    f("report", get_report_hooks());
    f("room", get_room_hooks());
    f("screen_dialog", get_screen_dialog_hooks());
    f("screen", get_screen_hooks());
    f("screen_text", get_screen_text_hooks());
    f("shapes", get_shapes_hooks());
    f("shell", get_shell_hooks());
    f("simulation", get_simulation_hooks());
    f("simulation_world", get_simulation_world_hooks());
    f("sound", get_sound_hooks());
    f("string_list", get_string_list_hooks());
    f("tag_database", get_tag_database_hooks());
    f("tag_name", get_tag_name_hooks());
    f("tag_plugin", get_tag_plugin_hooks());
    f("tag_writer", get_tag_writer_hooks());
    f("world_clock", get_world_clock_hooks());
    f("world", get_world_hooks());
}

// Every table's unregistered entries, named "table.entry".
std::vector<std::string> unregistered_entries()
{
    std::vector<std::string> found;
    for_each_hook_table([&found](const char *table_name, const auto &table) {
        visit_hook_table(table, [&](const char *name, bool registered) {
            if (!registered)
                found.push_back(std::string(table_name) + "." + name);
        });
    });
    return found;
}

// The tables as they were before the test, put back after it.
struct saved_hook_tables {
    std::vector<std::function<void()>> restore;
    saved_hook_tables()
    {
        for_each_hook_table([this](const char *, auto &table) {
            restore.push_back([&table, copy = table] { table = copy; });
        });
    }
    ~saved_hook_tables()
    {
        for (const auto &r : restore)
            r();
    }
};

TEST(program_hook_tables, every_entry_is_registered_by_the_program_but_the_listed_few)
{
    const saved_hook_tables saved;
    register_every_program_hook();
    std::set<std::string> allowed;
    for (const auto &entry : left_at_default) {
        EXPECT_TRUE(*entry.reason) << entry.name << " is listed without a reason";
        allowed.insert(entry.name);
    }
    std::vector<std::string> missing;
    for (const std::string &name : unregistered_entries())
        if (!allowed.erase(name))
            missing.push_back(name);
    std::string text;
    for (const std::string &name : missing)
        text += "  " + name + "\n";
    EXPECT_TRUE(missing.empty()) << missing.size() << " hooks the program never registers:\n" << text;
    // A listed entry that the program now registers comes off the list.
    std::string registered_after_all;
    for (const std::string &name : allowed)
        registered_after_all += "  " + name + "\n";
    EXPECT_TRUE(allowed.empty()) << "listed as left at its default, yet registered:\n" << registered_after_all;
}

// The tag database seeds the data checksum from the network game's version, which the
// game lists compare too: both read the one version of this build.
TEST(program_hook_tables, the_tag_database_and_the_network_game_read_one_game_version)
{
    const saved_hook_tables saved;
    register_every_program_hook();
    EXPECT_EQ(get_tag_database_hooks().local_game_version(), get_local_game_version());
    EXPECT_EQ(get_game_list_hooks().get_local_game_version(), get_local_game_version());
    EXPECT_EQ(get_local_game_version(), 5);   // raised when units came to keep to the field and players to say they are there
}

} // namespace
