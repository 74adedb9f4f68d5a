// The terrain queries, normals, derived flags, line walks and LOD data on small grids.
#include "world/mesh_grid_fixture.h"

#include <set>
#include <utility>

namespace mesh_test {
namespace {

// Checks the mesh queries and the data derived from the mesh on a small grid held by the fixture.
// Tests shape the ground by writing heights, flags and links straight into cells, then call a
// query and compare its result. Stored normals, derived flags and LOD entries do not follow such
// writes by themselves, so the tests run the matching update before reading them. Points are given
// at 512 units to a cell, and a LOD entry spans two cells each way.
TEST_F(MeshGridTest, NormalTableHoldsRingsOfEqualElevation)
{
    // The sizes add up to 256, so a uint8 in a cell can name every entry of the table.
    const int32 rings[] = {1, 7, 13, 19, 25, 30, 36, 41, 45, 39};
    int32 first = 0;
    for (int32 ring = 0; ring < 10; ++ring) {
        for (int32 k = first; k < first + rings[ring]; ++k)
            EXPECT_EQ(precalculated_normals[k].z, precalculated_normals[first].z) << "entry " << k;
        // The last ring has no follower: first + rings[9] is 217 + 39 = 256, one past the last
        // entry.
        if (ring + 1 < 10) {
            EXPECT_NE(precalculated_normals[first + rings[ring]].z, precalculated_normals[first].z) << ring;
        }
        first += rings[ring];
    }
    EXPECT_EQ(first, 256);
    EXPECT_EQ(precalculated_normals[0].x, 0);
    EXPECT_EQ(precalculated_normals[0].z, 16384);
    EXPECT_EQ(precalculated_normals[0].tilt, 0);
}

TEST_F(MeshGridTest, NearestNormalPrefersTheLowerIndexOnATie)
{
    // A point at equal distance from the upright entry and one of the next ring, found
    // near their midpoint: the upright one (the lower index) is taken.
    auto distance = [](int32 x, int32 y, int32 z, const precalculated_normal &n) {
        return int64(x - n.x) * (x - n.x) + int64(y - n.y) * (y - n.y) + int64(z - n.z) * (z - n.z);
    };
    const precalculated_normal &a = precalculated_normals[0];
    int32 ties = 0;
    for (int32 j = 1; j <= 7; ++j) {
        const precalculated_normal &b = precalculated_normals[j];
        // Integer halving can put the midpoint slightly off, so offsets of up to 12 on each axis
        // are searched for points whose squared distances match exactly.
        for (int32 dx = -12; dx <= 12; ++dx)
            for (int32 dy = -12; dy <= 12; ++dy)
                for (int32 dz = -12; dz <= 12; ++dz) {
                    const int32 x = (a.x + b.x) / 2 + dx, y = (a.y + b.y) / 2 + dy, z = (a.z + b.z) / 2 + dz;
                    if (distance(x, y, z, a) != distance(x, y, z, b))
                        continue;
                    const world_vector3d v = {int16(x), int16(y), int16(z)};
                    EXPECT_EQ(find_nearest_mesh_normal(&v), 0) << j;
                    ++ties;
                }
    }
    // With no tie found, the loops above would have compared nothing and the test would still
    // pass.
    EXPECT_GT(ties, 0);
}

TEST_F(MeshGridTest, FlatCellsGetTheUprightNormalAndSlopesLeanAway)
{
    // Starting from 77 shows that the update wrote the zeros, as entry 0 is also what an untouched
    // cell could hold.
    cell(5, 5).first_normal = cell(5, 5).second_normal = 77;
    update_mesh_cell_normals(5, 5);
    EXPECT_EQ(cell(5, 5).first_normal, 0);
    EXPECT_EQ(cell(5, 5).second_normal, 0);
    // Ground rising toward +x: the normals lean toward -x.
    for (int32 y = 0; y < 32; ++y)
        for (int32 x = 0; x < 32; ++x)
            cell(x, y).height = int16(x * 300);
    // The normals are stored in the cell, so they have to be worked out again after the heights
    // change.
    update_mesh_cell_normals(5, 5);
    for (uint8 n : {cell(5, 5).first_normal, cell(5, 5).second_normal}) {
        EXPECT_LT(precalculated_normals[n].x, 0);
        EXPECT_GT(precalculated_normals[n].tilt, 0);
    }
}

TEST_F(MeshGridTest, HeightsInterpolateOverEachTriangleCase)
{
    // Cell (2, 2) is even, cell (3, 2) odd. Corner heights 0, 100, 200, 300 at
    // (0,0), (1,0), (0,1), (1,1) of each cell.
    auto set_corners = [this](int32 x, int32 y) {
        cell(x, y).height = 0;
        cell(x + 1, y).height = 100;
        cell(x, y + 1).height = 200;
        cell(x + 1, y + 1).height = 300;
    };
    // The four corner heights lie in one plane, so each expected value is (100 * fx + 200 * fy) /
    // 512 with the fraction dropped. For (100, 400) that is 90000 / 512 = 175.78, giving 175.
    struct height_case {
        int32 cx, fx, fy;
        int16 expected;
    } cases[] = {
        {2, 0, 0, 0},       // the corner vertex itself
        {2, 256, 256, 150}, // fx = fy: the second triangle (case 1), on the diagonal
        {2, 100, 400, 175}, // case 0
        {2, 400, 100, 117}, // case 1
        {3, 100, 100, 58},  // case 2
        {3, 256, 256, 150}, // fx + fy = 512: case 3
        {3, 400, 400, 234}, // case 3
    };
    for (const height_case &c : cases) {
        // Set again for each case because the two cells share the vertices of column 3: (3, 2)
        // must be 100 as the right corner of cell 2 but 0 as the left corner of cell 3.
        set_corners(c.cx, 2);
        const world_point2d p = at(c.cx * 512 + c.fx, 2 * 512 + c.fy);
        EXPECT_EQ(get_mesh_height_at_point(&p, _height_ground), c.expected) << c.cx << " " << c.fx << "," << c.fy;
    }
}

TEST_F(MeshGridTest, TriangleChoiceFollowsTheCheckerboard)
{
    // First triangle type 1, second type 2 everywhere.
    for (mesh_cell &c : cells)
        c.flags = 0x12;
    // With flags 0x12 the first triangle's type is in the upper four bits and the second's in the
    // lower four. Points on the diagonal belong to the second triangle: in cell 3, (200, 312) has
    // fy equal to 512 - 200 and gives 2, while fy = 311 gives 1.
    struct triangle_case {
        int32 cx, fx, fy, type;
    } cases[] = {
        {2, 100, 300, 1}, {2, 300, 100, 2}, {2, 200, 200, 2},   // even: fy > fx first
        {3, 100, 100, 1}, {3, 400, 400, 2}, {3, 200, 312, 2},   // odd: fy < 512 - fx first
        {3, 200, 311, 1},
    };
    for (const triangle_case &c : cases) {
        const world_point2d p = at(c.cx * 512 + c.fx, 4 * 512 + c.fy);
        EXPECT_EQ(get_mesh_terrain_type_at_point(&p), c.type) << c.cx << " " << c.fx << "," << c.fy;
    }
}

TEST_F(MeshGridTest, SurfaceHeightTakesMediaOnlyAtCornersUnderMedia)
{
    cell(4, 4).media_height = 50;
    cell(5, 4).media_height = 50;
    cell(4, 5).media_height = 50;
    cell(5, 5).media_height = 50;
    cell(4, 4).flags |= _cell_media_first;
    for (int32 x = 4; x <= 5; ++x)
        for (int32 y = 4; y <= 5; ++y)
            cell(x, y).height = -100;
    // The point is exactly on vertex (4, 4), so the other corners carry no weight and the results
    // are that vertex's own heights.
    const world_point2d corner = at(4 * 512, 4 * 512);
    EXPECT_EQ(get_mesh_height_at_point(&corner, _height_surface), 50);
    EXPECT_EQ(get_mesh_height_at_point(&corner, _height_ground), -100);
    EXPECT_EQ(get_mesh_height_at_point(&corner, _height_media), 50);
    // This point is in cell (5, 5), which has no media flag, so the media height of 50 stored
    // there is ignored.
    const world_point2d other = at(5 * 512 + 1, 5 * 512 + 1);
    EXPECT_EQ(get_mesh_height_at_point(&other, _height_surface), -100);
    // Ground supplied by a model overrides the media here: the surface query reports no ground
    // although the media flag and height are still set.
    cell(4, 4).flags |= _cell_model_ground;
    EXPECT_EQ(get_mesh_height_at_point(&corner, _height_surface), no_ground_height);
}

TEST_F(MeshGridTest, PointsAtTheEdgeReadTheEdgeVertexAndOutsidePointsAreTakenIn)
{
    for (int32 y = 0; y < 32; ++y) {
        cell(31, y).height = 700;
        cell(0, y).height = 300;
    }
    cell(0, 0).height = 300;
    // The last column: the corners at x + 1 are the column's own vertices.
    const world_point2d last = at(31 * 512 + 400, 10 * 512 + 100);
    EXPECT_EQ(get_mesh_height_at_point(&last, _height_ground), 700);
    // Column 40 is beyond the grid and is brought back to column 31, so the edge height is read.
    const world_point2d past = at(40 * 512, 10 * 512);
    EXPECT_EQ(get_mesh_height_at_point(&past, _height_ground), 700);
    const world_point2d before = at(-5000, -5000);
    get_mesh_height_at_point(&before, _height_ground);
    get_mesh_normal_at_point(&before);
    world_point2d corners[4];
    EXPECT_EQ(get_mesh_cell_corners(&last, corners), &cell(31, 10));
    // The right-hand corner would be at x = 32 and is held at 31, while y + 1 = 11 is inside and
    // stays as it is.
    EXPECT_EQ(corners[3].x, 31);
    EXPECT_EQ(corners[3].y, 11);
    int32 x, y;
    mesh_cell_coordinates(&cell(7, 9), &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
}

TEST_F(MeshGridTest, DerivedFlagsSkipRowAndColumnZero)
{
    // The same flags are set on the border and inside with no model to justify them, so only the
    // cells the recompute visits lose them.
    cell(0, 3).flags |= _cell_burned | _cell_model_ground;
    cell(3, 0).flags |= _cell_burned;
    cell(6, 6).flags |= _cell_burned | _cell_model_ground;
    // Media over both triangles of the four cells around vertex (10, 10).
    for (int32 y = 9; y <= 10; ++y)
        for (int32 x = 9; x <= 10; ++x)
            cell(x, y).flags |= _cell_media_first | _cell_media_second;
    cell(20, 20).flags |= _cell_media_first;
    cell(21, 22).model = 3;
    cell(21, 21).flags |= _cell_media_second;
    recompute_mesh_cell_flags(0, 0, mesh_width, mesh_height);
    EXPECT_EQ(cell(0, 3).flags & (_cell_burned | _cell_model_ground), _cell_burned | _cell_model_ground);
    EXPECT_TRUE(cell(3, 0).flags & _cell_burned);
    EXPECT_FALSE(cell(6, 6).flags & (_cell_burned | _cell_model_ground));
    EXPECT_TRUE(cell(10, 10).flags & _cell_surrounded_by_media);
    EXPECT_TRUE(cell(10, 10).flags & _cell_touches_media);
    // Vertex (9, 10) is shared with cells (8, 9) and (8, 10), which have no media, so it is not
    // surrounded.
    EXPECT_FALSE(cell(9, 10).flags & _cell_surrounded_by_media);
    EXPECT_TRUE(cell(21, 21).flags & _cell_touches_media);   // (20, 20) is one of its four
    EXPECT_TRUE(cell(20, 21).flags & _cell_touches_media);
    EXPECT_FALSE(cell(21, 22).flags & _cell_touches_media);   // its own model link
    EXPECT_FALSE(cell(23, 23).flags & _cell_touches_media);
}

struct walk_log {
    std::vector<std::pair<int32, int32>> cells;
    // A negative count lets the walk run to its end.
    int32 stop_after = -1;
};

bool log_cell(int32 x, int32 y, const world_point2d *, const world_point2d *, void *data)
{
    walk_log *log = static_cast<walk_log *>(data);
    log->cells.emplace_back(x, y);
    // Returning true ends the walk, and the walk then returns true itself.
    return log->stop_after >= 0 && int32(log->cells.size()) >= log->stop_after;
}

TEST_F(MeshGridTest, WalksVisitTheCellsALineCrosses)
{
    using cell_list = std::vector<std::pair<int32, int32>>;
    // The expected lists fix the order as well as the cells. From (1100, 100) to (100, 2600), y
    // climbs 2.5 for each unit of x, so the line reaches x = 512 at y = 100 + 588 * 2.5 = 1570.
    // That is in row 3, so (1, 3) is followed by (0, 3).
    struct walk_case {
        world_point2d from, to;
        cell_list expected;
    } cases[] = {
        {{100, 100}, {300, 400}, {{0, 0}}},
        {{100, 100}, {700, 1000}, {{0, 0}, {0, 1}}},
        {{100, 100}, {1000, 700}, {{0, 0}, {1, 0}}},
        {{100, 100}, {1700, 300}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{100, 1700}, {300, 100}, {{0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {{1100, 100}, {100, 2600}, {{2, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 3}, {0, 4}, {0, 5}}},
        // Toward lower y the crossing at the top of the next row decides its column.
        {{100, 2600}, {1100, 100}, {{0, 5}, {0, 4}, {0, 3}, {1, 3}, {1, 2}, {1, 1}, {1, 0}, {2, 0}}},
    };
    for (const walk_case &c : cases) {
        walk_log log;
        EXPECT_FALSE(walk_mesh_cells_along_line(&c.from, &c.to, log_cell, &log));
        EXPECT_EQ(log.cells, c.expected) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
    walk_log stopping;
    stopping.stop_after = 2;
    const world_point2d from = at(100, 100), to = at(1700, 300);
    EXPECT_TRUE(walk_mesh_cells_along_line(&from, &to, log_cell, &stopping));
    // The callback is not called again once it has returned true.
    EXPECT_EQ(stopping.cells.size(), 2u);
}

TEST_F(MeshGridTest, AWalkThatExtrapolatesOutOfTheMapPassesOnlyCellsInside)
{
    // These lines end inside the map but leave it if carried on to the next cell border. The
    // first, extended to y = 0, reaches x = 1100 - 1120 = -20, and the last, extended to y = 28 *
    // 512, passes x = 32 * 512. A callback that indexes cells by x and y relies on never being
    // given such a column or row.
    const world_point2d cases[][2] = {
        {{1100, 1600}, {50, 100}},
        {{1600, 1100}, {100, 50}},
        {{31 * 512 + 100, 31 * 512 + 50}, {32 * 512 - 10, 28 * 512 + 500}},
    };
    for (const auto &c : cases) {
        walk_log log;
        walk_mesh_cells_along_line(&c[0], &c[1], log_cell, &log);
        ASSERT_FALSE(log.cells.empty());
        for (const auto &[x, y] : log.cells) {
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            EXPECT_LT(x, mesh_width);
            EXPECT_LT(y, mesh_height);
        }
    }
}

TEST_F(MeshGridTest, LodEdgesNeedDetailPastTwiceTheBend)
{
    // A rise of 64 sets no edge bit and 65 sets all four. The size of the bend counts, not its
    // direction, so -65 gives the same as 65.
    struct lod_case {
        int16 rise;
        uint16 expected;
    } cases[] = {{64, 0xF0}, {65, 0xFF}, {-65, 0xFF}};
    for (const lod_case &c : cases) {
        cell(5, 5).height = c.rise;   // the middle vertex of LOD entry (2, 2)
        uint16 entry = 0;
        update_mesh_lod_entry(2, 2, &entry);
        EXPECT_EQ(entry, c.expected) << c.rise;
    }
    cell(5, 5).height = 0;
    cell(4, 4).flags |= _cell_model_ground;
    uint16 entry = 0;
    update_mesh_lod_entry(2, 2, &entry);
    // Cell (4, 4) is the entry's north-west quarter: its bit 0x10 drops out of 0xF0, and the two
    // outer edges it borders are marked.
    EXPECT_EQ(entry, 0xE0 | _lod_north_edge | _lod_west_edge);
    cell(4, 4).flags &= uint16(~_cell_model_ground);
    cell(4, 4).flags |= _cell_media_first;   // only the west half of... the north-west quarter's edges
    // The entry still holds the previous result. The north edge bit has to disappear, so the
    // update must rebuild the value and not add to it.
    update_mesh_lod_entry(2, 2, &entry);
    EXPECT_EQ(entry, 0xF0 | 0x8000 | _lod_west_edge);
}

TEST_F(MeshGridTest, InvalidatedLodEntriesReachTheirNeighbours)
{
    compute_mesh_lod(lod.data());
    invalidate_mesh_lod_rectangle(9, 9, 8, 8);   // corners in any order: entry (4, 4)
    auto entry = [this](int32 lx, int32 ly) { return lod[size_t(ly) * 16 + size_t(lx)]; };
    EXPECT_EQ(entry(4, 4) & _lod_edges, _lod_edges);
    // Each direct neighbour is marked only on the edge facing entry (4, 4), so both sides of a
    // shared edge agree. Diagonal neighbours share no edge and stay clear.
    EXPECT_EQ(entry(3, 4) & _lod_edges, _lod_east_edge);
    EXPECT_EQ(entry(5, 4) & _lod_edges, _lod_west_edge);
    EXPECT_EQ(entry(4, 3) & _lod_edges, _lod_south_edge);
    EXPECT_EQ(entry(4, 5) & _lod_edges, _lod_north_edge);
    EXPECT_EQ(entry(3, 3) & _lod_edges, 0);
    // Flattened again, an update takes the marks back off the widened range.
    update_mesh_lod_rectangle(8, 8, 9, 9);
    // The update was given only the cells of entry (4, 4), yet the neighbours' marks must go too,
    // so entries 3 to 5 are checked on both axes.
    for (int32 ly = 3; ly <= 5; ++ly)
        for (int32 lx = 3; lx <= 5; ++lx)
            EXPECT_EQ(entry(lx, ly) & _lod_edges, 0) << lx << "," << ly;
}

TEST_F(MeshGridTest, RectangleUpdatesResetLinksNormalsAndTerrain)
{
    cell(3, 3).model = 4;
    cell(3, 3).first_object = 9;
    cell(3, 3).first_normal = 40;
    cell(3, 3).flags = 0xEE;
    update_mesh_rectangle(3, 3, 4, 4);
    EXPECT_EQ(cell(3, 3).model, NONE);
    EXPECT_EQ(cell(3, 3).first_object, NONE);
    EXPECT_EQ(cell(3, 3).first_normal, 0);
    reset_mesh_terrain_types(0, 0, 32, 32);
    // The low byte holds both triangles' terrain types, and both are set to 6.
    EXPECT_EQ(cell(3, 3).flags & 0xFF, 0x66);
}

} // namespace
} // namespace mesh_test
