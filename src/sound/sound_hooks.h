// What the sound code asks of the subsystems beside and above it: the listener from
// the camera, the media and heights of the terrain, the fire and particle ambients,
// the marker palette, the mesh header's film name, and the game interface's message
// log. The program's top registers the real procedures at start-up (before
// initialize_sounds); until then every entry is a procedure that does nothing or
// answers its stated default (no listener, no location, no media, no ambient).
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/world_math.h"

namespace vask {

// The camera as the sound manager hears through it.
struct sound_listener {
    world_point3d position;
    angle facing;
};

// The add procedure the ambient gatherers call for each audible place: a location
// (x, y, z) or none, an 'amso' definition index and an intensity 0..256.
using ambient_candidate_procedure = void (*)(void *context, const world_point3d *location, int16 ambient,
                                             int16 intensity);

// The defaults before a map is known: an empty extent, no ambient sound of the map.
inline void no_map_extent(world_point2d *low, world_point2d *high) { *low = *high = {0, 0}; }
inline int16 no_map_ambient_sound() { return NONE; }

struct sound_hooks {
    // Called by every positioned sound: false when there is no camera.
    hook<bool(sound_listener *listener)> get_listener{"get_listener"};
    // Where a sound's owner (a game object) is now; false when it is gone. Asked when
    // an owned sound starts and on every pass while it plays.
    hook<bool(int16 owner, world_point3d *point)> get_owner_location{"get_owner_location"};
    // Whether a point lies in a region of media (water), and the terrain height at it.
    hook<bool(const world_point2d *point)> point_in_media{"point_in_media"};
    hook<world_distance(const world_point2d *point)> get_mesh_height_at_point{"get_mesh_height_at_point"};
    // The map's extent, for clamping the random ambient sounds' offsets.
    hook<void(world_point2d *low, world_point2d *high)> get_map_extent{"get_map_extent", no_map_extent};
    // Per update: the fire cells near the listener, each through add; count is what
    // the table holds so far.
    hook<void(void *context, int16 count, ambient_candidate_procedure add)> add_fire_ambient_sounds{
        "add_fire_ambient_sounds"};
    // The particle systems' ambient: false when none, else its 'amso' index and level 0..256.
    hook<bool(int16 *ambient, int16 *level)> get_particle_ambient_sound{"get_particle_ambient_sound"};
    // The map's own ambient sound (the mesh header's), NONE when none.
    hook<int16()> get_map_ambient_sound{"get_map_ambient_sound", no_map_ambient_sound};
    // The n-th palette entry of a marker type (32 bytes in this machine's order), none when fewer.
    hook<void *(int16 type, int16 n)> get_marker_palette_entry{"get_marker_palette_entry"};
    // The film named by a level's mesh header (64 bytes at 300); false without a level or name.
    hook<bool(tag level, char name[64])> get_level_movie_name{"get_level_movie_name"};
    // A line in the message log over the game view (caption of a sound, announcement text).
    hook<void(const char *text)> post_message{"post_message"};
    // Whether the player asked for captions with the sounds (the "game" preference option).
    hook<bool()> captions_wanted{"captions_wanted"};
    // A caption over the game view for some ticks (the volume keys).
    hook<void(const char *title, const char *text, int16 ticks)> display_caption{"display_caption"};
    // Cut-scenes: the map given back, the memory pool released and taken again, keys
    // polled, the cursor hidden and shown, the interface rectangle cleared and shown.
    hook<void()> dispose_current_map{"dispose_current_map"};
    hook<void()> release_memory_pool{"release_memory_pool"};
    hook<void()> reallocate_memory_pool{"reallocate_memory_pool"};
    hook<bool()> film_stop_requested{"film_stop_requested"};
    hook<void(bool shown)> show_cursor{"show_cursor"};
    hook<void()> clear_interface{"clear_interface"};
};

// The table in effect; the program registers into it at start-up (register_sound_hooks).
sound_hooks &get_sound_hooks();

} // namespace vask
