// The surround procedure's state record ('surr', hidden parameter '#cst'), kept
// big-endian in the action's parameters; its tests and the fuzz target read it.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

namespace vask {

struct surround_record {
    int16 state;                    // 0 surrounding, 1 attacking
    int16 first_count;              // units at the first run; -1 before
    int32 loss;                     // -1: no loss ends it
    int32 countdown;                // runs left; -1: no time ends it
};
static_assert(sizeof(surround_record) == 12);
extern const byte_swap_code surround_record_byte_swap[];

} // namespace vask
