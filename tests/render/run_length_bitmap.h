// Hand-built run-length bitmaps for the rectangle mapper and object pass tests: rows
// of runs {first column, texels}, 8-bit or 16-bit texels, prepared (and so checked)
// by the graphics code the way a collection's bitmaps are.
#pragma once

#include "cseries/byte_swapping.h"
#include "graphics/bitmaps.h"

#include <cstring>
#include <utility>
#include <vector>

namespace vask {

struct test_run {
    int16 first;
    std::vector<uint16> texels;
};
using test_run_row = std::vector<test_run>;

struct test_run_bitmap {
    std::vector<uint8> bytes;
    std::vector<uint8 *> rows;
    bitmap_data bitmap = {};
    bool prepared = false;

    // The row table points into the bytes: never copied (returns are elided).
    test_run_bitmap(const test_run_bitmap &) = delete;
    test_run_bitmap &operator=(const test_run_bitmap &) = delete;

    test_run_bitmap(int16 width, const std::vector<test_run_row> &row_runs, uint16 extra_flags = 0)
    {
        const bool wide = extra_flags & (_bitmap_alpha_sprite | _bitmap_index_alpha);
        for (const test_run_row &row : row_runs) {
            int16 pixels = 0;
            for (const test_run &run : row)
                pixels = int16(pixels + run.texels.size());
            put16(int16(row.size()));
            put16(pixels);
            for (const test_run &run : row) {
                put16(run.first);
                put16(int16(run.first + run.texels.size()));
            }
            for (const test_run &run : row)
                for (uint16 t : run.texels) {
                    if (wide)
                        put16(int16(t));
                    else
                        bytes.push_back(uint8(t));
                }
        }
        bytes.push_back(0);   // never empty
        rows.resize(row_runs.size() + 1);
        bitmap.width = width;
        bitmap.height = int16(row_runs.size());
        bitmap.flags = uint16(_bitmap_run_length_encoded | extra_flags);
        bitmap.pixel_shift = wide ? 1 : 0;
        bitmap.bit_depth = wide ? 16 : 8;
        bitmap.pixel_format = wide ? _pixel_format_index_alpha : _pixel_format_index;
        prepared = prepare_bitmap(&bitmap, bytes.data(), uint32(bytes.size() - 1), rows.data());
    }

    // A width x height bitmap whose every texel is value(x, y), one run per row.
    template <typename F> static test_run_bitmap filled(int16 width, int16 height, F value, uint16 extra_flags = 0)
    {
        std::vector<test_run_row> rows;
        for (int16 y = 0; y < height; ++y) {
            test_run run = {0, {}};
            for (int16 x = 0; x < width; ++x)
                run.texels.push_back(uint16(value(x, y)));
            rows.push_back({run});
        }
        return test_run_bitmap(width, rows, extra_flags);
    }

  private:
    void put16(int16 v)
    {
        uint8 b[2];
        std::memcpy(b, &v, 2);
        bytes.insert(bytes.end(), b, b + 2);
    }
};

} // namespace vask
