// The map actions' registrations: sound definitions for the tags of parameters,
// captions over the game view, CD music and sounds, and the parameter buffer's
// creation and disposal around each map, the mission text's page turns, and the
// scripted camera glide.
#include "program/map_action_hooks.h"

#include "tag_files/definitions.h"
#include "interface/screen_text.h"
#include "map_actions/camera_action_proc.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "map_actions/sniffing.h"
#include "render/automatic_camera.h"
#include "sound/cd_audio.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_sources.h"

namespace vask {

void register_map_action_hooks()
{
    map_action_hook_procedures &hooks = get_map_action_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.show_caption = display_caption;
    hooks.page_text = [] { page_text(true); };
    hooks.request_cd_audio_track = request_cd_audio_track;
    hooks.fade_out_cd_audio = [](int32 ticks) { fade_out_cd_audio(ticks, false); };
    hooks.play_sound = [](int16 sound, int16 object) {
        if (object == NONE)
            play_sound(sound, NONE, nullptr, 256);
        else
            play_owner_sound(sound, object, 256);
    };
    hooks.set_sound_source_target = set_sound_source_target;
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
