// Scenery: the "scenery" group (its objects, projectiles, projectile groups and
// sequences resolved when a definition loads) and the "anim. scenery" array whose
// records step their objects' frames every tick. The map set-up and the world tick
// call it; the object drawing reads the frames.
#include "world/scenery.h"

#include "cseries/errors.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/model_animation_definitions.h"
#include "world/model_animations.h"
#include "world/model_definitions.h"
#include "world/model_effects.h"
#include "world/models.h"

#include <initializer_list>

namespace vask {

// Loads scenery definitions, places their objects from map markers, blocks map cells around them,
// applies damage and steps animated frames. Loading turns a definition's tags into indices and
// marks it usable only if they resolve; later lookups refuse one that failed. Placement notes each
// object's definition and blocking radius in a table by object index, which damage, release and
// deletion read back. Cells are settled from a separate list of blocker centres and radii. Both
// stores must be allocated at start-up and made valid for a map before anything is placed, and the
// map's end invalidates them and forgets the objects.
const byte_swap_code scenery_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, 4,
    _bs_begin_group, 4, _bs_4byte, _bs_end_group,
    _bs_begin_group, 6, _bs_2byte, _bs_end_group,
    _bs_2byte, 58, 8, 8,
    _bs_end_group};

// The record starts as zeroes, then its tags and sequences are set to NONE, because the load step
// takes NONE, not 0, as the sign that nothing is named.
const scenery_definition default_scenery_definition = [] {
    scenery_definition d{};
    d.collection_reference_tag = d.object_tag = d.projectile_tag = tag(NONE);
    d.flag_scoring_kind = NONE;
    d.damaged_projectile_group_tag = d.destroyed_projectile_group_tag = tag(NONE);
    d.unused32[0] = d.unused32[1] = uint32(NONE);
    d.standing_sequence = d.destroyed_sequence = NONE;
    for (int16 &v : d.unused44)
        v = NONE;
    return d;
}();

