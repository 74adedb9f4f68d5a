// The sound manager: channels, permutation choice, distance and balance, the sample
// blocks (in the "sound data" cache when the memory pool holds one), the master
// volume and its "sound" preference record, fading, muting, captions and the
// per-frame pass. Called from the main loop, the world's objects, the volume keys and
// the narration dialog; main thread only.
#include "sound/sound_manager.h"

#include "cseries/errors.h"
#include "cseries/lru_cache.h"
#include "cseries/machine.h"
#include "shell/memory_pool.h"
#include "shell/world_clock.h"
#include "sound/ambient_sounds.h"
#include "sound/mixer.h"
#include "sound/sound_definitions.h"
#include "sound/sound_hooks.h"
#include "sound/sound_sources.h"
#include "tag_files/preferences.h"
#include "tag_files/string_definitions.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <cstring>

namespace vask {

// One group of four two-byte values; a field added to sound_preferences needs its own entry here,
// or the stored record is no longer swapped to match its layout.
const byte_swap_code sound_preferences_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group};

namespace {

constexpr const char *source_file = "sound/sound_manager";
constexpr int16 game_in_progress_state = 2;

// Volume and pitch factor are fixed point with 256 as one: a volume of 256 is full and a pitch
// factor of 256 leaves a sound's pitch as it is.
void default_sound_preferences(void *data)
{
    sound_preferences *p = static_cast<sound_preferences *>(data);
    p->flags = _sound_pref_gather_ambient_sources;
    p->unused2 = 5;
    p->volume = 256;
    p->pitch_factor = 256;
}

// Out-of-range values are pulled to the nearest limit and the record is accepted, so a stored
// volume of 300 becomes 256 and a pitch factor of 0 becomes 1.
bool validate_sound_preferences(void *data)
{
    sound_preferences *p = static_cast<sound_preferences *>(data);
    p->unused2 = int16(p->unused2 <= 0 ? 1 : p->unused2 > 5 ? 5 : p->unused2);
    p->volume = int16(p->volume < 0 ? 0 : p->volume > 256 ? 256 : p->volume);
    p->pitch_factor = int16(p->pitch_factor <= 0 ? 1 : p->pitch_factor > 25600 ? 25600 : p->pitch_factor);
    return true;
}

// Volume holds at near_volume up to near_distance, falls in a straight line to far_volume at
// far_distance, and stays there beyond it. far_distance must be greater than near_distance, since
// their difference is a divisor in make_sound_parameters.
struct distance_entry {
    int16 near_volume;
    int32 near_distance;
    int16 far_volume;
    int32 far_distance;
};

// By loudness class: muffled under water, then clear.
const distance_entry distance_table[2][2] = {
    {{192, 0, 0, 10240}, {256, 8192, 28, 24576}},
    {{128, 0, 0, 7168}, {256, 6144, 0, 18432}},
};

// The pointer to this block doubles as the "sound output exists" test: it is null when the device
// could not be opened, and the public functions check it first. sound_on is narrower, set only
// between a successful initialize_sounds_for_new_map and dispose_sounds_for_map.
struct sound_manager_globals {
    uint32 sound_on;
    uint32 muted;
    int16 background_ambient;
    uint32 last_update;
    block_cache *sample_cache;
    sound_channel channels[number_of_sound_channels];
    uint32 positional_updates;
};

sound_manager_globals *globals = nullptr;
bool preferences_loaded = false;

// Null until the first map loads the record and again after dispose_sounds_for_map, so callers
// must be ready for null; get_master_volume then answers 256.
sound_preferences *preferences()
{
    return preferences_loaded ? static_cast<sound_preferences *>(sound_preferences_record.data) : nullptr;
}

uint32 real_time() { return sound_real_time(); }

// The result is both the row of distance_table and the priority compared in choose_sound_channel,
// so it must stay 0 or 1.
int16 loudness_class(const sound_definition *d) { return d->loudness == 0 ? int16(0) : int16(1); }

// Clears the bookkeeping only. The voice is not stopped and the definition's channel_count is not
// lowered, so a channel that is really playing goes through stop_channel instead.
void free_channel_record(sound_channel *c)
{
    c->sound = NONE;
    c->owner = NONE;
    c->location_source = nullptr;
    c->flags = 0;
}

// A channel's sound ended or was stopped: its count goes down and, at 0, the samples
// may be purged again.
void release_channel(int16 channel)
{
    // An already released channel returns here, so releasing twice cannot lower the definition's
    // count twice.
    sound_channel *c = &globals->channels[channel];
    if (c->sound == NONE)
        return;
    if (sound_definition *d = get_sound_definition(c->sound)) {
        if (d->channel_count > 0)
            --d->channel_count;
        void **slot = sound_samples_slot(c->sound);
        if (d->channel_count == 0 && globals->sample_cache && slot && *slot)
            unlock_cache_block(globals->sample_cache, *slot);
    }
    free_channel_record(c);
}

// A sound that ran out keeps its record until the next update_sounds pass, so a finished voice
// counts as free even though its sound index is still set.
bool channel_free(int16 channel)
{
    const sound_channel *c = &globals->channels[channel];
    return c->sound == NONE || voice_status(channel) == 0;
}

// Picks a positioned channel for a new sound, or NONE when the sound must give way. The definition
// is used unchecked: start_sound calls this only after select_permutation returned a permutation,
// which it does not do for an unknown sound.
int16 choose_sound_channel(int16 sound, const sound_parameters *p)
{
    const sound_definition *d = get_sound_definition(sound);
    bool free[number_of_positioned_channels], same[number_of_positioned_channels],
        replaceable[number_of_positioned_channels];
    bool playing = false;
    for (int16 i = 0; i < number_of_positioned_channels; ++i) {
        const sound_channel *c = &globals->channels[i];
        free[i] = channel_free(i);
        same[i] = !free[i] && c->sound == sound;
        // A higher loudness class wins outright; within a class the newcomer must be more than 42
        // louder, so that near-equal sounds don't keep cutting each other off. Against a playing
        // volume of 100, a new 150 replaces it and a new 142 does not.
        replaceable[i] = !free[i] && (p->loudness > c->parameters.loudness ||
                                      (p->loudness == c->parameters.loudness &&
                                       p->effective_volume > c->parameters.effective_volume + 42));
        playing = playing || same[i];
    }
    int16 chosen = NONE;
    // A stackable sound takes a free channel first, then a replaceable one, but does not cut off
    // its own earlier copy when it is marked as not restartable.
    if (d->flags & _sound_can_be_stacked) {
        for (int16 i = 0; i < number_of_positioned_channels && chosen == NONE; ++i)
            if (free[i])
                chosen = i;
        for (int16 i = 0; i < number_of_positioned_channels && chosen == NONE; ++i)
            if (replaceable[i] && !((d->flags & _sound_cannot_be_restarted) && same[i]))
                chosen = i;
    } else if (playing) {
        if (d->flags & _sound_cannot_be_restarted)
            return NONE;
        // A sound that doesn't stack may only take over a channel already playing it, and only if
        // the new copy beats the old one. Otherwise the result is NONE, even with other channels
        // free.
        for (int16 i = 0; i < number_of_positioned_channels && chosen == NONE; ++i)
            if (same[i] && replaceable[i])
                chosen = i;
    } else {
        for (int16 i = 0; i < number_of_positioned_channels && chosen == NONE; ++i)
            if (free[i])
                chosen = i;
        for (int16 i = 0; i < number_of_positioned_channels && chosen == NONE; ++i)
            if (replaceable[i])
                chosen = i;
    }
    // Needed even for a channel that counted as free: its record may still hold the finished
    // sound, whose channel_count must go down before the new sound overwrites it.
    if (chosen != NONE)
        stop_channel(chosen);
    return chosen;
}

// Volume keys' caption: the format comes from data, so its number is filled here
// ("%d" takes it, "%%" gives "%"), never through printf.
void fill_number_format(char *buffer, size_t size, const char *format, int32 number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    size_t n = 0;
    bool filled = false;
    // The n + 1 < size tests keep one byte for the terminator, so long text is cut short. With
    // number 50, "%d%%" gives "50%"; a second "%d" is copied unchanged.
    for (const char *p = format; *p && n + 1 < size; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            buffer[n++] = '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && !filled) {
            for (const char *q = digits; *q && n + 1 < size; ++q)
                buffer[n++] = *q;
            filled = true;
            ++p;
        } else {
            buffer[n++] = *p;
        }
    }
    buffer[n] = 0;
}

