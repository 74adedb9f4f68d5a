// Sound definitions: the 'soun', 'soli' and 'amso' groups with their byte-swap
// definitions and postprocesses, the checks of a 'soun' tag's offsets, sizes and
// counts, and the IMA ADPCM decoder. Called by the sound manager (start-up, new map,
// first play of a sound) and by the ambient code; main thread only.
#include "sound/sound_definitions.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Turns stored sound tags into playable samples. Loading a definition checks its layout and
// headers, reads the permutation list and resolves the tags it names to indexes; the packets wait
// until load_sound_samples decodes them into a block that the caller supplies. Lists and blocks
// live in tables by sound index beside the records, and free_sound_runtime empties both slots when
// a record is reloaded or disposed of. initialize_sound_definitions has to run before samples can
// load, since decoding goes through the one buffer it allocates.
const byte_swap_code sound_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte,
    4,
    _bs_4byte, _bs_4byte, _bs_4byte,
    16,
    _bs_end_group};

const byte_swap_code sound_permutation_entry_byte_swap[] = {_bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_end_group};

// Plain numbers in these tables are bytes passed over unswapped: here 2 for unused10 and 4 for
// sample_start, which is computed at load. Fields and skips must add up to the record size, 32
// bytes for this one.
const byte_swap_code sound_permutation_header_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, 2,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    4,
    _bs_end_group};

// The inner group repeats for the 30 entries: 2 + 14 bytes, then 30 times 8, make the 256 of the
// record. sound_index is skipped because postprocess_sound_list fills it in.
const byte_swap_code sound_list_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, 14,
    _bs_begin_group, maximum_sound_list_entries, _bs_4byte, 2, 2, _bs_end_group,
    _bs_end_group};

// The last 16 bytes are the runtime fields from looping_sound_index on, whose stored contents do
// not matter.
const byte_swap_code ambient_sound_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, 10,
    16,
    _bs_end_group};

