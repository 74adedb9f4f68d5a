// Least stand-in for the network game until the networking subsystem is built; the
// entry file registers these with the shell.
#include "networking/network_game.h"

#include "cseries/string_utilities.h"

namespace vask {

namespace {

constexpr int32 reason_size = 256;
char unavailable_reason[reason_size] = "";

} // namespace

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
        string_format(reason, reason_size, "%s", unavailable_reason);
    return unavailable_reason[0] ? 0 : 1;
}

void set_network_unavailable_reason(const char *reason)
{
    string_format(unavailable_reason, reason_size, "%s", reason ? reason : "");
}

} // namespace vask
