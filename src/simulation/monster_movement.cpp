// Monster movement: turning and walking between two re-plans, the body's own motion
// step, arrival and the sidestep. The per-tick update calls update_monster_movement for
// actions 4..7; nothing here draws a random number.
#include "simulation/monster_movement.h"

#include "simulation/flags.h"

#include "shell/world_clock.h"

#include "simulation/monster_actions.h"
#include "simulation/monster_attacks.h"
#include "simulation/target_choice.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/path.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/scenery.h"

#include <cstdlib>

namespace vask {

namespace {

// Carries monsters through turning and walking between two plans. update_monster_movement turns
// the body toward the wanted facing, derives a step from speed and goal, puts it in the body's
// velocity and calls move_monster_body. That tests the step against objects, model cells, terrain
// and media, places the body and returns result bits, which react_to_collision turns into a bump,
// a kick, a target or a new plan. The arrival methods move on along the path or end the order, and
// the sidestep sets a short goal beside an obstacle. The monster's blocked directions must fit the
// cell its body stands in, so they are read again at each change of cell.
constexpr int16 first_blocked_terrain = 14;
// The side a sidestep keeps while it lasts.
constexpr uint16 _order_sidestep_left = 0x40;
constexpr int32 neighbour_edge_direction[4] = {4, 5, 6, 7};   // the direction back from each edge neighbour
// Index e here is bit 0x10 << e in the blocked directions: e = 1 is the cell at x - 1 and bit
// 0x20, which move_monster_body tests for a step to a lower x.
constexpr int8 edge_dx[4] = {0, -1, 0, 1};                     // bits 4..7: -y, -x, +y, +x
constexpr int8 edge_dy[4] = {-1, 0, 1, 0};

monster_definition *definition_of(const monster_data *m) { return get_monster_definition(m->definition); }

// A cell is 512 units wide, so a map of 64 cells spans 32768 units; the shifts by 9 and masks by
// 511 below rest on the same size.
int32 map_extent_x() { return int32(get_simulation_world_hooks().map_width()) * 512; }
int32 map_extent_y() { return int32(get_simulation_world_hooks().map_height()) * 512; }

int16 triangle_terrain(int32 x, int32 y, int16 triangle)
{
    return triangle == 0 ? cell_first_terrain(x, y) : cell_second_terrain(x, y);
}

bool in_first_triangle(const world_point2d *p)
{
    // The diagonal alternates like a chessboard. Point (700, 100) lies in cell (1, 0), an odd one,
    // at offset (188, 100); 188 < 512 - 100, so it is in the first triangle. A point right on the
    // diagonal belongs to the second.
    const int32 cx = p->x >> 9, cy = p->y >> 9, ox = p->x & 511, oy = p->y & 511;
    return ((cx ^ cy) & 1) ? ox < 512 - oy : ox < oy;
}

int32 surface_height(const world_point2d *p, int16 mode) { return get_simulation_world_hooks().mesh_height_at_point(p, mode); }

// The body's height at a point: on the ground, on the media floor for a floater, or at
// its height above the surface when its definition follows the surface.
int32 body_height_at(const object_data *b, const world_point2d *p, int32 above_surface)
{
    const object_definition *d = get_object_definition(b->definition);
    if (d && (d->flags & _object_definition_follows_surface)) {
        const int32 s = surface_height(p, 0);
        // The value -4096 is not taken as a height; the body then follows the rules for ordinary
        // ones below.
        if (s != -4096)
            return s + above_surface;
    }
    if ((b->flags & _object_floats) && get_simulation_world_hooks().point_in_media(p))
        return surface_height(p, 2);
    return surface_height(p, 1);
}

bool has_turning_sequence(const monster_definition *d) { return d && d->sequences[_monster_sequence_turning] != NONE; }

void show_sequence(const monster_data *m, int16 slot)
{
    const monster_definition *d = definition_of(m);
    // A slot set to NONE leaves the sequence now playing as it is.
    if (d && d->sequences[slot] != NONE)
        set_object_sequence(m->body, d->sequences[slot], 256, 0, 0, 0);
}

// The result has 8 fraction bits, which callers shift away. With a speed of 20 and a terrain
// factor of 127, 20 * 128 = 2560, or 10 units a tick; a factor of 255 gives the full 20.
int32 walking_speed(const monster_data *m, const object_data *body, bool with_running)
{
    const monster_definition *d = definition_of(m);
    if (!d)
        return 0;
    const world_point2d here = {body->position.x, body->position.y};
    const int16 t = terrain_type_at_point(&here);
    int32 s = int32(m->speed) * (int32(d->terrain_speed_factors[t & 15]) + 1);
    // Action parameter 19 doubles the pace, but just for kinds that have a running sequence to
    // show.
    if (with_running && m->action_parameter == 19 && d->sequences[_monster_sequence_running] != NONE)
        s *= 2;
    return s;
}

// Ends invisibility by ability.
void become_visible(monster_data *m)
{
    if (!(m->order_flags & _order_invisible))
        return;
    // The order flags below are cleared even when the body is gone, so the monster does not stay
    // marked as invisible.
    if (object_data *body = get_object_data(m->body))
        body->flags &= ~uint32(_object_translucent_in_sight | _object_not_drawn | _object_carried);
    m->order_flags &= uint16(~(_order_invisible | _order_invisible_or_confused | _order_invisible_only));
}

// The collision reaction; true when the monster bumps this tick.
bool react_to_collision(int16 index, monster_data *m, object_data *body, uint32 result)
{
    // Reads the result of move_monster_body. attack_repeats serves as the stall counter for
    // refused steps and for pushes alike; a tick that is neither pushed nor stuck sets it back to
    // 0.
    if (!(result & _move_pushed)) {
        // A step the terrain refused outright leaves the body where it was; repeated, it
        // would walk in place for ever (re-steering keeps refreshing the distance left).
        // It stalls like a push nobody answers: after thirty the unit stops, reads the
        // triangles round where it stands afresh and plans again from there.
        if ((result & _move_blocked) && !(m->order_flags & _order_moved_this_tick)) {
            if (++m->attack_repeats < 30)
                return false;
            show_sequence(m, _monster_sequence_blocked);
            body->flags |= _object_bumping;
            // The body stands still while it is marked as bumping; update_monster_movement lifts
            // the mark once this timer has run below zero.
            m->action_timer = 30;
            m->attack_repeats = 0;
            const world_point2d here = {body->position.x, body->position.y};
            // move_monster_body reads these afresh only on entering another cell, which a stuck
            // body does not do.
            m->blocked_directions = get_impassable_triangles(m->impassable_terrain, &here);
            m->flags |= _monster_replan;
            return true;
        }
        m->attack_repeats = 0;
        return false;
    }
    // move_monster_body packs the index of the object first pushed against into the upper 16 bits.
    const int16 o = int16(result >> 16);
    const object_data *other = get_object_data(o);
    bool handled = false, bumps = false;
    if (other && other->kind == _object_is_projectile) {
        // Being handled keeps the push from adding to the stall counter.
        handled = true;
    } else if (other && other->kind == _object_is_flag) {
        handled = kick_flag(index, o, int16(2 * m->speed));
    } else if (other && other->kind == _object_is_monster_body) {
        monster_data *them = get_monster_data(other->owner);
        if (them && monsters_are_friends(index, other->owner) && !(m->flags & _monster_has_target)) {
            const object_data *their_body = get_object_data(them->body);
            // The monster gives way to a friend who is walking and not bumping himself, which
            // keeps two friends from both stopping for each other. Beside a friend who stands, the
            // stall counter runs instead.
            if (them->action == _action_moving && their_body && !(their_body->flags & _object_bumping))
                handled = bumps = true;
        } else if (them) {
            // Angles run to 65536 for a full turn, so 8192 is an eighth: mode 5 needs a body
            // hemmed in by two objects and already facing about the way it wants to go.
            const int16 mode = (result & _move_pushed_twice) && angular_distance(body->facing, m->facing) <= 8192 ? 5 : 4;
            // Contact between foes shows both of them, whichever was hidden.
            if (!monsters_are_friends(index, other->owner)) {
                become_visible(m);
                become_visible(them);
            }
            if (set_monster_target(index, other->owner, uint16(mode))) {
                m->action_parameter = 0;
                const monster_definition *d = definition_of(m);
                if (!d || d->monster_class != 1)
                    set_monster_action(index, _action_standing_ready, 0);
                handled = true;
            }
        }
    }
    // The thirtieth unhandled push makes the monster stop and bump. With a target the count goes
    // on rising, but no bump follows from it.
    if (!handled && ++m->attack_repeats >= 30 && !(m->flags & _monster_has_target)) {
        show_sequence(m, _monster_sequence_blocked);
        body->flags |= _object_bumping;
        m->action_timer = 30;
        m->attack_repeats = 0;
        bumps = true;
    }
    return bumps;
}

} // namespace

int16 terrain_type_at_point(const world_point2d *p)
{
    return triangle_terrain(p->x >> 9, p->y >> 9, in_first_triangle(p) ? 0 : 1);
}

// Bits 0 and 1 stand for the cell's own two triangles, bits 4 to 7 for its four edge neighbours; a
// set bit means the mask forbids the terrain there.
uint8 get_impassable_triangles(uint16 mask, const world_point2d *p)
{
    const int32 width = get_simulation_world_hooks().map_width(), height = get_simulation_world_hooks().map_height();
    // Staying one cell inside the map gives every edge neighbour a valid cell: on a map 64 wide, x
    // = 0 is read as 1 and 63 as 62. The inner maximum keeps the range valid on very small maps.
    const int32 x = pin(p->x >> 9, int32(1), max_of(width - 2, int32(1)));
    const int32 y = pin(p->y >> 9, int32(1), max_of(height - 2, int32(1)));
    auto blocked = [mask](int16 type) { return (mask >> type) & 1; };
    uint8 bits = 0;
    if (blocked(cell_first_terrain(x, y)))
        bits |= 0x1;
    if (blocked(cell_second_terrain(x, y)))
        bits |= 0x2;
    // Each neighbour's triangle that touches the shared edge, from the one geometry the
    // path search uses as well.
    for (int16 e = 0; e < 4; ++e) {
        // Just the neighbour's half along the shared edge matters, since a step across that edge
        // lands in it first.
        const int32 nx = x + edge_dx[e], ny = y + edge_dy[e];
        const int16 triangle = cell_triangle_toward(nx, ny, int16(neighbour_edge_direction[e]));
        if (blocked(triangle_terrain(nx, ny, triangle)))
            bits |= uint8(0x10 << e);
    }
    return bits;
}

bool monsters_use_friendly_spacing(int16 a, int16 b)
{
    const monster_data *ma = get_monster_data(a), *mb = get_monster_data(b);
    if (!ma || !mb || !monsters_are_friends(a, b))
        return false;
    return friends_use_friendly_spacing(ma, mb, b);
}

// The parameter b must be the index of mb, as it is compared with the first monster's target.
bool friends_use_friendly_spacing(const monster_data *ma, const monster_data *mb, int16 b)
{
    // Both bits are needed: a monster that pursues a location, on either side, rules out friendly
    // spacing.
    constexpr uint32 at_location = _monster_pursuing | _monster_target_is_location;
    if ((ma->flags & at_location) == at_location || (mb->flags & at_location) == at_location)
        return false;
    auto fighting = [](const monster_data *m) {
        return m->action == _action_standing_ready || m->action == _action_aiming || m->action == _action_attacking;
    };
    constexpr uint32 engaged = _monster_pursuing | _monster_has_target;
    // Holds when neither is fighting, or when the first is after a target other than the second.
    // That last part looks at the first monster alone, so swapping the two can change the answer.
    return (!fighting(ma) && !fighting(mb)) || ((ma->flags & engaged) == engaged && ma->target != b);
}

bool units_keep_to_the_field()
{
    const game_data_record *g = get_game_data();
    // The version belongs to the running game, so a game of an earlier version keeps its own
    // margin rule. Without a game the answer is false.
    return g && g->game_version >= first_game_version_keeping_units_on_the_field;
}

bool keeps_to_the_field_of(const monster_definition *definition)
{
    // Ambient life is the exception and may still leave the world; a missing definition counts as
    // an ordinary unit.
    return units_keep_to_the_field() && !(definition && definition->monster_class == ambient_life_class);
}

// Returns true when the point had to be moved, which callers take as the sign that the margin was
// hit.
bool keep_inside_the_field(world_point2d *point)
{
    const int32 x_limit = map_extent_x() - world_margin - 1, y_limit = map_extent_y() - world_margin - 1;
    if (point->x >= world_margin && point->x <= x_limit && point->y >= world_margin && point->y <= y_limit)
        return false;
    // The maximum keeps the upper bound from falling below the lower one on a map too small to
    // have a field inside its margins.
    point->x = pin(point->x, world_margin, max_of(x_limit, world_margin));
    point->y = pin(point->y, world_margin, max_of(y_limit, world_margin));
    return true;
}

// Takes the body one step along its velocity. The order is margin, objects, model cells, terrain,
// margin again, media, and just then the new position; a return before that leaves the body where
// it was, with the reasons in the result bits.
uint32 move_monster_body(int16 body_index)
{
    object_data *b = get_object_data(body_index);
    monster_data *m = b ? get_monster_data(b->owner) : nullptr;
    if (!b || !m)
        return 0;
    const monster_definition *definition = definition_of(m);
    const simulation_world_hooks &world = get_simulation_world_hooks();
    // Cleared before any return, so a step that is refused counts as not moved when
    // react_to_collision looks.
    m->order_flags &= uint16(~_order_moved_this_tick);
    if ((b->flags & _object_bumping) || (b->velocity[0] == 0 && b->velocity[1] == 0))
        return 0;
    uint32 result = 0;
    const world_point2d old = {b->position.x, b->position.y};
    world_point2d p = {old.x + b->velocity[0], old.y + b->velocity[1]};
    // A step into the margin: in a game of an earlier version the unit leaves play
    // there; now it stops at the margin's edge, as at impassable ground.
    const bool keeps_to_the_field = keeps_to_the_field_of(definition);
    // The point is drawn back to the margin in both cases; the bit decides whether the unit stops
    // there or is taken out of play by update_monster_movement.
    if (keep_inside_the_field(&p))
        result |= keeps_to_the_field ? _move_blocked : _move_left_world;
    // Measured at the old point, so a body that follows the surface keeps the same height above it
    // at the new one.
    const int32 above_surface = b->position.z - surface_height(&old, 0);
    int32 z = body_height_at(b, &p, above_surface);

    // Solid objects in the 2 x 2 cells nearest the new point.
    const int32 cx = p.x >> 9, cy = p.y >> 9;
    // The nearer half of the cell picks the neighbour: x = 1100 is cell 2 at offset 76, so cell 1
    // is searched as well and cell 3 is not.
    const int32 nx = (p.x & 511) < 256 ? cx - 1 : cx + 1, ny = (p.y & 511) <= 255 ? cy - 1 : cy + 1;
    const int32 cells[4][2] = {{cx, cy}, {nx, cy}, {cx, ny}, {nx, ny}};
    for (const auto &cell : cells) {
        // Bounds the walk, so a cell list that loops back on itself cannot hang the game.
        int32 guard = 0;
        for (int16 o = get_cell_first_object(cell[0], cell[1]); o != NONE && guard < maximum_objects; ++guard) {
            const object_data *other = get_object_data(o);
            if (!other)
                break;
            const int16 next = other->next_in_cell;
            // Takes solid objects that are not hidden, and passes over the body itself and the one
            // object it is told to ignore.
            if ((other->flags & (_object_solid | _object_hidden)) != _object_solid || o == body_index ||
                o == b->ignored_object) {
                o = next;
                continue;
            }
            const int32 dx = p.x - other->position.x, dy = p.y - other->position.y;
            int32 r = int32(other->radius) + b->radius + 85;
            if (other->kind == _object_is_monster_body) {
                const monster_data *them = get_monster_data(other->owner);
                const monster_definition *their = them ? definition_of(them) : nullptr;
                const int32 la = definition ? definition->layer : 0, lb = their ? their->layer : 0;
                // A body on layer 0 and one on a layer above it pass through each other; two
                // bodies both above layer 0 still collide.
                if ((la > 0 && lb == 0) || (la == 0 && lb > 0)) {
                    r = 0;
                } else if (their && definition) {
                    // Friends' spacing is asked only of a body within one of the two
                    // reaches: beyond both, neither pushes.
                    const int32 spacing = int32(definition->friendly_spacing) + their->friendly_spacing;
                    // The spacing replaces the reach whether it is larger or smaller. Radii of 60
                    // and 60 reach 205, but with spacings of 40 and 40 friends may close to 80.
                    const int32 widest = max_of(r, spacing);
                    if (std::abs(dx) < widest && std::abs(dy) < widest &&
                        monsters_use_friendly_spacing(b->owner, other->owner))
                        r = spacing;
                }
            } else if (other->kind == _object_is_scenery) {
                // Scenery that blocks its cells keeps units off through the terrain, not its body.
                const scenery_definition *s = get_scenery_definition(scenery_definition_of_object(o));
                if (s && (s->flags & _scenery_blocks))
                    r = 0;
            }
            const int32 dz = other->position.z - b->position.z;
            // The height ranges must overlap too: a body from 0 to 100 meets one from 0 to 80 set
            // 50 higher, but not one 120 higher. The cheap box test comes before the squares,
            // which need 64 bits.
            if (r > 0 && std::abs(dx) < r && std::abs(dy) < r && b->bottom - other->top < dz &&
                dz < b->top - other->bottom && int64(dx) * dx + int64(dy) * dy < int64(r) * r) {
                // A second push ends the step without moving the body, since leaving one object
                // would press it into another. The upper bits still name the first object.
                if (result & _move_pushed)
                    return result | _move_pushed_twice;
                const angle a = direction_angle2d(dx, dy);
                // Sets the point on the circle of reach round the other body, on the side from
                // which it came. Straight along +x with a reach of 205, that is 205 units to the
                // right of its centre.
                p = {other->position.x + ((r * angle_cosine(a)) >> 14), other->position.y + ((r * angle_sine(a)) >> 14)};
                z = body_height_at(b, &p, above_surface);
                // The inner cast stops a negative index from spreading its sign into the flag
                // bits.
                result |= _move_pushed | (uint32(uint16(o)) << 16);
                if ((other->flags & _object_soft) || (b->flags & _object_soft))
                    result |= _move_soft;
                // A body that runs into a projectile stays where it is this tick.
                if (other->kind == _object_is_projectile)
                    return result;
            }
            o = next;
        }
    }

    // The cells of scenery models beside the new point's cell, and the new point's own
    // cell when this step enters it: a step across the margin round a model's cell
    // would otherwise carry the body inside the model, where only the cells beside it
    // hold it and no one can reach it.
    if (definition && !(definition->flags & 0x8)) {
        // The neighbours are those of the point as it stood before the loop. The own cell comes
        // last and is taken from the point as slid by then, so a slide into a model's cell is
        // caught as well.
        const int32 px = p.x >> 9, py = p.y >> 9, radius = b->radius;
        const int32 width = world.map_width(), height = world.map_height();
        for (int16 e = 0; e < 5; ++e) {
            const bool own_cell = e == 4;
            const int32 x = own_cell ? p.x >> 9 : px + edge_dx[e], y = own_cell ? p.y >> 9 : py + edge_dy[e];
            if (x < 0 || y < 0 || x >= width || y >= height || world.cell_model(x, y) == NONE)
                continue;
            // A model cell counts as an obstacle when at least one of its halves has a terrain
            // type from first_blocked_terrain up.
            if (cell_first_terrain(x, y) < first_blocked_terrain && cell_second_terrain(x, y) < first_blocked_terrain)
                continue;
            // The cell grown by the body's radius on each side, so the body can be tested as a
            // single point.
            const int32 x0 = x * 512 - radius, y0 = y * 512 - radius;
            const int32 x1 = min_of(x + 1, width - 1) * 512 + radius, y1 = min_of(y + 1, height - 1) * 512 + radius;
            if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1)
                continue;
            if (own_cell) {
                if ((old.x >> 9) == x && (old.y >> 9) == y)
                    continue;   // already inside: free to walk out
                // The crossing into the cell is refused along an axis that made it.
                if ((old.x >> 9) != x)
                    p.x = old.x;
                else
                    p.y = old.y;
                result |= _move_blocked;
                continue;
            }
            // The step is turned along the side it hit and keeps its whole length, so the unit
            // slides past the model instead of losing pace.
            const int32 d = world_distance2d(&old, &p);
            const int16 side = segment_enters_rectangle2d(x0, x1, y0, y1, &old, &p, nullptr);
            if (side == 0) {
                p = {old.x, old.y < p.y ? old.y + d : old.y - d};
                result |= _move_blocked;
            } else if (side == 1) {
                p = {old.x < p.x ? old.x + d : old.x - d, old.y};
                result |= _move_blocked;
            }
        }
    }

