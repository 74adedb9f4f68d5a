// The sample data's sounds, synthesised at 22050 Hz and stored as ADPCM 'soun' tags:
// sword hits, an arrow's whoosh and impact, a death cry, footsteps, wind and water
// loops, a fire's crackle, an interface click, announcement chimes, a music loop,
// the first level's narration voice, a rain loop, a war horn and thunder;
// the ambient sounds of wind, water, fire, music, rain and a storm's thunder; the announcement list with its
// texts; the texts of the volume keys' caption.
#include "sample_data/content/writers.h"
#include "sample_data/encoders/sound.h"

#include "cseries/string_utilities.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace sample_data {

namespace {

using vask::four_cc;
using vask::int16;
using vask::tag;

constexpr double rate = 22050;
constexpr double pi = 3.14159265358979323846;

// A fixed generator, so that every build makes the same bytes.
struct noise_source {
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return double(int32_t(state)) / 2147483648.0;
    }
};

std::vector<int16> to_samples(const std::vector<double> &signal, double peak)
{
    double largest = 1e-9;
    for (double v : signal)
        largest = std::fmax(largest, std::fabs(v));
    std::vector<int16> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        out[i] = int16(std::lround(signal[i] / largest * peak));
    return out;
}

// A one-pole low-pass of noise: the body of whooshes, steps, wind and water.
struct low_pass {
    double state = 0;
    double run(double input, double amount) { return state += amount * (input - state); }
};

// Struck metal: inharmonic partials that ring down at their own rates, over a click.
std::vector<int16> sword_hit(double fundamental, uint32_t seed)
{
    noise_source noise{seed};
    const double ratios[] = {1.0, 2.76, 5.40, 8.93, 13.34};
    const double decays[] = {4.0, 6.0, 9.0, 13.0, 18.0};
    const int count = int(rate * 0.9);
    std::vector<double> s(size_t(count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        double v = 0;
        for (int k = 0; k < 5; ++k)
            v += std::exp(-decays[k] * t) * std::sin(2 * pi * fundamental * ratios[k] * t) / (1 + k * 0.5);
        v += noise.next() * std::exp(-t * 120) * 0.8;
        s[size_t(i)] = v;
    }
    return to_samples(s, 26000);
}

std::vector<int16> whoosh(double seconds, uint32_t seed)
{
    noise_source noise{seed};
    low_pass filter;
    const int count = int(rate * seconds);
    std::vector<double> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double x = double(i) / count;
        const double envelope = std::sin(pi * x) * std::sin(pi * x);
        s[size_t(i)] = filter.run(noise.next(), 0.05 + 0.25 * x) * envelope;
    }
    return to_samples(s, 18000);
}

std::vector<int16> impact(uint32_t seed)
{
    noise_source noise{seed};
    low_pass filter;
    const int count = int(rate * 0.3);
    std::vector<double> s(static_cast<size_t>(count));
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        phase += 2 * pi * (140 - 200 * t) / rate;
        s[size_t(i)] = std::sin(phase) * std::exp(-t * 18) + filter.run(noise.next(), 0.3) * std::exp(-t * 60) * 2;
    }
    return to_samples(s, 24000);
}

// A cry that falls away: a buzzy voice with vibrato and a vowel-like brightness.
std::vector<int16> death_cry()
{
    const int count = int(rate * 1.1);
    std::vector<double> s(static_cast<size_t>(count));
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double pitch = 420 * std::pow(0.45, t / 1.1) * (1 + 0.04 * std::sin(2 * pi * 6 * t));
        phase += 2 * pi * pitch / rate;
        double v = 0;
        for (int k = 1; k <= 8; ++k) {
            const double f = pitch * k;
            const double formant = std::exp(-std::pow((f - 800) / 400, 2)) + 0.5 * std::exp(-std::pow((f - 1200) / 300, 2));
            v += std::sin(k * phase) * (0.3 / k + formant);
        }
        const double attack = std::fmin(1.0, t / 0.05), release = std::fmin(1.0, (1.1 - t) / 0.4);
        s[size_t(i)] = v * attack * release;
    }
    return to_samples(s, 22000);
}

