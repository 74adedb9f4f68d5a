// Cut-scenes: finding a film in the data folder or on the CD-ROM and playing it
// through the MPEG library on the game's video surface. Called by the game-state
// machine (the prologue) and at the end of the pregame narration.
#include "sound/cutscenes.h"

#include "shell/shell.h"
#include "sound/mixer.h"
#include "sound/sound_hooks.h"

#include <smpeg/smpeg.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

bool exists(const char *path)
{
    struct stat s;
    return stat(path, &s) == 0 && S_ISREG(s.st_mode);
}

// The film's name as it names a file: a copy (callers pass literals and mesh fields),
// bounded, refused when it names a path, ".smk" turned into ".mpg".
bool film_file_name(const char *movie, char name[maximum_cutscene_name_length + 1])
{
    if (!movie)
        return false;
    const size_t length = strnlen(movie, maximum_cutscene_name_length + 1);
    if (length == 0 || length > size_t(maximum_cutscene_name_length))
        return false;
    std::memcpy(name, movie, length);
    name[length] = 0;
    if (std::strchr(name, '/') || std::strstr(name, ".."))
        return false;
    if (char *smk = std::strstr(name, ".smk"))
        std::memcpy(smk, ".mpg", 4);
    return true;
}

} // namespace

bool find_cutscene(const char *movie, char path[maximum_path_length + 1])
{
    char name[maximum_cutscene_name_length + 1];
    if (!film_file_name(movie, name))
        return false;
    const char *root = get_file_data_root();
    if (root) {
        const int n = std::snprintf(path, maximum_path_length + 1, "%s/cutscenes/%s", root, name);
        if (n > 0 && n <= maximum_path_length && exists(path))
            return true;
    }
    if (file_location_available(file_location_cdrom)) {
        char relative[maximum_path_length + 1];
        std::snprintf(relative, sizeof relative, "cutscenes/%s", name);
        if (file_spec_build_path(file_location_cdrom, relative, path) && exists(path))
            return true;
    }
    return false;
}

bool cutscene_exists(const char *movie)
{
    char path[maximum_path_length + 1];
    return find_cutscene(movie, path);
}

namespace {

int16 asked_volume = 256;

} // namespace

int16 last_cutscene_volume() { return asked_volume; }

bool play_cutscene(const char *movie, bool interruptible, int16 volume)
{
    asked_volume = volume;
    char path[maximum_path_length + 1];
    if (!find_cutscene(movie, path))
        return false;
    const sound_hooks &hooks = get_sound_hooks();
    hooks.dispose_current_map();
    hooks.release_memory_pool();
    close_sound_output();

    SMPEG_Info info;
    std::memset(&info, 0, sizeof info);
    // With sound switched off the film is silent too: the library opens no audio.
    const bool with_sound = !get_shell_options().nosound;
    SMPEG *player = SMPEG_new(path, &info, with_sound ? 1 : 0);
    const char *error = player ? SMPEG_error(player) : "couldn't start the film player";
    SDL_Surface *screen = SDL_GetVideoSurface();
    if (error || !screen) {
        std::fprintf(stderr, "%s\n", error ? error : "no video surface");
        if (player)
            SMPEG_delete(player);
        open_sound_output();
        hooks.reallocate_memory_pool();
        return false;
    }
    SMPEG_scale(player, 2);
    SMPEG_enableaudio(player, with_sound ? 1 : 0);
    SMPEG_enablevideo(player, 1);
    // The film plays at the game's master volume (the library counts 0..100).
    SMPEG_setvolume(player, int(volume < 0 ? 0 : volume > 256 ? 100 : volume * 100 / 256));
    // The film draws from the library's own thread. Events are pumped on this one
    // (there is no event thread), and both speak to the display, so they take turns.
    SDL_mutex *display_lock = SDL_CreateMutex();
    SMPEG_setdisplay(player, screen, display_lock, nullptr);
    SMPEG_move(player, (screen->w - 2 * info.width) / 2, (screen->h - 2 * info.height) / 2);
    hooks.show_cursor(false);
    SMPEG_play(player);
    while (SMPEG_status(player) == SMPEG_PLAYING) {
        if (interruptible) {
            if (display_lock)
                SDL_mutexP(display_lock);
            const bool stop = hooks.film_stop_requested();
            if (display_lock)
                SDL_mutexV(display_lock);
            if (stop)
                SMPEG_stop(player);
            SDL_Delay(100);
        } else {
            SDL_Delay(500);
        }
    }
    SMPEG_delete(player);
    if (display_lock)
        SDL_DestroyMutex(display_lock);
    hooks.show_cursor(true);
    hooks.clear_interface();
    open_sound_output();
    hooks.reallocate_memory_pool();
    return true;
}

bool play_scenario_movie(tag level, int16 volume)
{
    char name[64];
    if (!get_sound_hooks().get_level_movie_name(level, name))
        return false;
    name[63] = 0;
    return name[0] && play_cutscene(name, true, volume);
}

} // namespace vask
