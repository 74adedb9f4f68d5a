// Local projectile groups: the "local proj group" definitions, the "local proj grps"
// and "local projs" arrays, creation, spawning, the three-state step, particle
// motion and animation, and the render hook that advances and draws them. Every
// draw is effects_random's.
#include "world/local_projectile_groups.h"

#include "cseries/errors.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "world/local_physics.h"
#include "world/local_projectile_drawing.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/mirror_groups.h"
#include "world/world_hooks.h"


namespace vask {

// The codes follow the definition record field by field, so a change to the record's layout needs
// the matching change in this table.
const byte_swap_code local_projectile_group_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, 8, _bs_2byte, _bs_end_group,
    _bs_begin_group, 4, _bs_4byte, _bs_end_group,
    _bs_begin_group, 6, _bs_2byte, _bs_end_group,
    _bs_4byte, _bs_4byte,
    _bs_begin_group, 8, _bs_2byte, _bs_end_group,
    40,
    _bs_begin_group, 4, _bs_2byte, _bs_end_group,
    _bs_end_group};

namespace {

// Ties the definitions to their loader: the group calls back for the references and the
// postprocessing of each record and swaps its bytes with the table above.
definition_group definitions = {
    "local proj group", local_projectile_group_tag, 1, maximum_local_projectile_group_definitions,
    int16(sizeof(local_projectile_group_definition)), local_projectile_group_definition_references,
    postprocess_local_projectile_group_definition, nullptr, nullptr, local_projectile_group_definition_byte_swap,
    definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// The storage pointer starts out null until initialization allocates it. The functions below test
// groups.data to tell whether the module is ready.
data_array groups = {"local proj grps", maximum_local_projectile_groups, int16(sizeof(local_projectile_group)), 0, 0,
                     0, 0, 0, nullptr, nullptr};
data_array particles = {"local projs", maximum_local_projectiles, int16(sizeof(local_projectile)), 0, 0, 0, 0, 0,
                        nullptr, nullptr};

// Marks the definitions that passed postprocessing. The definition getter hides the others, so a
// record with a missing collection or sequence cannot reach the spawning or drawing code.
bool usable[maximum_local_projectile_group_definitions];
// Filled in by the program through get_local_projectile_hooks. get_object is called without a null
// test, so it must be set before a group names a source or central object.
local_projectile_hook_procedures hooks;

// random(n) = (n x effects_random) >> 16, drawn only when n is positive; 64 bits so
// that a 32-bit n cannot overflow.
int32 random_of(int32 n) { return n > 0 ? int32((int64(n) * effects_random()) >> 16) : 0; }

// May return null when the group's definition is not usable, so callers test the result before
// reading flags.
const local_projectile_group_definition *definition_of(const local_projectile_group *g)
{
    return get_local_projectile_group_definition(g->definition);
}

// Returns null unless the collection is valid. Callers fall back to one frame of one tick or skip
// the animation.
sequence_data *sequence_of(const local_projectile_group_definition *d, int16 sequence)
{
    return collection_is_valid(d->collection_index) ? get_sequence_data(d->collection_index, sequence) : nullptr;
}

// Calling this again while the group is already ending changes nothing. A group whose object is
// gone gets here on every pass, and restarting the clock each time would keep its end phase from
// finishing.
void enter_ending(local_projectile_group *g)
{
    if (g->state != _group_ending) {
        g->state = _group_ending;
        g->state_clock = 0;
    }
}

// Visits each particle of the group's list in order; the next is read before the
// visit, so a visit may remove the particle it is given.
template <typename visitor>
void for_each_particle(const local_projectile_group *g, visitor visit)
{
    // A null group gives an empty walk, and an unreadable link stops the walk instead of being
    // followed.
    for (int16 p = g ? g->first_particle : int16(NONE); p != NONE;) {
        local_projectile *q = get_local_projectile(p);
        if (!q)
            break;
        const int16 next = q->next;
        visit(p, q);
        p = next;
    }
}

void set_centre(local_projectile_group *g, const local_projectile_group_definition *d, const world_point3d *point)
{
    // Offsets are relative to the centre, so unless the group carries its particles they are
    // shifted the opposite way to stay put in the world. Moving the centre from 1000 to 1100 turns
    // an offset of 50 into -50, and the particle remains at 1050.
    if (!(d->flags & _lpgr_carries_particles)) {
        const int32 shift[3] = {g->centre.x - point->x, g->centre.y - point->y, g->centre.z - point->z};
        for_each_particle(g, [&](int16, local_projectile *q) {
            for (int k = 0; k < 3; ++k)
                q->offset[k] += shift[k];
        });
    }
    g->centre = *point;
}

void follow_central_object(local_projectile_group *g)
{
    if (g->central_object == NONE)
        return;
    const local_projectile_group_definition *d = definition_of(g);
    local_projectile_object object{};
    // The index is looked up together with its salt. When the lookup fails the group keeps its
    // last centre and starts to end, so its particles can still play out an end phase.
    if (!d || !hooks.get_object(g->central_object, g->central_object_salt, &object)) {
        enter_ending(g);
        return;
    }
    world_point3d p = object.position;
    // The height offset is added to the object's fresh position on each call, so it does not build
    // up.
    p.z += d->height_offset;
    set_centre(g, d, &p);
}

// The list is linked in one direction only, so unless the particle is at the head the walk has to
// find its predecessor. The caller passes next in, read while the record was still valid.
void unlink_particle(local_projectile_group *g, int16 particle, int16 next)
{
    if (g->first_particle == particle) {
        g->first_particle = next;
        return;
    }
    for (int16 p = g->first_particle; p != NONE;) {
        local_projectile *q = get_local_projectile(p);
        if (!q)
            return;
        if (q->next == particle) {
            q->next = next;
            return;
        }
        p = q->next;
    }
}

// The particle must belong to this group's list, because the count drops whether or not
// unlink_particle finds it.
void remove_particle(local_projectile_group *g, int16 particle)
{
    local_projectile *q = get_local_projectile(particle);
    if (!q)
        return;
    // Unlinking comes before the slot is freed, so the list does not point at a deleted particle.
    unlink_particle(g, particle, q->next);
    delete_datum(&particles, particle);
    --g->particle_count;
    const local_projectile_group_definition *d = definition_of(g);
    // Lowering the target along with the count stops spawn_local_projectiles from replacing
    // particles that are meant to be made once.
    if (d && (d->flags & _lpgr_made_once) && g->wanted_count > 0)
        --g->wanted_count;
}

// Allocates and fills a particle but does not put it in the group's list. The callers follow up
// with link_particle when the index is not NONE.
int16 new_local_projectile(const local_projectile_request *request)
{
    local_projectile_group *g = get_local_projectile_group(request->group);
    const local_projectile_group_definition *d = g ? definition_of(g) : nullptr;
    if (!d)
        return NONE;
    const int16 index = new_datum(&particles);
    if (index == NONE)
        return NONE;
    local_projectile *p = get_local_projectile(index);
    // The salt written by new_datum is saved across the clearing of the record, since losing it
    // would break the slot's identity.
    const int16 salt = p->salt;
    *p = {};
    p->salt = salt;
    p->group = request->group;
    p->group_salt = request->group_salt;
    p->next = NONE;
    for (int k = 0; k < 3; ++k)
        p->offset[k] = request->offset[k];
    p->facing = request->facing;
    p->sequence = int8(d->sequence);
    const sequence_data *s = sequence_of(d, d->sequence);
    const int32 sequence_ticks = s ? s->ticks_per_frame : 1;
    const int32 frames = s ? s->frames_per_view : 1;
    // Slowness is fixed point with 256 as 1.0: a slowness of 384 on a sequence of 4 ticks gives
    // 1536 >> 8 = 6 ticks per frame. The result is pinned to fit a signed byte and to stay at
    // least 1, which animate_local_projectile requires.
    p->ticks_per_frame = int8(pin(((d->slowness_base + random_of(d->slowness_range)) * sequence_ticks) >> 8,
                                  int32(1), int32(127)));
    // Starting at a random frame and tick keeps the particles of a group from animating in step.
    // With the flag set they start at frame 0, tick 0.
    if (!(d->flags & _lpgr_first_frame)) {
        p->frame = int8(random_of(frames));
        p->tick = int8(random_of(sequence_ticks));
    }
    p->scale = int16(d->scale_base + random_of(d->scale_range));
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), d->collection_reference_index));
    // Falls back to 1 so that the remainder below cannot divide by zero.
    const int32 permutations = reference && reference->permutation_count > 0 ? reference->permutation_count : 1;
    p->permutation = int16(effects_random() % permutations);
    // Without local physics the motion stays zeroed from the clearing above.
    if (d->local_physics_index != NONE)
        p->motion = request->motion;
    // Without the flag the lifetime stays 0, and move_local_projectile then does not compare the
    // age with it.
    if (d->flags & _lpgr_has_lifetime)
        p->lifetime = d->lifetime_base + random_of(d->lifetime_range);
    if (g->flags & _group_stamps_ground)
        stamp_mirror_groups(request->group, p->offset);
    return index;
}

