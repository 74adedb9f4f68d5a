// Explosions and damage: the one entry point of every hit (cause_damage), single hits,
// immediate area hits and spreading explosions (the "explosion" array), the falloff
// with distance and the per-object damage and push. The objects hit belong to the
// simulation: their state and the handlers by object kind come through the world hooks.
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int16 maximum_explosions = 16;
constexpr int16 maximum_explosion_hits = 88;
constexpr int16 maximum_explosion_radius = 4096;
constexpr int16 explosion_entry_already_hit = 32767;

// The damage record carried by projectile and lightning definitions: 16 bytes,
// big-endian in tags.
struct damage_definition {
    int16 type;             // passed to the handlers; 10 limits an immediate area hit to units
    uint16 flags;
    int16 damage;
    int16 delta;            // a random 0 .. delta - 1 is added when positive
    int16 radius;
    int16 radius_delta;
    int16 front_speed;      // world units per tick of a spreading explosion
    int16 push_factor;
};
static_assert(sizeof(damage_definition) == 16);

enum : uint16 {
    _damage_scaled_by_impact = 0x1,
    _damage_spreading_explosion = 0x2,
    _damage_units_unharmed = 0x100,
    _damage_immediate_area = 0x1000,
    _damage_spares_cause_body = 0x2000,
};

// Who caused a hit, where and how hard: filled by the caller (result NONE), completed
// per object hit. The handlers read it and may write the result and the flags.
struct damage_context {
    int16 source_unit;          // the cause: the 'unit' entry of the damaging monster, NONE for none
    int16 source_monster;       // the cause unit: its monster index, NONE for none
    int16 source_identifier;    // that monster's identifier (its salt)
    int16 reaction_group;       // the result: NONE from callers, written by the handlers
    world_point3d point;        // where the damage happens
    int16 direction[3];         // the impact vector
    int16 falloff;              // the scale: 256 = full strength
    int16 push;                 // written per hit, 0 .. 256
    int16 damage;               // written per hit
    uint16 flags;               // bit 0: a reaction group was chosen; bit 1: the detonation acts at once
    int16 duration;             // confusion
    int16 target_identifier;    // the identifier of the projectile's target body, NONE for none
    int16 drained_energy;       // energy taken from the target (damage flag 0x400)
};

// What the explosions read of an object through the world hooks.
struct damage_target {
    uint16 identifier;          // the object's salted identifier
    uint32 flags;
    world_point3d position;
    uint8 kind;                 // 1 scenery, 2 unit body, 3 flying projectile, 4 resting projectile, 6 flag
    int16 owner;                // the body's monster, the flag's index
    uint16 owner_identifier;    // the body's monster's identifier
    int16 next_in_cell;
};

enum : uint32 {
    _damage_target_hidden = 0x200,
    _damage_target_no_collisions = 0x8000,
    _damage_target_preferred = 0x400000,
};

enum damage_target_kind : uint8 {
    _damage_target_scenery = 1,
    _damage_target_monster_body = 2,
    _damage_target_projectile = 3,
    _damage_target_resting_projectile = 4,
    _damage_target_flag = 6,
};

struct explosion_hit {
    int16 object;
    int16 identifier;
    int16 distance;             // explosion_entry_already_hit once hit
};

struct explosion_data {
    uint16 salt;
    int16 count;
    int16 front;
    int16 radius;
    damage_definition definition;
    damage_context context;
    explosion_hit hits[maximum_explosion_hits];
};

// Start-up: allocates the "explosion" array.
void initialize_explosions();
// New map: the array valid and empty. Map end: invalidated.
void initialize_explosions_for_new_map();
void dispose_explosions();
// Per world tick, after the map actions and before the particles.
void update_explosions();

// Every hit enters here: one object (NONE for none), an immediate area hit or a new
// spreading explosion, as the definition's flags say.
void cause_damage(int16 object, const damage_definition *definition, damage_context *context);
// One hit: damage and push from the definition, then the handler of the object's kind.
void inflict_damage_on_object(int16 object, const damage_definition *definition, damage_context *context);
// Frees the explosion nearest its end when the array is full.
void end_most_advanced_explosion();

// 256 at the centre down to 64 at the rim of an area of radius r; r of 0 counts as full.
int16 damage_falloff(int32 distance, int32 radius);
data_array *get_explosion_array();
explosion_data *get_explosion_data(int16 index);

} // namespace vask
