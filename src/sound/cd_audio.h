// CD audio: the first CD-ROM drive, opened at start-up and closed at exit, ejected
// while the game waits for its disc, and the music requests of map actions (track,
// repeat, fade-in), which are recorded and never played. The drive is reached through
// a small table of hooks over SDL's CD-ROM interface, which tests replace.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

enum cd_audio_request : uint16 {
    _cd_request_idle = 0,
    _cd_request_play = 1,
    _cd_request_fade_in = 3,
};

struct cd_audio_state {
    uint32 open;
    uint16 unused;
    uint16 flags;         // bit 0 repeat
    uint16 request;
    uint16 track;
    uint32 fade_position;
    uint32 fade_length;
    void *drive;
};

// SDL's drive calls, the defaults of the drive hooks.
int sdl_cd_drive_count();
void *sdl_cd_open_drive(int drive);
int sdl_cd_drive_status(void *drive);
void sdl_cd_close_drive(void *drive);
int sdl_cd_eject(void *drive);
int sdl_cd_play_tracks(void *drive, int track, int frame, int tracks, int frames);
int sdl_cd_stop(void *drive);
int sdl_cd_pause(void *drive);

// The drive calls, SDL's unless replaced (tests put a fake drive here).
struct cd_drive_hooks {
    hook<int()> drive_count{"drive_count", sdl_cd_drive_count};
    hook<void *(int drive)> open_drive{"open_drive", sdl_cd_open_drive};
    // Above 0 with a disc; 1 stopped, 2 playing.
    hook<int(void *drive)> drive_status{"drive_status", sdl_cd_drive_status};
    hook<void(void *drive)> close_drive{"close_drive", sdl_cd_close_drive};
    hook<int(void *drive)> eject{"eject", sdl_cd_eject};
    hook<int(void *drive, int track, int frame, int tracks, int frames)> play_tracks{"play_tracks",
                                                                                     sdl_cd_play_tracks};
    hook<int(void *drive)> stop{"stop", sdl_cd_stop};
    hook<int(void *drive)> pause{"pause", sdl_cd_pause};
};
cd_drive_hooks &get_cd_drive_hooks();

// Start-up step: whether a drive with a disc was opened.
bool open_cd_audio();
void close_cd_audio();
// When the tag files are on a CD-ROM that is not mounted.
void eject_cd();
void request_cd_audio_track(int16 track, bool repeat, bool fade_in, int32 fade_ticks);
void fade_out_cd_audio(int32 ticks, bool flag);
void play_cd_track(int16 track);
bool cd_audio_idle();
void stop_cd_audio();
void pause_cd_audio();
const cd_audio_state *get_cd_audio_state();

} // namespace vask
