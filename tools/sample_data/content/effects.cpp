// The world's local effects: one collection of flames, smoke puffs, water ripples
// and splashes, raindrops, a scorch mark and drifting mist; a motion of each kind;
// the groups fire shows ('fire' flames that scorch the ground, 'smff' smoke), the
// river's ripples, the rain's splashes, chimney smoke and mist placed by markers;
// and the rain of the first level, with its ambient hiss, and its storm.
#include "sample_data/builder.h"
#include "sample_data/content/art.h"
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/world.h"

#include <cmath>

namespace sample_data {

using namespace vask;

namespace {

constexpr tag effects_art = four_cc("efct");

int distance_squared(int x, int y, int cx, int cy) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); }

// A tongue of flame 16 x 24 that flickers over four steps: white-gold at its root,
// red at its tips.
uint8 flame_texel(int x, int y, int step)
{
    const int sway = (step == 1 ? 1 : step == 3 ? -1 : 0) * (23 - y) / 8;
    const int half = (y * 7) / 24 - (step & 1);   // wider towards the root
    const int dx = std::abs(x - 8 - sway);
    if (dx > half || y < 2 + step % 2)
        return 0;
    const int heat = 31 - dx * 4 - (23 - y);
    return heat > 20 ? shade(gold, 20 + (heat - 20)) : shade(red, std::max(8, heat + 8));
}

// A soft grey puff, thinner as it grows.
uint8 smoke_texel(int x, int y, int step)
{
    const int r = 6 + step * 3, d = distance_squared(x, y, 12, 12);
    if (d > r * r || ((x + y + step) % (2 + step)) == 0)
        return 0;
    return shade(grey, 14 + 6 - step * 2 - d / (r * 4 + 1));
}

// A widening ring on the water, seen flat.
uint8 ripple_texel(int x, int y, int step)
{
    const int r = 2 + step * 2;
    const int dx = x - 8, dy = (y - 4) * 2, d = dx * dx + dy * dy;
    return d >= r * r - r && d <= r * r + r ? shade(teal, 28 - step * 3) : uint8(0);
}

uint8 splash_texel(int x, int y, int step)
{
    const int h = 6 - step * 2;
    return (x == 3 || x == 1 + step || x == 5 - step) && y >= 7 - h ? shade(blue, 28 - step * 4) : uint8(0);
}

uint8 scorch_texel(int x, int y)
{
    const int d = distance_squared(x, y, 8, 8);
    return d < 56 ? shade(grey, 1 + d / 10 + ((x * 3 + y) % 4 == 0 ? 1 : 0)) : uint8(0);
}

uint8 mist_texel(int x, int y)
{
    const int d = distance_squared(x, y * 2, 16, 16);
    return d < 240 && ((x + y) % 2 == 0) ? shade(teal, 24 - d / 40) : uint8(0);
}

local_projectile_group_definition group(uint32 flags, int16 sequence, tag physics)
{
    local_projectile_group_definition g{};
    g.flags = flags;
    g.collection_reference_tag = effects_art;
    g.local_physics_tag = physics;
    g.sequence = sequence;
    g.ground_mark_sequence = NONE;
    g.scale_base = 256;
    g.slowness_base = 256;
    return g;
}

} // namespace

