// Movement orders: which listed monsters obey an order, the movement goal a monster is
// given, the movement and rotation commands, and the scatter and retreat orders. Called
// by the command dispatcher, the general-order handler, map actions and ambient life.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct decoded_command;

// Movement flags of the movement and rotation commands.
enum : uint16 {
    _movement_patrol = 0x1,
    _movement_back_and_forth = 0x2,
    _movement_keep_target = 0x4,
    _movement_in_formation = 0x8,
    _movement_final_facing = 0x10,
    _movement_run = 0x20,
    _movement_return = 0x40,
};

// Points of players' orders stay a cell inside the margin where bodies leave play, so
// that a click at the map's rim does not walk units out of the game.
constexpr int32 order_point_margin = 1504;

// Compacts the list to the monsters that obey (issuer -1: the command's player must own
// them or captain their team); every listed monster takes the issuer. The new count.
int16 filter_commandable_monsters(const decoded_command *command, int16 count, int16 *monsters, int16 issuer);
void set_monster_movement_goal(int16 monster, int16 count, const world_point2d *points, uint16 flags,
                               angle final_facing);

void handle_movement_command(int16 issuer, const decoded_command *command);
void handle_rotation_command(int16 issuer, const decoded_command *command);
// Each monster's points (rows of [monster][point]) and facing for a move; issuer -1 keeps
// the points inside the order margin, others clamp them to the map.
void build_movement_paths(uint16 flags, angle facing, int16 formation, int16 player, const int16 *monsters,
                          int16 count, const world_point2d *points, int16 point_count,
                          world_point2d out_points[][4], angle *out_facings, int16 issuer = NONE);
void scatter_monsters(int16 count, const int16 *monsters);
void order_monsters_to_retreat(int16 count, const int16 *monsters);
bool group_keeps_formation(const int16 *monsters, int16 count, const angle *facings);

// A point clamped to the map (map actions) or a cell inside the leaving margin (orders).
world_point2d clamp_order_point(world_point2d point, bool inside_margin);

} // namespace vask