// A narrator's phrase: a low voice speaking six syllables, each a vowel made of a
// glottal buzz shaped by two formants, with a soft consonant of noise before it and
// the pitch falling across the phrase as speech does.
std::vector<int16> narration_voice()
{
    struct syllable {
        double first_formant, second_formant, seconds;
    };
    const syllable syllables[] = {{700, 1100, 0.22}, {400, 2000, 0.18}, {550, 1700, 0.26},
                                  {300, 870, 0.2},   {650, 1000, 0.24}, {450, 1900, 0.34}};
    const double gap = 0.07;
    std::vector<double> s;
    noise_source noise{41};
    low_pass hiss;
    double phase = 0, elapsed = 0;
    const double phrase = 1.9;
    for (const syllable &v : syllables) {
        const int count = int(rate * (v.seconds + gap));
        for (int i = 0; i < count; ++i) {
            const double t = i / rate, at = elapsed + t;
            const double pitch = 150 * (1.1 - 0.25 * at / phrase) * (1 + 0.02 * std::sin(2 * pi * 5 * at));
            phase += 2 * pi * pitch / rate;
            double value = 0;
            if (t < gap) {
                // The consonant: a short breath of filtered noise.
                value = 0.35 * hiss.run(noise.next(), 0.5) * std::sin(pi * t / gap);
            } else {
                const double u = t - gap;
                for (int k = 1; k <= 24; ++k) {
                    const double f = pitch * k;
                    if (f > rate / 2)
                        break;
                    const double shape = std::exp(-std::pow((f - v.first_formant) / 120, 2)) +
                                         0.6 * std::exp(-std::pow((f - v.second_formant) / 180, 2)) + 0.08 / k;
                    value += std::sin(k * phase) * shape;
                }
                value *= std::fmin(1.0, u / 0.03) * std::fmin(1.0, (v.seconds - u) / 0.06);
            }
            s.push_back(value);
        }
        elapsed += v.seconds + gap;
    }
    return to_samples(s, 20000);
}

std::vector<int16> footstep(uint32_t seed, double weight)
{
    noise_source noise{seed};
    low_pass filter;
    const int count = int(rate * 0.16);
    std::vector<double> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double scuff = i < int(rate * 0.02) ? 1 : std::exp(-(t - 0.02) * 35);
        s[size_t(i)] = filter.run(noise.next(), 0.08 * weight) * scuff + std::sin(2 * pi * 70 * t) * std::exp(-t * 40) * 0.3;
    }
    return to_samples(s, 15000);
}

// A loop: its last quarter second is blended into its start, so that it wraps.
std::vector<double> wrap_loop(std::vector<double> s)
{
    const size_t blend = size_t(rate * 0.25);
    const size_t n = s.size() - blend;
    std::vector<double> out(s.begin(), s.begin() + long(n));
    for (size_t i = 0; i < blend; ++i) {
        const double x = double(i) / blend;
        out[i] = out[i] * x + s[n + i] * (1 - x);
    }
    return out;
}

std::vector<double> wind_channel(uint32_t seed, double seconds)
{
    noise_source noise{seed};
    low_pass filter, gust;
    const int count = int(rate * seconds);
    std::vector<double> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double strength = 0.55 + 0.3 * std::sin(2 * pi * t / seconds * 2) + 0.15 * std::sin(2 * pi * t / seconds * 5 + 1);
        s[size_t(i)] = filter.run(gust.run(noise.next(), 0.2), 0.02 + 0.03 * strength) * strength;
    }
    return wrap_loop(s);
}

std::vector<int16> stereo_wind()
{
    const std::vector<double> left = wind_channel(11, 3.5), right = wind_channel(23, 3.5);
    std::vector<double> s(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        s[2 * i] = left[i];
        s[2 * i + 1] = right[i];
    }
    return to_samples(s, 20000);
}

