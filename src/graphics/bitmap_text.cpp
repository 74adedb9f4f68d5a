// Fonts and text: the "font" definition group with its two-level character lookup,
// the text iterator (escapes, double-byte characters, line-break classes), measuring,
// line breaking, cutting with an ellipsis, and draw_text, which draws coverage
// images straight from the loaded character data. Used by every text drawer.
#include "graphics/bitmap_text.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/accelerator.h"
#include "graphics/shapes.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <cstdlib>
#include <cstring>

namespace vask {

// Fonts are loaded and strings turned into measured lines and pixels. postprocess_font has a
// font's character data read into font_runtimes and enters each record in a two-level table, which
// get_font_character follows for measuring and drawing alike. Text is taken apart by read_unit, so
// measuring, breaking and drawing agree on escapes and double-byte pairs. draw_text finds each
// line with the iterator and passes its byte range to draw_text_glyphs. The language and string
// list in font_globals steer pairing and breaking; initialize_fonts must run before
// initialize_fonts_for_new_map, which fills them.
constexpr const char *source_file = "graphics/bitmap_text";

// Follows the stored font_definition from start to end, so a change to that structure's layout
// needs the matching change here.
const byte_swap_code font_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, font_variant_count, _bs_4byte, _bs_end_group,
    8, 8, 4, 4,
    _bs_end_group};

// Covers just the fixed record; the coverage bytes behind it are single bytes and need no
// swapping.
const byte_swap_code font_character_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 4, _bs_end_group};

