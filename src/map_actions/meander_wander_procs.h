// The meander procedure's state record ('mean', hidden parameter '#glo', 656 bytes),
// kept big-endian in the action's parameters; its tests and the fuzz target read it.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"

#include <cstddef>

namespace vask {

constexpr int16 maximum_meander_units = 64;
constexpr int16 maximum_meander_waypoints = 32;

struct meander_unit {
    int16 monster;
    int16 identifier;
    int16 countdown;                // runs before it is sent again
};
static_assert(sizeof(meander_unit) == 6);

struct meander_record {
    int16 action;
    int16 unit_count;
    meander_unit units[maximum_meander_units];
    int16 waypoint_count;
    uint8 unused390[2];
    world_point2d waypoints[maximum_meander_waypoints];
    int32 offset_radius;
    int32 search_half_width;        // in cells
};
static_assert(sizeof(meander_record) == 656);
static_assert(offsetof(meander_record, waypoints) == 392);
extern const byte_swap_code meander_record_byte_swap[];

} // namespace vask
