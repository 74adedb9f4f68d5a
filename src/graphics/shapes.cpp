// Collections, their shading tables and the transparency tables. The shell starts
// the module and sets it up for each map; every picture the interface, the dialog
// toolkit, the cursor and the renderer draw is found here by (collection, sequence,
// view, frame). Collection data come from tags: every offset, count and size is
// checked against the data before it is used, and a damaged collection is refused.
#include "graphics/shapes.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/kept_arena.h"
#include "cseries/machine.h"
#include "cseries/sorting.h"
#include "cseries/string_utilities.h"
#include "cseries/world_math.h"
#include "graphics/collection_references.h"
#include "tag_files/local_tags.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/tag_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vask {

// Each collection lives in two places under one index: its definition record in the definition
// group and a runtime slot holding native pointers. read_collection_data fills the slot and has
// the whole data block converted and checked before anything reads it; load_collection then adds a
// one-time preparation of names, sounds and frame extents. The accessors go through the runtime
// slot and answer null, zero or NONE when no data are loaded. Shading table sets are appended to
// the slot on demand, laid out by the sizes in shapes_globals. initialize_shapes must run first,
// initialize_shapes_for_new_map before a map's collections are loaded, and dispose_shapes ends the
// map.
constexpr const char *source_file = "graphics/shapes";

// Indexed by section slot and parallel to section_byte_swaps: a slot's entry here is both the
// stride section_record uses and the record size the load check multiplies by the count. Changing
// the slot order means changing both tables. Sections from _section_first_optional on have no
// entry, so they must not be reached through section_record.
const int32 collection_section_record_sizes[6] = {int32(sizeof(color_table)), int32(sizeof(color_range)),
                                                  int32(sizeof(bitmap_entry)), int32(sizeof(collection_frame)),
                                                  int32(sizeof(sequence_entry)), collection_auxiliary_record_size};

// The inner group repeats once per section, swapping three words and passing over a fourth.
// read_collection_data applies this table itself to a copy when the preloader gets there before
// the record is converted, so the table must describe the record as stored.
const byte_swap_code collection_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, 56,
    _bs_begin_group, number_of_collection_sections, _bs_4byte, _bs_4byte, _bs_4byte, 4, _bs_end_group,
    56,
    _bs_4byte, _bs_4byte, _bs_4byte, 4, 40, 16,
    _bs_end_group};

const byte_swap_code color_range_byte_swap[] = {
    _bs_begin_group, 1, 64, _bs_2byte, _bs_2byte, 32, _bs_2byte, _bs_2byte, _bs_2byte, 22, _bs_end_group};

// The plain numbers between the codes are bytes left as they are, so the entries must add up to
// the record: 64 + 3 x 4 + 2 x 2 + 12 + 2 x 2 + 4 + 28 = 128 bytes. A field added to the record
// needs the same change here, or every later field is swapped at the wrong place.
const byte_swap_code bitmap_entry_byte_swap[] = {
    _bs_begin_group, 1, 64, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, 12, _bs_2byte, _bs_2byte,
    _bs_4byte, 28, _bs_end_group};

const byte_swap_code collection_frame_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, 8, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_2byte, _bs_2byte, 34, _bs_end_group};

const byte_swap_code sequence_entry_byte_swap[] = {_bs_begin_group, 1, 64, _bs_4byte, 60, _bs_end_group};

// Covers the fixed head of a sequence only. The frame entries behind it vary in length with the
// view count, which can be read only after the head is swapped, so they are converted separately
// later in the load.
const byte_swap_code sequence_data_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_end_group};

const byte_swap_code collection_auxiliary_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, 18, _bs_end_group};

namespace {

// Same slot order as collection_section_record_sizes. The load loop indexes it up to
// _section_first_optional; optional sections have no swap table and keep their stored byte order.
const byte_swap_code *const section_byte_swaps[6] = {color_table_definition, color_range_byte_swap,
                                                     bitmap_entry_byte_swap, collection_frame_byte_swap,
                                                     sequence_entry_byte_swap, collection_auxiliary_byte_swap};

// What a loaded collection holds besides its definition: native addresses, which
// the 32-bit slots of the stored layout cannot carry.
struct collection_runtime {
    // The whole data block, owned here and taken from the kept arena. Null means "not loaded",
    // which is what runtime_of tests. The section pointers and the bitmaps' base addresses point
    // into it, so they die with it.
    uint8 *data;
    uint32 data_size;
    // Null for an empty section, so a pointer must be tested or the count consulted before use.
    uint8 *sections[number_of_collection_sections];
    bitmap_data *bitmaps;        // one prepared header per bitmap entry
    // One array shared by the bitmaps without a single base address; each takes as many
    // consecutive entries as it has rows.
    uint8 **row_tables;          // the rows of every bitmap
    void **shading_tables;       // the table sets, 64 at most
    // Needed because sets differ in size: a set of five tables is much shorter than a full lit
    // set, and a shade index that suits one can run past the other.
    uint32 *shading_set_sizes;   // bytes of each set, for bounds
};

struct shapes_globals_data {
    shading_parameters shading;
    uint8 *transparency_tables;   // two tables of 16384 bytes
    // True between initialize_shapes_for_new_map and dispose_shapes. It makes a second
    // dispose_shapes do nothing.
    bool valid;
};

// The tint given to one table of a set of five; kind and amount are handed to the table builder
// unchanged.
struct shading_tint {
    int16 kind;
    int16 amount;
    rgb_color color;
};

// Fixed slots that exist whether or not the definition at the same index does. They must be
// emptied when a collection goes, since the next one to get that index would find the old
// pointers.
collection_runtime runtimes[maximum_collections];
// The collections' data blocks and their bitmaps' headers and row tables, kept from one
// level to the next: a level's collections are read onto the pages the last level's used.
kept_arena collection_data_arena = {"collection data", uint32(96) << 20, nullptr, 0, 0, 0, false};
shapes_globals_data *shapes_globals = nullptr;
shapes_hooks hooks{};
// Entry k tints table k of each set of five built after it is set; sets already built keep their
// colours. initialize_shapes clears all five.
shading_tint shading_tints[5];

// Depth 0 stands for "no screen known". The values survive when the hook writes nothing, and
// callers then keep the sizes they already have.
struct screen_format_answer {
    int16 depth = 0;
    int16 pixel_format = _pixel_format_1555;
};
screen_format_answer current_screen_format()
{
    screen_format_answer answer;
    hooks.screen_format(&answer.depth, &answer.pixel_format);
    return answer;
}

// Declared ahead because the group below names both callbacks while their bodies reach back into
// the group through definition_of and read_collection_data.
bool postprocess_collection(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
bool convert_collection(definition_group *group, uint32 tag_identifier, int32 stored_version, void *stored_copy,
                        void *definition);

definition_group collection_definitions = {
    "collection", collection_group_tag, 4, maximum_collections, int16(sizeof(collection_definition)),
    nullptr, postprocess_collection, convert_collection, nullptr, collection_definition_byte_swap,
    definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// Answers the record even when its data failed to load, so it is not a test of usability;
// runtime_of is. A negative group count is treated as a group with no definitions.
collection_definition *definition_of(int16 collection)
{
    if (collection < 0 || collection >= maximum_collections || collection_definitions.count < 0 ||
        collection >= collection_definitions.count)
        return nullptr;
    return static_cast<collection_definition *>(get_definition_data(&collection_definitions, collection));
}

// The runtime of a collection whose data are loaded, or null.
collection_runtime *runtime_of(int16 collection)
{
    if (!definition_of(collection) || !runtimes[collection].data)
        return nullptr;
    return &runtimes[collection];
}

// Zero for a collection that is missing or not loaded, which makes every index fail the bounds
// checks built on it. The slot itself is not checked, so it must be one of the section constants.
int32 section_count(int16 collection, int16 slot)
{
    const collection_definition *definition = definition_of(collection);
    return definition && runtimes[collection].data ? definition->sections[slot].count : 0;
}

// The one checked way to a record by number: null for an unloaded collection, an index outside 0
// to count - 1, or an empty section. The pointer leads into the collection's data block and is
// dead once the collection is unloaded or read again.
template <typename record>
record *section_record(int16 collection, int16 slot, int32 n)
{
    collection_runtime *runtime = runtime_of(collection);
    if (!runtime || n < 0 || n >= section_count(collection, slot) || !runtime->sections[slot])
        return nullptr;
    return reinterpret_cast<record *>(runtime->sections[slot] + int64(n) * collection_section_record_sizes[slot]);
}

// Releases everything a slot owns and resets it to the empty state that runtime_of reads as "not
// loaded". The table count in the definition is left alone, so a caller whose definition lives on
// must zero it, or it would promise sets that are gone.
void free_runtime(collection_runtime *runtime)
{
    if (runtime->shading_tables) {
        // Walks the whole array and not the definition's count, because a slot can be freed while
        // its definition is absent or still in stored form.
        for (int32 i = 0; i < maximum_shading_table_sets; ++i)
            free_memory(runtime->shading_tables[i]);
    }
    free_memory(runtime->shading_tables);
    free_memory(runtime->shading_set_sizes);
    // These three come from the arena and are given back in the reverse of the order the load took
    // them; the shading arrays above came from allocate_memory and must not be mixed up with them.
    free_kept(&collection_data_arena, runtime->row_tables);
    free_kept(&collection_data_arena, runtime->bitmaps);
    free_kept(&collection_data_arena, runtime->data);
    *runtime = collection_runtime{};
}

// ---- Reading and checking the collection data.

struct data_range {
    // Half open: end is the first byte after the region, so a region ending at 64 and one starting
    // at 64 do not overlap.
    int64 start, end;
};

// The constant false lets a check report and fail in a single return statement.
bool refuse(const char *name, const char *what)
{
    report_error(error_data_corrupted, source_file, __LINE__, "%s collection is damaged: %s.", name, what);
    return false;
}

// The sum is taken in 64 bits so that damaged values cannot wrap: offset 4294967280 with size 32
// gives 4294967312 and is refused, where 32-bit arithmetic would give 16 and pass. An empty range
// exactly at the end fits.
bool range_fits(int64 offset, int64 size, uint32 data_size)
{
    return offset >= 0 && size >= 0 && offset + size <= int64(data_size);
}

// Every region of the data (sections, sequence data, bitmaps) lies apart from the
// others: a region converted or prepared twice, or rewritten through another,
// could no longer be trusted after it was checked.
bool ranges_are_apart(std::vector<data_range> ranges)
{
    // Empty regions are dropped first because an empty section may carry any offset, even one
    // inside another region. The vector is taken by value, so this erasing and sorting leaves the
    // caller's growing list as it was.
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const data_range &r) { return r.end <= r.start; }),
                 ranges.end());
    std::sort(ranges.begin(), ranges.end(), [](const data_range &a, const data_range &b) { return a.start < b.start; });
    // Once sorted by start, comparing neighbours is enough: if any two regions overlap, some
    // adjacent pair does too.
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end)
            return false;
    return true;
}

