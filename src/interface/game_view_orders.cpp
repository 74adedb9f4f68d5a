// The orders of the game view: payloads built here, sent with issuer -1 through the
// simulation's command senders, so every machine runs them at the same tick. The
// interface keeps only the feedback (order blink, target marks, acknowledgements).
// Path, attack-location and turn markers go to the renderer's screen items.
#include "interface/game_view_orders.h"
#include "interface/game_dialogs.h"

#include "cseries/byte_swapping.h"
#include "input/input_controller_linux.h"
#include "interface/game_view_input.h"
#include "interface/interface.h"
#include "interface/selection.h"
#include "render/render_objects.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/formations.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/movement_orders.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

namespace {

selection_globals &g() { return *get_selection_globals(); }

// Gate shared by the orders that act on the current selection: it must hold at least one unit and
// must not carry the foreign flag. Callers return before building a payload or changing the
// command mode when this fails.
bool selection_usable()
{
    const selection_group *s = get_selection();
    return s->count > 0 && !(s->flags & _group_foreign);
}

bool held(const input_action *action, int16 function) { return test_input_action_bit(action, function); }

// Answers null both for a missing monster and for a missing definition, so one test at the caller
// covers both.
const monster_definition *definition_of(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m ? get_monster_definition(m->definition) : nullptr;
}

// Payload fields are written big-endian byte by byte, so the layout does not depend on the host's
// byte order. Only the low 16 bits survive: -1 goes out as FF FF, and read16 turns it back into
// -1.
void put16(uint8 *p, int32 v) { write_big_endian<uint16>(p, uint16(v)); }
int16 read16(const uint8 *p) { return int16(read_big_endian<uint16>(p)); }
void put32(uint8 *p, int32 v) { write_big_endian<uint32>(p, uint32(v)); }

// A unit's place for a rotation: its current path point while following a path,
// else its body's position.
bool rotation_position(int16 monster, world_point2d *p)
{
    const monster_data *m = get_monster_data(monster);
    if (!m)
        return false;
    // The index is tested against the unit's own count and against the array size before it is
    // used. When a test fails the body's position serves instead.
    if (m->path_point_count > 0 && m->path_point_index >= 0 && m->path_point_index < m->path_point_count &&
        m->path_point_index < maximum_path_points) {
        *p = m->path_points[m->path_point_index];
        return true;
    }
    const object_data *body = get_object_data(m->body);
    if (!body)
        return false;
    *p = {body->position.x, body->position.y};
    return true;
}

// Adds a waypoint; answers the movement flags it sets (the press fell on a waypoint
// held) and whether the point was new.
uint16 add_waypoint(const world_point2d *point, bool *added)
{
    selection_globals &s = g();
    *added = false;
    // Pressing within 512 units, one mesh cell, of a stored waypoint counts as pressing that
    // waypoint, and nothing is added. The first waypoint gives only the on-waypoint flag, a later
    // one the back-and-forth flag as well: with three waypoints, a press 300 units from the third,
    // and from no other, sets both.
    for (int16 i = 0; i < s.waypoint_count; ++i)
        if (world_distance2d(point, &s.waypoints[i]) < 512)
            return i == 0 ? uint16(_movement_on_waypoint) : uint16(uint16(_movement_on_waypoint) | uint16(_movement_back_and_forth));
    // With the array full the point is not stored, added stays false and the answer is 0, the same
    // flags as for a newly added point.
    if (s.waypoint_count < maximum_waypoints) {
        s.waypoints[s.waypoint_count++] = *point;
        *added = true;
    }
    return 0;
}

// The markers of orders: screen items of the interface collection on the ground,
// shown by the renderer until a few ticks after their batch is stamped.
enum marker_value : int16 {
    _marker_path_end = 0,
    _marker_path_point = 1,
    _marker_attack_location = 2,
    _marker_impassable = 4,
};

bool point_on_mesh(const world_point2d *point)
{
    // The sign tests must stay: a coordinate of -1 shifted right by 9 is still -1, which would
    // pass the width test. A cell is 512 units wide, so x = 1023 lies in cell 1. Without a loaded
    // mesh no point qualifies.
    return mesh_cells && point->x >= 0 && point->y >= 0 && (point->x >> 9) < mesh_width && (point->y >> 9) < mesh_height;
}

void queue_marker(const world_point2d *point, int16 value)
{
    const int16 collection = interface_collection_index();
    if (collection == NONE || !point_on_mesh(point))
        return;
    // The point is known to be on the mesh by now, which the height lookup depends on for its
    // cell.
    const int32 position[3] = {point->x, point->y, get_mesh_height_at_point(point, _height_surface)};
    // The first three words carry x, y and height; the other three stay zero.
    uint32 words[6] = {};
    std::memcpy(words, position, sizeof position);
    queue_screen_item(words, uint16(collection), value);
}

// Bit n of the mask stands for terrain type n, so mask 0x0004 matches type 2 only. Points off the
// mesh and types outside 0..15 answer false, which also keeps the shift within the 16 bits.
bool terrain_in_mask(const world_point2d *point, uint16 mask)
{
    if (!point_on_mesh(point))
        return false;
    const int16 type = get_mesh_terrain_type_at_point(point);
    return type >= 0 && type < 16 && ((mask >> type) & 1);
}

// The marker is queued first and the queue reset with 0 afterwards, the same order as for the
// markers of a movement or rotation that has been sent.
void show_attack_location_marker(const world_point2d *point)
{
    queue_marker(point, _marker_attack_location);
    reset_screen_item_queue(0);
}

// Each unit's place at each waypoint, as the simulation will lay them out; a place on
// ground none of the units can enter is marked as such.
void show_path_markers(const uint8 payload[8], int16 count, const int16 *monsters, int16 waypoint_count,
                       const world_point2d *waypoints, bool final)
{
    if (count <= 0 || waypoint_count <= 0)
        return;
    // Both counts are cut to the dimensions of the arrays below, which build_movement_paths fills.
    count = min_of(count, int16(maximum_command_monsters));
    waypoint_count = min_of(waypoint_count, int16(4));
    // Static storage keeps these tables off the stack. The contents are overwritten by the next
    // call, so no pointer into them may be kept, and the function must not be entered twice at
    // once.
    static world_point2d points[maximum_command_monsters][4];
    static angle facings[maximum_command_monsters];
    // The settings are read back from the payload itself, so the preview uses the same flags,
    // formation and facing that the order carries.
    const uint16 flags = uint16(read16(payload));
    build_movement_paths(flags, angle(read16(payload + 4)), read16(payload + 2), int16(local_player_index), monsters,
                         count, waypoints, waypoint_count, points, facings, -1);
    // Starting from all ones, the AND leaves only the terrain that every unit found is barred
    // from: 0x0006 and 0x0004 give 0x0004, so type 2 alone is marked. Ground that even one unit
    // can enter is not marked as impassable.
    uint16 mask = 0xFFFF;
    for (int16 i = 0; i < count; ++i)
        if (const monster_data *m = get_monster_data(monsters[i]))
            mask &= m->impassable_terrain;
    for (int16 i = 0; i < count; ++i)
        for (int16 k = 0; k < waypoint_count; ++k) {
            // Impassable ground wins over the other two values. The end marker appears only at the
            // last waypoint of a path being sent; a path still being built shows plain points
            // throughout.
            const int16 value = terrain_in_mask(&points[i][k], mask) ? int16(_marker_impassable)
                                : final && k == waypoint_count - 1 ? int16(_marker_path_end)
                                                                    : int16(_marker_path_point);
            queue_marker(&points[i][k], value);
        }
}

// Marks one destination for one unit's own terrain mask. A mask of 0 bars nothing, so it gives the
// end marker.
void show_marker(const world_point2d *point, uint16 mask)
{
    queue_marker(point, terrain_in_mask(point, mask) ? int16(_marker_impassable) : int16(_marker_path_end));
}

} // namespace