    // Impassable terrain.
    const uint16 mask = m->impassable_terrain;
    const int32 ox = old.x >> 9, oy = old.y >> 9;
    if (mask) {
        // These bits describe the cell of the old position, so they tell which of its edges may be
        // crossed.
        const uint8 blocked = m->blocked_directions;
        int32 cell_x = p.x >> 9, cell_y = p.y >> 9;
        if (blocked) {
            bool refuse_x = (cell_x < ox && (blocked & 0x20)) || (cell_x > ox && (blocked & 0x80));
            bool refuse_y = (cell_y < oy && (blocked & 0x10)) || (cell_y > oy && (blocked & 0x40));
            // A diagonal step goes through the corner: with both edges blocked it still passes
            // when the triangle it lands in is open.
            if (refuse_x && refuse_y && !((mask >> terrain_type_at_point(&p)) & 1))
                refuse_x = refuse_y = false;
            // Refusing one axis alone lets the body slide along the edge with the other.
            if (refuse_x)
                p.x = old.x, cell_x = ox, result |= _move_blocked;
            if (refuse_y)
                p.y = old.y, cell_y = oy, result |= _move_blocked;
        }
        if (cell_x == ox && cell_y == oy) {
            if (blocked) {
                const bool first = in_first_triangle(&p);
                // The step stayed inside the cell, so what remains to test is whether it crossed
                // the diagonal into the forbidden half.
                if (blocked & (first ? 0x1 : 0x2)) {
                    // Back onto the passable side of the cell's diagonal.
                    int32 offset_x = p.x & 511, offset_y = p.y & 511;
                    const bool odd = (cell_x ^ cell_y) & 1;
                    // With offset_y = 200 in an odd cell, the diagonal lies at 312. Out of a
                    // blocked first half the point goes to 312, which counts as the second; out of
                    // a blocked second half it goes to 311, which is still in the first.
                    if (odd)
                        offset_x = first ? 512 - offset_y : 511 - offset_y;
                    else if (first)
                        offset_x = offset_y;
                    else if (offset_y > 0)
                        offset_x = offset_y - 1;
                    else
                        offset_x = 0, offset_y = 1;
                    // The bound keeps the point in this cell; an offset of 512 would already be
                    // the next one.
                    p = {cell_x * 512 + pin(offset_x, int32(0), int32(511)), cell_y * 512 + offset_y};
                    result |= _move_blocked;
                }
            }
        } else {
            const uint8 q = get_impassable_triangles(mask, &p);
            const bool odd = (cell_x ^ cell_y) & 1;
            // Refuses a cell with both halves blocked, with all four neighbours blocked, or whose
            // one open half has both its outer edges blocked. In an even cell 0x91 means the first
            // half is blocked and so are the edges at -y and +x, which bound the second. The body
            // would be shut in there.
            if ((q & 3) == 3 || (q & 0xF0) == 0xF0 ||
                (!odd && ((q & 0x91) == 0x91 || (q & 0x62) == 0x62)) ||
                (odd && ((q & 0x32) == 0x32 || (q & 0xC1) == 0xC1)))
                return result | _move_blocked;
        }
    }
    // A push, too, leaves the body inside the margin.
    if (keeps_to_the_field && keep_inside_the_field(&p))
        result |= _move_blocked;
    if (result & _move_blocked) {
        // Pushed by an object and stopped by the ground as well, the body has no good place to go
        // and stays put.
        if (result & _move_pushed)
            return result;
        // The terrain or margin tests may have moved the point, so the height found earlier no
        // longer belongs to it.
        z = body_height_at(b, &p, above_surface);
    }

