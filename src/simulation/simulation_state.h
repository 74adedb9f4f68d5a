// The simulation's records in the canonical state form (cseries/state_encoding.h):
// every field that decides what happens next, field by field in array order. Left
// out: pointers, caches rebuilt from other fields, drawing state (the interface's
// change bits, the renderer's bytes) and what differs between the machines of one
// game by design (the local player and team, the local team's visibility). Called by
// the program's state trace, each inside the part it names.
#pragma once

#include "cseries/state_encoding.h"

namespace vask {

// Part monsters: the monsters, the active squads and the ambient-life pool's free
// bytes (the program's state trace adds the wild units' state blocks after them, by
// their behaviours' layouts, which the map actions own).
void encode_monster_state(state_encoder *encoder);
// Part objects: the objects and the per-cell object lists.
void encode_object_state(state_encoder *encoder);
// Part projectiles.
void encode_projectile_state(state_encoder *encoder);
// Part paths.
void encode_path_state(state_encoder *encoder);
// Part players and teams: players, teams, the alliance matrix, the flags and the
// game statistics.
void encode_player_and_team_state(state_encoder *encoder);
// Part globals: the formations' and move groups' counters, the attack AI's queue and
// the spatial groups.
void encode_simulation_globals(state_encoder *encoder);

} // namespace vask
