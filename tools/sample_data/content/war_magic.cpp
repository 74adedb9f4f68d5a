// War magic: the four kinds of unit that stand beside the swordsmen, bowmen and
// slingers of both armies, and what they bring to a battle. The firebrand hurls
// fireballs that burst, scorch the ground and set it burning, and carries a pouch of
// fire flasks (its ammunition, also laid on the field to be picked up); the
// stormcaller calls down a bolt of lightning that stuns whoever it strikes, sparks
// crackling round it as it goes; the healer's special ability mends a friend
// (wounded, or turned to stone), and a staff serves it otherwise; the hexer turns
// the near to stone and confuses the far. Also here: the embers wand, an artifact of
// a few charges lying on the field; the effects of a body's states (restoring,
// stunned, stone, held) and of units coming into play and leaving it; the shrine
// with a banner waving on its roof that, burnt down, leaves the shrine charred.
// Each kind's figure is the units' own drawing, cloaked, with a staff whose head glows
// in the kind's sign: red, blue-green, green, grey.
#include "sample_data/content/art.h"
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/unit_figures.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/simulation.h"
#include "sample_data/encoders/world.h"
#include "world/lightning.h"
#include "world/local_projectile_groups.h"
#include "world/models.h"
#include "world/scenery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace sample_data {

using namespace vask;

namespace {

constexpr tag magic_art = four_cc("wmag");

// Sequences of the magic collection.
enum : int16 {
    fireball_sequence,
    fire_burst_sequence,
    scorch_sequence,
    spark_sequence,
    glow_sequence,
    hex_sequence,
    stone_dust_sequence,
    flask_sequence,
    wand_sequence,
    shimmer_sequence,
    banner_sequence,
};

int distance_squared(int x, int y, int cx, int cy) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); }

// A ball of fire with a white heart, its flames licking back.
uint8 fireball_texel(int x, int y, int step)
{
    const int d = distance_squared(x, y, 8, 8) + ((x + y + step) % 3);
    return d < 10 ? shade(grey, 31) : d < 30 ? shade(red, 30) : d < 50 ? shade(red, 20 - step * 2) : uint8(0);
}

