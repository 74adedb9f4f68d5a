// The sample data's one text rasteriser: DejaVu faces (fonts-dejavu-core) rendered
// through FreeType, for the interface fonts' glyphs and for the titles drawn into
// the menus' pictures. FreeType serves this builder alone. A face that cannot be
// opened is an error of the writer that asked for it, never an empty picture.
#pragma once

#include "cseries/cseries.h"

#include <vector>

namespace sample_data {

struct text_face;

// Opens a face file of the DejaVu folder at an em size in pixels, sheared by a
// quarter when oblique. Null, after printing why, when it cannot be opened.
text_face *open_text_face(const char *file, int pixels, bool oblique = false);
void close_text_face(text_face *face);

// The face's ascent and descent in whole pixels (rounded up) and its line height
// (rounded down).
struct text_metrics {
    int ascent, descent, height;
};
text_metrics get_text_metrics(const text_face *face);

// One rendered character: its advance, and its ink (0 none .. 255 full) in a box
// whose left edge lies left pixels right of the pen and whose top lies top pixels
// above the baseline.
struct glyph_image {
    int advance = 0;
    int width = 0, height = 0;
    int left = 0, top = 0;
    std::vector<vask::uint8> ink;   // width x height, row by row
};

// The glyph of a character (a Unicode code point); false when the face has none.
bool render_glyph(text_face *face, vask::uint32 character, glyph_image *glyph);

// Text rasterised into a coverage mask (0 no ink .. 255 full ink).
struct text_mask {
    int width = 0, height = 0;
    std::vector<vask::uint8> coverage;
    vask::uint8 at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : coverage[size_t(y * width + x)];
    }
};

// A line of one-byte (Latin-1) text, with a pixel of margin left and right, as tall
// as the face's ascent and descent. False, after printing why, when the face cannot
// be opened or has no glyph for one of the characters.
bool rasterise_text(const char *file, int pixels, const char *text, text_mask *mask);

} // namespace sample_data
