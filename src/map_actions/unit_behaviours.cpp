// The unit-behaviour procedures' common ground: units, geometry, orders, activation
// lists and state records. Called by the harass, pursuit, legion, leader, geometry
// filter, assassin and follow procedures.
#include "map_actions/unit_behaviours.h"

#include "map_actions/map_actions.h"
#include "simulation/attack_ai.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

namespace {

// Mesh cell flags of a cell with media.
constexpr uint16 media_cell_flags = 0x1800;
// direction_angle2d takes components within this bound.
constexpr int64 largest_direction_component = 131071;

} // namespace

// Pass the identifier recorded together with the index: it tells the recorded monster from a later
// one in the same slot. unit_body, unit_position and unit_team go by the index alone and cannot
// make that distinction.
monster_data *living_unit(int16 monster, int16 identifier)
{
    return static_cast<monster_data *>(get_datum(get_monster_array(), monster, identifier));
}

object_data *unit_body(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m ? get_object_data(m->body) : nullptr;
}

world_point2d unit_position(int16 monster)
{
    const object_data *body = unit_body(monster);
    // (0, 0) is also a real corner of the map, so a caller that must tell a missing body from a
    // unit standing there has to ask unit_body.
    return body ? world_point2d{body->position.x, body->position.y} : world_point2d{0, 0};
}

int16 unit_team(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m ? int16(m->team) : int16(NONE);
}

// The equality test comes first, so a side is never hostile to itself, whatever the alliance check
// would say.
bool team_is_hostile(int16 side, int16 team) { return team != side && !teams_are_allied(side, team); }

int16 object_projectile_definition(const object_data *object)
{
    // The owner field changes meaning with the kind: for a resting projectile it is the definition
    // itself, for one in flight it is the index of the projectile that holds the definition.
    if (object->kind == _object_is_resting_projectile)
        return object->owner;
    if (object->kind == _object_is_projectile)
        if (const projectile_data *p = get_projectile_data(object->owner))
            return p->definition;
    return NONE;
}

world_point2d point_on_circle(const world_point2d &c, int32 r, int32 theta)
{
    // The product is formed in 64 bits before the table's scale is shifted out, so a large radius
    // does not overflow. The shift rounds negative products down, not towards zero.
    const int64 x = (int64(r) * angle_cosine(theta)) >> trig_shift, y = (int64(r) * angle_sine(theta)) >> trig_shift;
    return {wrap_add(c.x, int32(x)), wrap_add(c.y, int32(y))};
}

bool inside_circle(const world_point2d &p, const world_point2d &c, int32 r)
{
    const int64 dx = int64(p.x) - c.x, dy = int64(p.y) - c.y;
    // Rejecting on each axis first also bounds both differences by r, so the squares below fit in
    // 64 bits. A radius of zero or less fails here for every point. With r = 512, offsets (300,
    // 400) give 250000 < 262144 and are inside; (400, 400) passes this test but gives 320000 and
    // is outside.
    if (!(dx < r && -dx < r) || !(dy < r && -dy < r))
        return false;
    return dx * dx + dy * dy < int64(r) * r;
}

bool in_front_of(const world_point2d &p, const world_point2d &c, int32 theta)
{
    // The sign of the offset's component along the facing decides. It is 0 for a point exactly to
    // the side and for c itself, and both count as in front.
    return dot_product(angle_cosine(theta), angle_sine(theta), int64(p.x) - c.x, int64(p.y) - c.y) >= 0;
}

angle direction_of(int64 x, int64 y)
{
    // Halving both keeps the direction within the table's step.
    while (x > largest_direction_component || x < -largest_direction_component || y > largest_direction_component ||
           y < -largest_direction_component) {
        // For example (400000, 100) becomes (200000, 50), then (100000, 25), which fits. Both
        // components must be halved together or the angle would change; division, unlike a shift,
        // treats both signs alike.
        x /= 2;
        y /= 2;
    }
    return direction_angle2d(int32(x), int32(y));
}

angle direction_between(const world_point2d &from, const world_point2d &to)
{
    return direction_of(int64(to.x) - from.x, int64(to.y) - from.y);
}

int64 dot_product(int64 ax, int64 ay, int64 bx, int64 by) { return ax * bx + ay * by; }

void project_on_segment(const world_point2d &p, const world_point2d &a, const world_point2d &b,
                        world_point2d *projection, world_point2d *clamped)
{
    const int64 dx = int64(b.x) - a.x, dy = int64(b.y) - a.y;
    // The squared length divided by 512, so that dividing by it below gives k directly in
    // 1/512ths. It is 0 for coincident ends and also for very short segments: a length of 22 gives
    // 484 >> 9 = 0. Such a segment counts as the single point b.
    const int64 length = (dx * dx + dy * dy) >> 9;
    if (length == 0) {
        *projection = *clamped = b;
        return;
    }
    // With a = (0, 0), b = (1024, 0) and p = (256, 50), length is 2048 and k is 256 * 1024 / 2048
    // = 128, a quarter of the way, so the projection is (256, 0). A k below 0 lies before a, and
    // one above 512 beyond b.
    const int64 k = dot_product(int64(p.x) - a.x, int64(p.y) - a.y, dx, dy) / length;
    *projection = {int32(a.x + ((k * dx) >> 9)), int32(a.y + ((k * dy) >> 9))};
    *clamped = k < 0 ? a : k <= 512 ? *projection : b;
}

int32 map_cells_wide() { return get_simulation_world_hooks().map_width(); }
int32 map_cells_high() { return get_simulation_world_hooks().map_height(); }

