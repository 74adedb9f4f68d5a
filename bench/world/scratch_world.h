// What the world's benchmarks on content of their own start first: the log sent
// nowhere, the world math, the shading builders and the shapes, an empty tag database
// in a scratch folder whose local tags hold the content, and a flat 64 x 64-cell grid.
#pragma once

#include "support/tag_scratch_folder.h"

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <cstdio>
#include <vector>

namespace scratch_world {

using namespace vask;

inline std::vector<mesh_cell> cells;
inline std::vector<uint16> lod;

// A local tag of the group holding these bytes.
inline uint32 add_tag(tag group, const char *name, const std::vector<uint8_t> &bytes, int16 version)
{
    uint32 identifier = new_local_tag(group, name, version);
    tag_file_write(&identifier, 0, int32(bytes.size()), bytes.data());
    finish_local_tag(identifier);
    return identifier;
}

// Once a process: everything up to the shapes set up for a map, the database in
// /tmp/vask_<name>_XXXXXX (kept after the run).
inline void start(const char *name)
{
    initialize_error_handling("bench");
    set_log_stream(std::fopen("/dev/null", "w"));
    initialize_world_math();
    register_shading_table_builders();
    initialize_shapes();
    static tag_scratch_folder folder;
    folder.open(name);
    initialize_shapes_for_new_map();
}

// The terrain: 64 x 64 flat cells of these flags, in 2 x 2 submeshes.
inline void use_flat_grid(uint16 flags)
{
    initialize_mesh();
    cells.assign(64 * 64, mesh_cell{0, 0, 0, flags, NONE, 0, NONE});
    lod.assign(32 * 32, 0);
    use_mesh_grid(cells.data(), 2, 2, lod.data());
}

} // namespace scratch_world
