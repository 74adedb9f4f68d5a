// Paths: the search that leads a walker over the terrain's cells to its goal, in a
// 128-cell window around it, and the straight-line walkability test. A path keeps
// only the next waypoint; the movement step asks again when it gets there. Called by
// the monsters' re-planning, by local steering and by the movement step.
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int16 maximum_paths = 400;
constexpr int16 maximum_path_nodes = 1024;
constexpr int16 path_window_size = 128;
constexpr int16 maximum_path_corners = 23;
// The nodes all searches of one tick may make together; a re-plan beyond it is put
// off to the next tick (docs/pathfinding.md gives the reason for the figure).
constexpr int32 path_nodes_per_tick = 16 * int32(maximum_path_nodes);

enum : uint16 {
    _path_partial = 0x1,
};

// The eight directions by index: cell step x, y. 0..3 are the diagonals.
constexpr int16 number_of_path_directions = 8;
extern const int8 path_direction_dx[number_of_path_directions];
extern const int8 path_direction_dy[number_of_path_directions];

struct path_data {
    uint16 salt;
    uint16 flags;
    world_point2d waypoint;
    int32 monster;
};
static_assert(sizeof(path_data) == 16);

struct path_request {
    uint16 flags;
    uint16 impassable_terrain;
    world_point2d start;
    world_point2d goal;
    int16 start_cell[2];
    int16 goal_cell[2];
};

data_array *get_path_array();
path_data *get_path_data(int16 index);

// Start-up (from the monsters' start-up): the "path" array.
void initialize_paths();
// New map: the array emptied. Map end: invalidated.
void initialize_paths_for_new_map();
void dispose_paths_for_map();

// A path for the monster: its index; -1 when the array is full; -2 when no route
// leaves the start (the request's goal is then moved to its start); -3 when this
// tick's search budget is spent (nothing changed; ask again next tick). On success
// the monster's goal becomes the waypoint.
int16 new_path(int16 monster, path_request *request);
void delete_path(int16 *path);

// Whether a search may run in this tick (its budget is not spent).
bool path_search_budget_left();
// Tests and the benchmark: searches run this tick, forgetting the budget; and the
// budget itself (path_nodes_per_tick unless changed; the benchmark measures without).
void reset_path_search_budget();
void set_path_search_budget(int32 nodes_per_tick);

// The search alone: the end node's index, NONE without a route. The request's start
// and goal cells must be filled and lie in the map.
int16 find_path(int16 monster, path_request *request);
// The same search over the standard library's priority queue (the benchmark's
// baseline; it must find the same route).
int16 find_path_with_standard_queue(int16 monster, path_request *request);
// The route's directions from the start, in order, after a search: their count; and
// a node's cost from the start.
int16 get_path_route(int16 end_node, int8 *directions, int16 maximum);
int32 get_path_node_cost(int16 node);
// The nodes the last search made (what it spent of its tick's budget).
int16 get_path_node_count();

// Which of a cell's two triangles (0 the first, high-nibble type; 1 the second,
// low-nibble type) touches the cell's neighbour in a direction; for a diagonal the
// triangle that holds that corner.
int16 cell_triangle_toward(int32 x, int32 y, int16 direction);
// The terrain types of a cell: first (high nibble) and second (low nibble).
int16 cell_first_terrain(int32 x, int32 y);
int16 cell_second_terrain(int32 x, int32 y);

bool line_is_walkable(const world_point2d *from, const world_point2d *to, int16 monster, uint16 impassable_terrain);
bool cell_is_walkable(uint16 impassable_terrain, bool ignores_fire, int32 x, int32 y);
uint16 cell_directions(int32 x, int32 y, uint16 impassable_terrain);

// The monster's fire modifier: damage modifier 4 of its body's definition (0 without one).
int16 monster_fire_modifier(int16 monster);

} // namespace vask
