// The world's effects drawn in depth order with the scene: a unit standing in front
// of a puff of smoke hides it, and smoke in front of a unit covers it. A whole frame
// of a small flat map from a camera looking east, with one object and one particle
// of a local projectile group fed by hand, each on its own colour.
#include "../world/effects_fixture.h"

#include "render/effect_images.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_scene.h"
#include "render/render_world.h"
#include "render/texture_mappers.h"
#include "render_canvas.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"

#include <vector>

namespace world_test {
namespace {

constexpr uint8 unit_colour = 200, smoke_colour = 60;
constexpr int32 row_y = 16 * 512 + 256;   // the camera's row, down the middle of the map

class effect_depth : public EffectsTest {
protected:
    std::vector<render_map_cell> render_cells;
    render_test_map map = {};
    int16 collection = NONE;
    int16 object_definition_index = NONE;
    int16 smoke_definition = NONE;

    void SetUp() override
    {
        EffectsTest::SetUp();
        initialize_render();
        initialize_render_for_new_map();
        clear_render_hooks_for_test();
        render_cells.assign(size_t(32) * 32, render_map_cell{0, 0, 0, NONE});
        map.width = map.height = 32;
        map.cells = render_cells.data();
        set_render_test_map(&map);
        simulation_world_hooks &w = get_simulation_world_hooks();
        w.map_width = [] { return int16(32); };
        w.map_height = [] { return int16(32); };
        initialize_objects_for_new_map();

        // One collection: an 8 x 8 unit standing on its feet (100 units tall) and an
        // 8 x 8 puff held at its middle, each of one colour.
        built_collection c;
        for (int i = 0; i < 256; ++i)
            c.colors.push_back(rgb_color{uint16(i * 257), uint16((255 - i) * 257), uint16(i * 120), 0});
        for (uint8 colour : {unit_colour, smoke_colour})
            c.bitmaps.push_back(pattern_bitmap("solid", 8, 8, [colour](int, int) { return colour; },
                                               _bitmap_run_length_encoded));
        const point2d keys[2] = {{4, 8}, {4, 4}};
        for (int16 b = 0; b < 2; ++b) {
            built_frame f;
            f.bitmap_index = b;
            f.key_point = keys[b];
            c.frames.push_back(f);
        }
        for (int16 b = 0; b < 2; ++b) {
            built_sequence s;
            s.scale = 81920;   // 12.5 world units a texel
            s.name = b == 0 ? "unit" : "puff";
            s.flags = _sequence_no_rotation;
            s.frames = {b};
            c.sequences.push_back(s);
        }
        const uint32 id = add_tag(collection_group_tag, "depth", collection_tag_bytes(c), 4);
        collection_reference r{};
        r.collection_tag = get_tag_subgroup(id);
        r.permutation_count = 1;
        const tag reference =
            get_tag_subgroup(add_tag(collection_reference_group_tag, "depth", collection_reference_tag_bytes(r)));
        collection = load_collection(get_tag_subgroup(id));
        ASSERT_NE(collection, NONE);

        object_definition d = {};
        d.scale = 256;
        object_definition_index = add_definition(get_object_definitions(), four_cc("dpth"), &d);
        local_projectile_group_definition puff = group_definition(_lpgr_not_animated | _lpgr_no_surface_test, 0);
        puff.collection_reference_tag = reference;
        puff.sequence = 1;
        smoke_definition = add_group_definition("puff", puff);
        ASSERT_NE(smoke_definition, NONE);

        // The pictures go where the program sends them: into the renderer.
        get_world_hooks().draw_effect_image = [](void *view, void *items, const effect_image *image) {
            draw_effect_image(static_cast<view_data *>(view), static_cast<render_item_list *>(items), image);
        };
        get_world_hooks().add_effect_shadow = [](void *view, int16 list, int32 x, int32 y, int16 c, int16 bitmap,
                                                 uint16 strength) {
            add_effect_shadow(static_cast<view_data *>(view), list, x, y, c, bitmap, strength);
        };
    }

    void TearDown() override
    {
        dispose_objects_for_map();
        reset_simulation_hooks();
        set_render_test_map(nullptr);
        clear_render_hooks_for_test();
        dispose_render_for_map();
        EffectsTest::TearDown();
    }

    int16 place_unit(int32 x)
    {
        object_placement p = {};
        p.definition = object_definition_index;
        p.kind = _object_is_scenery;
        p.owner = NONE;
        p.scale = 256;
        p.position = {x, row_y, 0};
        p.collection = collection;
        const int16 o = new_object(&p);
        object_data *data = get_object_data(o);
        data->sequence = 0;
        data->frame = 0;
        data->radius = 40;
        data->bottom = 0;
        data->top = 100;
        return o;
    }

    int16 place_smoke(int32 x)
    {
        const int16 g = new_group(smoke_definition, {x, row_y, 50});
        const world_point3d at = {x, row_y, 50};
        EXPECT_NE(add_local_projectile(g, &at), NONE);
        return g;
    }

    // The frame's centre pixel, from a camera 1000 units west of the map's middle at
    // the unit's half height, looking east.
    uint32 centre_pixel()
    {
        select_texture_mappers_for_format(_pixel_format_8888);
        render_canvas canvas(160, 120, _pixel_format_8888);
        view_data v = {};
        v.destination = &canvas.bitmap;
        v.field_of_view = 60.0f;
        v.vertical_scale_divisor = v.horizontal_scale_divisor = 1.0f;
        v.camera = {2048, row_y, 50};
        v.flags = _view_no_models;
        render_view(&v);
        EXPECT_TRUE(canvas.guards_intact());
        return canvas.pixel(80, 60);
    }
};

TEST_F(effect_depth, TheNearerOfAUnitAndSmokeCoversTheOther)
{
    // Each alone first: the two colours the frame shows.
    const int16 lone_unit = place_unit(3000);
    const uint32 unit = centre_pixel();
    delete_object(lone_unit);
    const int16 lone_smoke = place_smoke(3000);
    const uint32 smoke = centre_pixel();
    delete_local_projectile_group(lone_smoke);
    const uint32 nothing = centre_pixel();
    ASSERT_NE(unit, nothing);
    ASSERT_NE(smoke, nothing);
    ASSERT_NE(unit, smoke);

    struct order_case {
        const char *name;
        int32 unit_x, smoke_x;
        bool unit_in_front;
    };
    // Both orders of making them, so that neither the list's order nor the order of
    // the passes can decide.
    for (const order_case c : {order_case{"a unit in front of smoke", 2800, 3600, true},
                               order_case{"smoke in front of a unit", 3600, 2800, false},
                               order_case{"smoke just in front of a unit", 3100, 3000, false},
                               order_case{"a unit just in front of smoke", 3000, 3100, true}}) {
        SCOPED_TRACE(c.name);
        for (bool smoke_first : {false, true}) {
            int16 g = NONE, o = NONE;
            if (smoke_first)
                g = place_smoke(c.smoke_x);
            o = place_unit(c.unit_x);
            if (!smoke_first)
                g = place_smoke(c.smoke_x);
            EXPECT_EQ(centre_pixel(), c.unit_in_front ? unit : smoke) << (smoke_first ? "smoke made first" : "");
            delete_object(o);
            delete_local_projectile_group(g);
        }
    }
}

} // namespace
} // namespace world_test
