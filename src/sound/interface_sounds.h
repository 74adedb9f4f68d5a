// Interface announcements: game events told to the player by a spoken line and a
// text. Number n is entry n of the 'inns' sound list and string n of 'ings'. At most
// 4 wait, they never overlap, a short pause separates them and a duplicate is dropped.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Start-up step.
void initialize_interface_sounds();
// Map set-up: the lists loaded, the queue empty, the pause full.
void initialize_interface_sounds_for_new_map();
void dispose_interface_sounds_for_map();
// Once per world update with the ticks it ran.
void update_interface_sounds(int16 ticks);
// Queues an announcement.
void queue_interface_sound(int16 announcement);

// For tests: the queue as it stands.
int16 queued_interface_sounds(int16 *numbers);

} // namespace vask
