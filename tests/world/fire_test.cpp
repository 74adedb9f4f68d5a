// Fire on a small grid: which cells light, the eighth-tick burn, the reach of a
// spread, cells going out when their flame would have, maps without fire, and the
// loudest fire heard by its distance from the listener.
#include "cseries/world_math.h"
#include "shell/world_clock.h"
#include "world/fire.h"
#include "world/mirror_groups.h"
#include "world/world_hooks.h"
#include "mesh_grid_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace mesh_test {
namespace {

// Filled by hooks that capture nothing, so these lists are global and SetUp empties them for each
// test.
std::vector<std::pair<int32, int32>> burns;   // (game time, cell x) of each burn
std::vector<std::tuple<int16, int16, bool>> alerts;

// What the sound manager is handed, and what the hooks answer.
struct heard_fire {
    world_point3d at;
    int16 ambient, volume;
};
std::vector<heard_fire> heard;
bool listening = true;
world_point3d listener = {0, 0, 0};
// In order: the ambient index passed on to the listener, the base volume, its random spread, the
// distance of full volume and the distance of silence. Tests change single fields, so SetUp writes
// the whole value again.
world_ambient_sound fire_sound = {5, 256, 0, 1024, 6144};
bool sound_present = true;

class Fire : public MeshGridTest {
protected:
    void SetUp() override
    {
        // Builds its own grid in place of the base SetUp: 64 x 64 cells, wide enough for a fire 50
        // cells from the listener.
        make_grid(2, 2);
        for (mesh_cell &c : cells)
            c.flags = 0x44;   // grass: burns, spreads at half chance
        allocate_game_data();
        seed_game_random(1234);
        reset_world_hooks();
        burns.clear();
        alerts.clear();
        // The checks on the damage and the cause run for every burn in every test. The cause must
        // be the one from the request, whose first value is 1 in light.
        get_world_hooks().cause_damage_at = [](const int16 *d, const int16 *cause, const world_point3d *p) {
            EXPECT_EQ(d[0], 9);
            EXPECT_EQ(d[1], 0x5000);
            EXPECT_EQ(cause[0], 1);
            burns.emplace_back(get_game_data()->game_time, p->x >> 9);
        };
        get_world_hooks().alert_units_near_fire = [](int16 x, int16 y, bool on) { alerts.emplace_back(x, y, on); };
        heard.clear();
        listening = sound_present = true;
        listener = {10 * 512 + 256, 10 * 512 + 256, 300};
        fire_sound = {5, 256, 0, 1024, 6144};
        get_world_hooks().get_sound_listener = [](world_point3d *at) {
            *at = listener;
            return listening;
        };
        get_world_hooks().get_ambient_sound = [](tag t, world_ambient_sound *sound) {
            EXPECT_EQ(t, four_cc("amfi"));
            *sound = fire_sound;
            return sound_present;
        };
        initialize_fire_cells();
        // Comes last, when the grid, game data, random seed and hooks are all in place.
        start_fire_for_map(true);
    }

    void TearDown() override
    {
        dispose_fire_cells();
        reset_world_hooks();
        MeshGridTest::TearDown();
    }

    // The update sees the time before it is advanced, so the first tick of a test runs at the
    // starting game time.
    void tick()
    {
        update_fire_cells();
        ++get_game_data()->game_time;
    }

    // Gives back the index of the new fire cell, or NONE when the cell was not lit, as on a map
    // without fire.
    int16 light(int16 x, int16 y)
    {
        const fire_cell_request r = {x, y, 65535, {1, 2, 3}};
        return new_fire_cell(&r);
    }

