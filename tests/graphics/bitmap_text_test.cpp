// Fonts and text on generated box fonts: widths, escapes, double-byte characters,
// breaking, the ellipsis, alignment, the pen point, translucency and damaged fonts.
#include "shapes_fixture.h"

#include "cseries/string_utilities.h"

#include <string>

using namespace vask;
using namespace shapes_test;

namespace {

// Where ink was drawn: the set of columns with a non-background pixel in a row.
std::string row_ink(const bitmap_data *b, int y)
{
    std::string s;
    for (int x = 0; x < b->width; ++x)
        s += pixel_at(b, x, y) ? '#' : '.';
    return s;
}

} // namespace

class Text : public ShapesTest {
protected:
    int16 font = NONE, bold = NONE, spaceless = NONE;

    void start(const char *language = "0")
    {
        built_font plain = box_font();
        plain.variants[_style_bold] = four_cc("bold");
        built_glyph wide = box_glyph(0x82A0, 8, 8, 10);   // a double-byte character
        plain.glyphs.push_back(wide);
        built_glyph dot = box_glyph('.', 1, 1, 2);
        for (built_glyph &g : plain.glyphs)
            if (g.code == '.')
                g = dot;
        add_font("boxf", plain);
        built_font heavy = box_font();
        for (built_glyph &g : heavy.glyphs)
            if (g.code != ' ')
                g = box_glyph(g.code, 7, 8, 9);
        add_font("bold", heavy);
        add_font("nosp", box_font(false));
        add_localization(language);
        new_map();
        font = get_font_index(four_cc("boxf"));
        bold = get_font_index(four_cc("bold"));
        spaceless = get_font_index(four_cc("nosp"));
        ASSERT_NE(font, NONE);
        ASSERT_NE(bold, NONE);
        ASSERT_NE(spaceless, NONE);
    }
};

TEST_F(Text, WidthsAndEscapes)
{
    start();
    struct {
        const char *text;
        int16 width;
    } widths[] = {
        {"AB C", 6 + 6 + 3 + 6},
        {"|bA|pB", 9 + 6},        // A in the bold variant, B plain
        {"|BA", 9},               // escapes are compared lower-cased
        {"|xA", 6 + 6 + 6},       // not an escape: both characters count
        {"A|cB", 12},             // alignment escapes are consumed
        {"AB\rCD", 12},           // the first line only
        {"\x82\xA0", 0},          // two one-byte characters without records
        {"", 0},
    };
    for (const auto &w : widths)
        EXPECT_EQ(get_text_width(font, _style_plain, w.text), w.width) << w.text;
    EXPECT_EQ(get_text_width(font, _style_bold, "A"), 9);
    EXPECT_EQ(get_text_width(spaceless, _style_plain, " "), 4);   // the built-in space
    EXPECT_EQ(get_font_line_height(font), 10);
    EXPECT_EQ(get_font_definition(font)->inset, 2);
    EXPECT_STREQ(get_check_mark_string(), "\xC3");
    EXPECT_EQ(get_localized_region_code(), 7);

    text_iterator iterator;
    initialize_text_iterator(&iterator, "a b|bc", _style_plain);
    EXPECT_EQ(get_next_text_token(&iterator), _token_character);
    EXPECT_EQ(get_next_text_token(&iterator), _token_break_after);   // a space may end a line
    EXPECT_EQ(get_next_text_token(&iterator), _token_character);
    EXPECT_EQ(get_next_text_token(&iterator), _token_character);
    EXPECT_EQ(iterator.style, _style_bold);
    EXPECT_EQ(get_next_text_token(&iterator), _token_end);
    EXPECT_EQ(get_next_text_token(&iterator), _token_end);
    initialize_text_iterator(&iterator, "a ,", _style_plain);
    get_next_text_token(&iterator);
    EXPECT_EQ(get_next_text_token(&iterator), _token_character);   // no break before a comma

    int16 offset = 5;
    EXPECT_EQ(get_previous_character("ab|bc", &offset), uint32('c'));
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(get_previous_character("ab|bc", &offset), uint32('|' << 8 | 'b'));
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(get_next_character("ab|bc", &offset), uint32('|' << 8 | 'b'));
    EXPECT_EQ(offset, 4);
    EXPECT_TRUE(character_in_string('-', " -"));
    EXPECT_FALSE(character_in_string('x', " -"));
}

TEST_F(Text, DoubleByteCharacters)
{
    start("1");
    EXPECT_EQ(get_text_language(), 1);
    EXPECT_TRUE(character_is_two_bytes("\x82\xA0"));
    EXPECT_FALSE(character_is_two_bytes("\x82\x7F"));
    EXPECT_EQ(get_text_width(font, _style_plain, "\x82\xA0"), 10);
    int16 offset = 0;
    EXPECT_EQ(get_next_character("\x82\xA0z", &offset), 0x82A0u);
    EXPECT_EQ(offset, 2);
    EXPECT_STREQ(get_check_mark_string(), "!");
    // Double-byte characters may end a line unless the next cannot begin one.
    text_iterator iterator;
    initialize_text_iterator(&iterator, "\x82\xA0\x82\xA0", _style_plain);
    EXPECT_EQ(get_next_text_token(&iterator), _token_break_after);
}

