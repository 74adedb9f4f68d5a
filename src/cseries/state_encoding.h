// The canonical form of the world's state: each module that owns simulation records
// writes their fields through an encoder, big-endian and in array order, never raw
// memory (padding, pointers, caches and drawing state stay out). The encoder keeps a
// CRC per part of the state and, when asked, a dump naming every element and field,
// so that two machines, builds or processes can be compared wherever they run. The
// program's state trace (program/state_trace.h) calls the modules' encoders in order.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

#include <cstdio>
#include <type_traits>

namespace vask {

// The parts of the state, each with a CRC of its own, in the order they are written.
enum state_part : int16 {
    _state_monsters,
    _state_objects,
    _state_projectiles,
    _state_paths,
    _state_players_and_teams,
    _state_map_actions,
    _state_world_effects,
    _state_globals_and_generator,
    number_of_state_parts
};
// "monsters", "objects", ...: the names traces and dumps give the parts.
extern const char *const state_part_names[number_of_state_parts];

struct state_encoder {
    uint32 crcs[number_of_state_parts];   // running, complemented by finish_state_encoding
    int16 part;                           // NONE before the first part
    FILE *dump;                           // null: the CRCs alone
    const char *element;                  // the element being written, for the dump
    int32 element_index;
    int32 buffered;
    uint8 buffer[4096];
};

// The whole state's CRC and each part's.
struct state_crcs {
    uint32 whole;
    uint32 parts[number_of_state_parts];
};

// Starts an encoding; with a dump, every field is also written there as a line
// "<element>[<index>].<field> = <value>" under a line "== <part>" per part.
void begin_state_encoding(state_encoder *encoder, FILE *dump = nullptr);
// The fields that follow belong to the part (parts may be entered more than once).
void begin_state_part(state_encoder *encoder, int16 part);
// The fields that follow belong to one element (a record, or a module's globals with
// index NONE); the index enters the CRC, so a record moved to another slot differs.
void begin_state_element(state_encoder *encoder, const char *element, int32 index = NONE);
// The same names for lines a module writes to the dump alone (dump_state_field),
// beside a CRC it takes of many elements at once.
void name_state_element(state_encoder *encoder, const char *element, int32 index);
// Each part's CRC, and the whole state's: the CRC of the parts' CRCs, big-endian.
state_crcs finish_state_encoding(state_encoder *encoder);

// Writes the bytes of one field's value, most significant first.
void flush_state_encoder(state_encoder *encoder);
inline void encode_state_bytes(state_encoder *encoder, uint64 value, int32 size)
{
    if (encoder->buffered + size > int32(sizeof encoder->buffer))
        flush_state_encoder(encoder);
    for (int32 i = size - 1; i >= 0; --i)
        encoder->buffer[encoder->buffered++] = uint8(value >> (8 * i));
}
void dump_state_field(state_encoder *encoder, const char *name, int32 index, int64 value);

// One integer field (its own width; enums by their underlying type; a plain char as
// one unsigned byte, so that no machine's char signedness enters the result).
template <typename T>
inline void encode_state_field(state_encoder *encoder, const char *name, T value)
{
    if constexpr (std::is_enum_v<T>) {
        encode_state_field(encoder, name, std::underlying_type_t<T>(value));
    } else if constexpr (std::is_same_v<T, char>) {
        encode_state_field(encoder, name, uint8(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        encode_state_field(encoder, name, uint8(value ? 1 : 0));
    } else {
        static_assert(std::is_integral_v<T>, "only integers enter the state");
        encode_state_bytes(encoder, uint64(std::make_unsigned_t<T>(value)), int32(sizeof(T)));
        if (encoder->dump)
            dump_state_field(encoder, name, NONE, int64(value));
    }
}

// A fixed array of integer fields, element by element ("name[i]" in the dump).
template <typename T, size_t count>
inline void encode_state_field(state_encoder *encoder, const char *name, const T (&values)[count])
{
    for (size_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, char>) {
            encode_state_bytes(encoder, uint8(values[i]), 1);
            if (encoder->dump)
                dump_state_field(encoder, name, int32(i), uint8(values[i]));
        } else {
            static_assert(std::is_integral_v<T>, "only integers enter the state");
            encode_state_bytes(encoder, uint64(std::make_unsigned_t<T>(values[i])), int32(sizeof(T)));
            if (encoder->dump)
                dump_state_field(encoder, name, int32(i), int64(values[i]));
        }
    }
}

// Points and vectors, component by component ("name.x", "name.i" in the dump).
void encode_state_field(state_encoder *encoder, const char *name, const world_point2d &point);
void encode_state_field(state_encoder *encoder, const char *name, const world_point3d &point);
void encode_state_field(state_encoder *encoder, const char *name, const world_vector3d &vector);

// A data array's counters, which decide where the next element goes and which salt
// it takes: its high water, count, free hint and next salt.
struct data_array;
void encode_state_data_array(state_encoder *encoder, const data_array *array);

} // namespace vask
