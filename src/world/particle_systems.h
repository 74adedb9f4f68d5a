// Particle systems: a map's weather, particles falling through the whole map. A
// small population lives in a square column of cells, the particle cube, which tiles
// the map; its size follows a density that varies across the map and over a
// two-state weather cycle. The cycle is simulation (game_random, once per world tick,
// read by the simulation through particle_density_at); the particles and splashes
// are drawing only (effects_random). Start-up, map set-up (after the mesh and wind)
// and the map's end call the lifecycle; the scene build draws and splashes.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"
#include "tag_files/definitions.h"

namespace vask {

struct effect_view;

constexpr tag particle_system_group_tag = four_cc("part");
constexpr int16 maximum_particles = 256;

enum particle_system_flags : uint32 {
    _weather_waits_for_map_action = 0x1,
    _weather_not_felt = 0x2,            // splashes and the simulation read density 0
    _weather_fades_with_distance = 0x4,
};

struct weather_state_definition {
    int16 steady_base, steady_range;
    uint16 density_base, density_range;
    int16 change_base, change_range;
};

struct particle_system_definition {
    uint32 flags;
    tag collection_reference_tag;   // 'core'
    int32 near_limit, fade_start, far_limit;
    int16 sequence;
    int16 maximum_count;
    int16 reserved0;
    int16 picture_scale;            // 256 = 1.0
    int32 velocity_base[3];         // 16.16 per tick
    int32 velocity_range[3];
    int16 density_west, density_east, density_north, density_south;   // 8.8
    weather_state_definition states[2];
    tag ambient_sound_tag;          // 0 or NONE: none
    tag splash_group_tag;           // 'lpgr'; 0 or NONE: none
    int16 cube_side;                // cells, a power of two
    int16 top_height, floor_height;
    int16 splash_attempts;
    int16 splash_interval;          // ticks
    uint8 reserved1[16];
    int16 collection_reference_index;   // run time
    int16 collection_index;             // run time
    int16 shading_set;                  // run time
    int16 ambient_sound_index;          // run time
    int16 splash_group_index;           // run time
};
static_assert(sizeof(particle_system_definition) == 128);
extern const byte_swap_code particle_system_definition_byte_swap[];
extern const particle_system_definition default_particle_system_definition;

struct particle {
    int16 salt;
    uint16 x, y;                // inside the cube
    int16 z;                    // world height
    int32 velocity[3];          // 16.16 per tick
    int16 next;                 // in the same cube cell
};

// The weather and the splash timer (the array's globals); stored with the world.
struct particle_system_globals {
    int16 state;
    int32 countdown;
    int32 phase;                // 0 steady, 1 changing
    int16 change_length;
    uint16 old_density;
    uint16 density;             // of the state; the target during a change
    int16 intensity;            // 256 = 1.0
    int32 splash_group;
    int32 splash_timer;
    int32 cube_side;            // world units
};

// Start-up: the group and the "particle data" array, no system.
void initialize_particle_systems();
// Map set-up with the mesh's particle system tag: true when the map has weather.
bool initialize_particle_systems_for_new_map(tag system_tag);
// Map end.
void dispose_particle_systems();
// Per world tick: the weather cycle (game_random).
void update_particle_system_state();
// Once per world update, after its ticks: the falling particles (effects_random).
void update_particles(int16 ticks);
// The scene hook and the splashes of every view.
void draw_particles(const effect_view *view);
void spawn_particle_splashes(const effect_view *view);

// 0 .. 65535; 0 without a system or with flag 0x2.
uint16 particle_density_at(const world_point3d *point);
// The density without the flag 0x2 test (the drawing's wanted count).
uint16 particle_density_at_point(int32 x, int32 y);
// The weather's value now (0 .. 65535), before the map's factors.
uint16 particle_weather_value();
// The sound manager's ambient pass: false without a system or an ambient sound; else
// its 'amso' index and a volume of 256 x the live particles over the maximum count.
bool get_particle_ambient_sound(int16 *sound, int16 *volume);
void start_particle_system_state();
void set_particle_intensity(int16 value);

definition_group *get_particle_system_definitions();
const particle_system_definition *get_current_particle_system();
const particle_system_globals *get_particle_system_globals();
data_array *get_particle_array();
int16 particle_cube_list_head(int32 cube_cell);

// cos(pi x t / 65536) x 65536 for t in 0 .. 65536, in integers alone (the weather's
// easing feeds the simulation, so it must come out alike on every machine).
int32 half_turn_cosine(int32 t);

} // namespace vask
