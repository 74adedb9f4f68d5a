// Paths: a best-first search over the mesh cells in a 128 x 128 window around the
// walker, its route reduced to the one waypoint the walker can reach in a straight
// line, and the straight-line walkability test. Called by the monsters' re-planning
// and local steering. Nothing here draws a random number.
#include "simulation/path.h"

#include "shell/world_clock.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "world/models.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace vask {

const int8 path_direction_dx[number_of_path_directions] = {1, 1, -1, -1, 0, 1, 0, -1};
const int8 path_direction_dy[number_of_path_directions] = {1, -1, -1, 1, 1, 0, -1, 0};

namespace {

constexpr int16 window_half = path_window_size / 2;
constexpr int16 maximum_route_steps = maximum_path_nodes - 1;
constexpr int16 first_blocked_terrain = 14;

// The directions each triangle of a cell faces. A cell with x ^ y even is split along
// its (0,0)-(1,1) diagonal, an odd one along the other; the two corners on the split
// line belong to both triangles and to neither mask.
constexpr uint8 odd_first_directions = 0x04 | 0x40 | 0x80;    // 2, 6, 7
constexpr uint8 odd_second_directions = 0x01 | 0x10 | 0x20;   // 0, 4, 5
constexpr uint8 even_first_directions = 0x08 | 0x10 | 0x80;   // 3, 4, 7
constexpr uint8 even_second_directions = 0x02 | 0x20 | 0x40;  // 1, 5, 6

data_array path_array = {"path", maximum_paths, int16(sizeof(path_data)), 0, 0, NONE, 0, 0, nullptr, nullptr};

// Nodes name their parent by index into the pool (never by pointer).
struct path_node {
    int16 parent;
    int8 entered;           // the direction it was entered by, -1 for the start
    int16 x, y;             // window cell
    int32 g, f;             // 32-bit: a large fire modifier overflows 16 bits
    int16 steps;
};

path_node nodes[maximum_path_nodes];
int16 node_count = 0;
int16 window_x = 0, window_y = 0;

// The per-tick search budget: nodes made by the searches of the current game tick.
// It counts only simulation state, so every machine puts off the same re-plans.
int32 budget_tick = -1;
int32 budget_used = 0;
int32 budget_nodes = path_nodes_per_tick;

int32 current_tick()
{
    const game_data_record *g = get_game_data();
    return g ? g->game_time : 0;
}

int16 map_width() { return get_simulation_world_hooks().map_width(); }
int16 map_height() { return get_simulation_world_hooks().map_height(); }

bool cell_in_map(int32 x, int32 y) { return x >= 0 && y >= 0 && x < map_width() && y < map_height(); }

bool terrain_blocked(uint16 impassable, int16 type) { return (impassable >> type) & 1; }

// The directions a cell may be left by, given a reader of cell flags and the map's
// size: each neighbour's flags are read once.
template <typename flags_reader>
uint16 directions_of_cell(int32 x, int32 y, uint16 impassable, int32 width, int32 height, flags_reader &&flags_at)
{
    uint16 directions = 0xFF;
    for (int16 d = 0; d < number_of_path_directions; ++d) {
        const int32 nx = x + path_direction_dx[d], ny = y + path_direction_dy[d];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
            directions &= uint16(~(1 << d));
            continue;
        }
        const uint16 flags = flags_at(nx, ny);
        if (terrain_blocked(impassable, int16((flags >> 4) & 0xF)) || terrain_blocked(impassable, int16(flags & 0xF)))
            directions &= uint16(~(1 << d));
    }
    const bool odd = (x ^ y) & 1;
    const uint16 own = flags_at(x, y);
    if (terrain_blocked(impassable, int16((own >> 4) & 0xF)))
        directions &= uint16(~(odd ? odd_first_directions : even_first_directions));
    if (terrain_blocked(impassable, int16(own & 0xF)))
        directions &= uint16(~(odd ? odd_second_directions : even_second_directions));
    return directions;
}

