// How the world subsystem's stored bytes are made: mesh tags ('mesh') with their
// sections laid out as the mesh writer lays them out, and media definitions
// ('medi'). Records are held in this machine's order and converted with the
// world's own byte-swap definitions.
#pragma once

#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"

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

} // namespace sample_data
