// Least stand-in for the in-game texts until the game interface subsystem is built; the
// entry file registers these with the shell.
#include "interface/screen_text.h"

namespace vask {

void initialize_screen_text() {}
void set_screen_notice(int16) {}
void display_caption(const char *, const char *, int16) {}

} // namespace vask
