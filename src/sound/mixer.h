// The mixer: the SDL audio device (22050 Hz, 16-bit samples in this machine's order,
// stereo, 512-frame buffers) and the 8 voices that its callback adds into each buffer
// with volume, balance and saturation. The sound manager drives the voices from the
// main thread; the callback runs on SDL's audio thread.
#pragma once

#include "cseries/cseries.h"

#include <atomic>

namespace vask {

constexpr int16 number_of_voices = 8;
constexpr int32 mixer_frequency = 22050;
constexpr int32 mixer_buffer_frames = 512;

// The words the audio thread reads are atomics: the main thread changes levels and
// stops voices without the audio lock, and starts them under it.
struct voice_data {
    std::atomic<uint32> volume;   // 0..256
    std::atomic<uint32> left;     // 0..256
    std::atomic<uint32> right;    // 0..256
    std::atomic<uint32> stereo;   // interleaved left, right pairs
    std::atomic<uint32> active;
    std::atomic<const int16 *> current;
    std::atomic<const int16 *> end;
};

struct voice_block {
    std::atomic<uint32> running;
    voice_data voices[number_of_voices];
};

// Levels as the sound manager computes them.
struct voice_levels {
    int16 volume;
    int16 left;
    int16 right;
};

// Start-up (and after a cut-scene): false when sound is switched off, without memory
// or when SDL refuses the format. Registers close_sound_output with atexit once.
bool open_sound_output();
// Clears the voices and lets the device play.
bool resume_sound_output_now();
void pause_sound_output();
// At exit and before a cut-scene; closing twice is harmless.
void close_sound_output();
bool sound_output_open();

void set_voice_levels(int16 voice, const voice_levels *levels);
// Starts a voice on samples: count sample values (pairs for stereo).
void start_voice(int16 voice, const int16 *samples, uint32 count, bool stereo);
void stop_voice(int16 voice);
// 2 while active, else 0.
int16 voice_status(int16 voice);

// The SDL callback: adds the active voices into the buffer (never clears it).
void mix_sound_voices(void *user_data, uint8 *stream, int length);

// For tests and benchmarks: a voice block without a device, mixed by calling
// mix_sound_voices directly; closed by close_sound_output.
bool open_sound_output_without_device();
voice_block *get_voice_block();
// The format asked of SDL, into an SDL_AudioSpec.
void sound_output_format(void *spec);

} // namespace vask