// Records are read in place through casts to structures with 32-bit fields, so they must begin on
// a four-byte boundary.
bool aligned(int64 offset)
{
    return (offset & 3) == 0;
}

// Works in a strict order: locate regions, prove them apart, swap them, and only then trust the
// counts and offsets found inside. Swapping a region twice would restore the stored order, which
// is why each overlap check comes before the conversion it protects. It expects a definition
// already in native order. On false the slot is half filled and the caller must free it.
bool convert_and_check_collection_data(const char *name, collection_definition *definition,
                                       collection_runtime *runtime)
{
    uint8 *data = runtime->data;
    const uint32 size = runtime->data_size;
    std::vector<data_range> ranges;

    for (int16 slot = 0; slot < number_of_collection_sections; ++slot) {
        const collection_section &section = definition->sections[slot];
        // The upper limit lets counts and indices pass through int16 in the accessors without
        // changing value.
        if (section.count < 0 || section.count > 32767)
            return refuse(name, "a section count is out of range");
        if (slot < _section_first_optional) {
            const int64 bytes = int64(section.count) * collection_section_record_sizes[slot];
            // Only a section with records needs a sound offset; an empty one becomes a zero-length
            // range and a null pointer.
            if (section.count > 0 && (!range_fits(section.offset, bytes, size) || !aligned(section.offset)))
                return refuse(name, "a section lies outside the data");
            ranges.push_back({section.offset, section.offset + bytes});
            runtime->sections[slot] = section.count > 0 ? data + section.offset : nullptr;
        } else if (section.count > 0) {
            // Optional sections are measured by their stored size, not by count times record size.
            // They are neither aligned-checked nor byte-swapped here, so whoever reads them gets
            // the bytes as stored.
            if (!range_fits(section.offset, section.size, size))
                return refuse(name, "an optional section lies outside the data");
            ranges.push_back({section.offset, int64(section.offset) + section.size});
            runtime->sections[slot] = data + section.offset;
        }
    }
    // Exactly one table is required. This also makes the section pointer non-null for the colour
    // count check further down.
    if (definition->sections[_section_color_table].count != 1)
        return refuse(name, "it has no colour table");
    if (!ranges_are_apart(ranges))
        return refuse(name, "sections overlap");
    for (int16 slot = 0; slot < _section_first_optional; ++slot)
        if (runtime->sections[slot])
            byte_swap_records(name, runtime->sections[slot], collection_section_record_sizes[slot],
                              definition->sections[slot].count, section_byte_swaps[slot]);

    const color_table *colors = reinterpret_cast<color_table *>(runtime->sections[_section_color_table]);
    // table_colors copies this many entries into a color_table on the caller's stack, so the count
    // has to be bounded before any table is built.
    if (colors->color_count < 0 || colors->color_count > maximum_color_table_entries)
        return refuse(name, "its colour count is out of range");

    // Sequence heads first: their view and frame counts give the size of their data.
    const int32 sequence_count = definition->sections[_section_sequences].count;
    const int32 bitmap_count = definition->sections[_section_bitmaps].count;
    const int32 frame_count = definition->sections[_section_frames].count;
    auto *sequences = reinterpret_cast<sequence_entry *>(runtime->sections[_section_sequences]);
    auto *bitmaps = reinterpret_cast<bitmap_entry *>(runtime->sections[_section_bitmaps]);
    // A second list is needed because the full length of a sequence is still unknown. This one
    // holds sections plus bare heads, enough to allow swapping the heads; the complete regions
    // then go into ranges and are checked again together with the bitmaps.
    std::vector<data_range> heads = ranges;
    for (int32 s = 0; s < sequence_count; ++s) {
        const int64 offset = sequences[s].offset;
        if (!range_fits(offset, sizeof(sequence_data), size) || !aligned(offset))
            return refuse(name, "a sequence lies outside the data");
        heads.push_back({offset, offset + int64(sizeof(sequence_data))});
    }
    if (!ranges_are_apart(heads))
        return refuse(name, "sequences overlap");
    for (int32 s = 0; s < sequence_count; ++s)
        byte_swap_records(name, data + sequences[s].offset, int32(sizeof(sequence_data)), 1, sequence_data_byte_swap);

    for (int32 s = 0; s < sequence_count; ++s) {
        const sequence_data *sequence = reinterpret_cast<sequence_data *>(data + sequences[s].offset);
        // At least one view is demanded because lookups take a remainder by the view count and the
        // frame preparation divides by it. Zero frames per view is accepted and handled by the
        // lookups.
        if (sequence->view_count < 1 || sequence->frames_per_view < 0)
            return refuse(name, "a sequence has no views");
        // Head plus one entry per frame, computed in 64 bits since both counts come from the data.
        const int64 bytes = int64(sizeof(sequence_data)) +
                            int64(sequence->frames_per_view) * sequence_frame_entry_size(sequence->view_count);
        if (!range_fits(sequences[s].offset, bytes, size))
            return refuse(name, "a sequence's frames lie outside the data");
        ranges.push_back({int64(sequences[s].offset), int64(sequences[s].offset) + bytes});
    }
    for (int32 b = 0; b < bitmap_count; ++b) {
        const bitmap_entry &entry = bitmaps[b];
        // A bitmap must at least hold its stored header, because that header is swapped and copied
        // before its own contents can be checked.
        if (!range_fits(entry.offset, entry.size, size) || !aligned(entry.offset) ||
            entry.size < uint32(bitmap_stored_header_size))
            return refuse(name, "a bitmap lies outside the data");
        ranges.push_back({int64(entry.offset), int64(entry.offset) + entry.size});
    }
    if (!ranges_are_apart(ranges))
        return refuse(name, "sequences or bitmaps overlap");

    // Frame entries: their own words and one frame index per view.
    for (int32 s = 0; s < sequence_count; ++s) {
        sequence_data *sequence = reinterpret_cast<sequence_data *>(data + sequences[s].offset);
        // The entry size is in bytes and the entries consist of 16-bit words, hence the halving.
        const int32 words = sequence->frames_per_view * (sequence_frame_entry_size(sequence->view_count) / 2);
        byte_swap_values(name, reinterpret_cast<uint8 *>(sequence + 1), words, _bs_2byte);
        for (int16 f = 0; f < sequence->frames_per_view; ++f) {
            const int16 *entry = get_sequence_frame(sequence, f);
            for (int16 v = 0; v < sequence->view_count; ++v) {
                // An entry starts with its own words, followed by one frame index for each view,
                // so view v sits v words after them.
                const int16 index = entry[sequence_frame_entry_own_size / 2 + v];
                // get_sequence_frame_bitmap_index and prepare_sequence_frames use these indices
                // without another test; this is the check they depend on.
                if (index < 0 || index >= frame_count)
                    return refuse(name, "a sequence names a missing frame");
            }
        }
        // Forces an end on the stored name, so that lowercasing and comparing it later cannot run
        // into the next field.
        sequences[s].name[sizeof sequences[s].name - 1] = 0;
    }
    const collection_frame *frames = reinterpret_cast<collection_frame *>(runtime->sections[_section_frames]);
    // -1 is allowed and means a frame without a picture. Other values are used directly as an
    // index into the bitmap entries.
    for (int32 f = 0; f < frame_count; ++f)
        if (frames[f].bitmap_index < -1 || frames[f].bitmap_index >= bitmap_count)
            return refuse(name, "a frame names a missing bitmap");

    // Bitmaps: their stored headers become prepared native headers over the data.
    if (bitmap_count > 0) {
        runtime->bitmaps = static_cast<bitmap_data *>(
            allocate_kept(&collection_data_arena, uint32(bitmap_count * sizeof(bitmap_data))));
        if (!runtime->bitmaps)
            return false;
        // Only the stored part of each header is copied in below; the zeroes stand for the native
        // fields until they are set.
        std::memset(runtime->bitmaps, 0, size_t(bitmap_count) * sizeof(bitmap_data));
    }
    int64 rows = 0;
    for (int32 b = 0; b < bitmap_count; ++b) {
        bitmap_entry &entry = bitmaps[b];
        entry.name[sizeof entry.name - 1] = 0;
        bitmap_data *bitmap = &runtime->bitmaps[b];
        uint8 *stored = data + entry.offset;
        // The header is swapped inside the data block and then copied. The native copy is the one
        // used from here on, because it has room for full addresses.
        byte_swap_bitmap_header(reinterpret_cast<bitmap_data *>(stored));
        std::memcpy(bitmap, stored, size_t(bitmap_stored_header_size));
        const int16 format = bitmap->pixel_format;
        // The pixel fields must agree with one another: shift 0, 1 or 2 means 1, 2 or 4 bytes and
        // a depth of 8, 16 or 32 bits. The format is range-checked before it indexes the byte
        // table. Run-length encoding cannot go with a single base address, and the header, whose
        // length depends on height and flags, has to fit inside the entry.
        if (bitmap->width < 0 || bitmap->height < 0 || format < 0 || format > _pixel_format_index ||
            bitmap->pixel_shift < 0 || bitmap->pixel_shift > 2 ||
            bitmap_pixel_format_bytes[format] != (1 << bitmap->pixel_shift) ||
            bitmap->bit_depth != (8 << bitmap->pixel_shift) ||
            ((bitmap->flags & _bitmap_run_length_encoded) && (bitmap->flags & _bitmap_single_base_address)) ||
            uint32(bitmap_header_size(bitmap->height, bitmap->flags)) > entry.size)
            return refuse(name, "a bitmap's header is damaged");
        // Counts rows first so that one allocation serves all bitmaps; those with a single base
        // address need no row addresses.
        if (!(bitmap->flags & _bitmap_single_base_address))
            rows += bitmap->height;
    }
    if (rows > 0) {
        runtime->row_tables = static_cast<uint8 **>(
            allocate_kept(&collection_data_arena, uint32(rows * int64(sizeof(uint8 *)))));
        if (!runtime->row_tables)
            return false;
    }
    // Moves through the shared array as bitmaps claim their rows. With heights 32 and 16, the
    // first bitmap gets entries 0 to 31 and the second starts at 32. The advance below must follow
    // the same condition as the row count above, or the array is overrun.
    uint8 **row_table = runtime->row_tables;
    for (int32 b = 0; b < bitmap_count; ++b) {
        bitmap_entry &entry = bitmaps[b];
        bitmap_data *bitmap = &runtime->bitmaps[b];
        const int32 header = bitmap_header_size(bitmap->height, bitmap->flags);
        bitmap->base = data + entry.offset + header;
        // Cannot wrap, since the header check above already held the header to the entry's size.
        bitmap->data_size = entry.size - uint32(header);
        const bool single = (bitmap->flags & _bitmap_single_base_address) != 0;
        // The pixels are swapped before the bitmap is prepared. A null row table is what tells
        // both calls that the bitmap is addressed from its base alone.
        if (!byte_swap_bitmap_pixels(bitmap, single ? nullptr : row_table) ||
            !prepare_swapped_bitmap(bitmap, single ? nullptr : row_table))
            return refuse(name, "a bitmap's rows are damaged");
        // The stored flags may carry this bit. Left set, record_bitmap_first_use would skip the
        // bitmap and its owner would not be recorded.
        bitmap->flags &= uint16(~_bitmap_first_use_recorded);
        if (!single)
            row_table += bitmap->height;
    }
    return true;
}