// Turns a position about the centre at an unchanged distance, by polar coordinates: measure
// distance and angle, add the turn, then convert back through the sine and cosine tables.
world_point2d rotation_marker_position(const world_point2d *centre, const world_point2d *position, int16 turn)
{
    const int32 d = world_distance2d(centre, position);
    const int32 a = direction_angle2d(position->x - centre->x, position->y - centre->y);
    // The tables hold 1024 entries: the angle's step of 64 is the index.
    const int32 index = ((turn + a + 32) >> 6) & (trig_table_size - 1);
    // Table values are fixed point with 16384 as 1.0. Multiplying before dividing keeps the
    // fraction: distance 1000 with a cosine of 8192 gives 500.
    return {centre->x + d * cosine_table[index] / 16384, centre->y + d * sine_table[index] / 16384};
}

// Sends an order that needs no target or place; the subtype in the second payload word says which.
// An unusable selection leaves the command mode as it was.
void send_general_order(int16 subtype)
{
    if (!selection_usable())
        return;
    const selection_group &sel = *get_selection();
    uint8 payload[4];
    put16(payload, 0);
    put16(payload + 2, subtype);
    send_general_order_command(-1, payload, sel.count, sel.monsters);
    set_selection_command_mode(_mode_none);
    start_order_blink();
}

