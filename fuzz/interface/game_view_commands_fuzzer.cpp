// Fuzzes the game view's shared state with what films and peers hand it, on a live
// interface: selection commands (any group number, up to 40 identifiers), chat
// commands (unterminated texts) and map drawing commands (any point count and
// positions, ends of strokes, clears) read as the command reader reads them and given
// to their receivers, and the player's own strokes on the overhead map; after each,
// the message log and the overhead map are drawn off-screen at full and half size.
// The selection stays a list of distinct units, the drawing within its 200 points
// and the pending stroke within its 20.
#include "selection_fuzzing.h"

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "graphics/bitmaps.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "render/render.h"
#include "render/render_world.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "tag_files/fuzz_support.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using namespace vask;
using namespace selection_fuzzing;

namespace {

bitmap_data *full_port = nullptr;
bitmap_data *half_port = nullptr;
std::vector<render_map_cell> cells;
render_test_map test_map = {};

// The map pictures an input may pick: small, square at the points' limit, the widest
// allowed, and one taller than wide.
struct picture_size {
    int16 width, height;
};
constexpr picture_size picture_sizes[] = {{64, 48}, {256, 256}, {384, 200}, {100, 300}};
constexpr const char *picture_names[] = {"map0", "map1", "map2", "map3"};
constexpr tag picture_tags[] = {four_cc("map0"), four_cc("map1"), four_cc("map2"), four_cc("map3")};

void add_picture(const char *name, picture_size size)
{
    sample_data::built_collection c;
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16((255 - i) * 257), uint16((i * 7 & 255) * 257), 0});
    c.bitmaps.push_back(sample_data::pattern_bitmap(name, size.width, size.height,
                                                    [](int x, int y) { return (x * 3 + y * 5) % 200 + 20; }));
    sample_data::built_frame f;
    f.bitmap_index = 0;
    c.frames.push_back(f);
    sample_data::built_sequence s;
    s.name = name;
    s.frames.push_back(0);
    c.sequences.push_back(s);
    const std::vector<uint8> bytes = sample_data::collection_tag_bytes(c);
    uint32 identifier = new_local_tag(collection_group_tag, name, 1);
    if (identifier == uint32(NONE) || !tag_file_write(&identifier, 0, int32(bytes.size()), bytes.data()) ||
        !finish_local_tag(identifier))
        std::abort();
}

void check_state()
{
    check_selection_groups();
    const overhead_map_globals *m = get_overhead_map_globals();
    if (m->drawing_count < 0 || m->drawing_count > maximum_overhead_map_drawing_points || m->pending_count < 0 ||
        m->pending_count > maximum_overhead_map_pending_points)
        std::abort();
}

// A command of the type from the fuzzer's bytes, read as the command reader does,
// then handed to what receives it from a film or a peer.
void run_command(int16 type, int16 player, const uint8_t *bytes, size_t size)
{
    uint8 buffer[1024];
    decoded_command decoded;
    if (!read_fuzzed_command(buffer, type, player, bytes, size, &decoded))
        return;
    switch (type) {
    case _selection_command:
        give_selection_command(decoded);
        break;
    case _chat_command:
        add_message_log_line(0, decoded.player, decoded.text);
        break;
    default:
        // Whatever count the command carries: the map keeps its own bounds.
        receive_overhead_map_drawing(decoded.player, decoded.flags, decoded.entry_count, decoded.entries);
        break;
    }
}

input_action pointer_action(const uint8_t raw[6], uint32 time)
{
    input_action a = {};
    a.time = time;
    a.pointer_x = int16(raw[1] * 3 - 60);
    a.pointer_y = int16(raw[2] * 2 - 20);
    a.character = a.key_code = NONE;
    if (raw[0] & 1)
        set_input_action_bit(&a, _function_primary_button);
    if (raw[0] & 2)
        set_input_action_bit(&a, _function_primary_button_pressed);
    if (raw[0] & 4)
        set_input_action_bit(&a, _function_secondary_button);
    if (raw[0] & 8)
        set_input_action_bit(&a, _function_secondary_button_pressed);
    if (raw[0] & 16)
        set_input_action_bit(&a, _function_option_modifier);
    return a;
}

