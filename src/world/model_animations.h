// Model animations: a placed model whose model and permutation step through the
// frames of an 'anim' definition (the windmill's sails), with sounds at the
// turning points and a ground shadow per frame laid over the terrain's shadow maps.
// Model animation markers create them at the map set-up; the world tick steps them
// (last of its updates); the view build lays their shadows; map actions start them.
#pragma once

#include "cseries/data.h"

namespace vask {

struct marker_palette_entry;
struct marker_data;
struct media_visible_rows;

constexpr int16 maximum_model_animations = 32;

enum : uint16 {
    _model_animation_forward = 1,
    _model_animation_back_and_forth = 2,
    _model_animation_loop = 4,
};

struct model_animation_data {
    uint16 salt;        // also the animation's identifier (the marker's)
    uint16 flags;
    int16 definition;
    int16 playing;      // 1 while playing
    int32 location[6];  // the sound location: x, y, z; the last word's low 16 bits are the frame models' elevation
    int16 frame_clock;  // ticks the current frame has shown
    int16 frame;        // NONE before the first
    int16 model;        // the placed model showing the frame, NONE when none
    int16 unused;
};
static_assert(sizeof(model_animation_data) == 40);

// Start-up step: the "model animation" array and definition group.
void initialize_model_animations();
// Map set-up: both made valid.
void initialize_model_animations_for_new_map();
// Per world tick, last of the updates.
void update_model_animations();
// Map end: every saved shadow freed, the array and the group invalidated (the
// ground's shadow maps go with the map).
void dispose_model_animations();

data_array *get_model_animation_array();
model_animation_data *get_model_animation_data(int16 animation);
// A new animation of the definition at the location (6 words); NONE without a
// definition or with the array full.
int16 new_model_animation(int16 definition, const int32 location[6]);
// Frees its saved shadow, deletes its frame's model and frees the record; also the
// instance procedure of model animation markers.
void delete_model_animation(int16 animation);
void set_model_animation_frame(int16 animation, int16 frame);
void step_model_animation(int16 animation);
void start_model_animation(int16 animation);
void play_model_animation_sound(int16 animation, int16 sound);
int16 find_model_animation(int16 identifier);
int16 find_model_animations(const int16 *identifiers, int16 *indices, int16 count);
// The view build, after the models are drawn: each seen animation's frame shadow
// laid over the ground (the darker of it and the ground as saved).
void update_model_animation_shadows(const media_visible_rows *region);

// The model animation marker type's procedures.
void model_animation_palette_proc(marker_palette_entry *entry);
int16 new_model_animation_from_marker(marker_data *marker);

} // namespace vask
