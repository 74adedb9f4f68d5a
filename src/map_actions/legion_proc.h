// The legion procedure's state record ('legi', hidden parameter '#glo'), kept
// big-endian in the action's parameters, and the call one legion makes on an allied
// one. Its tests and the fuzz target read the record.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"

#include <cstddef>

namespace vask {

constexpr int16 maximum_legion_groups = 6;
constexpr int16 maximum_legion_units = 60;

enum : uint32 {
    _legion_record_stored = 0x01,
    _legion_pushed_back = 0x02,
    _legion_enemy_in_range = 0x04,
    _legion_losing_vitality = 0x10,
    _legion_called_by_ally = 0x20,
    _legion_circle_mode = 0x40,
};

enum legion_state : int16 {
    _legion_moving = 0,
    _legion_attacking = 1,
};

struct legion_group {
    int32 offset[2];                // its place from the anchor, in the layout's frame
    uint16 relative_facing;
    uint8 unused10[2];
    int32 formation;
    int32 guards;                   // the group it guards; -1 none
    int16 container;                // the unit container action's index
    int16 unit_count;               // living units this run
    int32 units;                    // the first of them in the run's unit list
    world_point2d centre;
    int16 mode;                     // 0 move, 1 attack
    uint8 unused38[2];
    world_point2d ordered_position;
    uint16 ordered_facing;
    uint8 unused50[2];
};
static_assert(sizeof(legion_group) == 52);

struct legion_globals {
    uint32 flags;
    int32 vision_range;
    int32 attack_range[2];          // to start attacking, to keep attacking
    fixed power_ratio;
    fixed vitality_tolerance;
    int16 action;
    int16 state;
    int32 reference_vitality;
    int32 total_power;
    uint16 facing;
    int16 circle_radius;
    int32 preference_distance;
    world_point2d anchor;
    world_point2d line[2];
    int32 group_count;
    legion_group groups[maximum_legion_groups];
};
static_assert(sizeof(legion_globals) == 384);
static_assert(offsetof(legion_globals, anchor) == 44 && offsetof(legion_globals, groups) == 72);
extern const byte_swap_code legion_globals_byte_swap[];

// An allied legion called to attack: its stored record gains flag 0x20. An action of
// another type, or one without a record, is left alone.
void call_legion_ally(int16 action);

} // namespace vask
