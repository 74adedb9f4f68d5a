// Objects and object physics. Every random number comes from game_random in the
// order the steps below draw it; all arithmetic on stored words wraps explicitly.
#include "simulation/objects.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/shapes.h"
#include "simulation/monsters.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "simulation/visibility.h"

#include <cstdlib>
#include <cstring>

namespace vask {

const byte_swap_code object_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_begin_group, 25, _bs_2byte, _bs_end_group,
    14,
    _bs_end_group};

namespace {

// Step 1 of move_object keeps x and y at least this far inside the map, just under two cells of
// 512 units, so that the neighbouring cells looked at in the collision step lie on the map as
// well.
constexpr int32 map_edge_margin = 992;
// The most height an object that follows the surface may gain or lose in one move.
constexpr int32 surface_step = 32;
// The height that move_object takes from mesh mode 0 as "no ground here"; it is compared, never
// used as a target.
constexpr int32 outside_map_height = -4096;

// Elasticity, scale and the damage modifiers are fractions of 256: an elasticity of 128 keeps half
// the speed after a bounce, and a modifier of 256 passes damage on unchanged. move_object also
// falls back on this record for an object without a definition.
const object_definition default_object_definition = [] {
    object_definition d = {};
    d.gravity = -2;
    d.elasticity = 128;
    d.vitality = 256;
    d.scale = 256;
    for (int16 &m : d.damage_modifiers)
        m = 256;
    return d;
}();

data_array object_array = {"object", maximum_objects, int16(sizeof(object_data)), 0, 0, NONE, 0, 0, nullptr, nullptr};

definition_group object_group = {
    "object", object_definition_group_tag, 1, maximum_object_definitions, int16(sizeof(object_definition)),
    nullptr, nullptr, nullptr, &default_object_definition, object_definition_byte_swap, definition_group_marker,
    nullptr, nullptr, nullptr, NONE, 0, nullptr};

// One list head for each map cell, row by row: the index of the cell's first object or NONE. The
// list runs on through next_in_cell.
int16 *cell_heads = nullptr;
// The number of cells the three arrays have room for. It grows but does not shrink for a smaller
// map; cells_wide and cells_high tell how much is in use.
int32 cell_head_capacity = 0;
int32 cells_wide = 0, cells_high = 0;
// Beside the lists, never stored: each cell's count of solid objects and of monster
// bodies, and for each object the cell whose list holds it (-1: none), whether that
// cell counts it as solid and as a body, and the object before it in that list (NONE:
// the list's first), which unlinks it at once.
int16 *cell_solid_counts = nullptr;
int16 *cell_body_counts = nullptr;
int32 linked_cell[maximum_objects];
bool counted_solid[maximum_objects];
bool counted_body[maximum_objects];
// Read only while linked_cell names a cell. Forgetting the links leaves old values here.
int16 previous_in_cell[maximum_objects];

bool is_object_index(int16 index) { return index >= 0 && index < maximum_objects; }

// Keeps the low 16 bits, so 40000 becomes -25536. Stored words overflow this way instead of being
// limited.
int16 wrap16(int32 v) { return int16(uint16(uint32(v))); }
// Limits instead of wrapping: 200 becomes 127. A large frame number therefore stays positive in
// its byte.
int8 clamp_i8(int32 v) { return int8(pin(v, int32(-128), int32(127))); }

// Gives the address of the head, so callers can write to it or subtract cell_heads to get the
// cell's index. Cells off the map give null, and so does every cell while the map size is zero.
int16 *cell_head(int32 x, int32 y)
{
    if (x < 0 || y < 0 || x >= cells_wide || y >= cells_high)
        return nullptr;
    return &cell_heads[y * cells_wide + x];
}

// The list of cell `cell` (an index into the heads) takes the object in, or gives it up.
void count_unlinked(int16 index);

// Clears only the records kept per object. The cell counts are not lowered here, so
// rebuild_object_cell_lists zeroes them itself.
void forget_linked_cells()
{
    for (int32 i = 0; i < maximum_objects; ++i) {
        linked_cell[i] = -1;
        counted_solid[i] = false;
        counted_body[i] = false;
    }
}

void count_linked(int16 index, int32 cell, const object_data *o)
{
    // An object still recorded under a cell is taken off that cell's counts first, so it cannot be
    // counted twice.
    count_unlinked(index);
    linked_cell[index] = cell;
    // What was counted is remembered, because the object's flags and kind may have changed by the
    // time it is unlinked.
    counted_solid[index] = (o->flags & _object_solid) != 0;
    counted_body[index] = o->kind == _object_is_monster_body;
    if (counted_solid[index])
        ++cell_solid_counts[cell];
    if (counted_body[index])
        ++cell_body_counts[cell];
}

void count_unlinked(int16 index)
{
    // Goes by the remembered values, not the object's present flags, so each subtraction matches
    // the addition made in count_linked.
    if (linked_cell[index] >= 0 && counted_solid[index] && cell_solid_counts)
        --cell_solid_counts[linked_cell[index]];
    if (linked_cell[index] >= 0 && counted_body[index] && cell_body_counts)
        --cell_body_counts[linked_cell[index]];
    linked_cell[index] = -1;
    counted_solid[index] = false;
    counted_body[index] = false;
}

// A cell is 512 units wide, so x = 1300 lies in cell 2. The shift rounds down, so x = -1 gives
// cell -1, which is off the map, and not cell 0.
int16 *cell_head_under(const object_data *o) { return cell_head(o->position.x >> 9, o->position.y >> 9); }

// Null covers an object without a collection or sequence, an invalid collection and a sequence
// number past the collection's end. Callers go on without sequence data in that case.
sequence_data *object_sequence(const object_data *o)
{
    if (o->collection < 0 || o->sequence < 0 || !collection_is_valid(o->collection) ||
        o->sequence >= get_collection_sequence_count(o->collection))
        return nullptr;
    return get_sequence_data(o->collection, o->sequence);
}

// The words of a sequence's data that objects read beyond the collection's own record:
// the three extents (radius, bottom, top) at +52 and the transfer mode and period at +58.
int16 sequence_word(const sequence_data *s, int32 offset)
{
    int16 value;
    // Copied as bytes, since the word is read at a plain byte offset and not through a member of
    // the record.
    std::memcpy(&value, reinterpret_cast<const uint8 *>(s) + offset, sizeof value);
    return value;
}

// Whether the local side sees the object's cell: presentation only (the first-frame,
// key-frame and last-frame sounds), so it never changes the simulation.
bool object_seen(const object_data *o)
{
    return cell_visibility(front_visibility_buffer, o->position.x >> 9, o->position.y >> 9) != 0;
}

// The mode selects the surface: here 2 is asked for the height of the media, 1 for the ground an
// object lands on, and 0 for the surface that followers keep to and stopped objects drop to.
int32 mesh_height(const world_point3d &p, int16 mode)
{
    const world_point2d q = {p.x, p.y};
    return get_simulation_world_hooks().mesh_height_at_point(&q, mode);
}

bool in_media_at(const world_point3d &p)
{
    const world_point2d q = {p.x, p.y};
    return get_simulation_world_hooks().point_in_media(&q);
}

// The slots follow the calls in animate_object: 0 for the start of a sequence, 1 for its key
// frame, 2 for its end. A slot holding NONE is silent.
void play_sequence_sound(int16 object, const sequence_data *s, int32 which)
{
    if (s->sound_indices[which] != NONE)
        play_object_sound(object, s->sound_indices[which]);
}

} // namespace

