// What the one-shot unit orders ('move', 'rout', 'pick', 'sham', 'moma') share with
// their tests: the live units of a list and the placement test of a cell.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// The units of a list parameter still in play (at most maximum), as indices.
int16 read_live_subjects(int16 action, uint32 name, int16 *out, int16 maximum);
// No placed model stands on the cell and no visible obstacle lies in it.
bool cell_is_free_for_placement(int32 cell_x, int32 cell_y);

} // namespace vask