void show_volume_caption(int16 volume)
{
    if (!game_in_progress())
        return;
    const int16 list = load_string_list(four_cc("insv"));
    if (list == NONE)
        return;
    const char *title = get_string_from_list(list, 0);
    // String 0 is the title, string 1 the text for silence and string 2 the format that takes the
    // percentage.
    const char *format = get_string_from_list(list, volume == 0 ? 1 : 2);
    char text[256];
    // The division rounds down: a volume of 96 is shown as 37, from 9600 / 256 = 37.5.
    fill_number_format(text, sizeof text, format ? format : "", volume * 100 / 256);
    get_sound_hooks().display_caption(title ? title : "", text, 15);
}

void set_master_volume(int16 volume)
{
    if (sound_preferences *p = preferences())
        p->volume = volume;
}

} // namespace

preference_record sound_preferences_record = {
    "sound", sizeof(sound_preferences), 1, default_sound_preferences, validate_sound_preferences,
    sound_preferences_byte_swap, preference_record_marker, nullptr,
};

// Answers 0 while there is no game data, so time then seems to stand still for everything measured
// with it.
uint32 sound_real_time()
{
    const game_data_record *g = get_game_data();
    return g ? uint32(g->real_time_counter.load()) : 0;
}

bool game_in_progress()
{
    const game_data_record *g = get_game_data();
    return g && g->game_state == game_in_progress_state;
}