namespace {

// The two callbacks tie loading to this file: one reports the object a definition depends on, the
// other resolves its tags. The default record is what a slot holds when its definition failed to
// load.
definition_group scenery_definitions = {
    "scenery", scenery_group_tag, 2, maximum_scenery_definitions, int16(sizeof(scenery_definition)),
    scenery_definition_dependencies, postprocess_scenery_definition, nullptr, &default_scenery_definition,
    scenery_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// The data pointer stays null until start-up allocates it, and the per-tick update and the frame
// lookup both test for that.
data_array animated_scenery = {"anim. scenery", maximum_animated_scenery, int16(sizeof(animated_scenery_data)),
                               0, 0, 0, 0, 0, nullptr, nullptr};

// Which definitions loaded whole: a failed one keeps its slot with the default record.
bool usable[maximum_scenery_definitions];

// Read from an object's animation state when its record is made. The next three bits are instead
// handed to change_object.
constexpr uint32 object_plays_backwards = 0x80000;
constexpr uint32 object_solid = 0x400;
constexpr uint32 object_seen_only = 0x4000000;
constexpr uint32 object_scenery_always = 0x100;
constexpr int16 object_kind_scenery = 1;
constexpr int16 object_kind_resting_projectile = 4;

// The live blocking scenery: where each stands and its radius. A cell is settled
// from these (not from the objects' cell lists), so that a release lays again
// every blocker that reaches the cell, however far its centre.
struct scenery_blocker {
    // A release finds its entry by comparing centre and radius exactly, so it must pass the very
    // values that were laid.
    world_point2d centre;
    int32 radius;
};
// The first blocker_count entries are live. Their order means nothing, since a removal moves the
// last one into the gap.
scenery_blocker blockers[maximum_blocking_scenery];
int32 blocker_count = 0;

// Per object index: the scenery definition it was made from (its owner may be a
// projectile) and the radius it blocks with, NONE when it laid none.
constexpr int16 maximum_scenery_objects = 4096;
// Both fields are NONE for an object that is not scenery. The definition can be set while the
// radius is NONE, which is scenery that blocks nothing.
struct scenery_object {
    int16 definition;
    int32 blocking_radius;
};
scenery_object objects[maximum_scenery_objects];

// Clears the tables alone. Cells already marked on the mesh are not settled again here.
void forget_scenery_objects()
{
    for (scenery_object &o : objects)
        o = {NONE, NONE};
    blocker_count = 0;
}

// An index outside the table gives NONE, which get_scenery_definition then refuses, so callers can
// chain the two without a range test.
int16 state_definition_of(int16 object)
{
    return object >= 0 && object < maximum_scenery_objects ? objects[object].definition : int16(NONE);
}

// Without mesh cells the width and height are 0. The clamp in blocker_square then ends at -1, the
// square comes out empty and no cell is touched.
int32 map_width() { return mesh_cells ? mesh_width : 0; }
int32 map_height() { return mesh_cells ? mesh_height : 0; }

// The blocker's cell square, clamped to the map; false when it misses the map.
bool blocker_square(const world_point2d *centre, int32 r, int32 width, int32 height, int32 *x0, int32 *x1,
                    int32 *y0, int32 *y1)
{
    *x0 = max_of(int32(0), (centre->x - r) >> cell_shift);
    *x1 = min_of(width - 1, (centre->x + r) >> cell_shift);
    *y0 = max_of(int32(0), (centre->y - r) >> cell_shift);
    *y1 = min_of(height - 1, (centre->y + r) >> cell_shift);
    // Both ends are inclusive. A square wholly off the map fails here, because clamping leaves its
    // low end above its high end.
    return *x0 <= *x1 && *y0 <= *y1;
}

} // namespace

definition_group *get_scenery_definitions() { return &scenery_definitions; }
data_array *get_animated_scenery_array() { return &animated_scenery; }

// The null tests let this run again without allocating twice; the object tables are cleared on
// each call.
void initialize_scenery()
{
    if (!scenery_definitions.definitions)
        allocate_definitions(&scenery_definitions);
    if (!animated_scenery.data)
        allocate_data_array(&animated_scenery);
    forget_scenery_objects();
}

void initialize_scenery_for_new_map()
{
    // A set-up before start-up ran (some tools and tests) has nothing to make valid.
    if (!scenery_definitions.definitions || !animated_scenery.data)
        return;
    // Tested before make_definitions_valid, which may change the count. With a count of 0 or more
    // the flags are kept, so definitions that loaded earlier stay usable.
    if (scenery_definitions.count < 0)
        for (bool &u : usable)
            u = false;
    make_definitions_valid(&scenery_definitions);
    make_data_array_valid(&animated_scenery);
    forget_scenery_objects();
}

void dispose_scenery()
{
    invalidate_definitions(&scenery_definitions);
    invalidate_data_array(&animated_scenery);
    forget_scenery_objects();
    // With the flags down, get_scenery_definition returns null for each index until a definition
    // is loaded again.
    for (bool &u : usable)
        u = false;
}

bool postprocess_scenery_definition(definition_group *, int16 index, uint32, void *record)
{
    scenery_definition *d = static_cast<scenery_definition *>(record);
    if (index < 0 || index >= maximum_scenery_definitions)
        return false;
    // Lowered first, so that an early return below leaves the slot refused even if it held a
    // usable definition before.
    usable[index] = false;
    world_hook_procedures &hooks = get_world_hooks();
    d->object_definition_index = hooks.get_object_definition(d->object_tag);
    d->collection_reference_index = get_definition(get_collection_reference_definitions(), d->collection_reference_tag);
    // The object and the collection reference are required. Failing here skips the remaining
    // lookups, so the projectile fields are not resolved.
    if (d->object_definition_index == NONE || d->collection_reference_index == NONE)
        return false;
    // Failures from here on are gathered rather than returned at once, so all three projectile
    // slots are written even when the first one fails.
    bool result = true;
    // NONE stays NONE; a tag that cannot be had stores -1 and fails the definition.
    auto resolve = [&result](tag t, int16 *slot, const hook<int16(tag)> &lookup) {
        *slot = NONE;
        if (t == tag(NONE))
            return;
        *slot = lookup(t);
        if (*slot == NONE)
            result = false;
    };
    resolve(d->projectile_tag, &d->projectile_definition_index, hooks.get_projectile_definition);
    resolve(d->damaged_projectile_group_tag, &d->damaged_projectile_group_index,
            hooks.get_projectile_group_definition);
    resolve(d->destroyed_projectile_group_tag, &d->destroyed_projectile_group_index,
            hooks.get_projectile_group_definition);
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), d->collection_reference_index));
    // The sequences can be checked only against a loaded collection. When the reference has no
    // collection index the check is skipped and does not fail the definition.
    if (reference && reference->collection_index != NONE) {
        for (int16 sequence : {d->standing_sequence, d->destroyed_sequence})
            if (sequence != NONE && !sequence_index_valid(reference->collection_index, sequence))
                result = false;
    }
    usable[index] = result;
    return result;
}