namespace {

// Positions of strings in the localization list. localized_string uses them as indices, so they
// must match the order of the data.
enum localization_entry : int16 {
    _entry_language = 0,
    _entry_ellipsis = 1,
    _entry_removed_before_ellipsis = 2,
    _entry_break_after = 3,
    _entry_no_break_after_double = 4,
    _entry_no_break_before = 5,
    _entry_region_code = 6,
};

using character_table = const font_character **;

struct font_runtime {
    // Owned here and freed together with lookup, whose entries point into this block
    // (builtin_space apart). Neither may outlive the other.
    uint8 *characters;
    character_table *lookup;   // 256 second-level tables, each of 256 records
};

struct font_globals_data {
    // From 0 to 5 once a map's strings are loaded; with 0, lead_and_trail accepts no pair and each
    // byte outside an escape is a character.
    int16 language;
    int16 string_list;
};

font_runtime font_runtimes[maximum_fonts];
font_globals_data *font_globals = nullptr;
// Entered for a space that the font data lacks. It is static, and free_font_runtime frees tables
// and data but no single records, so sharing it between fonts is possible.
const font_character builtin_space = {32, 4, 0, 0, 0, 0, {0xFF, 0xFF, 0xFF, 0xFF}};

bool postprocess_font(definition_group *group, int16 index, uint32 tag_identifier, void *definition);

definition_group font_definitions = {
    "font", font_group_tag, 1, maximum_fonts, int16(sizeof(font_definition)), nullptr, postprocess_font, nullptr,
    nullptr, font_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// A negative count is refused as well as an index out of range, so a lookup against a group
// without valid definitions gives null.
font_definition *font_of(int16 font)
{
    if (font < 0 || font >= maximum_fonts || font_definitions.count < 0 || font >= font_definitions.count)
        return nullptr;
    return static_cast<font_definition *>(get_definition_data(&font_definitions, font));
}

// A font whose characters are loaded and entered in its lookup.
font_definition *loaded_font(int16 font)
{
    font_definition *definition = font_of(font);
    // The lookup pointer doubles as the mark of a usable font: postprocess_font frees it again
    // when the characters turn out damaged.
    return definition && font_runtimes[font].lookup ? definition : nullptr;
}

// The second-level tables go first because the only pointers to them are in lookup. Clearing the
// record at the end makes loaded_font refuse the font from then on.
void free_font_runtime(font_runtime *runtime)
{
    if (runtime->lookup) {
        for (int i = 0; i < 256; ++i)
            free_memory(runtime->lookup[i]);
    }
    free_memory(runtime->lookup);
    free_memory(runtime->characters);
    *runtime = font_runtime{};
}

// Gives an empty string when there is no list or no entry, so callers can hand the result to
// strlen, atoi or character_in_string without a null test.
const char *localized_string(int16 entry)
{
    if (!font_globals || font_globals->string_list == NONE)
        return "";
    const char *text = get_string_from_list(font_globals->string_list, entry);
    return text ? text : "";
}

bool refuse_font(const char *name, const char *what)
{
    report_error(error_data_corrupted, source_file, __LINE__, "font %s is damaged: %s.", name, what);
    return false;
}

// Converts the character records in place and enters each in the lookup; every
// record must lie inside the data read.
bool enter_characters(const char *name, const font_definition *definition, font_runtime *runtime)
{
    uint8 *data = runtime->characters;
    const int64 size = definition->characters_size;
    int64 offset = 0;
    for (int32 i = 0; i < definition->character_count; ++i) {
        // The fixed part must lie inside the data before it is swapped and read, and its width and
        // height must be read before the whole record's size is known; hence two checks. On
        // failure the caller frees the partly filled lookup.
        if (offset + int64(sizeof(font_character)) > size)
            return refuse_font(name, "its characters run past their data");
        font_character *character = reinterpret_cast<font_character *>(data + offset);
        byte_swap_records(name, character, int32(sizeof(font_character)), 1, font_character_byte_swap);
        if (character->width < 0 || character->height < 0)
            return refuse_font(name, "a character has a negative size");
        const int64 record_size = font_character_size(character->width, character->height);
        if (offset + record_size > size)
            return refuse_font(name, "its characters run past their data");
        const int high = character->code >> 8, low = character->code & 0xFF;
        // A second-level table is made when the first code with its high byte turns up: 0x8140
        // goes to table 0x81, entry 0x40. A font whose codes are all below 256 needs just one.
        // Clearing the table makes absent codes read as null.
        if (!runtime->lookup[high]) {
            runtime->lookup[high] = static_cast<character_table>(allocate_memory(256 * sizeof(font_character *)));
            if (!runtime->lookup[high]) {
                report_error(error_out_of_memory, source_file, __LINE__,
                             "couldn't allocate #%d bytes for lead byte character tables for font.",
                             int32(256 * sizeof(font_character *)));
                return false;
            }
            std::memset(runtime->lookup[high], 0, 256 * sizeof(font_character *));
        }
        // The first record for a code is kept; a later one is reported and passed over, but its
        // size still counts towards the next offset.
        if (runtime->lookup[high][low]) {
            debug_print("%p:%p character 0x%04x (%p) appears in font %s twice",
                        static_cast<const void *>(runtime->lookup[high]),
                        static_cast<const void *>(runtime->lookup[high][low]), unsigned(character->code),
                        static_cast<const void *>(character), name);
        } else {
            runtime->lookup[high][low] = character;
        }
        std::memset(character->cache_slot, 0xFF, sizeof character->cache_slot);
        offset += record_size;
    }
    return true;
}

bool postprocess_font(definition_group *group, int16 index, uint32 tag_identifier, void *record)
{
    font_definition *definition = static_cast<font_definition *>(record);
    const char *name = get_tag_name(tag_identifier);
    font_runtime *runtime = &font_runtimes[index];
    // Cleared before anything can fail or load another font, so that no stale index is followed
    // while this font is incomplete.
    for (int16 &variant : definition->variant_indices)
        variant = NONE;
    const bool preloaded = (group->flags[index] & _definition_preloaded_flag) != 0;
    if (!preloaded && !read_font_characters(tag_identifier, index, true))
        return false;
    // preload_font_characters does not check its read, so a failed preload shows up here as a
    // missing block.
    if (!runtime->characters) {
        free_font_runtime(runtime);
        return false;
    }
    if (definition->character_count < 0) {
        free_font_runtime(runtime);
        return refuse_font(name, "its character count is negative");
    }

    runtime->lookup = static_cast<character_table *>(allocate_memory(256 * sizeof(character_table)));
    if (!runtime->lookup) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate #%d bytes for lead byte character tables for font.",
                     int32(256 * sizeof(character_table)));
        free_font_runtime(runtime);
        return false;
    }
    std::memset(runtime->lookup, 0, 256 * sizeof(character_table));
    if (!enter_characters(name, definition, runtime)) {
        free_font_runtime(runtime);
        return false;
    }
    // An ascent of 12 and a descent of 3 give an inset of 3. Drawing and text_fits_on_one_line
    // both start the pen there.
    definition->inset = int16((definition->ascent + definition->descent) / 5);
    if (runtime->lookup[0] && !runtime->lookup[0][int(' ')])
        runtime->lookup[0][int(' ')] = &builtin_space;
    // Comes last because get_font_index may load other fonts and accepts a font only once it has a
    // lookup; a font that names itself as a variant must therefore have its own lookup by now.
    for (int v = 0; v < font_variant_count; ++v) {
        // A variant naming the font itself (or a font naming this one back) finds
        // its slot already in the group.
        definition->variant_indices[v] =
            definition->variant_tags[v] == tag(NONE) ? int16(NONE) : get_font_index(definition->variant_tags[v]);
    }
    return true;
}

int32 unit_length(const char *text)
{
    return character_is_two_bytes(text) ? 2 : 1;
}

bool in_range(uint8 b, uint8 first, uint8 last)
{
    return b >= first && b <= last;
}

// Tells whether two bytes form one character. Under language 1, 129 followed by 64 is a pair, but
// 129 followed by 127 is not. No range for the second byte includes 0, so a pair cannot swallow
// the terminator.
bool lead_and_trail(int16 language, uint8 lead, uint8 trail)
{
    switch (language) {
    case 1:
        return (in_range(lead, 129, 159) || in_range(lead, 224, 254)) && in_range(trail, 64, 252) && trail != 127;
    case 2:
        return in_range(lead, 161, 254) && in_range(trail, 161, 254);
    case 3:
        return in_range(lead, 129, 254) && (in_range(trail, 64, 126) || in_range(trail, 161, 254));
    case 4:
        return in_range(lead, 129, 254) &&
               (in_range(trail, 65, 90) || in_range(trail, 97, 122) || in_range(trail, 129, 254));
    case 5:
        return (in_range(lead, 132, 211) || in_range(lead, 216, 222) || in_range(lead, 224, 249)) &&
               (in_range(trail, 65, 126) || in_range(trail, 129, 254));
    default:
        return false;
    }
}

