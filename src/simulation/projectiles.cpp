// Projectiles and projectile groups: the array, both definition groups and their
// load step. The projectile update stays idle until flight and detonation are built.
#include "simulation/projectiles.h"

#include "simulation/flags.h"

#include "cseries/errors.h"
#include "graphics/shapes.h"

#include "shell/world_clock.h"
#include "tag_files/tag_files.h"
#include "simulation/monster_damage.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/wind.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

#include <cstdlib>

namespace vask {

// Makes, flies and ends projectiles. The load step turns a definition's tags into indices;
// new_projectile pairs a record in the projectile array with a body object, and update_projectiles
// steps those records through delay, animation, trails, motion and lifetime. An ending goes to
// detonate_projectile, expire_projectile or delete_projectile, and the first two can make groups
// that call new_projectile again. Such nested calls may free a record and reuse its slot, so code
// that goes on afterwards looks the record up again by index and salt. The arrays must be
// allocated and made valid for the map before projectiles are made.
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
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_2byte, _bs_2byte, 80,
    _bs_begin_group, 16, _bs_2byte, _bs_end_group,
    _bs_end_group};

// The repeat count of the inner group is the same constant that bounds the loops over the entries,
// so a change to that constant changes the swapped length too. The codes have to follow the field
// order of projectile_group_definition.
const byte_swap_code projectile_group_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_4byte, 6, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, maximum_projectile_group_entries,
        _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 4, _bs_2byte, 8, _bs_2byte,
    _bs_end_group,
    _bs_end_group};

namespace {

// Starting values for a projectile definition. Tags and indices are set to NONE explicitly because
// the load step treats NONE as "not given", while a tag left at 0 would be looked up and could
// fail the definition.
const projectile_definition default_projectile_definition = [] {
    projectile_definition d = {};
    const tag none = tag(NONE);
    d.collection_tag = d.detonation_group_tag = d.trail_tag = d.object_tag = d.lightning_tag = none;
    d.expiry_tag = d.expiry_group_tag = d.artifact_tag = d.group124_tag = d.group128_tag = d.local_group_tag = none;
    for (tag &t : d.sound_tags)
        t = none;
    for (int16 &s : d.sequences)
        s = NONE;
    // NONE matches neither class 8 nor 9, the two classes tested when a body is made and when a
    // group asks for detonation.
    d.projectile_class = NONE;
    // With a damage type of NONE a detonation skips its whole damage step, and can still make its
    // group.
    d.damage.type = NONE;
    // Speed factors are in 256ths, so 256 leaves the requested velocity as it is: 100 * 256 >> 8
    // is 100.
    d.speed_factor = 256;
    d.animation_speed = 256;
    d.maximum_trails = 32767;
    // Chances are compared as draw <= chance, so 65535 lets through any 16-bit draw. By default an
    // impact or an entry into media therefore passes its chance test.
    d.initial_trail_chance = 65535;
    d.impact_chance = 65535;
    d.media_chance = 65535;
    // Used by steer_homing as 8 * 546 = 4368 angle units for one correction, which comes every
    // eighth tick.
    d.homing_turn_rate = 546;
    return d;
}();

// Entry tags start as NONE, which the load step does not accept for an entry within the count; an
// entry counted in must name a projectile that loads.
const projectile_group_definition default_projectile_group_definition = [] {
    projectile_group_definition d = {};
    d.mesh_effect_tag = d.sound_tag = d.local_group_tag = tag(NONE);
    for (projectile_group_entry &e : d.entries)
        e.projectile_tag = tag(NONE);
    return d;
}();

// The storage pointers start null, and initialize_projectiles tests the data pointer to know
// whether allocation has been done.
data_array projectile_array = {"projectile", maximum_projectiles, int16(sizeof(projectile_data)), 0, 0, NONE, 0, 0,
                               nullptr, nullptr};

// Ties the group to its loading functions: projectile_definition_references names what a
// definition refers to, and postprocess_projectile_definition fills in the indices and can refuse
// the record.
definition_group projectile_group = {
    "projectile", projectile_definition_group_tag, 1, maximum_projectile_definitions,
    int16(sizeof(projectile_definition)), projectile_definition_references, postprocess_projectile_definition, nullptr,
    &default_projectile_definition, projectile_definition_byte_swap, definition_group_marker,
    nullptr, nullptr, nullptr, NONE, 0, nullptr};

// Projectiles and projectile groups name each other, by detonation and expiry groups one way and
// by entries the other, so the two definition groups are allocated, made valid and invalidated
// together.
definition_group projectile_group_group = {
    "projectile group", projectile_group_definition_group_tag, 1, maximum_projectile_group_definitions,
    int16(sizeof(projectile_group_definition)), projectile_group_definition_references,
    postprocess_projectile_group_definition, nullptr, &default_projectile_group_definition,
    projectile_group_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, NONE, 0, nullptr};

// A tag of NONE gives NONE; a given one must load.
bool resolve(definition_group *group, tag t, int16 *index)
{
    *index = NONE;
    // Success with *index left at NONE. A caller that cannot do without the definition has to test
    // the index as well, as the lightning check in postprocess_projectile_definition does.
    if (t == tag(NONE))
        return true;
    *index = get_definition(group, t);
    return *index != NONE;
}

bool resolve_sound(tag t, int16 *index)
{
    *index = NONE;
    // The same contract as resolve, but the sound comes through the simulation hooks. A sound that
    // is named but does not load fails the definition.
    if (t == tag(NONE))
        return true;
    *index = get_simulation_hooks().load_sound(t);
    return *index != NONE;
}

// The built-in trail projectiles may be absent from the data.
int16 load_built_in(tag t)
{
    // Looks for the tag first, so an absent built-in trail gives NONE without a call to
    // get_definition. With NONE, spawn_trail's request is refused by new_projectile and no trail
    // appears.
    return find_tag(projectile_definition_group_tag, t) == uint32(NONE) ? int16(NONE) : get_definition(&projectile_group, t);
}

// Both are set again at each new map, because definition indices are given up when the definitions
// are invalidated at map end.
int16 built_in_trail_indc = NONE;
int16 built_in_trail_inst = NONE;

} // namespace

data_array *get_projectile_array() { return &projectile_array; }
definition_group *get_projectile_definitions() { return &projectile_group; }
definition_group *get_projectile_group_definitions() { return &projectile_group_group; }

// Negative indices give null, so callers can pass a NONE definition straight in. Fade records
// depend on this, since NONE is their definition.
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

// Callers test the result for null, as a slot may have been emptied by an earlier detonation. The
// index alone does not show whether the slot has been reused; same_projectile checks the salt for
// that.
projectile_data *get_projectile_data(int16 index)
{
    return static_cast<projectile_data *>(get_used_datum(&projectile_array, index));
}

// May be called again without harm to what is there: once the array has storage nothing is done,
// so the definitions are not allocated twice and the monster removal hook is added once.
void initialize_projectiles()
{
    if (!projectile_array.data) {
        allocate_data_array(&projectile_array);
        allocate_definitions(&projectile_group);
        allocate_definitions(&projectile_group_group);
        add_monster_removal_hook(clear_projectile_monster_references);
    }
}

// The order matters. Storage must exist before it is made valid, and both definition groups must
// be valid before the built-in trails are loaded into them.
void initialize_projectiles_for_new_map()
{
    initialize_projectiles();
    make_data_array_valid(&projectile_array);
    make_definitions_valid(&projectile_group);
    make_definitions_valid(&projectile_group_group);
    built_in_trail_indc = load_built_in(four_cc("indc"));
    built_in_trail_inst = load_built_in(four_cc("inst"));
}

// The storage stays allocated for the next map; only its contents stop being valid.
void dispose_projectiles_for_map()
{
    invalidate_data_array(&projectile_array);
    invalidate_definitions(&projectile_group);
    invalidate_definitions(&projectile_group_group);
}

// Reports each of these tags with the place of its index. The last argument is 0 for the object,
// which the load step requires, and 1 for those it accepts as NONE. Lightning, sound and local
// group tags are not reported here; postprocess_projectile_definition resolves them itself.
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

