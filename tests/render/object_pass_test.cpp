// The object pass on one-object fixtures: a loaded collection of one two-view
// sequence (100 units tall, 100 wide) with a shadow entry, objects in an 8 x 8 world,
// and a camera at height 100 looking east along row 4.
#include "../world/world_fixture.h"

#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_scene.h"
#include "render/render_world.h"
#include "shell/world_clock.h"
#include "render_canvas.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"

#include <vector>

namespace world_test {
namespace {

// Draws single objects, or the queued screen items, into depth buckets and checks the items that
// come out. A test calls prepare_view() for a fresh pool, view and region, then place() to make an
// object, then draw() or render_objects() to fill the view. items() and shadows() read the results
// back from that same view. They return pointers to render data, so every test reads them before
// the next prepare_view() resets the pool. The map and its cells are fixture members that tests
// change in place between draws.
class object_pass : public WorldTest {
protected:
    render_canvas canvas{320, 240, _pixel_format_565};
    view_data view = {};
    visible_region region = {};
    render_map_cell cells[8 * 8] = {};
    render_test_map map = {};
    int16 collection = NONE;
    int16 definition = NONE;

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_render();
        initialize_render_for_new_map();
        for (render_map_cell &c : cells)
            c.model = NONE;
        map.width = map.height = 8;
        // The renderer works from this array through a pointer, so a test can set a cell's water
        // height after SetUp and the next draw uses it.
        map.cells = cells;
        set_render_test_map(&map);
        simulation_world_hooks &w = get_simulation_world_hooks();
        // The object system must see the same 8 x 8 size as the render map, and the hooks are set
        // before it is initialized for the map.
        w.map_width = [] { return int16(8); };
        w.map_height = [] { return int16(8); };
        initialize_objects_for_new_map();
        object_definition d = {};
        // These flags permit the outline and the bar; only the test that places an object with
        // _object_overlays2 looks for them. Tests that count pictures filter by subkind.
        d.flags = _object_definition_outline | _object_definition_vitality_bar;
        d.vitality = 100;
        d.scale = 256;
        definition = add_definition(get_object_definitions(), four_cc("opas"), &d);