void scenery_definition_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    scenery_definition *d = static_cast<scenery_definition *>(record);
    // The callback gets the tag together with the address of the index slot, so it can reach both
    // inside the record.
    report(four_cc("obje"), d->object_tag, &d->object_definition_index, 0);
}

// The gate in front of the group: a slot whose load failed still holds the default record, and the
// usable flag keeps that record from being taken for real scenery.
scenery_definition *get_scenery_definition(int16 index)
{
    if (index < 0 || index >= maximum_scenery_definitions || !usable[index])
        return nullptr;
    return static_cast<scenery_definition *>(get_definition_data(&scenery_definitions, index));
}

int16 scenery_definition_of_object(int16 object) { return state_definition_of(object); }

// ---- Placement.

void scenery_palette_proc(marker_palette_entry *entry)
{
    // get_definition may give an index for a slot whose load failed. The second lookup turns that
    // into NONE, so placement sees one sign for a palette entry with no scenery.
    entry->definition_index = get_definition(&scenery_definitions, entry->definition_tag);
    if (!get_scenery_definition(entry->definition_index))
        entry->definition_index = NONE;
}

// Makes the object and records its definition, but lays no blocking and starts no animation
// record; new_scenery_from_marker does both afterwards. NONE means there is no object for the
// caller to use.
int16 new_scenery(int16 index, const marker_data *marker)
{
    const scenery_definition *d = get_scenery_definition(index);
    if (!d)
        return NONE;
    world_hook_procedures &hooks = get_world_hooks();
    world_object_placement placement{};
    // Scenery with a projectile definition lies as a projectile at rest of it (a
    // portable flag, say), owned by the projectile; other scenery by its definition.
    const bool resting_projectile = d->projectile_definition_index != NONE;
    placement.kind = resting_projectile ? object_kind_resting_projectile : object_kind_scenery;
    placement.definition = d->object_definition_index;
    placement.owner = resting_projectile ? d->projectile_definition_index : index;
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), d->collection_reference_index));
    // The draws keep their order on every machine: colour table, size, orientation.
    int16 color_table = 0;
    if (reference) {
        const int16 count = reference->permutation_count;
        const uint16 draw = game_random();
        // A count of 0 or NONE picks entry 0 and avoids a division by zero. With 8 permutations a
        // draw of 70 gives 70 % 8 = 6. An entry past the shading set table also falls back to 0.
        const int16 entry = count > 0 && count != NONE ? int16(draw % uint16(count)) : int16(0);
        color_table = reference->shading_sets[entry < maximum_permutations ? entry : 0];
    } else {
        // The value is thrown away, but the draw must happen: it keeps the generator in step for
        // the size and orientation draws and for the simulation after them.
        game_random();
    }
    int16 size = 256, variance = 0;
    hooks.get_object_definition_size(d->object_definition_index, &size, &variance);
    // Adds a random part of the variance. Size 256 with variance 64 and a draw of 32768 gives 256
    // + 32 = 288; a draw of 65535 adds 63, so the full variance is not reached. Without variance
    // no number is drawn.
    if (variance > 0)
        size = int16(size + ((int32(variance) * game_random()) >> 16));
    placement.scale = size;
    placement.position = marker->position;
    for (int i = 0; i < 6; ++i)
        placement.orientation[i] = marker->values[i];
    // Replaces two of the values just copied from the marker, so it must follow the loop. Separate
    // statements fix the order of the two draws.
    if (d->flags & _scenery_random_orientation) {
        placement.orientation[4] = int16(game_random());
        placement.orientation[5] = int16(game_random());
    }
    placement.collection = reference ? reference->collection_index : int16(NONE);
    placement.color_table = color_table;
    const int16 object = hooks.new_object(&placement);
    if (object < 0 || object >= maximum_scenery_objects)
        return NONE;
    // Overwrites whatever an earlier object left under this index. The NONE radius says that no
    // blocking is laid yet, so a release before laying does nothing.
    objects[object] = {index, NONE};
    hooks.set_object_sequence(object, d->standing_sequence, 256, 0, 0, 15);
    uint32 flags = object_scenery_always;
    if (d->flags & _scenery_object_flag_400)
        flags |= object_solid;
    if (d->flags & _scenery_object_flag_4000000)
        flags |= object_seen_only;
    hooks.change_object(object, placement.kind, flags, 0);
    return object;
}

