// Local physics: each motion kind's start and move on a group of its own, the
// guards of odd definitions (frequencies, zero durations, vectors too long), and
// 'phys' definitions read back field for field whatever their kind.
#include "effects_fixture.h"
#include "world/wind.h"

#include <cmath>
#include <cstdlib>

namespace world_test {
namespace {

// Makes a group whose particles follow one physics definition, so a test can push a single
// particle by hand and read its offset and motion.
class Physics : public EffectsTest {
protected:
    // Links three things in order: the physics tag, a group definition that names it, and a group
    // of that definition. The name serves both tags, so it must differ between calls in one test.
    // The defaults give one particle with no lifetime.
    int16 group_with(const char *name, const local_physics_definition &p, uint32 flags = _lpgr_not_animated,
                     int16 count = 1, int32 lifetime = 0)
    {
        local_projectile_group_definition d = group_definition(flags, count);
        d.local_physics_tag = add_physics(name, p);
        d.lifetime_base = lifetime;
        return new_group(add_group_definition(name, d));
    }
    // Using at() makes a group that came out empty fail at once instead of reading past the end.
    static local_projectile *first(int16 group) { return get_local_projectile(particles_of(group).at(0)); }
};

TEST_F(Physics, DefinitionsReadBackByKind)
{
    local_physics_definition p{};
    p.kind = _motion_orbiting;
    p.flags = 3;
    // Values are picked to expose narrowing: a negative one, 40000, which is past a signed 16-bit
    // field, and -70000, which needs more than 16 bits altogether.
    p.orbiting.angular_acceleration = -5;
    p.orbiting.angular_speed_base = 40000;
    p.orbiting.bob_amplitude = 300;
    p.orbiting.bob_frequency = 1000;
    p.orbiting.radial_speed = -70000;
    const tag t = add_physics("orbit", p);
    const local_physics_definition *read =
        get_local_physics_definition(get_definition(get_local_physics_definitions(), t));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kind, _motion_orbiting);
    EXPECT_EQ(read->flags, 3u);
    EXPECT_EQ(read->orbiting.angular_acceleration, -5);
    EXPECT_EQ(read->orbiting.angular_speed_base, 40000);
    EXPECT_EQ(read->orbiting.bob_frequency, 1000);
    EXPECT_EQ(read->orbiting.radial_speed, -70000);
}

TEST_F(Physics, BallisticWithoutJitterOrAccelerationMovesInAStraightLine)
{
    local_physics_definition p{};
    p.kind = _motion_ballistic;
    // Velocities hold 16 fraction bits, so 3 << 16 is 3 units a tick.
    p.ballistic.velocity_base[0] = 3 << 16;
    p.ballistic.velocity_range[0] = 255;   // below 256: no random part
    p.ballistic.velocity_base[2] = 1 << 16;
    const int16 g = group_with("line", p);
    local_projectile *q = first(g);
    EXPECT_EQ(q->motion.ballistic.velocity[0], 3 << 16);
    // The start offset is saved rather than assumed, since where a particle is placed is not this
    // test's concern.
    const int32 x = q->offset[0], z = q->offset[2];
    // Five moves of 2 ticks make 10 ticks: 3 * 10 = 30 units in x and 1 * 10 = 10 in z. Repeated
    // moves must add up without losing fractions.
    for (int i = 0; i < 5; ++i)
        move_local_projectile(particles_of(g)[0], g, 2);
    EXPECT_EQ(q->offset[0], x + 30);
    EXPECT_EQ(q->offset[2], z + 10);
    EXPECT_EQ(q->facing, 0);
}

TEST_F(Physics, TheWindFlagWithoutWindMovesByVelocityAlone)
{
    local_physics_definition p{};
    p.kind = _motion_ballistic;
    p.ballistic.velocity_base[1] = 2 << 16;
    // The flag asks for wind, but the test sets none up, so 2 units a tick over 3 ticks must still
    // give exactly 6.
    const int16 g = group_with("breeze", p, _lpgr_not_animated | _lpgr_wind);
    local_projectile *q = first(g);
    const int32 y = q->offset[1];
    move_local_projectile(particles_of(g)[0], g, 3);
    EXPECT_EQ(q->offset[1], y + 6);
}

TEST_F(Physics, AnOrbitingParticleAtRestBobsWithItsPeriod)
{
    local_physics_definition p{};
    p.kind = _motion_orbiting;
    p.orbiting.bob_amplitude = 200;
    p.orbiting.bob_frequency = 1024;   // period 64 ticks
    const int16 g = group_with("bob", p);
    local_projectile *q = first(g);
    // A full cycle is 65536, so a frequency of 1024 a tick takes 65536 / 1024 = 64 ticks.
    EXPECT_EQ(q->motion.orbiting.period, 64);
    const int32 x = q->offset[0], y = q->offset[1];
    // One move first, so that z1 is taken from the bob itself and not from the place the particle
    // was created at.
    move_local_projectile(particles_of(g)[0], g, 1);
    const int32 z1 = q->offset[2];
    // Sixty-four more ticks are one whole period, so the height must match exactly. The x and y
    // offsets come from an angle and a radius and may differ by a unit of rounding.
    for (int i = 0; i < 64; ++i)
        move_local_projectile(particles_of(g)[0], g, 1);
    EXPECT_EQ(q->offset[2], z1);
    EXPECT_NEAR(q->offset[0], x, 1);
    EXPECT_NEAR(q->offset[1], y, 1);
    EXPECT_LE(std::abs(q->offset[2]), 200);
}

TEST_F(Physics, FrequenciesTooFastForAPeriodCycleEvery65536Ticks)
{
    local_physics_definition p{};
    p.kind = _motion_spherical;
    // More than a full cycle each tick: 65536 / 100000 is 0 in whole numbers, and a period of 0
    // could not be divided by. The period of 65536 stands in for it.
    p.spherical.pulsation_frequency = 100000;
    const int16 g = group_with("fast", p);
    EXPECT_EQ(first(g)->motion.spherical.period, 65536);
    move_local_projectile(particles_of(g)[0], g, 6);
    EXPECT_EQ(first(g)->motion.spherical.time, 6);
}

TEST_F(Physics, AnAttractedParticleOscillatesWithinItsSpeedLimit)
{
    local_physics_definition p{};
    p.kind = _motion_attracted;
    // The limit holds for each axis on its own, which is why the loop checks the two velocities
    // separately and not their combined length.
    p.attracted.maximum_speed = 40 << 16;
    p.attracted.strength = 64;
    const int16 g = group_with("spring", p);
    local_projectile *q = first(g);
    // The start's angle is a random draw; put the particle off the centre on both
    // axes so the swing does not depend on what earlier draws left.
    q->offset[0] = 100;
    q->offset[1] = -60;
    bool crossed = false;
    // Matches the offset of 100 set above. An offset of 0 counts as positive below, so the
    // particle must really pass to the negative side.
    const int32 start_sign = 1;
    for (int i = 0; i < 200; ++i) {
        move_local_projectile(particles_of(g)[0], g, 1);
        EXPECT_LE(std::abs(q->motion.attracted.velocity[0]), 40 << 16);
        EXPECT_LE(std::abs(q->motion.attracted.velocity[1]), 40 << 16);
        // Once set it stays set: one crossing in 200 ticks is enough to show a swing, whichever
        // way the particle ends up.
        crossed |= (q->offset[0] >= 0 ? 1 : -1) != start_sign;
    }
    EXPECT_TRUE(crossed);
}

TEST_F(Physics, ABurstReachesItsRadiusAtItsDurationAndStays)
{
    local_physics_definition p{};
    p.kind = _motion_bursting;
    // With flag 1 the particle travels outward from the centre; without it, inward to the centre,
    // as the next test shows.
    p.flags = 1;
    // The lifetime of 10 serves as the length of the burst.
    const int16 g = group_with("burst", p, _lpgr_not_animated, 1, 10);
    local_projectile *q = first(g);
    // A move of 0 ticks places the particle for time 0 without advancing the clock, so it sits at
    // the centre.
    move_local_projectile(particles_of(g)[0], g, 0);
    EXPECT_EQ(q->offset[0], 0);
    EXPECT_EQ(q->offset[1], 0);
    // Three moves of 6 make 18 ticks, but the clock stops at 10. If it ran on, the particle would
    // fly past its radius.
    for (int i = 0; i < 3; ++i)
        move_local_projectile(particles_of(g)[0], g, 6);
    EXPECT_EQ(q->motion.bursting.time, 10);
    // The length helper covers two axes, so z is joined on afterwards, in doubles, where the
    // squares cannot overflow.
    const int32 r = local_vector2d_length(q->offset[0], q->offset[1]);
    EXPECT_NEAR(std::sqrt(double(r) * r + double(q->offset[2]) * q->offset[2]), 100, 3);
}

TEST_F(Physics, ABurstOfNoDurationSitsAtItsEndRadius)
{
    local_physics_definition p{};
    p.kind = _motion_bursting;
    // With a lifetime of 0 there is no fraction of the way to compute, as it would divide by zero.
    // The particle goes straight to its end: the centre here, the full radius once flag 1 is set.
    const int16 implode = group_with("implode", p, _lpgr_not_animated, 1, 0);
    move_local_projectile(particles_of(implode)[0], implode, 3);
    EXPECT_EQ(first(implode)->offset[0], 0);
    p.flags = 1;
    const int16 burst = group_with("outward", p, _lpgr_not_animated, 1, 0);
    move_local_projectile(particles_of(burst)[0], burst, 3);
    local_projectile *q = first(burst);
    EXPECT_NEAR(std::sqrt(double(q->offset[0]) * q->offset[0] + double(q->offset[1]) * q->offset[1] +
                          double(q->offset[2]) * q->offset[2]),
                100, 3);
}

TEST_F(Physics, VectorLengthsSaturateOutsideSixteenBits)
{
    // The 3-4-5 triangle checks the plain result. 32767 is the largest value that comes back as it
    // is; 40000 is held at 32767 instead of wrapping to a negative length.
    EXPECT_EQ(local_vector2d_length(3, 4), 5);
    EXPECT_EQ(local_vector2d_length(-32767, 0), 32767);
    EXPECT_EQ(local_vector2d_length(32767, 0), 32767);
    EXPECT_EQ(local_vector2d_length(0, -40000), 32767);
}

TEST_F(Physics, ParticlesLeavingTheMapOrFallingBelowTheSurfaceEnd)
{
    local_physics_definition p{};
    p.kind = _motion_ballistic;
    // At 6000 units a tick, 6 ticks carry a particle 36000 units, more than the 32768 that a map
    // 64 cells wide measures, so it leaves wherever it started.
    p.ballistic.velocity_base[0] = 6000 << 16;
    const int16 g = group_with("away", p, _lpgr_not_animated, 2);
    effect_view view = whole_view(6);
    draw_local_projectile_groups(&view);
    EXPECT_EQ(get_local_projectile_group(g)->particle_count, 0);
    // With 0 ticks the replacements do not move, so they are still there to be counted after the
    // call; with 6 they would be lost again at once.
    view.ticks = 0;
    draw_local_projectile_groups(&view);   // the lost ones are made again
    EXPECT_EQ(get_local_projectile_group(g)->particle_count, 2);
    local_physics_definition down{};
    down.kind = _motion_ballistic;
    down.ballistic.velocity_base[2] = -(10 << 16);
    const int16 sink = group_with("sink", down, _lpgr_not_animated | _lpgr_ends_below_surface, 1);
    // A true result means the particle is finished. Here that comes from sinking below the
    // surface, which ends it because its group asks for that with a flag.
    EXPECT_TRUE(move_local_projectile(particles_of(sink)[0], sink, 1));
}

} // namespace
} // namespace world_test