        built_collection c;
        for (int i = 0; i < 256; ++i)
            c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 250), uint16(i * 240), 0});
        // Texels run from 1 to 9, so none has index 0. Each bitmap belongs to one view, which lets
        // a test tell the chosen view by bitmap_index alone.
        for (int b = 0; b < 2; ++b)
            c.bitmaps.push_back(pattern_bitmap("view", 8, 8, [b](int x, int) { return 1 + x + b; },
                                               _bitmap_run_length_encoded));
        for (int16 b = 0; b < 2; ++b) {
            built_frame f;
            f.bitmap_index = b;
            // The middle of the bottom edge of the 8 x 8 bitmap: the picture stands on the
            // object's position and spreads evenly to both sides.
            f.key_point = {4, 8};
            c.frames.push_back(f);
        }
        // 12.5 world units a texel: the frames stand 100 tall and 100 wide.
        built_sequence s;
        s.scale = 81920;
        s.name = "stand";
        s.view_count = 2;
        s.frames = {0, 1};
        c.sequences.push_back(s);
        c.auxiliary_count = 1;   // shadow entry 0: bitmap 0, no offset
        const uint32 id = add_tag(collection_group_tag, "opas", collection_tag_bytes(c), 4);
        collection = load_collection(get_tag_subgroup(id));
        ASSERT_NE(collection, NONE);
        // The colour's number is returned as its red component, so a test can tell from an item
        // which interface colour was asked for.
        get_object_pass_hooks().get_interface_color = [](int16 n, rgb_color *color) { *color = {uint16(n), 0, 0, 0}; };
    }

    void TearDown() override
    {
        get_object_pass_hooks().get_interface_color.reset();
        // Objects go before the simulation hooks they were set up with are reset.
        dispose_objects_for_map();
        reset_simulation_hooks();
        // The map is a member of this fixture, so the renderer must let go of its address before
        // the fixture is destroyed.
        set_render_test_map(nullptr);
        dispose_render_for_map();
        WorldTest::TearDown();
    }

    // The camera looks along +x at y 2304, the middle of row 4 with cells of 512 units (2304 / 512
    // = 4.5). An object at that y is dead ahead, at a distance of its x less camera_x.
    void prepare_view(int32 camera_x = 0)
    {
        reset_render_memory_pool();
        view = {};
        view.destination = &canvas.bitmap;
        view.field_of_view = 60.0f;
        view.vertical_scale_divisor = view.horizontal_scale_divisor = 1.0f;
        view.camera = {camera_x, 2304, 100};
        view.facing = 0;
        build_render_view(&view);
        view.depth_buckets = allocate_depth_buckets();
        clear_depth_buckets(view.depth_buckets);
        view.shadow_lists[0] = view.shadow_lists[1] = nullptr;
        region = {};
        region.first_row = 0;
        region.end_row = 8;
        // The spans take in all eight columns of every row, so the region itself hides no object
        // placed on the map.
        for (row_span &s : region.spans)
            s = {0, 8};
    }

    int16 place(int32 x, int32 y, int32 z, uint8 kind = _object_is_scenery, uint32 flags = 0)
    {
        object_placement p = {};
        p.definition = definition;
        p.kind = kind;
        p.owner = NONE;
        p.scale = 256;
        p.position = {x, y, z};
        p.collection = collection;
        const int16 o = new_object(&p);
        object_data *data = get_object_data(o);
        data->sequence = 0;
        data->frame = 0;
        // The flags are added to those new_object() has set, not put in their place.
        data->flags |= flags;
        // The extent is set by hand to agree with the picture: 8 texels of 12.5 units make the 100
        // units of top. The water cases rely on this height.
        data->radius = 40;
        data->bottom = 0;
        data->top = 100;
        return o;
    }

    // Goes straight to render_object() for one object, so sight and water are what the caller
    // passes; only the water's height still comes from the map's cell.
    void draw(int16 o, bool reflected = false, bool in_sight = true, bool in_water = false)
    {
        render_object(&view, &region, reflected, in_sight, in_water, get_object_data(o), o);
    }

    // Merges the buckets into one list and picks out the rectangles of one subkind. The kind is
    // tested before the cast because the same list can also hold triangle items.
    std::vector<const render_rectangle_item *> items(int16 subkind)
    {
        render_item_list list;
        clear_render_item_list(&list);
        merge_depth_buckets(&list, view.depth_buckets);
        std::vector<const render_rectangle_item *> found;
        for (const render_item *i = list.head; i; i = i->next)
            if (i->kind == _render_item_rectangle && i->subkind == subkind)
                found.push_back(reinterpret_cast<const render_rectangle_item *>(i));
        return found;
    }
    // Shadows are not in the depth buckets but in linked lists of their own on the view, so
    // items() never returns them.
    std::vector<const render_shadow *> shadows(int list)
    {
        std::vector<const render_shadow *> found;
        for (auto *s = static_cast<const render_shadow *>(view.shadow_lists[list]); s; s = s->next)
            found.push_back(s);
        return found;
    }
};

TEST_F(object_pass, AnObjectThirtyFourUnitsAheadIsNotDrawnAtThirtyFiveItIs)
{
    struct depth_case {
        int32 ahead;
        size_t items;
    };
    for (const depth_case c : {depth_case{34, 0}, depth_case{35, 1}, depth_case{2000, 1}}) {
        // From the camera at x 1000 the objects stand at 1034, 1035 and 3000: the first two
        // bracket the near limit and the third shows that a distant one is still drawn.
        SCOPED_TRACE(c.ahead);
        prepare_view(1000);
        const int16 o = place(1000 + c.ahead, 2304, 0);
        draw(o);
        const auto drawn = items(_subkind_bitmap_rectangle);
        ASSERT_EQ(drawn.size(), c.items);
        if (c.items) {
            // Depth is the negated distance ahead, -35 or -2000 here, and the upper half of the
            // flags carries the object's index.
            EXPECT_EQ(drawn[0]->header.depth, -c.ahead);
            EXPECT_EQ(drawn[0]->header.flags >> 16, uint32(o));
            EXPECT_EQ(drawn[0]->collection, collection);
            // 160 is the middle of the 320-pixel canvas, which the picture of an object dead ahead
            // must straddle.
            EXPECT_LT(drawn[0]->left, 160);
            EXPECT_GT(drawn[0]->right, 160);
            EXPECT_LT(drawn[0]->top, drawn[0]->bottom);
        }
        delete_object(o);
    }
}

