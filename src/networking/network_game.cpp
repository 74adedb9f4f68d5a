// Least stand-in for the network game until the networking subsystem is built; the
// entry file registers these with the shell.
#include "networking/network_game.h"

namespace vask {

int32 start_network_modules() { return 1; }
int16 network_game_setup(network_start_words, new_game_parameters *) { return int16(0); }
bool return_to_network_gathering(new_game_parameters *, int16, bool) { return false; }
bool synchronize_network_game_start() { return true; }
void update_network_game(int16) {}
bool is_network_host() { return false; }
void leave_network_game_hook() {}
const char *get_network_message(int16) { return ""; }
int32 check_network_available(char *reason)
{
    if (reason)
        reason[0] = 0;
    return 1;
}

} // namespace vask
