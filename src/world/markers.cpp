// Markers: identifiers, placement through the twelve marker types' procedures,
// the iterators and look-ups, the sort before writing and the byte-order swaps.
#include "world/markers.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/sorting.h"
#include "shell/world_clock.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

// Places a loaded map's markers and answers queries about them. The marker and palette arrays
// belong to the mesh and are fetched afresh by each call, so with no mesh loaded the counts are 0
// and the loops do nothing. Map set-up first clears the palette's run-time fields and numbers the
// markers; placement then goes type by type, sending palette entries and then markers through
// hooks other modules register. Before writing, markers can be sorted into a repeatable order, and
// the byte-order swaps convert records in either direction.
constexpr const char *source_file = "world/markers";

const byte_swap_code marker_palette_entry_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_4byte, _bs_2byte, 2, _bs_4byte, 12, 4, _bs_end_group};

const byte_swap_code marker_data_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 26, 2, _bs_end_group};

namespace {

// Covers the 16 bytes of user data: one swapped two-byte field, then 14 bytes left as they are.
const byte_swap_code two_byte_user_data[] = {_bs_begin_group, 1, _bs_2byte, 14, _bs_end_group};

constexpr int32 marker_globals_size = 48;
// Total progress steps reported by one placement, whatever the number of marker types.
constexpr int16 placement_progress_steps = 32;

constexpr tag no_group = tag(NONE);
// Indexed directly by marker type, so the row order must follow the type numbers. Rows with
// no_group have no definition tag.
const marker_type_definition marker_types[number_of_marker_types] = {
    {no_group, "Observer"},
    {four_cc("scen"), "Scenery"},
    {no_group, "Unused"},
    {four_cc("unit"), "Unit"},
    {no_group, "Unused"},
    {four_cc("amso"), "Sound Source"},
    {four_cc("mode"), "Model"},
    {no_group, "Unused"},
    {no_group, "Unused"},
    {four_cc("proj"), "projectile"},
    {four_cc("lpgr"), "local projectile group"},
    {four_cc("anim"), "model animation"},
};

marker_type_hooks type_hooks;

// A type's three entries; the types without procedures share entries that are
// never registered.
struct type_procedures {
    // Run once for each palette entry of the type, ahead of its markers.
    hook<void(marker_palette_entry *)> *palette;
    hook<int16(marker_data *)> *marker;
    // Takes the marker's instance, not the marker itself.
    hook<void(int16)> *instance;
};

// The pointers lead into type_hooks or to function statics, so they stay valid after the return. A
// new type with procedures needs a case here, or its markers are silently handled by the shared
// empty entries.
type_procedures procedures_of(int16 type)
{
    static hook<void(marker_palette_entry *)> no_palette{"no_palette"};
    // This entry has to return a value, so it is given no_marker_instance to fall back on.
    static hook<int16(marker_data *)> no_marker{"no_marker", no_marker_instance};
    static hook<void(int16)> no_instance{"no_instance"};
    marker_type_hooks &h = type_hooks;
    switch (type) {
    case _marker_scenery: return {&h.scenery_palette, &h.new_scenery, &h.delete_scenery};
    case _marker_unit: return {&h.unit_palette, &h.new_unit, &h.delete_unit};
    case _marker_sound_source: return {&h.sound_source_palette, &h.new_sound_source, &h.delete_sound_source};
    case _marker_model: return {&h.model_palette, &h.new_model, &h.delete_model};
    case _marker_projectile: return {&h.projectile_palette, &h.new_projectile, &h.delete_projectile};
    case _marker_local_projectile_group:
        return {&h.local_projectile_group_palette, &h.new_local_projectile_group, &h.delete_local_projectile_group};
    case _marker_model_animation:
        return {&h.model_animation_palette, &h.new_model_animation, &h.delete_model_animation};
    default: return {&no_palette, &no_marker, &no_instance};
    }
}

void *marker_globals = nullptr;

bool valid_type(int16 type) { return type >= 0 && type < number_of_marker_types; }

// Linear scan; the same number under another type doesn't count as used.
bool identifier_in_use(const marker_data *markers, int32 count, int16 type, int16 identifier)
{
    for (int32 i = 0; i < count; ++i)
        if (markers[i].type == type && markers[i].identifier == identifier)
            return true;
    return false;
}

// Descending type; within a type, ascending identifier (identifiers are unique within
// a type), so that the written order is the same whatever order the list was in.
int32 compare_marker_types(const void *first, const void *second)
{
    const marker_data *a = static_cast<const marker_data *>(first), *b = static_cast<const marker_data *>(second);
    // Operands are reversed for descending order: for types 3 and 1 the result is 1 - 3 = -2,
    // which puts type 3 first. Widening to int32 keeps the subtraction from overflowing.
    if (a->type != b->type)
        return int32(b->type) - int32(a->type);
    return int32(a->identifier) - int32(b->identifier);
}

} // namespace