data_array *get_object_array() { return &object_array; }
definition_group *get_object_definitions() { return &object_group; }

object_data *get_object_data(int16 index) { return static_cast<object_data *>(get_used_datum(&object_array, index)); }

// A negative index, such as NONE, means "no definition" and is answered before the group is asked.
object_definition *get_object_definition(int16 index)
{
    if (index < 0)
        return nullptr;
    return static_cast<object_definition *>(get_definition_data(&object_group, index));
}

// May be called again at will: each allocation is skipped once its storage exists.
void initialize_objects()
{
    if (!object_array.data) {
        allocate_data_array(&object_array);
        // Static storage starts at zero, and zero is a valid cell index. Without this, every
        // object would seem to be linked to the first cell.
        forget_linked_cells();
    }
    if (!object_group.definitions)
        allocate_definitions(&object_group);
}

namespace {

// The cell lists take the size of the map the world has loaded. The map set-up starts
// the objects before it loads the mesh, so the first object of a map (or a map of
// another size) sizes them again; the objects already placed are linked anew.
void size_object_cell_lists()
{
    const int32 wide = max_of(int32(get_simulation_world_hooks().map_width()), int32(0));
    const int32 high = max_of(int32(get_simulation_world_hooks().map_height()), int32(0));
    const int32 cells = wide * high;
    // A smaller or equal map reuses the arrays.
    if (cells > cell_head_capacity) {
        free_memory(cell_heads);
        free_memory(cell_solid_counts);
        free_memory(cell_body_counts);
        cell_heads = static_cast<int16 *>(allocate_memory(uint32(cells) * sizeof(int16)));
        cell_solid_counts = static_cast<int16 *>(allocate_memory(uint32(cells) * sizeof(int16)));
        cell_body_counts = static_cast<int16 *>(allocate_memory(uint32(cells) * sizeof(int16)));
        // The three arrays exist together or not at all, so one failure gives up the others.
        if (!cell_heads || !cell_solid_counts || !cell_body_counts) {
            report_error(error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for object cell lists.",
                         int(cells * int32(3 * sizeof(int16))));
            free_memory(cell_heads);
            free_memory(cell_solid_counts);
            free_memory(cell_body_counts);
            cell_heads = cell_solid_counts = cell_body_counts = nullptr;
            // With a size of zero cell_head answers null everywhere, so objects can still be made
            // but stand in no list.
            cells_wide = cells_high = 0;
            cell_head_capacity = 0;
            return;
        }
        cell_head_capacity = cells;
    }
    cells_wide = wide;
    cells_high = high;
    // Needed even when the arrays are reused, because the index of a cell depends on the map's
    // width: cell (3, 2) is 131 on a map 64 cells wide and 259 on one of 128.
    rebuild_object_cell_lists();
}

// After a failed allocation the stored size is zero, which differs from any map with cells, so the
// next new_object tries to size the lists again.
bool map_size_changed()
{
    return get_simulation_world_hooks().map_width() != cells_wide ||
           get_simulation_world_hooks().map_height() != cells_high;
}

} // namespace

void initialize_objects_for_new_map()
{
    initialize_objects();
    make_data_array_valid(&object_array);
    make_definitions_valid(&object_group);
    // Comes last, because the rebuild walks the object array and needs it in its new state.
    size_object_cell_lists();
}

// The cell lists stay allocated, and the next map takes them over if they are large enough.
void dispose_objects_for_map()
{
    invalidate_data_array(&object_array);
    invalidate_definitions(&object_group);
}

// A cell off the map looks like an empty one, so callers may walk its list without checking the
// coordinates first.
int16 get_cell_first_object(int32 cell_x, int32 cell_y)
{
    const int16 *head = cell_head(cell_x, cell_y);
    return head ? *head : int16(NONE);
}

// Puts the object at the front: linking 2 to the list 5, 9 gives 2, 5, 9, and the object before 5
// becomes 2. The object must be in no list beforehand, since its next_in_cell is overwritten. Off
// the map it is left unlinked.
void link_object_to_cell(int16 index)
{
    object_data *o = get_object_data(index);
    int16 *head = o ? cell_head_under(o) : nullptr;
    if (!head) {
        if (o)
            o->next_in_cell = NONE;
        return;
    }
    o->next_in_cell = *head;
    previous_in_cell[index] = NONE;
    if (is_object_index(*head))
        previous_in_cell[*head] = index;
    *head = index;
    count_linked(index, int32(head - cell_heads), o);
}

