// Movement orders: the order filter every monster order shares, movement goals, the
// movement and rotation commands with formations, scatter and retreat. The handlers only
// set goals; each monster's next update plans its path.
#include "simulation/movement_orders.h"

#include "simulation/commands.h"
#include "simulation/formations.h"
#include "simulation/target_choice.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"

#include <algorithm>
#include <cstdlib>

namespace vask {

namespace {

world_point2d body_point(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    return body ? world_point2d{body->position.x, body->position.y} : world_point2d{0, 0};
}

angle direction_between(const world_point2d &from, const world_point2d &to)
{
    // The subtraction is done in 64 bits so that far-apart coordinates cannot overflow. The two
    // axes are then pinned separately, so the angle is exact only while both differences lie
    // within 131071 units, just under 256 cells of 512.
    const int64 dx = int64(to.x) - from.x, dy = int64(to.y) - from.y;
    return direction_angle2d(int32(pin(dx, int64(-131071), int64(131071))), int32(pin(dy, int64(-131071), int64(131071))));
}

} // namespace

world_point2d clamp_order_point(world_point2d p, bool inside_margin)
{
    // The hooks give the map size in cells of 512 units. A map 64 cells wide spans 0 to 32767, and
    // with the margin a point is held between 1504 and 31263.
    const int32 width = int32(get_simulation_world_hooks().map_width()) * 512, height = int32(get_simulation_world_hooks().map_height()) * 512;
    const int32 low = inside_margin ? order_point_margin : 0;
    // On a map narrower than two margins the upper bound would fall below the lower one. Raising
    // it to low keeps the range valid, and every point then lands on low: 4 cells give 2047 - 1504
    // = 543, so both bounds become 1504.
    const int32 x_high = max_of(width - 1 - low, low), y_high = max_of(height - 1 - low, low);
    return {pin(p.x, low, x_high), pin(p.y, low, y_high)};
}

int16 filter_commandable_monsters(const decoded_command *command, int16 count, int16 *monsters, int16 issuer)
{
    const int16 player = command ? command->player : int16(NONE);
    const player_data *owner = player == NONE ? nullptr : get_player_data(player);
    const team_data *team = owner ? get_team_data(owner->team) : nullptr;
    // Stays NONE unless the ordering player is the captain of his own team, so the team comparison
    // below can match only for a captain.
    const int16 captained_team = team && team->captain == player ? owner->team : int16(NONE);
    int16 kept = 0;
    for (int16 i = 0; i < count; ++i) {
        monster_data *m = get_monster_data(monsters[i]);
        if (!m)
            continue;
        bool obeys = true;
        // Ownership, the not-commandable flag and the held action count only for orders without an
        // issuer. An order with an issuer passes over these tests and does not mark the monster as
        // player-ordered.
        if (issuer == NONE) {
            const bool owned = m->player == player || (captained_team != NONE && m->team == captained_team);
            if ((m->flags & _monster_not_commandable) || !owned || m->action == _action_held)
                obeys = false;
            else
                m->flags |= _monster_player_order;
        }
        // Confusion and panic refuse an order from any issuer. The player-order flag was set
        // before this test, so an owned but confused monster carries it even though it leaves the
        // list.
        if (m->order_flags & (_order_confused | _order_panicked))
            obeys = false;
        m->issuer = issuer;
        // Compacting in place works because kept never runs ahead of i, so no entry is overwritten
        // before it has been read. The order of the remaining monsters is preserved.
        if (obeys)
            monsters[kept++] = monsters[i];
    }
    return kept;
}

namespace {

// Both ways of giving a goal end here. The caller must have a valid body and a count from 0 to 4,
// the size of path_points; with a count of 0 the points are never read and may be null.
void give_movement_goal(monster_data *m, object_data *body, int16 count, const world_point2d *points, uint16 flags,
                        angle final_facing)
{
    body->flags &= ~uint32(_object_bumping);
    // The mode bits of the previous order go first, so the patrol bits set further down describe
    // this order alone. Stand-ground and hold-on-target end here too, whatever the flags say.
    m->flags &= ~uint32(_monster_no_arrival_test | _monster_patrol | _monster_patrol_back_and_forth |
                        _monster_walking_backward | _monster_walking_to_pick_up | _monster_hold_on_target |
                        _monster_target_out_of_reach | _monster_stop_order | _monster_special_order |
                        _monster_stand_ground);
    // Without the keep-target flag a move also ends pursuit and engagement and forgets the target;
    // with it those bits survive the new goal.
    if (!(flags & _movement_keep_target)) {
        m->flags &= ~uint32(_monster_pursuing | _monster_engaged | _monster_has_target | _monster_target_is_location |
                            _monster_attack_flag_200000);
        m->order_flags &= uint16(~_order_attack_location_kept);
    }
    m->flags |= _monster_order_in_progress | _monster_replan | _monster_turn_at_end;
    m->path_point_index = 0;
    m->final_facing = final_facing;
    m->path_value = NONE;
    m->path_point_count = int8(count);
    for (int16 k = 0; k < count; ++k)
        m->path_points[k] = points[k];
    // A patrol needs two points to walk between, so with fewer the order becomes a plain move.
    // Back-and-forth means nothing without the patrol flag.
    if ((flags & _movement_patrol) && count >= 2) {
        m->flags |= _monster_patrol;
        if (flags & _movement_back_and_forth)
            m->flags |= _monster_patrol_back_and_forth;
    }
    // Written both ways, so a walking order given to a running monster clears the run left by the
    // order before.
    if (flags & _movement_run)
        m->order_flags |= _order_run;
    else
        m->order_flags &= uint16(~_order_run);
}

// A facing order without points (a drag from the player's own units): a walking unit
// keeps its path and ends it facing the new way; a standing unit gets a goal of no
// points, so its next update turns it to the facing where it stands.
void face_monster(int16 index, angle facing, uint16 flags)
{
    monster_data *m = get_monster_data(index);
    object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!body)
        return;
    // Both tests are needed: points alone do not show that an order is still being carried out. In
    // this case the flags argument is ignored, and the target, patrol and run state stay as they
    // were.
    if (m->path_point_count > 0 && (m->flags & _monster_order_in_progress)) {
        m->formation_facing = facing;
        m->final_facing = facing;
        m->flags |= _monster_turn_at_end;
        return;
    }
    m->formation_facing = facing;
    // Calls give_movement_goal directly because set_monster_movement_goal turns away a count below
    // 1.
    give_movement_goal(m, body, 0, nullptr, flags, facing);
}

} // namespace

