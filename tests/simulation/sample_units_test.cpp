// The sample data's three unit kinds load through their groups, and both armies are
// made from unit markers that name them, then idle-animate.
#include "graphics/shapes_fixture.h"
#include "simulation_fixture.h"

#include "cseries/string_utilities.h"

using namespace simulation_test;

namespace {

const tag unit_tags[] = {four_cc("sold"), four_cc("arch"), four_cc("thro")};

struct sample_units : shapes_test::ShapesTest {
    test_world the_world;

    void SetUp() override
    {
        ShapesTest::SetUp();
        set_file_data_root(VASK_TEST_DATA_DIR);
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        new_map();
        world = &the_world;
        register_test_world();
        // The units' sequences name sounds; none plays here, so every name resolves.
        get_shapes_hooks().load_sequence_sound = [](tag) { return int16(0); };
        if (!sine_table)
            initialize_world_math();
        if (!get_game_data())
            allocate_game_data();
        game_data_record &g = *get_game_data();
        g.game_type = _game_type_single_player;
        g.options = 0;
        g.difficulty = 2;
        g.winning_team = NONE;
        g.game_time = 0;
        initialize_objects_for_new_map();
        initialize_projectiles_for_new_map();
        initialize_monsters_for_new_map();
        clear_pending_error();
    }

    void TearDown() override
    {
        dispose_monsters_for_map();
        dispose_projectiles_for_map();
        dispose_objects_for_map();
        dispose_players_for_map();
        reset_simulation_hooks();
        get_shapes_hooks().load_sequence_sound.reset();
        clear_pending_error();
        world = nullptr;
        ShapesTest::TearDown();
    }
};

} // namespace

TEST_F(sample_units, EveryUnitKindLoadsWithItsMonsterBodyAndWeapon)
{
    for (tag t : unit_tags) {
        SCOPED_TRACE(tag_to_string(t));
        const int16 unit = get_definition(get_unit_definitions(), t);
        ASSERT_NE(unit, NONE);
        const unit_definition *u = get_unit_definition(unit);
        EXPECT_EQ(u->owner, NONE);
        EXPECT_EQ(u->unit_tag, t);
        const monster_definition *m = get_monster_definition(u->monster_definition);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->attack_count, 1);
        EXPECT_NE(m->attacks[0].projectile, NONE);
        EXPECT_NE(m->death_group, NONE);
        EXPECT_NE(m->individual_names, NONE);
        EXPECT_EQ(m->vision_range, 0);
        const object_definition *body = get_object_definition(m->object_definition);
        ASSERT_NE(body, nullptr);
        EXPECT_GE(body->vitality, 60);
        EXPECT_LE(body->vitality + body->vitality_extra, 120);
        EXPECT_EQ(body->flags, 3);
    }
    EXPECT_EQ(pending_error_kind(), error_none);
}

TEST_F(sample_units, BothArmiesAreMadeFromTheirMarkersAndIdle)
{
    for (int16 team = 0; team < 2; ++team)
        for (tag t : unit_tags) {
            marker_palette_entry e = {};
            e.type = _marker_unit;
            e.definition_tag = t;
            set_unit_palette_team(&e, team);
            e.scoring_kinds = 0xFFFFFFFFu;
            e.definition_index = NONE;
            the_world.palette.push_back(e);
        }
    player_entry entries[2] = {};
    for (int16 i = 0; i < 2; ++i) {
        entries[i].desired_team = i;
        entries[i].captain_identifier = NONE;
        entries[i].player_identifier = i + 1;
        entries[i].flags = _player_has_appearance;
        entries[i].appearance.color = i ? player_color{0, 0, 60000, 0} : player_color{60000, 0, 0, 0};
        entries[i].appearance.second_color = {30000, 30000, 30000, 0};
    }
    build_players_and_teams(2, entries, 0);
    for (int16 i = 0; i < 12; ++i) {
        marker_data marker = {};
        marker.palette_index = int16(i % 6);
        marker.identifier = int16(1000 + i);
        marker.position = {1500 + 400 * (i % 6), 1500 + 4000 * (i / 6), 0};
        marker.instance = NONE;
        the_world.markers.push_back(marker);
    }
    place_unit_markers();
    int16 per_team[2] = {};
    for (const marker_data &marker : the_world.markers) {
        const monster_data *monster = get_monster_data(marker.instance);
        ASSERT_NE(monster, nullptr);
        ++per_team[monster->team];
        EXPECT_EQ(monster->action, _action_idle);
        EXPECT_NE(get_object_data(monster->body)->sequence, NONE);
        EXPECT_STRNE(get_monster_name(marker.instance), "");
    }
    EXPECT_EQ(per_team[0], 6);
    EXPECT_EQ(per_team[1], 6);
    // Each player has its own coloured copy of each unit.
    EXPECT_NE(find_player_unit(0, four_cc("sold")), find_player_unit(1, four_cc("sold")));
    const object_data *body = get_object_data(get_monster_data(the_world.markers[0].instance)->body);
    // Idle units fidget: their frames change as the ticks go by (each frame advance
    // restarts the idle sequence at a random frame, so the event bit itself is cleared).
    bool animated = false;
    const int8 first_frame = body->frame;
    for (int32 tick = 0; tick < 200 && !animated; ++tick) {
        get_game_data()->game_time = tick;
        update_monsters();
        animated = body->frame != first_frame;
    }
    EXPECT_TRUE(animated);
    EXPECT_EQ(pending_error_kind(), error_none);
}
