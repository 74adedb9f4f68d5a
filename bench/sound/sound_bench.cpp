// Mixing and decoding costs. One second of output is 22050 stereo frames mixed in
// 512-frame buffers from 8 voices (4 mono, 4 stereo); the baselines copy the same
// output and the same decoded samples with memcpy. The mixing figure is also given
// as a share of one core (its time for a second of sound over a second).
#include "bench_ratios.h"
#include "sample_data/encoders/sound.h"
#include "sound/mixer.h"
#include "sound/sound_definitions.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace vask;

// Two pairs of benchmarks share one synthetic tone: mixing against copying output, and ADPCM
// decoding against copying samples. Samples and packets are built once and kept in static vectors,
// while each benchmark owns its output buffer. After the runs, main reads the collected times to
// print the ratios and the two absolute figures.
constexpr int frames_per_second = 22050;
constexpr int buffer_bytes = 512 * 4;

std::vector<int16> tone(int count)
{
    // The two sines reach at most 12000 + 3000 = 15000 together, which stays inside the int16
    // range.
    std::vector<int16> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[size_t(i)] = int16(12000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.91));
    return s;
}

const std::vector<int16> &voice_samples()
{
    // A stereo voice reads 44100 samples for its second; the 1024 more are one further buffer of
    // stereo frames.
    static const std::vector<int16> samples = tone(2 * frames_per_second + 1024);
    return samples;
}

void mix_one_second(benchmark::State &state)
{
    // Without a device the mixer runs only when the loop below calls it. The output is closed
    // again after the last iteration.
    open_sound_output_without_device();
    std::vector<uint8> buffer(buffer_bytes);
    const std::vector<int16> &samples = voice_samples();
    for (auto _ : state) {
        // Voices are started anew in each iteration, since each is given just one second of
        // samples.
        for (int16 v = 0; v < number_of_voices; ++v) {
            const voice_levels levels = {200, 180, int16(120 + v)};
            set_voice_levels(v, &levels);
            // Voices 0 to 3 are mono and the rest stereo. The length counts samples of both
            // channels, so stereo needs twice as many for the same second.
            const bool stereo = v >= 4;
            start_voice(v, samples.data(), uint32(stereo ? 2 * frames_per_second : frames_per_second), stereo);
        }
        // A second is 88200 bytes and a buffer 2048, so the loop runs 44 times and the last buffer
        // goes a little past the second.
        for (int done = 0; done < frames_per_second * 4; done += buffer_bytes) {
            std::memset(buffer.data(), 0, buffer.size());
            mix_sound_voices(nullptr, buffer.data(), buffer_bytes);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    close_sound_output();
}

void memcpy_one_second_of_output(benchmark::State &state)
{
    std::vector<uint8> buffer(buffer_bytes);
    const uint8 *source = reinterpret_cast<const uint8 *>(voice_samples().data());
    for (auto _ : state) {
        for (int done = 0; done < frames_per_second * 4; done += buffer_bytes) {
            std::memset(buffer.data(), 0, buffer.size());
            // The offset wraps at 44100 bytes, so even the furthest copy ends at 46147, well
            // inside the 90248 bytes of the tone.
            std::memcpy(buffer.data(), source + done % (frames_per_second * 2), buffer_bytes);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
}

const std::vector<uint8> &packets()
{
    // 192000 mono samples make 3000 packets of 64 samples, the counts the decoder is given below.
    static const std::vector<uint8> p = sample_data::encode_adpcm(tone(64 * 3000), 1);
    return p;
}

void decode_adpcm(benchmark::State &state)
{
    std::vector<int16> out(64 * 3000);
    for (auto _ : state) {
        decode_adpcm_packets(packets().data(), 3000, false, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 3000);
}

void memcpy_decoded_samples(benchmark::State &state)
{
    const std::vector<int16> source = tone(64 * 3000);
    std::vector<int16> out(source.size());
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 3000);
}

BENCHMARK(mix_one_second)->Unit(benchmark::kMicrosecond);
BENCHMARK(memcpy_one_second_of_output)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode_adpcm)->Unit(benchmark::kMicrosecond);
BENCHMARK(memcpy_decoded_samples)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios (time of the first over the baseline):\n");
    reporter.print_ratio("mix_one_second", "memcpy_one_second_of_output");
    reporter.print_ratio("decode_adpcm", "memcpy_decoded_samples");
    // A benchmark left out by a command-line filter has no entry, and its figure is then not
    // printed.
    const auto mix = reporter.nanoseconds.find("mix_one_second");
    // A time of 2000000 ns for the second of sound prints as 0.2 %.
    if (mix != reporter.nanoseconds.end())
        std::printf("mixing 8 voices for one second: %.3f %% of one core\n", mix->second / 1e9 * 100);
    // Samples per nanosecond times 1000 are millions a second: 192000 samples in 960000 ns give
    // 200.
    const auto decode = reporter.nanoseconds.find("decode_adpcm");
    if (decode != reporter.nanoseconds.end())
        std::printf("decoding: %.1f million samples a second\n", 64 * 3000 / decode->second * 1e3);
    benchmark::Shutdown();
    return 0;
}
