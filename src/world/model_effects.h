// Model effects: timed changes of one placed model, started by map actions or by
// damaged scenery riding on a model: turning it at fixed rates, cross-fading its
// permutations, fading it in or out, moving a part of its geometry between two
// values, resizing it; at the end the final values are set, the waiting map action
// is told it succeeded and the model is deleted when asked. Start-up, the map set-up
// and its end call the lifecycle; the world tick updates them (after scoring).
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int16 maximum_model_effects = 16;

enum : uint16 {
    _model_effect_fade_in = 1,
    _model_effect_fade_out = 2,
    _model_effect_deletes_model = 4,
    _model_effect_scales = 8,
    _model_effect_launches_projectile = 16,
    _model_effect_retargets = 32,
};

struct model_effect_data {
    uint16 salt;
    int32 model;              // placed model index
    int32 map_action;         // the map action told at the end, NONE for none
    int16 elapsed;
    uint16 flags;
    int16 duration;           // ticks; -1 for ever
    int16 facing_rate;
    int16 elevation_rate;
    int16 final_permutation;
    int16 part;               // part identifier, NONE for none
    int16 start_value;
    int16 end_value;
    int16 start_scale;        // 512 = 1.0
    int16 end_scale;
    uint16 model_identifier;  // the model's salt: the effect ends when it is gone
};

struct model_effect_request {
    uint16 flags;
    int16 duration;           // ticks, not negative
    int16 facing_rate;
    int16 elevation_rate;
    uint32 final_permutation; // NONE keeps the start permutation
    uint32 start_permutation; // NONE keeps the model's own
    int16 part;
    int16 end_value;
    int16 start_scale;
    int16 end_scale;
    world_point3d projectile_point;
    tag projectile_tag;       // 'proj'
};

// Start-up: the "model_effects" array.
void initialize_model_effects();
// Map set-up: valid and empty.
void initialize_model_effects_for_new_map();
// Map end.
void dispose_model_effects();
// Per world tick.
void update_model_effects();

data_array *get_model_effect_array();
model_effect_data *get_model_effect(int16 index);
// True when a new effect started (false after a re-target, and on refusal, which
// is reported to the map action).
bool new_model_effect(int16 model, int16 map_action_identifier, const model_effect_request *request);
// The effect acting on the model (the highest index), NONE when none.
int16 find_model_effect(int16 model);
// The value of the geometry's faces of a part (every placed model of that geometry
// shares it); 0 when no face carries the part.
void set_model_part_value(int16 model, int16 part, int16 value);
int16 get_model_part_value(int16 model, int16 part);

} // namespace vask
