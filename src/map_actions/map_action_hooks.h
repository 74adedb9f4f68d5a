// What the map actions call in the subsystems above them: sound definitions for the
// tags of their parameters, the interface's text pages, captions and selection, CD
// music and sounds, and the renderer's camera and overhead map (all through hooks, so
// that a game without a display runs the map actions without the renderer or the
// interface). Registered from the program at start-up; every entry does nothing (or
// answers its stated default) until then.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/world_math.h"

namespace vask {

// The part of the game camera that scripted camera work reads and moves.
struct map_action_camera_view {
    int32 x, y, z;
    angle facing;
    int32 zoom;
};

struct map_action_hook_procedures {
    // The loaded sound definition of a tag (NONE when it cannot be had); at load.
    hook<int16(tag)> get_sound_definition{"get_sound_definition", [](tag) { return int16(NONE); }};
    // Turns the mission text pages one page on ('miss').
    hook<void()> page_text{"page_text"};
    // Turns the mission text to a page of its own ('miss' with a page number).
    hook<void(int16 page)> set_text_page{"set_text_page"};
    // Shows a caption over the game view for a number of ticks (sniffing's texts).
    hook<void(const char *title, const char *text, int16 ticks)> show_caption{"show_caption"};
    // Whether the overhead map is open (a sniffer of kind 1 asks); until registered, closed.
    hook<bool()> overhead_map_is_open{"overhead_map_is_open"};
    // CD music: a track requested (repeat, fade in over the ticks) and the music faded out.
    hook<void(int16 track, bool repeat, bool fade_in, int32 ticks)> request_cd_audio_track{"request_cd_audio_track"};
    hook<void(int32 ticks)> fade_out_cd_audio{"fade_out_cd_audio"};
    // A sound at a game object, or heard everywhere (object NONE); heard on this machine alone.
    hook<void(int16 sound, int16 object)> play_sound{"play_sound"};
    // An ambient sound source's volume brought to a target (256 = full) over the ticks.
    hook<void(int16 identifier, int16 volume, int32 ticks)> set_sound_source_target{"set_sound_source_target"};
    // Where this machine's listener hears from; false (until registered) when there is none.
    hook<bool(world_point3d *ear)> get_sound_listener{"get_sound_listener"};
    // The interface: a unit the script moves leaves the local selection.
    hook<void(int16 monster)> remove_monster_from_selection{"remove_monster_from_selection"};
    // Scripted camera work on the renderer's camera: its mode flags set (0x2 the script
    // drives it, 0 gives it back), its place read (false, until registered, when there
    // is no camera) and moved, and a shake started (kind, amplitude, duration in ticks).
    hook<void(int16 flags)> set_camera_mode_flags{"set_camera_mode_flags"};
    hook<bool(map_action_camera_view *view)> get_camera_view{"get_camera_view"};
    hook<void(const map_action_camera_view *view)> set_camera_view{"set_camera_view"};
    hook<void(int16 kind, int32 amplitude, uint32 duration)> start_camera_shake{"start_camera_shake"};
};

map_action_hook_procedures &get_map_action_hooks();

} // namespace vask
