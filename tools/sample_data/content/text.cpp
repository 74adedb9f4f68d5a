// The text rasteriser of the sample data (see text.h).
#include "sample_data/content/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>

namespace sample_data {

using namespace vask;

namespace {

// Turns a line of text into a coverage mask in two passes: the first renders each character and
// adds up the advances, the second lays the stored glyphs into a mask of that width. An open face
// pairs a FreeType library with one font and belongs to the caller until it is closed.
constexpr const char *dejavu_folder = "/usr/share/fonts/truetype/dejavu/";

} // namespace

struct text_face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

text_face *open_text_face(const char *file, int pixels, bool oblique)
{
    const std::string path = std::string(dejavu_folder) + file;
    text_face *result = new text_face;
    if (FT_Init_FreeType(&result->library) != 0) {
        std::fprintf(stderr, "build_sample_data: couldn't start FreeType for %s\n", path.c_str());
        delete result;
        return nullptr;
    }
    if (FT_New_Face(result->library, path.c_str(), 0, &result->face) != 0) {
        std::fprintf(stderr, "build_sample_data: couldn't open the font %s\n", path.c_str());
        // The face was never created here, so just the library and the struct are released.
        FT_Done_FreeType(result->library);
        delete result;
        return nullptr;
    }
    FT_Set_Pixel_Sizes(result->face, 0, FT_UInt(pixels));
    if (oblique) {
        // Matrix entries are 16.16 fixed point: 0x4000 / 0x10000 = 0.25, so a point 8 pixels above
        // the baseline shifts 2 to the right.
        FT_Matrix shear{0x10000, 0x4000, 0, 0x10000};
        FT_Set_Transform(result->face, &shear, nullptr);
    }
    return result;
}

void close_text_face(text_face *face)
{
    if (!face)
        return;
    // The face goes first: closing the library destroys its faces too, and the pointer would then
    // dangle.
    FT_Done_Face(face->face);
    FT_Done_FreeType(face->library);
    delete face;
}

text_metrics get_text_metrics(const text_face *face)
{
    const FT_Size_Metrics &m = face->face->size->metrics;
    // Metrics are in 64ths of a pixel, and the descender is negative below the baseline: -150
    // gives (150 + 63) >> 6 = 3.
    return {int((m.ascender + 63) >> 6), int((-m.descender + 63) >> 6), int(m.height >> 6)};
}

bool render_glyph(text_face *face, uint32 character, glyph_image *glyph)
{
    const FT_UInt index = FT_Get_Char_Index(face->face, FT_ULong(character));
    // Index 0 is the font's missing-glyph box, refused so that it is not drawn as text.
    if (index == 0 || FT_Load_Glyph(face->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    // A glyph without rows, such as a space, passes whatever its mode, since it still has an
    // advance.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
        return false;
    glyph->advance = int((slot->advance.x + 32) >> 6);
    glyph->width = int(bitmap.width);
    glyph->height = int(bitmap.rows);
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    glyph->ink.clear();
    for (unsigned y = 0; y < bitmap.rows; ++y)
        for (unsigned x = 0; x < bitmap.width; ++x)
            glyph->ink.push_back(bitmap.buffer[y * unsigned(bitmap.pitch) + x]);
    return true;
}

bool rasterise_text(const char *file, int pixels, const char *text, text_mask *mask)
{
    text_face *face = open_text_face(file, pixels);
    if (!face)
        return false;
    const text_metrics metrics = get_text_metrics(face);
    std::vector<glyph_image> glyphs;
    int width = 0;
    for (const char *p = text; *p; ++p) {
        glyph_image glyph;
        // Without the uint8 cast, a Latin-1 byte above 0x7F could sign-extend into a huge code
        // point.
        if (!render_glyph(face, uint8(*p), &glyph)) {
            std::fprintf(stderr, "build_sample_data: the font %s has no character 0x%02X of \"%s\"\n", file,
                         unsigned(uint8(*p)), text);
            close_text_face(face);
            return false;
        }
        width += glyph.advance;
        glyphs.push_back(std::move(glyph));
    }
    close_text_face(face);

    mask->width = width + 2;
    mask->height = metrics.ascent + metrics.descent;
    mask->coverage.assign(size_t(mask->width * mask->height), 0);
    int pen = 1;
    for (const glyph_image &glyph : glyphs) {
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                // With an ascent of 14 and a top of 11, the glyph's first row lands on mask row 3.
                const int px = pen + glyph.left + x, py = metrics.ascent - glyph.top + y;
                if (px < 0 || py < 0 || px >= mask->width || py >= mask->height)
                    continue;
                uint8 &cover = mask->coverage[size_t(py * mask->width + px)];
                // Neighbouring boxes may overlap, so the stronger ink wins and an empty corner
                // does not erase the previous letter.
                cover = std::max(cover, glyph.ink[size_t(y * glyph.width + x)]);
            }
        pen += glyph.advance;
    }
    return true;
}

} // namespace sample_data
