// Wind: the "wind" group of one definition whose run-time fields hold the current
// wind, its target and the countdown to the next gust. Set up with the map, stepped
// by the world tick, read by the motion code of particles and projectiles.
#include "world/wind.h"

#include "cseries/errors.h"
#include "cseries/world_math.h"

namespace vask {

// Keeps one wind vector for the map and moves it each tick toward a target that is redrawn when a
// countdown runs out. The static pointer wind doubles as the on switch:
// initialize_wind_for_new_map sets it once the definition is loaded, and while it is null
// update_wind and dispose_wind do nothing and get_wind_velocity returns null. Countdown and target
// use up game_random draws, so the number and order of those draws must not change.
constexpr const char *source_file = "wind";

// The ten four-byte codes cover flags through target_range, 40 bytes; 4, 24 and 60 are the sizes
// of countdown, of current with target, and of unused, which brings the total to the record's 128.
const byte_swap_code wind_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    4, 24, 60,
    _bs_end_group};

const wind_definition default_wind_definition = {
    0, 60, 150, 8192, {-655360, -655360, 0}, {1310720, 1310720, 0}, 0, {}, {}, {}};

namespace {

definition_group wind_definitions = {
    "wind", wind_group_tag, 1, 1, int16(sizeof(wind_definition)), nullptr, nullptr, nullptr, &default_wind_definition,
    wind_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

wind_definition *wind = nullptr;

void reset_wind_countdown()
{
    wind->countdown = wind->period_base;
    if (wind->period_range > 0)
        wind->countdown = wrap_add(wind->countdown, int32((int64(wind->period_range) * game_random()) >> 16));
}

void choose_wind_target()
{
    for (int axis = 0; axis < 3; ++axis) {
        const int32 base = wind->target_base[axis] >> 8;
        const int32 range = wind->target_range[axis];
        // Base and range are taken in units of 256 and shifted back: base -655360, range 1310720
        // and a draw of 32768 give -2560 + 2560 = 0. A range below 256 uses no draw.
        if (range >= 256)
            wind->target[axis] = int32(uint32(base + int32((int64(range >> 8) * game_random()) >> 16)) << 8);
        else
            wind->target[axis] = int32(uint32(base) << 8);
    }
}

} // namespace

definition_group *get_wind_definitions() { return &wind_definitions; }

void initialize_wind()
{
    if (!wind_definitions.definitions)
        allocate_definitions(&wind_definitions);
    wind = nullptr;
}

bool initialize_wind_for_new_map(tag wind_tag)
{
    if (wind_tag == tag(NONE) || wind_tag == 0)
        return false;
    make_definitions_valid(&wind_definitions);
    const int16 index = get_definition(&wind_definitions, wind_tag);
    if (index == NONE) {
        report_error(error_data_missing, source_file, __LINE__, "wind definition missing.");
        return false;
    }
    wind = static_cast<wind_definition *>(get_definition_data(&wind_definitions, 0));
    if (!wind)
        return false;
    reset_wind_countdown();
    choose_wind_target();
    // The map opens with the wind already at its target instead of building up from old values.
    for (int axis = 0; axis < 3; ++axis)
        wind->current[axis] = wind->target[axis];
    return true;
}

int32 approach_value(int32 value, int32 target, int32 step)
{
    // The step must not be negative, or the value would move away from the target. The 64-bit sum
    // cannot wrap before it is clamped.
    if (value > target)
        return int32(max_of<int64>(int64(value) - step, target));
    if (value < target)
        return int32(min_of<int64>(int64(value) + step, target));
    return value;
}

void update_wind()
{
    if (!wind)
        return;
    wind->countdown = wrap_sub(wind->countdown, 1);
    if (wind->countdown < 1) {
        reset_wind_countdown();
        choose_wind_target();
    }
    for (int axis = 0; axis < 3; ++axis)
        wind->current[axis] = approach_value(wind->current[axis], wind->target[axis], wind->rate);
}

const int32 *get_wind_velocity() { return wind ? wind->current : nullptr; }

void dispose_wind()
{
    if (!wind)
        return;
    wind = nullptr;
    invalidate_definitions(&wind_definitions);
}

} // namespace vask