uint32 current_game_options()
{
    const game_data_record *g = get_game_data();
    return g ? g->options : 0;
}

// Scales a 16-bit random number to the spread, giving base up to base + spread - 1. With base 200,
// spread 56 and a draw of 32768 the result is 200 + 28 = 228. A zero or negative spread returns
// base without drawing a number.
int16 randomized_value(int16 base, int16 spread)
{
    if (spread <= 0)
        return base;
    return int16(base + ((int32(spread) * int32(effects_random())) >> 16));
}

// The definitions and sources are initialized before the globals are checked, so they are ready
// even when the allocation fails or the globals already exist.
static void allocate_globals()
{
    initialize_sound_definitions();
    initialize_sound_sources();
    if (globals)
        return;
    globals = static_cast<sound_manager_globals *>(allocate_memory(sizeof(sound_manager_globals)));
    if (!globals) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for sound manager globals",
                     int32(sizeof(sound_manager_globals)));
        return;
    }
    // Zero is not the empty mark for sound indexes, so after the clearing the background ambient
    // and each channel are set to NONE explicitly.
    std::memset(static_cast<void *>(globals), 0, sizeof(sound_manager_globals));
    globals->background_ambient = NONE;
    globals->positional_updates = 1;
    for (sound_channel &c : globals->channels)
        free_channel_record(&c);
}

// If the output can't be opened the globals are freed and their pointer cleared, which puts the
// whole manager in its silent mode rather than failing the start-up.
void initialize_sounds()
{
    allocate_globals();
    if (globals && !open_sound_output()) {
        free_memory_and_clear(&globals);
    }
}

void initialize_sounds_without_device()
{
    allocate_globals();
    if (globals && !open_sound_output_without_device())
        free_memory_and_clear(&globals);
}

// The map's sounds go first, because fading and releasing channels need the globals that are freed
// next.
void dispose_sounds()
{
    if (globals && globals->sound_on)
        dispose_sounds_for_map();
    free_memory_and_clear(&globals);
    close_sound_output();
}

void initialize_sounds_for_new_map()
{
    // Without output the definitions and the sound sources still load, so that the
    // units, sequences, projectiles and markers that name sounds load as they do with
    // sound on.
    if (!globals) {
        initialize_sound_definitions();
        initialize_sound_sources();
        make_sound_definitions_valid();
        initialize_sound_sources_for_new_map();
        return;
    }
    make_sound_definitions_valid();
    initialize_sound_sources_for_new_map();
    // Loaded once per map, since dispose_sounds_for_map saves and drops the record. On failure the
    // flag stays false and the master volume reads as 256.
    if (!preferences_loaded)
        preferences_loaded = load_preferences(&sound_preferences_record) != nullptr;
    const bool resumed = resume_sound_output_now();
    // Without a sound pool the cache stays null, and load_sound_for_playing allocates each sample
    // block on its own.
    globals->sample_cache = nullptr;
    set_sound_samples_cached(false);
    if (memory_pool_in_use(_pool_sound_data)) {
        uint32 size = 0;
        void *buffer = get_memory_pool(_pool_sound_data, &size);
        globals->sample_cache = buffer ? new_block_cache("sound data", int32(size), nullptr, nullptr, buffer) : nullptr;
        if (!globals->sample_cache) {
            // This return comes before sound_on is set, so a map whose cache can't be made doesn't
            // switch sound on.
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate sound data cache");
            return;
        }
        set_sound_samples_cached(true);
    }
    for (sound_channel &c : globals->channels)
        free_channel_record(&c);
    globals->sound_on = resumed ? 1 : 0;
    globals->muted = 0;
    globals->background_ambient = NONE;
    // Starting from the current time makes the first update_sounds pass wait until the counter
    // moves.
    globals->last_update = real_time();
}

