// The interface fonts of the sample data: DejaVu faces rasterised into 'font' tags
// of coverage images, one byte per character for ASCII and Latin-1, with a check
// mark at 0xC3 (the check mark text of single-byte languages).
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

// The character a one-byte code shows.
uint32 unicode_of(int code)
{
    return code == 0xC3 ? 0x2713 : uint32(code);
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
        if (code >= 127 && code < 160)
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
