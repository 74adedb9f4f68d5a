// The pursuit procedure's state record ('invi', hidden parameter '#glo'), kept
// big-endian in the action's parameters; its tests and the fuzz target read it.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"

#include <cstddef>

namespace vask {

constexpr int16 maximum_pursuers = 32;
constexpr int16 maximum_pursuit_waypoints = 16;

enum pursuer_state : int16 {
    _pursuer_moving = 0,
    _pursuer_moving_uninterrupted = 1,
    _pursuer_watching_media = 2,
    _pursuer_yelling = 3,
    _pursuer_yelling_at_ground = 4,
    _pursuer_sniffing = 5,
    _pursuer_attacking = 6,
    _pursuer_attacking_ground = 7,
};

struct pursuer {
    int16 monster;
    int16 identifier;
    int16 state;
    int8 timer;                     // runs left; negative: expired
    int8 repeats;                   // ground attacks still to make
    int16 alertness;
};
static_assert(sizeof(pursuer) == 10);

struct pursue_globals {
    int16 action;
    int16 quarry_monster;
    int16 quarry_identifier;
    uint8 unused6[2];
    world_point2d last_position;
    uint32 moved;
    int32 media_range;
    int32 land_range;
    int16 initial_alertness;
    int16 alertness_gain;
    int16 alertness_loss;
    uint8 unused34[2];
    int32 ground_scatter;
    int16 pursuer_count;
    pursuer pursuers[maximum_pursuers];
    int16 waypoint_count;
    world_point2d waypoints[maximum_pursuit_waypoints];
    int32 waypoint_scatter;
};
static_assert(sizeof(pursue_globals) == 496);
static_assert(offsetof(pursue_globals, pursuers) == 42 && offsetof(pursue_globals, waypoints) == 364);
extern const byte_swap_code pursue_globals_byte_swap[];

} // namespace vask
