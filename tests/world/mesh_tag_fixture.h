// A scratch tag database holding a small level: a landscape collection, a media with
// its collection reference, and the meshes each test adds, built by the sample
// data's encoders. The mesh, media and string lists are disposed after every test.
#pragma once

#include "cseries/world_math.h"
#include "tag_files/tag_file_plugins.h"
#include "graphics/shapes_fixture.h"
#include "sample_data/encoders/world.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/mesh_file.h"

#include <cstring>

namespace mesh_test {

using namespace vask;
using namespace sample_data;

constexpr tag landscape_tag = four_cc("land");
constexpr tag water_reference_tag = four_cc("wcor");
constexpr tag water_collection_tag = four_cc("wcol");
constexpr tag media_tag = four_cc("watr");

// A landscape collection for a map of columns x rows submeshes: colour textures of
// value 150 (burned to 75 by the remap) and shadow maps of value 41.
inline built_collection landscape_collection(int16 columns, int16 rows, uint8 color = 150, uint8 shadow = 41)
{
    built_collection c;
    c.flags = _collection_terrain;
    c.colors = shapes_test::ramp_colors();
    for (int32 n = 0; n < columns * rows; ++n) {
        c.bitmaps.push_back(shapes_test::solid_bitmap("color", 256, 256, color));
        c.bitmaps.push_back(shapes_test::solid_bitmap("shadow", 256, 256, shadow));
    }
    c.first_optional.assign(64, 7);
    c.remap.resize(256);
    for (int32 i = 0; i < 256; ++i)
        c.remap[size_t(i)] = uint8(i >= 100 ? i / 2 : i);
    return c;
}

inline marker_data marker(int16 type, int16 identifier = 0, int16 palette_index = 0)
{
    marker_data m;
    std::memset(&m, 0, sizeof m);
    m.type = type;
    m.identifier = identifier;
    m.palette_index = palette_index;
    m.instance = NONE;
    return m;
}

inline marker_palette_entry palette_entry(int16 type, tag definition)
{
    marker_palette_entry e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.definition_tag = definition;
    e.definition_index = NONE;
    return e;
}

// What a mesh's loading reaches, after the shapes: the world math, the mesh with the
// hooks that answer its title list and lighting, media and markers.
inline void start_mesh_modules()
{
    if (!sine_table)
        initialize_world_math();
    initialize_mesh();
    get_tag_plugin_hooks().mesh_title_list = get_mesh_title_list;
    get_shapes_hooks().current_map_lighting = get_current_mesh_lighting;
    allocate_media_definitions();
    initialize_markers();
}

class MeshTagTest : public shapes_test::ShapesTest {
protected:
    void SetUp() override
    {
        ShapesTest::SetUp();
        start_mesh_modules();
        add_localization();
        add_collection("land", landscape_collection(2, 1));
        built_collection water;
        water.colors = shapes_test::ramp_colors();
        water.bitmaps.push_back(shapes_test::solid_bitmap("water", 8, 8, 30));
        add_collection("wcol", water);
        collection_reference reference;
        std::memset(&reference, 0, sizeof reference);
        reference.collection_tag = water_collection_tag;
        reference.permutation_count = 1;
        reference.collection_index = NONE;
        for (int16 &set : reference.shading_sets)
            set = NONE;
        add_tag(collection_reference_group_tag, "wcor", collection_reference_tag_bytes(reference));
        add_tag(media_group_tag, "watr", media_tag_bytes(default_media_definition(water_reference_tag)));
        start_map();
    }

    void TearDown() override
    {
        reset_mesh_hooks();
        reset_media_hooks();
        reset_marker_type_hooks();
        dispose_mesh();
        invalidate_media_definitions();
        get_tag_plugin_hooks().mesh_title_list.reset();
        get_shapes_hooks().current_map_lighting.reset();
        ShapesTest::TearDown();
    }

    void start_map()
    {
        dispose_mesh();
        invalidate_media_definitions();
        new_map();
        validate_media_definitions();
    }

    // A 2 x 1 level: flat ground at 100, a pool of media over cells (10..13, 10..13).
    static built_mesh small_level()
    {
        built_mesh m;
        m.header = blank_mesh_header(landscape_tag, media_tag, 2, 1);
        m.cells = flat_mesh_cells(2, 1);
        for (mesh_cell &c : m.cells)
            c.height = 100;
        for (int32 y = 10; y < 14; ++y)
            for (int32 x = 10; x < 14; ++x) {
                mesh_cell &c = m.cells[size_t(y) * 64 + size_t(x)];
                c.flags |= _cell_media_first | _cell_media_second;
                c.media_height = 150;
            }
        m.coverage = media_coverage_region(64, 32, [](int32 x, int32 y) {
            return x >= 80 && x < 112 && y >= 80 && y < 112;
        });
        m.palette = {palette_entry(_marker_unit, four_cc("unt1")), palette_entry(_marker_model, four_cc("mod1")),
                     palette_entry(_marker_unit, four_cc("unt2"))};
        m.markers = {marker(_marker_unit), marker(_marker_model, 0, 0), marker(_marker_unit, 0, 1)};
        m.markers[1].user_data[0] = 0x12;
        m.markers[1].user_data[1] = 0x34;
        m.map_actions = {1, 2, 3, 4, 5, 6, 7, 8};
        m.map_action_count = 1;
        return m;
    }

    uint32 add_mesh(const char *name, const built_mesh &m, int16 version = 11)
    {
        return add_tag(mesh_group_tag, name, mesh_tag_bytes(m), version);
    }

    std::vector<uint8> tag_bytes(tag group, tag subgroup)
    {
        const uint32 identifier = find_tag(group, subgroup);
        std::vector<uint8> bytes(size_t(max_of<int32>(get_tag_size(identifier), 0)));
        if (!bytes.empty()) {
            EXPECT_TRUE(tag_file_read(identifier, 0, int32(bytes.size()), bytes.data()));
        }
        return bytes;
    }
};

} // namespace mesh_test