void resume_sound_output()
{
    if (globals)
        resume_sound_output_now();
}

void dispose_sounds_for_map()
{
    if (!globals) {
        // Counterpart of the path without output in initialize_sounds_for_new_map: definitions and
        // sources were loaded there without globals and must still be disposed of.
        if (get_sound_definitions()->definitions && get_sound_definitions()->count != -1) {
            dispose_sound_definitions();
            dispose_sound_sources_for_map();
        }
        return;
    }
    // The order matters. The fade needs the channels and preferences, and restores the master
    // volume before the record is saved below. Releasing channels lowers counts in the definitions
    // and unlocks blocks in the cache, so both must still exist at that point.
    fade_out_all_sounds(30);
    pause_sound_output();
    for (int16 i = 0; i < number_of_sound_channels; ++i)
        release_channel(i);
    globals->sound_on = 0;
    if (preferences_loaded) {
        save_preferences(&sound_preferences_record);
        dispose_preferences(&sound_preferences_record);
        preferences_loaded = false;
    }
    dispose_sound_definitions();
    dispose_sound_sources_for_map();
    // The cache goes after the definitions, and the cached setting is cleared last, so
    // dispose_sound_definitions still runs with the setting the samples were loaded under.
    if (globals->sample_cache) {
        dispose_block_cache(globals->sample_cache);
        globals->sample_cache = nullptr;
    }
    set_sound_samples_cached(false);
}

// True as soon as output is open, map or no map; sound_manager_on also needs a map whose output
// resumed.
bool sound_is_enabled() { return globals != nullptr; }
bool sound_manager_on() { return globals && globals->sound_on; }
int16 get_master_volume() { return preferences() ? preferences()->volume : int16(256); }
void *get_sound_preferences() { return preferences(); }
// Only sets the flag that keeps play_sound and play_narration_sound from starting anything; voices
// already playing are not touched here.
void set_sounds_muted(bool muted)
{
    if (globals)
        globals->muted = muted ? 1 : 0;
}
bool sounds_muted() { return globals && globals->muted; }
void set_background_ambient_sound(int16 ambient)
{
    if (globals)
        globals->background_ambient = ambient;
}
int16 get_background_ambient_sound() { return globals ? globals->background_ambient : int16(NONE); }

sound_channel *get_sound_channel(int16 channel)
{
    return globals && channel >= 0 && channel < number_of_sound_channels ? &globals->channels[channel] : nullptr;
}

// Chooses which variant of a sound to play, working through the variants before repeating any.
// NONE means an unknown sound, no playable variant, or a draw above the definition's chance, so a
// higher chance plays more often.
int16 select_permutation(int16 sound)
{
    sound_definition *d = get_sound_definition(sound);
    const int16 count = playable_permutation_count(sound);
    if (!d || d->chance < effects_random() || count == 0)
        return NONE;
    const sound_permutation_entry *list = sound_permutation_list(sound);
    // One bit per variant, so four variants give 15. When every bit is set in played, the round
    // starts over with none marked.
    const uint32 full = (uint32(1) << count) - 1;
    uint32 played = d->played;
    if ((played & full) == full)
        played = 0;
    int16 i = int16(effects_random() % uint16(count));
    int16 taken = NONE;
    // Walks down from a random start, wrapping at 0, and marks each unplayed variant even when its
    // own draw passes over it. An entry's chance is the chance of being passed over: 0 is taken
    // whenever reached. With four variants, 0 and 2 played and a start at 2, the walk tries 1,
    // then 3.
    while ((played & full) != full) {
        if (!(played & (uint32(1) << i))) {
            played |= uint32(1) << i;
            if (list[i].chance <= effects_random()) {
                taken = i;
                break;
            }
        }
        i = i == 0 ? int16(count - 1) : int16(i - 1);
    }
    d->played = uint16(played);
    d->last_picked = real_time();
    // If every remaining variant was passed over, the one the walk stopped at is used, so from
    // here on the answer is never NONE.
    return taken != NONE ? taken : i;
}

