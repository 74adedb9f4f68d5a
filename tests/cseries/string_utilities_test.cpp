/*
 * Pins the text helpers down with literal inputs and results: packing names into four-byte tags
 * and printing them back, comparing and changing case, and formatting into bounded buffers. The
 * formatters differ in what they return, and the tests fix that too: the buffer itself, the number
 * of characters added, or the full length before cutting. Tag texts come from shared rotating
 * storage, so a caller's pointer holds for a limited number of calls.
 */
#include "cseries/string_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vask;

TEST(NameToTag, WordsFillTheirPositions)
{
    struct named {
        const char *name;
        tag code;
    };
    // By these results the first word starts at byte 0, the second at byte 2 and the third at byte
    // 3, and unfilled bytes stay 0xFF. "one two three four" becomes "on", "t" and "t", with no
    // room for the fourth word.
    const named cases[] = {
        {"mesh effect", four_cc("meef")},
        {"screen preferences", four_cc("scpr")},
        {"a", 0x61FFFFFFu},
        {"(a) b", 0x61FF62FFu},
        {"Game", four_cc("game")},
        {"one two three four", four_cc("ontt")},
        {"", 0xFFFFFFFFu},
        {"?!:;-", 0xFFFFFFFFu},
        {"x\ty\nz", 0x78FF797Au},
        // Only the first 32 characters are read: the second word starts at 33.
        {"abcdefghijklmnopqrstuvwxyzabcdef gh", four_cc("abcd")},
    };
    for (const named &n : cases)
        EXPECT_EQ(name_to_tag(n.name), n.code) << n.name;
}

TEST(TagToString, PrintsFourCharactersAndRotatesSixTexts)
{
    EXPECT_STREQ(tag_to_string(four_cc("mesh")), "mesh");
    EXPECT_STREQ(tag_to_string(tag(NONE)), "");
    EXPECT_STREQ(tag_to_string(0x61620000u), "ab");

    const char *texts[7];
    // Adding i moves the last letter from 'd' to 'j' over seven calls. The seventh reuses the
    // storage of the first, so a returned text lasts until the sixth call after it.
    for (int i = 0; i < 7; ++i)
        texts[i] = tag_to_string(four_cc("abcd") + uint32(i));
    EXPECT_EQ(texts[6], texts[0]);
    for (int i = 1; i < 6; ++i)
        EXPECT_NE(texts[i], texts[0]);
    EXPECT_STREQ(texts[0], "abcj");   // overwritten by the seventh
    EXPECT_STREQ(texts[5], "abci");
}

TEST(StrCaseCmp, ComparesLowerCasedCopiesOfSixtyThreeCharacters)
{
    EXPECT_EQ(vask::strcasecmp("Game", "gAME"), 0);
    EXPECT_EQ(vask::strcasecmp("", ""), 0);
    // Compared raw, 'a' (0x61) would sort after 'B' (0x42); lowering both puts it before 'b'.
    EXPECT_LT(vask::strcasecmp("apple", "Banana"), 0);
    EXPECT_GT(vask::strcasecmp("b", "A"), 0);
    EXPECT_LT(vask::strcasecmp("ab", "abc"), 0);
    // Unsigned bytes: a high byte sorts after ASCII.
    EXPECT_GT(vask::strcasecmp("\xE9", "z"), 0);
    // Only A to Z change: '[' (0x5B) stays below 'a'.
    EXPECT_LT(vask::strcasecmp("[", "a"), 0);

    const std::string common(63, 'q');
    // The texts first differ at character 64, which is not compared; the next pair differs at
    // character 63, the last one that counts.
    EXPECT_EQ(vask::strcasecmp((common + "1234567").c_str(), (common + "abcdefg").c_str()), 0);
    EXPECT_NE(vask::strcasecmp((std::string(62, 'q') + "a").c_str(), (std::string(62, 'q') + "b").c_str()), 0);
}

