// The mesh writer: a blank mesh tag of a given size, and the loaded mesh written
// back into its tag with its markers, map actions, media coverage, LOD data and
// connectors; and the vertex lighting with cast shadows that map-making tools (the
// sample data builder among them) use. Nothing in the game's own flow calls these.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// Writes a blank mesh into the existing tag: every height 0, every normal straight
// up, both terrain types 6. The loaded mesh, if any, is left as it is.
bool write_mesh_file(tag mesh_tag, tag media_tag, int16 width, int16 height);
// Writes the loaded mesh back into its tag, sections in their fixed order.
bool save_mesh();
// Does nothing; initialize_mesh calls it first.
void mesh_file_unused();

// A light: 16.16 steps along x, y and z per step of the march toward it, and the
// number of steps (0: no cast shadows).
struct mesh_light {
    int32 x, y, z;
    int16 steps;
};
// The light of vertex (x, y) of a grid of row_length x row_count vertices, 0..65536
// (32768 lit from the side): from its normal, and from the normal of the first vertex
// that rises above the ray toward the light. The march stops at the grid's edge.
int32 shade_mesh_vertex(const mesh_light *light, int32 row_length, int32 row_count, int32 x, int32 y,
                        const int16 *heights, const world_vector3d *normals);
// To the length 65536.
void normalize_mesh_vector(long_vector3d *vector);

} // namespace vask