// Without a listener left and right stay as the caller set them, which in make_sound_parameters is
// the full effective volume on both sides.
void add_sound_balance(const sound_location *location, sound_parameters *p)
{
    sound_listener listener;
    if (!get_sound_hooks().get_listener(&listener))
        return;
    const int32 dx = listener.position.x - location->point.x, dy = listener.position.y - location->point.y;
    const int32 e = p->effective_volume;
    // With listener and sound at the same spot there is no direction to measure, so both sides get
    // the full volume.
    if (dx == 0 && dy == 0) {
        p->left = p->right = int16(e);
        return;
    }
    // A full circle is 65536. The vector runs from sound to listener, so adding 49152 makes a
    // sound straight ahead give 16384, and d folds the circle into 0..32768.
    const int32 a = (int32(direction_angle2d(dx, dy)) - int32(listener.facing) + 49152) & 0xFFFF;
    const int32 d = a <= 32768 ? a : 65536 - a;
    // The quieter side loses up to three quarters. Ahead or behind, d is 16384 and both sides are
    // full; a quarter turn to one side with e at 256 gives 256 on the near side and 64 on the far
    // one.
    const int32 r = e - e / 4;
    if (d <= 16384) {
        p->left = int16(e - (16384 - d) * r / 16384);
        p->right = int16(e);
    } else {
        p->left = int16(e);
        p->right = int16(e - (d - 16384) * r / 16384);
    }
}

// Fills p with freshly drawn volume and pitch, then distance and balance when there is a location.
// An unknown sound leaves everything 0, which play_sound treats as inaudible. Each call draws
// again, so update_sounds has to put the starting values back.
void make_sound_parameters(int16 sound, const sound_location *location, int16 pitch_factor, sound_parameters *p)
{
    const sound_definition *d = get_sound_definition(sound);
    std::memset(p, 0, sizeof *p);
    if (!d)
        return;
    p->pitch = int16((int32(pitch_factor) * randomized_value(d->pitch_base, d->pitch_spread)) >> 8);
    p->pitch_copy = p->pitch;
    p->volume = randomized_value(d->volume_base, d->volume_spread);
    p->loudness = loudness_class(d);
    p->effective_volume = p->left = p->right = p->volume;
    if (!location)
        return;
    p->positioned = 1;
    p->location = *location;
    const sound_hooks &hooks = get_sound_hooks();
    sound_listener listener;
    // With no camera the sound keeps its full volume on both sides but still counts as positioned.
    if (!hooks.get_listener(&listener))
        return;
    const world_point2d here = {location->point.x, location->point.y};
    const world_point2d there = {listener.position.x, listener.position.y};
    const int32 distance = world_distance2d(&here, &there);
    // Muffled means the sound's place is in media and below the height found there, unless the
    // definition opts out.
    const bool muffled = !(d->flags & _sound_is_never_muffled) && hooks.point_in_media(&here) &&
                         location->point.z < hooks.get_mesh_height_at_point(&here);
    const distance_entry &e = distance_table[p->loudness][muffled ? 0 : 1];
    int32 attenuation;
    if (distance <= e.near_distance)
        attenuation = e.near_volume;
    else if (distance < e.far_distance)
        attenuation = e.far_volume + (e.near_volume - e.far_volume) * (e.far_distance - distance) /
                                         (e.far_distance - e.near_distance);
    else
        attenuation = e.far_volume;
    p->effective_volume = int16((int32(p->volume) * attenuation) >> 8);
    p->left = p->right = p->effective_volume;
    add_sound_balance(location, p);
}

bool load_sound_for_playing(int16 sound)
{
    // The slot is the record of whether samples are in memory; a filled slot means there is
    // nothing to load, and the answer at the end is read from it again.
    void **slot = sound_samples_slot(sound);
    const sound_definition *d = get_sound_definition(sound);
    if (!slot || !d)
        return false;
    if (*slot)
        return true;
    const int32 size = sound_sample_block_size(d);
    if (size <= 0)
        return false;
    // Decoding takes a while: the real-time clock stands still meanwhile.
    const bool clock = get_game_data() != nullptr;
    // The previous state is put back afterwards, so a clock that was already suspended by someone
    // else stays suspended.
    const bool was_suspended = real_time_clock_suspended();
    if (clock)
        suspend_real_time_clock(true);
    void *block = nullptr;
    if (globals && globals->sample_cache) {
        bool purged = false;
        // The cache gets the address of the slot as well as the size; the plain allocation below
        // has to fill the slot itself.
        block = block_cache_allocate(globals->sample_cache, size, slot, &purged);
    } else {
        block = allocate_memory(uint32(size));
        if (!block)
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for sampled sound",
                         size);
        *slot = block;
    }
    if (block)
        load_sound_samples(sound, block);
    if (clock)
        suspend_real_time_clock(was_suspended);
    return *slot != nullptr;
}

void stop_channel(int16 channel)
{
    if (!globals || channel < 0 || channel >= number_of_sound_channels)
        return;
    // The voice stops first, because releasing the channel may let the cache purge the samples it
    // is reading.
    stop_voice(channel);
    release_channel(channel);
}