// ---- The search's own picture of its window and the ring of cells round it: one
// byte a cell, saying what the walker may do there, its flags read through the world
// hook at most once a search (the hook call per neighbour was most of a search's
// time), and whether the search has reached it.
constexpr int32 table_side = path_window_size + 2;
enum : uint8 {
    _cell_closed = 0x01,          // outside the map, or a triangle the walker may not enter
    _cell_first_closed = 0x02,    // its first (high-nibble) triangle
    _cell_second_closed = 0x04,   // its second (low-nibble) triangle
    _cell_burned = 0x08,          // flag 0x200: a fire may burn in it
    _cell_ring = 0x10,            // just outside the window
    _cell_visited = 0x40,
    _cell_read = 0x80,
};
uint8 window_cells[table_side * table_side];
uint16 search_impassable = 0;
int32 search_width = 0, search_height = 0;

// A neighbour's place in the table, by direction (path_direction_dx + dy x the side).
constexpr int32 table_steps[number_of_path_directions] = {
    1 + table_side, 1 - table_side, -1 - table_side, -1 + table_side, table_side, 1, -table_side, -1};

int32 table_index(int32 wx, int32 wy) { return (wy + 1) * table_side + wx + 1; }

// The table emptied for a new window, its ring marked.
void clear_window_cells()
{
    std::memset(window_cells, 0, sizeof window_cells);
    for (int32 i = 0; i < table_side; ++i) {
        window_cells[i] = window_cells[(table_side - 1) * table_side + i] = _cell_ring;
        window_cells[i * table_side] = window_cells[i * table_side + table_side - 1] = _cell_ring;
    }
}

// A cell's byte, its flags read on first use.
uint8 read_window_cell(int32 index)
{
    uint8 &cell = window_cells[index];
    const int32 x = index % table_side - 1 + window_x, y = index / table_side - 1 + window_y;
    uint8 read = _cell_read;
    if (x < 0 || y < 0 || x >= search_width || y >= search_height) {
        read |= _cell_closed;
    } else {
        const uint16 flags = get_simulation_world_hooks().cell_flags(x, y);
        if (terrain_blocked(search_impassable, int16((flags >> 4) & 0xF)))
            read |= _cell_closed | _cell_first_closed;
        if (terrain_blocked(search_impassable, int16(flags & 0xF)))
            read |= _cell_closed | _cell_second_closed;
        if (flags & 0x200)
            read |= _cell_burned;
    }
    return cell = uint8(cell | read);
}

uint8 window_cell(int32 index)
{
    const uint8 cell = window_cells[index];
    return (cell & _cell_read) ? cell : read_window_cell(index);
}

// The directions a cell's own closed triangles take away, by its byte's two triangle
// bits and whether x ^ y is odd: (byte & 6) | odd.
constexpr uint8 own_closed_directions[8] = {
    0, 0, even_first_directions, odd_first_directions, even_second_directions, odd_second_directions,
    even_first_directions | even_second_directions, odd_first_directions | odd_second_directions};

int32 estimate(int32 x, int32 y, int32 goal_x, int32 goal_y)
{
    const int32 a = 16 * std::abs(goal_x - x), b = 16 * std::abs(goal_y - y);
    return b < a ? a + (b >> 1) : b + (a >> 1);
}

// The open list is ordered by f, newest first among equal f (node index = age): the
// order of the sorted list the search was designed with. A node goes in as one key
// that orders the same way, f above and the index turned round below, so that the
// list compares plain integers.
int64 open_key(int16 node) { return int64(nodes[node].f) * 65536 + (65535 - node); }
int16 node_of_key(int64 key) { return int16(65535 - (key & 0xFFFF)); }

// A binary heap of keys in a fixed array, the smallest on top.
struct node_heap {
    int64 items[maximum_path_nodes];
    int16 count = 0;