bool allocate_shading_table_array(collection_runtime *runtime)
{
    runtime->shading_tables =
        static_cast<void **>(allocate_memory(uint32(maximum_shading_table_sets * sizeof(void *))));
    runtime->shading_set_sizes =
        static_cast<uint32 *>(allocate_memory(uint32(maximum_shading_table_sets * sizeof(uint32))));
    if (!runtime->shading_tables || !runtime->shading_set_sizes)
        return false;
    std::memset(runtime->shading_tables, 0, maximum_shading_table_sets * sizeof(void *));
    std::memset(runtime->shading_set_sizes, 0, maximum_shading_table_sets * sizeof(uint32));
    return true;
}

// Runs when a definition has been brought in and makes sure its data are there as well. Data
// already read by the preloader are kept; otherwise the slot is emptied and read now. Returning
// false leaves a definition whose slot has no data, which load_collection answers with NONE.
bool postprocess_collection(definition_group *group, int16 index, uint32 tag_identifier, void *record)
{
    collection_definition *definition = static_cast<collection_definition *>(record);
    // State is run-time information; clearing whatever was stored makes load_collection prepare
    // the collection again.
    definition->state = 0;
    const bool preloaded = (group->flags[index] & _definition_preloaded_flag) != 0;
    if (!preloaded) {
        free_runtime(&runtimes[index]);
        if (!read_collection_data(tag_identifier, index, true))
            return false;
    }
    collection_runtime *runtime = &runtimes[index];
    // Reached when the preloader's read failed: that failure was not returned to anyone, so the
    // missing data are noticed here.
    if (!runtime->data)
        return false;
    // The stored count says nothing about tables in memory. It must be zero so that the first set
    // built becomes set 0.
    definition->shading_table_count = 0;
    if (!allocate_shading_table_array(runtime)) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for %s collection.",
                     int32(maximum_shading_table_sets * sizeof(void *)), get_tag_name(tag_identifier));
        free_runtime(runtime);
        return false;
    }
    return true;
}

bool convert_collection(definition_group *, uint32, int32 stored_version, void *stored_copy, void *record)
{
    // The flags are read straight from the stored copy, big-endian at byte 4, because the decision
    // has to be made before the record is swapped.
    const uint32 flags = read_big_endian<uint32>(static_cast<uint8 *>(stored_copy) + 4);
    // Version 1 is accepted for any collection, version 3 only with the terrain flag; everything
    // else is turned down with the record left unswapped.
    const bool accepted = stored_version == 1 || (stored_version == 3 && (flags & _collection_terrain));
    if (accepted)
        byte_swap_records("collection", record, int32(sizeof(collection_definition)), 1,
                          collection_definition_byte_swap);
    return accepted;
}

// ---- Preparing a collection at its first use.

int16 load_sequence_sound(const char *collection_name, const char *sequence_name, tag sound_tag)
{
    // A sound that fails to load is reported and becomes NONE in the sequence; it does not stop
    // the collection from loading.
    const int16 index = hooks.load_sequence_sound(sound_tag);
    if (index == NONE)
        report_error(error_data_missing, source_file, __LINE__, "failed to load sequence sound %s:%s:'%s'",
                     collection_name, sequence_name, tag_to_string(sound_tag));
    return index;
}

// scale x value >> 16 (scales are 16.16 multipliers), kept to 32 bits.
int32 scaled(int64 scale, int64 value)
{
    // The product is formed in 64 bits and the shift rounds towards minus infinity: with a scale
    // of 32768 (one half), 5 gives 2 but -5 gives -3. Negating before or after the call can
    // therefore differ by one.
    return int32((scale * value) >> 16);
}

// Fills in what each frame entry and frame record derive from the pictures: first the extents
// around the key point for each view, building mirrored views from their originals, then three
// summary words per entry taken over all the views. It changes the loaded data in place and needs
// the indices already checked.
void prepare_sequence_frames(int16 collection, collection_definition *definition, sequence_data *sequence)
{
    collection_runtime *runtime = &runtimes[collection];
    auto *frames = reinterpret_cast<collection_frame *>(runtime->sections[_section_frames]);
    auto *bitmaps = reinterpret_cast<bitmap_entry *>(runtime->sections[_section_bitmaps]);
    const int16 views = sequence->view_count;
    // The views that have pictures of their own; the rest are mirror images. Eight views give 8 /
    // 2 + 1 = 5 and five views give 3. With one or two views there is nothing to mirror.
    const int16 unique_views = views < 3 ? views : int16(views / 2 + 1);
    const int64 scale = int64(10) * sequence->scale;
    const bool mirroring = (sequence->sequence_flags & _sequence_mirrored) != 0;
    (void)definition;

    for (int16 f = 0; f < sequence->frames_per_view; ++f) {
        int16 *entry = get_sequence_frame(sequence, f);
        const int16 *indices = entry + sequence_frame_entry_own_size / 2;
        for (int16 v = 0; v < views; ++v) {
            collection_frame *frame = &frames[indices[v]];
            const bool mirrored_copy = mirroring && v >= unique_views;
            if (mirrored_copy) {
                // Finds the original on the opposite side. With eight views (five unique), views
                // 5, 6 and 7 copy 3, 2 and 1, leaving 0 and 4 unpaired. With five views (three
                // unique), 3 and 4 copy 2 and 1. The source always has a lower number than v, so
                // it has already been handled.
                const int16 m = (views & 1) ? int16(2 * unique_views - v - 1) : int16(2 * unique_views - v - 2);
                // memmove because both views may name the same frame record. The copy brings the
                // original's key point, second point and bitmap index, which are then adjusted
                // below.
                std::memmove(frame, &frames[indices[m]], sizeof *frame);
                // Toggled and not set, so that mirroring an original that is itself flagged as
                // mirrored turns it back.
                frame->frame_flags ^= _frame_mirrored;
            }
            // Without a bitmap there is no width or height to measure, so the extents stay as they
            // were.
            if (frame->bitmap_index == NONE)
                continue;
            const int64 w = bitmaps[frame->bitmap_index].width, h = bitmaps[frame->bitmap_index].height;
            const int64 kx = frame->key_point.x, ky = frame->key_point.y;
            // Extents are measured from the key point, positive upwards and to the right. For a 64
            // x 32 bitmap with its key point at (20, 24) and a combined scale of 65536: above 24,
            // left -20, right 44, below -8.
            frame->extent_above = int16(scaled(scale, ky));
            frame->extent_left = int16(-scaled(scale, kx));
            frame->extent_right = int16(scaled(scale, w - kx));
            frame->extent_below = int16(-scaled(scale, h - ky));
            if (mirrored_copy) {
                // Flips the picture horizontally: the second point is counted from the other edge,
                // and left and right trade places with their signs turned, so -20 and 44 become
                // -44 and 20. The key point keeps the original's coordinates.
                frame->second_point.x = int16(w - frame->second_point.x);
                const int16 left = frame->extent_left;
                frame->extent_left = int16(-frame->extent_right);
                frame->extent_right = int16(-left);
            }
        }

        // Gathers, over all views of this frame, the horizontal and vertical distances from key
        // point to second point: the first view's horizontal one, the extremes, and the sum of the
        // vertical ones.
        int64 d0 = 0, minimum = 0, maximum = 0, sum = 0;
        for (int16 v = 0; v < views; ++v) {
            const collection_frame *frame = &frames[indices[v]];
            const int64 dx = frame->second_point.x - frame->key_point.x;
            const int64 dy = frame->second_point.y - frame->key_point.y;
            if (v == 0)
                d0 = minimum = maximum = dx;
            minimum = min_of(minimum, dx);
            maximum = max_of(maximum, dx);
            sum += dy;
        }
        const int64 d0_scaled = scaled(scale, d0);
        // Half the spread of the horizontal distances. With scaled extremes of -5 and 5 it is 5;
        // if the first view's distance is 3, the entry gets the square root of 25 - 9, which is 4,
        // in word 1 and 3 in word 2.
        const int64 half = (int64(scaled(scale, maximum)) - scaled(scale, minimum)) / 2;
        // The difference of squares is taken as the stored arithmetic takes it: an
        // unsigned 32-bit value.
        entry[1] = int16(integer_square_root(uint32(uint64(half * half - d0_scaled * d0_scaled))));
        entry[2] = int16(d0_scaled);
        // The negated mean of the vertical distances. The division by the view count comes before
        // the shift, so the fraction is kept longer: a sum of 16 over eight views at a scale of
        // 65536 yields -2.
        entry[3] = int16(-scaled(1, (scale * sum) / views));
    }
}