    // Media.
    const bool was_in_media = b->flags & _object_in_media;
    uint32 media_flags = _object_at_rest;
    if (world.point_in_media(&p)) {
        const int32 media = surface_height(&p, 2);
        // With the surface at 100 and the body's base at 40, a top of 80 makes it wade, as 120 is
        // above the surface, and a top of 50 puts it under at 90. The result bits report just the
        // change from the former state.
        if (z < media) {
            media_flags |= _object_in_media;
            if (z + b->top < media)
                media_flags |= _object_submerged;
            if (!was_in_media)
                result |= _move_into_media;
        } else if (was_in_media) {
            result |= _move_out_of_media;
        }
    } else if (was_in_media) {
        result |= _move_out_of_media;
    }
    b->flags = (b->flags & ~uint32(0x1F0)) | media_flags;

    // Compared with the start and not with the velocity, so a step pushed back to where it began
    // counts as standing still.
    if (p.x != old.x || p.y != old.y)
        m->order_flags |= _order_moved_this_tick;
    const bool new_cell = (p.x >> 9) != ox || (p.y >> 9) != oy;
    // The body is unlinked while it still stands in the old cell and linked once it stands in the
    // new one, so the cell lists the collision search walks stay in step with the positions.
    if (new_cell)
        unlink_object_from_cell(body_index);
    b->position = {p.x, p.y, z};
    b->height_above_ground = 0;
    // A carried object has no step of its own here; it takes the place, velocity and facing of its
    // carrier.
    if (object_data *carried = get_object_data(b->carried_object)) {
        carried->position = b->position;
        for (int i = 0; i < 3; ++i)
            carried->velocity[i] = b->velocity[i];
        carried->height_above_ground = b->height_above_ground;
        carried->facing = b->facing;
        carried->orientation = b->orientation;
    }
    if (new_cell) {
        link_object_to_cell(body_index);
        result |= _move_new_cell;
        // Keeps the blocked directions true to the cell the body has just entered; the next step
        // tests its edges against them.
        m->blocked_directions = get_impassable_triangles(m->impassable_terrain, &p);
    }
    return result;
}

