// How the world subsystem's stored bytes are made: meshes and media definitions.
#include "sample_data/encoders/world.h"

#include "cseries/byte_swapping.h"
#include "sample_data/encoders/cseries.h"

#include <cstring>

namespace sample_data {

using namespace vask;

namespace {

void append_words(std::vector<uint8_t> &out, const uint16 *words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8 bytes[2];
        write_big_endian<uint16>(bytes, words[i]);
        out.insert(out.end(), bytes, bytes + 2);
    }
}

} // namespace

mesh_header blank_mesh_header(tag landscape, tag media, int16 width, int16 height)
{
    mesh_header h;
    std::memset(&h, 0, sizeof h);
    h.landscape_collection_tag = landscape;
    h.media_tag = media;
    h.width = width;
    h.height = height;
    h.ground_code = four_cc("gras");
    h.connector_definition_tag = h.particle_system_tag = h.ambient_sound_tag = tag(NONE);
    h.wind_tag = h.hint_list_tag = h.text_list_tag = h.overhead_picture_tag = tag(NONE);
    for (tag &t : h.unread_tags0)
        t = tag(NONE);
    for (tag &t : h.unread_tags1)
        t = tag(NONE);
    h.darkening_amount = 230;
    h.brightening_amount = 25;
    h.darkening_color[2] = 3932;
    h.brightening_color[0] = 65535;
    h.brightening_color[1] = 41287;
    h.pivot = 62259;
    h.ceiling_height = 2048;
    h.unread1[0] = -1;
    h.unread_floats[0] = 0.5f;
    h.unread_floats[1] = 1.493f;
    h.unread_floats[2] = 0.5f;
    h.unread4[0] = h.unread4[1] = h.unread4[2] = -1;
    return h;
}

std::vector<mesh_cell> flat_mesh_cells(int16 width, int16 height)
{
    return std::vector<mesh_cell>(size_t(width) * 32 * size_t(height) * 32, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
}

std::vector<uint8_t> mesh_tag_bytes(const built_mesh &m)
{
    mesh_header h = m.header;
    h.cells_offset = 0;
    h.cells_size = int32(m.cells.size() * sizeof(mesh_cell));
    h.marker_palette_count = int32(m.palette.size());
    h.marker_palette_offset = h.cells_offset + h.cells_size;
    h.marker_palette_size = h.marker_palette_count * int32(sizeof(marker_palette_entry));
    h.marker_count = int32(m.markers.size());
    h.markers_offset = h.marker_palette_offset + h.marker_palette_size;
    h.markers_size = h.marker_count * int32(sizeof(marker_data));
    h.map_action_count = m.map_action_count;
    h.map_actions_offset = h.markers_offset + h.markers_size;
    h.map_actions_size = int32(m.map_actions.size());
    h.media_coverage_offset = h.map_actions_offset + h.map_actions_size;
    h.media_coverage_size = int32(m.coverage.size() * 2);
    h.lod_offset = h.media_coverage_offset + h.media_coverage_size;
    h.lod_size = int32(m.lod.size() * 2);
    h.connector_count = int32(m.connectors.size());
    h.connectors_offset = h.lod_offset + h.lod_size;
    h.connectors_size = h.connector_count * 64;
    h.data_offset = mesh_data_offset;
    h.data_size = h.connectors_offset + h.connectors_size;
    h.cells_address = h.data_address = h.marker_palette_address = h.markers_address = 0;
    h.media_coverage_address = h.lod_address = h.connectors_address = 0;
    h.landscape_collection_index = h.media_index = 0;

    std::vector<uint8_t> out;
    append_record(out, h, mesh_header_byte_swap);
    for (const mesh_cell &c : m.cells)
        append_record(out, c, mesh_cell_byte_swap);
    for (const marker_palette_entry &e : m.palette)
        append_record(out, e, marker_palette_entry_byte_swap);
    for (const marker_data &marker : m.markers) {
        marker_data copy = marker;
        std::vector<uint8_t> user;
        if (const byte_swap_code *definition = marker_user_data_byte_swap(marker.type)) {
            append_stored_bytes(user, copy.user_data, 16, definition);
            std::memcpy(copy.user_data, user.data(), 16);
        }
        append_record(out, copy, marker_data_byte_swap);
    }
    out.insert(out.end(), m.map_actions.begin(), m.map_actions.end());
    append_words(out, m.coverage.data(), m.coverage.size());
    append_words(out, m.lod.data(), m.lod.size());
    for (const auto &connector : m.connectors)
        append_words(out, reinterpret_cast<const uint16 *>(connector.data()), connector.size());
    return out;
}

media_definition default_media_definition(tag collection_reference)
{
    media_definition m;
    std::memset(&m, 0, sizeof m);
    m.collection_reference_tag = collection_reference;
    for (tag &t : m.projectile_group_tags)
        t = tag(NONE);
    m.local_projectile_group_tag = tag(NONE);
    m.effect_tries = 1;
    m.effect_period = 30;
    m.local_projectile_group = m.local_projectile_group_index = m.collection_reference_index = NONE;
    for (int16 &g : m.projectile_groups)
        g = NONE;
    return m;
}

std::vector<uint8_t> media_tag_bytes(const media_definition &m)
{
    std::vector<uint8_t> out;
    append_record(out, m, media_definition_byte_swap);
    return out;
}

} // namespace sample_data