// Either case counts. strchr also finds the terminator of its string, so a zero character has to
// be ruled out separately.
bool is_escape_letter(char c)
{
    const char lower = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::strchr("bcilprs", lower) != nullptr && lower != 0;
}

// One unit of text at the offset: its code and whether it is an escape.
uint32 read_unit(const char *text, int32 *offset, bool *escape)
{
    // Takes an escape or a double-byte pair as one unit with the first byte in the high half of
    // the code, so "|b" reads as 0x7C62. At the terminator it returns 0 and leaves the offset in
    // place, so repeated calls cannot run past the end.
    const char *p = text + *offset;
    if (character_is_two_bytes(p)) {
        *escape = p[0] == '|';
        *offset += 2;
        return uint32(uint8(p[0])) << 8 | uint8(p[1]);
    }
    *escape = false;
    if (*p)
        *offset += 1;
    return uint8(*p);
}

// A single byte allows a break after it only if it is in the break list; a double-byte character
// allows one unless it is in its exception list. In both cases a next character that may not start
// a line withdraws the break. At the text's end next_code is 0, which no list matches.
uint32 classify(uint32 code, uint32 next_code)
{
    const bool double_byte = code > 0xFF;
    if (!double_byte && !character_in_string(code, localized_string(_entry_break_after)))
        return _token_character;
    if (double_byte && character_in_string(code, localized_string(_entry_no_break_after_double)))
        return _token_character;
    return character_in_string(next_code, localized_string(_entry_no_break_before)) ? _token_character
                                                                                   : _token_break_after;
}

int32 advance_of(int16 font, int16 style, uint32 code)
{
    const font_character *character = get_font_character(font, style, code);
    return character ? character->advance : 0;
}

// The width of the text's first line: the advances up to the end or a line break.
int32 first_line_width(int16 font, int16 style, const char *text)
{
    // Escapes change iterator.style on the way, so each character is measured in the style it will
    // be drawn in. A character the font lacks adds nothing.
    text_iterator iterator;
    initialize_text_iterator(&iterator, text, style);
    int32 width = 0;
    for (;;) {
        const uint32 kind = get_next_text_token(&iterator);
        if (kind == _token_end || kind == _token_line_break)
            return width;
        width += advance_of(font, iterator.style, iterator.code);
    }
}

// ---- Drawing.

struct glyph_target {
    bitmap_data *destination;
    int32 left, top, right, bottom;   // bounds
    uint32 pixel;                     // the colour in the destination's format
    uint16 translucency;
    transparency_table table;
};

// The destination's format is a template argument: the blend of every anti-aliased
// pixel is then inline rather than a call that chooses the format again.
template <typename pixel_type, int16 format>
void draw_glyph(const glyph_target &t, const font_character *character, int32 pen_x, int32 pen_y)
{
    // The offsets are subtracted: a pen at 50 with an x_offset of 2 puts the image's left column
    // at 48. The image is then cut to the bounds.
    const int32 x0 = pen_x - character->x_offset, y0 = pen_y - character->y_offset;
    const int32 left = max_of(x0, t.left), right = min_of(x0 + character->width, t.right);
    const int32 top = max_of(y0, t.top), bottom = min_of(y0 + character->height, t.bottom);
    if (left >= right || top >= bottom)
        return;
    const uint8 *coverage = reinterpret_cast<const uint8 *>(character + 1);
    const int32 level_t = t.translucency >> 12;
    for (int32 y = top; y < bottom; ++y) {
        const uint8 *in = coverage + (y - y0) * character->width + (left - x0);
        uint8 *out = bitmap_pixel_address(t.destination, int16(left), int16(y));
        for (int32 x = left; x < right; ++x, ++in, out += sizeof(pixel_type)) {
            const uint8 c = *in;
            // Coverage is stored inverted: 255 is an untouched background pixel and 0 is full ink.
            if (c == 255)
                continue;
            if constexpr (sizeof(pixel_type) == 1) {
                // In an index destination the stored value falls as the ink gets denser: without
                // translucency c = 128 gives 129 and c = 0 gives 1. The smaller of old and new
                // value is kept, so overlapping characters do not lighten each other. The text
                // colour plays no part.
                const uint32 v = 255 - (((65535u - (t.translucency >> 8)) * (255u - c)) >> 16);
                if (v < *out)
                    *out = uint8(v);
            } else {
                pixel_type value;
                std::memcpy(&value, out, sizeof value);
                int32 level;
                // Opaque text writes full ink directly, and without a blend table it writes partly
                // covered pixels in the solid colour too. Otherwise the upper four bits of c are
                // the level.
                if (t.translucency == 0) {
                    if (c == 0 || !t.table) {
                        value = pixel_type(t.pixel);
                        std::memcpy(out, &value, sizeof value);
                        continue;
                    }
                    level = c >> 4;
                } else {
                    if (!t.table)
                        continue;
                    // Combines two levels by multiplying what each lets through. Translucency
                    // level 8 and c = 0x40 give 15 - ((7 * 11) >> 4) = 11, fainter than either
                    // alone.
                    level = 15 - (((15 - level_t) * (15 - (c >> 4))) >> 4);
                }
                value = pixel_type(blend_in_format<format>(value, t.pixel, t.table + level * 1024));
                std::memcpy(out, &value, sizeof value);
            }
        }
    }
}

