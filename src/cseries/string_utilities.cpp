// Codes from names, code texts, the system's case-insensitive comparison and
// bounded formatting. Used by the tag database, preferences, the configuration list
// and every module that prints a code or builds a text.
#include "cseries/string_utilities.h"

#include "cseries/byte_swapping.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vask {

namespace {

// Also sizes the copy in name_to_tag_filled, so a larger limit passed by a caller is pinned to it.
constexpr int name_to_tag_characters = 32;
constexpr int strcasecmp_characters = 63;
constexpr int code_text_count = 6;

// Four characters and a terminator for each text.
char code_texts[code_text_count][5];
int code_text_index = 0;

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The test for 0 is needed because strchr also finds the terminator; without it, skipping
// separators would run past the end of the name.
bool is_name_separator(char c) { return c != 0 && std::strchr(" \t\n()[]{}?!:;-", c) != nullptr; }

// Copies at most count characters, lower-cased, and terminates the copy.
void lower_case_copy(char *copy, const char *text, int count)
{
    int i = 0;
    for (; i < count && text[i]; ++i)
        copy[i] = ascii_lower(text[i]);
    copy[i] = 0;
}

} // namespace

tag name_to_tag(const char *name) { return name_to_tag_filled(name, name_to_tag_characters, 0xFF); }

// A null or empty name gives four fill bytes. Later words overwrite what earlier ones left: in
// "big red door open", "big" fills bytes 0 to 2, "red" puts r and e in bytes 2 and 3, "door" puts
// d in byte 3, and "open" is ignored, giving 'bird'.
tag name_to_tag_filled(const char *name, int32 characters, uint8 fill)
{
    uint8 bytes[4] = {fill, fill, fill, fill};
    char copy[name_to_tag_characters + 1];
    lower_case_copy(copy, name ? name : "", int(pin<int32>(characters, 0, name_to_tag_characters)));

    // Words after the third are ignored.
    static constexpr int word_start[3] = {0, 2, 3};
    const char *p = copy;
    for (int word = 0; word < 3; ++word) {
        while (is_name_separator(*p))
            ++p;
        if (!*p)
            break;
        int position = word_start[word];
        while (*p && !is_name_separator(*p)) {
            if (position < 4)
                bytes[position++] = uint8(*p);
            // Characters beyond byte 3 are still stepped over, so that the next word begins at its
            // separator.
            ++p;
        }
    }
    // The first character lands in the top byte, the order in which tag_to_string takes them out
    // again.
    return read_big_endian<uint32>(bytes);
}

// The text stays good until the sixth later call takes its place in the rotation; copy it to keep
// it longer.
const char *tag_to_string(tag code)
{
    code_text_index = (code_text_index + 1) % code_text_count;
    char *text = code_texts[code_text_index];
    if (code == tag(NONE)) {
        text[0] = 0;
        return text;
    }
    int i = 0;
    for (; i < 4; ++i) {
        const char c = char(code >> (24 - 8 * i));
        if (!c)
            break;
        text[i] = c;
    }
    text[i] = 0;
    return text;
}

// Lower-casing decides the order as well as equality: "Zoo" against "_a" compares z (122) with the
// underscore (95) and gives 27, though an upper-case Z would come first.
int32 strcasecmp(const char *a, const char *b)
{
    if (std::strcmp(a, b) == 0)
        return 0;
    char lower_a[strcasecmp_characters + 1], lower_b[strcasecmp_characters + 1];
    lower_case_copy(lower_a, a, strcasecmp_characters);
    lower_case_copy(lower_b, b, strcasecmp_characters);
    for (int i = 0;; ++i) {
        const int ca = uint8(lower_a[i]), cb = uint8(lower_b[i]);
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
}

void string_to_lower(char *text)
{
    for (; *text; ++text)
        *text = ascii_lower(*text);
}

void string_to_upper(char *text)
{
    for (; *text; ++text)
        *text = ascii_upper(*text);
}

// Reads no further than maximum, so the text may be a fixed field without a terminator.
int32 bounded_string_length(const char *text, int32 maximum)
{
    if (maximum <= 0)
        return 0;
    return int32(strnlen(text, size_t(maximum)));
}

char *string_format(char *buffer, size_t buffer_size, const char *format, ...)
{
    if (buffer_size == 0)
        return buffer;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, buffer_size, format, arguments);
    va_end(arguments);
    return buffer;
}

int32 string_append_format(char *buffer, size_t buffer_size, const char *format, ...)
{
    const size_t length = strnlen(buffer, buffer_size);
    // No room is left, or no terminator was found within the buffer; either way nothing is
    // written.
    if (length + 1 >= buffer_size)
        return 0;
    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(buffer + length, buffer_size - length, format, arguments);
    va_end(arguments);
    if (formatted < 0)
        return 0;
    // What was cut at the end of the buffer was not added.
    return int32(min_of(size_t(formatted), buffer_size - length - 1));
}

int32 pascal_string_format(uint8 *buffer, size_t buffer_size, const char *format, ...)
{
    if (buffer_size < 2) {
        if (buffer_size == 1)
            buffer[0] = 0;
        return 0;
    }
    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(reinterpret_cast<char *>(buffer + 1), buffer_size - 1, format, arguments);
    va_end(arguments);
    if (formatted < 0) {
        buffer[0] = 0;
        buffer[1] = 0;
        return 0;
    }
    // Two bytes are not available to the text, the length byte and the terminator. Ten characters
    // into a buffer of 8 store a length of 6, while the return value is still 10.
    const size_t held = min_of(size_t(formatted), buffer_size - 2);
    buffer[0] = uint8(min_of(held, size_t(255)));
    return formatted;
}

char *format_with_texts(char *buffer, size_t buffer_size, const char *format, const char *const *texts,
                        int32 count)
{
    if (buffer_size == 0)
        return buffer;
    size_t length = 0;
    int32 next = 0;
    // Drops characters once only the terminator's byte is left, so the final write at length stays
    // inside the buffer.
    auto put = [&](char c) {
        if (length + 1 < buffer_size)
            buffer[length++] = c;
    };
    for (const char *p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // A null entry counts as an empty text and still uses up its turn. Texts are copied
            // without being scanned, so a "%s" inside one stays as it is.
            const char *text = next < count && texts[next] ? texts[next] : "";
            ++next;
            for (; *text; ++text)
                put(*text);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else {
            put(*p);
        }
    }
    buffer[length] = 0;
    return buffer;
}

bool name_has_visible_character(const char *name)
{
    // The cast makes bytes from 0x80 up count as visible; as a signed char they would be negative
    // and fail the comparison.
    for (const char *p = name; *p; ++p)
        if (uint8(*p) > ' ' && uint8(*p) != 0x7F)
            return true;
    return false;
}

} // namespace vask