    bool empty() const { return count == 0; }
    void clear() { count = 0; }
    void push(int16 node)
    {
        const int64 key = open_key(node);
        int16 i = count++;
        while (i > 0) {
            const int16 parent = int16((i - 1) / 2);
            if (items[parent] <= key)
                break;
            items[i] = items[parent];
            i = parent;
        }
        items[i] = key;
    }
    // The hole left at the top goes down to a leaf by the smaller child, with no
    // comparison against the last key, which then rises from there: keys are unique, so
    // every pop gives the same key as the plain sift-down, in fewer dependent steps.
    int16 pop()
    {
        const int64 top = items[0];
        const int32 n = --count;
        const int64 last = items[n];
        int32 i = 0;
        for (int32 child = 1; child + 1 < n; child = 2 * i + 1) {
            child += items[child + 1] < items[child];
            items[i] = items[child];
            i = child;
        }
        if (2 * i + 1 < n) {
            items[i] = items[2 * i + 1];
            i = 2 * i + 1;
        }
        while (i > 0) {
            const int32 parent = (i - 1) / 2;
            if (items[parent] <= last)
                break;
            items[i] = items[parent];
            i = parent;
        }
        if (n > 0)
            items[i] = last;
        return node_of_key(top);
    }
};

// The baseline for the benchmark: the same order through std::priority_queue.
struct standard_heap {
    std::priority_queue<int64, std::vector<int64>, std::greater<int64>> queue;

    bool empty() const { return queue.empty(); }
    void clear() { queue = {}; }
    void push(int16 node) { queue.push(open_key(node)); }
    int16 pop()
    {
        const int64 top = queue.top();
        queue.pop();
        return node_of_key(top);
    }
};

int16 make_node(int16 parent, int8 entered, int32 wx, int32 wy, int32 g, int32 f, int16 steps)
{
    const int16 index = node_count++;
    path_node &n = nodes[index];
    n.parent = parent;
    n.entered = entered;
    n.x = int16(wx);
    n.y = int16(wy);
    n.g = g;
    n.f = f;
    n.steps = steps;
    return index;
}

// What one search keeps while it runs: the goal in window coordinates and the walker's
// fire modifier.
struct search_state {
    int32 goal_x, goal_y;
    int16 fire_modifier;
};

enum step_result { _step_next, _step_partial, _step_goal };

// The step from the node being expanded to its neighbour in direction d: nothing when
// the direction is closed or the neighbour was reached before; the end of the search
// when the neighbour lies just outside the window (a partial route to this node) or
// is the goal (*made, the goal's node).
template <typename open_list, int16 d>
step_result step_to_neighbour(open_list &open, const search_state &state, int16 current, const path_node &here,
                              int32 at, uint8 closed, int16 *made)
{
    constexpr uint8 bit = uint8(1 << d);
    if (closed & bit)
        return _step_next;
    const int32 n = at + table_steps[d];
    const uint8 cell = window_cell(n);
    if (cell & _cell_closed)
        return _step_next;
    if (cell & _cell_ring)
        return _step_partial;
    if (cell & _cell_visited)
        return _step_next;
    const int32 wx = here.x + path_direction_dx[d], wy = here.y + path_direction_dy[d];
    // Each step is priced by its own direction (a diagonal costs 22, a straight step
    // 16), so that a route's cost is the length it walks.
    int32 cost = d < 4 ? 22 : 16;
    if ((cell & _cell_burned) && get_simulation_world_hooks().cell_is_burning(wx + window_x, wy + window_y))
        cost += (cost * 5 * state.fire_modifier) >> 8;
    window_cells[n] = uint8(cell | _cell_visited);
    if (node_count >= maximum_path_nodes)
        return _step_next;
    const int32 g = here.g + cost;
    *made = make_node(current, int8(d), wx, wy, g, g + estimate(wx, wy, state.goal_x, state.goal_y),
                      int16(here.steps + 1));
    if (wx == state.goal_x && wy == state.goal_y)
        return _step_goal;
    open.push(*made);
    return _step_next;
}

// The eight directions in their order, each written out for its own constants.
template <typename open_list, int16... d>
step_result expand_node(open_list &open, const search_state &state, int16 current, int16 *made,
                        std::integer_sequence<int16, d...>)
{
    const path_node here = nodes[current];
    const int32 at = table_index(here.x, here.y);
    const int32 odd = ((here.x + window_x) ^ (here.y + window_y)) & 1;
    const uint8 closed = own_closed_directions[(window_cell(at) & 6) | odd];
    step_result result = _step_next;
    static_cast<void>(
        (((result = step_to_neighbour<open_list, d>(open, state, current, here, at, closed, made)) != _step_next) ||
         ...));
    return result;
}