bool attack_spreads_by_enemy_team(const input_action *action)
{
    const selection_group &sel = *get_selection();
    // Tallies the selection by monster class. The range test guards the array, so units with a
    // class outside 0..6 or without a definition have no vote.
    int16 counts[7] = {};
    for (int16 i = 0; i < sel.count; ++i)
        if (const monster_definition *d = definition_of(sel.monsters[i]))
            if (d->monster_class >= 0 && d->monster_class < 7)
                ++counts[d->monster_class];
    int16 common = 0;
    // The strict comparison gives ties to the lower class: counts of 3 and 3 for classes 0 and 1
    // leave class 0 as the common one. A selection with no countable unit also ends at class 0.
    for (int16 c = 1; c < 7; ++c)
        if (counts[c] > counts[common])
            common = c;
    return common == 0 && !held(action, _function_shift_modifier);
}

// Orders the given attackers onto the clicked monster, and for larger groups onto monsters near it
// too, then marks the targets. The attackers come from the caller; the selection's foreign flag is
// not tested here, and the command mode is left alone.
void attack_monster(int16 count, const int16 *attackers, int16 target, uint16 flags, bool spread_by_enemy_team)
{
    const monster_data *clicked = get_monster_data(target);
    const monster_definition *clicked_definition = definition_of(target);
    if (!clicked || !clicked_definition || count <= 0)
        return;
    int16 targets[maximum_group_units] = {target};
    int16 target_count = 1;
    bool any_class1 = false;
    for (int16 i = 0; i < count; ++i)
        if (const monster_definition *d = definition_of(attackers[i]))
            any_class1 |= d->monster_class == 1;
    // One or two attackers keep the clicked monster as their sole target. From three on, the
    // search for more targets runs, unless a class 1 unit is among them and spreading by enemy
    // team was not asked for.
    if (count > 2 && (spread_by_enemy_team || !any_class1)) {
        const int16 flag = (clicked_definition->flags & 0x80000) ? 1 : 0;
        const monster_data *first = get_monster_data(attackers[0]);
        // Spreading searches relative to the first attacker's team. Otherwise, or when that
        // attacker's record is missing, the search uses the clicked monster's team and collection.
        if (spread_by_enemy_team && first)
            target_count = find_nearby_monsters(target, targets, maximum_group_units, 2, 0, -1, first->team, 2, 0, -1,
                                                flag, 0);
        else
            target_count = find_nearby_monsters(target, targets, maximum_group_units, 2, 0, -1, clicked->team, 0,
                                                clicked_definition->collection, 0, flag, 0);
    }
    uint8 payload[2];
    put16(payload, flags);
    send_attack_command(-1, payload, count, attackers, target_count, targets);
    selection_globals &s = g();
    s.target_highlight_countdown = 7;
    // Clearing the object pair keeps an item from an earlier pick-up order from being marked along
    // with these targets.
    s.highlighted_object = s.highlighted_object_identifier = NONE;
    s.highlighted_targets.count = 0;
    s.highlighted_targets.flags = 0;
    for (int16 i = 0; i < target_count; ++i)
        s.highlighted_targets.monsters[s.highlighted_targets.count++] = targets[i];
    // This must follow the filling of the highlight fields, because set_target_highlight takes no
    // list and reads them from the shared globals.
    set_target_highlight(true);
}

