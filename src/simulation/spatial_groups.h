// Spatial groups: every 32 ticks the map-action driver rebuilds a picture of the
// battlefield, clusters of monsters of one team and one definition standing close
// together, and supergroups joining neighbouring groups of one team. The records live
// in one fixed buffer and are thrown away at the next rebuild; the attack AI and the
// map actions read them.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int32 spatial_groups_buffer_size = 24576;
constexpr int16 spatial_group_growth_limit = 30;

// Links are offsets into the buffer (NONE: none), so the records keep their 32-bit
// slots on every machine.
struct spatial_group {
    uint16 flags;                   // bit 0: joined to a supergroup
    int16 team;
    int16 definition;
    uint8 unused6[2];
    world_point2d centre;
    int16 radius;
    uint16 facing;
    int16 strength;
    int16 reach;
    int16 velocity[2];
    int32 committed_strength;
    int32 committed_ratio;          // committed strength / strength, 16.16
    int16 member_count;
    uint8 unused38[2];
    int32 next;
    int32 attackers;
    int32 ai_word;
    int32 supergroup;
    int16 members[1];               // member_count monster indices
};
constexpr int32 spatial_group_header_size = 56;
static_assert(offsetof(spatial_group, members) == spatial_group_header_size);

struct spatial_supergroup {
    int16 team;
    int16 first_monster;
    world_point2d centre;
    int16 radius;
    uint16 facing;
    uint16 strength;
    int16 member_count;
    int16 reach;
    int16 velocity[2];
    uint8 unused26[2];
    int32 next;
};
static_assert(sizeof(spatial_supergroup) == 32);

// Start-up: the buffer (a fatal error when it cannot be had). Map end: nothing.
void allocate_spatial_groups();
void dispose_spatial_groups();
// The map-action buffer reset: both lists emptied.
void clear_spatial_groups();
// Every 32 ticks from the map-action driver, before the map actions and the attack AI.
void build_spatial_groups();

// The lists in their order (NONE ends them), and the records at those offsets.
int32 first_spatial_group();
int32 first_spatial_supergroup();
spatial_group *spatial_group_at(int32 offset);
spatial_supergroup *spatial_supergroup_at(int32 offset);
// By position in list order (map actions walk the groups by index).
int16 spatial_group_count();
spatial_group *get_spatial_group(int16 index);

// The first enemy group of g's team lying nearer the point than g, toward it.
spatial_group *find_spatial_group_toward_point(const world_point2d *point, const spatial_group *group, int16 team);

} // namespace vask
