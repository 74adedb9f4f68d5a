// Ambient sounds: the looping and random sounds of places. Each sound-manager pass
// gathers the audible ambients into candidate tables and gives channel 7 to the
// strongest background candidate and channels 5 and 6 to the two strongest
// positioned ones; looping sounds restart with a fresh permutation when they end.
#pragma once

#include "cseries/cseries.h"
#include "sound/sound_manager.h"

namespace vask {

struct ambient_candidate {
    int16 ambient;     // 'amso' index, NONE for an empty or dropped entry
    int16 intensity;   // 0..256
    sound_parameters parameters;
};

constexpr int16 maximum_positioned_candidates = 7;

struct ambient_candidate_table {
    int16 size;    // 1 for the background table, 7 for the positioned one
    int16 count;
    bool positioned;
    ambient_candidate entries[maximum_positioned_candidates];
};

void clear_candidate_table(ambient_candidate_table *table, int16 size, bool positioned);
// The add procedure of both tables (the gatherers' callback).
void add_ambient_candidate(void *table, const world_point3d *location, int16 ambient, int16 intensity);

// From update_sounds, in this order.
void update_background_ambient();
void update_ambient_sources(int16 elapsed);

void play_ambient_random_sound(int16 sound, const world_point3d *location, int16 offset_distance);

} // namespace vask
