// Four-character codes made from names and printed as text, the system's own
// case-insensitive comparison, and printf-style formatting into a caller's buffer.
// Main thread only (tag_to_string keeps its texts in module storage).
#pragma once

#include "cseries/cseries.h"

#include <cstddef>

namespace vask {

// The code of a name: lower-cased, split into words at " \t\n()[]{}?!:;-"; the first
// word fills from byte 0, the second from byte 2, the third byte 3; bytes not filled
// are 0xFF ("mesh effect" gives 'meef', "a" gives 'a' and three 0xFF).
tag name_to_tag(const char *name);
// The same code from at most the first characters of the name, with fill in the
// bytes that no word reaches (new local tags take spaces there).
tag name_to_tag_filled(const char *name, int32 characters, uint8 fill);

// The code as four characters (fewer when a byte is 0), the empty text for NONE. Six
// texts are used in rotation, so six codes can stand in one message.
const char *tag_to_string(tag code);

// The system's own comparison: 0 at once for equal texts, otherwise the first 63
// characters of each, lower-cased (A to Z only), compared as unsigned bytes. Texts
// that differ only after their 63rd character compare equal. Kept inside this
// namespace: it is not the C library's strcasecmp.
int32 strcasecmp(const char *a, const char *b);

void string_to_lower(char *text);
void string_to_upper(char *text);

// The length of the text, but at most maximum; 0 when maximum is 0 or less.
int32 bounded_string_length(const char *text, int32 maximum);
// Whether a name holds a character that can be seen: neither blank nor control.
bool name_has_visible_character(const char *name);

// printf-style formatting into a buffer of buffer_size bytes. Every form takes the
// size of the buffer and cuts a longer text there, always leaving it terminated.
char *string_format(char *buffer, size_t buffer_size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Formats after the text already in the buffer; returns the characters added.
int32 string_append_format(char *buffer, size_t buffer_size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Formats from the buffer's second byte on and stores the length in the first (255
// for a longer text); returns the characters formatted. The length byte never
// counts more characters than the buffer holds.
int32 pascal_string_format(uint8 *buffer, size_t buffer_size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// A format that comes from data (a string list) filled with texts: each "%s" takes
// the next text (the empty text once they run out), "%%" gives "%", and every other
// character, other conversions included, is copied as it stands. A damaged format can
// thus neither read arguments that are not there nor write past the buffer.
char *format_with_texts(char *buffer, size_t buffer_size, const char *format, const char *const *texts,
                        int32 count);

} // namespace vask