built_collection magic_collection()
{
    constexpr uint16 sprite = _bitmap_run_length_encoded;
    art_collection a;
    a.c.colors = palette();
    auto steps = [&](const char *name, int count, int16 w, int16 h, point2d key, auto paint) {
        std::vector<std::vector<int16>> frames;
        for (int s = 0; s < count; ++s)
            frames.push_back({a.add_frame(art(name, w, h, [=](int x, int y) { return paint(x, y, s); }, sprite), key)});
        a.add_sequence(name, frames);
        return &a.c.sequences.back();
    };
    steps("fireball", 2, 16, 16, {8, 8}, fireball_texel)->ticks_per_frame = 2;
    built_sequence *burst = steps("fire burst", 4, 40, 40, {20, 34}, [](int x, int y, int s) -> uint8 {
        const int r = 6 + 4 * s, d = distance_squared(x, y, 20, 26 - s * 2);
        if (d > r * r)
            return 0;
        return s < 2 || d < r * r / 3 ? shade(red, 31 - d / (r + 1) - s * 3) : shade(grey, 12 - s);
    });
    burst->ticks_per_frame = 3;
    burst->loop_frame = 3;
    // The scorch a fireball leaves: plain rows, as the ground's marks are laid from.
    a.add_sequence("scorch", {{a.add_frame(art("scorch", 24, 24, [](int x, int y) -> uint8 {
                                   const int d = distance_squared(x, y, 12, 12);
                                   return d < 130 ? shade(grey, 1 + d / 24 + ((x * 5 + y * 3) % 7 == 0)) : uint8(0);
                               }),
                               point2d{12, 12})}});
    steps("spark", 3, 16, 16, {8, 8}, [](int x, int y, int s) -> uint8 {
        const int dx = std::abs(x - 8), dy = std::abs(y - 8);
        const bool ray = dx == 0 || dy == 0 || dx == dy;
        return ray && dx + dy < 12 - s * 2 ? shade(teal, 31 - (dx + dy)) : uint8(0);
    })->ticks_per_frame = 2;
    steps("glow", 4, 16, 24, {8, 20}, [](int x, int y, int s) -> uint8 {
        const int cy = 18 - s * 4;
        if (std::abs(x - 8) <= 1 && std::abs(y - cy) <= 3)
            return shade(green, 30);
        if (std::abs(y - cy) <= 1 && std::abs(x - 8) <= 3)
            return shade(green, 30);
        return distance_squared(x, y, 8, cy) < 20 ? shade(grey, 28) : uint8(0);
    })->ticks_per_frame = 4;
    steps("hex", 2, 16, 16, {8, 8}, [](int x, int y, int s) -> uint8 {
        const int d = distance_squared(x, y, 8, 8);
        return d < 8 ? shade(grey, 2) : d < 36 + s * 6 ? shade(green, 26 - d / 4) : uint8(0);
    })->ticks_per_frame = 3;
    built_sequence *dust = steps("stone dust", 4, 32, 32, {16, 28}, [](int x, int y, int s) -> uint8 {
        const int r = 5 + 3 * s, d = distance_squared(x, y, 16, 22 - s);
        return d < r * r && (x * 7 + y * 3 + s) % 4 ? shade(grey, 20 - s * 3) : uint8(0);
    });
    dust->ticks_per_frame = 4;
    dust->loop_frame = 3;
    // A red flask with a cork, lying on its side; a wand of dark wood tipped with an ember.
    a.add_sequence("flask", {{a.add_frame(art("flask", 16, 10, [](int x, int y) -> uint8 {
                                  if (x >= 12 && x <= 14 && y >= 4 && y <= 6)
                                      return shade(grey, 16);
                                  return distance_squared(x, y * 2, 7, 10) < 40 ? shade(red, 22 + (y < 4) * 6) : uint8(0);
                              }, sprite),
                              point2d{8, 8})}});
    a.add_sequence("wand", {{a.add_frame(art("wand", 20, 6, [](int x, int y) -> uint8 {
                                 if (x >= 16 && distance_squared(x, y, 17, 3) < 6)
                                     return shade(red, 31);
                                 return y >= 2 && y <= 3 && x < 16 ? shade(red, 6 + x / 4) : uint8(0);
                             }, sprite),
                             point2d{10, 4})}});
    built_sequence *shimmer = steps("shimmer", 4, 24, 48, {12, 46}, [](int x, int y, int s) -> uint8 {
        const int half = 10 - std::abs(s - 2) * 3;
        return std::abs(x - 12) <= half && (y + x + s) % 3 == 0 ? shade(teal, 20 + (47 - y) / 5) : uint8(0);
    });
    shimmer->ticks_per_frame = 4;
    shimmer->loop_frame = 3;
    built_sequence *banner = steps("banner", 4, 16, 40, {2, 39}, [](int x, int y, int s) -> uint8 {
        if (x <= 1)
            return shade(grey, 10);   // the pole
        const int wave = int(std::lround(2 * std::sin((x + s * 3) * 0.6)));
        const int top = 3 + wave, bottom = 17 + wave;
        return y >= top && y <= bottom && x < 15 ? shade(red, (x + s) % 5 ? 22 : 16) : uint8(0);
    });
    banner->ticks_per_frame = 5;
    // The sprites' texels drawn several world units wide (a texel is a unit at scale
    // 6554): a fireball or a shimmer as big as a man beside the units' figures.
    const uint32 scales[] = {5, 6, 1, 5, 5, 5, 6, 3, 3, 6, 6};
    for (size_t i = 0; i < a.c.sequences.size() && i < std::size(scales); ++i)
        a.c.sequences[i].scale = scales[i] * 6554;
    return a.c;
}

// The further poses, made of the figure's own frames: a parry (the arm raised, then
// the shield braced), turning and running strides, a celebration waving the arm high
// and a taunt shaking it. Their sequence numbers, in this order, follow the figure's.
enum : int16 {
    parry_sequence = figure_death_sequence + 1,
    turn_sequence,
    run_sequence,
    celebrate_sequence,
    taunt_sequence,
};

void add_poses(built_collection &c)
{
    auto pose = [&c](const char *name, figure_sequence from, std::vector<std::pair<figure_sequence, int>> steps,
                     int16 ticks) {
        built_sequence s = c.sequences[size_t(from)];
        s.name = name;
        s.frames.clear();
        for (const auto &[sequence, step] : steps) {
            const built_sequence &source = c.sequences[size_t(sequence)];
            for (int v = 0; v < source.view_count; ++v)
                s.frames.push_back(source.frames[size_t(step * source.view_count + v)]);
        }
        s.frames_per_view = int16(steps.size());
        s.ticks_per_frame = ticks;
        s.key_frame = 0;
        s.loop_frame = 0;
        for (tag &sound : s.sounds)
            sound = tag(NONE);
        c.sequences.push_back(s);
    };
    pose("parry", figure_attack_sequence, {{figure_attack_sequence, 0}, {figure_hit_sequence, 1}, {figure_idle_sequence, 0}}, 5);
    pose("turn", figure_move_sequence, {{figure_move_sequence, 1}, {figure_move_sequence, 3}}, 4);
    pose("run", figure_move_sequence,
         {{figure_move_sequence, 0}, {figure_move_sequence, 1}, {figure_move_sequence, 2}, {figure_move_sequence, 3}}, 2);
    c.sequences.back().sounds[1] = four_cc("step");
    pose("celebrate", figure_attack_sequence,
         {{figure_attack_sequence, 0}, {figure_attack_sequence, 1}, {figure_attack_sequence, 0}, {figure_attack_sequence, 1},
          {figure_attack_sequence, 0}, {figure_idle_sequence, 0}},
         6);
    pose("taunt", figure_attack_sequence,
         {{figure_attack_sequence, 0}, {figure_attack_sequence, 2}, {figure_attack_sequence, 0}, {figure_attack_sequence, 2}},
         4);
}

