// Wind: one 3-D vector that drifts toward a target drawn again at random intervals,
// all from the synchronised generator so that every machine has the same gusts.
// The map set-up starts it from the mesh's wind tag; the world tick updates it;
// particles, ballistic local projectiles and projectiles read it.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"

namespace vask {

constexpr tag wind_group_tag = four_cc("wind");

// Velocities are 32-bit fixed point whose low 8 bits every draw drops.
struct wind_definition {
    uint32 flags;               // not read
    int32 period_base;          // ticks between target changes
    int32 period_range;
    int32 rate;                 // the most each axis moves toward its target per tick
    int32 target_base[3];
    int32 target_range[3];
    int32 countdown;            // run time: ticks until the next target change
    int32 current[3];           // run time
    int32 target[3];            // run time
    uint8 unused[60];
};
static_assert(sizeof(wind_definition) == 128);
extern const byte_swap_code wind_definition_byte_swap[];
extern const wind_definition default_wind_definition;

// Start-up: allocates the "wind" group; no wind.
void initialize_wind();
// Map set-up, with the mesh's wind tag: false (and no wind) for NONE or 0, or when
// the definition is missing ("wind definition missing.", kind 11).
bool initialize_wind_for_new_map(tag wind_tag);
// Per world tick, after animated scenery.
void update_wind();
// The current wind {x, y, z}, none when the map has no wind.
const int32 *get_wind_velocity();
// Map end.
void dispose_wind();
definition_group *get_wind_definitions();

// value moved toward target by at most step.
int32 approach_value(int32 value, int32 target, int32 step);

} // namespace vask
