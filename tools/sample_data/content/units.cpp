// The three unit kinds both armies field: a swordsman ('sold', melee), a bowman
// ('arch', arrows) and a slinger ('thro', a lobbed stone pot that bursts). Each has a
// collection of eight views (idle, move, hit, a swing with its key frame mid-way, a
// death ending on its last frame) with a player-colour range, its reference, its body,
// its monster and unit definitions, and a death group that leaves a corpse at rest.
// Their sounds: footsteps as they walk, the sword's clang on its blow, a cry as they
// fall, the arrow's and the pot's whoosh and thud, a click acknowledging orders.
#include "sample_data/content/art.h"
#include "sample_data/content/landscape.h"
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/unit_figures.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/simulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace sample_data {

using namespace vask;

namespace {

constexpr int16 views = 8;

// Sequence numbers of unit_collection.
enum : int16 { idle_sequence, move_sequence, hit_sequence, attack_sequence, death_sequence };
// A sequence's three sound slots.
enum : int { sequence_start_sound, sequence_key_frame_sound, sequence_wrap_sound };
// The order acknowledgements a unit answers with the click: attack, movement and
// selection, each for one or two units (0, 3, 5) and for more (1, 4, 6).
constexpr uint8_t acknowledgement_kinds[] = {0, 1, 3, 4, 5, 6};

struct unit_kind {
    const char *name;
    tag unit_tag;           // unit, monster, body, collection and reference share it
    tag corpse_tag;         // the corpse projectile and the death group
    tag weapon_tag;         // the attack's projectile
    ramp cloth;
    int16 monster_class;
    int16 vitality, vitality_extra;
    int16 speed;
    int16 cost;
    int16 range_low, range_high;
    int16 launch_speed;
    // How far round it the kind threatens: the reach its groups are given, and how far
    // a unit keeping its distance stays from it. Bowmen and slingers are given little,
    // so that swordsmen set on them close in after a short step back.
    int16 reach;
    std::vector<std::string> type_names;     // one, many
    std::vector<std::string> names;
};

const unit_kind kinds[] = {
    {"swordsman", four_cc("sold"), four_cc("csld"), four_cc("blow"), red, 0, 100, 20, 26, 1, 0, 300, 0, 1024,
     {"Swordsman", "Swordsmen"}, {"Aldric", "Brand", "Corwin", "Dagny", "Eamon", "Frey", "Garret", "Hild"}},
    {"bowman", four_cc("arch"), four_cc("carc"), four_cc("arro"), green, 2, 60, 10, 28, 2, 1024, 6144, 120, 768,
     {"Bowman", "Bowmen"}, {"Iona", "Jory", "Kell", "Lorn", "Maren", "Nils", "Orla", "Pell"}},
    {"slinger", four_cc("thro"), four_cc("cthr"), four_cc("bomb"), teal, 2, 70, 20, 27, 3, 1024, 4096, 110, 768,
     {"Slinger", "Slingers"}, {"Quill", "Rook", "Sable", "Tam", "Ulf", "Vesna", "Wren", "Yorick"}},
    // Heavy foot with a long blade on a pole: steel-grey, slow, hard to bring down.
    {"halberdier", halberdier_unit_tag, four_cc("chal"), four_cc("blow"), grey, 1, 130, 20, 23, 2, 0, 420, 0, 1280,
     {"Halberdier", "Halberdiers"}, {"Aksel", "Bera", "Dunstan", "Edda", "Gunnar", "Hallam", "Ingrid", "Osric"}},
};

// The units' own paint: a ramp of saturated magenta in the palette's spare greys
// (192 on), outside both team ranges, so the team colours never recolour it. No
// terrain, scenery, model or interface art uses a colour near it: a unit's shield
// tells it from the ground whatever its side's colours are.
constexpr int shield_paint = 192;

std::vector<rgb_color> unit_palette()
{
    std::vector<rgb_color> colors = palette();
    for (int i = 0; i < 32; ++i) {
        const double level = double(i + 1) / 32.0;
        colors[size_t(shield_paint + i)] =
            color_of(uint16(65535 * 0.95 * level), uint16(65535 * 0.12 * level), uint16(65535 * 0.85 * level));
    }
    return colors;
}

uint8 shield_shade(int level) { return uint8(shield_paint + (level < 0 ? 0 : level > 31 ? 31 : level)); }

// One frame of a figure seen from view v (0 facing the viewer, turning by eighths):
// a head, a body in the team's colours (gold recoloured as the primary colour, blue as
// the secondary) with a shield in the units' own paint, legs at step s of a stride, an
// arm at the swing's phase, lying down by the fall's phase.
built_bitmap figure(const unit_kind &k, int v, int stride, int swing, int fall, bool hit)
{
    const int w = 24, h = 32;
    const double turn = v * 3.14159265 / 4;
    const int facing = int(std::lround(std::sin(turn) * 5));
    return art(k.name, int16(w), int16(h), [=](int x, int y) -> uint8 {
        // A fallen figure: a long shape near the ground.
        if (fall > 0) {
            const int top = h - 6 - (4 - fall) * 4;
            if (y < top || y > h - 2)
                return 0;
            return x > 2 && x < w - 3 ? shade(x < w / 2 ? gold : k.cloth, 14 - fall) : uint8(0);
        }
        const int cx = w / 2 + facing / 2;
        if ((x - cx) * (x - cx) + (y - 5) * (y - 5) <= 12)
            return shade(gold, hit ? 31 : 24);   // head
        // The shield on the off arm, over the side of the tunic, with a darker rim.
        const int sx = cx - 5 - facing / 3;
        if (y >= 11 && y < 19 && std::abs(x - sx) <= 2)
            return shield_shade(hit ? 31 : (y == 11 || y == 18 || std::abs(x - sx) == 2) ? 20 : 27);
        if (y >= 9 && y < 21 && std::abs(x - cx) <= 5)
            return shade(std::abs(x - cx) <= 1 ? blue : gold, hit ? 28 : 18 - (y - 9) / 3);   // tunic
        if (y >= 21 && y < 31) {
            const int lean = (y - 21) * (stride - 1) / 4;
            if (std::abs(x - (cx - 3 + lean)) <= 1 || std::abs(x - (cx + 3 - lean)) <= 1)
                return shade(grey, 9);   // legs
        }
        // The weapon arm: raised at the swing's start, forward at its end.
        const int ax = cx + 6 + facing / 3, ay = 10 + 3 * swing;
        if (std::abs(x - ax) <= 1 && y >= ay - 6 && y <= ay + 2)
            return shade(k.cloth, 26);
        return 0;
    }, _bitmap_run_length_encoded);
}

built_collection unit_collection(const unit_kind &k)
{
    art_collection a;
    a.c.colors = unit_palette();
    for (int r = 0; r < 2; ++r) {
        color_range range{};
        std::strncpy(range.name, r ? "secondary" : "primary", sizeof range.name - 1);
        range.range_flags = r ? _range_secondary_color : _range_primary_color;
        const int first = r ? blue : gold;
        for (int i = first; i < first + 32; ++i)
            range.color_mask[i / 8] |= uint8(1 << (i % 8));
        a.c.ranges.push_back(range);
    }
    auto sequence = [&](const char *name, int steps, auto make, int16 ticks, int16 key, int16 loop) {
        std::vector<std::vector<int16>> frames;
        for (int s = 0; s < steps; ++s) {
            std::vector<int16> row;
            for (int v = 0; v < views; ++v) {
                // Drawn four times the figure's size (the renderer stretches a frame's
                // texels one to one into world units): the frame's key and second
                // points keep their offset, so the animation's key points stay put.
                const int16 frame = a.add_frame(enlarged(make(v, s)), point2d{12 * 4 + 2, 31 * 4 + 3});
                a.c.frames[size_t(frame)].second_point = point2d{12 * 4 + 2 - 12, 31 * 4 + 3 - 31};
                row.push_back(frame);
            }
            frames.push_back(row);
        }
        a.add_sequence(name, frames);
        built_sequence &b = a.c.sequences.back();
        b.ticks_per_frame = ticks;
        b.key_frame = key;
        b.loop_frame = loop;
        b.extents[0] = 64;    // radius
        b.extents[1] = 0;     // bottom
        b.extents[2] = 180;   // top
    };
    // The ground shadow every frame names (entry 0): a soft ellipse 16 x 8 texels
    // (128 x 64 units), centred under the feet.
    a.c.bitmaps.push_back(pattern_bitmap("shadow", 16, 8, [](int x, int y) {
        const double dx = (x - 7.5) / 8.0, dy = (y - 3.5) / 4.0, d = dx * dx + dy * dy;
        return d >= 1.0 ? 0 : int(std::lround(160 * (1.0 - d)));
    }));
    built_shadow shadow;
    shadow.x = 512 << 10;
    shadow.y = 256 << 10;
    shadow.bitmap = int16(a.c.bitmaps.size() - 1);
    a.c.shadows.push_back(shadow);
    sequence("idle", 2, [&](int v, int s) { return figure(k, v, 1 + s % 2, 0, 0, false); }, 8, 0, 0);
    sequence("move", 4, [&](int v, int s) { return figure(k, v, s, 0, 0, false); }, 3, 0, 0);
    sequence("hit", 2, [&](int v, int s) { return figure(k, v, 1, 0, 0, s == 0); }, 3, 0, 0);
    sequence("attack", 4, [&](int v, int s) { return figure(k, v, 1, s, 0, false); }, 4, 2, 0);
    sequence("death", 4, [&](int v, int s) { return figure(k, v, 1, 0, s + 1, false); }, 4, 0, 3);
    // A sequence's sounds play at its start, at its key frame and as it wraps: a step
    // each stride, the sword's clang as the blow lands, the cry as the unit falls.
    a.c.sequences[move_sequence].sounds[sequence_key_frame_sound] = four_cc("step");
    if (k.weapon_tag == four_cc("blow"))
        a.c.sequences[attack_sequence].sounds[sequence_key_frame_sound] = four_cc("swrd");
    a.c.sequences[death_sequence].sounds[sequence_start_sound] = four_cc("dthc");
    return a.c;
}

// Sequence numbers of the missiles' collection.
enum : int16 { arrow_flight_sequence, burst_sequence };

// The missiles' sprites: an arrow in flight, seen from eight sides (a shaft with its
// head and fletching, foreshortened as it turns), and a burst of flame and smoke that
// grows and fades over four frames.
built_collection missile_collection()
{
    art_collection a;
    a.c.colors = palette();
    std::vector<std::vector<int16>> flight(1);
    for (int v = 0; v < views; ++v) {
        const double turn = v * 3.14159265 / 4;
        const int half = std::max(1, int(std::lround(std::fabs(std::cos(turn)) * 7)));
        flight[0].push_back(a.add_frame(art("arrow", 16, 6, [=](int x, int y) -> uint8 {
            const int dx = x - 8;
            if (std::abs(dx) > half)
                return 0;
            if (y == 3)
                return shade(dx == half ? grey : gold, dx == half ? 28 : 12);   // shaft and head
            if (dx == -half && (y == 2 || y == 4))
                return shade(red, 22);                                          // fletching
            return 0;
        }), point2d{8, 3}));
    }
    a.add_sequence("arrow", flight);
    built_sequence &arrow = a.c.sequences.back();
    arrow.ticks_per_frame = 1;
    arrow.extents[0] = 8;
    arrow.extents[1] = -4;
    arrow.extents[2] = 4;

    std::vector<std::vector<int16>> burst;
    for (int f = 0; f < 4; ++f) {
        const int radius = 5 + 4 * f;
        burst.push_back({a.add_frame(art("burst", 40, 40, [=](int x, int y) -> uint8 {
            const int d2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
            if (d2 > radius * radius)
                return 0;
            const int level = 31 - (d2 * 16) / (radius * radius) - 5 * f;
            // Flame at the heart, smoke at the rim as the burst fades.
            return f < 2 || d2 < (radius * radius) / 3 ? shade(gold, level) : shade(grey, level / 2 + 6);
        }, _bitmap_run_length_encoded), point2d{20, 30})});
    }
    a.add_sequence("burst", burst);
    built_sequence &b = a.c.sequences.back();
    b.ticks_per_frame = 3;
    b.loop_frame = 3;
    b.extents[0] = 32;
    b.extents[2] = 64;
    return a.c;
}

tag list_tag(const unit_kind &k, char which)
{
    return (k.unit_tag & 0xFFFFFF00u) | uint32(uint8(which));
}

// A seed of the definitions fuzz target: the kind of record, then its stored bytes.
std::vector<uint8_t> definitions_seed(uint8_t kind, const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> seed(bytes.size() + 1);
    seed[0] = kind;
    std::memcpy(seed.data() + 1, bytes.data(), bytes.size());
    return seed;
}

} // namespace

// A unit kind's two team colourings: gold and blue, then their duller seconds.
void add_team_colours(context &context, tag unit_tag)
{
    collection_reference reference{};
    reference.collection_tag = unit_tag;
    reference.permutation_count = 2;
    const rgb_color colours[2][2] = {{color_of(52000, 44000, 16000), color_of(22000, 28000, 52000)},
                                     {color_of(46000, 40000, 30000), color_of(30000, 30000, 40000)}};
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < colors_per_permutation; ++i)
            reference.permutations[p][i] = colours[p][i % 2];
    context.add_tag(collection_reference_group_tag, unit_tag, collection_reference_tag_bytes(reference));
}