// Draws the bytes [begin, end) of a text as one line with the pen at (x, y).
void draw_text_glyphs(bitmap_data *destination, int32 x, int32 y, const screen_rectangle *rectangle,
                      const screen_rectangle *clip, int16 font, int16 style, const rgb_color *color, const char *text,
                      int32 begin, int32 end, uint16 translucency)
{
    glyph_target t{destination, 0, 0, destination->width, destination->height, 0, translucency,
                   get_transparency_table(0)};
    t.left = max_of<int32>(t.left, rectangle->left);
    t.top = max_of<int32>(t.top, rectangle->top);
    t.right = min_of<int32>(t.right, rectangle->right);
    t.bottom = min_of<int32>(t.bottom, rectangle->bottom);
    if (clip) {
        t.left = max_of<int32>(t.left, clip->left);
        t.top = max_of<int32>(t.top, clip->top);
        t.right = min_of<int32>(t.right, clip->right);
        t.bottom = min_of<int32>(t.bottom, clip->bottom);
    }
    if (t.left >= t.right || t.top >= t.bottom)
        return;
    const int16 format = destination->pixel_format;
    if (format != _pixel_format_1555 && format != _pixel_format_565 && format != _pixel_format_8888 &&
        format != _pixel_format_index)
        return;
    // Converted once for the call; an escape changes the style but not the colour.
    t.pixel = pixel_value_for_color(format, color, translucency);

    int32 offset = begin;
    while (offset < end) {
        bool escape;
        const uint32 code = read_unit(text, &offset, &escape);
        if (code == 0)
            break;
        if (escape) {
            // Setting bit 0x20 folds capitals to small letters. This must treat styles as
            // get_next_text_token does, or the drawn width would differ from the measured one.
            // Other escapes are passed over without drawing.
            const char letter = char(code & 0xFF) | 0x20;
            style = letter == 'b' ? int16(_style_bold) : letter == 'i' ? int16(_style_italic)
                                                     : letter == 'p' ? int16(_style_plain)
                                                                     : style;
            continue;
        }
        const font_character *character = get_font_character(font, style, code);
        if (!character)
            continue;
        switch (format) {
        case _pixel_format_8888: draw_glyph<uint32, _pixel_format_8888>(t, character, x, y); break;
        case _pixel_format_index: draw_glyph<uint8, _pixel_format_index>(t, character, x, y); break;
        case _pixel_format_565: draw_glyph<uint16, _pixel_format_565>(t, character, x, y); break;
        default: draw_glyph<uint16, _pixel_format_1555>(t, character, x, y); break;
        }
        x += character->advance;
    }
}

// Cuts a text that is too wide with the ellipsis; false when it is drawn as it is.
bool cut_text_with_ellipsis(int16 font, int16 style, const char *text, int32 width, char *buffer)
{
    // Returns false when the text already fits, when text and ellipsis together do not fit the
    // 256-byte buffer, and when no cut leaves at least one character. The caller then draws the
    // original text.
    const char *ellipsis = localized_string(_entry_ellipsis);
    const char *removed = localized_string(_entry_removed_before_ellipsis);
    const size_t text_length = std::strlen(text), ellipsis_length = std::strlen(ellipsis);
    if (text_length + ellipsis_length >= 256)
        return false;
    std::memcpy(buffer, text, text_length + 1);
    // The text part is cut one character at a time; the ellipsis is appended to
    // what remains of it, never to an earlier ellipsis.
    int16 kept = int16(text_length);
    bool cut = false;
    while (kept > 0) {
        if (first_line_width(font, style, buffer) < width)
            return cut;
        // Steps back by a whole unit in the original text, then drops the listed characters that
        // would stand right before the ellipsis. The inner look-back works on a copy of kept, so a
        // character not in the list stays.
        get_previous_character(text, &kept);
        for (;;) {
            if (kept == 0)
                break;
            int16 previous = kept;
            const uint32 last = get_previous_character(text, &previous);
            if (!character_in_string(last, removed))
                break;
            kept = previous;
        }
        std::memcpy(buffer, text, size_t(kept));
        std::memcpy(buffer + kept, ellipsis, ellipsis_length + 1);
        cut = true;
    }
    return false;
}

} // namespace

// Leaves only the raw character block behind. The lookup is built later by postprocess_font, which
// skips its own read for a preloaded font.
void preload_font_characters(definition_group *group, int16 index)
{
    free_font_runtime(&font_runtimes[index]);
    read_font_characters(find_tag(group->group_tag, group->subgroup_tags[index]), index, true);
}