void set_monster_movement_goal(int16 index, int16 count, const world_point2d *points, uint16 flags, angle final_facing)
{
    monster_data *m = get_monster_data(index);
    object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!body || count < 1)
        return;
    count = min_of(count, int16(4));
    // A single point exactly where the body stands is dropped whole: the monster keeps its earlier
    // order and the final facing is not applied. In a longer path such a point is accepted.
    if (count == 1 && points[0].x == body->position.x && points[0].y == body->position.y)
        return;
    give_movement_goal(m, body, count, points, flags, final_facing);
}

void build_movement_paths(uint16 flags, angle facing, int16 formation, int16 player, const int16 *monsters,
                          int16 count, const world_point2d *points, int16 point_count,
                          world_point2d out_points[][4], angle *out_facings, int16 issuer)
{
    world_point2d centre;
    get_monster_group_center(count, monsters, &centre);
    // Points arrive from commands unchecked: taken into the map before any arithmetic
    // (the results are clamped again below).
    world_point2d path[5];
    int16 n = min_of(point_count, int16(4));
    for (int16 k = 0; k < n; ++k)
        path[k] = clamp_order_point(points[k], false);
    // The return leg ends at the group's present centre. A row holds four points, so with four
    // given the last is replaced: A, B, C, D becomes A, B, C, centre, while A alone becomes A,
    // centre.
    if (flags & _movement_return) {
        if (n == 4)
            n = 3;
        path[n++] = centre;
    }
    if (!(flags & _movement_final_facing))
        facing = n > 0 ? direction_between(centre, path[n - 1]) : facing;
    // Out of formation each monster keeps its offset from the centre at every point. With the
    // centre at (1000, 1000), a monster at (1100, 900) sent to (5000, 5000) gets (5100, 4900).
    if (!(flags & _movement_in_formation)) {
        for (int16 i = 0; i < count; ++i) {
            const world_point2d here = body_point(monsters[i]);
            for (int16 k = 0; k < n; ++k)
                out_points[i][k] = {path[k].x + (here.x - centre.x), path[k].y + (here.y - centre.y)};
            out_facings[i] = facing;
        }
    } else {
        world_point2d placed[maximum_command_monsters];
        angle facings[maximum_command_monsters];
        for (int16 k = 0; k < n; ++k) {
            // The formation is laid out anew at each point. On a patrol the first point faces the
            // last one and later points face along the leg just walked; otherwise each point faces
            // the next leg and the last takes the ordered facing.
            angle direction = facing;
            if (n > 1) {
                if (flags & _movement_patrol)
                    direction = k == 0 ? direction_between(path[0], path[n - 1]) : direction_between(path[k - 1], path[k]);
                else
                    direction = k == n - 1 ? facing : direction_between(path[k], path[k + 1]);
            }
            place_in_formation(player, formation, &path[k], placed, facings, direction, count);
            for (int16 i = 0; i < count; ++i)
                out_points[i][k] = placed[i];
            // Only the facings at the last point are handed back, since a goal carries a single
            // final facing.
            if (k == n - 1)
                for (int16 i = 0; i < count; ++i)
                    out_facings[i] = facings[i];
        }
    }
    // Offsets and formation slots can carry a point off the map even when the ordered point lay
    // inside. Each point is clamped alone, so a group sent to the rim may be squeezed together
    // there.
    const bool inside_margin = issuer == NONE;
    for (int16 i = 0; i < count; ++i)
        for (int16 k = 0; k < n; ++k)
            out_points[i][k] = clamp_order_point(out_points[i][k], inside_margin);
}

