// Least stand-in for the entry-point cache until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/entry_point_cache.h"

namespace vask {

int16 find_entry_point_file_index(tag) { return int16(NONE); }
void forget_entry_point_cache() {}
bool build_entry_point_cache() { return true; }
int16 fill_entry_point_list(dialog *, int16, uint32, tag, bool) { return 0; }
tag map_list_get_selected_tag(dialog *, int16) { return tag(NONE); }
int16 map_list_get_selected_file_index(dialog *, int16) { return int16(NONE); }

} // namespace vask
