// The control procedures' services used by the other procedures: a group's state
// actions, a unit list replaced in an action, and the state of a lock.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Gives a 'grou' action a new list of state actions; nothing for another type.
void set_group_state_actions(int16 group, const int16 *identifiers, int16 n);
// Replaces the action's own type-2 parameters of that name with one list; the number stored.
int16 replace_unit_list(int16 action, uint32 name, const int16 *identifiers, int16 n);
// The 74-byte lock state of a 'lock' action from its parameters; false when it cannot be built.
bool init_lock_state(int16 action, void *record);

} // namespace vask
