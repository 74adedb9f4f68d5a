// The calls the simulation makes outside itself that cannot be plain includes: up to
// the interface, map actions, the renderer and sound (registered from the top of the
// program), and down to the world's mesh and markers until those modules are in
// place. Every entry defaults to a procedure that does nothing or answers the quiet
// value, so no caller tests an entry.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// What monster creation reads of a unit marker (the world owns the marker records).
struct unit_marker {
    uint32 flags;               // 0x1 out of play, 0x4 killed at creation, 0x8 starts out of play, 0x10 marked
    int16 palette_index;
    int16 identifier;
    int16 minimum_difficulty;
    world_point3d position;
    angle facing;
    int16 value;
    int16 instance;             // run time: the monster made from it, NONE without one
    int16 instance_identifier;
};

// What monster creation and the team count read of a unit palette entry.
struct unit_palette_entry {
    int16 marker_type;
    uint16 flags;               // 0x1 not commandable, 0x2 tradable, 0x4/0x8 veterans, 0x10/0x20 order bits
    tag unit_tag;
    int16 team;
    uint32 game_kind_mask;
    uint16 monsters_made;
    int16 definition_index;     // the unit definition entry
    int16 placed_markers;
};

enum : uint32 {
    _unit_marker_out_of_play = 0x1,
    _unit_marker_killed_at_creation = 0x4,
    _unit_marker_starts_out_of_play = 0x8,
    _unit_marker_marked = 0x10,
};

// Calls up the subsystem numbers, each with when it runs.
struct simulation_hook_procedures {
    // Game interface: a line of the in-game message log (alliances, the command trace).
    void (*post_message)(const char *text);
    // Game interface: a monster left play or changed owner (removal hook, change of owner).
    void (*selection_monster_removed)(int16 monster);
    void (*selection_monster_changed)(int16 monster);
    // Game interface: chat and selection-group commands when they run.
    void (*chat_message)(int16 player, uint16 flags, const char *text);
    void (*set_selection_group)(int16 player, int16 group, int16 count, const int16 *monsters);
    // Sound: an interface announcement (alliances, a unit joining or leaving the local player).
    void (*queue_interface_sound)(int16 sound);
    // Map actions: the mask of teams a 'prta' action reserves for the game kind.
    uint16 (*reserved_teams_for_game_kind)(int16 game_kind);
    // Sound: the index of a sound definition, NONE when it cannot be loaded.
    int16 (*load_sound)(tag sound_tag);
    // Sound: a sound at an object, owned by it (flags 256); and the end of its looping sounds.
    void (*play_object_sound)(int16 sound, int16 object);
    void (*stop_sounds_of_owner)(int16 object);
    // Renderer: a new object or a monster's new action offered to the automatic camera.
    void (*offer_object_to_camera)(int16 object, int16 player);
    // Map actions: the action with that identifier, when it exists, is told its order
    // succeeded (a unit arrived, picked up what it was sent for).
    void (*map_action_succeeded)(int16 identifier);
};

// Calls down to the world, answered by the world's modules once they are registered.
struct simulation_world_procedures {
    // The loaded map's size in cells; 0 without a map.
    int16 (*map_width)();
    int16 (*map_height)();
    // Height of the mesh at a point: mode 0 the surface, 1 the ground, 2 the media surface;
    // -4096 outside the map.
    int32 (*mesh_height_at_point)(const world_point2d *point, int16 mode);
    void (*mesh_normal_at_point)(const world_point2d *point, world_vector3d *normal);
    // Whether the cell under the point has media and the point lies in its region.
    bool (*point_in_media)(const world_point2d *point);
    // The mesh's height limit; false when the mesh has none.
    bool (*height_limit)(int32 *limit);
    // A move tested against the models around a cell: true on a hit, with the corrected end.
    bool (*model_collision_at_cell)(const world_point3d *from, world_point3d *to, world_vector3d *normal,
                                    int16 radius);
    // The unit palette (marker type 3) and unit markers.
    int16 (*unit_palette_count)();
    unit_palette_entry *(*get_unit_palette_entry)(int16 index);
    int16 (*unit_marker_count)();
    unit_marker *(*get_unit_marker)(int16 index);
    // The index of a local projectile group definition, NONE when it cannot be loaded.
    int16 (*load_local_projectile_group)(tag group_tag);
    // The particle density at a point (0 without particles).
    int16 (*particle_density_at)(const world_point3d *point);
    // Paths and the movement step: a cell's flags word (the terrain types of its first
    // and second triangles in bits 4-7 and 0-3, 0x200 burned), 0 outside the map;
    // whether a fire burns in the cell; the model standing on it, NONE when none.
    uint16 (*cell_flags)(int32 x, int32 y);
    bool (*cell_is_burning)(int32 x, int32 y);
    int16 (*cell_model)(int32 x, int32 y);
};

void set_simulation_hook_procedures(const simulation_hook_procedures *procedures);
const simulation_hook_procedures &simulation_hooks();
void set_simulation_world_procedures(const simulation_world_procedures *procedures);
const simulation_world_procedures &simulation_world();

// The do-nothing record, for callers that register only some entries.
simulation_hook_procedures default_simulation_hook_procedures();
simulation_world_procedures default_simulation_world_procedures();

// The unit marker with that identifier, or none.
unit_marker *find_unit_marker_by_identifier(int16 identifier);

} // namespace vask