// A node may be left in each direction but those its cell's own closed triangles face
// and those toward a neighbour that is closed (outside the map, or with a triangle the
// walker may not enter). Both are read from the table as the node is expanded (the same
// set its cell has whenever it is asked): the neighbour's byte is read there anyway.
template <typename open_list>
int16 search(int16 monster, path_request *request)
{
    static open_list open;
    open.clear();
    search_width = map_width();
    search_height = map_height();
    search_impassable = request->impassable_terrain;
    window_x = int16(max_of(0, min_of(request->start_cell[0] - window_half, search_width - path_window_size)));
    window_y = int16(max_of(0, min_of(request->start_cell[1] - window_half, search_height - path_window_size)));
    clear_window_cells();
    node_count = 0;
    const search_state state = {request->goal_cell[0] - window_x, request->goal_cell[1] - window_y,
                                monster_fire_modifier(monster)};

    const int32 sx = request->start_cell[0] - window_x, sy = request->start_cell[1] - window_y;
    open.push(make_node(NONE, -1, sx, sy, 0, estimate(sx, sy, state.goal_x, state.goal_y), 0));
    while (!open.empty()) {
        const int16 current = open.pop();
        int16 made = NONE;
        switch (expand_node(open, state, current, &made, std::make_integer_sequence<int16, number_of_path_directions>{})) {
        case _step_next: break;
        case _step_partial: request->flags |= _path_partial; return current;
        case _step_goal: return made;
        }
    }
    int16 best = 0;
    for (int16 i = 1; i < node_count; ++i)
        if (nodes[i].f - nodes[i].g < nodes[best].f - nodes[best].g)
            best = i;
    if (best == 0)
        return NONE;
    request->flags |= _path_partial;
    return best;
}

int32 clamp_to_map(int32 value, int16 cells) { return pin(value, int32(0), max_of(int32(cells) * 512 - 1, int32(0))); }

world_point2d cell_centre(int32 x, int32 y) { return {x * 512 + 256, y * 512 + 256}; }

int16 body_radius(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    return body ? body->radius : int16(0);
}

// Walks one piece of a line cell by cell along its longer axis, testing each cell it
// enters, both cells where the shorter coordinate changes included.
bool piece_is_walkable(world_point2d a, world_point2d b, uint16 impassable, bool ignores_fire)
{
    const int32 dx = b.x - a.x, dy = b.y - a.y;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int32 major0 = x_major ? a.x : a.y, major1 = x_major ? b.x : b.y;
    const int32 minor0 = x_major ? a.y : a.x, minor1 = x_major ? b.y : b.x;
    const int32 major_delta = major1 - major0, minor_delta = minor1 - minor0;
    const int32 first = major0 >> 9, last = major1 >> 9;
    const int32 step = last >= first ? 1 : -1;
    for (int32 c = first;; c += step) {
        // The piece's extent inside this column along the major axis.
        int32 enter = c == first ? major0 : (step > 0 ? c * 512 : c * 512 + 511);
        int32 leave = c == last ? major1 : (step > 0 ? c * 512 + 511 : c * 512);
        auto minor_at = [&](int32 m) {
            return major_delta == 0 ? minor0 : minor0 + int32(int64(minor_delta) * (m - major0) / major_delta);
        };
        int32 m0 = minor_at(enter) >> 9, m1 = minor_at(leave) >> 9;
        if (m0 > m1)
            std::swap(m0, m1);
        for (int32 m = m0; m <= m1; ++m) {
            const int32 x = x_major ? c : m, y = x_major ? m : c;
            if (!cell_is_walkable(impassable, ignores_fire, x, y))
                return false;
        }
        if (c == last)
            break;
    }
    return true;
}

