// Path search on small fake meshes: the window, walls, corridors, fire, the step
// costs, the per-tick budget, triangle orientation and the straight-line test.
#include "simulation_fixture.h"

#include "simulation/path.h"

#include <string>

using namespace simulation_test;

namespace {

constexpr int16 wall = 15;
constexpr uint16 path_walls_block = uint16(1u << wall);

// A map of cells with their flags words; '#' a wall cell (both triangles blocked).
struct path_world {
    int16 width = 0, height = 0;
    std::vector<uint16> flags;
    std::vector<uint8> burning;
};

path_world *cells = nullptr;

struct paths : simulation {
    path_world map;
    int16 walker = NONE;

    void SetUp() override
    {
        simulation::SetUp();
        cells = &map;
        size_map(200, 200);
        two_players();
        const int16 unit = add_unit_definitions(0);
        the_world.palette[0].definition_index = unit;
        walker = place_monster(0, 0x100, 256, 256);
        reset_path_search_budget();
    }

    void TearDown() override
    {
        simulation::TearDown();
        cells = nullptr;
    }

    void size_map(int16 width, int16 height)
    {
        map.width = the_world.width = width;
        map.height = the_world.height = height;
        map.flags.assign(size_t(width) * size_t(height), uint16(0x66));
        map.burning.assign(map.flags.size(), 0);
        simulation_world_hooks &w = get_simulation_world_hooks();
        w.cell_flags = [](int32 x, int32 y) {
            if (x < 0 || y < 0 || x >= cells->width || y >= cells->height)
                return uint16(0);
            return cells->flags[size_t(y) * size_t(cells->width) + size_t(x)];
        };
        w.cell_is_burning = [](int32 x, int32 y) {
            return cells->burning[size_t(y) * size_t(cells->width) + size_t(x)] != 0;
        };
    }

    uint16 &cell(int32 x, int32 y) { return map.flags[size_t(y) * size_t(map.width) + size_t(x)]; }
    void block(int32 x, int32 y) { cell(x, y) = uint16((wall << 4) | wall); }
    void burn(int32 x, int32 y)
    {
        cell(x, y) |= 0x200;
        map.burning[size_t(y) * size_t(map.width) + size_t(x)] = 1;
    }

    static world_point2d centre(int32 x, int32 y) { return {x * 512 + 256, y * 512 + 256}; }

    path_request request(int32 sx, int32 sy, int32 gx, int32 gy, uint16 impassable = path_walls_block)
    {
        path_request r = {};
        r.impassable_terrain = impassable;
        r.start = centre(sx, sy);
        r.goal = centre(gx, gy);
        return r;
    }

    void set_fire_modifier(int16 modifier)
    {
        const monster_data *m = get_monster_data(walker);
        get_object_definition(get_object_data(m->body)->definition)->damage_modifiers[4] = modifier;
    }

    // The cells a route visits, from its end node.
    std::vector<std::pair<int32, int32>> route_cells(int16 end, int32 sx, int32 sy)
    {
        int8 directions[maximum_path_nodes];
        const int16 n = get_path_route(end, directions, maximum_path_nodes);
        std::vector<std::pair<int32, int32>> out;
        for (int16 i = 0; i < n; ++i) {
            sx += path_direction_dx[directions[i]], sy += path_direction_dy[directions[i]];
            out.emplace_back(sx, sy);
        }
        return out;
    }
};

} // namespace

TEST_F(paths, SameCellNeedsNoSearchAndWalksToTheGoalItself)
{
    path_request r = request(10, 10, 10, 10);
    r.goal = {10 * 512 + 30, 10 * 512 + 500};
    const int16 path = new_path(walker, &r);
    ASSERT_GE(path, 0);
    EXPECT_EQ(get_path_data(path)->waypoint.x, r.goal.x);
    EXPECT_EQ(get_path_data(path)->waypoint.y, r.goal.y);
    EXPECT_EQ(get_path_data(path)->flags, 0);
    EXPECT_EQ(get_monster_data(walker)->goal.x, r.goal.x);
}

TEST_F(paths, AFarGoalEndsPartialAtTheWindowEdge)
{
    path_request r = request(70, 70, 140, 70);
    const int16 path = new_path(walker, &r);
    ASSERT_GE(path, 0);
    const path_data *p = get_path_data(path);
    EXPECT_TRUE(p->flags & _path_partial);
    // The window runs from cell 6 to 133 along x.
    EXPECT_EQ(p->waypoint.x, 133 * 512 + 256);
    EXPECT_EQ(p->waypoint.y, 70 * 512 + 256);
}

