// Fades: the table of 32 fade types, their effect procedures on colour tables, and
// the one active fade advanced on the machine clock. Nothing here feeds the
// simulation: the flicker and randomize draws come from the module's own generator.
#include "world/fades.h"

#include "cseries/errors.h"
#include "cseries/machine.h"

#include <cmath>
#include <cstring>

namespace vask {

namespace {

// A fade recomputes a whole destination colour table from its source table, at an intensity that
// moves from the type's first value to its last as the milliseconds pass. start_fade_at applies
// the first intensity and keeps both table pointers in the globals, update_fades_at works out
// later intensities from the time elapsed, and stop_fade jumps to the last one. The effects are
// rules for a single channel, run over the table by each_channel. Until initialize_fades has
// succeeded, starts are ignored, while apply_fade and the effects work without the globals.
constexpr const char *source_file = "fades";

// Indexed by fade type, so the order of the rows is part of the interface. Columns are effect,
// colour, first and last intensity, milliseconds, flags, priority. Type 5 starts at 49152, three
// quarters red, and reaches the plain source after 250 ms; type 3 runs the other way, from the
// source to black.
const fade_definition fade_table[number_of_fade_types] = {
    {tint_color_table, {0, 0, 0, 0}, 65536, 65536, 0, 1, 0},
    {tint_color_table, {0, 0, 0, 0}, 65536, 0, 500, 1, 0},
    {tint_color_table, {0, 0, 0, 0}, 65536, 0, 1500, 1, 0},
    {tint_color_table, {0, 0, 0, 0}, 0, 65536, 500, 1, 0},
    {tint_color_table, {0, 0, 0, 0}, 0, 0, 0, 1, 0},
    {tint_color_table, {65535, 0, 0, 0}, 49152, 0, 250, 0, 0},
    {tint_color_table, {65535, 0, 0, 0}, 65536, 0, 750, 0, 25},
    {tint_color_table, {0, 65535, 0, 0}, 32768, 0, 250, 0, 0},
    {tint_color_table, {65535, 65535, 50000, 0}, 65536, 0, 333, 0, 0},
    {tint_color_table, {65535, 65535, 50000, 0}, 65536, 0, 4000, 0, 100},
    {tint_color_table, {65535, 65535, 0, 0}, 65536, 0, 500, 0, 50},
    {tint_color_table, {65535, 65535, 0, 0}, 65536, 0, 1000, 0, 75},
    {tint_color_table, {55040, 27392, 65535, 0}, 49152, 0, 250, 0, 0},
    {tint_color_table, {43264, 65535, 57344, 0}, 49152, 0, 500, 0, 0},
    {tint_color_table, {65535, 65535, 65535, 0}, 32768, 0, 250, 0, 0},
    {tint_color_table, {65535, 65535, 65535, 0}, 65536, 0, 500, 0, 25},
    {tint_color_table, {65535, 32768, 0, 0}, 65536, 0, 250, 0, 0},
    {tint_color_table, {65535, 32768, 0, 0}, 16384, 0, 3000, 0, 25},
    {tint_color_table, {0, 65535, 0, 0}, 49152, 0, 500, 0, 0},
    {tint_color_table, {65535, 0, 65535, 0}, 16384, 0, 3000, 0, 25},
    {randomize_color_table, {0, 0, 0, 0}, 65536, 0, 375, 0, 0},
    {negate_color_table, {65535, 65535, 65535, 0}, 65536, 0, 500, 0, 0},
    {negate_color_table, {65535, 65535, 65535, 0}, 65536, 0, 1500, 0, 25},
    {negate_color_table, {0, 65535, 0, 0}, 65536, 0, 500, 2, 0},
    {burn_color_table, {0, 65535, 0, 0}, 65536, 0, 750, 0, 0},
    {filter_color_table, {0, 65535, 65535, 0}, 65536, 0, 1000, 0, 0},
    {burn_color_table, {0, 0, 65535, 0}, 65536, 0, 1500, 0, 0},
    {filter_color_table, {0, 65535, 0, 0}, 65536, 0, 2000, 0, 0},
    {colorize_color_table, {35072, 0, 35072, 0}, 65536, 0, 2000, 0, 0},
    {colorize_color_table, {0, 0, 65535, 0}, 65536, 0, 2000, 0, 0},
    {colorize_color_table, {65535, 16384, 0, 0}, 65536, 0, 2000, 0, 0},
    {colorize_color_table, {32768, 65535, 0, 0}, 65536, 0, 2000, 0, 0},
};

// Exponents for channels scaled to 0..1: above 1 darkens, below 1 brightens, and level 2 is
// neutral.
const double gamma_levels[8] = {1.3, 1.15, 1.0, 0.95, 0.9, 0.85, 0.77, 0.7};

struct fade_globals {
    uint16 flags;   // 0x8000: a fade is active
    // Keeps its old value after a fade ends, so it means something only while the active flag is
    // set.
    int16 type;
    uint32 start, start_copy;
    // Both tables belong to the caller and must outlive the fade. The source is read again at each
    // step, so changing it changes the rest of the fade.
    const color_table *source;
    color_table *destination;
};
constexpr uint16 fade_active = 0x8000;
fade_globals *fades = nullptr;
uint16 generator = 1;

// A 16-bit shift register: 1 gives 0xB400, then 0x5A00. It cannot reach 0, where it would stick,
// because a 1 shifted out always sets the top bit again.
uint16 fade_random()
{
    const bool out = generator & 1;
    generator = uint16(generator >> 1);
    if (out)
        generator ^= 0xB400;
    return generator;
}

// Every channel of every entry through one rule.
template <typename Rule>
void each_channel(const color_table *source, color_table *destination, const rgb_color *color, Rule rule)
{
    // The count is copied as it stands; only the loop below is bounded, so a negative count writes
    // no entries.
    destination->color_count = source->color_count;
    const int32 count = source->color_count < 0 ? 0 : source->color_count > maximum_color_table_entries
                                                           ? maximum_color_table_entries
                                                           : source->color_count;
    for (int32 i = 0; i < count; ++i) {
        // A reference, not a copy: with source and destination the same table, the rule for green
        // would see the red already changed, which matters to colorize_color_table.
        const rgb_color &s = source->colors[i];
        rgb_color &d = destination->colors[i];
        d.red = uint16(rule(int32(s.red), int32(color->red), s));
        d.green = uint16(rule(int32(s.green), int32(color->green), s));
        d.blue = uint16(rule(int32(s.blue), int32(color->blue), s));
    }
}

} // namespace

void tint_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity)
{
    // Intensity is cut to 256 steps, which keeps the product within 32 bits. At 49152 the step is
    // 192, so a channel of 0 tinted toward 65535 becomes 65535 * 192 >> 8 = 49151.
    each_channel(source, destination, color,
                 [intensity](int32 c, int32 q, const rgb_color &) { return c + (((q - c) * (intensity >> 8)) >> 8); });
}

