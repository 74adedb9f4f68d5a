// What the renderer and the camera read of the world: the mesh's size, cells, heights,
// margins and flags, the first media definition's waves, and the models on cells. One
// module answers for them so that the renderer's passes see one small interface; it
// answers "no map" (size 0) while no mesh is loaded.
#pragma once

#include "cseries/world_math.h"

namespace vask {

struct render_map_cell {
    int16 ground_height;
    uint16 flags;   // 0x100 partly under media, 0x400 under media
    int16 media_height;
    int16 model;    // NONE without one
};

struct render_media_waves {
    int16 amplitude[3];
    int16 frequency[3];
    uint16 reflection_level;
    bool no_reflections;
};

int16 render_map_width();    // cells; 0 without a map
int16 render_map_height();
uint32 render_map_flags();   // the mesh header's flags word
// Minimum-y, minimum-x, maximum-y, maximum-x, in cells.
void render_map_margins(int16 margins[4]);
// A cell inside the map; outside it a zero cell with no model.
render_map_cell render_get_map_cell(int32 column, int32 row);
bool render_get_media_waves(render_media_waves *waves);
// Surface height (media where covered, else ground) at a world point; -4096 off the map.
int32 render_surface_height(int32 x, int32 y);
// The mesh's level-of-detail code of the 2 x 2 block at an even column and row.
uint16 render_map_lod_code(int32 column, int32 row);

// The 256 x 256 colour texture or light map of a submesh (32 x 32 cells); null when
// there is none.
const uint8 *render_submesh_texture(int32 submesh_x, int32 submesh_y, bool shadow);
// The same texture to be written (ground marks): marked changed, kept for the map's life.
uint8 *render_submesh_texture_for_writing(int32 submesh_x, int32 submesh_y, bool shadow);
// The landscape collection (its colour table is the ground's); NONE without a map.
int16 render_landscape_collection();

// The landscape collection's shading tables (every shade, in the screen's format) and
// its mixing table; nulls without a map.
void render_landscape_tables(const void **shading_table, int32 *shade_count, const uint8 **mixing_table);

// The "Observer" markers in marker order: false past the last. Team is the marker's
// palette team.
struct render_observer_marker {
    int16 team;
    int32 x, y;
    angle facing;
};
bool render_get_observer_marker(int16 index, render_observer_marker *marker);
// The local player's team; NONE without one.
int16 render_local_team();
// Whether the local team has seen the cell (the permanent visibility map's bit 2).
bool render_cell_seen(int32 column, int32 row);
// The cell's two bits of the last complete period of sight: seen, and in full sight.
// Everything counts as both without visibility (no map, or a map too narrow for it).
enum : uint32 {
    _render_cell_seen = 0x1,
    _render_cell_in_sight = 0x2,
};
uint32 render_cell_visibility(int32 column, int32 row);

// Tests only: a small map held here in place of the mesh (null: no map).
struct render_test_map {
    int16 width, height;
    uint32 flags;
    int16 margins[4];
    const render_map_cell *cells;   // width x height, row-major
    const uint16 *lod_codes;        // (width / 2) x (height / 2), or null
    render_media_waves waves;
    bool has_media;
    const uint8 *(*submesh_texture)(int32 submesh_x, int32 submesh_y, bool shadow);
    const render_observer_marker *observer_markers;
    int16 observer_marker_count;
    int16 local_team;
    bool (*cell_seen)(int32 column, int32 row);
    bool (*cell_in_sight)(int32 column, int32 row);   // null: every seen cell is in sight
    // Textures that ground marks write into (null: none can be written).
    uint8 *(*writable_submesh_texture)(int32 submesh_x, int32 submesh_y, bool shadow);
    int16 landscape_collection_index;   // NONE, or a loaded collection's index
};
void set_render_test_map(const render_test_map *map);

} // namespace vask
