// The decoder against another: each sample sound's packets, repacked as a WAV IMA
// ADPCM file, are decoded by sox. Per channel a WAV block is a 4-byte header (the
// preamble's predictor as a little-endian i16, the step index, 0) and the 32 code
// bytes, stereo blocks interleave 4-byte groups, and a block decodes to 65 samples:
// the header's predictor, then the 64 of the packet. Dropping each block's first
// sample, sox's samples equal the game's.
#include "sound_fixture.h"

#include "support/scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace sound_test;

namespace {

// Appends the low 16 bits, low byte first, as WAV fields are stored. The uint8 casts drop whatever
// lies higher, so put16(out, 0x11) adds the bytes 11 00 in hex.
void put16(std::vector<uint8> &out, uint32 v)
{
    out.push_back(uint8(v));
    out.push_back(uint8(v >> 8));
}
void put32(std::vector<uint8> &out, uint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put_code(std::vector<uint8> &out, const char *code)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8(code[i]));
}

// The packets of one permutation as a WAV file of IMA ADPCM blocks.
std::vector<uint8> wav_of_packets(const uint8 *packets, uint32 packet_count, int channels)
{
    // A stereo block takes one packet from each channel, so the packet count is halved there. The
    // division rounds down, and a packet without a partner would be left out.
    const uint32 blocks = packet_count / uint32(channels);
    // Per channel a block holds 4 header bytes and 32 code bytes: 36 for mono, 72 for stereo.
    const uint32 block_align = 36 * uint32(channels);
    std::vector<uint8> data;
    for (uint32 b = 0; b < blocks; ++b) {
        // A stored packet is 34 bytes, a 2-byte preamble and 32 bytes of codes. The packets of a
        // stereo pair lie side by side, so channel c of the block starts c * 34 bytes in.
        const uint8 *block = packets + size_t(b) * channels * 34;
        for (int c = 0; c < channels; ++c) {
            const uint16 preamble = read_big_endian<uint16>(block + c * 34);
            // The preamble packs the predictor in its upper 9 bits and the step index in its lower
            // 7. A preamble of 0x1234 gives the predictor 0x1200 and the step index 0x34, which is
            // 52.
            put16(data, preamble & 0xFF80);
            data.push_back(uint8(preamble & 0x7F));
            data.push_back(0);
        }
        // Eight groups of 4 bytes make up the 32 code bytes. With one channel this is a plain
        // copy. With two, the output alternates 4 bytes of the first channel and 4 of the second,
        // although each packet keeps its own codes together.
        for (int group = 0; group < 8; ++group)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 4; ++i)
                    data.push_back(block[c * 34 + 2 + group * 4 + i]);
    }
    std::vector<uint8> out;
    put_code(out, "RIFF");
    // The RIFF size counts everything after itself: the WAVE code, the fmt chunk (8 + 20), the
    // fact chunk (8 + 4), the data chunk's header and the data, so 52 bytes more than the data. A
    // chunk added below must be added to this sum too.
    put32(out, uint32(4 + 8 + 20 + 8 + 4 + 8 + data.size()));
    put_code(out, "WAVE");
    put_code(out, "fmt ");
    // The 20 bytes are the 16 common to WAV formats, a 2-byte size of the extension and the
    // extension itself, which is the 2-byte count of samples per block.
    put32(out, 20);
    put16(out, 0x11);
    put16(out, uint32(channels));
    put32(out, 22050);
    // Average bytes per second: a block covers 65 samples, so mono gives 22050 * 36 / 65 = 12212,
    // rounded down.
    put32(out, 22050 * block_align / 65);
    put16(out, block_align);
    put16(out, 4);
    put16(out, 2);
    put16(out, 65);
    put_code(out, "fact");
    put32(out, 4);
    // Samples per channel, the header samples included. The test expects the same 65 per block in
    // sox's output.
    put32(out, blocks * 65);
    put_code(out, "data");
    put32(out, uint32(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Puts the sample data in place of the scratch database: the base class starts the sound manager
// first, then the data root is moved and the tag files are loaded again from there. If the loading
// fails, the fatal failure keeps the test body from running.
class ReferenceCheck : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        set_file_data_root(VASK_TEST_DATA_DIR);
        dispose_tag_files();
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        new_map();
        clear_pending_error();
    }
};

} // namespace

