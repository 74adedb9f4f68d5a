// Scenery: the static furniture of a map (trees, rocks, walls, fence posts, flags,
// barrels), objects made from scenery markers and 'scen' definitions; and animated
// scenery, a small record per animated object that steps its frames every tick.
// The map set-up loads the definitions through the markers' palette; the world
// tick steps the animations; the object drawing reads their frames.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/data.h"
#include "tag_files/definitions.h"
#include "world/world_hooks.h"

namespace vask {

constexpr tag scenery_group_tag = four_cc("scen");
constexpr int16 maximum_scenery_definitions = 32;
constexpr int16 maximum_animated_scenery = 128;
constexpr int16 maximum_blocking_scenery = 4096;

struct marker_palette_entry;
struct marker_data;

enum : uint32 {
    _scenery_object_flag_400 = 0x1,
    _scenery_random_orientation = 0x2,
    _scenery_is_flag = 0x8,
    _scenery_object_flag_4000000 = 0x10,
    _scenery_stands_on_model = 0x20,
    _scenery_animated = 0x40,
    _scenery_blocks = 0x80,
    _scenery_damage_drives_model_animation = 0x100,
    _scenery_destruction_starts_model_animation = 0x200,
};

struct scenery_definition {
    uint32 flags;
    tag collection_reference_tag;     // 'core'
    tag object_tag;                   // 'obje'
    tag projectile_tag;               // 'proj', NONE for none
    int16 flag_scoring_kind;
    int16 flag_value;
    uint8 unused20[4];
    tag damaged_projectile_group_tag;     // 'prgr', NONE for none
    tag destroyed_projectile_group_tag;
    uint32 unused32[2];
    int16 standing_sequence;
    int16 destroyed_sequence;         // NONE: destroyed scenery vanishes
    int16 unused44[4];
    int16 destroyed_model_permutation_step;
    uint8 unswapped54[58];
    int16 damaged_projectile_group_index;     // run time
    int16 destroyed_projectile_group_index;
    int16 unused116[2];
    int16 collection_reference_index;
    int16 unused122;
    int16 object_definition_index;
    int16 projectile_definition_index;
};
static_assert(sizeof(scenery_definition) == 128);
extern const byte_swap_code scenery_definition_byte_swap[];
extern const scenery_definition default_scenery_definition;

enum : uint16 {
    _animated_scenery_backwards = 1,
};

struct animated_scenery_data {
    int16 salt;
    uint16 flags;
    int16 object;
    uint8 collection;
    uint8 sequence;
    int8 frame;
    uint8 tick_counter;
    uint8 frame_delay;    // ticks; a frame lasts delay + 1
    uint8 unused;
    uint32 age;           // ticks
};
static_assert(sizeof(animated_scenery_data) == 16);

// Start-up: the "scenery" group and the "anim. scenery" array.
void initialize_scenery();
// Map set-up: both made valid (empty).
void initialize_scenery_for_new_map();
// Map end: both invalidated.
void dispose_scenery();
definition_group *get_scenery_definitions();
data_array *get_animated_scenery_array();

bool postprocess_scenery_definition(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
void scenery_definition_dependencies(definition_group *group, int16 index, void *definition,
                                     definition_reference_report report);
// A definition whose postprocess succeeded; none for anything else.
scenery_definition *get_scenery_definition(int16 index);
// The scenery definition the object was placed from; NONE for any other object.
int16 scenery_definition_of_object(int16 object);

// The marker type's procedures: the palette entry's definition resolved (NONE when
// missing or unusable); a scenery object placed where the marker stands, when the
// game's difficulty and scoring kind allow it (NONE when nothing is placed).
void scenery_palette_proc(marker_palette_entry *entry);
int16 new_scenery_from_marker(marker_data *marker);
// The game's difficulty reaches the marker's minimum and, in network games and
// films that do not keep the player's view, the entry allows the scoring kind.
bool scenery_marker_allowed(const marker_palette_entry *entry, const marker_data *marker);
// An object of the definition at the marker's position and orientation; NONE
// without a definition or with the object array full.
int16 new_scenery(int16 definition, const marker_data *marker);
// The marker type's instance procedure: the object deleted and the cells it
// blocked given back.
void delete_scenery_object(int16 object);
// The radius within which the definition's objects block the terrain: the first
// scaled value of the standing sequence times the object definition's size plus
// its size variance, over 256.
int32 scenery_blocking_radius(int16 definition);

// Blocking scenery: set lays a blocker of radius r at the centre (the cells of its
// square, those whose corners come within r when r > 255, never model ground);
// clear removes the blocker laid there with that radius and gives the square's
// cells back their base with every other live blocker on them.
void set_scenery_cells(const world_point2d *centre, int32 radius, bool set);
// A placed blocking scenery object lays its radius where it stands; released (after
// the object is gone) where it stood.
void lay_scenery_blocking(int16 object);
void release_scenery_blocking(int16 object, const world_point3d *position);
// Whether a live blocking scenery marks the cell (read when a cell is settled).
bool scenery_marks_cell(int32 x, int32 y);
// Whether a blocker of radius r at the centre marks the cell (of a map w x h).
bool scenery_radius_marks_cell(const world_point2d *centre, int32 radius, int32 x, int32 y, int32 width,
                               int32 height);

// The damage handler of scenery objects: damage applied, projectile groups started,
// the wreck or the vanishing, the model under it driven.
void damage_scenery(scenery_hit *hit, int16 object);
// True when the scenery must vanish (no destroyed sequence).
bool push_damaged_scenery(const scenery_hit *hit, int16 object);
void set_scenery_model_animation_frame(int16 object, bool last);
void start_model_animation_under_scenery(int16 object);

// Animated scenery: takes over the object's sprite animation (NONE in its
// animation byte when the array is full); steps every record each tick.
int16 new_animated_scenery(int16 object, uint16 flags);
void step_animated_scenery(animated_scenery_data *record);
// Per world tick, after the connectors.
void update_animated_scenery();
// The record's sequence and frame; false (nothing) for NONE.
bool get_animated_scenery_frame(int16 record, int16 *sequence, int16 *frame);

} // namespace vask
