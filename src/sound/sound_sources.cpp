// Sound sources placed by markers, their volume fades and the gathering of the
// audible ones for the ambient channels. The map set-up places them through the
// marker-type table; map actions and the ambient code call the rest. Main thread.
#include "sound/sound_sources.h"

#include "cseries/byte_swapping.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"

#include <cstdlib>
#include "shell/world_clock.h"

namespace vask {

namespace {

// Keeps a level's ambient emitters in a fixed array, creates them from raw marker records and
// hands the audible ones to the caller's table on request. Palette entries have to be resolved
// first, because marker placement reads the index that the palette procedure writes at byte 30. A
// fade is stored as start, length and target and worked out only while gathering, so nothing else
// needs to advance it. The array is allocated once, then made valid for each map before markers
// are placed.
data_array sound_sources = {"sound source", maximum_sound_sources, int16(sizeof(sound_source_data)), 0,
                            0, 0, 0, 0, nullptr, nullptr};

// A per-axis limit that rejects distant sources before the distance is computed; beyond it a
// source is unheard even if its silent distance is larger.
constexpr world_distance source_hearing_box = 24576;
constexpr int16 maximum_gathered_candidates = 7;

int32 real_time() { return int32(sound_real_time()); }

// The search compares the salt, which placement derives from the marker's identifier; the first
// match in index order wins. Free slots come back as null and are skipped.
sound_source_data *find_source(int16 identifier)
{
    if (sound_sources.high_water < 0)
        return nullptr;
    for (int16 i = 0; i < sound_sources.high_water; ++i) {
        sound_source_data *s = static_cast<sound_source_data *>(get_used_datum(&sound_sources, i));
        if (s && s->salt == identifier)
            return s;
    }
    return nullptr;
}

} // namespace

void initialize_sound_sources()
{
    if (!sound_sources.data)
        allocate_data_array(&sound_sources);
}

void initialize_sound_sources_for_new_map() { make_data_array_valid(&sound_sources); }
void dispose_sound_sources_for_map() { invalidate_data_array(&sound_sources); }
data_array *get_sound_source_array() { return &sound_sources; }

void ambient_sound_palette_proc(void *palette_entry)
{
    uint8 *entry = static_cast<uint8 *>(palette_entry);
    const tag ambient_tag = read_unaligned<tag>(entry + 4);
    // NONE is handled here because get_definition reports an error when asked for it.
    const int16 index =
        ambient_tag == tag(NONE) ? int16(NONE) : get_definition(get_ambient_sound_definitions(), ambient_tag);
    write_unaligned<int16>(entry + 30, index);
}

int16 new_sound_source_from_marker(void *marker_record)
{
    uint8 *marker = static_cast<uint8 *>(marker_record);
    const uint8 *entry =
        static_cast<const uint8 *>(get_sound_hooks().get_marker_palette_entry(sound_source_marker_type,
                                                                                 read_unaligned<int16>(marker + 6)));
    if (!entry)
        return NONE;
    const int16 ambient = read_unaligned<int16>(entry + 30);
    // These checks come before new_datum, so a marker without a usable sound takes up no slot.
    if (ambient == NONE || !get_ambient_sound_definition(ambient))
        return NONE;
    const int16 index = new_datum(&sound_sources);
    if (index == NONE)
        return NONE;
    sound_source_data *source = static_cast<sound_source_data *>(get_used_datum(&sound_sources, index));
    const int16 identifier = read_unaligned<int16>(marker + 8);
    source->ambient = ambient;
    // Bit 0 of the marker's flags starts the source silent, until a fade raises it.
    source->current_volume = (read_unaligned<uint32>(marker) & 1) ? int16(0) : int16(256);
    source->target_volume = source->current_volume;
    source->fade_start = NONE;
    source->fade_length = 0;
    source->marker_identifier = identifier;
    source->location = {read_unaligned<int32>(marker + 12), read_unaligned<int32>(marker + 16),
                        read_unaligned<int32>(marker + 20)};
    // This replaces the salt given by new_datum and must come before the salt is copied into the
    // marker at byte 62.
    set_unique_datum_salt(&sound_sources, index, identifier);
    write_unaligned<int16>(marker + 60, index);
    write_unaligned<int16>(marker + 62, source->salt);
    return index;
}

void set_sound_source_target(int16 identifier, int16 volume, int32 ticks)
{
    sound_source_data *source = find_source(identifier);
    if (!source)
        return;
    const bool fading = source->fade_start != NONE;
    // An idle source is compared by its current volume, a fading one by its target. Repeating the
    // request for 256 during a fade to 256 therefore does not restart the fade.
    if ((!fading && source->current_volume != volume) || (fading && source->target_volume != volume)) {
        source->target_volume = volume;
        source->fade_length = ticks;
        source->fade_start = real_time();
    }
}

void get_sound_source_location(int16 identifier, world_point3d *location)
{
    const sound_source_data *source = find_source(identifier);
    *location = source ? source->location : world_point3d{0, 0, 0};
}

void gather_sound_sources(void *table, int16 *count, ambient_candidate_procedure add)
{
    const sound_hooks &hooks = get_sound_hooks();
    sound_listener listener;
    if (!hooks.get_listener(&listener))
        return;
    int16 particle_ambient = NONE, level = 0;
    if (hooks.get_particle_ambient_sound(&particle_ambient, &level) && particle_ambient != NONE &&
        *count < maximum_gathered_candidates) {
        const int32 v = level;
        // The curve lifts low levels and keeps the ends: 0 gives 0, 64 gives 112, 128 gives 192
        // and 256 gives 256. Passing the listener's own position puts the sound at no distance.
        add(table, &listener.position, particle_ambient, int16(256 - (256 - v) * (256 - v) / 256));
    }
    if (sound_sources.high_water < 0)
        return;
    const int32 now = real_time();
    for (int16 i = 0; i < sound_sources.high_water; ++i) {
        sound_source_data *source = static_cast<sound_source_data *>(get_used_datum(&sound_sources, i));
        if (!source)
            continue;
        int32 volume = source->current_volume;
        if (source->fade_start != NONE) {
            const int32 elapsed = now - source->fade_start;
            // A zero length always ends here, which keeps the division below from dividing by
            // zero. A negative elapsed time, from a counter that went back, also ends the fade.
            if (elapsed >= source->fade_length || elapsed < 0) {
                source->current_volume = source->target_volume;
                source->fade_start = NONE;
                volume = source->current_volume;
            } else {
                // The stored volume stays at the fade's starting value until the end. From 0 to
                // 256 over 30 ticks, tick 10 gives 85.
                volume = source->current_volume +
                         (source->target_volume - source->current_volume) * elapsed / source->fade_length;
            }
        }
        const world_point3d &p = source->location;
        // The range tests follow the fade step, so sources out of hearing still finish their
        // fades.
        if (std::abs(p.x - listener.position.x) > source_hearing_box ||
            std::abs(p.y - listener.position.y) > source_hearing_box)
            continue;
        const ambient_sound_definition *ambient = get_ambient_sound_definition(source->ambient);
        if (!ambient)
            continue;
        const world_point2d a = {p.x, p.y}, b = {listener.position.x, listener.position.y};
        const int32 d = world_distance2d(&a, &b);
        const int32 silent = ambient->silent_distance, full = ambient->full_volume_distance;
        if (d > silent)
            continue;
        // Volume falls linearly between the two distances: with full 1000, silent 5000 and d 3000,
        // 256 becomes 128. Requiring silent above full avoids a zero divisor.
        if (d > full && silent > full)
            volume = volume * (silent - d) / (silent - full);
        // Silent sources take no place in the table. The loop goes on when the table is full, so
        // that later fades still complete; add has to advance the count, as nothing here does.
        if (volume != 0 && *count < maximum_gathered_candidates)
            add(table, &source->location, source->ambient, int16(volume));
    }
}

} // namespace vask