TEST_F(Text, LineBreaksAndHeights)
{
    start();
    // Breaks fall after a space; the next line starts with the word after it.
    const char *words = "AA BB CC";
    int16 end = int16(std::strlen(words));
    EXPECT_FALSE(find_text_line_break(font, _style_plain, words, 30, 0, &end));
    EXPECT_EQ(end, 5);   // "AA BB" is 27 wide; the next line begins with the space
    end = 8;
    EXPECT_TRUE(find_text_line_break(font, _style_plain, words, 200, 0, &end));
    EXPECT_EQ(end, 8);

    // A first word wider than the line does not report that everything fits: the
    // line ends after its first character that does not fit.
    const char *long_word = "AAAAAAAAAA";
    end = 10;
    EXPECT_FALSE(find_text_line_break(font, _style_plain, long_word, 30, 0, &end));
    EXPECT_EQ(end, 5);
    int16 height = 0;
    get_text_height(long_word, font, 30, &height);
    EXPECT_EQ(height, 20);

    // An explicit line break ends the line.
    end = 5;
    EXPECT_FALSE(find_text_line_break(font, _style_plain, "AB\rCD", 200, 0, &end));
    EXPECT_EQ(end, 3);
    get_text_height("AB\rCD", font, 200, &height);
    EXPECT_EQ(height, 20);
    get_text_height("", font, 30, &height);
    EXPECT_EQ(height, 10);   // an empty text is one line

    // A stretch longer than 255 bytes is measured by its first 255 and breaks there
    // at the latest, instead of reporting that it fits.
    std::string paragraph;
    while (paragraph.size() < 300)
        paragraph += "AB ";
    end = int16(paragraph.size());
    EXPECT_FALSE(find_text_line_break(font, _style_plain, paragraph.c_str(), 30000, 0, &end));
    EXPECT_LE(end, 255);
    EXPECT_GT(end, 200);
    get_text_height(paragraph.c_str(), font, 30000, &height);
    EXPECT_EQ(height, 20);
}

TEST_F(Text, DrawingPenAndAlignment)
{
    start();
    bitmap_pointer b = make_bitmap(_pixel_format_565, 60, 30);
    const rgb_color white{65535, 65535, 65535, 0};
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 60, 30);

    point2d pen{0, 0};
    draw_text(b.get(), &pen, &r, nullptr, font, _style_plain, &white, "AB", 0, 0);
    EXPECT_EQ(pen.x, 12);   // the width drawn
    EXPECT_EQ(pen.y, 0);
    // Boxes 4 wide from x = inset 2, advance 6, rows from the baseline 8 up.
    EXPECT_EQ(row_ink(b.get(), 0), "..####..####................................................");
    EXPECT_EQ(row_ink(b.get(), 8), std::string(60, '.'));
    EXPECT_EQ(pixel_at(b.get(), 2, 0), 0xFFFFu);

    fill_bitmap(b.get(), 0);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "AB", _text_center_across, 0);
    EXPECT_EQ(row_ink(b.get(), 0).find('#'), size_t((60 - 12) / 2));
    fill_bitmap(b.get(), 0);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "AB", _text_right, 0);
    EXPECT_EQ(row_ink(b.get(), 0).find('#'), size_t(60 - 12 - 2));
    fill_bitmap(b.get(), 0);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "AB", _text_center_across | _text_right, 0);
    EXPECT_EQ(row_ink(b.get(), 0).find('#'), 2u);   // both: left
    fill_bitmap(b.get(), 0);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "AB", _text_center_down, 0);
    EXPECT_EQ(row_ink(b.get(), 10).find('#'), 2u);   // baseline 8 + (30 - 10) / 2 = 18: rows 10 to 17
    EXPECT_EQ(row_ink(b.get(), 9).find('#'), std::string::npos);
    fill_bitmap(b.get(), 0);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "AB", _text_from_bottom, 0);
    EXPECT_EQ(row_ink(b.get(), 27).find('#'), 2u);   // baseline 30 - 2
    EXPECT_EQ(row_ink(b.get(), 28).find('#'), std::string::npos);

    // The shadow is drawn first, one pixel right and down, in black.
    fill_bitmap(b.get(), 0x1234);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "A", _text_shadow, 0);
    EXPECT_EQ(pixel_at(b.get(), 6, 8), 0u);
    EXPECT_EQ(pixel_at(b.get(), 5, 7), 0xFFFFu);
    EXPECT_EQ(pixel_at(b.get(), 7, 8), 0x1234u);
}

