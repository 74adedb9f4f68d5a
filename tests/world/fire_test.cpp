// Fire on a small grid: which cells light, the eighth-tick burn, the reach of a
// spread, cells going out when their flame would have, and maps without fire.
#include "cseries/world_math.h"
#include "shell/world_clock.h"
#include "world/fire.h"
#include "world/mirror_groups.h"
#include "world/world_hooks.h"
#include "mesh_grid_fixture.h"

#include <cstdlib>

namespace mesh_test {
namespace {

std::vector<std::pair<int32, int32>> burns;   // (game time, cell x) of each burn
std::vector<std::tuple<int16, int16, bool>> alerts;

class Fire : public MeshGridTest {
protected:
    void SetUp() override
    {
        make_grid(2, 2);
        for (mesh_cell &c : cells)
            c.flags = 0x44;   // grass: burns, spreads at half chance
        allocate_game_data();
        seed_game_random(1234);
        reset_world_hooks();
        burns.clear();
        alerts.clear();
        get_world_hooks().cause_damage_at = [](const int16 *d, const int16 *cause, const world_point3d *p) {
            EXPECT_EQ(d[0], 9);
            EXPECT_EQ(d[1], 0x5000);
            EXPECT_EQ(cause[0], 1);
            burns.emplace_back(get_game_data()->game_time, p->x >> 9);
        };
        get_world_hooks().alert_units_near_fire = [](int16 x, int16 y, bool on) { alerts.emplace_back(x, y, on); };
        initialize_fire_cells();
        start_fire_for_map(true);
    }

    void TearDown() override
    {
        dispose_fire_cells();
        reset_world_hooks();
        MeshGridTest::TearDown();
    }

    void tick()
    {
        update_fire_cells();
        ++get_game_data()->game_time;
    }

    int16 light(int16 x, int16 y)
    {
        const fire_cell_request r = {x, y, 65535, {1, 2, 3}};
        return new_fire_cell(&r);
    }
};

TEST_F(Fire, CellsLightByTheirGroundAndNeverNextToAModel)
{
    const struct {
        const char *name;
        uint16 flags;
        bool model_beside;
        bool lights;
    } cases[] = {
        {"grass", 0x44, false, true},
        {"already burned", 0x244, false, false},
        {"a model in the 3 x 3 block", 0x44, true, false},
        {"rock and water: chance 0", 0x00, false, false},
        {"half rock: chance 32767", 0x40, false, true},
    };
    for (const auto &c : cases) {
        bool lit = false;
        for (uint32 seed = 1; seed < 40 && !lit; ++seed) {
            start_fire_for_map(true);
            seed_game_random(seed);
            cell(10, 10).flags = c.flags;
            cell(11, 11).model = c.model_beside ? int16(3) : int16(NONE);
            ignite_cell(0, NONE, NONE, 10, 10);
            lit = cell_is_burning(10, 10);
        }
        EXPECT_EQ(lit, c.lights) << c.name;
    }
    EXPECT_TRUE(cell(10, 10).flags & 0x200);
}

TEST_F(Fire, EachCellBurnsOnceEveryEighthTickByItsIndex)
{
    const int16 first = light(5, 5), second = light(20, 20);
    ASSERT_EQ(first, 0);   // the fire cell itself is what comes back
    ASSERT_EQ(second, 1);
    EXPECT_EQ(alerts.size(), 2u);
    for (int t = 0; t < 64; ++t)
        tick();
    ASSERT_FALSE(burns.empty());
    for (const auto &[time, x] : burns)
        EXPECT_EQ(time & 7, x == 5 ? 0 : 1) << "burn of cell " << x << " at " << time;
    EXPECT_EQ(burns.size(), 16u);
}

TEST_F(Fire, SpreadNeverReachesFourStepsFromTheLitCell)
{
    bool spread = false;
    for (uint32 seed = 1; seed <= 12; ++seed) {
        for (mesh_cell &c : cells)
            c.flags = 0x44;
        start_fire_for_map(true);
        seed_game_random(seed);
        light(30, 30);
        for (int t = 0; t < 1500; ++t)
            tick();
        for (int32 y = 0; y < 64; ++y)
            for (int32 x = 0; x < 64; ++x)
                if (cell(x, y).flags & 0x200) {
                    const int32 steps = std::abs(x - 30) + std::abs(y - 30);
                    EXPECT_LE(steps, 3) << "seed " << seed << " cell " << x << ", " << y;
                    spread = spread || steps > 0;
                }
    }
    EXPECT_TRUE(spread);
}

TEST_F(Fire, FiresGoOutWhenTheirFlameWouldHaveEvenWithoutAMirror)
{
    dispose_mirror_groups();   // no mirror can be had
    light(8, 8);
    const fire_cell_data *f = get_fire_cell(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->flame, NONE);   // no mirror groups here
    EXPECT_GE(f->ticks_left, 150 + 90 + 150);
    EXPECT_LE(f->ticks_left, 150 + 209 + 150);
    const int32 life = f->ticks_left;
    for (int32 t = 0; t < life - 1; ++t)
        tick();
    EXPECT_TRUE(cell_is_burning(8, 8));
    tick();
    EXPECT_FALSE(cell_is_burning(8, 8));
    EXPECT_TRUE(cell(8, 8).flags & 0x200);   // burned for good
    EXPECT_EQ(std::get<2>(alerts.back()), false);
}

TEST_F(Fire, MapsWithoutFireDoNothingAndDrawNothing)
{
    start_fire_for_map(false);
    seed_game_random(99);
    const uint32 before = game_random_seed();
    EXPECT_EQ(light(3, 3), NONE);
    ignite_cell(0, NONE, NONE, 3, 3);
    for (int t = 0; t < 300; ++t)
        tick();
    EXPECT_EQ(game_random_seed(), before);
    EXPECT_FALSE(cell_is_burning(3, 3));
    EXPECT_FALSE(cell(3, 3).flags & 0x200);

    start_fire_for_map(true);
    const int32 countdown = get_fire_spread_countdown();
    EXPECT_GE(countdown, 120);
    EXPECT_LE(countdown, 269);
}

} // namespace
} // namespace mesh_test
