// The sample data's prologue film, "cutscenes/prologue.mpg": six seconds at 320 x 240
// and 25 frames a second of a dusk sky over dark hills, clouds drifting and a title
// rising in, with a swelling drone and a bell as its sound track. The frames and
// the sound are made here; ffmpeg, which serves this builder alone, encodes them as
// MPEG-1 video and layer II audio in an MPEG program stream (the mux rate set, or
// the film player shows no picture). Without ffmpeg the film is left out, and the
// main menu offers no Intro row.
#include "sample_data/content/text.h"
#include "sample_data/content/writers.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sample_data {

namespace {

constexpr int film_width = 320, film_height = 240, film_rate = 25, film_seconds = 6;
constexpr int audio_rate = 22050;
constexpr double pi = 3.14159265358979323846;

double smooth(double x) { return x <= 0 ? 0 : x >= 1 ? 1 : x * x * (3 - 2 * x); }

double hill_height(double x, double t)
{
    return 150 + 18 * std::sin(x * 0.021 + 0.4) + 10 * std::sin(x * 0.057 + 1.3) + 5 * std::sin(x * 0.13 + t * 0.1);
}

// One frame, rgb24, row by row.
void draw_frame(int n, const text_mask &title, std::vector<uint8_t> &rgb)
{
    const double t = double(n) / film_rate;
    const double light = smooth(t / 1.2) * (1 - smooth((t - 5.2) / 0.8));
    const double rise = smooth((t - 1.5) / 2.0);
    for (int y = 0; y < film_height; ++y) {
        for (int x = 0; x < film_width; ++x) {
            const double v = double(y) / film_height;
            // The sky: deep violet above, embers at the horizon.
            double r = 40 + 200 * v * v, g = 20 + 90 * v * v * v, b = 90 - 40 * v;
            // The sun low on the horizon.
            const double dx = x - 220, dy = y - 150 + 10 * rise;
            const double sun = std::exp(-(dx * dx + dy * dy) / 900.0);
            r += 120 * sun;
            g += 90 * sun;
            b += 30 * sun;
            // Clouds drifting left: soft bands.
            const double cloud = std::fmax(0, std::sin(x * 0.03 + t * 0.6 + std::sin(y * 0.11) * 2) *
                                                  std::sin(y * 0.09 + 0.5)) *
                                 (y < 110 ? 1 : 0);
            r = r * (1 - 0.35 * cloud) + 210 * 0.35 * cloud;
            g = g * (1 - 0.35 * cloud) + 120 * 0.35 * cloud;
            b = b * (1 - 0.35 * cloud) + 140 * 0.35 * cloud;
            // Two ranges of hills, the nearer darker.
            if (y > hill_height(x + t * 8, t)) {
                r = 45, g = 30, b = 45;
            }
            if (y > hill_height(x * 1.7 + 300 + t * 20, t) + 45) {
                r = 18, g = 12, b = 20;
            }
            // The title, in gold.
            const int tx = x - (film_width - title.width) / 2;
            const int ty = y - int(70 + 40 * (1 - rise));
            const double ink = title.at(tx, ty) / 255.0 * rise;
            r = r * (1 - ink) + 250 * ink;
            g = g * (1 - ink) + 205 * ink;
            b = b * (1 - ink) + 90 * ink;
            uint8_t *p = &rgb[size_t((y * film_width + x) * 3)];
            p[0] = uint8_t(std::fmin(255, r * light));
            p[1] = uint8_t(std::fmin(255, g * light));
            p[2] = uint8_t(std::fmin(255, b * light));
        }
    }
}

// The sound track: a low drone in fifths that swells, and a bell as the title rises.
std::vector<int16_t> sound_track()
{
    const int count = audio_rate * film_seconds;
    std::vector<int16_t> s(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / audio_rate;
        const double swell = smooth(t / 2.0) * (1 - smooth((t - 5.0) / 1.0));
        double v = 0;
        for (double f : {55.0, 82.5, 110.0, 165.0})
            v += std::sin(2 * pi * f * t + std::sin(2 * pi * 0.3 * t)) / (f / 55.0);
        v *= 0.25 * swell;
        const double bell_t = t - 1.8;
        if (bell_t >= 0)
            v += 0.35 * (std::sin(2 * pi * 440 * bell_t) + 0.5 * std::sin(2 * pi * 1108 * bell_t)) * std::exp(-bell_t * 1.5);
        const int16_t sample = int16_t(std::lround(std::fmax(-1, std::fmin(1, v)) * 20000));
        s[size_t(i) * 2] = sample;
        s[size_t(i) * 2 + 1] = sample;
    }
    return s;
}

void put_le(std::vector<uint8_t> &out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> wav_of(const std::vector<int16_t> &samples)
{
    std::vector<uint8_t> out;
    const uint32_t data_bytes = uint32_t(samples.size() * 2);
    for (char c : std::string("RIFF"))
        out.push_back(uint8_t(c));
    put_le(out, 36 + data_bytes, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(uint8_t(c));
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, 2, 2);
    put_le(out, audio_rate, 4);
    put_le(out, audio_rate * 4, 4);
    put_le(out, 4, 2);
    put_le(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(uint8_t(c));
    put_le(out, data_bytes, 4);
    for (int16_t s : samples)
        put_le(out, uint16_t(s), 2);
    return out;
}

} // namespace

bool write_cutscenes(context &context)
{
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "build_sample_data: ffmpeg is missing; the prologue film is left out\n");
        return true;
    }
    text_mask title;
    if (!rasterise_text("DejaVuSerif-Bold.ttf", 34, "VASK II", &title))
        return false;
    const std::filesystem::path scratch = std::filesystem::path(context.sets_folder) / "prologue-scratch";
    std::error_code error;
    std::filesystem::create_directories(scratch, error);
    const std::string audio = (scratch / "sound.wav").string(), film = (scratch / "prologue.mpg").string();
    const std::vector<uint8_t> wav = wav_of(sound_track());
    std::ofstream(audio, std::ios::binary).write(reinterpret_cast<const char *>(wav.data()), std::streamsize(wav.size()));
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x240 -r 25 -i - -i '" + audio +
        "' -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -c:v mpeg1video -q:v 3 -c:a mp2 -b:a 128k "
        "-f mpeg -muxrate 10080000 '" + film + "'";
    FILE *pipe = popen(command.c_str(), "w");
    if (!pipe) {
        std::fprintf(stderr, "build_sample_data: couldn't start ffmpeg for the prologue\n");
        return false;
    }
    std::vector<uint8_t> rgb(size_t(film_width * film_height * 3));
    bool written = true;
    for (int n = 0; n < film_rate * film_seconds && written; ++n) {
        draw_frame(n, title, rgb);
        written = std::fwrite(rgb.data(), 1, rgb.size(), pipe) == rgb.size();
    }
    if (pclose(pipe) != 0 || !written) {
        std::fprintf(stderr, "build_sample_data: ffmpeg couldn't encode the prologue\n");
        return false;
    }
    std::ifstream in(film, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(scratch, error);
    if (bytes.empty()) {
        std::fprintf(stderr, "build_sample_data: ffmpeg wrote no prologue\n");
        return false;
    }
    std::filesystem::create_directories(std::filesystem::path(context.data_folder) / "cutscenes", error);
    return write_file_if_changed(context.data_folder + "/cutscenes/prologue.mpg", bytes);
}

} // namespace sample_data
