// Fire: on maps that allow it, burning ground. A projectile that carries fire lights
// the cell it lands on; a burning cell hurts what stands round it every eighth tick,
// sends nearby units a cell away, shows a flame and smoke, spreads now and then to
// its four neighbours with a strength falling by a third at each step, and goes out
// when its flame has lived out its lifetime and faded. A cell burns once.
// Start-up, the map set-up and its end call the lifecycle; the world tick updates
// it (after model effects, before mirror groups); projectiles light cells and the
// path finder asks which cells burn; the sound manager's ambient pass asks for the
// loudest fire near the listener.
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int16 maximum_fire_cells = 128;
constexpr int16 maximum_fire_spread_candidates = 128;
constexpr int16 fire_flame_group_count = 5;
constexpr int16 fire_smoke_group_count = 3;
constexpr int32 fire_fade_ticks = 150;
constexpr int32 fire_smoke_height = 640;
constexpr tag fire_ambient_sound_tag = four_cc("amfi");
// Fires farther than this from the listener along either axis are not heard.
constexpr int32 fire_hearing_range = 24576;
constexpr int16 maximum_heard_fire_cells = 64;
constexpr int16 maximum_ambient_sources = 7;

struct fire_cell_data {
    uint16 salt;
    int16 x, y;
    uint16 strength;          // spread strength, 0 .. 65535
    int16 flame;              // the flame's mirror group, NONE when none
    int16 cause[3];           // cause, cause unit, cause unit salt
    int16 smoke;              // the smoke's mirror group, NONE when none
    int32 ticks_left;         // the flame's life: fade-in, lifetime, fade-out
};

struct fire_cell_request {
    int16 x, y;
    uint16 strength;
    int16 cause[3];
};

// Ignition and spread chances by terrain type (0 .. 65535); a cell's is the mean of
// its two triangles' types.
extern const uint16 fire_flammability[16];
extern const uint16 fire_spread_chance[16];
uint16 cell_fire_chance(const uint16 table[16], int32 x, int32 y);

// Start-up: the "fire cells" array.
void initialize_fire_cells();
// Map set-up, after the mesh is loaded: on a map that allows fire, the array made
// valid and the spread countdown drawn; otherwise fire stays off for the map.
void initialize_fire_for_new_map();
// The same for a map that allows fire or not (tools and tests).
void start_fire_for_map(bool allowed);
// Map end.
void dispose_fire_cells();
// Per world tick.
void update_fire_cells();

data_array *get_fire_cell_array();
fire_cell_data *get_fire_cell(int16 index);
bool fire_enabled();

// A projectile's fire lands on a cell: it lights when it is unburned, no model
// stands in its 3 x 3 block, and the draw falls within its flammability.
void ignite_cell(int16 cause, int16 cause_unit, int16 cause_unit_salt, int16 x, int16 y);
// The cell is marked burned whatever follows; the new fire cell, NONE when the
// array is full.
int16 new_fire_cell(const fire_cell_request *request);
// Puts out the first fire of the cell (which stays burned).
void extinguish_cell(int16 x, int16 y);
bool cell_is_burning(int32 x, int32 y);
// 120 .. 269 ticks until the next spread.
void reset_fire_spread_countdown();
int32 get_fire_spread_countdown();

// The sound manager's add procedure for one audible place: a point, an 'amso' index
// and a volume 0 .. 256 that already carries the distance.
using fire_sound_procedure = void (*)(void *context, const world_point3d *location, int16 ambient, int16 volume);
// Once per sound update: the loudest burning cell near the listener, as fire's
// ambient sound ('amfi'), through add while count (the sources gathered so far) is
// below seven. Nothing without fire, a listener or the sound.
void add_fire_ambient_sounds(void *context, int16 count, fire_sound_procedure add);

} // namespace vask