void draw_views()
{
    for (bitmap_data *port : {full_port, half_port}) {
        view_data view = {};
        view.destination = port;
        draw_overhead_map(&view);
        draw_screen_text(&view);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::start_tag_database();
    // The map's tables are built for a 16-bit 1-5-5-5 screen, as the ports are.
    get_screen_state()->depth = 16;
    get_screen_state()->pixel_format = _pixel_format_1555;
    register_shading_table_builders();
    initialize_shapes();
    start_selection_modules();
    initialize_overhead_map();
    for (size_t i = 0; i < std::size(picture_sizes); ++i)
        add_picture(picture_names[i], picture_sizes[i]);
    load_tag_files(nullptr, 0, 1);
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    cells.assign(64 * 64, render_map_cell{100, 0, 0, -1});
    test_map.width = test_map.height = 64;
    test_map.cells = cells.data();
    test_map.local_team = NONE;
    set_render_test_map(&test_map);
    initialize_observer();
    const observer_location start = {32 * 512, 32 * 512, 0};
    set_observer_camera(&start, get_observer_camera());
    full_port = new_bitmap(640, 480, 640 * 2, _pixel_format_1555, 0);
    half_port = new_bitmap(320, 240, 320 * 2, _pixel_format_1555, _bitmap_half_size);
    clear_pending_error();
    return 0;
}

// The first bytes pick the game type, the map picture, the map's size and whether it
// shows only the seen ground; then records {u8 kind, u8 length, bytes}: kind 0 a
// selection command, 1 a chat command, 2 a map drawing command from a teammate, 3 a
// pointer action over the overhead map (drawing mode on or off), 4 the clock moved on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    game_data_record &game = *get_game_data();
    game.game_type = uint16(data[0] % 4);
    game.real_time_counter = 100;
    game.game_time = 0;
    local_team_index = 0;
    const size_t picture = data[1] % std::size(picture_sizes);
    const int16 collection = load_collection(picture_tags[picture]);
    start_selection_map();
    // Seen ground only (0x80000), with the whole picture as its window (0x8000000).
    const uint32 mesh_flags = ((data[2] & 0x80) ? 0x80000u : 0u) | ((data[2] & 0x40) ? 0x8000000u : 0u);
    prepare_overhead_map(collection, 16 + (data[2] & 63), 16 + ((data[2] >> 1) & 63), mesh_flags);
    set_overhead_map_visible(true);
    uint32 time = 100;
    for (int i = 0; i < overhead_map_animation_steps; ++i) {
        input_action idle = {};
        idle.character = idle.key_code = NONE;
        handle_overhead_map_input(&idle);
    }
    size_t at = 3;
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t *bytes = data + at + 2;
        at += 2 + length;
        switch (kind % 5) {
        case 0:
            run_command(_selection_command, NONE, bytes, length);
            break;
        case 1:
            run_command(_chat_command, int16(int8_t(kind) >> 4), bytes, length);
            break;
        case 2:
            run_command(_drawing_command, 1, bytes, length);
            break;
        case 3: {
            uint8_t raw[6] = {};
            std::memcpy(raw, bytes, std::min<size_t>(length, sizeof(raw)));
            set_overhead_map_drawing_mode(int16(raw[3] & 1));
            time += raw[4] & 3;
            game.real_time_counter = int32(time);
            input_action action = pointer_action(raw, time);
            handle_overhead_map_input(&action);
            break;
        }
        default:
            time += length;
            game.real_time_counter = int32(time);
            game.game_time += int32(length);
            break;
        }
        check_state();
        draw_views();
        // The player's own strokes come back to the map as a teammate's would.
        while (const void *command = dequeue_outgoing_command()) {
            decoded_command decoded;
            if (decode_command(command, &decoded) && decoded.type == _drawing_command)
                receive_overhead_map_drawing(1, decoded.flags, decoded.entry_count, decoded.entries);
        }
        check_state();
    }
    set_overhead_map_visible(false);
    dispose_overhead_map();
    dispose_selection_for_map();
    dispose_monsters_for_map();
    dispose_objects_for_map();
    if (collection != NONE)
        unload_collection(collection);
    clear_pending_error();
    return 0;
}
