// What the graphics tag fuzz targets share: the tag database in a scratch folder,
// the shapes, fonts and string lists started, and each input written as a local
// tag of its group and loaded through its definition group in a fresh map.
#pragma once

#include "cseries/errors.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "tag_files/fuzz_support.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"

#include <vector>

namespace graphics_fuzzing {

using namespace vask;

inline void start()
{
    fuzz_support::start_tag_database();
    register_shading_table_builders();
    initialize_shapes();
    initialize_fonts();
    initialize_string_definitions();
}

// Adds a local tag of the group holding the bytes; NONE when it could not.
inline uint32 add_local_tag(tag group, const char *name, const uint8_t *data, size_t size)
{
    uint32 identifier = new_local_tag(group, name, 1);
    if (identifier != uint32(NONE) && size > 0 && !tag_file_write(&identifier, 0, int32(size), data)) {
        abandon_local_tag(identifier);
        return uint32(NONE);
    }
    if (!finish_local_tag(identifier))
        return uint32(NONE);
    return identifier;
}

inline void new_map()
{
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    initialize_fonts_for_new_map();
}

inline void end_map()
{
    dispose_fonts();
    dispose_shapes();
    dispose_string_definitions();
    clear_pending_error();
}

// Draws every frame of every sequence of a loaded collection, and looks at its
// tables, as the interface and the renderer would.
inline void exercise_collection(int16 collection)
{
    static bitmap_data *sixteen = new_bitmap(48, 40, 96, _pixel_format_565, 0);
    static bitmap_data *thirty_two = new_bitmap(48, 40, 192, _pixel_format_8888, 0);
    const void *table = get_collection_shading_table(collection, 0, NONE);
    get_collection_brightest_shading_table(collection, 0);
    const int16 sequences = get_collection_sequence_count(collection);
    for (int16 s = 0; s < sequences && s < 32; ++s) {
        const int16 frames = get_sequence_frame_count(collection, s, _count_all_frames);
        for (int16 n = 0; n < frames && n < 32; ++n) {
            point2d key, second;
            const bitmap_data *bitmap = get_shape_bitmap(collection, s, NONE, n, &key, &second);
            if (bitmap && table) {
                draw_bitmap(sixteen, point2d{int16(-key.x), int16(-key.y)}, bitmap, nullptr, table, 0, nullptr);
                draw_bitmap(sixteen, point2d{3, 2}, bitmap, nullptr, table, 30000, get_transparency_table(0));
            }
        }
        screen_rectangle r{0, 0, 40, 48};
        draw_shape(sixteen, collection, s, 0, 0, &r, nullptr, nullptr, 0, 0, _shape_return_rectangle, 2);
        draw_shape_frame(thirty_two, collection, s, 0, &r, nullptr, nullptr, 0, 1);
        rgb_color swatch;
        get_sequence_swatch_color(collection, s, 1, &swatch);
        bool error;
        load_sequence_bitmaps(collection, s, &error);
    }
    const rgb_color replacements[maximum_replacement_colors] = {};
    build_collection_shading_tables(collection, replacements, _shading_set_of_five, 128, &replacements[0], 0);
    void *interface_table = build_interface_shading_table(collection, replacements, false);
    dispose_interface_shading_table(interface_table);
}

} // namespace graphics_fuzzing
