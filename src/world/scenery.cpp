// Scenery: the "scenery" group (its objects, projectiles, projectile groups and
// sequences resolved when a definition loads) and the "anim. scenery" array whose
// records step their objects' frames every tick. The map set-up and the world tick
// call it; the object drawing reads the frames.
#include "world/scenery.h"

#include "cseries/errors.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"

#include <initializer_list>
#include "world/world_hooks.h"

namespace vask {

const byte_swap_code scenery_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, 4,
    _bs_begin_group, 4, _bs_4byte, _bs_end_group,
    _bs_begin_group, 6, _bs_2byte, _bs_end_group,
    _bs_2byte, 58, 8, 8,
    _bs_end_group};

const scenery_definition default_scenery_definition = [] {
    scenery_definition d{};
    d.collection_reference_tag = d.object_tag = d.projectile_tag = tag(NONE);
    d.flag_scoring_kind = NONE;
    d.damaged_projectile_group_tag = d.destroyed_projectile_group_tag = tag(NONE);
    d.unused32[0] = d.unused32[1] = uint32(NONE);
    d.standing_sequence = d.destroyed_sequence = NONE;
    for (int16 &v : d.unused44)
        v = NONE;
    return d;
}();

namespace {

definition_group scenery_definitions = {
    "scenery", scenery_group_tag, 2, maximum_scenery_definitions, int16(sizeof(scenery_definition)),
    scenery_definition_dependencies, postprocess_scenery_definition, nullptr, &default_scenery_definition,
    scenery_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

data_array animated_scenery = {"anim. scenery", maximum_animated_scenery, int16(sizeof(animated_scenery_data)),
                               0, 0, 0, 0, 0, nullptr, nullptr};

// Which definitions loaded whole: a failed one keeps its slot with the default record.
bool usable[maximum_scenery_definitions];

constexpr uint32 object_plays_backwards = 0x80000;

} // namespace

definition_group *get_scenery_definitions() { return &scenery_definitions; }
data_array *get_animated_scenery_array() { return &animated_scenery; }

void initialize_scenery()
{
    if (!scenery_definitions.definitions)
        allocate_definitions(&scenery_definitions);
    if (!animated_scenery.data)
        allocate_data_array(&animated_scenery);
}

void initialize_scenery_for_new_map()
{
    // A set-up before start-up ran (some tools and tests) has nothing to make valid.
    if (!scenery_definitions.definitions || !animated_scenery.data)
        return;
    if (scenery_definitions.count < 0)
        for (bool &u : usable)
            u = false;
    make_definitions_valid(&scenery_definitions);
    make_data_array_valid(&animated_scenery);
}

void dispose_scenery()
{
    invalidate_definitions(&scenery_definitions);
    invalidate_data_array(&animated_scenery);
    for (bool &u : usable)
        u = false;
}

bool postprocess_scenery_definition(definition_group *, int16 index, uint32, void *record)
{
    scenery_definition *d = static_cast<scenery_definition *>(record);
    if (index < 0 || index >= maximum_scenery_definitions)
        return false;
    usable[index] = false;
    world_hook_procedures &hooks = get_world_hooks();
    d->object_definition_index = hooks.get_object_definition(d->object_tag);
    d->collection_reference_index = get_definition(get_collection_reference_definitions(), d->collection_reference_tag);
    if (d->object_definition_index == NONE || d->collection_reference_index == NONE)
        return false;
    bool result = true;
    // NONE stays NONE; a tag that cannot be had stores -1 and fails the definition.
    auto resolve = [&result](tag t, int16 *slot, const hook<int16(tag)> &lookup) {
        *slot = NONE;
        if (t == tag(NONE))
            return;
        *slot = lookup(t);
        if (*slot == NONE)
            result = false;
    };
    resolve(d->projectile_tag, &d->projectile_definition_index, hooks.get_projectile_definition);
    resolve(d->damaged_projectile_group_tag, &d->damaged_projectile_group_index,
            hooks.get_projectile_group_definition);
    resolve(d->destroyed_projectile_group_tag, &d->destroyed_projectile_group_index,
            hooks.get_projectile_group_definition);
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), d->collection_reference_index));
    if (reference && reference->collection_index != NONE) {
        for (int16 sequence : {d->standing_sequence, d->destroyed_sequence})
            if (sequence != NONE && !sequence_index_valid(reference->collection_index, sequence))
                result = false;
    }
    usable[index] = result;
    return result;
}

void scenery_definition_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    scenery_definition *d = static_cast<scenery_definition *>(record);
    report(four_cc("obje"), d->object_tag, &d->object_definition_index, 0);
}

scenery_definition *get_scenery_definition(int16 index)
{
    if (index < 0 || index >= maximum_scenery_definitions || !usable[index])
        return nullptr;
    return static_cast<scenery_definition *>(get_definition_data(&scenery_definitions, index));
}

// ---- Animated scenery.

int16 new_animated_scenery(int16 object, uint16 flags)
{
    world_hook_procedures &hooks = get_world_hooks();
    world_object_animation state{};
    if (!hooks.get_object_animation(object, &state))
        return NONE;
    const int16 index = new_datum(&animated_scenery);
    if (index == NONE) {
        hooks.set_object_animation(object, NONE);
        return NONE;
    }
    animated_scenery_data *record = static_cast<animated_scenery_data *>(datum_pointer(&animated_scenery, index));
    record->flags = uint16(flags | ((state.flags & object_plays_backwards) ? _animated_scenery_backwards : 0));
    record->object = object;
    record->collection = uint8(state.collection);
    record->sequence = uint8(state.sequence);
    record->frame = int8(state.frame);
    record->tick_counter = uint8(state.tick_counter);
    record->frame_delay = uint8(state.frame_delay);
    record->age = 0;
    hooks.set_object_animation(object, index);
    return index;
}

void step_animated_scenery(animated_scenery_data *record)
{
    if (record->frame_delay < 1)
        return;
    if (record->tick_counter < record->frame_delay) {
        ++record->tick_counter;
        return;
    }
    record->tick_counter = 0;
    const int16 count = get_sequence_frame_count(record->collection, record->sequence, _count_frames_per_view);
    if (count < 1)
        return;
    if (record->flags & _animated_scenery_backwards) {
        record->frame = int8(record->frame <= 0 ? count - 1 : record->frame - 1);
    } else if (record->frame >= count - 1) {
        const sequence_data *sequence = get_sequence_data(record->collection, record->sequence);
        const int16 loop = sequence ? sequence->loop_frame : 0;
        record->frame = int8(loop >= 0 && loop < count ? loop : 0);
    } else {
        ++record->frame;
    }
}

void update_animated_scenery()
{
    if (!animated_scenery.data || animated_scenery.high_water < 0)
        return;
    for (int16 i = 0; i < animated_scenery.high_water; ++i) {
        animated_scenery_data *record = static_cast<animated_scenery_data *>(get_used_datum(&animated_scenery, i));
        if (!record)
            continue;
        step_animated_scenery(record);
        ++record->age;
    }
}

bool get_animated_scenery_frame(int16 index, int16 *sequence, int16 *frame)
{
    if (index == NONE || index < 0 || index >= maximum_animated_scenery || !animated_scenery.data ||
        animated_scenery.high_water < 0)
        return false;
    const animated_scenery_data *record =
        static_cast<const animated_scenery_data *>(get_used_datum(&animated_scenery, index));
    if (!record)
        return false;
    *sequence = record->sequence;
    *frame = record->frame;
    return true;
}

} // namespace vask