// Lapping water: a soft rush with bubbles that rise in pitch.
std::vector<int16> water_loop()
{
    noise_source noise{31};
    low_pass filter;
    const int count = int(rate * 3.0);
    std::vector<double> s(size_t(count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        s[size_t(i)] = filter.run(noise.next(), 0.04) * (0.6 + 0.4 * std::sin(2 * pi * t * 0.7));
    }
    noise_source place{47};
    for (int b = 0; b < 40; ++b) {
        const int start = int((place.next() * 0.5 + 0.5) * (count - rate * 0.1));
        const double f = 500 + 700 * (place.next() * 0.5 + 0.5);
        for (int i = 0; i < int(rate * 0.06); ++i) {
            const double t = i / rate;
            s[size_t(start + i)] += 0.25 * std::sin(2 * pi * f * t * (1 + 8 * t)) * std::exp(-t * 60);
        }
    }
    return to_samples(wrap_loop(s), 16000);
}

// A fire: the low roar of the flames, breathing slowly, under crackles that come
// in small bursts (a few snaps close together, then a pause), some sharp and faint,
// some deeper pops of burning wood with a short woody ring.
std::vector<int16> fire_crackle()
{
    noise_source noise{53};
    low_pass roar, hiss;
    const int count = int(rate * 3.0);
    std::vector<double> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double breath = 0.75 + 0.2 * std::sin(2 * pi * t * 0.9) + 0.1 * std::sin(2 * pi * t * 2.3 + 1.0);
        const double body = roar.run(noise.next(), 0.012) * 1.1;
        const double air = noise.next() - hiss.run(noise.next(), 0.5);   // a faint high hiss
        s[size_t(i)] = (body + air * 0.025) * breath;
    }
    noise_source place{59};
    double at = 0.02 * rate;
    while (at < count - 1200) {
        // A burst: two to six snaps 10 to 60 ms apart.
        const int snaps = 2 + int((place.next() * 0.5 + 0.5) * 5);
        for (int k = 0; k < snaps && at < count - 1200; ++k) {
            const double strength = 0.35 + 0.9 * std::pow(place.next() * 0.5 + 0.5, 2.0);
            const bool pop = place.next() > 0.55;
            const int start = int(at);
            low_pass snap;
            const double ring = 180 + 260 * (place.next() * 0.5 + 0.5);
            const double length = pop ? 110.0 : 38.0;
            for (int i = 0; i < 900; ++i) {
                const double decay = std::exp(-i / length);
                double v = snap.run(noise.next(), pop ? 0.22 : 0.45) * decay;
                if (pop)
                    v += 0.45 * std::sin(2 * pi * ring * i / rate) * std::exp(-i / 160.0);
                s[size_t(start + i)] += v * strength * 1.3;
            }
            at += rate * (0.01 + 0.05 * (place.next() * 0.5 + 0.5));
        }
        at += rate * (0.06 + 0.3 * (place.next() * 0.5 + 0.5));
    }
    return to_samples(wrap_loop(s), 17000);
}

// Steady rain: a broad hiss that swells and eases a little, with countless drops
// ticking on leaves and ground, and now and then a heavier drop.
std::vector<int16> rain_loop()
{
    noise_source noise{71};
    low_pass body, dull;
    const int count = int(rate * 3.0);
    std::vector<double> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double swell = 0.8 + 0.2 * std::sin(2 * pi * t / 3.0);
        const double n = noise.next();
        const double bright = n - dull.run(n, 0.08);   // the hiss, its low end taken out
        s[size_t(i)] = (body.run(bright, 0.55) * 0.6) * swell;
    }
    noise_source place{83};
    for (int d = 0; d < 900; ++d) {
        const int start = int((place.next() * 0.5 + 0.5) * (count - 300));
        const bool heavy = place.next() > 0.93;
        const double f = heavy ? 900 + 500 * (place.next() * 0.5 + 0.5) : 2500 + 3000 * (place.next() * 0.5 + 0.5);
        const double strength = (heavy ? 0.5 : 0.12) * (0.4 + 0.6 * (place.next() * 0.5 + 0.5));
        const double length = heavy ? 60.0 : 14.0;
        for (int i = 0; i < 250; ++i)
            s[size_t(start + i)] += strength * std::sin(2 * pi * f * i / rate) * std::exp(-i / length);
    }
    return to_samples(wrap_loop(s), 15000);
}

std::vector<int16> click()
{
    const int count = int(rate * 0.03);
    std::vector<double> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        s[size_t(i)] = std::sin(2 * pi * 2200 * t) * std::exp(-t * 250);
    }
    return to_samples(s, 14000);
}

