// The mixer: opens SDL's audio device and adds the 8 voices into each buffer the
// device asks for. The sound manager starts, levels and stops voices on the main
// thread; mix_sound_voices runs on SDL's audio thread, without allocation or locks.
#include "sound/mixer.h"

#include "cseries/machine.h"
#include "shell/shell.h"

#include <SDL/SDL.h>

#include <cstdlib>
#include <new>

namespace vask {

namespace {

// Plays sample ranges through one heap block of atomic voice records that the main-thread calls
// and the SDL callback share. Opening allocates the block, then the device; resuming clears the
// voices and unpauses. start_voice publishes a range, which the callback advances until it runs
// out and then clears active itself. The voice calls check the block and the voice number but not
// the device, so they also work on a block opened without one. Closing shuts the device before it
// frees the block, because the callback reads the block.
voice_block *block = nullptr;
bool device_open = false;

// A sum such as 30000 + 10000 = 40000 becomes 32767; narrowed straight to int16 it would wrap to a
// negative value.
int32 saturate(int32 value) { return value > 32767 ? 32767 : value < -32768 ? -32768 : value; }

bool allocate_voice_block()
{
    if (block)
        return true;
    void *memory = allocate_memory(sizeof(voice_block));
    if (!memory)
        return false;
    // The atomics are constructed in raw memory, so close_sound_output has to call the destructor
    // by hand before freeing it.
    block = new (memory) voice_block();
    block->running = 0;
    for (voice_data &v : block->voices) {
        v.volume = 0;
        v.left = 0;
        v.right = 0;
        v.stereo = 0;
        v.active = 0;
        v.current = nullptr;
        v.end = nullptr;
    }
    return true;
}

void clear_voices()
{
    for (voice_data &v : block->voices) {
        v.active = 0;
        v.current = nullptr;
        v.end = nullptr;
    }
}

voice_data *voice_at(int16 voice)
{
    return block && voice >= 0 && voice < number_of_voices ? &block->voices[voice] : nullptr;
}

} // namespace

void mix_sound_voices(void *, uint8 *stream, int length)
{
    if (!block || length <= 0)
        return;
    int16 *out = reinterpret_cast<int16 *>(stream);
    for (voice_data &v : block->voices) {
        // Pairs with the release store in start_voice: once active is seen, the new range is
        // visible too, so the loads below can be relaxed.
        if (!v.active.load(std::memory_order_acquire))
            continue;
        const int16 *current = v.current.load(std::memory_order_relaxed);
        const int16 *end = v.end.load(std::memory_order_relaxed);
        if (!current || current >= end) {
            v.active = 0;
            continue;
        }
        const bool stereo = v.stereo.load(std::memory_order_relaxed);
        // Output bytes the voice can still fill: a stereo value gives 2, a mono value 4 because it
        // goes to both sides. With 100 mono values left, n is 400 and the rest of the buffer is
        // untouched.
        const int64 remaining = stereo ? int64(end - current) * 2 : int64(end - current) * 4;
        const int32 n = int32(remaining < length ? remaining : length);
        // 256 halves to 128 and so plays at full level, 64 at a quarter. A level of 1 halves to 0
        // and counts as silent.
        const int32 volume = int32(v.volume.load(std::memory_order_relaxed)) / 2;
        if (volume == 0)
            continue;   // a silent voice keeps its place
        if (stereo) {
            for (int32 i = 0; i < n / 2; ++i)
                out[i] = int16(saturate(out[i] + current[i] * volume / 128));
            current += n / 2;
        } else {
            // For a mono voice, volume only decides whether it is heard; the scaling comes from
            // left and right alone.
            const int32 left = int32(v.left.load(std::memory_order_relaxed)) / 2;
            const int32 right = int32(v.right.load(std::memory_order_relaxed)) / 2;
            for (int32 i = 0; i < n / 4; ++i) {
                const int32 s = current[i];
                out[2 * i] = int16(saturate(out[2 * i] + s * left / 128));
                out[2 * i + 1] = int16(saturate(out[2 * i + 1] + s * right / 128));
            }
            current += n / 4;
        }
        v.current.store(current, std::memory_order_relaxed);
        if (current >= end)
            v.active = 0;
    }
}

bool open_sound_output()
{
    if (get_shell_options().nosound)
        return false;
    if (!allocate_voice_block())
        return false;
    static bool registered = false;
    if (!registered) {
        // Registered once, because the device can be closed and opened again in one run.
        std::atexit(close_sound_output);
        registered = true;
    }
    if (device_open)
        return true;
    // Samples in this machine's order: the decoded blocks are native, and SDL would
    // otherwise convert them into byte-swapped noise.
    SDL_AudioSpec wanted;
    sound_output_format(&wanted);
    // With no second spec SDL converts to the hardware itself, so the callback gets exactly the
    // wanted format. The device starts paused.
    device_open = SDL_OpenAudio(&wanted, nullptr) == 0;
    return device_open;
}

bool open_sound_output_without_device() { return allocate_voice_block(); }

bool sound_output_open() { return device_open; }

void sound_output_format(void *spec)
{
    SDL_AudioSpec &wanted = *static_cast<SDL_AudioSpec *>(spec);
    wanted = SDL_AudioSpec{};
    wanted.freq = mixer_frequency;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = uint16(mixer_buffer_frames);
    wanted.callback = mix_sound_voices;
    wanted.userdata = nullptr;
}

voice_block *get_voice_block() { return block; }

bool resume_sound_output_now()
{
    if (!block)
        return false;
    if (device_open)
        SDL_PauseAudio(1);
    clear_voices();
    block->running = 1;
    if (device_open)
        SDL_PauseAudio(0);
    return true;
}

void pause_sound_output()
{
    if (!block)
        return;
    if (device_open)
        SDL_PauseAudio(1);
    clear_voices();
    block->running = 0;
}

void close_sound_output()
{
    if (device_open) {
        if (block && block->running)
            SDL_PauseAudio(1);
        SDL_CloseAudio();
        device_open = false;
    }
    if (block) {
        block->~voice_block();
        free_memory(block);
        block = nullptr;
    }
}

void set_voice_levels(int16 voice, const voice_levels *levels)
{
    voice_data *v = voice_at(voice);
    if (!v)
        return;
    // Cut off at 0 because a negative level would turn negative again in the callback and invert
    // the wave.
    v->volume = uint32(max_of<int16>(levels->volume, 0));
    v->left = uint32(max_of<int16>(levels->left, 0));
    v->right = uint32(max_of<int16>(levels->right, 0));
}

void start_voice(int16 voice, const int16 *samples, uint32 count, bool stereo)
{
    voice_data *v = voice_at(voice);
    if (!v)
        return;
    // current and end change together, under the audio lock.
    if (device_open)
        SDL_LockAudio();
    v->stereo = stereo ? 1 : 0;
    v->current.store(samples, std::memory_order_relaxed);
    v->end.store(samples + count, std::memory_order_relaxed);
    v->active.store(1, std::memory_order_release);
    if (device_open)
        SDL_UnlockAudio();
}

void stop_voice(int16 voice)
{
    // No lock is taken, so a buffer already being mixed may still contain the voice.
    if (voice_data *v = voice_at(voice))
        v->active = 0;
}

int16 voice_status(int16 voice)
{
    const voice_data *v = voice_at(voice);
    return v && v->active ? int16(2) : int16(0);
}

} // namespace vask
