// A projectile whose definition names a projectile group at +128 (the sample data's
// powder keg) thrown on the first level: its body's first render byte is that group's
// index, a loaded geometry's index, and the object pass draws the body as that
// geometry (model triangles in the body's own collection and colour table), not as a
// picture; the same body without the byte is drawn as its picture; and where the keg's
// geometry and group lead their tables, the keg is drawn as its own geometry.
#include "film_fixture.h"

#include "graphics/screen.h"
#include "interface/status_bar.h"
#include "render/render_canvas.h"
#include "render/render_objects.h"
#include "render/render_passes.h"
#include "render/render_scene.h"
#include "render/render_world.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "world/geometry_definitions.h"

#include <vector>

using namespace film_test;

namespace {

constexpr tag keg_tag = four_cc("pkeg");

struct object_geometry : program_tables_folder {};

struct drawn_items {
    int model_triangles = 0, other = 0;
    bool own_collection = true;
};

} // namespace

TEST_F(object_geometry, AThrownKegIsDrawnAsTheGeometryItsGroupIndexNames)
{
    get_screen_state()->depth = 32;
    get_screen_state()->pixel_format = _pixel_format_8888;
    new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    dispose_control_bar_for_map();
    dispose_status_bar_for_map();

    // The keg, tossed up a little east of the first side's start.
    const int16 definition = get_definition(get_projectile_definitions(), keg_tag);
    ASSERT_NE(definition, NONE);
    const projectile_definition *d = get_projectile_definition(definition);
    ASSERT_NE(d->group128, NONE);
    const int32 x = 48 * 512 + 256, y = 62 * 512 + 256;
    const world_point2d ground_point = {x, y};
    projectile_request r = {};
    r.definition = definition;
    r.position = {x, y, int32(get_simulation_world_hooks().mesh_height_at_point(&ground_point, 0)) + 64};
    r.velocity[2] = 8;
    r.damage_scale = 256;
    r.source_monster = r.source_projectile = r.source_object = r.target_monster = NONE;
    const int16 projectile = new_projectile(&r);
    ASSERT_NE(projectile, NONE);
    int16 body_index = get_projectile_data(projectile)->object;
    object_data *body = get_object_data(body_index);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->render_bytes[0], int8(d->group128 & 0xFF));
    // The level's own groups (its units', its casters' spells) are loaded before the
    // keg's: its byte may name a geometry of the level, or none.
    const bool names_a_geometry = get_geometry_definition(body->render_bytes[0]) != nullptr;

    // The camera west of the keg, looking east at it.
    const observer_location location = {40 * 512, 62 * 512, 0};
    const int32 zoom = get_observer_zoom();
    set_observer_location_and_zoom(&location, &zoom);
    render_canvas canvas(320, 240, _pixel_format_8888);
    const auto draw_body = [&] {
        reset_render_memory_pool();
        view_data view = {};
        view.destination = &canvas.bitmap;
        build_view_from_observer(&view, 0);
        build_render_view(&view);
        view.depth_buckets = allocate_depth_buckets();
        clear_depth_buckets(view.depth_buckets);
        view.shadow_lists[0] = view.shadow_lists[1] = nullptr;
        visible_region region = {};
        region.first_row = region.window_row = int16((y >> 9) - 8);
        region.end_row = int16((y >> 9) + 8);
        region.window_column = region.least_column = int16((x >> 9) - 8);
        for (row_span &s : region.spans)
            s = {int16((x >> 9) - 8), int16((x >> 9) + 8)};
        render_object(&view, &region, false, true, false, body, body_index);
        render_item_list list;
        clear_render_item_list(&list);
        merge_depth_buckets(&list, view.depth_buckets);
        drawn_items found;
        for (const render_item *i = list.head; i; i = i->next) {
            if (i->subkind == _subkind_model_triangle && ((i->flags >> 16) & 0x7F) == uint32(object_model_number)) {
                ++found.model_triangles;
                const auto *t = reinterpret_cast<const render_triangle_item *>(i);
                found.own_collection = found.own_collection && t->collection == body->collection &&
                                       t->color_table == (body->color_variant >> 3);
            } else {
                ++found.other;
            }
        }
        return found;
    };
    if (names_a_geometry) {
        const drawn_items as_geometry = draw_body();
        EXPECT_GT(as_geometry.model_triangles, 0);
        EXPECT_EQ(as_geometry.other, 0);
        EXPECT_TRUE(as_geometry.own_collection);
    }

    body->render_bytes[0] = NONE;
    const drawn_items as_picture = draw_body();
    EXPECT_EQ(as_picture.model_triangles, 0);
    EXPECT_GT(as_picture.other, 0);

    // Where the keg's geometry and its group are the first of their tables, the byte
    // names the keg's own geometry: its staves are drawn. (The tables are emptied
    // here, as a new map would; nothing ticks before the map is disposed.)
    for (definition_group *g : {get_geometry_definitions(), get_projectile_group_definitions(),
                                get_projectile_definitions()}) {
        invalidate_definitions(g);
        make_definitions_valid(g);
    }
    ASSERT_EQ(get_definition(get_geometry_definitions(), keg_tag), 0);
    const int16 reloaded = get_definition(get_projectile_definitions(), keg_tag);
    ASSERT_NE(reloaded, NONE);
    ASSERT_EQ(get_projectile_definition(reloaded)->group128, 0);
    r.definition = reloaded;
    const int16 second = new_projectile(&r);
    ASSERT_NE(second, NONE);
    body_index = get_projectile_data(second)->object;
    body = get_object_data(body_index);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->render_bytes[0], 0);
    const drawn_items as_keg = draw_body();
    EXPECT_GT(as_keg.model_triangles, 0);
    EXPECT_EQ(as_keg.other, 0);
    EXPECT_TRUE(as_keg.own_collection);
}
