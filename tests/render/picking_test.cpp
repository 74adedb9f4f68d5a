// Picking over hand-built frames: a view of 320 x 200 and lists of landscape and
// model triangles and object rectangles, with objects placed in a 16 x 16 world.
#include "render/picking.h"

#include "cseries/world_math.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "tag_files/definitions.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>

namespace vask {
namespace {

// Checks which items of a drawn frame a point or rectangle picks, using a hand-made view and item
// list in place of a rendered frame. The helpers store vertices, triangles and object rectangles
// and link the items into the list, which SetUp has already registered as the last frame. A test
// then initialises a pick_request and calls find_next_pick_hit, which returns the kind of the hit
// or 0. The request keeps its place in the list, so further calls with it continue the walk, while
// a fresh request starts over.
struct picking : ::testing::Test {
    view_data view = {};
    render_item_list list = {nullptr, nullptr};
    // Triangles point to vertices and list items point to each other, so stored elements must not
    // move. A deque keeps element addresses stable on push_back, whereas a vector could reallocate
    // and leave them dangling.
    std::deque<render_vertex> vertices;
    std::deque<render_triangle_item> triangles;
    std::deque<render_rectangle_item> rectangles;
    int16 definition = NONE;

    void SetUp() override
    {
        if (!sine_table)
            initialize_world_math();
        // The map size hooks are in place before the objects are initialised, and TearDown
        // disposes of the objects before resetting them, so the object code works with a 16 x 16
        // map throughout.
        simulation_world_hooks &w = get_simulation_world_hooks();
        w.map_width = [] { return int16(16); };
        w.map_height = [] { return int16(16); };
        initialize_objects_for_new_map();
        object_definition d = {};
        d.vitality = 10;
        d.scale = 256;
        definition = add_definition(get_object_definitions(), four_cc("pick"), &d);
        view.width = 320;
        view.height = 200;
        view.centre_x = 160;
        view.centre_y = 100;
        view.horizontal_scale = 160;
        view.vertical_scale = 160;
        // Facing along +x, level: view x = -world y, view y = world z, view z = -world x
        // (the camera at the origin looks toward view z < 0).
        const int16 m[9] = {0, 0, -16384, -16384, 0, 0, 0, 16384, 0};
        // 16384 stands for 1, and entries 0, 3 and 6 together make view x. World (2048, 0, -1024)
        // therefore becomes view (0, -1024, -2048).
        for (int i = 0; i < 9; ++i)
            view.matrix[i] = m[i];
        // Only addresses are handed over here, so items that a test appends later are part of the
        // frame without another call.
        set_last_frame_for_test(&view, &list);
    }

    void TearDown() override
    {
        // The view and list are members of this fixture, so the picking code must drop them before
        // the fixture goes away.
        set_last_frame_for_test(nullptr, nullptr);
        dispose_objects_for_map();
        reset_simulation_hooks();
    }

    // Adds at the tail, so the order of calls is the order in which the walk meets the items. In
    // an empty list the item becomes both head and tail.
    void append(render_item *item)
    {
        item->prev = list.tail;
        item->next = nullptr;
        if (list.tail)
            list.tail->next = item;
        else
            list.head = item;
        list.tail = item;
    }

    render_vertex *vertex(int x, int y, int a, int b)
    {
        render_vertex v = {};
        v.screen_x = int16(x);
        v.screen_y = int16(y);
        v.source_a = int16(a);
        v.source_b = int16(b);
        vertices.push_back(v);
        return &vertices.back();
    }

    // A landscape triangle over cells (a, b): its corners at columns a..a+1.
    render_triangle_item *triangle(int16 subkind, std::array<std::array<int, 4>, 3> c, uint32 flags = 0)
    {
        render_triangle_item t = {};
        t.header.kind = _render_item_triangle;
        t.header.subkind = subkind;
        t.header.flags = flags;
        // Each corner is given as screen x, screen y and the two source values, which are cell
        // coordinates for landscape triangles.
        for (int i = 0; i < 3; ++i)
            t.corners[i].vertex = vertex(c[i][0], c[i][1], c[i][2], c[i][3]);
        triangles.push_back(t);
        // Links the stored copy and not the local t, whose address is invalid after the return.
        append(&triangles.back().header);
        return &triangles.back();
    }

