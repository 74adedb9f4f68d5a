// CD audio over SDL's CD-ROM interface: the drive opened at start-up, ejecting, and
// the recorded music requests of the map action that asks for tracks. Nothing plays
// a recorded request. Main thread only.
#include "sound/cd_audio.h"

#include <SDL/SDL.h>

#include <cstdlib>

namespace vask {

namespace {

cd_audio_state cd = {0, 0, 0, _cd_request_idle, 0, 0, 0, nullptr};

// SDL's CD_PLAYING, compared with the plain int that the drive_status hook returns.
constexpr int sdl_cd_playing = 2;

cd_drive_hooks drive_calls;

// Drives travel as void pointers so that the header needs no SDL types and a fake drive can be any
// pointer.
SDL_CD *sdl_cd(void *drive) { return static_cast<SDL_CD *>(drive); }

} // namespace

int sdl_cd_drive_count() { return SDL_CDNumDrives(); }
void *sdl_cd_open_drive(int drive) { return SDL_CDOpen(drive); }
int sdl_cd_drive_status(void *drive) { return int(SDL_CDStatus(sdl_cd(drive))); }
void sdl_cd_close_drive(void *drive) { SDL_CDClose(sdl_cd(drive)); }
int sdl_cd_eject(void *drive) { return SDL_CDEject(sdl_cd(drive)); }
int sdl_cd_play_tracks(void *drive, int track, int frame, int tracks, int frames)
{
    return SDL_CDPlayTracks(sdl_cd(drive), track, frame, tracks, frames);
}
int sdl_cd_stop(void *drive) { return SDL_CDStop(sdl_cd(drive)); }
int sdl_cd_pause(void *drive) { return SDL_CDPause(sdl_cd(drive)); }

cd_drive_hooks &get_cd_drive_hooks() { return drive_calls; }

bool open_cd_audio()
{
    cd.open = 0;
    if (drive_calls.drive_count() < 1)
        return false;
    void *drive = drive_calls.open_drive(0);
    if (!drive)
        return false;
    // SDL reports an empty tray as 0 and an error as -1; either way the drive is closed again and
    // none is recorded.
    if (drive_calls.drive_status(drive) <= 0) {
        drive_calls.close_drive(drive);
        return false;
    }
    cd.drive = drive;
    cd.unused = 0;
    cd.request = _cd_request_idle;
    cd.open = 1;
    static bool registered = false;
    // Opening may happen more than once, but the exit handler is registered only the first time.
    if (!registered) {
        std::atexit(close_cd_audio);
        registered = true;
    }
    return true;
}

void close_cd_audio()
{
    if (cd.drive)
        drive_calls.close_drive(cd.drive);
    // Clearing the pointer makes a second close harmless, such as the one at exit after an
    // explicit call, and turns the other drive functions into no-ops.
    cd.drive = nullptr;
    cd.open = 0;
}

void eject_cd()
{
    if (cd.drive)
        drive_calls.eject(cd.drive);
}

void request_cd_audio_track(int16 track, bool repeat, bool fade_in, int32 fade_ticks)
{
    cd.flags = repeat ? 1 : 0;
    if (fade_in) {
        // A negative length is raised to 0 first, as the unsigned cast would make it huge.
        cd.fade_length = uint32(max_of<int32>(fade_ticks, 0));
        cd.request = _cd_request_fade_in;
        cd.fade_position = 0;
    } else {
        // The fade fields keep their old values here, so they mean something only while the
        // request is a fade-in.
        cd.request = _cd_request_play;
    }
    cd.track = uint16(track);
}

// Requests are recorded only; stopping music has nothing to stop.
void fade_out_cd_audio(int32, bool) {}

void play_cd_track(int16 track)
{
    if (cd.drive)
        drive_calls.play_tracks(cd.drive, track, 0, 0, 0);
}

// Having no drive counts as idle, and so does every status other than playing, including paused
// and error.
bool cd_audio_idle() { return !cd.drive || drive_calls.drive_status(cd.drive) != sdl_cd_playing; }

void stop_cd_audio()
{
    if (cd.drive)
        drive_calls.stop(cd.drive);
}

void pause_cd_audio()
{
    if (cd.drive)
        drive_calls.pause(cd.drive);
}

const cd_audio_state *get_cd_audio_state() { return &cd; }

} // namespace vask