void move_goal_out_of_models(int16 monster, const path_request *request, world_point2d *goal)
{
    static const int8 neighbours[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    const simulation_world_hooks &world = get_simulation_world_hooks();
    const int16 radius = body_radius(monster);
    for (const auto &n : neighbours) {
        const int32 x = request->goal_cell[0] + n[0], y = request->goal_cell[1] + n[1];
        if (!cell_in_map(x, y) || world.cell_model(x, y) == NONE)
            continue;
        if (cell_first_terrain(x, y) < first_blocked_terrain && cell_second_terrain(x, y) < first_blocked_terrain)
            continue;
        world_point2d entry;
        if (segment_enters_rectangle2d(x * 512 - radius, x * 512 + 512 + radius, y * 512 - radius,
                                       y * 512 + 512 + radius, &request->start, goal, &entry) != NONE)
            *goal = entry;
    }
}

world_point2d build_waypoint(int16 monster, int16 end, path_request *request)
{
    // The route's directions, replayed from the start cell into at most 23 corners.
    static int8 directions[maximum_route_steps];
    const int16 count = get_path_route(end, directions, maximum_route_steps);
    world_point2d corners[maximum_path_corners];
    int16 corner_count = 0;
    int32 x = request->start_cell[0], y = request->start_cell[1];
    int8 previous = -1;
    for (int16 i = 0; i < count; ++i) {
        const int8 d = directions[i];
        x += path_direction_dx[d], y += path_direction_dy[d];
        if (d == previous && corner_count > 0)
            corners[corner_count - 1] = cell_centre(x, y);
        else if (corner_count < maximum_path_corners)
            corners[corner_count++] = cell_centre(x, y);
        previous = d;
    }
    const bool partial = request->flags & _path_partial;
    if (partial && corner_count == 0)
        return request->start;
    const uint16 impassable = request->impassable_terrain;
    for (int16 i = 0; i < corner_count; ++i) {
        const bool last = i == corner_count - 1;
        if (last && partial)
            return corners[i];
        const world_point2d next = last ? request->goal : corners[i + 1];
        if (!line_is_walkable(&request->start, &next, monster, impassable))
            return corners[i];
    }
    world_point2d goal = request->goal;
    move_goal_out_of_models(monster, request, &goal);
    return goal;
}

} // namespace

data_array *get_path_array() { return &path_array; }

path_data *get_path_data(int16 index) { return static_cast<path_data *>(get_used_datum(&path_array, index)); }

void initialize_paths()
{
    if (!path_array.data)
        allocate_data_array(&path_array);
}

void initialize_paths_for_new_map()
{
    initialize_paths();
    make_data_array_valid(&path_array);
    budget_tick = -1;
    budget_used = 0;
}

void dispose_paths_for_map() { invalidate_data_array(&path_array); }

bool path_search_budget_left()
{
    const int32 tick = current_tick();
    if (tick != budget_tick) {
        budget_tick = tick;
        budget_used = 0;
    }
    return budget_used < budget_nodes;
}

void set_path_search_budget(int32 nodes_per_tick) { budget_nodes = nodes_per_tick; }

void reset_path_search_budget()
{
    budget_tick = current_tick();
    budget_used = 0;
}

int16 new_path(int16 monster, path_request *request)
{
    const int16 width = map_width(), height = map_height();
    request->start = {clamp_to_map(request->start.x, width), clamp_to_map(request->start.y, height)};
    request->goal = {clamp_to_map(request->goal.x, width), clamp_to_map(request->goal.y, height)};
    request->start_cell[0] = int16(request->start.x >> 9), request->start_cell[1] = int16(request->start.y >> 9);
    request->goal_cell[0] = int16(request->goal.x >> 9), request->goal_cell[1] = int16(request->goal.y >> 9);
    const bool same_cell =
        request->start_cell[0] == request->goal_cell[0] && request->start_cell[1] == request->goal_cell[1];
    if (!same_cell && !path_search_budget_left())
        return -3;
    const int16 index = new_datum(&path_array);
    if (index == NONE)
        return NONE;
    path_data *path = get_path_data(index);
    path->monster = monster;
    if (same_cell) {
        path->flags = 0;
        path->waypoint = request->goal;
    } else {
        const int16 end = find_path(monster, request);
        budget_used += node_count;
        if (end == NONE) {
            request->goal = request->start;
            delete_datum(&path_array, index);
            return -2;
        }
        path->waypoint = build_waypoint(monster, end, request);
        path->flags = request->flags;
    }
    if (monster_data *m = get_monster_data(monster))
        m->goal = path->waypoint;
    return index;
}