// The image is padded to an even byte count, so 5 by 3 pixels take 16 bytes. enter_characters
// steps from record to record by this size.
int32 font_character_size(int16 width, int16 height)
{
    const int32 pixels = int32(width) * height;
    return int32(sizeof(font_character)) + pixels + (pixels & 1);
}

// ---- Lifecycle.

void initialize_fonts()
{
    // Definitions and globals are allocated on the first call; a later call just resets the two
    // values below.
    if (!font_globals) {
        allocate_definitions(&font_definitions);
        font_globals = static_cast<font_globals_data *>(allocate_memory(sizeof(font_globals_data)));
        if (!font_globals) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate font globals");
            return;
        }
    }
    font_globals->language = 0;
    font_globals->string_list = 0;
}

void initialize_fonts_for_new_map()
{
    if (!font_globals)
        return;
    make_definitions_valid(&font_definitions);
    // The list must be stored before the language is read, because localized_string looks in it.
    // Pinning to 0 to 5 keeps the value among those lead_and_trail knows; text that is no number
    // gives 0.
    font_globals->string_list = load_string_list(localization_string_list_tag);
    font_globals->language = 0;
    if (font_globals->string_list != NONE)
        font_globals->language = int16(pin(std::atoi(localized_string(_entry_language)), 0, 5));
}

void dispose_fonts()
{
    for (font_runtime &runtime : font_runtimes)
        free_font_runtime(&runtime);
    invalidate_definitions(&font_definitions);
}

definition_group *get_font_definitions()
{
    return &font_definitions;
}

int16 get_font_index(tag font_tag)
{
    const int16 font = get_definition(&font_definitions, font_tag);
    return loaded_font(font) ? font : int16(NONE);
}

font_definition *get_font_definition(int16 font)
{
    return loaded_font(font);
}

// Changes the loaded variants with the font, so that line spacing stays the same across them. A
// font listed as its own variant is skipped there because it has already been changed.
void adjust_font_leading(int16 font, int16 delta)
{
    font_definition *definition = loaded_font(font);
    if (!definition)
        return;
    definition->leading = int16(definition->leading + delta);
    for (int16 variant : definition->variant_indices)
        if (font_definition *v = loaded_font(variant); v && variant != font)
            v->leading = int16(v->leading + delta);
}

int16 get_font_line_height(int16 font)
{
    const font_definition *definition = loaded_font(font);
    return definition ? int16(definition->ascent + definition->descent) : int16(0);
}

const font_character *get_font_character(int16 font, int16 style, uint32 code)
{
    const font_definition *definition = loaded_font(font);
    if (!definition || code > 0xFFFF)
        return nullptr;
    // A style without a loaded variant, or outside the variant range, falls back to the font
    // itself instead of failing.
    if (style >= 0 && style < font_variant_count && loaded_font(definition->variant_indices[style]))
        font = definition->variant_indices[style];
    const character_table table = font_runtimes[font].lookup[code >> 8];
    return table ? table[code & 0xFF] : nullptr;
}

bool read_font_characters(uint32 tag_identifier, int16 font, bool read_ahead)
{
    definition_group *group = &font_definitions;
    if (font < 0 || font >= maximum_fonts || group->count < 0 || font >= group->count)
        return false;
    // Works on a copy, so that swapping it here leaves the stored definition in file order for the
    // loader to convert.
    font_definition definition;
    std::memcpy(&definition, static_cast<uint8 *>(group->definitions) + font * group->size, sizeof definition);
    // The preloader reads before the definition is converted.
    if (!(group->flags[font] & _definition_checked_flag))
        byte_swap_records("font", &definition, int32(sizeof definition), 1, font_definition_byte_swap);
    const char *name = get_tag_name(tag_identifier);
    const int32 tag_size = get_tag_size(tag_identifier);
    font_runtime *runtime = &font_runtimes[font];
    // Drops any lookup along with the old characters, since its entries would point into freed
    // memory. The font stays unusable until postprocess_font builds a new one.
    free_font_runtime(runtime);
    if (definition.characters_size < 0 || definition.characters_offset < 0 || tag_size < 0 ||
        int64(definition.characters_offset) + definition.characters_size > tag_size) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read characters from font %s.", name);
        return false;
    }
    // At least one byte is requested, so that a font with no characters still gets a block;
    // postprocess_font takes a null pointer as a failed read.
    const uint32 bytes = uint32(max_of(definition.characters_size, 1));
    runtime->characters = static_cast<uint8 *>(allocate_memory(bytes));
    if (!runtime->characters) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for characters for font %s.",
                     definition.characters_size, name);
        return false;
    }
    const bool read = definition.characters_size == 0 ||
                      (read_ahead ? tag_file_read_ahead(tag_identifier, definition.characters_offset,
                                                        definition.characters_size, runtime->characters)
                                  : tag_file_read(tag_identifier, definition.characters_offset,
                                                  definition.characters_size, runtime->characters));
    if (!read) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read characters from font %s.", name);
        free_font_runtime(runtime);
        return false;
    }
    return true;
}

// ---- Text units and the iterator.

int16 get_text_language()
{
    return font_globals ? font_globals->language : int16(0);
}

