// The unit behaviours' world: the map actions' test world on 64 x 64 cells (room for
// orders, which keep 1504 from the edges) with two teams, unit kinds of a chosen power, class and carry class on any team, an
// allied third team, objects at rest of a chosen item kind, unit markers held out of
// play, and the state records of the actions read back in this machine's order.
#pragma once

#include "map_action_fixture.h"

#include "map_actions/unit_behaviours.h"
#include "simulation/spatial_groups.h"
#include "simulation/unit_definitions.h"

#include <string>

namespace map_action_test {

struct behaviour_world : map_actions_fixture {
    int16 next_identifier = 3000;
    int16 kinds_made = 0;

    static constexpr int32 middle = 32 * 512;
    int16 map_cells = 64;

    void SetUp() override
    {
        the_world.width = the_world.height = map_cells;
        map_actions_fixture::SetUp();
        the_world.markers.reserve(512);
    }

    // A palette entry of a unit kind of the team; the power is the strength the
    // spatial groups and legions count.
    int16 kind(int16 team, int16 power = 10, int16 monster_class = 0, int16 carry_class = NONE)
    {
        const tag name = four_cc("kd00") + uint32(kinds_made++);
        monster_definition m = *get_monster_definition(get_unit_definition(unit)->monster_definition);
        m.power = power;
        m.monster_class = monster_class;
        m.carriable_kind = carry_class;
        unit_definition u = *get_unit_definition(unit);
        u.monster_definition = add_definition(get_monster_definitions(), name, &m);
        u.monster_tag = u.unit_tag = name;
        marker_palette_entry e = palette_entry(name, team);
        e.definition_index = add_definition(get_unit_definitions(), name, &u);
        the_world.palette.push_back(e);
        return int16(the_world.palette.size() - 1);
    }

    // A unit of the kind at a point, shown; its index.
    int16 unit_at(int16 palette, int32 x, int32 y, angle facing = 0)
    {
        const int16 m = place_monster(palette, next_identifier++, x, y);
        EXPECT_NE(m, NONE);
        if (object_data *body = unit_body(m))
            body->facing = facing;
        return m;
    }

    // A unit marker of the kind held out of play until a script brings it in; its
    // identifier. Its unit is made at once and taken out of play (marker flag 8), or,
    // when not made, is made when it comes into play (flag 1).
    int16 marker_out_of_play(int16 palette, int32 x, int32 y, bool made = true)
    {
        marker_data marker = {};
        marker.palette_index = palette;
        marker.identifier = next_identifier++;
        marker.flags = made ? uint32(_unit_marker_starts_out_of_play) : uint32(_unit_marker_out_of_play);
        marker.position = {x, y, 0};
        marker.instance = NONE;
        the_world.markers.push_back(marker);
        new_monster(&the_world.markers.back());
        return marker.identifier;
    }

    static int16 identifier_of(int16 monster) { return int16(get_monster_data(monster)->identifier); }

    // A projectile definition of the item kind that units of the carry class pick up.
    static int16 item(int16 item_kind, int16 carry_class)
    {
        projectile_definition d = {};
        d.projectile_class = item_kind;
        d.carriable_kind = carry_class;
        d.artifact = NONE;
        static int16 made = 0;
        return add_definition(get_projectile_definitions(), four_cc("it00") + uint32(made++), &d);
    }

    // An object at rest of the projectile definition at a point.
    static int16 object_at(int16 projectile, int32 x, int32 y)
    {
        object_placement p = {};
        p.flags = 1;
        p.kind = _object_is_resting_projectile;
        p.owner = projectile;
        p.scale = 256;
        p.position = {x, y, 0};
        p.collection = NONE;
        const int16 o = new_object(&p);
        EXPECT_NE(o, NONE);
        get_object_data(o)->flags &= ~uint32(_object_hidden);
        return o;
    }

    // A list of points, given as x, y, x, y, ...
    static void points(int16 action, const char (&name)[5], std::initializer_list<int32> xy)
    {
        std::vector<int32> v(xy);
        map_action_parameter_ref ref;
        ASSERT_TRUE(add_action_parameter(&ref, action, four_cc(name), _parameter_world_point2d));
        ASSERT_TRUE(grow_action_parameter(&ref, int16(v.size() / 2), v.data()));
    }
    static void distance(int16 action, const char (&name)[5], std::initializer_list<int32> values)
    {
        integer(action, name, values, _parameter_world_distance);
    }
    static void unit_list(int16 action, const char (&name)[5], const std::vector<int16> &monsters)
    {
        std::vector<int16> identifiers;
        for (int16 m : monsters)
            identifiers.push_back(identifier_of(m));
        ASSERT_TRUE(set_action_parameter(action, four_cc(name), _parameter_monster_identifier,
                                         int16(identifiers.size()), identifiers.data()));
    }

    // The spatial groups as the driver rebuilds them, and one run of the action.
    static int16 run(int16 action)
    {
        build_spatial_groups();
        return execute_map_action(action);
    }

    template <typename record>
    static record read_record(int16 action, const char (&name)[5], const byte_swap_code *definition)
    {
        record r = {};
        EXPECT_TRUE(read_state_record(action, four_cc(name), &r, int16(sizeof r), definition)) << name;
        return r;
    }
    template <typename record>
    static void write_record(int16 action, const char (&name)[5], const record &r, const byte_swap_code *definition)
    {
        ASSERT_TRUE(store_state_record(action, four_cc(name), &r, int16(sizeof r), definition));
    }

    // A unit set down at a point, in the cell lists the spatial groups walk.
    static void move_unit(int16 monster, int32 x, int32 y)
    {
        const int16 body = get_monster_data(monster)->body;
        unlink_object_from_cell(body);
        get_object_data(body)->position.x = x;
        get_object_data(body)->position.y = y;
        link_object_to_cell(body);
    }

    static const world_point2d &destination(int16 monster) { return get_monster_data(monster)->path_points[0]; }
    static bool ordered_to(int16 monster, const world_point2d &point)
    {
        const monster_data *m = get_monster_data(monster);
        return m->path_point_count > 0 && m->path_points[0].x == point.x && m->path_points[0].y == point.y;
    }
    static void clear_orders(int16 monster) { get_monster_data(monster)->path_point_count = 0; }
};

} // namespace map_action_test
