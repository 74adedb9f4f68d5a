// Least stand-in for the network game until the networking subsystem is built: the calls
// the shell makes are here and do nothing (or answer the quiet value).
#pragma once

#include "cseries/cseries.h"
#include "shell/new_game_parameters.h"

namespace vask {

// Network set-up: 1 start, 2 quit, 0 back to the menu.
int16 network_game_setup(network_start_words words, new_game_parameters *parameters);
// After a network game.
bool return_to_network_gathering(new_game_parameters *parameters, int16 end_reason, bool failed_to_start);
// When a network game starts.
bool synchronize_network_game_start();
// The command intake of a network game.
void update_network_game(int16 ticks);
// Whether this machine hosts the game.
bool is_network_host();
// When a game is left.
void leave_network_game_hook();
// A network message text.
const char *get_network_message(int16 index);
// Nonzero when networking can be used; otherwise the reason (256 bytes). The stand-in
// answers that it can (the network set-up then returns to the menu), unless a reason
// was given below.
int32 check_network_available(char *reason);
// The stand-in has no net modules to look for: the menus' warning about unusable
// networking is shown by giving it the reason it answers; none (or "") makes the
// networking usable again.
void set_network_unavailable_reason(const char *reason);

} // namespace vask