bool character_is_double_byte(const char *text)
{
    return text[0] != 0 && lead_and_trail(get_text_language(), uint8(text[0]), uint8(text[1]));
}

int text_unit_length(const char *text) { return int(unit_length(text)); }

// Counts an escape as a two-byte unit, which character_is_double_byte does not. A bar followed by
// anything but an escape letter goes on to the language test and is normally an ordinary one-byte
// character.
bool character_is_two_bytes(const char *text)
{
    const uint8 first = uint8(text[0]);
    if (first == 0)
        return false;
    if (first == '|')
        return text[1] != 0 && is_escape_letter(text[1]);
    return lead_and_trail(get_text_language(), first, uint8(text[1]));
}

// Keeps the pointer, not a copy, so the text must stay in place and unchanged while the iterator
// is in use.
void initialize_text_iterator(text_iterator *iterator, const char *text, int16 style)
{
    iterator->text = text;
    iterator->offset = 0;
    iterator->style = style;
    iterator->code = 0;
    iterator->kind = _token_end;
}

// Returns the next visible character, line break or end. Escapes are taken silently: b, i and p
// change the style and the other letters have no effect, and the loop then goes on to the unit
// after them. At the end the offset stays put, so further calls answer the end again.
uint32 get_next_text_token(text_iterator *iterator)
{
    for (;;) {
        int32 offset = iterator->offset;
        bool escape;
        const uint32 code = read_unit(iterator->text, &offset, &escape);
        // The offset is 16 bits: a text longer than it can count ends there, rather
        // than the offset wrapping and the text being read from before its start.
        if (offset > INT16_MAX) {
            iterator->code = 0;
            return iterator->kind = _token_end;
        }
        iterator->offset = int16(offset);
        iterator->code = code;
        if (escape) {
            const char letter = char(code & 0xFF) | 0x20;
            if (letter == 'b')
                iterator->style = _style_bold;
            else if (letter == 'i')
                iterator->style = _style_italic;
            else if (letter == 'p')
                iterator->style = _style_plain;
            continue;
        }
        if (code == 0)
            return iterator->kind = _token_end;
        if (code == 13)
            return iterator->kind = _token_line_break;
        // Looks at the following unit through a copy of the offset, because classify needs it but
        // it belongs to the next call.
        int32 next = offset;
        bool next_escape;
        const uint32 next_code = read_unit(iterator->text, &next, &next_escape);
        return iterator->kind = classify(code, next_code);
    }
}

uint32 get_next_character(const char *text, int16 *offset)
{
    int32 o = *offset;
    bool escape;
    const uint32 code = read_unit(text, &o, &escape);
    *offset = int16(o);
    return code;
}

// Walks from the start of the text because a byte seen from behind could be a character or the
// second half of a pair. With "a" and a pair before offset 3, the offset becomes 1 and the pair's
// code is returned. At offset 0 it returns 0. The cost grows with the offset.
uint32 get_previous_character(const char *text, int16 *offset)
{
    int32 position = 0, last = 0;
    while (position < *offset && text[position]) {
        last = position;
        position += unit_length(text + position);
    }
    if (position == 0)
        return 0;
    int16 at = int16(last);
    *offset = at;
    return get_next_character(text, &at);
}

// Compares whole units, so the second byte of a pair cannot match a single-byte character. Code 0
// matches nothing.
bool character_in_string(uint32 code, const char *string)
{
    for (int32 offset = 0; string[offset];) {
        bool escape;
        if (read_unit(string, &offset, &escape) == code)
            return true;
    }
    return false;
}

// ---- Measuring and breaking.

int16 get_text_width(int16 font, int16 style, const char *text)
{
    return int16(first_line_width(font, style, text));
}

