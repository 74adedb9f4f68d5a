// How the sound subsystem's stored bytes are made: IMA ADPCM packets from 16-bit
// samples, 'soun' tags (definition, permutation list, headers and packets), sound
// lists ('soli') and ambient sounds ('amso').
#pragma once

#include "sound/sound_definitions.h"

#include <cstdint>
#include <vector>

namespace sample_data {

struct built_permutation {
    std::vector<vask::int16> samples;   // interleaved left, right for stereo
    vask::int16 channels = 1;
    vask::uint16 chance = 0;            // 0: always taken
    bool playable = true;
};

struct built_sound {
    vask::uint32 flags = 0;
    vask::int16 loudness = 1;
    vask::uint16 chance = 65535;
    vask::int16 pitch_base = 256, pitch_spread = 0;
    vask::int16 volume_base = 256, volume_spread = 0;
    vask::int16 first_caption = 0;
    vask::tag caption_list = vask::tag(vask::NONE);
    std::vector<built_permutation> permutations;
};

struct built_ambient_sound {
    vask::uint32 flags = 0;
    vask::int16 full_volume_distance = 6144;
    vask::int16 silent_distance = 10240;
    vask::int16 interval_base = 150, interval_spread = 150;
    vask::tag looping_sound = vask::tag(vask::NONE);
    vask::tag random_sound = vask::tag(vask::NONE);
    vask::int16 random_offset_distance = 3072;
};

// Packets of 64 samples per channel (the last padded with silence); stereo samples
// give packets in pairs, left then right.
std::vector<uint8_t> encode_adpcm(const std::vector<vask::int16> &samples, int channels);

std::vector<uint8_t> sound_tag_bytes(const built_sound &sound);
std::vector<uint8_t> sound_list_tag_bytes(const std::vector<vask::tag> &sounds);
std::vector<uint8_t> ambient_sound_tag_bytes(const built_ambient_sound &ambient);

} // namespace sample_data