// Runs once a tick for each monster it is called for. Gliding monsters move on every such call,
// the others just on the event frames of their sequence, with a step that covers the ticks of the
// whole frame.
void update_monster_movement(int16 index)
{
    monster_data *m = get_monster_data(index);
    object_data *body = m ? get_object_data(m->body) : nullptr;
    const monster_definition *d = m ? definition_of(m) : nullptr;
    if (!body || !d)
        return;
    // A target out of play, or one this kind cannot follow, is dropped.
    if ((m->flags & (_monster_pursuing | _monster_has_target)) == (_monster_pursuing | _monster_has_target)) {
        const monster_data *t = get_monster_data(m->target);
        const monster_definition *td = t ? definition_of(t) : nullptr;
        if (!t || (t->flags & _monster_out_of_play) || (d->monster_class == 0 && td && (td->flags & 0x8))) {
            // All three target flags go together, so no half of a pursuit is left for the later
            // tests to find.
            m->flags &= ~uint32(_monster_pursuing | _monster_has_target | _monster_target_is_location);
            set_monster_action(index, _action_idle, 0);
            return;
        }
    }
    // An attack is tried before any movement, and when one starts the monster does not move this
    // tick.
    if ((m->action == _action_moving || m->action == _action_standing_ready) &&
        (m->flags & (_monster_pursuing | _monster_has_target)) && m->action_timer <= 0 &&
        !(m->flags & _monster_hold_on_target) && try_monster_attack(index))
        return;
    const bool glides = (m->action == _action_moving && m->action_parameter == 20) || (d->flags & 0x1);
    // The distance was used up by an earlier step, so a new plan is asked for; this call still
    // goes on with the old goal.
    if (m->action == _action_moving && m->goal_distance <= 0)
        m->flags |= _monster_replan;
    bool refresh = false;
    // A countdown that has run out stays at 0 until it is set again below, so a refresh that falls
    // between event frames is made on the next one.
    if (m->steering_countdown > 0)
        --m->steering_countdown;
    else
        refresh = true;
    if (!glides && !(body->flags & _object_event_frame))
        return;
    if (refresh) {
        const int32 dx = m->goal.x - body->position.x, dy = m->goal.y - body->position.y;
        if (m->action == _action_moving && dx != 0 && dy != 0)
            m->facing = direction_angle2d(pin(dx, -131071, 131071), pin(dy, -131071, 131071));
        m->steering_countdown = 15;
    }

    const int32 turn = signed_angle_difference(body->facing, m->facing);
    // An exact half turn could go either way; the negative sign settles it.
    const int32 difference = turn == 32768 ? -32768 : turn;
    if (!(difference == 0 && m->action == _action_moving)) {
        // A body that turns just on event frames makes up for the ticks between them. With a rate
        // of 500 and a frame of 4 ticks it turns 2000 at once; a frame tick of 0 counts as 1.
        const int32 rate = int32(d->turning_rate) * (glides ? 1 : max_of(int32(body->frame_tick), int32(1)));
        if (std::abs(difference) > rate) {
            body->facing = angle(body->facing + (difference > 0 ? rate : -rate));
            // With more than a quarter turn to go, a kind that has a turning sequence stops
            // walking and turns on the spot.
            if (std::abs(difference) > 16384 && has_turning_sequence(d))
                set_monster_action(index, _action_turning, 0);
        } else {
            body->facing = m->facing;
            // A walk that ended facing its final way without a turning sequence turns
            // while still moving; once it faces that way it is over too (else the unit
            // would walk on the spot for ever).
            const bool walk_over = m->action == _action_moving && m->goal_distance <= 0 &&
                                   m->path_point_count == 0 && !(m->flags & (_monster_pursuing |
                                   _monster_walking_to_pick_up | _monster_no_arrival_test));
            // The facing is reached: a turn or a finished walk leads to the next action, and an
            // aiming monster starts its swing.
            if (m->action == _action_turning || walk_over)
                choose_next_monster_action(index);
            else if (m->action == _action_aiming)
                begin_attack_swing(index);
        }
        // Read again because the calls above may have changed the action; a monster that now
        // turns, aims or attacks takes no step.
        if (m->action != _action_moving)
            return;
    }
    // At the end of its way and not yet facing right, the monster stands while it turns, and its
    // velocity must not say otherwise.
    if (!(m->flags & _monster_no_arrival_test) && m->goal_distance <= 0 && difference != 0) {
        body->velocity[0] = body->velocity[1] = body->velocity[2] = 0;
        return;
    }

    const int32 speed = walking_speed(m, body, true);
    // A very fast unit's step times its frame ticks, or times a cosine, passes 32 bits;
    // a move wider than a 16-bit velocity carries cannot be made in one tick anyway.
    const int32 per_tick = min_of(speed >> 8, int32(32767));
    // A speed of 2560 gives 10 units a tick; with a frame of 4 ticks the step is 10240 >> 8 = 40.
    // Multiplying before the shift keeps the fraction that 4 separate steps would lose.
    const int32 step = glides ? per_tick
                              : int32(min_of((int64(speed) * max_of(int32(body->frame_tick), int32(1))) >> 8,
                                             int64(32767)));
    const int32 dx = m->goal.x - body->position.x, dy = m->goal.y - body->position.y;
    uint32 result;
    // A goal nearer than one step is taken exactly, so the monster does not overshoot and turn
    // back. The range test comes first because both differences must fit a 16-bit velocity.
    if (dx >= -32767 && dx <= 32766 && dy >= -32767 && dy <= 32766 && int64(dx) * dx + int64(dy) * dy < int64(step) * step) {
        body->velocity[0] = int16(dx), body->velocity[1] = int16(dy), body->velocity[2] = 0;
        result = move_monster_body(m->body);
        // Zero distance makes the next update ask for a new plan.
        m->goal_distance = 0;
    } else {
        body->velocity[0] = int16((step * angle_cosine(body->facing)) >> 14);
        body->velocity[1] = int16((step * angle_sine(body->facing)) >> 14);
        body->velocity[2] = 0;
        result = move_monster_body(m->body);
        m->goal_distance = int16(max_of(int32(m->goal_distance) - step, int32(-32768)));
    }
    if (!glides) {
        // Others reading the velocity see the average pace.
        body->velocity[0] = int16((per_tick * angle_cosine(body->facing)) >> 14);
        body->velocity[1] = int16((per_tick * angle_sine(body->facing)) >> 14);
    }
    const bool bumps = react_to_collision(index, m, body, result);
    // react_to_collision has already marked the body and set its longer timer after a stall, so
    // this shorter pause of 10 is for giving way to a friend.
    if (bumps && !(body->flags & _object_bumping)) {
        show_sequence(m, _monster_sequence_blocked);
        body->flags |= _object_bumping;
        m->action_timer = 10;
    } else if (!bumps && (body->flags & _object_bumping) && m->action_timer < 0) {
        // A bumping body gets an empty result from move_monster_body, so it does not bump anew,
        // and it walks on once the timer is below zero.
        show_sequence(m, _monster_sequence_moving);
        body->flags &= ~uint32(_object_bumping);
    }
    // A step that was pushed or blocked leaves no print, nor do kinds with either of these two
    // flags.
    if (!(d->flags & (0x4 | 0x8)) && !(result & (_move_pushed | _move_blocked))) {
        const world_point2d foot_cell = {body->position.x, body->position.y};
        leave_footprint(m->body, terrain_type_at_point(&foot_cell));
    }
    if (result & _move_left_world) {
        // The body stays in its slot but is hidden, which also takes it out of the collision
        // search; reason 0 tells the hooks it was removed and not killed.
        body->flags |= _object_hidden;
        m->flags |= _monster_out_of_play;
        call_monster_removal_hooks(index, 0);
    }
    // A trail of fading copies, one for each frame the body advances.
    if ((d->flags & 0x8000) && (body->flags & _object_event_frame)) {
        // A copy for which no fade can be started is deleted at once, as it would otherwise stay
        // on the field.
        const int16 copy = duplicate_object(m->body);
        if (copy != NONE && fade_object(1, copy, 0, 60) == NONE)
            delete_object(copy);
    }
}