marker_type_hooks &get_marker_type_hooks() { return type_hooks; }

// Assigns over the existing object, so references from get_marker_type_hooks remain valid but lose
// whatever was registered.
void reset_marker_type_hooks() { type_hooks = marker_type_hooks{}; }

const marker_type_definition *get_marker_type_definition(int16 type)
{
    return valid_type(type) ? &marker_types[type] : nullptr;
}

void initialize_markers()
{
    // A repeated call keeps the existing block. After a failed allocation the pointer is still
    // null, so a later call tries again.
    if (marker_globals)
        return;
    marker_globals = allocate_memory(marker_globals_size);
    if (!marker_globals) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for marker globals",
                     marker_globals_size);
        return;
    }
    std::memset(marker_globals, 0, marker_globals_size);
}

// Always sets count, and returns null with a count of 0 when there is no mesh header. The pointer
// is into the mesh's own data, so changes through it change the map.
marker_data *get_markers(int32 *count)
{
    const mesh_header *h = get_mesh_header();
    *count = h ? h->marker_count : 0;
    return h ? static_cast<marker_data *>(get_mesh_markers()) : nullptr;
}

marker_palette_entry *get_marker_palette(int32 *count)
{
    const mesh_header *h = get_mesh_header();
    *count = h ? h->marker_palette_count : 0;
    return h ? static_cast<marker_palette_entry *>(get_mesh_marker_palette()) : nullptr;
}

// Needs the new map's mesh to be loaded already, and belongs before place_map_markers, since it
// wipes definition_index and placed_count.
void initialize_markers_for_new_map()
{
    int32 count;
    marker_palette_entry *palette = get_marker_palette(&count);
    for (int32 i = 0; i < count; ++i) {
        palette[i].placed_count = 0;
        palette[i].definition_index = NONE;
    }
    assign_marker_identifiers();
}

// Identifier 0 means not yet numbered; existing numbers are kept, so calling this again changes
// nothing already assigned. With the counter at 5 and 5 and 6 taken, the next marker gets 7 and
// the counter moves on to 8.
void assign_marker_identifiers()
{
    int32 count;
    marker_data *markers = get_markers(&count);
    for (int16 type = 0; type < number_of_marker_types; ++type) {
        // An int32, so that it can step past INT16_MAX and be noticed instead of wrapping to a
        // negative identifier.
        int32 counter = first_marker_identifier;
        for (int32 i = 0; i < count; ++i) {
            if (markers[i].type != type || markers[i].identifier != 0)
                continue;
            // A number a marker of this type already carries is stepped over, so
            // that identifiers stay unique within a type.
            while (counter <= INT16_MAX && identifier_in_use(markers, count, type, int16(counter)))
                ++counter;
            // The type has run out of numbers: its remaining markers keep 0, and the next type
            // starts counting afresh.
            if (counter > INT16_MAX)
                break;
            markers[i].identifier = int16(counter++);
        }
    }
}