world_point2d clamped_to_map(const world_point2d &p)
{
    // A cell is 512 units wide, so 64 cells allow 0 to 32767. Without a map the width is 0 and the
    // upper bound would be -1; raising it to 0 keeps the range valid and puts the point at 0.
    return {pin<int32>(p.x, 0, max_of<int32>(map_cells_wide() * 512 - 1, 0)),
            pin<int32>(p.y, 0, max_of<int32>(map_cells_high() * 512 - 1, 0))};
}

int32 attack_point_height(const world_point2d &point)
{
    // No map (tools and tests without a mesh): the ground lies at 0.
    if (!mesh_cells)
        return 0;
    int32 z = get_mesh_height_at_point(&point, _height_surface);
    // The shift keeps a negative coordinate negative, so the bounds test below rejects it before
    // it can index the cell array. A point outside the mesh keeps the plain surface height.
    const int32 cx = point.x >> cell_shift, cy = point.y >> cell_shift;
    if (mesh_cells && cx >= 0 && cy >= 0 && cx < mesh_width && cy < mesh_height &&
        (mesh_cells[cy * mesh_width + cx].flags & media_cell_flags))
        z = max_of<int32>(z, get_mesh_height_at_point(&point, _height_media));
    return z;
}

void order_movement(int16 issuer, const int16 *units, int16 count, const world_point2d &destination, uint16 flags,
                    uint16 facing, int16 formation)
{
    // Payload layout: flags at byte 0, formation at 2, facing at 4, and the last two bytes left
    // zero. move_action_proc builds the same layout itself, so change both together.
    uint8 data[8] = {};
    write_big_endian<uint16>(data, flags);
    write_big_endian<int16>(data + 2, formation);
    write_big_endian<uint16>(data + 4, facing);
    // 70 units go out as batches of 30, 30 and 10, each with the same payload and issuer. A count
    // of zero sends nothing.
    for (int16 i = 0; i < count; i = int16(i + maximum_command_monsters))
        send_movement_command(issuer, data, min_of<int16>(maximum_command_monsters, int16(count - i)), units + i, 1,
                              &destination);
}

void order_attack(int16 issuer, int16 attacker, int16 target, uint16 flags)
{
    uint8 data[2];
    write_big_endian<uint16>(data, flags);
    send_attack_command(issuer, data, 1, &attacker, 1, &target);
}

void order_general(int16 issuer, const int16 *units, int16 count, int16 subtype)
{
    uint8 data[4];
    write_big_endian<int16>(data, 0);
    write_big_endian<int16>(data + 2, subtype);
    for (int16 i = 0; i < count; i = int16(i + maximum_command_monsters))
        send_general_order_command(issuer, data, min_of<int16>(maximum_command_monsters, int16(count - i)), units + i);
}

void order_attack_location(int16 issuer, const int16 *units, int16 count, const world_point2d &point, int32 z,
                           uint16 flags)
{
    uint8 data[16];
    write_big_endian<uint16>(data, flags);
    write_big_endian<uint16>(data + 2, 0);
    write_big_endian<int32>(data + 4, point.x);
    write_big_endian<int32>(data + 8, point.y);
    write_big_endian<int32>(data + 12, z);
    for (int16 i = 0; i < count; i = int16(i + maximum_command_monsters))
        send_attack_location_command(issuer, data, min_of<int16>(maximum_command_monsters, int16(count - i)), units + i);
}

void hand_to_attack_ai(const int16 *units, int16 count, const world_point2d &point, int32 radius)
{
    // Starting from the defaults leaves the remaining settings as the attack AI defines them; just
    // one flag bit, the point and the radius are replaced, and each batch gets the same set.
    attack_ai_parameters parameters = default_attack_ai_parameters();
    parameters.flags &= ~uint32(1);
    parameters.point = point;
    parameters.radius = radius;
    for (int16 i = 0; i < count; i = int16(i + maximum_command_monsters))
        add_attack_ai_group(units + i, min_of<int16>(maximum_command_monsters, int16(count - i)), &parameters);
}

int32 hidden_integer(int16 action, const char (&name)[5], int32 missing)
{
    // Preset because the read's result is not tested: the fallback stands as long as the read
    // leaves the variable alone.
    int32 value = missing;
    read_action_parameter_long(action, four_cc(name), _parameter_integer, &value);
    return value;
}

void set_hidden_integer(int16 action, const char (&name)[5], int32 value)
{
    set_action_parameter(action, four_cc(name), _parameter_integer, 1, &value);
}

void activate_listed_actions(int16 action, uint32 name) { for_each_listed_action(activate_map_action, action, name); }

bool read_state_record(int16 action, uint32 name, void *record, int16 size, const byte_swap_code *definition)
{
    if (!read_action_parameter_block(action, name, size, record))
        return false;
    // Converted in place in the caller's buffer, and only after a successful read, so on false the
    // record must not be used.
    byte_swap_records("map action state record", record, size, 1, definition);
    return true;
}

bool store_state_record(int16 action, uint32 name, const void *record, int16 size, const byte_swap_code *definition)
{
    // The largest record any procedure keeps.
    uint8 stored[1024];
    // Checked before the copy, since a negative size would turn into a huge size_t and a larger
    // one would overrun the buffer. A refused record leaves the stored parameter as it was.
    if (size < 0 || size > int16(sizeof stored))
        return false;
    // The conversion works on this copy, so the caller's record stays in the machine's order and
    // can be used further.
    std::memcpy(stored, record, size_t(size));
    byte_swap_records("map action state record", stored, size, 1, definition);
    return set_action_parameter(action, name, _parameter_string, size, stored);
}

} // namespace vask
