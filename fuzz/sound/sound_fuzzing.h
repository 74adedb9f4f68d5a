// The sound readers' fuzz targets share this: a scratch tag database holding a few
// small sounds under the names the sample data's lists and ambients use, and one
// pass that stores the bytes as a local tag of a group, loads it through its
// definition group and decodes every permutation of every sound loaded.
#pragma once

#include "fuzz_support.h"
#include "sample_data/encoders/sound.h"
#include "sound/sound_definitions.h"
#include "tag_files/local_tags.h"

#include <cmath>
#include <vector>

namespace sound_fuzzing {

// An empty input, a failed write or a failed finish abandons the new tag, so no half-stored tag
// stays behind.
inline void add_local_tag(vask::tag group, const char *name, const std::vector<uint8_t> &bytes)
{
    vask::uint32 identifier = vask::new_local_tag(group, name, 1);
    if (identifier == vask::uint32(vask::NONE))
        return;
    if (bytes.empty() || !vask::tag_file_write(&identifier, 0, vask::int32(bytes.size()), bytes.data()) ||
        !vask::finish_local_tag(identifier))
        vask::abandon_local_tag(identifier);
}

// The database is open here only long enough to store the six sounds; each run opens it again for
// its own input.
inline void start()
{
    fuzz_support::start_tag_database();
    vask::create_tag_folders();
    vask::load_tag_files(nullptr, 0, 1);
    for (const char *name : {"wndl", "watl", "crkl", "chm0", "chm1", "chm2"}) {
        sample_data::built_sound sound;
        sample_data::built_permutation p;
        // A step of 0.2 radians gives about 31 samples a cycle, so 200 samples hold just over six,
        // and a peak of 8000 fits in 16 bits.
        for (int i = 0; i < 200; ++i)
            p.samples.push_back(vask::int16(8000 * std::sin(i * 0.2)));
        sound.permutations.push_back(p);
        add_local_tag(vask::sound_group_tag, name, sample_data::sound_tag_bytes(sound));
    }
    vask::dispose_tag_files();
    vask::initialize_sound_definitions();
}

// Decodes every loaded sound's permutations and reads every sample.
inline void decode_loaded_sounds()
{
    vask::definition_group *sounds = vask::get_sound_definitions();
    for (vask::int16 s = 0; s < sounds->count; ++s) {
        const vask::sound_definition *d = vask::get_sound_definition(s);
        if (!d)
            continue;
        const vask::int32 size = vask::sound_sample_block_size(d);
        // Sizes of zero or less are dropped before the cast to size_t, and those above 64 MiB are
        // skipped rather than allocated.
        if (size <= 0 || size > (64 << 20))
            continue;
        std::vector<uint8_t> block(static_cast<size_t>(size));
        if (!vask::load_sound_samples(s, block.data()))
            continue;
        // The block holds one header per permutation, then 16-bit samples; sample_start counts
        // samples from the end of the headers.
        const auto *headers = reinterpret_cast<const vask::sound_permutation_header *>(block.data());
        const vask::int16 *samples = reinterpret_cast<const vask::int16 *>(headers + d->permutation_count);
        vask::int64 total = 0;
        for (vask::int32 p = 0; p < d->permutation_count; ++p) {
            // The limit takes each header as 32 bytes: with 2 permutations and a 464-byte block,
            // (464 - 64) / 2 leaves 200 samples, so a start of 150 with 51 packets traps. The sum
            // is made in 64 bits so that a huge start cannot wrap past the check.
            if (vask::int64(headers[p].sample_start) + headers[p].packet_count >
                (size - vask::int64(d->permutation_count) * 32) / 2)
                __builtin_trap();
            for (vask::uint32 i = 0; i < headers[p].packet_count; ++i)
                total += samples[headers[p].sample_start + i];
        }
        // Testing the total gives the reads above a use, so the compiler cannot drop them.
        if (total == 1234567890123)
            __builtin_trap();
    }
}

// The input has to be stored before the definitions are made valid, and they are disposed of
// before its tag is deleted and the tag files closed. Deleting the tag and clearing the error keep
// one input from affecting the next.
inline void run(vask::tag group, const uint8_t *data, size_t size)
{
    vask::load_tag_files(nullptr, 0, 1);
    std::vector<uint8_t> bytes(data, data + size);
    add_local_tag(group, "fuzz", bytes);
    vask::make_sound_definitions_valid();
    vask::definition_group *definitions = group == vask::sound_group_tag        ? vask::get_sound_definitions()
                                          : group == vask::sound_list_group_tag ? vask::get_sound_list_definitions()
                                                                                : vask::get_ambient_sound_definitions();
    const vask::int16 index = vask::get_definition(definitions, vask::four_cc("fuzz"));
    if (group == vask::sound_list_group_tag && index != vask::NONE)
        for (vask::int16 entry = -1; entry < 32; ++entry)
            vask::get_sound_list_entry(index, entry);
    if (group == vask::sound_group_tag && index != vask::NONE)
        vask::playable_permutation_count(index);
    decode_loaded_sounds();
    vask::dispose_sound_definitions();
    // The tag is looked up by name because add_local_tag returns no identifier; NONE means there
    // is nothing to delete.
    const vask::uint32 identifier = vask::find_tag(group, vask::four_cc("fuzz"));
    if (identifier != vask::uint32(vask::NONE))
        vask::delete_local_tag(identifier);
    vask::dispose_tag_files();
    vask::clear_pending_error();
}

} // namespace sound_fuzzing
