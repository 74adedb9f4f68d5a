// A destination bitmap for the renderer's tests: rows wider than the picture, ringed
// by guard bytes that no mapper may touch, a CRC-32 of the picture's pixels, and a
// PPM written beside the test when a golden does not match, for a person to look at.
#pragma once

#include "cseries/crc.h"
#include "graphics/bitmaps.h"
#include "render/render_scene.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vask {

struct render_canvas {
    static constexpr int guard = 64;
    static constexpr uint8 guard_byte = 0xA5;
    int16 width, height, format;
    int32 pixel_bytes, pitch;
    std::vector<uint8> block;
    std::vector<uint8 *> rows;
    bitmap_data bitmap = {};

    render_canvas(int16 w, int16 h, int16 pixel_format, uint8 fill = 0)
        : width(w), height(h), format(pixel_format)
    {
        pixel_bytes = pixel_format == _pixel_format_8888 ? 4 : 2;
        pitch = w * pixel_bytes + 2 * guard + 4;   // a row pitch past the picture's width
        block.assign(size_t(pitch) * (h + 2) + 2 * guard, guard_byte);
        rows.resize(size_t(h));
        for (int16 y = 0; y < h; ++y) {
            rows[size_t(y)] = block.data() + guard + size_t(pitch) * (y + 1) + guard;
            std::memset(rows[size_t(y)], fill, size_t(w) * pixel_bytes);
        }
        bitmap.width = w;
        bitmap.height = h;
        bitmap.bytes_per_row = int16(pitch);
        bitmap.pixel_format = pixel_format;
        bitmap.bit_depth = int16(pixel_bytes * 8);
        bitmap.pixel_shift = int16(pixel_bytes == 4 ? 2 : 1);
        bitmap.base = rows[0];
        bitmap.row_addresses = rows.data();
    }

    // Every byte outside the picture's pixels still holds the guard byte.
    bool guards_intact() const
    {
        std::vector<bool> picture(block.size(), false);
        for (int16 y = 0; y < height; ++y) {
            const size_t at = size_t(rows[size_t(y)] - block.data());
            for (size_t i = 0; i < size_t(width) * pixel_bytes; ++i)
                picture[at + i] = true;
        }
        for (size_t i = 0; i < block.size(); ++i)
            if (!picture[i] && block[i] != guard_byte)
                return false;
        return true;
    }

    uint32 pixel(int x, int y) const
    {
        const uint8 *p = rows[size_t(y)] + size_t(x) * pixel_bytes;
        if (pixel_bytes == 2) {
            uint16 v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }

    uint32 crc() const
    {
        build_crc32_table();
        uint32 c = 0xFFFFFFFFu;
        for (int16 y = 0; y < height; ++y)
            c = crc32_accumulate(int32(width * pixel_bytes), c, rows[size_t(y)]);
        return c;
    }

    int count_changed(uint32 background) const
    {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += pixel(x, y) != background;
        return n;
    }

    void write_ppm(const std::string &name) const
    {
        FILE *f = std::fopen((name + ".ppm").c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32 p = pixel(x, y);
                uint8 rgb[3];
                if (format == _pixel_format_1555)
                    rgb[0] = uint8(((p >> 10) & 31) << 3), rgb[1] = uint8(((p >> 5) & 31) << 3), rgb[2] = uint8((p & 31) << 3);
                else if (format == _pixel_format_565)
                    rgb[0] = uint8(((p >> 11) & 31) << 3), rgb[1] = uint8(((p >> 5) & 63) << 2), rgb[2] = uint8((p & 31) << 3);
                else
                    rgb[0] = uint8(p >> 16), rgb[1] = uint8(p >> 8), rgb[2] = uint8(p);
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }

    // Compares with a golden; a mismatch leaves the picture for a person to inspect.
    bool matches_golden(uint32 golden, const std::string &name) const
    {
        const uint32 c = crc();
        if (c == golden)
            return true;
        write_ppm(name);
        std::fprintf(stderr, "%s: crc 0x%08X, golden 0x%08X (picture in %s.ppm)\n", name.c_str(), c, golden,
                     name.c_str());
        return false;
    }
};

} // namespace vask
