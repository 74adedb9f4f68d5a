// Local projectile groups: presentation-only emitters of particles (splashes on
// water, the flames and smoke fire shows, ambience placed by markers). A group has a
// centre, a definition from an 'lpgr' tag, three states (starting, running, ending)
// and a list of particles moved by its local physics. Groups are advanced and drawn
// by the view's scene build (at most 6 ticks a frame) and by the restore loop of a
// saved game; all their draws are effects_random's, so nothing here touches the
// simulation. Start-up, map set-up and its end call the lifecycle in local_physics.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/data.h"
#include "cseries/hooks.h"
#include "cseries/world_math.h"
#include "tag_files/definitions.h"

namespace vask {

struct effect_view;
struct marker_data;
struct marker_palette_entry;

constexpr tag local_projectile_group_tag = four_cc("lpgr");
constexpr int16 maximum_local_projectile_group_definitions = 64;
constexpr int16 maximum_local_projectile_groups = 96;
constexpr int16 maximum_local_projectiles = 512;
constexpr int16 maximum_local_projectile_ticks = 6;

enum local_projectile_group_definition_flags : uint32 {
    _lpgr_made_once = 0x1,
    _lpgr_wind = 0x2,
    _lpgr_ends_below_surface = 0x4,
    _lpgr_has_lifetime = 0x8,
    _lpgr_ends_with_animation = 0x10,
    _lpgr_not_animated = 0x20,
    _lpgr_start_phase = 0x40,
    _lpgr_run_duration = 0x80,
    _lpgr_end_phase = 0x100,
    _lpgr_fades_in = 0x200,
    _lpgr_count_grows = 0x400,
    _lpgr_runs_hidden = 0x800,
    _lpgr_carries_particles = 0x1000,
    _lpgr_fades_out = 0x2000,
    _lpgr_count_falls = 0x4000,
    _lpgr_count_zero_at_end = 0x8000,
    _lpgr_ends_when_empty = 0x10000,
    _lpgr_start_width_ramp = 0x20000,
    _lpgr_start_height_ramp = 0x40000,
    _lpgr_end_width_ramp = 0x80000,
    _lpgr_end_height_ramp = 0x100000,
    _lpgr_even_spread = 0x200000,
    _lpgr_no_surface_test = 0x400000,
    _lpgr_first_frame = 0x800000,
    _lpgr_reflected = 0x1000000,
    _lpgr_on_media_surface = 0x2000000,
    _lpgr_single_ticks = 0x4000000,
    _lpgr_group_shading = 0x8000000,
};

enum local_projectile_fade_kind : int16 {
    _fade_none = 0,
    _fade_in_over_lifetime = 1,
    _fade_in_over_animation = 2,
    _fade_out_over_lifetime = 3,
    _fade_out_over_animation = 4,
};

struct local_projectile_group_definition {
    uint32 flags;
    tag collection_reference_tag;   // 'core'
    tag local_physics_tag;          // 'phys' or NONE
    int16 sequence;
    int16 ground_mark_sequence;     // NONE: none
    int16 scale_base, scale_range;                 // 256 = 1.0
    int16 slowness_base, slowness_range;           // 256 = the sequence's ticks per frame
    int16 count_base, count_range;
    int32 spawn_radius_base, spawn_radius_range;
    int32 lifetime_base, lifetime_range;           // ticks
    int16 fade_kind;
    int16 height_offset;
    int16 start_duration_base, start_duration_range;
    int16 end_duration_base, end_duration_range;
    int32 run_duration_base, run_duration_range;
    int16 start_width[2], start_height[2];         // scales at the start phase's beginning and end
    int16 end_width[2], end_height[2];
    uint8 reserved[40];
    int16 collection_reference_index;   // run time
    int16 collection_index;             // run time
    int16 reserved_run_time;            // run time: -1
    int16 local_physics_index;          // run time: NONE for none
};
static_assert(sizeof(local_projectile_group_definition) == 128);
extern const byte_swap_code local_projectile_group_definition_byte_swap[];

enum local_projectile_group_flags : uint16 {
    _group_invisible = 0x1,
    _group_stamps_ground = 0x2,   // and marks a fire group
};

enum local_projectile_group_state : int16 {
    _group_starting = 0,
    _group_running = 1,
    _group_ending = 2,
};

struct local_projectile_group {
    int16 salt;                 // doubles as the map actions' identifier
    uint16 flags;
    int16 definition;
    int16 wanted_count;         // NONE: makes no particles by itself
    int16 particle_count;
    int16 first_particle;
    world_point3d centre;
    int32 run_duration_left;
    int16 start_duration, end_duration;
    int16 central_object, central_object_salt;
    int16 source_radius;        // NONE: no source
    int16 source_low, source_high;
    world_point3d source_position;
    uint16 intensity;           // 65535: fully opaque
    uint16 facing;
    int16 shading_set;
    int16 state;
    int16 state_clock;
};

// The 32 bytes of a particle's motion, laid out by its group's motion kind.
union local_motion_state {
    struct {
        int32 velocity[3];
    } ballistic;
    struct {
        uint16 angle;
        int16 angular_speed;
        int32 radius, amplitude, period, time, vertical_speed;
    } orbiting;
    struct {
        uint16 longitude, longitude_speed, latitude, latitude_speed;
        int32 radius, period, time;
    } spherical;
    struct {
        int32 velocity[2];
    } attracted;
    struct {
        uint16 longitude, longitude_speed, latitude, latitude_speed;
        int32 radius, duration, time;
    } bursting;
    uint8 bytes[32];
};
static_assert(sizeof(local_motion_state) == 32);

struct local_projectile {
    int16 salt;
    int16 group, group_salt;
    int16 next;                 // of the same group, NONE at the end
    local_motion_state motion;
    int32 offset[3];            // from the group centre
    uint16 facing;
    int16 scale;                // 256 = 1.0
    int8 sequence, frame, tick, ticks_per_frame;
    int32 age, lifetime;
    int16 permutation;
    int32 sound_location[6];
};

// Zero-filled by callers.
struct local_projectile_group_request {
    int16 definition;           // NONE creates nothing
    uint16 flags;
    world_point3d point;
    int16 central_object, central_object_salt;
    int16 source_object, source_object_salt;
    uint16 intensity;
    uint16 facing;
    int16 shading_set;
};

struct local_projectile_request {
    int16 group, group_salt;
    int32 offset[3];
    uint16 facing;
    local_motion_state motion;
};

// What the groups read of objects (the simulation's), registered from the program:
// false when the object is gone or its salt differs.
struct local_projectile_object {
    world_point3d position;
    int16 radius;
    int16 height_low, height_high;
    bool tested_for_visibility;
    uint16 cell_visibility;     // bit 0 seen at all, bit 1 fully
};
struct local_projectile_hook_procedures {
    hook<bool(int16 object, int16 salt, local_projectile_object *object_state)> get_object{"get_object"};
};
local_projectile_hook_procedures &get_local_projectile_hooks();

// ---- Lifecycle (called from local_physics' start-up, set-up and dispose).
void initialize_local_projectile_groups();
void initialize_local_projectile_groups_for_new_map();
void dispose_local_projectile_groups();

definition_group *get_local_projectile_group_definitions();
local_projectile_group_definition *get_local_projectile_group_definition(int16 index);
bool postprocess_local_projectile_group_definition(definition_group *group, int16 index, uint32 tag_identifier,
                                                   void *definition);
void local_projectile_group_definition_references(definition_group *group, int16 index, void *definition,
                                                  definition_reference_report report);

data_array *get_local_projectile_group_array();
data_array *get_local_projectile_array();
local_projectile_group *get_local_projectile_group(int16 index);
local_projectile *get_local_projectile(int16 index);

int16 new_local_projectile_group(const local_projectile_group_request *request);
int16 add_local_projectile(int16 group, const world_point3d *point);
void stop_local_projectile_group(int16 group);
void set_local_projectile_group_count(int16 group, int16 count);
void set_local_projectile_group_intensity(int16 group, uint16 intensity);
void set_local_projectile_group_position(int16 group, const world_point3d *point);
void set_local_projectile_group_center(int16 group, const world_point3d *point);
void set_local_projectile_group_central_object(int16 group, int16 object, int16 salt);
int16 find_local_projectile_groups(const int16 *identifiers, int16 count, int16 *indices);
void delete_local_projectile_group(int16 group);
void delete_local_projectile(int16 particle, int16 group);

// Spawns up to count particles (the state step's count).
void spawn_local_projectiles(int16 group, int16 count);
// The state step: true when it deleted the group; the out values are the drawing's.
bool count_wanted_local_projectiles(int16 group, int16 ticks, uint16 *intensity, int16 *count, int16 *width_scale,
                                    int16 *height_scale);
// True when the particle ended (and was unlinked and deleted).
bool move_local_projectile(int16 particle, int16 group, int16 ticks);
bool animate_local_projectile(int16 particle, int16 ticks);

// The scene build of every view: advances every group by the view's ticks (0 .. 6)
// and draws the visible ones.
void draw_local_projectile_groups(const effect_view *view);
// The restore loop of a saved game: groups that run hidden advance, nothing drawn.
void update_local_projectile_groups(int16 ticks);

// The marker type "local projectile group".
void local_projectile_group_palette_proc(marker_palette_entry *entry);
int16 new_local_projectile_group_from_marker(marker_data *marker);

} // namespace vask
