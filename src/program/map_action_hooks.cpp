// The map actions' registrations: sound definitions for the tags of parameters,
// captions over the game view, and the parameter buffer's creation and disposal
// around each map, the mission text's page turns, and the scripted camera glide.
#include "program/map_action_hooks.h"

#include "tag_files/definitions.h"
#include "interface/screen_text.h"
#include "map_actions/camera_action_proc.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "map_actions/sniffing.h"
#include "render/automatic_camera.h"
#include "sound/sound_definitions.h"

namespace vask {

void register_map_action_hooks()
{
    map_action_hook_procedures &hooks = get_map_action_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.show_caption = display_caption;
    hooks.page_text = [] { page_text(true); };
    // The world tick's step of the scripted camera glide.
    get_camera_mode_hooks().update_map_action_camera = update_map_action_camera;
}

void add_map_action_map_setup(map_setup_hooks *m)
{
    m->new_map_action_parameter_buffer = new_map_action_parameter_buffer;
    m->initialize_sniffing = initialize_sniffing;
}

void add_map_action_map_dispose(map_dispose_hooks *d)
{
    d->dispose_map_actions = dispose_map_actions;
    d->dispose_sniffing = dispose_sniffing;
}

} // namespace vask