// New particles go to the head, so the list runs from newest to oldest. The count is raised here
// and lowered in remove_particle, and both must stay in step with the list. The index must name a
// live particle.
void link_particle(local_projectile_group *g, int16 particle)
{
    local_projectile *p = get_local_projectile(particle);
    p->next = g->first_particle;
    g->first_particle = particle;
    ++g->particle_count;
}

void delete_group_now(int16 index)
{
    local_projectile_group *g = get_local_projectile_group(index);
    if (!g)
        return;
    while (g->first_particle != NONE) {
        const int16 p = g->first_particle;
        // remove_particle returns without unlinking when the particle cannot be read, so the list
        // is cut at that point. Otherwise the loop would see the same head forever.
        if (!get_local_projectile(p)) {
            g->first_particle = NONE;
            break;
        }
        remove_particle(g, p);
    }
    // The mirror groups refer to this group by index, so they are removed before the slot is freed
    // for reuse.
    delete_mirror_groups_of_group(index);
    delete_datum(&groups, index);
}

// Spawns and moves a group still alive after its state step.
void advance_group(int16 index, int16 ticks, int16 count, bool single_ticks)
{
    // Looks the group up again on each call and relies on for_each_particle reading the next link
    // first, because a move may delete the particle being visited.
    auto move_all = [&](int16 by) {
        for_each_particle(get_local_projectile_group(index),
                          [&](int16 p, local_projectile *) { move_local_projectile(p, index, by); });
    };
    // For 3 ticks this spawns and moves three times, so particles that end are replaced between
    // ticks. The other branch spawns once and moves everything by 3. With 0 ticks this branch does
    // nothing, while the other still fills the group.
    if (single_ticks) {
        for (int16 t = 0; t < ticks; ++t) {
            spawn_local_projectiles(index, count);
            move_all(1);
        }
    } else {
        spawn_local_projectiles(index, count);
        move_all(ticks);
    }
}

} // namespace

