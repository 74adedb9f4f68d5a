// Lightning: bolts that grow from an origin toward a target along a curved path,
// hold, and vanish; on their way they can scorch the ground and deal damage every
// 128 units. The path's control points come from game_random and the update runs
// first in the world tick, so that damage and scorch marks fall alike on every
// machine. Projectiles that carry a lightning system make bolts and move their ends;
// start-up, the map set-up and its end call the lifecycle.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/data.h"
#include "cseries/world_math.h"
#include "tag_files/definitions.h"

namespace vask {

struct effect_view;

constexpr tag lightning_group_tag = four_cc("ligh");
constexpr int16 maximum_lightning_systems = 4;
constexpr int16 maximum_lightning_bolts = 32;
constexpr int32 lightning_damage_spacing = 128;

enum : uint32 {
    _lightning_travels = 0x1,
    _lightning_scorches = 0x2,
    _lightning_damages = 0x4,
};

struct lightning_system_definition {
    uint32 flags;
    tag collection_reference_tag;   // 'core'
    int32 hold_time;                // ticks
    int32 end_time;                 // ticks
    int32 tail_length;              // travelling bolts
    int16 branch_sequence;
    int16 bolt_sequence;
    int16 scorch_sequence;
    int16 speed;                    // world units per tick
    int16 reserved;
    int16 branch_steps_base;
    int16 branch_steps_range;
    int16 branch_width;
    int16 bolt_width;
    int16 branch_turn;
    int16 damage[8];                // type, flags, damage, delta, radius, radius delta, front speed, push
    int16 strands;
    int16 collection_reference_index;   // run time
    int16 collection_index;             // run time
    int16 shading_set;                  // run time
};
static_assert(sizeof(lightning_system_definition) == 64);
extern const byte_swap_code lightning_system_definition_byte_swap[];
extern const lightning_system_definition default_lightning_system_definition;

enum lightning_state : int16 {
    _lightning_growing = 0,
    _lightning_holding = 1,
    _lightning_ended = 2,
};

struct lightning_bolt {
    int16 salt;
    int16 system;
    int16 shading_set;
    int16 source, source_salt;     // NONE: none
    int16 target, target_salt;
    world_point3d origin, target_point, control[2];
    world_point3d last_point;      // the end of the stretch the path effects have had
    int32 age;
    int32 state_clock;
    int32 duration;                // growth, ticks
    int16 segments;
    int16 state;
    world_point3d tip;
};

struct lightning_request {
    int16 system;                  // NONE makes nothing
    int16 source;
    int16 target;
    world_point3d origin;
    world_point3d target_point;
};

// Start-up: the group and the array; lightning off.
void initialize_lightning();
// Map set-up: both made valid, lightning on.
void initialize_lightning_for_new_map();
// Map end.
void dispose_lightning();
// Per world tick, first of the updates.
void update_lightning();

definition_group *get_lightning_definitions();
lightning_system_definition *get_lightning_system(int16 index);
bool postprocess_lightning_system(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
void lightning_system_dependencies(definition_group *group, int16 index, void *definition,
                                   definition_reference_report report);

// NONE while no map is loaded, without a system, or with 32 bolts alive.
int16 new_lightning(const lightning_request *request);
// Replaces the given ends (null keeps one) and recomputes length, growth and segments.
void set_lightning_endpoints(int16 bolt, const world_point3d *origin, const world_point3d *target);
int16 get_lightning_state(int16 bolt);
lightning_bolt *get_lightning_bolt(int16 bolt);
// The bolt's cubic curve at t (0 .. 256).
void lightning_curve_point(const lightning_bolt *bolt, int32 t, world_point3d *point);
// The scene build of every view: each bolt with segments as camera-facing sprites
// along its curve, jittered, branched and flickering from effects_random, with its
// mirror image over reflecting water.
void draw_lightning(const effect_view *view);
int32 cubic_bezier(int32 c0, int32 c1, int32 c2, int32 c3, int32 t);

} // namespace vask
