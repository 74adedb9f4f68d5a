// Fuzzes the dialog definition reader and the controls it makes: the input is a
// 16-bit big-endian length, that many bytes of a 'bina' tag, and the rest a 'ditl'
// tag (none when empty). The dialog is opened through the dialog manager on the
// sample data's art and fonts, with the standard and the game's control types,
// clicked, typed at and drawn into an off-screen port.
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "interface/game_item_types.h"
#include "interface/interface.h"
#include "render/shading_tables.h"
#include "shell/world_clock.h"
#include "tag_files/fuzz_support.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "support/interface_on_sample_data.h"

#include <cstdint>

namespace {

using namespace vask;

constexpr tag fuzz_code = four_cc("fuzz");
bitmap_data *port = nullptr;

uint32 add_local_tag(tag group, const uint8_t *data, size_t size)
{
    uint32 identifier = new_local_tag(group, "fuzz", 1);
    if (identifier != uint32(NONE) && size > 0 && !tag_file_write(&identifier, 0, int32(size), data)) {
        abandon_local_tag(identifier);
        return uint32(NONE);
    }
    if (!finish_local_tag(identifier))
        return uint32(NONE);
    return identifier;
}

input_action action_at(int16 x, int16 y, std::initializer_list<int16> bits, int16 key = int16(NONE),
                       int16 character = int16(NONE))
{
    input_action action{};
    action.pointer_x = x;
    action.pointer_y = y;
    action.key_code = key;
    action.character = character;
    for (int16 bit : bits)
        set_input_action_bit(&action, bit);
    return action;
}

void offer(input_action action) { dialogs_handle_event(&action); }

// A press and release on every item, a few keys, idle time and drawing.
void exercise(dialog *d)
{
    draw_dialogs(port);
    screen_rectangle interface_rect;
    get_interface_rectangle(&interface_rect);
    int16 clicked = 0;
    for (dialog_item *item = d->items; item && clicked < 24; item = item->next, ++clicked) {
        const int16 x = int16(interface_rect.left + d->rect.left + item->rect.left + rectangle_width(&item->rect) / 2);
        const int16 y = int16(interface_rect.top + d->rect.top + item->rect.top + rectangle_height(&item->rect) / 2);
        const int16 id = item->id;
        offer(action_at(x, y, {_function_primary_button, _function_primary_button_pressed}));
        offer(action_at(int16(x + 3), int16(y - 5), {_function_primary_button}));
        offer(action_at(x, y, {}));
        if (!get_dialog_item(d, id))
            break;
    }
    const int16 keys[][2] = {{30, NONE}, {45, 'a'}, {72, NONE}, {77, NONE}, {81, NONE}, {29, NONE}, {56, NONE}};
    for (const auto &k : keys)
        offer(action_at(0, 0, {}, k[0], k[1]));
    for (int i = 0; i < 10; ++i)
        offer(action_at(0, 0, {}));
    idle_dialogs();
    draw_dialogs(port);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::start_tag_database();
    start_interface_on_sample_data();
    // The game's types with the standard ones, so that crafted items of every type
    // the game's dialogs name are made, driven and drawn.
    register_game_dialog_item_types();
    port = new_bitmap(640, 480, 1280, _pixel_format_1555, 0);
    clear_pending_error();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 2)
        return 0;
    const size_t definition_size = std::min<size_t>(size - 2, (size_t(data[0]) << 8) | data[1]);
    const uint8_t *definition = data + 2;
    const uint8_t *strings = definition + definition_size;
    const size_t strings_size = size - 2 - definition_size;

    const uint32 definition_tag = add_local_tag(dialog_definition_group_tag, definition, definition_size);
    const uint32 strings_tag = strings_size ? add_local_tag(four_cc("ditl"), strings, strings_size) : uint32(NONE);
    if (definition_tag != uint32(NONE)) {
        const uint16 flags = (size & 1) ? _dialog_centered : 0;
        if (dialog *d = new_dialog(fuzz_code, nullptr, nullptr, int16(NONE), flags)) {
            exercise(d);
            dispose_dialog(d);
        }
    }
    // The next input's texts must not come from this one's cached list.
    unload_string_list(load_dialog_string_list(fuzz_code));
    if (strings_tag != uint32(NONE))
        delete_local_tag(strings_tag);
    if (definition_tag != uint32(NONE))
        delete_local_tag(definition_tag);
    clear_pending_error();
    return 0;
}
