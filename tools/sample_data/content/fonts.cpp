// The interface fonts of the sample data: DejaVu faces rasterised into 'font' tags
// of coverage images, one byte per character in the game's own 8-bit character set
// (ASCII below 0x80; above it the set the keyboard tables' option characters use,
// with a bullet at 0xA5 for hidden text and a check mark at 0xC3).
#include "sample_data/content/text.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"

#include "cseries/string_utilities.h"

#include <algorithm>

namespace sample_data {

using namespace vask;

namespace {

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

// The upper half of the game's 8-bit character set, 0x80 to 0xFF, as Unicode. 0xC3 is
// drawn as a check mark (the check mark text of single-byte languages); 0xF0, which a
// shifted option key types, has no common character: a black diamond stands for it.
constexpr uint32 upper_half[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0: 0xA5 the bullet
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x2713, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0: 0xC3 the check mark
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0x25C6, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// The character a one-byte code shows.
uint32 unicode_of(int code)
{
    return code < 0x80 ? uint32(code) : upper_half[code - 0x80];
}

bool build_font(const font_recipe &recipe, built_font *font)
{
    text_face *face = open_text_face(recipe.face, recipe.pixels, recipe.oblique);
    // Faces without a check mark take it, upright, from DejaVu Sans.
    text_face *fallback = face ? open_text_face("DejaVuSans.ttf", recipe.pixels) : nullptr;
    if (!face || !fallback) {
        close_text_face(face);
        return false;
    }
    const text_metrics metrics = get_text_metrics(face);
    font->ascent = int16(metrics.ascent);
    font->descent = int16(metrics.descent);
    font->leading = int16(std::max(0, metrics.height - metrics.ascent - metrics.descent));
    for (int v = 0; v < font_variant_count; ++v)
        font->variants[v] = recipe.variants[v];
    for (int code = 32; code < 256; ++code) {
        if (code == 127)
            continue;
        glyph_image image;
        if (!render_glyph(face, unicode_of(code), &image) && !render_glyph(fallback, unicode_of(code), &image))
            continue;
        built_glyph glyph;
        glyph.code = uint16(code);
        glyph.advance = int16(image.advance);
        glyph.width = int16(image.width);
        glyph.height = int16(image.height);
        glyph.x_offset = int16(-image.left);
        glyph.y_offset = int16(image.top);
        // Coverage images count ink down from 255.
        for (uint8 ink : image.ink)
            glyph.coverage.push_back(uint8(255 - ink));
        font->glyphs.push_back(glyph);
    }
    close_text_face(fallback);
    close_text_face(face);
    return !font->glyphs.empty();
}

} // namespace

bool write_fonts(context &context)
{
    for (const font_recipe &recipe : recipes) {
        built_font font;
        if (!build_font(recipe, &font))
            return false;
        const std::vector<uint8> bytes = font_tag_bytes(font);
        context.add_tag(font_group_tag, name_to_tag(recipe.name), bytes);
        write_fuzz_seed(context, "font", bytes, recipe.name);
    }
    return true;
}

} // namespace sample_data
