// Fuzzes the in-game message log with what other machines and saved games hand it:
// chat lines of any speaker and length (unterminated texts included), replacements,
// a history restored from arbitrary bytes, and the draw that expires lines. The log
// must keep its line records and packed texts consistent throughout.
#include "cseries/errors.h"
#include "graphics/bitmaps.h"
#include "interface/screen_text.h"
#include "render/render.h"
#include "shell/world_clock.h"
#include "simulation/players.h"
#include "tag_files/string_definitions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vask;

namespace {

bitmap_data *port = nullptr;

void check_log()
{
    uint32 total = 0;
    for (int16 i = 0; i < message_log_line_count(); ++i) {
        const message_log_line *line = get_message_log_line(i);
        const char *text = get_message_log_text(i);
        if (!line || !text || line->length == 0 || std::strlen(text) + 1 != line->length)
            std::abort();
        total += line->length;
    }
    if (total > uint32(message_log_buffer_size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    initialize_error_handling("fuzz");
    set_log_stream(nullptr);
    allocate_game_data();
    initialize_string_definitions();
    initialize_players();
    initialize_screen_text();
    port = new_bitmap(320, 240, 320 * 2, _pixel_format_1555, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    get_game_data()->real_time_counter = 0;
    set_message_log_mode(size > 0 ? int16(data[0] & 1) : int16(0));
    initialize_screen_text_for_new_map();
    size_t at = 1;
    // Records: {u8 speaker, u8 replace or clock step, u16 length, bytes}; the text is
    // the bytes as they come, without a terminator of its own.
    while (at + 4 <= size) {
        const int16 speaker = int16(int8_t(data[at]));
        const uint8_t control = data[at + 1];
        const size_t length = std::min<size_t>(size_t(data[at + 2]) << 8 | data[at + 3], size - at - 4);
        at += 4;
        std::vector<char> text(data + at, data + at + length);
        text.push_back(0);
        at += length;
        if (control & 0x80) {
            // A history restored from a saved game: raw entries, whatever their bytes.
            message_history_line history[message_history_lines];
            std::memset(history, 0xFF, sizeof(history));
            std::memcpy(history, text.data(), std::min(sizeof(history), text.size()));
            set_message_history(history, int16(control & 0x1F) - 8);
            int16 count = 0;
            get_message_history(history, &count);
            for (int16 i = 0; i < count; ++i)
                if (std::memchr(history[i].text, 0, sizeof(history[i].text)) == nullptr)
                    std::abort();
            continue;
        }
        add_message_log_line(int16(control & 1), speaker, text.data());
        check_log();
        if (control & 0x40) {
            get_game_data()->real_time_counter += control & 0x3F ? (control & 0x3F) * 8 : 1;
            view_data view = {};
            view.destination = port;
            draw_screen_text(&view);
            check_log();
        }
    }
    dispose_screen_text_for_map();
    return 0;
}
