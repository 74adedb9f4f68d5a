// Least stand-in for the entry-point cache until the game interface subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct dialog;

// The tag file holding that entry point, or NONE.
int16 find_entry_point_file_index(tag map_tag);
// After the tag database was loaded again.
void forget_entry_point_cache();
// Once, when the main menu is first built.
bool build_entry_point_cache();
// The map lists (the level chooser): no entry point is cached yet, so they stay empty.
int16 fill_entry_point_list(dialog *d, int16 item, uint32 wanted_flags, tag selected, bool shortcut);
tag map_list_get_selected_tag(dialog *d, int16 item);
int16 map_list_get_selected_file_index(dialog *d, int16 item);

} // namespace vask