// The voice gets levels scaled by the master volume, but the channel keeps the unscaled ones: 200
// at a master of 128 plays at 100 and is stored as 200. Later changes of the master volume
// therefore start from the true level and don't add up.
void apply_channel_levels(int16 channel, const sound_parameters *p)
{
    const int32 master = get_master_volume();
    const voice_levels levels = {int16(p->effective_volume * master / 256), int16(p->left * master / 256),
                                 int16(p->right * master / 256)};
    set_voice_levels(channel, &levels);
    globals->channels[channel].parameters = *p;
}

bool start_channel_voice(int16 channel, int16 sound, int16 permutation, const sound_parameters *p)
{
    sound_definition *d = get_sound_definition(sound);
    const sound_permutation_header *h = get_sound_permutation(sound, permutation);
    const int16 *samples = get_permutation_samples(sound, permutation);
    sound_channel *c = &globals->channels[channel];
    // The record is cleared directly rather than released, because channel_count has not been
    // raised for this sound yet. The channel must already be free of any earlier sound when this
    // is called.
    if (!d || !h || !samples || !(h->flags & _permutation_playable) || h->packet_count == 0) {
        stop_voice(channel);
        free_channel_record(c);
        return false;
    }
    c->flags = 0;
    c->sound = sound;
    c->start_time = real_time();
    // Paired with the decrement in release_channel; the samples are locked before the voice starts
    // so that the cache can't purge them while they play.
    ++d->channel_count;
    void **slot = sound_samples_slot(sound);
    if (globals->sample_cache && slot && *slot)
        lock_cache_block(globals->sample_cache, *slot);
    // Levels are set before the voice starts, so it doesn't begin at those of the channel's
    // previous sound.
    apply_channel_levels(channel, p);
    start_voice(channel, samples, h->packet_count, h->channels > 1);
    return true;
}

void post_sound_caption(int16 sound, int16 permutation)
{
    const sound_definition *d = get_sound_definition(sound);
    const sound_hooks &hooks = get_sound_hooks();
    // Captions also appear at a master volume of 0, whether or not the player asked for them.
    if (!d || d->caption_list_index == NONE || !(hooks.captions_wanted() || get_master_volume() == 0))
        return;
    // Each variant has its own line, counted from first_caption: first caption 4 and variant 2
    // give string 6. A fixed caption, or no variant, uses the first.
    const int16 n = (permutation == NONE || (d->flags & _sound_caption_is_fixed)) ? d->first_caption
                                                                                    : int16(d->first_caption + permutation);
    const char *text = get_string_from_list(d->caption_list_index, n);
    if (text && *text)
        hooks.post_message(text);
}

int16 start_sound(int16 sound, const sound_parameters *p)
{
    const int16 permutation = select_permutation(sound);
    // Posted before a channel is sought, so the caption shows even when all channels are held by
    // stronger sounds.
    post_sound_caption(sound, permutation);
    if (p->effective_volume <= 0 || permutation == NONE)
        return NONE;
    const int16 channel = choose_sound_channel(sound, p);
    if (channel == NONE)
        return NONE;
    // Comes after the channel choice, which may have stopped a sound and freed its block for
    // purging. The result isn't needed here, since start_channel_voice refuses a sound without
    // samples.
    load_sound_for_playing(sound);
    return start_channel_voice(channel, sound, permutation, p) ? channel : int16(NONE);
}

int16 play_sound(int16 sound, int16 owner, const sound_location *location, int16 pitch_factor)
{
    if (sound == NONE)
        return NONE;
    // While sound is off, muted or at volume 0 the caption is still posted, and choosing a variant
    // for it moves the round in select_permutation on as usual.
    if (!globals || !globals->sound_on || globals->muted || get_master_volume() == 0) {
        post_sound_caption(sound, get_sound_definition(sound) ? select_permutation(sound) : int16(NONE));
        return NONE;
    }
    if (!get_sound_definition(sound))
        return NONE;
    sound_parameters p;
    make_sound_parameters(sound, location, pitch_factor, &p);
    // A sound too far away to hear ends here, before any caption or variant is chosen.
    if (p.effective_volume <= 0)
        return NONE;
    const int16 channel = start_sound(sound, &p);
    if (channel == NONE)
        return NONE;
    sound_channel *c = &globals->channels[channel];
    if (!location) {
        c->flags = _channel_has_no_location;
        c->owner = NONE;
        c->location_source = nullptr;
    } else {
        // The pointer itself is kept and update_sounds reads through it on each pass, so the
        // caller's location must outlive the sound. Callers with a temporary location use
        // play_sound_at.
        c->location_source = location;
        c->location = *location;
        c->owner = owner;
    }
    return channel;
}