void randomize_color_table(const color_table *source, color_table *destination, const rgb_color *color,
                           int32 intensity)
{
    // The mask is the smallest run of one bits that covers the intensity: 100 gives 127, 40000
    // gives 65535. An intensity of 0 or less leaves it 0, and the source passes through unchanged.
    uint32 mask = 0;
    if (intensity > 0) {
        const uint32 limit = uint32(intensity < 65535 ? intensity : 65535);
        while (mask < limit)
            mask = (mask << 1) | 1;
    }
    // Each channel takes its own draw, and the sum wraps at 16 bits, so a bright channel can turn
    // dark.
    each_channel(source, destination, color,
                 [mask](int32 c, int32, const rgb_color &) { return uint16(c + (fade_random() & mask)); });
}

void negate_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity)
{
    // The distance from full strength holds the inverted value back. With colour 65535, a channel
    // of 10000 inverts to 55535; at intensity 32768 it gives 55535 - 32768 = 22767. Dark channels
    // can only rise and bright ones only fall, and where the colour is 0 the channel stays as it
    // was.
    const int32 k = 65536 - intensity;
    each_channel(source, destination, color, [k](int32 c, int32 q, const rgb_color &) {
        return c <= 32768 ? max_of((c ^ q) - k, c) : min_of((c ^ q) + k, c);
    });
}

void burn_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity)
{
    // The computed value is a ceiling pinned to 0..c, so a channel can only darken. At intensity
    // 65536 the first term is -1 and every channel becomes 0.
    each_channel(source, destination, color, [intensity](int32 c, int32 q, const rgb_color &) {
        return pin((65535 - intensity) - int32((int64(65535 - q) * c) >> 16), int32(0), c);
    });
}

void filter_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity)
{
    // At full intensity the channel is multiplied by the colour as a fraction; lower intensities
    // add slack until the source value wins the minimum. The product needs 64 bits, since 65535 *
    // 65535 overflows an int32.
    each_channel(source, destination, color, [intensity](int32 c, int32 q, const rgb_color &) {
        return min_of(int32((int64(q) * c) >> 16) + (65536 - intensity), c);
    });
}

void colorize_color_table(const color_table *source, color_table *destination, const rgb_color *color,
                          int32 intensity)
{
    // The entry's brightest channel sets how much of the colour it receives, and intensity blends
    // toward that. At 65536 a white entry has m = 255, so a colour channel of 65535 gives 65279
    // and one of 0 gives 0.
    each_channel(source, destination, color, [intensity](int32 c, int32 q, const rgb_color &s) {
        const int32 m = max_of(max_of(int32(s.red), int32(s.green)), int32(s.blue)) >> 8;
        return c + int32(((int64((q * m) >> 8) - c) * ((intensity >> 8) & 65535)) >> 8);
    });
}

void initialize_fades()
{
    if (fades)
        return;
    fades = static_cast<fade_globals *>(allocate_memory(uint32(sizeof(fade_globals))));
    if (!fades) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for fades", 24);
        return;
    }
    std::memset(fades, 0, sizeof *fades);
    fades->type = NONE;
}

