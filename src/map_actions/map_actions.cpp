// Map actions: the records, the parameter buffer and its packing, the stored block,
// parameter search and access, and the driver. The mesh loader and writer reach the
// block through the mesh procedures; the world tick runs the driver; the action
// procedures use the parameter operations.
#include "map_actions/map_actions.h"

#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "map_actions/action_procs.h"
#include "map_actions/simulation_seams.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace vask {

// Keeps map actions as fixed records in a data array and their parameters in one shared byte
// buffer, where an action owns one contiguous area. A resize can move areas, so calls name
// parameters by action index and position k. new_map_action_parameter_buffer must run before
// read_map_actions, which checks a stored block and fills both; write_map_actions turns them back.
// Every 32 ticks update_map_actions triggers the active actions that are due, reports success or
// failure, and deactivates or reschedules them. Identifier lists in the parameters let actions
// activate, deactivate and trigger each other.
const byte_swap_code map_action_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_2byte,
    30, _bs_4byte,
    _bs_end_group, 0};

// Type, count and name: 2 + 2 + 4 = 8 bytes in front of a parameter's elements.
const byte_swap_code map_action_parameter_header_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_4byte, _bs_end_group, 0};

namespace {

constexpr const char *source_file = "map_actions/map_actions";
// Identifier lists of this name are not handed out by an ordinary search but followed: the search
// goes on in the actions they name.
constexpr tag link_name = four_cc("link");
constexpr tag name_name = four_cc("name");
// Activation and deactivation lists may lead back to an action whose own activation
// has not finished (it counts as active only after its lists); past this depth
// the chain is cut and reported once.
constexpr int16 maximum_activation_depth = 16;

// Indexed by the parameter type as stored in maps, so the order of the rows is part of the format.
// The columns are name, element size in bytes, default element, editor kind and marker kind.
// Element sizes steer byte swapping and all offset arithmetic, so changing one would misread
// existing blocks.
const map_action_parameter_type_info parameter_types[number_of_map_action_parameter_types] = {
    {"flag", 1, 0, 0, NONE},
    {"string", 1, 0, 1, NONE},
    {"monster_identifier", 2, 0, 4, 3},
    {"action_identifier", 2, -2, 2, NONE},
    {"angle", 2, 0, 5, NONE},
    {"integer", 4, 0, 0, NONE},
    {"world_distance", 4, 0, 0, NONE},
    {"field name", 4, int32(four_cc("null")), 0, NONE},
    {"fixed", 4, 0, 0, NONE},
    {"projectile", 4, -1, 2, NONE},
    {"string list", 4, -1, 2, NONE},
    {"sound", 4, -1, 2, NONE},
    {"projectile", 4, -1, 2, NONE},
    {"world_point2d", 8, 0, 3, NONE},
    {"world_rectangle2d", 16, 0, -1, NONE},
    {"object_identifier", 2, 0, 4, 9},
    {"model_identifier", 2, 0, 6, 6},
    {"sound_source_identifier", 2, 0, 4, 5},
    {"world_point3d", 12, 0, 8, NONE},
    {"local_projectile_group_identifier", 2, 0, 4, 10},
    {"model_animation_identifier", 2, 0, 7, 11},
};

data_array map_action_array = {"map action", maximum_map_actions, int16(sizeof(map_action)), 0, 0, NONE, 0, 0,
                               nullptr, nullptr};
map_action_globals globals = {};
// Counts how deep activation and deactivation lists are nested at the moment; both kinds share the
// one count.
int16 activation_depth = 0;
bool activation_loop_reported = false;

// Indexes the table unchecked, so the type must have passed valid_type; headers in the buffer
// have, at reading, adding or retyping.
int32 element_size(int16 type) { return parameter_types[type].element_size; }
int32 round_up4(int32 n) { return (n + 3) & ~3; }
// Three shorts take 6 bytes, padded to 8, plus the 8 of the header: 16. The padding keeps the next
// header on a multiple of 4.
int32 parameter_size(int16 type, int32 count) { return map_action_parameter_header_size + round_up4(count * element_size(type)); }
bool valid_type(int32 type) { return type >= 0 && type < number_of_map_action_parameter_types; }

int32 game_time() { return get_game_data()->game_time; }

// The address holds until the next resize, which may move this area or another one.
uint8 *area_of(const map_action *a) { return globals.buffer + a->parameter_offset; }

map_action_parameter *header_at(uint8 *p) { return reinterpret_cast<map_action_parameter *>(p); }

// Byte offset of the k-th parameter inside the action's area.
int32 parameter_offset_in_area(const map_action *a, int16 k)
{
    // Parameters have no index of their own: the sizes of those in front are added up. With k
    // equal to parameter_count the result is the end of the last parameter, where
    // add_action_parameter puts a new one.
    const uint8 *area = area_of(a);
    int32 offset = 0;
    for (int16 i = 0; i < k; ++i) {
        const map_action_parameter *h = reinterpret_cast<const map_action_parameter *>(area + offset);
        offset += parameter_size(h->type, h->count);
    }
    return offset;
}

// A new element with an identifier no other live action carries and that is not
// one of the reserved issuer values; the array alone hands out salts in sequence
// and would repeat those of a loaded block.
int16 new_map_action_element()
{
    // The number of attempts is bounded, so a run of unusable identifiers ends in NONE and not in
    // an endless loop.
    for (int32 attempt = 0; attempt < 4 * maximum_map_actions; ++attempt) {
        const int16 index = new_datum(&map_action_array);
        if (index == NONE)
            return NONE;
        map_action *a = get_map_action(index);
        // Compared as unsigned, so a negative int16 counts as a large value and falls into the
        // reserved range.
        bool usable = uint16(a->identifier) < first_reserved_map_action_identifier;
        for (int16 i = 0; usable && i < map_action_array.high_water; ++i) {
            const map_action *other = get_map_action(i);
            if (i != index && other && other->identifier == a->identifier)
                usable = false;
        }
        if (usable)
            return index;
        // The rejected element is given back at once, and the next new_datum brings another
        // identifier.
        delete_datum(&map_action_array, index);
    }
    return NONE;
}

// ---- The stored block.

bool block_damaged(const char *why)
{
    // Answers false, so that callers can report and leave in one statement.
    report_error(error_data_corrupted, source_file, __LINE__, "the map's actions are damaged (%s); the map is not loaded",
                 why);
    return false;
}

// Checks one record's area in the parameter part (still in stored order when
// stored_order) and converts its parameters; false when anything lies outside.
bool check_and_convert_area(uint8 *part, int32 part_size, const map_action *a, bool stored_order)
{
    // The size is compared with what is left behind the offset instead of adding the two, so large
    // stored values cannot overflow the sum. Offsets must be multiples of 4 because headers are
    // accessed in place as structures.
    if (a->parameter_count < 0 || a->parameter_bytes < 0 || a->parameter_offset < 0 ||
        a->parameter_offset > part_size || a->parameter_bytes > part_size - a->parameter_offset ||
        (a->parameter_offset & 3) != 0)
        return false;
    uint8 *area = part + a->parameter_offset;
    int32 offset = 0;
    for (int16 k = 0; k < a->parameter_count; ++k) {
        if (a->parameter_bytes - offset < map_action_parameter_header_size)
            return false;
        map_action_parameter *h = header_at(area + offset);
        // The header is swapped before its type and count are read; they decide how many element
        // bytes follow and how those are swapped.
        if (stored_order)
            byte_swap_records("map action parameter header", h, map_action_parameter_header_size, 1,
                              map_action_parameter_header_byte_swap);
        if (!valid_type(h->type) || h->count < 0)
            return false;
        const int32 size = parameter_size(h->type, h->count);
        // Bounded by the action's own area and not by the whole part, so a parameter cannot reach
        // into the next action's bytes.
        if (size > a->parameter_bytes - offset)
            return false;
        uint8 *elements = area + offset + map_action_parameter_header_size;
        const int32 width = element_size(h->type);
        // Elements of 2 bytes are swapped as shorts, wider ones as 4-byte words: three
        // world_point2d are 3 * 8 / 4 = 6 words. Single bytes have no order to swap.
        if (stored_order && width > 1)
            byte_swap_values("map action parameter data", elements, h->count * width / (width == 2 ? 2 : 4),
                             width == 2 ? _bs_2byte : _bs_4byte);
        offset += size;
    }
    return true;
}

// The parameters of one area back into stored order (the block written to the tag).
void convert_area_to_stored(uint8 *area, int16 count)
{
    int32 offset = 0;
    for (int16 k = 0; k < count; ++k) {
        map_action_parameter *h = header_at(area + offset);
        // Type and count are taken out first, since after the header swap below they can no longer
        // be used to find the next parameter.
        const int16 type = h->type, n = h->count;
        const int32 width = element_size(type);
        if (width > 1)
            byte_swap_values("map action parameter data", area + offset + map_action_parameter_header_size,
                             n * width / (width == 2 ? 2 : 4), width == 2 ? _bs_2byte : _bs_4byte);
        byte_swap_records("map action parameter header", h, map_action_parameter_header_size, 1,
                          map_action_parameter_header_byte_swap);
        offset += parameter_size(type, n);
    }
}

// ---- Lists of action identifiers in an action's own parameters.

// Applies every own, non-empty type-3 parameter of that name, in order.
void apply_named_lists(int16 index, uint32 name, map_action_list_procedure procedure)
{
    // The iterator keeps indices and positions, not addresses, so the procedure may resize
    // parameters between two steps.
    map_action_parameter_iterator it;
    init_action_parameter_iterator(&it, index, _search_own_only, name, _parameter_action_identifier);
    map_action_parameter_ref ref;
    while (next_action_parameter(&it, &ref)) {
        int16 identifiers[maximum_applied_identifiers];
        const int16 n = min_of<int16>(ref.count, maximum_applied_identifiers);
        // Copied out of the buffer, as the procedure can change or move the parameter that the
        // list came from.
        std::memcpy(identifiers, action_parameter_data(&ref), size_t(n) * 2);
        apply_to_action_list(procedure, identifiers, n);
    }
}

// Gives trigger_map_action the signature of a list procedure; its result flags are dropped.
void trigger_for_list(int16 index) { trigger_map_action(index); }

// The list of one parameter as identifiers, at most 30.
int16 ref_identifiers(const map_action_parameter_ref *ref, int16 *identifiers)
{
    const int16 n = min_of<int16>(ref->count, maximum_applied_identifiers);
    std::memcpy(identifiers, action_parameter_data(ref), size_t(n) * 2);
    return n;
}

} // namespace