// Run once per load, from load_collection, under the guard of the prepared bit. It calls the sound
// hook and rewrites names, flags and frames inside the data block, so the data must already have
// passed the load checks.
void prepare_collection(int16 collection)
{
    collection_definition *definition = definition_of(collection);
    collection_runtime *runtime = &runtimes[collection];
    const char *name = get_collection_name(collection);

    const int32 sequence_count = definition->sections[_section_sequences].count;
    auto *sequences = reinterpret_cast<sequence_entry *>(runtime->sections[_section_sequences]);
    for (int32 s = 0; s < sequence_count; ++s) {
        // The name searches lowercase what they are asked for and compare exactly, so the stored
        // names have to be lowercase as well.
        string_to_lower(sequences[s].name);
        sequence_data *sequence = reinterpret_cast<sequence_data *>(runtime->data + sequences[s].offset);
        // A tag of NONE means no sound in that place and is not treated as a failure.
        for (int i = 0; i < 3; ++i)
            sequence->sound_indices[i] = sequence->sound_tags[i] == tag(NONE)
                                             ? int16(NONE)
                                             : load_sequence_sound(name, sequences[s].name, sequence->sound_tags[i]);
    }
    const int32 bitmap_count = definition->sections[_section_bitmaps].count;
    auto *bitmaps = reinterpret_cast<bitmap_entry *>(runtime->sections[_section_bitmaps]);
    for (int32 b = 0; b < bitmap_count; ++b)
        string_to_lower(bitmaps[b].name);

    if (!(definition->flags & _collection_terrain)) {
        color_table *colors = reinterpret_cast<color_table *>(runtime->sections[_section_color_table]);
        // Colour 0 becomes black in non-terrain collections. Index 0 is the value
        // record_bitmap_first_use looks for as transparent, so its stored colour is not kept;
        // terrain keeps its own.
        colors->colors[0] = rgb_color{0, 0, 0, 0};
    }

    for (int32 s = 0; s < sequence_count; ++s) {
        sequence_data *sequence = reinterpret_cast<sequence_data *>(runtime->data + sequences[s].offset);
        // The two flags contradict each other. Mirroring wins, and the other flag is cleared
        // before the frames are prepared.
        if ((sequence->sequence_flags & _sequence_mirrored) && (sequence->sequence_flags & _sequence_no_rotation)) {
            sequence->sequence_flags &= ~uint32(_sequence_no_rotation);
            debug_print("%s: sequence #%d had mirroring and no rotation flags set.", name, int(s));
        }
        const int64 scale = int64(10) * sequence->scale;
        // Only the whole part of each 16.16 value is scaled; its fraction is dropped first. A
        // value of 3.5 with a combined scale of 2.0 gives 6, not 7.
        for (int i = 0; i < 3; ++i)
            sequence->scaled_sound_values[i] = uint16(scaled(scale, sequence->sound_values[i] >> 16));
        prepare_sequence_frames(collection, definition, sequence);
    }
    // Set last, after every step above has been carried out, so that load_collection does not
    // repeat them.
    definition->state |= _collection_prepared;
}

// First use of a bitmap: its owner is recorded and it is scanned once for index 0.
void record_bitmap_first_use(int16 collection, int16 bitmap_index, bitmap_data *bitmap)
{
    if (bitmap->flags & _bitmap_first_use_recorded)
        return;
    bitmap->owner_collection = collection;
    bitmap->owner_bitmap_index = bitmap_index;
    bitmap->flags |= _bitmap_first_use_recorded;
    // Bitmaps with any of these flags are left out: the first already has the answer the scan
    // would give, and encoded rows are not plain pixels that could be searched.
    constexpr uint16 not_scanned =
        _bitmap_transparent_index_zero | _bitmap_run_length_encoded | _bitmap_index_alpha | _bitmap_alpha_sprite;
    if (bitmap->flags & not_scanned)
        return;
    // Stops at the first zero byte, since one is enough to decide. Only width bytes of each row
    // are searched; the step to the next row uses bytes_per_row, so padding at a row's end cannot
    // mark the bitmap as transparent.
    for (int16 y = 0; y < bitmap->height; ++y) {
        const uint8 *row = bitmap->base + int32(y) * bitmap->bytes_per_row;
        if (std::memchr(row, 0, size_t(bitmap->width))) {
            bitmap->flags |= _bitmap_transparent_index_zero;
            return;
        }
    }
}

// ---- Shading tables.

const color_range *color_ranges_of(int16 collection, int32 *count)
{
    *count = section_count(collection, _section_color_ranges);
    // Null together with a count of zero when the collection has no ranges. The slot is indexed
    // without a check here, so callers establish first that the collection is loaded.
    return reinterpret_cast<const color_range *>(runtimes[collection].sections[_section_color_ranges]);
}

// The colours a table is built from: the collection's, recoloured by the
// replacements when there are any.
void table_colors(int16 collection, const rgb_color *replacements, color_table *colors)
{
    const color_table *source = get_collection_color_table(collection);
    if (replacements) {
        int32 range_count;
        const color_range *ranges = color_ranges_of(collection, &range_count);
        // The number of ranges is capped because a replacement array holds
        // maximum_replacement_colors entries, while the collection may have more ranges than that.
        remap_color_table_hues(source, colors, ranges, replacements, min_of(range_count, maximum_replacement_colors));
    } else {
        std::memcpy(colors, source, size_t(color_table_size(color_table_entries(source))));
    }
}

// Hands a table over to the collection, which frees it in free_runtime. The returned set number is
// the old count, so sets are numbered in building order and keep their number until the collection
// goes. It does no bounds check: table_array_full must have answered false beforehand.
int16 add_table_set(int16 collection, void *table, uint32 size)
{
    collection_definition *definition = definition_of(collection);
    collection_runtime *runtime = &runtimes[collection];
    const int16 set = int16(definition->shading_table_count++);
    runtime->shading_tables[set] = table;
    runtime->shading_set_sizes[set] = size;
    return set;
}

// Reports the error itself, so callers simply return NONE. It needs a valid definition and does
// not test for one.
bool table_array_full(int16 collection)
{
    if (definition_of(collection)->shading_table_count < maximum_shading_table_sets)
        return false;
    report_error(error_array_full, source_file, __LINE__, "can't add more than #%d color tables (%s collection).",
                 int32(maximum_shading_table_sets), get_collection_name(collection));
    return true;
}

// Only allocates and clears; the set is not counted until add_table_set takes it. On null nothing
// has changed in the collection.
void *allocate_table_set(int16 collection, uint32 size)
{
    void *table = allocate_memory(size);
    if (!table)
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate #%d bytes for shading table #%d of %s collection.",
                     int32(shapes_globals->shading.table_size), int32(definition_of(collection)->shading_table_count),
                     get_collection_name(collection));
    else
        std::memset(table, 0, size);
    return table;
}

// Derives every size from the depth, so the fields stay in step. At 32 bits: 256 shades of 1024
// bytes, 262144 for a full set and 5120 for a set of five. At any other depth: 64 shades of 512
// bytes, 32768 and 2560.
void set_shading_sizes(shading_parameters *p, int16 depth, int16 format)
{
    p->depth = depth;
    p->pixel_format = format;
    p->log2_shade_count = depth == 32 ? 8 : 6;
    p->shade_count = int16(1 << p->log2_shade_count);
    p->table_size = depth == 32 ? 1024 : 512;
    p->full_set_size = p->table_size * uint32(p->shade_count);
    p->set_of_five_size = 5 * p->table_size;
}

// ---- The bitmap load log and the preload data.

struct bitmap_load_entry {
    uint16 install_class;
    uint32 offset;        // absolute, in the collection's tag file
    uint32 size;
    tag collection_tag;
    uint16 bitmap_index;
};
constexpr int32 maximum_bitmap_loads = 2048;
bitmap_load_entry bitmap_load_log[maximum_bitmap_loads];
int32 bitmap_load_count = 0;