void place_map_markers()
{
    int32 palette_count, count;
    marker_palette_entry *palette = get_marker_palette(&palette_count);
    marker_data *markers = get_markers(&count);
    for (int16 type = 0; type < number_of_marker_types; ++type) {
        get_game_flow_hooks().advance_loading_progress();
        // The type's palette entries all go first, so its marker procedure can rely on what the
        // palette procedure prepared.
        const type_procedures t = procedures_of(type);
        for (int32 i = 0; i < palette_count; ++i)
            if (palette[i].type == type)
                (*t.palette)(&palette[i]);
        for (int32 i = 0; i < count; ++i)
            if (markers[i].type == type) {
                // Clears any instance stored with the map. The procedure's result isn't stored
                // here, so the marker gets an instance only if the procedure writes it.
                markers[i].instance = NONE;
                (*t.marker)(&markers[i]);
            }
    }
    // Each type advanced the progress once; these calls make up the difference: with 12 types, 20
    // more bring the total to 32.
    for (int16 step = number_of_marker_types; step < placement_progress_steps; ++step)
        get_game_flow_hooks().advance_loading_progress();
}

void initialize_marker_iterator(marker_iterator *iterator, int16 type, int16 palette_index, int16 instance)
{
    *iterator = marker_iterator{type, palette_index, instance, NONE, 0};
}

// NONE in a filter matches everything, so instance NONE can't be used to look for markers without
// one. The position is kept as an index, so sorting the markers during an iteration would skip or
// repeat some.
marker_data *get_next_marker(marker_iterator *iterator)
{
    int32 count;
    marker_data *markers = get_markers(&count);
    iterator->current = NONE;
    // The lower bound makes a negative position end the iteration instead of reading before the
    // array.
    for (int32 i = iterator->next; i >= 0 && i < count; ++i) {
        const marker_data &m = markers[i];
        if ((iterator->type == NONE || m.type == iterator->type) &&
            (iterator->palette_index == NONE || m.palette_index == iterator->palette_index) &&
            (iterator->instance == NONE || m.instance == iterator->instance)) {
            iterator->current = int16(i);
            iterator->next = int16(i + 1);
            return &markers[i];
        }
    }
    // Parks the position at the end, so further calls keep returning null.
    iterator->next = int16(count);
    return nullptr;
}

void initialize_marker_palette_iterator(marker_palette_iterator *iterator, int16 type, tag definition_tag)
{
    *iterator = marker_palette_iterator{};
    iterator->type = type;
    iterator->definition_tag = definition_tag;
    iterator->current = NONE;
    // Starts at -1 so that the first entry of the wanted type becomes number 0.
    iterator->count = NONE;
    iterator->next = 0;
}

marker_palette_entry *get_next_marker_palette_entry(marker_palette_iterator *iterator)
{
    int32 count;
    marker_palette_entry *palette = get_marker_palette(&count);
    iterator->current = NONE;
    for (int32 i = iterator->next; i >= 0 && i < count; ++i) {
        const marker_palette_entry &e = palette[i];
        if (iterator->type != NONE && e.type != iterator->type)
            continue;
        // Counted before the tag test, so count is the entry's position among those of its type,
        // the n that get_marker_palette_entry takes. For types A, B, A, a search for A that stops
        // at the third entry gives current 2 and count 1.
        ++iterator->count;
        if (iterator->definition_tag != tag(NONE) && e.definition_tag != iterator->definition_tag)
            continue;
        iterator->current = int16(i);
        iterator->next = int16(i + 1);
        return &palette[i];
    }
    iterator->next = int16(count);
    return nullptr;
}

// The n-th entry of a type, from 0. n drops only on entries of that type, because the type test
// comes first; a negative or too large n gives null.
marker_palette_entry *get_marker_palette_entry(int16 type, int16 n)
{
    int32 count;
    marker_palette_entry *palette = get_marker_palette(&count);
    for (int32 i = 0; i < count && n >= 0; ++i)
        if (palette[i].type == type && n-- == 0)
            return &palette[i];
    return nullptr;
}