// A sprite that shows its sequence once where it is made: no weight, no collisions.
projectile_definition sprite_projectile(int16 sequence, int16 lifetime)
{
    projectile_definition p = empty_projectile_definition();
    p.flags = 0x8 | 0x4000;
    p.object_tag = four_cc("spri");
    p.collection_tag = magic_art;
    p.sequences[0] = sequence;
    p.lifetime = lifetime;
    return p;
}

// A group of one entry: n of the projectile at the spawn object, each with the chance.
projectile_group_definition group_of(tag projectile, int16 count, uint16 chance = 65535, int16 count_extra = 0)
{
    projectile_group_definition g = empty_projectile_group_definition();
    g.entry_count = 1;
    g.entries[0].projectile_tag = projectile;
    g.entries[0].flags = 1;
    g.entries[0].count = count;
    g.entries[0].count_extra = count_extra;
    g.entries[0].height = 128;
    g.entries[0].chance = chance;
    return g;
}

local_projectile_group_definition local_group(uint32 flags, int16 sequence, tag physics)
{
    local_projectile_group_definition g{};
    g.flags = flags;
    g.collection_reference_tag = magic_art;
    g.local_physics_tag = physics;
    g.sequence = sequence;
    g.ground_mark_sequence = NONE;
    g.scale_base = 256;
    g.slowness_base = 256;
    return g;
}

struct magic_kind {
    const char *name;
    tag unit_tag;         // unit, monster, body, collection and reference share it
    ramp sign;            // its staff's head
    int16 monster_class;
    int16 vitality, vitality_extra;
    int16 speed;
    int16 cost;
    int16 reach;          // how far round it it threatens (the spatial groups' reach)
    std::vector<std::string> type_names;   // one, many
    std::vector<std::string> names;
};

const magic_kind magic_kinds[] = {
    {"firebrand", firebrand_unit_tag, red, 2, 70, 10, 27, 4, 768, {"Firebrand", "Firebrands"},
     {"Ashe", "Brenna", "Cinder", "Ember", "Fion", "Pyra"}},
    {"stormcaller", stormcaller_unit_tag, teal, 0, 60, 10, 26, 4, 768, {"Stormcaller", "Stormcallers"},
     {"Aeris", "Boreas", "Calla", "Thrym", "Volta", "Zephyr"}},
    {"healer", healer_unit_tag, green, 0, 60, 10, 28, 3, 512, {"Healer", "Healers"},
     {"Alma", "Bran", "Cerys", "Dilys", "Elin", "Gwen"}},
    {"hexer", hexer_unit_tag, grey, 0, 70, 10, 26, 4, 768, {"Hexer", "Hexers"},
     {"Morwen", "Nyx", "Ossian", "Raven", "Sorcha", "Vesper"}},
};

tag list_tag(tag unit, char which) { return (unit & 0xFFFFFF00u) | uint32(uint8(which)); }

// An attack of the kind, swung with the figure's attack sequence.
monster_attack attack_of(tag projectile, int16 minimum, int16 maximum, int16 speed, int16 recovery)
{
    monster_attack a{};
    a.projectile_tag = projectile;
    a.sequences[0] = {_attack_band_level, figure_attack_sequence, {}};
    for (int i = 1; i < 4; ++i)
        a.sequences[i] = {0, NONE, {}};
    a.repetitions = 1;
    a.minimum_range = minimum;
    a.maximum_range = maximum;
    a.speed = speed;
    a.speed_variance = int16(speed / 12);
    a.velocity_spread = speed ? int16(3) : int16(0);
    a.spread_saved_per_skill = speed ? int16(1) : int16(0);
    a.recovery_ticks = recovery;
    a.recovery_saved_per_skill = 2;
    return a;
}