TEST_F(Text, EllipsisAndWrapping)
{
    start();
    bitmap_pointer b = make_bitmap(_pixel_format_1555, 80, 40);
    const rgb_color white{65535, 65535, 65535, 0};
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 40, 40);

    // 78 pixels of text in 38: cut to "AAAA" (the space before the cut is
    // removed) and the 6-pixel ellipsis.
    point2d pen{0, 0};
    draw_text(b.get(), &pen, &r, nullptr, font, _style_plain, &white, "AAAA AAAA AAAA", 0, 0);
    EXPECT_EQ(pen.x, 30);
    EXPECT_EQ(row_ink(b.get(), 7).substr(0, 34), "..####..####..####..####..#.#.#...");

    // Wrapping breaks a word wider than the line after its first character that
    // does not fit; that character is clipped at the rectangle's edge.
    fill_bitmap(b.get(), 0);
    pen = {0, 0};
    set_rectangle(&r, 0, 0, 30, 40);
    draw_text(b.get(), &pen, &r, nullptr, font, _style_plain, &white, "AAAAAAAAAA", _text_wrap, 0);
    EXPECT_EQ(row_ink(b.get(), 0).substr(0, 32), "..####..####..####..####..####..");
    EXPECT_EQ(row_ink(b.get(), 11).substr(0, 32), "..####..####..####..####..####..");
    EXPECT_EQ(row_ink(b.get(), 22), std::string(80, '.'));
    EXPECT_EQ(pen.x, 30);
    EXPECT_EQ(pen.y, 11);

    // Wrapped at the space; with flag 0x40 lines at or below the bottom are not drawn.
    fill_bitmap(b.get(), 0);
    set_rectangle(&r, 0, 0, 40, 15);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "AAA BBB CCC", _text_wrap | _text_stop_at_bottom, 0);
    EXPECT_NE(row_ink(b.get(), 0).find('#'), std::string::npos);
    EXPECT_EQ(row_ink(b.get(), 11), std::string(80, '.'));
}

// The iterator's offset is 16 bits: a text longer than 32767 bytes ends there when
// it is walked, measured or drawn, instead of being read from before its start.
TEST_F(Text, ATextLongerThanTheIteratorCanCountEndsWhereItStopsCounting)
{
    start();
    const std::string longer = std::string(32767, 'A') + std::string(8000, 'B');
    text_iterator iterator;
    initialize_text_iterator(&iterator, longer.c_str(), _style_plain);
    int32 characters = 0;
    while (get_next_text_token(&iterator) != _token_end && characters <= 32767)
        ++characters;
    EXPECT_EQ(characters, 32767);
    EXPECT_EQ(iterator.offset, 32767);

    EXPECT_EQ(get_text_width(font, _style_plain, longer.c_str()),
              get_text_width(font, _style_plain, longer.substr(0, 32767).c_str()));
    bitmap_pointer b = make_bitmap(_pixel_format_1555, 40, 12);
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 40, 12);
    const rgb_color white{65535, 65535, 65535, 0};
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, longer.c_str(), 0, 0);
    EXPECT_EQ(row_ink(b.get(), 7).substr(0, 12), "..####..####");
}

TEST_F(Text, TranslucencyAndIndexDestinations)
{
    start();
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 20, 12);
    const rgb_color white{65535, 65535, 65535, 0};
    bitmap_pointer b = make_bitmap(_pixel_format_1555, 20, 12);
    fill_bitmap(b.get(), 0x0421);
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "A", 0, 61440);
    EXPECT_EQ(pixel_at(b.get(), 3, 3), 0x0421u);   // level 15: unchanged
    draw_text(b.get(), nullptr, &r, nullptr, font, _style_plain, &white, "A", 0, 32768);
    const uint32 half = pixel_at(b.get(), 3, 3);
    EXPECT_NE(half, 0x0421u);
    EXPECT_NE(half, 0x7FFFu);

    bitmap_pointer mask = make_bitmap(_pixel_format_index, 20, 12);
    fill_bitmap(mask.get(), 200);
    draw_text(mask.get(), nullptr, &r, nullptr, font, _style_plain, &white, "A", 0, 0);
    EXPECT_EQ(pixel_at(mask.get(), 3, 3), 1u);     // full ink: 255 - (65535 x 255 >> 16)
    EXPECT_EQ(pixel_at(mask.get(), 7, 3), 200u);   // no ink: unchanged
}

TEST_F(Text, DamagedFontsAreRefused)
{
    built_font f = box_font();
    std::vector<uint8> bytes = font_tag_bytes(f);
    std::vector<uint8> overrun = bytes;
    overrun[15] = uint8(overrun[15] + 1);   // one more character than the data hold
    std::vector<uint8> past = bytes;
    past[19] = uint8(past[19] + 8);         // the characters start past the tag's end
    add_tag(font_group_tag, "over", overrun);
    add_tag(font_group_tag, "past", past);
    add_localization();
    new_map();
    clear_pending_error();
    EXPECT_EQ(get_font_index(four_cc("over")), NONE);
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);
    clear_pending_error();
    EXPECT_EQ(get_font_index(four_cc("past")), NONE);
    EXPECT_EQ(pending_error_kind(), error_file_read);
    clear_pending_error();
}