int16 play_sound_at(int16 sound, int16 owner, const sound_location *location, int16 pitch_factor)
{
    const int16 channel = play_sound(sound, owner, location, pitch_factor);
    // Drops the pointer but keeps the copy in the channel, so the sound stays where it started.
    if (channel != NONE && location)
        globals->channels[channel].location_source = nullptr;
    return channel;
}

int16 play_owner_sound(int16 sound, int16 owner, int16 pitch_factor)
{
    // This location is a local, hence play_sound_at below; the flag set afterwards makes
    // update_sounds ask for the owner's position instead.
    sound_location where{};
    if (sound == NONE || owner == NONE || !get_sound_hooks().get_owner_location(owner, &where.point))
        return NONE;
    const int16 channel = play_sound_at(sound, owner, &where, pitch_factor);
    if (channel != NONE)
        globals->channels[channel].flags |= _channel_follows_owner;
    return channel;
}

// Plays without position on the background channel, outside choose_sound_channel, so narration
// neither competes with positioned sounds nor is cut off by them. No caption is posted from here.
void play_narration_sound(int16 sound)
{
    if (!globals || !globals->sound_on || globals->muted || get_master_volume() == 0)
        return;
    const sound_definition *d = get_sound_definition(sound);
    if (!d)
        return;
    sound_parameters p{};
    p.volume = randomized_value(d->volume_base, d->volume_spread);
    p.pitch = p.pitch_copy = randomized_value(d->pitch_base, d->pitch_spread);
    p.loudness = loudness_class(d);
    p.effective_volume = p.left = p.right = p.volume;
    if (p.volume <= 0)
        return;
    sound_channel *c = &globals->channels[background_channel];
    if (c->sound != sound)
        stop_channel(background_channel);
    stop_voice(background_channel);
    release_channel(background_channel);
    // The earlier sound on this channel has been stopped by now, so if no variant is chosen or
    // loading fails the channel stays silent.
    const int16 permutation = select_permutation(sound);
    if (permutation == NONE || !load_sound_for_playing(sound))
        return;
    if (start_channel_voice(background_channel, sound, permutation, &p))
        c->flags = _channel_has_no_location;
}

// NONE matches anything for either argument, so NONE for both stops all positioned sounds. The
// background channel is not touched.
void stop_sound(int16 owner, int16 sound)
{
    if (!globals)
        return;
    for (int16 i = 0; i < number_of_positioned_channels; ++i) {
        const sound_channel *c = &globals->channels[i];
        if (c->sound != NONE && (owner == NONE || c->owner == owner) && (sound == NONE || c->sound == sound))
            stop_channel(i);
    }
}

void stop_sounds_of_owner(int16 owner)
{
    if (!globals || owner == NONE)
        return;
    for (int16 i = 0; i < number_of_positioned_channels; ++i) {
        sound_channel *c = &globals->channels[i];
        if (c->sound == NONE || c->owner != owner)
            continue;
        const sound_definition *d = get_sound_definition(c->sound);
        // A looping sound would go on without its owner, so it is stopped; others play to their
        // end where they are. Clearing location_source matters because the next update would
        // otherwise still read through it.
        if (d && (d->flags & _sound_is_looping)) {
            stop_channel(i);
        } else {
            c->owner = NONE;
            c->location_source = nullptr;
            c->flags &= uint16(~_channel_follows_owner);
        }
    }
}

// Checks the voice as well as the record, so a finished sound not yet released doesn't count.
// Unlike stop_sound it includes the background channel, and NONE asks whether anything is playing.
bool is_sound_playing(int16 sound)
{
    if (!globals)
        return false;
    for (int16 i = 0; i < number_of_sound_channels; ++i) {
        const sound_channel *c = &globals->channels[i];
        if (c->sound != NONE && voice_status(i) != 0 && (sound == NONE || c->sound == sound))
            return true;
    }
    return false;
}

void adjust_sound_volume(int16 mode)
{
    // Modes 0 and 1 move the volume an eighth up or down, while 2 and 3 go straight to silence or
    // full from any level thanks to the clamp: 240 + 32 = 272 becomes 256.
    static const int16 steps[] = {32, -32, -256, 256};
    if (mode < 0 || mode > 3) {
        debug_print("bad mode #%d to adjust_sound_volume()", int32(mode));
        return;
    }
    if (!preferences())
        return;
    int32 volume = get_master_volume() + steps[mode];
    volume = volume < 0 ? 0 : volume > 256 ? 256 : volume;
    set_master_volume(int16(volume));
    show_volume_caption(int16(volume));
    // Any volume above 0 also lifts a mute set elsewhere. The new volume must be stored before the
    // refresh, which reads it back for each playing channel.
    set_sounds_muted(volume == 0);
    refresh_sound_channels();
}

