// Model animation definitions ('anim' tags): up to 31 frames, each a model
// definition with a permutation, played at a fixed number of ticks per frame, with
// sounds at the turning points and an optional ground shadow per frame. Loaded on
// demand by the model animations.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"

namespace vask {

constexpr tag model_animation_group_tag = four_cc("anim");
constexpr int16 maximum_model_animation_definitions = 8;
constexpr int16 maximum_model_animation_frames = 31;

enum : uint32 {
    _animation_random_start = 1,
    _animation_loops = 2,
    _animation_back_and_forth = 4,
    _animation_plays_from_start = 8,
};

struct model_animation_frame {
    uint32 unused0;
    tag model_tag;           // 'mode'
    int16 model_index;       // run time
    int16 permutation;
    uint8 unused12[4];
};
static_assert(sizeof(model_animation_frame) == 16);

struct model_animation_definition {
    uint32 flags;
    int16 frame_count;
    int16 ticks_per_frame;
    model_animation_frame frames[maximum_model_animation_frames];
    uint8 unused504[444];
    int16 shadow_width;          // texels
    int16 shadow_height;
    int16 shadow_row_length;     // bytes
    uint8 unused954[2];
    int16 shadow_x_offset;       // world units from the animation's position
    int16 shadow_y_offset;
    tag start_sound_tag;         // NONE for none
    tag end_sound_tag;
    int16 start_sound_index;     // run time
    int16 end_sound_index;
    uint8 unused972[40];
    uint32 shadow_maps_offset;   // within the tag's data
    uint32 shadow_maps_size;     // 0: no shadows
    uint32 shadow_maps_address;  // stored as 0; the address is kept aside
};
static_assert(sizeof(model_animation_definition) == 1024);
extern const byte_swap_code model_animation_definition_byte_swap[];

// Start-up, from initialize_model_animations.
void initialize_model_animation_definitions();
void initialize_model_animation_definitions_for_new_map();
// Map end: frees every shadow maps block and invalidates the group.
void dispose_model_animation_definitions();
definition_group *get_model_animation_definitions();
// The definition of a tag, loaded on demand; NONE when missing or unusable.
int16 get_model_animation_definition(tag animation_tag);

bool postprocess_model_animation_definition(definition_group *group, int16 index, uint32 tag_identifier,
                                            void *definition);
void model_animation_dependencies(definition_group *group, int16 index, void *definition,
                                  definition_reference_report report);

// A usable definition; none for anything else.
model_animation_definition *get_model_animation_definition_data(int16 index);
// Frame f's shadow map (height rows of row-length bytes), none without shadows.
const uint8 *get_model_animation_shadow_map(int16 index, int16 frame);

} // namespace vask
