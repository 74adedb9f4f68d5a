// A slinger's bomb on the first level, through the program's own tables and the
// sample data: dropped on open ground it bursts into its blast group, whose shock
// wave starts where it burst and heaves the ground round it as it widens.
#include "film_fixture.h"

#include "program/program_tables.h"
#include "simulation/projectiles.h"
#include "world/mesh_effects.h"

#include <vector>

using namespace film_test;

namespace {

struct level_one_bomb : program_tables_folder {
    static std::vector<const mesh_effect_data *> shock_waves()
    {
        std::vector<const mesh_effect_data *> found;
        for (int16 i = 0; i < maximum_mesh_effects; ++i)
            if (const mesh_effect_data *e = get_mesh_effect(i))
                found.push_back(e);
        return found;
    }
};

} // namespace

TEST_F(level_one_bomb, ABombBurstsAndItsShockWaveHeavesTheGround)
{
    new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    const int16 bomb = get_definition(get_projectile_definitions(), four_cc("bomb"));
    ASSERT_NE(bomb, NONE);

    // Open dry ground between the armies and the river, north of both.
    const int16 cx = 52, cy = 40;
    ASSERT_FALSE(get_mesh_cell(cx, cy)->flags & (_cell_media_first | _cell_media_second));
    const world_point2d ground = {cx * 512 + 256, cy * 512 + 256};
    std::vector<int32> before;
    for (int16 y = cy - 4; y <= cy + 4; ++y)
        for (int16 x = cx - 4; x <= cx + 4; ++x)
            before.push_back(get_mesh_cell(x, y)->height);
    ASSERT_TRUE(shock_waves().empty());

    projectile_request r = {};
    r.definition = bomb;
    r.position = {ground.x, ground.y, get_mesh_height_at_point(&ground, _height_ground) + 200};
    r.velocity[2] = -8;
    r.damage_scale = 256;
    r.source_monster = r.source_projectile = r.source_object = r.target_monster = NONE;
    const int16 projectile = new_projectile(&r);
    ASSERT_NE(projectile, NONE);
    const uint16 salt = get_projectile_data(projectile)->salt;

    game_data_record &g = *get_game_data();
    const int32 start = g.game_time;
    auto bomb_flies = [&] {
        const projectile_data *p = get_projectile_data(projectile);
        return p && p->salt == salt;
    };
    for (int32 update = 0; bomb_flies() && update < 600; ++update) {
        g.speed_index = number_of_speeds - 1;
        update_world(1);
    }
    ASSERT_FALSE(bomb_flies()) << "the bomb never burst";
    EXPECT_LT(g.game_time - start, 150) << "it falls 200 units";

    // The blast group's shock wave starts at the burst.
    const std::vector<const mesh_effect_data *> waves = shock_waves();
    ASSERT_EQ(waves.size(), 1u) << "no shock wave where the bomb burst";
    EXPECT_NEAR(waves[0]->cell_x, cx, 1);
    EXPECT_NEAR(waves[0]->cell_y, cy, 1);
    EXPECT_EQ(waves[0]->definition, get_definition(get_mesh_effect_definitions(), four_cc("shok")));

    // As the ring widens it lifts the cells it passes.
    bool heaved = false;
    for (int32 update = 0; !heaved && update < 60; ++update) {
        g.speed_index = number_of_speeds - 1;
        update_world(1);
        size_t k = 0;
        for (int16 y = cy - 4; y <= cy + 4; ++y)
            for (int16 x = cx - 4; x <= cx + 4; ++x, ++k)
                heaved = heaved || get_mesh_cell(x, y)->height != before[k];
    }
    EXPECT_TRUE(heaved) << "the ground round the burst never moved";
}