void set_target_highlight(bool on)
{
    selection_globals &s = g();
    object_data *object = get_object_data(s.highlighted_object);
    // A slot may have been reused for another object since the order, so the identifier must still
    // match before its flags are touched. The cast compares both as unsigned: 40000 held in 16
    // signed bits reads as -25536 and converts back to 40000.
    if (object && object->identifier != uint16(s.highlighted_object_identifier))
        object = nullptr;
    if (!on) {
        if (object)
            object->flags &= ~uint32(_body_targeted_mark);
        const data_array *array = get_monster_array();
        // Switching off sweeps the whole monster array instead of the target list, so marks are
        // removed even from monsters that a newer order has since dropped from the list.
        for (int16 i = 0; i < array->high_water; ++i)
            if (const monster_data *m = get_monster_data(i))
                if (object_data *body = get_object_data(m->body))
                    body->flags &= ~uint32(_body_targeted_mark);
        return;
    }
    if (object)
        object->flags |= _body_targeted_mark;
    for (int16 i = 0; i < s.highlighted_targets.count; ++i) {
        const int16 m = s.highlighted_targets.monsters[i];
        const monster_data *monster = get_monster_data(m);
        object_data *body = monster ? get_object_data(monster->body) : nullptr;
        // Units in the selection are passed over, so a selected unit among the targets does not
        // get the target mark.
        if (body && find_in_selection(m) == NONE)
            body->flags |= _body_targeted_mark;
    }
}

void send_ground_attack(const world_point2d *point, bool special)
{
    if (!selection_usable())
        return;
    int32 z = get_mesh_height_at_point(point, _height_surface);
    // Where the cell carries either media flag and the media stands above the ground, its level
    // becomes the aim height: ground 100 and media 160 give 160. Media below the ground changes
    // nothing.
    if (const mesh_cell *cell = get_mesh_cell(point->x >> 9, point->y >> 9))
        if ((cell->flags & (_cell_media_first | _cell_media_second)) && cell->media_height > z)
            z = cell->media_height;
    uint8 payload[16];
    // The first word tells the kinds of location attack apart: 0 or 1 for the ground, 2 or 3 for a
    // model, the higher of each pair being the special attack.
    put16(payload, special ? 1 : 0);
    put16(payload + 2, 0);
    put32(payload + 4, point->x);
    put32(payload + 8, point->y);
    put32(payload + 12, z);
    const selection_group &sel = *get_selection();
    send_attack_location_command(-1, payload, sel.count, sel.monsters);
    show_attack_location_marker(point);
    set_selection_command_mode(_mode_none);
    start_order_blink();
    // The attack mode goes on while its key is held.
    set_selection_command_mode(_mode_attack);
}

// Unlike a ground attack, this keeps the height of the given point instead of taking it from the
// mesh, queues no ground marker and leaves the attack mode when done.
void send_model_attack(const world_point3d *point, bool special)
{
    if (!selection_usable())
        return;
    uint8 payload[16];
    put16(payload, special ? 3 : 2);
    put16(payload + 2, 0);
    put32(payload + 4, point->x);
    put32(payload + 8, point->y);
    put32(payload + 12, point->z);
    const selection_group &sel = *get_selection();
    send_attack_location_command(-1, payload, sel.count, sel.monsters);
    set_selection_command_mode(_mode_none);
    start_order_blink();
}

void send_pick_up_order(int16 object, int16 identifier)
{
    if (!selection_usable())
        return;
    uint8 payload[8];
    put16(payload, 0);
    put16(payload + 2, 0);
    // Index and identifier travel together, and the highlight below keeps the same pair to detect
    // a reused slot.
    put16(payload + 4, object);
    put16(payload + 6, identifier);
    const selection_group &sel = *get_selection();
    send_pick_up_command(-1, payload, sel.count, sel.monsters);
    selection_globals &s = g();
    s.target_highlight_countdown = 7;
    s.highlighted_object = object;
    s.highlighted_object_identifier = identifier;
    // Emptying the target list leaves the item as the only thing to be marked.
    s.highlighted_targets.count = 0;
    set_target_highlight(true);
    set_selection_command_mode(_mode_none);
    start_order_blink();
}