// A unit kind's definition: its monster, figures and name all under the kind's own tag.
void add_unit_definition(context &context, tag unit_tag)
{
    unit_definition unit = {};
    unit.monster_tag = unit_tag;
    unit.collection_reference_tag = unit_tag;
    unit.owner = NONE;
    unit.unit_tag = unit_tag;
    unit.monster_definition = NONE;
    unit.collection_reference = NONE;
    context.add_tag(unit_definition_group_tag, unit_tag, unit_definition_tag_bytes(unit));
}

bool write_units(context &context)
{
    object_definition missile = {};
    missile.gravity = -2;
    missile.elasticity = 64;
    missile.vitality = 1;
    missile.scale = 256;
    for (int16 &m : missile.damage_modifiers)
        m = 256;
    context.add_tag(object_definition_group_tag, four_cc("miss"), object_definition_tag_bytes(missile));
    object_definition corpse = missile;
    corpse.elasticity = 0;
    corpse.vitality = 10;
    context.add_tag(object_definition_group_tag, four_cc("corp"), object_definition_tag_bytes(corpse));

    // A sprite that shows and goes: no weight, no collisions.
    object_definition sprite = missile;
    sprite.gravity = 0;
    sprite.flags = _object_definition_no_collisions;
    context.add_tag(object_definition_group_tag, four_cc("spri"), object_definition_tag_bytes(sprite));
    context.add_tag(collection_group_tag, four_cc("proj"), collection_tag_bytes(missile_collection()));

    // The weapons: an instant blow, an arrow, and a lobbed bomb that bursts over an area.
    // Damage records: type, flags, damage, delta, radius, radius delta, front speed,
    // push factor.
    projectile_definition blow = empty_projectile_definition();
    blow.flags = _projectile_instant;
    blow.object_tag = four_cc("miss");
    blow.damage = {0, 0, 18, 6, 0, 0, 0, 1024};
    context.add_tag(projectile_definition_group_tag, four_cc("blow"), projectile_definition_tag_bytes(blow));
    projectile_definition arrow = empty_projectile_definition();
    arrow.flags = 0x100;   // lies down where it comes to rest
    arrow.object_tag = four_cc("miss");
    arrow.collection_tag = four_cc("proj");
    arrow.sequences[0] = arrow_flight_sequence;
    arrow.lifetime = 150;
    // Type 4: an arrow slowed to a crawl sticks where it lands instead of breaking.
    arrow.damage = {4, 0, 12, 4, 0, 0, 0, 512};
    arrow.sound_tags[0] = four_cc("arlw");   // launch
    arrow.sound_tags[1] = four_cc("arim");   // impact
    context.add_tag(projectile_definition_group_tag, four_cc("arro"), projectile_definition_tag_bytes(arrow));

    // The bomb's burst: a sprite that plays its sequence once where the bomb landed.
    projectile_definition flash = empty_projectile_definition();
    flash.flags = 0x8 | 0x4000;   // ends with its sequence; no collision tests
    flash.object_tag = four_cc("spri");
    flash.collection_tag = four_cc("proj");
    flash.sequences[0] = burst_sequence;
    flash.lifetime = 60;
    context.add_tag(projectile_definition_group_tag, four_cc("blst"), projectile_definition_tag_bytes(flash));
    projectile_group_definition blast = empty_projectile_group_definition();
    blast.entry_count = 1;
    blast.entries[0].projectile_tag = four_cc("blst");
    blast.entries[0].flags = 1;   // at the bomb
    blast.entries[0].count = 1;
    blast.entries[0].chance = 65535;
    blast.mesh_effect_tag = four_cc("shok");   // the ground heaves round the burst
    context.add_tag(projectile_group_definition_group_tag, four_cc("blst"), projectile_group_definition_tag_bytes(blast));

    projectile_definition bomb = empty_projectile_definition();
    bomb.flags = 0x20;      // bursts when it comes to rest, and on any impact before
    bomb.object_tag = four_cc("miss");
    bomb.detonation_group_tag = four_cc("blst");
    bomb.lifetime = 120;
    bomb.damage = {0, 0x2, 30, 10, 768, 0, 64, 2048};   // a spreading explosion
    bomb.sound_tags[0] = four_cc("arlw");
    bomb.sound_tags[1] = four_cc("arim");
    context.add_tag(projectile_definition_group_tag, four_cc("bomb"), projectile_definition_tag_bytes(bomb));
    write_fuzz_seed(context, "definitions", definitions_seed(4, projectile_definition_tag_bytes(bomb)), "bomb");
    // The projectiles target: a header of choices, then the bomb and its burst group.
    for (const uint8_t choice : {uint8_t(0x0D), uint8_t(0x36)}) {
        std::vector<uint8_t> seed = {choice, 0, 16, 0, 20, 24, 0, 12};
        const std::vector<uint8_t> proj = projectile_definition_tag_bytes(bomb);
        const std::vector<uint8_t> prgr = projectile_group_definition_tag_bytes(blast);
        seed.insert(seed.end(), proj.begin(), proj.begin() + std::min<size_t>(proj.size(), 256));
        seed.insert(seed.end(), prgr.begin(), prgr.begin() + std::min<size_t>(prgr.size(), 512));
        write_fuzz_seed(context, "projectiles", seed, choice == 0x0D ? "bomb" : "arrow_like");
    }

    for (const unit_kind &k : kinds) {
        const std::vector<uint8_t> collection = collection_tag_bytes(unit_collection(k));
        context.add_tag(collection_group_tag, k.unit_tag, collection);
        add_team_colours(context, k.unit_tag);

        object_definition body = {};
        body.flags = _object_definition_outline | _object_definition_vitality_bar;
        body.gravity = -2;
        body.elasticity = 0;
        body.vitality = k.vitality;
        body.vitality_extra = k.vitality_extra;
        body.scale = 256;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        context.add_tag(object_definition_group_tag, k.unit_tag, object_definition_tag_bytes(body));

        context.add_text_tag(four_cc("stli"), list_tag(k, 't'), k.type_names);
        context.add_text_tag(four_cc("stli"), list_tag(k, 'n'), k.names);

        add_corpse(context, k.corpse_tag, k.unit_tag, death_sequence);

        monster_definition m = empty_monster_definition();
        m.collection_tag = k.unit_tag;
        m.object_tag = k.unit_tag;
        m.sequences[_monster_sequence_idle] = idle_sequence;
        m.sequences[_monster_sequence_moving] = move_sequence;
        m.sequences[_monster_sequence_hit] = hit_sequence;
        m.friendly_spacing = 51;
        // Nobody climbs the cliffs; the slinger's pouch of shot keeps it out of the deep
        // river, so it crosses at the ford or the bridge.
        m.terrain_values[terrain_cliff] = -1;
        if (k.unit_tag == four_cc("thro"))
            m.terrain_values[terrain_water] = -1;
        // The slinger carries a pouch of shot, shown as the energy bar under its picture.
        if (k.unit_tag == four_cc("thro"))
            m.maximum_energy = 300;
        // Bowmen pick up kegs and quivers lying about.
        if (k.unit_tag == archer_unit_tag)
            m.carriable_kind = bowman_carry_class;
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
        m.attack_count = 1;
        monster_attack &attack = m.attacks[0];
        attack.projectile_tag = k.weapon_tag;
        attack.sequences[0] = {_attack_band_level, attack_sequence, {}};
        attack.repetitions = 1;
        // The range, the launch speed (none for the sword's blow), a little scatter that
        // veterans lose, and a second's recovery between swings.
        attack.minimum_range = k.range_low;
        attack.maximum_range = k.range_high;
        attack.speed = k.launch_speed;
        attack.speed_variance = int16(k.launch_speed / 12);
        attack.velocity_spread = k.launch_speed ? int16(3) : int16(0);
        attack.spread_saved_per_skill = k.launch_speed ? int16(1) : int16(0);
        attack.recovery_ticks = 30;
        attack.recovery_saved_per_skill = 2;
        // The slinger's pot bursts over an area: it holds back while friends stand in
        // the blast, and it is lobbed high.
        if (k.weapon_tag == four_cc("bomb"))
            attack.flags = 0x400 | 0x2000;
        m.death_group_tag = k.corpse_tag;
        m.gib_death_group_tag = k.corpse_tag;
        m.gib_threshold = 32768;
        m.flinch_threshold = 6553;
        m.type_names_tag = list_tag(k, 't');
        m.individual_names_tag = list_tag(k, 'n');
        m.monster_class = k.monster_class;
        m.experience_value = 1;
        m.vision_range = 0;
        m.power = int16(k.cost * 10);
        m.keep_away_distance = k.reach;
        m.point_value = k.cost;
        for (size_t i = 0; i < sizeof acknowledgement_kinds; ++i) {
            m.sound_tags[i] = four_cc("clik");
            m.sound_kinds[i] = acknowledgement_kinds[i];
        }
        m.unknown400 = 30;
        const std::vector<uint8_t> mons = monster_definition_tag_bytes(m);
        context.add_tag(monster_definition_group_tag, k.unit_tag, mons);
        write_fuzz_seed(context, "definitions", definitions_seed(0, mons), k.name);

        add_unit_definition(context, k.unit_tag);
    }
    return true;
}

