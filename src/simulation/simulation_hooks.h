// The calls the simulation makes outside itself that cannot be plain includes: up to
// the interface, map actions, the renderer and sound, and to the world's mesh, models
// and markers, all registered from the top of the program at start-up. Every entry
// defaults to a procedure that does nothing or answers the quiet value, so no caller
// tests an entry.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/world_math.h"
#include "world/markers.h"

namespace vask {

// Unit markers are the world's marker records of type 3. The simulation reads their
// per-type fields by these names: the palette entry's flags (+2) and team (+8), the
// marker's facing (+24); the entry's count placed (+28) is the count of monsters made.
enum : uint32 {
    _unit_marker_out_of_play = 0x1,
    _unit_marker_killed_at_creation = 0x4,
    _unit_marker_starts_out_of_play = 0x8,
    _unit_marker_marked = 0x10,
};
enum : uint16 {
    _unit_palette_not_commandable = 0x1,
    _unit_palette_tradable = 0x2,
    _unit_palette_veteran = 0x4,
    _unit_palette_veteran_out_of_play = 0x8,
    _unit_palette_unscored = 0x10,
    _unit_palette_prize = 0x20,
};
inline uint16 unit_palette_flags(const marker_palette_entry *entry) { return uint16(entry->option0); }
inline int16 unit_palette_team(const marker_palette_entry *entry) { return entry->option1; }
inline void set_unit_palette_team(marker_palette_entry *entry, int16 team) { entry->option1 = team; }
inline uint16 unit_marker_facing(const marker_data *marker) { return uint16(marker->values[0]); }

inline int16 no_sound_definition(tag) { return NONE; }
inline int16 no_projectile_group(tag) { return NONE; }

// Calls up the subsystem numbers, each with when it runs.
struct simulation_hook_procedures {
    // Game interface: a line of the in-game message log (alliances, the command trace).
    hook<void(const char *text)> post_message{"post_message"};
    // Game interface: a monster left play or changed owner (removal hook, change of owner).
    hook<void(int16 monster)> selection_monster_removed{"selection_monster_removed"};
    hook<void(int16 monster)> selection_monster_changed{"selection_monster_changed"};
    // Game interface: chat and selection-group commands when they run.
    hook<void(int16 player, uint16 flags, const char *text)> chat_message{"chat_message"};
    hook<void(int16 player, int16 group, int16 count, const int16 *monsters)> set_selection_group{
        "set_selection_group"};
    // Renderer: points (packed x, y bytes) added to the overhead map's drawing as the
    // player's; flag 0x1 opens the map, 0x2 then clears the drawing.
    hook<void(int16 player, uint16 flags, int16 count, const int16 *points)> add_map_drawing{"add_map_drawing"};
    // Game interface: the final scoring pass of a game played back from a film or a
    // saved game (the post-game report follows, at the latest when the film ends).
    hook<void()> playback_game_decided{"playback_game_decided"};
    // Sound: an interface announcement (alliances, a unit joining or leaving the local player).
    hook<void(int16 sound)> queue_interface_sound{"queue_interface_sound"};
    // Map actions: the mask of teams a 'prta' action reserves for the game kind.
    hook<uint16(int16 game_kind)> reserved_teams_for_game_kind{"reserved_teams_for_game_kind"};
    // Sound: the index of a sound definition, NONE when it cannot be loaded (definition
    // postprocessing).
    hook<int16(tag sound_tag)> load_sound{"load_sound", no_sound_definition};
    // Sound: a sound at an object, owned by it (flags 256); and the end of its looping
    // sounds (when the object is deleted).
    hook<void(int16 sound, int16 object)> play_object_sound{"play_object_sound"};
    hook<void(int16 object)> stop_sounds_of_owner{"stop_sounds_of_owner"};
    // Renderer: a new object or a monster's new action offered to the automatic camera.
    hook<void(int16 object, int16 player)> offer_object_to_camera{"offer_object_to_camera"};
    // Map actions: the action with that identifier, when it exists, is told its order
    // succeeded (a unit arrived, picked up what it was sent for).
    hook<void(int16 identifier)> map_action_succeeded{"map_action_succeeded"};
    // Map actions: a new map action of the behaviour's type whose subject is the
    // monster (ambient life, when the monster is made); false when none can be made.
    hook<bool(int16 monster, tag code)> new_ambient_life_action{"new_ambient_life_action"};
    // The "game" preferences: whether the parental lock is on (a killed unit then
    // leaves no body, only an effect that is drawn); until registered, off.
    hook<bool()> parental_lock_on{"parental_lock_on"};
    // Game interface: the local team was eliminated (in a network game, when the "game"
    // preferences ask for it, a caption and the automatic camera watching the rest).
    hook<void()> local_team_eliminated{"local_team_eliminated"};
    // Map actions: fills a wild monster's zeroed state block (in the ambient-life pool)
    // for its behaviour, right after the block is handed out.
    hook<void(tag code, int16 monster)> initialize_ambient_life_state{"initialize_ambient_life_state"};
};

inline int16 no_map_size() { return 0; }

// A local projectile group to start among the world's: its definition, where, the
// object it follows and the object it aims at (each with its identifier), a source
// object, flags and a colour variant (NONE for none).
struct local_group_request {
    int16 definition;
    world_point3d position;
    int16 central_object;
    int16 central_identifier;
    int16 target_object;
    int16 target_identifier;
    int16 source_object;
    int16 flags;
    int16 color_variant;
};
inline int16 no_local_group(const local_group_request *) { return NONE; }
// A cell walk's visitor: true stops the walk.
using cell_walk_procedure = bool (*)(int32 cell_x, int32 cell_y, const world_point2d *start, const world_point2d *end,
                                     void *data);
inline int16 no_cell_model(int32, int32) { return NONE; }
marker_data *find_unit_marker_by_scan(int16 identifier);
inline void level_ground_normal(const world_point2d *, world_vector3d *normal) { *normal = {0, 0, 16384}; }

// Calls to the world's modules, registered with the simulation's: without a map (and
// in tests that register none) the map has no size, no markers and no units.
struct simulation_world_hooks {
    // The loaded map's size in cells; 0 without a map.
    hook<int16()> map_width{"map_width", no_map_size};
    hook<int16()> map_height{"map_height", no_map_size};
    // Height of the mesh at a point: mode 0 the surface, 1 the ground, 2 the media
    // surface; -4096 outside the map.
    hook<int32(const world_point2d *point, int16 mode)> mesh_height_at_point{"mesh_height_at_point"};
    // The unit normal (16384 = 1.0) of the ground under the point.
    hook<void(const world_point2d *point, world_vector3d *normal)> mesh_normal_at_point{"mesh_normal_at_point",
                                                                                         level_ground_normal};
    // Whether the cell under the point has media and the point lies in its region.
    hook<bool(const world_point2d *point)> point_in_media{"point_in_media"};
    // The mesh's height limit; false when the mesh has none.
    hook<bool(int32 *limit)> height_limit{"height_limit"};
    // A move tested against the models around a cell: true on a hit, with the corrected end.
    hook<bool(const world_point3d *from, world_point3d *to, world_vector3d *normal, int16 radius)>
        model_collision_at_cell{"model_collision_at_cell"};
    // The unit palette entries (the n-th entry of marker type 3) and the unit markers
    // (the i-th marker of type 3), none past the counts.
    hook<int16()> unit_palette_count{"unit_palette_count"};
    hook<marker_palette_entry *(int16 n)> get_unit_palette_entry{"get_unit_palette_entry"};
    hook<int16()> unit_marker_count{"unit_marker_count"};
    hook<marker_data *(int16 index)> get_unit_marker{"get_unit_marker"};
    // The first of those unit markers with the identifier, none without one (the world
    // reads its list in place; until then the two hooks above are asked marker by marker).
    hook<marker_data *(int16 identifier)> find_unit_marker{"find_unit_marker", find_unit_marker_by_scan};
    // Where the mesh has no ground (a placed model stands there): the top of the cell's
    // model, probed from height 4096 down; false without a model.
    hook<bool(const world_point2d *point, int32 *height)> model_height_at_point{"model_height_at_point"};
    // The index of a local projectile group definition, NONE when it cannot be loaded
    // (map start); a group started from a request, NONE when none could be.
    hook<int16(tag group_tag)> load_local_projectile_group{"load_local_projectile_group", no_projectile_group};
    hook<int16(const local_group_request *request)> new_local_projectile_group{"new_local_projectile_group",
                                                                               no_local_group};
    // A local group started for a monster (its confusion, its following effect) stops
    // making particles and ends when its last one has (the monster leaves play, the
    // confusion ends).
    hook<void(int16 group)> stop_local_projectile_group{"stop_local_projectile_group"};
    // The index of a mesh effect definition ('meef'), NONE when it cannot be loaded
    // (map start); a shock wave of it started at a point (nothing without one).
    hook<int16(tag mesh_effect_tag)> load_mesh_effect{"load_mesh_effect", no_projectile_group};
    hook<void(int16 definition, const world_point3d *point)> new_mesh_effect{"new_mesh_effect"};
    // The particle density at a point (0 without particles).
    hook<int16(const world_point3d *point)> particle_density_at{"particle_density_at"};
    // Paths and the movement step: a cell's flags word (the terrain types of its first
    // and second triangles in bits 4-7 and 0-3, 0x200 burned), 0 outside the map;
    // whether a fire burns in the cell; the model standing on it, NONE when none.
    hook<uint16(int32 x, int32 y)> cell_flags{"cell_flags"};
    hook<bool(int32 x, int32 y)> cell_is_burning{"cell_is_burning"};
    hook<int16(int32 x, int32 y)> cell_model{"cell_model", no_cell_model};
    // The attack step's lines of fire: whether a model stands in the first or the last
    // stretch of the line rising by its elevation; the cells a segment crosses, in
    // order, until the visitor answers true (then true).
    hook<bool(const world_point3d *start, const world_point3d *end, angle elevation)> line_hits_model{
        "line_hits_model"};
    hook<bool(const world_point2d *start, const world_point2d *end, cell_walk_procedure visit, void *data)>
        walk_cells_along_line{"walk_cells_along_line"};
};

// The tables in effect; the program registers into them at start-up.
simulation_hook_procedures &get_simulation_hooks();
simulation_world_hooks &get_simulation_world_hooks();
// Every entry of both back to its default (tests).
void reset_simulation_hooks();

// The unit marker with that identifier, or none.
marker_data *find_unit_marker_by_identifier(int16 identifier);

} // namespace vask