// A given facing takes precedence and goes out as a movement with no waypoints, so a pending path
// is not sent with it. Without a facing the stored waypoints are sent; with neither, nothing is
// sent and the command mode stays.
void send_facing_or_pending_path(bool has_facing, angle facing)
{
    if (!selection_usable())
        return;
    selection_globals &s = g();
    const selection_group &sel = s.selection;
    uint8 payload[8] = {};
    if (has_facing) {
        put16(payload, _movement_facing_given);
        put16(payload + 4, facing);
        send_movement_command(-1, payload, sel.count, sel.monsters, 0, nullptr);
    } else if (s.waypoint_count > 0) {
        put16(payload, _movement_on_unit | _movement_on_waypoint);
        send_movement_command(-1, payload, sel.count, sel.monsters, s.waypoint_count, s.waypoints);
    } else {
        return;
    }
    set_selection_command_mode(_mode_none);
    start_order_blink();
}

// Answers the formation shared by the local player's own units in the selection, passing over the
// others. Formations 2, 2 and 5 answer NONE, as do an index out of range and a selection without
// such units.
int16 selection_common_formation()
{
    const selection_group &sel = *get_selection();
    int16 common = NONE;
    for (int16 i = 0; i < sel.count; ++i) {
        const monster_data *m = get_monster_data(sel.monsters[i]);
        if (!m || !(monster_relation_to_local_player(sel.monsters[i]) & 0x1) || m->team != local_team_index)
            continue;
        if (m->formation < 0 || m->formation >= number_of_formations)
            return NONE;
        if (common == NONE)
            common = m->formation;
        else if (common != m->formation)
            return NONE;
    }
    return common;
}

// Tests whether the units form one chain in which neighbours stand closer than the limit. With
// limit 5120, units at 0, 4000 and 8000 on a line are compact although the ends are 8000 apart; at
// 0, 4000 and 10000 they are not.
bool group_is_compact(int16 count, const int16 *monsters, int32 limit)
{
    if (count <= 1)
        return true;
    world_point2d points[maximum_group_units];
    int16 n = 0;
    for (int16 i = 0; i < count && n < maximum_group_units; ++i) {
        const monster_data *m = get_monster_data(monsters[i]);
        const object_data *body = m ? get_object_data(m->body) : nullptr;
        if (body)
            points[n++] = {body->position.x, body->position.y};
    }
    if (n <= 1)
        return true;
    // The search starts from the first unit; the initializer sets only that entry and leaves the
    // rest false.
    bool reached[maximum_group_units] = {true};
    int16 reached_count = 1;
    // Passes repeat because a unit reached late can bring an earlier one into range. A pass that
    // adds nobody ends the loop, so there are at most n passes.
    for (bool grew = true; grew;) {
        grew = false;
        for (int16 i = 0; i < n; ++i)
            if (!reached[i])
                for (int16 j = 0; j < n; ++j)
                    if (reached[j] && world_distance2d(&points[i], &points[j]) < limit) {
                        reached[i] = true;
                        ++reached_count;
                        grew = true;
                        break;
                    }
    }
    return reached_count == n;
}