// Null for a type outside the table, which lets callers pass an unchecked number.
const map_action_parameter_type_info *get_map_action_parameter_type_info(int16 type)
{
    return valid_type(type) ? &parameter_types[type] : nullptr;
}

const map_action_globals *get_map_action_globals() { return &globals; }
data_array *get_map_action_array() { return &map_action_array; }

// ---- Lifecycle.

void initialize_map_actions()
{
    globals = {};
    initialize_map_action_seams();
    check_action_proc_table();
    // The record array is allocated once and kept, while the parameter buffer comes and goes with
    // new_map_action_parameter_buffer and dispose_map_actions.
    if (!map_action_array.data)
        allocate_data_array(&map_action_array);
    globals.initialised = 0;
}

void new_map_action_parameter_buffer()
{
    // A buffer from an earlier map is released first, otherwise the new address would overwrite
    // the last pointer to it.
    if (globals.initialised)
        dispose_map_actions();
    globals.capacity = map_action_parameter_buffer_size;
    globals.buffer = static_cast<uint8 *>(allocate_memory(globals.capacity));
    if (!globals.buffer) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for parameter buffer",
                     int(globals.capacity));
        // initialised stays 0, so reading, copying and the driver refuse to work without a buffer.
        return;
    }
    std::memset(globals.buffer, 0, globals.capacity);
    // A map set up without the start-up step (tools, tests) still gets its array.
    if (!map_action_array.data)
        allocate_data_array(&map_action_array);
    new_map_for_map_action_seams();
    make_data_array_valid(&map_action_array);
    globals.debugging = globals.started = globals.bytes_used = 0;
    globals.trigger_depth = 0;
    // What the last map's triggers left is cleared too, as a new process has it.
    std::memset(globals.trigger_stack, 0, sizeof globals.trigger_stack);
    activation_depth = 0;
    activation_loop_reported = false;
    // Set last, after buffer, seams and array are ready.
    globals.initialised = 1;
}

void dispose_map_actions()
{
    if (!globals.initialised)
        return;
    free_memory(globals.buffer);
    globals.buffer = nullptr;
    dispose_map_action_seams();
    // The array is invalidated but not freed, so the next map can use the same storage.
    invalidate_data_array(&map_action_array);
    globals.initialised = 0;
}