monster_definition magic_monster(const magic_kind &k)
{
    monster_definition m = empty_monster_definition();
    m.collection_tag = k.unit_tag;
    m.object_tag = k.unit_tag;
    m.sequences[_monster_sequence_idle] = figure_idle_sequence;
    m.sequences[_monster_sequence_moving] = figure_move_sequence;
    m.sequences[_monster_sequence_hit] = figure_hit_sequence;
    m.sequences[_monster_sequence_parrying] = parry_sequence;
    m.sequences[_monster_sequence_turning] = turn_sequence;
    m.sequences[_monster_sequence_running] = run_sequence;
    m.sequences[_monster_sequence_celebrating] = celebrate_sequence;
    m.sequences[_monster_sequence_taunting] = taunt_sequence;
    m.friendly_spacing = 51;
    m.terrain_values[terrain_cliff] = -1;
    for (uint8_t &f : m.terrain_speed_factors)
        f = 255;
    m.alarm_radius = 1024;
    m.retaliation_range = 6144;
    m.restoration_fraction = 204;
    m.hold_range = 2048;
    m.turning_rate = 546;
    m.speed = k.speed;
    m.mirror_chance = 32768;
    m.layer = 1;
    m.death_group_tag = list_tag(k.unit_tag, 'c');
    m.gib_death_group_tag = list_tag(k.unit_tag, 'c');
    m.gib_threshold = 32768;
    m.flinch_threshold = 6553;
    m.type_names_tag = list_tag(k.unit_tag, 't');
    m.individual_names_tag = list_tag(k.unit_tag, 'n');
    m.monster_class = k.monster_class;
    m.experience_value = 2;
    m.vision_range = 0;
    m.power = int16(k.cost * 10);
    m.keep_away_distance = k.reach;
    m.point_value = k.cost;
    const uint8_t acknowledgements[] = {0, 1, 3, 4, 5, 6};
    for (size_t i = 0; i < sizeof acknowledgements; ++i) {
        m.sound_tags[i] = four_cc("clik");
        m.sound_kinds[i] = acknowledgements[i];
    }
    m.unknown400 = 30;
    // Coming into play and leaving it: a shimmer of teal light.
    m.arrival_group_tag = four_cc("arrv");
    m.departure_group_tag = four_cc("dprt");
    return m;
}

void add_text(context &context, tag subgroup, const std::vector<std::string> &lines)
{
    context.add_text_tag(four_cc("stli"), subgroup, lines);
}

} // namespace

