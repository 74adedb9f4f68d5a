// Monster definitions: the stored 'mons' record, its byte-swap layout, and the
// postprocess and reference walker of the "monster" group.
#include "simulation/monster_definitions.h"

#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "graphics/shapes.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "tag_files/string_definitions.h"

namespace vask {

// Carries a stored monster definition from bytes to a usable record. The swap table mirrors the
// struct field by field, with positive numbers as bytes to step over; its last 52 bytes are the
// run-time words at offset 972, which hold nothing stored. The group object ties the table, the
// default record, the postprocess and the reference walker together. The postprocess checks the
// record, then turns tags into indices written back into the same record, and gives up at the
// first failure. Whoever uses those indices relies on it having returned true.
const byte_swap_code monster_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte,
    _bs_begin_group, number_of_monster_sequences + 14, _bs_2byte, _bs_end_group,
    16, _bs_2byte, _bs_2byte, 16,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 2,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_2byte, _bs_2byte,
    // The attacks: flags, hold-back, projectile tag, ranges, four sequences, then
    // repetitions, speed, variance, spread, recovery, the two skill savings, energy
    // cost, second flags and the run-time projectile.
    _bs_begin_group, maximum_monster_attacks,
        _bs_2byte, _bs_2byte, _bs_4byte, _bs_2byte, _bs_2byte,
        _bs_begin_group, 4, _bs_2byte, _bs_2byte, 4, _bs_end_group,
        _bs_begin_group, 10, _bs_2byte, _bs_end_group,
    _bs_end_group,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, 2, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, 2,
    _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, number_of_monster_sounds, _bs_4byte, _bs_end_group,
    _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    number_of_monster_sounds, 2,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    432, 52,
    _bs_end_group};

namespace {

// A lambda builds the record so that it can stay const. Fields not named in it are zero from the
// value initialisation.
const monster_definition default_monster_definition = [] {
    monster_definition d = {};
    d.collection_tag = tag(NONE);
    // Zero is a real sequence number, so an empty slot has to hold NONE for the postprocess to
    // tell the two apart.
    for (int16 &s : d.sequences)
        s = NONE;
    d.friendly_spacing = 51;
    d.alarm_radius = 1024;
    d.retaliation_range = 6144;
    d.restoration_fraction = 204;
    d.hold_range = 2048;
    d.turning_rate = 546;
    d.speed = 25;
    d.mirror_chance = 32768;
    d.layer = 1;
    d.object_tag = tag(NONE);
    d.carriable_kind = NONE;
    d.ambient_life_tag = tag(NONE);
    d.unknown400 = 30;
    d.gib_threshold = 32768;
    d.flinch_threshold = 6553;
    d.experience_value = 1;
    d.point_value = 1;
    // NONE is exempt from the postprocess's range test, so a definition left at its default loads
    // although other negative values are refused.
    d.vision_range = NONE;
    return d;
}();

// Filled by position: the order has to follow the fields of definition_group. The record size
// comes from the struct itself, so it cannot drift from it.
definition_group monster_group = {
    "monster", monster_definition_group_tag, 1, maximum_monster_definitions, int16(sizeof(monster_definition)),
    monster_definition_references, postprocess_monster_definition, nullptr, &default_monster_definition,
    monster_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, NONE, 0, nullptr};

// Counts zero as absent as well as NONE. The two resolvers below let just NONE through, so fields
// that may hold zero are tested with this first; otherwise zero would be looked up like a real
// tag.
bool tag_present(tag t) { return t != 0 && t != tag(NONE); }

// A tag of NONE gives NONE; a given tag that cannot be resolved fails.
bool resolve_group(tag t, int16 *index)
{
    *index = NONE;
    // Absence is a success here, with the index already set to NONE. The caller can treat false as
    // a broken reference.
    if (t == tag(NONE))
        return true;
    *index = get_definition(get_projectile_group_definitions(), t);
    return *index != NONE;
}

// Follows the same rule as resolve_group: NONE succeeds with no list, and a given tag that does
// not load fails.
bool resolve_string_list(tag t, int16 *index)
{
    *index = NONE;
    if (t == tag(NONE))
        return true;
    *index = load_string_list(t);
    return *index != NONE;
}

} // namespace

definition_group *get_monster_definitions() { return &monster_group; }

monster_definition *get_monster_definition(int16 index)
{
    // NONE and other negative indices give null, so callers can pass an unset definition index and
    // test the pointer.
    if (index < 0)
        return nullptr;
    return static_cast<monster_definition *>(get_definition_data(&monster_group, index));
}

// Passes each tag together with the address of its run-time index, so the reporter can reach both.
// The last argument is 0 for the collection, the object and the projectiles, and 1 for the effect
// groups and string lists.
void monster_definition_references(definition_group *, int16, void *record, definition_reference_report report)
{
    monster_definition *d = static_cast<monster_definition *>(record);
    report(collection_group_tag, d->collection_tag, &d->collection, 0);
    report(object_definition_group_tag, d->object_tag, &d->object_definition, 0);
    // The stored count is not trusted here: a record claiming 9 attacks has four walked, and a
    // negative count none, which keeps the loop inside the array.
    const int16 attacks = pin(d->attack_count, int16(0), maximum_monster_attacks);
    for (int16 i = 0; i < attacks; ++i)
        report(projectile_definition_group_tag, d->attacks[i].projectile_tag, &d->attacks[i].projectile, 0);
    report(projectile_group_definition_group_tag, d->gib_death_group_tag, &d->gib_death_group, 1);
    report(projectile_group_definition_group_tag, d->death_group_tag, &d->death_group, 1);
    report(projectile_group_definition_group_tag, d->damage_reaction_group_tag, &d->damage_reaction_group, 1);
    report(four_cc("stli"), d->type_names_tag, &d->type_names, 1);
    report(four_cc("stli"), d->individual_names_tag, &d->individual_names, 1);
    report(four_cc("stli"), d->third_list_tag, &d->third_list, 1);
}