bool read_map_actions(int32 count, int32 size, const void *data, bool byte_swap)
{
    if (!globals.initialised)
        return false;
    // Both stores start empty before anything is checked, so a refused block does not leave the
    // previous map's actions behind.
    make_data_array_valid(&map_action_array);
    globals.bytes_used = 0;
    if (count == 0 && size == 0)
        return true;
    // The product is formed in 64 bits, and the upper bound on count also keeps the later int32
    // products small.
    if (!data || count < 0 || count > maximum_map_actions || size < 0 || int64(count) * map_action_record_size > size)
        return block_damaged("its records do not fit");
    const int32 part_size = size - count * map_action_record_size;
    if (part_size > int32(globals.capacity))
        return block_damaged("its parameters exceed the buffer");

    // The records are checked in a copy before any goes into the array.
    map_action *records = static_cast<map_action *>(allocate_memory(uint32(max_of(count, 1) * map_action_record_size)));
    if (!records) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for map actions",
                     int(count * map_action_record_size));
        return false;
    }
    std::memcpy(records, data, size_t(count) * map_action_record_size);
    if (byte_swap)
        byte_swap_records("map action", records, map_action_record_size, count, map_action_byte_swap);
    // Parameters go straight into the live buffer and are checked and swapped there; the failure
    // branch below zeroes what was copied.
    uint8 *part = globals.buffer;
    std::memcpy(part, static_cast<const uint8 *>(data) + count * map_action_record_size, size_t(part_size));

    // Every area lies inside the part and holds well-formed parameters; together
    // the areas cover the part exactly, without overlap.
    const char *why = nullptr;
    // The sum of the area sizes must match the part. Together with the overlap test this rules out
    // gaps: areas of 16 and 8 bytes fill a part of 24.
    int32 covered = 0;
    for (int32 i = 0; i < count && !why; ++i) {
        const map_action &a = records[i];
        if (a.identifier == 0 || uint16(a.identifier) >= first_reserved_map_action_identifier)
            why = "a record has no usable identifier";
        else if (!check_and_convert_area(part, part_size, &a, byte_swap))
            why = "a record's parameters lie outside the block";
        else
            covered += a.parameter_bytes;
    }
    if (!why && covered != part_size)
        why = "its parameters do not add up to its size";
    if (!why) {
        int32 order[maximum_map_actions];
        for (int32 i = 0; i < count; ++i)
            order[i] = i;
        // Ordered by offset, and at equal offsets by size, so an empty area comes before the one
        // that starts at the same place.
        std::sort(order, order + count, [&](int32 l, int32 r) {
            return records[l].parameter_offset != records[r].parameter_offset
                       ? records[l].parameter_offset < records[r].parameter_offset
                       : records[l].parameter_bytes < records[r].parameter_bytes;
        });
        int32 end = 0;
        for (int32 i = 0; i < count && !why; ++i) {
            const map_action &a = records[order[i]];
            // Areas at 0 with 16 bytes and at 8 with 8 bytes add up to 24 as well, but the second
            // starts before the end at 16 and is refused. Empty areas own no bytes and may lie
            // anywhere in the part.
            if (a.parameter_bytes > 0 && a.parameter_offset < end)
                why = "two records share parameter bytes";
            end = max_of(end, a.parameter_offset + a.parameter_bytes);
        }
    }
    if (why) {
        free_memory(records);
        std::memset(part, 0, size_t(part_size));
        return block_damaged(why);
    }
    // From here on nothing can fail, so array, buffer and bytes_used change to the new map
    // together.
    copy_datums_into_array(&map_action_array, records, int16(count));
    free_memory(records);
    globals.bytes_used = uint32(part_size);
    return true;
}

void *write_map_actions(int32 *count, int32 *size)
{
    *count = *size = 0;
    // Even without actions the result is an allocated block that the caller has to free; null is
    // left to mean that memory ran out.
    if (!globals.initialised)
        return allocate_memory(1);   // no actions: an empty block
    compact_data_array(&map_action_array);
    // Every live record is written, in order, whatever the compaction left: a record
    // deleted before others never cuts the script short.
    int32 n = 0;
    for (int32 i = 0; i < map_action_array.high_water; ++i)
        n += get_map_action(int16(i)) != nullptr;
    const int32 bytes = n * map_action_record_size + int32(globals.bytes_used);
    uint8 *block = static_cast<uint8 *>(allocate_memory(uint32(max_of(bytes, 1))));
    if (!block)
        return nullptr;
    // The separate counter closes gaps: live records in slots 0 and 2 are written as records 0 and
    // 1.
    for (int32 i = 0, written = 0; i < map_action_array.high_water; ++i)
        if (const map_action *a = get_map_action(int16(i)))
            std::memcpy(block + map_action_record_size * written++, a, map_action_record_size);
    uint8 *part = block + n * map_action_record_size;
    // Copies the used bytes alone; areas are packed without gaps, so the offsets in the records
    // stay right in the block.
    std::memcpy(part, globals.buffer, globals.bytes_used);
    // Areas are converted before the records, because parameter_offset and parameter_count are
    // read from the block and must still be in native order. The work is done in the copy, so the
    // running actions are not touched.
    for (int32 i = 0; i < n; ++i) {
        const map_action *a = reinterpret_cast<const map_action *>(block + i * map_action_record_size);
        convert_area_to_stored(part + a->parameter_offset, a->parameter_count);
    }
    byte_swap_records("map action", block, map_action_record_size, n, map_action_byte_swap);
    *count = n;
    *size = bytes;
    return block;
}

void preload_map_action_tags()
{
    for (int16 i = 0; i < map_action_array.high_water; ++i) {
        if (!get_map_action(i))
            continue;
        map_action_parameter_iterator it;
        // NONE for name and type matches any parameter; own-only stops links from leading to
        // another action's tags, which get their own turn in the outer loop.
        init_action_parameter_iterator(&it, i, _search_own_only, uint32(NONE), NONE);
        map_action_parameter_ref ref;
        while (next_action_parameter(&it, &ref)) {
            if (ref.type < _parameter_projectile_group || ref.type > _parameter_projectile)
                continue;
            uint8 *elements = static_cast<uint8 *>(action_parameter_data(&ref));
            for (int16 e = 0; e < ref.count; ++e) {
                tag t;
                // Each 4-byte tag is replaced in place by the index of its definition, so the pass
                // belongs once after loading: a second one would take the indices for tags. A
                // string list has no case below and gets NONE.
                std::memcpy(&t, elements + e * 4, 4);
                int32 value = NONE;
                switch (ref.type) {
                case _parameter_projectile_group: value = get_definition(get_projectile_group_definitions(), t); break;
                case _parameter_sound: value = map_action_sound_definition(t); break;
                case _parameter_projectile: value = get_definition(get_projectile_definitions(), t); break;
                default: break;
                }
                std::memcpy(elements + e * 4, &value, 4);
                // A definition load may not move the buffer, but keep the address fresh.
                elements = static_cast<uint8 *>(action_parameter_data(&ref));
            }
        }
    }
}

// ---- Records and storage.

