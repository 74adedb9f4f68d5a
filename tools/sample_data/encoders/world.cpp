// How the world subsystem's stored bytes are made: meshes and media definitions,
// geometries with their planes, models, model animations and wind, for the sample data builder, the world tests,
// benchmarks and fuzz seeds.
#include "sample_data/encoders/world.h"

#include "cseries/byte_swapping.h"
#include "sample_data/encoders/cseries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sample_data {

using namespace vask;

namespace {

// Each word goes out high byte first whatever the machine's order, so 0x0102 becomes 01 02. A
// count of 0 appends nothing, so the data pointer of an empty vector is fine here.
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
    // Clearing the whole record first makes each field not named below a stored 0. The tags and
    // the few -1 slots must therefore be set after this, since zero bytes do not spell NONE.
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

// Width and height count blocks of 32 cells a side, as in the header, so a 2 by 2 map gets 64 * 64
// = 4096 cells. Neither may be negative: the conversion to size_t would turn it into an enormous
// count.
std::vector<mesh_cell> flat_mesh_cells(int16 width, int16 height)
{
    return std::vector<mesh_cell>(size_t(width) * 32 * size_t(height) * 32, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
}

// Works in two passes: the header's section table is computed from the vector sizes, then the
// sections are appended. Both passes must keep the same order, because nothing ties an offset to
// the place where its bytes really land.
std::vector<uint8_t> mesh_tag_bytes(const built_mesh &m)
{
    // The copy keeps the caller's header as it was; counts, offsets and sizes the caller left in
    // it are overwritten below.
    mesh_header h = m.header;
    // Section offsets count from the start of the data block, not of the tag, so the first is 0
    // and each later one is the previous offset plus the previous size.
    h.cells_offset = 0;
    // The in-memory size of a record stands for its stored size here and for the palette and
    // markers, so these structs must have exactly the stored layout, with no extra padding.
    h.cells_size = int32(m.cells.size() * sizeof(mesh_cell));
    h.marker_palette_count = int32(m.palette.size());
    h.marker_palette_offset = h.cells_offset + h.cells_size;
    h.marker_palette_size = h.marker_palette_count * int32(sizeof(marker_palette_entry));
    h.marker_count = int32(m.markers.size());
    h.markers_offset = h.marker_palette_offset + h.marker_palette_size;
    h.markers_size = h.marker_count * int32(sizeof(marker_data));
    // The actions arrive as finished bytes that are not parsed here, so their number cannot be
    // derived and the caller must give one that matches.
    h.map_action_count = m.map_action_count;
    h.map_actions_offset = h.markers_offset + h.markers_size;
    h.map_actions_size = int32(m.map_actions.size());
    h.media_coverage_offset = h.map_actions_offset + h.map_actions_size;
    h.media_coverage_size = int32(m.coverage.size() * 2);
    h.lod_offset = h.media_coverage_offset + h.media_coverage_size;
    h.lod_size = int32(m.lod.size() * 2);
    h.connector_count = int32(m.connectors.size());
    h.connectors_offset = h.lod_offset + h.lod_size;
    // A connector is 32 values of 2 bytes, hence 64; three connectors take 192 bytes.
    h.connectors_size = h.connector_count * 64;
    h.data_offset = mesh_data_offset;
    // With the first section at 0 and no gaps between sections, the end of the last one is also
    // the size of the whole block.
    h.data_size = h.connectors_offset + h.connectors_size;
    h.cells_address = h.data_address = h.marker_palette_address = h.markers_address = 0;
    h.media_coverage_address = h.lod_address = h.connectors_address = 0;
    h.landscape_collection_index = h.media_index = 0;

    std::vector<uint8_t> out;
    // The cells follow this record with no padding, so mesh_data_offset has to equal the number of
    // bytes the header takes.
    append_record(out, h, mesh_header_byte_swap);
    for (const mesh_cell &c : m.cells)
        append_record(out, c, mesh_cell_byte_swap);
    for (const marker_palette_entry &e : m.palette)
        append_record(out, e, marker_palette_entry_byte_swap);
    for (const marker_data &marker : m.markers) {
        // The meaning of the 16 user bytes depends on the marker's type, so they are converted on
        // their own and put back into a copy before the record as a whole is converted. That
        // second conversion must leave them alone, or they would be swapped twice.
        marker_data copy = marker;
        std::vector<uint8_t> user;
        // A type with no definition yields null, and its user bytes then go into the record just
        // as the caller gave them.
        if (const byte_swap_code *definition = marker_user_data_byte_swap(marker.type)) {
            append_stored_bytes(user, copy.user_data, 16, definition);
            std::memcpy(copy.user_data, user.data(), 16);
        }
        append_record(out, copy, marker_data_byte_swap);
    }
    out.insert(out.end(), m.map_actions.begin(), m.map_actions.end());
    append_words(out, m.coverage.data(), m.coverage.size());
    append_words(out, m.lod.data(), m.lod.size());
    // Viewing the signed values as unsigned keeps their bits, so -1 is written as FF FF.
    for (const auto &connector : m.connectors)
        append_words(out, reinterpret_cast<const uint16 *>(connector.data()), connector.size());
    return out;
}

media_definition default_media_definition(tag collection_reference)
{
    media_definition m;
    // As with the mesh header, zero is only the starting value: the tag and index fields that mean
    // "none" need NONE written over it.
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


// Geometries, models, animations, wind, scenery and connectors.




namespace {

// Pads with zeros to the next multiple of 4, counted from the start of the vector: 18 bytes become
// 20, and 20 stay 20. Callers therefore pass the data block alone, not a buffer that already holds
// the definition.
void align4(std::vector<uint8> &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

void append_i16s(std::vector<uint8> &out, const int16 *values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8 bytes[2];
        write_big_endian<int16>(bytes, values[i]);
        out.insert(out.end(), bytes, bytes + 2);
    }
}

} // namespace

// Takes the cross product of two edges, scales it to 16384 and picks the offset so that normal · p
// + offset is 0 at corner a. For (0,0,50), (0,100,50), (100,0,50) the product is (0,0,10000), the
// normal (0,0,16384) and the offset -819200. The normal is rounded, so b and c may lie slightly
// off the plane.
void face_plane(const geometry_vertex &a, const geometry_vertex &b, const geometry_vertex &c, int16 normal[3],
                int32 *offset)
{
    // Doubles are used because the products of two coordinate differences can pass the range of
    // int32.
    const double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
    const double v[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
    // Faces are wound clockwise seen from the side their normal points to: n = v x u.
    double n[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
    // Corners that coincide or lie on one line give length 0; the test below then stores a zero
    // normal, and so a zero offset, instead of dividing by zero.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i)
        normal[i] = length > 0 ? int16(std::lround(n[i] / length * 16384.0)) : 0;
    *offset = -(int32(normal[0]) * a.x + int32(normal[1]) * a.y + int32(normal[2]) * a.z);
}

// The data block is built first, filling in the section table on the way, and the definition is
// put in front of it at the end, when all offsets and sizes are known. Section offsets count from
// the start of the block.
std::vector<uint8_t> geometry_tag_bytes(const built_geometry &g)
{
    geometry_definition d{};
    d.collection_reference_tag = g.collection_reference_tag;
    // Both counts are stored in 16 bits, so neither the faces nor the list values may number more
    // than 32767.
    d.face_count = int16(g.faces.size());
    d.fourth_section_count = int16(g.lists.size());
    std::copy(g.pivot, g.pivot + 3, d.pivot);
    d.collection_reference_index = NONE;
    for (int axis = 0; axis < 3; ++axis) {
        // The first vertex replaces these zeros, so the box does not stretch to the origin: x
        // values of 100 to 300 give 100 and 300. With no vertices both corners stay 0.
        int16 lo = 0, hi = 0;
        for (size_t i = 0; i < g.vertices.size(); ++i) {
            const int16 v = axis == 0 ? g.vertices[i].x : axis == 1 ? g.vertices[i].y : g.vertices[i].z;
            lo = i == 0 ? v : std::min(lo, v);
            hi = i == 0 ? v : std::max(hi, v);
        }
        d.lower_corner[axis] = lo;
        d.upper_corner[axis] = hi;
    }
    std::vector<uint8> block;
    d.sections[_geometry_materials_section].offset = int32(block.size());
    for (const geometry_material &m : g.materials)
        append_record(block, m, geometry_material_byte_swap);
    // The block held nothing before the materials, so its length is their size; the later sections
    // have to subtract their own offset. Each size is taken before align4 runs, so padding is not
    // counted in it.
    d.sections[_geometry_materials_section].size = int32(block.size());
    align4(block);
    d.sections[_geometry_vertices_section].offset = int32(block.size());
    // Three values are read starting at x, which relies on x, y and z lying next to each other in
    // that order. A vertex takes 6 bytes, so an odd number of them leaves 2 bytes of padding
    // before the faces.
    for (const geometry_vertex &v : g.vertices)
        append_i16s(block, &v.x, 3);
    d.sections[_geometry_vertices_section].size = int32(block.size()) - d.sections[_geometry_vertices_section].offset;
    align4(block);
    d.sections[_geometry_faces_section].offset = int32(block.size());
    for (const built_face &f : g.faces) {
        geometry_face face{};
        face.flags = f.flags;
        face.material = f.material;
        face.part_value = f.part_value;
        face.part_identifier = f.part_identifier;
        // The indices are stored as given, even when they name no vertex; only the plane and
        // texture work below puts the origin in their place.
        face.corners[0].vertex = f.a;
        face.corners[1].vertex = f.b;
        face.corners[2].vertex = f.c;
        face.draw_after = NONE;
        // A face naming a vertex that is not there (damaged data for the tests) gets
        // the plane of the origin.
        const geometry_vertex origin{0, 0, 0};
        auto vertex = [&](int16 i) -> const geometry_vertex & {
            return i >= 0 && size_t(i) < g.vertices.size() ? g.vertices[size_t(i)] : origin;
        };
        const geometry_vertex &a = vertex(f.a), &b = vertex(f.b), &c = vertex(f.c);
        face_plane(a, b, c, face.normal, &face.plane_offset);
        // Texture corners, 32 world units a texel (a 64-texel texture repeats every 2048
        // units; 65536 is one texture side): a face lying flat takes x and y, a wall its
        // run along the ground and its height. Each face counts from its own least
        // corner, so that its coordinates never wrap inside it (the mappers take the
        // corners' differences as they stand).
        const geometry_vertex *corners[3] = {&a, &b, &c};
        // 11585 is 16384 times the cosine of 45 degrees, so a face counts as flat when it tilts
        // less than that, facing up or down. A slope of exactly 45 degrees rounds to 11585 and is
        // treated as a wall, as is a face with a zero normal.
        const bool flat = std::abs(face.normal[2]) > 11585;
        int32 u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            // The sum of x and y lets one formula serve walls along either axis: from (0,100) to
            // (0,400) it runs from 100 to 400. For walls v is minus z, so it grows downwards.
            u[k] = flat ? corners[k]->x : corners[k]->x + corners[k]->y;
            v[k] = flat ? corners[k]->y : -corners[k]->z;
        }
        const int32 least_u = std::min({u[0], u[1], u[2]}), least_v = std::min({v[0], v[1], v[2]});
        for (int k = 0; k < 3; ++k) {
            // A corner 1024 units from the least one gets 32768, which needs all 16 bits and is
            // kept as a bit pattern in the signed field. At 2048 units the product is 65536, one
            // too many, so it is held at 65535, as is anything farther.
            face.corners[k].u = int16(uint16(std::min((u[k] - least_u) * 32, int32(65535))));
            face.corners[k].v = int16(uint16(std::min((v[k] - least_v) * 32, int32(65535))));
        }
        append_record(block, face, geometry_face_byte_swap);
    }
    d.sections[_geometry_faces_section].size = int32(block.size()) - d.sections[_geometry_faces_section].offset;
    align4(block);
    d.sections[_geometry_fourth_section].offset = int32(block.size());
    append_i16s(block, g.lists.data(), g.lists.size());
    d.sections[_geometry_fourth_section].size = int32(block.size()) - d.sections[_geometry_fourth_section].offset;
    // Unlike the section offsets, this one counts from the start of the tag, and is right because
    // the block follows the definition directly.
    d.data_offset = int32(sizeof(geometry_definition));
    d.data_size = int32(block.size());
    std::vector<uint8_t> out;
    append_record(out, d, geometry_definition_byte_swap);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

model_permutation uniform_permutation(int16 selector, uint8 frame)
{
    model_permutation p{};
    p.shading_selector = selector;
    // memset fills bytes, so this gives each slot the frame number only while a slot is one byte
    // wide.
    std::memset(p.texture_frames, frame, sizeof p.texture_frames);
    p.collection = NONE;
    p.shading_set = NONE;
    return p;
}

// Lays out flags, permutations and footprint one after another with no padding, at offsets counted
// from the block's start. Five vertex flags put the permutations at 20; an empty section shares
// its offset with the next one. The number of flags is not checked against the geometry, so the
// caller must keep them in step.
std::vector<uint8_t> model_tag_bytes(const built_model &m)
{
    model_definition d{};
    d.geometry_tag = m.geometry_tag;
    d.geometry_index = NONE;
    d.vertex_flag_count = int16(m.vertex_flags.size());
    d.permutation_count = int16(m.permutations.size());
    d.footprint_count = int16(m.footprint.size());
    std::vector<uint8> block;
    d.vertex_flags_offset = uint32(block.size());
    for (uint32 flags : m.vertex_flags) {
        uint8 bytes[4];
        write_big_endian<uint32>(bytes, flags);
        block.insert(block.end(), bytes, bytes + 4);
    }
    d.permutations_offset = uint32(block.size());
    for (const model_permutation &p : m.permutations)
        append_record(block, p, model_permutation_byte_swap);
    d.footprint_offset = uint32(block.size());
    for (const model_footprint_entry &f : m.footprint)
        append_record(block, f, model_footprint_entry_byte_swap);
    d.data_offset = uint32(sizeof(model_definition));
    d.data_size = uint32(block.size());
    std::vector<uint8_t> out;
    append_record(out, d, model_definition_byte_swap);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<uint8_t> model_animation_tag_bytes(const built_model_animation &a)
{
    // Starting from zeros leaves the unused entries of the fixed frame table as 0 in the stored
    // record.
    model_animation_definition d{};
    d.flags = a.flags;
    d.frame_count = int16(a.frames.size());
    d.ticks_per_frame = a.ticks_per_frame;
    for (size_t f = 0; f < a.frames.size() && f < size_t(maximum_model_animation_frames); ++f) {
        d.frames[f].model_tag = a.frames[f].first;
        d.frames[f].model_index = NONE;
        d.frames[f].permutation = a.frames[f].second;
    }
    d.shadow_width = a.shadow_width;
    d.shadow_height = a.shadow_height;
    d.shadow_row_length = a.shadow_row_length;
    d.shadow_x_offset = a.shadow_x;
    d.shadow_y_offset = a.shadow_y;
    d.start_sound_tag = a.start_sound;
    d.end_sound_tag = a.end_sound;
    d.start_sound_index = d.end_sound_index = NONE;
    // This offset counts from the start of the tag, as the maps follow the definition directly;
    // with no maps both offset and size are 0. The maps are copied unconverted, so they must
    // already be stored bytes.
    d.shadow_maps_offset = a.shadow_maps.empty() ? 0 : uint32(sizeof(model_animation_definition));
    d.shadow_maps_size = uint32(a.shadow_maps.size());
    std::vector<uint8_t> out;
    append_record(out, d, model_animation_definition_byte_swap);
    out.insert(out.end(), a.shadow_maps.begin(), a.shadow_maps.end());
    return out;
}

// The tag is this one record with no data block behind it, so there are no offsets to keep; the
// same holds for the encoders below.
std::vector<uint8_t> wind_tag_bytes(const wind_definition &w)
{
    std::vector<uint8_t> out;
    append_record(out, w, wind_definition_byte_swap);
    return out;
}

std::vector<uint8_t> scenery_tag_bytes(const scenery_definition &s)
{
    std::vector<uint8_t> out;
    append_record(out, s, scenery_definition_byte_swap);
    return out;
}

std::vector<uint8_t> connector_tag_bytes(const connector_definition &c)
{
    std::vector<uint8_t> out;
    append_record(out, c, connector_definition_byte_swap);
    return out;
}

std::vector<uint8_t> lightning_tag_bytes(const lightning_system_definition &l)
{
    std::vector<uint8_t> out;
    append_record(out, l, lightning_system_definition_byte_swap);
    return out;
}

std::vector<uint8_t> local_projectile_group_tag_bytes(const local_projectile_group_definition &g)
{
    std::vector<uint8_t> out;
    append_record(out, g, local_projectile_group_definition_byte_swap);
    return out;
}

std::vector<uint8_t> local_physics_tag_bytes(const local_physics_definition &p)
{
    local_physics_definition stored = p;
    // This must come before append_record: it picks the layout by the kind, which has to be still
    // in machine order when it is read. It converts in place, hence the copy, and the definition
    // used afterwards must not touch these fields again.
    byte_swap_local_physics_fields(&stored);
    std::vector<uint8_t> out;
    append_record(out, stored, local_physics_definition_byte_swap);
    return out;
}

std::vector<uint8_t> particle_system_tag_bytes(const particle_system_definition &p)
{
    std::vector<uint8_t> out;
    append_record(out, p, particle_system_definition_byte_swap);
    return out;
}

std::vector<uint8_t> mesh_effect_tag_bytes(const mesh_effect_definition &m)
{
    std::vector<uint8_t> out;
    append_record(out, m, mesh_effect_definition_byte_swap);
    return out;
}

} // namespace sample_data
