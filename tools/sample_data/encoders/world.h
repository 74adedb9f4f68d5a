// How the world subsystem's stored bytes are made: mesh tags ('mesh') with their
// sections laid out as the mesh writer lays them out, and media definitions
// ('medi'). Records are held in this machine's order and converted with the
// world's own byte-swap definitions; geometries ('geom', their face
// planes and normals worked out from the vertices), models ('mode'), model
// animations ('anim'), wind ('wind'), scenery ('scen') and connectors ('conn'),
// from plain descriptions.
#pragma once

#include "world/connectors.h"
#include "world/lightning.h"
#include "world/local_physics.h"
#include "world/local_projectile_groups.h"
#include "world/mesh_effects.h"
#include "world/particle_systems.h"
#include "world/geometry_definitions.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/model_animation_definitions.h"
#include "world/model_definitions.h"
#include "world/scenery.h"
#include "world/wind.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sample_data {

struct built_mesh {
    vask::mesh_header header{};   // offsets, sizes and counts are filled by the encoder
    std::vector<vask::mesh_cell> cells;
    std::vector<vask::marker_palette_entry> palette;
    std::vector<vask::marker_data> markers;
    std::vector<uint8_t> map_actions;   // stored bytes
    vask::int32 map_action_count = 0;
    std::vector<vask::uint16> coverage;
    std::vector<vask::uint16> lod;
    std::vector<std::array<vask::int16, 32>> connectors;
};

// A header as the blank mesh writer makes it: the lighting defaults, every tag NONE
// but the two given.
vask::mesh_header blank_mesh_header(vask::tag landscape, vask::tag media, vask::int16 width, vask::int16 height);

// Cells of a flat open map of the header's size.
std::vector<vask::mesh_cell> flat_mesh_cells(vask::int16 width, vask::int16 height);

// The header (1024 bytes) and the data block: cells, marker palette, markers, map
// actions, media coverage, LOD data, connectors, one after another. The header's
// run-time slots are written as 0.
std::vector<uint8_t> mesh_tag_bytes(const built_mesh &mesh);

// A media definition as the group's default record has it (no effects, NONE tags).
vask::media_definition default_media_definition(vask::tag collection_reference);
std::vector<uint8_t> media_tag_bytes(const vask::media_definition &media);

// A coverage region from a predicate over 64-unit texel positions: for each sub-row
// the x positions where coverage toggles, then the end value.
template <typename F>
std::vector<vask::uint16> media_coverage_region(vask::int32 cells_per_row, vask::int32 cells_per_column, F covered)
{
    std::vector<vask::uint16> region;
    const vask::int32 end = cells_per_row * 8;
    for (vask::int32 y = 0; y < cells_per_column * 8; ++y) {
        bool inside = false;
        for (vask::int32 x = 0; x < end; ++x)
            if (covered(x, y) != inside) {
                region.push_back(vask::uint16(x));
                inside = !inside;
            }
        region.push_back(vask::uint16(end));
    }
    return region;
}


// Geometries, models, animations, wind, scenery and connectors.


struct built_face {
    vask::int16 a, b, c;             // vertex indices, clockwise seen from outside
    vask::uint16 flags = 0;
    vask::int16 material = 0;
    vask::int16 part_value = 0;
    vask::int16 part_identifier = 0;
};

struct built_geometry {
    vask::tag collection_reference_tag = vask::tag(-1);
    vask::int16 pivot[3] = {0, 0, 0};
    std::vector<vask::geometry_vertex> vertices;
    std::vector<built_face> faces;
    std::vector<vask::geometry_material> materials;
    std::vector<vask::int16> lists;   // the fourth section, none when empty
};

// The tag's data: the definition, then its data block (materials, vertices, faces,
// lists, each on a 4-byte boundary). Bounds come from the vertices.
std::vector<uint8_t> geometry_tag_bytes(const built_geometry &g);
// The unit normal (16384 = 1.0) and plane offset of a face of three vertices.
void face_plane(const vask::geometry_vertex &a, const vask::geometry_vertex &b, const vask::geometry_vertex &c,
                vask::int16 normal[3], vask::int32 *offset);

struct built_model {
    vask::tag geometry_tag = vask::tag(-1);
    std::vector<vask::uint32> vertex_flags;   // one per geometry vertex
    std::vector<vask::model_permutation> permutations;
    std::vector<vask::model_footprint_entry> footprint;
};
std::vector<uint8_t> model_tag_bytes(const built_model &m);
// A permutation showing frame `frame` in every texture slot.
vask::model_permutation uniform_permutation(vask::int16 selector, vask::uint8 frame);

struct built_model_animation {
    vask::uint32 flags = 0;
    vask::int16 ticks_per_frame = 1;
    std::vector<std::pair<vask::tag, vask::int16>> frames;   // model tag, permutation
    vask::tag start_sound = vask::tag(-1), end_sound = vask::tag(-1);
    vask::int16 shadow_width = 0, shadow_height = 0, shadow_row_length = 0;
    vask::int16 shadow_x = 0, shadow_y = 0;
    std::vector<uint8_t> shadow_maps;   // one map per frame; empty for none
};
std::vector<uint8_t> model_animation_tag_bytes(const built_model_animation &a);

std::vector<uint8_t> wind_tag_bytes(const vask::wind_definition &w);
std::vector<uint8_t> scenery_tag_bytes(const vask::scenery_definition &s);
std::vector<uint8_t> connector_tag_bytes(const vask::connector_definition &c);
std::vector<uint8_t> lightning_tag_bytes(const vask::lightning_system_definition &l);
std::vector<uint8_t> mesh_effect_tag_bytes(const vask::mesh_effect_definition &m);
std::vector<uint8_t> local_projectile_group_tag_bytes(const vask::local_projectile_group_definition &g);
// The fields after the kind are converted by kind, then the kind.
std::vector<uint8_t> local_physics_tag_bytes(const vask::local_physics_definition &p);
std::vector<uint8_t> particle_system_tag_bytes(const vask::particle_system_definition &p);

} // namespace sample_data