map_action *get_map_action(int16 index)
{
    // Indices from lists and searches are often NONE; this answers null for them, and most calls
    // here rely on it as their test for a missing action.
    if (index < 0 || index >= map_action_array.maximum_count || !map_action_array.data)
        return nullptr;
    return static_cast<map_action *>(get_used_datum(&map_action_array, index));
}

int16 get_map_action_identifier(int16 index)
{
    const map_action *a = get_map_action(index);
    return a ? a->identifier : int16(NONE);
}

uint32 get_map_action_type(int16 index)
{
    const map_action *a = get_map_action(index);
    return a ? a->type : uint32(NONE);
}

void set_map_action_type(int16 index, uint32 code)
{
    if (map_action *a = get_map_action(index))
        a->type = code;
}

int16 find_map_action(int16 identifier)
{
    // 0 is not a usable identifier, as read_map_actions refuses it, so it cannot match a record.
    if (identifier == 0 || !map_action_array.data)
        return NONE;
    for (int16 i = 0; i < map_action_array.high_water; ++i) {
        const map_action *a = get_map_action(i);
        if (a && a->identifier == identifier)
            return i;
    }
    return NONE;
}

int32 action_parameter_bytes(int16 type, int32 n, bool round)
{
    if (!valid_type(type))
        return 0;
    const int32 bytes = n * element_size(type);
    return round ? round_up4(bytes) : bytes;
}

// Gives an action an area of new_bytes and puts it at the end of the buffer, the one place where
// an area can grow or shrink without shifting others. Pointers into the buffer are stale
// afterwards, those of other actions included. The limit of 32767 comes from parameter_bytes being
// an int16.
bool resize_map_action_parameters(int16 index, int32 new_bytes)
{
    map_action *a = get_map_action(index);
    if (!a || !globals.initialised || new_bytes < 0 || new_bytes > 32767)
        return false;
    // The test leaves the current size out, so a shrink can be refused as well.
    if (int64(globals.bytes_used) + new_bytes >= int64(globals.capacity))
        return false;
    const int32 old_offset = a->parameter_offset, old_bytes = a->parameter_bytes;
    const int32 used = int32(globals.bytes_used);
    // With A at 0 of 16 bytes and B at 16 of 8 bytes, resizing A to 20 turns the buffer so that B
    // lies at 0 and A at 8. B's offset drops by 16, and bytes_used goes from 24 to 28.
    if (old_offset + old_bytes != used || old_bytes == 0) {
        // Move the area to the end: what lies behind it moves down by its size.
        std::rotate(globals.buffer + old_offset, globals.buffer + old_offset + old_bytes, globals.buffer + used);
        if (old_bytes > 0) {
            for (int16 i = 0; i < map_action_array.high_water; ++i) {
                map_action *other = get_map_action(i);
                // Areas in front of the old place did not move and keep their offsets.
                if (other && other != a && other->parameter_offset > old_offset)
                    other->parameter_offset -= old_bytes;
            }
        }
    }
    a->parameter_offset = used - old_bytes;
    globals.bytes_used = uint32(used - old_bytes + new_bytes);
    a->parameter_bytes = int16(new_bytes);
    // Bytes the area gained are zeroed, so nothing of an earlier action shows through.
    if (new_bytes > old_bytes)
        std::memset(globals.buffer + a->parameter_offset + old_bytes, 0, size_t(new_bytes - old_bytes));
    else
        std::memset(globals.buffer + globals.bytes_used, 0, size_t(old_bytes - new_bytes));
    return true;
}

// The pointer is good until the next resize; code that resizes locates the parameter again.
map_action_parameter *locate_action_parameter(int16 index, int16 k)
{
    const map_action *a = get_map_action(index);
    if (!a || k < 0 || k >= a->parameter_count)
        return nullptr;
    return header_at(area_of(a) + parameter_offset_in_area(a, k));
}

// Changes the number of elements of one parameter and shifts the parameters behind it in the same
// area. A new_count of -1 removes the parameter with its header, while 0 keeps an empty one.
bool resize_action_parameter(int16 index, int16 k, int16 new_count)
{
    map_action *a = get_map_action(index);
    if (!a || k < 0 || k >= a->parameter_count || new_count < -1)
        return false;
    // An offset inside the area, so it still holds after the area itself has moved to the end of
    // the buffer.
    const int32 p = parameter_offset_in_area(a, k);
    map_action_parameter *h = header_at(area_of(a) + p);
    const int16 type = h->type, count = h->count;
    const int32 old_size = parameter_size(type, count);
    const int32 new_size = new_count < 0 ? 0 : parameter_size(type, new_count);
    const int32 area_bytes = a->parameter_bytes;
    const int32 tail = area_bytes - (p + old_size);
    const int32 new_area = area_bytes + new_size - old_size;
    if (new_area > 32767)
        return false;
    if (new_size > old_size) {
        // Growing takes the room first and moves the tail afterwards; shrinking moves the tail
        // first and gives the room back last. In the other order the tail would be written outside
        // the area or cut off.
        if (!resize_map_action_parameters(index, new_area))
            return false;
        uint8 *base = area_of(a) + p;
        std::memmove(base + new_size, base + old_size, size_t(tail));
        std::memset(base + old_size, 0, size_t(new_size - old_size));
    } else if (new_size < old_size) {
        // A shrink the buffer would refuse is refused before anything changes, so
        // the parameter never disagrees with its area.
        if (int64(globals.bytes_used) + new_area >= int64(globals.capacity))
            return false;
        uint8 *base = area_of(a) + p;
        std::memmove(base + new_size, base + old_size, size_t(tail));
    }
    if (new_count < 0) {
        --a->parameter_count;
    } else {
        h = header_at(area_of(a) + p);
        // Elements the parameter gained and the padding behind its last element are zero.
        const int32 kept = min_of<int32>(count, new_count) * element_size(type);
        std::memset(reinterpret_cast<uint8 *>(h) + map_action_parameter_header_size + kept, 0,
                    size_t(new_size - map_action_parameter_header_size - kept));
        h->count = new_count;
    }
    if (new_size < old_size)
        resize_map_action_parameters(index, new_area);
    return true;
}

