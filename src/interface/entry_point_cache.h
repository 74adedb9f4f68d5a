// Least stand-in for the entry-point cache until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

// The tag file holding that entry point, or NONE.
int16 find_entry_point_file_index(tag map_tag);
// After the tag database was loaded again.
void forget_entry_point_cache();

} // namespace vask
