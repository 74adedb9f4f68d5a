// The online client's record of upward calls, filled by the program at start-up.
#include "online/online_hooks.h"

namespace vask {

namespace {
online_hooks hooks;
}

online_hooks &get_online_hooks() { return hooks; }
void reset_online_hooks() { hooks = online_hooks{}; }

} // namespace vask
