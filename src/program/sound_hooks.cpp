// The sound subsystem's registrations: the hooks it calls in the shell, input,
// camera, terrain, objects and game interface, and its map set-up and disposal steps.
// The fires' and the weather's ambient sounds come from the world (world_hooks.cpp).
#include "program/sound_hooks.h"
#include "world/media.h"
#include "program/world_hooks.h"

#include "cseries/machine.h"
#include "graphics/shapes.h"
#include "input/input_controller_linux.h"
#include "interface/screen_text.h"
#include "render/observer.h"
#include "render/render_maps.h"
#include "shell/game_preferences.h"
#include "shell/memory_pool.h"
#include "simulation/objects.h"
#include "sound/interface_sounds.h"
#include "sound/sound_definitions.h"
#include "sound/sound_hooks.h"
#include "sound/sound_manager.h"
#include "world/mesh.h"

#include <SDL/SDL.h>

namespace vask {

namespace {

// The "game" preferences' option that shows the captions of sounds.
constexpr uint32 game_pref_sound_captions = 0x4;

bool film_stop_requested()
{
    // The keys' state follows the events, which nothing else pumps while a film plays.
    SDL_PumpEvents();
    return is_key_down(71) || is_key_down(0) || is_key_down(56) || is_mouse_button_down(3);
}

void clear_screen_for_film_end()
{
    if (SDL_Surface *screen = SDL_GetVideoSurface()) {
        SDL_FillRect(screen, nullptr, 0);
        SDL_Flip(screen);
    }
}

// The game camera as the sound manager hears through it; none outside a game.
bool get_camera_listener(sound_listener *listener)
{
    const observer_sound_listener *o = get_observer_sound_listener();
    if (!o)
        return false;
    listener->position = {o->x, o->y, o->z};
    listener->facing = o->facing;
    return true;
}

// A sound's owner is a game object: it is heard where the object stands until the
// object is gone or hidden.
bool get_object_location(int16 owner, world_point3d *point)
{
    const object_data *o = get_object_data(owner);
    if (!o || (o->flags & _object_hidden))
        return false;
    *point = o->position;
    return true;
}

// Whether the point lies in the media region: the renderer's coverage rows, in
// texels (an eighth of a cell). The manager also asks that the sound lie below the
// surface there.
bool point_in_media_region(const world_point2d *point)
{
    return point_in_media(point->x >> texel_shift, point->y >> texel_shift);
}

world_distance mesh_surface_height(const world_point2d *point)
{
    return mesh_cells ? world_distance(get_mesh_height_at_point(point, _height_surface)) : world_distance(0);
}

// Sequence sounds are loaded as the collections that name them are prepared; a
// sound that cannot load leaves its frame silent.
int16 load_sequence_sound(tag sound_tag) { return get_definition(get_sound_definitions(), sound_tag); }

} // namespace

void register_sound_hooks()
{
    sound_hooks &s = get_sound_hooks();
    s.get_listener = get_camera_listener;
    s.get_owner_location = get_object_location;
    s.point_in_media = point_in_media_region;
    s.get_mesh_height_at_point = mesh_surface_height;
    s.captions_wanted = [] { return (get_game_preferences_flags() & game_pref_sound_captions) != 0; };
    s.display_caption = display_caption;
    s.post_message = [](const char *text) { post_message(0, "%s", text); };
    s.dispose_current_map = [] { dispose_current_map(); };
    s.release_memory_pool = release_memory_pool;
    s.reallocate_memory_pool = reallocate_memory_pool;
    s.film_stop_requested = film_stop_requested;
    s.show_cursor = [](bool shown) { shown ? show_cursor() : hide_cursor(); };
    s.clear_interface = clear_screen_for_film_end;
    register_world_sound_hooks();
    get_shapes_hooks().load_sequence_sound = load_sequence_sound;
}

void add_sound_map_setup(map_setup_hooks *m)
{
    m->initialize_sounds_for_new_map = initialize_sounds_for_new_map;
    m->validate_sound_list_definitions = validate_sound_list_definitions;
    m->initialize_interface_sounds_for_new_map = initialize_interface_sounds_for_new_map;
    m->resume_sound_output = resume_sound_output;
}

void add_sound_map_dispose(map_dispose_hooks *d)
{
    d->dispose_sounds = dispose_sounds_for_map;
    d->dispose_interface_sounds = dispose_interface_sounds_for_map;
    d->invalidate_sound_list_definitions = invalidate_sound_list_definitions;
}

} // namespace vask