// Turns tags into indices after loading. False means the definition cannot be used: a tag that is
// given must load, while NONE is accepted for the optional ones. Other functions here read the
// indices set at this point, not the tags.
bool postprocess_projectile_definition(definition_group *, int16, uint32, void *record)
{
    projectile_definition *d = static_cast<projectile_definition *>(record);
    // The media effect kind picks one of three media groups.
    if (d->media_effect_kind > 2) {
        report_error(error_data_corrupted, __FILE__, __LINE__, "projectile media effect kind %d is not 0 to 2.",
                     int(d->media_effect_kind));
        return false;
    }
    // The one reference with no optional form: new_projectile gives each projectile a body made
    // from this object definition.
    d->object_definition = get_definition(get_object_definitions(), d->object_tag);
    if (d->object_definition == NONE)
        return false;
    d->collection = NONE;
    d->color_table = 0;
    if (d->collection_tag != tag(NONE)) {
        d->collection = load_collection(d->collection_tag);
        if (d->collection == NONE)
            return false;
        // The sequences are checked against the collection just loaded, so later drawing and
        // decals can use them without another check.
        for (int16 s : d->sequences)
            if (!sequence_index_valid(d->collection, s))
                return false;
    } else {
        // Sequence numbers mean nothing without a collection. As NONE they make new_projectile
        // skip the body's sequence and stamp_projectile_decal do nothing.
        for (int16 &s : d->sequences)
            s = NONE;
    }
    d->lightning = NONE;
    // The lightning tag is looked at only with the lightning flag set, and then NONE is refused
    // too, although resolve counts it as a success. Without the flag a stray tag is ignored.
    if ((d->flags & _projectile_lightning) &&
        (!resolve(get_lightning_definitions(), d->lightning_tag, &d->lightning) || d->lightning == NONE))
        return false;
    if (!resolve(&projectile_group_group, d->detonation_group_tag, &d->detonation_group) ||
        !resolve(&projectile_group, d->trail_tag, &d->trail) ||
        !resolve(get_artifact_definitions(), d->artifact_tag, &d->artifact) ||
        !resolve(&projectile_group, d->expiry_tag, &d->expiry) ||
        !resolve(&projectile_group_group, d->expiry_group_tag, &d->expiry_group) ||
        !resolve(&projectile_group_group, d->group124_tag, &d->group124) ||
        !resolve(&projectile_group_group, d->group128_tag, &d->group128))
        return false;
    d->local_group = NONE;
    // Local groups belong to the world hooks rather than to a definition group here, so they are
    // loaded through the hook with the same rule: NONE is accepted, a named one must load.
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
    // The count is pinned because a report has no way to refuse it. A count of 40 walks as far as
    // the last entry and no further; postprocess_projectile_group_definition is what rejects the
    // record.
    const int16 count = pin(d->entry_count, int16(0), maximum_projectile_group_entries);
    for (int16 i = 0; i < count; ++i)
        report(projectile_definition_group_tag, d->entries[i].projectile_tag, &d->entries[i].projectile, 0);
}

bool postprocess_projectile_group_definition(definition_group *, int16, uint32, void *record)
{
    projectile_group_definition *d = static_cast<projectile_group_definition *>(record);
    // The entry count bounds every walk over the fifteen entries.
    if (d->entry_count < 0 || d->entry_count > maximum_projectile_group_entries) {
        report_error(error_data_corrupted, __FILE__, __LINE__, "projectile group entry count %d is not 0 to %d.",
                     int(d->entry_count), int(maximum_projectile_group_entries));
        return false;
    }
    d->mesh_effect = NONE;
    d->local_group = NONE;
    // A shock wave the data cannot give leaves the group without one: only a missing
    // entry projectile fails the group.
    if (d->mesh_effect_tag != tag(NONE))
        d->mesh_effect = get_simulation_world_hooks().load_mesh_effect(d->mesh_effect_tag);
    if (d->local_group_tag != tag(NONE)) {
        d->local_group = get_simulation_world_hooks().load_local_projectile_group(d->local_group_tag);
        if (d->local_group == NONE)
            return false;
    }
    for (int16 i = 0; i < d->entry_count; ++i) {
        projectile_group_entry &entry = d->entries[i];
        // Entries differ from the optional tags: one within the count with a tag of NONE, or one
        // that does not load, fails the whole group.
        entry.projectile = get_definition(&projectile_group, entry.projectile_tag);
        if (entry.projectile == NONE)
            return false;
    }
    return resolve_sound(d->sound_tag, &d->sound);
}

// Run when a monster is removed, through the hook added by initialize_projectiles. Without it a
// projectile in flight could credit its damage to, or home on, whichever monster takes the slot
// next. The source unit is left alone, so the damage can still be credited to the unit.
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

// False for an empty slot and for a fade record, since neither has a definition to carry the flag.
bool projectile_body_is_indestructible(int16 projectile)
{
    const projectile_data *p = get_projectile_data(projectile);
    const projectile_definition *d = p ? get_projectile_definition(p->definition) : nullptr;
    return d && (d->flags & _projectile_never_destroyed);
}

// ---- Making projectiles and groups.

namespace {

// A whole number from 0 up to just below extra: with extra 10, a draw of 32768 gives 327680 >> 16
// = 5. With extra 0 or less no random number is drawn, so giving a definition an extra shifts the
// draws that follow it.
int32 random_extra(int32 extra) { return extra > 0 ? (extra * int32(game_random())) >> 16 : 0; }

constexpr int16 maximum_group_nesting = 8;
// Projectiles that detonate as they are made free their records at once, so a full
// array never stops a chain of them: a damaged group whose projectiles detonate into
// groups again would draw for fifteen entries of a thousand projectiles at each of the
// eight levels, without end. A whole chain, from its outermost group through every
// group its projectiles' detonations and expiries make, draws for no more projectiles
// than the array holds; a burst and its sparks stay far below (the game's own groups
// draw for three at most).
constexpr int32 maximum_chain_draws = maximum_projectiles;

// 0 while there is no game data, so an option bit tested then reads as off.
uint32 current_game_options() { return get_game_data() ? get_game_data()->options : 0; }
// Values kept in 16 bits wrap explicitly.
int16 wrap16(int32 v) { return int16(uint16(uint32(v))); }
int32 game_time() { return get_game_data() ? get_game_data()->game_time : 0; }

// Null when the monster is gone or has no body, which lets callers treat both as "no target to aim
// at".
object_data *body_of_monster(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m ? get_object_data(m->body) : nullptr;
}

// The centre of an object's body: its position raised by the middle of its extent.
world_point3d object_centre(const object_data *o)
{
    return {o->position.x, o->position.y, o->position.z + ((int32(o->bottom) + o->top) >> 1)};
}

// The record at index while it is still the one with that salt: a detonation's group
// may free the record and reuse its slot.
projectile_data *same_projectile(int16 index, uint16 salt)
{
    return static_cast<projectile_data *>(get_datum(&projectile_array, index, int16(salt)));
}

// Does nothing if the record is already free. The body is deleted first because its index is read
// from the record. With delete_body false the object stays, with nothing here to move it.
void free_projectile(int16 index, bool delete_body)
{
    projectile_data *p = get_projectile_data(index);
    if (!p)
        return;
    if (delete_body)
        delete_object(p->object);
    delete_datum(&projectile_array, index);
}

} // namespace

// Finds the nearest visible monster body within radius cells and marks it as targeted, so a
// following search picks a different one. Returns the monster, or NONE when no body qualifies, and
// changes nothing in that case.
int16 find_projectile_target(const world_point3d *point, int16 radius)
{
    const int32 wide = get_simulation_world_hooks().map_width(), high = get_simulation_world_hooks().map_height();
    // Cells are 512 units wide: x = 5000 lies in cell 9, and a radius of 4 then searches cells 5
    // to 13. The bounds are cut to the map, so a point near its edge searches fewer cells.
    const int32 cx = point->x >> 9, cy = point->y >> 9;
    const int32 x0 = max_of(cx - radius, int32(0)), x1 = min_of(cx + radius, wide - 1);
    const int32 y0 = max_of(cy - radius, int32(0)), y1 = min_of(cy + radius, high - 1);
    int16 best = NONE, best_body = NONE;
    int32 best_distance = INT32_MAX;
    for (int32 y = y0; y <= y1; ++y)
        for (int32 x = x0; x <= x1; ++x) {
            int16 object = get_cell_first_object(x, y);
            // The guard ends the walk after as many steps as there can be objects, so a cell list
            // linked into a loop cannot hang the search.
            for (int32 guard = 0; object != NONE && guard < maximum_objects; ++guard) {
                const object_data *o = get_object_data(object);
                if (!o)
                    break;
                if (o->kind == _object_is_monster_body && !(o->flags & (_object_hidden | _object_targeted))) {
                    const int32 distance = world_distance3d(point, &o->position);
                    if (distance < best_distance) {
                        best_distance = distance;
                        best = o->owner;
                        best_body = object;
                    }
                }
                object = o->next_in_cell;
            }
        }
    if (object_data *o = get_object_data(best_body))
        o->flags |= _object_targeted;
    return best;
}