// Takes the object out directly through the recorded cell and the object before it, or else by
// walking the cell under its position. The walk relies on that position, so callers unlink before
// they store a new one.
void unlink_object_from_cell(int16 index)
{
    object_data *o = get_object_data(index);
    if (!o)
        return;
    int16 before = NONE;
    int16 *link = nullptr;
    if (linked_cell[index] >= 0 && cell_heads) {
        // At once, through the link before it, when that link still names it.
        before = previous_in_cell[index];
        object_data *b = before == NONE ? nullptr : get_object_data(before);
        link = before == NONE ? &cell_heads[linked_cell[index]] : b ? &b->next_in_cell : nullptr;
        // The recorded link is trusted only if it still points at this object; otherwise the walk
        // below decides.
        if (!link || *link != index) {
            before = NONE;
            link = nullptr;
        }
    }
    if (!link) {
        // A carried object is in no list: its carrier in the list of its cell gives it
        // up. A bounded walk: a list never holds more objects than the array.
        link = cell_head_under(o);
        for (int32 guard = 0; link && *link != index; ++guard) {
            // Reaching the end of the list, or taking as many steps as the array has elements,
            // means the object was not found, and nothing is changed.
            object_data *other = *link == NONE || guard == maximum_objects ? nullptr : get_object_data(*link);
            if (!other)
                return;
            // Every object on the way is also asked whether it carries the one sought. If so,
            // ending that tie is all there is to do, as the carried object has no link of its own.
            if (other->carried_object == index) {
                other->carried_object = NONE;
                return;
            }
            before = *link;
            link = &other->next_in_cell;
        }
        if (!link)
            return;
    }
    *link = o->next_in_cell;
    // The object that followed now comes after the one before, or becomes the first of the list
    // when that is NONE.
    if (is_object_index(o->next_in_cell))
        previous_in_cell[o->next_in_cell] = before;
    o->next_in_cell = NONE;
    count_unlinked(index);
}

// Since each object is linked at the front, a rebuilt list runs from the highest index to the
// lowest: 1, 4 and 7 in one cell come out as 7, 4, 1. move_object meets the candidates of a cell
// in this order.
void rebuild_object_cell_lists()
{
    for (int32 i = 0; i < cells_wide * cells_high; ++i) {
        cell_heads[i] = NONE;
        cell_solid_counts[i] = 0;
        cell_body_counts[i] = 0;
    }
    forget_linked_cells();
    for (int16 i = 0; i < object_array.high_water; ++i) {
        object_data *o = get_object_data(i);
        if (o && !(o->flags & _object_carried))
            link_object_to_cell(i);
    }
}

// Returns NONE when the array is full. A placement without a usable definition still makes an
// object, with a vitality of 0.
int16 new_object(const object_placement *placement)
{
    if (map_size_changed())
        size_object_cell_lists();
    const object_definition *definition = get_object_definition(placement->definition);
    const int16 index = new_datum(&object_array);
    if (index == NONE)
        return NONE;
    object_data *o = get_object_data(index);
    const uint16 salt = o->identifier;
    world_point3d position = placement->position;
    const int32 width = cells_wide * 512, height = cells_high * 512;
    // A position off the map is moved to its border: with a width of 32768, x = 40000 becomes
    // 32767. The inner max_of keeps the range from turning over when the map has no cells; the
    // coordinate is then 0.
    if (position.x < 0 || position.x >= width)
        position.x = pin(position.x, int32(0), max_of(width - 1, int32(0)));
    if (position.y < 0 || position.y >= height)
        position.y = pin(position.y, int32(0), max_of(height - 1, int32(0)));

    // The identifier is the value new_datum left in this word, negated in 16 bits: 0x8001 becomes
    // 0x7FFF. That is why the word was read before the fields are filled in.
    o->identifier = uint16(0x10000u - salt);
    o->definition = int8(placement->definition);
    o->kind = uint8(placement->kind);
    o->owner = placement->owner;
    o->camera_priority = uint8(placement->camera_priority);
    o->scale = placement->scale;
    o->position = position;
    std::memcpy(o->velocity, placement->velocity, sizeof o->velocity);
    o->height_above_ground = placement->height_above_ground;
    o->facing = placement->facing;
    o->orientation = placement->orientation;
    o->collection = int8(placement->collection);
    // The variant sits above the low three bits, so 2 is stored as 16; variants over 31 lose their
    // upper bits in the byte.
    o->color_variant = uint8(uint32(placement->color_variant) << 3);
    // With no sequence yet, the first call of set_object_sequence counts as a change and sets up
    // the frame and timing.
    o->sequence = NONE;
    o->render_bytes[0] = o->render_bytes[1] = NONE;
    o->carried_object = NONE;
    o->ignored_object = NONE;
    o->next_in_cell = NONE;
    o->charges = uncounted_charges;
    o->height_above_ground = 0;
    o->hold_flags = 0;

    uint32 flags = (placement->flags & 1) ? uint32(_object_at_rest) : 0;
    // The clearance that move_object adds back over the surface: an object placed at 700 over a
    // surface at 500 keeps 200.
    if (definition && (definition->flags & _object_definition_follows_surface))
        o->kept_height = wrap16(position.z - mesh_height(position, 0));
    if (in_media_at(position)) {
        const int32 media = mesh_height(position, 2);
        if (position.z < media) {
            flags |= _object_in_media;
            if (position.z + o->top < media)
                flags |= _object_submerged;
        }
    }
    // Without a collection there is nothing to show. Hidden objects are also passed over by
    // animate_object and as collision candidates.
    if (placement->collection == NONE)
        flags |= _object_hidden;
    o->flags = flags;

    // The position, flags and kind must be stored by now: the first chooses the cell, the others
    // decide what the cell counts.
    link_object_to_cell(index);
    if (o->camera_priority)
        get_simulation_hooks().offer_object_to_camera(index, NONE);

    int32 vitality = definition ? definition->vitality : 0;
    // Adds a random share of the extra: with an extra of 100, a draw of 32768 adds 50. Without an
    // extra no number is drawn, which matters for the sequence of random numbers.
    if (definition && definition->vitality_extra > 0)
        vitality += (int32(definition->vitality_extra) * game_random()) >> 16;
    o->vitality = o->maximum_vitality = wrap16(vitality);
    return index;
}

