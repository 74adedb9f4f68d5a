// The tables of a game that nothing draws and nobody hears: its start-up steps, the
// world tick's updates, and the world clock's, the map set-up's, the map disposal's
// and the preload list's entries that the world, the simulation and the map actions
// answer. The program's own tables (program_tables.cpp) add the rest.
#include "program/game_tables.h"

#include "cseries/float_math.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/shapes.h"
#include "map_actions/map_actions.h"
#include "map_actions/sniffing.h"
#include "program/game_hooks.h"
#include "shell/commands.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/flags.h"
#include "simulation/formations.h"
#include "simulation/game_results.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_initializers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/scoring.h"
#include "simulation/visibility.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/string_definitions.h"
#include "world/connectors.h"
#include "world/explosions.h"
#include "world/fire.h"
#include "world/geometry_definitions.h"
#include "world/lightning.h"
#include "world/local_physics.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/mirror_groups.h"
#include "world/model_animations.h"
#include "world/model_definitions.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/particle_systems.h"
#include "world/scenery.h"
#include "world/wind.h"

namespace vask {

// Two kinds of table are kept here: lists of start-up procedures that are run, and records of
// function pointers that are only filled in. initialize_game_modules walks the start-up list front
// to back, so an entry's position decides when its module is initialised. register_game_tables
// runs no update or map step itself: it stores the procedures in the hook records of the tick, the
// clock, map set-up and disposal, films and preloading, whose owners call them later. This array
// stands apart so that the same run of steps can be joined into a longer list, and its declared
// size has to follow when a step is added or removed.
const std::array<startup_step, number_of_world_startup_steps> world_startup_steps = {{
    {"initialize_markers", initialize_markers},
    {"initialize_objects", initialize_objects},
    {"initialize_scenery", initialize_scenery},
    {"initialize_projectiles", initialize_projectiles},
    {"initialize_monsters", initialize_monsters},
    {"initialize_explosions", initialize_explosions},
    {"initialize_players", initialize_players},
    {"initialize_game_statistics", initialize_game_statistics},
    {"initialize_flags", initialize_flags},
    {"initialize_mesh_effects", initialize_mesh_effects},
    {"initialize_map_actions", initialize_map_actions},
    {"initialize_particle_systems", initialize_particle_systems},
    {"initialize_wind", initialize_wind},
    {"allocate_command_queues", allocate_command_queues},
    {"initialize_recording", initialize_recording},
    {"initialize_mesh", initialize_mesh},
    {"initialize_lightning", initialize_lightning},
    {"initialize_connectors", initialize_connectors},
    {"initialize_fire_cells", initialize_fire_cells},
    {"initialize_local_physics", initialize_local_physics},
    {"initialize_model_animations", initialize_model_animations},
}};

// The world's run sits in the middle: 8 steps come first, then the 21 world steps as numbers 9 to
// 29, then formations and model effects as 30 and 31. The sum must match
// number_of_game_startup_steps. The world array has to stay defined above this one, since its
// contents are read while this list is built.
const std::array<startup_step, number_of_game_startup_steps> game_startup_steps = join_startup_steps(
    std::to_array<startup_step>({
        {"allocate_preload_definitions", allocate_preload_definitions},
        {"initialize_shapes", initialize_shapes},
        {"initialize_string_definitions", initialize_string_definitions},
        {"allocate_game_data", allocate_game_data},
        {"initialize_world_math", initialize_world_math},
        {"initialize_angle_constants", initialize_angle_constants},
        {"allocate_media_definitions", allocate_media_definitions},
        {"initialize_models", [] {
             // Both calls share one step so that the object hooks are in place before the models
             // are initialised. These hooks are set here and not among the registrations in
             // register_game_tables.
             register_world_object_hooks();
             initialize_models();
         }},
    }),
    world_startup_steps,
    std::to_array<startup_step>({
        {"initialize_formations", initialize_formations},
        {"initialize_model_effects", initialize_model_effects},
    }));

// Calls the procedures strictly in array order and looks at no result, so a step cannot report
// failure to the caller through this loop. Each of the first count entries must hold a procedure,
// because the pointer is called without a test; a count of 0 runs nothing.
void run_startup_steps(const startup_step *steps, int16 count)
{
    for (int16 i = 0; i < count; ++i)
        steps[i].procedure();
}

// Nothing here remembers that the steps have run, so keeping to a single call is up to the caller.
void initialize_game_modules() { run_startup_steps(game_startup_steps.data(), number_of_game_startup_steps); }

namespace {

// The world tick's updates, in their fixed order; the camera's two slots are the
// program's (with the renderer) and do nothing in a game nobody watches.
const startup_step world_tick_updates[number_of_world_tick_updates] = {
    {"update_lightning", update_lightning},
    {"update_projectiles", update_projectiles},
    {"update_monsters", update_monsters},
    {"update_mesh_effects", update_mesh_effects},
    {"update_map_actions", update_map_actions},
    {"update_explosions", update_explosions},
    {"update_particle_system_state", update_particle_system_state},
    {"update_scoring", update_scoring},
    {"update_model_effects", update_model_effects},
    {"update_fire_cells", update_fire_cells},
    {"update_mirror_groups", update_mirror_groups},
    {"choose_automatic_camera_target_if_enabled", [] {}},
    {"update_map_action_camera_if_enabled", [] {}},
    {"update_connectors", update_connectors},
    {"update_animated_scenery", update_animated_scenery},
    {"update_wind", update_wind},
    {"update_model_animations", update_model_animations},
};

// Writes straight into the clock's own record through a reference; an entry not named here keeps
// the value it had.
void register_game_clock_hooks()
{
    world_clock_hooks &c = get_world_clock_hooks();
    c.execute_commands_for_tick = execute_commands_for_tick;
    c.send_starting_formation = send_starting_formation;
    c.send_sync_check_command = send_sync_check_command;
    c.build_game_results = build_game_results;
    c.set_winning_team = set_winning_team;
    c.save_veteran_monsters = save_veteran_monsters;
    c.build_game_summary_text = build_game_summary_text;
    c.local_team_player_count = local_team_player_count;
    c.local_player_is_team_captain = local_player_is_team_captain;
    c.team_captain_is_computer = team_captain_is_computer;
    c.current_mesh_flags = get_current_mesh_flags;
    c.sniff_player_command = sniff_player_command;
}

// Map set-up and disposal of the game's modules.
void register_game_map_setup_hooks()
{
    map_setup_hooks &m = get_map_setup_hooks();
    // The collections take the screen's pixel format (when there is a screen), so the
    // screen is set for the state before any set-up.
    m.initialize_shapes_for_new_map = [](bool) { initialize_shapes_for_new_map(); };
    m.validate_media_definitions = validate_media_definitions;
    m.initialize_objects_for_new_map = initialize_objects_for_new_map;
    m.initialize_projectiles_for_new_map = initialize_projectiles_for_new_map;
    m.initialize_monsters_for_new_map = initialize_monsters_for_new_map;
    m.build_initial_visibility = build_initial_visibility;
    m.load_mesh = load_mesh;
    m.initialize_markers_for_new_map = initialize_markers_for_new_map;
    m.place_map_markers = place_map_markers;
    m.build_players_and_teams = build_players_and_teams_from_parameters;
    m.preload_monster_collections = preload_monster_collections;
    // The same procedure is also slot 7 of the world tick's updates, so a change to it is felt
    // both in map set-up and in every tick.
    m.update_scoring = update_scoring;
    m.clear_carried_player_results = clear_carried_player_results;
    m.initialize_game_statistics_for_new_map = initialize_game_statistics_for_new_map;
    m.initialize_flags_for_new_map = initialize_flags_for_new_map;
    m.clear_monster_initializers = clear_monster_initializers;
    m.restore_monster_initializers = restore_monster_initializers;
    m.backup_monster_initializers = backup_monster_initializers;
    // Shared with the tick as well, where it is slot 4.
    m.update_map_actions = update_map_actions;
    m.initialize_formations_for_new_map = [](tag formations) { initialize_formations_for_new_map(formations); };
    // The world and the map actions get the same record after the entries above are filled, so an
    // entry that they also set would end up with their procedure.
    add_world_map_setup(&m);
    add_map_action_map_setup(&m);

    // The order of these assignments carries no meaning: they only store pointers, and the code
    // that calls the entries decides the order of disposal.
    map_dispose_hooks &d = get_map_dispose_hooks();
    d.invalidate_media_definitions = invalidate_media_definitions;
    d.invalidate_formations = invalidate_formations;
    d.dispose_mesh = dispose_mesh;
    d.dispose_players = dispose_players_for_map;
    d.dispose_game_statistics = dispose_game_statistics_for_map;
    d.dispose_flags = dispose_flags;
    // One entry does two jobs: the visibility buffers are disposed of first, then the monsters.
    // Replacing this entry means taking over both.
    d.dispose_monsters = [] {
        dispose_visibility_buffers();
        dispose_monsters_for_map();
    };
    d.dispose_projectiles = dispose_projectiles_for_map;
    d.dispose_objects = dispose_objects_for_map;
    d.dispose_shapes = dispose_shapes;
    add_world_map_dispose(&d);
    add_map_action_map_dispose(&d);
}

// Pairs a definition group's tag with the procedure that loads the data of one definition, given
// its group and its index there.
struct preload_reader {
    tag group_tag;
    void (*read)(definition_group *group, int16 index);
};

// The search stops at the first match, so a tag needs just one row and the order of rows does not
// matter. A further group becomes preloadable by adding its row.
const preload_reader preload_readers[] = {
    {geometry_group_tag, preload_geometry_data},
    {model_group_tag, preload_model_data},
    {mesh_group_tag, preload_mesh_data},
    {collection_group_tag, preload_collection_data},
};

} // namespace

// Groups without a reader (sounds, strings and the rest) load their data as they are used.
bool read_game_preloaded_definition_data(definition_group *group, int16 index)
{
    // A mesh group, for example, fails against the geometry and model rows, matches the third and
    // goes to preload_mesh_data; a sound group matches none of the four and falls through to
    // false.
    for (const preload_reader &reader : preload_readers)
        if (reader.group_tag == group->group_tag) {
            reader.read(group, index);
            // True says that a reader exists for the group and was called, not that its data was
            // loaded: the readers return nothing.
            return true;
        }
    return false;
}

void register_game_recording_hooks()
{
    // The veterans travel in films and saved games.
    recording_hooks &films = get_recording_hooks();
    films.get_monster_initializers.set(get_monster_initializers);
    films.set_monster_initializers.set([](const void *data, int32 size) { set_monster_initializers(data, size); });
    // Map set-up's entry of this name holds the same procedure, so films and new maps clear the
    // veterans in the same way.
    films.clear_monster_initializers.set(clear_monster_initializers);
}

// Overwrites the entries it names, including all the tick slots, so anything meant to replace one
// of them must be registered after this call.
void register_game_tables()
{
    register_game_recording_hooks();
    // The position in the table is the slot number: update_lightning lands in slot 0 and
    // update_model_animations in slot 16. Slots 11 and 12 receive empty procedures, which would
    // wipe out camera updates set earlier.
    for (int16 slot = 0; slot < number_of_world_tick_updates; ++slot)
        set_world_tick_update(slot, world_tick_updates[slot].procedure);
    register_game_clock_hooks();
    register_game_map_setup_hooks();
    register_simulation_world_hooks();
    register_world_game_hooks();
    preload_hooks &preload = get_preload_hooks();
    // The wrapper drops the answer, so the preload list is not told when a group has no reader; a
    // caller that needs to know uses read_game_preloaded_definition_data directly.
    preload.read_definition_data = [](definition_group *group, int16 index) {
        read_game_preloaded_definition_data(group, index);
    };
    preload.write_bitmap_preload_data = write_map_bitmap_preload_data;
    preload.mesh_is_loaded = mesh_is_loaded;
}

} // namespace vask
