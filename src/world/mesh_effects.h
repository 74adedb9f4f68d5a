// Mesh effects: shock waves through the terrain. A ring starts where a projectile
// group bursts and widens each tick, lifting (or sinking) the ground, or the water
// where water covers it, as a travelling bump that falls as the ring grows; objects
// on the moving ground are kept on it; at the end the area's LOD data is recomputed.
// No random draws: every machine deforms the terrain alike. Start-up, the map set-up
// and its end call the lifecycle; the world tick updates them (after units).
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/data.h"
#include "cseries/world_math.h"
#include "tag_files/definitions.h"

namespace vask {

struct effect_view;

constexpr tag mesh_effect_group_tag = four_cc("meef");
constexpr int16 maximum_mesh_effect_definitions = 32;
constexpr int16 maximum_mesh_effects = 16;

enum : uint32 {
    _mesh_effect_lowers = 1,
    _mesh_effect_draws_ring = 2,
};

struct mesh_effect_definition {
    uint32 flags;
    int16 height;             // the bump's height at the start
    int16 radius;             // below 1: only the camera shakes
    int16 sharpness;
    int16 speed;              // world units per tick
    int16 start_radius;
    int16 camera_shake;       // NONE for none
    tag collection_reference_tag;   // 'core'
    int16 ring_sequence;
    int16 ring_segments;      // at most 47
    int16 ring_width;
    int16 ring_height;
    int16 collection_reference_index;   // run time
    int16 collection_index;             // run time
    int16 shading_set;                  // run time
    int16 unused;
};
static_assert(sizeof(mesh_effect_definition) == 36);
extern const byte_swap_code mesh_effect_definition_byte_swap[];
extern const mesh_effect_definition default_mesh_effect_definition;

struct mesh_effect_data {
    uint16 salt;
    int16 definition;
    int16 cell_x, cell_y;     // the centre: the nearest cell corner
    int32 ground_height;      // the surface at the centre, water included
    int32 step;               // ticks run
    int16 ring_frame;
    int16 frame_ticks;
};

// Start-up: the array and the group.
void initialize_mesh_effects();
// Map set-up: both valid.
void initialize_mesh_effects_for_new_map();
// Map end.
void dispose_mesh_effects();
// Per world tick.
void update_mesh_effects();

definition_group *get_mesh_effect_definitions();
mesh_effect_definition *get_mesh_effect_definition(int16 index);
bool postprocess_mesh_effect(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
void mesh_effect_dependencies(definition_group *group, int16 index, void *definition,
                              definition_reference_report report);
mesh_effect_data *get_mesh_effect(int16 index);
// A shock wave of the definition at the point; NONE without a definition or with
// the array full.
int16 new_mesh_effect(int16 definition, int32 x, int32 y);
// The scene build of every view: each visible ring that draws, as one textured
// quad per segment (an annulus at the ring's height, faded as it widens).
void draw_mesh_effects(const effect_view *view);
// The frame index of view 0 of a sequence's frame n; NONE when missing.
int16 mesh_effect_ring_frame(int16 collection, int16 sequence, int16 n);
// The bump's height at distance d from the centre for a ring of radius r (0 when
// no ring yet), before the lowering flag.
int32 mesh_effect_profile(const mesh_effect_definition *d, int32 r, int32 distance);

} // namespace vask