const fade_definition *get_fade_definition(int16 type)
{
    return type >= 0 && type < number_of_fade_types ? &fade_table[type] : nullptr;
}

int16 get_fade_duration(int16 type)
{
    const fade_definition *d = get_fade_definition(type);
    return d ? d->duration : int16(0);
}

void apply_fade(int16 type, int32 intensity, const color_table *source, color_table *destination)
{
    const fade_definition *d = get_fade_definition(type);
    if (d && source && destination)
        d->effect(source, destination, &d->color, intensity);
}

bool fade_is_active() { return fades && (fades->flags & fade_active); }
int16 get_active_fade_type() { return fade_is_active() ? fades->type : int16(NONE); }

void start_fade_at(int16 type, const color_table *source, color_table *destination, uint32 now)
{
    const fade_definition *d = get_fade_definition(type);
    if (!fades || !d)
        return;
    // Refusals come before anything is written, so the running fade keeps its tables and its
    // clock. Only a strictly higher priority blocks; an equal one is replaced.
    if (fade_is_active()) {
        const fade_definition *active = get_fade_definition(fades->type);
        if (active->priority > d->priority)
            return;
        // The unsigned difference stays right when the millisecond clock wraps past 0.
        if (now - fades->start < 500 && type == fades->type)
            return;
    }
    // Cleared before the duration test, so an instant type also ends the running fade and leaves
    // none active.
    fades->flags &= ~fade_active;
    apply_fade(type, d->initial_intensity, source, destination);
    if (d->duration == 0)
        return;
    fades->type = type;
    fades->start = fades->start_copy = now;
    fades->source = source;
    fades->destination = destination;
    fades->flags |= fade_active;
}

void start_fade(int16 type, const color_table *source, color_table *destination)
{
    start_fade_at(type, source, destination, machine_tick_count());
}

bool update_fades_at(uint32 now)
{
    if (!fade_is_active())
        return false;
    // Not null here: start_fade_at stores a type only after its definition was found.
    const fade_definition *d = get_fade_definition(fades->type);
    // The full 32-bit difference: a fade left unattended for half a minute ends
    // instead of wrapping back to its start.
    const uint32 elapsed = now - fades->start;
    // The last step uses the exact final intensity, however late the call comes.
    if (elapsed >= uint32(d->duration)) {
        apply_fade(fades->type, d->final_intensity, fades->source, fades->destination);
        fades->flags &= ~fade_active;
    } else if (elapsed > 124) {
        // For the first 124 ms the table keeps its initial intensity. Type 5 at 125 ms gives 49152
        // + 125 * -49152 / 250 = 24576. The int64 keeps the product signed; an unsigned elapsed
        // would turn the falling difference into a huge positive number.
        int32 intensity = d->initial_intensity +
                          int32(int64(elapsed) * (d->final_intensity - d->initial_intensity) / d->duration);
        if (d->flags & _fade_random_flicker) {
            const int32 difference = d->final_intensity - intensity;
            // A difference of 0 would make the remainder a division by zero.
            if (difference != 0)
                intensity += int32(fade_random()) % difference;
        }
        apply_fade(fades->type, intensity, fades->source, fades->destination);
    }
    return fade_is_active();
}

bool update_fades() { return update_fades_at(machine_tick_count()); }

void stop_fade()
{
    if (!fade_is_active())
        return;
    const fade_definition *d = get_fade_definition(fades->type);
    apply_fade(fades->type, d->final_intensity, fades->source, fades->destination);
    fades->flags &= ~fade_active;
}

void full_fade(int16 type, const color_table *table)
{
    // Blocks the caller in a busy loop for the whole fade, 4000 ms for type 9. If a running fade
    // refuses this one, the loop waits for that fade instead.
    color_table *copy = static_cast<color_table *>(allocate_memory(uint32(sizeof(color_table))));
    if (!copy)
        return;
    std::memcpy(copy, table, sizeof *copy);
    start_fade(type, table, copy);
    while (update_fades()) {
    }
    // Only after the loop, because the globals point at the copy while the fade is active.
    free_memory(copy);
}

void gamma_correct_color_table(const color_table *source, color_table *destination, int16 level)
{
    // A level outside 0..7 takes the nearest end. At level 7 a channel of 16384, about 0.25, rises
    // to about 0.38, near 24800, while 0 and 65535 stay fixed at any level.
    const double gamma = gamma_levels[pin(level, int16(0), int16(7))];
    destination->color_count = source->color_count;
    const int32 count = pin(source->color_count, int32(0), maximum_color_table_entries);
    for (int32 i = 0; i < count; ++i) {
        const rgb_color &s = source->colors[i];
        rgb_color &d = destination->colors[i];
        d.red = uint16(std::pow(s.red / 65535.0, gamma) * 65535);
        d.green = uint16(std::pow(s.green / 65535.0, gamma) * 65535);
        d.blue = uint16(std::pow(s.blue / 65535.0, gamma) * 65535);
    }
}

} // namespace vask