// With NONE as source this makes a blank action without type or parameters; otherwise a full copy
// under a new identifier.
int16 copy_map_action(int16 source)
{
    if (!globals.initialised)
        return NONE;
    const map_action *from = get_map_action(source);
    if (source != NONE && !from)
        return NONE;
    const int16 index = new_map_action_element();
    if (index == NONE)
        return NONE;
    map_action *a = get_map_action(index);
    a->type = uint32(NONE);
    a->parameter_count = a->parameter_bytes = 0;
    // An empty area at the end of the buffer, so the resize below extends it without moving the
    // source.
    a->parameter_offset = int32(globals.bytes_used);
    if (from) {
        if (!resize_map_action_parameters(index, from->parameter_bytes)) {
            // A copy without its parameters would act on nothing: no copy at all.
            map_action_log(source, "couldn't copy the parameters of %s", get_map_action_name(source));
            delete_datum(&map_action_array, index);
            return NONE;
        }
        from = get_map_action(source);
        std::memcpy(area_of(a), area_of(from), size_t(from->parameter_bytes));
        // Identifier and offset are saved over the whole-record copy: without them the copy would
        // share the source's identity and its parameter bytes. Everything else is taken over, the
        // active flag and next_time included.
        const int16 identifier = a->identifier;
        const int32 offset = a->parameter_offset;
        std::memcpy(a, from, sizeof(map_action));
        a->identifier = identifier;
        a->parameter_offset = offset;
    }
    return index;
}

void delete_map_action(int16 index)
{
    if (!get_map_action(index))
        return;
    // The bytes are given back while the record still says where they are. Left behind, they would
    // be counted in bytes_used without an owner, and the written block would not pass the check
    // for full coverage.
    resize_map_action_parameters(index, 0);
    delete_datum(&map_action_array, index);
}

// ---- Parameter search.

void init_action_parameter_iterator(map_action_parameter_iterator *it, int16 action, uint32 flags, uint32 name,
                                    int16 type)
{
    it->flags = flags;
    it->name = name;
    it->type = type;
    it->position = 0;
    it->action_count = 1;
    // The search list starts with the action itself; links found on the way add more entries
    // behind it.
    it->list[0] = {action, 0};
}

bool next_action_parameter(map_action_parameter_iterator *it, map_action_parameter_ref *ref)
{
    while (it->position < it->action_count) {
        map_action_parameter_iterator::entry &e = it->list[it->position];
        const map_action *a = get_map_action(e.action);
        // The count is read again at each step, so an action deleted or shortened between two
        // calls simply ends its turn.
        if (!a || e.next_parameter >= a->parameter_count) {
            ++it->position;
            continue;
        }
        const int16 k = e.next_parameter++;
        const map_action_parameter *h = locate_action_parameter(e.action, k);
        // A link list is used up here and not returned, unless the search is limited to the
        // action's own parameters. Linked actions join the end of the list, so the action's own
        // parameters come before those it links to.
        if (!(it->flags & _search_own_only) && h->name == link_name && h->type == _parameter_action_identifier) {
            const uint8 *elements = reinterpret_cast<const uint8 *>(h) + map_action_parameter_header_size;
            for (int16 j = 0; j < h->count; ++j) {
                int16 identifier;
                std::memcpy(&identifier, elements + j * 2, 2);
                const int16 linked = find_map_action(identifier);
                if (linked == NONE)
                    continue;
                // Actions already finished are not entered again, and the fixed length of the list
                // bounds a search whose links lead in a circle.
                bool searched = false;
                for (int16 q = 0; q < it->position; ++q)
                    searched = searched || it->list[q].action == linked;
                if (searched)
                    continue;
                if (it->action_count < maximum_search_actions)
                    it->list[it->action_count++] = {linked, 0};
                else
                    debug_print("### couldn't search into %s\n", get_map_action_name(linked));
            }
            continue;
        }
        // NONE as type or name matches anything. Empty parameters are passed over unless asked
        // for, so callers that copy elements normally get at least one.
        if ((it->type != NONE && h->type != it->type) || (it->name != uint32(NONE) && h->name != it->name) ||
            (h->count == 0 && !(it->flags & _search_include_empty)) || (h->count == 1 && (it->flags & _search_skip_single)))
            continue;
        // Callers that just ask whether a match exists pass null.
        if (ref)
            *ref = {h->name, h->type, h->count, e.action, k};
        return true;
    }
    return false;
}

bool find_action_parameter(map_action_parameter_ref *ref, int16 action, uint32 flags, uint32 name, int16 type)
{
    map_action_parameter_iterator it;
    init_action_parameter_iterator(&it, action, flags, name, type);
    return next_action_parameter(&it, ref);
}

bool action_has_flag(int16 action, uint32 name)
{
    // Presence is what counts: a flag parameter that is empty or holds 0 answers true as well, and
    // linked actions are searched too.
    return find_action_parameter(nullptr, action, _search_include_empty, name, _parameter_flag);
}

void *action_parameter_data(const map_action_parameter_ref *ref)
{
    map_action_parameter *h = locate_action_parameter(ref->action, ref->parameter);
    return h ? reinterpret_cast<uint8 *>(h) + map_action_parameter_header_size : nullptr;
}

namespace {

bool read_element(int16 action, uint32 name, int16 type, int16 k, void *out, int32 width)
{
    map_action_parameter_ref ref;
    // The first non-empty match decides: when it has no element k, later parameters of the same
    // name are not tried. On failure out is not written, so a caller can put its default there
    // beforehand.
    if (!find_action_parameter(&ref, action, 0, name, type) || k < 0 || k >= ref.count)
        return false;
    // Keeps a type of another width from writing past the caller's variable.
    if (element_size(ref.type) != width)
        return false;
    std::memcpy(out, static_cast<const uint8 *>(action_parameter_data(&ref)) + k * width, size_t(width));
    return true;
}

} // namespace

bool read_action_parameter_byte(int16 action, uint32 name, int16 type, int8 *out, int16 k)
{
    return read_element(action, name, type, k, out, 1);
}

bool read_action_parameter_short(int16 action, uint32 name, int16 type, int16 *out, int16 k)
{
    return read_element(action, name, type, k, out, 2);
}

bool read_action_parameter_long(int16 action, uint32 name, int16 type, int32 *out, int16 k)
{
    return read_element(action, name, type, k, out, 4);
}

bool read_action_parameter_point2d(int16 action, uint32 name, world_point2d *out, int16 k)
{
    return read_element(action, name, _parameter_world_point2d, k, out, 8);
}

bool read_action_parameter_rectangle(int16 action, uint32 name, world_rectangle2d *out, int16 k)
{
    return read_element(action, name, _parameter_world_rectangle2d, k, out, 16);
}

bool read_action_parameter_point3d(int16 action, uint32 name, world_point3d *out, int16 k)
{
    return read_element(action, name, _parameter_world_point3d, k, out, 12);
}