void leave_footprint(int16 body_index, int16 terrain)
{
    const object_data *body = get_object_data(body_index);
    if (!body)
        return;
    // The foot is half a radius to the side, left and right by turns of the frames.
    const angle side = angle(body->facing + ((body->frame & 1) ? 16384 : -16384));
    world_point2d foot = {body->position.x, body->position.y};
    offset_world_point2d(&foot, body->radius >> 1, side);
    if (get_simulation_world_hooks().point_in_media(&foot)) {
        // Wading: the media's splash (its effect 6) at the foot, on the surface.
        if ((body->flags & (_object_in_media | _object_submerged)) == _object_in_media) {
            projectile_group_request request = {};
            request.flags = _group_request_position_given;
            request.group = get_media_projectile_group(6);
            request.color_object = request.spawn_object = body_index;
            request.source_monster = body->owner;
            request.point = {foot.x, foot.y, get_simulation_world_hooks().mesh_height_at_point(&foot, 2)};
            // Media without a projectile group for this effect make no splash.
            if (request.group != NONE)
                new_projectile_group(&request);
        }
        return;
    }
    if ((terrain == 7 || terrain == 9 || terrain == 10) && !(body->flags & _object_bobs))
        darken_mesh_footprint(&foot);
}

// Arrival has two meanings: the end of a walk to fetch an object, or a point of the path, which
// monster_reached_waypoint handles.
void monster_reached_goal(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return;
    m->flags &= ~uint32(_monster_attack_flag_20000);
    if (!(m->flags & _monster_walking_to_pick_up)) {
        monster_reached_waypoint(index);
        return;
    }
    m->flags &= ~uint32(_monster_walking_to_pick_up | _monster_attack_flag_20000);
    const object_data *o = get_object_data(m->pick_up_object);
    const object_data *body = get_object_data(m->body);
    // The slot may hold another object by now, or the object may have become a projectile. The
    // identifier remembered from the order tells the first case, the flag the second.
    if (o && body && o->identifier == uint16(m->pick_up_identifier) && !(o->flags & _object_flag_projectile)) {
        const world_point2d a = {o->position.x, o->position.y}, b = {body->position.x, body->position.y};
        // The object may have moved since the walk began; beyond 256 units, half a cell, the
        // monster gives up and chooses something else.
        if (world_distance2d(&a, &b) <= 256) {
            set_monster_action(index, _action_picking_up, 0);
            return;
        }
    }
    choose_next_monster_action(index);
}