void add_corpse(context &context, tag corpse_tag, tag collection_tag, int16 death_sequence)
{
    projectile_definition remains = empty_projectile_definition();
    remains.flags = 0x100;
    remains.object_tag = four_cc("corp");
    remains.collection_tag = collection_tag;
    remains.sequences[0] = death_sequence;
    context.add_tag(projectile_definition_group_tag, corpse_tag, projectile_definition_tag_bytes(remains));
    projectile_group_definition death = empty_projectile_group_definition();
    death.entry_count = 1;
    death.entries[0].projectile_tag = corpse_tag;
    death.entries[0].flags = 1 | 2;   // at the body, on the ground
    death.entries[0].count = 1;
    death.entries[0].chance = 65535;
    context.add_tag(projectile_group_definition_group_tag, corpse_tag, projectile_group_definition_tag_bytes(death));
}

built_bitmap enlarged(const built_bitmap &b)
{
    return pattern_bitmap(b.name.c_str(), int16(b.width * 4), int16(b.height * 4),
                          [&](int x, int y) { return b.pixels[size_t(y / 4) * size_t(b.width) + size_t(x / 4)]; },
                          b.flags, b.pixel_format);
}

built_collection unit_figure_collection(const char *name, ramp cloth, tag weapon_tag)
{
    unit_kind k{};
    k.name = name;
    k.cloth = cloth;
    k.weapon_tag = weapon_tag;
    return unit_collection(k);
}

} // namespace sample_data
