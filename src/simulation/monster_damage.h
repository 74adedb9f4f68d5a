// Damage and death of monsters: every hit on a monster's body becomes its reaction
// (stun, restore, petrify, parry, armour, holding, conversion, confusion, flinching,
// panic, retaliation, experience) and, when the body is destroyed, its death and the
// respawn at its marker. The world's damage routine calls damage_monster for hits on
// monster bodies (object kind 2).
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "world/explosions.h"

namespace vask {

struct damage_definition;

// What the world's damage routine knows of one hit: the one damage context of every
// hit (see world/explosions.h); the reaction group and flag bit 0 are written here
// when a reaction is chosen.
using damage_record = damage_context;

enum : uint16 {
    _damage_record_reaction_chosen = 0x1,
};

enum damage_death_kind : int16 {
    _death_by_death_group = 38,   // the 420 group, else the 404 group
    _death_by_gib_group = 39,     // the 404 group, else the 420 group
    _death_vanishing = 40,        // no group: a fading copy of the body is left
};

// A hit on the monster's body (the world's damage routine, for every monster body it hits).
void damage_monster(const damage_definition *definition, damage_record *record, int16 monster);
// The monster's death (damage, monsters placed dead, drained to death, eliminated teams).
void kill_monster(int16 monster, const damage_definition *definition, const damage_record *record, int16 kind);

// A sound of the monster's definition of that kind at its body (the first of its ten
// sounds of the kind); nothing when it has none.
void play_monster_sound(int16 monster, int16 kind);

} // namespace vask
