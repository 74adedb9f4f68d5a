// The IMA ADPCM decoder on hand-made packets (silence, clamps, the step index's
// bound, stereo interleave) and on the builder's encoder (what a tone comes back as).
#include "sound_fixture.h"

using namespace sound_test;

namespace {

// An ADPCM packet here is 34 bytes: a two-byte big-endian preamble, then 32 code bytes holding 64
// four-bit codes. The preamble overwrites the first two filled bytes, so the codes start at p[2].
std::vector<uint8> packet(uint16 preamble, uint8 code_byte)
{
    std::vector<uint8> p(34, code_byte);
    write_big_endian<uint16>(p.data(), preamble);
    return p;
}

// Signal power over error power, in decibels. The loop runs over the reference, so decoded must be
// at least as long. The 1e-9 floor keeps an exact match from dividing by zero.
double snr_db(const std::vector<int16> &reference, const std::vector<int16> &decoded)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        const double e = double(reference[i]) - decoded[i];
        noise += e * e;
    }
    return 10 * std::log10(signal / (noise > 0 ? noise : 1e-9));
}

} // namespace

TEST(Adpcm, ZeroPacketDecodesToSilence)
{
    const std::vector<uint8> p = packet(0x0000, 0x00);
    int16 out[64];
    // The buffer starts as 123, so a sample the decoder failed to write would show up as a
    // mismatch.
    std::fill(std::begin(out), std::end(out), int16(123));
    decode_adpcm_packets(p.data(), 1, false, out);
    for (int16 s : out)
        EXPECT_EQ(s, 0);
}

TEST(Adpcm, PredictorClampsAtBothEnds)
{
    // Predictor 0x7F80 with the largest positive codes runs into 32767 and stays;
    // 0x8000 with the largest negative codes into -32768.
    int16 out[64];
    // The low seven bits of the preamble are the step index and the rest is the predictor. 0x7F80
    // is 32640, only 127 below the limit, and at index 88 a code of 7 adds far more than that, so
    // even out[0] is clamped.
    std::vector<uint8> up = packet(0x7F80 | 88, 0x77);
    decode_adpcm_packets(up.data(), 1, false, out);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 32767) << i;
    std::vector<uint8> down = packet(0x8000 | 88, 0xFF);
    decode_adpcm_packets(down.data(), 1, false, out);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], -32768) << i;
}

TEST(Adpcm, StepIndexIsHeldAt88)
{
    // A preamble step index of 127 decodes as 88 (step 32767): code 4 adds
    // 32767 + 4095 from predictor -32768.
    int16 out[64];
    std::vector<uint8> p = packet(0x8000 | 127, 0x00);
    // The low nibble is decoded first, so the 4 lands in out[0]. It adds the step plus an eighth
    // of it: 32767 + 4095 - 32768 = 4094.
    p[2] = 0x04;
    decode_adpcm_packets(p.data(), 1, false, out);
    EXPECT_EQ(out[0], -32768 + 32767 + 4095);
    std::vector<uint8> q = packet(0x8000 | 88, 0x00);
    q[2] = 0x04;
    int16 same[64];
    decode_adpcm_packets(q.data(), 1, false, same);
    // Comparing all 64 samples also covers how the index moves after the first code, not just the
    // starting step.
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(same)));
}

TEST(Adpcm, StereoPairsInterleaveLeftThenRight)
{
    std::vector<uint8> packets = packet(0x1000, 0x00);
    const std::vector<uint8> right = packet(0xF000, 0x00);
    // The left packet comes first and the right one follows whole. The count passed to the decoder
    // is 2 because it counts packets, not pairs.
    packets.insert(packets.end(), right.begin(), right.end());
    int16 out[128];
    decode_adpcm_packets(packets.data(), 2, true, out);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(out[2 * i], 0x1000) << i;
        EXPECT_EQ(out[2 * i + 1], int16(0xF000)) << i;
    }
}

TEST(Adpcm, EncodedTonesComeBackClose)
{
    struct tone_case {
        double frequency;
        int channels;
    };
    for (const tone_case &c : {tone_case{440, 1}, tone_case{1200, 1}, tone_case{220, 2}}) {
        // The length is a whole number of packets for each channel: 40 packets of 64 samples. The
        // stereo case has 5120 samples, so 80 packets or 2720 bytes.
        const std::vector<int16> pcm = tone(c.frequency, 12000, 64 * 40 * c.channels);
        const std::vector<uint8> packets = encode_adpcm(pcm, c.channels);
        ASSERT_EQ(packets.size(), size_t(40 * c.channels * 34));
        std::vector<int16> decoded(pcm.size());
        decode_adpcm_packets(packets.data(), int32(packets.size() / 34), c.channels == 2, decoded.data());
        EXPECT_GE(snr_db(pcm, decoded), 25.0) << c.frequency << " Hz, " << c.channels << " channels";
    }
}

TEST_F(SoundTest, BlockSizeHoldsHeadersAndSamples)
{
    built_sound b = simple_sound(2, 640);
    b.permutations[1].channels = 2;
    b.permutations[1].samples = tone(300, 5000, 2 * 128);
    add_sound("blok", b);
    new_map();
    const int16 sound = load_sound("blok");
    ASSERT_NE(sound, NONE);
    const sound_definition *d = get_sound_definition(sound);
    // 10 mono packets and 2 stereo pairs: 64 + 14 x 128 bytes.
    EXPECT_EQ(sound_sample_block_size(d), 64 + 14 * 128);
    ASSERT_TRUE(load_sound_for_playing(sound));
    // Once loaded, these counts are in samples over both channels: 10 x 64 = 640 for the mono
    // permutation and 4 x 64 = 256 for the stereo one.
    EXPECT_EQ(get_sound_permutation(sound, 0)->packet_count, 640u);
    EXPECT_EQ(get_sound_permutation(sound, 1)->packet_count, 256u);
    EXPECT_EQ(get_permutation_samples(sound, 1) - get_permutation_samples(sound, 0), 640);
}
