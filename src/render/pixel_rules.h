// How the software texture mappers write and blend one pixel of each screen format:
// the shading entry is written as it is, or blended channel by channel (five bits
// each) through a transparency table's level. Shared by the triangle and rectangle
// mappers; nothing outside the renderer includes it.
#pragma once

#include "graphics/bitmaps.h"

namespace vask {

template <int Format> struct pixel_rules;

template <> struct pixel_rules<_pixel_format_1555> {
    using pixel = uint16;
    static pixel blend(pixel s, pixel d, const uint8 *t)
    {
        return pixel((t[((d >> 10) & 31) * 32 + ((s >> 10) & 31)] << 10) +
                     (t[((d >> 5) & 31) * 32 + ((s >> 5) & 31)] << 5) + t[(d & 31) * 32 + (s & 31)]);
    }
};

template <> struct pixel_rules<_pixel_format_565> {
    using pixel = uint16;
    static pixel blend(pixel s, pixel d, const uint8 *t)
    {
        return pixel((t[((d >> 11) & 31) * 32 + ((s >> 11) & 31)] << 11) +
                     (t[((d >> 6) & 31) * 32 + ((s >> 6) & 31)] << 6) + t[(d & 31) * 32 + (s & 31)]);
    }
};

template <> struct pixel_rules<_pixel_format_8888> {
    using pixel = uint32;
    static pixel blend(pixel s, pixel d, const uint8 *t)
    {
        return 0xFF000000u + (uint32(t[((d >> 19) & 31) * 32 + ((s >> 19) & 31)]) << 19) +
               (uint32(t[((d >> 11) & 31) * 32 + ((s >> 11) & 31)]) << 11) +
               (uint32(t[((d >> 3) & 31) * 32 + ((s >> 3) & 31)]) << 3);
    }
};

} // namespace vask
