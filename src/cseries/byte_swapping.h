// Byte-swap definitions: the lists of 16-bit codes that describe each stored record
// for byte-order conversion. Every reader converts a record after reading it and
// every writer before writing it; on a big-endian machine the calls do nothing.
#pragma once

#include "cseries/cseries.h"

namespace vask {

using byte_swap_code = int16;

enum : byte_swap_code {
    _bs_begin_group = -100,  // followed by the group's repeat count
    _bs_end_group = -101,
    _bs_2byte = -2,
    _bs_4byte = -4,
    // n > 0: n bytes that stay as they are
};

// Walks one definition over data (or over nothing, to measure it). Converts only on
// a machine of the other byte order; the measures are the same on either.
void walk_byte_swap_definition(const char *name, void *data, const byte_swap_code *definition,
                               int32 *bytes_covered, int32 *codes_used);

// The bytes one pass of the definition covers.
int32 byte_swap_definition_size(const byte_swap_code *definition);

void byte_swap_records(const char *name, void *data, int32 record_size, int32 count,
                       const byte_swap_code *definition);
void byte_swap_values(const char *name, void *data, int32 count, byte_swap_code code);
void byte_swap_move_records(const char *name, void *destination, const void *source, int32 record_size,
                            int32 count, const byte_swap_code *definition);

// Converts in place whatever the machine's byte order: the same walk, for tests
// and for tools that must see the other order.
void walk_byte_swap_definition_always(void *data, const byte_swap_code *definition, int32 *bytes_covered,
                                      int32 *codes_used);

} // namespace vask
