// Terrain for the walking tests: the simulation fixture's world with cells whose two
// triangles carry terrain types (open ground by default), burning cells, and a map of
// any size.
#pragma once

#include "simulation_fixture.h"

#include "simulation/path.h"

namespace simulation_test {

constexpr int16 wall_terrain = 15;
constexpr uint16 walls_block = uint16(1u << wall_terrain);

struct terrain_cells {
    int16 width = 0, height = 0;
    std::vector<uint16> flags;
    std::vector<uint8> burning;
};

inline terrain_cells *terrain = nullptr;

struct walking : simulation {
    terrain_cells cells;

    void SetUp() override
    {
        simulation::SetUp();
        terrain = &cells;
    }

    void TearDown() override
    {
        simulation::TearDown();
        terrain = nullptr;
    }

    // A new map of open ground; objects and monsters start afresh.
    void size_map(int16 width, int16 height)
    {
        cells.width = the_world.width = width;
        cells.height = the_world.height = height;
        cells.flags.assign(size_t(width) * size_t(height), uint16(0x66));
        cells.burning.assign(cells.flags.size(), 0);
        simulation_world_hooks &w = get_simulation_world_hooks();
        w.cell_flags = [](int32 x, int32 y) {
            if (x < 0 || y < 0 || x >= terrain->width || y >= terrain->height)
                return uint16(0);
            return terrain->flags[size_t(y) * size_t(terrain->width) + size_t(x)];
        };
        w.cell_is_burning = [](int32 x, int32 y) {
            return terrain->burning[size_t(y) * size_t(terrain->width) + size_t(x)] != 0;
        };
        new_map();
        reset_path_search_budget();
    }

    uint16 &cell(int32 x, int32 y) { return cells.flags[size_t(y) * size_t(cells.width) + size_t(x)]; }
    void block(int32 x, int32 y) { cell(x, y) = uint16((wall_terrain << 4) | wall_terrain); }
    // One triangle blocked: the first (high nibble) or the second.
    void block_triangle(int32 x, int32 y, bool first)
    {
        cell(x, y) = first ? uint16((wall_terrain << 4) | (cell(x, y) & 0xF)) : uint16((cell(x, y) & 0xF0) | wall_terrain);
    }
    void burn(int32 x, int32 y)
    {
        cell(x, y) |= 0x200;
        cells.burning[size_t(y) * size_t(cells.width) + size_t(x)] = 1;
    }

    static world_point2d centre(int32 x, int32 y) { return {x * 512 + 256, y * 512 + 256}; }
};

} // namespace simulation_test
