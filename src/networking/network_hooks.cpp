// The networking's record of upward calls, registered by the program at start-up.
#include "networking/network_hooks.h"

namespace vask {

namespace {

network_hooks hooks = {};

} // namespace

network_hooks &get_network_hooks() { return hooks; }

} // namespace vask