void delete_object(int16 index)
{
    object_data *o = get_object_data(index);
    if (!o)
        return;
    // A carried object is in no list: the walk over its cell finds its carrier first
    // and clears the carrier's word, which would otherwise name a freed element.
    unlink_object_from_cell(index);
    get_simulation_hooks().stop_sounds_of_owner(index);
    // The carried object goes straight back to the array; attach_object has already taken it out
    // of its cell list.
    if (o->carried_object != NONE && get_object_data(o->carried_object))
        delete_datum(&object_array, o->carried_object);
    delete_datum(&object_array, index);
}

// NONE only hides the object and keeps its last sequence. Asking for the current sequence again
// without the restart option keeps its frame and timing, but still refreshes the extents and the
// transfer. Speed is a fraction of 256.
void set_object_sequence(int16 index, int16 sequence, int16 speed, int16 transfer_mode, int16 transfer_period,
                         uint16 options)
{
    object_data *o = get_object_data(index);
    if (!o)
        return;
    if (sequence == NONE) {
        o->flags |= _object_hidden;
        return;
    }
    const bool change = o->sequence != sequence || (options & _sequence_restart);
    const int8 previous = o->sequence;
    // Stored before the lookup, because object_sequence reads the number from the object.
    o->sequence = int8(sequence);
    const sequence_data *s = object_sequence(o);
    if (change) {
        const int32 views = s ? s->view_count : 0;
        const int32 frames = s ? s->frames_per_view : 0;
        const int32 ticks = s ? s->ticks_per_frame : 0;
        // A sequence without views or frames draws no number for them: there is
        // nothing to choose among.
        o->fixed_view = (options & _sequence_random_view) && views > 0 ? clamp_i8(game_random() % uint32(views)) : 0;
        // Speed scales the length of a frame, so larger is slower: 6 ticks at speed 384 become 9.
        // The least is 1, as animate_object does not advance a sequence with 0 ticks per frame.
        o->ticks_per_frame = clamp_i8(max_of((int32(speed) * ticks) >> 8, int32(1)));
        // The loop frame wins over a random one, and then no number is drawn for the frame.
        if (options & _sequence_start_at_loop_frame)
            o->frame = clamp_i8(s ? s->loop_frame : 0);
        else if ((options & _sequence_random_frame) && frames > 0)
            o->frame = clamp_i8(game_random() % uint32(frames));
        else
            o->frame = 0;
        o->frame_tick = (options & _sequence_random_tick) && ticks > 0 ? clamp_i8(game_random() % uint32(ticks)) : 0;
        // Events raised by the old sequence must not be taken for events of the new one.
        o->flags &= ~uint32(_object_event_mask);
    } else {
        o->sequence = previous;
    }
    if (s) {
        // The extents follow the object's scale: a word of 200 at scale 128 gives 100. They are
        // worked out on repeated calls too, so a changed scale takes effect.
        o->radius = wrap16((int32(sequence_word(s, 52)) * o->scale) >> 8);
        o->bottom = wrap16((int32(sequence_word(s, 54)) * o->scale) >> 8);
        o->top = wrap16((int32(sequence_word(s, 56)) * o->scale) >> 8);
        // A mode of 0 asks for the sequence's own transfer, whose period is stretched by the speed
        // like the frames.
        if (transfer_mode == 0) {
            transfer_mode = sequence_word(s, 58);
            transfer_period = int16(max_of((int32(sequence_word(s, 60)) * speed) >> 8, int32(1)));
        }
    }
    // Transfers 5, 6 and 7 outlast a change of sequence. animate_object turns 5 into 7 and holds 6
    // at its end, and a new sequence must not cut that short.
    if (o->transfer_mode != 5 && o->transfer_mode != 6 && o->transfer_mode != 7) {
        o->transfer_mode = uint8(transfer_mode);
        o->transfer_period = uint8(pin(int32(transfer_period), int32(0), int32(255)));
        // The period is tested first, since a remainder by zero is not allowed; with a period of 0
        // no number is drawn.
        o->transfer_phase = (options & _sequence_random_transfer_phase) && o->transfer_period > 0
                                ? uint8(game_random() % o->transfer_period)
                                : 0;
    }
    // Bit 0 of hold_flags keeps a hidden object hidden through a change of sequence.
    if (!(o->hold_flags & 1))
        o->flags &= ~uint32(_object_hidden);
}

