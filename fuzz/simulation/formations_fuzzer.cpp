// The formation record as the 'form' tag and the formation command carry it: read,
// checked and, when usable, laid out by every formation for groups of 1 to 30. A record
// the layouts cannot use must be refused; a usable one must place every unit.
#include "simulation_fuzzing.h"

#include "simulation/formations.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    simulation_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 40)
        return 0;
    formation_definition record;
    const bool usable = read_formation_record(data, &record);
    formation_definition swapped;
    std::memcpy(&swapped, data, sizeof swapped);
    byte_swap_records("fuzzed formation", &swapped, int32(sizeof swapped), 1, formation_definition_byte_swap);
    if (postprocess_formation_definition(get_formation_definitions(), 0, 0, &swapped) != usable)
        __builtin_trap();
    if (!usable)
        return 0;
    set_player_formation(0, record);
    const world_point2d goal = {size > 44 ? int32(data[40]) << 8 : 5000, size > 44 ? int32(data[41]) << 8 : 5000};
    const angle facing = size > 43 ? angle((data[42] << 8) | data[43]) : 0;
    world_point2d points[30];
    angle facings[30];
    for (int16 formation = -1; formation <= number_of_formations; ++formation)
        for (int16 n = 1; n <= 30; ++n)
            place_in_formation(0, formation, &goal, points, facings, facing, n);
    return 0;
}
