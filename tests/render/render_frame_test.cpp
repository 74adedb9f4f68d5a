// The frame skeleton and the scene build: projection outcodes, culling, view
// preparation, depth buckets, hook order, the three rasterizer passes and the frame
// pool's limit, over a small test map.
#include "render/render_maps.h"
#include "render/render_world.h"
#include "render/shading_tables.h"
#include "render/texture_mappers.h"
#include "render_canvas.h"

#include "cseries/world_math.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vask {
namespace {

// Gives every test the same start: the renderer's hooks, pool limit, test map and landscape tables
// are shared state outside the test objects, so whatever one test leaves set would reach the next.
struct render_frame_fixture : ::testing::Test {
    void SetUp() override
    {
        // The sine table outlives a single test, so it is built only when no earlier test has done
        // it.
        if (!sine_table)
            initialize_world_math();
        register_shading_table_builders();
        initialize_render();
        initialize_render_for_new_map();
        clear_render_hooks_for_test();
        // A limit of 0 leaves the pool unrestricted; the tests that expect whole frames depend on
        // it.
        set_render_memory_pool_limit(0);
    }
    void TearDown() override
    {
        clear_render_hooks_for_test();
        set_render_memory_pool_limit(0);
        // The map and the tables belong to objects local to a test body, which are gone by the
        // time this runs. The renderer's pointers to them are dropped before anything can draw
        // again.
        set_render_test_map(nullptr);
        set_landscape_tables(nullptr, 0, nullptr);
        dispose_render_for_map();
    }
};

// The view keeps a pointer to the bitmap, so the canvas must outlive it. A facing of 0 looks along
// +x, 16384 along +y and 32768 along -x; a full turn is 65536. All flags start clear, and a test
// sets the ones it needs.
view_data game_view(bitmap_data *bitmap, int32 x, int32 y, int32 z, angle facing, angle pitch)
{
    view_data v = {};
    v.destination = bitmap;
    v.field_of_view = 50.0f;
    v.vertical_scale_divisor = v.horizontal_scale_divisor = 1.0f;
    v.vertical_centre_offset = -0.14285715f;
    v.camera = {x, y, z};
    v.facing = facing;
    v.pitch = pitch;
    return v;
}

TEST_F(render_frame_fixture, ProjectionOutcodesAtTheEdges)
{
    render_canvas canvas(320, 240, _pixel_format_565);
    view_data v = game_view(&canvas.bitmap, 0, 0, 0, 0, 0);
    reset_render_memory_pool();
    // Has to come before the case table, which works out its positions from the centre and scales
    // that this call stores in the view.
    build_render_view(&v);
    // Points in front of the camera have negative view_z, which is why 0 and 10 can't be
    // projected. The edge cases run the projection backwards, from a spot 8 pixels outside the
    // screen to a view position at depth 100. The division truncates towards the centre, and the 8
    // pixels leave room for that loss.
    struct {
        int16 x, y, z;
        uint16 pins, expect;
    } cases[] = {
        {0, 0, 0, 0, _vertex_unprojectable},
        {0, 0, 10, 0, _vertex_unprojectable},
        {0, 0, -100, 0, 0},
        {int16(-(v.centre_x + 8) * 100 / v.horizontal_scale), 0, -100, 0, _vertex_outside_left},
        {int16((320 - v.centre_x + 8) * 100 / v.horizontal_scale), 0, -100, 0, _vertex_outside_right},
        {0, int16(-(240 - v.centre_y + 8) * 100 / v.vertical_scale), -100, 0, _vertex_outside_bottom},
        {0, int16((v.centre_y + 8) * 100 / v.vertical_scale), -100, 0, _vertex_outside_top},
        {0, 0, -100, _vertex_pinned_top, 0},
    };
    for (const auto &c : cases) {
        render_vertex vertex = {};
        vertex.flags = c.pins;
        vertex.view_x = c.x;
        vertex.view_y = c.y;
        vertex.view_z = c.z;
        project_vertex(&v, &vertex);
        // Only the outcodes and the unprojectable bit are compared, because the pin given as input
        // may stay set in the flags.
        EXPECT_EQ(vertex.flags & (_vertex_outcodes | _vertex_unprojectable), c.expect) << c.x << "," << c.y;
        // Projected means the vertex has been dealt with, not that it has a usable screen
        // position: the flag is expected on the unprojectable vertices too.
        EXPECT_TRUE(vertex.flags & _vertex_projected);
        // A pinned vertex is forced onto its screen edge. View position 0, 0 would otherwise land
        // on the centre row, yet screen_y must be 0 and no outcode may appear.
        if (c.pins == _vertex_pinned_top) {
            EXPECT_EQ(vertex.screen_y, 0);
        }
    }
    // Exactly on the left edge or at x = width counts as outside.
    render_vertex left = {};
    left.view_z = -1;
    // With view_x at 0 the scale drops out of the projection, so the vertex lands on the centre
    // column even at a depth of one unit.
    left.view_x = 0;
    project_vertex(&v, &left);
    EXPECT_EQ(left.screen_x, v.centre_x);
    EXPECT_EQ(v.centre_y, 120 - 33);   // a seventh of the height above the middle, truncated
}

TEST_F(render_frame_fixture, ViewChangedFlagAndHalfSize)
{
    render_canvas canvas(160, 120, _pixel_format_1555);
    view_data v = game_view(&canvas.bitmap, 1000, 1000, 4096, 100, 60620);
    render_view(&v);
    EXPECT_TRUE(v.flags & _view_changed) << "the first frame of a map";
    // Cleared by hand before each frame whose flag is checked for absence, so that a bit left from
    // the previous frame isn't read as a new one.
    v.flags = 0;
    v.field_of_view = 60.0f;
    render_view(&v);
    EXPECT_FALSE(v.flags & _view_changed) << "the field of view alone changes nothing";
    // A single unit of camera movement is enough to count as a change.
    v.camera.z += 1;
    render_view(&v);
    EXPECT_TRUE(v.flags & _view_changed);
    // The flag is put on the destination bitmap, and the view must pick it up from there when it
    // is drawn.
    canvas.bitmap.flags = _bitmap_half_size;
    v.flags = 0;
    render_view(&v);
    EXPECT_TRUE(v.flags & _view_half_size);
    EXPECT_TRUE(canvas.guards_intact());
}

// Builds a triangle straight in screen space. The item and its vertices come from the frame pool,
// so they last only until the next reset, and the list must give no more than three corners.
// Marking the vertices as projected keeps these positions: projected anew from the same view
// position, the corners would all coincide and even the first culling case would have no area.
render_triangle_item *screen_triangle(int16 subkind, uint32 flags, std::initializer_list<std::pair<int, int>> corners)
{
    auto *item = static_cast<render_triangle_item *>(allocate_render_memory(sizeof(render_triangle_item)));
    item->header.kind = _render_item_triangle;
    item->header.subkind = subkind;
    item->header.flags = flags;
    int i = 0;
    for (auto [x, y] : corners) {
        auto *v = static_cast<render_vertex *>(allocate_render_memory(sizeof(render_vertex)));
        v->flags = _vertex_projected;
        v->screen_x = int16(x);
        v->screen_y = int16(y);
        v->view_z = -100;
        item->corners[i++].vertex = v;
    }
    return item;
}

TEST_F(render_frame_fixture, CullingByOutcodeWindingAndCamera)
{
    render_canvas canvas(100, 100, _pixel_format_565);
    view_data v = game_view(&canvas.bitmap, 0, 0, 0, 0, 0);
    reset_render_memory_pool();
    build_render_view(&v);
    // With y growing downwards, (10,10), (50,50), (10,50) runs clockwise: the cross product of its
    // edges is 40 * 40 - 40 * 0 = 1600. Swapping the last two corners gives -1600, and three
    // points on a line give 0; both of those are culled.
    struct {
        std::initializer_list<std::pair<int, int>> corners;
        uint16 extra_flag;
        bool culled;
    } cases[] = {
        {{{10, 10}, {50, 50}, {10, 50}}, 0, false},
        {{{10, 10}, {10, 50}, {50, 50}}, 0, true},     // counter-clockwise
        {{{10, 10}, {20, 20}, {30, 30}}, 0, true},     // zero area
        {{{10, 10}, {50, 50}, {10, 50}}, _vertex_unprojectable, true},
        {{{10, 10}, {50, 50}, {10, 50}}, _vertex_outside_left, true},   // all share an outcode
    };
    for (const auto &c : cases) {
        render_item_list list = {nullptr, nullptr};
        render_triangle_item *t = screen_triangle(_subkind_model_triangle, 0, c.corners);
        // One unprojectable corner is enough to cull, so the flag goes on a single vertex. An
        // outcode culls only when every corner shares it, because a triangle with one corner
        // outside can still cross the screen.
        if (c.extra_flag == _vertex_unprojectable)
            t->corners[1].vertex->flags |= c.extra_flag;
        else
            for (auto &corner : t->corners)
                corner.vertex->flags |= c.extra_flag;
        insert_render_item_in_list(&list, &t->header, false);
        project_drawn_items(&v, &list);
        EXPECT_EQ(bool(t->header.flags & _item_culled), c.culled);
    }
}

TEST_F(render_frame_fixture, DepthBucketsAndSortedOrder)
{
    // Buckets are 256 units deep and counted along negative depth: -21759 / 256 gives 84 and
    // -21760 is exactly 85 * 256. Anything further stays in the last bucket, 85, and zero or
    // positive depths go to bucket 0.
    struct {
        int32 depth;
        int16 bucket;
    } cases[] = {{0, 0}, {100, 0}, {-1, 0}, {-255, 0}, {-256, 1}, {-21759, 84}, {-21760, 85}, {-1000000, 85}};
    for (const auto &c : cases)
        EXPECT_EQ(depth_bucket_index(c.depth), c.bucket) << c.depth;

    reset_render_memory_pool();
    depth_bucket *buckets = allocate_depth_buckets();
    clear_depth_buckets(buckets);
    render_item items[4] = {};
    // All four lie between 256 and 511 units away, so they share bucket 1 and only the sorting
    // inside a bucket is tested.
    const int32 depths[4] = {-300, -400, -300, -350};
    for (int i = 0; i < 4; ++i) {
        items[i].depth = depths[i];
        items[i].subkind = _subkind_model_triangle;
        insert_render_item(buckets, &items[i]);
    }
    // Near to far; of two equal depths the later insertion comes first.
    render_item *expected[4] = {&items[2], &items[0], &items[3], &items[1]};
    render_item *at = buckets[1].sorted.head;
    for (render_item *e : expected) {
        ASSERT_EQ(at, e);
        at = at->next;
    }
    // Landscape triangles skip the sort. At depth -300 this one would belong among the models, but
    // it goes to the bucket's appended list.
    render_item landscape = {};
    landscape.subkind = _subkind_landscape_triangle;
    landscape.depth = -300;
    insert_render_item(buckets, &landscape);
    EXPECT_EQ(buckets[1].appended.head, &landscape);
    render_item_list list = {nullptr, nullptr};
    merge_depth_buckets(&list, buckets);
    // The merged list must end with the landscape item. The rasterizer works from the tail within
    // a pass, so the ground is drawn before the models of the same bucket.
    EXPECT_EQ(list.tail, &landscape);
}

// Hooks are plain functions with no context argument beyond what the renderer passes, so they
// record their order in this shared string. A test has to clear it before each frame it reads.
std::string hook_trace;
void hook_a(view_data *) { hook_trace += "a"; }
void hook_b(view_data *) { hook_trace += "b"; }
void hook_c(view_data *) { hook_trace += "c"; }
void hook_d(view_data *) { hook_trace += "d"; }
void scene_hook_s(view_data *, visible_region *, render_item_list *) { hook_trace += "s"; }

TEST_F(render_frame_fixture, HooksRunByDescendingKeyLaterFirstAndRefuseOverflow)
{
    hook_trace.clear();
    EXPECT_TRUE(add_render_hook(-500, hook_a));
    EXPECT_TRUE(add_render_hook(1, hook_b));
    EXPECT_TRUE(add_render_hook(100, hook_c));
    EXPECT_TRUE(add_render_hook(1, hook_d));
    EXPECT_TRUE(add_scene_hook(0, scene_hook_s));
    render_canvas canvas(64, 48, _pixel_format_8888);
    view_data v = game_view(&canvas.bitmap, 0, 0, 0, 0, 0);
    render_view(&v);
    // The scene hook runs first, then the render hooks by key: 100 (c), 1 (d before b, because d
    // was added later), and -500 (a).
    EXPECT_EQ(hook_trace, "scdba");
    hook_trace.clear();
    v.flags = _view_no_hooks;
    render_view(&v);
    EXPECT_EQ(hook_trace, "") << "flag 0x10 stops both tables";
    // Starts at 4 because the four hooks added above still hold their slots; the frames drawn in
    // between don't use them up. The scene loop starts at 1 for the same reason.
    for (int i = 4; i < maximum_render_hooks; ++i)
        EXPECT_TRUE(add_render_hook(0, hook_a));
    EXPECT_FALSE(add_render_hook(0, hook_a)) << "a ninth render hook";
    for (int i = 1; i < maximum_scene_hooks; ++i)
        EXPECT_TRUE(add_scene_hook(0, scene_hook_s));
    EXPECT_FALSE(add_scene_hook(0, scene_hook_s)) << "a seventeenth scene hook";
}

// Which item's colour ends on a pixel tells the drawing order: each item is a
// landscape triangle over the same pixels reading its own texel column.
uint32 last_writer(std::initializer_list<std::pair<uint32, int16>> items)
{
    // The maps have to exist before their addresses are asked for on the next line.
    allocate_volatile_maps();
    const landscape_sources *s = get_landscape_sources();
    // Each texel holds its column divided by 8, so columns 8 to 15 hold 1 and columns 16 to 23
    // hold 2. An item's u selects one of these bands.
    for (int i = 0; i < volatile_map_size * volatile_map_size; ++i) {
        s->color_map[i] = uint8((i & 511) / 8);
        s->shadow_map[i] = 255;
    }
    static uint16 shading[64 * 256];
    // Every shade row returns the colour index itself, so lighting can't change the answer and the
    // final pixel reads as the item's number.
    for (int i = 0; i < 64 * 256; ++i)
        shading[i] = uint16(i & 255);
    set_landscape_tables(shading, 64, nullptr);
    select_texture_mappers_for_format(_pixel_format_565);
    render_canvas canvas(8, 8, _pixel_format_565);
    // No view is built, since the triangles arrive already projected and only the destination is
    // needed here.
    view_data v = {};
    v.destination = &canvas.bitmap;
    reset_render_memory_pool();
    render_item_list list = {nullptr, nullptr};
    // Counts from 1 because 0 is the canvas's fill: a result of 0 would mean that nothing was
    // drawn.
    int32 tag = 1;
    for (auto [flags, subkind] : items) {
        render_triangle_item *t = screen_triangle(subkind, flags, {{0, 0}, {8, 8}, {0, 8}});
        // The same u on all three corners leaves nothing to interpolate, so every pixel of the
        // triangle carries the item's own number.
        for (auto &c : t->corners)
            c.u = tag, c.v = 0;
        ++tag;
        insert_render_item_in_list(&list, &t->header, false);
    }
    rasterize_drawn_items(&v, &list);
    // Takes the tables out of the renderer's reach again, so a later draw must set its own.
    set_landscape_tables(nullptr, 0, nullptr);
    // Pixel (1, 6) lies inside the triangle (0,0), (8,8), (0,8), which every item covers.
    return canvas.pixel(1, 6);
}

TEST_F(render_frame_fixture, ThreePassesTailFirstSkippingCulledAndUnknownSubkinds)
{
    constexpr int16 land = _subkind_landscape_triangle;
    // In the culled and unknown-subkind cases the item to be skipped sits at the head, where it
    // would be drawn last and win. A winner of 2 therefore proves that it wasn't drawn.
    struct {
        std::initializer_list<std::pair<uint32, int16>> items;   // head first
        uint32 winner;   // 1-based position in the list
    } cases[] = {
        {{{_item_first_pass, land}, {_item_reflection, land}}, 2},   // pass 2 after pass 1
        {{{_item_reflection, land}, {0, land}}, 2},                  // the third pass last
        {{{0, land}, {0, land}}, 1},                                 // tail first, head on top
        {{{_item_culled, land}, {0, land}}, 2},                      // culled never drawn
        {{{0, 3}, {0, land}}, 2},                                    // subkind 3 skipped
        {{{0, 4}, {0, land}}, 2},
        {{{_item_first_pass | _item_reflection, land}, {_item_first_pass, land}}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(last_writer(c.items), c.winner);
    EXPECT_NE(get_active_texture_mapper(_mapper_model_triangle), nullptr);
}

// A flat test map: 64 x 64 cells of gently rolling ground, no media.
struct small_map {
    std::vector<render_map_cell> cells;
    std::vector<uint16> lod;
    render_test_map map = {};
    // The map points into this object's own vectors, which are sized before their addresses are
    // taken. A copy would still point at the original's storage, so pass it by reference. The
    // heights follow a fixed formula, from 0 to 240 in steps of 40, which keeps golden frames
    // repeatable.
    small_map(int16 size, uint16 lod_code)
    {
        cells.resize(size_t(size) * size);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                cells[size_t(r) * size + c] = {int16(((r * 37 + c * 91) % 7) * 40), 0, 0, -1};
        // One code covers a block of two by two cells, so a 64-cell map has 32 * 32 = 1024 codes.
        lod.assign(size_t(size / 2) * (size / 2), lod_code);
        map.width = map.height = size;
        map.cells = cells.data();
        map.lod_codes = lod.data();
        // The lambda captures nothing and keeps its textures in statics, filled on the first call
        // and shared by every map and submesh. Colours run from 1 to 6 and shadows from 128 to
        // 224.
        map.submesh_texture = [](int32 sx, int32 sy, bool shadow) -> const uint8 * {
            static uint8 colors[256 * 256], shadows[256 * 256];
            static bool made = false;
            if (!made) {
                for (int i = 0; i < 256 * 256; ++i) {
                    colors[i] = uint8(1 + ((i >> 3) + (i >> 11)) % 6);
                    shadows[i] = uint8(128 + (i % 97));
                }
                made = true;
            }
            (void)sx;
            (void)sy;
            return shadow ? shadows : colors;
        };
    }
};

struct landscape_tables {
    std::vector<uint8> shading, mixing;
    // Hands the renderer raw pointers to its own vectors, so the object must stay alive for every
    // frame drawn with it. Building another one replaces the tables in use.
    explicit landscape_tables(int16 format)
    {
        const int bytes = format == _pixel_format_8888 ? 4 : 2;
        const int shades = bytes == 4 ? 256 : 64;
        shading.assign(size_t(shades) * 256 * bytes, 0);
        for (int s = 0; s < shades; ++s)
            for (int c = 0; c < 256; ++c) {
                // Stretches the shade range over 0 to 31, multiplying first so that the division
                // keeps its precision: of 64 shades, 32 gives 992 / 63 = 15 and 63 gives 31.
                const uint32 level = uint32(s * 31 / (shades - 1));
                // Blue is the level itself, whatever the colour index, so any shade with a level
                // above 0 gives a nonzero pixel. The frame tests count ground as the pixels that
                // differ from 0.
                const uint32 r = (level * ((c * 5) % 32)) / 31, g = (level * ((c * 11 + 7) % 32)) / 31, b = level;
                const uint32 p = bytes == 4 ? ((r << 19) | (g << 11) | (b << 3))
                                 : format == _pixel_format_565 ? ((r << 11) | (g << 6) | b)
                                                               : ((r << 10) | (g << 5) | b);
                std::memcpy(shading.data() + (size_t(s) * 256 + c) * bytes, &p, size_t(bytes));
            }
        mixing.assign(65536, 0);
        // Indexed as n * 256 + o and filled with the average rounded down, so 5 and 8 mix to 6.
        for (int n = 0; n < 256; ++n)
            for (int o = 0; o < 256; ++o)
                mixing[size_t(n * 256 + o)] = uint8((n + o) / 2);
        set_landscape_tables(shading.data(), shades, mixing.data());
    }
};

TEST_F(render_frame_fixture, LandscapeFrameFillsTheViewAndKeepsGuards)
{
    small_map m(64, 0);
    set_render_test_map(&m.map);
    for (int16 format : {_pixel_format_1555, _pixel_format_565, _pixel_format_8888}) {
        // The mappers and the tables both have to match the canvas's pixel size before the frame
        // is drawn, hence their place inside the loop.
        select_texture_mappers_for_format(format);
        landscape_tables tables(format);
        render_canvas canvas(320, 240, format);
        // A cell is 512 units wide, so the camera stands at cell (32, 20) and looks along +y
        // across the longer part of the field.
        view_data v = game_view(&canvas.bitmap, 32 * 512, 20 * 512, 4096, 16384, 60620);
        render_view(&v);
        EXPECT_TRUE(canvas.guards_intact());
        EXPECT_GT(canvas.count_changed(0), 320 * 240 / 2) << "format " << format;
        render_statistics s = {};
        get_render_statistics(&s);
        EXPECT_GT(s.counts[0][1], 100) << "mesh triangles drawn";
        EXPECT_EQ(s.counts[0][3], 0);
    }
}

// With the camera by the field's edge, what lies past the ground shows nothing of what
// the destination held before: neither an earlier frame's ground nor a dialog drawn
// over it and closed since. The frame drawn over them is the frame drawn on a clear
// destination, pixel for pixel.
TEST_F(render_frame_fixture, PastTheFieldsEdgeAFrameKeepsNothingOfTheOldPicture)
{
    small_map m(64, 0);
    set_render_test_map(&m.map);
    struct {
        // Each camera stands 10 cells from a side of the 64-cell field and faces that side: +x,
        // then -x, then +y.
        int32 x, y;
        angle facing;
    } edges[] = {{54 * 512, 32 * 512, 0}, {10 * 512, 32 * 512, 32768}, {32 * 512, 54 * 512, 16384}};
    for (int16 format : {_pixel_format_1555, _pixel_format_565, _pixel_format_8888}) {
        select_texture_mappers_for_format(format);
        landscape_tables tables(format);
        for (const auto &edge : edges) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", facing " << edge.facing);
            // Two canvases receive the same final frame, one over an old picture and one over
            // zeros, so any difference must come from what was there before.
            render_canvas used(320, 240, format), clear(320, 240, format);
            view_data middle = game_view(&used.bitmap, 32 * 512, 20 * 512, 4096, 16384, 60620);
            render_view(&middle);
            ASSERT_GT(used.count_changed(0), 320 * 240 / 2) << "the first frame draws ground everywhere";
            // A dialog's rectangle painted over the view, then closed.
            for (int y = 10; y < 120; ++y)
                std::memset(used.rows[size_t(y)] + 40 * used.pixel_bytes, 0x5A, size_t(240 * used.pixel_bytes));
            view_data by_edge = game_view(&used.bitmap, edge.x, edge.y, 4096, edge.facing, 60620);
            render_view(&by_edge);
            view_data fresh = game_view(&clear.bitmap, edge.x, edge.y, 4096, edge.facing, 60620);
            render_view(&fresh);
            // Ground pixels are never 0 here, so the zeros left on the clear canvas are the area
            // past the field.
            const int past_ground = 320 * 240 - clear.count_changed(0);
            // This check and the next make sure that the picture holds both kinds of area. Without
            // enough empty area the comparison below could pass without testing anything.
            EXPECT_GT(past_ground, 320 * 240 / 4) << "the camera sees past the field's edge";
            EXPECT_GT(320 * 240 - past_ground, 320 * 240 / 10) << "and the ground before it";
            int kept = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    kept += used.pixel(x, y) != clear.pixel(x, y);
            // Reports one total instead of stopping at the first bad pixel, so a failure shows how
            // much of the old picture survived.
            EXPECT_EQ(kept, 0) << "pixels past the ground that keep the old picture";
            EXPECT_TRUE(used.guards_intact());
        }
    }
}

TEST_F(render_frame_fixture, LevelOfDetailCodesMakeTwoToEightTriangles)
{
    struct {
        uint16 code;
        int triangles_per_block;
    } cases[] = {{0x0000, 2}, {0x00FF, 8}, {0x000F, 0}, {0x0001 | 0x10 | 0x20, 5}, {0x0001, 3}};
    for (const auto &c : cases) {
        small_map m(64, c.code);
        set_render_test_map(&m.map);
        render_canvas canvas(160, 120, _pixel_format_565);
        view_data v = game_view(&canvas.bitmap, 32 * 512, 20 * 512, 4096, 16384, 60620);
        reset_render_memory_pool();
        build_render_view(&v);
        render_item_list list = {nullptr, nullptr};
        build_view_scene(&v, &list);
        int triangles = 0;
        // Counted before the second scene is built, because resetting the pool there gives up the
        // memory these items live in.
        for (render_item *i = list.head; i; i = i->next)
            triangles += i->subkind == _subkind_landscape_triangle;
        int blocks = 0;
        const visible_region *region = nullptr;
        (void)region;
        // Count the blocks through the two-triangle case's count.
        small_map flat(64, 0);
        // Same view and field with code 0 throughout, so the same blocks are visible and each
        // contributes exactly two triangles.
        set_render_test_map(&flat.map);
        reset_render_memory_pool();
        build_render_view(&v);
        render_item_list flat_list = {nullptr, nullptr};
        build_view_scene(&v, &flat_list);
        for (render_item *i = flat_list.head; i; i = i->next)
            blocks += i->subkind == _subkind_landscape_triangle;
        blocks /= 2;
        // Without some visible blocks the next check would compare 0 with 0 and pass for every
        // code.
        ASSERT_GT(blocks, 10);
        EXPECT_EQ(triangles, blocks * c.triangles_per_block) << "code " << c.code;
    }
}

TEST_F(render_frame_fixture, TinyPoolDrawsWhatFitsAndNothingPast)
{
    small_map m(64, 0);
    set_render_test_map(&m.map);
    select_texture_mappers_for_format(_pixel_format_565);
    landscape_tables tables(_pixel_format_565);
    render_canvas full(160, 120, _pixel_format_565), tiny(160, 120, _pixel_format_565);
    view_data v = game_view(&full.bitmap, 32 * 512, 20 * 512, 4096, 16384, 60620);
    render_view(&v);
    // Read right after the unrestricted frame, this is what a complete frame takes; half of it is
    // certain to run out part way.
    const uint32 needed = render_memory_pool_used();
    for (uint32 limit : {uint32(64), uint32(4096), needed / 2}) {
        set_render_memory_pool_limit(limit);
        render_canvas c(160, 120, _pixel_format_565);
        view_data w = game_view(&c.bitmap, 32 * 512, 20 * 512, 4096, 16384, 60620);
        render_view(&w);
        EXPECT_LE(render_memory_pool_used(), limit);
        EXPECT_TRUE(c.guards_intact());
        // A short pool may only leave triangles out, so the frame can't cover more than the full
        // one did.
        EXPECT_LE(c.count_changed(0), full.count_changed(0));
    }
    // The high-water mark must still reach the full frame's use, although the limited frames after
    // it used less.
    EXPECT_GE(render_memory_pool_high_water(), needed);
}

} // namespace
} // namespace vask

