// A map with an empty script for the map actions' tests: the simulation's small test
// world (flat map, two teams, units placed by marker) and a fresh parameter buffer.
// Helpers make actions and their parameters in a line each.
#pragma once

#include "simulation/simulation_fixture.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace map_action_test {

using namespace vask;

struct map_actions_fixture : simulation_test::simulation {
    int16 unit = NONE;

    void SetUp() override
    {
        simulation::SetUp();
        static bool started = false;
        if (!started) {
            initialize_map_actions();
            started = true;
        }
        get_game_data()->flags = 0;
        get_game_data()->end_reason = 0;
        new_map_action_parameter_buffer();
        // Placed monsters keep their markers' addresses: the list never moves.
        the_world.markers.reserve(512);
        two_players();
        unit = add_unit_definitions(0);
        the_world.palette[0].definition_index = unit;
        the_world.palette[1].definition_index = unit;
    }

    void TearDown() override
    {
        dispose_map_actions();
        simulation::TearDown();
    }

    // Placed units are shown as the game shows them: the test bodies have no
    // collection, which would leave them hidden from the spatial groups.
    int16 place_monster(int16 palette, int16 identifier, int32 x, int32 y)
    {
        const int16 m = simulation::place_monster(palette, identifier, x, y);
        if (m != NONE)
            get_object_data(get_monster_data(m)->body)->flags &= ~uint32(_object_hidden);
        return m;
    }

    // A new action of a type with flags and a deactivation condition.
    static int16 action(const char (&type)[5], uint32 flags = 0, int16 condition = _deactivate_never)
    {
        const int16 index = copy_map_action(NONE);
        EXPECT_NE(index, NONE);
        map_action *a = get_map_action(index);
        a->type = four_cc(type);
        a->flags = flags;
        a->deactivation_condition = condition;
        return index;
    }
    static int16 id(int16 index) { return get_map_action_identifier(index); }

    static void list(int16 index, const char (&name)[5], std::initializer_list<int16> actions)
    {
        std::vector<int16> identifiers;
        for (int16 a : actions)
            identifiers.push_back(id(a));
        map_action_parameter_ref ref;
        ASSERT_TRUE(add_action_parameter(&ref, index, four_cc(name), _parameter_action_identifier));
        ASSERT_TRUE(grow_action_parameter(&ref, int16(identifiers.size()), identifiers.data()));
    }
    static void flag(int16 index, const char (&name)[5])
    {
        ASSERT_TRUE(set_action_parameter(index, four_cc(name), _parameter_flag, 0, nullptr));
    }
    static void integer(int16 index, const char (&name)[5], std::initializer_list<int32> values,
                        int16 type = _parameter_integer)
    {
        std::vector<int32> v(values);
        map_action_parameter_ref ref;
        ASSERT_TRUE(add_action_parameter(&ref, index, four_cc(name), type));
        ASSERT_TRUE(grow_action_parameter(&ref, int16(v.size()), v.data()));
    }
    static void units(int16 index, const char (&name)[5], std::initializer_list<int16> identifiers)
    {
        std::vector<int16> v(identifiers);
        ASSERT_TRUE(set_action_parameter(index, four_cc(name), _parameter_monster_identifier, int16(v.size()), v.data()));
    }
    static bool active(int16 index) { return get_map_action(index)->flags & _map_action_active; }

    // Runs the driver for every tick from the current game time up to and including
    // the given one; the game time is then the tick after it.
    static void run_until(int32 time)
    {
        game_data_record &g = *get_game_data();
        for (; g.game_time <= time; ++g.game_time)
            update_map_actions();
    }
};

} // namespace map_action_test