// The radius uses the largest size the definition allows, not the size drawn for one object, so
// all objects of a definition block alike. A scaled value of 300 with size 256 and variance 64
// gives (300 * 320) >> 8 = 375. Missing data gives 0.
int32 scenery_blocking_radius(int16 index)
{
    const scenery_definition *d = get_scenery_definition(index);
    if (!d)
        return 0;
    int16 size = 0, variance = 0;
    if (!get_world_hooks().get_object_definition_size(d->object_definition_index, &size, &variance))
        return 0;
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), d->collection_reference_index));
    const sequence_data *sequence =
        reference ? get_sequence_data(reference->collection_index, d->standing_sequence) : nullptr;
    const int32 scaled = sequence ? sequence->scaled_sound_values[0] : 0;
    // A large extent times a large size passes 32 bits: the product is taken in 64
    // (its 8-bit shift always fits).
    return int32((int64(scaled) * (int32(size) + variance)) >> 8);
}

// Without game data the difficulty counts as 0 and the scoring test is skipped. It makes no draws,
// so a refused marker leaves the generator alone.
bool scenery_marker_allowed(const marker_palette_entry *entry, const marker_data *marker)
{
    const game_data_record *game = get_game_data();
    const int16 difficulty = game ? int16(game->difficulty) : 0;
    if (difficulty < marker->minimum_difficulty)
        return false;
    // Scoring kinds matter in network games and in films of them that do not keep the player's
    // view; otherwise the difficulty test alone decides.
    if (game && (game->game_type == _game_type_network ||
                 (game->game_type == _game_type_playback && !film_keeps_player_view()))) {
        // The kind selects one bit of the palette entry's mask: kind 3 needs the bit of value 8.
        const int32 kind = game->scoring_kind;
        // Only kinds 0..31 have a bit (no shift by 32 or more).
        if (kind >= 32 || !(entry->scoring_kinds & (1u << kind)))
            return false;
    }
    return true;
}

