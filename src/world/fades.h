// Fades: one colour table turned over time toward red, white, burnt, negative or
// black and back, by one of 32 fixed types, on the machine's millisecond clock. One
// fade at a time; a weaker fade does not interrupt a stronger one. Allocated at
// start-up; game code starts fades and calls update_fades until it answers false.
#pragma once

#include "cseries/cseries.h"
#include "graphics/bitmaps.h"

namespace vask {

constexpr int16 number_of_fade_types = 32;

using fade_effect_procedure = void (*)(const color_table *source, color_table *destination, const rgb_color *color,
                                       int32 intensity);

enum : uint16 {
    _fade_flag_1 = 1,          // types 0 to 4; read by nothing
    _fade_random_flicker = 2,
};

struct fade_definition {
    fade_effect_procedure effect;
    rgb_color color;
    int32 initial_intensity;   // 65536 = full
    int32 final_intensity;
    int16 duration;            // milliseconds; 0 = instant
    uint16 flags;
    int16 priority;
};

// Start-up: the fade globals (no fade active).
void initialize_fades();

const fade_definition *get_fade_definition(int16 type);
int16 get_fade_duration(int16 type);
// The initial intensity from source into destination at once; a fade with a
// duration stays active, unless a running fade of higher priority (or the same
// type started under 500 ms ago) keeps its place.
void start_fade(int16 type, const color_table *source, color_table *destination);
// True while a fade is active.
bool update_fades();
// The active fade's final intensity, and the fade ends.
void stop_fade();
bool fade_is_active();
// The active fade's type, NONE when none.
int16 get_active_fade_type();
// The table copied and faded into the copy to its end.
void full_fade(int16 type, const color_table *table);
void apply_fade(int16 type, int32 intensity, const color_table *source, color_table *destination);
// Level 0..7 of the gamma table.
void gamma_correct_color_table(const color_table *source, color_table *destination, int16 level);

// The same on a clock the caller gives (milliseconds), for tools and tests.
void start_fade_at(int16 type, const color_table *source, color_table *destination, uint32 now);
bool update_fades_at(uint32 now);

// The effect procedures.
void tint_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity);
void randomize_color_table(const color_table *source, color_table *destination, const rgb_color *color,
                           int32 intensity);
void negate_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity);
void burn_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity);
void filter_color_table(const color_table *source, color_table *destination, const rgb_color *color, int32 intensity);
void colorize_color_table(const color_table *source, color_table *destination, const rgb_color *color,
                          int32 intensity);

} // namespace vask