// Orders by install class, then by offset. The offsets are compared and not subtracted, because
// the difference of two unsigned 32-bit values may not fit the signed result.
int32 compare_bitmap_loads(const void *a, const void *b)
{
    const bitmap_load_entry *x = static_cast<const bitmap_load_entry *>(a);
    const bitmap_load_entry *y = static_cast<const bitmap_load_entry *>(b);
    if (x->install_class != y->install_class)
        return x->install_class < y->install_class ? -1 : 1;
    return x->offset < y->offset ? -1 : x->offset > y->offset ? 1 : 0;
}

// ---- Lifecycle helpers.

void dispose_collection_data(int16 collection)
{
    // The slot is freed even when no definition is found; when there is one, its count and state
    // are reset too, so it neither promises freed tables nor passes for prepared. The index must
    // already be in range.
    free_runtime(&runtimes[collection]);
    if (collection_definition *definition = definition_of(collection)) {
        definition->shading_table_count = 0;
        definition->state = 0;
    }
}

} // namespace

void write_map_bitmap_preload_data(tag map_tag)
{
    // A map's 'prel' tag is named after the map.
    save_bitmap_preload_data(map_tag, map_tag);
}

// The preloader reads a collection's data with read-ahead before its definition is
// converted: the two words it needs are read as stored.
void preload_collection_data(definition_group *group, int16 index)
{
    free_runtime(&runtimes[index]);
    // The result is dropped on purpose of order, not lost: a failed read leaves the slot empty,
    // and postprocess_collection looks for exactly that when it finds the preloaded flag.
    read_collection_data(find_tag(group->group_tag, group->subgroup_tags[index]), index, true);
}

// The builders may be registered after the collections start: the transparency
// tables are built again when they arrive.
void build_transparency_tables()
{
    if (!shapes_globals || !shapes_globals->transparency_tables)
        return;
    // The tables lie back to back in one allocation, table 1 starting transparency_table_size
    // bytes in; get_transparency_table uses the same layout.
    hooks.build_transparency_table(0, shapes_globals->transparency_tables);
    hooks.build_transparency_table(1, shapes_globals->transparency_tables + transparency_table_size);
}

shapes_hooks &get_shapes_hooks() { return hooks; }

// ---- Lifecycle.

void initialize_shapes()
{
    // Allocation happens on the first call only. Everything after this block runs on each call and
    // puts the sizes, transparency tables and tints back to their starting state.
    if (!shapes_globals) {
        shapes_globals = static_cast<shapes_globals_data *>(allocate_memory(sizeof(shapes_globals_data)));
        if (!shapes_globals) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for shapes_globals.",
                         int32(sizeof(shapes_globals_data)));
            return;
        }
        std::memset(shapes_globals, 0, sizeof *shapes_globals);
        allocate_definitions(&collection_definitions);
        allocate_definitions(get_collection_reference_definitions());
        shapes_globals->transparency_tables = static_cast<uint8 *>(allocate_memory(2 * transparency_table_size));
        if (!shapes_globals->transparency_tables) {
            report_error(error_out_of_memory, source_file, __LINE__,
                         "couldn't allocate #%d bytes for transparency tables", int32(2 * transparency_table_size));
            return;
        }
    }
    // Until a screen is known, tables are built for a 16-bit 1-5-5-5 screen.
    set_shading_sizes(&shapes_globals->shading, 16, _pixel_format_1555);
    // Cleared before the hook runs, so the tables have defined contents even while no builder has
    // been registered.
    std::memset(shapes_globals->transparency_tables, 0, 2 * transparency_table_size);
    build_transparency_tables();
    for (shading_tint &tint : shading_tints)
        tint = shading_tint{};
    shapes_globals->valid = false;
}

void initialize_shapes_for_new_map()
{
    if (!shapes_globals)
        return;
    // Must come before any table set is built for the map, because sets are laid out and later
    // indexed by these sizes.
    set_shading_parameters();
    bitmap_load_count = 0;
    make_definitions_valid(&collection_definitions);
    make_definitions_valid(get_collection_reference_definitions());
    shapes_globals->valid = true;
}

void dispose_shapes()
{
    if (!shapes_globals || !shapes_globals->valid)
        return;
    // Covers every slot, not just those the group counts. The globals, the transparency tables and
    // the definition groups themselves stay allocated for the next map.
    for (int16 c = 0; c < maximum_collections; ++c)
        free_runtime(&runtimes[c]);
    invalidate_definitions(&collection_definitions);
    invalidate_definitions(get_collection_reference_definitions());
    shapes_globals->valid = false;
}

// ---- Loading.

definition_group *get_collection_definitions()
{
    return &collection_definitions;
}

// The way in for users of a collection: it returns the index all other calls take, or NONE.
// Bringing in the definition and making the data usable are separate steps, so a valid definition
// alone is not enough and the slot is tested too.
int16 load_collection(tag collection_tag)
{
    const int16 collection = get_definition(&collection_definitions, collection_tag);
    if (collection == NONE)
        return NONE;
    collection_definition *definition = definition_of(collection);
    // A definition whose data could not be read or was refused is not loaded.
    if (!definition || !runtimes[collection].data)
        return NONE;
    // The state bit makes this happen once per load; asking for the same collection again skips
    // it.
    if (!(definition->state & _collection_prepared))
        prepare_collection(collection);
    return collection;
}

void unload_collection(int16 collection)
{
    if (!definition_of(collection))
        return;
    // Every definition's data are freed, not only the last one's: a slot in the
    // middle of the group keeps its place but nothing uses it any more.
    dispose_collection_data(collection);
    // Done after the data are freed and before the definition is removed: dispose_collection_data
    // finds the record through the group, so the removal has to come last.
    collection_definitions.flags[collection] = 0;
    remove_definition(&collection_definitions, collection);
}

// Replaces whatever the slot holds with a fresh, fully checked data block. It changes the slot but
// not the definition record, of which it uses a copy. On any false return after the size check,
// the slot is left empty.
bool read_collection_data(uint32 tag_identifier, int16 collection, bool read_ahead)
{
    definition_group *group = &collection_definitions;
    if (collection < 0 || collection >= maximum_collections || group->count < 0 || collection >= group->count)
        return false;
    collection_definition definition;
    // A private copy, so that swapping it below cannot disturb the record in the group, which the
    // group converts itself.
    std::memcpy(&definition, static_cast<uint8 *>(group->definitions) + collection * group->size, sizeof definition);
    // The preloader reads the data before the definition is converted: its copy is
    // still as stored.
    if (!(group->flags[collection] & _definition_checked_flag))
        byte_swap_records("collection", &definition, int32(sizeof definition), 1, collection_definition_byte_swap);
    const char *name = get_tag_name(tag_identifier);
    const int32 tag_size = get_tag_size(tag_identifier);
    // An empty or negative size is refused, and the end is computed in 64 bits so that a large
    // offset plus size cannot wrap to a small number and pass the comparison with the tag's
    // length.
    if (definition.data_size <= 0 || definition.data_offset < 0 || tag_size < 0 ||
        int64(definition.data_offset) + definition.data_size > tag_size) {
        report_error(error_file_read, source_file, __LINE__, "failed to bootstrap %s collection.", name);
        return false;
    }
    collection_runtime *runtime = &runtimes[collection];
    free_runtime(runtime);
    runtime->data = static_cast<uint8 *>(allocate_kept(&collection_data_arena, uint32(definition.data_size)));
    if (!runtime->data) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for %s collection.",
                     definition.data_size, name);
        return false;
    }
    // Has to be set before the check below, which measures every region against it.
    runtime->data_size = uint32(definition.data_size);
    const bool read = read_ahead ? tag_file_read_ahead(tag_identifier, definition.data_offset, definition.data_size,
                                                       runtime->data)
                                 : tag_file_read(tag_identifier, definition.data_offset, definition.data_size,
                                                 runtime->data);
    if (!read) {
        report_error(error_file_read, source_file, __LINE__, "failed to bootstrap %s collection.", name);
        free_runtime(runtime);
        return false;
    }
    // Refused data are freed at once; with the slot empty, the accessors treat the collection as
    // not loaded.
    if (!convert_and_check_collection_data(name, &definition, runtime)) {
        free_runtime(runtime);
        return false;
    }
    return true;
}

// Answers true for any index, loaded or not. To learn whether a collection can be used, ask
// get_collection_definition for a non-null answer.
bool collection_is_valid(int16)
{
    return true;
}

// ---- Accessors.

collection_definition *get_collection_definition(int16 collection)
{
    // Stricter than definition_of: null also when the definition exists but its data do not.
    return runtime_of(collection) ? definition_of(collection) : nullptr;
}

const char *get_collection_name(int16 collection)
{
    return get_definition_name(&collection_definitions, collection);
}

color_table *get_collection_color_table(int16 collection)
{
    return section_record<color_table>(collection, _section_color_table, 0);
}

int16 get_collection_sequence_count(int16 collection)
{
    return int16(section_count(collection, _section_sequences));
}

int16 get_collection_bitmap_count(int16 collection)
{
    return int16(section_count(collection, _section_bitmaps));
}

// An index out of range falls back to sequence 0 and is not refused: asking for 12 in a collection
// of five gives the first one. Null comes back only when the collection is not loaded or has no
// sequences. Callers that must tell the difference check the index themselves.
sequence_entry *get_collection_sequence(int16 collection, int16 sequence)
{
    const int32 count = section_count(collection, _section_sequences);
    if (sequence < 0 || sequence >= count)
        sequence = 0;
    return section_record<sequence_entry>(collection, _section_sequences, sequence);
}

