// Ambient sounds: gathering the audible ambients (the level's background, fires,
// particles, sound sources) into candidate tables each pass, and keeping channels 5,
// 6 and 7 playing the strongest. Called by update_sounds on the main thread.
#include "sound/ambient_sounds.h"

#include "shell/world_clock.h"
#include "sound/mixer.h"
#include "sound/sound_definitions.h"
#include "sound/sound_hooks.h"
#include "sound/sound_sources.h"

#include <cstring>

namespace vask {

namespace {

// False as well when there are no preferences to read, so a null pointer counts as the option
// being off.
bool gather_ambient_sources()
{
    const sound_preferences *p = static_cast<const sound_preferences *>(get_sound_preferences());
    return p && (p->flags & _sound_pref_gather_ambient_sources);
}

// Writes the index to *sound even when it returns null: NONE when the ambient has no definition or
// names no looping sound.
const sound_definition *looping_sound_of(int16 ambient, int16 *sound)
{
    const ambient_sound_definition *a = get_ambient_sound_definition(ambient);
    *sound = a ? a->looping_sound_index : int16(NONE);
    return *sound == NONE ? nullptr : get_sound_definition(*sound);
}

// Levels scaled by the looping sound's volume base; false when silent or without one.
bool scale_by_looping_sound(ambient_candidate *c, int16 *sound)
{
    const sound_definition *d = looping_sound_of(c->ambient, sound);
    if (!d)
        return false;
    sound_parameters &p = c->parameters;
    // Scales by 256ths: a volume base of 128 turns a level of 200 into 100, and a base of 256
    // leaves it alone.
    p.volume = int16(int32(d->volume_base) * p.volume / 256);
    p.effective_volume = p.volume;
    p.left = int16(int32(d->volume_base) * p.left / 256);
    p.right = int16(int32(d->volume_base) * p.right / 256);
    // Loudness is reduced to two classes, 0 or 1, which update_ambient_sources compares before
    // volume.
    p.loudness = d->loudness == 0 ? int16(0) : int16(1);
    return p.volume > 0;
}

// Keeps a channel playing its looping sound: a fresh permutation each time it ends.
void keep_playing(int16 channel)
{
    // give_channel only puts a sound in the channel, so this loop also starts the first voice, not
    // just the later ones. It leaves the channel as it is when no permutation can be chosen or the
    // sound can't be loaded.
    sound_channel *c = get_sound_channel(channel);
    while (c->sound != NONE && voice_status(channel) == 0) {
        const int16 sound = c->sound;
        const int16 permutation = select_permutation(sound);
        if (permutation == NONE || !load_sound_for_playing(sound))
            break;
        // Copied before the channel is stopped, because the new voice must start with the levels
        // the old one had.
        const sound_parameters p = c->parameters;
        stop_channel(channel);
        if (!start_channel_voice(channel, sound, permutation, &p))
            break;
        // An assignment, so it replaces whatever flags the channel held.
        c->flags = _channel_has_no_location;
    }
}

// Gives a channel to a looping sound with levels, or keeps it when it already plays it.
void give_channel(int16 channel, int16 sound, const sound_parameters *p)
{
    sound_channel *c = get_sound_channel(channel);
    // The same sound passes straight to the level update, so a playing voice isn't cut on each
    // pass, and the definition's channel count rises only when the channel changes sound.
    if (c->sound != sound) {
        stop_channel(channel);
        c->sound = sound;
        if (sound_definition *d = get_sound_definition(sound))
            ++d->channel_count;
    }
    apply_channel_levels(channel, p);
}

} // namespace

void clear_candidate_table(ambient_candidate_table *table, int16 size, bool positioned)
{
    // Zeroing leaves ambient at 0, which would pass for an index, so the loop below marks each
    // entry NONE. The size must not exceed maximum_positioned_candidates, the fixed length of
    // entries.
    std::memset(static_cast<void *>(table), 0, sizeof *table);
    table->size = size;
    table->positioned = positioned;
    for (ambient_candidate &c : table->entries)
        c.ambient = NONE;
}

void add_ambient_candidate(void *table_pointer, const world_point3d *location, int16 ambient, int16 intensity)
{
    ambient_candidate_table *table = static_cast<ambient_candidate_table *>(table_pointer);
    if (ambient == NONE || !get_ambient_sound_definition(ambient))
        return;
    sound_parameters levels{};
    // Without a location, or in the background table, the entry stays unpositioned and gets no
    // left/right balance.
    if (table->positioned && location) {
        levels.positioned = 1;
        levels.location.point = *location;
    }
    int16 looping = NONE;
    const sound_definition *d = looping_sound_of(ambient, &looping);
    if (d) {
        levels.volume = randomized_value(d->volume_base, d->volume_spread);
        // Both sides start equal to the drawn volume; the balance step then works on them, and
        // intensity is applied last. At intensity 128 a side of 180 becomes 90.
        levels.effective_volume = levels.left = levels.right = levels.volume;
        levels.loudness = d->loudness == 0 ? int16(0) : int16(1);
        if (levels.positioned)
            add_sound_balance(&levels.location, &levels);
        levels.volume = int16(int32(levels.volume) * intensity / 256);
        levels.effective_volume = levels.volume;
        levels.left = int16(int32(levels.left) * intensity / 256);
        levels.right = int16(int32(levels.right) * intensity / 256);
    } else {
        // No looping sound to take levels from. scale_by_looping_sound will reject this entry
        // later, but in the positioned table it stays long enough to run its random sound.
        levels.volume = levels.effective_volume = levels.left = levels.right = 256;
    }
    for (int16 i = 0; i < table->count; ++i) {
        ambient_candidate &c = table->entries[i];
        // A sound flagged as stackable gets an entry for each source; others share one entry per
        // ambient.
        if (c.ambient != ambient || (d && (d->flags & _sound_can_be_stacked)))
            continue;
        // Merging keeps the larger of each level: left/right of 100/40 and 60/90 give 100/90. The
        // location stays that of the first source added.
        c.parameters.volume = max_of(c.parameters.volume, levels.volume);
        c.parameters.effective_volume = c.parameters.volume;
        c.parameters.left = max_of(c.parameters.left, levels.left);
        c.parameters.right = max_of(c.parameters.right, levels.right);
        return;
    }
    // A full table drops newcomers whatever their strength, so the order of gathering matters;
    // merging above still works.
    if (table->count >= table->size)
        return;
    ambient_candidate &c = table->entries[table->count++];
    c.ambient = ambient;
    c.intensity = intensity;
    c.parameters = levels;
}

void update_background_ambient()
{
    ambient_candidate_table table;
    clear_candidate_table(&table, 1, false);
    const bool in_game = game_in_progress();
    // The preference is consulted only during a game; outside one the background is always
    // gathered.
    if (!in_game || gather_ambient_sources()) {
        // The table has one slot, so order is priority: the map's ambient gets it only when this
        // one is NONE or has no definition.
        add_ambient_candidate(&table, nullptr, get_background_ambient_sound(), 256);
        add_ambient_candidate(&table, nullptr, get_sound_hooks().get_map_ambient_sound(), 256);
    }
    int16 sound = NONE;
    ambient_candidate *c = table.count > 0 ? &table.entries[0] : nullptr;
    if (c && !scale_by_looping_sound(c, &sound))
        c = nullptr;
    if (!c) {
        // Only an empty table during a game stops the channel. A candidate that is silent or has
        // no looping sound leaves it untouched.
        if (table.count == 0 && in_game)
            stop_channel(background_channel);
        return;
    }
    give_channel(background_channel, sound, &c->parameters);
    keep_playing(background_channel);
}

void update_ambient_sources(int16 elapsed)
{
    ambient_candidate_table table;
    clear_candidate_table(&table, maximum_positioned_candidates, true);
    const sound_hooks &hooks = get_sound_hooks();
    // Fires are gathered whatever the preference says, and before the sound sources, so they have
    // first claim on the seven entries.
    hooks.add_fire_ambient_sounds(&table, table.count, add_ambient_candidate);
    if (gather_ambient_sources())
        gather_sound_sources(&table, &table.count, add_ambient_candidate);
    if (table.count == 0) {
        stop_channel(first_ambient_channel);
        stop_channel(first_ambient_channel + 1);
        return;
    }
    // Runs parallel to table.entries, so dropped entries are marked NONE in place rather than
    // removed.
    int16 sounds[maximum_positioned_candidates];
    for (int16 i = 0; i < table.count; ++i) {
        ambient_candidate &c = table.entries[i];
        ambient_sound_definition *a = get_ambient_sound_definition(c.ambient);
        if (a && a->random_sound_index != NONE) {
            // The timer lives in the ambient's definition and carries over between passes. This
            // step comes before the looping sound is checked, so ambients with only a random sound
            // are still heard.
            a->random_timer = int16(a->random_timer + elapsed);
            if (a->random_timer > a->random_interval) {
                // An interval of 0 plays nothing and only leads to drawing the next one.
                if (a->random_interval != 0)
                    play_ambient_random_sound(a->random_sound_index, &c.parameters.location.point,
                                              int16((int32(a->random_offset_distance) * effects_random()) >> 16));
                a->random_timer = 0;
                // With a base of 100, a spread of 60 and a draw of 32768 the interval is 100 + 30
                // = 130, and the sound plays on the first pass that takes the timer above 130.
                a->random_interval = int16(a->interval_base + ((int32(a->interval_spread) * effects_random()) >> 16));
            }
        }
        if (!scale_by_looping_sound(&c, &sounds[i]))
            c.ambient = NONE;
    }
    auto remaining = [&] {
        int16 n = 0;
        for (int16 i = 0; i < table.count; ++i)
            n = int16(n + (table.entries[i].ambient != NONE));
        return n;
    };
    // Drops one entry per round until at most two are left, one for each positioned channel.
    while (remaining() >= 3) {
        int16 weakest = NONE;
        for (int16 i = 0; i < table.count; ++i) {
            const ambient_candidate &c = table.entries[i];
            if (c.ambient == NONE)
                continue;
            if (weakest == NONE) {
                weakest = i;
                continue;
            }
            const sound_parameters &w = table.entries[weakest].parameters;
            // Loudness class decides before volume: an entry of class 0 at volume 200 goes before
            // one of class 1 at 50. On a full tie the later entry is dropped.
            if (c.parameters.loudness < w.loudness ||
                (c.parameters.loudness == w.loudness && c.parameters.volume <= w.volume))
                weakest = i;
        }
        table.entries[weakest].ambient = NONE;
    }
    // Survivors already playing keep their channels, so their voices run on. If channels 5 and 6
    // hold A and B and the survivors are B and C, B stays on 6 and C takes 5.
    bool taken[2] = {false, false};
    bool placed[maximum_positioned_candidates] = {};
    for (int16 i = 0; i < table.count; ++i) {
        if (table.entries[i].ambient == NONE)
            continue;
        for (int16 k = 0; k < 2; ++k) {
            const int16 channel = int16(first_ambient_channel + k);
            if (!taken[k] && get_sound_channel(channel)->sound == sounds[i]) {
                give_channel(channel, sounds[i], &table.entries[i].parameters);
                taken[k] = placed[i] = true;
                break;
            }
        }
    }
    int16 next = 0;
    for (int16 k = 0; k < 2; ++k) {
        if (taken[k])
            continue;
        const int16 channel = int16(first_ambient_channel + k);
        // Stopped even when no survivor is left to take it, which silences an ambient that has
        // dropped out.
        stop_channel(channel);
        while (next < table.count && (table.entries[next].ambient == NONE || placed[next]))
            ++next;
        if (next < table.count) {
            give_channel(channel, sounds[next], &table.entries[next].parameters);
            placed[next++] = true;
        }
    }
    keep_playing(first_ambient_channel);
    keep_playing(first_ambient_channel + 1);
}

void play_ambient_random_sound(int16 sound, const world_point3d *location, int16 offset_distance)
{
    if (!sound_manager_on() || sounds_muted() || get_master_volume() == 0) {
        // The caption is still posted when nothing can be heard.
        post_sound_caption(sound, NONE);
        return;
    }
    sound_location moved{};
    moved.point = *location;
    if (sine_table && cosine_table) {
        const int32 direction = effects_random();
        // Moves the point by the offset in a random direction: an offset of 512 with a cosine of
        // 8192 shifts x by 256.
        moved.point.x += int32(offset_distance) * angle_cosine(direction) / 16384;
        moved.point.y += int32(offset_distance) * angle_sine(direction) / 16384;
    }
    world_point2d low = {0, 0}, high = {0, 0};
    get_sound_hooks().get_map_extent(&low, &high);
    // The extent starts as zeros, so if the hook sets none the point isn't clamped; otherwise the
    // offset can't carry it off the map.
    if (high.x > low.x && high.y > low.y) {
        moved.point.x = moved.point.x < low.x ? low.x : moved.point.x > high.x ? high.x : moved.point.x;
        moved.point.y = moved.point.y < low.y ? low.y : moved.point.y > high.y ? high.y : moved.point.y;
    }
    sound_parameters p;
    make_sound_parameters(sound, &moved, 256, &p);
    const int16 channel = start_sound(sound, &p);
    if (channel == NONE)
        return;
    sound_channel *c = get_sound_channel(channel);
    c->owner = NONE;
    // With no owner or source to follow, the channel keeps its own copy of the point, since moved
    // ends with this call.
    c->location_source = nullptr;
    c->location = moved;
}

} // namespace vask