namespace {

constexpr const char *source_file = "sound/sound_definitions";

// Tags and indexes use NONE for "no reference", so a zeroed record alone would not do: index 0 is
// a valid index.
const sound_definition default_sound = [] {
    sound_definition d{};
    d.loudness = 1;
    d.chance = 65535;
    d.unused8 = 256;
    d.pitch_base = 256;
    d.volume_base = 256;
    d.caption_list_tag = tag(NONE);
    d.caption_list_index = NONE;
    return d;
}();

const ambient_sound_definition default_ambient = [] {
    ambient_sound_definition d{};
    d.full_volume_distance = 6144;
    d.silent_distance = 10240;
    d.interval_base = 150;
    d.interval_spread = 150;
    d.looping_sound_tag = tag(NONE);
    d.random_sound_tag = tag(NONE);
    for (tag &t : d.unused_tags)
        t = tag(NONE);
    d.random_offset_distance = 3072;
    d.looping_sound_index = NONE;
    d.random_sound_index = NONE;
    return d;
}();

const sound_list_definition default_sound_list = [] {
    sound_list_definition d{};
    for (sound_list_entry &e : d.entries) {
        e.sound_tag = tag(NONE);
        e.sound_index = NONE;
    }
    return d;
}();

// Beside the definitions, by sound index: what the stored pointer slots cannot hold.
sound_permutation_entry *permutation_lists[maximum_sound_definitions];
// Each block holds all permutation headers of the sound, then the decoded samples of all its
// permutations in the same order.
void *sample_blocks[maximum_sound_definitions];
// Decides who owns the blocks in sample_blocks: while true, free_sound_runtime only forgets the
// pointers and leaves the memory to the cache.
bool samples_cached = false;
// One scratch buffer for the packets of whichever sound is loading, so two loads cannot be
// interleaved.
uint8 *decompression_buffer = nullptr;

// Declared ahead because the group tables below hold the addresses of these functions.
bool postprocess_sound(definition_group *, int16 index, uint32 tag_identifier, void *record);
bool postprocess_sound_list(definition_group *, int16 index, uint32 tag_identifier, void *record);
bool postprocess_ambient_sound(definition_group *, int16 index, uint32 tag_identifier, void *record);
void report_sound_list_references(definition_group *, int16, void *record, definition_reference_report report);

definition_group sound_definitions = {
    "sound", sound_group_tag, 1, maximum_sound_definitions, int16(sizeof(sound_definition)), nullptr,
    postprocess_sound, nullptr, &default_sound, sound_definition_byte_swap, definition_group_marker,
    nullptr, nullptr, nullptr, -1, 0, nullptr};

definition_group sound_list_definitions = {
    "sound list", sound_list_group_tag, 1, maximum_sound_list_definitions, int16(sizeof(sound_list_definition)),
    report_sound_list_references, postprocess_sound_list, nullptr, &default_sound_list,
    sound_list_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, -1, 0, nullptr};

definition_group ambient_sound_definitions = {
    "ambient sound", ambient_sound_group_tag, 1, maximum_ambient_sound_definitions,
    int16(sizeof(ambient_sound_definition)), nullptr, postprocess_ambient_sound, nullptr, &default_ambient,
    ambient_sound_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, -1, 0, nullptr};

// Step sizes for indexes 0 to 88. decode_packet clamps its index to this range before each lookup,
// as one entry further would read past the table.
const int16 adpcm_step_table[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Looked up by the whole 4-bit code. Bit 3 is only the sign, so the second half repeats the first:
// small differences (codes 0 to 3) lower the step index by one, large ones raise it by 2 to 8.
const int8 adpcm_index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One packet into 64 samples written step samples apart.
void decode_packet(const uint8 *packet, int16 *out, int32 step_between)
{
    // The first two bytes carry the starting state: the upper 9 bits are the predictor, the lower
    // 7 the step index. 0x1234 gives predictor 0x1200 = 4608 and index 0x34 = 52.
    const uint16 preamble = read_big_endian<uint16>(packet);
    int32 predictor = int16(preamble & 0xFF80);
    int32 index = preamble & 0x7F;
    // Seven bits can hold up to 127, but the step table ends at 88.
    if (index > 88)
        index = 88;
    for (int32 i = 0; i < adpcm_packet_samples; ++i) {
        const uint8 byte = packet[2 + i / 2];
        // Two samples to a byte, low half first: byte 2 of the packet gives samples 0 and 1, so 32
        // bytes after the preamble make 64 samples.
        const int32 code = (i & 1) ? byte >> 4 : byte & 15;
        const int32 step = adpcm_step_table[index];
        // The difference is an eighth of the step plus the full, half and quarter step for code
        // bits 2, 1 and 0. With step 16, code 5 gives 2 + 16 + 4 = 22 and code 13 gives -22. Each
        // shift rounds down by itself, so adding first and dividing later would give other
        // samples.
        int32 difference = step >> 3;
        if (code & 4)
            difference += step;
        if (code & 2)
            difference += step >> 1;
        if (code & 1)
            difference += step >> 2;
        predictor += (code & 8) ? -difference : difference;
        // The clamped value is carried into the next sample, so the limit is part of the decoding
        // and not just of the output.
        if (predictor > 32767)
            predictor = 32767;
        else if (predictor < -32768)
            predictor = -32768;
        // Moved only after this sample has used the old step; code 5, for example, raises the
        // index by 4 for the next one.
        index += adpcm_index_table[code];
        if (index < 0)
            index = 0;
        else if (index > 88)
            index = 88;
        *out = int16(predictor);
        out += step_between;
    }
}

// Passes the index straight to the group; get_sound_definition turns NONE into null before calling
// it.
sound_definition *sound_at(int16 index)
{
    return static_cast<sound_definition *>(get_definition_data(&sound_definitions, index));
}

// Guards the side tables, which are plain arrays of 270 slots.
bool index_in_range(int16 sound) { return sound >= 0 && sound < maximum_sound_definitions; }

// The headers of a sound checked against its sample data: every packet count inside
// the data (in 64-bit arithmetic) and stereo permutations in pairs.
bool check_permutation_headers(const sound_permutation_header *headers, int32 count, int32 sample_size)
{
    int64 packets_bytes = 0;
    for (int32 i = 0; i < count; ++i) {
        const sound_permutation_header &h = headers[i];
        // Stereo packets are decoded in left and right pairs, so an odd one would have no partner.
        if (h.channels > 1 && (h.packet_count & 1))
            return false;
        packets_bytes += int64(h.packet_count) * adpcm_packet_size;
        // The total so far is compared with what remains after the headers. One header and a
        // sample size of 372 leave 340 bytes: 10 packets fit, 11 need 374 and are refused. This
        // bound also keeps the decoded samples inside a block of sound_sample_block_size bytes.
        if (packets_bytes > int64(sample_size) - int64(count) * int64(sizeof(sound_permutation_header)))
            return false;
    }
    return true;
}

// Reads a sound's permutation headers, converted, into headers; false when unreadable.
bool read_permutation_headers(uint32 tag_identifier, const sound_definition *definition,
                              sound_permutation_header *headers)
{
    // Callers run sound_layout_is_sound first. It ensures that sample_size, a 32-bit value, is at
    // least 32 bytes per permutation, so this product cannot overflow.
    const int32 bytes = definition->permutation_count * int32(sizeof(sound_permutation_header));
    if (bytes == 0)
        return true;
    if (!tag_file_read(tag_identifier, definition->sample_offset, bytes, headers))
        return false;
    byte_swap_records("sound permutation header", headers, int32(sizeof(sound_permutation_header)),
                      definition->permutation_count, sound_permutation_header_byte_swap);
    return true;
}

// Every offset, size and count of a 'soun' tag, before anything of it is read.
bool sound_layout_is_sound(uint32 tag_identifier, const sound_definition *d)
{
    // Everything is widened to 64 bits so that an offset plus a size cannot wrap and slip under
    // the tag size.
    const int64 tag_size = get_tag_size(tag_identifier);
    const int64 count = d->permutation_count;
    if (count < 0 || tag_size < 0)
        return false;
    const int64 list_offset = d->permutation_list_offset, list_size = d->permutation_list_size;
    // The list must be exactly 4 bytes per permutation, so 3 permutations need 12. With no
    // permutations the size must be 0 and the offset is ignored.
    if (list_size != count * 4 || (count > 0 && (list_offset < 0 || list_offset + list_size > tag_size)))
        return false;
    const int64 sample_offset = d->sample_offset, sample_size = d->sample_size;
    // The sample data starts with the headers, so it must hold at least 32 bytes per permutation.
    // Whether the packets fit is left to check_permutation_headers, which needs the headers
    // themselves.
    if (count > 0 && (sample_offset < 0 || sample_size < count * 32 || sample_offset + sample_size > tag_size))
        return false;
    return true;
}

void free_sound_runtime(int16 index)
{
    if (!index_in_range(index))
        return;
    free_memory_and_clear(&permutation_lists[index]);
    // A cached block belongs to the sample cache, so only the pointer to it is dropped below.
    if (!samples_cached)
        free_memory_and_clear(&sample_blocks[index]);
    sample_blocks[index] = nullptr;
}

bool postprocess_sound(definition_group *, int16 index, uint32 tag_identifier, void *record)
{
    sound_definition *definition = static_cast<sound_definition *>(record);
    // The slots may still hold the list and block of an earlier load at this index; they go first,
    // so that a refused tag leaves nothing stale behind.
    free_sound_runtime(index);
    // The runtime fields come from the tag with whatever was stored there, so they are reset
    // before anything uses them.
    definition->caption_list_index = NONE;
    definition->channel_count = 0;
    definition->played = 0;
    definition->last_picked = 0;
    definition->unused_runtime48 = 0;
    definition->unused_runtime60 = 0;
    const char *name = get_tag_name(tag_identifier);

    // A damaged tag is refused whole: the group then keeps the default record, which
    // has no permutations and never plays.
    if (!sound_layout_is_sound(tag_identifier, definition)) {
        report_error(error_data_corrupted, source_file, __LINE__, "sound '%s' has a damaged layout.", name);
        return false;
    }
    if (definition->permutation_count > 0) {
        const int32 bytes = definition->permutation_count * int32(sizeof(sound_permutation_header));
        // The headers are read here only to be checked; load_sound_samples reads them again into
        // the sample block.
        sound_permutation_header *headers = static_cast<sound_permutation_header *>(allocate_memory(uint32(bytes)));
        if (!headers) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for headers", bytes);
            return false;
        }
        const bool read = read_permutation_headers(tag_identifier, definition, headers);
        const bool sound = read && check_permutation_headers(headers, definition->permutation_count,
                                                             definition->sample_size);
        // Freed before either result is looked at, so that both error returns below leave nothing
        // allocated.
        free_memory(headers);
        if (!read) {
            report_error(error_file_read, source_file, __LINE__, "couldn't read headers for sound.");
            return false;
        }
        if (!sound) {
            report_error(error_data_corrupted, source_file, __LINE__, "sound '%s' has damaged permutations.", name);
            return false;
        }
        if (!read_sound_permutations(tag_identifier, definition, index, true))
            return false;
    }
    if (definition->caption_list_tag != tag(NONE)) {
        definition->caption_list_index = load_string_list(definition->caption_list_tag);
        if (definition->caption_list_index == NONE) {
            // The permutation list is already in its slot by now and must not outlive the refused
            // record.
            free_sound_runtime(index);
            return false;
        }
    }
    return true;
}

bool postprocess_sound_list(definition_group *, int16, uint32, void *record)
{
    sound_list_definition *list = static_cast<sound_list_definition *>(record);
    // A stored count of 45 becomes 30 and -1 becomes 0, so later bounds checks can rely on it.
    if (list->count > maximum_sound_list_entries)
        list->count = maximum_sound_list_entries;
    if (list->count < 0)
        list->count = 0;
    // All 30 entries are resolved, also those past count. A sound that cannot be found does not
    // refuse the list, unlike in postprocess_ambient_sound.
    for (sound_list_entry &e : list->entries)
        e.sound_index = e.sound_tag == tag(NONE) ? int16(NONE) : get_definition(&sound_definitions, e.sound_tag);
    return true;
}

void report_sound_list_references(definition_group *, int16, void *record, definition_reference_report report)
{
    sound_list_definition *list = static_cast<sound_list_definition *>(record);
    // Passes the address of the index slot along with the tag. Entries past count and entries
    // without a sound are reported too.
    for (sound_list_entry &e : list->entries)
        report(sound_group_tag, e.sound_tag, &e.sound_index, 0);
}

bool postprocess_ambient_sound(definition_group *, int16, uint32, void *record)
{
    ambient_sound_definition *ambient = static_cast<ambient_sound_definition *>(record);
    ambient->looping_sound_index = NONE;
    ambient->random_sound_index = NONE;
    ambient->random_timer = 0;
    ambient->random_interval = 0;
    // No tag means no looping sound, which is fine; a tag that does not resolve refuses the whole
    // definition. The random sound follows the same rule.
    if (ambient->looping_sound_tag != tag(NONE)) {
        ambient->looping_sound_index = get_definition(&sound_definitions, ambient->looping_sound_tag);
        if (ambient->looping_sound_index == NONE)
            return false;
    }
    if (ambient->random_sound_tag != tag(NONE)) {
        ambient->random_sound_index = get_definition(&sound_definitions, ambient->random_sound_tag);
        if (ambient->random_sound_index == NONE)
            return false;
    }
    return true;
}

} // namespace

