// Squads ('squa') and platoons ('plat'): a platoon owns squads of units, keeps one
// current state (a 'plmo' or 'plsc' action) and runs it each time it runs; a whole
// platoon is placed at a point with a facing, each squad in formation at its place in
// the platoon's layout. All state lives in the actions' parameters.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

int16 squad_action_proc(int16 action);
int16 platoon_action_proc(int16 action);

// Makes the state action current (NONE clears the state); rebuilds the squads.
void set_platoon_state(int16 platoon, int16 state);
// Rebuilds "#squ" by triggering every squad of "init".
void initialize_platoon_squads(int16 platoon);
// Sends every registered squad to its place in the layout moved to target, turned to facing.
void place_platoon(int16 platoon, const world_point2d &target, angle facing);
// Sends one squad's units into formation at their place.
void place_squad(int16 squad, const world_point2d &reference, const world_point2d &target, angle reference_facing,
                 angle facing);
// Reports a squad none of whose units exists any more as succeeded.
void report_empty_squad(int16 squad);

// The platoon's own "#squ" (an empty one counts); the number of its identifiers, or
// NONE when it has none. At most maximum identifiers are copied.
int16 read_platoon_squads(int16 platoon, int16 *identifiers, int16 maximum);

} // namespace vask