// Tells whether the monsters can keep the slots they already hold: all share one move group, every
// slot fits the present count, and the average turn from the stored formation facing is small
// enough.
bool group_keeps_formation(const int16 *monsters, int16 count, const angle *facings)
{
    if (count == 0)
        return true;
    const monster_data *first = get_monster_data(monsters[0]);
    if (!first)
        return false;
    int32 sum = 0;
    for (int16 i = 0; i < count; ++i) {
        const monster_data *m = get_monster_data(monsters[i]);
        // The slot range matters because the movement handler uses the slot as an index into its
        // owner list. Slot 5 from an earlier group of eight fails when only four are ordered.
        if (!m || m->move_group != first->move_group || m->formation_slot < 0 || m->formation_slot >= count)
            return false;
        // Each share is divided before adding, so sum approaches the mean. Four monsters turning
        // 20000 each add 5000 apiece and pass the limit at the fourth.
        sum += angular_distance(m->formation_facing, facings[i]) / count;
        if (sum > 16384)
            return false;
    }
    return true;
}

void handle_movement_command(int16 issuer, const decoded_command *command)
{
    int16 monsters[maximum_command_monsters];
    int16 count = command->monster_count;
    // The filter rewrites its list, and the command is const, so it works on a copy.
    std::copy(command->monsters, command->monsters + count, monsters);
    count = filter_commandable_monsters(command, count, monsters, issuer);
    trace_monster_command(command, monsters, count, "movement");
    if (count == 0)
        return;
    const uint16 flags = command->flags;
    int16 point_count = min_of(command->point_count, int16(4));
    if (point_count <= 0) {
        // The decoder lets a command through without points only with its facing given.
        for (int16 i = 0; i < count; ++i)
            face_monster(monsters[i], angle(command->facing), flags);
        return;
    }
    world_point2d slot_points[maximum_command_monsters][4];
    angle slot_facings[maximum_command_monsters];
    build_movement_paths(flags, angle(command->facing), command->subtype, command->player, monsters, count,
                         command->points, point_count, slot_points, slot_facings, issuer);
    // Follows the point added by build_movement_paths: one point becomes two, and four stay four
    // because the last was replaced.
    if (flags & _movement_return)
        point_count = int16(min_of(point_count + 1, 4));

    // Row s of slot_points is walked by owner[s]. Outside a formation rows follow the list, so
    // this first filling is already the answer.
    int16 owner[maximum_command_monsters];
    for (int16 i = 0; i < count; ++i)
        owner[i] = monsters[i];
    if (flags & _movement_in_formation) {
        // A group that keeps its formation reuses its slots, so its members do not trade places.
        // The stored formation facing is left alone here, so the next move's turn is still
        // measured from the older facing.
        if (group_keeps_formation(monsters, count, slot_facings)) {
            for (int16 i = 0; i < count; ++i)
                owner[get_monster_data(monsters[i])->formation_slot] = monsters[i];
        } else {
            const int16 group = next_move_group_identifier();
            world_point2d centre;
            get_monster_group_center(count, monsters, &centre);
            int16 order[maximum_command_monsters];
            int64 distance[maximum_command_monsters];
            for (int16 s = 0; s < count; ++s) {
                order[s] = s;
                const int64 dx = slot_points[s][0].x - centre.x, dy = slot_points[s][0].y - centre.y;
                distance[s] = dx * dx + dy * dy;
            }
            const bool nearest_first = formation_is_single_line(command->player, command->subtype, count);
            // The order decides who gets the best match, as each slot takes the nearest monster
            // still free. A single line fills from the centre outward, other formations from the
            // farthest slot inward. The stable sort keeps equally distant slots in slot order, so
            // ties always resolve alike.
            std::stable_sort(order, order + count, [&](int16 a, int16 b) {
                return nearest_first ? distance[a] < distance[b] : distance[a] > distance[b];
            });
            bool placed[maximum_command_monsters] = {};
            for (int16 o = 0; o < count; ++o) {
                const int16 s = order[o];
                int16 best = NONE;
                int64 best_distance = 0;
                // With monsters at x 0 and 100 and slots at 200 and 300, slot 300 is served first
                // and takes the monster at 100, leaving 200 to the one at 0. On equal distances
                // the earlier monster in the list wins.
                for (int16 i = 0; i < count; ++i) {
                    if (placed[i])
                        continue;
                    const world_point2d here = body_point(monsters[i]);
                    const int64 dx = slot_points[s][0].x - here.x, dy = slot_points[s][0].y - here.y;
                    const int64 d = dx * dx + dy * dy;
                    if (best == NONE || d < best_distance)
                        best = i, best_distance = d;
                }
                // One monster is used up per slot and there are as many slots as monsters, so best
                // is never NONE here.
                placed[best] = true;
                owner[s] = monsters[best];
                get_monster_data(monsters[best])->formation_slot = s;
            }
            // The shared group number, slot and facing recorded here are what
            // group_keeps_formation checks on the next formation move.
            for (int16 s = 0; s < count; ++s) {
                monster_data *m = get_monster_data(owner[s]);
                m->move_group = group;
                m->formation_facing = slot_facings[s];
            }
        }
    }
    for (int16 s = 0; s < count; ++s)
        set_monster_movement_goal(owner[s], point_count, slot_points[s], flags, slot_facings[s]);
}