// Two bell notes: up for good news, down for bad, level for the others.
std::vector<int16> chime(double first, double second)
{
    const int count = int(rate * 0.9);
    std::vector<double> s(size_t(count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        auto bell = [](double f, double t) {
            return t < 0 ? 0 : (std::sin(2 * pi * f * t) + 0.4 * std::sin(2 * pi * f * 2.01 * t)) * std::exp(-t * 5);
        };
        s[size_t(i)] = bell(first, t) + bell(second, t - 0.22);
    }
    return to_samples(s, 16000);
}

// A calm loop for the menu's valley: a plucked melody over a slow drone in A minor,
// twelve beats at 90 a minute. Each note's tail wraps into the loop's start, so the
// loop joins without a seam.
std::vector<int16> music_loop()
{
    const double beat = 60.0 / 90;
    const int count = int(rate * beat * 12);
    std::vector<double> s(size_t(count), 0.0);
    auto add_note = [&](double at, double frequency, double seconds, double level, double brightness) {
        const int start = int(at * rate), length = int(seconds * rate);
        for (int i = 0; i < length; ++i) {
            const double t = i / rate;
            const double attack = std::fmin(1.0, t / 0.008);
            double v = 0;
            for (int k = 1; k <= 4; ++k)
                v += std::sin(2 * pi * frequency * k * t) * std::pow(brightness, k - 1) * std::exp(-t * (2.5 + k));
            s[size_t((start + i) % count)] += v * attack * level;
        }
    };
    // A (220 Hz) minor pentatonic, two octaves.
    const double a3 = 220;
    auto note = [&](int step) {
        static const int semitones[] = {0, 3, 5, 7, 10, 12, 15, 17, 19};
        return a3 * std::pow(2.0, semitones[step] / 12.0);
    };
    const int melody[12] = {4, 2, 3, 1, 0, 2, 4, 5, 7, 5, 3, 2};
    for (int b = 0; b < 12; ++b) {
        add_note(b * beat, note(melody[b]), 1.8, 0.55, 0.45);
        if (b % 2 == 1)
            add_note(b * beat + beat / 2, note(melody[b] + 1), 1.2, 0.3, 0.4);
    }
    // The drone: A and E under the first and second halves.
    for (int half = 0; half < 2; ++half)
        for (double f : {a3 / 2, half ? a3 * 0.75 : a3})
            add_note(half * 6 * beat, f, 6 * beat + 0.5, 0.35, 0.25);
    return to_samples(s, 12000);
}

// A war horn: a brassy note whose upper partials open as it swells, rising a
// little at the start and dying away after a second and a half.
std::vector<int16> war_horn()
{
    const int count = int(rate * 1.8);
    std::vector<double> s(size_t(count), 0.0);
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double pitch = 146.8 * (1 - 0.06 * std::exp(-t * 9)) * (1 + 0.004 * std::sin(2 * pi * 5 * t));
        phase += 2 * pi * pitch / rate;
        const double swell = std::fmin(1.0, t / 0.25) * std::fmin(1.0, (1.8 - t) / 0.5);
        double v = 0;
        for (int k = 1; k <= 10; ++k)
            v += std::sin(k * phase) * std::pow(0.35 + 0.45 * swell, k - 1) / k;
        s[size_t(i)] = v * swell;
    }
    return to_samples(s, 26000);
}

// Thunder: a sharp crack of bright noise, then a rumble that rolls low and uneven
// for three seconds.
std::vector<int16> thunder(uint32_t seed)
{
    noise_source noise{seed};
    low_pass crack, rumble, roll;
    const int count = int(rate * 3.2);
    std::vector<double> s(size_t(count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double n = noise.next();
        const double bright = crack.run(n, 0.5) * std::exp(-t * 14);
        const double swells = 0.6 + 0.4 * std::sin(2 * pi * 1.3 * t + std::sin(2 * pi * 0.4 * t));
        const double low = roll.run(rumble.run(n, 0.02), 0.05) * 12 * swells * std::exp(-t * 0.9);
        s[size_t(i)] = bright + low * std::fmin(1.0, t / 0.08);
    }
    return to_samples(s, 28000);
}

// How close the game's decoding of a permutation comes to what was made, in dB.
double decoded_snr(const built_permutation &p)
{
    const std::vector<uint8_t> packets = encode_adpcm(p.samples, p.channels);
    std::vector<int16> decoded(packets.size() / vask::adpcm_packet_size * vask::adpcm_packet_samples);
    vask::decode_adpcm_packets(packets.data(), vask::int32(packets.size() / vask::adpcm_packet_size), p.channels > 1,
                               decoded.data());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < p.samples.size(); ++i) {
        signal += double(p.samples[i]) * p.samples[i];
        const double e = double(p.samples[i]) - decoded[i];
        noise += e * e;
    }
    return 10 * std::log10(signal / std::fmax(noise, 1e-9));
}

