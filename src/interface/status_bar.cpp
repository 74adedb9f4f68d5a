// Least stand-in for the status bar and the control bar until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/status_bar.h"

namespace vask {

void set_status_bar_visible(bool) {}
void set_control_bar_visible(bool) {}
void update_status_bar() {}
void update_control_bar() {}
void press_status_bar_tips_button() {}

} // namespace vask
