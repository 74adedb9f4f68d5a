// Fuzzes the string list parsers: the bytes are split as a string list and as a
// dialog string list, with and without double-byte characters, and every string
// is walked and, as the menus do with the strings that are formats, filled with texts.
#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "tag_files/string_definitions.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool shift_jis_lead(const char *p)
{
    const uint8_t c = uint8_t(p[0]);
    return (c >= 129 && c <= 159) || (c >= 224 && c <= 254) || (c == '|' && p[1] == 'r');
}

void split_and_walk(const uint8_t *data, size_t size, bool dialog)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const vask::int32 length = vask::int32(size);
    const vask::int16 count = dialog ? vask::split_dialog_string_list(text.data(), length, nullptr)
                                     : vask::split_string_list(text.data(), length, nullptr);
    std::vector<char *> strings(size_t(count) + 1);
    const vask::int16 again = dialog ? vask::split_dialog_string_list(text.data(), length, strings.data())
                                     : vask::split_string_list(text.data(), length, strings.data());
    if (again != count)
        __builtin_trap();
    size_t total = 0;
    const char *texts[] = {"first", "second"};
    for (vask::int16 i = 0; i < count; ++i) {
        total += std::strlen(strings[size_t(i)]);
        char filled[64];
        vask::format_with_texts(filled, sizeof filled, strings[size_t(i)], texts, 2);
        if (std::strlen(filled) >= sizeof filled)
            __builtin_trap();
    }
    if (total > size)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    split_and_walk(data, size, false);
    split_and_walk(data, size, true);
    vask::get_string_list_hooks().text_unit_is_two_bytes.set(shift_jis_lead);
    split_and_walk(data, size, true);
    vask::get_string_list_hooks().text_unit_is_two_bytes.reset();
    return 0;
}