void send_movement_order(const world_point2d *point, bool has_facing, angle facing, bool shift_held)
{
    if (!selection_usable())
        return;
    selection_globals &s = g();
    uint16 flags = has_facing ? uint16(_movement_facing_given) : uint16(0);
    bool added;
    flags |= add_waypoint(point, &added);
    // Without shift the order goes out at once. With shift held, presses on new ground only extend
    // the path, and a press on a stored waypoint sends it: shift-pressing A, then B, then A again
    // sends the path A, B.
    const bool send = (flags & _movement_on_waypoint) || !shift_held;
    (void)added;
    int16 formation = selection_common_formation();
    const selection_group &sel = s.selection;
    // A scattered group without a common formation gets the default one; a compact group goes
    // without a formation. The limit of 5120 units is ten mesh cells.
    if (formation == NONE && !group_is_compact(sel.count, sel.monsters, 5120))
        formation = get_default_formation();
    if (formation != NONE)
        flags |= _movement_formation_given;
    // Layout: flags, formation, facing, then a zero word. Formation 0 is a possible index as well
    // as the filler for NONE, so the formation flag decides whether the word counts.
    uint8 payload[8];
    put16(payload, flags);
    put16(payload + 2, formation == NONE ? 0 : formation);
    put16(payload + 4, has_facing ? facing : 0);
    put16(payload + 6, 0);
    if (!send) {
        // A path being built: its markers so far.
        reset_screen_item_queue(1);
        show_path_markers(payload, sel.count, sel.monsters, s.waypoint_count, s.waypoints, false);
        return;
    }
    send_movement_command(-1, payload, sel.count, sel.monsters, s.waypoint_count, s.waypoints);
    show_path_markers(payload, sel.count, sel.monsters, s.waypoint_count, s.waypoints, true);
    reset_screen_item_queue(0);
    play_order_response(sel.monsters, sel.count, _response_movement);
    set_selection_command_mode(_mode_none);
    start_order_blink();
}

void rotate_selection(int16 turn)
{
    const selection_group &sel = *get_selection();
    // A lone unit is its own centre, so turning it would move nothing.
    if (sel.count < 2 || !selection_usable())
        return;
    int32 cx = 0, cy = 0;
    for (int16 i = 0; i < sel.count; ++i) {
        world_point2d p{0, 0};
        rotation_position(sel.monsters[i], &p);
        // Dividing before adding keeps the sum within 32 bits for large coordinates, at the price
        // of a small rounding loss: three units at x = 100 give 33 * 3 = 99.
        cx += p.x / sel.count;
        cy += p.y / sel.count;
    }
    uint8 payload[12];
    put16(payload, 0);
    put16(payload + 2, turn);
    put32(payload + 4, cx);
    put32(payload + 8, cy);
    send_rotation_command(-1, payload, sel.count, sel.monsters);
    // The markers turn about the same rounded centre that went into the payload.
    const world_point2d centre{cx, cy};
    for (int16 i = 0; i < sel.count; ++i) {
        world_point2d p;
        if (rotation_position(sel.monsters[i], &p)) {
            const world_point2d marker = rotation_marker_position(&centre, &p, turn);
            const monster_data *m = get_monster_data(sel.monsters[i]);
            // Here a marker is judged by its own unit's terrain, not by the mask common to the
            // group as for path markers.
            show_marker(&marker, m ? m->impassable_terrain : 0);
        }
    }
    reset_screen_item_queue(0);
    play_order_response(sel.monsters, sel.count, _response_movement);
    set_selection_command_mode(_mode_none);
    start_order_blink();
}

void give_selection_to_player(int16 player)
{
    if (player == NONE) {
        // NONE means any teammate: the scan runs downwards and stops at the first hit, so the
        // highest-numbered teammate is chosen. The local player is never picked this way.
        for (int16 p = maximum_players - 1; p >= 0 && player == NONE; --p) {
            const player_data *record = get_player_data(p);
            if (record && p != local_player_index && record->team == local_team_index)
                player = p;
        }
    }
    if (!selection_usable())
        return;
    const selection_group &sel = *get_selection();
    uint8 payload[4];
    put16(payload, 0);
    put16(payload + 2, player);
    send_detach_command(-1, payload, sel.count, sel.monsters);
    set_selection_command_mode(_mode_none);
    start_order_blink();
    // Units handed to another player leave the selection; naming the local player keeps them
    // selected.
    if (player != local_player_index)
        clear_selection();
}

// Counts teammates from 0 in player order, leaving out the local player. If player 1 is local and
// players 0 and 3 are teammates, n = 1 means player 3. A number beyond the last teammate does
// nothing.
void give_selection_to_teammate_number(int16 n)
{
    if (n < 0)
        return;
    int16 seen = 0;
    for (int16 p = 0; p < maximum_players; ++p) {
        const player_data *record = get_player_data(p);
        if (!record || p == local_player_index || record->team != local_team_index)
            continue;
        if (seen++ == n) {
            give_selection_to_player(p);
            // Needed besides the call's own reset, since give_selection_to_player returns before
            // touching the mode when the selection is unusable.
            set_selection_command_mode(_mode_none);
            return;
        }
    }
}

