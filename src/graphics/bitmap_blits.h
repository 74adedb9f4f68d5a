// Bitmap blits. For now only the doubling copy that presents a half-size view;
// pictures, shapes and frames join it here.
#pragma once

#include "graphics/bitmaps.h"

namespace vask {

// Every source pixel becomes 2 x 2 destination pixels (16-bit or 32-bit sources).
// Only what fits in the destination is drawn. Works in place when the source is the
// bottom-right quarter of the destination (the low-detail view).
void blit_bitmap_doubled(const bitmap_data *source, bitmap_data *destination);

} // namespace vask
