// Projectiles and projectile groups: the array, both definition groups and their
// load step. The projectile update stays idle until flight and detonation are built.
#include "simulation/projectiles.h"

#include "graphics/shapes.h"
#include "simulation/monster_identifiers.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

namespace vask {

const byte_swap_code projectile_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte,
    _bs_begin_group, 10, _bs_2byte, _bs_end_group,
    _bs_4byte, 4,
    _bs_begin_group, 4, _bs_4byte, _bs_end_group,
    _bs_begin_group, 8, _bs_2byte, _bs_end_group,
    _bs_4byte, _bs_4byte, 4,
    _bs_begin_group, 8, _bs_2byte, _bs_end_group,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_2byte, 82,
    _bs_begin_group, 16, _bs_2byte, _bs_end_group,
    _bs_end_group};

const byte_swap_code projectile_group_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_4byte, 6, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, maximum_projectile_group_entries,
        _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 4, _bs_2byte, 8, _bs_2byte,
    _bs_end_group,
    _bs_end_group};

namespace {

const projectile_definition default_projectile_definition = [] {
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
    d.speed_factor = 256;
    d.animation_speed = 256;
    d.maximum_trails = 32767;
    d.initial_trail_chance = 65535;
    d.impact_chance = 65535;
    d.media_chance = 65535;
    d.homing_turn_rate = 546;
    return d;
}();

const projectile_group_definition default_projectile_group_definition = [] {
    projectile_group_definition d = {};
    d.mesh_effect_tag = d.sound_tag = d.local_group_tag = tag(NONE);
    for (projectile_group_entry &e : d.entries)
        e.projectile_tag = tag(NONE);
    return d;
}();

data_array projectile_array = {"projectile", maximum_projectiles, int16(sizeof(projectile_data)), 0, 0, NONE, 0, 0,
                               nullptr, nullptr};

definition_group projectile_group = {
    "projectile", projectile_definition_group_tag, 1, maximum_projectile_definitions,
    int16(sizeof(projectile_definition)), projectile_definition_references, postprocess_projectile_definition, nullptr,
    &default_projectile_definition, projectile_definition_byte_swap, definition_group_marker,
    nullptr, nullptr, nullptr, NONE, 0, nullptr};

definition_group projectile_group_group = {
    "projectile group", projectile_group_definition_group_tag, 1, maximum_projectile_group_definitions,
    int16(sizeof(projectile_group_definition)), projectile_group_definition_references,
    postprocess_projectile_group_definition, nullptr, &default_projectile_group_definition,
    projectile_group_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, NONE, 0, nullptr};

// A tag of NONE gives NONE; a given one must load.
bool resolve(definition_group *group, tag t, int16 *index)
{
    *index = NONE;
    if (t == tag(NONE))
        return true;
    *index = get_definition(group, t);
    return *index != NONE;
}

bool resolve_sound(tag t, int16 *index)
{
    *index = NONE;
    if (t == tag(NONE))
        return true;
    *index = get_simulation_hooks().load_sound(t);
    return *index != NONE;
}

} // namespace

data_array *get_projectile_array() { return &projectile_array; }
definition_group *get_projectile_definitions() { return &projectile_group; }
definition_group *get_projectile_group_definitions() { return &projectile_group_group; }

projectile_definition *get_projectile_definition(int16 index)
{
    if (index < 0)
        return nullptr;
    return static_cast<projectile_definition *>(get_definition_data(&projectile_group, index));
}

projectile_group_definition *get_projectile_group_definition(int16 index)
{
    if (index < 0)
        return nullptr;
    return static_cast<projectile_group_definition *>(get_definition_data(&projectile_group_group, index));
}

projectile_data *get_projectile_data(int16 index)
{
    return static_cast<projectile_data *>(get_used_datum(&projectile_array, index));
}

void initialize_projectiles()
{
    if (!projectile_array.data) {
        allocate_data_array(&projectile_array);
        allocate_definitions(&projectile_group);
        allocate_definitions(&projectile_group_group);
        add_monster_removal_hook(clear_projectile_monster_references);
    }
}

void initialize_projectiles_for_new_map()
{
    initialize_projectiles();
    make_data_array_valid(&projectile_array);
    make_definitions_valid(&projectile_group);
    make_definitions_valid(&projectile_group_group);
}

void dispose_projectiles_for_map()
{
    invalidate_data_array(&projectile_array);
    invalidate_definitions(&projectile_group);
    invalidate_definitions(&projectile_group_group);
}

void update_projectiles() {}