TEST_F(object_pass, TheViewFollowsTheAngleToTheCamera)
{
    // Each of the two views covers half a turn, and view 0 is centred on facing the camera. The
    // last two cases sit either side of the limit of 16384: 16484 is 16284 away from 32768 and
    // gives view 0, while 16284 is 16484 away and gives view 1.
    struct view_case {
        angle facing;
        int16 bitmap;
    };
    // The camera lies west of the object (direction 32768).
    for (const view_case c : {view_case{32768, 0}, view_case{0, 1}, view_case{16384 + 100, 0}, view_case{16384 - 100, 1}}) {
        SCOPED_TRACE(c.facing);
        prepare_view();
        const int16 o = place(2000, 2304, 0);
        get_object_data(o)->facing = c.facing;
        draw(o);
        const auto drawn = items(_subkind_bitmap_rectangle);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0]->bitmap_index, c.bitmap);
        delete_object(o);
    }
}

TEST_F(object_pass, AtTheWaterLineAMonsterBodyIsKeptAndOtherObjectsDropped)
{
    // Row 4, column 3 is the cell under the object at (1800, 2304), as 1800 / 512 is 3. The
    // object's top is only 100.
    cells[4 * 8 + 3].media_height = 400;   // the water stands above the object's top
    struct water_case {
        uint8 kind;
        size_t items;
    };
    for (const water_case c : {water_case{_object_is_scenery, 0}, water_case{_object_is_monster_body, 1}}) {
        prepare_view();
        const int16 o = place(1800, 2304, 0, c.kind);
        // Both objects are wholly under water. The scenery yields no item at all; the monster body
        // still yields one, but its clip line leaves no row of it to show.
        draw(o, false, true, true);
        const auto drawn = items(_subkind_bitmap_rectangle);
        ASSERT_EQ(drawn.size(), c.items);
        if (c.items) {
            EXPECT_LE(drawn[0]->clip_bottom, drawn[0]->top) << "the water line cuts everything";
        }
        delete_object(o);
    }
    // Half under water: the clip line lies inside the picture.
    cells[4 * 8 + 3].media_height = 50;
    // Water at 50 against a height of 100 must put the clip line strictly between the picture's
    // top and bottom.
    prepare_view();
    const int16 o = place(1800, 2304, 0);
    draw(o, false, true, true);
    const auto drawn = items(_subkind_bitmap_rectangle);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_GT(drawn[0]->clip_bottom, drawn[0]->top);
    EXPECT_LT(drawn[0]->clip_bottom, drawn[0]->bottom);
}

TEST_F(object_pass, TransferModesAndSightSetTheLevel)
{
    struct level_case {
        uint8 mode, phase, period;
        bool in_sight;
        uint16 level;
        bool blended;
    };
    // Half way through a period, mode 1 gives 65536 * 16 / 32 = 32768 and mode 2 its complement,
    // 65535 - 32768 = 32767. Modes 5 and 6 end one apart, near three quarters. An object out of
    // sight also gets 32768 but without the blended flag, which is why level and flag are checked
    // separately. In the last row 3 ticks of a period taken as 1 stop at 65535.
    const level_case cases[] = {
        {0, 0, 0, true, 0, false},        {0, 0, 0, false, 32768, false}, {1, 16, 32, true, 32768, true},
        {2, 16, 32, true, 32767, true},   {5, 16, 32, true, 49151, true}, {6, 16, 32, true, 49152, true},
        {1, 3, 0, true, 65535, true},     // a fade of no length counts as one tick
    };
    for (const level_case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.phase) << "/" << int(c.period));
        prepare_view();
        const int16 o = place(2000, 2304, 0);
        object_data *data = get_object_data(o);
        data->transfer_mode = c.mode;
        data->transfer_phase = c.phase;
        data->transfer_period = c.period;
        draw(o, false, c.in_sight);
        const auto drawn = items(_subkind_bitmap_rectangle);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0]->level, c.level);
        EXPECT_EQ((drawn[0]->header.flags & _item_blended) != 0, c.blended);
        delete_object(o);
    }
}

