// A small terrain held by the test: one or more submeshes of flat cells, with the
// trigonometric tables and the normal table the queries read. Every test gets a
// fresh grid and the module forgets it afterwards.
#pragma once

#include "cseries/world_math.h"
#include "world/mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace mesh_test {

using namespace vask;

class MeshGridTest : public ::testing::Test {
protected:
    std::vector<mesh_cell> cells;
    std::vector<uint16> lod;

    void SetUp() override { make_grid(1, 1); }

    void make_grid(int16 columns, int16 rows)
    {
        // The tables are filled once for the whole program; the normal table is the
        // module's own, kept from start-up on.
        if (!sine_table)
            initialize_world_math();
        initialize_mesh();
        const size_t count = size_t(columns) * 32 * size_t(rows) * 32;
        cells.assign(count, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
        lod.assign(size_t(columns) * 16 * size_t(rows) * 16, 0);
        use_mesh_grid(cells.data(), columns, rows, lod.data());
    }

    void TearDown() override { release_mesh_grid(); }

    mesh_cell &cell(int32 x, int32 y) { return cells[size_t(y) * size_t(mesh_width) + size_t(x)]; }

    static world_point2d at(int32 x, int32 y) { return world_point2d{x, y}; }
};

} // namespace mesh_test
