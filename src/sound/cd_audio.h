// CD audio: the first CD-ROM drive, opened at start-up and closed at exit, ejected
// while the game waits for its disc, and the music requests of map actions (track,
// repeat, fade-in), which are recorded and never played. The drive is reached through
// a small table of calls over SDL's CD-ROM interface, which tests replace.
#pragma once

#include "cseries/cseries.h"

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

// The drive calls: SDL's by default.
struct cd_drive_procedures {
    int (*drive_count)();
    void *(*open_drive)(int drive);
    int (*drive_status)(void *drive);   // above 0 with a disc; 1 stopped, 2 playing
    void (*close_drive)(void *drive);
    int (*eject)(void *drive);
    int (*play_tracks)(void *drive, int track, int frame, int tracks, int frames);
    int (*stop)(void *drive);
    int (*pause)(void *drive);
};
void set_cd_drive_procedures(const cd_drive_procedures *procedures);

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
