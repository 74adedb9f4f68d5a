// Least stand-in for the entry-point cache until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/entry_point_cache.h"

namespace vask {

int16 find_entry_point_file_index(tag) { return int16(NONE); }
void forget_entry_point_cache() {}

} // namespace vask