// Here the count starts at 1, over the other teams in use that still have members. With local team
// 0 and such teams 2 and 3, k = 2 proposes to team 3.
void ally_with_team_number(int16 k)
{
    // The in-use test comes before the team record is read. An eliminated local team cannot
    // propose alliances.
    if (local_team_index == NONE || !team_in_use(local_team_index) ||
        (get_team_data(int16(local_team_index))->flags & _team_eliminated) || k < 1)
        return;
    int16 seen = 0;
    for (int16 t = 0; t < maximum_teams; ++t) {
        const team_data *team = team_in_use(t) ? get_team_data(t) : nullptr;
        if (!team || t == local_team_index || team->member_count < 1)
            continue;
        if (++seen == k) {
            uint8 payload[8];
            put16(payload, 0);
            put16(payload + 2, 0);
            // The proposing team comes first, then the team it addresses.
            put16(payload + 4, int16(local_team_index));
            put16(payload + 6, t);
            send_alliance_command(-1, payload);
            set_selection_command_mode(_mode_none);
            return;
        }
    }
}

void set_selection_formation(int16 n)
{
    selection_globals &s = g();
    // The index is stored unchecked; selection_common_formation later treats a value out of range
    // as no common formation.
    s.current_formation = n;
    for (int16 i = 0; i < s.selection.count; ++i) {
        monster_data *m = get_monster_data(s.selection.monsters[i]);
        // Presentation only: the next movement order carries the index in its payload.
        if (m && (monster_relation_to_local_player(s.selection.monsters[i]) & 0x1) && m->team == local_team_index)
            m->formation = n;
    }
    set_selection_command_mode(_mode_formation);
}

void begin_chat()
{
    // The tips and the in-game menu hold the keyboard while they are open.
    if (local_team_index == NONE || game_tips_dialog_is_open() || game_menu_is_open())
        return;
    // A player alone on the team has nobody to address there, so chat opens to all. With
    // teammates, team chat is the default and key 57 held down switches to all.
    if (local_team_player_count() <= 1)
        set_selection_command_mode(_mode_chat_to_all);
    else
        set_selection_command_mode(is_key_down(57) ? _mode_chat_to_all : _mode_team_chat);
}

void handle_selection_keys(const input_action *action)
{
    struct keyed_order {
        int16 function;
        void (*order)();
    };
    // The entries are plain function pointers, so their lambdas can capture nothing. That is why
    // function 11, which needs the action, has an empty entry here. The turns of 4096 are a
    // sixteenth of a circle, 22.5 degrees.
    static const keyed_order orders[] = {
        {11, [] {}},   // cycle: needs the action, handled below
        {14, delete_group_matching_selection},
        {13, select_all_visible_units},
        {16, center_camera_on_selection},
        {45, [] { set_selection_command_mode(_mode_numbered_groups); }},
        {21, [] { set_selection_command_mode(_mode_rename); }},
        {22, begin_chat},
        {23, [] { set_selection_command_mode(_mode_give_units); }},
        {32, [] { set_selection_command_mode(_mode_alliance); }},
        {17, [] { send_general_order(_general_order_scatter); }},
        {18, [] { send_general_order(_general_order_retreat); }},
        {24, [] { send_general_order(_general_order_stand_ground); }},
        {50, [] { send_general_order(_general_order_taunt); }},
        {20, [] { set_selection_command_mode(_mode_special_ability); }},
        {12, [] { send_general_order(_general_order_stop); }},
        {46, [] { set_selection_command_mode(_mode_attack); }},
        {51, [] { rotate_selection(-4096); }},
        {52, [] { rotate_selection(4096); }},
    };
    // The loop does not stop at a match: an action carrying several functions runs their orders
    // one after another, in table order.
    for (const keyed_order &o : orders) {
        if (!held(action, o.function))
            continue;
        if (o.function == 11)
            cycle_numbered_group(action);
        else
            o.order();
    }
}

} // namespace vask
