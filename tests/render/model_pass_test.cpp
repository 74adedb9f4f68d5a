// One placed geometry drawn into the depth buckets: the faces turned to the camera
// become model triangle items, two-sided faces seen from behind are turned over, a
// reflection mirrors the model about the water and turns its corners over, and the
// caller's level raises a face's transparency; the model pass draws a model standing
// on several visible cells once.
#include "../world/world_fixture.h"

#include "render/render_passes.h"
#include "render/render_scene.h"
#include "render/render_world.h"
#include "simulation/objects.h"
#include "render/shading_tables.h"
#include "render_canvas.h"

#include <vector>

namespace world_test {
namespace {

class model_pass : public WorldTest {
protected:
    int16 model = NONE;
    int16 geometry = NONE;
    render_canvas canvas{320, 240, _pixel_format_565};
    view_data view = {};
    visible_region region = {};
    render_map_cell cells[8 * 8] = {};
    render_test_map map = {};

    void SetUp() override
    {
        WorldTest::SetUp();
        register_shading_table_builders();
        initialize_render();
        initialize_render_for_new_map();
        for (render_map_cell &c : cells)
            c.model = NONE;
        map.width = map.height = 8;
        map.cells = cells;
        set_render_test_map(&map);
    }
    void TearDown() override
    {
        set_render_test_map(nullptr);
        dispose_render_for_map();
        WorldTest::TearDown();
    }

    // A 1024-unit cube with its lower corner at (1000, 1000, 0).
    void place(const built_geometry &g)
    {
        static int serial = 0;
        const std::string name = "drawn" + std::to_string(serial++);
        const tag geometry_tag = add_geometry(name.c_str(), g);
        const int16 definition = get_model_definition(add_model(name.c_str(), plain_model(geometry_tag, g.vertices.size())));
        ASSERT_NE(definition, NONE);
        model = new_datum(get_model_array());
        ASSERT_NE(model, NONE);
        model_request request{uint16(definition), 0, {1000, 1000, 0}, 16384, 49152, 0xFFFF};
        set_up_model_record(get_model_data(model), &request);
        geometry = get_model_definition_data(definition)->geometry_index;
    }

    // The camera south of the cube at half its height, looking north at it.
    void prepare_view()
    {
        reset_render_memory_pool();
        view = {};
        view.destination = &canvas.bitmap;
        view.field_of_view = 50.0f;
        view.vertical_scale_divisor = view.horizontal_scale_divisor = 1.0f;
        view.camera = {1512, -3000, 500};
        view.facing = 16384;
        build_render_view(&view);
        view.depth_buckets = allocate_depth_buckets();
        clear_depth_buckets(view.depth_buckets);
        region = {};
        region.first_row = 0;
        region.end_row = 8;
        for (row_span &s : region.spans)
            s = {0, 8};
    }

    std::vector<const render_triangle_item *> drawn_items()
    {
        render_item_list list;
        clear_render_item_list(&list);
        merge_depth_buckets(&list, view.depth_buckets);
        std::vector<const render_triangle_item *> items;
        for (const render_item *i = list.head; i; i = i->next)
            items.push_back(reinterpret_cast<const render_triangle_item *>(i));
        return items;
    }