TEST_F(paths, AWalledGoalEndsPartialAtTheNearestReachableCell)
{
    for (int32 i = 45; i <= 55; ++i)
        block(i, 45), block(i, 55), block(45, i), block(55, i);
    path_request r = request(20, 50, 50, 50);
    r.start_cell[0] = 20, r.start_cell[1] = 50, r.goal_cell[0] = 50, r.goal_cell[1] = 50;
    const int16 end = find_path(walker, &r);
    ASSERT_NE(end, NONE);
    EXPECT_TRUE(r.flags & _path_partial);
    const auto route = route_cells(end, 20, 50);
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back(), std::make_pair(int32(44), int32(50)));

    path_request again = request(20, 50, 50, 50);
    const int16 path = new_path(walker, &again);
    ASSERT_GE(path, 0);
    EXPECT_TRUE(get_path_data(path)->flags & _path_partial);
    EXPECT_EQ(get_path_data(path)->waypoint.x, 44 * 512 + 256);
}

TEST_F(paths, AStartWithNoWayOutHasNoRoute)
{
    for (int32 d = 0; d < 8; ++d)
        block(30 + path_direction_dx[d], 30 + path_direction_dy[d]);
    path_request r = request(30, 30, 40, 40);
    const world_point2d start = r.start;
    EXPECT_EQ(new_path(walker, &r), -2);
    EXPECT_EQ(r.goal.x, start.x);
    EXPECT_EQ(r.goal.y, start.y);
    EXPECT_EQ(get_path_array()->count, 0);
}

TEST_F(paths, AStraightCorridorIsOneCornerAndTheGoalIsSeen)
{
    for (int32 x = 9; x <= 51; ++x)
        block(x, 19), block(x, 21);
    path_request r = request(10, 20, 50, 20);
    r.start_cell[0] = 10, r.start_cell[1] = 20, r.goal_cell[0] = 50, r.goal_cell[1] = 20;
    const int16 end = find_path(walker, &r);
    ASSERT_NE(end, NONE);
    EXPECT_FALSE(r.flags & _path_partial);
    const auto route = route_cells(end, 10, 20);
    ASSERT_EQ(route.size(), 40u);
    for (const auto &c : route)
        EXPECT_EQ(c.second, 20);
    path_request walk = request(10, 20, 50, 20);
    const int16 path = new_path(walker, &walk);
    ASSERT_GE(path, 0);
    EXPECT_EQ(get_path_data(path)->waypoint.x, walk.goal.x);
}

TEST_F(paths, AWallIsWalkedRoundThroughItsGap)
{
    // A wall across x = 30 from y = 0 to 40 with a gap at y = 30.
    for (int32 y = 0; y <= 40; ++y)
        if (y != 30)
            block(30, y);
    path_request r = request(20, 20, 40, 20);
    const int16 path = new_path(walker, &r);
    ASSERT_GE(path, 0);
    const path_data *p = get_path_data(path);
    EXPECT_FALSE(p->flags & _path_partial);
    // The waypoint is a corner short of the wall's line, reachable straight from the start.
    EXPECT_LT(p->waypoint.x, 31 * 512);
    EXPECT_GT(p->waypoint.y, 25 * 512);
    EXPECT_TRUE(line_is_walkable(&r.start, &p->waypoint, walker, path_walls_block));
    EXPECT_FALSE(line_is_walkable(&r.start, &r.goal, walker, path_walls_block));
}

TEST_F(paths, EachStepCostsByItsOwnDirection)
{
    // One diagonal then two straight steps: 22 + 16 + 16.
    for (int32 y = 9; y <= 14; ++y)
        for (int32 x = 9; x <= 13; ++x)
            if (!((x == 10 && y == 10) || (x == 11 && y >= 11 && y <= 13)))
                block(x, y);
    path_request r = request(10, 10, 11, 13);
    r.start_cell[0] = 10, r.start_cell[1] = 10, r.goal_cell[0] = 11, r.goal_cell[1] = 13;
    const int16 end = find_path(walker, &r);
    ASSERT_NE(end, NONE);
    EXPECT_EQ(get_path_node_cost(end), 54);
}