void decode_adpcm_packets(const uint8 *packets, int32 count, bool stereo, int16 *samples)
{
    if (stereo) {
        // One pair fills 128 values: the left packet goes to 0, 2, ... 126 and the right one to 1,
        // 3, ... 127. A last packet without a partner is left undecoded; check_permutation_headers
        // refuses sounds that have one.
        for (int32 p = 0; p + 1 < count; p += 2) {
            decode_packet(packets + p * adpcm_packet_size, samples, 2);
            decode_packet(packets + (p + 1) * adpcm_packet_size, samples + 1, 2);
            samples += 2 * adpcm_packet_samples;
        }
    } else {
        for (int32 p = 0; p < count; ++p) {
            decode_packet(packets + p * adpcm_packet_size, samples, 1);
            samples += adpcm_packet_samples;
        }
    }
}

void initialize_sound_definitions()
{
    static bool allocated = false;
    if (allocated)
        return;
    allocate_definitions(&sound_definitions);
    allocate_definitions(&ambient_sound_definitions);
    // Goes through the guarded function because the shell may have allocated the list group
    // already.
    allocate_sound_list_definitions();
    // Without this buffer load_sound_samples returns false for any sound.
    decompression_buffer = static_cast<uint8 *>(allocate_memory(uint32(decompression_buffer_size)));
    if (!decompression_buffer)
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate #%d bytes for decompression buffer", decompression_buffer_size);
    allocated = true;
}

