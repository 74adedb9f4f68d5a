// Generated landscapes: a level's terrain from smooth noise, ridges, a river and a
// lake, with its media, terrain types, normals, LOD data and coverage, and the
// landscape collection that paints it (colour textures, shadow maps, the mixing
// table, the burn remap) with an overhead picture. The levels' writers give the
// recipe and the markers; everything is drawn from fixed seeds.
#pragma once

#include "sample_data/builder.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/world.h"

#include <string>
#include <vector>

namespace sample_data {

// Terrain types written by the generator (see docs/terrain.md).
enum landscape_terrain : vask::int16 {
    terrain_water = 2,
    terrain_shore = 4,
    terrain_grass = 6,
    terrain_dirt = 7,
    terrain_cliff = 12,
};

struct river_point {
    vask::int32 x, y;   // in cells
};

struct landscape_recipe {
    vask::uint32 seed = 1;
    vask::int16 width = 4, height = 4;   // submeshes
    vask::int32 base_height = 500;
    vask::int32 hill_amplitude = 1200;   // the broadest octave; finer ones halve
    vask::int32 hill_spacing = 16;       // cells between the broadest octave's lattice points
    // A rocky ridge from (x0, y0) to (x1, y1) in cells, of this height (0: none).
    vask::int32 ridge[4] = {0, 0, 0, 0};
    vask::int32 ridge_height = 0;
    // A river along the points, into a lake at its last point (radius 0: none).
    std::vector<river_point> river;
    vask::int32 river_width = 2;         // cells
    vask::int32 lake_radius = 0;         // cells
    vask::int32 ford = -1;               // index of the river point where it is shallow
    // How far the river's bed lies below the water outside the ford. A unit stands 180
    // tall: deeper than that it walks submerged, out of sight and reach of everyone on
    // land.
    vask::int32 river_depth = 260;
    // A dirt track along the points (cells).
    std::vector<river_point> track;
    // A valley along the map's middle row (the menu map), its floor this deep.
    vask::int32 valley_depth = 0;
    // Light: from the north-west, 0..65536 of brightness kept above 40.
    bool dusk = false;
};

struct landscape {
    built_mesh mesh;
    built_collection collection;   // the landscape collection
    built_collection overhead;     // one picture of the whole map, at most 256 x 256
};

// The terrain, media, derived flags, normals, LOD and coverage (the mesh's header keeps
// the given landscape and media tags), and the collections.
landscape build_landscape(const landscape_recipe &recipe, vask::tag landscape_tag, vask::tag media_tag);

// The ground height at a world point of a built mesh (the terrain queries' rule).
vask::int16 landscape_height(const built_mesh &mesh, vask::int32 x, vask::int32 y);

// Adds the mesh (named name, subgroup the tag), its landscape collection and its
// overhead picture to the set (into the installed file given), with the markers sorted
// and numbered as the mesh writer would leave them.
void add_landscape(context &context, landscape &built, vask::tag mesh_tag, const char *name, vask::tag overhead_tag,
                   tag_destination destination = base_files);

// The water every level's media names: its collection, reference and definition.
constexpr vask::tag water_media_tag = vask::four_cc("watr");   // written by write_water_media

} // namespace sample_data
