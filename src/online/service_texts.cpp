// The online client's texts from the 'inms' string list.
#include "online/service_texts.h"

#include "cseries/string_utilities.h"
#include "interface/game_list_controls.h"
#include "tag_files/string_definitions.h"

namespace vask {

// Fetches the client's texts by index from one string list and fills values into them. A text that
// is not found becomes an empty string, so callers get no null.
const char *service_text(int16 index)
{
    const char *text = get_string_from_list(load_string_list(service_strings_list), index);
    return text ? text : "";
}

const char *room_name(int16 slot)
{
    return slot >= 0 && slot < room_name_count ? service_text(int16(_first_room_name_text + slot)) : "";
}

char *format_service_text(char *buffer, int32 size, int16 index, std::initializer_list<const char *> values)
{
    // Values past the eighth are dropped.
    const char *texts[8];
    int32 count = 0;
    for (const char *value : values)
        if (count < 8)
            texts[count++] = value;
    return format_with_values(buffer, size_t(size), service_text(index), texts, count);
}

// The buffer must hold 16 bytes; the longest number, -2147483648, takes 12 with its terminator.
const char *number_text(char *buffer, int32 value)
{
    string_format(buffer, 16, "%d", int(value));
    return buffer;
}

} // namespace vask
