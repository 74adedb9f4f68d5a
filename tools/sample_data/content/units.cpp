// The three unit kinds both armies field: a swordsman ('sold', melee), a bowman
// ('arch', arrows) and a slinger ('thro', a lobbed stone pot that bursts). Each has a
// collection of its figure (figures.h: eight views of idle, move, hit, a swing with its
// key frame mid-way, a death ending on its last frame, in its side's colours), its
// reference, its body, its monster and unit definitions, and a death group that
// leaves a corpse at rest.
// Their sounds: footsteps as they walk, the sword's clang on its blow, a cry as they
// fall, the arrow's and the pot's whoosh and thud, a click acknowledging orders.
#include "sample_data/content/art.h"
#include "sample_data/content/figures.h"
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
    int sign = -1;          // a caster's staff: its sign's ramp
};

// Forty names a kind: a definition hands its names out in turn to both sides' units,
// so that a side's units made turn about with the other's take every other name, and
// a selection of seventeen of one kind still shows no name twice.
const unit_kind kinds[] = {
    {"swordsman", four_cc("sold"), four_cc("csld"), four_cc("blow"), 0, 100, 20, 26, 1, 0, 300, 0, 1024,
     {"Swordsman", "Swordsmen"}, {"Aldric", "Brand", "Corwin", "Dagny", "Eamon", "Frey", "Garret", "Hild", "Ansel", "Bertil", "Cenric", "Dunmore", "Edric", "Fenn", "Godric", "Harald", "Ivo", "Jarl", "Kenric", "Leofric", "Merrick", "Norbert", "Oswin", "Piers", "Ranulf", "Sigurd", "Thane", "Ulric", "Varn", "Wystan", "Alda", "Brunhild", "Cyneburg", "Eadgyth", "Freda", "Gisla", "Helka", "Ingeborg", "Jutta", "Ketil"}},
    {"bowman", four_cc("arch"), four_cc("carc"), four_cc("arro"), 0, 60, 10, 28, 2, 1024, 6144, 120, 768,
     {"Bowman", "Bowmen"}, {"Iona", "Jory", "Kell", "Lorn", "Maren", "Nils", "Orla", "Pell", "Ailsa", "Bram", "Cael", "Dara", "Elspeth", "Finn", "Gwen", "Hamish", "Isolde", "Jonet", "Kirsty", "Lachlan", "Morven", "Niall", "Oona", "Padraig", "Rhona", "Seona", "Tavish", "Una", "Wendel", "Ysolt", "Anselm", "Birgit", "Coll", "Dughall", "Eilidh", "Fionn", "Greer", "Hector", "Innes", "Lileas"}},
    {"slinger", four_cc("thro"), four_cc("cthr"), four_cc("bomb"), 0, 70, 20, 27, 3, 1024, 4096, 110, 768,
     {"Slinger", "Slingers"}, {"Quill", "Rook", "Sable", "Tam", "Ulf", "Vesna", "Wren", "Yorick", "Arn", "Bodil", "Cuthbert", "Drost", "Ebba", "Folke", "Gorm", "Hakon", "Idris", "Jorund", "Knut", "Lisbet", "Magnus", "Nessa", "Odo", "Petra", "Rurik", "Saxa", "Torvald", "Ursa", "Vidar", "Wulf", "Asa", "Berit", "Colm", "Dalla", "Egil", "Frode", "Gudrun", "Halle", "Ingvar", "Kolbein"}},
    // Heavy foot with a long blade on a pole: in a steel cap, slow, hard to bring down.
    {"halberdier", halberdier_unit_tag, four_cc("chal"), four_cc("blow"), 1, 130, 20, 23, 2, 0, 420, 0, 1280,
     {"Halberdier", "Halberdiers"}, {"Aksel", "Bera", "Dunstan", "Edda", "Gunnar", "Hallam", "Ingrid", "Osric", "Alrik", "Bjorn", "Carr", "Dag", "Einar", "Fulk", "Geir", "Hrolf", "Ivar", "Joar", "Kari", "Leif", "Mord", "Njal", "Orm", "Ragna", "Runa", "Stig", "Tora", "Ulla", "Valdis", "Yngve", "Arnulf", "Brede", "Cort", "Dotta", "Eirik", "Frida", "Grim", "Hild", "Inga", "Jorunn"}},
};

// A kind's figure: the swordsman in a steel cap behind his shield, the bowman in a
// hood with his bow and quiver, the slinger cloaked with his sling and shot pouch, the
// halberdier capped with his halberd, a caster cloaked with the staff of his sign.
figure_style figure_of(const unit_kind &k)
{
    if (k.unit_tag == halberdier_unit_tag)
        return {k.name, staff, true, false, -1, true};
    if (k.weapon_tag == four_cc("wmag"))
        return {k.name, staff, false, true, k.sign};
    if (k.weapon_tag == four_cc("blow"))
        return {k.name, sword_and_shield, true, false};
    if (k.weapon_tag == four_cc("arro"))
        return {k.name, bow_and_quiver, false, false};
    return {k.name, sling_and_pouch, false, true};
}