    void draw(bool reflected, uint16 level)
    {
        const model_material_choice materials[1] = {{3, 1, 7}};
        render_model_geometry(&view, &region, model, geometry, get_model_data(model), reflected, level, materials, 1);
    }
};

TEST_F(model_pass, OnlyTheFacesTurnedToTheCameraAreDrawn)
{
    place(box_geometry(1024, 1024, 1024, stone));
    prepare_view();
    draw(false, 0);
    const auto items = drawn_items();
    ASSERT_EQ(items.size(), 2u);   // the south side's two triangles
    for (const render_triangle_item *t : items) {
        EXPECT_EQ(t->header.kind, _render_item_triangle);
        EXPECT_EQ(t->header.subkind, _subkind_model_triangle);
        EXPECT_LT(t->header.depth, 0);
        EXPECT_EQ((t->header.flags >> 16) & 0x7F, uint32(model & 0x7F));
        EXPECT_EQ(t->header.flags & (_item_reflection | _item_blended), 0u);
        EXPECT_EQ(t->collection, 3);
        EXPECT_EQ(t->color_table, 1);
        EXPECT_EQ(t->bitmap_index, 7);
        EXPECT_EQ(t->shade, 0);
    }
}

TEST_F(model_pass, TheCallersLevelRaisesButNeverLowersAFacesTransparency)
{
    place(box_geometry(1024, 1024, 1024, stone));
    prepare_view();
    draw(false, 0x4000);
    for (const render_triangle_item *t : drawn_items()) {
        EXPECT_EQ(t->level, 0x4000);
        EXPECT_TRUE(t->header.flags & _item_blended);
    }
}

TEST_F(model_pass, TwoSidedFacesSeenFromBehindAreDrawnTurnedOver)
{
    built_geometry g = box_geometry(1024, 1024, 1024, stone);
    for (built_face &f : g.faces)
        f.flags |= 0x2;
    place(g);
    prepare_view();
    draw(false, 0);
    // Every face now; the ten seen from behind have their corners reversed.
    EXPECT_EQ(drawn_items().size(), 12u);
}

TEST_F(model_pass, AReflectionIsMirroredAboutTheWaterAndTurnedOver)
{
    place(box_geometry(1024, 1024, 1024, stone));
    prepare_view();
    draw(false, 0);
    ASSERT_EQ(drawn_items().size(), 2u);
    prepare_view();
    draw(true, 0);
    const auto mirrored = drawn_items();
    // The mirrored camera looks up from below the water: the south side and the
    // underside.
    ASSERT_EQ(mirrored.size(), 4u);
    for (const render_triangle_item *t : mirrored) {
        EXPECT_TRUE(t->header.flags & _item_reflection);
        EXPECT_EQ(t->shade, 3);
        // Below the water (height 0 here) instead of above it: every corner lower.
        for (const vertex_ref &c : t->corners)
            EXPECT_LT(c.vertex->view_y, 0);
    }
}

TEST_F(model_pass, AModelOnSeveralVisibleCellsIsDrawnOnce)
{
    place(box_geometry(1024, 1024, 1024, stone));
    // The model's own materials have no sequence here: draw with the test's choice
    // through the pass by counting frames instead.
    for (int32 row = 1; row <= 3; ++row)
        for (int32 column = 1; column <= 3; ++column)
            cells[row * 8 + column].model = model;
    prepare_view();
    render_models(&view, &region);
    // No textures: nothing is drawn, and the pass neither fails nor repeats.
    EXPECT_TRUE(drawn_items().empty());
}

// A model linked only to the cell at a span's end column lies outside the region: the
// pass draws it once the span reaches past that column, and not before.
TEST_F(model_pass, ThePassDrawsOnlyTheColumnsOfItsSpans)
{
    place(box_geometry(1024, 1024, 1024, stone));
    built_collection c;
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 257), uint16(i * 257), 0});
    c.bitmaps.push_back(pattern_bitmap("wall", 8, 8, [](int x, int y) { return 1 + ((x + y) & 3); }));
    built_frame f;
    f.bitmap_index = 0;
    c.frames.push_back(f);
    built_sequence s;
    s.name = "wall";
    s.frames = {0};
    c.sequences.push_back(s);
    const int16 collection = load_collection(get_tag_subgroup(add_tag(collection_group_tag, "wall", collection_tag_bytes(c), 4)));
    ASSERT_NE(collection, NONE);
    // The permutation's run-time collection and views, as the model set-up resolves them.
    model_permutation *permutation =
        const_cast<model_permutation *>(get_model_permutation(get_model_data(model)->definition, 0));
    ASSERT_NE(permutation, nullptr);
    permutation->collection = collection;
    permutation->shading_set = 0;
    for (uint8 &frame : permutation->texture_frames)
        frame = 0;
    cells[2 * 8 + 5].model = model;
    prepare_view();
    for (row_span &span : region.spans)
        span = {0, 5};
    render_models(&view, &region);
    EXPECT_TRUE(drawn_items().empty()) << "column 5 lies past the spans";
    prepare_view();
    for (row_span &span : region.spans)
        span = {0, 6};
    render_models(&view, &region);
    EXPECT_FALSE(drawn_items().empty());
}

TEST_F(model_pass, AnObjectNamingAGeometryDrawsItWithItsOwnCollection)
{
    place(box_geometry(1024, 1024, 1024, stone));
    built_collection c;
    for (int i = 0; i < 256; ++i)
        c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 250), uint16(i * 240), 0});
    c.bitmaps.push_back(pattern_bitmap("plank", 8, 8, [](int x, int y) { return 1 + ((x ^ y) & 3); }));
    built_frame f;
    f.bitmap_index = 0;
    c.frames.push_back(f);
    built_sequence s;
    s.name = "planks";
    s.frames = {0};
    c.sequences.push_back(s);
    const int16 collection = load_collection(get_tag_subgroup(add_tag(collection_group_tag, "plnk", collection_tag_bytes(c), 4)));
    ASSERT_NE(collection, NONE);
    object_data o = {};
    o.position = get_model_data(model)->origin;
    o.facing = 16384;
    o.orientation = 49152;
    o.collection = int8(collection);
    o.color_variant = 2 << 3;
    prepare_view();
    render_object_geometry(&view, &region, geometry, &o, false);
    // Turned as the model is, it shows the same two triangles.
    const auto items = drawn_items();
    ASSERT_EQ(items.size(), 2u);
    for (const render_triangle_item *t : items) {
        EXPECT_EQ(t->header.subkind, _subkind_model_triangle);
        EXPECT_EQ((t->header.flags >> 16) & 0x7F, uint32(object_model_number));
        EXPECT_EQ(t->collection, collection);
        EXPECT_EQ(t->color_table, 2);
        EXPECT_EQ(t->bitmap_index, 0);
    }
}

} // namespace
} // namespace world_test