void monster_reached_waypoint(int16 index)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return;
    m->flags &= ~uint32(_monster_target_is_location);
    m->order_flags &= uint16(~_order_attack_location_kept);
    // With a target the walk was a pursuit: the monster stands ready and goes on pursuing, and its
    // path is left untouched.
    if (m->flags & _monster_has_target) {
        set_monster_action(index, _action_standing_ready, 0);
        m->flags |= _monster_pursuing;
        m->flags &= ~uint32(_monster_no_arrival_test);
        return;
    }
    m->flags &= ~uint32(_monster_pursuing | _monster_target_is_location);
    // A patrol needs two points; with one, the turn back to the point count minus 2 would give
    // index -1.
    if (m->path_point_count < 2)
        m->flags &= ~uint32(_monster_patrol | _monster_walking_backward);
    if (!(m->flags & _monster_walking_backward)) {
        ++m->path_point_index;
        if (m->path_point_index < m->path_point_count) {
            m->flags |= _monster_replan;
        } else if (!(m->flags & _monster_patrol)) {
            // The empty path is also what lets update_monster_movement recognise a walk as over
            // when there is no turning sequence.
            m->path_point_count = 0;
            report_order_success(index);
            // Read before the flag is cleared on the next line.
            const bool turn = m->flags & _monster_turn_at_end;
            m->flags &= ~uint32(_monster_turn_at_end | _monster_order_in_progress);
            if (!turn) {
                choose_next_monster_action(index);
            } else {
                // Without a turning sequence the action stays as it is; the body turns toward this
                // facing in the following updates, which then end the walk.
                m->facing = m->final_facing;
                if (has_turning_sequence(definition_of(m)))
                    set_monster_action(index, _action_turning, 0);
            }
            return;
        } else {
            if (m->flags & _monster_patrol_back_and_forth) {
                m->flags |= _monster_walking_backward;
                // After the last of 4 points the index stands at 4 and is set to 2, so the patrol
                // runs 0, 1, 2, 3, 2, 1, 0, 1 and visits the end point once.
                m->path_point_index = int8(m->path_point_count - 2);
            } else {
                m->path_point_index = 0;
            }
            m->flags |= _monster_replan;
        }
    } else {
        // Below the first point the way turns forward again, with point 1 next because point 0 has
        // just been reached.
        if (--m->path_point_index < 0) {
            m->path_point_index = 1;
            m->flags &= ~uint32(_monster_walking_backward);
        }
        m->flags |= _monster_replan;
    }
    m->flags &= ~uint32(_monster_no_arrival_test);
}

