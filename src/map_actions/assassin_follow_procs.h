// The assassin ('assa', hidden parameter '#glo') and follow ('foll', hidden
// parameter '!glb') procedures' state records, kept big-endian in the action's
// parameters; their tests and the fuzz target read them.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"

#include <cstddef>

namespace vask {

constexpr int16 maximum_assassins = 10;

struct assassin {
    int16 monster;                  // NONE until its unit is in play
    int16 identifier;
    int16 countdown;
    int16 wait;                     // runs before it enters
};
static_assert(sizeof(assassin) == 8);

struct assassin_globals {
    uint32 flags;                   // bit 0: stored
    int16 action;
    uint8 unused6[2];
    int32 radius;
    int32 countdown_start;
    int16 assassin_count;
    assassin assassins[maximum_assassins];
    uint8 unused98[18];             // the record keeps its stored size; zero
};
static_assert(sizeof(assassin_globals) == 116);
static_assert(offsetof(assassin_globals, assassins) == 18);
extern const byte_swap_code assassin_globals_byte_swap[];

enum : uint32 {
    _follow_record_stored = 0x01,
    _follow_far_behind = 0x02,
    _follow_no_leader = 0x04,
    _follow_listed_units = 0x08,
    _follow_stop = 0x10,
};

struct follow_globals {
    uint32 flags;
    int16 action;
    uint8 unused6[2];
    int32 range;
    int32 distance;
    world_point2d centre;
    world_point2d last_destination;
    uint8 unused32[4];              // the record keeps its stored size; zero
};
static_assert(sizeof(follow_globals) == 36);
extern const byte_swap_code follow_globals_byte_swap[];

} // namespace vask
