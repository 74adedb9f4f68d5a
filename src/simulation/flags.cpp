// Flags: the scoring pass asks for the flags held per team. The map's flag scenery
// is not read yet, so no team holds a flag and every flag is settled.
#include "simulation/flags.h"

#include <cstring>

namespace vask {

void initialize_flags() {}
void initialize_flags_for_new_map() {}
void dispose_flags() {}

bool update_flag_holders(uint16, int16, int16 *flags_held)
{
    std::memset(flags_held, 0, 16 * sizeof *flags_held);
    return true;
}

int16 count_flag_owning_teams() { return 0; }
int16 count_neutral_flags() { return 0; }

} // namespace vask