built_sound sound_of(std::vector<std::vector<int16>> permutations, int16 channels = 1, int16 loudness = 1)
{
    built_sound b;
    b.loudness = loudness;
    for (std::vector<int16> &p : permutations) {
        built_permutation permutation;
        permutation.channels = channels;
        permutation.samples = std::move(p);
        b.permutations.push_back(std::move(permutation));
    }
    return b;
}

// Announcements 0 to 27, by the number their callers queue: their chime (0 level, 1
// up, 2 down) and their text. The flags' announcements come in two threes, for a flag
// that stands (11 to 13) and one that is carried (14 to 16): a new holder, two teams
// fighting over it, and the local team losing it. Nothing queues 4, 17 or 18.
struct announcement {
    int chime;
    const char *text;
};
const announcement announcements[28] = {
    {0, "Five minutes remain."},                           // the time limit's warnings
    {0, "One minute remains."},
    {2, "Thirty seconds remain!"},
    {0, "A team needs one more flag to win."},             // it holds every other owner's flag
    {0, "Overtime."},
    {0, "Overtime."},                                      // the time ran out undecided
    {0, "The battle is over."},                            // the postgame begins
    {2, "Under attack: a unit has fallen!"},               // a unit of the local player killed
    {2, "Under heavy attack: your units are falling!"},    // more before that was said
    {0, "A player has been eliminated."},                  // a team of one
    {0, "A team has been eliminated."},                    // a team of several
    {0, "A flag has been captured."},
    {0, "A flag is contested."},
    {2, "You have lost a flag."},
    {0, "A flag has been picked up."},
    {0, "A carried flag is contested."},
    {2, "You have lost the flag you carried."},
    {0, "A team has scored."},
    {0, "A new round begins."},
    {2, "A unit has left your command."},                  // given to another player
    {1, "Reinforcements have arrived."},                   // given to you, or brought in
    {0, "Message to all."},
    {0, "Message to your team."},
    {1, "Your team has scored!"},                          // a flag over a goal line
    {2, "Another team has scored."},
    {0, "The battle begins."},                             // the pregame's trading is over
    {1, "An alliance has been made."},
    {2, "Alliances have been broken."},                    // one of yours, or all at once
};

} // namespace