built_collection unit_collection(const unit_kind &k)
{
    built_collection c = figure_collection(figure_of(k));
    const struct {
        int16 ticks, key, loop;
    } timing[number_of_figure_sequences] = {{8, 0, 0}, {3, 0, 0}, {3, 0, 0}, {4, 2, 0}, {4, 0, 3}};
    for (int16 s = 0; s < number_of_figure_sequences; ++s) {
        built_sequence &b = c.sequences[size_t(s)];
        b.ticks_per_frame = timing[s].ticks;
        b.key_frame = timing[s].key;
        b.loop_frame = timing[s].loop;
    }
    // A sequence's sounds play at its start, at its key frame and as it wraps: a step
    // each stride, the sword's clang as the blow lands, the cry as the unit falls.
    c.sequences[figure_move_sequence].sounds[sequence_key_frame_sound] = four_cc("step");
    if (k.weapon_tag == four_cc("blow"))
        c.sequences[figure_attack_sequence].sounds[sequence_key_frame_sound] = four_cc("swrd");
    c.sequences[figure_death_sequence].sounds[sequence_start_sound] = four_cc("dthc");
    return c;
}

// Sequence numbers of the missiles' collection.
enum : int16 { arrow_flight_sequence, burst_sequence };

// The missiles' sprites: an arrow in flight, seen from eight sides (a shaft with its
// head and fletching, foreshortened as it turns), and a burst of flame and smoke that
// grows and fades over four frames. Both are drawn coarser than the world's units and
// scaled up (a texel of the arrow is four world units, of the burst eight), so that an
// arrow reads as a streak and a burst fills the ground it scorches.
built_collection missile_collection()
{
    art_collection a;
    a.c.colors = palette();
    std::vector<std::vector<int16>> flight(1);
    for (int v = 0; v < views; ++v) {
        const double turn = v * 3.14159265 / 4;
        const int half = std::max(1, int(std::lround(std::fabs(std::cos(turn)) * 11)));
        flight[0].push_back(a.add_frame(art("arrow", 24, 6, [=](int x, int y) -> uint8 {
            const int dx = x - 12;
            if (std::abs(dx) > half)
                return 0;
            if (y == 3)
                return shade(dx >= half - 1 ? grey : gold, dx >= half - 1 ? 30 : 16);   // shaft and head
            if (dx <= -half + 1 && (y == 2 || y == 4))
                return shade(red, 24);                                                  // fletching
            return 0;
        }), point2d{12, 3}));
    }
    a.add_sequence("arrow", flight);
    built_sequence &arrow = a.c.sequences.back();
    arrow.ticks_per_frame = 1;
    arrow.scale = 6554 * 4;
    arrow.extents[0] = 2;    // 8 world units
    arrow.extents[1] = -1;
    arrow.extents[2] = 1;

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
    b.scale = 6554 * 8;
    b.extents[0] = 4;   // 32 world units
    b.extents[2] = 8;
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

        add_corpse(context, k.corpse_tag, k.unit_tag, figure_death_sequence);

        monster_definition m = empty_monster_definition();
        m.collection_tag = k.unit_tag;
        m.object_tag = k.unit_tag;
        m.sequences[_monster_sequence_idle] = figure_idle_sequence;
        m.sequences[_monster_sequence_moving] = figure_move_sequence;
        m.sequences[_monster_sequence_hit] = figure_hit_sequence;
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
        // How far an idle unit looks for an enemy: a sword's reach of a few strides, a
        // missile's whole range, so that bowmen and slingers left standing shoot at
        // what comes within their range instead of watching it fall on the swordsmen.
        m.hold_range = std::max<int16>(2048, k.range_high);
        m.turning_rate = 546;
        m.speed = k.speed;
        // Never drawn mirrored: the figures carry their gear in a hand of their own.
        m.mirror_chance = 0;
        m.layer = 1;
        m.attack_count = 1;
        monster_attack &attack = m.attacks[0];
        attack.projectile_tag = k.weapon_tag;
        attack.sequences[0] = {_attack_band_level, figure_attack_sequence, {}};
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
        // The halberdier's class (the one skirmishers stand up to) would otherwise
        // strike only under an order with the attack option, which a click on an enemy
        // does not give: he would walk up to his target and stand there.
        if (k.monster_class == 1)
            attack.flags |= 0x200;   // free of the class's rules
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

built_collection unit_figure_collection(const char *name, ramp sign, tag weapon_tag)
{
    unit_kind k{};
    k.name = name;
    k.sign = sign;
    k.weapon_tag = weapon_tag;
    return unit_collection(k);
}

} // namespace sample_data