int16 read_action_parameter_list(int16 action, uint32 name, int16 type, void *out, int16 maximum)
{
    if (!valid_type(type) || maximum <= 0)
        return 0;
    const int32 width = element_size(type);
    map_action_parameter_iterator it;
    init_action_parameter_iterator(&it, action, 0, name, type);
    map_action_parameter_ref ref;
    int16 copied = 0;
    // Collects from several parameters and linked actions in search order: with room for 5, lists
    // of 3 and 4 elements give 3 + 2.
    while (copied < maximum && next_action_parameter(&it, &ref)) {
        const int16 n = min_of<int16>(ref.count, int16(maximum - copied));
        std::memcpy(static_cast<uint8 *>(out) + copied * width, action_parameter_data(&ref), size_t(n * width));
        copied = int16(copied + n);
    }
    return copied;
}

bool read_action_parameter_block(int16 action, uint32 name, int16 size, void *out)
{
    map_action_parameter_ref ref;
    // The size must match exactly. The block is stored as a string because bytes are not swapped,
    // so it is returned just as it was written.
    if (!find_action_parameter(&ref, action, _search_own_only, name, _parameter_string) || ref.count != size)
        return false;
    std::memcpy(out, action_parameter_data(&ref), size_t(size));
    return true;
}

// The name usually points into the parameter buffer, so it must be used or copied before the next
// resize.
const char *get_map_action_name(int16 index)
{
    map_action_parameter_ref ref;
    if (find_action_parameter(&ref, index, _search_own_only, name_name, _parameter_string)) {
        const char *text = static_cast<const char *>(action_parameter_data(&ref));
        // A stored name without its terminating zero is not shown past its end.
        if (std::memchr(text, 0, size_t(ref.count)))
            return text;
    }
    return "<unnamed action>";
}

// ---- Parameter writers.

bool refresh_action_parameter_ref(map_action_parameter_ref *ref, int16 action, int16 k)
{
    // A ref is a snapshot of name, type and count plus the two positions; it has to be refreshed
    // after a change to the parameter.
    const map_action_parameter *h = locate_action_parameter(action, k);
    if (!h)
        return false;
    *ref = {h->name, h->type, h->count, action, k};
    return true;
}

bool add_action_parameter(map_action_parameter_ref *ref, int16 action, uint32 name, int16 type)
{
    map_action *a = get_map_action(action);
    if (!a || !valid_type(type) || a->parameter_bytes + map_action_parameter_header_size > 32767)
        return false;
    // Parameters always end where the last one ends; spare bytes are never left by a refused shrink.
    const int32 used = parameter_offset_in_area(a, a->parameter_count);
    const int32 want = used + map_action_parameter_header_size;
    if (want > a->parameter_bytes && !resize_map_action_parameters(action, want))
        return false;
    // Located after the resize, which may have moved the area.
    map_action_parameter *h = header_at(area_of(a) + used);
    h->type = type;
    h->count = 0;
    h->name = name;
    const int16 k = a->parameter_count++;
    map_action_parameter_ref local;
    refresh_action_parameter_ref(ref ? ref : &local, action, k);
    return true;
}

// The data must not lie in the parameter buffer, since the resize may move it before it is copied.
bool set_action_parameter_data(map_action_parameter_ref *ref, int16 count, const void *data)
{
    if (count < 0 || !resize_action_parameter(ref->action, ref->parameter, count))
        return false;
    map_action_parameter *h = locate_action_parameter(ref->action, ref->parameter);
    uint8 *elements = reinterpret_cast<uint8 *>(h) + map_action_parameter_header_size;
    const int32 bytes = count * element_size(h->type);
    if (data)
        std::memcpy(elements, data, size_t(bytes));
    else
        std::memset(elements, 0, size_t(bytes));
    return refresh_action_parameter_ref(ref, ref->action, ref->parameter);
}

bool grow_action_parameter(map_action_parameter_ref *ref, int16 n, const void *data)
{
    const map_action_parameter *h = locate_action_parameter(ref->action, ref->parameter);
    if (!h || n < 0 || int32(h->count) + n > 32767)
        return false;
    const int16 old = h->count;
    if (!resize_action_parameter(ref->action, ref->parameter, int16(old + n)))
        return false;
    map_action_parameter *g = locate_action_parameter(ref->action, ref->parameter);
    const int32 width = element_size(g->type);
    uint8 *at = reinterpret_cast<uint8 *>(g) + map_action_parameter_header_size + old * width;
    // Without data the new elements are zero, as the resize has cleared them.
    if (data)
        std::memcpy(at, data, size_t(n * width));
    return refresh_action_parameter_ref(ref, ref->action, ref->parameter);
}

bool copy_action_parameter_data(const map_action_parameter_ref *source, map_action_parameter_ref *destination)
{
    const map_action_parameter *s = locate_action_parameter(source->action, source->parameter);
    const map_action_parameter *d = locate_action_parameter(destination->action, destination->parameter);
    // Equal element size is enough, so identifiers can be copied between parameters of different
    // 2-byte types.
    if (!s || !d || element_size(s->type) != element_size(d->type))
        return false;
    const int32 bytes = s->count * element_size(s->type);
    // The source may move when the destination grows: copy it aside first.
    uint8 copy[32768];
    std::memcpy(copy, reinterpret_cast<const uint8 *>(s) + map_action_parameter_header_size, size_t(bytes));
    return set_action_parameter_data(destination, s->count, copy);
}

bool delete_action_parameter(map_action_parameter_ref *ref)
{
    // Parameters behind the deleted one move down by one position, so refs to them no longer fit.
    return resize_action_parameter(ref->action, ref->parameter, -1);
}

bool rename_action_parameter(map_action_parameter_ref *ref, uint32 name)
{
    map_action_parameter *h = locate_action_parameter(ref->action, ref->parameter);
    if (!h)
        return false;
    // The name has a fixed size in the header, so nothing moves.
    h->name = ref->name = name;
    return true;
}

bool retype_action_parameter(map_action_parameter_ref *ref, int16 type)
{
    map_action_parameter *h = locate_action_parameter(ref->action, ref->parameter);
    if (!h || !valid_type(type))
        return false;
    // Naming the current type again keeps the elements; a real change drops them, as they would be
    // read at another width.
    if (h->type == type)
        return true;
    // Emptied first under its old type; when that is refused the parameter stays as it was.
    if (!resize_action_parameter(ref->action, ref->parameter, 0))
        return false;
    h = locate_action_parameter(ref->action, ref->parameter);
    h->type = type;
    return refresh_action_parameter_ref(ref, ref->action, ref->parameter);
}

bool set_action_parameter(int16 action, uint32 name, int16 type, int16 count, const void *data)
{
    if (!get_map_action(action) || !valid_type(type))
        return false;
    map_action_parameter_ref ref;
    // All own parameters of this name and type go first, so exactly one is left. If adding or
    // filling then fails, the old values are not restored.
    while (find_action_parameter(&ref, action, _search_own_only | _search_include_empty, name, type))
        if (!delete_action_parameter(&ref))
            return false;
    if (!add_action_parameter(&ref, action, name, type))
        return false;
    // Leaves an empty parameter, which searches pass over unless they ask for empty ones.
    if (!data || count < 1)
        return true;
    return set_action_parameter_data(&ref, count, data);
}

