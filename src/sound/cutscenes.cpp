// Least stand-in for cut-scenes until the sound subsystem is built; the
// entry file registers these with the shell.
#include "sound/cutscenes.h"

namespace vask {

void play_cutscene(const char *, bool, int16) {}
bool cutscene_exists(const char *) { return false; }

} // namespace vask