int16 new_scenery_from_marker(marker_data *marker)
{
    const marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, marker->palette_index);
    // Cleared before any test, so that each early return leaves the marker pointing at no object.
    marker->instance = marker->instance_salt = NONE;
    if (!entry)
        return NONE;
    const game_data_record *game = get_game_data();
    if (!scenery_marker_allowed(entry, marker))
        return NONE;
    const scenery_definition *d = get_scenery_definition(entry->definition_index);
    // Flag scenery of another game kind is never made: making the object and deleting
    // it again would draw the generator and take an object slot, so a level's films
    // would change with the flags it holds for other kinds.
    if (d && (d->flags & _scenery_is_flag) && !(game && int32(game->scoring_kind) == d->flag_scoring_kind))
        return NONE;
    const int16 object = new_scenery(entry->definition_index, marker);
    if (object == NONE || !d)
        return NONE;
    world_hook_procedures &hooks = get_world_hooks();
    world_object_state state{};
    // Read while the object is alive: the salt goes into the marker, and the position is needed to
    // release the blocking should the flag be refused and the object deleted.
    hooks.get_object_state(object, &state);
    marker->instance = object;
    marker->instance_salt = int16(state.salt);
    marker_palette_entry *counted = get_marker_palette_entry(_marker_scenery, marker->palette_index);
    ++counted->placed_count;
    if (d->flags & _scenery_blocks)
        lay_scenery_blocking(object);
    if (d->flags & _scenery_is_flag) {
        if (!hooks.new_flag(marker, d->flag_value)) {
            // Undoes the placement. The release uses the saved position because the object is
            // already gone, and it does nothing if no blocking was laid.
            hooks.delete_object(object);
            release_scenery_blocking(object, &state.position);
            marker->instance = marker->instance_salt = NONE;
            return NONE;
        }
    }
    // Comes last, after the flag can no longer be refused, so the undo above has no animation
    // record to free.
    if (d->flags & _scenery_animated)
        new_animated_scenery(object, 0);
    return object;
}

void delete_scenery_object(int16 object)
{
    world_object_state state{};
    // The position has to be fetched before the deletion, as the release needs it to find the
    // blocker.
    const bool alive = get_world_hooks().get_object_state(object, &state);
    get_world_hooks().delete_object(object);
    if (alive)
        release_scenery_blocking(object, &state.position);
    if (object >= 0 && object < maximum_scenery_objects)
        objects[object].definition = NONE;
}

// ---- Blocking.

void lay_scenery_blocking(int16 object)
{
    world_object_state state{};
    const int16 definition = state_definition_of(object);
    if (definition == NONE || !get_world_hooks().get_object_state(object, &state))
        return;
    const world_point2d centre = {state.position.x, state.position.y};
    // Kept per object, since the release must hand back the same radius to match the list entry.
    objects[object].blocking_radius = scenery_blocking_radius(definition);
    set_scenery_cells(&centre, objects[object].blocking_radius, true);
}

void release_scenery_blocking(int16 object, const world_point3d *position)
{
    // A NONE radius means nothing is laid. It is also what the first release leaves behind, so a
    // second release of the same object returns here.
    if (object < 0 || object >= maximum_scenery_objects || objects[object].blocking_radius == NONE)
        return;
    const world_point2d centre = {position->x, position->y};
    const int32 radius = objects[object].blocking_radius;
    objects[object].blocking_radius = NONE;
    set_scenery_cells(&centre, radius, false);
}

// Up to a radius of 255 each cell of the blocker's square is marked. Above that a cell needs a
// corner nearer than the radius, or the centre inside it; a corner at exactly the radius does not
// count.
bool scenery_radius_marks_cell(const world_point2d *centre, int32 r, int32 x, int32 y, int32 width, int32 height)
{
    int32 x0, x1, y0, y1;
    if (!blocker_square(centre, r, width, height, &x0, &x1, &y0, &y1) || x < x0 || x > x1 || y < y0 || y > y1)
        return false;
    // The cell under the centre is always marked: a radius between 256 and 361
    // reaches none of its corners, yet the scenery stands on it.
    if (r <= 255 || (x == centre->x >> cell_shift && y == centre->y >> cell_shift))
        return true;
    for (int32 corner = 0; corner < 4; ++corner) {
        // The low bit of the corner steps x and the high bit steps y, so corner 2 is (x, y + 1)
        // and corner 3 is (x + 1, y + 1).
        const world_point2d p = {(x + (corner & 1)) << cell_shift, (y + (corner >> 1)) << cell_shift};
        if (world_distance2d(centre, &p) < r)
            return true;
    }
    return false;
}