TEST_F(ReferenceCheck, SoxDecodesTheSampleSoundsAsTheGameDoes)
{
    // The shell returns nonzero when it can't find sox. A missing tool fails the test instead of
    // skipping it, so the comparison can't go unrun unnoticed.
    if (std::system("sox --version >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "sox is missing (scripts/packages installs it)";
    scratch_folder scratch;
    for (const char *name : {"swrd", "arlw", "arim", "dthc", "step", "wndl", "watl", "crkl", "clik", "chm1"}) {
        const int16 sound = load_sound(name);
        ASSERT_TRUE(load_sound_for_playing(sound)) << name;
        const sound_definition *d = get_sound_definition(sound);
        const uint32 identifier = get_definition_tag(get_sound_definitions(), sound);
        // The 32-byte permutation headers come first at sample_offset and the packets follow. With
        // two permutations the first packet is 64 bytes in.
        int32 position = d->sample_offset + d->permutation_count * 32;
        for (int16 p = 0; p < d->permutation_count; ++p) {
            const sound_permutation_header *h = get_sound_permutation(sound, p);
            const int channels = h->channels > 1 ? 2 : 1;
            // In the loaded header packet_count is a count of decoded samples over both channels,
            // 64 to a packet. A value of 640 means 10 packets, or 340 stored bytes.
            const uint32 packets = h->packet_count / 64;
            std::vector<uint8> bytes(size_t(packets) * 34);
            ASSERT_TRUE(tag_file_read(identifier, position, int32(bytes.size()), bytes.data()));
            // The permutations' packets follow one another without gaps, so each read starts where
            // the one before ended.
            position += int32(bytes.size());
            const std::string wav = scratch / (std::string(name) + std::to_string(p) + ".wav");
            const std::string raw = wav + ".raw";
            const std::vector<uint8> file = wav_of_packets(bytes.data(), packets, channels);
            // The stream is a temporary that closes at the end of this statement, so the whole
            // file is written out before sox opens it.
            std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                                       std::streamsize(file.size()));
            const std::string command = "sox -q '" + wav + "' -t raw -e signed-integer -b 16 -L '" + raw + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            std::ifstream in(raw, std::ios::binary);
            // The extra parentheses round the first argument keep the line from being parsed as a
            // function declaration.
            const std::vector<char> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const uint32 frames = packets / uint32(channels) * 65;
            // This must hold before the loop below, which indexes the decoded bytes by frame and
            // channel without checking them again.
            ASSERT_EQ(decoded.size(), size_t(frames) * channels * 2) << name << p;
            const int16 *game = get_permutation_samples(sound, p);
            uint32 mismatches = 0;
            for (uint32 f = 0; f < frames; ++f) {
                if (f % 65 == 0)
                    continue;   // the block header's own sample
                // Turns a frame of sox's 65-sample blocks into one of the game's 64-sample
                // packets. Frame 1 becomes 0, 64 becomes 63, and 66, the second of the next block,
                // becomes 64.
                const uint32 game_frame = f / 65 * 64 + f % 65 - 1;
                for (int c = 0; c < channels; ++c) {
                    // The bytes are read as unsigned, since a negative char would spread its sign
                    // over the high byte when the two are joined.
                    const uint8 *le = reinterpret_cast<const uint8 *>(decoded.data()) + (size_t(f) * channels + c) * 2;
                    const int16 reference = int16(le[0] | (le[1] << 8));
                    if (reference != game[size_t(game_frame) * channels + c])
                        ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0u) << name << " permutation " << p;
        }
    }
}