TEST_F(object_pass, ShadowsFadeWithHeightAndACarriedObjectCastsNone)
{
    // Above the ground the shadow fades evenly to nothing at 3072: at 1536 half is left, 32768,
    // and it moves by half the height, 768, in x and y. Below the ground it loses 128 a unit and
    // stays put: 65536 - 100 * 128 = 52736. At full fade no shadow is listed at all.
    struct shadow_case {
        int32 z;
        uint16 intensity;
        int32 shift;
    };
    for (const shadow_case c : {shadow_case{0, 65535, 0}, shadow_case{1536, 32768, 768}, shadow_case{-100, 52736, 0},
                                shadow_case{3072, 0, 0}}) {
        SCOPED_TRACE(c.z);
        prepare_view();
        const int16 o = place(2000, 2304, c.z);
        draw(o);
        const auto s = shadows(0);
        if (c.intensity == 0) {
            EXPECT_TRUE(s.empty());
        } else {
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0]->intensity, c.intensity);
            EXPECT_EQ(s[0]->x, 2000 + c.shift);
            EXPECT_EQ(s[0]->y, 2304 + c.shift);
        }
        delete_object(o);
    }
    prepare_view();
    const int16 carrier = place(2000, 2304, 0);
    const int16 carried = place(2000, 2304, 0, _object_is_scenery, _object_carried);
    // The carrier names its load by index, so drawing the carrier alone brings out both pictures.
    // The single full-strength shadow is the carrier's.
    get_object_data(carrier)->carried_object = carried;
    draw(carrier);
    const auto drawn = items(_subkind_bitmap_rectangle);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(shadows(0).size(), 1u);
    EXPECT_EQ(shadows(0)[0]->intensity, 65535);
}

TEST_F(object_pass, OutlinesAndVitalityBarsOverAUnit)
{
    prepare_view();
    const int16 o = place(1500, 2304, 0, _object_is_scenery, _object_overlays2);
    // 50 of 400 is an eighth, or 8192 in 65536ths; the bar's expected colours and lengths below
    // follow from it.
    get_object_data(o)->vitality = 50;
    get_object_data(o)->maximum_vitality = 400;
    draw(o);
    const auto flats = items(_subkind_flat_rectangle);
    ASSERT_EQ(flats.size(), 7u);   // four edges, then the filled, empty and end parts of the bar
    int outline = 0;
    const render_rectangle_item *filled = nullptr, *empty = nullptr;
    // Red holds the interface colour number. 5 is the outline; the bar's numbers move with the
    // vitality, and (8192 * 21) >> 16 is 2, giving 14 for the filled part and 36 for the empty
    // one. If several parts have number 14, the one reaching lowest on the screen is taken as the
    // filled part.
    for (const render_rectangle_item *r : flats) {
        EXPECT_EQ(r->level, 0x5555);
        if (r->color.red == 5)
            ++outline;
        else if (r->color.red == 34 + ((8192 * 21) >> 16))
            empty = r;
        else if (r->color.red == 12 + ((8192 * 21) >> 16) && (!filled || r->bottom > filled->bottom))
            filled = r;
    }
    EXPECT_EQ(outline, 4);
    ASSERT_TRUE(filled && empty);
    // An eighth of the usable length is filled, the rest of it empty.
    const int usable = (filled->bottom - (empty->top)) - 2;
    // The bar fills from the bottom up. Two pixels are taken off both lengths before they are
    // compared, and one pixel of rounding is allowed.
    EXPECT_NEAR(filled->bottom - filled->top - 2, usable / 8, 1);
    // No maximum vitality: no bar, only the outline.
    get_object_data(o)->maximum_vitality = 0;
    prepare_view();
    draw(o);
    EXPECT_EQ(items(_subkind_flat_rectangle).size(), 4u);
}