void refresh_sound_channels()
{
    if (!globals)
        return;
    for (int16 i = 0; i < number_of_sound_channels; ++i)
        if (globals->channels[i].sound != NONE)
            apply_channel_levels(i, &globals->channels[i].parameters);
}

// Blocks the caller until the fade is done. The preference volume itself is lowered step by step
// and put back at the end, so nothing may save the preferences in between.
void fade_out_all_sounds(int16 ticks)
{
    if (!globals || !is_sound_playing(NONE) || !preferences())
        return;
    const int16 kept = get_master_volume();
    const uint32 start = real_time();
    const uint32 wait_start = machine_tick_count();
    // The real-time counter moves on the timer thread; without it (sound tests, a
    // stopped timer) the millisecond clock stands in, at 30 ticks a second.
    auto elapsed_ticks = [&] {
        const uint32 counted = real_time() - start;
        const uint32 by_clock = (machine_tick_count() - wait_start) * 30 / 1000;
        return counted > by_clock ? counted : by_clock;
    };
    while (elapsed_ticks() < 2)
        SDL_Delay(1);
    int32 fraction = 0;
    while (fraction <= 255) {
        // Fraction runs to 256, the cap for a late wake-up. With 30 ticks, 15 elapsed give 128 and
        // a kept volume of 256 plays at 128; ticks of 0 or less jump straight to silence.
        fraction = ticks > 0 ? int32(min_of<uint32>(elapsed_ticks() * 256 / uint32(ticks), 256)) : 256;
        const int16 master = int16(kept * (256 - fraction) >> 8);
        set_master_volume(master);
        for (int16 i = 0; i < number_of_sound_channels; ++i) {
            if (globals->channels[i].sound == NONE)
                continue;
            // Once the master reaches 0 the channels are stopped rather than held at no volume, so
            // none is still playing when the kept volume returns.
            if (master == 0)
                stop_channel(i);
            else
                apply_channel_levels(i, &globals->channels[i].parameters);
        }
        if (fraction <= 255)
            SDL_Delay(1);
    }
    set_master_volume(kept);
}

void update_sounds(int16 elapsed)
{
    if (!globals || !globals->sound_on)
        return;
    const uint32 now = real_time();
    // At most one pass per tick of the real-time counter, however often the main loop calls.
    if (now == globals->last_update)
        return;
    // Finished sounds are released before the positional pass, so it doesn't work out levels for
    // them.
    for (int16 i = 0; i < number_of_positioned_channels; ++i)
        if (globals->channels[i].sound != NONE && voice_status(i) == 0)
            release_channel(i);
    if (globals->positional_updates) {
        for (int16 i = 0; i < number_of_positioned_channels; ++i) {
            sound_channel *c = &globals->channels[i];
            if (c->sound == NONE)
                continue;
            if (c->location_source)
                c->location = *c->location_source;
            // An owner that is gone leaves its sound where it last was.
            if ((c->flags & _channel_follows_owner) &&
                !get_sound_hooks().get_owner_location(c->owner, &c->location.point)) {
                c->owner = NONE;
                c->flags &= uint16(~_channel_follows_owner);
            }
            sound_parameters p;
            make_sound_parameters(c->sound, (c->flags & _channel_has_no_location) ? nullptr : &c->location, 256, &p);
            // The volume and pitch drawn when the sound started stay; distance and balance follow.
            if (p.volume != c->parameters.volume && p.volume > 0) {
                // Rescales the new draw to the starting volume: started at 200, redrawn at 250
                // with an effective 125, the result is 125 * 200 / 250 = 100.
                const int32 scale = c->parameters.volume;
                p.effective_volume = int16(p.effective_volume * scale / p.volume);
                p.left = int16(p.left * scale / p.volume);
                p.right = int16(p.right * scale / p.volume);
                p.volume = int16(scale);
            }
            p.pitch = c->parameters.pitch;
            p.pitch_copy = c->parameters.pitch_copy;
            // A sound that has moved out of hearing is stopped for good; it does not come back
            // when the listener returns.
            if (p.effective_volume <= 0)
                stop_channel(i);
            else
                apply_channel_levels(i, &p);
        }
    }
    update_background_ambient();
    update_ambient_sources(elapsed);
    globals->last_update = now;
}

} // namespace vask