// Returns true when the stretch from start to *end fits on one line, and otherwise moves *end to
// the break and returns false. The caller then continues with start at *end, as get_text_height
// does.
bool find_text_line_break(int16 font, int16 style, const char *text, int16 width, int16 start, int16 *end)
{
    if (*end <= start)
        return true;
    // A stretch longer than the buffer is measured by its first 255 bytes (cut at a
    // whole character); if those fit, the line ends there and the rest follows.
    int16 stretch = int16(*end - start);
    const bool too_long = stretch > 255;
    if (too_long) {
        int16 whole = 0;
        while (whole < 255 && text[start + whole]) {
            int16 next = whole;
            get_next_character(text + start, &next);
            if (next > 255)
                break;
            whole = next;
        }
        stretch = whole;
    }
    char buffer[256];
    std::memcpy(buffer, text + start, size_t(stretch));
    buffer[stretch] = 0;

    // An explicit line break ends the first line where it stands.
    int16 line_break = NONE;
    {
        text_iterator iterator;
        initialize_text_iterator(&iterator, buffer, style);
        for (;;) {
            const uint32 kind = get_next_text_token(&iterator);
            if (kind == _token_end)
                break;
            if (kind == _token_line_break) {
                // The offset is already past the break character, so that character belongs to the
                // line it ends.
                line_break = iterator.offset;
                break;
            }
        }
    }

    int16 length = stretch;
    const char *break_characters = localized_string(_entry_break_after);
    // Each pass removes text back to an earlier break character and measures again. Removal takes
    // the break character too, so the loop always shortens the buffer and ends.
    while (length > 0 && first_line_width(font, style, buffer) >= width) {
        // Back off to the last break opportunity: characters are removed up to and
        // including a break character.
        for (;;) {
            const uint32 removed = get_previous_character(buffer, &length);
            buffer[length] = 0;
            if (length == 0 || (removed <= 0xFF && character_in_string(removed, break_characters)))
                break;
        }
    }
    if (length == 0) {
        // No break opportunity: the first word alone is too wide. The line ends just
        // after its first character that does not fit, as draw_text breaks it.
        std::memcpy(buffer, text + start, size_t(stretch));
        buffer[stretch] = 0;
        int16 fitted = 0;
        int32 measured = 0;
        text_iterator iterator;
        initialize_text_iterator(&iterator, buffer, style);
        for (;;) {
            const uint32 kind = get_next_text_token(&iterator);
            if (kind == _token_end || kind == _token_line_break)
                break;
            measured += advance_of(font, iterator.style, iterator.code);
            fitted = iterator.offset;
            if (measured >= width)
                break;
        }
        length = fitted;
    } else if (line_break != NONE && length >= line_break) {
        length = line_break;
    }
    // A line of no length would leave the caller at the same start for ever, so it is reported as
    // the end of the text.
    if (length <= 0)
        return true;
    const int16 new_end = int16(start + length);
    // Reaching the old end means all of it fits, except for a stretch cut to the buffer, which has
    // text left to follow.
    if (new_end >= *end && !too_long)
        return true;
    *end = new_end;
    return false;
}

bool text_fits_on_one_line(int16 font, int16 style, const char *text, int32 width)
{
    const font_definition *definition = loaded_font(font);
    if (!definition || !text)
        return false;
    // As draw_text: the pen starts at the inset, and a character goes on the line
    // while its image ends before the right edge.
    const int32 inset = definition->inset;
    int32 line_width = 0;
    text_iterator iterator;
    initialize_text_iterator(&iterator, text, style);
    for (;;) {
        const uint32 kind = get_next_text_token(&iterator);
        if (kind == _token_end)
            return true;
        if (kind == _token_line_break)
            return false;
        const font_character *character = get_font_character(font, iterator.style, iterator.code);
        if (!character)
            continue;
        // Tests the image width but adds the advance. With an inset of 3, 90 used and an image 8
        // wide, the sum 101 does not fit a width of 100.
        if (inset + line_width + character->width >= width)
            return false;
        line_width += character->advance;
    }
}

void get_text_height(const char *text, int16 font, int16 width, int16 *height)
{
    // Each false answer gives one more line. Three lines in a font of height 15 give 45; leading
    // is not included.
    const int16 length = int16(std::strlen(text));
    int16 start = 0, lines = 1;
    for (;;) {
        int16 end = length;
        if (find_text_line_break(font, _style_plain, text, width, start, &end) || end <= start)
            break;
        start = end;
        ++lines;
    }
    *height = int16(lines * get_font_line_height(font));
}

const char *get_check_mark_string()
{
    return get_text_language() == 0 ? "\xC3" : "!";
}

int32 get_localized_region_code()
{
    return std::atoi(localized_string(_entry_region_code));
}

// ---- draw_text.

