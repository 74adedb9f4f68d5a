// Mirror groups: positioned, fading copies of a shared local projectile group. Fire
// runs a few shared flame and smoke groups once and shows one of them at every
// burning cell through a mirror: it fades in, stays its lifetime, fades out and ends
// (putting out its cell's fire when it mirrors a fire group). Mirrors exist only on
// maps that allow fire: fire's lifecycle calls theirs; the world tick updates them
// after fire, and the scene build draws them after the local projectile groups.
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"

namespace vask {

struct effect_view;

constexpr int16 maximum_mirror_groups = 256;
constexpr int16 mirror_group_stamps = 7;

enum mirror_group_state : int16 {
    _mirror_fading_in = 0,
    _mirror_steady = 1,
    _mirror_fading_out = 2,
};

struct mirror_group_data {
    uint16 salt;
    int16 group;                // the mirrored local projectile group
    world_point3d position;     // added to the group's particle offsets
    int32 lifetime;             // steady ticks left; NONE for ever
    int16 fade_in, fade_out;    // ticks
    int16 stamps_left;
    uint16 intensity;           // 0 .. 65534
    int16 state;
    int16 counter;              // ticks in the current fading state
};

struct mirror_group_request {
    int16 group;
    world_point3d position;
    int32 lifetime;
    int16 fade_in, fade_out;
};

// Start-up: the "mirror groups" array. Fire's map set-up makes it valid on maps that
// allow fire; fire's dispose invalidates it.
void initialize_mirror_groups();
void initialize_mirror_groups_for_new_map();
void dispose_mirror_groups();

data_array *get_mirror_group_array();
mirror_group_data *get_mirror_group(int16 index);

// NONE when all 256 are in use or mirrors are off for the map.
int16 new_mirror_group(const mirror_group_request *request);
// The same from its fields.
int16 new_mirror_group(int16 shared_group, const world_point3d *point, int32 lifetime, int32 fade_in, int32 fade_out);
// Per world tick, after fire.
void update_mirror_groups();
// The scene build, on maps that allow fire.
void draw_mirror_groups(const effect_view *view);
// A particle of a ground-stamping group was born at offset: each mirror of the group
// may leave a ground mark there (seven at most).
void stamp_mirror_groups(int16 group, const int32 offset[3]);
void delete_mirror_groups_of_group(int16 group);

} // namespace vask