    // Stands in for the sound manager. The first parameter is the caller's own pointer, which the
    // tests pass as nullptr.
    static void hear(void *, const world_point3d *at, int16 ambient, int16 volume)
    {
        heard.push_back({*at, ambient, volume});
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
        // Lighting is a matter of chance, so a cell that can burn needs only one success in 39
        // seeds, while one that cannot must fail with all of them.
        for (uint32 seed = 1; seed < 40 && !lit; ++seed) {
            start_fire_for_map(true);
            seed_game_random(seed);
            // Written again for each try, because lighting sets 0x200 in the flags and a burned
            // cell does not light again.
            cell(10, 10).flags = c.flags;
            cell(11, 11).model = c.model_beside ? int16(3) : int16(NONE);
            ignite_cell(0, NONE, NONE, 10, 10);
            lit = cell_is_burning(10, 10);
        }
        EXPECT_EQ(lit, c.lights) << c.name;
    }
    // No tick has run, so the burned mark is set when the cell lights and not when the fire goes
    // out.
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
    // The phase is the fire's index modulo 8, which spreads the burns over the ticks: fire 0 burns
    // at times 0, 8, 16 and fire 1 at 1, 9, 17. In 64 ticks each burns 8 times, 16 in all.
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
    // Without this the limit would also pass if no fire had spread at all.
    EXPECT_TRUE(spread);
}

TEST_F(Fire, FiresGoOutWhenTheirFlameWouldHaveEvenWithoutAMirror)
{
    dispose_mirror_groups();   // no mirror can be had
    light(8, 8);
    const fire_cell_data *f = get_fire_cell(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->flame, NONE);   // no mirror groups here
    // The bounds are 390 and 509 ticks. The length is kept on the fire cell itself, so it ends on
    // time with no flame to watch.
    EXPECT_GE(f->ticks_left, 150 + 90 + 150);
    EXPECT_LE(f->ticks_left, 150 + 209 + 150);
    // Copied before the first tick, because the loop needs the length at the start.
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
    // Longer than the longest spread countdown, 269 ticks, so a countdown running by mistake would
    // reach its end and show in the seed.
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

TEST_F(Fire, ABurningCellIsHeardAtAVolumeFallingWithDistance)
{
    // The listener stands at the centre of cell (10, 10); full volume within 1024,
    // silent from 6144, a straight fall between.
    const struct {
        int16 cells_east, cells_north;
        int16 volume;   // 0: not heard
    } cases[] = {
        {0, 0, 256}, {2, 0, 256}, {7, 0, 128}, {0, 7, 128}, {9, 0, 76}, {12, 0, 0}, {-10, 0, 51},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells_east << ", " << c.cells_north);
        start_fire_for_map(true);
        for (mesh_cell &m : cells)
            m.flags &= ~uint16(0x200);
        heard.clear();
        ASSERT_NE(light(int16(10 + c.cells_east), int16(10 + c.cells_north)), NONE);
        add_fire_ambient_sounds(nullptr, 0, hear);
        if (c.volume == 0) {
            EXPECT_TRUE(heard.empty());
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].ambient, 5);
        EXPECT_EQ(heard[0].volume, c.volume);
        EXPECT_EQ(heard[0].at.x, (10 + c.cells_east) * 512 + 256);
        EXPECT_EQ(heard[0].at.y, (10 + c.cells_north) * 512 + 256);
        EXPECT_EQ(heard[0].at.z, 0) << "on the ground";
    }
    // Past 24576 along an axis a fire is not heard, however far its sound carries.
    start_fire_for_map(true);
    // At 25600 units the fall alone would still leave a volume of about 52, so only the limit
    // along the axis can silence this fire.
    fire_sound.silent_distance = 32000;
    heard.clear();
    light(60, 10);   // 25600 east
    add_fire_ambient_sounds(nullptr, 0, hear);
    EXPECT_TRUE(heard.empty());
}

TEST_F(Fire, OnlyTheLoudestFireIsHeardAndAFadingFlameIsQuieter)
{
    light(17, 10);   // 3584 away: 128
    // The loudest is lit second, so neither taking the first fire nor taking the last would pass.
    const int16 near = light(13, 10);   // 1536 away: 230
    light(10, 15);   // 2560 away: 179
    add_fire_ambient_sounds(nullptr, 0, hear);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].at.x, 13 * 512 + 256);
    EXPECT_EQ(heard[0].volume, 230);

    // The nearest flame half way through its fade-out is heard at half its volume,
    // which leaves the one at 179 the loudest.
    mirror_group_data *flame = get_mirror_group(get_fire_cell(near)->flame);
    ASSERT_NE(flame, nullptr);
    flame->state = _mirror_fading_out;
    flame->fade_out = 150;
    // Half of the fade is left, so 230 drops to 115, below the 179 of the fire at (10, 15).
    flame->counter = 75;
    heard.clear();
    add_fire_ambient_sounds(nullptr, 0, hear);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].volume, 179);
    flame->counter = 150;   // faded out: silent, skipped
    flame->fade_out = 150;
    heard.clear();
    add_fire_ambient_sounds(nullptr, 0, hear);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].volume, 179);
}

TEST_F(Fire, NoListenerNoSoundOrAFullTableHearsNothingAndTheSpreadVaries)
{
    light(10, 10);
    const uint32 game_seed = game_random_seed();
    // Each cause of silence is tried with the others put right, so each has to be enough by
    // itself.
    listening = false;
    add_fire_ambient_sounds(nullptr, 0, hear);
    listening = true;
    sound_present = false;
    add_fire_ambient_sounds(nullptr, 0, hear);
    sound_present = true;
    // The second argument is the number of sounds already in the table: at 7 there is no room, at
    // 6 one more fits.
    add_fire_ambient_sounds(nullptr, 7, hear);
    EXPECT_TRUE(heard.empty());
    add_fire_ambient_sounds(nullptr, 6, hear);
    EXPECT_EQ(heard.size(), 1u);

    // A volume spread adds up to itself, drawn from the effects' generator alone.
    fire_sound.volume_base = 100;
    fire_sound.volume_spread = 50;
    heard.clear();
    for (int i = 0; i < 200; ++i)
        add_fire_ambient_sounds(nullptr, 0, hear);
    // The starting values are the wrong way round on purpose: if nothing was heard, most stays
    // below least and the last comparison fails.
    int16 least = 32767, most = 0;
    for (const heard_fire &h : heard) {
        least = std::min(least, h.volume);
        most = std::max(most, h.volume);
    }
    EXPECT_GE(least, 100);
    EXPECT_LT(most, 150);
    EXPECT_GT(most, least);
    // Sound depends on where the listener is, so drawing from the game's generator would make the
    // course of the game depend on it too.
    EXPECT_EQ(game_random_seed(), game_seed) << "the sound never draws the game's numbers";

    start_fire_for_map(false);
    heard.clear();
    add_fire_ambient_sounds(nullptr, 0, hear);
    EXPECT_TRUE(heard.empty());
}

} // namespace
} // namespace mesh_test