bool set_map_action_name(int16 index, const char *text)
{
    const size_t length = std::strlen(text);
    // The terminating zero is stored too, since get_map_action_name requires it; 4095 characters
    // are the most that fit with it.
    return set_action_parameter(index, name_name, _parameter_string, int16(min_of<size_t>(length + 1, 4096)), text);
}

// ---- Lists of actions.

int16 test_action_list_success(const int16 *identifiers, int16 n, int16 want)
{
    // With want 0 a single succeeded action answers 1. With any other want a single one that has
    // not succeeded answers 0. Missing actions are skipped, and an undecided list answers want
    // itself.
    for (int16 i = 0; i < n; ++i) {
        const map_action *a = get_map_action(find_map_action(identifiers[i]));
        if (!a)
            continue;
        const bool succeeded = a->flags & _map_action_succeeded;
        if (want == 0 && succeeded)
            return 1;
        if (want != 0 && !succeeded)
            return 0;
    }
    return want;
}

void apply_to_action_list(map_action_list_procedure procedure, const int16 *identifiers, int16 n)
{
    int16 copy[maximum_applied_identifiers];
    n = pin<int16>(n, 0, maximum_applied_identifiers);
    // The list is copied because the procedure may move the buffer it lies in. Identifiers are
    // looked up just before their turn, so one deleted meanwhile arrives as NONE.
    std::memcpy(copy, identifiers, size_t(n) * 2);
    for (int16 i = 0; i < n; ++i)
        procedure(find_map_action(copy[i]));
}

bool for_each_listed_action(map_action_list_procedure procedure, int16 action, uint32 name)
{
    map_action_parameter_ref ref;
    // Unlike apply_named_lists, this follows links and stops at the first non-empty list.
    if (!find_action_parameter(&ref, action, 0, name, _parameter_action_identifier))
        return false;
    int16 identifiers[maximum_applied_identifiers];
    const int16 n = ref_identifiers(&ref, identifiers);
    apply_to_action_list(procedure, identifiers, n);
    return true;
}

// ---- Activation, triggering and the driver.

void schedule_map_action(int16 index, bool on_activation)
{
    map_action *a = get_map_action(index);
    if (!a)
        return;
    const int32 now = game_time();
    a->next_time = now;
    const uint32 no_delay = on_activation ? _map_action_no_delay_on_activation : _map_action_no_delay_on_rescheduling;
    if (a->flags & no_delay)
        return;
    // The random number is drawn just when a random delay applies, so changing this condition
    // changes the sequence for whatever draws next. A random_delay of 64 and a draw of 32768 give
    // 64 * 32768 / 65536 = 32 ticks.
    int32 extra = 0;
    if (a->random_delay > 0)
        extra = wrap_mul(a->random_delay, int32(game_random())) >> 16;
    a->next_time = wrap_add(wrap_add(now, a->delay), extra);
}

// Activates and deactivates the actions an action's lists name; a chain of
// lists deeper than the limit is cut (and reported once), answering false.
static bool follow_linked_actions(int16 index, tag activate_list, tag deactivate_list, const char *what)
{
    // The count rises by one with each action whose lists are being followed inside another's. A
    // cut answers false, and the caller then leaves its active flag as it was.
    if (activation_depth >= maximum_activation_depth) {
        if (!activation_loop_reported) {
            activation_loop_reported = true;
            debug_print("### %s lists of %s lead back to themselves; the chain is cut\n",
                        what, get_map_action_name(index));
        }
        return false;
    }
    ++activation_depth;
    map_action_parameter_iterator it;
    init_action_parameter_iterator(&it, index, _search_own_only, uint32(NONE), _parameter_action_identifier);
    map_action_parameter_ref ref;
    while (next_action_parameter(&it, &ref)) {
        // Both kinds of list are handled in one pass, so they take effect in the order in which
        // the parameters are stored.
        if (ref.name != activate_list && ref.name != deactivate_list)
            continue;
        int16 identifiers[maximum_applied_identifiers];
        const int16 n = ref_identifiers(&ref, identifiers);
        apply_to_action_list(ref.name == activate_list ? activate_map_action : deactivate_map_action, identifiers, n);
    }
    --activation_depth;
    return true;
}

void activate_map_action(int16 index)
{
    map_action *a = get_map_action(index);
    // An active action is not activated again, so its next_time stays; one marked only once stays
    // off after its first activation.
    if (!a || (a->flags & _map_action_active) ||
        ((a->flags & _map_action_only_once) && (a->flags & _map_action_has_been_activated)))
        return;
    if (!follow_linked_actions(index, four_cc("acoa"), four_cc("deoa"), "activation"))
        return;
    // Fetched again, as the lists have run other actions' changes in between.
    a = get_map_action(index);
    if (!a)
        return;
    a->flags |= _map_action_active | _map_action_has_been_activated | _map_action_activated_since_execution;
    schedule_map_action(index, true);
}

void deactivate_map_action(int16 index)
{
    map_action *a = get_map_action(index);
    if (!a || !(a->flags & _map_action_active))
        return;
    if (!follow_linked_actions(index, four_cc("acod"), four_cc("deod"), "deactivation"))
        return;
    // The flag is cleared after the lists, so while they run the action still counts as active.
    if ((a = get_map_action(index)))
        a->flags &= ~uint32(_map_action_active);
}

void activate_initial_map_actions()
{
    for (int16 i = 0; i < map_action_array.high_water; ++i) {
        const map_action *a = get_map_action(i);
        if (a && (a->flags & _map_action_initially_active))
            activate_map_action(i);
    }
}