// Makes the record and its body and returns the record's index. NONE means nothing is left in
// flight, which covers refusals, a full array and a failed body or bolt, but also an instant
// projectile that did its work and was freed. Callers cannot tell these apart. The order of the
// random draws matters to the results, so draws should not be moved or added lightly.
int16 new_projectile(const projectile_request *request)
{
    const projectile_definition *d = get_projectile_definition(request->definition);
    if (!d)
        return NONE;
    simulation_world_hooks &world = get_simulation_world_hooks();
    world_point3d start = request->position;
    int16 target = request->target_monster;
    // This flag ignores the requested target and searches for one, within 4 cells when the
    // definition gives no radius. Without a target there is no projectile. The search also marks
    // the body it finds.
    if (d->flags & 0x2000000) {
        target = find_projectile_target(&start, d->search_radius ? d->search_radius : int16(4));
        if (target == NONE)
            return NONE;
    }
    // Starts inside the target instead of at the requested place. The same flag marks the record
    // for detonation further down, so it bursts at its next update.
    if ((d->flags & 0x20000000) && target != NONE)
        if (const object_data *body = body_of_monster(target))
            start = object_centre(body);
    const world_point2d start2 = {start.x, start.y};
    // Refused below the media surface. Later the same flag makes update_projectiles expire a
    // projectile whose body is in media, so one made there would end at once.
    if ((d->flags & 0x10000) && world.point_in_media(&start2) && world.mesh_height_at_point(&start2, 2) > start.z)
        return NONE;

    // The record comes before the body because the body's owner must be the record's index. If the
    // body then fails, the record has to be given back.
    const int16 index = new_datum(&projectile_array);
    if (index == NONE)
        return NONE;
    const object_definition *body_definition = get_object_definition(d->object_definition);
    object_placement placement = {};
    placement.definition = d->object_definition;
    placement.kind = _object_is_projectile;
    placement.owner = index;
    placement.camera_priority = int16(d->camera_priority & 0xFF);
    placement.scale = int16((body_definition ? body_definition->scale : 0) +
                            random_extra(body_definition ? body_definition->scale_extra : 0));
    placement.position = start;
    placement.facing = request->facing;
    placement.orientation = request->orientation;
    placement.height_above_ground = request->height_above_ground;
    placement.collection = d->collection;
    placement.color_variant = d->color_table;

    // Each component is scaled in 256ths by one shared factor, so the direction is kept: a
    // velocity of 100 with a factor of 384 becomes 38400 >> 8 = 150.
    const int32 factor = int32(d->speed_factor) + random_extra(d->speed_extra);
    for (int i = 0; i < 3; ++i)
        placement.velocity[i] = wrap16((int32(request->velocity[i]) * factor) >> 8);
    // Adds a separate whole number from -spread to +spread to each component. With a spread of 10,
    // a draw of 0 gives -10, 32768 gives 0 and 65535 gives +10. The 64-bit product keeps a large
    // spread from overflowing.
    if (d->velocity_spread != 0) {
        const int32 spread = d->velocity_spread;
        for (int16 &v : placement.velocity)
            v = wrap16(v + int32(((2 * int64(spread) + 1) * game_random()) >> 16) - spread);
    }
    if (d->flags & 0x40)
        if (const int32 *wind = get_wind_velocity())
            for (int i = 0; i < 3; ++i)
                placement.velocity[i] = wrap16(placement.velocity[i] + wind[i]);
    // Lifts the body to the media surface. Only the placement changes; start keeps the original
    // point, which the media test has already used.
    if ((d->flags & 0x200000) && world.point_in_media(&start2))
        placement.position.z = world.mesh_height_at_point(&start2, 2);

    const int16 object = new_object(&placement);
    if (object == NONE) {
        delete_datum(&projectile_array, index);
        return NONE;
    }
    projectile_data *p = get_projectile_data(index);
    object_data *o = get_object_data(object);
    p->flags = request->flags;
    p->definition = request->definition;
    p->object = object;
    p->lifetime = wrap16(int32(d->lifetime) + random_extra(d->lifetime_extra));
    p->trail_chance = d->initial_trail_chance;
    p->delay = uint16(int32(d->delay) + random_extra(d->delay_extra));
    p->target_monster = target;
    p->damage_scale = request->damage_scale;
    p->source_unit = p->source_monster = NONE;
    p->lightning[0] = p->lightning[1] = NONE;
    p->group_after_delay = NONE;
    // A negative distance means none measured yet, so the first flight step towards a target point
    // sets it without being taken for a miss.
    p->closest_approach = -1;
    // Taken once, where the projectile starts. Flight uses it as the chance of being put out and
    // does not measure the density again.
    p->put_out_chance = uint16(world.particle_density_at(&placement.position));
    // steer_homing rebuilds the horizontal velocity from this speed, so turns neither slow the
    // projectile nor speed it up. The sum of the squares is at most 2 * 32768 * 32768, which fits
    // in an unsigned 32-bit value.
    if (d->flags & 0x2) {
        const int64 vx = placement.velocity[0], vy = placement.velocity[1];
        p->horizontal_speed = integer_square_root(uint32(vx * vx + vy * vy));
    }
    if (request->flags & _projectile_record_has_target_point)
        p->target_point = request->target_point;

    // Body flags, then the sequence and the random looks, drawn in this order.
    uint32 flags = o->flags & ~uint32(_object_at_rest | _object_on_ground);
    if (d->flags & 0x40000)
        flags |= _object_soft;
    if (d->flags & 0x100000)
        flags |= _object_floats;
    if (d->flags & 0x200000)
        flags |= _object_reflection_only;
    if ((current_game_options() & 1) && (d->flags & 0x4))
        flags |= _object_not_drawn;
    if (d->flags & 0x8000)
        flags &= ~uint32(_object_on_media | _object_in_media | _object_submerged);
    if (d->flags & 0x4000)
        flags |= _object_no_collisions;
    if (d->projectile_class == 8 || d->projectile_class == 9)
        flags |= _object_monster_body;
    o->flags = flags;
    if (d->sequences[0] != NONE)
        set_object_sequence(object, d->sequences[0],
                            int16(int32(d->animation_speed) + random_extra(d->animation_speed_extra)), 0, 0,
                            (d->flags & 0x8) ? uint16(8) : uint16(11));
    // Hidden while it waits; update_projectiles shows it when the delay has run out.
    if (p->delay)
        o->flags |= _object_hidden;
    // The draw is made only when the flag is set. The mirror test below works the same way, and
    // draws again for upside down only if the body was mirrored and the definition allows it.
    if ((d->flags & 0x200) && (game_random() & 1))
        o->flags |= _object_backwards;
    if ((d->flags & 0x800) && (game_random() & 1)) {
        o->flags |= _object_mirrored;
        if (!(d->flags & 0x80000) && (game_random() & 1))
            o->flags |= _object_upside_down;
    }
    if (d->group128 != NONE)
        o->render_bytes[0] = int8(d->group128 & 0xFF);

    // The thrower's unit and monster are kept for crediting damage, and its body is named as the
    // object to ignore, since the flight may start inside it.
    if (const monster_data *m = get_monster_data(request->source_monster)) {
        p->source_unit = m->unit;
        p->source_monster = request->source_monster;
        o->ignored_object = m->body;
    }
    // Colours and frames have meaning within one collection, so they are copied only when both
    // bodies share it. The frame also needs the same sequence.
    if (const object_data *source = get_object_data(request->source_object)) {
        if ((d->flags & _projectile_keeps_source_color) && source->collection == o->collection)
            o->color_variant = source->color_variant;
        if (source->collection == o->collection && source->sequence == o->sequence) {
            o->frame = source->frame;
            o->fixed_view = source->fixed_view;
        }
    }
    // Trails, expiry projectiles and those of a group made at a projectile take over its damage
    // scale, unit and monster, replacing what the request gave. The kills of a whole chain are
    // thus credited to whoever started it. The target is inherited only if there is none yet.
    if (const projectile_data *source = get_projectile_data(request->source_projectile)) {
        p->damage_scale = source->damage_scale;
        p->source_unit = source->source_unit;
        p->source_monster = source->source_monster;
        if (p->target_monster == NONE)
            p->target_monster = source->target_monster;
    }
    // A body marked this way is passed over by find_projectile_target, so projectiles that search
    // for themselves go to other targets.
    if (d->flags & 0x40000000)
        if (object_data *body = body_of_monster(p->target_monster))
            body->flags |= _object_targeted;
    // The low three bits of the colour variant are replaced by 1 here and by 4 below.
    // launch_resting_projectile reads the 1 back to tell that a body at rest had this built-in
    // trail.
    if (request->flags & _projectile_record_built_in_trail_indc)
        o->color_variant = uint8((o->color_variant & ~7u) | 1u);
    if (request->flags & _projectile_record_built_in_trail_inst)
        o->color_variant = uint8((o->color_variant & ~7u) | 4u);
    if (d->flags & 0x20000000)
        p->flags |= _projectile_record_detonates;

    if (d->flags & _projectile_lightning) {
        // A bolt from the start to the target's body, or to the target point; without
        // either, or when no bolt can be made, there is nothing to fly.
        lightning_request bolt_request = {};
        bolt_request.system = d->lightning;
        bolt_request.source = get_object_data(request->source_object) ? request->source_object : int16(NONE);
        bolt_request.target = NONE;
        bolt_request.origin = placement.position;
        bool aimed = false;
        if (const object_data *body = body_of_monster(p->target_monster)) {
            bolt_request.target = p->target_monster == NONE ? int16(NONE) : get_monster_data(p->target_monster)->body;
            bolt_request.target_point = object_centre(body);
            aimed = true;
        } else if (p->flags & _projectile_record_has_target_point) {
            bolt_request.target_point = p->target_point;
            aimed = true;
        }
        const int16 bolt = aimed ? new_lightning(&bolt_request) : int16(NONE);
        const lightning_bolt *b = get_lightning_bolt(bolt);
        if (!b) {
            free_projectile(index, true);
            return NONE;
        }
        // Both the slot and the salt are kept, so update_lightning_projectile can tell when the
        // bolt has ended and its slot serves another.
        p->lightning[0] = bolt;
        p->lightning[1] = b->salt;
    }
    if (d->local_group != NONE) {
        local_group_request group = {};
        group.definition = d->local_group;
        group.position = o->position;
        group.central_object = object;
        group.central_identifier = int16(o->identifier);
        group.target_object = group.target_identifier = NONE;
        group.source_object = NONE;
        group.flags = 0;
        group.color_variant = NONE;
        world.new_local_projectile_group(&group);
    }
    if (d->launch_sound != NONE)
        get_simulation_hooks().play_object_sound(d->launch_sound, object);

    // These end inside this call. Without a target the blow is skipped, unless the top flag asks
    // for a detonation regardless.
    if (d->flags & (0x80000000u | _projectile_instant)) {
        const uint16 salt = p->salt;
        // An instant blow lands on its target's body: with no object to hit, a blow
        // without area damage would hurt nobody.
        const monster_data *target = get_monster_data(p->target_monster);
        const int16 hit = target && get_object_data(target->body) ? target->body : int16(NONE);
        if (p->target_monster != NONE || (d->flags & 0x80000000u))
            detonate_projectile(nullptr, 0, index, hit, false);
        // Detonation normally frees the record itself, and its group may already have reused the
        // slot. The salt keeps this from freeing a newcomer, while a record that did not detonate
        // is still cleaned up.
        if (same_projectile(index, salt))
            free_projectile(index, true);
        return NONE;
    }
    return index;
}