    render_rectangle_item *object_rectangle(int16 object, int left, int top, int right, int bottom,
                                            int16 subkind = _subkind_bitmap_rectangle)
    {
        render_rectangle_item r = {};
        r.header.kind = _render_item_rectangle;
        r.header.subkind = subkind;
        // The object index travels in the upper 16 bits of the flags. Going through uint16 first
        // keeps a negative index from spreading its sign beyond 16 bits.
        r.header.flags = uint32(uint16(object)) << 16;
        r.left = int16(left), r.top = int16(top), r.right = int16(right), r.bottom = int16(bottom);
        rectangles.push_back(r);
        append(&rectangles.back().header);
        return &rectangles.back();
    }

    int16 object(uint32 flags = 0, world_point3d at = {2048, 0, 0})
    {
        object_placement p = {};
        p.definition = definition;
        p.kind = 1;
        p.scale = 256;
        p.position = {1024, 1024, 0};
        const int16 o = new_object(&p);
        object_data *data = get_object_data(o);
        data->flags |= flags;
        // The object is created at a fixed place inside the map and then moved by writing its
        // position directly, so a test can put it anywhere in front of the camera. Radius, bottom
        // and top are fixed too, because the cylinder test derives its box from them.
        data->position = at;
        data->radius = 64;
        data->bottom = 0;
        data->top = 128;
        return o;
    }