void animate_object(int16 index)
{
    object_data *o = get_object_data(index);
    if (!o || (o->flags & _object_hidden))
        return;
    // Collected afresh and stored over the old event bits at the end, so they describe this call
    // alone.
    uint32 events = 0;
    const sequence_data *s = object_sequence(o);
    if (o->ticks_per_frame > 0 && s) {
        const bool seen = object_seen(o);
        // The tick is 0 only after set_object_sequence has put it there, as the count below
        // restarts at 1. This sound therefore marks the start of a sequence and does not repeat at
        // each loop.
        if (o->frame == 0 && o->frame_tick == 0 && seen)
            play_sequence_sound(index, s, 0);
        // With 3 ticks per frame the count runs 1, 2, 3, 1, 2, 3, and the frame advances at each
        // 3. The full count stays stored until the next call starts over.
        o->frame_tick = int8((o->frame_tick < o->ticks_per_frame ? o->frame_tick : 0) + 1);
        if (o->frame_tick >= o->ticks_per_frame) {
            const int32 frames = max_of(int32(s->frames_per_view), int32(1));
            int32 frame = o->frame;
            events |= _object_event_frame;
            bool wrapped = false;
            if (o->flags & _object_backwards) {
                if (--frame < 0) {
                    frame = frames - 1;
                    wrapped = true;
                }
            } else if (++frame >= frames) {
                // Played forwards, the sequence goes back to its loop frame: with 8 frames and
                // loop frame 2, frame 7 is followed by 2. Played backwards, it goes from 0 to the
                // last frame.
                frame = pin(int32(s->loop_frame), int32(0), frames - 1);
                wrapped = true;
            }
            o->frame = clamp_i8(frame);
            if (wrapped) {
                events |= _object_event_sequence_ended;
                if (seen)
                    play_sequence_sound(index, s, 2);
            }
            // Tests the frame just reached, including one reached by looping, so one call can
            // raise both the end and the key frame event.
            if (frame == s->key_frame) {
                events |= _object_event_key_frame;
                if (seen)
                    play_sequence_sound(index, s, 1);
            }
        }
    }
    if (o->transfer_mode != 0) {
        o->transfer_phase = uint8(o->transfer_phase + 1);
        if (o->transfer_phase > o->transfer_period) {
            // Transfer 6 stays at its last phase and raises no event.
            if (o->transfer_mode == 6) {
                o->transfer_phase = o->transfer_period;
            } else {
                o->transfer_phase = 0;
                events |= _object_event_transfer;
                // Transfer 5 runs once and then becomes 7 with a period from 60 to 123 taken from
                // the object's index: index 1 gives 60 + 17 = 77. No random number is drawn, so
                // the shared sequence is left alone.
                if (o->transfer_mode == 5) {
                    o->transfer_mode = 7;
                    o->transfer_period = uint8(60 + ((int32(index) * 337) & 63));
                }
            }
        }
    }
    o->flags = (o->flags & ~uint32(_object_event_mask)) | events;
}

