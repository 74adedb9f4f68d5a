// Model animation definitions: the "model animation" group, its frames' models and
// sounds resolved and its shadow maps read when a definition loads. The model
// animations module loads them when markers of animated models are placed.
#include "world/model_animation_definitions.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "tag_files/tag_files.h"
#include "world/model_definitions.h"
#include "world/world_hooks.h"

namespace vask {

// Loads model animation records and hands out only those whose parts were all found. Each record
// has a slot of the same index in runtimes, which owns the shadow map block and says whether the
// record is usable. Postprocessing clears the slot, checks the record, reads the shadows, resolves
// models and sounds and sets usable last; the lookups below test that flag. The group must be
// allocated once and made valid for each map before records are asked for.
constexpr const char *source_file = "model_animation_definitions";

// Must follow the record's layout field by field; a change to the struct needs the same change
// here.
const byte_swap_code model_animation_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, maximum_model_animation_frames, _bs_4byte, _bs_4byte, 2, _bs_2byte, 4, _bs_end_group,
    444, _bs_2byte, _bs_2byte, _bs_2byte, 2, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, 4, 40,
    _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_end_group};

namespace {

struct animation_runtime {
    // Owned by the slot and released through free_runtime; null for an animation without shadows.
    uint8 *shadow_maps;
    bool usable;
};

animation_runtime runtimes[maximum_model_animation_definitions];

definition_group animation_definitions = {
    "model animation", model_animation_group_tag, 1, maximum_model_animation_definitions,
    int16(sizeof(model_animation_definition)), model_animation_dependencies, postprocess_model_animation_definition,
    nullptr, nullptr, model_animation_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0,
    nullptr};

// Resets the slot to a null pointer and not usable, so calling it again on an empty slot changes
// nothing.
void free_runtime(animation_runtime *runtime)
{
    if (runtime->shadow_maps)
        free_memory(runtime->shadow_maps);
    *runtime = animation_runtime{};
}

bool loaded_index(int16 index)
{
    // The count test also refuses every index while the count is negative, that is, while the
    // group is not valid for a map.
    return index >= 0 && index < maximum_model_animation_definitions && animation_definitions.count > index;
}

// 1 to 31 frames; shadows of non-negative sizes whose width fits the row and whose
// block holds a map per frame.
const char *animation_problem(const model_animation_definition *d)
{
    // Checked first, because the frames array holds no more than the maximum and the later loop
    // trusts this count.
    if (d->frame_count < 1 || d->frame_count > maximum_model_animation_frames)
        return "its frame count is not 1 to 31";
    // Size 0 means no shadows, and the shadow's dimensions are then not looked at.
    if (d->shadow_maps_size == 0)
        return nullptr;
    // A negative height would make the product below negative and let it pass the size test.
    if (d->shadow_width < 0 || d->shadow_height < 0 || d->shadow_row_length < 0)
        return "its shadow has a negative size";
    if (d->shadow_width > d->shadow_row_length)
        return "its shadow is wider than its rows";
    // With 4 frames of 16 rows of 32 bytes the maps need 2048 bytes, so a block of 2000 is
    // refused. The product is taken in 64 bits so that it cannot wrap.
    if (int64(d->frame_count) * d->shadow_height * d->shadow_row_length > int64(d->shadow_maps_size))
        return "its shadow maps block is too small for its frames";
    return nullptr;
}

} // namespace

definition_group *get_model_animation_definitions() { return &animation_definitions; }

void initialize_model_animation_definitions()
{
    if (!animation_definitions.definitions)
        allocate_definitions(&animation_definitions);
}

void initialize_model_animation_definitions_for_new_map()
{
    if (!animation_definitions.definitions)
        return;
    // With a count of 0 or more the loaded records still use their shadow blocks, so the slots are
    // cleared only when the group is not valid.
    if (animation_definitions.count < 0)
        for (animation_runtime &runtime : runtimes)
            free_runtime(&runtime);
    make_definitions_valid(&animation_definitions);
}

void dispose_model_animation_definitions()
{
    // The shadow blocks lie outside the group's own storage, so they are freed here one by one.
    for (animation_runtime &runtime : runtimes)
        free_runtime(&runtime);
    invalidate_definitions(&animation_definitions);
}

int16 get_model_animation_definition(tag animation_tag)
{
    const int16 index = get_definition(&animation_definitions, animation_tag);
    // A record that was found but is not usable gives NONE, so callers need only one test.
    return index != NONE && loaded_index(index) && runtimes[index].usable ? index : int16(NONE);
}

