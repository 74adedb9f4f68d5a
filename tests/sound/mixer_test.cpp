// The mixer's callback on a buffer: balance, saturation, a silent voice holding its
// place, a voice ending inside a buffer; and the device itself through SDL's dummy
// and disk drivers.
#include "sound_fixture.h"

#include "shell/shell.h"
#include "support/saved_variable.h"
#include "support/scratch_folder.h"

#include <SDL/SDL.h>

#include <fstream>
#include <iterator>

using namespace sound_test;

namespace {

// With no device open, no audio thread calls the mixer. Each test calls mix_sound_voices itself on
// its own buffer, so it decides exactly how many samples are consumed.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(open_sound_output_without_device()); }
    void TearDown() override { close_sound_output(); }
    // Levels are in 256ths: 256 leaves a sample as it is and 64 gives a quarter of it.
    void levels(int16 voice, int16 volume, int16 left, int16 right)
    {
        const voice_levels l = {volume, left, right};
        set_voice_levels(voice, &l);
    }
};

} // namespace

TEST_F(Mixer, MonoVoiceTakesItsBalance)
{
    const std::vector<int16> samples(8, 1000);
    levels(0, 256, 256, 64);
    start_voice(0, samples.data(), uint32(samples.size()), false);
    std::vector<int16> out(16, 0);
    // The mixer takes its length in bytes, so 16 values are 32 bytes. Eight mono samples fill the
    // eight stereo frames exactly: the left stays at 1000 and the right becomes 1000 x 64 / 256 =
    // 250. The voice is used up by the same call, hence status 0 below.
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), int(out.size() * 2));
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(out[2 * i], 1000);
        EXPECT_EQ(out[2 * i + 1], 250);
    }
    EXPECT_EQ(voice_status(0), 0);
}

TEST_F(Mixer, VoicesSaturateInsteadOfWrapping)
{
    // Two voices sum to 60000 or -60000, both outside 16 bits. Wrapping would turn 60000 into
    // -5536, while saturation gives 32767.
    const std::vector<int16> loud(64, 30000), quiet(64, -30000);
    levels(0, 256, 256, 256);
    levels(1, 256, 256, 256);
    start_voice(0, loud.data(), 64, true);
    start_voice(1, loud.data(), 64, true);
    std::vector<int16> out(64, 0);
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), 128);
    for (int16 s : out)
        EXPECT_EQ(s, 32767);
    start_voice(0, quiet.data(), 64, true);
    start_voice(1, quiet.data(), 64, true);
    // The mixer adds to what the buffer already holds, so the first pass's 32767s must be cleared
    // or they would offset the negative sum. The levels set earlier still apply to the restarted
    // voices.
    std::fill(out.begin(), out.end(), int16(0));
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), 128);
    for (int16 s : out)
        EXPECT_EQ(s, -32768);
}

TEST_F(Mixer, VolumeOneHoldsItsPlace)
{
    std::vector<int16> samples(64);
    // A ramp makes the read position visible: each value tells which sample it came from.
    for (int i = 0; i < 64; ++i)
        samples[size_t(i)] = int16(i * 100);
    levels(0, 1, 1, 1);
    start_voice(0, samples.data(), 64, true);
    std::vector<int16> out(16, 0);
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), 32);
    // At volume 1 the voice writes nothing and does not advance, yet it still counts as playing
    // (status 2). Had it moved on silently, the second mix would begin at 1600 instead of 0.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 16);
    EXPECT_EQ(voice_status(0), 2);
    levels(0, 256, 256, 256);
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), 32);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[size_t(i)], i * 100) << "resumes from the first sample";
}

TEST_F(Mixer, VoiceEndingInsideABufferLeavesTheRest)
{
    const std::vector<int16> samples(5, 700);
    levels(0, 256, 256, 256);
    start_voice(0, samples.data(), 5, true);
    // The 3s show two things at once: the voice is added to the buffer (3 + 700 = 703), and the 27
    // values after its end are left alone. The length of 5 counts single values, not stereo
    // frames.
    std::vector<int16> out(32, 3);
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), 64);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[size_t(i)], 703);
    for (int i = 5; i < 32; ++i)
        EXPECT_EQ(out[size_t(i)], 3) << i;
    EXPECT_EQ(voice_status(0), 0);
}