int16 trigger_map_action(int16 index)
{
    // At most four triggers can be nested, and an action already on the stack is not entered
    // again. Both cases answer 0, which the driver takes as not executed.
    if (!get_map_action(index) || globals.trigger_depth > 3)
        return 0;
    for (int16 i = 0; i < globals.trigger_depth; ++i)
        if (globals.trigger_stack[i] == index)
            return 0;
    globals.trigger_stack[globals.trigger_depth++] = index;

    bool inhibited = false, lacking = false;
    {
        map_action_parameter_iterator it;
        init_action_parameter_iterator(&it, index, _search_own_only, uint32(NONE), _parameter_action_identifier);
        map_action_parameter_ref ref;
        // The first list that decides ends the search. One succeeded action in an inhi list
        // inhibits; a prer list needs at least one succeeded action, and several prer lists must
        // each have one.
        while (!inhibited && !lacking && next_action_parameter(&it, &ref)) {
            int16 identifiers[maximum_applied_identifiers];
            if (ref.name == four_cc("inhi")) {
                const int16 n = ref_identifiers(&ref, identifiers);
                inhibited = test_action_list_success(identifiers, n, 0) != 0;
            } else if (ref.name == four_cc("prer")) {
                const int16 n = ref_identifiers(&ref, identifiers);
                lacking = test_action_list_success(identifiers, n, 0) == 0;
            }
        }
    }
    int16 result = 0;
    if (inhibited || lacking) {
        // A blocked action can still activate others through these lists. Its result stays 0, so
        // neither success nor failure is recorded.
        apply_named_lists(index, inhibited ? four_cc("acin") : four_cc("acmp"), activate_map_action);
    } else {
        map_action_parameter_iterator it;
        init_action_parameter_iterator(&it, index, _search_own_only, uint32(NONE), _parameter_action_identifier);
        map_action_parameter_ref ref;
        // These lists run before the action itself, so an action named by trsi has finished when
        // this one executes.
        while (next_action_parameter(&it, &ref)) {
            int16 identifiers[maximum_applied_identifiers];
            if (ref.name == four_cc("acot") || ref.name == four_cc("acoe")) {
                apply_to_action_list(activate_map_action, identifiers, ref_identifiers(&ref, identifiers));
            } else if (ref.name == four_cc("trsi")) {
                apply_to_action_list(trigger_for_list, identifiers, ref_identifiers(&ref, identifiers));
            }
        }
        // The executed bit is added here, which lets the driver tell a run without success from no
        // run at all.
        result = int16(execute_map_action(index) | _action_executed);
    }
    --globals.trigger_depth;
    return result;
}

void map_action_succeeded(int16 index)
{
    map_action *a = get_map_action(index);
    if (!a)
        return;
    // Set before the lists run, so tests of this action's success made during them already see it.
    a->flags |= _map_action_succeeded;
    map_action_parameter_iterator it;
    init_action_parameter_iterator(&it, index, _search_own_only, uint32(NONE), _parameter_action_identifier);
    map_action_parameter_ref ref;
    while (next_action_parameter(&it, &ref)) {
        int16 identifiers[maximum_applied_identifiers];
        if (ref.name == four_cc("acos"))
            apply_to_action_list(activate_map_action, identifiers, ref_identifiers(&ref, identifiers));
        else if (ref.name == four_cc("deos"))
            apply_to_action_list(deactivate_map_action, identifiers, ref_identifiers(&ref, identifiers));
    }
    // The driver may deactivate the action once more afterwards, which does nothing as it is no
    // longer active.
    a = get_map_action(index);
    if (a && a->deactivation_condition == _deactivate_on_successful_execution)
        deactivate_map_action(index);
}

void map_action_failed(int16 index)
{
    map_action *a = get_map_action(index);
    if (!a)
        return;
    a->flags &= ~uint32(_map_action_succeeded);
    // Failure withdraws an earlier success, so inhi and prer lists that name this action judge it
    // by its latest run.
    apply_named_lists(index, four_cc("acof"), activate_map_action);
}

void map_action_error(int16 index)
{
    // Runs the error lists without touching the succeeded flag or the active state of the action
    // itself.
    if (!get_map_action(index))
        return;
    map_action_parameter_iterator it;
    init_action_parameter_iterator(&it, index, _search_own_only, uint32(NONE), _parameter_action_identifier);
    map_action_parameter_ref ref;
    while (next_action_parameter(&it, &ref)) {
        int16 identifiers[maximum_applied_identifiers];
        if (ref.name == four_cc("acer"))
            apply_to_action_list(activate_map_action, identifiers, ref_identifiers(&ref, identifiers));
        else if (ref.name == four_cc("deer"))
            apply_to_action_list(deactivate_map_action, identifiers, ref_identifiers(&ref, identifiers));
    }
}

void update_map_actions()
{
    if (!globals.initialised)
        return;
    const game_data_record &g = *get_game_data();
    // Runs on ticks that are multiples of 32, so delays take effect at the next such tick:
    // next_time 40 means tick 64.
    if (g.game_time & 31)
        return;
    // The initially active actions are switched on at the first run and not at loading, so their
    // delays count from that moment.
    if (!globals.started) {
        activate_initial_map_actions();
        globals.started = 1;
    }
    build_spatial_groups();
    reset_attack_ai_groups();
    // A demo game's film replays the demo: the AI drives the teams again, in the
    // same rotation, and no action runs.
    const bool demo = g.game_type == _game_type_demo || (g.game_type == _game_type_playback && film_is_demo_game());
    if (demo) {
        const int16 teams = get_team_array()->high_water;
        // One team per run in turn: at tick 96 with 2 teams, 3 % 2 picks team 1.
        if (teams > 0)
            add_team_to_attack_ai(int16((g.game_time / 32) % teams));
    } else {
        // In index order and with live state: action 5 can activate action 9 without delay and it
        // runs in this same pass, while action 3 would wait for the next one.
        for (int16 i = 0; i < map_action_array.high_water; ++i) {
            const map_action *a = get_map_action(i);
            if (!a || !(a->flags & _map_action_active) || a->next_time > g.game_time)
                continue;
            const int16 r = trigger_map_action(i);
            // An inhibited action reports neither outcome, so its succeeded flag stays as it was.
            if (r & _action_executed) {
                if (r & _action_success)
                    map_action_succeeded(i);
                else
                    map_action_failed(i);
            }
            // The lists just run may have deleted the action.
            a = get_map_action(i);
            if (!a)
                continue;
            bool ends;
            const bool executed = r & _action_executed, succeeded = r & _action_success;
            // A finished action ends whatever its condition says.
            if (r & _action_finished) {
                ends = true;
            } else {
                switch (a->deactivation_condition) {
                case _deactivate_on_execution: ends = executed; break;
                case _deactivate_on_successful_execution: ends = executed && succeeded; break;
                case _deactivate_never: ends = false; break;
                case _deactivate_on_failed_execution: ends = executed && !succeeded; break;
                // The remaining condition ends the action once it has been triggered, even when it
                // was inhibited and did not execute.
                default: ends = true; break;
                }
            }
            if (ends)
                deactivate_map_action(i);
            else
                schedule_map_action(i, false);
        }
    }
    // Comes after the loop, so it works with what this pass has added since
    // reset_attack_ai_groups.
    update_attack_ai();
}

// Takes the arguments and drops them, so callers need no condition around their messages.
void map_action_log(int16, const char *, ...) {}
void map_action_warning(int16, const char *, ...) {}

} // namespace vask