// One blocker is enough to mark a cell, so where two overlap the cell stays marked when either is
// released.
bool scenery_marks_cell(int32 x, int32 y)
{
    const int32 width = map_width(), height = map_height();
    for (int32 i = 0; i < blocker_count; ++i)
        if (scenery_radius_marks_cell(&blockers[i].centre, blockers[i].radius, x, y, width, height))
            return true;
    return false;
}

// The list changes first and the cells are settled after it, so that settling sees the new set of
// blockers. Adding to a full list, or removing an entry that is not there, returns before any cell
// is touched.
void set_scenery_cells(const world_point2d *centre, int32 radius, bool set)
{
    if (set) {
        if (blocker_count >= maximum_blocking_scenery)
            return;
        blockers[blocker_count++] = {*centre, radius};
    } else {
        int32 i = 0;
        while (i < blocker_count &&
               !(blockers[i].centre.x == centre->x && blockers[i].centre.y == centre->y && blockers[i].radius == radius))
            ++i;
        if (i == blocker_count)
            return;
        // The last entry fills the gap: removing entry 1 of 5 copies entry 4 into it and leaves 4.
        // Of two equal entries one goes, and the other still holds the cells.
        blockers[i] = blockers[--blocker_count];
    }
    int32 x0, x1, y0, y1;
    if (!blocker_square(centre, radius, map_width(), map_height(), &x0, &x1, &y0, &y1))
        return;
    // Walks the whole square, including cells the radius did not mark; what each one becomes is
    // decided from all the blockers, not from this one.
    for (int32 y = y0; y <= y1; ++y)
        for (int32 x = x0; x <= x1; ++x)
            settle_cell_blocking(x, y);
}

// ---- Damage.

namespace {

// Finds the animation of the model in the cell the object stands on. The index is left unwritten
// when there is no such model or animation, so callers set it to NONE beforehand.
model_animation_data *animation_under(int16 object, int16 *animation)
{
    world_object_state state{};
    if (!get_world_hooks().get_object_state(object, &state))
        return nullptr;
    const model_data *model = get_model_data(get_cell_model(state.position.x >> cell_shift, state.position.y >> cell_shift));
    if (!model || model->animation == NONE)
        return nullptr;
    *animation = model->animation;
    return get_model_animation_data(model->animation);
}

} // namespace

void set_scenery_model_animation_frame(int16 object, bool last)
{
    int16 index = NONE;
    model_animation_data *animation = animation_under(object, &index);
    const model_animation_definition *definition =
        animation ? get_model_animation_definition_data(animation->definition) : nullptr;
    // At least one frame is required, so frame_count - 1 below cannot be negative.
    if (!definition || definition->frame_count < 1)
        return;
    world_object_state state{};
    get_world_hooks().get_object_state(object, &state);
    int16 frame;
    // The vitality formula stops short of the end: with 9 frames and vitality 0 it gives (255 * 8)
    // >> 8 = 7. Destruction therefore asks for frame 8 directly.
    if (last) {
        frame = int16(definition->frame_count - 1);
    } else {
        // A maximum of 0 would divide by nothing: such an object counts as whole.
        const int32 vitality = state.maximum_vitality > 0 ? (int32(state.vitality) * 256) / state.maximum_vitality : 256;
        frame = int16(((255 - vitality) * (definition->frame_count - 1)) >> 8);
    }
    // An unchanged frame leaves both the model and the object's position alone.
    if (frame == animation->frame)
        return;
    set_model_animation_frame(index, frame);
    // The object settles on the model's new shape.
    const world_point2d at = {state.position.x, state.position.y};
    // The far end of the test line is the mesh surface at the object's own x and y; the near end
    // is the object's position.
    const world_point3d start = {state.position.x, state.position.y, get_mesh_height_at_point(&at, _height_surface)};
    world_point3d end = start;
    world_vector3d normal;
    // Looked up again after the frame was set, so the collision is tested against the model the
    // record names now. Without a hit the object stays where it is.
    const model_animation_data *after = get_model_animation_data(index);
    if (after && after->model != NONE && model_collision(after->model, &state.position, &end, &normal, 0))
        get_world_hooks().move_object_to(object, &end);
}