void make_sound_definitions_valid()
{
    make_definitions_valid(&sound_definitions);
    make_definitions_valid(&ambient_sound_definitions);
    make_definitions_valid(&sound_list_definitions);
}

void dispose_sound_definitions()
{
    // Runs over all slots, loaded or not. samples_cached must still be as it was when the blocks
    // were loaded, or they would be released the wrong way.
    for (int16 i = 0; i < maximum_sound_definitions; ++i)
        free_sound_runtime(i);
    invalidate_definitions(&sound_definitions);
    invalidate_definitions(&ambient_sound_definitions);
    invalidate_definitions(&sound_list_definitions);
}

void allocate_sound_list_definitions()
{
    // The group is allocated once, whichever of its callers comes first.
    if (!sound_list_definitions.definitions)
        allocate_definitions(&sound_list_definitions);
}

void validate_sound_list_definitions() { make_definitions_valid(&sound_list_definitions); }
void invalidate_sound_list_definitions() { invalidate_definitions(&sound_list_definitions); }

definition_group *get_sound_definitions() { return &sound_definitions; }
definition_group *get_sound_list_definitions() { return &sound_list_definitions; }
definition_group *get_ambient_sound_definitions() { return &ambient_sound_definitions; }

// Only sets the flag and leaves loaded blocks alone, so it should change only while no slot holds
// a block.
void set_sound_samples_cached(bool cached) { samples_cached = cached; }

