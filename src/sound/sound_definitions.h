// Sound definitions: the "sound" ('soun'), "sound list" ('soli') and "ambient sound"
// ('amso') groups, the checks every 'soun' tag passes before anything of it is read,
// and the IMA ADPCM decoding of a sound's permutations into 16-bit samples. The sound
// manager registers the groups at start-up and loads samples when a sound first plays.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/definitions.h"

namespace vask {

constexpr tag sound_group_tag = four_cc("soun");
constexpr tag sound_list_group_tag = four_cc("soli");
constexpr tag ambient_sound_group_tag = four_cc("amso");

constexpr int16 maximum_sound_definitions = 270;
constexpr int16 maximum_sound_list_definitions = 16;
constexpr int16 maximum_ambient_sound_definitions = 32;

enum sound_definition_flags : uint32 {
    _sound_cannot_be_restarted = 1,
    _sound_can_be_stacked = 2,
    _sound_is_looping = 4,
    _sound_is_never_muffled = 8,
    _sound_caption_is_fixed = 64,
};

// A 'soun' record. The two runtime pointer slots (+48, +60) are 32 bits wide in the
// stored layout, so the permutation list and the decoded block live in tables beside
// the definitions (sound_permutation_list, sound_samples) and the slots stay zero.
struct sound_definition {
    uint32 flags;                  // 0
    int16 loudness;                // 4: row of the distance table, 0 or 1
    uint16 chance;                 // 6: plays when at least a fresh random number
    int16 unused8;                 // 8
    int16 pitch_base;              // 10
    int16 pitch_spread;            // 12
    int16 volume_base;             // 14
    int16 volume_spread;           // 16
    int16 first_caption;           // 18
    int32 sample_offset;           // 20: in the tag's data
    int32 sample_size;             // 24: permutation headers and packets
    tag caption_list_tag;          // 28
    int16 caption_list_index;      // 32: runtime
    int16 unused34;                // 34
    int32 permutation_count;       // 36
    int32 permutation_list_offset; // 40
    int32 permutation_list_size;   // 44
    uint32 unused_runtime48;       // 48: runtime slot, unused here
    int16 channel_count;           // 52: runtime, channels playing it
    uint16 played;                 // 54: runtime, permutations played this cycle
    uint32 last_picked;            // 56: runtime real-time counter
    uint32 unused_runtime60;       // 60: runtime slot, unused here
};
static_assert(sizeof(sound_definition) == 64);
extern const byte_swap_code sound_definition_byte_swap[];

struct sound_permutation_entry {
    int16 unused;
    uint16 chance;   // taken when at most a fresh random number (0 = always)
};
static_assert(sizeof(sound_permutation_entry) == 4);
extern const byte_swap_code sound_permutation_entry_byte_swap[];

enum : uint32 { _permutation_playable = 1 };

struct sound_permutation_header {
    uint32 flags;          // 0: bit 0 playable
    int16 unused4;
    int16 unused6;
    int16 channels;        // 8: 1 mono, 2 stereo
    int16 unused10;
    uint32 unused12;
    uint32 packet_count;   // 16: after decoding, the number of sample values
    uint32 unused20;
    uint32 unused24;
    uint32 sample_start;   // 28: runtime, the first sample value's index in the block's samples
};
static_assert(sizeof(sound_permutation_header) == 32);
extern const byte_swap_code sound_permutation_header_byte_swap[];

constexpr int32 adpcm_packet_size = 34;
constexpr int32 adpcm_packet_samples = 64;
constexpr int32 decompression_buffer_packets = 30840;
constexpr int32 decompression_buffer_size = decompression_buffer_packets * adpcm_packet_size;   // 1048560
// Only 16 permutations fit in the played set; the others are never picked.
constexpr int32 maximum_playable_permutations = 16;

constexpr int16 maximum_sound_list_entries = 30;
struct sound_list_entry {
    tag sound_tag;
    int16 unused;
    int16 sound_index;   // runtime, NONE for none
};
struct sound_list_definition {
    int16 count;
    int16 unused[7];
    sound_list_entry entries[maximum_sound_list_entries];
};
static_assert(sizeof(sound_list_definition) == 256);
extern const byte_swap_code sound_list_definition_byte_swap[];

struct ambient_sound_definition {
    uint32 flags;                 // 0
    int16 full_volume_distance;   // 4
    int16 silent_distance;        // 6
    int16 interval_base;          // 8: ticks between random sounds
    int16 interval_spread;        // 10
    tag looping_sound_tag;        // 12
    tag random_sound_tag;         // 16
    tag unused_tags[4];           // 20
    int16 random_offset_distance; // 36
    int16 unused38[5];            // 38
    int16 looping_sound_index;    // 48: runtime
    int16 random_sound_index;     // 50: runtime
    int16 unused_runtime52[4];    // 52
    int16 random_timer;           // 60: runtime, ticks since the last random sound
    int16 random_interval;        // 62: runtime, ticks until the next one
};
static_assert(sizeof(ambient_sound_definition) == 64);
extern const byte_swap_code ambient_sound_definition_byte_swap[];

// Start-up: the three groups and the decompression buffer (fatal without memory).
void initialize_sound_definitions();
void make_sound_definitions_valid();
// Frees every permutation list and every decoded block not kept in the sample cache,
// then invalidates the groups.
void dispose_sound_definitions();

// The sound list group alone, as the shell's start-up and map steps name it.
void allocate_sound_list_definitions();
void validate_sound_list_definitions();
void invalidate_sound_list_definitions();

definition_group *get_sound_definitions();
definition_group *get_sound_list_definitions();
definition_group *get_ambient_sound_definitions();

sound_definition *get_sound_definition(int16 sound);
ambient_sound_definition *get_ambient_sound_definition(int16 ambient);
// The permutation list of a loaded sound, none when it has none.
const sound_permutation_entry *sound_permutation_list(int16 sound);
// The permutations a sound can play: its count, at most 16.
int16 playable_permutation_count(int16 sound);

// Reads a sound's permutation list into a new block kept beside the definition.
bool read_sound_permutations(uint32 tag_identifier, sound_definition *definition, int16 sound, bool read_ahead);

// The bytes of the decoded block of a sound (headers then samples).
int32 sound_sample_block_size(const sound_definition *definition);
// Reads and decodes every permutation into block; false when a read failed (reported).
bool load_sound_samples(int16 sound, void *block);
// The decoded block of a sound, none until loaded; the sound manager owns the slots.
void **sound_samples_slot(int16 sound);
const sound_permutation_header *get_sound_permutation(int16 sound, int16 permutation);
const int16 *get_permutation_samples(int16 sound, int16 permutation);

int16 get_sound_list_entry(int16 list, int16 entry);

// Decodes packets (34 bytes each) into 64 samples each; stereo takes them in pairs,
// left then right, and interleaves. count is the number of packets.
void decode_adpcm_packets(const uint8 *packets, int32 count, bool stereo, int16 *samples);

// Whether the samples are kept in the sample cache (the sound manager sets it for a
// map whose memory pool holds one), so that dispose leaves them to it.
void set_sound_samples_cached(bool cached);

} // namespace vask