// Makes one projectile of a group entry: works out where it starts and how it moves from the
// request and the spawn object, then hands over to new_projectile. It can return NONE after an
// instant projectile has done its work.
int16 new_projectile_from_group(const projectile_group_request *request, int16 height, int16 height_extra,
                                int16 definition_index, uint32 entry_flags, bool skip_scorching)
{
    const projectile_definition *d = get_projectile_definition(definition_index);
    // The 0x8000 flag is the one that makes detonate_projectile scorch the ground, so such
    // projectiles are left out when the group asks for no scorching.
    if (!d || (skip_scorching && (d->flags & 0x8000)))
        return NONE;
    const uint32 group_flags = request->flags;
    // A height in 256ths of the spawn body's extent: with bottom 0, top 200 and h = 128 the
    // projectile starts 100 above the object's position. It is drawn even where the position is
    // given and the height goes unused.
    const int32 h = int32(height) + random_extra(height_extra);
    const object_data *spawn = get_object_data(request->spawn_object);

    projectile_request r = {};
    r.definition = definition_index;
    r.source_monster = r.source_projectile = r.source_object = r.target_monster = NONE;
    if (group_flags & 2) {
        r.position = request->point;
    } else if (spawn) {
        r.position = spawn->position;
        // Scatters the start over a square as wide as the body. With a radius of 64 the offsets
        // run from -64 to +64, x drawn before y. Entry flag 1 keeps it at the centre.
        if (!(entry_flags & 1)) {
            const int32 radius = spawn->radius;
            r.position.x += int32(((2 * int64(radius) + 1) * game_random()) >> 16) - radius;
            r.position.y += int32(((2 * int64(radius) + 1) * game_random()) >> 16) - radius;
        }
        // The bottom offset counts twice, as the data expects.
        r.position.z = spawn->position.z + 2 * int32(spawn->bottom) +
                       int32((int64(h) * (int32(spawn->top) - spawn->bottom)) / 256);
    } else {
        r.position = request->point;
    }
    // Puts the projectile on the ground under the point chosen above, replacing the height worked
    // out there. This has to come before the velocity, which depends on the final position.
    if (entry_flags & 2) {
        const world_point2d q = {r.position.x, r.position.y};
        r.position.z = get_simulation_world_hooks().mesh_height_at_point(&q, 1);
    }
    // Either the whole group shares the given velocity, or each projectile gets its own from its
    // position, the request's point and the push length.
    if (group_flags & 1) {
        for (int i = 0; i < 3; ++i)
            r.velocity[i] = request->velocity[i];
    } else {
        world_vector3d v = {0, 0, 0};
        direction_vector3d(&v, &r.position, &request->point, request->push_length);
        r.velocity[0] = wrap16(v.i);
        r.velocity[1] = wrap16(v.j);
        r.velocity[2] = wrap16(v.k);
    }
    r.source_monster = request->source_monster;
    // When no one is named, a monster whose body makes the group is taken as the source.
    if (r.source_monster == NONE && spawn && spawn->kind == _object_is_monster_body)
        r.source_monster = spawn->owner;
    // Naming the projectile as source makes new_projectile copy its damage scale and source over
    // the values set here. The 256 below therefore counts only for groups made by something else.
    if (spawn && spawn->kind == _object_is_projectile)
        r.source_projectile = spawn->owner;
    r.source_object = request->color_object;
    r.damage_scale = 256;
    if (request->flags & _group_request_built_in_trail_indc)
        r.flags |= _projectile_record_from_quiet_group | _projectile_record_built_in_trail_indc;
    if (request->flags & _group_request_built_in_trail_inst)
        r.flags |= _projectile_record_built_in_trail_inst;
    if (request->flags & _group_request_quiet)
        r.flags |= _projectile_record_from_quiet_group;
    // These do not burst here: the mark is picked up at their next update, and until then they
    // exist as ordinary projectiles.
    if ((request->flags & _group_request_detonate_class_8_9) && (d->projectile_class == 8 || d->projectile_class == 9))
        r.flags |= _projectile_record_detonates;
    const int16 index = new_projectile(&r);
    // Spreads the group over time: a fresh delay of 0 to 29 ticks replaces the definition's own,
    // and a waiting projectile is hidden as in new_projectile.
    if (index != NONE && (group_flags & 0x80)) {
        projectile_data *p = get_projectile_data(index);
        p->delay = uint16((30 * int32(game_random())) >> 16);
        if (p->delay)
            if (object_data *o = get_object_data(p->object))
                o->flags |= _object_hidden;
    }
    return index;
}

// Plays the group's effects, then draws for each entry's projectiles. It can be re-entered through
// new_projectile when an instant projectile detonates into another group, which is what the two
// static counters are for.
void new_projectile_group(const projectile_group_request *request)
{
    const projectile_group_definition *group = get_projectile_group_definition(request->group);
    // Groups of instant projectiles detonate into groups at once; data whose groups
    // name each other would never end, so such a chain stops a few groups deep, and
    // once it has drawn for as many projectiles as it may, its later groups make nothing.
    static int16 depth = 0;
    static int32 chain_draws = 0;
    // Depth 0 means an outermost call, which starts a new chain. Nested calls go on with the same
    // count.
    if (depth == 0)
        chain_draws = 0;
    if (!group || depth >= maximum_group_nesting || chain_draws >= maximum_chain_draws)
        return;
    // The destructor lowers the depth on every way out, including the return from inside the entry
    // loop. A missed decrement would keep depth above 0, so the draw count would stop being reset.
    struct nesting {
        nesting() { ++depth; }
        ~nesting() { --depth; }
    } nested;
    const object_data *spawn = get_object_data(request->spawn_object);
    // A quiet group has no shock wave and no sound. The local group below is made all the same.
    if (!(request->flags & _group_request_quiet) && spawn && group->mesh_effect != NONE)
        get_simulation_world_hooks().new_mesh_effect(group->mesh_effect, &spawn->position);
    if (!(request->flags & _group_request_quiet) && spawn && group->sound != NONE)
        get_simulation_hooks().play_object_sound(group->sound, request->spawn_object);
    if (group->local_group != NONE && spawn) {
        const object_data *color = get_object_data(request->color_object);
        local_group_request local = {};
        local.definition = group->local_group;
        local.position = object_centre(spawn);
        local.central_object = local.target_object = local.source_object = NONE;
        local.central_identifier = local.target_identifier = NONE;
        local.color_variant = color ? int16(color->color_variant) : int16(NONE);
        get_simulation_world_hooks().new_local_projectile_group(&local);
    }
    const int16 entries = pin(group->entry_count, int16(0), maximum_projectile_group_entries);
    for (int16 e = 0; e < entries; ++e) {
        const projectile_group_entry &entry = group->entries[e];
        // No group makes more projectiles than the array holds: a larger count would
        // only draw for projectiles that cannot be made.
        const int32 n = min_of(int32(entry.count) + random_extra(entry.count_extra), int32(maximum_projectiles));
        // An odd count first, then pairs: the draws fall in the same order either way.
        // A full array ends the group: every projectile still to come would be drawn
        // for, placed and refused, and a tick of many detonations into a full array
        // spent seconds on projectiles that could not be made.
        for (int32 i = 0; i < n; ++i) {
            if (projectile_array.count >= projectile_array.maximum_count || chain_draws >= maximum_chain_draws)
                return;
            // Counts draws, not projectiles made, so an entry that misses its chance still uses up
            // part of the chain's allowance.
            ++chain_draws;
            // With a chance of 65535 a 16-bit draw cannot miss. An entry dropped by its chance
            // makes no further draws for height or scatter.
            if (game_random() <= entry.chance)
                new_projectile_from_group(request, entry.height, entry.height_extra, entry.projectile, entry.flags,
                                          (request->flags & _group_request_skip_scorching) != 0);
        }
    }
}