local_projectile_hook_procedures &get_local_projectile_hooks() { return hooks; }

// ---- Lifecycle.

void initialize_local_projectile_groups()
{
    // The two arrays and the definitions are allocated together, so testing one is enough, and a
    // second call does nothing.
    if (!groups.data) {
        allocate_data_array(&groups);
        allocate_data_array(&particles);
        allocate_definitions(&definitions);
    }
}

void initialize_local_projectile_groups_for_new_map()
{
    if (!groups.data)
        return;
    // Groups, particles and definitions are reset together, because groups refer to definitions by
    // index and particles to groups.
    make_data_array_valid(&groups);
    make_data_array_valid(&particles);
    make_definitions_valid(&definitions);
}

void dispose_local_projectile_groups()
{
    if (!groups.data)
        return;
    invalidate_data_array(&groups);
    invalidate_data_array(&particles);
    invalidate_definitions(&definitions);
    // Clearing the marks makes the getter return null for each definition until it is
    // postprocessed again.
    for (bool &u : usable)
        u = false;
}

// ---- Definitions.

definition_group *get_local_projectile_group_definitions() { return &definitions; }

local_projectile_group_definition *get_local_projectile_group_definition(int16 index)
{
    // The range is tested before the usable table is read, so NONE can be passed in and yields
    // null.
    if (index < 0 || index >= maximum_local_projectile_group_definitions || !usable[index])
        return nullptr;
    return static_cast<local_projectile_group_definition *>(get_definition_data(&definitions, index));
}

bool postprocess_local_projectile_group_definition(definition_group *, int16 index, uint32, void *record)
{
    auto *d = static_cast<local_projectile_group_definition *>(record);
    if (index < 0 || index >= maximum_local_projectile_group_definitions)
        return false;
    // Cleared first, so each early return below leaves the definition hidden, even if the slot
    // held a usable one before.
    usable[index] = false;
    const int16 reference_index = get_definition(get_collection_reference_definitions(), d->collection_reference_tag);
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), reference_index));
    if (reference_index == NONE || !reference)
        return false;
    // The resolved indices are stored in the record so that spawning and drawing need no lookup by
    // tag.
    d->collection_reference_index = reference_index;
    d->collection_index = reference->collection_index;
    d->reserved_run_time = -1;
    d->local_physics_index = NONE;
    // Local physics is optional, but a definition that names a physics tag which cannot be found
    // is rejected as a whole.
    if (d->local_physics_tag != tag(NONE)) {
        d->local_physics_index = get_definition(get_local_physics_definitions(), d->local_physics_tag);
        if (d->local_physics_index == NONE)
            return false;
    }
    if (!sequence_index_valid(d->collection_index, d->sequence))
        return false;
    // The ground mark sequence may be NONE. Otherwise it has to exist in the same collection as
    // the particle sequence.
    if (d->ground_mark_sequence != NONE && !sequence_index_valid(d->collection_index, d->ground_mark_sequence))
        return false;
    usable[index] = true;
    return true;
}