bool write_local_effects(context &context)
{
    // The pictures drawn as particles are run-length rows, as the particle rectangles
    // draw them; the scorch stays plain rows, as the ground's marks are laid from.
    constexpr uint16 sprite = _bitmap_run_length_encoded;
    art_collection a;
    a.c.colors = palette();
    std::vector<std::vector<int16>> flame, smoke, ripple, splash;
    for (int step = 0; step < 4; ++step) {
        flame.push_back({a.add_frame(art("flame", 16, 24, [step](int x, int y) { return flame_texel(x, y, step); }, sprite),
                                     point2d{8, 23})});
        ripple.push_back({a.add_frame(art("ripple", 16, 8, [step](int x, int y) { return ripple_texel(x, y, step); }, sprite),
                                      point2d{8, 4})});
    }
    for (int step = 0; step < 3; ++step) {
        smoke.push_back({a.add_frame(art("smoke", 24, 24, [step](int x, int y) { return smoke_texel(x, y, step); }, sprite),
                                     point2d{12, 12})});
        splash.push_back({a.add_frame(art("splash", 8, 8, [step](int x, int y) { return splash_texel(x, y, step); }, sprite),
                                      point2d{4, 7})});
    }
    const int16 drop = a.add_frame(art("raindrop", 2, 8, [](int, int y) { return shade(blue, 20 + y); }, sprite), point2d{1, 4});
    const int16 scorch = a.add_frame(art("scorch", 16, 16, scorch_texel), point2d{8, 8});
    const int16 mist = a.add_frame(art("mist", 32, 16, mist_texel, sprite), point2d{16, 8});
    a.add_sequence("flame", flame);       // 0
    a.c.sequences.back().ticks_per_frame = 3;
    // Six world units a texel: a tongue some 100 units wide and 150 tall before the
    // particle's own scale, so a burning cell (512 units) reads as fire from the
    // camera's height rather than as specks a pixel or two across.
    a.c.sequences.back().scale = 6 * 6554;
    a.add_sequence("smoke", smoke);       // 1
    a.c.sequences.back().ticks_per_frame = 12;
    a.add_sequence("ripple", ripple);     // 2
    a.c.sequences.back().ticks_per_frame = 4;
    a.add_sequence("splash", splash);     // 3
    a.c.sequences.back().ticks_per_frame = 2;
    a.add_sequence("raindrop", {{drop}}); // 4
    a.add_sequence("scorch", {{scorch}}); // 5
    a.add_sequence("mist", {{mist}});     // 6
    context.add_tag(collection_group_tag, effects_art, collection_tag_bytes(a.c));
    collection_reference reference{};
    reference.collection_tag = effects_art;
    reference.permutation_count = 1;
    context.add_tag(collection_reference_group_tag, effects_art, collection_reference_tag_bytes(reference));

    // One motion of each kind.
    local_physics_definition rise{};
    rise.kind = _motion_ballistic;
    rise.ballistic.velocity_base[2] = 3 << 16;
    rise.ballistic.velocity_range[2] = 3 << 16;
    rise.ballistic.jitter[0] = rise.ballistic.jitter[1] = 1 << 14;
    local_physics_definition drift{};
    drift.kind = _motion_orbiting;
    drift.orbiting.angular_speed_base = 40;
    drift.orbiting.angular_speed_range = 80;
    drift.orbiting.bob_amplitude = 40;
    drift.orbiting.bob_frequency = 300;
    local_physics_definition pulse{};
    pulse.kind = _motion_spherical;
    pulse.flags = 1;
    pulse.spherical.longitude_speed_base = 400;
    pulse.spherical.pulsation_frequency = 900;
    local_physics_definition swarm{};
    swarm.kind = _motion_attracted;
    swarm.attracted.maximum_speed = 12 << 16;
    swarm.attracted.strength = 40;
    local_physics_definition burst{};
    burst.kind = _motion_bursting;
    burst.flags = 1;
    burst.bursting.latitude_range = 16384;
    const struct {
        tag name;
        const local_physics_definition *p;
    } motions[] = {{four_cc("rise"), &rise}, {four_cc("drft"), &drift}, {four_cc("puls"), &pulse},
                   {four_cc("swrm"), &swarm}, {four_cc("brst"), &burst}};
    for (const auto &m : motions) {
        const std::vector<uint8_t> bytes = local_physics_tag_bytes(*m.p);
        context.add_tag(local_physics_group_tag, m.name, bytes);
        write_fuzz_seed(context, "local_physics", bytes,
                        std::string{char(m.name >> 24), char(m.name >> 16), char(m.name >> 8), char(m.name)});
    }

    // Fire's flames: a few tongues round the cell's middle, each living a second or
    // so, rising a little, scorching the ground as they are born; its smoke drifts up
    // with the wind and thins out.
    local_projectile_group_definition fire = group(_lpgr_has_lifetime | _lpgr_reflected | _lpgr_first_frame, 0,
                                                   four_cc("rise"));
    fire.ground_mark_sequence = 5;
    fire.scale_base = 320, fire.scale_range = 128;
    fire.count_base = 4, fire.count_range = 3;
    fire.spawn_radius_base = 40, fire.spawn_radius_range = 160;
    fire.lifetime_base = 20, fire.lifetime_range = 20;
    fire.fade_kind = _fade_out_over_lifetime;
    local_projectile_group_definition smoke_group =
        group(_lpgr_has_lifetime | _lpgr_wind | _lpgr_no_surface_test, 1, four_cc("rise"));
    smoke_group.scale_base = 384, smoke_group.scale_range = 256;
    smoke_group.count_base = 5, smoke_group.count_range = 2;
    smoke_group.spawn_radius_range = 80;
    smoke_group.lifetime_base = 60, smoke_group.lifetime_range = 40;
    smoke_group.fade_kind = _fade_out_over_lifetime;
    // Ripples where the river's surface is touched, rain splashes, both fed one by one.
    local_projectile_group_definition ripples = group(_lpgr_on_media_surface | _lpgr_ends_with_animation |
                                                          _lpgr_first_frame, 2, tag(NONE));
    ripples.fade_kind = _fade_out_over_animation;
    ripples.scale_base = 512, ripples.scale_range = 256;
    local_projectile_group_definition splashes = group(_lpgr_on_media_surface | _lpgr_ends_with_animation |
                                                           _lpgr_first_frame, 3, tag(NONE));
    splashes.scale_base = 384;
    // Chimney smoke: a steady plume leaning with the wind; mist: slow pale wisps
    // turning over the water.
    local_projectile_group_definition chimney = smoke_group;
    chimney.count_base = 10, chimney.count_range = 4;
    chimney.lifetime_base = 90, chimney.lifetime_range = 30;
    chimney.spawn_radius_range = 30;
    local_projectile_group_definition mist_group = group(_lpgr_no_surface_test | _lpgr_even_spread, 6, four_cc("drft"));
    mist_group.count_base = 8, mist_group.count_range = 4;
    mist_group.spawn_radius_base = 300, mist_group.spawn_radius_range = 900;
    mist_group.scale_base = 768, mist_group.scale_range = 512;
    mist_group.height_offset = 60;
    const struct {
        tag name;
        const local_projectile_group_definition *g;
    } groups[] = {{four_cc("fire"), &fire},   {four_cc("smff"), &smoke_group}, {four_cc("ripl"), &ripples},
                  {four_cc("spla"), &splashes}, {four_cc("chim"), &chimney},   {four_cc("mist"), &mist_group}};
    for (const auto &g : groups) {
        const std::vector<uint8_t> bytes = local_projectile_group_tag_bytes(*g.g);
        context.add_tag(local_projectile_group_tag, g.name, bytes);
        write_fuzz_seed(context, "local_projectile_group", bytes,
                        std::string{char(g.name >> 24), char(g.name >> 16), char(g.name >> 8), char(g.name)});
    }

    // The first level's rain: showers that build over half a minute and ease off,
    // falling at a slant, fading into the distance and splashing on the river.
    particle_system_definition rain = default_particle_system_definition;
    rain.flags = _weather_fades_with_distance;
    rain.collection_reference_tag = effects_art;
    rain.sequence = 4;
    rain.maximum_count = 240;
    rain.near_limit = 300;
    rain.fade_start = 5000;
    rain.far_limit = 9000;
    rain.picture_scale = 256;
    rain.velocity_base[0] = -(6 << 16);
    rain.velocity_base[1] = -(2 << 16);
    rain.velocity_base[2] = -(56 << 16);
    rain.velocity_range[0] = rain.velocity_range[1] = 3 << 16;
    rain.velocity_range[2] = 16 << 16;
    rain.states[0] = {600, 600, 12000, 8000, 900, 300};
    rain.states[1] = {900, 900, 52000, 13535, 600, 300};
    rain.splash_group_tag = four_cc("spla");
    // Heard as a hiss that follows the number of drops.
    rain.ambient_sound_tag = four_cc("amra");
    rain.top_height = 2560;
    rain.floor_height = -512;
    const std::vector<uint8_t> part = particle_system_tag_bytes(rain);
    context.add_tag(particle_system_group_tag, four_cc("rain"), part);
    write_fuzz_seed(context, "particle_system", part, "rain");

    // The first level's weather: a light drizzle that holds until the script brings
    // the storm, which builds over fifteen seconds into a downpour and stays.
    particle_system_definition storm = rain;
    storm.flags |= _weather_waits_for_map_action;
    storm.states[0] = {600, 600, 5000, 3000, 900, 300};
    storm.states[1] = {900, 900, 60000, 5535, 450, 0};
    const std::vector<uint8_t> stor = particle_system_tag_bytes(storm);
    context.add_tag(particle_system_group_tag, storm_particle_system_tag, stor);
    write_fuzz_seed(context, "particle_system", stor, "stor");
    return true;
}

} // namespace sample_data
