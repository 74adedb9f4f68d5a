// What the map actions call in the subsystems above them: sound definitions for the
// tags of their parameters, the interface's text pages and captions, and whether the
// renderer's overhead map is open (through a hook, so that a game without a display
// runs the map actions without the renderer). Registered from the program at
// start-up; every entry does nothing (or answers its stated default) until then.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

struct map_action_hook_procedures {
    // The loaded sound definition of a tag (NONE when it cannot be had); at load.
    hook<int16(tag)> get_sound_definition{"get_sound_definition", [](tag) { return int16(NONE); }};
    // Turns the mission text pages one page on ('miss').
    hook<void()> page_text{"page_text"};
    // Shows a caption over the game view for a number of ticks (sniffing's texts).
    hook<void(const char *title, const char *text, int16 ticks)> show_caption{"show_caption"};
    // Whether the overhead map is open (a sniffer of kind 1 asks); until registered, closed.
    hook<bool()> overhead_map_is_open{"overhead_map_is_open"};
};

map_action_hook_procedures &get_map_action_hooks();

} // namespace vask
