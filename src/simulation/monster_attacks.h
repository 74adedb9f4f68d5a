// Monster attacks: which of its attacks (or its carried artifact's) a monster uses, how
// it aims (ballistic arcs, lobs, leading a moving target), when it holds fire (models,
// the ground, friends in the line of fire or in the blast) and what the release does
// (the projectile, ammunition, carried items, energy, recovery, alliances). Called by
// the movement step (the attack test), the aiming and attacking actions (the release),
// damage (the break-off), range keeping and the per-tick update (special abilities).
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct monster_attack;

// The attack index of the carried artifact's attack.
constexpr int16 artifact_attack_index = -69;

enum monster_attack_flags : uint16 {
    _attack_high_arc = 0x1,
    _attack_despite_failed_aim = 0x2,
    _attack_aims_at_base = 0x4,
    _attack_leads_target = 0x8,
    _attack_uses_ammunition = 0x10,
    _attack_throws_carried_object = 0x20,
    _attack_needs_no_target = 0x40,
    _attack_special_ability = 0x80,
    _attack_not_interrupted = 0x100,
    _attack_free_of_class_rules = 0x200,
    _attack_area = 0x400,
    _attack_only_against_flagged = 0x800,
    _attack_never_against_flagged = 0x1000,
    _attack_lob = 0x2000,
    _attack_bodies_without_height_test = 0x4000,
    _attack_close_steep_shots = 0x8000,
};

// Modes of choose_monster_attack and perform_monster_attack.
enum : int16 {
    _choose_for_range = 0,
    _choose_usable_now = 1,
    _choose_special = 2,
    _choose_special_without_target = 3,
};
enum : int16 {
    _attack_decide = 0,
    _attack_release = 1,
    _attack_interrupted = 2,
};

// The attack record of that index (artifact_attack_index: the carried artifact's);
// null when there is none.
const monster_attack *get_monster_attack(int16 monster, int16 index);
// An attack index or -1.
int16 choose_monster_attack(int16 monster, int16 mode);
// The movement step's attack test: whether an attack started.
bool try_monster_attack(int16 monster);
// Whether the attack went ahead.
bool perform_monster_attack(int16 monster, int16 attack, int16 mode);
// The attack in progress ends (damage, panic, conversion): a swing whose blow has not
// left yet lets a wild one go.
void break_off_monster_attack(int16 monster);
// The requested special ability: the result of perform_monster_attack, or -1 when the
// monster has none usable.
int16 use_special_ability(int16 monster);
// Whether any attack of its definition is a beneficial special ability.
bool monster_has_marked_attack(int16 monster);
// 0..5.
int16 monster_skill_level(int16 monster);
// The attack's sequences of that band (1 level, 2 downward, 4 upward); their count.
int16 get_attack_sequences(const monster_attack *attack, uint16 band, int16 sequences[4]);

// The range adjustments of a shot from the monster's body at the aim point over that
// horizontal distance: the maximum grows shooting down, and a close steep shot far
// uphill has no minimum.
void attack_range_for_height(int16 monster, const monster_attack *attack, const world_point3d *aim, int32 distance,
                             int32 *minimum, int32 *maximum);
int32 adjust_max_range_for_height(int32 drop, int32 speed, int32 minimum, int32 maximum);
// Ballistics: the flight ticks and elevation reaching the target point at that speed;
// false (with the target point pulled back to the reach) when it cannot be reached.
bool aim_projectile(int16 projectile, const world_point3d *origin, world_point3d *target, int32 speed, int16 *flight,
                    angle *elevation, bool high_arc);
// A lob at a fixed elevation: true with the flight and the speed it needs.
bool aim_lob(int16 projectile, const world_point3d *origin, const world_point3d *target, int32 *speed, int16 *flight,
             angle elevation);
// The nearest solid, visible object along the line (cut at length) other than the
// source body, or NONE.
int16 find_object_in_line_of_fire(int16 source_body, const world_point3d *from, const world_point3d *to, int32 length,
                                  angle elevation, bool height_test, bool monsters_exempt, bool wide);
bool terrain_blocks_line_of_fire(const world_point3d *from, const world_point3d *to, angle elevation);
bool cell_has_terrain_15(int32 cell_x, int32 cell_y);
// Whether a blast of that radius at the point hurts the team's side at most a third as
// much as the others, by the vitality of the bodies around it.
bool area_worth_attacking(const world_point3d *point, int16 team, int32 radius);

} // namespace vask
