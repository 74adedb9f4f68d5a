// What the map actions call in the subsystems above them: sound definitions for the
// tags of their parameters, the interface's text pages and captions, CD music and sounds.
// Registered from the program at start-up; every entry does nothing (or answers its
// stated default) until then.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

struct map_action_hook_procedures {
    // The loaded sound definition of a tag (NONE when it cannot be had); at load.
    hook<int16(tag)> get_sound_definition{"get_sound_definition", [](tag) { return int16(NONE); }};
    // Turns the mission text pages one page on ('miss').
    hook<void()> page_text{"page_text"};
    // Shows a caption over the game view for a number of ticks (sniffing's texts).
    hook<void(const char *title, const char *text, int16 ticks)> show_caption{"show_caption"};
    // CD music: a track requested (repeat, fade in over the ticks) and the music faded out.
    hook<void(int16 track, bool repeat, bool fade_in, int32 ticks)> request_cd_audio_track{"request_cd_audio_track"};
    hook<void(int32 ticks)> fade_out_cd_audio{"fade_out_cd_audio"};
    // A sound at a game object, or heard everywhere (object NONE); heard on this machine alone.
    hook<void(int16 sound, int16 object)> play_sound{"play_sound"};
    // An ambient sound source's volume brought to a target (256 = full) over the ticks.
    hook<void(int16 identifier, int16 volume, int32 ticks)> set_sound_source_target{"set_sound_source_target"};
};

map_action_hook_procedures &get_map_action_hooks();

} // namespace vask
