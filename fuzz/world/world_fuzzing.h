// What the world's fuzz targets share: the tag database in a scratch folder with the
// shapes, string lists, mesh, media and markers started, a small landscape collection
// and a water media as local tags, and each input written as a local tag.
#pragma once

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/world.h"
#include "tag_files/fuzz_support.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"

#include <cstring>
#include <vector>

namespace world_fuzzing {

using namespace vask;

constexpr tag landscape_tag = four_cc("land");
constexpr tag media_tag = four_cc("watr");
constexpr tag reference_tag = four_cc("wcor");

inline void start()
{
    fuzz_support::start_tag_database();
    register_shading_table_builders();
    initialize_shapes();
    initialize_string_definitions();
    if (!sine_table)
        initialize_world_math();
    initialize_mesh();
    allocate_media_definitions();
    initialize_markers();
}

// Adds a local tag of the group holding the bytes; NONE when it could not.
inline uint32 add_local_tag(tag group, const char *name, const uint8_t *data, size_t size, int16 version = 1)
{
    uint32 identifier = new_local_tag(group, name, version);
    if (identifier != uint32(NONE) && size > 0 && !tag_file_write(&identifier, 0, int32(size), data)) {
        abandon_local_tag(identifier);
        return uint32(NONE);
    }
    if (!finish_local_tag(identifier))
        return uint32(NONE);
    return identifier;
}

inline uint32 add_local_tag(tag group, const char *name, const std::vector<uint8_t> &bytes)
{
    return add_local_tag(group, name, bytes.data(), bytes.size());
}

// The landscape (one submesh's textures), the water's collection and reference, and
// (unless the input is the media) the water media.
inline void add_fixed_tags(bool with_media)
{
    using namespace sample_data;
    std::vector<rgb_color> colors;
    for (int i = 0; i < 256; ++i)
        colors.push_back(rgb_color{uint16(i * 257), uint16(i * 200), uint16(i * 100), 0});
    built_collection land;
    land.flags = _collection_terrain;
    land.colors = colors;
    land.bitmaps.push_back(pattern_bitmap("color", 256, 256, [](int x, int y) { return (x ^ y) & 255; }));
    land.bitmaps.push_back(pattern_bitmap("shadow", 256, 256, [](int x, int) { return x & 255; }));
    land.remap.resize(256);
    for (int i = 0; i < 256; ++i)
        land.remap[size_t(i)] = uint8(i / 2);
    add_local_tag(collection_group_tag, "land", collection_tag_bytes(land));
    built_collection water;
    water.colors = colors;
    water.bitmaps.push_back(pattern_bitmap("water", 4, 4, [](int, int) { return 9; }));
    add_local_tag(collection_group_tag, "wcol", collection_tag_bytes(water));
    collection_reference reference;
    std::memset(&reference, 0, sizeof reference);
    reference.collection_tag = four_cc("wcol");
    reference.permutation_count = 1;
    reference.collection_index = NONE;
    for (int16 &set : reference.shading_sets)
        set = NONE;
    add_local_tag(collection_reference_group_tag, "wcor", collection_reference_tag_bytes(reference));
    if (with_media)
        add_local_tag(media_group_tag, "watr", media_tag_bytes(default_media_definition(reference_tag)));
}

inline void new_map()
{
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    validate_media_definitions();
}

inline void end_map()
{
    dispose_mesh();
    invalidate_media_definitions();
    dispose_shapes();
    dispose_string_definitions();
    clear_pending_error();
}

} // namespace world_fuzzing
