// The canonical state encoder: big-endian bytes into one CRC per part, and the dump's
// lines. Called by the modules' state encoders through the program's state trace.
#include "cseries/state_encoding.h"

#include "cseries/crc.h"
#include "cseries/data.h"

#include <cinttypes>

namespace vask {

// Indexed by state_part, so the order must follow that enum.
const char *const state_part_names[number_of_state_parts] = {
    "monsters", "objects", "projectiles", "paths", "players and teams", "map actions", "world effects",
    "globals and generator",
};

// Adds the waiting bytes to the current part's CRC. Each call continues from the stored value, so
// where the buffer happens to be cut does not change the result. Bytes written before the first
// part enter no CRC.
void flush_state_encoder(state_encoder *e)
{
    if (e->buffered > 0 && e->part != NONE)
        e->crcs[e->part] = crc32_accumulate(e->buffered, e->crcs[e->part], e->buffer);
    e->buffered = 0;
}

void begin_state_encoding(state_encoder *e, FILE *dump)
{
    // The table stays built: a trace takes a CRC every tick.
    build_crc32_table();
    // Every part starts from all ones and is complemented at the end, so a part that receives no
    // bytes finishes as 0.
    for (uint32 &crc : e->crcs)
        crc = 0xFFFFFFFFu;
    e->part = NONE;
    e->dump = dump;
    e->element = "";
    e->element_index = NONE;
    e->buffered = 0;
}

void begin_state_part(state_encoder *e, int16 part)
{
    // The flush must come before the part changes, or the bytes still waiting would count towards
    // the new part.
    flush_state_encoder(e);
    e->part = part;
    e->element = "";
    e->element_index = NONE;
    if (e->dump)
        std::fprintf(e->dump, "== %s\n", state_part_names[part]);
}

// The index enters the CRC but the element's name does not; renaming an element changes only the
// dump.
void begin_state_element(state_encoder *e, const char *element, int32 index)
{
    name_state_element(e, element, index);
    encode_state_bytes(e, uint32(index), 4);
}

void name_state_element(state_encoder *e, const char *element, int32 index)
{
    // Only the pointer is kept, so the text must last as long as fields of this element are being
    // written.
    e->element = element;
    e->element_index = index;
}

// The parts are combined in enum order, whatever order they were entered in. Each CRC is laid out
// by shifts, so 0x12345678 becomes the bytes 12 34 56 78 on every machine.
state_crcs finish_state_encoding(state_encoder *e)
{
    flush_state_encoder(e);
    state_crcs result;
    uint8 parts[4 * number_of_state_parts];
    for (int16 i = 0; i < number_of_state_parts; ++i) {
        result.parts[i] = ~e->crcs[i];
        for (int b = 0; b < 4; ++b)
            parts[4 * i + b] = uint8(result.parts[i] >> (24 - 8 * b));
    }
    result.whole = ~crc32_accumulate(int32(sizeof parts), 0xFFFFFFFFu, parts);
    return result;
}

// Writes to the dump without testing for one, so callers must check that it is not null. Element
// "door" at 3 with field "keys", index 1 and value 7 gives "door[3].keys[1] = 7".
void dump_state_field(state_encoder *e, const char *name, int32 index, int64 value)
{
    if (e->element_index != NONE)
        std::fprintf(e->dump, "%s[%" PRId32 "].", e->element, e->element_index);
    else
        std::fprintf(e->dump, "%s.", e->element);
    if (index != NONE)
        std::fprintf(e->dump, "%s[%" PRId32 "] = %" PRId64 "\n", name, index, value);
    else
        std::fprintf(e->dump, "%s = %" PRId64 "\n", name, value);
}

namespace {

// "name.x" for a component of a point field.
void encode_component(state_encoder *e, const char *name, const char *component, int32 value)
{
    // The bytes go to the CRC whether or not there is a dump. A name too long for the text below
    // is cut in the dump alone.
    encode_state_bytes(e, uint32(value), 4);
    if (e->dump) {
        char full[96];
        std::snprintf(full, sizeof full, "%s.%s", name, component);
        dump_state_field(e, full, NONE, value);
    }
}

// Vector components enter as two bytes, not four: -2 gives FF FE here and FF FF FF FE in
// encode_component. Changing a width changes the part's CRC.
void encode_component16(state_encoder *e, const char *name, const char *component, int16 value)
{
    encode_state_bytes(e, uint16(value), 2);
    if (e->dump) {
        char full[96];
        std::snprintf(full, sizeof full, "%s.%s", name, component);
        dump_state_field(e, full, NONE, value);
    }
}

} // namespace

void encode_state_field(state_encoder *e, const char *name, const world_point2d &point)
{
    encode_component(e, name, "x", point.x);
    encode_component(e, name, "y", point.y);
}

void encode_state_field(state_encoder *e, const char *name, const world_point3d &point)
{
    encode_component(e, name, "x", point.x);
    encode_component(e, name, "y", point.y);
    encode_component(e, name, "z", point.z);
}

void encode_state_field(state_encoder *e, const char *name, const world_vector3d &vector)
{
    encode_component16(e, name, "i", vector.i);
    encode_component16(e, name, "j", vector.j);
    encode_component16(e, name, "k", vector.k);
}

// Writes the counters only, not the elements. The array's name stays the current element until
// another is named.
void encode_state_data_array(state_encoder *e, const data_array *array)
{
    begin_state_element(e, array->name);
    encode_state_field(e, "high_water", array->high_water);
    encode_state_field(e, "count", array->count);
    encode_state_field(e, "free_hint", array->free_hint);
    encode_state_field(e, "next_salt", array->next_salt);
}

} // namespace vask
