// The simulation's stored definitions, big-endian through their byte-swap definitions.
#include "sample_data/encoders/simulation.h"

#include "sample_data/encoders/cseries.h"

#include <cstring>

namespace sample_data {

using namespace vask;

// Turns definitions held in memory into stored records, and supplies blank definitions to start
// from. Each function that returns bytes appends a single record with the byte-swap definition of
// its own type. The blank ones start zeroed and then get NONE in their tags and indexes, because a
// zero left there could be taken for a real reference. A caller fills in what it needs and passes
// the record on to the matching function.
std::vector<uint8_t> monster_definition_tag_bytes(const monster_definition &d)
{
    std::vector<uint8_t> out;
    append_record(out, d, monster_definition_byte_swap);
    return out;
}

std::vector<uint8_t> object_definition_tag_bytes(const object_definition &d)
{
    std::vector<uint8_t> out;
    append_record(out, d, object_definition_byte_swap);
    return out;
}

std::vector<uint8_t> unit_definition_tag_bytes(const unit_definition &d)
{
    std::vector<uint8_t> out;
    append_record(out, d, unit_definition_byte_swap);
    return out;
}

std::vector<uint8_t> formation_definition_tag_bytes(const formation_definition &d)
{
    std::vector<uint8_t> out;
    append_record(out, d, formation_definition_byte_swap);
    return out;
}

std::vector<uint8_t> artifact_definition_tag_bytes(const artifact_definition &d)
{
    std::vector<uint8_t> out;
    append_record(out, d, artifact_definition_byte_swap);
    return out;
}

std::vector<uint8_t> projectile_definition_tag_bytes(const projectile_definition &d)
{
    std::vector<uint8_t> out;
    append_record(out, d, projectile_definition_byte_swap);
    return out;
}

std::vector<uint8_t> projectile_group_definition_tag_bytes(const projectile_group_definition &d)
{
    std::vector<uint8_t> out;
    append_record(out, d, projectile_group_definition_byte_swap);
    return out;
}

// Fields below byte 972 are set by name, and those not named stay zero. The rest is filled with
// 0xFF bytes, so that words of 16 or 32 bits alike read as -1. The fill comes last and would
// overwrite a value given earlier to a field beyond that offset, so a field moved across the
// border changes how it starts.
monster_definition empty_monster_definition()
{
    monster_definition d = {};
    const tag none = tag(NONE);
    d.collection_tag = d.object_tag = d.ambient_life_tag = d.gib_death_group_tag = none;
    d.damage_reaction_group_tag = d.death_group_tag = d.type_names_tag = d.individual_names_tag = none;
    d.third_list_tag = d.parried_group_tag = d.no_damage_group_tag = d.ammunition_tag = none;
    d.arrival_group_tag = d.following_group_tag = d.special_ability_text_tag = d.departure_group_tag = none;
    for (tag &t : d.sound_tags)
        t = none;
    // These are unsigned bytes, so 255 stands for the empty value, with all bits set.
    for (uint8_t &k : d.sound_kinds)
        k = 255;
    // Indexes count from 0, so a zeroed array would name the first sequence.
    for (int16 &s : d.sequences)
        s = NONE;
    // An attack has references at two levels, its own projectile and the sequences inside it, and
    // both must be emptied.
    for (monster_attack &a : d.attacks) {
        a.projectile_tag = none;
        for (monster_attack_sequence &s : a.sequences)
            s.sequence = NONE;
        a.projectile = NONE;
    }
    d.carriable_kind = NONE;
    d.vision_range = NONE;
    // The run-time words from +972 on: all NONE.
    std::memset(reinterpret_cast<uint8_t *>(&d) + 972, 0xFF, sizeof d - 972);
    return d;
}

// Works like the blank monster definition, with the border of the filled part at byte 224. A named
// field added beyond it would lose its value to the fill.
projectile_definition empty_projectile_definition()
{
    projectile_definition d = {};
    const tag none = tag(NONE);
    d.collection_tag = d.detonation_group_tag = d.trail_tag = d.object_tag = d.lightning_tag = none;
    d.expiry_tag = d.expiry_group_tag = d.artifact_tag = d.group124_tag = d.group128_tag = d.local_group_tag = none;
    for (tag &t : d.sound_tags)
        t = none;
    for (int16 &s : d.sequences)
        s = NONE;
    d.projectile_class = NONE;
    d.damage.type = NONE;
    // From here on the fields start with numbers of their own, not with zero or NONE.
    d.speed_factor = 256;
    d.animation_speed = 256;
    d.maximum_trails = 32767;
    d.initial_trail_chance = 65535;
    d.impact_chance = 65535;
    d.media_chance = 65535;
    d.homing_turn_rate = 546;
    // The run-time words from +224 on: all NONE.
    std::memset(reinterpret_cast<uint8_t *>(&d) + 224, 0xFF, sizeof d - 224);
    return d;
}

// Nothing is filled by offset here. Tags and indexes are emptied by name, then every entry of the
// array, so that an entry the caller leaves alone names no projectile; the other fields stay zero.
projectile_group_definition empty_projectile_group_definition()
{
    projectile_group_definition d = {};
    d.mesh_effect_tag = d.sound_tag = d.local_group_tag = tag(NONE);
    d.local_group = d.mesh_effect = d.sound = NONE;
    for (projectile_group_entry &e : d.entries) {
        e.projectile_tag = tag(NONE);
        e.projectile = NONE;
    }
    return d;
}

} // namespace sample_data
