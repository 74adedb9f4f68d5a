// Least stand-in for the key and command watch until the map actions subsystem is built; the
// entry file registers these with the shell.
#include "map_actions/sniffing.h"

namespace vask {

int16 sniff_player_command(const void *) { return int16(1); }

} // namespace vask