void local_projectile_group_definition_references(definition_group *, int16, void *record,
                                                  definition_reference_report report)
{
    auto *d = static_cast<local_projectile_group_definition *>(record);
    // Passes the tag together with the address of the index field that belongs to it.
    report(collection_reference_group_tag, d->collection_reference_tag, &d->collection_reference_index, 2);
}

// ---- Records.

data_array *get_local_projectile_group_array() { return &groups; }
data_array *get_local_projectile_array() { return &particles; }

// Returns null for NONE, for an index out of range, for an unused slot and before the array is
// ready. The functions below depend on this and accept stale indices without crashing.
local_projectile_group *get_local_projectile_group(int16 index)
{
    if (!groups.data || groups.high_water < 0 || index < 0 || index >= maximum_local_projectile_groups)
        return nullptr;
    return static_cast<local_projectile_group *>(get_used_datum(&groups, index));
}

local_projectile *get_local_projectile(int16 index)
{
    if (!particles.data || particles.high_water < 0 || index < 0 || index >= maximum_local_projectiles)
        return nullptr;
    return static_cast<local_projectile *>(get_used_datum(&particles, index));
}

// ---- Groups.

int16 new_local_projectile_group(const local_projectile_group_request *request)
{
    // The definition is checked before a slot is taken, so a refused request leaves nothing to
    // undo.
    const local_projectile_group_definition *d = get_local_projectile_group_definition(request->definition);
    if (!d || !groups.data || groups.high_water < 0)
        return NONE;
    const int16 index = new_datum(&groups);
    if (index == NONE)
        return NONE;
    local_projectile_group *g = get_local_projectile_group(index);
    // As with particles, the salt survives the clearing because it is part of the slot's identity.
    const int16 salt = g->salt;
    *g = {};
    g->salt = salt;
    g->definition = request->definition;
    g->flags = request->flags;
    g->centre = request->point;
    g->centre.z += d->height_offset;
    g->central_object = request->central_object;
    g->central_object_salt = request->central_object_salt;
    g->shading_set = request->shading_set;
    local_projectile_object source{};
    // Takes a snapshot of the source object at creation, which is not refreshed when the object
    // moves later. A source_radius of NONE marks a group without a source.
    if (request->source_object != NONE && hooks.get_object(request->source_object, request->source_object_salt, &source)) {
        g->source_position = source.position;
        g->source_radius = source.radius;
        g->source_low = source.height_low;
        g->source_high = source.height_high;
    } else {
        g->source_radius = NONE;
    }
    // The target count is drawn once per group, and later spawning tops the group up to it.
    g->wanted_count = int16(d->count_base + random_of(d->count_range));
    g->particle_count = 0;
    g->first_particle = NONE;
    g->intensity = request->intensity;
    g->facing = request->facing;
    // Each duration is drawn only if its phase is enabled and otherwise stays 0. The draws use the
    // shared effects_random, so reordering them changes the effects that follow.
    if (d->flags & _lpgr_start_phase)
        g->start_duration = int16(d->start_duration_base + random_of(d->start_duration_range));
    if (d->flags & _lpgr_run_duration)
        g->run_duration_left = d->run_duration_base + random_of(d->run_duration_range);
    if (d->flags & _lpgr_end_phase)
        g->end_duration = int16(d->end_duration_base + random_of(d->end_duration_range));
    g->state = _group_starting;
    g->state_clock = 0;
    // Without a start phase the group is filled at once. With one, the first advance fills it,
    // which lets the count grow from zero. The state is starting in both cases, and
    // count_wanted_local_projectiles moves it on to running.
    if (!(d->flags & _lpgr_start_phase))
        spawn_local_projectiles(index, g->wanted_count);
    return index;
}

int16 add_local_projectile(int16 group, const world_point3d *point)
{
    local_projectile_group *g = get_local_projectile_group(group);
    if (!g)
        return NONE;
    local_projectile_request request{};
    request.group = group;
    request.group_salt = g->salt;
    // The caller gives a world point, which is turned into an offset from the current centre.
    request.offset[0] = point->x - g->centre.x;
    request.offset[1] = point->y - g->centre.y;
    request.offset[2] = point->z - g->centre.z;
    request.facing = effects_random();
    const int16 particle = new_local_projectile(&request);
    // NONE switches off automatic spawning, because spawn_local_projectiles ignores that count.
    // From then on the group holds only what is added by hand, and this applies even when the
    // particle could not be created.
    g->wanted_count = NONE;
    if (particle != NONE)
        link_particle(g, particle);
    return particle;
}

