// Local physics: the five motion kinds of presentation-only particles (ballistic,
// orbiting, spherical, attracted, bursting), each a start procedure that places and
// launches a new particle and a move procedure that advances it. The 'phys'
// definitions are read here; local projectile groups call the procedures while a
// view is drawn. Every draw is effects_random's: nothing here reaches the simulation.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"
#include "world/local_projectile_groups.h"

namespace vask {

constexpr tag local_physics_group_tag = four_cc("phys");
constexpr int16 maximum_local_physics_definitions = 128;

enum local_motion_kind : int16 {
    _motion_ballistic = 0,
    _motion_orbiting = 1,
    _motion_spherical = 2,
    _motion_attracted = 3,
    _motion_bursting = 4,
    number_of_motion_kinds = 5,
};

struct ballistic_physics {
    int32 acceleration[3];      // 16.16 per tick squared
    int32 velocity_base[3];     // 16.16 per tick
    int32 velocity_range[3];
    int32 jitter[3];
    int32 unused[2];
};
struct orbiting_physics {
    int16 angular_acceleration;
    uint16 angular_speed_base, angular_speed_range;
    int16 bob_amplitude;
    int32 bob_frequency;        // angle units per tick
    int32 radial_speed;         // 16.16 per tick
    int32 vertical_acceleration;
    uint8 unused[36];
};
struct spherical_physics {
    uint16 longitude_speed_base, longitude_speed_range;
    int32 pulsation_frequency;
    uint8 unused[48];
};
struct attracted_physics {
    int32 maximum_speed;        // 16.16 per tick, per axis
    int32 unused0;
    int32 strength;
    int16 height;
    uint8 unused[42];
};
struct bursting_physics {
    uint16 longitude_speed_base, longitude_speed_range;
    uint16 latitude_base, latitude_range;
    uint8 unused[48];
};

// As stored: only the kind goes through the group's byte-swap definition; the rest
// is converted by kind when the definition is read (and before it is written).
struct local_physics_definition {
    int16 kind;
    int16 reserved;
    uint32 flags;
    union {
        ballistic_physics ballistic;
        orbiting_physics orbiting;
        spherical_physics spherical;
        attracted_physics attracted;
        bursting_physics bursting;
    };
};
static_assert(sizeof(local_physics_definition) == 64);
extern const byte_swap_code local_physics_definition_byte_swap[];

// Converts the fields after the kind between the stored and the machine's byte
// order, by the kind (the kind itself already in the machine's order).
void byte_swap_local_physics_fields(local_physics_definition *definition);

definition_group *get_local_physics_definitions();
// The definition, or null for NONE or an empty slot.
local_physics_definition *get_local_physics_definition(int16 index);

// Start-up: both definition groups and both particle arrays; map set-up makes them
// valid (emptying the arrays), before the mesh loads; the map's end invalidates them.
void initialize_local_physics();
void initialize_local_physics_for_new_map();
void dispose_local_physics();

// The integer length of (x, y); 32767 when a component lies outside -32767..32766.
int32 local_vector2d_length(int32 x, int32 y);

// Start procedures fill the request's offset, facing and motion state; spread is the
// evenly spread angle for orbiting particles, NONE to draw one.
void start_local_projectile(int16 physics, local_projectile_request *request, int32 spread);
// Moves one particle by ticks (0 .. 6) by its group's motion kind.
void move_local_projectile_by_physics(int16 physics, int16 particle, int16 ticks);

} // namespace vask