// Leaves NONE in the entry when the definition does not load; place_projectile_marker then places
// nothing for it.
void resolve_projectile_marker_palette(marker_palette_entry *entry)
{
    entry->definition_index = get_definition(get_projectile_definitions(), entry->definition_tag);
}

// Places a map marker's projectile and returns its body object, not the projectile index, because
// the projectile record may be gone by the end of the call. The marker's instance stays NONE when
// nothing is placed.
int16 place_projectile_marker(marker_data *marker)
{
    marker->instance = marker->instance_salt = NONE;
    marker_palette_entry *entry = get_marker_palette_entry(_marker_projectile, marker->palette_index);
    if (!entry || entry->definition_index == NONE || get_difficulty_level() < marker->minimum_difficulty)
        return NONE;
    const projectile_definition *d = get_projectile_definition(entry->definition_index);
    projectile_request request = {};
    request.definition = entry->definition_index;
    request.flags = (marker->flags & 0x4) ? 1 : 0;
    request.position = marker->position;
    request.facing = angle(marker->values[0]);
    request.damage_scale = 256;
    request.source_monster = request.source_projectile = request.source_object = request.target_monster = NONE;
    const int16 projectile = new_projectile(&request);
    const projectile_data *p = get_projectile_data(projectile);
    object_data *body = p ? get_object_data(p->object) : nullptr;
    // A definition whose projectiles end inside new_projectile leaves no body either, so such a
    // marker counts as not placed.
    if (!d || !body)
        return NONE;
    // Copied now, since delete_projectile below frees the record p points to while the body lives
    // on.
    const int16 object = p->object;
    // The body takes the marker's identifier, and the same value is stored as the instance salt,
    // so the marker and its object can be matched later.
    body->identifier = uint16(marker->identifier);
    // Lays the projectile to rest at once, as an object on the ground, unless the marker's second
    // value or the definition's flag keeps it live.
    if (marker->values[1] == 0 && !(d->flags & 0x80))
        delete_projectile(projectile);
    marker->instance = object;
    marker->instance_salt = marker->identifier;
    ++entry->placed_count;
    return object;
}

// Ends the flight but keeps the body, as a resting projectile. Its owner field changes meaning
// here, from the projectile's index to its definition, which launch_resting_projectile needs to
// make it live again. To remove the body as well, free_projectile is used.
void delete_projectile(int16 index)
{
    projectile_data *p = get_projectile_data(index);
    if (!p)
        return;
    if (object_data *o = get_object_data(p->object)) {
        o->kind = _object_is_resting_projectile;
        o->owner = p->definition;
        o->flags |= _object_at_rest | _object_on_ground;
    }
    const int16 object = p->object;
    delete_datum(&projectile_array, index);
    // A carried flag that comes to rest is a flag again.
    restore_flag_object(object);
}

// Borrows a projectile record to fade an object. The record has no definition, which is how
// update_projectiles knows to animate it and delete the object at the end of the transfer instead
// of flying it. Returns the record, or NONE if the object is gone or the array is full.
int16 fade_object(int16 mode, int16 object, int16 delay, int16 duration)
{
    object_data *o = get_object_data(object);
    if (!o)
        return NONE;
    const int16 index = new_datum(&projectile_array);
    if (index == NONE)
        return NONE;
    projectile_data *p = get_projectile_data(index);
    p->definition = NONE;
    p->object = object;
    p->delay = uint16(max_of(delay, int16(0)));
    p->source_monster = NONE;
    p->group_after_delay = NONE;
    o->kind = _object_is_fading_copy;
    // A fading copy is only seen: nothing collides with it.
    set_object_solid(object, false);
    o->transfer_mode = mode == 0 ? 2 : 1;
    // The period is stored in 8 bits, so longer fades are held at 255: a duration of 300 would
    // otherwise wrap to 44.
    o->transfer_period = uint8(pin(int32(duration), int32(0), int32(255)));
    o->transfer_phase = 0;
    // In mode 0 the object stays unseen until the delay has passed; in the other mode it is
    // visible while it waits.
    if (mode == 0 && p->delay)
        o->flags |= _object_hidden;
    return index;
}

// Frees the fade record, so the object will not be deleted when the transfer ends. The object's
// kind and transfer settings are left as fade_object set them, for the caller to deal with.
void end_object_fade(int16 object)
{
    for (int16 i = 0; i < projectile_array.high_water; ++i)
        if (const projectile_data *p = get_projectile_data(i); p && p->definition == NONE && p->object == object) {
            delete_datum(&projectile_array, i);
            return;
        }
}

// Shows the source monster again by clearing the hidden flag of its body along with two flags of
// its own. Called when a fade ends and when a projectile with the matching flag detonates. Does
// nothing if the source has been removed.
void reveal_projectile_source(int16 index)
{
    const projectile_data *p = get_projectile_data(index);
    monster_data *m = p ? get_monster_data(p->source_monster) : nullptr;
    if (!m)
        return;
    m->flags &= ~uint32(0x40000000 | 0x2000000);
    if (object_data *body = get_object_data(m->body))
        body->flags &= ~uint32(_object_hidden);
}

// ---- Flight, detonation and expiry.

namespace {

// How one update step ends. Later steps may overwrite an earlier choice, and the projectile is
// acted on once, after the steps have run.
enum projectile_end : int16 { _end_none, _end_detonate, _end_expire, _end_lie_down };

const projectile_definition *definition_of(const projectile_data *p) { return get_projectile_definition(p->definition); }

// The object hit by the flight, when it still exists under the identifier it had.
bool hit_object_still_there(int16 object, uint16 identifier)
{
    const object_data *o = get_object_data(object);
    return o && o->identifier == identifier;
}

// Makes a trail projectile with the body's place, motion and facing. A built-in trail marked on
// the record takes the place of the definition's. This calls new_projectile, so the caller fetches
// its pointers again afterwards.
void spawn_trail(int16 index, projectile_data *p, const projectile_definition *d, const object_data *o)
{
    int16 trail = d->trail;
    if (p->flags & _projectile_record_built_in_trail_indc)
        trail = built_in_trail_indc;
    else if (p->flags & _projectile_record_built_in_trail_inst)
        trail = built_in_trail_inst;
    projectile_request r = {};
    r.definition = trail;
    r.position = o->position;
    for (int i = 0; i < 3; ++i)
        r.velocity[i] = o->velocity[i];
    r.facing = o->facing;
    r.orientation = o->orientation;
    r.damage_scale = 256;
    r.source_monster = r.source_object = r.target_monster = NONE;
    r.source_projectile = index;
    new_projectile(&r);
}

// Turns the horizontal flight towards the target by at most one step and leaves the vertical speed
// alone. Without a target body the projectile flies straight on.
void steer_homing(projectile_data *p, const projectile_definition *d, object_data *o)
{
    const object_data *target = body_of_monster(p->target_monster);
    if (!target)
        return;
    const angle heading = direction_angle2d(pin(int32(o->velocity[0]), -131071, 131071),
                                            pin(int32(o->velocity[1]), -131071, 131071));
    const angle wanted = direction_angle2d(pin(target->position.x - o->position.x, -131071, 131071),
                                           pin(target->position.y - o->position.y, -131071, 131071));
    // The factor 8 matches the call rate: steering runs one tick in eight, so homing_turn_rate
    // works as a turn per tick. A rate of 546 allows 4368, and a target 6000 off the heading is
    // then reached in two corrections.
    const int32 turn = 8 * int32(d->homing_turn_rate & 0x1FFF);
    const int32 difference = signed_angle_difference(heading, wanted);
    const angle next = angle(heading + pin(difference, -turn, turn));
    // Built from the speed saved at launch rather than the present velocity, so rounding does not
    // wear the speed down. The shift by 14 removes the scale of the sine and cosine.
    o->velocity[0] = wrap16((p->horizontal_speed * angle_cosine(next)) >> 14);
    o->velocity[1] = wrap16((p->horizontal_speed * angle_sine(next)) >> 14);
}

} // namespace

