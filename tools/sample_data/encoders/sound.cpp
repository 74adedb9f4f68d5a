// The sound subsystem's stored bytes, for the sample data builder and the tests: an
// IMA ADPCM encoder that tracks the game's own decoder step by step, and the 'soun',
// 'soli' and 'amso' layouts.
#include "sample_data/encoders/sound.h"

#include "cseries/byte_swapping.h"
#include "sample_data/encoders/cseries.h"

#include <cstring>

namespace sample_data {

namespace {

using namespace vask;

// Packs 16-bit samples as IMA ADPCM and lays out sound, sound list and ambient sound tags.
// encode_adpcm pads the samples to whole packets, picks a starting step for each channel by trial,
// then runs encode_packet over the packets in order with one channel_state per channel.
// sound_tag_bytes encodes before it writes, because the definition at the front stores the
// packets' total size. The encoder and the trial decoding share the two tables here, which must
// equal those of the decoder that will play the data.
const int16 step_table[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// How far each 4-bit code moves the step index: codes 0 to 3 lower it by one, 4 to 7 raise it by 2
// to 8. The second half repeats the first because bit 3 is only the sign.
const int8 index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The predictor is the value a decoder would have reached, not the true sample. The index is a
// place in step_table and stays within 0 to 88.
struct channel_state {
    int32 predictor = 0;
    int32 index = 0;
};

// One packet of 64 samples taken step apart; the state carries across packets, its
// predictor rounded to the preamble's 9 bits at each packet's start.
void encode_packet(const int16 *samples, int32 step_between, channel_state &state, uint8 *packet)
{
    // The decoder gets only the upper 9 bits, so the encoder must drop the lower 7 too or the two
    // would drift apart. 1000 becomes 896, and -1 becomes -128.
    state.predictor = int16(uint16(state.predictor) & 0xFF80);
    // The index is at most 88 and fits into the 7 bits left free.
    write_big_endian<uint16>(packet, uint16((uint16(state.predictor) & 0xFF80) | uint16(state.index)));
    // The codes are ORed in below, so their bytes must start at zero.
    std::memset(packet + 2, 0, 32);
    for (int32 i = 0; i < 64; ++i) {
        const int32 sample = samples[i * step_between];
        const int32 step = step_table[state.index];
        int32 difference = sample - state.predictor;
        int32 code = 0;
        if (difference < 0) {
            code = 8;
            difference = -difference;
        }
        // Finds how many quarters of a step fit into the difference. With step 16 and difference
        // 30, 16 and 8 are taken, 6 is left and 4 fits into it, so the code is 7.
        int32 part = step;
        if (difference >= part) {
            code |= 4;
            difference -= part;
        }
        part >>= 1;
        if (difference >= part) {
            code |= 2;
            difference -= part;
        }
        part >>= 1;
        if (difference >= part)
            code |= 1;
        // What the decoder will do with that code.
        int32 change = step >> 3;
        // Step 16 with code 7 gives 2 + 16 + 8 + 4 = 30. Each part is rounded down by itself, so a
        // single multiplication would not do: step 7 with code 7 gives 0 + 7 + 3 + 1 = 11, not 13.
        if (code & 4)
            change += step;
        if (code & 2)
            change += step >> 1;
        if (code & 1)
            change += step >> 2;
        // Following the decoded value lets the next difference take in this sample's error, so
        // errors do not pile up.
        state.predictor += (code & 8) ? -change : change;
        state.predictor = state.predictor > 32767 ? 32767 : state.predictor < -32768 ? -32768 : state.predictor;
        // The new step counts from the next sample on, and the clamp keeps the table lookup in
        // range.
        state.index += index_table[code];
        state.index = state.index < 0 ? 0 : state.index > 88 ? 88 : state.index;
        // Even samples fill the low half of a byte and odd ones the high half: codes 3 and 9
        // become 0x93.
        packet[2 + i / 2] |= uint8((i & 1) ? code << 4 : code);
    }
}

} // namespace

// channels must be 1 or 2, as there are two states. Samples after the last whole frame are
// dropped, such as an odd one at the end of stereo data.
std::vector<uint8_t> encode_adpcm(const std::vector<int16> &samples, int channels)
{
    const size_t frames = samples.size() / size_t(channels);
    // Rounds up: 64 frames make one block, 65 make two, and none make none.
    const size_t blocks = (frames + 63) / 64;
    std::vector<int16> padded(blocks * 64 * size_t(channels), 0);
    std::copy(samples.begin(), samples.begin() + long(frames * size_t(channels)), padded.begin());
    std::vector<uint8_t> out(blocks * size_t(channels) * adpcm_packet_size);
    channel_state state[2];
    // The first packet of each channel starts at the step index that fits it best,
    // so that a loud sound does not begin with a ramp of quantisation noise.
    for (int c = 0; c < channels; ++c) {
        int64_t best_error = -1;
        int32 best_index = 0;
        // All 89 indexes are tried, on the first packet only. Without blocks there is nothing to
        // read, and index 0 stays.
        for (int32 index = 0; index <= 88 && blocks > 0; ++index) {
            channel_state trial;
            trial.index = index;
            uint8_t scratch[adpcm_packet_size];
            // encode_packet moves trial on, so the starting state is kept for the decoding below.
            channel_state before = trial;
            encode_packet(padded.data() + size_t(c), channels, trial, scratch);
            // Decode the trial to measure it.
            int32 predictor = int16(uint16(before.predictor) & 0xFF80), i_index = index;
            int64_t error = 0;
            for (int32 i = 0; i < 64; ++i) {
                const int32 code = (i & 1) ? scratch[2 + i / 2] >> 4 : scratch[2 + i / 2] & 15;
                const int32 step = step_table[i_index];
                // These steps mirror those in encode_packet and have to change together with them,
                // or the error measured is not the one heard.
                int32 change = step >> 3;
                if (code & 4)
                    change += step;
                if (code & 2)
                    change += step >> 1;
                if (code & 1)
                    change += step >> 2;
                predictor += (code & 8) ? -change : change;
                predictor = predictor > 32767 ? 32767 : predictor < -32768 ? -32768 : predictor;
                i_index += index_table[code];
                i_index = i_index < 0 ? 0 : i_index > 88 ? 88 : i_index;
                // Needs 64 bits, as the square of a difference near 65535 passes the 32-bit range.
                const int64_t e = int64_t(padded[size_t(i * channels + c)]) - predictor;
                error += e * e;
            }
            // -1 means nothing measured yet. A tie keeps the lower index, so a silent packet,
            // exact with the first step already, starts at index 0.
            if (best_error < 0 || error < best_error) {
                best_error = error;
                best_index = index;
            }
        }
        // Only the index is kept from the trials; the predictor starts at 0, and the first packet
        // is encoded again below.
        state[c].index = best_index;
    }
    uint8_t *packet = out.data();
    for (size_t b = 0; b < blocks; ++b) {
        for (int c = 0; c < channels; ++c) {
            // Within a block the channels take turns; each starts at its own offset c and takes
            // every channels-th sample.
            encode_packet(padded.data() + b * 64 * size_t(channels) + size_t(c), channels, state[c], packet);
            packet += adpcm_packet_size;
        }
    }
    return out;
}

// The tag holds the definition, one list entry per permutation, one header per permutation, then
// the packets, all in the order of the permutations. The offsets and sizes are worked out before
// anything is appended, so they must be kept in step with the order of appending.
std::vector<uint8_t> sound_tag_bytes(const built_sound &sound)
{
    const int32 count = int32(sound.permutations.size());
    std::vector<std::vector<uint8_t>> packets;
    for (const built_permutation &p : sound.permutations)
        packets.push_back(encode_adpcm(p.samples, p.channels));

    sound_definition d{};
    d.flags = sound.flags;
    d.loudness = sound.loudness;
    d.chance = sound.chance;
    d.unused8 = 256;
    d.pitch_base = sound.pitch_base;
    d.pitch_spread = sound.pitch_spread;
    d.volume_base = sound.volume_base;
    d.volume_spread = sound.volume_spread;
    d.first_caption = sound.first_caption;
    d.caption_list_tag = sound.caption_list;
    d.permutation_count = count;
    d.permutation_list_offset = int32(sizeof(sound_definition));
    // A list entry takes 4 bytes: with three permutations the sample part starts 12 bytes after
    // the definition.
    d.permutation_list_size = count * 4;
    d.sample_offset = d.permutation_list_offset + d.permutation_list_size;
    // The sample part begins with the permutation headers, so their bytes count here as well.
    int32 sample_size = count * int32(sizeof(sound_permutation_header));
    for (const std::vector<uint8_t> &p : packets)
        sample_size += int32(p.size());
    d.sample_size = sample_size;

    std::vector<uint8_t> out;
    append_record(out, d, sound_definition_byte_swap);
    for (const built_permutation &p : sound.permutations) {
        const sound_permutation_entry e = {0, p.chance};
        append_record(out, e, sound_permutation_entry_byte_swap);
    }
    for (int32 i = 0; i < count; ++i) {
        sound_permutation_header h{};
        h.flags = sound.permutations[size_t(i)].playable ? uint32(_permutation_playable) : uint32(0);
        h.channels = sound.permutations[size_t(i)].channels;
        // Counts the packets of all channels together: 64 stereo frames give 2.
        h.packet_count = uint32(packets[size_t(i)].size() / adpcm_packet_size);
        append_record(out, h, sound_permutation_header_byte_swap);
    }
    for (const std::vector<uint8_t> &p : packets)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Sounds beyond maximum_sound_list_entries are left out without a message. Entries that are not
// filled hold NONE, and the length is compared before it is narrowed to int16, so a long list
// cannot wrap.
std::vector<uint8_t> sound_list_tag_bytes(const std::vector<tag> &sounds)
{
    sound_list_definition d{};
    d.count = int16(sounds.size() < size_t(maximum_sound_list_entries) ? sounds.size() : maximum_sound_list_entries);
    for (sound_list_entry &e : d.entries)
        e.sound_tag = tag(NONE);
    for (int16 i = 0; i < d.count; ++i)
        d.entries[i].sound_tag = sounds[size_t(i)];
    std::vector<uint8_t> out;
    append_record(out, d, sound_list_definition_byte_swap);
    return out;
}

std::vector<uint8_t> ambient_sound_tag_bytes(const built_ambient_sound &a)
{
    ambient_sound_definition d{};
    d.flags = a.flags;
    d.full_volume_distance = a.full_volume_distance;
    d.silent_distance = a.silent_distance;
    d.interval_base = a.interval_base;
    d.interval_spread = a.interval_spread;
    d.looping_sound_tag = a.looping_sound;
    d.random_sound_tag = a.random_sound;
    // Zeroing would leave 0 in these tags, which is not the empty value.
    for (tag &t : d.unused_tags)
        t = tag(NONE);
    d.random_offset_distance = a.random_offset_distance;
    std::vector<uint8_t> out;
    append_record(out, d, ambient_sound_definition_byte_swap);
    return out;
}

} // namespace sample_data
