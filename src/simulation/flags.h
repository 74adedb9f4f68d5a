// Flags: fixed and portable flags, their holders and goal lines, driven by the
// scoring pass every 16 ticks.
#pragma once

#include "cseries/cseries.h"

namespace vask {

enum : uint16 {
    _flag_goal_scoring = 0x1,
    _flag_every_team_near_counts = 0x2,
    _flag_unheld_counts_for_last_holder = 0x4,
    _flag_holder_must_keep = 0x8,
    _flag_every_flag_held = 0x10,
};

// Start-up step.
void initialize_flags();
// New map and map end.
void initialize_flags_for_new_map();
void dispose_flags();
// The scoring pass: the flags held per team (16 entries) after elapsed ticks; true
// when every flag is settled.
bool update_flag_holders(uint16 options, int16 elapsed, int16 *flags_held);
int16 count_flag_owning_teams();
int16 count_neutral_flags();

} // namespace vask
