// The snapshot of every registered data array into a tag's data and back: a saved
// game keeps the live world state this way.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Writes each registered array (its stored descriptor, its elements, its globals) into
// the tag from the offset on, and reads them back over the live arrays; a piece that
// does not lie inside the tag or a descriptor of another layout is refused before
// anything is read over the array.
bool save_datum_arrays(uint32 *tag_identifier, int32 offset);
bool load_datum_arrays(uint32 tag_identifier, int32 offset);

} // namespace vask
