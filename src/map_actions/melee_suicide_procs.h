// The melee ('mele', hidden parameter '#glo', 16 bytes) and suicide ('suic', hidden
// parameter '#glo', 544 bytes) procedures' state records, kept big-endian in the
// action's parameters; their tests and the fuzz target read them.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

#include <cstddef>

namespace vask {

enum : int16 {
    _melee_no_target = -1,
    _melee_marching = 0,
    _melee_attacking = 1,
};

struct melee_record {
    uint32 flags;                   // bit 0: started
    int16 action;
    int16 state;
    int32 formation;
    int32 stronger_margin;          // 'dith'
};
static_assert(sizeof(melee_record) == 16);
extern const byte_swap_code melee_record_byte_swap[];

constexpr int16 maximum_suicide_units = 64;

enum : uint32 {
    _suicide_started = 0x1,
    _suicide_dumb = 0x2,
};

struct suicide_unit {
    int16 monster;                  // NONE until brought into play
    int16 identifier;
    int16 circling_countdown;
    int16 start_delay;              // runs before it is brought in
};
static_assert(sizeof(suicide_unit) == 8);

struct suicide_record {
    uint32 flags;
    int16 action;
    int16 start_action;             // index of the 'suin' action, NONE without one
    int32 circling_runs;            // 'fedu'
    int32 detonation_count;         // 'deth'
    int32 stronger_strength;        // 'mipt', 16.16
    int32 stronger_margin;          // 'dith'
    int32 regroup_distance;         // 'dera'
    int16 unit_count;
    suicide_unit units[maximum_suicide_units];
    uint8 unused542[2];             // the natural alignment's padding; zero
};
static_assert(sizeof(suicide_record) == 544);
static_assert(offsetof(suicide_record, units) == 30);
extern const byte_swap_code suicide_record_byte_swap[];

} // namespace vask
