// Reinforcement waves and teleport knots ('knot'): a pad of placed models that brings
// waves of units onto the map one after another, each centred on the pad with its
// layout kept, and that hands the units standing on it to a chained knot. The knot's
// whole state is one record kept big-endian in its hidden '#glo' parameter.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"

#include <cstddef>

namespace vask {

constexpr int16 maximum_knot_models = 5;
constexpr int16 maximum_knot_waves = 16;
constexpr int16 maximum_pad_units = 32;

enum knot_state : int16 {
    _knot_idle = 0,
    _knot_bringing_in = 1,
    _knot_sending_out = 2,
};

struct knot_wave {
    int16 wave;          // the wave action's index, NONE for none
    int16 arrived;       // the 'acow' action's index, NONE for none
    int16 destination;   // the knot it is bound for, NONE for none
};
static_assert(sizeof(knot_wave) == 6);

struct knot_record {
    int16 action;
    uint8 unused2[2];
    world_point2d centre;
    int32 radius;
    int16 state;
    uint8 unused18[2];
    int32 hand_over_pending;
    int32 state_start;
    int32 duration;
    int32 model_count;
    int16 models[maximum_knot_models];
    int16 permutations[maximum_knot_models];
    int16 start_action;
    knot_wave queue[maximum_knot_waves];
    int16 queue_count;
    knot_wave in_play[maximum_knot_waves];
    int16 in_play_count;
    int16 next;
    int32 box_centre;
    int32 box_wave_centre;
};
static_assert(sizeof(knot_record) == 264);
static_assert(offsetof(knot_record, centre) == 4 && offsetof(knot_record, hand_over_pending) == 20 &&
              offsetof(knot_record, models) == 36 && offsetof(knot_record, queue) == 58 &&
              offsetof(knot_record, in_play) == 156 && offsetof(knot_record, next) == 254 &&
              offsetof(knot_record, box_wave_centre) == 260);
extern const byte_swap_code knot_record_byte_swap[];

int16 waves_action_proc(int16 action);

// Builds the record from the knot's parameters; false when it has no model, no
// duration, or neither waves nor a pending hand-over.
bool initialize_knot(int16 action, knot_record *knot);
// The entry work of a state, and its start time.
void set_knot_state(knot_record *knot, int16 state);
// The hand-over between a knot and its "next".
void exchange_knot_waves(knot_record *x, knot_record *y);
// The centre of the points (their box's centre or their average) and their radius.
int32 point_set_centre(int16 count, const world_point2d *points, world_point2d *centre, bool box);
// The identifiers of the live, visible units within the radius, in array order (at most 32).
int16 find_units_in_radius(const world_point2d &point, int32 radius, int16 *identifiers);
int16 count_units_in_radius(const world_point2d &point, int32 radius);

} // namespace vask
