// Fonts and text drawing: 'font' tags of anti-aliased coverage images, single- and
// double-byte text with '|' style escapes, line-break classes from the localisation
// string list 'in#1', measuring, line breaking, cutting with an ellipsis and
// draw_text. Every text of the interface and the dialogs is drawn here; the shell
// starts the fonts and sets them up for each map.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"
#include "graphics/drawing.h"

namespace vask {

constexpr tag font_group_tag = four_cc("font");
constexpr tag localization_string_list_tag = four_cc("in#1");
constexpr int16 maximum_fonts = 16;
constexpr int16 font_variant_count = 4;

// The 64-byte definition of a font tag. The stored run-time words (characters,
// lookup) are not used as addresses: the module keeps native pointers beside it.
struct font_definition {
    uint32 font_flags;
    int16 ascent;
    int16 descent;
    int16 leading;
    int16 inset;              // run time: (ascent + descent) / 5
    int32 character_count;
    int32 characters_offset;  // within the tag's data
    int32 characters_size;
    tag variant_tags[font_variant_count];   // styles 0 to 3; NONE: the font itself
    uint8 reserved[8];
    int16 variant_indices[font_variant_count];   // run time
    uint32 characters;        // run time in the stored layout
    uint32 lookup;            // run time in the stored layout
};
static_assert(sizeof(font_definition) == 64);
extern const byte_swap_code font_definition_byte_swap[];

// A character record in a font's character data; width x height coverage bytes
// follow it (0 full ink .. 255 no ink), padded to an even count.
struct font_character {
    uint16 code;        // one byte, or lead byte x 256 + trail byte
    int16 advance;
    int16 width;
    int16 height;
    int16 x_offset;     // the image's left edge is pen x - x_offset
    int16 y_offset;     // its top row is the baseline - y_offset
    uint8 cache_slot[4];   // run time: -1
};
static_assert(sizeof(font_character) == 16);
extern const byte_swap_code font_character_byte_swap[];

// The bytes of a character record with its coverage and padding.
int32 font_character_size(int16 width, int16 height);

enum text_style : int16 {
    _style_plain = -1,
    _style_italic = 0,
    _style_bold = 1,
};

struct text_iterator {
    const char *text;
    int16 offset;
    int16 style;
    uint32 code;
    uint32 kind;
};

enum text_token_kind : uint32 {
    _token_end = 0,
    _token_line_break = 1,
    _token_break_after = 2,   // a line may break after this character
    _token_character = 3,
};

enum draw_text_flags : uint16 {
    _text_center_across = 0x1,
    _text_center_down = 0x2,
    _text_right = 0x4,
    _text_from_bottom = 0x8,
    _text_wrap = 0x10,
    _text_shadow = 0x20,
    _text_stop_at_bottom = 0x40,
};

// Start-up: the "font" group and the font globals; registers the text-unit rule
// with the path and string-list code.
void initialize_fonts();
// Each new map: the group made valid, 'in#1' loaded and the language read.
void initialize_fonts_for_new_map();
// When the map ends.
void dispose_fonts();

definition_group *get_font_definitions();
int16 get_font_index(tag font_tag);
font_definition *get_font_definition(int16 font);
void adjust_font_leading(int16 font, int16 delta);
int16 get_font_line_height(int16 font);
const font_character *get_font_character(int16 font, int16 style, uint32 code);
bool read_font_characters(uint32 tag_identifier, int16 font, bool read_ahead);

int16 get_text_language();
bool character_is_two_bytes(const char *text);
// A double-byte character of the language's character set (escapes not counted).
bool character_is_double_byte(const char *text);
// How many bytes the text unit at a position takes: 2 for a double-byte character or
// an escape, else 1.
int text_unit_length(const char *text);
void initialize_text_iterator(text_iterator *iterator, const char *text, int16 style);
uint32 get_next_text_token(text_iterator *iterator);
uint32 get_next_character(const char *text, int16 *offset);
uint32 get_previous_character(const char *text, int16 *offset);
bool character_in_string(uint32 code, const char *string);

int16 get_text_width(int16 font, int16 style, const char *text);
// Whether the text stands on one line of a box of that width as draw_text lays it
// out: after the font's inset, each character whole before the box's right edge. A
// text that does not is wrapped by a wrapping draw, its end on a second line.
bool text_fits_on_one_line(int16 font, int16 style, const char *text, int32 width);
// True when the text from start to *end fits in one line; otherwise *end moves to
// where the first line ends.
bool find_text_line_break(int16 font, int16 style, const char *text, int16 width, int16 start, int16 *end);
void get_text_height(const char *text, int16 font, int16 width, int16 *height);
const char *get_check_mark_string();
int32 get_localized_region_code();

void draw_text(bitmap_data *destination, point2d *pen, const screen_rectangle *rectangle,
               const screen_rectangle *clip, int16 font, int16 style, const rgb_color *color, const char *text,
               uint16 flags, uint16 translucency);
// A text drawn where the previous piece ended: the pen draw_text takes is an offset
// into its rectangle and comes back as its movement from there; here the pen is the
// whole offset so far, and the movement is added to it. Start it at the offset of the
// first piece ((0, 0) for the rectangle's corner).
void draw_continued_text(bitmap_data *destination, point2d *pen, const screen_rectangle *rectangle,
                         const screen_rectangle *clip, int16 font, int16 style, const rgb_color *color,
                         const char *text, uint16 flags, uint16 translucency);

// The preload list reads a listed font's characters ahead (registered by the program).
void preload_font_characters(definition_group *group, int16 index);

} // namespace vask