sequence_entry *get_collection_sequence_record(int16 collection, int16 sequence)
{
    return get_collection_sequence(collection, sequence);
}

// Inherits the fallback to sequence 0 from get_collection_sequence. The result points into the
// data block and can be written through, as the sound settings copy does.
sequence_data *get_sequence_data(int16 collection, int16 sequence)
{
    const sequence_entry *entry = get_collection_sequence(collection, sequence);
    if (!entry)
        return nullptr;
    return reinterpret_cast<sequence_data *>(runtimes[collection].data + entry->offset);
}

// Entries follow the head directly and share one length, set by the view count. Neither n nor the
// sequence is checked.
int16 *get_sequence_frame(sequence_data *sequence, int16 n)
{
    uint8 *frames = reinterpret_cast<uint8 *>(sequence + 1);
    return reinterpret_cast<int16 *>(frames + int32(n) * sequence_frame_entry_size(sequence->view_count));
}

collection_frame *get_collection_frame(int16 collection, int16 n)
{
    return section_record<collection_frame>(collection, _section_frames, n);
}

void *get_collection_table4_entry(int16 collection, int16 n)
{
    // Typed as bytes only because the record is passed on untyped; the step between entries still
    // comes from the slot's record size.
    return section_record<uint8>(collection, _section_auxiliary, n);
}

void *get_collection_first_section(int16 collection)
{
    return runtime_of(collection) ? runtimes[collection].sections[_section_first_optional] : nullptr;
}

void *get_collection_remap_section(int16 collection)
{
    return runtime_of(collection) ? runtimes[collection].sections[_section_remap] : nullptr;
}

int16 get_sequence_frame_count(int16 collection, int16 sequence, int16 kind)
{
    const sequence_data *data = get_sequence_data(collection, sequence);
    if (!data)
        return 0;
    switch (kind) {
    // Views times frames: eight views of four frames make 32. This is the range of numbers
    // get_sequence_frame_bitmap_index accepts when it is given no view.
    case _count_all_frames: return int16(data->view_count * data->frames_per_view);
    case _count_frames_per_view: return data->frames_per_view;
    case _count_views: return data->view_count;
    default: return 0;
    }
}

// Turns sequence, view and frame into a bitmap index, wrapping frame and view numbers so that
// callers can pass a running counter. The points are optional and are written only once a frame
// record has been found; they are written even if that frame has no bitmap and the answer is NONE.
int16 get_sequence_frame_bitmap_index(int16 collection, int16 sequence, int16 view, int16 frame, point2d *key_point,
                                      point2d *second_point)
{
    if (collection == NONE || sequence == NONE || !runtime_of(collection))
        return NONE;
    const int32 count = get_collection_sequence_count(collection);
    // Checked here, ahead of get_sequence_data, because that call would quietly use sequence 0
    // instead.
    if (sequence < 0 || sequence >= count) {
        report_error(error_array_bounds, source_file, __LINE__, "sequence #%d not in [#0,#%d) for \"%s\" collection",
                     int(sequence), int(count), get_collection_name(collection));
        return NONE;
    }
    sequence_data *data = get_sequence_data(collection, sequence);
    const int32 frames_per_view = data->frames_per_view;
    // Also guards the remainders below against a division by zero.
    if (frames_per_view < 1)
        return NONE;
    int32 frame_index, view_index;
    if (view != NONE) {
        // Frame 9 of a sequence with four frames per view is frame 1.
        frame_index = frame % frames_per_view;
        view_index = view % data->view_count;
    } else {
        // With no view given, the frame number runs through all views in turn. With eight views of
        // four frames, 13 is view 3, frame 1.
        const int32 n = frame % (data->view_count * frames_per_view);
        view_index = n / frames_per_view;
        frame_index = n - view_index * frames_per_view;
    }
    // In C++ a remainder keeps the sign of the dividend, so a negative frame or view can arrive
    // here as a negative index.
    if (frame_index < 0 || view_index < 0)
        return NONE;
    const int16 *entry = get_sequence_frame(data, int16(frame_index));
    // Not tested for null: the load refused any sequence whose entries name a frame that does not
    // exist.
    const collection_frame *record = get_collection_frame(collection, entry[sequence_frame_entry_own_size / 2 + view_index]);
    if (key_point)
        *key_point = record->key_point;
    if (second_point)
        *second_point = record->second_point;
    return record->bitmap_index;
}

bitmap_data *get_collection_bitmap(int16 collection, int16 bitmap_index)
{
    collection_runtime *runtime = runtime_of(collection);
    if (!runtime || bitmap_index < 0 || bitmap_index >= section_count(collection, _section_bitmaps))
        return nullptr;
    bitmap_data *bitmap = &runtime->bitmaps[bitmap_index];
    // The first-use scan happens here, at the common way to a bitmap, so callers see the
    // transparency flag already decided. It writes to the header, so this is not a pure lookup.
    record_bitmap_first_use(collection, bitmap_index, bitmap);
    return bitmap;
}

bitmap_data *get_shape_bitmap(int16 collection, int16 sequence, int16 view, int16 frame, point2d *key_point,
                              point2d *second_point)
{
    const int16 index = get_sequence_frame_bitmap_index(collection, sequence, view, frame, key_point, second_point);
    return index == NONE ? nullptr : get_collection_bitmap(collection, index);
}

// Reads pixel n of the top row of the sequence's first picture and looks it up in the collection's
// colours. White stays as the answer when the picture is missing, n is outside the row, or the
// index is beyond the table.
void get_sequence_swatch_color(int16 collection, int16 sequence, int16 n, rgb_color *color)
{
    *color = rgb_color{65535, 65535, 65535, 0};
    const bitmap_data *bitmap = get_shape_bitmap(collection, sequence, 0, 0, nullptr, nullptr);
    // The pixel is taken as a palette index, which holds only for unencoded bitmaps with one byte
    // per pixel.
    if (!bitmap || n < 0 || n >= bitmap->width || bitmap->height < 1 ||
        (bitmap->flags & _bitmap_run_length_encoded) || bitmap->pixel_shift != 0)
        return;
    const color_table *colors = get_collection_color_table(collection);
    const uint8 index = bitmap_pixel_address(bitmap, 0, 0)[n];
    if (index < color_table_entries(colors))
        *color = colors->colors[index];
}

namespace {

// The index of the named entry of a section of named records, or NONE.
template <typename record>
int16 find_entry_by_name(int16 collection, int16 slot, char *name)
{
    // Changes the caller's buffer, so it must be writable. It can match only after
    // prepare_collection has lowercased the stored names.
    string_to_lower(name);
    const int32 count = section_count(collection, slot);
    // The first match wins when two entries share a name.
    for (int32 i = 0; i < count; ++i)
        if (std::strcmp(section_record<record>(collection, slot, i)->name, name) == 0)
            return int16(i);
    return NONE;
}

} // namespace

int16 find_collection_bitmap_by_name(int16 collection, char *name)
{
    return find_entry_by_name<bitmap_entry>(collection, _section_bitmaps, name);
}

int16 find_collection_sequence_by_name(int16 collection, char *name)
{
    return find_entry_by_name<sequence_entry>(collection, _section_sequences, name);
}

bool sequence_index_valid(int16 collection, int16 sequence)
{
    if (collection == NONE)
        return false;
    const int32 count = get_collection_sequence_count(collection);
    // NONE counts as valid here, meaning "no sequence"; bitmap_index_valid makes no such
    // exception. An unloaded collection has a count of zero, so any other index is reported.
    if (sequence == NONE || (sequence >= 0 && sequence < count))
        return true;
    report_error(error_array_bounds, source_file, __LINE__, "sequence #%d not in [#0,#%d) for \"%s\" collection",
                 int(sequence), int(count), get_collection_name(collection));
    return false;
}

bool bitmap_index_valid(int16 collection, int16 bitmap_index)
{
    const int32 count = section_count(collection, _section_bitmaps);
    if (bitmap_index >= 0 && bitmap_index < count)
        return true;
    report_error(error_array_bounds, source_file, __LINE__, "bitmap #%d not in [#0,#%d) for \"%s\" collection",
                 int(bitmap_index), int(count), get_collection_name(collection));
    return false;
}

void load_sequence_bitmaps(int16 collection, int16 sequence, bool *error)
{
    const int16 count = get_sequence_frame_count(collection, sequence, _count_all_frames);
    // Runs through every frame of every view by number. Fetching a bitmap triggers its first-use
    // scan, so the scans are done now and not when the sequence is first drawn.
    for (int16 n = 0; n < count; ++n) {
        const int16 index = get_sequence_frame_bitmap_index(collection, sequence, NONE, n, nullptr, nullptr);
        if (index != NONE)
            get_collection_bitmap(collection, index);
    }
    // Nothing is streamed in the standard configuration.
    if (error)
        *error = false;
}

void check_collection_bitmap_transparency(int16 collection, int16 bitmap_index, bool, bool *error)
{
    get_collection_bitmap(collection, bitmap_index);
    if (error)
        *error = false;
}

void copy_sequence_sound_settings(int16 collection, int16 from_sequence, int16 to_sequence)
{
    if (from_sequence == NONE || to_sequence == NONE)
        return;
    sequence_data *from = get_sequence_data(collection, from_sequence);
    sequence_data *to = get_sequence_data(collection, to_sequence);
    if (!from || !to)
        return;
    // Both arrays are copied as they stand. The scaled values therefore keep the scale of the
    // sequence they came from and are not worked out again for the target.
    std::memcpy(to->sound_values, from->sound_values, sizeof to->sound_values);
    std::memcpy(to->scaled_sound_values, from->scaled_sound_values, sizeof to->scaled_sound_values);
}

