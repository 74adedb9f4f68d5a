// The renderer's reads of the world: the loaded mesh's header, cells, level-of-detail
// codes and submesh textures, the map's media definition and the "Observer" markers.
// A test map, when one is installed, answers in place of the mesh.
#include "render/render_world.h"

#include "graphics/shapes.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "simulation/players.h"
#include "simulation/visibility.h"

namespace vask {

namespace {
// Answers world reads from one of two sources: the test map while this pointer is set, otherwise
// the loaded mesh. With neither, the size functions return 0, and since the cell, height,
// detail-code and submesh lookups check their coordinates against those sizes first, they then
// refuse every coordinate before touching mesh data. Reads without coordinates test for a loaded
// mesh themselves and return NONE, false, nulls or zeros. The visibility reads make no bounds
// check here and pass the coordinates on.
const render_test_map *test_map = nullptr;

// Guards the mesh branches: the cell array must exist and both sizes must be positive.
bool mesh_loaded() { return mesh_cells != nullptr && mesh_width > 0 && mesh_height > 0; }

render_map_cell cell_of(const mesh_cell &cell)
{
    // Filled by position, so this order must follow the members of render_map_cell.
    return {cell.height, cell.flags, cell.media_height, cell.model};
}

const media_definition *map_media()
{
    // Null without a header, so the caller has to test the result.
    const mesh_header *h = get_mesh_header();
    return h ? get_media_definition(h->media_index) : nullptr;
}
} // namespace

// Keeps the pointer, not a copy, so the map must stay alive while it is installed. Null sends the
// reads back to the mesh.
void set_render_test_map(const render_test_map *map) { test_map = map; }

int16 render_map_width() { return test_map ? test_map->width : mesh_loaded() ? mesh_width : int16(0); }
int16 render_map_height() { return test_map ? test_map->height : mesh_loaded() ? mesh_height : int16(0); }
uint32 render_map_flags() { return test_map ? test_map->flags : mesh_loaded() ? get_current_mesh_flags() : 0u; }

void render_map_margins(int16 margins[4])
{
    // The header stays null for a test map as well as without a mesh, which makes the insets below
    // 0; the loop then takes the test map's own margins if there is one.
    const mesh_header *h = test_map || !mesh_loaded() ? nullptr : get_mesh_header();
    const int16 from_mesh[4] = {h ? h->top_inset : int16(0), h ? h->left_inset : int16(0),
                                h ? h->bottom_inset : int16(0), h ? h->right_inset : int16(0)};
    for (int i = 0; i < 4; ++i)
        margins[i] = test_map ? test_map->margins[i] : from_mesh[i];
}

render_map_cell render_get_map_cell(int32 column, int32 row)
{
    // Comes before both array reads, whose row-major index would otherwise run outside the cells
    // or into a neighbouring row.
    if (column < 0 || row < 0 || column >= render_map_width() || row >= render_map_height())
        return {0, 0, 0, -1};
    if (test_map)
        return test_map->cells[row * test_map->width + column];
    return cell_of(mesh_cells[row * mesh_width + column]);
}

bool render_get_media_waves(render_media_waves *waves)
{
    if (test_map) {
        // On failure the caller's waves are left unwritten.
        if (!test_map->has_media)
            return false;
        *waves = test_map->waves;
        return true;
    }
    const media_definition *media = mesh_loaded() ? map_media() : nullptr;
    if (!media)
        return false;
    // The drawing parameters are the three wave amplitudes, then the three frequencies.
    for (int i = 0; i < 3; ++i) {
        waves->amplitude[i] = media->drawing_parameters[i];
        waves->frequency[i] = media->drawing_parameters[3 + i];
    }
    waves->reflection_level = uint16(media->reflection_shading);
    waves->no_reflections = media->flags & 0x1;
    return true;
}

int32 render_surface_height(int32 x, int32 y)
{
    // Cells are 512 units wide. The shift rounds down, so x = -1 gives column -1 and is refused
    // below, where a division would give column 0.
    const int32 column = x >> 9, row = y >> 9;
    if (column < 0 || row < 0 || column >= render_map_width() || row >= render_map_height())
        return -4096;
    const render_map_cell cell = render_get_map_cell(column, row);
    return (cell.flags & 0x400) ? cell.media_height : cell.ground_height;
}

uint16 render_map_lod_code(int32 column, int32 row)
{
    const int32 width = render_map_width(), height = render_map_height();
    if (column < 0 || row < 0 || column >= width || row >= height)
        return 0;
    const uint16 *codes = test_map ? test_map->lod_codes : get_mesh_lod_data();
    // One code serves a 2 x 2 block, in rows of width / 2. With width 128, column 6 and row 4 give
    // 2 * 64 + 3 = 131, and column 7 gives the same code.
    return codes ? codes[(row / 2) * (width / 2) + column / 2] : uint16(0);
}

const uint8 *render_submesh_texture(int32 submesh_x, int32 submesh_y, bool shadow)
{
    // Tests the submesh's first cell: on a map 128 cells wide, submesh 3 starts at 96 and passes,
    // submesh 4 starts at 128 and is refused.
    if (submesh_x < 0 || submesh_y < 0 || submesh_x * 32 >= render_map_width() ||
        submesh_y * 32 >= render_map_height())
        return nullptr;
    if (test_map)
        return test_map->submesh_texture ? test_map->submesh_texture(submesh_x, submesh_y, shadow) : nullptr;
    const int32 n = submesh_y * mesh_submesh_columns + submesh_x;
    return shadow ? get_submesh_shadow_map(n, false) : get_submesh_color_texture(n, false);
}

uint8 *render_submesh_texture_for_writing(int32 submesh_x, int32 submesh_y, bool shadow)
{
    if (submesh_x < 0 || submesh_y < 0 || submesh_x * 32 >= render_map_width() ||
        submesh_y * 32 >= render_map_height())
        return nullptr;
    // Writing has its own callback, so a test map may supply textures to read and still return
    // null here.
    if (test_map)
        return test_map->writable_submesh_texture ? test_map->writable_submesh_texture(submesh_x, submesh_y, shadow)
                                                  : nullptr;
    const int32 n = submesh_y * mesh_submesh_columns + submesh_x;
    return shadow ? get_submesh_shadow_map(n, true) : get_submesh_color_texture(n, true);
}

int16 render_landscape_collection()
{
    if (test_map)
        return test_map->landscape_collection_index;
    const mesh_header *h = mesh_loaded() ? get_mesh_header() : nullptr;
    return h ? h->landscape_collection_index : int16(NONE);
}

void render_landscape_tables(const void **shading_table, int32 *shade_count, const uint8 **mixing_table)
{
    *shading_table = nullptr;
    *shade_count = 0;
    *mixing_table = nullptr;
    // The outputs are already cleared, so a test map or a missing mesh leaves the caller with
    // nulls and a count of 0.
    if (test_map || !mesh_loaded())
        return;
    *shading_table = get_landscape_shading_table();
    *shade_count = *shading_table ? get_shading_parameters()->shade_count : 0;
    // The mixing table is read at any pair of colours: a shorter section is not used.
    const mesh_header *h = get_mesh_header();
    const collection_definition *collection = h ? get_collection_definition(h->landscape_collection_index) : nullptr;
    // Two 8-bit colours make 256 * 256 = 65536 pairs at one byte each, which is the least size
    // accepted.
    if (collection && collection->sections[_section_first_optional].size >= 65536)
        *mixing_table = static_cast<const uint8 *>(get_landscape_first_section());
}

bool render_get_observer_marker(int16 index, render_observer_marker *marker)
{
    if (test_map) {
        if (index < 0 || index >= test_map->observer_marker_count)
            return false;
        *marker = test_map->observer_markers[index];
        return true;
    }
    if (index < 0 || !mesh_loaded())
        return false;
    marker_iterator iterator;
    // Each call starts again from the first marker and steps forward, so index 2 costs three
    // steps. Reading all the markers by index therefore takes quadratic time.
    initialize_marker_iterator(&iterator, _marker_observer, NONE, NONE);
    for (int16 i = 0;; ++i) {
        const marker_data *m = get_next_marker(&iterator);
        if (!m)
            return false;
        if (i < index)
            continue;
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_observer, m->palette_index);
        // The palette entry's +8 word is its team.
        marker->team = entry ? entry->option1 : int16(NONE);
        marker->x = m->position.x;
        marker->y = m->position.y;
        // The value is reduced to 16 bits first, so -16384 becomes 49152, the same direction on a
        // circle of 65536.
        marker->facing = angle(uint16(m->values[0]));
        return true;
    }
}

// Without a player list every game has no local team.
int16 render_local_team() { return test_map ? test_map->local_team : int16(local_team_index); }

// Without visibility everything counts as seen.
bool render_cell_seen(int32 column, int32 row)
{
    if (test_map)
        return test_map->cell_seen ? test_map->cell_seen(column, row) : true;
    // Reads the permanent buffer, while render_cell_visibility reads the front one, so the two can
    // differ for the same cell.
    return cell_visibility(permanent_visibility_buffer, column, row) & _cell_seen;
}

uint32 render_cell_visibility(int32 column, int32 row)
{
    if (test_map) {
        const bool seen = test_map->cell_seen ? test_map->cell_seen(column, row) : true;
        // Without its own callback, sight follows seen: a seen cell returns both bits and an
        // unseen one returns 0.
        const bool in_sight = test_map->cell_in_sight ? test_map->cell_in_sight(column, row) : seen;
        return (seen ? uint32(_render_cell_seen) : 0u) | (in_sight ? uint32(_render_cell_in_sight) : 0u);
    }
    return cell_visibility(front_visibility_buffer, column, row) & (_render_cell_seen | _render_cell_in_sight);
}

} // namespace vask