// Moves the object by its velocity for one step. The new point is built up in p and reaches the
// object only in step 9, while the velocity is changed on the way. The result holds the move bits,
// with the index of an object that was hit in its upper 16 bits.
uint32 move_object(int16 index)
{
    object_data *o = get_object_data(index);
    if (!o)
        return 0;
    const object_definition *definition = get_object_definition(o->definition);
    static const object_definition no_definition = default_object_definition;
    if (!definition)
        definition = &no_definition;
    uint32 result = 0, new_flags = 0;
    world_point3d p = {o->position.x + o->velocity[0], o->position.y + o->velocity[1], o->position.z};
    const int32 width = cells_wide * 512, height = cells_high * 512;

    // 1. The map edge.
    if (width > 0 && height > 0) {
        if (p.x < map_edge_margin) {
            p.x = map_edge_margin;
            o->velocity[0] = wrap16(-o->velocity[0]);
            result |= _move_hit_edge;
        } else if (p.x >= width - map_edge_margin) {
            // The limit itself is outside: on a map 32768 units wide the largest x is 31775.
            p.x = width - map_edge_margin - 1;
            o->velocity[0] = wrap16(-o->velocity[0]);
            result |= _move_hit_edge;
        }
        if (p.y < map_edge_margin) {
            p.y = map_edge_margin;
            o->velocity[1] = wrap16(-o->velocity[1]);
            result |= _move_hit_edge;
        } else if (p.y >= height - map_edge_margin) {
            p.y = height - map_edge_margin - 1;
            o->velocity[1] = wrap16(-o->velocity[1]);
            result |= _move_hit_edge;
        }
    }
    const bool in_media = in_media_at(p);
    const int32 media_height = in_media ? mesh_height(p, 2) : 0;
    // For a floating object the surface of the media serves as the ground. The later tests of
    // ground against media_height recognise this case.
    const int32 ground = mesh_height(p, (o->flags & _object_floats) && in_media ? 2 : 1);

    // 2. Vertical motion.
    if (definition->flags & _object_definition_follows_surface) {
        int32 target = mesh_height(p, 0);
        if (target != outside_map_height) {
            target += o->kept_height;
        } else {
            // No ground here: the object rides the top of the cell's model, and without
            // a model it keeps its height.
            const world_point2d q = {p.x, p.y};
            int32 model_top;
            target = get_simulation_world_hooks().model_height_at_point(&q, &model_top) ? model_top : o->position.z;
        }
        // The change per move is limited, so a target 100 units higher is reached in steps of 32,
        // 32, 32 and 4.
        p.z = o->position.z + pin(target - o->position.z, -surface_step, surface_step);
    } else {
        // Gravity acts while the vertical velocity is above the terminal one, and a terminal
        // velocity of 0 sets no limit. The test comes before the addition, so with gravity -2 and
        // a limit of -30 a velocity of -29 still becomes -31 and stays there.
        if (definition->terminal_velocity == 0 || definition->terminal_velocity < o->velocity[2])
            o->velocity[2] = wrap16(o->velocity[2] + definition->gravity);
        p.z = o->position.z + o->velocity[2];
    }

    // 3. Ground and height limit.
    world_vector3d normal = {0, 0, 16384};
    int32 limit = 0;
    if (p.z < ground) {
        if (in_media && ground == media_height) {
            normal = {0, 0, -16384};
        } else {
            const world_point2d q = {p.x, p.y};
            get_simulation_world_hooks().mesh_normal_at_point(&q, &normal);
        }
        p.z = ground;
        result |= _move_hit_surface;
        if (in_media)
            new_flags |= _object_in_media;
    } else if (get_simulation_world_hooks().height_limit(&limit) && p.z > limit) {
        normal = {0, 0, 16384};
        p.z = limit;
        result |= _move_hit_height_limit;
    }
    // 4.
    const int16 height_above_ground = wrap16(p.z - ground);
    // 5. Media.
    if (in_media && p.z < media_height) {
        // Entering is reported only on the move where the flag was not yet set, leaving only where
        // it was.
        if (!(o->flags & _object_in_media))
            result |= _move_entered_media;
        new_flags |= _object_in_media;
        if (p.z + o->top < media_height)
            new_flags |= _object_submerged;
    } else if (o->flags & _object_in_media) {
        result |= _move_left_media;
    }

    // 6. Collisions.
    bool stopped = false, hit_object = false;
    // An object that did not move looks for no collisions, though others can still run into it.
    const bool moved = p.x != o->position.x || p.y != o->position.y || p.z != o->position.z;
    if (!(definition->flags & _object_definition_no_collisions) && !(o->flags & _object_no_collisions) && moved) {
        world_vector3d model_normal;
        if (get_simulation_world_hooks().model_collision_at_cell(&o->position, &p, &model_normal, o->radius)) {
            result |= _move_hit_surface;
            normal = model_normal;
            // The model has pushed the object below the ground, so there is no place for it here
            // and it stops.
            if (p.z < mesh_height(p, 1))
                stopped = true;
        }
        if (!stopped) {
            const int32 cx = p.x >> 9, cy = p.y >> 9;
            // The nearer half of the cell chooses the neighbour: x = 700 is 188 units into cell 1,
            // so cell 0 is taken and cell 2 is not. An object in a cell left out is at least 256
            // units away, so pairs whose radii add up to no more than that cannot be missed.
            const int32 nx = (p.x & 511) < 256 ? cx - 1 : cx + 1;
            const int32 ny = (p.y & 511) < 256 ? cy - 1 : cy + 1;
            const int32 cells[4][2] = {{cx, cy}, {nx, cy}, {cx, ny}, {nx, ny}};
            for (int32 c = 0; c < 4 && !stopped; ++c) {
                // Only solid objects are candidates: a cell without one is passed over.
                if (!cell_holds_solid_object(cells[c][0], cells[c][1]))
                    continue;
                int16 candidate = get_cell_first_object(cells[c][0], cells[c][1]);
                for (int32 guard = 0; candidate != NONE && guard < maximum_objects && !stopped; ++guard) {
                    object_data *other = get_object_data(candidate);
                    if (!other)
                        break;
                    const int16 next = other->next_in_cell;
                    // Besides itself, the object passes through the one named in ignored_object
                    // and through hidden ones.
                    if (candidate != index && candidate != o->ignored_object && (other->flags & _object_solid) &&
                        !(other->flags & _object_hidden)) {
                        const int32 dx = p.x - other->position.x, dy = p.y - other->position.y;
                        const int32 r = int32(o->radius) + other->radius;
                        const int32 dz = other->position.z - p.z;
                        // Both bodies are upright cylinders: the centres must be closer than the
                        // sum of the radii, and the height ranges must overlap. Merely touching is
                        // no hit. The cheap tests on each axis come before the squares, which are
                        // taken in 64 bits.
                        if (std::abs(dx) < r && std::abs(dy) < r && int64(dx) * dx + int64(dy) * dy < int64(r) * r &&
                            o->bottom - other->top < dz && dz < o->top - other->bottom) {
                            // The first hit has already moved p and set the normal. A second one
                            // leaves no single answer, so the object stops.
                            if (hit_object) {
                                result |= _move_hit_second_object;
                                stopped = true;
                                break;
                            }
                            hit_object = true;
                            // The height before the move tells which side was struck. With bottom
                            // 0 and the other's top 100, an object at 250 over one at 100 gives
                            // -150, below -100, so it came from above and is set on top at 200.
                            const int32 before = other->position.z - o->position.z;
                            if (before < o->bottom - other->top) {
                                normal = {0, 0, 16384};
                                p.z = other->position.z + other->top;
                            } else if (before > o->top - other->bottom) {
                                normal = {0, 0, -16384};
                                p.z = other->position.z + other->bottom;
                            } else {
                                const angle a = direction_angle2d(pin(dx, -131071, 131071), pin(dy, -131071, 131071));
                                normal = {angle_cosine(a), angle_sine(a), 0};
                                // Puts the object outside along the line between the centres, with
                                // 32 units to spare so the two no longer overlap: radii of 100 and
                                // 60 leave the centres about 192 apart.
                                p.x = other->position.x + ((int32(r + 32) * angle_cosine(a)) >> 14);
                                p.y = other->position.y + ((int32(r + 32) * angle_sine(a)) >> 14);
                            }
                            // The index goes into the upper half: object 37 appears as 0x00250000.
                            // The move bits must stay within the lower 16.
                            result |= _move_hit_object | (uint32(uint16(candidate)) << 16);
                            if ((o->flags & _object_soft) || (other->flags & _object_soft))
                                result |= _move_no_bounce;
                            if (other->kind == _object_is_projectile)
                                stopped = true;
                        }
                    }
                    candidate = next;
                }
            }
        }
    }

    // 7. A stopped object drops where it stood.
    if (stopped) {
        // Only the height changes, so the object keeps its cell and needs no new link. Its flags
        // also stay as they were.
        o->position.z = mesh_height(o->position, 0);
        o->velocity[0] = o->velocity[1] = o->velocity[2] = 0;
        return result;
    }

    // 8. Bounce and rest.
    if ((result & (_move_hit_surface | _move_hit_object)) && !(result & _move_no_bounce)) {
        // Only surfaces and objects take speed away here; the map edge already turned the velocity
        // in step 1 at full strength.
        int32 e = definition->elasticity;
        // Steep surfaces, with less than an eighth of the normal upright, bounce harder, up to
        // 192. From an elasticity of 128, a k of 1024 gives 160 and a vertical wall gives 192.
        if (!hit_object && std::abs(int32(normal.k)) < 2048 && e < 192)
            e += ((192 - e) * (2048 - std::abs(int32(normal.k)))) >> 11;
        const world_vector3d v = {o->velocity[0], o->velocity[1], o->velocity[2]};
        world_vector3d r;
        reflect_vector3d(&v, &normal, &r);
        o->velocity[0] = wrap16((int32(r.i) * e) >> 8);
        o->velocity[1] = wrap16((int32(r.j) * e) >> 8);
        o->velocity[2] = wrap16((int32(r.k) * e) >> 8);
    }
    if ((result & _move_hit_surface) &&
        std::abs(int32(o->velocity[0])) + std::abs(int32(o->velocity[1])) + std::abs(int32(o->velocity[2])) <= 4) {
        // Very small bounces end here. An object falling straight down at -4 with elasticity 128
        // comes back at 2, which is within the limit, so it comes to rest instead of bouncing on.
        o->velocity[0] = o->velocity[1] = o->velocity[2] = 0;
        new_flags |= _object_at_rest | _object_on_ground;
        if (in_media && ground == media_height)
            new_flags |= _object_on_media;
    }

    // 9. Store.
    const int32 old_cell_x = o->position.x >> 9, old_cell_y = o->position.y >> 9;
    const bool cell_changed = old_cell_x != (p.x >> 9) || old_cell_y != (p.y >> 9);
    // Must happen while the object still has its old position, because the unlinking may have to
    // search the old cell. The new link is made after the store.
    if (cell_changed && !(o->flags & _object_carried))
        unlink_object_from_cell(index);
    o->position = p;
    o->height_above_ground = height_above_ground;
    // The carried object is in no list and is moved along by copying, so it needs no relinking.
    if (object_data *carried = get_object_data(o->carried_object)) {
        carried->position = p;
        std::memcpy(carried->velocity, o->velocity, sizeof carried->velocity);
        carried->height_above_ground = height_above_ground;
        carried->facing = o->facing;
        carried->orientation = o->orientation;
    }
    if (cell_changed) {
        if (!(o->flags & _object_carried))
            link_object_to_cell(index);
        result |= _move_changed_cell;
    }
    // These flags describe the latest move and are replaced as a group; the others, such as solid
    // or hidden, are kept.
    const uint32 replaced = _object_at_rest | _object_on_media | _object_in_media | _object_submerged | _object_on_ground;
    o->flags = (o->flags & ~replaced) | new_flags;
    return result;
}