// Works from top to bottom because later steps need earlier results: sequences are checked against
// the collection loaded first. A false return can leave the record partly filled in, so its
// indices mean nothing then.
bool postprocess_monster_definition(definition_group *group, int16 index, uint32, void *record)
{
    monster_definition *d = static_cast<monster_definition *>(record);
    // Loops over attacks and the visibility stamps trust these two words: a record
    // that holds more than four attacks or a stamp the visibility buffers do not
    // have is damaged.
    if (d->attack_count < 0 || d->attack_count > maximum_monster_attacks ||
        (d->vision_range != NONE && (d->vision_range < 0 || d->vision_range > maximum_vision_stamp))) {
        report_error(error_data_corrupted, __FILE__, __LINE__, "'%s' monster definition is damaged.",
                     tag_to_string(get_definition_subgroup(group, index)));
        return false;
    }
    d->collection = load_collection(d->collection_tag);
    d->object_definition = get_definition(get_object_definitions(), d->object_tag);
    // Unlike the effect groups further down, these two are required: NONE in either refuses the
    // definition.
    if (d->collection == NONE || d->object_definition == NONE)
        return false;
    d->name_counter = NONE;

    for (int16 i = 0; i < d->attack_count; ++i) {
        monster_attack &attack = d->attacks[i];
        attack.projectile = get_definition(get_projectile_definitions(), attack.projectile_tag);
        if (attack.projectile == NONE)
            return false;
        // The four slots are checked whether or not the attack uses them, so one bad number in a
        // spare slot refuses the record.
        for (const monster_attack_sequence &s : attack.sequences) {
            if (!sequence_index_valid(d->collection, s.sequence))
                return false;
            // Attack sequences take the idle sequence's sound settings. The copy needs two real
            // sequences, hence both tests against NONE.
            if (s.sequence != NONE && d->sequences[_monster_sequence_idle] != NONE)
                copy_sequence_sound_settings(d->collection, d->sequences[_monster_sequence_idle], s.sequence);
        }
    }

    // Bit t is set when terrain type t has a negative value. Negative values at types 3 and 5 give
    // 0x8 | 0x20 = 0x28. The mask is rebuilt on each load, replacing whatever the record held.
    uint16 mask = 0;
    for (int32 t = 0; t < 16; ++t)
        if (d->terrain_values[t] < 0)
            mask = uint16(mask | (1u << t));
    d->impassable_terrain = mask;

    // These tags may be NONE, but zero is not taken as absent; the first one that fails ends the
    // load.
    if (!resolve_group(d->gib_death_group_tag, &d->gib_death_group) ||
        !resolve_group(d->death_group_tag, &d->death_group) ||
        !resolve_group(d->damage_reaction_group_tag, &d->damage_reaction_group) ||
        !resolve_group(d->no_damage_group_tag, &d->no_damage_group) ||
        !resolve_group(d->parried_group_tag, &d->parried_group))
        return false;
    // Set beforehand because resolve_group is skipped when the tag is zero or NONE, and a stale
    // stored word would otherwise remain.
    d->arrival_group = NONE;
    d->departure_group = NONE;
    if (tag_present(d->arrival_group_tag) && !resolve_group(d->arrival_group_tag, &d->arrival_group))
        return false;
    if (tag_present(d->departure_group_tag) && !resolve_group(d->departure_group_tag, &d->departure_group))
        return false;
    // Same pattern: the index starts as NONE and a given tag must resolve.
    d->ammunition_projectile = NONE;
    if (d->ammunition_tag != tag(NONE)) {
        d->ammunition_projectile = get_definition(get_projectile_definitions(), d->ammunition_tag);
        if (d->ammunition_projectile == NONE)
            return false;
    }
    if (!resolve_string_list(d->type_names_tag, &d->type_names))
        return false;
    d->special_ability_text = NONE;
    if (tag_present(d->special_ability_text_tag) &&
        !resolve_string_list(d->special_ability_text_tag, &d->special_ability_text))
        return false;
    if (!resolve_string_list(d->individual_names_tag, &d->individual_names) ||
        !resolve_string_list(d->third_list_tag, &d->third_list))
        return false;
    // Goes through the world hook instead of resolve_group, because it names a local projectile
    // group and its index comes from that loader.
    d->following_group = NONE;
    if (tag_present(d->following_group_tag)) {
        d->following_group = get_simulation_world_hooks().load_local_projectile_group(d->following_group_tag);
        if (d->following_group == NONE)
            return false;
    }

    // Empty places stay NONE and keep their position, so index i still matches tag i. A definition
    // with three sound tags ends with seven NONE entries.
    for (int32 i = 0; i < number_of_monster_sounds; ++i) {
        d->sounds[i] = NONE;
        if (d->sound_tags[i] == tag(NONE))
            continue;
        d->sounds[i] = get_simulation_hooks().load_sound(d->sound_tags[i]);
        if (d->sounds[i] == NONE)
            return false;
    }

    for (int32 slot = 0; slot < number_of_monster_sequences; ++slot) {
        if (!sequence_index_valid(d->collection, d->sequences[slot]))
            return false;
        // The idle slot is left out so that it is not copied onto itself, and nothing is copied
        // when there is no idle sequence.
        if (slot != _monster_sequence_idle && d->sequences[slot] != NONE && d->sequences[_monster_sequence_idle] != NONE)
            copy_sequence_sound_settings(d->collection, d->sequences[_monster_sequence_idle], d->sequences[slot]);
    }
    return true;
}

} // namespace vask