bool postprocess_model_animation_definition(definition_group *, int16 index, uint32 tag_identifier, void *record)
{
    model_animation_definition *d = static_cast<model_animation_definition *>(record);
    if (index < 0 || index >= maximum_model_animation_definitions)
        return false;
    animation_runtime *runtime = &runtimes[index];
    // The slot may still hold the block of an earlier record. Clearing it first also keeps usable
    // false on each failing return below.
    free_runtime(runtime);
    d->shadow_maps_address = 0;
    const char *name = get_tag_name(tag_identifier);
    if (const char *problem = animation_problem(d)) {
        report_error(error_data_corrupted, source_file, __LINE__, "model animation %s is damaged: %s.", name, problem);
        return false;
    }
    if (d->shadow_maps_size != 0) {
        // A block the tag cannot hold is not read (nor allocated).
        const int32 tag_size = get_tag_size(tag_identifier);
        // The sum is taken in 64 bits: offset 900 with size 200 ends at 1100 and is refused for a
        // tag of 1000 bytes. A negative tag size is refused too.
        if (tag_size < 0 || int64(d->shadow_maps_offset) + d->shadow_maps_size > tag_size) {
            report_error(error_file_read, source_file, __LINE__,
                         "couldn't read shadow maps from model animation %s.", name);
            return false;
        }
        runtime->shadow_maps = static_cast<uint8 *>(allocate_memory(d->shadow_maps_size));
        if (!runtime->shadow_maps) {
            report_error(error_out_of_memory, source_file, __LINE__,
                         "couldn't allocate #%d bytes for shadow maps for model animation %s.",
                         int32(d->shadow_maps_size), name);
            return false;
        }
        if (!tag_file_read(tag_identifier, int32(d->shadow_maps_offset), int32(d->shadow_maps_size),
                           runtime->shadow_maps)) {
            report_error(error_file_read, source_file, __LINE__,
                         "couldn't read shadow maps from model animation %s.", name);
            // Once the block is allocated, each failing path has to free it through the slot.
            free_runtime(runtime);
            return false;
        }
    }
    // One frame without its model rejects the whole animation.
    for (int16 f = 0; f < d->frame_count; ++f) {
        model_animation_frame &frame = d->frames[f];
        frame.model_index = get_model_definition(frame.model_tag);
        if (frame.model_index == NONE) {
            free_runtime(runtime);
            return false;
        }
    }
    // Pairs each sound tag with the field for its index, so the start and end sounds share one
    // loop.
    const tag sounds[2] = {d->start_sound_tag, d->end_sound_tag};
    int16 *indices[2] = {&d->start_sound_index, &d->end_sound_index};
    for (int s = 0; s < 2; ++s) {
        *indices[s] = NONE;
        // A sound is optional, but one that is named and cannot be found rejects the animation.
        if (sounds[s] == tag(NONE))
            continue;
        *indices[s] = get_world_hooks().get_sound_definition(sounds[s]);
        if (*indices[s] == NONE) {
            free_runtime(runtime);
            return false;
        }
    }
    // Set last, when the shadows, models and sounds are all in place.
    runtime->usable = true;
    return true;
}

void model_animation_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    model_animation_definition *d = static_cast<model_animation_definition *>(record);
    // The count is pinned here rather than trusted, so a damaged record cannot lead the loop past
    // the frames array.
    const int16 count = pin<int16>(d->frame_count, 0, maximum_model_animation_frames);
    for (int16 f = 0; f < count; ++f)
        report(model_group_tag, d->frames[f].model_tag, &d->frames[f].model_index, 0);
}

model_animation_definition *get_model_animation_definition_data(int16 index)
{
    // The index is tested before it is used on runtimes.
    if (!loaded_index(index) || !runtimes[index].usable)
        return nullptr;
    return static_cast<model_animation_definition *>(get_definition_data(&animation_definitions, index));
}

const uint8 *get_model_animation_shadow_map(int16 index, int16 frame)
{
    const model_animation_definition *d = get_model_animation_definition_data(index);
    if (!d || !runtimes[index].shadow_maps || frame < 0 || frame >= d->frame_count)
        return nullptr;
    // Maps lie one after another: with 16 rows of 32 bytes, frame 2 starts at byte 1024. The size
    // check at load keeps each frame's map inside the block. The pointer lasts only until the slot
    // is cleared.
    return runtimes[index].shadow_maps + int32(frame) * d->shadow_height * d->shadow_row_length;
}

} // namespace vask
