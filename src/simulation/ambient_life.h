// Ambient life: a monster whose definition names an ambient behaviour (a four-
// character code) gets, when it is created, a map action of that type with itself as
// subject, and a small block of state from a pool reset at every new map. The
// map-action engine runs the behaviour; it finds the state through the monster's
// ambient_life field.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr int32 ambient_life_pool_size = 4096;

// Program start: the pool (out of memory is reported and leaves it absent).
void initialize_ambient_life();
// Each new map, before the monsters are made: the whole pool free again.
void reset_ambient_life_pool();
int16 ambient_life_state_size(tag code);
// From new_monster, for a definition that names a behaviour.
void new_ambient_life_monster(int16 monster, tag code);
void allocate_ambient_life_state(tag code, int16 monster);
// The monster's state, none when it has none or when the state of its definition's
// behaviour would not lie whole inside the pool.
void *get_ambient_life_state(int16 monster);
int32 ambient_life_free_bytes();

} // namespace vask