sound_definition *get_sound_definition(int16 sound) { return sound == NONE ? nullptr : sound_at(sound); }

ambient_sound_definition *get_ambient_sound_definition(int16 ambient)
{
    return ambient == NONE ? nullptr
                           : static_cast<ambient_sound_definition *>(
                                 get_definition_data(&ambient_sound_definitions, ambient));
}

const sound_permutation_entry *sound_permutation_list(int16 sound)
{
    // Null stands for an index out of range as well as for a sound without a loaded list.
    return index_in_range(sound) ? permutation_lists[sound] : nullptr;
}

int16 playable_permutation_count(int16 sound)
{
    const sound_definition *d = get_sound_definition(sound);
    if (!d || !sound_permutation_list(sound) || d->permutation_count <= 0)
        return 0;
    // 20 permutations give 16 and 3 give 3. The checks above return 0 for NONE, for a sound
    // without a loaded list and for an empty one.
    return int16(min_of<int32>(d->permutation_count, maximum_playable_permutations));
}

bool read_sound_permutations(uint32 tag_identifier, sound_definition *definition, int16 sound, bool read_ahead)
{
    // The list size and count are used below as they stand in the record, so the layout is checked
    // here whoever calls.
    if (!index_in_range(sound) || !sound_layout_is_sound(tag_identifier, definition))
        return false;
    // The old list goes before the new one is read, so after a failure the sound has no list
    // rather than an outdated one.
    free_memory_and_clear(&permutation_lists[sound]);
    const int32 bytes = definition->permutation_list_size;
    const char *name = get_tag_name(tag_identifier);
    // At least one entry is allocated, so a sound without permutations still gets a block and a
    // null result can only mean that memory ran out.
    sound_permutation_entry *list = static_cast<sound_permutation_entry *>(allocate_memory(uint32(max_of(bytes, 4))));
    if (!list) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate #%d bytes for permutation list of sound '%s'.", bytes, name);
        return false;
    }
    const bool read = bytes == 0 || (read_ahead ? tag_file_read_ahead(tag_identifier, definition->permutation_list_offset,
                                                                      bytes, list)
                                                : tag_file_read(tag_identifier, definition->permutation_list_offset,
                                                                bytes, list));
    if (!read) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read permutation list from sound '%s'.", name);
        free_memory(list);
        return false;
    }
    byte_swap_records("sound permutation", list, 4, definition->permutation_count, sound_permutation_entry_byte_swap);
    // Stored only once read and swapped, so sound_permutation_list does not hand out a half-built
    // list.
    permutation_lists[sound] = list;
    return true;
}

int32 sound_sample_block_size(const sound_definition *d)
{
    const int32 headers = d->permutation_count * int32(sizeof(sound_permutation_header));
    // Each 34-byte packet grows to 64 samples, or 128 bytes. Two permutations with a sample size
    // of 3464 have 64 bytes of headers and 3400 of packets: 64 + 100 * 128 = 12864. The division
    // comes first, so a partial packet at the end adds nothing.
    return headers + (d->sample_size - headers) / adpcm_packet_size * (adpcm_packet_samples * 2);
}

