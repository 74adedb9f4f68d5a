// The harass procedure's state record ('girl', hidden parameter '#glo'), kept
// big-endian in the action's parameters; its tests and the fuzz target read it.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"

#include <cstddef>

namespace vask {

constexpr int16 maximum_harassers = 64;

enum harasser_state : int16 {
    _harasser_idle = 0,
    _harasser_picking_up = 1,
    _harasser_rallying = 2,
    _harasser_closing_in = 3,
    _harasser_fighting = 4,
    _harasser_recovered = 5,
    _harasser_evading = 6,
};

struct harass_unit {
    int16 monster;
    int16 identifier;
    int16 last_vitality;
    int16 state;
    int16 target_object;            // NONE when it was sent for nothing
};
static_assert(sizeof(harass_unit) == 10);

enum : uint32 {
    _harass_record_stored = 0x1,
    _harass_has_rally_point = 0x2,
};

struct harass_globals {
    int16 action;
    uint8 unused2[2];
    int32 search_radius;
    int32 pick_up_range;
    int16 unit_count;
    harass_unit units[maximum_harassers];
    uint8 unused654[2];
    world_point2d rally_point;
    int16 team;
    uint8 unused666[2];
    uint32 flags;
};
static_assert(sizeof(harass_globals) == 672);
static_assert(offsetof(harass_globals, units) == 14 && offsetof(harass_globals, rally_point) == 656 &&
              offsetof(harass_globals, flags) == 668);
extern const byte_swap_code harass_globals_byte_swap[];

} // namespace vask