void handle_rotation_command(int16 issuer, const decoded_command *command)
{
    int16 monsters[maximum_command_monsters];
    int16 count = command->monster_count;
    std::copy(command->monsters, command->monsters + count, monsters);
    count = filter_commandable_monsters(command, count, monsters, issuer);
    trace_monster_command(command, monsters, count, "rotation");
    // The pivot may lie anywhere on the map; the margin is applied to each resulting goal instead,
    // whoever issued the order.
    const world_point2d pivot = clamp_order_point({command->point.x, command->point.y}, false);
    const angle turn = angle(command->facing);
    for (int16 i = 0; i < count; ++i) {
        monster_data *m = get_monster_data(monsters[i]);
        const object_data *body = get_object_data(m->body);
        if (!body)
            continue;
        world_point2d start = {body->position.x, body->position.y};
        angle start_facing = body->facing;
        // A monster with a path turns from the point it is heading for and the facing it would end
        // with, not from where it happens to be. Two quick turns of 8192 therefore add up to
        // 16384. The new goal has one point, so the rest of a longer path is dropped.
        if (m->path_point_count > 0) {
            start = m->path_points[pin(int32(m->path_point_index), int32(0), int32(m->path_point_count - 1))];
            start_facing = m->final_facing;
        }
        const angle facing = angle(start_facing + turn);
        m->formation_facing = facing;
        // Held in 64 bits so the product with the cosine cannot overflow; dividing by 16384 takes
        // the cosine's scale out again. A distance of 1000 with a cosine of 8192 gives an offset
        // of 500.
        const int64 d = world_distance2d(&pivot, &start);
        const angle a = angle(direction_between(pivot, start) + turn);
        world_point2d point = {pivot.x + int32(d * angle_cosine(a) / 16384), pivot.y + int32(d * angle_sine(a) / 16384)};
        point = clamp_order_point(point, true);
        set_monster_movement_goal(monsters[i], 1, &point, command->flags, facing);
    }
}

void scatter_monsters(int16 count, const int16 *monsters)
{
    world_point2d centre;
    get_monster_group_center(count, monsters, &centre);
    for (int16 i = 0; i < count; ++i) {
        const world_point2d here = body_point(monsters[i]);
        const angle a = direction_between(centre, here);
        // The step outward has a fixed length, however far the monster is from the centre: a full
        // cosine of 16384 shifted by 3 is 2048 units, or four cells.
        world_point2d goal = {here.x + (angle_cosine(a) >> 3), here.y + (angle_sine(a) >> 3)};
        goal = clamp_order_point(goal, true);
        // Flags of 0 make this a walk that drops the target, and the monster ends it facing away
        // from the group's centre.
        set_monster_movement_goal(monsters[i], 1, &goal, 0, a);
    }
}

void order_monsters_to_retreat(int16 count, const int16 *monsters)
{
    for (int16 i = 0; i < count; ++i) {
        world_point2d point;
        angle facing = 0;
        // A monster for which no retreat point is found is left with the order it had.
        if (find_retreat_point(monsters[i], nullptr, &point, &facing)) {
            point = clamp_order_point(point, true);
            set_monster_movement_goal(monsters[i], 1, &point, 0, facing);
        }
    }
}

} // namespace vask