void delete_path(int16 *path)
{
    if (*path != NONE && get_path_data(*path))
        delete_datum(&path_array, *path);
    *path = NONE;
}

int16 find_path(int16 monster, path_request *request) { return search<node_heap>(monster, request); }

int16 find_path_with_standard_queue(int16 monster, path_request *request)
{
    return search<standard_heap>(monster, request);
}

int16 get_path_route(int16 end_node, int8 *directions, int16 maximum)
{
    int16 count = 0;
    for (int16 n = end_node; n != NONE && n >= 0 && n < node_count && nodes[n].entered >= 0; n = nodes[n].parent)
        ++count;
    count = min_of(count, maximum);
    int16 i = count;
    for (int16 n = end_node; i > 0 && n != NONE && nodes[n].entered >= 0; n = nodes[n].parent)
        directions[--i] = nodes[n].entered;
    return count;
}

int32 get_path_node_cost(int16 node) { return node >= 0 && node < node_count ? nodes[node].g : 0; }

int16 get_path_node_count() { return node_count; }

int16 cell_triangle_toward(int32 x, int32 y, int16 direction)
{
    const uint8 bit = uint8(1 << direction);
    const uint8 first = ((x ^ y) & 1) ? odd_first_directions : even_first_directions;
    return (first & bit) ? 0 : 1;
}

int16 cell_first_terrain(int32 x, int32 y) { return int16((get_simulation_world_hooks().cell_flags(x, y) >> 4) & 0xF); }
int16 cell_second_terrain(int32 x, int32 y) { return int16(get_simulation_world_hooks().cell_flags(x, y) & 0xF); }

bool cell_is_walkable(uint16 impassable, bool ignores_fire, int32 x, int32 y)
{
    // Beyond the map's edge there is nothing to stand on.
    if (!cell_in_map(x, y))
        return false;
    const simulation_world_hooks &world = get_simulation_world_hooks();
    const uint16 flags = world.cell_flags(x, y);
    if (terrain_blocked(impassable, int16((flags >> 4) & 0xF)) || terrain_blocked(impassable, int16(flags & 0xF)))
        return false;
    return ignores_fire || !(flags & 0x200) || !world.cell_is_burning(x, y);
}

bool line_is_walkable(const world_point2d *from, const world_point2d *to, int16 monster, uint16 impassable)
{
    const bool ignores_fire = monster_fire_modifier(monster) == 0;
    const int32 longest = max_of(std::abs(to->x - from->x), std::abs(to->y - from->y));
    const int32 pieces = longest > 30720 ? longest / 30720 + 1 : 1;
    const int32 share = 256 / pieces;
    world_point2d a = *from;
    for (int32 k = 1; k <= pieces; ++k) {
        world_point2d b = *to;
        if (k < pieces) {
            const int32 t = k * share;
            b = {from->x + int32((int64(to->x - from->x) * t) >> 8), from->y + int32((int64(to->y - from->y) * t) >> 8)};
        }
        if (!piece_is_walkable(a, b, impassable, ignores_fire))
            return false;
        a = b;
    }
    return true;
}

uint16 cell_directions(int32 x, int32 y, uint16 impassable)
{
    const simulation_world_hooks &world = get_simulation_world_hooks();
    return directions_of_cell(x, y, impassable, map_width(), map_height(),
                              [&world](int32 cx, int32 cy) { return world.cell_flags(cx, cy); });
}

int16 monster_fire_modifier(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    const object_definition *definition = body ? get_object_definition(body->definition) : nullptr;
    return definition ? definition->damage_modifiers[4] : int16(0);
}

} // namespace vask
