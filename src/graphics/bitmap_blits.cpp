// Bitmap blits: the doubling copy of the low-detail view, called by the screen's
// frame presentation.
#include "graphics/bitmap_blits.h"

namespace vask {

namespace {

template <typename pixel>
void double_rows(const bitmap_data *source, bitmap_data *destination, int32 width, int32 height)
{
    // Top row first and left to right, so that a source lying in the bottom-right
    // quarter of its own destination is read before it is overwritten.
    for (int32 y = 0; y < height; ++y) {
        const pixel *in = reinterpret_cast<const pixel *>(bitmap_pixel_address(source, 0, int16(y)));
        pixel *out0 = reinterpret_cast<pixel *>(bitmap_pixel_address(destination, 0, int16(2 * y)));
        pixel *out1 = reinterpret_cast<pixel *>(bitmap_pixel_address(destination, 0, int16(2 * y + 1)));
        for (int32 x = 0; x < width; ++x) {
            const pixel p = in[x];
            out0[2 * x] = p;
            out0[2 * x + 1] = p;
            out1[2 * x] = p;
            out1[2 * x + 1] = p;
        }
    }
}

} // namespace

void blit_bitmap_doubled(const bitmap_data *source, bitmap_data *destination)
{
    if (!source || !destination || source->bit_depth != destination->bit_depth)
        return;
    const int32 width = min_of<int32>(source->width, destination->width / 2);
    const int32 height = min_of<int32>(source->height, destination->height / 2);
    if (width <= 0 || height <= 0)
        return;
    if (source->bit_depth == 32)
        double_rows<uint32>(source, destination, width, height);
    else if (source->bit_depth == 16)
        double_rows<uint16>(source, destination, width, height);
}

} // namespace vask