// ---- Colour ranges, shading and transparency tables.

const shading_parameters *get_shading_parameters()
{
    return shapes_globals ? &shapes_globals->shading : nullptr;
}

void set_shading_parameters()
{
    if (!shapes_globals)
        return;
    const screen_format_answer screen = current_screen_format();
    // Any other depth, including the 0 of an unknown screen, leaves the present sizes in force.
    // Sets already built are not rebuilt, while lookups use the new sizes, so a change belongs
    // before the collections' tables are made.
    if (screen.depth == 16 || screen.depth == 32)
        set_shading_sizes(&shapes_globals->shading, screen.depth, screen.pixel_format);
}

int16 get_shading_pixel_format()
{
    return shapes_globals ? shapes_globals->shading.pixel_format : int16(_pixel_format_1555);
}

transparency_table get_transparency_table(int16 index)
{
    if (!shapes_globals || !shapes_globals->transparency_tables || index < 0 || index > 1)
        return nullptr;
    return shapes_globals->transparency_tables + index * transparency_table_size;
}

void build_color_range_mask(const color_table *table, color_range *range)
{
    std::memset(range->color_mask, 0, sizeof range->color_mask);
    const int32 count = color_table_entries(table);
    for (int32 i = 0; i < count; ++i) {
        rgb_color hsv;
        rgb_to_hsv(&table->colors[i], &hsv);
        const uint16 h = hsv.red;
        // A hue range may run past the end of the 16-bit circle. From 60000 to 5000, hues 62000
        // and 3000 are inside and 30000 is not. The end is exclusive, so equal start and end match
        // nothing. The converted colour carries hue in red and saturation in green.
        const bool in_hue = range->hue_start <= range->hue_end ? (range->hue_start <= h && h < range->hue_end)
                                                               : (h >= range->hue_start || h < range->hue_end);
        if (hsv.green > range->minimum_saturation && in_hue)
            range->color_mask[i / 8] |= uint8(1 << (i % 8));
    }
}

void remap_color_table_hues(const color_table *source, color_table *destination, const color_range *ranges,
                            const rgb_color *replacements, int32 range_count)
{
    const int32 count = color_table_entries(source);
    // memmove allows the source to be the destination, for recolouring a table in place.
    std::memmove(destination, source, size_t(color_table_size(count)));
    for (int32 r = 0; r < range_count; ++r) {
        rgb_color replacement;
        rgb_to_hsv(&replacements[r], &replacement);
        if (replacement.flags & _replacement_disabled)
            continue;
        const color_range &range = ranges[r];
        // Reads from the destination, not the source, so ranges build on each other: a colour in
        // two masks is recoloured by the second range from the first one's result.
        for (int32 i = 0; i < count; ++i) {
            if (!(range.color_mask[i / 8] & (1 << (i % 8))))
                continue;
            rgb_color hsv;
            rgb_to_hsv(&destination->colors[i], &hsv);
            const uint16 flags = destination->colors[i].flags;
            // Keeps each colour's distance from the range's reference hue, so shades stay
            // distinct. The unsigned arithmetic wraps round the hue circle once cut to 16 bits:
            // with reference 1000, colour 500 and replacement 200 the new hue is 65236, or 700
            // when the replacement reverses the distance.
            const uint32 offset = (replacement.flags & _replacement_reverses_hue)
                                      ? uint32(range.reference_hue) - hsv.red
                                      : uint32(hsv.red) - range.reference_hue;
            hsv.red = uint16(replacement.red + offset);
            // Saturation and value are treated as fractions of 65536 and multiplied, so they can
            // only shrink: half of a half, 32768 and 32768, becomes 16384.
            hsv.green = uint16((uint32(hsv.green) * replacement.green) >> 16);
            hsv.blue = uint16((uint32(hsv.blue) * replacement.blue) >> 16);
            hsv_to_rgb(&hsv, &destination->colors[i]);
            destination->colors[i].flags = flags;
        }
    }
}

void set_shading_tint(int16 entry, int16 kind, int16 amount, const rgb_color *color)
{
    if (entry < 0 || entry >= 5)
        return;
    // A null colour is stored as all zeroes. The new tint reaches only sets of five built from now
    // on.
    shading_tints[entry] = {kind, amount, color ? *color : rgb_color{}};
}

int16 add_collection_color_table(int16 collection, int16 dark_amount, const rgb_color *dark_color, int32 pivot,
                                 int16 bright_amount, const rgb_color *bright_color)
{
    if (!runtime_of(collection) || !shapes_globals || table_array_full(collection))
        return NONE;
    // A local copy: the format may be changed below for this one set, while the shared sizes that
    // other sets are indexed by remain as they are.
    shading_parameters p = shapes_globals->shading;
    const screen_format_answer screen = current_screen_format();
    // True when the shading depth does not fit the screen's pixel format; the set is then laid out
    // for the screen instead.
    if (screen.pixel_format == _pixel_format_8888 ? p.depth != 32 : p.depth != 16) {
        if (screen.pixel_format == _pixel_format_8888)
            set_shading_sizes(&p, 32, _pixel_format_8888);
        else
            set_shading_sizes(&p, 16, _pixel_format_565);
    }
    void *table = allocate_table_set(collection, p.full_set_size);
    if (!table)
        return NONE;
    // Recorded with the size actually allocated, which may differ from the shared full_set_size.
    // The bounds checks at lookup depend on this number.
    const int16 set = add_table_set(collection, table, p.full_set_size);
    hooks.build_lit_shading_table(p.depth, p.pixel_format, p.shade_count, get_collection_color_table(collection),
                                     table, dark_amount, dark_color, pivot, bright_amount, bright_color);
    return set;
}

// Builds a set and returns its number, or NONE. Recoloured sets are appended on each call, so a
// caller should keep the number and not ask again for the same colours; the array is finite and
// sets are freed only with the collection.
int16 build_collection_shading_tables(int16 collection, const rgb_color *replacements, int16 kind, int16 tint_amount,
                                      const rgb_color *tint_color, int32 size)
{
    collection_definition *definition = get_collection_definition(collection);
    if (!definition || !shapes_globals)
        return NONE;
    // Without replacements the set built first is shared: once any set exists, the answer is set 0
    // whatever kind was asked for.
    if (!replacements && definition->shading_table_count > 0)
        return 0;
    if (table_array_full(collection))
        return NONE;
    const shading_parameters &p = shapes_globals->shading;
    // At 16 bits a lit set takes 32768 bytes and a set of five 2560. For any other kind the
    // caller's size applies, negatives counting as zero, and the block is only cleared and never
    // filled here.
    const uint32 bytes = kind == _shading_lit_set       ? p.full_set_size
                         : kind == _shading_set_of_five ? p.set_of_five_size
                                                        : uint32(max_of<int32>(size, 0));
    void *table = allocate_table_set(collection, bytes);
    if (!table)
        return NONE;
    color_table colors;
    table_colors(collection, replacements, &colors);
    const int16 set = add_table_set(collection, table, bytes);
    if (kind == _shading_lit_set) {
        map_lighting lighting{};
        hooks.current_map_lighting(&lighting);
        hooks.build_lit_shading_table(p.depth, p.pixel_format, p.shade_count, &colors, table,
                                         lighting.dark_amount, &lighting.dark_color, lighting.pivot,
                                         lighting.bright_amount, &lighting.bright_color);
    } else if (kind == _shading_set_of_five) {
        // Each of the five is a single-shade table with its own tint, with the caller's tint
        // passed alongside. At 16 bits table 3 begins at byte 1536.
        for (int16 k = 0; k < 5; ++k) {
            const shading_tint &tint = shading_tints[k];
            hooks.build_shading_table(p.depth, p.pixel_format, 1, &colors,
                                         static_cast<uint8 *>(table) + k * p.table_size, tint.kind, tint.amount,
                                         &tint.color, tint_amount, tint_color);
        }
    }
    return set;
}

int16 build_collection_shading_tables_for_colors(int16 collection, const rgb_color *defaults,
                                                 const rgb_color *primary, const rgb_color *secondary, int16 kind,
                                                 bool use_reference_tint)
{
    int32 range_count;
    if (!runtime_of(collection))
        return NONE;
    const color_range *ranges = color_ranges_of(collection, &range_count);
    rgb_color replacements[maximum_replacement_colors] = {};
    // One replacement per range, primary colour before secondary before the default. A missing or
    // disabled colour falls through to the next choice. defaults must be non-null with an entry
    // for every range used.
    for (int32 r = 0; r < min_of(range_count, maximum_replacement_colors); ++r) {
        if ((ranges[r].range_flags & _range_primary_color) && primary && !(primary->flags & _replacement_disabled))
            replacements[r] = *primary;
        else if ((ranges[r].range_flags & _range_secondary_color) && secondary &&
                 !(secondary->flags & _replacement_disabled))
            replacements[r] = *secondary;
        else
            replacements[r] = defaults[r];
    }
    const int16 amount = use_reference_tint ? get_collection_reference_tint_amount() : int16(0);
    const rgb_color *tint = use_reference_tint ? get_collection_reference_tint_color() : nullptr;
    // The replacement array is non-null, so this path builds a new set each time and does not take
    // the shortcut to set 0.
    return build_collection_shading_tables(collection, replacements, kind, amount, tint, 0);
}

namespace {

// The runtime of a collection whose table set exists; set 0 is built at its first use.
const collection_runtime *runtime_with_table_set(int16 collection, int16 table_set)
{
    collection_definition *definition = get_collection_definition(collection);
    if (!definition || !shapes_globals)
        return nullptr;
    // Only set 0 can appear by itself; higher numbers must come from an earlier build. Since this
    // build may fail, the count is tested again below.
    if (definition->shading_table_count == 0 && table_set == 0)
        build_collection_shading_tables(collection, nullptr, _shading_set_of_five, 0, nullptr, 0);
    if (table_set < 0 || table_set >= definition->shading_table_count)
        return nullptr;
    return &runtimes[collection];
}

} // namespace