// The block must hold sound_sample_block_size bytes. It is not stored here: the caller puts it in
// the slot from sound_samples_slot, and the lookups below find nothing until then.
bool load_sound_samples(int16 sound, void *block)
{
    const sound_definition *d = get_sound_definition(sound);
    if (!d || !block || !decompression_buffer)
        return false;
    const uint32 tag_identifier = get_definition_tag(&sound_definitions, sound);
    // The headers are read straight into the front of the block and stay there as the runtime
    // headers.
    sound_permutation_header *headers = static_cast<sound_permutation_header *>(block);
    // The layout and headers were checked when the definition loaded; the tag is read
    // again here, so they are checked again rather than trusted.
    if (!sound_layout_is_sound(tag_identifier, d) || !read_permutation_headers(tag_identifier, d, headers)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read headers for sound.");
        return false;
    }
    if (!check_permutation_headers(headers, d->permutation_count, d->sample_size)) {
        // Zeroed headers have no playable flag and no packets, so nothing can be picked from the
        // refused block.
        std::memset(headers, 0, size_t(d->permutation_count) * sizeof(sound_permutation_header));
        report_error(error_data_corrupted, source_file, __LINE__, "sound '%s' has damaged permutations.",
                     get_tag_name(tag_identifier));
        return false;
    }
    int16 *samples = reinterpret_cast<int16 *>(headers + d->permutation_count);
    // The packets follow the headers in the tag, one permutation after another, so position simply
    // runs on through all of them.
    int32 position = d->sample_offset + d->permutation_count * int32(sizeof(sound_permutation_header));
    uint32 sample_start = 0;
    for (int32 p = 0; p < d->permutation_count; ++p) {
        sound_permutation_header &h = headers[p];
        // Counted in 16-bit values, not bytes. After a first permutation of 4 packets the second
        // starts at 256.
        h.sample_start = sample_start;
        const bool stereo = h.channels > 1;
        uint32 left = h.packet_count;
        int16 *out = samples + sample_start;
        while (left > 0) {
            // Long permutations are read in pieces: 40000 packets take one read of 30840 and one
            // of 9160. The piece size is even, so a stereo pair is not split between two reads.
            const int32 packets = int32(min_of<uint32>(left, uint32(decompression_buffer_packets)));
            if (!tag_file_read(tag_identifier, position, packets * adpcm_packet_size, decompression_buffer)) {
                report_error(error_file_read, source_file, __LINE__, "couldn't read samples from sound.");
                // The permutations not read are left without samples.
                for (int32 q = p; q < d->permutation_count; ++q) {
                    // Permutations before p are complete and stay playable; p is dropped even if
                    // some of its pieces were decoded.
                    headers[q].flags &= ~_permutation_playable;
                    headers[q].packet_count = 0;
                }
                return false;
            }
            decode_adpcm_packets(decompression_buffer, packets, stereo, out);
            // The same advance serves stereo, where two packets make 128 interleaved values.
            out += packets * adpcm_packet_samples;
            position += packets * adpcm_packet_size;
            left -= uint32(packets);
        }
        // From here on the field counts sample values: 10 packets become 640. The line below needs
        // the converted number to find where the next permutation starts.
        h.packet_count *= uint32(adpcm_packet_samples);
        sample_start += h.packet_count;
    }
    return true;
}

// Gives out the slot's address, not its contents, so that the caller can both set and clear it.
void **sound_samples_slot(int16 sound) { return index_in_range(sound) ? &sample_blocks[sound] : nullptr; }

const sound_permutation_header *get_sound_permutation(int16 sound, int16 permutation)
{
    const sound_definition *d = get_sound_definition(sound);
    // The block starts with one header per permutation, so only an index below the count points at
    // a header; beyond that it would point into the samples.
    if (!d || !index_in_range(sound) || !sample_blocks[sound] || permutation < 0 ||
        permutation >= d->permutation_count)
        return nullptr;
    return static_cast<const sound_permutation_header *>(sample_blocks[sound]) + permutation;
}

const int16 *get_permutation_samples(int16 sound, int16 permutation)
{
    const sound_permutation_header *h = get_sound_permutation(sound, permutation);
    if (!h)
        return nullptr;
    const sound_definition *d = get_sound_definition(sound);
    const sound_permutation_header *first = static_cast<const sound_permutation_header *>(sample_blocks[sound]);
    // Skips all headers of the sound, not only this one's: with 3 permutations the samples begin
    // 96 bytes into the block, and sample_start counts values from there.
    return reinterpret_cast<const int16 *>(first + d->permutation_count) + h->sample_start;
}

int16 get_sound_list_entry(int16 list, int16 entry)
{
    const sound_list_definition *d =
        list == NONE ? nullptr
                     : static_cast<const sound_list_definition *>(get_definition_data(&sound_list_definitions, list));
    // Entries past count were resolved too, but they are not part of the list. An entry inside it
    // can also yield NONE when it names no sound, so callers cannot tell the two apart.
    if (!d || entry < 0 || entry >= d->count || entry >= maximum_sound_list_entries)
        return NONE;
    return d->entries[entry].sound_index;
}

} // namespace vask
