// The renderer's reads of the world. Until the mesh module offers its cells and header
// these answer from the test map, or "no map".
#include "render/render_world.h"

namespace vask {

namespace {
const render_test_map *test_map = nullptr;
}

void set_render_test_map(const render_test_map *map) { test_map = map; }

int16 render_map_width() { return test_map ? test_map->width : 0; }
int16 render_map_height() { return test_map ? test_map->height : 0; }
uint32 render_map_flags() { return test_map ? test_map->flags : 0; }

void render_map_margins(int16 margins[4])
{
    for (int i = 0; i < 4; ++i)
        margins[i] = test_map ? test_map->margins[i] : 0;
}

render_map_cell render_get_map_cell(int32 column, int32 row)
{
    if (!test_map || column < 0 || row < 0 || column >= test_map->width || row >= test_map->height)
        return {0, 0, 0, -1};
    return test_map->cells[row * test_map->width + column];
}

bool render_get_media_waves(render_media_waves *waves)
{
    if (!test_map || !test_map->has_media)
        return false;
    *waves = test_map->waves;
    return true;
}

int32 render_surface_height(int32 x, int32 y)
{
    const int32 column = x >> 9, row = y >> 9;
    if (!test_map || column < 0 || row < 0 || column >= test_map->width || row >= test_map->height)
        return -4096;
    const render_map_cell &cell = test_map->cells[row * test_map->width + column];
    return (cell.flags & 0x400) ? cell.media_height : cell.ground_height;
}

uint16 render_map_lod_code(int32 column, int32 row)
{
    if (!test_map || !test_map->lod_codes || column < 0 || row < 0 || column >= test_map->width ||
        row >= test_map->height)
        return 0;
    return test_map->lod_codes[(row / 2) * (test_map->width / 2) + column / 2];
}

const uint8 *render_submesh_texture(int32 submesh_x, int32 submesh_y, bool shadow)
{
    if (!test_map || !test_map->submesh_texture || submesh_x < 0 || submesh_y < 0 ||
        submesh_x * 32 >= test_map->width || submesh_y * 32 >= test_map->height)
        return nullptr;
    return test_map->submesh_texture(submesh_x, submesh_y, shadow);
}

bool render_get_observer_marker(int16 index, render_observer_marker *marker)
{
    if (!test_map || index < 0 || index >= test_map->observer_marker_count)
        return false;
    *marker = test_map->observer_markers[index];
    return true;
}

// Without a player list every game has no local team.
int16 render_local_team() { return test_map ? test_map->local_team : int16(-1); }

// Without visibility everything counts as seen.
bool render_cell_seen(int32 column, int32 row)
{
    return test_map && test_map->cell_seen ? test_map->cell_seen(column, row) : true;
}

} // namespace vask