bool write_war_magic(context &context)
{
    context.add_tag(collection_group_tag, magic_art, collection_tag_bytes(magic_collection()));
    collection_reference art_reference{};
    art_reference.collection_tag = magic_art;
    art_reference.permutation_count = 1;
    context.add_tag(collection_reference_group_tag, magic_art, collection_reference_tag_bytes(art_reference));

    // ---- The spells and what they leave.
    // Damage records: type, flags, damage, delta, radius, radius delta, front speed, push.
    const struct {
        tag name;
        projectile_definition p;
    } sprites[] = {
        {four_cc("fbfx"), sprite_projectile(fire_burst_sequence, 60)},
        {four_cc("zpfx"), sprite_projectile(spark_sequence, 12)},
        {four_cc("glfx"), sprite_projectile(glow_sequence, 30)},
        {four_cc("sdfx"), sprite_projectile(stone_dust_sequence, 60)},
        {four_cc("hxfx"), sprite_projectile(hex_sequence, 12)},
        {four_cc("shim"), sprite_projectile(shimmer_sequence, 60)},
    };
    for (const auto &s : sprites)
        context.add_tag(projectile_definition_group_tag, s.name, projectile_definition_tag_bytes(s.p));
    // The shimmer of an arrival: as it ends, the unit stands there.
    projectile_definition shimmer_in = sprite_projectile(shimmer_sequence, 60);
    shimmer_in.flags |= 0x8000000;
    context.add_tag(projectile_definition_group_tag, four_cc("shin"), projectile_definition_tag_bytes(shimmer_in));

    projectile_group_definition fire_burst = group_of(four_cc("fbfx"), 1);
    fire_burst.local_group_tag = four_cc("smff");   // the smoke of fire's own
    const struct {
        tag name;
        projectile_group_definition g;
    } groups[] = {
        {four_cc("fbbu"), fire_burst},
        {four_cc("zapp"), group_of(four_cc("zpfx"), 2)},
        {four_cc("glow"), group_of(four_cc("glfx"), 3)},
        {four_cc("stdu"), group_of(four_cc("sdfx"), 1)},
        {four_cc("hexp"), group_of(four_cc("hxfx"), 2)},
        {four_cc("arrv"), group_of(four_cc("shin"), 1)},
        {four_cc("dprt"), group_of(four_cc("shim"), 2)},
        // The states of a body (the monsters' built-in groups): restoring starts with a
        // glow and sparkles now and then while it lasts; stone dust rises as a unit
        // turns to stone, chips fly when stone is struck and it crumbles when it dies;
        // a held unit glows; a stunned one sees sparks; a unit fading in or out of
        // play shimmers.
        {four_cc("inhs"), group_of(four_cc("glfx"), 2)},
        {four_cc("inhe"), group_of(four_cc("glfx"), 1, 4096)},
        {four_cc("inps"), group_of(four_cc("glfx"), 1)},
        {four_cc("inpe"), group_of(four_cc("glfx"), 1, 2048)},
        {four_cc("inpd"), group_of(four_cc("glfx"), 1)},
        {four_cc("inss"), group_of(four_cc("sdfx"), 2)},
        {four_cc("inse"), group_of(four_cc("sdfx"), 1, 2048)},
        {four_cc("insi"), group_of(four_cc("sdfx"), 1)},
        {four_cc("insd"), group_of(four_cc("sdfx"), 3)},
        {four_cc("inti"), group_of(four_cc("shim"), 1)},
        {four_cc("into"), group_of(four_cc("shim"), 1)},
        {four_cc("inte"), group_of(four_cc("shim"), 2)},
        {four_cc("in01"), group_of(four_cc("zpfx"), 1, 6553)},
    };
    for (const auto &g : groups)
        context.add_tag(projectile_group_definition_group_tag, g.name, projectile_group_definition_tag_bytes(g.g));

    // The fireball bursts where it lands or strikes, scorching the ground and setting
    // it alight where the map lets it burn.
    projectile_definition fireball = empty_projectile_definition();
    fireball.flags = 0x20 | 0x8000 | 0x10000000;
    fireball.object_tag = four_cc("miss");
    fireball.collection_tag = magic_art;
    fireball.sequences[0] = fireball_sequence;
    fireball.sequences[1] = scorch_sequence;
    fireball.detonation_group_tag = four_cc("fbbu");
    fireball.lifetime = 120;
    fireball.damage = {0, 0x2, 16, 8, 384, 0, 64, 1024};
    fireball.sound_tags[0] = four_cc("arlw");
    fireball.sound_tags[1] = four_cc("arim");
    context.add_tag(projectile_definition_group_tag, four_cc("fbal"), projectile_definition_tag_bytes(fireball));
    // A fire flask lying on the field: a firebrand's ammunition.
    projectile_definition flask = empty_projectile_definition();
    flask.flags = 0x100;
    flask.object_tag = four_cc("miss");
    flask.collection_tag = magic_art;
    flask.sequences[0] = flask_sequence;
    flask.lifetime = 150;
    context.add_tag(projectile_definition_group_tag, four_cc("flsk"), projectile_definition_tag_bytes(flask));

    // The storm bolt: lightning from the caster's hand that stuns what it strikes, and
    // singes the ground along its path.
    lightning_system_definition storm = default_lightning_system_definition;
    storm.flags = _lightning_scorches | _lightning_damages;
    storm.collection_reference_tag = four_cc("bolt");
    storm.branch_sequence = 0;
    storm.bolt_sequence = 1;
    storm.scorch_sequence = 2;
    storm.speed = 600;
    storm.hold_time = 6;
    storm.end_time = 10;
    storm.strands = 2;
    const int16 path_damage[8] = {0, 0x1000 | 0x2000, 3, 3, 96, 0, 0, 16};
    std::memcpy(storm.damage, path_damage, sizeof path_damage);
    context.add_tag(lightning_group_tag, four_cc("stbt"), lightning_tag_bytes(storm));
    projectile_definition bolt = empty_projectile_definition();
    bolt.flags = 0x1000000 | 0x4000;
    bolt.object_tag = four_cc("spri");
    bolt.collection_tag = magic_art;
    bolt.sequences[0] = spark_sequence;
    bolt.lightning_tag = four_cc("stbt");
    bolt.detonation_group_tag = four_cc("zapp");
    bolt.lifetime = 60;
    // Whoever stands where it strikes is stunned, for about three seconds at its heart
    // (damage x 15 >> 7 ticks); the caster is spared.
    bolt.damage = {2, 0x1000 | 0x2000, 768, 0, 192, 0, 0, 0};
    context.add_tag(projectile_definition_group_tag, four_cc("bolt"), projectile_definition_tag_bytes(bolt));

    // The healer's mending: it appears on the friend and sets it restoring.
    projectile_definition mend = empty_projectile_definition();
    mend.flags = 0x20000000 | 0x4000;
    mend.object_tag = four_cc("spri");
    mend.collection_tag = magic_art;
    mend.sequences[0] = glow_sequence;
    mend.detonation_group_tag = four_cc("glow");
    mend.lifetime = 30;
    // Its reach covers the friend from its feet to its middle, where it appears (a
    // figure stands 304 units tall).
    mend.damage = {3, 0x1000 | 0x2000, 1, 0, 192, 0, 0, 0};
    context.add_tag(projectile_definition_group_tag, four_cc("mend"), projectile_definition_tag_bytes(mend));

    // The hexer's stone gaze (near) and its hex (far): stone, then confusion for about
    // seven seconds.
    projectile_definition stone = empty_projectile_definition();
    stone.flags = 0;
    stone.object_tag = four_cc("miss");
    stone.collection_tag = magic_art;
    stone.sequences[0] = stone_dust_sequence;
    stone.detonation_group_tag = four_cc("stdu");
    stone.lifetime = 90;
    stone.damage = {6, 0x1000, 1, 0, 224, 0, 0, 0};   // near misses count; the feet of a unit struck at its middle
    context.add_tag(projectile_definition_group_tag, four_cc("ston"), projectile_definition_tag_bytes(stone));
    projectile_definition hex = empty_projectile_definition();
    hex.flags = 0;
    hex.object_tag = four_cc("miss");
    hex.collection_tag = magic_art;
    hex.sequences[0] = hex_sequence;
    hex.detonation_group_tag = four_cc("hexp");
    hex.lifetime = 120;
    hex.damage = {0, 0x1000 | 0x8000, 4, 2, 160, 0, 0, 256};
    hex.confusion_duration = 8533;
    context.add_tag(projectile_definition_group_tag, four_cc("hexb"), projectile_definition_tag_bytes(hex));

    // ---- The embers wand: a few fireballs for whoever picks it up, then it crumbles.
    artifact_definition wand{};
    wand.flags = _artifact_has_attack | _artifact_used_up_when_spent;
    wand.charges = 3;
    wand.charges_extra = 3;
    wand.collection_tag = magic_art;
    wand.sequence = wand_sequence;
    for (int i = 0; i < 3; ++i)
        wand.further_sequences[i] = NONE;
    for (tag &t : wand.unknown_tags)
        t = tag(NONE);
    for (int16 &m : wand.damage_modifiers)
        m = 256;
    wand.attack = attack_of(four_cc("fbal"), 768, 5120, 110, 45);
    wand.attack.flags = 0x2000;   // lobbed over the heads of friends
    wand.string_list_tag = four_cc("wand");
    wand.collection = wand.string_list = NONE;
    context.add_tag(artifact_definition_group_tag, four_cc("wand"), artifact_definition_tag_bytes(wand));
    add_text(context, four_cc("wand"), {"Embers wand", "Hurls a fireball while its charges last."});
    projectile_definition lying_wand = flask;
    lying_wand.sequences[0] = wand_sequence;
    lying_wand.artifact_tag = four_cc("wand");
    context.add_tag(projectile_definition_group_tag, four_cc("wand"), projectile_definition_tag_bytes(lying_wand));

    // ---- The local effects: sparks crackling round a stormcaller wherever it goes, and
    // the swirl over a confused unit's head.
    local_projectile_group_definition sparks =
        local_group(_lpgr_has_lifetime | _lpgr_no_surface_test, spark_sequence, four_cc("drft"));
    sparks.count_base = 2, sparks.count_range = 2;
    sparks.spawn_radius_base = 40, sparks.spawn_radius_range = 60;
    sparks.lifetime_base = 8, sparks.lifetime_range = 8;
    sparks.height_offset = 120;
    sparks.scale_base = 192;
    local_projectile_group_definition swirl =
        local_group(_lpgr_has_lifetime | _lpgr_no_surface_test, hex_sequence, four_cc("drft"));
    swirl.count_base = 3, swirl.count_range = 1;
    swirl.spawn_radius_base = 30, swirl.spawn_radius_range = 30;
    swirl.lifetime_base = 20, swirl.lifetime_range = 10;
    swirl.height_offset = 200;
    swirl.scale_base = 160;
    context.add_tag(local_projectile_group_tag, four_cc("sprk"), local_projectile_group_tag_bytes(sparks));
    context.add_tag(local_projectile_group_tag, four_cc("coef"), local_projectile_group_tag_bytes(swirl));

    // ---- The four kinds.
    for (const magic_kind &k : magic_kinds) {
        built_collection figures = unit_figure_collection(k.name, k.sign, four_cc("wmag"));
        add_poses(figures);
        context.add_tag(collection_group_tag, k.unit_tag, collection_tag_bytes(figures));
        add_team_colours(context, k.unit_tag);

        object_definition body = {};
        body.flags = _object_definition_outline | _object_definition_vitality_bar;
        body.gravity = -2;
        body.vitality = k.vitality;
        body.vitality_extra = k.vitality_extra;
        body.scale = 256;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        context.add_tag(object_definition_group_tag, k.unit_tag, object_definition_tag_bytes(body));
        add_text(context, list_tag(k.unit_tag, 't'), k.type_names);
        add_text(context, list_tag(k.unit_tag, 'n'), k.names);

        // The corpse, left by the death group.
        projectile_definition remains = empty_projectile_definition();
        remains.flags = 0x100;
        remains.object_tag = four_cc("corp");
        remains.collection_tag = k.unit_tag;
        remains.sequences[0] = figure_death_sequence;
        context.add_tag(projectile_definition_group_tag, list_tag(k.unit_tag, 'c'), projectile_definition_tag_bytes(remains));
        projectile_group_definition death = group_of(list_tag(k.unit_tag, 'c'), 1);
        death.entries[0].flags = 1 | 2;
        context.add_tag(projectile_group_definition_group_tag, list_tag(k.unit_tag, 'c'),
                        projectile_group_definition_tag_bytes(death));

        monster_definition m = magic_monster(k);
        if (k.unit_tag == firebrand_unit_tag) {
            // Fireballs while its pouch holds flasks; flasks picked up refill it.
            m.attack_count = 1;
            m.attacks[0] = attack_of(four_cc("fbal"), 1024, 5120, 100, 60);
            m.attacks[0].flags = 0x10 | 0x400 | 0x2000;   // lobbed over friends, held back from them
            // Its staff when the flasks are spent, so that it fights on to the end.
            m.attack_count = 2;
            m.attacks[1] = attack_of(four_cc("blow"), 0, 300, 0, 40);
            m.starting_ammunition = 6;
            m.random_ammunition = 3;
            m.maximum_ammunition = 12;
            m.ammunition_tag = four_cc("flsk");
        } else if (k.unit_tag == stormcaller_unit_tag) {
            m.attack_count = 1;
            m.attacks[0] = attack_of(four_cc("bolt"), 512, 6144, 0, 75);
            m.attacks[0].energy_cost = 120;
            m.maximum_energy = 360;
            m.energy_regeneration = 0;
            m.following_group_tag = four_cc("sprk");
            // The bolt only stuns: its staff finishes what it has stunned.
            m.attack_count = 2;
            m.attacks[1] = attack_of(four_cc("blow"), 0, 300, 0, 40);
        } else if (k.unit_tag == healer_unit_tag) {
            // Its special ability mends a friend; its staff strikes an enemy close by.
            m.attack_count = 2;
            m.attacks[0] = attack_of(four_cc("mend"), 0, 3072, 0, 45);
            m.attacks[0].flags = 0x80 | 0x200;
            m.attacks[0].marked = 1;
            m.attacks[0].energy_cost = 150;
            m.attacks[1] = attack_of(four_cc("blow"), 0, 300, 0, 40);
            m.maximum_energy = 300;
            m.energy_regeneration = 1;
            m.special_ability_text_tag = list_tag(k.unit_tag, 's');
            add_text(context, list_tag(k.unit_tag, 's'), {"Mend", "Heals a wounded or petrified friend."});
        } else {
            m.attack_count = 2;
            m.attacks[0] = attack_of(four_cc("ston"), 0, 2048, 90, 150);
            m.attacks[0].energy_cost = 480;
            m.attacks[1] = attack_of(four_cc("hexb"), 1024, 5120, 90, 60);
            // Its staff breaks what its gaze has turned to stone.
            m.attack_count = 3;
            m.attacks[2] = attack_of(four_cc("blow"), 0, 300, 0, 40);
            m.maximum_energy = 480;
            m.energy_regeneration = 0;
        }
        const std::vector<uint8_t> mons = monster_definition_tag_bytes(m);
        context.add_tag(monster_definition_group_tag, k.unit_tag, mons);

        add_unit_definition(context, k.unit_tag);
    }

    // ---- The shrine and its banner: the banner waves on the shrine's roof; burnt
    // down, it leaves the shrine charred (the model's second permutation).
    built_geometry shrine;
    shrine.collection_reference_tag = four_cc("ston");
    shrine.materials = {{0, 0}};
    {
        auto vertex = [&shrine](int x, int y, int z) {
            geometry_vertex v{};
            v.x = int16(x), v.y = int16(y), v.z = int16(z);
            shrine.vertices.push_back(v);
            return int16(shrine.vertices.size() - 1);
        };
        auto quad = [&shrine](int16 a, int16 b, int16 c, int16 d) {
            shrine.faces.push_back(built_face{a, c, b, 0, 0});
            shrine.faces.push_back(built_face{a, d, c, 0, 0});
        };
        auto box = [&](int x0, int y0, int z0, int x1, int y1, int z1) {
            const int16 v[8] = {vertex(x0, y0, z0), vertex(x1, y0, z0), vertex(x1, y1, z0), vertex(x0, y1, z0),
                                vertex(x0, y0, z1), vertex(x1, y0, z1), vertex(x1, y1, z1), vertex(x0, y1, z1)};
            quad(v[4], v[5], v[6], v[7]);
            quad(v[0], v[1], v[5], v[4]);
            quad(v[1], v[2], v[6], v[5]);
            quad(v[2], v[3], v[7], v[6]);
            quad(v[3], v[0], v[4], v[7]);
        };
        box(64, 64, 0, 448, 448, 96);     // the plinth
        box(128, 128, 96, 384, 384, 320); // the shrine
    }
    built_model shrine_model;
    shrine_model.geometry_tag = shrine_model_tag;
    shrine_model.vertex_flags.assign(shrine.vertices.size(), 0);
    shrine_model.permutations = {uniform_permutation(0, 0), uniform_permutation(1, 0)};
    shrine_model.footprint = {model_footprint_entry{0, 0, _footprint_blocks, {}}};
    context.add_tag(geometry_group_tag, shrine_model_tag, geometry_tag_bytes(shrine));
    context.add_tag(model_group_tag, shrine_model_tag, model_tag_bytes(shrine_model));

    object_definition banner_body = {};
    banner_body.vitality = 12;
    banner_body.scale = 256;
    for (int16 &m : banner_body.damage_modifiers)
        m = 256;
    context.add_tag(object_definition_group_tag, banner_scenery_tag, object_definition_tag_bytes(banner_body));
    scenery_definition banner = default_scenery_definition;
    banner.flags = _scenery_animated | _scenery_stands_on_model;
    banner.collection_reference_tag = magic_art;
    banner.object_tag = banner_scenery_tag;
    banner.standing_sequence = banner_sequence;
    banner.destroyed_projectile_group_tag = four_cc("fbbu");
    banner.destroyed_model_permutation_step = 1;
    context.add_tag(scenery_group_tag, banner_scenery_tag, scenery_tag_bytes(banner));

    // The splash at a wading unit's feet, the water media's effect 6: the local
    // effects' splash, once where the foot comes down.
    projectile_definition splash = sprite_projectile(3, 6);
    splash.collection_tag = four_cc("efct");
    context.add_tag(projectile_definition_group_tag, four_cc("wdfx"), projectile_definition_tag_bytes(splash));
    context.add_tag(projectile_group_definition_group_tag, four_cc("wade"),
                    projectile_group_definition_tag_bytes(group_of(four_cc("wdfx"), 1)));

    // The overhead map's key in network games switches between its two pictures.
    add_text(context, four_cc("inom"), {"Overhead map", "The land as it lies", "Where the teams stand"});
    return true;
}

