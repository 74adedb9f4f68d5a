// Ambient wildlife: the behaviours' state blocks in the ambient-life pool and their
// initialisers, which the simulation calls (through its hooks) when it gives a wild
// unit its state; the behaviours themselves run through the procedure table.
#pragma once

#include "cseries/cseries.h"
#include "cseries/state_encoding.h"
#include "cseries/world_math.h"

namespace vask {

struct chic_ambient_state {
    int32 timer;                    // ticks
    world_point2d home;
};
static_assert(sizeof(chic_ambient_state) == 12);
using peas_ambient_state = chic_ambient_state;

enum : uint32 {
    _deer_displaced = 0x1,
};
struct deer_ambient_state {
    uint32 flags;
    int32 timer;
    world_point2d home;
    int16 last_vitality;
    uint8 unused18[2];
};
static_assert(sizeof(deer_ambient_state) == 20);

struct soar_ambient_state {
    int32 move_timer;
    int32 wing_timer;
};
static_assert(sizeof(soar_ambient_state) == 8);

void init_chic_ambient_state(int16 monster);
void init_deer_ambient_state(int16 monster);
void init_peas_ambient_state(int16 monster);
void init_soar_ambient_state(int16 monster);
// The initialiser of the behaviour's code; nothing for a code of no behaviour.
void initialize_ambient_life_state(tag code, int16 monster);

// The wild units' state blocks in the canonical state form, field by field in monster
// order, each by its behaviour's layout (the pool's bytes are never hashed as they lie).
void encode_ambient_life_states(state_encoder *encoder);

} // namespace vask
