// The interface fonts of the sample data: DejaVu faces (fonts-dejavu-core)
// rasterised through FreeType into 'font' tags of coverage images, one byte per
// character for ASCII and Latin-1, with a check mark at 0xC3 (the check mark text of
// single-byte languages). FreeType is a dependency of this builder only.
#include "sample_data.h"
#include "shape_builders.h"

#include "cseries/string_utilities.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace sample_data {

namespace {

constexpr const char *dejavu_folder = "/usr/share/fonts/truetype/dejavu/";

struct font_recipe {
    const char *name;       // the tag's name (its subgroup tag)
    const char *face;       // file in the DejaVu folder
    int pixels;             // em size in pixels
    bool oblique;           // sheared by a quarter
    tag variants[font_variant_count];
};

const tag no_variant = tag(NONE);

// Slot 0 (dialogs and controls) with its italic and bold variants, slot 1 (in-game
// text), slot 2 (captions), slots 3 and 4 (controls that ask for them; slot 4 also
// shows the main menu's version in italics).
const font_recipe recipes[] = {
    {"gen0", "DejaVuSans.ttf", 11, false, {four_cc("geni"), four_cc("genb"), no_variant, no_variant}},
    {"geni", "DejaVuSans.ttf", 11, true, {no_variant, no_variant, no_variant, no_variant}},
    {"genb", "DejaVuSans-Bold.ttf", 11, false, {no_variant, no_variant, no_variant, no_variant}},
    {"txt1", "DejaVuSans.ttf", 12, false, {no_variant, four_cc("txtb"), no_variant, no_variant}},
    {"txtb", "DejaVuSans-Bold.ttf", 12, false, {no_variant, no_variant, no_variant, no_variant}},
    {"cap2", "DejaVuSans-Bold.ttf", 15, false, {no_variant, no_variant, no_variant, no_variant}},
    {"mon3", "DejaVuSansMono.ttf", 11, false, {no_variant, four_cc("monb"), no_variant, no_variant}},
    {"monb", "DejaVuSansMono-Bold.ttf", 11, false, {no_variant, no_variant, no_variant, no_variant}},
    {"ser4", "DejaVuSerif.ttf", 13, false, {four_cc("seri"), four_cc("serb"), no_variant, no_variant}},
    {"seri", "DejaVuSerif.ttf", 13, true, {no_variant, no_variant, no_variant, no_variant}},
    {"serb", "DejaVuSerif-Bold.ttf", 13, false, {no_variant, no_variant, no_variant, no_variant}},
};

// The character a one-byte code shows.
FT_ULong unicode_of(int code)
{
    return code == 0xC3 ? FT_ULong(0x2713) : FT_ULong(code);
}

bool rasterise(FT_Library library, const font_recipe &recipe, built_font *font)
{
    const std::string path = std::string(dejavu_folder) + recipe.face;
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "build_sample_data: couldn't open the font %s\n", path.c_str());
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(recipe.pixels));
    if (recipe.oblique) {
        FT_Matrix shear{0x10000, 0x4000, 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
    }
    font->ascent = int16((face->size->metrics.ascender + 63) >> 6);
    font->descent = int16((-face->size->metrics.descender + 63) >> 6);
    font->leading = int16(std::max<long>(0, (face->size->metrics.height >> 6) - font->ascent - font->descent));
    for (int v = 0; v < font_variant_count; ++v)
        font->variants[v] = recipe.variants[v];

    // Faces without a check mark take it from DejaVu Sans.
    FT_Face fallback = nullptr;
    const std::string fallback_path = std::string(dejavu_folder) + "DejaVuSans.ttf";
    if (FT_New_Face(library, fallback_path.c_str(), 0, &fallback) == 0)
        FT_Set_Pixel_Sizes(fallback, 0, FT_UInt(recipe.pixels));
    else
        fallback = nullptr;
    for (int code = 32; code < 256; ++code) {
        if (code >= 127 && code < 160)
            continue;
        FT_Face source = face;
        FT_UInt index = FT_Get_Char_Index(face, unicode_of(code));
        if (index == 0 && fallback) {
            source = fallback;
            index = FT_Get_Char_Index(fallback, unicode_of(code));
        }
        if (index == 0 || FT_Load_Glyph(source, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        const FT_GlyphSlot slot = source->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
            continue;
        built_glyph glyph;
        glyph.code = uint16(code);
        glyph.advance = int16((slot->advance.x + 32) >> 6);
        glyph.width = int16(bitmap.width);
        glyph.height = int16(bitmap.rows);
        glyph.x_offset = int16(-slot->bitmap_left);
        glyph.y_offset = int16(slot->bitmap_top);
        // FreeType's grey is ink; coverage images count ink down from 255.
        for (unsigned y = 0; y < bitmap.rows; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x)
                glyph.coverage.push_back(uint8(255 - bitmap.buffer[y * unsigned(bitmap.pitch) + x]));
        font->glyphs.push_back(glyph);
    }
    if (fallback)
        FT_Done_Face(fallback);
    FT_Done_Face(face);
    return !font->glyphs.empty();
}

bool write_fonts(context &context)
{
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "build_sample_data: couldn't start FreeType\n");
        return false;
    }
    bool written = true;
    for (const font_recipe &recipe : recipes) {
        built_font font;
        if (!rasterise(library, recipe, &font)) {
            written = false;
            break;
        }
        const std::vector<uint8> bytes = font_tag_bytes(font);
        context.add_tag(font_group_tag, name_to_tag(recipe.name), bytes);
        write_fuzz_seed(context, "font", bytes, recipe.name);
    }
    FT_Done_FreeType(library);
    return written;
}

registration fonts("fonts", 110, write_fonts);

} // namespace

} // namespace sample_data