namespace vask {
namespace {

// Frames of the generated terrain from three cameras, in every pixel format, against
// goldens; a mismatch leaves the picture as a PPM beside the test.
TEST_F(render_frame_fixture, TerrainFramesMatchTheirGoldens)
{
    // Every third block gets the eight-triangle code and the rest stay at two, so each frame
    // contains seams between the two levels of detail.
    small_map m(64, 0);
    for (size_t i = 0; i < m.lod.size(); i += 3)
        m.lod[i] = 0x00FF;
    set_render_test_map(&m.map);
    struct {
        int32 x, y;
        angle facing;
        bool at_rest;
    } cameras[] = {{32 * 512, 20 * 512, 16384, false}, {10 * 512, 50 * 512, 60000, true}, {60 * 512, 60 * 512, 40000, false}};
    // Rows are formats and columns are cameras, in the order of the formats and cameras arrays.
    const uint32 goldens[3][3] = {{0x7B10B49B, 0x36862716, 0xC79FB4DF},
                                  {0x1BBCF19E, 0x07E880DA, 0x595FD6E1},
                                  {0xC0838A2B, 0xDCE154C4, 0xF14FCE29}};
    const int16 formats[3] = {_pixel_format_1555, _pixel_format_565, _pixel_format_8888};
    for (int f = 0; f < 3; ++f) {
        landscape_tables tables(formats[f]);
        for (int c = 0; c < 3; ++c) {
            // A new map takes the screen's mappers; the canvas's format replaces them.
            initialize_render_for_new_map();
            select_texture_mappers_for_format(formats[f]);
            // Texels past the copied cells (read by the dithering and the outer
            // blocks) hold what earlier frames left: start from clear maps.
            const landscape_sources *maps = get_landscape_sources();
            // Each map has a margin before its first texel and after its last. The clearing
            // therefore starts one margin ahead of the pointer and runs for the map plus both
            // margins.
            const size_t whole = size_t(volatile_map_size) * volatile_map_size + 2 * volatile_map_margin;
            std::memset(maps->color_map - volatile_map_margin, 0, whole);
            std::memset(maps->shadow_map - volatile_map_margin, 0, whole);
            render_canvas canvas(320, 240, formats[f]);
            view_data v = game_view(&canvas.bitmap, cameras[c].x, cameras[c].y, 4096, cameras[c].facing, 60620);
            // Only the second camera sets this, so one golden in each format covers the dithered
            // drawing and the other two cover the plain one.
            if (cameras[c].at_rest)
                v.flags |= _view_dithered_landscape;
            render_view(&v);
            EXPECT_TRUE(canvas.guards_intact());
            // Format and camera are both in the name, so several mismatches in one run leave
            // separate pictures instead of overwriting each other.
            const std::string name = "terrain_format" + std::to_string(formats[f]) + "_camera" + std::to_string(c);
            EXPECT_TRUE(canvas.matches_golden(goldens[f][c], name));
        }
    }
}

} // namespace
} // namespace vask
