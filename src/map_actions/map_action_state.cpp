// The map actions in the canonical state form, for the program's state trace.
#include "map_actions/map_action_state.h"

#include "cseries/byte_swapping.h"
#include "cseries/data.h"
#include "map_actions/map_actions.h"

namespace vask {

namespace {

// A parameter's elements, each 1-, 2- or 4-byte word as the stored form's
// conversion takes them (points and rectangles are words of 4).
void encode_parameter(state_encoder *e, int16 k, const map_action_parameter *p)
{
    // The header is encoded before the type is looked up, so an empty parameter still shows in the
    // state.
    encode_state_field(e, "parameter.type", p->type);
    encode_state_field(e, "parameter.count", p->count);
    encode_state_field(e, "parameter.name", p->name);
    const map_action_parameter_type_info *info = get_map_action_parameter_type_info(p->type);
    if (!info || p->count <= 0)
        return;
    const int32 bytes = int32(p->count) * info->element_size;
    // Three points of 8 bytes make 24 bytes and go out as six words. The count of bytes covers
    // elements alone, so the padding behind an odd number of shorts is left out.
    const int32 width = info->element_size == 1 ? 1 : info->element_size == 2 ? 2 : 4;
    const uint8 *data = reinterpret_cast<const uint8 *>(p) + map_action_parameter_header_size;
    // The step equals the width read, and each element size in the type table is a multiple of it,
    // so the last word ends exactly at bytes.
    for (int32 at = 0; at < bytes; at += width) {
        const int64 value = width == 1   ? int64(int8(data[at]))
                            : width == 2 ? int64(read_unaligned<int16>(data + at))
                                         : int64(read_unaligned<int32>(data + at));
        encode_state_bytes(e, uint64(value), width);
        if (e->dump)
            dump_state_field(e, "parameter.data", k, value);
    }
}

} // namespace

// Size is the one thing checked here: a new field that takes over existing bytes passes the
// assertion and has to be added below by hand.
static_assert(sizeof(map_action) == 64, "a new map action field must enter encode_map_action_state");
void encode_map_action_state(state_encoder *e)
{
    data_array *actions = get_map_action_array();
    // Without storage, or with a negative high water, nothing is written, the globals at the end
    // included.
    if (!actions->data || actions->high_water < 0)
        return;
    encode_state_data_array(e, actions);
    for (int16 i = 0; i < actions->high_water; ++i) {
        const map_action *a = get_map_action(i);
        if (!a)
            continue;
        begin_state_element(e, "map action", i);
        encode_state_field(e, "identifier", a->identifier);
        encode_state_field(e, "deactivation_condition", a->deactivation_condition);
        encode_state_field(e, "type", a->type);
        encode_state_field(e, "flags", a->flags);
        encode_state_field(e, "delay", a->delay);
        encode_state_field(e, "random_delay", a->random_delay);
        encode_state_field(e, "parameter_count", a->parameter_count);
        encode_state_field(e, "parameter_bytes", a->parameter_bytes);
        // Since the offset is encoded too, equal parameters packed in a different order in the
        // buffer give a different state.
        encode_state_field(e, "parameter_offset", a->parameter_offset);
        encode_state_field(e, "reserved", a->reserved);
        encode_state_field(e, "next_time", a->next_time);
        for (int16 k = 0; k < a->parameter_count; ++k)
            if (const map_action_parameter *p = locate_action_parameter(i, k))
                encode_parameter(e, k, p);
    }
    if (const map_action_globals *g = get_map_action_globals()) {
        begin_state_element(e, "map action globals");
        encode_state_field(e, "started", g->started);
        encode_state_field(e, "bytes_used", g->bytes_used);
        encode_state_field(e, "trigger_depth", g->trigger_depth);
        encode_state_field(e, "trigger_stack", g->trigger_stack);
    }
}

} // namespace vask