// Only starts the ending. The group is deleted by a later count_wanted_local_projectiles, at once
// if its definition has no end phase.
void stop_local_projectile_group(int16 group)
{
    if (local_projectile_group *g = get_local_projectile_group(group))
        enter_ending(g);
}

// The count is a target for spawning: lowering it removes no particles, it only stops replacements
// until enough have ended. NONE stops spawning altogether.
void set_local_projectile_group_count(int16 group, int16 count)
{
    if (local_projectile_group *g = get_local_projectile_group(group))
        g->wanted_count = count;
}

// For a group whose central object is tested for visibility, the next draw overwrites this value.
void set_local_projectile_group_intensity(int16 group, uint16 intensity)
{
    if (local_projectile_group *g = get_local_projectile_group(group))
        g->intensity = intensity;
}

// Adds the definition's height offset, as at creation, so callers pass the bare point. A central
// object, if there is one, moves the centre again on the next pass.
void set_local_projectile_group_position(int16 group, const world_point3d *point)
{
    local_projectile_group *g = get_local_projectile_group(group);
    const local_projectile_group_definition *d = g ? definition_of(g) : nullptr;
    if (!d)
        return;
    world_point3d p = *point;
    p.z += d->height_offset;
    set_centre(g, d, &p);
}

void set_local_projectile_group_center(int16 group, const world_point3d *point)
{
    local_projectile_group *g = get_local_projectile_group(group);
    if (!g)
        return;
    if (g->flags & _group_invisible) {
        debug_print("Tried to set the center of invisible projectile group %d", int(group));
        return;
    }
    // The group is detached from its object first, or the next follow_central_object would
    // overwrite the new centre.
    g->central_object = NONE;
    set_local_projectile_group_position(group, point);
}

void set_local_projectile_group_central_object(int16 group, int16 object, int16 salt)
{
    local_projectile_group *g = get_local_projectile_group(group);
    if (!g)
        return;
    if (g->flags & _group_invisible) {
        debug_print("Tried to set the central object of invisible projectile group %d", int(group));
        return;
    }
    // The centre does not move here. The next update or draw reads the object's position, and ends
    // the group if the object cannot be found.
    g->central_object = object;
    g->central_object_salt = salt;
}

// Looks groups up by salt, which for groups made from markers is the marker's identifier.
// Identifiers without a group are skipped and the results are packed, so positions in indices need
// not match those in identifiers. The output needs room for count entries.
int16 find_local_projectile_groups(const int16 *identifiers, int16 count, int16 *indices)
{
    int16 found = 0;
    for (int16 i = 0; i < count; ++i)
        for (int16 g = 0; g < groups.high_water; ++g) {
            const local_projectile_group *group = get_local_projectile_group(g);
            if (group && group->salt == identifiers[i]) {
                indices[found++] = g;
                break;
            }
        }
    return found;
}

void delete_local_projectile_group(int16 group) { delete_group_now(group); }

// The group must be the one that owns the particle, since its list and count are the ones changed.
void delete_local_projectile(int16 particle, int16 group)
{
    if (local_projectile_group *g = get_local_projectile_group(group))
        remove_particle(g, particle);
}

void spawn_local_projectiles(int16 group, int16 count)
{
    local_projectile_group *g = get_local_projectile_group(group);
    const local_projectile_group_definition *d = g ? definition_of(g) : nullptr;
    // The count is a total, not an addition: asking for 10 with 7 alive makes 3. NONE, or a group
    // that is already full, makes none.
    if (!d || count == NONE || g->particle_count >= count)
        return;
    const int32 n = int32(count) - g->particle_count;
    const local_physics_definition *physics = get_local_physics_definition(d->local_physics_index);
    for (int32 i = 0; i < n; ++i) {
        local_projectile_request request{};
        request.group = group;
        request.group_salt = g->salt;
        // Spreads the new particles evenly round the circle of 65536 angle units: four of them get
        // 0, 16384, 32768 and 49152.
        const int32 even = (i * 65536) / n;
        if (physics) {
            start_local_projectile(d->local_physics_index, &request, (d->flags & _lpgr_even_spread) ? even : NONE);
        } else {
            // Without physics the particles start on a level ring around the centre. Only x and y
            // are set, so the height offset stays 0.
            const int32 radius = d->spawn_radius_base + random_of(d->spawn_radius_range);
            const int32 a = (d->flags & _lpgr_even_spread) ? even : int32(effects_random());
            request.offset[0] = int32((int64(angle_cosine(a)) * radius) >> trig_shift);
            request.offset[1] = int32((int64(angle_sine(a)) * radius) >> trig_shift);
        }
        const int16 particle = new_local_projectile(&request);
        // A particle that could not be created is left out of the count, so the shortage is made
        // up on a later call.
        if (particle != NONE)
            link_particle(g, particle);
    }
}