    pick_request point(int x, int y, uint32 flags)
    {
        pick_request r = {};
        initialize_point_pick(&r, int16(x), int16(y), flags);
        return r;
    }
};

TEST_F(picking, PointsAreValidUpToTheViewEdgeAndNotBeyond)
{
    // The two triangles together cover 330 x 210 pixels, more than the view, so a miss past 320 or
    // 200 comes from the view check and not from a lack of ground.
    triangle(_subkind_landscape_triangle, {{{0, 0, 0, 0}, {330, 0, 1, 0}, {0, 210, 0, 1}}});
    triangle(_subkind_landscape_triangle, {{{330, 0, 1, 0}, {330, 210, 1, 1}, {0, 210, 0, 1}}});
    pick_request r = point(320, 200, _pick_landscape);
    EXPECT_EQ(find_next_pick_hit(&r), uint32(_pick_landscape));
    // Initialisation holds the point to the view; a request set up by hand is checked.
    pick_request beyond = point(0, 0, _pick_landscape);
    beyond.point_x = 321;
    EXPECT_EQ(find_next_pick_hit(&beyond), 0u);
    beyond.point_x = 5;
    beyond.point_y = 201;
    EXPECT_EQ(find_next_pick_hit(&beyond), 0u);
    pick_request held = point(400, -3, _pick_landscape);
    EXPECT_EQ(held.point_x, 320);
    EXPECT_EQ(held.point_y, 0);
}

TEST_F(picking, TheGroundPointFollowsTheTriangle)
{
    // Cell (3, 4) to (5, 4) and (3, 6) drawn at 0..100 across and 0..100 down.
    triangle(_subkind_landscape_triangle, {{{0, 0, 3, 4}, {100, 0, 5, 4}, {0, 100, 3, 6}}});
    pick_request r = point(50, 25, _pick_landscape);
    ASSERT_EQ(find_next_pick_hit(&r), uint32(_pick_landscape));
    // Pixel (50, 25) is half of the way across and a quarter of the way down. That gives column 3
    // + 0.5 x 2 = 4 and row 4 + 0.25 x 2 = 4.5, or 2048 and 2304 units.
    EXPECT_EQ(r.landscape_point.x, 3 * 512 + 512);
    EXPECT_EQ(r.landscape_point.y, 4 * 512 + 256);
    EXPECT_EQ(find_next_pick_hit(&r), 0u) << "each item is reported once";
    // (90, 90) is inside the triangle's bounding box but beyond its slanted side, where x + y =
    // 100.
    pick_request outside = point(90, 90, _pick_landscape);
    EXPECT_EQ(find_next_pick_hit(&outside), 0u);
}

TEST_F(picking, ATriangleGivesThreeVertexHitsBeforeTheWalkMovesOn)
{
    triangle(_subkind_landscape_triangle, {{{10, 10, 1, 1}, {10, 20, 1, 2}, {20, 10, 2, 1}}});
    triangle(_subkind_landscape_triangle, {{{20, 10, 2, 1}, {10, 20, 1, 2}, {20, 20, 2, 2}}});
    pick_request r = {};
    initialize_rectangle_pick(&r, 0, 0, 30, 30, _pick_landscape_vertex);
    std::vector<std::pair<int, int>> hits;
    while (find_next_pick_hit(&r) == _pick_landscape_vertex)
        hits.emplace_back(r.vertex_a, r.vertex_b);
    // Corners shared by both triangles appear twice, since hits are reported per triangle and not
    // merged by cell.
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {2, 1}, {2, 1}, {1, 2}, {2, 2}};
    EXPECT_EQ(hits, expected);
    // A point pick hits a corner within 5 pixels.
    pick_request near = point(15, 25, _pick_landscape_vertex);
    // The corner at (10, 20) is 5 pixels away on each axis, about 7 in a straight line, so the
    // limit applies to each axis separately.
    ASSERT_EQ(find_next_pick_hit(&near), uint32(_pick_landscape_vertex));
    EXPECT_EQ(near.vertex_a, 1);
    EXPECT_EQ(near.vertex_b, 2);
}

TEST_F(picking, RectanglesAreCutToTheViewAndThoseOutsideFindNothing)
{
    const int16 o = object();
    object_rectangle(o, 300, 150, 340, 190);
    pick_request r = {};
    initialize_rectangle_pick(&r, -20, -20, 500, 500, _pick_object);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(find_next_pick_hit(&r), uint32(_pick_object));
    EXPECT_EQ(r.object, o);
    pick_request above = {};
    // The arguments are top, left, bottom, right, unlike object_rectangle above, which takes left,
    // top, right, bottom. This one spans rows -50 to -10, wholly above the view.
    initialize_rectangle_pick(&above, -50, 10, -10, 100, _pick_object);
    EXPECT_EQ(find_next_pick_hit(&above), 0u);
    pick_request left = {};
    initialize_rectangle_pick(&left, 10, -60, 100, -5, _pick_object);
    EXPECT_EQ(find_next_pick_hit(&left), 0u);
}

TEST_F(picking, ANearMissCountsOnlyWhenNoBoxHoldsThePoint)
{
    const int16 missed = object(), held = object(), far = object();
    object_rectangle(missed, 100, 100, 120, 140);   // the point lies 3 pixels right of it
    object_rectangle(far, 50, 50, 60, 60);
    object_rectangle(held, 110, 90, 130, 150, _subkind_flat_rectangle);   // bars are never objects
    // The flat rectangle holds the point but is passed over, so the box ending at x = 120 wins as
    // a near miss. The far box is well outside the tolerance.
    pick_request r = point(123, 120, _pick_object | _pick_with_tolerance);
    ASSERT_EQ(find_next_pick_hit(&r), uint32(_pick_object));
    EXPECT_EQ(r.object, missed);
    EXPECT_EQ(r.near_miss, 1u);
    // A box that holds the point, later in the list, wins.
    object_rectangle(held, 115, 110, 130, 130);
    // A near miss is only kept in reserve while the walk goes on, so the exact hit at the end of
    // the list replaces it.
    pick_request again = point(123, 120, _pick_object | _pick_with_tolerance);
    ASSERT_EQ(find_next_pick_hit(&again), uint32(_pick_object));
    EXPECT_EQ(again.object, held);
    EXPECT_EQ(again.near_miss, 0u);
    // No tolerance, no near miss.
    pick_request exact = point(123, 100, _pick_object);
    // Row 100 is also above the box just added, which covers rows 110 to 130, so only the flat
    // rectangle holds this point.
    EXPECT_EQ(find_next_pick_hit(&exact), 0u);
}

TEST_F(picking, AVertexHitAfterANearMissIsReportedNextTime)
{
    const int16 o = object();
    object_rectangle(o, 100, 100, 120, 140);
    triangle(_subkind_landscape_triangle, {{{122, 118, 7, 8}, {122, 160, 7, 9}, {160, 118, 8, 8}}});
    // The near miss can be settled only once the rest of the list has been searched, and that
    // search meets the corner at (122, 118). The request has to hold on to that vertex for the
    // following call.
    pick_request r = point(123, 120, _pick_object | _pick_with_tolerance | _pick_landscape_vertex);
    ASSERT_EQ(find_next_pick_hit(&r), uint32(_pick_object));
    EXPECT_EQ(r.near_miss, 1u);
    ASSERT_EQ(find_next_pick_hit(&r), uint32(_pick_landscape_vertex));
    EXPECT_EQ(r.vertex_a, 7);
    EXPECT_EQ(r.vertex_b, 8);
}

TEST_F(picking, ASolidUnitIsHitThroughItsCylinderBox)
{
    // 2048 units ahead and 1024 below the camera: the cylinder's box runs 155..165
    // across and 170..180 down; the picture's rectangle is much wider.
    const int16 o = object(0x400, {2048, 0, -1024});
    // At depth 2048 the radius of 64 spans 64 x 160 / 2048 = 5 pixels on either side of 160. The
    // bottom falls at 100 + 1024 x 160 / 2048 = 180, and the top, 128 units higher, at 170.
    object_rectangle(o, 100, 100, 220, 200);
    // (110, 120) lies inside the picture's rectangle but outside the cylinder's box, so for a
    // solid unit the picture alone is not enough.
    pick_request margin = point(110, 120, _pick_object);
    EXPECT_EQ(find_next_pick_hit(&margin), 0u);
    pick_request body = point(160, 175, _pick_object);
    ASSERT_EQ(find_next_pick_hit(&body), uint32(_pick_object));
    EXPECT_EQ(body.object, o);
    // Solid-only picks pass over other objects.
    const int16 loose = object();
    object_rectangle(loose, 0, 0, 50, 50);
    // This point is inside the loose object's rectangle, which was created without the 0x400 flag,
    // so only the solid-only option can rule it out.
    pick_request solid_only = point(10, 10, _pick_object | _pick_solid_objects_only);
    EXPECT_EQ(find_next_pick_hit(&solid_only), 0u);
}

TEST_F(picking, CulledAndReflectedItemsAndMissingViewsFindNothing)
{
    triangle(_subkind_landscape_triangle, {{{0, 0, 0, 0}, {100, 0, 1, 0}, {0, 100, 0, 1}}}, _item_culled);
    triangle(_subkind_landscape_triangle, {{{0, 0, 0, 0}, {100, 0, 1, 0}, {0, 100, 0, 1}}}, _item_reflection);
    pick_request r = point(10, 10, _pick_landscape | _pick_landscape_vertex);
    EXPECT_EQ(find_next_pick_hit(&r), 0u);
    triangle(_subkind_landscape_triangle, {{{0, 0, 0, 0}, {100, 0, 1, 0}, {0, 100, 0, 1}}});
    // The plain triangle just added would be hit at (10, 10), so the empty result below is due to
    // the missing frame alone.
    set_last_frame_for_test(nullptr, nullptr);
    pick_request none = point(10, 10, _pick_landscape);
    EXPECT_EQ(find_next_pick_hit(&none), 0u);
    EXPECT_EQ(none.cursor, nullptr);
}

TEST_F(picking, AModelTriangleGivesItsModelTriangleAndPoint)
{
    render_triangle_item *t = triangle(_subkind_model_triangle, {{{0, 0, 0, 0}, {200, 0, 2, 0}, {0, 200, 1, 0}}},
                                       (5u << 16) | (9u << 23));
    // Every corner 1024 units ahead in view space: the world point lies 1024 along +x.
    for (auto &c : t->corners)
        c.vertex->view_z = -1024;
    // The model index starts at bit 16 and the triangle index at bit 23, which leaves seven bits
    // for the model. View z is minus world x, so a depth of -1024 gives x = 1024 wherever the
    // point falls in the triangle; the tolerance of 2 allows for rounding.
    pick_request r = point(20, 20, _pick_model);
    ASSERT_EQ(find_next_pick_hit(&r), uint32(_pick_model));
    EXPECT_EQ(r.model, 5);
    EXPECT_EQ(r.triangle, 9);
    EXPECT_NEAR(r.model_point.x, 1024, 2);
}

} // namespace
} // namespace vask
