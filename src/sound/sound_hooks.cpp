// The sound code's table of calls into the world, the camera and the game interface,
// each defaulting to a procedure that does nothing until the program's top registers
// the real one.
#include "sound/sound_hooks.h"

namespace vask {

namespace {

sound_hooks hooks;

} // namespace

sound_hooks &get_sound_hooks() { return hooks; }

} // namespace vask