TEST(Strings, CaseChangesAndBoundedLength)
{
    char text[] = "Mixed Case 123 \xC4";
    string_to_lower(text);
    EXPECT_STREQ(text, "mixed case 123 \xC4");
    string_to_upper(text);
    EXPECT_STREQ(text, "MIXED CASE 123 \xC4");

    EXPECT_EQ(bounded_string_length("hello", 10), 5);
    EXPECT_EQ(bounded_string_length("hello", 3), 3);
    EXPECT_EQ(bounded_string_length("hello", 0), 0);
    EXPECT_EQ(bounded_string_length("hello", -4), 0);
}

TEST(StringFormat, FormatsAppendsAndCutsAtTheBuffersSize)
{
    char buffer[16];
    EXPECT_EQ(string_format(buffer, sizeof buffer, "#%d %s", 12, "ab"), buffer);
    EXPECT_STREQ(buffer, "#12 ab");
    // The result counts the characters added. Sixteen bytes hold 15 characters: after 6 + 5 there
    // is room for 4, and then for none.
    EXPECT_EQ(string_append_format(buffer, sizeof buffer, "-%04x", 255), 5);
    EXPECT_STREQ(buffer, "#12 ab-00ff");
    // Only what fits is added, and the text stays terminated.
    EXPECT_EQ(string_append_format(buffer, sizeof buffer, "%s", "0123456789"), 4);
    EXPECT_STREQ(buffer, "#12 ab-00ff0123");
    EXPECT_EQ(string_append_format(buffer, sizeof buffer, "more"), 0);
    string_format(buffer, sizeof buffer, "%s", "a text longer than sixteen");
    EXPECT_EQ(std::strlen(buffer), 15u);
}

TEST(StringFormat, PascalLengthByteHoldsAtMost255)
{
    uint8 buffer[512];
    const std::string long_text(300, 'x');
    EXPECT_EQ(pascal_string_format(buffer, sizeof buffer, "%s", long_text.c_str()), 300);
    EXPECT_EQ(buffer[0], 255);
    EXPECT_EQ(pascal_string_format(buffer, sizeof buffer, "n=%d", 7), 3);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(std::memcmp(buffer + 1, "n=7", 3), 0);

    // A buffer too small for the text: the length byte counts only what it holds.
    uint8 small[8];
    // Eight bytes hold the length byte, six characters and a terminating zero, while the result is
    // still the full ten.
    EXPECT_EQ(pascal_string_format(small, sizeof small, "%s", "0123456789"), 10);
    EXPECT_EQ(small[0], 6);
    EXPECT_EQ(std::memcmp(small + 1, "012345", 6), 0);
    EXPECT_EQ(small[7], 0);
}

TEST(StringFormat, AFormatFromDataTakesOnlyItsTexts)
{
    const char *texts[] = {"Up", "Move", "Turn"};
    char buffer[64];
    struct format_case {
        const char *format;
        int32 count;
        const char *expected;
    };
    // Just %s takes a text and %% shrinks to one percent sign. With printf, %d and %x would
    // consume arguments and %n would write to memory.
    const format_case cases[] = {
        {"\"%s\" is used by %s and %s.", 3, "\"Up\" is used by Move and Turn."},
        {"%s and %s and %s and %s", 3, "Up and Move and Turn and "},   // no fourth text: empty
        {"100%% %d %n %x %s", 1, "100% %d %n %x Up"},                  // other conversions stay text
        {"ends with %", 0, "ends with %"},
        {"", 3, ""},
    };
    for (const format_case &c : cases) {
        EXPECT_EQ(format_with_texts(buffer, sizeof buffer, c.format, texts, c.count), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.format;
    }
    char small[8];
    format_with_texts(small, sizeof small, "%s%s", texts, 3);
    EXPECT_STREQ(small, "UpMove");
    format_with_texts(small, sizeof small, "[%s] [%s]", texts, 3);
    EXPECT_STREQ(small, "[Up] [M");
}