// Returns whether the object was destroyed. Either output may be null. Without an object,
// definition or damage the answer is false, with flags and applied amount 0.
bool damage_object(int16 index, const damage_definition *damage, int16 amount, uint16 immunity_chance,
                   uint16 *out_flags, int16 *out_applied)
{
    object_data *o = get_object_data(index);
    uint16 flags = 0;
    int16 applied = 0;
    bool destroyed = false;
    const object_definition *definition = o ? get_object_definition(o->definition) : nullptr;
    if (o && definition && damage) {
        const int16 *modifiers = definition->damage_modifiers;
        if (o->kind == _object_is_monster_body) {
            const monster_data *monster = get_monster_data(o->owner);
            // A monster body with an artifact takes the artifact's modifiers in place of its own,
            // not on top of them.
            const artifact_definition *artifact = monster ? get_artifact_definition(monster->artifact) : nullptr;
            if (monster && monster->artifact != NONE && artifact)
                modifiers = artifact->damage_modifiers;
        }
        if (damage->flags & 0x20)
            flags |= 0x8;
        if ((damage->flags & 0x10) && modifiers[5])
            flags |= 0x1;
        if ((damage->flags & 0x8000) && modifiers[8])
            flags |= 0x4;
        int32 value = amount;
        bool ignored = false;
        // The type chooses the modifier, again in fractions of 256: 50 points at 384 become 75.
        switch (damage->type) {
        case 0: value = (value * modifiers[2]) >> 8; break;
        case 8: value = (value * modifiers[3]) >> 8; break;
        case 1:
        case 9: value = (value * modifiers[4]) >> 8; break;
        case 10: value = (value * modifiers[7]) >> 8; break;
        case 11:
            value = 0;
            ignored = true;
            if (modifiers[8])
                flags |= 0x10;
            break;
        default:
            // Only the types without a case of their own draw a number, and they do so even when
            // the chance is 0, so the chance does not alter the sequence of random numbers.
            if (game_random() < immunity_chance) {
                ignored = true;
            } else if (value != 0) {
                value = (value * modifiers[(damage->flags & 0x8) ? 1 : 0]) >> 8;
                if (value == 0)
                    ignored = true;
            }
            break;
        }
        // The damage must exceed the threshold; an equal amount has no effect and is reported with
        // flag 0x2.
        if (!ignored && value > definition->damage_threshold) {
            // No more is taken than is left: 80 points against a vitality of 30 apply 30, and the
            // vitality ends at 0.
            applied = int16(min_of(value, int32(o->vitality)));
            // This kind of damage lowers the maximum by the same amount.
            if (damage->flags & 0x80)
                o->maximum_vitality = wrap16(o->maximum_vitality - applied);
            o->vitality = wrap16(o->vitality - applied);
            destroyed = o->vitality <= 0;
        } else {
            flags |= 0x2;
            applied = 0;
        }
        // Such a projectile still loses vitality but is never reported as destroyed.
        if (o->kind == _object_is_projectile && projectile_body_is_indestructible(o->owner))
            destroyed = false;
    }
    if (out_flags)
        *out_flags = flags;
    if (out_applied)
        *out_applied = applied;
    return destroyed;
}

// Mode 1 gives the middle of the body: bottom 0 and top 300 raise the point by 150. Other modes
// give the plain position. Without an object the point is left as it was.
void get_object_point(int16 mode, int16 index, world_point3d *point)
{
    const object_data *o = get_object_data(index);
    if (!o)
        return;
    *point = o->position;
    if (mode == 1)
        point->z += (int32(o->bottom) + o->top) >> 1;
}

// Finds the key point for a given sequence and direction, which need not be the object's current
// ones. If the sequence or frame does not exist, the object's position is the answer.
void get_object_key_point(int16 index, int16 sequence, int16 frame, angle direction, world_point3d *point)
{
    const object_data *o = get_object_data(index);
    if (!o)
        return;
    *point = o->position;
    if (o->collection < 0 || sequence < 0 || !collection_is_valid(o->collection) ||
        sequence >= get_collection_sequence_count(o->collection))
        return;
    sequence_data *s = get_sequence_data(o->collection, sequence);
    // NONE stands for the sequence's key frame.
    if (frame == NONE)
        frame = s->key_frame;
    if (frame < 0 || frame >= s->frames_per_view)
        return;
    const int16 *entry = get_sequence_frame(s, frame);
    int32 forward = (int32(entry[1]) * o->scale) >> 8;
    int32 side = (int32(entry[2]) * o->scale) >> 8;
    const int32 up = (int32(entry[3]) * o->scale) >> 8;
    // A mirrored object has its sides exchanged, so the offset must change sides before it is
    // turned.
    if (o->flags & _object_mirrored)
        side = -side;
    const int32 c = angle_cosine(direction), sn = angle_sine(direction);
    // Turns the offset into the given direction. The shift by 14 removes the scale of 16384 from
    // the cosine and sine.
    point->x += (forward * c - side * sn) >> 14;
    point->y += (forward * sn + side * c) >> 14;
    point->z += up;
}

