// What the sound code asks of the subsystems beside and above it: the listener from
// the camera, the media and heights of the terrain, the fire and particle ambients,
// the marker palette, the mesh header's film name, and the game interface's message
// log. The program's top registers the real procedures at start-up (before
// initialize_sounds); until then every entry is a procedure that does nothing.
#pragma once

#include "cseries/cseries.h"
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

struct sound_services {
    // Called by every positioned sound: false when there is no camera.
    bool (*get_listener)(sound_listener *listener);
    // Where a sound's owner (a game object) is now; false when it is gone. Asked when
    // an owned sound starts and on every pass while it plays.
    bool (*get_owner_location)(int16 owner, world_point3d *point);
    // Whether a point lies in a region of media (water), and the terrain height at it.
    bool (*point_in_media)(const world_point2d *point);
    world_distance (*get_mesh_height_at_point)(const world_point2d *point);
    // The map's extent, for clamping the random ambient sounds' offsets.
    void (*get_map_extent)(world_point2d *low, world_point2d *high);
    // Per update: the fire cells near the listener, each through add; count is what
    // the table holds so far.
    void (*add_fire_ambient_sounds)(void *context, int16 count, ambient_candidate_procedure add);
    // The particle systems' ambient: false when none, else its 'amso' index and level 0..256.
    bool (*get_particle_ambient_sound)(int16 *ambient, int16 *level);
    // The map's own ambient sound (the mesh header's), NONE when none.
    int16 (*get_map_ambient_sound)();
    // The n-th palette entry of a marker type (32 bytes in this machine's order), none when fewer.
    void *(*get_marker_palette_entry)(int16 type, int16 n);
    // The film named by a level's mesh header (64 bytes at 300); false without a level or name.
    bool (*get_level_movie_name)(tag level, char name[64]);
    // A line in the message log over the game view (caption of a sound, announcement text).
    void (*post_message)(const char *text);
    // Whether the player asked for captions with the sounds (the "game" preference option).
    bool (*captions_wanted)();
    // A caption over the game view for some ticks (the volume keys).
    void (*display_caption)(const char *title, const char *text, int16 ticks);
    // Cut-scenes: the map given back, the memory pool released and taken again, keys
    // polled, the cursor hidden and shown, the interface rectangle cleared and shown.
    void (*dispose_current_map)();
    void (*release_memory_pool)();
    void (*reallocate_memory_pool)();
    bool (*film_stop_requested)();
    void (*show_cursor)(bool shown);
    void (*clear_interface)();
};

// Entries given as none keep what they had.
void register_sound_services(const sound_services *services);
const sound_services &get_sound_services();

} // namespace vask