void projectile_definition_references(definition_group *, int16, void *record, definition_reference_report report)
{
    projectile_definition *d = static_cast<projectile_definition *>(record);
    report(object_definition_group_tag, d->object_tag, &d->object_definition, 0);
    report(collection_group_tag, d->collection_tag, &d->collection, 1);
    report(projectile_group_definition_group_tag, d->detonation_group_tag, &d->detonation_group, 1);
    report(projectile_definition_group_tag, d->trail_tag, &d->trail, 1);
    report(artifact_definition_group_tag, d->artifact_tag, &d->artifact, 1);
    report(projectile_definition_group_tag, d->expiry_tag, &d->expiry, 1);
    report(projectile_group_definition_group_tag, d->expiry_group_tag, &d->expiry_group, 1);
    report(projectile_group_definition_group_tag, d->group124_tag, &d->group124, 1);
    report(projectile_group_definition_group_tag, d->group128_tag, &d->group128, 1);
}

bool postprocess_projectile_definition(definition_group *, int16, uint32, void *record)
{
    projectile_definition *d = static_cast<projectile_definition *>(record);
    d->object_definition = get_definition(get_object_definitions(), d->object_tag);
    if (d->object_definition == NONE)
        return false;
    d->collection = NONE;
    d->color_table = 0;
    if (d->collection_tag != tag(NONE)) {
        d->collection = load_collection(d->collection_tag);
        if (d->collection == NONE)
            return false;
        for (int16 s : d->sequences)
            if (!sequence_index_valid(d->collection, s))
                return false;
    } else {
        for (int16 &s : d->sequences)
            s = NONE;
    }
    d->lightning = NONE;
    if (d->flags & _projectile_lightning) {
        // Lightning systems belong to the world's effects, not yet registered here.
        return false;
    }
    if (!resolve(&projectile_group_group, d->detonation_group_tag, &d->detonation_group) ||
        !resolve(&projectile_group, d->trail_tag, &d->trail) ||
        !resolve(get_artifact_definitions(), d->artifact_tag, &d->artifact) ||
        !resolve(&projectile_group, d->expiry_tag, &d->expiry) ||
        !resolve(&projectile_group_group, d->expiry_group_tag, &d->expiry_group) ||
        !resolve(&projectile_group_group, d->group124_tag, &d->group124) ||
        !resolve(&projectile_group_group, d->group128_tag, &d->group128))
        return false;
    d->local_group = NONE;
    if (d->local_group_tag != tag(NONE)) {
        d->local_group = get_simulation_world_hooks().load_local_projectile_group(d->local_group_tag);
        if (d->local_group == NONE)
            return false;
    }
    if (!resolve_sound(d->sound_tags[0], &d->launch_sound) || !resolve_sound(d->sound_tags[1], &d->impact_sound))
        return false;
    if (!(d->flags & _projectile_instant))
        d->damage.flags |= 0x8;
    return true;
}

void projectile_group_definition_references(definition_group *, int16, void *record,
                                            definition_reference_report report)
{
    projectile_group_definition *d = static_cast<projectile_group_definition *>(record);
    const int16 count = pin(d->entry_count, int16(0), maximum_projectile_group_entries);
    for (int16 i = 0; i < count; ++i)
        report(projectile_definition_group_tag, d->entries[i].projectile_tag, &d->entries[i].projectile, 0);
}

bool postprocess_projectile_group_definition(definition_group *, int16, uint32, void *record)
{
    projectile_group_definition *d = static_cast<projectile_group_definition *>(record);
    // The entry count bounds every walk over the fifteen entries.
    if (d->entry_count < 0 || d->entry_count > maximum_projectile_group_entries)
        return false;
    d->mesh_effect = NONE;
    d->local_group = NONE;
    if (d->local_group_tag != tag(NONE)) {
        d->local_group = get_simulation_world_hooks().load_local_projectile_group(d->local_group_tag);
        if (d->local_group == NONE)
            return false;
    }
    for (int16 i = 0; i < d->entry_count; ++i) {
        projectile_group_entry &entry = d->entries[i];
        entry.projectile = get_definition(&projectile_group, entry.projectile_tag);
        if (entry.projectile == NONE)
            return false;
    }
    return resolve_sound(d->sound_tag, &d->sound);
}

void clear_projectile_monster_references(int16 monster, int16)
{
    for (int16 i = 0; i < projectile_array.high_water; ++i) {
        projectile_data *p = get_projectile_data(i);
        if (!p)
            continue;
        if (p->source_monster == monster)
            p->source_monster = NONE;
        if (p->target_monster == monster)
            p->target_monster = NONE;
    }
}

bool projectile_body_is_indestructible(int16 projectile)
{
    const projectile_data *p = get_projectile_data(projectile);
    const projectile_definition *d = p ? get_projectile_definition(p->definition) : nullptr;
    return d && (d->flags & _projectile_never_destroyed);
}

// Until projectile flight is built, nothing is made: attacks release no projectile.
int16 new_projectile(const projectile_request *) { return NONE; }

} // namespace vask