// ---- What a level holds of it.

void add_war_magic(built_mesh &mesh, const war_magic_placement &placement)
{
    const tag kinds[] = {firebrand_unit_tag, stormcaller_unit_tag, healer_unit_tag, hexer_unit_tag};
    for (int16 team = 0; team < 2; ++team) {
        const war_magic_side &side = placement.sides[team];
        for (size_t k = 0; k < 4; ++k) {
            const int16 entry = add_level_palette_entry(mesh, _marker_unit, kinds[k], team);
            for (int32 i = 0; i < side.count; ++i) {
                marker_data m = level_marker(mesh, _marker_unit, entry,
                                             side.x + int32(k) * side.kind_step.x + i * side.unit_step.x,
                                             side.y + int32(k) * side.kind_step.y + i * side.unit_step.y, side.facing);
                if (side.first_identifier)
                    m.identifier = int16(side.first_identifier + int16(k) * side.count + i);
                mesh.markers.push_back(m);
            }
        }
        // Fire flasks by the firebrands, and an embers wand a little behind the line.
        const int16 flask = add_level_palette_entry(mesh, _marker_projectile, four_cc("flsk"), 0);
        for (int32 i = 0; i < 3; ++i)
            mesh.markers.push_back(level_marker(mesh, _marker_projectile, flask, side.x - 512 + i * 160,
                                                side.y - 384, 0));
        const int16 wand = add_level_palette_entry(mesh, _marker_projectile, four_cc("wand"), 0);
        mesh.markers.push_back(level_marker(mesh, _marker_projectile, wand, side.x - 1024, side.y + 256, 0));
    }
    // The shrine with its banner on the roof, where the fighting will reach it.
    const int16 shrine = add_level_palette_entry(mesh, _marker_model, shrine_model_tag, 0);
    const int16 banner = add_level_palette_entry(mesh, _marker_scenery, banner_scenery_tag, 0);
    for (const world_point2d &at : placement.shrines) {
        const int32 cx = at.x / 512, cy = at.y / 512;
        int32 ground = landscape_height(mesh, cx * 512, cy * 512);
        for (int32 dy = 0; dy <= 1; ++dy)
            for (int32 dx = 0; dx <= 1; ++dx)
                ground = std::min(ground, int32(landscape_height(mesh, (cx + dx) * 512, (cy + dy) * 512)));
        mesh.markers.push_back(level_model_marker(shrine, cx * 512, cy * 512, ground, 0));
        marker_data flag = level_marker(mesh, _marker_scenery, banner, cx * 512 + 256, cy * 512 + 256, 0);
        flag.position.z = ground + 320;
        mesh.markers.push_back(flag);
    }
}

} // namespace sample_data