TEST_F(object_pass, TheQueueDropsTheThirtyFirstLivesSevenTicksAndStartsNewBatches)
{
    // The queue outlives a single test, so it is emptied here and again at the end.
    clear_screen_item_queue();
    const uint32 words[6] = {2000, 2304, 0, 0, 0, 0};
    for (int i = 0; i < 31; ++i)
        queue_screen_item(words, uint16(collection), 0);
    EXPECT_EQ(get_screen_item_queue()->count, 30);
    if (!get_game_data())
        allocate_game_data();
    get_game_data()->real_time_counter = 100;
    // Mode 0 stamps the batch with the current counter, 100, from which its age is then counted.
    reset_screen_item_queue(0);
    EXPECT_EQ(get_screen_item_queue()->stamp, 100);
    reset_screen_item_queue(1);
    EXPECT_EQ(get_screen_item_queue()->count, 30) << "a stamped batch is not emptied by mode 1";

    struct life_case {
        int32 now;
        size_t items;
    };
    // At 107 the batch is 7 ticks old and all 30 items are drawn; at 108 it is 8 ticks old and
    // none are.
    for (const life_case c : {life_case{107, 30}, life_case{108, 0}}) {
        SCOPED_TRACE(c.now);
        get_game_data()->real_time_counter = c.now;
        prepare_view();
        render_objects(&view, &region);
        const auto drawn = items(_subkind_bitmap_rectangle);
        EXPECT_EQ(drawn.size(), c.items);
        for (const render_rectangle_item *r : drawn) {
            // These items belong to no object, so the upper half of the flags holds 0xFFFF where
            // an object's index would be.
            EXPECT_EQ(r->header.flags >> 16, 0xFFFFu);
            EXPECT_TRUE(r->header.flags & _item_blended);
            EXPECT_EQ(r->level, 0);
        }
    }
    queue_screen_item(words, uint16(collection), 0);
    EXPECT_EQ(get_screen_item_queue()->count, 1) << "the first item after a stamp starts a new batch";
    // A stamp of -1 marks a batch that has not been stamped yet.
    EXPECT_EQ(get_screen_item_queue()->stamp, -1);
    clear_screen_item_queue();
}

TEST_F(object_pass, TheInSightMapDecidesDrawnHalfDrawnAndHidden)
{
    struct sight_case {
        bool seen, in_sight;
        size_t items;
        uint16 level;
    };
    // render_objects() also draws queued items, which would upset the counts below.
    clear_screen_item_queue();
    for (const sight_case c : {sight_case{true, true, 1, 0}, sight_case{true, false, 1, 32768},
                               sight_case{false, false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.seen << c.in_sight);
        // The lambdas below capture nothing, and they can use these locals only because they are
        // static.
        static bool seen, in_sight;
        seen = c.seen;
        in_sight = c.in_sight;
        map.cell_seen = [](int32, int32) { return seen; };
        map.cell_in_sight = [](int32, int32) { return in_sight; };
        prepare_view();
        const int16 o = place(2000, 2304, 0, _object_is_scenery, _object_seen_only);
        render_objects(&view, &region);
        const auto drawn = items(_subkind_bitmap_rectangle);
        ASSERT_EQ(drawn.size(), c.items);
        if (c.items) {
            EXPECT_EQ(drawn[0]->level, c.level);
        }
        // render_objects() draws whatever objects exist, so one left behind would be counted in
        // the next case.
        delete_object(o);
    }
    map.cell_seen = nullptr;
    map.cell_in_sight = nullptr;
}

TEST_F(object_pass, AReflectionAtRestRidesTheWaveAndAMovingOneDoesNot)
{
    map.has_media = true;
    map.waves.amplitude[2] = 512;
    map.waves.frequency[2] = 1;
    cells[4 * 8 + 3].media_height = 0;
    for (const int16 speed : {int16(0), int16(5)}) {
        SCOPED_TRACE(speed);
        int32 tops[2];
        for (int t = 0; t < 2; ++t) {
            prepare_view();
            // Two moments at which the wave stands at different heights; everything else in the
            // two draws is the same.
            view.time = uint32(t * 8192);
            const int16 o = place(1800, 2304, 0);
            get_object_data(o)->velocity[0] = speed;
            draw(o, true);
            const auto drawn = items(_subkind_bitmap_rectangle);
            ASSERT_EQ(drawn.size(), 1u);
            // The value is copied out because the next prepare_view() resets the pool before the
            // two tops are compared.
            tops[t] = drawn[0]->top;
            delete_object(o);
        }
        // The tops differ only for the object at rest; with a velocity of 5 the reflection stays
        // at the same height at both times.
        EXPECT_EQ(tops[0] != tops[1], speed == 0);
    }
    map.has_media = false;
}

} // namespace
} // namespace world_test
