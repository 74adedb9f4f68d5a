// Monster movement: the handler of the moving, turning, standing-ready and aiming
// actions, the body's own motion step (ground, media, pushes, model cells, impassable
// triangles, the map's margin), arrival at goals and path points, and the sidestep.
// Called by the per-tick update, re-planning and the attack step.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// The margin of the world: no body stands within this many units of the map's edge.
// In a game before version 5 (a film recorded then) a unit that stepped into it left
// play; from version 5 on, a step, a push or a walk toward the edge stops at it.
constexpr int32 world_margin = 992;
constexpr int16 first_game_version_keeping_units_on_the_field = 5;
// Whether the running game's units keep to the field (its version is 5 or later).
bool units_keep_to_the_field();
// Whether a body of the kind keeps to the field: every unit of a game of version 5 or
// later but the ambient life (monster class 5), wild animals that flee off the field
// as they always did, no unit of anybody's army.
constexpr int16 ambient_life_class = 5;
struct monster_definition;
bool keeps_to_the_field_of(const monster_definition *definition);
// A point past the margin moved onto its inner edge: true when it lay past it.
bool keep_inside_the_field(world_point2d *point);

// Result bits of move_monster_body; the pushing object's index is in bits 16..31.
enum : uint32 {
    _move_pushed = 0x4,
    _move_pushed_twice = 0x8,
    _move_blocked = 0x10,
    _move_left_world = 0x20,
    _move_soft = 0x40,
    _move_new_cell = 0x80,
    _move_into_media = 0x100,
    _move_out_of_media = 0x200,
};

// The order flag the movement step sets on a tick the body moved.
constexpr uint16 _order_moved_this_tick = 0x1;

// Footprints where a body steps: darker ground under the foot on soft terrain.
void leave_footprint(int16 body, int16 terrain);

// Actions 4..7, once per tick.
void update_monster_movement(int16 monster);
uint32 move_monster_body(int16 body);
// The impassable-triangle bits at a point: 0 and 1 the cell's own first and second
// triangles, 4..7 the triangles across its edges toward -y, -x, +y and +x.
uint8 get_impassable_triangles(uint16 mask, const world_point2d *point);
// The terrain type of the triangle under a point.
int16 terrain_type_at_point(const world_point2d *point);
void monster_reached_goal(int16 monster);
void monster_reached_waypoint(int16 monster);
int16 sidestep_monster(int16 monster, int16 blocking_object);
bool monsters_use_friendly_spacing(int16 a, int16 b);
// The same for two monsters known to be friends (b the second's index).
struct monster_data;
bool friends_use_friendly_spacing(const monster_data *ma, const monster_data *mb, int16 b);
// The per-tick step along the body's facing for the terrain under it (no running bonus).
void get_monster_walking_velocity(int16 body, world_vector3d *velocity);

} // namespace vask
