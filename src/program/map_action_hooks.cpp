// The map actions' registrations above the game: sound definitions for the tags of
// parameters, captions over the game view, the mission text's page turns, CD music
// and sounds, the selection, the overhead map's state, and the camera that scripted
// camera work moves and whose glide the world tick steps.
#include "program/map_action_hooks.h"
#include "program/world_hooks.h"

#include "tag_files/definitions.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "map_actions/camera_action_proc.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "render/automatic_camera.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "sound/cd_audio.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_sources.h"

namespace vask {

void register_map_action_camera_hooks()
{
    map_action_hook_procedures &hooks = get_map_action_hooks();
    hooks.get_sound_listener = get_listener_position;
    hooks.remove_monster_from_selection = remove_monster_from_selection;
    hooks.set_camera_mode_flags = set_camera_mode_flags;
    hooks.get_camera_view = [](map_action_camera_view *view) {
        const observer_camera *camera = get_observer_camera();
        if (camera)
            *view = {camera->x, camera->y, camera->z, camera->facing, camera->zoom};
        return camera != nullptr;
    };
    hooks.set_camera_view = [](const map_action_camera_view *view) {
        if (observer_camera *camera = get_observer_camera()) {
            camera->x = view->x;
            camera->y = view->y;
            camera->z = view->z;
            camera->facing = view->facing;
            camera->zoom = view->zoom;
        }
    };
    hooks.start_camera_shake = start_camera_shake;
    // The world tick's step of the scripted camera glide.
    get_camera_mode_hooks().update_map_action_camera = update_map_action_camera;
}

void register_map_action_hooks()
{
    map_action_hook_procedures &hooks = get_map_action_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.show_caption = display_caption;
    hooks.page_text = [] { page_text(true); };
    hooks.set_text_page = [](int16 page) { turn_text_page_to(page); };
    hooks.overhead_map_is_open = overhead_map_is_open;
    hooks.request_cd_audio_track = request_cd_audio_track;
    hooks.fade_out_cd_audio = [](int32 ticks) { fade_out_cd_audio(ticks, false); };
    hooks.play_sound = [](int16 sound, int16 object) {
        if (object == NONE)
            play_sound(sound, NONE, nullptr, 256);
        else
            play_owner_sound(sound, object, 256);
    };
    hooks.set_sound_source_target = set_sound_source_target;
    register_map_action_camera_hooks();
}

} // namespace vask
