// Sound sources: the ambient sounds that a level places with its "Sound Source"
// markers, kept in the "sound source" data array for the map. Map actions fade them
// up and down; the ambient gatherer hears those within range of the listener.
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"
#include "sound/sound_hooks.h"

namespace vask {

constexpr int16 maximum_sound_sources = 64;
constexpr int16 sound_source_marker_type = 5;

// One element of the "sound source" array. The placing marker is named by its
// identifier and its position is copied, so that no pointer sits in the record.
struct sound_source_data {
    int16 salt;              // 0: also the marker's identifier
    int16 ambient;           // 2: 'amso' index
    int16 current_volume;    // 4: 0..256
    int16 target_volume;     // 6
    int32 fade_start;        // 8: real-time counter, -1 when no fade runs
    int32 fade_length;       // 12: ticks
    int16 marker_identifier; // 16
    int16 unused18;          // 18
    world_point3d location;  // 20: the marker's position
};
static_assert(sizeof(sound_source_data) == 32);

// Start-up (from initialize_sounds), map start and map end.
void initialize_sound_sources();
void initialize_sound_sources_for_new_map();
void dispose_sound_sources_for_map();
data_array *get_sound_source_array();

// The marker-type procedures of sound-source markers. Both take the records as the
// mesh holds them in this machine's order: the 32-byte palette entry (type at 0,
// 'amso' tag at 4, its resolved index at 30) and the 64-byte marker (flags at 0,
// palette index at 6, identifier at 8, position at 12, instance and salt at 60, 62).
void ambient_sound_palette_proc(void *palette_entry);
int16 new_sound_source_from_marker(void *marker);

// A map action's fade of a source's volume to a target over some ticks.
void set_sound_source_target(int16 identifier, int16 volume, int32 ticks);
// The source's marker position, zeros when not found.
void get_sound_source_location(int16 identifier, world_point3d *location);
// The ambient gatherer: the particle ambient and the audible sources, through add,
// while the table holds fewer than 7.
void gather_sound_sources(void *table, int16 *count, ambient_candidate_procedure add);

} // namespace vask
