// Sprite quads and particle items as items; the wireframe overlay by mode over a
// hand-built last frame; world lines, boxes and circles drawn into a view.
#include "render/render_variables.h"
#include "render/render_world.h"
#include "render/sprites.h"
#include "render_canvas.h"

#include "cseries/errors.h"
#include "cseries/world_math.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>

namespace vask {
namespace {

// A view of 160 x 120 at the origin looking along +x, level.
view_data level_view(bitmap_data *destination)
{
    // The guard keeps tables that an earlier test has already set up.
    if (!sine_table)
        initialize_world_math();
    view_data view = {};
    // The view keeps this pointer, so the bitmap must outlive it or be replaced before the next
    // draw. Size and centre follow the bitmap: 160 x 120 gives centre 80, 60, and the wireframe
    // fixture's 64 x 64 gives 32, 32. The scale stays 80 for both.
    view.destination = destination;
    view.width = destination->width;
    view.height = destination->height;
    view.centre_x = int16(view.width / 2);
    view.centre_y = int16(view.height / 2);
    view.horizontal_scale = view.vertical_scale = 80;
    matrix3x3 m;
    build_orientation_matrix(&m, 0, 0);
    // Flattens the matrix row by row: i = 5 takes m.m[1][2].
    for (int i = 0; i < 9; ++i)
        view.matrix[i] = m.m[i / 3][i % 3];
    return view;
}

TEST(Sprites, AnOrientedQuadBecomesTwoInsetTrianglesAlongItsDirection)
{
    initialize_render();
    reset_render_memory_pool();
    render_canvas canvas(160, 120, _pixel_format_8888);
    view_data view = level_view(&canvas.bitmap);
    collection_frame frame = {};
    frame.extent_above = 10;
    frame.extent_below = -10;
    frame.extent_left = -40;
    frame.extent_right = 40;
    frame.bitmap_index = 7;
    const int16 position[3] = {0, 0, -1000};
    const int16 direction[3] = {0, 100, 0};   // world +y: view -x
    sprite_parameters parameters = {_sprite_oriented, 3, 1, 0, 256, 512, 0};
    render_item_list list = {nullptr, nullptr};
    ASSERT_TRUE(render_sprite(&frame, position, direction, &view, &list, &parameters));
    const auto *first = reinterpret_cast<const render_triangle_item *>(list.head);
    // Exactly two items must be linked. The checks run left to right, so next is read only once
    // the item before it is known to exist, and the casts below depend on that.
    ASSERT_TRUE(first && first->header.next && !first->header.next->next);
    const auto *second = reinterpret_cast<const render_triangle_item *>(first->header.next);
    for (const render_triangle_item *t : {first, second}) {
        EXPECT_EQ(t->header.subkind, _subkind_sprite_triangle);
        EXPECT_EQ(t->header.flags, uint32(_item_blended));
        EXPECT_EQ(t->header.depth, -1000);
        EXPECT_EQ(t->bitmap_index, 7);
        // The parameters carry a 3, yet the oriented sprite's items are expected at shade 0; the
        // reflection further down does get 3.
        EXPECT_EQ(t->shade, 0);
    }
    // Corner 0 (first triangle's first) lies back along the direction by the right
    // extent, sideways by up times the width scale.
    const render_vertex *c0 = first->corners[0].vertex, *c2 = first->corners[2].vertex;
    // The length is unscaled, 40 * 256 / 256 = 40, and the width is doubled, 10 * 512 / 256 = 20.
    // Corner 2 is corner 0 mirrored through the position, so both signs flip.
    EXPECT_EQ(c0->view_x, 40);
    EXPECT_EQ(c0->view_y, -20);
    EXPECT_EQ(c2->view_x, -40);
    EXPECT_EQ(c2->view_y, 20);
    // The inset is 64 from either end of the texture range: 65536 - 64 = 65472 for u, and 64 for
    // v.
    EXPECT_EQ(first->corners[0].u, 65472);
    EXPECT_EQ(first->corners[0].v, 64);
    // Compares pointers, not coordinates: the two triangles share the vertex on the quad's
    // diagonal.
    EXPECT_EQ(second->corners[0].vertex, c2);

    // A zero direction collapses every corner to the position.
    render_item_list still = {nullptr, nullptr};
    const int16 none[3] = {0, 0, 0};
    parameters.flags = _sprite_reflection;
    ASSERT_TRUE(render_sprite(&frame, position, none, &view, &still, &parameters));
    const auto *r = reinterpret_cast<const render_triangle_item *>(still.head);
    EXPECT_EQ(r->header.flags, uint32(_item_reflection | _item_blended | _item_upside_down));
    EXPECT_EQ(r->shade, 3);
    for (const vertex_ref &c : r->corners)
        EXPECT_EQ(c.vertex->view_x, 0);
}

TEST(Sprites, ParticleItemsCarryTheFramesFlags)
{
    initialize_render();
    reset_render_memory_pool();
    collection_frame frame = {};
    frame.frame_flags = 0x1 | 0x4;
    frame.bitmap_index = 2;
    render_item_list list = {nullptr, nullptr};
    ASSERT_TRUE(insert_particle_item(&frame, &list, 4, 1, 0, 10, 20, 30, 40, -500));
    ASSERT_TRUE(insert_particle_item(&frame, &list, 4, 1, 0x4000, 10, 20, 30, 40, -400));
    const auto *a = reinterpret_cast<const render_rectangle_item *>(list.head);
    const auto *b = reinterpret_cast<const render_rectangle_item *>(list.tail);
    // Compares the whole word, so the upper sixteen bits must be set too and an extra flag fails
    // the test.
    EXPECT_EQ(a->header.flags, 0xFFFF0000u | _item_mirrored | _item_second_table | _item_blended);
    EXPECT_EQ(a->left, 10);
    EXPECT_EQ(a->right, 20);
    EXPECT_EQ(a->top, 30);
    EXPECT_EQ(a->bottom, 40);
    // The clip rows span the full int16 range, so they cut nothing off.
    EXPECT_EQ(a->clip_top, -32768);
    EXPECT_EQ(a->clip_bottom, 32767);
    EXPECT_EQ(a->bitmap_index, 2);
    // The second insertion is expected at the tail, told apart by its own level and depth.
    EXPECT_EQ(b->level, 0x4000);
    EXPECT_EQ(b->header.depth, -400);
}

// Stands in for a finished frame. SetUp registers the address of view and list, tests then append
// triangles with triangle(), and render_debug_wireframe is expected to find them through that
// registration. Nothing is copied out of the fixture here, so the registration has to be withdrawn
// before the fixture is destroyed.
struct wireframe : ::testing::Test {
    render_canvas canvas{64, 64, _pixel_format_8888};
    view_data view = {};
    render_item_list list = {nullptr, nullptr};
    // Deques, because push_back leaves existing elements where they are. Triangles point at
    // vertices and list items at each other, and a growing vector would move them and leave those
    // pointers dangling.
    std::deque<render_vertex> vertices;
    std::deque<render_triangle_item> triangles;
    void SetUp() override
    {
        // SetUp runs for every test, but the static flag lets this start-up run once per process.
        static bool started = false;
        if (!started) {
            initialize_error_handling("wireframe test");
            started = true;
        }
        view = level_view(&canvas.bitmap);
        set_last_frame_for_test(&view, &list);
    }
    void TearDown() override { set_last_frame_for_test(nullptr, nullptr); }
    // Each corner is {screen x, screen y, source a, source b}. The item goes to the end of the
    // list, so list order is call order.
    void triangle(int16 subkind, std::array<std::array<int, 4>, 3> c, uint32 flags = 0)
    {
        render_triangle_item t = {};
        t.header.kind = _render_item_triangle;
        t.header.subkind = subkind;
        t.header.flags = flags;
        for (int i = 0; i < 3; ++i) {
            render_vertex v = {};
            v.screen_x = int16(c[i][0]);
            v.screen_y = int16(c[i][1]);
            v.source_a = int16(c[i][2]);
            v.source_b = int16(c[i][3]);
            vertices.push_back(v);
            // Must point at the stored copy; v is gone after this pass of the loop.
            t.corners[i].vertex = &vertices.back();
        }
        triangles.push_back(t);
        render_item *item = &triangles.back().header;
        // The old tail is read here before it is replaced at the end. The new item's next is
        // already null from the zeroed triangle.
        item->prev = list.tail;
        if (list.tail)
            list.tail->next = item;
        else
            list.head = item;
        list.tail = item;
    }
};

TEST_F(wireframe, ModesChooseTheTrianglesAndTheirEdges)
{
    // Landscape corners at columns 32 and 33: only the first lies on a submesh border.
    triangle(_subkind_landscape_triangle, {{{10, 10, 32, 5}, {50, 10, 33, 5}, {10, 50, 32, 64}}});
    triangle(_subkind_model_triangle, {{{20, 55, 0, 0}, {60, 55, 1, 0}, {60, 60, 2, 0}}});
    triangle(_subkind_landscape_triangle, {{{2, 2, 0, 0}, {8, 2, 1, 0}, {2, 8, 0, 1}}}, _item_culled);
    triangle(_subkind_landscape_triangle, {{{2, 2, 0, 0}, {8, 2, 1, 0}, {2, 8, 0, 1}}}, _item_reflection);
    struct mode_case {
        uint32 mode;
        bool top_edge, left_edge, model_edge;   // corner 0-1, corner 2-0, the model's
    };
    // Modes 1 and 2 split the landscape edges: the left edge has both corners at column 32, on the
    // border, and shows in mode 2, while the top edge runs from 32 to 33 and shows in mode 1. Mode
    // 4 leaves out the model, mode 5 the landscape, and 6 and 9 draw none of the three.
    const mode_case cases[] = {
        {0, true, true, true},   {1, true, false, false}, {2, false, true, false}, {4, true, true, false},
        {5, false, false, true}, {6, false, false, false}, {9, false, false, false},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(c.mode);
        render_canvas fresh(64, 64, _pixel_format_8888);
        render_debug_wireframe(&fresh.bitmap, 0, c.mode);
        // Any non-zero pixel counts, whatever its colour, so each mode needs a new canvas. The
        // probes lie mid-edge: (30, 10) is on the edge from (10, 10) to (50, 10).
        auto is_red = [&](int x, int y) { return fresh.pixel(x, y) != 0; };
        EXPECT_EQ(is_red(30, 10), c.top_edge);
        EXPECT_EQ(is_red(10, 30), c.left_edge);
        EXPECT_EQ(is_red(40, 55), c.model_edge);
        EXPECT_FALSE(is_red(5, 2)) << "culled and reflected triangles are never drawn";
        EXPECT_TRUE(fresh.guards_intact());
    }
    clear_pending_error();
}

TEST_F(wireframe, NothingBeforeTheFirstFrame)
{
    triangle(_subkind_landscape_triangle, {{{10, 10, 0, 0}, {50, 10, 1, 0}, {10, 50, 0, 1}}});
    // The list still holds a triangle that mode 0 would draw, so the empty canvas comes from the
    // missing frame alone.
    set_last_frame_for_test(nullptr, nullptr);
    render_debug_wireframe(&canvas.bitmap, 0, 0);
    EXPECT_EQ(canvas.count_changed(0), 0);
}

TEST(WorldLines, FarEndsAndOffViewLinesAreNotDrawnNearEndsAreCut)
{
    render_canvas canvas(160, 120, _pixel_format_565);
    view_data view = level_view(&canvas.bitmap);
    view.camera = {0, 0, 0};
    const rgb_color red = {65535, 0, 0, 0};
    struct line_case {
        const char *name;
        world_point3d a, b;
        bool drawn;
    };
    // An end that is too far drops the whole line, while an end behind the camera only shortens
    // it. The fourth line crosses the middle of the view but is dropped because both ends are off
    // it. The last line runs at height 50 so that it passes above the camera, not through it.
    const line_case cases[] = {
        {"ahead", {1000, -100, 0}, {1000, 100, 0}, true},
        {"one end too far", {1000, 0, 0}, {31000, 0, 0}, false},
        {"both behind", {-1000, 0, 0}, {-50, 0, 0}, false},
        {"both ends off the view across it", {1000, -5000, 0}, {1000, 5000, 0}, false},
        {"one end behind the camera", {1000, 0, 50}, {-2000, 0, 50}, true},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.name);
        render_canvas fresh(160, 120, _pixel_format_565);
        // Redirects the shared view to this pass's canvas; the previous one has already been
        // destroyed.
        view.destination = &fresh.bitmap;
        draw_world_line(&view, &c.a, &c.b, &red);
        EXPECT_EQ(fresh.count_changed(0) > 0, c.drawn);
        EXPECT_TRUE(fresh.guards_intact());
    }
}

TEST(WorldLines, ACircleAroundTheViewsCentreAndABoxAreDrawn)
{
    std::vector<render_map_cell> cells(16 * 16);
    render_test_map map = {};
    map.width = map.height = 16;
    // The map only points at cells. Both are locals, so the map is unregistered at the end of the
    // test.
    map.cells = cells.data();
    set_render_test_map(&map);
    render_canvas canvas(160, 120, _pixel_format_8888);
    view_data view = level_view(&canvas.bitmap);
    // From height 3000, a 45 degree downward look meets the ground 3000 ahead, at x = 3000, y =
    // 4096, which is the first circle's centre.
    view.camera = {0, 4096, 3000};
    // Looking down at 45 degrees along +x.
    matrix3x3 m;
    build_orientation_matrix(&m, 0, -8192);
    for (int i = 0; i < 9; ++i)
        view.matrix[i] = m.m[i / 3][i % 3];
    const rgb_color red = {65535, 0, 0, 0};
    const world_point3d centre = {3000, 4096, 0};
    draw_ground_circle(&view, &centre, 1000, &red);
    const int circle = canvas.count_changed(0);
    EXPECT_GT(circle, 50);
    // Past the map's edge the circle runs along it: still drawn, still inside the guards.
    const world_point3d edge = {200, 4096, 0};
    // With radius 1000 around x = 200 the circle would reach x = -800.
    draw_ground_circle(&view, &edge, 1000, &red);
    EXPECT_TRUE(canvas.guards_intact());
    // A second canvas keeps the circles' pixels out of the box's count.
    render_canvas boxed(160, 120, _pixel_format_8888);
    view.destination = &boxed.bitmap;
    const world_point3d least = {2500, 3800, 0}, greatest = {3300, 4400, 400};
    draw_world_box(&view, &least, &greatest, &red);
    EXPECT_GT(boxed.count_changed(0), 50);
    EXPECT_TRUE(boxed.guards_intact());
    set_render_test_map(nullptr);
}

TEST(RenderVariables, TheDefaultRecordAndAMissingDefinition)
{
    static bool started = false;
    if (!started) {
        initialize_error_handling("render variables test");
        started = true;
    }
    // As an int16, 0x8000 is -32768, the lowest value the type holds.
    EXPECT_EQ(default_render_variables.fields[0], int16(0x8000));
    EXPECT_EQ(default_render_variables.fields[7], 971);
    EXPECT_EQ(byte_swap_definition_size(render_variables_byte_swap), 128);
}

} // namespace
} // namespace vask