TEST_F(paths, FireIsAvoidedOnlyByWalkersItHurts)
{
    // A band of burning cells across the way, with a long way round it.
    for (int32 y = 0; y <= 40; ++y)
        burn(30, y);
    const world_point2d a = centre(20, 20), b = centre(40, 20);
    struct {
        int16 modifier;
        bool straight;
    } cases[] = {{0, true}, {256, false}};
    for (const auto &c : cases) {
        set_fire_modifier(c.modifier);
        EXPECT_EQ(line_is_walkable(&a, &b, walker, path_walls_block), c.straight) << c.modifier;
        path_request r = request(20, 20, 40, 20);
        r.start_cell[0] = 20, r.start_cell[1] = 20, r.goal_cell[0] = 40, r.goal_cell[1] = 20;
        const int16 end = find_path(walker, &r);
        ASSERT_NE(end, NONE);
        const auto route = route_cells(end, 20, 20);
        bool through_fire = false;
        for (const auto &cell_xy : route)
            through_fire |= cell_xy.first == 30 && cell_xy.second <= 40;
        // With modifier 0 the straight way costs no more than without fire; with a
        // modifier the band's cells cost 6 times more, but the way round is longer still.
        EXPECT_TRUE(through_fire) << c.modifier;
        EXPECT_EQ(get_path_node_cost(end), c.modifier ? 20 * 16 + 80 : 20 * 16) << c.modifier;
    }
}

TEST_F(paths, TheTickBudgetPutsOffLaterSearchesUntilTheNextTick)
{
    // A start boxed in with more cells than a search may make nodes: every search
    // makes all 1024.
    for (int32 i = 80; i <= 120; ++i)
        block(i, 80), block(i, 120), block(80, i), block(120, i);
    auto search_once = [&] {
        path_request r = request(100, 100, 150, 100);
        const int16 result = new_path(walker, &r);
        int16 path = result;
        if (path >= 0)
            delete_path(&path);
        return result;
    };
    int16 searched = 0;
    while (search_once() >= 0)
        ++searched;
    EXPECT_EQ(searched, path_nodes_per_tick / maximum_path_nodes);
    EXPECT_EQ(search_once(), -3);
    // A walk within one cell needs no search and is never put off.
    path_request near = request(100, 100, 100, 100);
    EXPECT_GE(new_path(walker, &near), 0);
    ++get_game_data()->game_time;
    EXPECT_GE(search_once(), 0);
}

TEST_F(paths, TheHeapAndTheStandardQueueFindTheSameRoute)
{
    // A maze of walls with gaps alternating ends.
    for (int32 x = 10; x < 60; x += 4)
        for (int32 y = 0; y < 60; ++y)
            if ((((x - 10) / 4) % 2 == 0) ? y != 58 : y != 1)
                block(x, y);
    for (int16 pass = 0; pass < 2; ++pass) {
        path_request r = request(5, 30, 62, 30);
        r.start_cell[0] = 5, r.start_cell[1] = 30, r.goal_cell[0] = 62, r.goal_cell[1] = 30;
        const int16 end = pass ? find_path_with_standard_queue(walker, &r) : find_path(walker, &r);
        ASSERT_NE(end, NONE);
        static std::vector<std::pair<int32, int32>> first;
        const auto route = route_cells(end, 5, 30);
        if (pass == 0)
            first = route;
        else
            EXPECT_EQ(route, first);
    }
}

TEST_F(paths, TrianglesBlockTheDirectionsTheyFace)
{
    // (x, y), which triangle is blocked, the directions left.
    struct {
        int32 x, y;
        bool first;
        uint16 directions;
    } cases[] = {
        {10, 10, true, 0x67},   // even: first faces 3, 4, 7
        {10, 10, false, 0x9D},  // even: second faces 1, 5, 6
        {11, 10, true, 0x3B},   // odd: first faces 2, 6, 7
        {11, 10, false, 0xCE},  // odd: second faces 0, 4, 5
    };
    for (const auto &c : cases) {
        cell(c.x, c.y) = c.first ? uint16((wall << 4) | 6) : uint16((6 << 4) | wall);
        EXPECT_EQ(cell_directions(c.x, c.y, path_walls_block), c.directions) << c.x << (c.first ? " first" : " second");
        for (int16 d = 0; d < 8; ++d) {
            if (!(c.directions & (1 << d))) {
                EXPECT_EQ(cell_triangle_toward(c.x, c.y, d), c.first ? 0 : 1) << c.x << " " << d;
            }
        }
        // Its neighbours may not step into it at all.
        EXPECT_FALSE(cell_directions(c.x - 1, c.y, path_walls_block) & (1 << 5));
        cell(c.x, c.y) = 0x66;
    }
    // The map's edge takes its directions away.
    EXPECT_EQ(cell_directions(0, 0, path_walls_block), 0x31);
}
