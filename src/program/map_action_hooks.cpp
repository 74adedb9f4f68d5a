// The map actions' registrations above the game: sound definitions for the tags of
// parameters, captions over the game view, the mission text's page turns and whether
// the overhead map is open.
#include "program/map_action_hooks.h"

#include "tag_files/definitions.h"
#include "interface/screen_text.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "render/overhead_map.h"
#include "sound/sound_definitions.h"

namespace vask {

void register_map_action_hooks()
{
    map_action_hook_procedures &hooks = get_map_action_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.show_caption = display_caption;
    hooks.page_text = [] { page_text(true); };
    hooks.overhead_map_is_open = overhead_map_is_open;
}

} // namespace vask
