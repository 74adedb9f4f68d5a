// The sound subsystem's registrations: the services it calls in the shell, input and
// game interface, and its map set-up and disposal steps. The camera's listener, the
// terrain's media and heights, fires, particles, markers and the message log join
// here as their subsystems arrive.
#include "program/sound_hooks.h"

#include "cseries/machine.h"
#include "input/input_controller_linux.h"
#include "interface/screen_text.h"
#include "shell/game_preferences.h"
#include "shell/memory_pool.h"
#include "sound/interface_sounds.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_services.h"

#include <SDL/SDL.h>

namespace vask {

namespace {

// The "game" preferences' option that shows the captions of sounds.
constexpr uint32 game_pref_sound_captions = 0x4;

bool film_stop_requested()
{
    return is_key_down(71) || is_key_down(0) || is_key_down(56) || is_mouse_button_down(3);
}

void clear_screen_for_film_end()
{
    if (SDL_Surface *screen = SDL_GetVideoSurface()) {
        SDL_FillRect(screen, nullptr, 0);
        SDL_Flip(screen);
    }
}

} // namespace

void register_sound_hooks()
{
    sound_services s = {};
    s.captions_wanted = [] { return (get_game_preferences_flags() & game_pref_sound_captions) != 0; };
    s.display_caption = display_caption;
    s.dispose_current_map = [] { dispose_current_map(); };
    s.release_memory_pool = release_memory_pool;
    s.reallocate_memory_pool = reallocate_memory_pool;
    s.film_stop_requested = film_stop_requested;
    s.show_cursor = [](bool shown) { shown ? show_cursor() : hide_cursor(); };
    s.clear_interface = clear_screen_for_film_end;
    register_sound_services(&s);
}

void add_sound_map_setup(map_setup_procedures *m)
{
    m->initialize_sounds_for_new_map = initialize_sounds_for_new_map;
    m->validate_sound_list_definitions = validate_sound_list_definitions;
    m->initialize_interface_sounds_for_new_map = initialize_interface_sounds_for_new_map;
    m->resume_sound_output = resume_sound_output;
}

void add_sound_frame_drawing(frame_drawing_procedures *f) { f->adjust_sound_volume = adjust_sound_volume; }

void add_sound_map_dispose(map_dispose_procedures *d)
{
    d->dispose_sounds = dispose_sounds_for_map;
    d->dispose_interface_sounds = dispose_interface_sounds_for_map;
    d->invalidate_sound_list_definitions = invalidate_sound_list_definitions;
}

} // namespace vask
