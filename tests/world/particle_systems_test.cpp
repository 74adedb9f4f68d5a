// Particle systems: the default weather timeline (pinned by a checksum of its
// densities), systems that wait for a map action, the cube's wrap, density felt or
// not, splashes on covered water, drawing over visible cells, the ambient sound's
// volume following the particles, and definitions that count as missing.
#include "effects_fixture.h"
#include "world/particle_systems.h"

namespace world_test {
namespace {

// The middle of the 32-cell map: 8192 / 512 = 16. At namespace scope because the observer hook
// captures nothing.
int32 observer_x = 8192, observer_y = 8192;

// Tests alter a copy of the default definition, write it out as a tag and start it through the map
// loader, so the loader's checks run too. They then advance the timeline and the particles
// separately, by update_particle_system_state and update_particles, and read the globals, the
// particle array or the drawn images.
class Weather : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        initialize_particle_systems();
        // A fixed seed makes draws from the game generator repeat from run to run.
        seed_game_random(4321);
        // These outlive a test, so they are put back each time.
        observer_x = observer_y = 8192;
        get_world_hooks().get_observer_location = [](int32 *x, int32 *y) {
            *x = observer_x;
            *y = observer_y;
        };
    }
    void TearDown() override
    {
        dispose_particle_systems();
        EffectsTest::TearDown();
    }
    // Flags replace those of the default instead of being added to them; the spark collection
    // gives the particles art that exists.
    particle_system_definition system_definition(uint32 flags = 0)
    {
        particle_system_definition d = default_particle_system_definition;
        d.flags = flags;
        d.collection_reference_tag = spark;
        d.sequence = 0;
        return d;
    }
    // Returns whether the definition was accepted. A test that starts several systems passes
    // different names to keep their tags apart.
    bool start(const particle_system_definition &d, const char *name = "rain")
    {
        const tag t = get_tag_subgroup(add_tag(particle_system_group_tag, name, particle_system_tag_bytes(d)));
        return initialize_particle_systems_for_new_map(t);
    }
};

// Feeds 16 bits, highest first, into a CRC-32 with polynomial 0x04C11DB7, without reflection or a
// final inversion. From 0xFFFFFFFF, a first bit of 1 cancels the top bit and gives 0xFFFFFFFE; a 0
// would also fold in the polynomial.
uint32 crc_step(uint32 crc, uint16 value)
{
    for (int b = 0; b < 16; ++b) {
        const bool bit = ((crc >> 31) ^ (value >> (15 - b))) & 1;
        crc = (crc << 1) ^ (bit ? 0x04C11DB7u : 0u);
    }
    return crc;
}

TEST_F(Weather, TheDefaultTimelineRunsItsPhasesAndEasesAlongHalfACosine)
{
    ASSERT_TRUE(start(system_definition()));
    struct phase {
        int32 phase;
        int16 state;
        int ticks;
    };
    // 150 steady in state 0, a 1000-tick change, 150 steady (state 0's entry) in
    // state 1, then state 1's 500-tick change back.
    const phase expected[] = {{0, 0, 150}, {1, 0, 1000}, {0, 1, 150}, {1, 1, 500}};
    uint32 crc = 0xFFFFFFFF;
    const particle_system_globals *g = get_particle_system_globals();
    for (const phase &p : expected) {
        EXPECT_EQ(g->phase, p.phase);
        EXPECT_EQ(g->state, p.state);
        int ticks = 0;
        // The phase is remembered because the update changes it through g; the loop ends on the
        // first tick that does.
        const int32 phase_now = g->phase;
        // The limit lies well above the longest phase, 1000 ticks, so a stuck timeline fails the
        // count instead of hanging.
        while (g->phase == phase_now && ticks < 5000) {
            // The density is sampled before the update, so each phase adds one value per tick: 150
            // + 1000 + 150 + 500 = 1800 in all. Sampling afterwards would shift the sequence and
            // change the checksum.
            crc = crc_step(crc, particle_weather_value());
            update_particle_system_state();
            ++ticks;
        }
        EXPECT_EQ(ticks, p.ticks);
    }
    EXPECT_EQ(g->state, 0);
    // The change's ease: the midpoint of 6553 -> 65535 is their mean.
    EXPECT_EQ(crc, 0xFBC7AAB3u);
}