// Entering or leaving media splashes: the media's group for the kind the definition
// asks for, on the media surface under the body, thrown up by the body's fall.
void spawn_media_effect(const projectile_data *p, const projectile_definition *d, const object_data *o)
{
    // The definition's flags come first, in this order, and its own kind counts only if none of
    // them is set. A negative kind, or media without a group for the kind, gives no splash.
    int16 kind = NONE;
    if (d->flags & 0x10000)
        kind = 5;
    else if (d->flags & 0x100000)
        kind = 4;
    else if (d->flags & 0x8000)
        kind = 3;
    else if (d->media_effect_kind >= 0 && d->media_effect_kind < 3)
        kind = d->media_effect_kind;
    const int16 group = kind == NONE ? int16(NONE) : get_media_projectile_group(kind);
    if (group == NONE)
        return;
    const world_point2d q = {o->position.x, o->position.y};
    projectile_group_request g = {};
    g.flags = _group_request_velocity_given | _group_request_position_given;
    g.group = group;
    g.color_object = g.spawn_object = p->object;
    g.source_monster = p->source_monster;
    g.point = {o->position.x, o->position.y, get_simulation_world_hooks().mesh_height_at_point(&q, 2)};
    g.velocity[0] = o->velocity[0];
    g.velocity[1] = o->velocity[1];
    // Twice the vertical speed, turned upward and held within 16 bits: a fall of -300 gives 600,
    // while -20000 would give 40000 and is cut to 32767.
    g.velocity[2] = int16(min_of(2 * std::abs(int32(o->velocity[2])), int32(32767)));
    new_projectile_group(&g);
}

// A decal of the definition's sequence (detonation or surface hit) on the ground at the body.
void stamp_projectile_decal(const projectile_definition *d, int16 sequence, const object_data *o)
{
    // A definition without a collection, or one that leaves this sequence out, makes no mark.
    if (d->collection == NONE || sequence == NONE)
        return;
    const world_point2d q = {o->position.x, o->position.y};
    stamp_mesh_texture(d->collection, sequence, &q);
}

// A lightning projectile's step: its body rides the bolt's tip; the bolt's strike, a
// unit met on the way or (unless the system passes through ground) the ground ends it.
// Answers how it ends and what it hit.
projectile_end update_lightning_projectile(projectile_data *p, object_data *o, int16 *hit_object,
                                           uint16 *hit_identifier)
{
    // The salt shows whether the slot still holds this projectile's bolt. If the bolt has gone,
    // the projectile detonates where it is, with no object hit.
    lightning_bolt *b = get_lightning_bolt(p->lightning[0]);
    if (!b || b->salt != p->lightning[1])
        return _end_detonate;
    o->radius = 128;
    o->top = 64;
    o->bottom = -64;
    if (get_lightning_state(p->lightning[0]) != _lightning_growing) {
        // Objects are listed by the cell they stand in, so the body is taken out of its cell
        // before the position changes and linked again after it. Otherwise it would stay listed in
        // the old cell.
        unlink_object_from_cell(p->object);
        o->position = b->target_point;
        link_object_to_cell(p->object);
        const object_data *target = get_object_data(b->target);
        if (target && int16(target->identifier) == b->target_salt) {
            *hit_object = b->target;
            *hit_identifier = target->identifier;
        }
        return _end_detonate;
    }
    // The velocity is the whole way to the tip, so one move_object call brings the body there and
    // reports what it met. It is held within 16 bits for long steps.
    const int32 dx = b->tip.x - o->position.x, dy = b->tip.y - o->position.y, dz = b->tip.z - o->position.z;
    o->velocity[0] = int16(pin(dx, int32(-32767), int32(32767)));
    o->velocity[1] = int16(pin(dy, int32(-32767), int32(32767)));
    o->velocity[2] = int16(pin(dz, int32(-32767), int32(32767)));
    const uint32 result = move_object(p->object);
    if (result & _move_hit_object) {
        const int16 hit = int16(result >> 16);
        const object_data *h = get_object_data(hit);
        if (h && h->kind == _object_is_monster_body) {
            // The bolt is pointed at the body it ran into, and its identifier recorded with it, so
            // bolt and projectile agree on what was struck.
            b->target = hit;
            b->target_salt = int16(h->identifier);
            *hit_object = hit;
            *hit_identifier = h->identifier;
            return _end_detonate;
        }
    }
    if (result & (_move_hit_surface | _move_hit_height_limit)) {
        // Copied first, because the call changes the bolt that the tip belongs to. The bolt now
        // ends where the body was stopped.
        const world_point3d tip = b->tip;
        set_lightning_endpoints(p->lightning[0], nullptr, &tip);
        const lightning_system_definition *system = get_lightning_system(b->system);
        if (!system || !(system->flags & 0x8))
            return _end_detonate;
    }
    return _end_none;
}