// Steps the state of the group and reports what this pass should show. A true result means the
// group no longer exists or has no usable definition, so the caller must not touch it again. The
// intensity is reduced in place, and the scales are written only while a ramp is active.
bool count_wanted_local_projectiles(int16 group, int16 ticks, uint16 *intensity, int16 *count, int16 *width_scale,
                                    int16 *height_scale)
{
    local_projectile_group *g = get_local_projectile_group(group);
    const local_projectile_group_definition *d = g ? definition_of(g) : nullptr;
    if (!d)
        return true;
    *count = g->wanted_count;
    int32 fade = 0;
    const uint32 flags = d->flags;
    // The fraction f runs from 0 to 65536: a range of 256 to 512 at f 32768 gives 384.
    auto ramp = [](const int16 range[2], int32 f) { return int16(range[0] + ((int32(range[1] - range[0]) * f) >> 16)); };
    // With 20 wanted, an f of 16384 gives 5. NONE passes through unscaled, so a group filled by
    // hand does not begin spawning.
    auto scaled_count = [&](int32 f) {
        return g->wanted_count == NONE ? int16(NONE) : int16((int32(g->wanted_count) * f) >> 16);
    };
    bool deleted = false;
    if (g->state == _group_running) {
        if (flags & _lpgr_run_duration) {
            // The group ends only when the time left drops below zero, and the end phase starts
            // counting on the next call. Without the flag a running group goes on until it is
            // stopped or loses its object.
            g->run_duration_left -= ticks;
            if (g->run_duration_left < 0)
                enter_ending(g);
        }
    } else {
        g->state_clock = int16(g->state_clock + ticks);
        if (g->state == _group_starting) {
            // A duration of 0 fails this test, so the division below is not reached with a zero
            // divisor.
            if ((flags & _lpgr_start_phase) && g->state_clock < g->start_duration) {
                // Tick 15 of 60 gives 16384, a quarter of the phase.
                const int32 f = int32((int64(g->state_clock) * 65536) / g->start_duration);
                // fade is the share of the intensity taken away, so fading in starts near 65535
                // and falls to 0.
                if (flags & _lpgr_fades_in)
                    fade = 65535 - f;
                if (flags & _lpgr_count_grows)
                    *count = scaled_count(f);
                if (flags & _lpgr_start_width_ramp)
                    *width_scale = ramp(d->start_width, f);
                if (flags & _lpgr_start_height_ramp)
                    *height_scale = ramp(d->start_height, f);
            } else {
                // The start phase is over, or there was none. Ticks beyond its end are dropped,
                // not carried into the running state.
                g->state = _group_running;
                g->state_clock = 0;
            }
        } else if (!(flags & _lpgr_end_phase)) {
            deleted = true;
        } else {
            // An end duration of 0 means no time limit: such a group leaves only once it is empty,
            // if its definition says so, and its ramps stay at their first value.
            const bool done = ((flags & _lpgr_ends_when_empty) && g->particle_count == 0) ||
                              (g->end_duration != 0 && g->state_clock >= g->end_duration);
            if (done) {
                deleted = true;
            } else {
                const int32 f = g->end_duration ? int32((int64(g->state_clock) * 65536) / g->end_duration) : 0;
                if (flags & _lpgr_fades_out)
                    fade = f;
                // A target of 0 stops new particles while those already alive finish on their own.
                if (flags & _lpgr_count_zero_at_end)
                    *count = 0;
                else if (flags & _lpgr_count_falls)
                    *count = scaled_count(f);
                if (flags & _lpgr_end_width_ramp)
                    *width_scale = ramp(d->end_width, f);
                if (flags & _lpgr_end_height_ramp)
                    *height_scale = ramp(d->end_height, f);
            }
        }
    }
    // 64 bits: intensity x (65535 - fade) does not fit 32 signed bits.
    *intensity = uint16((uint64(*intensity) * uint64(65535 - pin(fade, int32(0), int32(65535)))) >> 16);
    // Deleting comes last because the group and its definition are read up to this point.
    if (deleted)
        delete_group_now(group);
    return deleted;
}

