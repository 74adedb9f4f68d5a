// The sound manager: which sounds are heard. It picks a permutation, chooses one of
// 8 channels by priority, computes volume and balance from the distance and direction
// to the listener and starts a mixer voice. It owns the "sound" preference record,
// the master volume and its keys, fading out, muting, narration and captions.
// Channels 0-4 play play_sound's sounds, 5 and 6 the ambient sources, 7 the
// background ambient and narration.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct preference_record;

constexpr int16 number_of_sound_channels = 8;
constexpr int16 number_of_positioned_channels = 5;
constexpr int16 first_ambient_channel = 5;
constexpr int16 background_channel = 7;

// Where a sound plays: six 32-bit words, a world point and three words carried along.
// A caller that passes one keeps it in place while the sound plays; the channel
// follows it every pass.
struct sound_location {
    world_point3d point;
    int32 extra[3];
};

struct sound_parameters {
    int16 volume;            // before distance, 256 = full
    int16 effective_volume;  // after distance
    int16 left, right;       // after balance
    int16 pitch, pitch_copy; // 256 = unchanged; the mixer plays every sample at its rate
    int16 loudness;          // the definition's loudness class
    sound_location location;
    uint32 positioned;
    int32 unused;
};

enum : uint16 {
    _channel_has_no_location = 1,
    // The channel's place is its owner's, asked of the sound hooks every pass.
    _channel_follows_owner = 2,
};

struct sound_channel {
    uint16 flags;
    int16 sound;     // NONE when free
    int16 owner;     // NONE for none or detached
    const sound_location *location_source;   // followed each pass; none when fixed
    sound_location location;
    sound_parameters parameters;
    uint32 start_time;
};

// The "sound" preference record (8 bytes).
struct sound_preferences {
    uint16 flags;          // bit 1: gather the ambient sources
    int16 unused2;         // 1..5
    int16 volume;          // 0..256
    int16 pitch_factor;    // 1..25600
};
static_assert(sizeof(sound_preferences) == 8);
enum : uint16 { _sound_pref_gather_ambient_sources = 2 };
extern preference_record sound_preferences_record;
extern const byte_swap_code sound_preferences_byte_swap[];

// ---- Lifecycle, from the shell's start-up, map set-up and main loop.
// Start-up: the groups, the sound sources, the globals and the audio output (paused);
// without output the globals are freed and sound stays off for the run.
void initialize_sounds();
// Map set-up: groups valid, the "sound" record loaded, output resumed, channels free.
void initialize_sounds_for_new_map();
void resume_sound_output();
// Map end: fade out over 30 ticks, pause, free samples, save the record, dispose.
void dispose_sounds_for_map();
// Once per main-loop pass.
void update_sounds(int16 elapsed);

// ---- Sounds.
int16 play_sound(int16 sound, int16 owner, const sound_location *location, int16 pitch_factor);
// A sound at a place the caller does not keep: the channel stays where it started.
int16 play_sound_at(int16 sound, int16 owner, const sound_location *location, int16 pitch_factor);
// A sound at its owner (a game object), following it while it plays; none when the
// hooks know no place for the owner. The owner's end detaches it where it was.
int16 play_owner_sound(int16 sound, int16 owner, int16 pitch_factor);
void play_narration_sound(int16 sound);
void stop_sound(int16 owner, int16 sound);
void stop_sounds_of_owner(int16 owner);
bool is_sound_playing(int16 sound);

// ---- Volume and state.
void adjust_sound_volume(int16 mode);
void fade_out_all_sounds(int16 ticks);
void set_sounds_muted(bool muted);
bool sounds_muted();
void refresh_sound_channels();
void set_background_ambient_sound(int16 ambient);
bool sound_is_enabled();
int16 get_master_volume();
// The loaded "sound" record (the preference pane edits it), none while sound is off.
void *get_sound_preferences();

// ---- What the ambient code shares with the manager.
sound_channel *get_sound_channel(int16 channel);
int16 get_background_ambient_sound();
bool sound_manager_on();
void make_sound_parameters(int16 sound, const sound_location *location, int16 pitch_factor,
                           sound_parameters *parameters);
void add_sound_balance(const sound_location *location, sound_parameters *parameters);
int16 select_permutation(int16 sound);
bool load_sound_for_playing(int16 sound);
void stop_channel(int16 channel);
// Takes a channel for a sound and starts its voice on a permutation; false when the
// permutation cannot play (the channel is then released).
bool start_channel_voice(int16 channel, int16 sound, int16 permutation, const sound_parameters *parameters);
void apply_channel_levels(int16 channel, const sound_parameters *parameters);
int16 start_sound(int16 sound, const sound_parameters *parameters);
void post_sound_caption(int16 sound, int16 permutation);
int16 randomized_value(int16 base, int16 spread);
// The game's real-time counter, game state and options as the sound code reads them
// (0 before the game globals exist).
uint32 sound_real_time();
bool game_in_progress();
uint32 current_game_options();

// For tests: the manager's globals as if the output had opened, without a device.
void initialize_sounds_without_device();
// Tears the globals down (tests; the program keeps them to exit).
void dispose_sounds();

} // namespace vask
