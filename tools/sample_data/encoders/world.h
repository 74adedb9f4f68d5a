// How the world subsystem's stored bytes are made: geometries ('geom', their face
// planes and normals worked out from the vertices), models ('mode'), model
// animations ('anim'), wind ('wind'), scenery ('scen') and connectors ('conn'),
// from plain descriptions.
#pragma once

#include "world/connectors.h"
#include "world/geometry_definitions.h"
#include "world/model_animation_definitions.h"
#include "world/model_definitions.h"
#include "world/scenery.h"
#include "world/wind.h"

#include <cstdint>
#include <vector>

namespace sample_data {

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

} // namespace sample_data