// Moves, ages and animates one particle, and removes it if any of these ends it. A true result
// means the particle index is no longer valid.
bool move_local_projectile(int16 particle, int16 group, int16 ticks)
{
    local_projectile_group *g = get_local_projectile_group(group);
    local_projectile *p = get_local_projectile(particle);
    const local_projectile_group_definition *d = g ? definition_of(g) : nullptr;
    if (!d || !p)
        return false;
    bool ended = false;
    if (d->local_physics_index != NONE) {
        move_local_projectile_by_physics(d->local_physics_index, particle, ticks);
        const int64 x = int64(g->centre.x) + p->offset[0], y = int64(g->centre.y) + p->offset[1];
        // Leaving the map ends the particle. The check also comes before the height lookup, which
        // is then asked only about points inside the map.
        if (x < 0 || y < 0 || x >= int64(mesh_width) * 512 || y >= int64(mesh_height) * 512) {
            ended = true;
        } else if (d->flags & _lpgr_ends_below_surface) {
            const world_point2d at = {int32(x), int32(y)};
            ended = int64(g->centre.z) + p->offset[2] < get_mesh_height_at_point(&at, _height_surface);
        }
    }
    // The age advances only for definitions with one of these flags. The comparison is strict, so
    // a lifetime of 30 lasts through age 30 and ends at 31.
    if (!ended && (d->flags & (_lpgr_has_lifetime | _lpgr_ends_with_animation))) {
        p->age += ticks;
        if ((d->flags & _lpgr_has_lifetime) && p->age > p->lifetime)
            ended = true;
    }
    // A particle that has already ended is not animated, so it plays no further sounds.
    if (!ended && !(d->flags & _lpgr_not_animated))
        ended = animate_local_projectile(particle, ticks);
    // Nothing may read the particle after this, as its slot is free.
    if (ended)
        remove_particle(g, particle);
    return ended;
}

bool animate_local_projectile(int16 particle, int16 ticks)
{
    local_projectile *p = get_local_projectile(particle);
    local_projectile_group *g = p ? get_local_projectile_group(p->group) : nullptr;
    const local_projectile_group_definition *d = g ? definition_of(g) : nullptr;
    if (!d || ticks <= 0 || p->ticks_per_frame < 1)
        return false;
    const sequence_data *s = sequence_of(d, uint8(p->sequence));
    if (!s || s->frames_per_view <= 0)
        return false;
    bool ended = false;
    // Goes one tick at a time so that no frame is skipped and the sounds of each frame change are
    // played even when several ticks pass at once.
    for (int16 t = 0; t < ticks; ++t) {
        // The tick is 0 only before the first step, since it then runs from 1 to ticks_per_frame.
        // The starting sound is therefore heard once at most, and not on later loops.
        int16 sound = (p->frame == 0 && p->tick == 0) ? s->sound_indices[0] : int16(NONE);
        // With 4 ticks per frame the tick goes 1, 2, 3, 4, the frame advances on 4, and the next
        // step starts again at 1. A random starting tick beyond the limit also restarts at 1.
        p->tick = int8((p->tick < p->ticks_per_frame ? p->tick : 0) + 1);
        if (p->tick >= p->ticks_per_frame) {
            p->frame = int8(p->frame + 1);
            if (p->frame >= s->frames_per_view) {
                // The loop frame comes from the sequence data, so it is pinned to a frame that
                // exists.
                p->frame = int8(pin(int32(s->loop_frame), int32(0), int32(s->frames_per_view - 1)));
                ended = true;
                sound = s->sound_indices[2];
            }
            // Tested after the wrap, so the key frame's sound replaces the ending sound when the
            // loop returns to the key frame. One tick plays one sound at most.
            if (p->frame == s->key_frame)
                sound = s->sound_indices[1];
        }
        if (sound != NONE) {
            // The location is kept in the particle's own record, whose address is handed to the
            // sound hook.
            p->sound_location[0] = g->centre.x + p->offset[0];
            p->sound_location[1] = g->centre.y + p->offset[1];
            p->sound_location[2] = g->centre.z + p->offset[2];
            p->sound_location[3] = p->sound_location[4] = p->sound_location[5] = 0;
            get_world_hooks().play_sound(sound, particle, p->sound_location, 256);
        }
    }
    // Passing the last frame ends the particle only if the definition asks for it. Otherwise the
    // animation continues from the loop frame.
    return ended && (d->flags & _lpgr_ends_with_animation);
}

// ---- Advancing and drawing.

