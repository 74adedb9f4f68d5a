// Local projectile groups: filling at once or over a start phase, groups fed by
// hand, particles made once, end phases, stopping, the 6-tick cap, invisible groups,
// central objects, marker identifiers and the animation's end.
#include "effects_fixture.h"

namespace world_test {
namespace {

using Groups = EffectsTest;

// With no start phase, creating the group is enough to fill it. No draw or tick runs before the
// counts are read, and the group's own counter is compared with the list of its particles so that
// the two cannot drift apart.
TEST_F(Groups, WithoutAStartPhaseTheWantedCountIsMadeAtOnce)
{
    const int16 d = add_group_definition("plain", group_definition(0, 6));
    const int16 g = new_group(d);
    ASSERT_NE(g, NONE);
    EXPECT_EQ(get_local_projectile_group(g)->particle_count, 6);
    EXPECT_EQ(particles_of(g).size(), 6u);
    // A definition of NONE makes nothing.
    EXPECT_EQ(new_group(NONE), NONE);
}

TEST_F(Groups, AStartPhaseGrowsTheCountAndFadesIn)
{
    // The phase lasts 6 ticks and the group wants 8 particles, so each tick is worth a sixth of
    // the count and of the intensity.
    local_projectile_group_definition def = group_definition(_lpgr_start_phase | _lpgr_count_grows | _lpgr_fades_in, 8);
    def.start_duration_base = 6;
    const int16 g = new_group(add_group_definition("grow", def));
    // A start phase means creation itself makes no particles; the count comes from the elapsed
    // ticks.
    EXPECT_EQ(get_local_projectile_group(g)->particle_count, 0);
    uint16 intensity = 65535;
    int16 count = NONE, w = NONE, h = NONE;
    // The counting step is called directly with 3 ticks, without drawing. 3 of 6 ticks gives 8 * 3
    // / 6 = 4 particles and 65535 / 2 = 32767 intensity.
    EXPECT_FALSE(count_wanted_local_projectiles(g, 3, &intensity, &count, &w, &h));
    EXPECT_EQ(count, 4);                       // half of the phase: half the count
    EXPECT_NEAR(intensity, 32767, 2);          // and half faded in
    // The intensity goes in and out through the same variable, so it is set back to full to keep
    // the first call's fade out of the second.
    intensity = 65535;
    EXPECT_FALSE(count_wanted_local_projectiles(g, 3, &intensity, &count, &w, &h));
    // 3 + 3 ticks use up the phase of 6, which moves the group to its running state with the full
    // count.
    EXPECT_EQ(get_local_projectile_group(g)->state, _group_running);
    EXPECT_EQ(count, 8);
}

TEST_F(Groups, AGroupFedByHandNeverSpawnsByItself)
{
    local_projectile_group_definition def = group_definition(_lpgr_has_lifetime | _lpgr_not_animated, 3);
    def.lifetime_base = 2;
    // The definition asks for 3 particles. Adding one by hand sets the wanted count to NONE, which
    // is what keeps the group from topping itself up.
    const int16 g = new_group(add_group_definition("fed", def));
    const world_point3d at = {4200, 4300, 0};
    ASSERT_NE(add_local_projectile(g, &at), NONE);
    EXPECT_EQ(get_local_projectile_group(g)->wanted_count, NONE);
    effect_view view = whole_view(6);
    draw_local_projectile_groups(&view);   // every particle outlives its lifetime
    EXPECT_EQ(get_local_projectile_group(g)->particle_count, 0);
    // The second draw is the real check: a group that still wanted 3 particles would have refilled
    // itself by now.
    draw_local_projectile_groups(&view);
    EXPECT_EQ(get_local_projectile_group(g)->particle_count, 0);
}

TEST_F(Groups, ParticlesMadeOnceAreNotReplacedAndAnEmptyGroupEnds)
{
    local_projectile_group_definition def =
        group_definition(_lpgr_made_once | _lpgr_has_lifetime | _lpgr_not_animated | _lpgr_end_phase |
                             _lpgr_ends_when_empty,
                         3);
    def.lifetime_base = 4;
    // A range of 0 gives the particles the same lifetime of 4, so a single draw of 5 ticks
    // outlasts them all and the result does not depend on chance.
    def.lifetime_range = 0;
    const int16 g = new_group(add_group_definition("once", def));
    effect_view view = whole_view(5);
    draw_local_projectile_groups(&view);
    // Running empty does not delete a group that nobody stopped. Its wanted count has dropped to 0
    // with its particles, so nothing is made again.
    ASSERT_NE(get_local_projectile_group(g), nullptr);
    EXPECT_EQ(get_local_projectile_group(g)->wanted_count, 0);
    EXPECT_EQ(get_local_projectile_group(g)->particle_count, 0);
    // Stopping puts the empty group into its end phase, and the next draw then removes it without
    // waiting for a duration to pass.
    stop_local_projectile_group(g);
    draw_local_projectile_groups(&view);
    EXPECT_EQ(get_local_projectile_group(g), nullptr);
}

TEST_F(Groups, StoppingWithoutAnEndPhaseDeletesOnTheNextAdvanceAndAnEndingClockIsKept)
{
    const int16 a = new_group(add_group_definition("bare", group_definition(0)));
    stop_local_projectile_group(a);
    // Stopping only marks the group. It stays readable until the next draw, so an index held by a
    // caller is still good right after the stop.
    EXPECT_NE(get_local_projectile_group(a), nullptr);
    local_projectile_group_definition def = group_definition(_lpgr_end_phase | _lpgr_fades_out);
    def.end_duration_base = 10;
    const int16 b = new_group(add_group_definition("ending", def));
    effect_view view = whole_view(4);
    stop_local_projectile_group(b);
    draw_local_projectile_groups(&view);
    EXPECT_EQ(get_local_projectile_group(a), nullptr);
    EXPECT_EQ(get_local_projectile_group(b)->state_clock, 4);
    // A second stop during the end phase must not restart the clock; otherwise repeated stops
    // would keep a group alive for ever.
    stop_local_projectile_group(b);
    EXPECT_EQ(get_local_projectile_group(b)->state_clock, 4);
    // Only 6 of 50 ticks count: 4 + 6 = 10 ends it.
    view.ticks = 50;
    draw_local_projectile_groups(&view);
    EXPECT_EQ(get_local_projectile_group(b), nullptr);
    // No particle is left behind by deleted groups.
    EXPECT_EQ(get_local_projectile_array()->count, 0);
}

TEST_F(Groups, InvisibleGroupsAdvanceButAreNotDrawnAndRefuseACentre)
{
    const int16 d = add_group_definition("hidden", group_definition(_lpgr_no_surface_test));
    const int16 g = new_group(d, {4096, 4096, 0}, _group_invisible);
    // Both groups share one definition, so the invisible flag alone accounts for the differences
    // below.
    const int16 shown = new_group(d);
    effect_view view = whole_view();
    draw_local_projectile_groups(&view);
    EXPECT_EQ(drawn_images.size(), 4u);   // the shown group's four only
    const world_point3d moved = {100, 100, 0};
    // The call on the invisible group is ignored and its centre stays at 4096, while the same call
    // moves the visible one to 100.
    set_local_projectile_group_center(g, &moved);
    EXPECT_EQ(get_local_projectile_group(g)->centre.x, 4096);
    set_local_projectile_group_center(shown, &moved);
    EXPECT_EQ(get_local_projectile_group(shown)->centre.x, 100);
}

TEST_F(Groups, ACentralObjectIsFollowedAndItsLossEndsTheGroup)
{
    // The hook is a lambda without captures, so it can reach this switch only because it is
    // static. It is set again on the next line, since a static keeps its value when the test is
    // repeated.
    static bool alive;
    alive = true;
    get_local_projectile_hooks().get_object = [](int16 object, int16 salt, local_projectile_object *state) {
        if (!alive || object != 5 || salt != 9)
            return false;
        *state = {};
        state->position = {6000, 5000, 10};
        return true;
    };
    // The end phase of 100 ticks keeps the group in existence after the object is lost, so its
    // state and centre can still be read.
    local_projectile_group_definition def = group_definition(_lpgr_end_phase);
    def.end_duration_base = 100;
    const int16 g = new_group(add_group_definition("follow", def));
    set_local_projectile_group_central_object(g, 5, 9);
    // Offsets are relative to the centre. When the centre goes from 4096 to 6000, an offset must
    // shrink by 1904 for the particle to stay where it was.
    const int32 before = get_local_projectile(particles_of(g)[0])->offset[0];
    effect_view view = whole_view(1);
    draw_local_projectile_groups(&view);
    EXPECT_EQ(get_local_projectile_group(g)->centre.x, 6000);
    // Without flag 0x1000 the particles keep their places in the world.
    EXPECT_EQ(get_local_projectile(particles_of(g)[0])->offset[0], before - (6000 - 4096));
    alive = false;
    draw_local_projectile_groups(&view);
    EXPECT_EQ(get_local_projectile_group(g)->state, _group_ending);
    // With the object gone there is no new position, and the group keeps the last one it was
    // given.
    EXPECT_EQ(get_local_projectile_group(g)->centre.x, 6000);
    // The hooks outlive the test, so they are emptied to keep this object out of later ones.
    get_local_projectile_hooks() = {};
}

TEST_F(Groups, AnimationEndsParticlesAndPlaysItsSounds)
{
    // The tick count below holds only if a particle begins at the first frame, hence the flag.
    const int16 g = new_group(add_group_definition("burst", group_definition(_lpgr_ends_with_animation | _lpgr_first_frame, 2)));
    const std::vector<int16> p = particles_of(g);
    ASSERT_EQ(p.size(), 2u);
    // Four frames of two ticks: the eighth tick passes the last frame.
    EXPECT_FALSE(animate_local_projectile(p[0], 7));
    EXPECT_TRUE(animate_local_projectile(p[0], 1));
    EXPECT_FALSE(animate_local_projectile(p[1], 0));
}

TEST_F(Groups, FindingGroupsByIdentifierSkipsUnknownOnes)
{
    const int16 d = add_group_definition("find", group_definition(0, 1));
    const int16 a = new_group(d), b = new_group(d);
    // The unknown identifier sits between two known ones. The results are packed without a gap and
    // follow the order asked for, not the order of creation.
    const int16 ids[3] = {get_local_projectile_group(b)->salt, 1234, get_local_projectile_group(a)->salt};
    int16 out[3] = {NONE, NONE, NONE};
    EXPECT_EQ(find_local_projectile_groups(ids, 3, out), 2);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[1], a);
}

TEST_F(Groups, AFullParticleArrayMakesFewerParticles)
{
    const int16 d = add_group_definition("many", group_definition(0, 200));
    new_group(d);
    new_group(d);
    // The first two groups take 200 particles each, and the third gets what is left. It is still
    // created, just with fewer particles than its definition wants.
    const int16 third = new_group(d);
    EXPECT_EQ(get_local_projectile_group(third)->particle_count, maximum_local_projectiles - 400);
    EXPECT_EQ(get_local_projectile_array()->count, maximum_local_projectiles);
}

TEST_F(Groups, DefinitionsWithABadSequenceOrMissingArtFailToLoad)
{
    local_projectile_group_definition bad = group_definition(0);
    bad.sequence = 40;
    EXPECT_EQ(get_local_projectile_group_definition(add_group_definition("badseq", bad)), nullptr);
    local_projectile_group_definition missing = group_definition(0);
    missing.collection_reference_tag = four_cc("nope");
    const int16 no_art = add_group_definition("noart", missing);
    EXPECT_EQ(get_local_projectile_group_definition(no_art), nullptr);
    // A definition that failed to load is treated like NONE: no group is made from it.
    EXPECT_EQ(new_group(no_art), NONE);
    // The failed loads leave an error pending, which is cleared so that it does not show up in a
    // later test.
    clear_pending_error();
}

} // namespace
} // namespace world_test