marker_data *find_marker_by_identifier(int16 type, int16 identifier)
{
    int32 count;
    marker_data *markers = get_markers(&count);
    for (int32 i = 0; i < count; ++i)
        if (markers[i].type == type && markers[i].identifier == identifier)
            return &markers[i];
    return nullptr;
}

// Instance NONE finds the type's first marker that has no instance.
marker_data *find_marker_by_instance(int16 type, int16 instance)
{
    int32 count;
    marker_data *markers = get_markers(&count);
    for (int32 i = 0; i < count; ++i)
        if (markers[i].type == type && markers[i].instance == instance)
            return &markers[i];
    return nullptr;
}

int16 count_markers(int16 type)
{
    int32 count;
    const marker_data *markers = get_markers(&count);
    int16 n = 0;
    for (int32 i = 0; i < count; ++i)
        n = int16(n + (markers[i].type == type));
    return n;
}

int16 count_marker_palette_entries(int16 type)
{
    int32 count;
    const marker_palette_entry *palette = get_marker_palette(&count);
    int16 n = 0;
    for (int32 i = 0; i < count; ++i)
        n = int16(n + (palette[i].type == type));
    return n;
}

void call_marker_palette_proc(int16 type, marker_palette_entry *entry)
{
    if (valid_type(type))
        (*procedures_of(type).palette)(entry);
}

int16 call_marker_proc(int16 type, marker_data *marker)
{
    return valid_type(type) ? (*procedures_of(type).marker)(marker) : int16(NONE);
}

// Leaves marker->instance as it was, so a caller that keeps the marker must clear it or a second
// call would pass the same instance again.
void call_marker_instance_proc(marker_data *marker)
{
    if (valid_type(marker->type) && marker->instance != NONE)
        (*procedures_of(marker->type).instance)(marker->instance);
}

// Moves whole records, so marker pointers and indices obtained earlier may name other markers
// afterwards.
void sort_markers()
{
    int32 count;
    marker_data *markers = get_markers(&count);
    if (markers && count > 1)
        heap_sort(markers, count, int32(sizeof(marker_data)), compare_marker_types);
}

// Null means the user data of this type is left unswapped.
const byte_swap_code *marker_user_data_byte_swap(int16 type)
{
    return (type == _marker_sound_source || type == _marker_model) ? two_byte_user_data : nullptr;
}

void byte_swap_marker_palette(void *entries, int32 count)
{
    byte_swap_records("marker palette", entries, int32(sizeof(marker_palette_entry)), count,
                      marker_palette_entry_byte_swap);
}

// The record goes first because its type, which selects the user data's layout, is readable only
// once swapped: a type of 6 would otherwise read as 1536.
void byte_swap_markers_from_file(void *data, int32 count)
{
    marker_data *markers = static_cast<marker_data *>(data);
    for (int32 i = 0; i < count; ++i) {
        byte_swap_records("marker", &markers[i], int32(sizeof(marker_data)), 1, marker_data_byte_swap);
        if (const byte_swap_code *user = marker_user_data_byte_swap(markers[i].type))
            byte_swap_records("marker user data", markers[i].user_data, 16, 1, user);
    }
}

// The reverse order of reading: the user data is swapped while the type is still in native order.
// Afterwards the array is in file order and unusable until swapped back.
void byte_swap_markers_to_file(void *data, int32 count)
{
    marker_data *markers = static_cast<marker_data *>(data);
    for (int32 i = 0; i < count; ++i) {
        if (const byte_swap_code *user = marker_user_data_byte_swap(markers[i].type))
            byte_swap_records("marker user data", markers[i].user_data, 16, 1, user);
        byte_swap_records("marker", &markers[i], int32(sizeof(marker_data)), 1, marker_data_byte_swap);
    }
}

} // namespace vask
