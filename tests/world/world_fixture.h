// A scratch tag database with the collections, the geometry, model, model
// animation and wind groups started and set up for a map, and helpers that add the
// sample data encoders' tags as local tags: a box geometry on one stone collection.
#pragma once

#include "support/tag_scratch_folder.h"

#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/world.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"
#include "world/geometry_definitions.h"
#include "world/model_animation_definitions.h"
#include "world/model_animations.h"
#include "world/model_definitions.h"
#include "world/models.h"
#include "world/wind.h"
#include "world/world_hooks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace world_test {

using namespace vask;
using namespace sample_data;
namespace fs = std::filesystem;

// A box of w x d x h local units with its lower corner at the origin: 8 vertices,
// 12 faces wound clockwise seen from outside.
inline built_geometry box_geometry(int16 w, int16 d, int16 h, tag reference)
{
    // Vertices 0 to 3 go round the bottom and 4 to 7 round the top, with vertex i + 4 directly
    // above vertex i.
    built_geometry g;
    g.collection_reference_tag = reference;
    g.vertices = {{0, 0, 0}, {w, 0, 0}, {w, d, 0}, {0, d, 0}, {0, 0, h}, {w, 0, h}, {w, d, h}, {0, d, h}};
    // Two triangles a side, in the order bottom, top, y = 0, x = w, y = d, x = 0. The rows run
    // counter-clockwise seen from outside; the loop below turns them round.
    const int16 faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    // Swapping the last two corners reverses the winding: the row {0, 2, 1} is stored as 0, 1, 2.
    for (const auto &f : faces)
        g.faces.push_back(built_face{f[0], f[2], f[1]});
    g.materials = {{0, 0}};
    return g;
}

// Gives each of the given number of vertices a zero flag, so pass 8 for a box_geometry.
// Permutation p is built from its own number, which keeps the permutations apart.
inline built_model plain_model(tag geometry, size_t vertices, int permutations = 1)
{
    built_model m;
    m.geometry_tag = geometry;
    m.vertex_flags.assign(vertices, 0);
    for (int p = 0; p < permutations; ++p)
        m.permutations.push_back(uniform_permutation(int16(p), uint8(p)));
    return m;
}

// A collection of one 4 x 8 grey post picture (colours 1 + x + y) and one frame of
// it; callers add the sequences.
inline built_collection post_collection()
{
    built_collection c;
    // Multiplying by 257 spreads 0 to 255 over the full 16 bits: 255 * 257 = 65535.
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 257), uint16(i * 257), 0});
    // The pixels run from 1 to 1 + 3 + 7 = 11, so colour 0 does not occur in the picture.
    c.bitmaps.push_back(pattern_bitmap("post", 4, 8, [](int x, int y) { return uint8(1 + x + y); }));
    built_frame frame;
    frame.bitmap_index = 0;
    c.frames.push_back(frame);
    return c;
}

// Modules are started once per process, while the tag folder, the stone collection and the map are
// made anew for each test. The wind is not started here: a test passes the tag from add_wind to
// initialize_wind_for_new_map itself.
class WorldTest : public ::testing::Test {
protected:
    tag_scratch_folder folder;
    tag stone = tag(NONE);   // the collection reference every test geometry names

    void SetUp() override
    {
        // Static, so that the later tests in the same process skip the one-time start.
        static bool started = false;
        if (!started) {
            initialize_error_handling("test");
            set_log_stream(std::fopen("/dev/null", "w"));
            // The sine table shows whether the world math has already been set up in this process.
            if (!sine_table)
                initialize_world_math();
            register_shading_table_builders();
            initialize_models();
            initialize_model_animations();
            initialize_wind();
            started = true;
        }
        initialize_shapes();
        reset_world_hooks();
        // A failure here leaves SetUp at once; the test body is then skipped, but TearDown still
        // runs.
        ASSERT_TRUE(folder.open("world"));
        add_stone();
        // Drops errors left by the setup so far, so that a test checking the pending error starts
        // from none.
        clear_pending_error();
        new_map();
    }

    // Disposes of the previous map first, so a test can call it again in its middle to start over.
    void new_map()
    {
        end_map();
        initialize_shapes_for_new_map();
        initialize_models_for_new_map();
        initialize_model_animations_for_new_map();
    }

    // The reverse of the setup order: the wind and animations go before the models, and the shapes
    // go last.
    void end_map()
    {
        dispose_wind();
        dispose_model_animations();
        dispose_models();
        dispose_shapes();
    }

    // The map goes before the tag files its definitions were loaded from, and the folder holding
    // those files is closed last.
    void TearDown() override
    {
        end_map();
        reset_world_hooks();
        dispose_tag_files();
        clear_pending_error();
        folder.close();
    }

    // Creates, fills and finishes a local tag. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value, so a failure is recorded and the identifier is still
    // returned. Empty bytes skip the write and leave a tag without data.
    uint32 add_tag(tag group, const char *name, const std::vector<uint8_t> &bytes, int16 version = 1)
    {
        uint32 identifier = new_local_tag(group, name, version);
        EXPECT_NE(identifier, uint32(NONE)) << name;
        if (!bytes.empty()) {
            EXPECT_TRUE(tag_file_write(&identifier, 0, int32(bytes.size()), bytes.data()));
        }
        EXPECT_TRUE(finish_local_tag(identifier)) << name;
        return identifier;
    }

    // The "ston" collection and its reference (two permutations).
    void add_stone()
    {
        // The collection must be added before its reference, because the reference names it by the
        // subgroup that comes out of adding it. The three factors differ, so the brightest colour
        // is 65535, 63750, 61200, still within 16 bits.
        built_collection c;
        for (int i = 0; i < 256; ++i)
            c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 250), uint16(i * 240), 0});
        color_range range{};
        range.range_flags = 1;
        range.color_mask[3] = 0xFF;
        c.ranges.push_back(range);
        const uint32 collection = add_tag(collection_group_tag, "stone", collection_tag_bytes(c), 4);
        collection_reference r{};
        r.collection_tag = get_tag_subgroup(collection);
        r.permutation_count = 2;
        stone = get_tag_subgroup(add_tag(collection_reference_group_tag, "stone", collection_reference_tag_bytes(r)));
    }

    tag add_geometry(const char *name, const built_geometry &g)
    {
        return get_tag_subgroup(add_tag(geometry_group_tag, name, geometry_tag_bytes(g)));
    }

    // Written as version 4, where the geometry, animation and wind helpers keep add_tag's default
    // of 1.
    tag add_model(const char *name, const built_model &m)
    {
        return get_tag_subgroup(add_tag(model_group_tag, name, model_tag_bytes(m), 4));
    }

    tag add_animation(const char *name, const built_model_animation &a)
    {
        return get_tag_subgroup(add_tag(model_animation_group_tag, name, model_animation_tag_bytes(a)));
    }

    // The returned subgroup is what initialize_wind_for_new_map takes to find the definition.
    tag add_wind(const char *name, const wind_definition &w)
    {
        return get_tag_subgroup(add_tag(wind_group_tag, name, wind_tag_bytes(w)));
    }
};

} // namespace world_test