void draw_text(bitmap_data *destination, point2d *pen, const screen_rectangle *rectangle,
               const screen_rectangle *clip, int16 font, int16 style, const rgb_color *color, const char *text,
               uint16 flags, uint16 translucency)
{
    const font_definition *definition = loaded_font(font);
    if (!destination || !definition || !text || !rectangle)
        return;
    // The hook gets the whole text and the rectangle's corner; line layout is skipped and the pen
    // is left as it was.
    if (pixel_format_is_accelerated(destination->pixel_format)) {
        accelerator_draw_text(destination, text, int16(std::strlen(text)), rectangle->left, rectangle->top,
                              pixel_value_for_color(destination->pixel_format, color, translucency), font,
                              uint16(style));
        return;
    }
    const int32 ascent = definition->ascent, descent = definition->descent, inset = definition->inset;
    const int32 line_step = ascent + descent + definition->leading;
    const int32 rectangle_width = rectangle->right - rectangle->left;
    const int32 rectangle_height = rectangle->bottom - rectangle->top;

    char cut[256];
    // Wrapped text is not cut. The buffer must live as long as the layout below, because text may
    // point into it from here on.
    if (!(flags & _text_wrap) && cut_text_with_ellipsis(font, style, text, rectangle_width - inset, cut))
        text = cut;

    const rgb_color black{0, 0, 0, 0};
    // The shadow's bounds move with it by one pixel; otherwise its last column and row would be
    // cut off. The clip is not moved.
    screen_rectangle shadow_rectangle = *rectangle;
    offset_rectangle(&shadow_rectangle, 1, 1);

    text_iterator iterator;
    initialize_text_iterator(&iterator, text, style);
    int32 start_x = 0, start_y = 0, pen_x = 0, pen_y = 0;
    bool wrapped = false;
    for (int32 line = 0;; ++line) {
        int32 x = rectangle->left + inset;
        // From the bottom, later lines go upwards: with bottom 100, descent 3 and a step of 17 the
        // baselines are 97 and 80.
        int32 y = (flags & _text_from_bottom) ? rectangle->bottom - descent - line * line_step
                                              : rectangle->top + ascent + line * line_step;
        // The pen's x shifts the first line alone, so that continued text resumes mid-line and
        // wraps back to the inset; its y shifts every line.
        if (pen) {
            if (line == 0)
                x += pen->x;
            y += pen->y;
        }
        if (line == 0)
            start_x = x, start_y = y;

        const int16 line_style = iterator.style;
        const int32 line_begin = iterator.offset;
        const bool after_wrap = wrapped;
        wrapped = false;
        int32 line_end = line_begin, line_width = 0;
        int32 break_offset = NONE, break_width = 0;
        uint32 previous_kind = _token_character;
        bool last_line = false;
        for (;;) {
            const int16 before = iterator.offset;
            const uint32 kind = get_next_text_token(&iterator);
            if (kind == _token_end) {
                line_end = before;
                last_line = true;
                break;
            }
            if (kind == _token_line_break) {
                line_end = before;
                break;
            }
            const font_character *character = get_font_character(font, iterator.style, iterator.code);
            if (!character) {
                previous_kind = kind;
                continue;
            }
            // A break is noted where a run of break characters ends, so the run stays on the upper
            // line. With "ab", two break characters and "cd", the offset is 4, and break_width
            // includes both of them.
            if (previous_kind == _token_break_after && kind != _token_break_after) {
                break_offset = before;
                break_width = line_width;
            }
            previous_kind = kind;
            // Without wrapping, a character that does not fit adds nothing to the width and the
            // scan goes on to the line's end.
            if (x + line_width + character->width < rectangle->right) {
                line_width += character->advance;
            } else if (flags & _text_wrap) {
                // Returns to the last break noted on this line. Without one, the character that
                // does not fit stays on this line, so a wrapped line takes at least one character
                // and the loop moves on.
                if (break_offset != NONE) {
                    line_width = break_width;
                    line_end = break_offset;
                } else {
                    line_width += character->advance;
                    line_end = iterator.offset;
                }
                // The next line starts where this one ends.
                iterator.offset = int16(line_end);
                wrapped = true;
                break;
            }
        }
        // The style at the next line's start is the one reached at this line's end.
        if (!last_line) {
            // The scan may have passed escapes beyond line_end before it turned back, so the style
            // is found again by walking from the line's start.
            text_iterator style_walk;
            initialize_text_iterator(&style_walk, text, line_style);
            style_walk.offset = int16(line_begin);
            while (style_walk.offset < line_end && get_next_text_token(&style_walk) != _token_end) {
            }
            iterator.style = style_walk.style;
        }

        switch (flags & (_text_center_across | _text_right)) {
        case _text_center_across: x = rectangle->left + ((rectangle_width - line_width) >> 1); break;
        case _text_right: x = rectangle->left + rectangle_width - line_width - inset; break;
        default: break;
        }
        if (flags & _text_center_down)
            y = rectangle->top + ascent + ((rectangle_height - (ascent + descent)) >> 1);

        // A line whose baseline is at or below the bottom is not drawn, but the layout goes on, so
        // the pen still ends where the text does. The shadow is drawn first so that the text
        // covers it.
        if (!((flags & _text_stop_at_bottom) && y >= rectangle->bottom)) {
            if (flags & _text_shadow)
                draw_text_glyphs(destination, x + 1, y + 1, &shadow_rectangle, clip, font, line_style, &black, text,
                                 line_begin, line_end, translucency);
            draw_text_glyphs(destination, x, y, rectangle, clip, font, line_style, color, text, line_begin, line_end,
                             translucency);
        }
        // A text that ended exactly where a wrapped line ended has no further line:
        // the pen stays after its last character.
        if (last_line && after_wrap && line_end == line_begin)
            break;
        pen_x = x + line_width;
        pen_y = y;
        if (last_line)
            break;
        // A line break token was taken by the scan; a wrapped line resumes at its end.
    }
    // The pen comes back as a displacement from the first line's start before alignment, not as a
    // position in the destination.
    if (pen) {
        pen->x = int16(pen_x - start_x);
        pen->y = int16(pen_y - start_y);
    }
}

void draw_continued_text(bitmap_data *destination, point2d *pen, const screen_rectangle *rectangle,
                         const screen_rectangle *clip, int16 font, int16 style, const rgb_color *color,
                         const char *text, uint16 flags, uint16 translucency)
{
    // draw_text turns its pen from a starting offset into a displacement, so a copy is passed and
    // the result added: a pen at 20 and left-aligned text 35 wide leave it at 55 for the next
    // piece.
    point2d moved = *pen;
    draw_text(destination, &moved, rectangle, clip, font, style, color, text, flags, translucency);
    pen->x = int16(pen->x + moved.x);
    pen->y = int16(pen->y + moved.y);
}

} // namespace vask