TEST_F(Weather, HalfTurnCosineMatchesTheCurve)
{
    // Both scales use 65536: as the angle it is half a turn, as the result it is 1.0.
    EXPECT_EQ(half_turn_cosine(0), 65536);
    EXPECT_EQ(half_turn_cosine(65536), -65536);
    EXPECT_NEAR(half_turn_cosine(32768), 0, 1);
    // 65536 / 3 is 21845 in whole numbers, just under 60 degrees, so the result may miss one half
    // by a little.
    EXPECT_NEAR(half_turn_cosine(21845), 32768, 2);   // cos 60 degrees
}

TEST_F(Weather, AWaitingSystemHoldsUntilAMapActionStartsAChange)
{
    ASSERT_TRUE(start(system_definition(_weather_waits_for_map_action)));
    // Without the flag, the steady phase would have ended after 150 of these ticks.
    for (int i = 0; i < 1000; ++i)
        update_particle_system_state();
    const particle_system_globals *g = get_particle_system_globals();
    EXPECT_EQ(g->phase, 0);
    start_particle_system_state();
    EXPECT_EQ(g->phase, 1);
    // Exactly the length of state 0's change, so the system ends steady in state 1.
    for (int i = 0; i < 1000; ++i)
        update_particle_system_state();
    EXPECT_EQ(g->phase, 0);
    EXPECT_EQ(g->state, 1);
    // State 1 has to wait as well: one action starts one change, not the whole cycle.
    for (int i = 0; i < 1000; ++i)
        update_particle_system_state();
    EXPECT_EQ(g->state, 1);
}

TEST_F(Weather, DensityIsFeltOnlyWithoutFlagTwoAndFollowsTheMapsFactors)
{
    ASSERT_TRUE(start(system_definition()));
    // Opposite corners of the map, cells 0 and 31, where the density factors differ.
    const world_point3d west = {0, 0, 0}, east = {16000, 16000, 0};
    EXPECT_LT(particle_density_at(&west), particle_density_at(&east));
    dispose_particle_systems();
    ASSERT_TRUE(start(system_definition(_weather_not_felt), "dry"));
    // The flag silences only the felt density; the next check shows that the weather itself is
    // still there.
    EXPECT_EQ(particle_density_at(&east), 0);
    EXPECT_GT(particle_density_at_point(east.x, east.y), 0);
    dispose_particle_systems();
    EXPECT_EQ(particle_density_at_point(east.x, east.y), 0);   // no system: nothing
}

TEST_F(Weather, ParticlesWrapInTheCubeAndRestartAtTheTop)
{
    particle_system_definition d = system_definition();
    // The highest density, so that there are plenty of particles to check.
    d.states[0].density_base = 65535;
    d.velocity_base[0] = 300 << 16;
    // With no spread, every particle drifts along x and falls, so both the side wrap and the
    // restart at the top get used.
    d.velocity_range[0] = d.velocity_range[1] = d.velocity_range[2] = 0;
    d.velocity_base[1] = 0;
    d.velocity_base[2] = -(100 << 16);
    ASSERT_TRUE(start(d));
    const int32 side = get_particle_system_globals()->cube_side;
    for (int i = 0; i < 40; ++i) {
        update_particles(3);
        // Slots below the high-water mark may be free, and get_used_datum gives null for those.
        for (int16 n = 0; n < get_particle_array()->high_water; ++n)
            if (const particle *p = static_cast<const particle *>(get_used_datum(get_particle_array(), n))) {
                EXPECT_LT(p->x, side);
                EXPECT_GE(p->z, d.floor_height);
                EXPECT_LE(p->z, d.top_height);
            }
    }
    // With no live particle the loop above would check nothing and still pass.
    EXPECT_GT(get_particle_array()->count, 0);
}