// Steps each record once a tick. The high-water mark is read again on each pass, so a projectile
// made during the loop in a later slot is updated in the same tick, and one in an earlier slot
// waits for the next. Groups, trails and blasts can change the arrays, hence the repeated lookups.
void update_projectiles()
{
    for (int16 index = 0; index < projectile_array.high_water; ++index) {
        projectile_data *p = get_projectile_data(index);
        if (!p)
            continue;
        object_data *o = get_object_data(p->object);
        // 1. The delay.
        if (p->delay) {
            // A delay of 1 runs out in this tick and the projectile goes straight on to fly; one
            // of 3 skips two ticks first.
            if (--p->delay > 0)
                continue;
            if (o && p->group_after_delay != NONE) {
                projectile_group_request g = {};
                g.group = p->group_after_delay;
                g.color_object = g.spawn_object = p->object;
                g.source_monster = p->source_monster;
                g.point = o->position;
                new_projectile_group(&g);
                // The group just made may have affected the body, so it is looked up again before
                // its flags are changed.
                o = get_object_data(p->object);
            }
            if (o && !(o->flags & _object_event_frame))
                o->flags &= ~uint32(_object_hidden);
        }
        if (!o) {
            // The body went away under the record: nothing is left to fly.
            delete_datum(&projectile_array, index);
            continue;
        }
        // 2. A fade record.
        if (p->definition == NONE) {
            animate_object(p->object);
            if (get_object_data(p->object) && (get_object_data(p->object)->flags & _object_event_transfer)) {
                // The source is shown before the record is freed, since the record holds the
                // monster's index. This affects a fade only if someone has set its source monster,
                // which fade_object leaves at NONE.
                reveal_projectile_source(index);
                delete_object(p->object);
                delete_datum(&projectile_array, index);
            }
            continue;
        }
        const projectile_definition *d = definition_of(p);
        if (!d) {
            free_projectile(index, true);
            continue;
        }
        projectile_end end = _end_none;
        int16 hit_object = NONE;
        uint16 hit_identifier = 0;
        int16 impact_sound = NONE;

        // 3. Animation.
        if (!(o->flags & _object_at_rest)) {
            // Steering comes before the move, so the new heading counts in this tick. It needs the
            // flag under which new_projectile saved the horizontal speed.
            if ((game_time() & 7) == 7 && (d->flags & 0x2) && p->target_monster != NONE)
                steer_homing(p, d, o);
            animate_object(p->object);
        } else if (d->flags & (0x80 | 0x10 | 0x8)) {
            animate_object(p->object);
        }
        if (((d->flags & 0x8) && (o->flags & _object_event_sequence_ended)) ||
            ((d->flags & 0x10) && (o->flags & _object_event_transfer))) {
            end = _end_detonate;
            // detonate_projectile returns early for most projectiles from quiet groups. Clearing
            // the mark lets one that has played to its end detonate in full, with damage and
            // decal.
            p->flags &= ~_projectile_record_from_quiet_group;
        }

        // 4. Trails.
        if ((d->trail != NONE || (p->flags & (_projectile_record_built_in_trail_indc |
                                              _projectile_record_built_in_trail_inst))) &&
            !(o->flags & _object_submerged) && p->trails_made < d->maximum_trails) {
            const int16 old = p->trail_counter;
            p->trail_counter = wrap16(p->trail_counter + 1);
            // A trail resets the counter to 0, and the test uses the value before counting, so
            // with an interval of 3 trails come at least 5 ticks apart. A missed chance leaves the
            // counter high, and the draw is made again next tick.
            if (old > d->trail_interval && game_random() <= p->trail_chance) {
                spawn_trail(index, p, d, o);
                p = get_projectile_data(index);
                o = get_object_data(p->object);
                p->trail_counter = 0;
                p->trails_made = wrap16(p->trails_made + 1);
            }
            // Moves by the step towards its goal each tick, trail or not, so trails can thin out
            // or thicken along the flight.
            p->trail_chance = uint16(approach_value(p->trail_chance, d->trail_chance_goal, d->trail_chance_step));
        }

        // 5. Motion; a lightning projectile follows its bolt and has no lifetime of its own.
        const bool lightning = (d->flags & _projectile_lightning) != 0;
        if (lightning) {
            end = update_lightning_projectile(p, o, &hit_object, &hit_identifier);
            o = get_object_data(p->object);
        } else if (!(o->flags & _object_at_rest)) {
            const uint32 result = move_object(p->object);
            o = get_object_data(p->object);
            if (result & (_move_entered_media | _move_left_media)) {
                const uint16 salt = p->salt;
                spawn_media_effect(p, d, o);
                // The splash may fill the array, never free this record; still, look again.
                p = same_projectile(index, salt);
                o = p ? get_object_data(p->object) : nullptr;
                if (!o)
                    continue;
            }
            // Detects that the target point has been passed. With a closest distance of 100, a
            // distance of 164 is still accepted and 165 detonates. The margin of 64 keeps small
            // wobbles from counting, and the sideways speed is stopped so the burst does not carry
            // on past the point.
            if ((d->flags & 0x2) && (p->flags & _projectile_record_has_target_point)) {
                const int32 distance = world_distance3d(&o->position, &p->target_point);
                if (p->closest_approach < 0 || distance < p->closest_approach)
                    p->closest_approach = distance;
                else if (distance > p->closest_approach + 64) {
                    o->velocity[0] = o->velocity[1] = 0;
                    end = _end_detonate;
                }
            }
            if ((result & _move_entered_media) && game_random() <= d->media_chance)
                end = _end_detonate;
            if (result & (_move_hit_surface | _move_hit_height_limit | _move_hit_object)) {
                // Only noted here. It is played in the last step if the projectile does not
                // detonate.
                impact_sound = d->impact_sound;
                if (result & _move_hit_object) {
                    // The upper half of move_object's result carries the index of the object hit.
                    hit_object = int16(result >> 16);
                    if (const object_data *hit = get_object_data(hit_object)) {
                        // Kept so that the last step can check the same object is still in that
                        // slot before it is damaged. A monster hit also becomes the target,
                        // whatever the projectile was aimed at.
                        hit_identifier = hit->identifier;
                        o->ignored_object = hit_object;
                        if (hit->kind == _object_is_monster_body)
                            p->target_monster = hit->owner;
                    }
                }
                if (game_random() <= d->impact_chance) {
                    // Each component with its sign: a falling, slow arrow sticks instead.
                    const bool slow = o->velocity[0] <= 15 && o->velocity[1] <= 15 && o->velocity[2] <= 15;
                    if (!(d->damage.type == 4 && slow))
                        end = _end_detonate;
                }
                // A surface struck and not burst upon keeps a mark of the blow.
                if (end != _end_detonate && (result & _move_hit_surface))
                    stamp_projectile_decal(d, d->sequences[2], o);
                // A bounce starts the trail afresh, at the chance it had at launch.
                if (d->flags & 0x400)
                    p->trail_chance = d->initial_trail_chance;
            }
            if (o->flags & _object_at_rest) {
                if (d->flags & 0x20)
                    end = _end_detonate;
                // Tested after the detonating flag, so with both set the projectile lies down.
                if (d->flags & 0x100)
                    end = _end_lie_down;
            }
        }

        // 6. Put out by media and weather.
        if (lightning) {
        } else if (d->flags & 0x10000) {
            // Being in media puts it out at once and overrides a detonation chosen above.
            // Otherwise it draws against put_out_chance one tick in 32, offset by its index:
            // projectile 5 draws when the time modulo 32 is 27. The offset spreads the work over
            // the ticks.
            if (o->flags & _object_in_media)
                end = _end_expire;
            else if (((game_time() + index) & 31) == 0 && game_random() <= p->put_out_chance)
                end = _end_expire;
        }
        // 7. The lifetime; a lifetime of 0 runs through 65535 before it ends.
        if (!lightning) {
            p->lifetime = int16(uint16(p->lifetime) - 1u);
            // A lifetime that ends now replaces whatever the impact chose, so a projectile with
            // the expiring flag expires even in the tick it hits something.
            if (p->lifetime == 0)
                end = (d->flags & 0x1000) ? _end_expire : _end_detonate;
        }
        // Carries out detonations asked for earlier by the record's mark, and those of definitions
        // that detonate at once. It gives way to an expiry or lying down already chosen.
        if ((p->flags & _projectile_record_detonates) || (d->flags & 0x4000000))
            if (end == _end_none)
                end = _end_detonate;

        // 8.
        if (impact_sound != NONE && end != _end_detonate)
            get_simulation_hooks().play_object_sound(impact_sound, p->object);
        switch (end) {
        case _end_detonate: {
            // Trails and splashes made since the hit may have removed the object. NONE then makes
            // it a detonation without a direct hit.
            const int16 object = hit_object != NONE && hit_object_still_there(hit_object, hit_identifier) ? hit_object
                                                                                                           : int16(NONE);
            detonate_projectile(nullptr, 0, index, object, false);
            break;
        }
        case _end_expire:
            expire_projectile(index);
            break;
        case _end_lie_down:
            delete_projectile(index);
            break;
        case _end_none:
            break;
        }
    }
}

// Scorches, damages, makes the group and sets fires in that order, then frees the projectile
// unless keep is set. The point, if given, replaces the body's centre as the group's origin. The
// record can vanish in the damage, group and fire steps, so each is followed by a salt check that
// ends the call.
void detonate_projectile(const world_point3d *point, int32 push, int16 index, int16 hit_object, bool keep)
{
    projectile_data *p = get_projectile_data(index);
    const projectile_definition *d = p ? definition_of(p) : nullptr;
    object_data *o = p ? get_object_data(p->object) : nullptr;
    if (!p || !d || !o)
        return;
    // Leaves the record as it is, neither detonated nor freed. Callers that need it gone must free
    // it themselves, as new_projectile does.
    if ((p->flags & _projectile_record_from_quiet_group) && !(d->flags & (0x8000 | _projectile_instant)))
        return;
    const uint16 salt = p->salt;
    // A dud chance of 0 never duds: only a positive chance turns a detonation into an
    // expiry.
    if (d->dud_chance > 0 && game_random() <= d->dud_chance) {
        expire_projectile(index);
        return;
    }
    // Set before any damage is done: damage_projectile_object skips marked projectiles, so the
    // blast reaching its own body does not detonate it a second time.
    p->flags |= _projectile_record_detonates;
    // No scorching for a projectile that new_projectile made invisible under the same option and
    // flag.
    if ((d->flags & 0x8000) && !((current_game_options() & 1) && (d->flags & 0x4))) {
        const world_point2d q = {o->position.x, o->position.y};
        scorch_mesh_texture(&q);
    }
    // Kept because the damage below may remove the body, and the group and fire still need a
    // place.
    const world_point3d body_position = o->position;
    int16 group = d->detonation_group;
    bool answered = false;
    if (!(p->flags & _projectile_record_from_quiet_group)) {
        const world_point2d q = {o->position.x, o->position.y};
        // A burst leaves its mark when less than 1536 units, or three cells, above the ground;
        // higher up it leaves none.
        if (o->position.z - get_simulation_world_hooks().mesh_height_at_point(&q, 1) < 1536)
            stamp_projectile_decal(d, d->sequences[1], o);
    }
    if (!(p->flags & _projectile_record_from_quiet_group) && d->damage.type != NONE) {
        damage_context context = {};
        context.source_unit = p->source_unit;
        context.source_monster = p->source_monster;
        const monster_data *source = get_monster_data(p->source_monster);
        context.source_identifier = source ? int16(source->identifier) : int16(NONE);
        context.reaction_group = NONE;
        const monster_data *target = get_monster_data(p->target_monster);
        context.target_identifier = target ? int16(target->identifier) : int16(NONE);
        context.point = body_position;
        for (int i = 0; i < 3; ++i)
            context.direction[i] = o->velocity[i];
        context.falloff = p->damage_scale;
        // How long a confusing hit confuses: the definition's own word (without it the
        // confusion would end at the next tick).
        context.duration = d->confusion_duration;
        // The target's energy is moved into the context before the damage is done, so cause_damage
        // receives the amount taken while the target is already at 0.
        if ((d->damage.flags & 0x400) && target) {
            monster_data *drained = get_monster_data(p->target_monster);
            context.drained_energy = drained->energy;
            drained->energy = 0;
        }
        if (d->flags & 0x4000000)
            context.flags |= 0x2;
        cause_damage(hit_object, &d->damage, &context);
        // The damage can choose another group in answer to the hit. It replaces the definition's
        // detonation group, and is made at the object hit rather than at the projectile.
        if (context.flags & _damage_record_reaction_chosen) {
            answered = true;
            group = context.reaction_group;
        }
        p = same_projectile(index, salt);
        if (!p)
            return;
        o = get_object_data(p->object);
    }
    if (group != NONE) {
        projectile_group_request g = {};
        g.group = group;
        g.flags = ((p->flags & _projectile_record_from_quiet_group) ? _group_request_quiet : 0u) |
                  ((p->flags & _projectile_record_built_in_trail_indc) ? _group_request_built_in_trail_indc : 0u);
        // A push below the definition's minimum is raised to it: a push of 0 with a minimum of 300
        // gives 300. Quiet projectiles pass the push on unchanged.
        g.push_length = (p->flags & _projectile_record_from_quiet_group) ? push : max_of(push, int32(d->minimum_push));
        g.source_monster = p->source_monster;
        const object_data *hit = get_object_data(hit_object);
        if (answered && hit) {
            g.spawn_object = g.color_object = hit_object;
            g.point = object_centre(hit);
        } else {
            // A hit object gone by now leaves the group at the projectile's body.
            g.spawn_object = g.color_object = p->object;
            g.point = point ? *point : (o ? object_centre(o) : body_position);
        }
        new_projectile_group(&g);
        p = same_projectile(index, salt);
        if (!p)
            return;
    }
    if ((d->flags & 0x10000000) && fire_enabled()) {
        // The fire is set by whoever loosed the projectile, as its damage is.
        const object_data *body = get_object_data(p->object);
        const world_point3d at = body ? body->position : body_position;
        const monster_data *source = get_monster_data(p->source_monster);
        ignite_cell(p->source_unit, p->source_monster, source ? int16(source->identifier) : int16(NONE),
                    int16(at.x >> 9), int16(at.y >> 9));
        // Setting the fire may have reached this projectile too, so the record is checked again
        // before the last flags are used.
        p = same_projectile(index, salt);
        if (!p)
            return;
    }
    if (d->flags & 0x8000000)
        reveal_projectile_source(index);
    // A kept projectile loses its mark so that it can detonate again; left set, the next update
    // would set it off.
    if (keep)
        p->flags &= ~_projectile_record_detonates;
    else
        free_projectile(index, true);
}