TEST_F(Mixer, StoppedAndPausedVoicesAreSilent)
{
    const std::vector<int16> samples(64, 500);
    levels(2, 256, 256, 256);
    start_voice(2, samples.data(), 64, true);
    stop_voice(2);
    std::vector<int16> out(64, 0);
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), 128);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 64);
    // The voice is started again so that the pause has something to end; pausing the output leaves
    // it at status 0, just as stopping it would.
    start_voice(2, samples.data(), 64, true);
    pause_sound_output();
    EXPECT_EQ(voice_status(2), 0);
}

// The device: the dummy driver opens the game's format, and through the disk driver a
// tone comes out in this machine's byte order.
TEST(MixerDevice, DummyDriverOpensOwnProcess)
{
    saved_variable driver("SDL_AUDIODRIVER");
    // SDL picks its audio driver when the subsystem starts, so the variable has to be set before
    // SDL_InitSubSystem.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_TRUE(open_sound_output());
    EXPECT_TRUE(sound_output_open());
    SDL_AudioSpec wanted{};
    sound_output_format(&wanted);
    EXPECT_EQ(wanted.freq, 22050);
    EXPECT_EQ(wanted.format, AUDIO_S16SYS);
    EXPECT_EQ(wanted.channels, 2);
    // SDL counts this in frames, so one buffer lasts 512 / 22050 seconds, about 23 ms.
    EXPECT_EQ(wanted.samples, 512);
    EXPECT_TRUE(resume_sound_output_now());
    close_sound_output();
    close_sound_output();   // harmless twice
    EXPECT_FALSE(sound_output_open());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(MixerDevice, DiskDriverWritesNativeSamplesOwnProcess)
{
    scratch_folder scratch;
    saved_variable driver("SDL_AUDIODRIVER"), file("SDL_DISKAUDIOFILE"), delay("SDL_DISKAUDIODELAY");
    const std::string output = scratch / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    // The disk driver waits this many milliseconds between writes instead of keeping real time,
    // which keeps the test short.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_TRUE(open_sound_output());
    std::vector<int16> samples = tone(441, 10000, 4096);
    for (int16 &s : samples)
        s = int16(s + 1000);   // never 0, so the tone's start shows
    const voice_levels l = {256, 256, 256};
    ASSERT_TRUE(resume_sound_output_now());
    // The output is already running, so the levels go in before the voice starts. In the other
    // order the callback could mix the first samples at the wrong level.
    set_voice_levels(0, &l);
    start_voice(0, samples.data(), uint32(samples.size()), false);
    // The wait is bounded at 500 polls of 5 ms, about 2.5 seconds, so a voice that never ends
    // fails the check below instead of hanging the test.
    for (int i = 0; i < 500 && voice_status(0) != 0; ++i)
        SDL_Delay(5);
    EXPECT_EQ(voice_status(0), 0);
    // The device is closed before the file is read, so that everything written has reached it.
    close_sound_output();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    std::ifstream in(output, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each mono sample becomes one stereo frame of two 16-bit values, four bytes, so 4096 samples
    // need at least 16384 bytes.
    ASSERT_GE(bytes.size(), samples.size() * 4);
    // The first frames carry the tone's first samples in both channels, native order.
    const int16 *frames = reinterpret_cast<const int16 *>(bytes.data());
    size_t start = 0;
    // Buffers written before the voice started are silent, so the tone begins at the first frame
    // that is not zero in both channels.
    while (start < bytes.size() / 4 && frames[2 * start] == 0 && frames[2 * start + 1] == 0)
        ++start;
    // This guards the loop below, which reads 100 frames from start.
    ASSERT_LT(start + 100, bytes.size() / 4);
    for (size_t i = 0; i < 100; ++i) {
        // At full level the samples pass through unchanged, so an exact comparison works, and
        // swapped bytes would fail it.
        EXPECT_EQ(frames[2 * (start + i)], samples[i]) << i;
        EXPECT_EQ(frames[2 * (start + i) + 1], frames[2 * (start + i)]) << i;
    }
}