int16 sidestep_monster(int16 index, int16 blocking_object)
{
    monster_data *m = get_monster_data(index);
    object_data *body = m ? get_object_data(m->body) : nullptr;
    const object_data *blocker = get_object_data(blocking_object);
    if (!body || !blocker)
        return 0;
    const angle a = direction_angle2d(pin(blocker->position.x - body->position.x, -131071, 131071),
                                      pin(blocker->position.y - body->position.y, -131071, 131071));
    const int32 d = signed_angle_difference(m->facing, a);
    // A blocker more than a quarter turn off the wanted facing is not in the way, so nothing
    // changes.
    if (std::abs(d) > 16384)
        return 0;
    // The same reach as in move_monster_body, so the sidestep is as long as the distance at which
    // the two bodies touch.
    const int32 r = int32(blocker->radius) + body->radius + 85;
    // The side is chosen on the first sidestep and kept while the flags last, so the monster does
    // not swing to and fro before the same obstacle.
    if (!(m->flags & (_monster_attack_flag_20000 | _monster_attack_flag_10000))) {
        if (d > 0)
            m->order_flags |= _order_sidestep_left;
        else
            m->order_flags &= uint16(~(_order_sidestep_left));
    }
    // At right angles to the line to the blocker, on the side of the smaller turn. With facing 0
    // and the blocker at 4000, the left side means a turn of -12384 and the right one 20384.
    m->facing = angle((m->order_flags & _order_sidestep_left) ? a - 16384 : a + 16384);
    m->goal_distance = int16(r);
    m->goal = {body->position.x + ((r * angle_cosine(m->facing)) >> 14),
               body->position.y + ((r * angle_sine(m->facing)) >> 14)};
    // A monster already walking keeps its action parameter, so a running one goes on running.
    set_monster_action(index, _action_moving, m->action == _action_moving ? m->action_parameter : 0);
    // After the change of action, which clears the side flag: it holds for this walk.
    m->flags |= _monster_attack_flag_20000 | _monster_attack_flag_10000;
    m->flags &= ~uint32(_monster_no_arrival_test);
    return 0;
}

void get_monster_walking_velocity(int16 body_index, world_vector3d *velocity)
{
    *velocity = {0, 0, 0};
    const object_data *body = get_object_data(body_index);
    const monster_data *m = body ? get_monster_data(body->owner) : nullptr;
    if (!m || m->action != _action_moving)
        return;
    // Worked out from speed, terrain and facing, not read from the body's velocity, and without
    // the doubling for running. A monster that is not walking gives zero.
    const int32 s = walking_speed(m, body, false) >> 8;
    velocity->i = int16((s * angle_cosine(body->facing)) >> 14);
    velocity->j = int16((s * angle_sine(body->facing)) >> 14);
}

} // namespace vask
