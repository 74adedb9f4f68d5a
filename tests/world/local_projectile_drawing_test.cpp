// Local projectile drawing: particles on and below the surface, on the water, their
// mirror images, views of sequences with and without rotation, the distance limit,
// and the fade kinds.
#include "effects_fixture.h"

namespace world_test {
namespace {

using Drawing = EffectsTest;

TEST_F(Drawing, OnTheSurfaceAFullShadowBelowItNothingUnlessUntested)
{
    // A count of 0 leaves the group empty, so the particles in it are the ones the test places by
    // hand.
    const int16 d = add_group_definition("ground", group_definition(_lpgr_not_animated, 0));
    const int16 g = new_group(d);
    // Five units under the flat ground is enough to hide a particle, while height 0 still counts
    // as being on it.
    const world_point3d on = {4096, 4096, 0}, below = {4096, 4096, -5};
    const int16 a = add_local_projectile(g, &on), b = add_local_projectile(g, &below);
    effect_view view = whole_view(0);
    const world_point3d centre = get_local_projectile_group(g)->centre;
    EXPECT_TRUE(draw_local_projectile(&view, false, g, a, &centre, d, 65535, NONE, NONE));
    ASSERT_EQ(drawn_shadows.size(), 1u);
    // A shadow is strongest at ground level. The bound sits just under the full 65535 to allow for
    // rounding.
    EXPECT_GT(drawn_shadows[0].second, 65000);
    EXPECT_FALSE(draw_local_projectile(&view, false, g, b, &centre, d, 65535, NONE, NONE));
    const int16 untested = add_group_definition("air", group_definition(_lpgr_not_animated | _lpgr_no_surface_test, 0));
    const int16 g2 = new_group(untested);
    const int16 c = add_local_projectile(g2, &below);
    // The same point below the ground, now in a group that skips the surface test, has to be
    // drawn.
    EXPECT_TRUE(draw_local_projectile(&view, false, g2, c, &centre, untested, 65535, NONE, NONE));
}

TEST_F(Drawing, ParticlesOnTheWaterAreDrawnOnceAtItsHeightInLayerZero)
{
    // Every cell gets water, so the result does not hang on which cell the particle falls in.
    for (mesh_cell &c : cells) {
        c.media_height = 40;
        c.flags |= _cell_reflecting;
    }
    const int16 d = add_group_definition("ripple", group_definition(_lpgr_not_animated | _lpgr_on_media_surface, 0));
    const int16 g = new_group(d);
    // The height of 500 must be ignored: with the on-surface flag the image is placed at the
    // water's 40.
    const world_point3d at = {4096, 4096, 500};
    const int16 p = add_local_projectile(g, &at);
    effect_view view = whole_view(0);
    // With reflections off the particle still appears, as this is its own image and not a mirrored
    // one.
    view.reflections = false;
    draw_local_projectile_images(&view, g, p, 65535, NONE, NONE);
    ASSERT_EQ(drawn_images.size(), 1u);
    EXPECT_EQ(drawn_images[0].position.z, 40);
    EXPECT_EQ(drawn_images[0].layer, 0);
    EXPECT_EQ(drawn_images[0].flags & 0x40, 0u);   // not turned over
}

TEST_F(Drawing, AMirrorImageLiesAsFarBelowTheWaterAsTheParticleAboveIt)
{
    for (mesh_cell &c : cells) {
        c.media_height = 100;
        c.flags |= _cell_reflecting;
    }
    const int16 d = add_group_definition("glow", group_definition(_lpgr_not_animated | _lpgr_reflected, 0));
    const int16 g = new_group(d);
    const world_point3d at = {4096, 4096, 400};
    const int16 p = add_local_projectile(g, &at);
    effect_view view = whole_view(0);
    draw_local_projectile_images(&view, g, p, 65535, NONE, NONE);
    ASSERT_EQ(drawn_images.size(), 2u);
    // The mirrored height is twice the water level less the particle's own: 2 * 100 - 400 = -200,
    // which is 300 below the water as the particle is 300 above.
    EXPECT_EQ(drawn_images[1].position.z, -200);
    EXPECT_EQ(drawn_images[1].layer, 3);
    // These flags include 0x40, the turned-over bit that the particle on the water must not have.
    EXPECT_EQ(drawn_images[1].flags, 0x244u);
    EXPECT_EQ(drawn_shadows.size(), 1u);   // the direct image's only
    view.reflections = false;
    drawn_images.clear();
    // The same particle with reflections off leaves just the direct image, so the second one above
    // did come from the view's setting.
    draw_local_projectile_images(&view, g, p, 65535, NONE, NONE);
    EXPECT_EQ(drawn_images.size(), 1u);
}

TEST_F(Drawing, ViewsFollowTheCameraUnlessTheSequenceDoesNotRotate)
{
    // Sequence 1 has a single view for all directions; sequence 2 has views that turn.
    for (int16 sequence : {int16(1), int16(2)}) {
        local_projectile_group_definition def = group_definition(_lpgr_not_animated | _lpgr_no_surface_test, 0);
        def.sequence = sequence;
        const int16 d = add_group_definition(sequence == 1 ? "still" : "turning", def);
        const int16 g = new_group(d);
        const world_point3d at = {4096, 4096, 0};
        const int16 p = add_local_projectile(g, &at);
        // A quarter of the full turn of 65536. The facing is fixed so that the camera's place is
        // all that changes between the two draws.
        get_local_projectile(p)->facing = 16384;   // facing the camera's side
        drawn_images.clear();
        effect_view view = whole_view(0);
        // Both cameras stand equally far away and equally high, a quarter turn apart around the
        // particle. Distance and pitch therefore cannot explain a change of frame.
        view.camera = {4096 + 4000, 4096 - 4000, 3000};   // south-east
        draw_local_projectile_images(&view, g, p, 65535, NONE, NONE);
        view.camera = {4096 - 4000, 4096 - 4000, 3000};   // south-west
        draw_local_projectile_images(&view, g, p, 65535, NONE, NONE);
        ASSERT_EQ(drawn_images.size(), 2u);
        if (sequence == 1)
            EXPECT_EQ(drawn_images[0].frame, drawn_images[1].frame);
        else
            EXPECT_NE(drawn_images[0].frame, drawn_images[1].frame);
    }
}

TEST_F(Drawing, NothingBeyond30719Units)
{
    std::vector<mesh_cell> big(size_t(64) * 64 * 4, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
    std::vector<uint16> big_lod(size_t(32) * 32 * 4, 0);
    // The fixture's grid has to go before another is put in use. The new one is 2 by 2 blocks of
    // 64 by 64 cells, and its memory belongs to this test.
    release_mesh_grid();
    use_mesh_grid(big.data(), 2, 2, big_lod.data());
    const int16 d = add_group_definition("far", group_definition(_lpgr_not_animated | _lpgr_no_surface_test, 0));
    const int16 g = new_group(d);
    effect_view view = whole_view(0);
    view.camera = {100, 100, 0};
    // Rows and columns are opened from 0 to 63. The far particle lies in row 30820 / 512 = 60,
    // inside the view, so distance alone decides.
    view.end_row = 64;
    for (auto &s : view.spans)
        s = {0, 64};
    // Both lie straight along y from the camera, so the distances are exactly 30719, the last that
    // is drawn, and 30720, the first that is not.
    const world_point3d near = {100, 100 + 30719, 0}, far = {100, 100 + 30720, 0};
    const world_point3d centre = get_local_projectile_group(g)->centre;
    EXPECT_TRUE(draw_local_projectile(&view, false, g, add_local_projectile(g, &near), &centre, d, 65535, NONE, NONE));
    EXPECT_FALSE(draw_local_projectile(&view, false, g, add_local_projectile(g, &far), &centre, d, 65535, NONE, NONE));
    // The vectors end with this function, so the grid must stop using them first; then the
    // fixture's own cells go back for its teardown.
    release_mesh_grid();
    use_mesh_grid(cells.data(), 1, 1, lod.data());
}

TEST_F(Drawing, FadeKindsByAgeAndAnimation)
{
    local_projectile p{};
    p.age = 25;
    p.lifetime = 100;
    p.ticks_per_frame = 2;
    // The animation has 4 frames of 2 ticks, 8 in all, and frame 1 at tick 0 is 2 ticks in. That
    // is a quarter, the same as age 25 of 100, so both clocks should give 65536 / 4 = 16384.
    p.frame = 1;
    p.tick = 0;   // 2 of 8 ticks
    EXPECT_EQ(local_projectile_fade(_fade_none, &p, 4), 65535);
    EXPECT_EQ(local_projectile_fade(_fade_in_over_lifetime, &p, 4), 16384);
    EXPECT_EQ(local_projectile_fade(_fade_in_over_animation, &p, 4), 16384);
    // Fading out is 65535 less the fade in, so the two add up to full strength at any age.
    EXPECT_EQ(local_projectile_fade(_fade_out_over_lifetime, &p, 4), 65535 - 16384);
    EXPECT_EQ(local_projectile_fade(_fade_out_over_animation, &p, 4), 65535 - 16384);
    p.age = 100;
    // At full age the fraction is 65536, one more than 16 bits hold. It is capped at 65535;
    // wrapped, it would drop to 0 and the particle would vanish.
    EXPECT_EQ(local_projectile_fade(_fade_in_over_lifetime, &p, 4), 65535);
    EXPECT_EQ(local_projectile_fade(_fade_out_over_lifetime, &p, 4), 0);
    // A lifetime of 0 cannot be divided by, so the fade counts as complete.
    p.lifetime = 0;   // no lifetime: fully in, fully out
    EXPECT_EQ(local_projectile_fade(_fade_in_over_lifetime, &p, 4), 65535);
    p.age = 0x40000000;   // age x 65536 needs more than 32 bits
    p.lifetime = 0x7FFFFFFF;
    // The product is 2 to the power 46. Divided by a lifetime just under 2 to the 31st it gives
    // about 32768, half strength.
    EXPECT_NEAR(local_projectile_fade(_fade_in_over_lifetime, &p, 4), 32768, 1);
}

} // namespace
} // namespace world_test
