// The one sort of the system. Its order of equal elements is fixed by its steps and
// simulation results depend on it, so no other sort may stand in for it.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Negative, zero or positive for (first, second).
using sort_comparator = int32 (*)(const void *first, const void *second);

// Sorts count elements of element_size bytes in place into ascending order.
void heap_sort(void *base, int32 count, int32 element_size, sort_comparator compare);

} // namespace vask