TEST_F(Weather, SplashesFallOnlyOnCoveredWater)
{
    local_projectile_group_definition splash = group_definition(_lpgr_no_surface_test, 0);
    const tag splash_tag =
        get_tag_subgroup(add_tag(local_projectile_group_tag, "splash", local_projectile_group_tag_bytes(splash)));
    particle_system_definition d = system_definition();
    d.states[0].density_base = 65535;
    d.splash_group_tag = four_cc("zzzz");
    ASSERT_FALSE(start(d));   // no such group: the definition fails
    clear_pending_error();
    d.splash_group_tag = splash_tag;
    ASSERT_TRUE(start(d, "wet"));
    // Marks cells 0 to 3 of row 3 with both media flags; these are the only cells the test marks.
    for (int x = 0; x < 4; ++x)
        cells[size_t(3) * 32 + size_t(x)].flags |= _cell_media_first | _cell_media_second;
    effect_view view = whole_view(1);
    spawn_particle_splashes(&view);
    const local_projectile_group *g = get_local_projectile_group(int16(get_particle_system_globals()->splash_group));
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->particle_count, 0);
    // The particles form a list linked by index and ended by NONE. Centre plus offset gives the
    // world position, and y from 1536 to 2047 is row 3.
    for (int16 p = g->first_particle; p != NONE; p = get_local_projectile(p)->next)
        EXPECT_EQ((g->centre.y + get_local_projectile(p)->offset[1]) >> 9, 3);
}

TEST_F(Weather, DrawingTilesTheCubeOverVisibleCellsOnly)
{
    particle_system_definition d = system_definition();
    d.states[0].density_base = 65535;
    d.near_limit = 0;
    ASSERT_TRUE(start(d));
    update_particles(1);
    effect_view view = whole_view();
    // Empty spans leave no visible cell, so nothing may be drawn although particles are live.
    for (auto &s : view.spans)
        s = {0, 0};
    draw_particles(&view);
    EXPECT_TRUE(drawn_images.empty());
    view = whole_view();
    draw_particles(&view);
    // More images than particles means that the cube was repeated, with some particles drawn in
    // several copies.
    EXPECT_GT(drawn_images.size(), size_t(get_particle_array()->count));
}

TEST_F(Weather, UnusableDefinitionsCountAsMissing)
{
    particle_system_definition d = system_definition();
    d.cube_side = 3;
    EXPECT_FALSE(start(d, "odd"));
    clear_pending_error();
    d = system_definition();
    d.maximum_count = 0;
    EXPECT_FALSE(start(d, "none"));
    clear_pending_error();
    EXPECT_FALSE(initialize_particle_systems_for_new_map(tag(NONE)));
    // With no system loaded there is nothing to compare; the test is that both calls return.
    update_particle_system_state();
    update_particles(1);
}

TEST_F(Weather, TheAmbientSoundFollowsTheLiveParticlesAndAMissingOneFailsTheDefinition)
{
    // Knows only "hiss" and returns false for other tags, which is how a named but missing sound
    // fails the definition.
    get_world_hooks().get_ambient_sound = [](tag t, world_ambient_sound *sound) {
        if (t != four_cc("hiss"))
            return false;
        *sound = {7, 256, 0, 1024, 6144};
        return true;
    };
    particle_system_definition d = system_definition();
    d.states[0].density_base = 65535;
    d.maximum_count = 64;
    d.ambient_sound_tag = four_cc("gone");
    EXPECT_FALSE(start(d, "mute"));   // a named sound the data lacks
    clear_pending_error();
    // Starting values that no successful call here would give.
    int16 sound = NONE, volume = -1;
    EXPECT_FALSE(get_particle_ambient_sound(&sound, &volume));

    d.ambient_sound_tag = tag(NONE);
    ASSERT_TRUE(start(d, "dry"));
    EXPECT_FALSE(get_particle_ambient_sound(&sound, &volume)) << "no sound named";

    d.ambient_sound_tag = four_cc("hiss");
    ASSERT_TRUE(start(d, "wet"));
    for (int i = 0; i < 3; ++i) {
        update_particles(1);
        // Read after the update, so that the volume is compared with the same count it is worked
        // out from.
        const int32 live = get_particle_array()->count;
        ASSERT_TRUE(get_particle_ambient_sound(&sound, &volume));
        EXPECT_EQ(sound, 7);
        // The full volume 256 is scaled by live particles over the maximum of 64, or 4 for each:
        // 16 live give 64, and all 64 give 256.
        EXPECT_EQ(volume, live * 256 / 64);
    }
    // Zero particles would give zero volume and pass the loop, so some must have been live at the
    // end.
    EXPECT_GT(volume, 0);
    dispose_particle_systems();
    EXPECT_FALSE(get_particle_ambient_sound(&sound, &volume)) << "the map's end leaves no sound";
}

} // namespace
} // namespace world_test
