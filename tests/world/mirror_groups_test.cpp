// Mirror groups: the fade-in, steady and fade-out ticks, mirrors for ever, fire put
// out only by fire groups' mirrors, seven ground marks, deleting a group's mirrors,
// and their drawing round their own centres.
#include "effects_fixture.h"
#include "shell/world_clock.h"
#include "world/fire.h"
#include "world/mirror_groups.h"

namespace world_test {
namespace {

// Drives mirror groups through their ticks and checks how long they last, how strong they are, and
// what they do to fire, ground marks and drawing. Mirrors repeat the particles of a local
// projectile group at a place of their own, so a test makes a group first, places mirrors on it
// and then steps them with update_mirror_groups. Mirrors are refused on a map without fire, so the
// fixture starts the fire cells before each test.
class Mirrors : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        allocate_game_data();
        initialize_fire_cells();
        start_fire_for_map(true);
    }
    // Fire cells are disposed before the base fixture takes down what they were set up on.
    void TearDown() override
    {
        dispose_fire_cells();
        EffectsTest::TearDown();
    }
    // The default place, 1280 = 2 * 512 + 256, is the middle of cell (2, 2).
    static int16 mirror(int16 group, int32 lifetime, int16 fade_in, int16 fade_out, world_point3d at = {1280, 1280, 0})
    {
        const mirror_group_request r = {group, at, lifetime, fade_in, fade_out};
        return new_mirror_group(&r);
    }
};

TEST_F(Mirrors, FadesAndLifetimeGiveTheirTicks)
{
    const int16 g = new_group(add_group_definition("flame", group_definition(0, 1)));
    struct row {
        int32 lifetime;
        int16 fade_in, fade_out;
        int ticks_alive;   // updates before the mirror is gone
    };
    // L steady gives L + 1 steady ticks; fades of 0 pass in one update.
    const row rows[] = {{0, 0, 0, 3}, {5, 0, 0, 8}, {5, 3, 2, 11}, {0, 10, 0, 12}};
    // The count is max(fade_in, 1) + (lifetime + 1) + max(fade_out, 1): for {5, 3, 2} that is 3 +
    // 6 + 2 = 11. The limit of 100 keeps a mirror that never ends from hanging the test.
    for (const row &r : rows) {
        const int16 m = mirror(g, r.lifetime, r.fade_in, r.fade_out);
        int ticks = 0;
        while (get_mirror_group(m) && ticks < 100) {
            update_mirror_groups();
            ++ticks;
        }
        EXPECT_EQ(ticks, r.ticks_alive) << r.lifetime << " " << r.fade_in << " " << r.fade_out;
    }
    const int16 m = mirror(g, 0, 4, 4);
    update_mirror_groups();
    update_mirror_groups();
    // Two of four fade-in ticks make a fraction of 32768 / 65536, which gives 32767.
    EXPECT_EQ(get_mirror_group(m)->intensity, (65535u * 32768u) >> 16);   // halfway in
}

TEST_F(Mirrors, AMirrorForEverNeverFadesOut)
{
    const int16 g = new_group(add_group_definition("flame", group_definition(0, 1)));
    const int16 m = mirror(g, NONE, 0, 0);
    for (int i = 0; i < 500; ++i)
        update_mirror_groups();
    ASSERT_NE(get_mirror_group(m), nullptr);
    // Full strength reads 65534, the value of 65535 * 65535 >> 16.
    EXPECT_EQ(get_mirror_group(m)->intensity, 65534);
}

TEST_F(Mirrors, OnlyFireGroupsPutTheirCellOut)
{
    const int16 d = add_group_definition("flame", group_definition(0, 1));
    const int16 plain = new_group(d), fire = new_group(d, {4096, 4096, 0}, _group_invisible | _group_stamps_ground);
    const fire_cell_request a = {2, 2, 65535, {NONE, NONE, NONE}}, b = {5, 5, 65535, {NONE, NONE, NONE}};
    new_fire_cell(&a);
    new_fire_cell(&b);
    // Each mirror stands in the middle of a burning cell, away from its group's own position, so
    // the mirror's place decides which cell is affected.
    mirror(plain, 0, 0, 0, {2 * 512 + 256, 2 * 512 + 256, 0});
    mirror(fire, 0, 0, 0, {5 * 512 + 256, 5 * 512 + 256, 0});
    // Three updates are the whole life of a mirror with no lifetime or fades.
    for (int i = 0; i < 3; ++i)
        update_mirror_groups();
    EXPECT_TRUE(cell_is_burning(2, 2));
    EXPECT_FALSE(cell_is_burning(5, 5));
}

TEST_F(Mirrors, TheEighthBirthLeavesNoMark)
{
    local_projectile_group_definition def = group_definition(0, 0);
    def.ground_mark_sequence = 0;
    const int16 g = new_group(add_group_definition("marks", def), {4096, 4096, 0}, _group_stamps_ground);
    const int16 m = mirror(g, NONE, 0, 0);
    const world_point3d at = {4096, 4096, 0};
    // Eight births use up the seven marks, and the count must stop at 0 and not go to -1.
    for (int i = 0; i < 8; ++i)
        add_local_projectile(g, &at);
    EXPECT_EQ(get_mirror_group(m)->stamps_left, 0);
}

TEST_F(Mirrors, DeletingAGroupRemovesOnlyItsMirrors)
{
    const int16 d = add_group_definition("flame", group_definition(0, 1));
    // Both groups share one definition, so the mirrors must be matched by group.
    const int16 a = new_group(d), b = new_group(d);
    const int16 ma = mirror(a, NONE, 0, 0), mb = mirror(b, NONE, 0, 0);
    delete_local_projectile_group(a);
    EXPECT_EQ(get_mirror_group(ma), nullptr);
    EXPECT_NE(get_mirror_group(mb), nullptr);
}

TEST_F(Mirrors, MirrorsDrawTheSharedParticlesRoundTheirOwnCentres)
{
    const int16 g = new_group(add_group_definition("flame", group_definition(_lpgr_no_surface_test, 2)),
                              {4096, 4096, 0}, _group_invisible);
    mirror(g, NONE, 0, 0, {1024, 2048, 0});
    mirror(g, NONE, 0, 0, {3072, 3072, 0});
    update_mirror_groups();
    effect_view view = whole_view();
    draw_mirror_groups(&view);
    // Two mirrors give two images each, in the order they were made, so images 0 and 2 belong to
    // different mirrors.
    ASSERT_EQ(drawn_images.size(), 4u);
    EXPECT_NEAR(drawn_images[0].position.x, 1024, 101);
    EXPECT_NEAR(drawn_images[2].position.x, 3072, 101);
    EXPECT_LE(drawn_images[0].transparency, 3);   // intensity 65534
}

TEST_F(Mirrors, NoMirrorsOnAMapWithoutFire)
{
    dispose_fire_cells();
    start_fire_for_map(false);
    // The request is refused with NONE, and the update after it has to cope with there being no
    // mirrors.
    EXPECT_EQ(mirror(0, NONE, 0, 0), NONE);
    update_mirror_groups();
}

} // namespace
} // namespace world_test