void draw_local_projectile_groups(const effect_view *view)
{
    if (!groups.data || groups.high_water < 0)
        return;
    // Limits the step after a long pause, and turns a negative tick count into 0.
    const int16 ticks = int16(pin(int32(view->ticks), int32(0), int32(maximum_local_projectile_ticks)));
    for (int16 index = 0; index < groups.high_water; ++index) {
        local_projectile_group *g = get_local_projectile_group(index);
        if (!g)
            continue;
        // Runs before the state step, so new particles and pictures use this frame's centre, and a
        // group that has lost its object starts ending in the same pass.
        follow_central_object(g);
        const local_projectile_group_definition *d = definition_of(g);
        if (!d)
            continue;
        bool visible = true;
        int16 width_scale = NONE, height_scale = NONE;
        local_projectile_object object{};
        if (g->central_object != NONE && hooks.get_object(g->central_object, g->central_object_salt, &object) &&
            object.tested_for_visibility) {
            // Bit 0 of the visibility says whether the object's cell is seen at all, and bit 1
            // chooses between full and half intensity. The value is stored in the group, so it
            // lasts beyond this frame.
            if (!(object.cell_visibility & 1)) {
                visible = false;
                g->intensity = 0;
            } else {
                g->intensity = (object.cell_visibility & 2) ? 65535 : 32768;
            }
        }
        uint16 intensity = g->intensity;
        // A group out of sight is frozen, with neither its clock nor its particles advancing,
        // unless its definition runs hidden.
        if ((d->flags & _lpgr_runs_hidden) || visible) {
            int16 count = NONE;
            // The group has been deleted, so g must not be used any more.
            if (count_wanted_local_projectiles(index, ticks, &intensity, &count, &width_scale, &height_scale))
                continue;
            advance_group(index, ticks, count, (d->flags & _lpgr_single_ticks) != 0);
        }
        // Fetched again after spawning and moving. Invisible groups are advanced like the others
        // and only skip the drawing.
        g = get_local_projectile_group(index);
        if (!g || (g->flags & _group_invisible) || !visible)
            continue;
        for_each_particle(g, [&](int16 p, local_projectile *) {
            draw_local_projectile_images(view, index, p, intensity, width_scale, height_scale);
        });
    }
}

// Advances groups without a view and draws nothing. Every live group still follows its central
// object, but only those that run hidden are stepped.
void update_local_projectile_groups(int16 ticks)
{
    if (!groups.data || groups.high_water < 0)
        return;
    ticks = int16(pin(int32(ticks), int32(0), int32(maximum_local_projectile_ticks)));
    for (int16 index = 0; index < groups.high_water; ++index) {
        local_projectile_group *g = get_local_projectile_group(index);
        if (!g)
            continue;
        follow_central_object(g);
        const local_projectile_group_definition *d = definition_of(g);
        if (!d || !(d->flags & _lpgr_runs_hidden))
            continue;
        // A hidden-running group with a limited run is deleted outright here, without going
        // through its end phase.
        if (d->flags & _lpgr_run_duration) {
            delete_group_now(index);
            continue;
        }
        uint16 intensity = g->intensity;
        int16 count = NONE, width_scale = NONE, height_scale = NONE;
        // Only the count matters without drawing, so the intensity and scales are dropped. The
        // step is taken in one piece, even for definitions that ask for single ticks.
        if (!count_wanted_local_projectiles(index, ticks, &intensity, &count, &width_scale, &height_scale))
            advance_group(index, ticks, count, false);
    }
}

// ---- Markers.

void local_projectile_group_palette_proc(marker_palette_entry *entry)
{
    // Resolves the palette's tag to an index once. A failed lookup leaves NONE, which the function
    // below tests for.
    entry->definition_index = get_definition(&definitions, entry->definition_tag);
}

int16 new_local_projectile_group_from_marker(marker_data *marker)
{
    const marker_palette_entry *entry = get_marker_palette_entry(marker->type, marker->palette_index);
    if ((marker->flags & 0x1) || !entry || entry->definition_index == NONE)
        return NONE;
    local_projectile_group_request request{};
    request.definition = entry->definition_index;
    request.point = marker->position;
    // The marker's own height is added on top of the height offset that new_local_projectile_group
    // applies.
    request.point.z += marker->values[3];
    request.central_object = request.source_object = NONE;
    request.intensity = 65535;
    request.facing = uint16(marker->values[4]);
    request.shading_set = NONE;
    const int16 index = new_local_projectile_group(&request);
    if (index != NONE) {
        // Giving the group the marker's identifier as its salt is what lets
        // find_local_projectile_groups find it again. The marker in turn remembers the group's
        // index.
        set_unique_datum_salt(&groups, index, marker->identifier);
        marker->instance = index;
    }
    return index;
}

} // namespace vask