void start_model_animation_under_scenery(int16 object)
{
    int16 index = NONE;
    if (animation_under(object, &index))
        start_model_animation(index);
}

// Returns true when the object is to vanish: its state cannot be read, it has no definition, or it
// has no destroyed sequence to show. False keeps it as a wreck, with its definition and its
// blocker still recorded.
bool push_damaged_scenery(const scenery_hit *hit, int16 object)
{
    world_hook_procedures &hooks = get_world_hooks();
    world_object_state state{};
    if (!hooks.get_object_state(object, &state))
        return true;
    const scenery_definition *d = get_scenery_definition(state_definition_of(object));
    hooks.push_object(object, &hit->point, hit->push);
    if (d && (d->flags & _scenery_stands_on_model)) {
        // The state was read before the push, so this is the cell the object stood on when it was
        // hit.
        const int16 under = get_cell_model(state.position.x >> cell_shift, state.position.y >> cell_shift);
        const model_data *model = get_model_data(under);
        const model_definition *md = model ? get_model_definition_data(model->definition) : nullptr;
        if (model && md && md->permutation_count > 0) {
            model_effect_request request{};
            request.flags = _model_effect_retargets;
            request.duration = 0;
            request.final_permutation = uint32(NONE);
            // The step counts from the model's present permutation and is held to the valid range:
            // permutation 1 with step 2 and 3 permutations asks for 3 and gets 2.
            request.start_permutation = uint32(pin(int32(d->destroyed_model_permutation_step) + model->permutation,
                                                   int32(0), int32(md->permutation_count - 1)));
            request.part = NONE;
            request.projectile_tag = tag(NONE);
            new_model_effect(under, NONE, &request);
        }
    }
    if (!d || d->destroyed_sequence == NONE)
        return true;
    hooks.set_object_sequence(object, d->destroyed_sequence, 256, 0, 0, 15);
    hooks.change_object(object, 0, 0, object_solid);
    return false;
}

void damage_scenery(scenery_hit *hit, int16 object)
{
    world_hook_procedures &hooks = get_world_hooks();
    world_object_state state{};
    // The position is taken before the damage and the push, for the release at the end, when the
    // object no longer exists.
    if (!hooks.get_object_state(object, &state))
        return;
    const int16 definition = state_definition_of(object);
    const scenery_definition *d = get_scenery_definition(definition);
    if (!d)
        return;
    uint16 out_flags = 0;
    // Three outcomes follow: destroyed, damaged, or not destroyed with bit 2 set in out_flags,
    // which skips both the model frame and the projectile group.
    const bool destroyed = hooks.damage_object(object, hit->damage_definition, hit->damage, &out_flags);
    int16 group = NONE;
    bool vanish = false;
    if (destroyed) {
        if (d->flags & _scenery_damage_drives_model_animation)
            set_scenery_model_animation_frame(object, true);
        if (d->flags & _scenery_destruction_starts_model_animation)
            start_model_animation_under_scenery(object);
        // Both model animation steps come before this call, because the push may move the object
        // to another cell and the animation is found by the object's position.
        vanish = push_damaged_scenery(hit, object);
        group = d->destroyed_projectile_group_index;
    } else if (!(out_flags & 2)) {
        if (d->flags & _scenery_damage_drives_model_animation)
            set_scenery_model_animation_frame(object, false);
        group = d->damaged_projectile_group_index;
    }
    if (group != NONE) {
        *hit->flags |= 1;
        *hit->result = group;
        // Made before the deletion below, because the object's index is passed along.
        hooks.new_projectile_group(group, object, &hit->point, hit->push);
    }
    if (vanish) {
        hooks.delete_object(object);
        release_scenery_blocking(object, &state.position);
        // No range test is needed: a definition was found through this same entry, so the index
        // lies inside the table.
        objects[object].definition = NONE;
    }
}