bool write_sounds(context &context)
{
    struct named_sound {
        const char *name;
        built_sound sound;
    };
    std::vector<named_sound> sounds;
    sounds.push_back({"swrd", sound_of({sword_hit(520, 3), sword_hit(610, 5), sword_hit(455, 7)})});
    sounds.push_back({"arlw", sound_of({whoosh(0.35, 9)})});
    sounds.push_back({"arim", sound_of({impact(13)})});
    sounds.push_back({"dthc", sound_of({death_cry()})});
    sounds.push_back({"step",
                      sound_of({footstep(17, 1.0), footstep(19, 0.8), footstep(29, 1.2), footstep(37, 0.9)})});
    sounds.push_back({"wndl", sound_of({stereo_wind()}, 2, 0)});
    sounds.push_back({"watl", sound_of({water_loop()})});
    sounds.push_back({"crkl", sound_of({fire_crackle()})});
    sounds.push_back({"clik", sound_of({click()})});
    sounds.push_back({"chm0", sound_of({chime(660, 660)})});
    sounds.push_back({"chm1", sound_of({chime(523, 784)})});
    sounds.push_back({"chm2", sound_of({chime(784, 523)})});
    sounds.push_back({"musl", sound_of({music_loop()}, 1, 0)});
    sounds.push_back({"01nv", sound_of({narration_voice()})});
    sounds.push_back({"rnlp", sound_of({rain_loop()})});
    sounds.push_back({"horn", sound_of({war_horn()}, 1, 2)});
    sounds.push_back({"thnd", sound_of({thunder(41), thunder(43)}, 1, 2)});
    sounds[0].sound.volume_spread = 40;
    sounds[0].sound.volume_base = 216;
    sounds[4].sound.volume_base = 160;
    sounds[5].sound.flags = vask::_sound_is_looping;
    sounds[6].sound.flags = vask::_sound_is_looping;
    sounds[7].sound.flags = vask::_sound_is_looping;
    sounds[8].sound.flags = vask::_sound_is_never_muffled;
    for (int i = 9; i < 12; ++i)
        sounds[size_t(i)].sound.flags = vask::_sound_is_never_muffled;
    sounds[12].sound.flags = vask::_sound_is_looping | vask::_sound_is_never_muffled;
    sounds[12].sound.volume_base = 160;
    sounds[13].sound.flags = vask::_sound_is_never_muffled;
    sounds[14].sound.flags = vask::_sound_is_looping;
    sounds[14].sound.volume_base = 192;
    // The horn calls across the whole field.
    sounds[15].sound.flags = vask::_sound_is_never_muffled;
    // Every sound comes back from the game's decoder close to what was made: the
    // chimes' tones within 25 dB, the noisy and struck sounds within 12 dB.
    for (const named_sound &s : sounds) {
        const bool tonal = std::string(s.name).rfind("chm", 0) == 0;
        for (const built_permutation &p : s.sound.permutations) {
            const double snr = decoded_snr(p);
            if (snr < (tonal ? 25.0 : 12.0)) {
                std::fprintf(stderr, "build_sample_data: sound '%s' decodes only %.1f dB from its samples\n", s.name,
                             snr);
                return false;
            }
        }
    }
    for (const named_sound &s : sounds) {
        const std::vector<uint8_t> bytes = sound_tag_bytes(s.sound);
        context.add_tag(vask::sound_group_tag, vask::name_to_tag(s.name), bytes);
        write_fuzz_seed(context, "sound_tag", bytes, s.name);
    }

    struct named_ambient {
        const char *name;
        built_ambient_sound ambient;
    };
    built_ambient_sound wind, water, fire, music, rain, storm;
    wind.looping_sound = four_cc("wndl");
    water.looping_sound = four_cc("watl");
    water.full_volume_distance = 2048;
    water.silent_distance = 8192;
    fire.looping_sound = four_cc("crkl");
    fire.full_volume_distance = 1024;
    fire.silent_distance = 6144;
    music.looping_sound = four_cc("musl");
    // The weather's: heard wherever it falls, its volume following the drops.
    rain.looping_sound = four_cc("rnlp");
    // The storm's thunder, rolling now and then from where it is placed and heard
    // far across the field.
    storm.random_sound = four_cc("thnd");
    storm.full_volume_distance = 12288;
    storm.silent_distance = 32767;
    storm.interval_base = 300;
    storm.interval_spread = 450;
    storm.random_offset_distance = 8192;
    for (const named_ambient &a : {named_ambient{"wind", wind}, named_ambient{"watr", water},
                                   named_ambient{"amfi", fire}, named_ambient{"musi", music},
                                   named_ambient{"amra", rain}, named_ambient{"thun", storm}}) {
        const std::vector<uint8_t> bytes = ambient_sound_tag_bytes(a.ambient);
        context.add_tag(vask::ambient_sound_group_tag, vask::name_to_tag(a.name), bytes);
        write_fuzz_seed(context, "ambient_sound", bytes, a.name);
    }

    std::vector<tag> chimes;
    std::vector<std::string> texts;
    const tag chime_tags[3] = {four_cc("chm0"), four_cc("chm1"), four_cc("chm2")};
    for (const announcement &a : announcements) {
        chimes.push_back(chime_tags[a.chime]);
        texts.push_back(a.text);
    }
    const std::vector<uint8_t> list = sound_list_tag_bytes(chimes);
    context.add_tag(vask::sound_list_group_tag, four_cc("inns"), list);
    write_fuzz_seed(context, "sound_list", list, "inns");
    context.add_text_tag(four_cc("stli"), four_cc("ings"), texts);
    context.add_text_tag(four_cc("stli"), four_cc("insv"), {"Sound", "Sound off", "Volume %d%%"});
    return true;
}

} // namespace sample_data