int32 get_object_key_frame_delay(int16 index, int16)
{
    const object_data *o = get_object_data(index);
    const sequence_data *s = o ? object_sequence(o) : nullptr;
    // Ticks from frame 0 to the key frame at the object's current speed: 3 ticks per frame and key
    // frame 4 give 12.
    return s ? int32(o->ticks_per_frame) * s->key_frame : 0;
}

// The hook takes the sound first and the object second, the reverse of this function.
void play_object_sound(int16 object, int16 sound) { get_simulation_hooks().play_object_sound(sound, object); }

// Identifiers that match no visible object are left out, so the indices need not line up with the
// identifiers. The return value tells how many were written, and indices needs room for count
// entries.
int16 object_identifiers_to_indices(const int16 *identifiers, int16 *indices, int16 count)
{
    int16 written = 0;
    for (int16 i = 0; i < count; ++i) {
        for (int16 j = 0; j < object_array.high_water; ++j) {
            const object_data *o = get_object_data(j);
            if (o && o->identifier == uint16(identifiers[i]) && !(o->flags & _object_hidden)) {
                indices[written++] = j;
                break;
            }
        }
    }
    return written;
}

int16 duplicate_object(int16 index)
{
    const object_data *source = get_object_data(index);
    if (!source)
        return NONE;
    const int16 copy = new_datum(&object_array);
    if (copy == NONE)
        return NONE;
    object_data *o = get_object_data(copy);
    *o = *get_object_data(index);
    // The carried object stays with the source alone. If both named it, deleting either would free
    // it for both.
    o->carried_object = NONE;
    o->flags &= ~uint32(_object_overlays | _object_overlays2 | _object_overlays3);
    object_data *s = get_object_data(index);
    if (!(s->flags & _object_carried)) {
        // The copy is placed directly behind its source instead of at the front, so the head of
        // the list does not change.
        o->next_in_cell = s->next_in_cell;
        s->next_in_cell = copy;
        previous_in_cell[copy] = index;
        if (is_object_index(o->next_in_cell))
            previous_in_cell[o->next_in_cell] = copy;
        if (linked_cell[index] >= 0)
            count_linked(copy, linked_cell[index], o);
    } else {
        // A copy of a carried object keeps the carried flag and, like its source, stands in no
        // list.
        o->next_in_cell = NONE;
    }
    return copy;
}

void overwrite_object_with(int16 a, int16 b)
{
    object_data *target = get_object_data(a);
    const object_data *source = get_object_data(b);
    if (!target || !source || a == b)
        return;
    // Must come before the copy, which replaces the position and next_in_cell needed to find and
    // close the gap in the old list.
    unlink_object_from_cell(a);
    const uint16 identifier = target->identifier;
    *target = *source;
    target->identifier = identifier;
    target->carried_object = NONE;   // b's carried object is freed with b
    delete_object(b);
    if (!(target->flags & _object_carried))
        link_object_to_cell(a);
}

// The flag and the cell's count must change together, so a placed object should be switched
// through here. With the flag alone set, the cell could still count no solid object and
// move_object would pass it over.
void set_object_solid(int16 index, bool solid)
{
    object_data *o = get_object_data(index);
    if (!o)
        return;
    o->flags = solid ? (o->flags | _object_solid) : (o->flags & ~uint32(_object_solid));
    if (linked_cell[index] >= 0 && counted_solid[index] != solid && cell_solid_counts) {
        cell_solid_counts[linked_cell[index]] = int16(cell_solid_counts[linked_cell[index]] + (solid ? 1 : -1));
        counted_solid[index] = solid;
    }
}

// Answers from the count without walking the list, which lets move_object skip whole cells.
bool cell_holds_solid_object(int32 cell_x, int32 cell_y)
{
    const int16 *head = cell_head(cell_x, cell_y);
    return head && cell_solid_counts[head - cell_heads] > 0;
}

// Keeps the cell's count of monster bodies in step when an object becomes one or ceases to be one.
void set_object_kind(int16 index, int16 kind)
{
    object_data *o = get_object_data(index);
    if (!o)
        return;
    o->kind = uint8(kind);
    const bool body = o->kind == _object_is_monster_body;
    if (linked_cell[index] >= 0 && counted_body[index] != body && cell_body_counts) {
        cell_body_counts[linked_cell[index]] = int16(cell_body_counts[linked_cell[index]] + (body ? 1 : -1));
        counted_body[index] = body;
    }
}

bool cell_holds_monster_body(int32 cell_x, int32 cell_y)
{
    const int16 *head = cell_head(cell_x, cell_y);
    return head && cell_body_counts[head - cell_heads] > 0;
}

int16 cell_solid_object_count(int32 cell_x, int32 cell_y)
{
    const int16 *head = cell_head(cell_x, cell_y);
    return head ? cell_solid_counts[head - cell_heads] : int16(0);
}

void attach_object(int16 carrier, int16 carried)
{
    object_data *c = get_object_data(carrier);
    object_data *o = get_object_data(carried);
    if (!c || !o)
        return;
    // Done before the carrier takes the object: a walk for an object in no list clears the word of
    // whichever carrier names it, and that must not be the new one.
    unlink_object_from_cell(carried);
    c->carried_object = carried;
    // Keeps the object out of the lists when they are rebuilt or when it changes cell.
    o->flags |= _object_carried;
}

} // namespace vask