// ---- Animated scenery.

int16 new_animated_scenery(int16 object, uint16 flags)
{
    world_hook_procedures &hooks = get_world_hooks();
    world_object_animation state{};
    if (!hooks.get_object_animation(object, &state))
        return NONE;
    const int16 index = new_datum(&animated_scenery);
    // With the array full the object is given NONE as its animation and no record steps it.
    if (index == NONE) {
        hooks.set_object_animation(object, NONE);
        return NONE;
    }
    animated_scenery_data *record = static_cast<animated_scenery_data *>(datum_pointer(&animated_scenery, index));
    // The caller's flags are joined with the direction, which is translated from the object's own
    // bit into the record's.
    record->flags = uint16(flags | ((state.flags & object_plays_backwards) ? _animated_scenery_backwards : 0));
    record->object = object;
    record->collection = uint8(state.collection);
    record->sequence = uint8(state.sequence);
    record->frame = int8(state.frame);
    record->tick_counter = uint8(state.tick_counter);
    record->frame_delay = uint8(state.frame_delay);
    record->age = 0;
    // Completes the link both ways: the record names the object, and the object holds the record's
    // index to fetch its frame by.
    hooks.set_object_animation(object, index);
    return index;
}

// A delay of 0 freezes the frame. Otherwise the counter climbs to the delay and the next call
// advances, so a delay of 2 changes the frame on every third call.
void step_animated_scenery(animated_scenery_data *record)
{
    if (record->frame_delay < 1)
        return;
    if (record->tick_counter < record->frame_delay) {
        ++record->tick_counter;
        return;
    }
    record->tick_counter = 0;
    const int16 count = get_sequence_frame_count(record->collection, record->sequence, _count_frames_per_view);
    if (count < 1)
        return;
    // Backwards play wraps from frame 0 to the last frame and ignores the loop frame.
    if (record->flags & _animated_scenery_backwards) {
        record->frame = int8(record->frame <= 0 ? count - 1 : record->frame - 1);
    } else if (record->frame >= count - 1) {
        // Forward play returns to the loop frame, not to the start: 6 frames with loop frame 2 run
        // 0 to 5, then 2 to 5 again. A loop frame outside the sequence counts as 0.
        const sequence_data *sequence = get_sequence_data(record->collection, record->sequence);
        const int16 loop = sequence ? sequence->loop_frame : 0;
        record->frame = int8(loop >= 0 && loop < count ? loop : 0);
    } else {
        ++record->frame;
    }
}

void update_animated_scenery()
{
    // A negative high water mark is taken as an array not valid for a map, so a tick outside a map
    // does nothing.
    if (!animated_scenery.data || animated_scenery.high_water < 0)
        return;
    for (int16 i = 0; i < animated_scenery.high_water; ++i) {
        animated_scenery_data *record = static_cast<animated_scenery_data *>(get_used_datum(&animated_scenery, i));
        if (!record)
            continue;
        step_animated_scenery(record);
        // Age counts ticks since the record was made, whether or not the frame moved.
        ++record->age;
    }
}

bool get_animated_scenery_frame(int16 index, int16 *sequence, int16 *frame)
{
    // The range and array tests come before the lookup, so a stale or NONE index gives false. On
    // false the caller's sequence and frame are left as they were.
    if (index == NONE || index < 0 || index >= maximum_animated_scenery || !animated_scenery.data ||
        animated_scenery.high_water < 0)
        return false;
    const animated_scenery_data *record =
        static_cast<const animated_scenery_data *>(get_used_datum(&animated_scenery, index));
    if (!record)
        return false;
    *sequence = record->sequence;
    *frame = record->frame;
    return true;
}

} // namespace vask