// Ends a projectile without its own damage, decal or detonation group: makes the expiry group,
// then the expiry projectile, then frees it. Unlike detonate_projectile, a record lacking its
// definition or body is freed here too.
void expire_projectile(int16 index)
{
    projectile_data *p = get_projectile_data(index);
    const projectile_definition *d = p ? definition_of(p) : nullptr;
    const object_data *o = p ? get_object_data(p->object) : nullptr;
    if (!p || !d || !o) {
        free_projectile(index, true);
        return;
    }
    const uint16 salt = p->salt;
    if (d->expiry_group != NONE) {
        projectile_group_request g = {};
        g.flags = _group_request_velocity_given;
        g.group = d->expiry_group;
        g.spawn_object = g.color_object = p->object;
        g.source_monster = p->source_monster;
        g.point = o->position;
        for (int i = 0; i < 3; ++i)
            g.velocity[i] = o->velocity[i];
        new_projectile_group(&g);
    }
    // The group may have freed this record, so both pointers are fetched again and a lost
    // projectile makes no expiry projectile.
    p = same_projectile(index, salt);
    o = p ? get_object_data(p->object) : nullptr;
    if (p && o && d->expiry != NONE) {
        projectile_request r = {};
        r.definition = d->expiry;
        r.position = o->position;
        for (int i = 0; i < 3; ++i)
            r.velocity[i] = o->velocity[i];
        r.facing = o->facing;
        r.damage_scale = 256;
        r.source_monster = r.source_object = NONE;
        // As the source, the old projectile passes on its damage scale, unit and monster,
        // replacing the values above. It must therefore still exist when the new one is made, and
        // is freed afterwards.
        r.source_projectile = index;
        r.target_monster = p->target_monster;
        new_projectile(&r);
    }
    if (same_projectile(index, salt))
        free_projectile(index, true);
}

// The reverse of delete_projectile: turns an object at rest into a live projectile that keeps the
// same object index. Returns NONE, with the old object left in place, if it is not a resting
// projectile or no lasting projectile can be made from its definition.
int16 launch_resting_projectile(int16 object, int16 source_unit)
{
    object_data *old = get_object_data(object);
    if (!old || old->kind != _object_is_resting_projectile)
        return NONE;
    projectile_request r = {};
    // delete_projectile stored the definition in the owner field when the body came to rest.
    r.definition = old->owner;
    r.position = old->position;
    r.velocity[2] = old->velocity[2];
    r.facing = old->facing;
    r.orientation = old->orientation;
    r.damage_scale = 256;
    r.source_monster = r.source_projectile = r.source_object = r.target_monster = NONE;
    // The value 1 is what new_projectile writes for this built-in trail; the flags went with the
    // old record and are rebuilt from the colour.
    if ((old->color_variant & 7) == 1)
        r.flags = _projectile_record_from_quiet_group | _projectile_record_built_in_trail_indc;
    const int16 index = new_projectile(&r);
    projectile_data *p = get_projectile_data(index);
    object_data *body = p ? get_object_data(p->object) : nullptr;
    if (!body)
        return NONE;
    // What the old body had gained since it was made, such as being solid, is copied to the new
    // one before it takes the old one's place.
    body->flags |= old->flags & _object_flag_projectile;
    if (old->flags & _object_solid)
        set_object_solid(p->object, true);
    const int16 new_body = p->object;
    // The new body is put into the old object's slot and the record pointed there, so code that
    // holds the old object index now finds the flying body.
    overwrite_object_with(object, new_body);
    p->object = object;
    p->source_unit = source_unit;
    return index;
}

// Damage to a projectile's body, flying or at rest. An immediate blast damages first and then
// finds the projectile; another with a push sets it flying and then damages it. Without either
// nothing happens. If the body is destroyed, its projectile is detonated in turn.
void damage_projectile_object(const damage_definition *definition, damage_context *context, int16 object)
{
    const bool immediate = (definition->flags & _damage_immediate_area) != 0;
    bool destroyed = false;
    // More than a lookup: a body at rest is launched and becomes a live projectile. The object
    // index stays valid through this, which the code after it depends on.
    auto find = [&]() -> int16 {
        const object_data *o = get_object_data(object);
        if (!o)
            return NONE;
        if (o->kind == _object_is_resting_projectile)
            return launch_resting_projectile(object, NONE);
        return o->kind == _object_is_projectile ? o->owner : int16(NONE);
    };
    int16 projectile = NONE;
    if (immediate) {
        int16 applied = 0;
        destroyed = damage_object(object, definition, context->damage, 0, nullptr, &applied);
        projectile = find();
    } else if (context->push >= 1) {
        projectile = find();
        projectile_data *p = get_projectile_data(projectile);
        object_data *o = get_object_data(object);
        if (!p || !o || (p->flags & _projectile_record_detonates))
            return;
        world_point3d from = context->point;
        // Measured from 128 below the blast, the line to the body tilts upward, so a blast at
        // ground level does not push purely sideways.
        from.z -= 128;
        world_vector3d impulse = {0, 0, 0};
        direction_vector3d(&impulse, &o->position, &from, context->push);
        o->velocity[0] = wrap16(o->velocity[0] + impulse.i);
        o->velocity[1] = wrap16(o->velocity[1] + impulse.j);
        o->velocity[2] = wrap16(o->velocity[2] + impulse.k);
        // On the ground a downward push would be lost, so it is turned into a bounce: -40 becomes
        // 40.
        if ((o->flags & _object_on_ground) && o->velocity[2] < 0)
            o->velocity[2] = wrap16(-o->velocity[2]);
        // update_projectiles moves only bodies that are not at rest, so without this the push
        // would have no effect.
        o->flags &= ~uint32(_object_at_rest | _object_on_ground);
        int16 applied = 0;
        destroyed = damage_object(object, definition, context->damage, 0, nullptr, &applied);
    }
    // A projectile already detonating (its own blast reaching its body) is not
    // detonated again.
    projectile_data *p = get_projectile_data(projectile);
    if (!destroyed || !p || (p->flags & _projectile_record_detonates))
        return;
    // Immediate blasts set off the projectiles they reach at once; a long chain of them
    // goes on at the next update instead of ever deeper in this one.
    static int16 depth = 0;
    if (depth >= maximum_group_nesting) {
        // The mark makes the next update detonate it, in the step that handles pending
        // detonations.
        p->flags |= _projectile_record_detonates;
        return;
    }
    ++depth;
    detonate_projectile(&context->point, context->push, projectile, NONE, false);
    --depth;
}

} // namespace vask
