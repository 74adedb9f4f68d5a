// What the unit-behaviour procedures share: their units as state-record entries,
// the battlefield's geometry in integers (a point on a circle, inside a circle, in
// front of a group), hostility, the one-unit orders they send, the hand-off to the
// attack AI, the script's activation lists and the state records they keep in a
// hidden parameter of their own action, stored big-endian.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "simulation/objects.h"

namespace vask {

struct monster_data;

// Issuer of an order no action is told of.
constexpr int16 unreported_order_issuer = -2;

// Movement payload flags the procedures use.
enum : uint16 {
    _movement_formation_placement = 0x08,
    _movement_final_facing = 0x10,
};

// ---- Units.

// The monster while it exists under that identifier, or none.
monster_data *living_unit(int16 monster, int16 identifier);
// The body object of a monster in use, or none.
object_data *unit_body(int16 monster);
// The body's position (0, 0 when the monster has none).
world_point2d unit_position(int16 monster);
// The monster's team, NONE when there is no monster.
int16 unit_team(int16 monster);
// A team the side sees as an enemy: another team that is not allied with it.
bool team_is_hostile(int16 side, int16 team);
// The projectile definition of an object at rest (its own) or in flight (its
// projectile's); NONE for any other object.
int16 object_projectile_definition(const object_data *object);

// ---- Geometry (all integer; products in 64 bits, since coordinates reach 131072).

// The point at distance r from c in direction theta (table values, arithmetic shifts).
world_point2d point_on_circle(const world_point2d &c, int32 r, int32 theta);
// Strictly inside the circle (c, r): each axis first, then the squared distance.
bool inside_circle(const world_point2d &p, const world_point2d &c, int32 r);
// In front of (or level with) a group at c facing theta.
bool in_front_of(const world_point2d &p, const world_point2d &c, int32 theta);
// The direction of the vector (x, y), brought within the table's range first.
angle direction_of(int64 x, int64 y);
angle direction_between(const world_point2d &from, const world_point2d &to);
int64 dot_product(int64 ax, int64 ay, int64 bx, int64 by);
// closest_point_on_line2d's projection of p on the line a-b (in 1/512ths of the
// segment) and that point held to the segment, in 64-bit products so that the
// largest maps' coordinates do not wrap.
void project_on_segment(const world_point2d &p, const world_point2d &a, const world_point2d &b,
                        world_point2d *projection, world_point2d *clamped);

// The map's size in cells as the simulation keeps its cell lists (0 without a map).
int32 map_cells_wide();
int32 map_cells_high();
// A point held to the map: x in 0..width x 512 - 1, y likewise.
world_point2d clamped_to_map(const world_point2d &p);
// Each visible unit body (object kind 2, not hidden) in the cells x0..x1, y0..y1
// held to the map, in cell order; visit(body) returning true ends the walk.
template <typename visitor>
void visit_unit_bodies(int64 x0, int64 y0, int64 x1, int64 y1, visitor &&visit);

// The height an attack on the ground aims at: the surface, raised to the media's
// surface where the cell has media and that lies higher.
int32 attack_point_height(const world_point2d &point);

// ---- Orders (each for the listed units, in batches of 30).

void order_movement(int16 issuer, const int16 *units, int16 count, const world_point2d &destination, uint16 flags,
                    uint16 facing, int16 formation = 0);
void order_attack(int16 issuer, int16 attacker, int16 target, uint16 flags = 0);
void order_general(int16 issuer, const int16 *units, int16 count, int16 subtype);
// An attack on the ground at (x, y, z); flags 1 for the special attack.
void order_attack_location(int16 issuer, const int16 *units, int16 count, const world_point2d &point, int32 z,
                           uint16 flags = 0);
// The units to the attack AI, their targets confined to the circle (point, radius).
void hand_to_attack_ai(const int16 *units, int16 count, const world_point2d &point, int32 radius);

// A hidden integer parameter of the action's own (missing when absent), and its one value set.
int32 hidden_integer(int16 action, const char (&name)[5], int32 missing);
void set_hidden_integer(int16 action, const char (&name)[5], int32 value);

// Activates every action the action's first parameter of that name lists.
void activate_listed_actions(int16 action, uint32 name);

// ---- State records.

// The record of that name as stored, converted to this machine's order; false when
// the action has none of that size.
bool read_state_record(int16 action, uint32 name, void *record, int16 size, const byte_swap_code *definition);
// Stores a copy converted to the stored (big-endian) order as a type-1 parameter.
bool store_state_record(int16 action, uint32 name, const void *record, int16 size, const byte_swap_code *definition);

template <typename visitor>
void visit_unit_bodies(int64 x0, int64 y0, int64 x1, int64 y1, visitor &&visit)
{
    x0 = max_of<int64>(x0, 0), y0 = max_of<int64>(y0, 0);
    x1 = min_of<int64>(x1, map_cells_wide() - 1), y1 = min_of<int64>(y1, map_cells_high() - 1);
    for (int64 y = y0; y <= y1; ++y)
        for (int64 x = x0; x <= x1; ++x)
            for (int16 o = get_cell_first_object(int32(x), int32(y)); o != NONE;) {
                const object_data *body = get_object_data(o);
                if (!body)
                    break;
                o = body->next_in_cell;
                if (body->kind == _object_is_monster_body && !(body->flags & _object_hidden) && visit(body))
                    return;
            }
}

} // namespace vask