const void *get_collection_shading_table(int16 collection, int16 table_set, int16 shade)
{
    const collection_runtime *runtime = runtime_with_table_set(collection, table_set);
    if (!runtime)
        return nullptr;
    // NONE asks for the start of the whole set, for callers that index the shades themselves.
    if (shade == NONE)
        return runtime->shading_tables[table_set];
    // The end of the requested table is held against the set's real size. In a 16-bit set of five,
    // shade 4 ends at 2560 and is allowed, while shade 5 would end at 3072 and gives null.
    const uint32 offset = uint32(max_of<int32>(shade, 0)) * shapes_globals->shading.table_size;
    if (shade < 0 || offset + shapes_globals->shading.table_size > runtime->shading_set_sizes[table_set])
        return nullptr;
    return static_cast<const uint8 *>(runtime->shading_tables[table_set]) + offset;
}

const void *get_collection_brightest_shading_table(int16 collection, int16 table_set)
{
    const collection_runtime *runtime = runtime_with_table_set(collection, table_set);
    if (!runtime)
        return nullptr;
    // The last table of the set as it was built: on a set of five that is its
    // fifth table, never memory past the set.
    const uint32 table_size = shapes_globals->shading.table_size;
    const uint32 set_size = runtime->shading_set_sizes[table_set];
    if (set_size < table_size)
        return nullptr;
    // For a 16-bit lit set this is 32768 - 512 = 32256, shade 63; for a set of five it is 2560 -
    // 512 = 2048. The size test above keeps the subtraction from wrapping.
    const uint32 last = min_of(shapes_globals->shading.full_set_size, set_size) - table_size;
    return static_cast<const uint8 *>(runtime->shading_tables[table_set]) + last;
}

int16 get_collection_shading_table_count(int16 collection)
{
    const collection_definition *definition = get_collection_definition(collection);
    return definition ? int16(definition->shading_table_count) : int16(0);
}

bool fill_interface_shading_table(int16 collection, const rgb_color *replacements, bool screen_format, void *table)
{
    if (!runtime_of(collection) || !shapes_globals)
        return false;
    // The caller's block must hold interface_shading_table_size bytes, all of which are cleared
    // whatever the depth.
    std::memset(table, 0, interface_shading_table_size);
    int16 depth = shapes_globals->shading.depth, format = shapes_globals->shading.pixel_format;
    // Asks for the format of the present screen in place of the shared shading format; if the
    // screen reports neither 16 nor 32 bits, the shared one is kept.
    if (screen_format) {
        const screen_format_answer screen = current_screen_format();
        if (screen.depth == 16 || screen.depth == 32) {
            depth = screen.depth;
            format = screen.pixel_format;
        }
    }
    color_table colors;
    table_colors(collection, replacements, &colors);
    hooks.build_shading_table(depth, format, 1, &colors, table, 0, 0, nullptr, 0, nullptr);
    return true;
}

// The block belongs to the caller, who returns it through dispose_interface_shading_table. It is
// not counted among the collection's sets and outlives an unload.
void *build_interface_shading_table(int16 collection, const rgb_color *replacements, bool screen_format)
{
    if (!runtime_of(collection))
        return nullptr;
    void *table = allocate_memory(interface_shading_table_size);
    if (table && !fill_interface_shading_table(collection, replacements, screen_format, table)) {
        free_memory(table);
        table = nullptr;
    }
    return table;
}

void dispose_interface_shading_table(void *table)
{
    free_memory(table);
}

// ---- Bitmap and submesh caches, bitmap preload data.
//
// Streaming (the bitmap cache over memory sub-pool 0, the submesh cache and its swap
// file over sub-pool 1) is chosen by the memory pool, which never puts those
// sub-pools in use: collections are always held whole, the caches are none, and
// nothing is logged.

block_cache *get_bitmap_cache()
{
    return nullptr;
}

slot_cache *get_submesh_cache()
{
    return nullptr;
}

bitmap_data *load_collection_bitmap(int16 collection, int16 bitmap_index, bool, bool *purged)
{
    // Bitmaps stay in memory with their collection, so nothing has been dropped behind the
    // caller's back.
    if (purged)
        *purged = false;
    return get_collection_bitmap(collection, bitmap_index);
}

uint8 *load_submesh_texture(int16 collection, int16 bitmap_index, bool)
{
    bitmap_data *bitmap = get_collection_bitmap(collection, bitmap_index);
    return bitmap ? bitmap->base : nullptr;
}

void preload_submesh_textures_near_camera() {}

int32 get_bitmap_load_log_count()
{
    return bitmap_load_count;
}

// Sorts the log in place, packs it into a list and stores that list in the map's existing preload
// tag. The header is read, amended and written back, so its other fields survive.
void save_bitmap_preload_data(tag map_tag, tag preload_subgroup_tag)
{
    const char *map_name = tag_to_string(map_tag);
    heap_sort(bitmap_load_log, bitmap_load_count, int32(sizeof(bitmap_load_entry)), compare_bitmap_loads);
    // Eight bytes per entry: the collection tag in four, the bitmap index in two, and two left
    // zero. Three entries make 24 bytes.
    const int32 list_size = bitmap_load_count * 8;
    // At least one byte is requested, so a null answer means a lack of memory and not an empty
    // log.
    uint8 *list = static_cast<uint8 *>(allocate_memory(uint32(max_of(list_size, 1))));
    if (!list) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate #%d bytes for preloading data to save", list_size);
        return;
    }
    std::memset(list, 0, size_t(max_of(list_size, 1)));
    for (int32 i = 0; i < bitmap_load_count; ++i) {
        write_big_endian<uint32>(list + 8 * i, bitmap_load_log[i].collection_tag);
        write_big_endian<uint16>(list + 8 * i + 4, uint16(bitmap_load_log[i].bitmap_index));
    }
    uint32 identifier = find_tag(preload_group_tag, preload_subgroup_tag);
    uint8 header[32];
    if (identifier == uint32(NONE)) {
        // No preload list for the map: nothing is written.
    } else if (!tag_file_read(identifier, 0, sizeof header, header)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read header for preload data for map %s",
                     map_name);
    } else {
        // The list goes where the words at bytes 4 and 8 of the header add up to; its count,
        // position and length are then written at bytes 16, 20 and 24, big-endian like the rest.
        const uint32 list_offset = read_big_endian<uint32>(header + 4) + read_big_endian<uint32>(header + 8);
        write_big_endian<uint32>(header + 16, uint32(bitmap_load_count));
        write_big_endian<uint32>(header + 20, list_offset);
        write_big_endian<uint32>(header + 24, uint32(list_size));
        // The list is written only if the header was, and an empty list stops after the header.
        if (!tag_file_write(&identifier, 0, sizeof header, header))
            report_error(error_file_write, source_file, __LINE__, "couldn't write preload definition for map %s",
                         map_name);
        else if (list_size > 0 && !tag_file_write(&identifier, int32(list_offset), list_size, list))
            report_error(error_file_write, source_file, __LINE__, "couldn't write bitmap preload data for map %s",
                         map_name);
    }
    free_memory(list);
}

bool write_collection_bitmap_data(int16 collection, int16 bitmap_index, const void *buffer)
{
    const collection_definition *definition = get_collection_definition(collection);
    const bitmap_entry *entry = section_record<bitmap_entry>(collection, _section_bitmaps, bitmap_index);
    if (!definition || !entry || !buffer)
        return false;
    // Writes straight into the tag file, at the data block's place in the tag plus the bitmap's
    // place in the block. The buffer must hold entry->size bytes already in stored form; nothing
    // is converted, and the loaded copy does not change.
    uint32 identifier = find_tag(collection_group_tag, collection_definitions.subgroup_tags[collection]);
    return identifier != uint32(NONE) &&
           tag_file_write(&identifier, int32(int64(definition->data_offset) + entry->offset), int32(entry->size), buffer);
}

void dump_shapes_memory(const char *map_name)
{
    // Appended to in the per-user folder, never through a link planted at its name.
    const int descriptor = open("shapes memory dump", O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // With O_NOFOLLOW, open fails with ELOOP when the name itself is a symbolic link; that case is
    // reported, other failures end the dump quietly.
    if (descriptor < 0 && errno == ELOOP)
        report_link_refused("dump_shapes_memory", "shapes memory dump");
    FILE *file = descriptor >= 0 ? fdopen(descriptor, "a") : nullptr;
    if (!file) {
        // fdopen does not close the descriptor when it fails, so it is closed here. On success the
        // stream owns it and fclose releases both.
        if (descriptor >= 0)
            close(descriptor);
        return;
    }
    std::fprintf(file, "%s\n\n", map_name ? map_name : "");
    long total_tables = 0, total_size = 0;
    // Goes over every slot and skips those without loaded data. Each line gives name, number of
    // table sets and data size, with the totals at the end.
    for (int16 c = 0; c < maximum_collections; ++c) {
        const collection_definition *definition = get_collection_definition(c);
        if (!definition)
            continue;
        std::fprintf(file, "%50s %2ld %8ld\n", get_collection_name(c), long(definition->shading_table_count),
                     long(definition->data_size));
        total_tables += definition->shading_table_count;
        total_size += definition->data_size;
    }
    std::fprintf(file, "%50s %2d %8ld\n\n", "", int(total_tables), total_size);
    std::fclose(file);
}

} // namespace vask
