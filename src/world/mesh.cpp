// The terrain mesh: the "mesh" definition group and its loader, the checks and
// conversion of the data block's sections, the cells and terrain queries, the
// normal table, the LOD data and the submesh textures with their ground marks.
#include "world/mesh.h"

#include "cseries/errors.h"
#include "cseries/float_math.h"
#include "cseries/kept_arena.h"
#include "cseries/machine.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh_file.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vask {

// One terrain mesh is held at a time. load_mesh resolves its header through the definition group,
// reads the data block, checks and converts the sections, and then points mesh_cells and the
// fields of current into that single block. A non-null mesh_cells means that a mesh is in place:
// the section getters answer null without it, and the cell queries need it set. Terrain edits go
// through the rectangle functions, which refresh links, normals and flags first and the LOD
// entries afterwards. The texel functions work on the landscape collection's textures, two for
// each submesh.
constexpr const char *source_file = "world/mesh";

const byte_swap_code mesh_header_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_2byte, 2, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, 2, _bs_4byte, _bs_end_group,
    _bs_begin_group, 3, _bs_4byte, _bs_end_group,
    _bs_begin_group, 4, _bs_4byte, _bs_end_group,
    _bs_4byte, _bs_4byte, 4, _bs_4byte, _bs_4byte, 4,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 2, _bs_4byte,
    _bs_begin_group, 3, _bs_4byte, _bs_end_group,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_4byte, _bs_4byte,
    192, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, 482, 14, 16,
    _bs_end_group};

// The bare 2 stands for two bytes left as they are: 2 + 2 + 4 x 2 makes the 12 bytes of a cell.
const byte_swap_code mesh_cell_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, 2, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group};

// Swaps the same fields as the table above by their offsets; bytes 2 and 3 of each cell stay put.
// Running it twice would undo it, so a block may be converted only once.
void byte_swap_mesh_cells(void *cells, int32 count)
{
    if (machine_is_big_endian)
        return;
    uint8 *p = static_cast<uint8 *>(cells);
    for (int32 i = 0; i < count; ++i, p += sizeof(mesh_cell))
        for (int32 field : {0, 4, 6, 8, 10})
            std::swap(p[field], p[field + 1]);
}

// Doesn't own its cells: they lie in the loaded data block, or in the caller's array after
// use_mesh_grid.
mesh_cell *mesh_cells = nullptr;
int16 mesh_width = 0;
int16 mesh_height = 0;
int16 mesh_submesh_columns = 0;
int16 mesh_submesh_rows = 0;
precalculated_normal *precalculated_normals = nullptr;

namespace {

constexpr int32 marker_palette_entry_size = 32;
constexpr int32 marker_record_size = 64;
constexpr int32 connector_record_size = 64;
constexpr int32 mesh_cell_size = 12;

definition_group mesh_definitions = {
    "mesh", mesh_group_tag, uint32(mesh_header_version), 1, int16(mesh_header_size),
    mesh_definition_dependencies, postprocess_mesh_definition, convert_mesh_definition,
    nullptr, mesh_header_byte_swap, 0, nullptr, nullptr, nullptr, 0, 0, nullptr};

// The loaded mesh: its data block and the sections in it, kept here rather than in
// the header's 32-bit slots.
struct loaded_mesh {
    tag subgroup_tag;
    int16 definition_index;
    uint8 *data;                 // the data block, read from the tag
    int32 data_size;
    // Set as soon as the block is read, which may be before load_mesh runs. subgroup_tag follows
    // only when the mesh has passed its checks, so the two can differ for a block read ahead.
    tag data_tag;                // the mesh the block was read for
    void *marker_palette;
    void *markers;
    void *connectors;
    const void *map_actions;
    int32 map_actions_size;
    uint16 *media_coverage;
    int32 media_coverage_size;
    uint16 *lod;                 // in the block, or own_lod
    uint16 *own_lod;             // computed at load when the mesh stores none
    // Makes load_mesh drop the block even when the same mesh is loaded again, because a second
    // conversion would swap the values back.
    bool converted;              // the block's sections are in this machine's order
};
loaded_mesh current = {};
// The mesh's data block, kept from one level to the next.
kept_arena mesh_data_arena = {"mesh data", uint32(32) << 20, nullptr, 0, 0, 0, false};

// ---- The calls upward, each doing nothing until registered.

void *loaded_map_actions(int32 *count, int32 *size);
mesh_hooks procedures;

// ---- Header helpers.

void fill_lighting_defaults(mesh_header *h)
{
    h->darkening_amount = 230;
    h->brightening_amount = 25;
    h->darkening_color[0] = 0;
    h->darkening_color[1] = 0;
    h->darkening_color[2] = 3932;
    h->brightening_color[0] = 65535;
    h->brightening_color[1] = 41287;
    h->brightening_color[2] = 0;
    h->pivot = 62259;
}

// The steps from an older header (already in this machine's order) up to version 11.
bool convert_header_steps(mesh_header *h, int32 version)
{
    // Each step below tests for its version or older, so a header passes through all the steps it
    // lacks. Version 8 gets the connector, version 10 and hint list steps but keeps its own
    // lighting; a header of the current version goes through unchanged.
    if (version < 5 || version > mesh_header_version)
        return false;
    if (version <= 5)
        h->particle_system_tag = tag(NONE);
    if (version <= 7)
        fill_lighting_defaults(h);
    if (version <= 8)
        h->connector_definition_tag = tag(NONE);
    if (version <= 9)
        std::memset(h->added_in_version_10, 0, sizeof h->added_in_version_10);
    if (version <= 10) {
        h->hint_list_tag = tag(NONE);
        h->unread4[0] = -1;
        h->unread4[1] = -1;
        h->unread4[2] = -1;
        h->unread4[3] = 0;
        h->unread5 = 0.0f;
    }
    return true;
}

rgb_color color_of_words(const uint16 (&words)[4])
{
    return rgb_color{words[0], words[1], words[2], words[3]};
}

void lighting_of_current_mesh(map_lighting *lighting)
{
    // Works from definition 0 and doesn't ask for loaded cells. When there is no definition the
    // caller's lighting is left as it was, so it should hold usable values beforehand.
    if (mesh_definitions.count <= 0)
        return;
    const mesh_header *h = static_cast<const mesh_header *>(get_definition_data(&mesh_definitions, 0));
    if (!h)
        return;
    lighting->dark_amount = h->darkening_amount;
    lighting->dark_color = color_of_words(h->darkening_color);
    lighting->pivot = h->pivot;
    lighting->bright_amount = h->brightening_amount;
    lighting->bright_color = color_of_words(h->brightening_color);
}

// The title list of a mesh tag, for the level lists.
tag mesh_title_list(uint32 tag_identifier)
{
    mesh_header header;
    if (get_tag_size(tag_identifier) < mesh_header_size ||
        !tag_file_read(tag_identifier, 0, mesh_header_size, &header))
        return tag(NONE);
    // Byte order is all that needs converting here: none of the version steps touches
    // text_list_tag, so older headers can be read the same way.
    byte_swap_records("mesh", &header, mesh_header_size, 1, mesh_header_byte_swap);
    return header.text_list_tag;
}

// The computed LOD is a separate allocation and is freed by its own pointer, since current.lod may
// just as well point into the block. Every pointer into the block is dead after this.
void free_loaded_data()
{
    free_kept(&mesh_data_arena, current.data);
    free_memory(current.own_lod);
    current = loaded_mesh{};
    // The cleared record holds 0 here, which would name definition 0, so the identifiers are put
    // back to NONE.
    current.subgroup_tag = tag(NONE);
    current.definition_index = NONE;
    mesh_cells = nullptr;
}

void *loaded_map_actions(int32 *count, int32 *size)
{
    const mesh_header *h = get_mesh_header();
    *count = 0;
    *size = 0;
    // An empty block is still a block: null tells the writer the collection failed.
    if (!h || current.map_actions_size <= 0)
        return allocate_memory(1);
    // The caller receives a copy of its own, still in stored byte order, and has to free it. If
    // the allocation fails, count and size stay 0.
    void *copy = allocate_memory(uint32(current.map_actions_size));
    if (!copy)
        return nullptr;
    std::memcpy(copy, current.map_actions, size_t(current.map_actions_size));
    *count = h->map_action_count;
    *size = current.map_actions_size;
    return copy;
}

// ---- Section checks.

bool section_inside(int32 offset, int32 size, int32 block_size, int32 alignment)
{
    // The size is compared with the room left after the offset, as offset + size could overflow.
    // In a block of 1000 bytes an offset of 900 allows up to 100, and an offset of 1000 passes
    // only with size 0.
    return offset >= 0 && size >= 0 && offset <= block_size && size <= block_size - offset &&
           offset % alignment == 0;
}

// Returns false in every case, so that a check can report and refuse in one statement.
bool damaged(const char *name, const char *what)
{
    report_error(error_data_corrupted, source_file, __LINE__, "mesh %s is damaged: %s.", name, what);
    return false;
}

// The coverage region as stored: cells per column x 8 sub-rows, each an ascending run
// of u16 positions ended by one value of at least cells per row x 8, filling the size.
bool coverage_is_sound(const uint8 *region, int32 size, int32 cells_per_row, int32 cells_per_column)
{
    // A mesh may have no coverage at all; it then counts as dry.
    if (size == 0)
        return true;
    if (size % 2)
        return false;
    const int32 values = size / 2;
    const int32 end_value = cells_per_row * 8;
    int32 at = 0;
    for (int32 row = 0; row < cells_per_column * 8; ++row) {
        int32 previous = 0;
        for (;;) {
            if (at >= values)
                return false;
            // The check runs before the section is converted, so the values are read in the file's
            // order here.
            const int32 v = read_big_endian<uint16>(region + 2 * at++);
            // Equal positions are accepted; only a step backwards is refused. On a mesh 16 cells
            // wide the end value is 128, so a row of 10, 40, 128 is sound and 40, 10, 128 is not.
            if (v < previous)
                return false;
            if (v >= end_value)
                break;
            previous = v;
        }
    }
    // Values left over after the last row mean that the size and the rows disagree, which is
    // refused as well.
    return at == values;
}

// ---- Cells.

inline int32 cell_index(int32 x, int32 y) { return y * mesh_width + x; }

// The cell holding a point, taken into the map, and the record offsets of its four
// corners; the corners past the last row or column read the edge vertex.
struct cell_lookup {
    int32 x, y, fx, fy;
    mesh_cell *cell;
    int32 right, down;   // offsets to the corner at x + 1 and y + 1
};

inline void look_up_cell(const world_point2d *p, cell_lookup *c)
{
    // The shift rounds down, so a point just left of the map falls into column -1 and not into
    // column 0.
    int32 x = p->x >> cell_shift, y = p->y >> cell_shift;
    // The position inside the cell comes from the point before the cell is clamped. A point at x =
    // -1 therefore lands in column 0 with fx at cell_size - 1.
    c->fx = p->x & (cell_size - 1);
    c->fy = p->y & (cell_size - 1);
    // Read as unsigned, a negative index becomes a very large one, so a single comparison catches
    // both sides.
    if (uint32(x) >= uint32(mesh_width))
        x = x < 0 ? 0 : mesh_width - 1;
    if (uint32(y) >= uint32(mesh_height))
        y = y < 0 ? 0 : mesh_height - 1;
    c->x = x;
    c->y = y;
    c->cell = mesh_cells + cell_index(x, y);
    // On the last column or row the offset is 0, so the far corner reads the near vertex again
    // instead of running into the next row or past the array.
    c->right = x + 1 < mesh_width ? 1 : 0;
    c->down = y + 1 < mesh_height ? mesh_width : 0;
}

// The triangle case of a position inside cell (x, y).
inline int32 triangle_case(int32 x, int32 y, int32 fx, int32 fy)
{
    // The diagonals alternate like a checkerboard. Where x and y are both even or both odd, the
    // cell is split from (0,0) to (1,1); in the others, from (1,0) to (0,1). In cell (2, 3), fx =
    // fy = 100 lies on the (0,0) side, so it is case 2.
    if (((x ^ y) & 1) == 0)
        return fy > fx ? 0 : 1;
    return fy < cell_size - fx ? 2 : 3;
}

// Height corners A, B, C of each case as (dx, dy).
constexpr int8 height_corners[4][3][2] = {
    {{0, 1}, {1, 1}, {0, 0}},
    {{1, 0}, {0, 0}, {1, 1}},
    {{0, 0}, {1, 0}, {0, 1}},
    {{1, 1}, {0, 1}, {1, 0}},
};
// Normal corners A, B, C of each case.
constexpr int8 normal_corners[4][3][2] = {
    {{0, 1}, {1, 1}, {0, 0}},
    {{1, 0}, {0, 0}, {1, 1}},
    {{0, 0}, {0, 1}, {1, 0}},
    {{1, 1}, {1, 0}, {0, 1}},
};

// Modes other than ground and media take the visible surface: the media height where the cell has
// media in either half, the ground elsewhere.
inline int32 corner_height(const mesh_cell *corner, int16 mode)
{
    switch (mode) {
    case _height_ground: return corner->height;
    case _height_media: return corner->media_height;
    default:
        return (corner->flags & (_cell_media_first | _cell_media_second)) ? corner->media_height : corner->height;
    }
}

// The LOD grid of the loaded mesh.
inline int32 lod_columns() { return mesh_width / 2; }
inline int32 lod_rows() { return mesh_height / 2; }

// The limit is inclusive, so callers pass the last valid index and not the count.
void order_and_clamp(int32 *a0, int32 *a1, int32 limit)
{
    if (*a1 < *a0) {
        const int32 t = *a0;
        *a0 = *a1;
        *a1 = t;
    }
    *a0 = pin<int32>(*a0, 0, limit);
    *a1 = pin<int32>(*a1, 0, limit);
}

// Both ends of the range are inclusive, and the caller must already have clamped them to the grid.
void propagate_range(int32 lx0, int32 ly0, int32 lx1, int32 ly1)
{
    uint16 *lod = get_mesh_lod_data();
    if (!lod)
        return;
    for (int32 ly = ly0; ly <= ly1; ++ly)
        for (int32 lx = lx0; lx <= lx1; ++lx)
            propagate_mesh_lod_edges(lx, ly, lod, lod_columns());
}

// ---- Textures.

int16 landscape_collection()
{
    const mesh_header *h = get_mesh_header();
    return h ? h->landscape_collection_index : int16(NONE);
}

// Testing mesh_cells here lets the texel functions be called without a mesh: they leave before
// looking for a texture.
bool texel_inside(int32 tx, int32 ty)
{
    return mesh_cells && tx >= 0 && ty >= 0 && tx < int32(mesh_submesh_columns) * submesh_texture_side &&
           ty < int32(mesh_submesh_rows) * submesh_texture_side;
}

// A submesh texture is 256 texels on a side, so the high bits choose the submesh and the low 8 the
// texel. Texel (300, 10) is in submesh 1 at byte 44 + 10 x 256 = 2604.
inline int32 texel_submesh(int32 tx, int32 ty) { return (ty >> 8) * mesh_submesh_columns + (tx >> 8); }
inline int32 texel_byte(int32 tx, int32 ty) { return (tx & 255) + ((ty << 8) & 0xFF00); }

bool stamp_with(int16 collection, int16 sequence, const world_point2d *p, uint16 (*random)())
{
    const int32 tx = p->x >> texel_shift, ty = p->y >> texel_shift;
    // Points off the map leave before random() is called, so they draw no number from the sequence
    // passed in.
    if (!texel_inside(tx, ty))
        return false;
    const mesh_stamp_request request = {int8(collection), int8(sequence), random(), int16(tx),
                                                    int16(ty)};
    return procedures.build_shadow_map_from_sequence(&request);
}

} // namespace

void preload_mesh_data(definition_group *group, int16 index)
{
    // The flag is set only after a successful read; without it load_mesh reads the block itself.
    if (read_mesh_data(get_definition_subgroup(group, index), true))
        group->flags[index] |= _definition_preloaded_flag;
}

mesh_hooks &get_mesh_hooks() { return procedures; }

void reset_mesh_hooks() { procedures = mesh_hooks{}; }

void *write_loaded_map_actions(int32 *count, int32 *size) { return loaded_map_actions(count, size); }

// ---- The mesh tag and header.

void initialize_mesh()
{
    mesh_file_unused();
    // The definitions and the normal table are allocated only once, so calling this again keeps
    // them and just refills the table.
    if (!mesh_definitions.definitions)
        allocate_definitions(&mesh_definitions);
    if (!precalculated_normals) {
        const int32 bytes = precalculated_normal_count * int32(sizeof(precalculated_normal));
        precalculated_normals = static_cast<precalculated_normal *>(allocate_memory(uint32(bytes)));
        if (!precalculated_normals) {
            report_error(error_out_of_memory, source_file, __LINE__,
                         "couldn't allocate #%d bytes for precalculated normal table.", bytes);
            return;
        }
    }
    build_mesh_normal_table();
    // Static initialization leaves 0 here, which would name definition 0; get_mesh_header looks
    // for NONE.
    current.definition_index = NONE;
}

definition_group *get_mesh_definitions() { return &mesh_definitions; }

void get_current_mesh_lighting(map_lighting *lighting) { lighting_of_current_mesh(lighting); }

tag get_mesh_title_list(uint32 tag_identifier) { return mesh_title_list(tag_identifier); }

bool read_mesh_data(tag subgroup_tag, bool read_ahead)
{
    const int16 index = find_definition(&mesh_definitions, subgroup_tag);
    const mesh_header *h =
        index == NONE ? nullptr : static_cast<const mesh_header *>(get_definition_data(&mesh_definitions, index));
    const char *name = index == NONE ? "mesh" : get_definition_name(&mesh_definitions, index);
    if (!h)
        return false;
    const uint32 tag_identifier = find_tag(mesh_group_tag, subgroup_tag);
    const int32 tag_size = tag_identifier == uint32(NONE) ? -1 : get_tag_size(tag_identifier);
    // The block's place comes from the file: it must lie inside the tag.
    if (tag_size < 0 || h->data_offset < mesh_header_size || h->data_size <= 0 || h->data_offset > tag_size ||
        h->data_size > tag_size - h->data_offset)
        return damaged(name, "its data block lies outside the tag");
    // Up to this point a failure leaves the loaded mesh alone. From here the old block goes before
    // the new one is allocated, so an allocation or read that fails leaves no mesh at all.
    if (current.data)
        free_loaded_data();
    uint8 *block = static_cast<uint8 *>(allocate_kept(&mesh_data_arena, uint32(h->data_size)));
    if (!block) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for mesh data for %s.",
                     h->data_size, name);
        return false;
    }
    const bool read = read_ahead ? tag_file_read_ahead(tag_identifier, h->data_offset, h->data_size, block)
                                 : tag_file_read(tag_identifier, h->data_offset, h->data_size, block);
    if (!read) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read mesh data from %s.", name);
        free_kept(&mesh_data_arena, block);
        return false;
    }
    // The block is recorded only once it has been read in full. It is still in the file's order,
    // and converted stays false until load_mesh has checked it.
    current.data = block;
    current.data_size = h->data_size;
    current.data_tag = subgroup_tag;
    return true;
}

bool check_and_convert_mesh_data(const mesh_header *h, void *data, const char *name)
{
    // All sections are checked before the first one is swapped, so a refused block is never left
    // half converted.
    uint8 *block = static_cast<uint8 *>(data);
    const int32 size = h->data_size;
    if (h->width < 1 || h->width > maximum_submeshes_per_side || h->height < 1 ||
        h->height > maximum_submeshes_per_side)
        return damaged(name, "its size in submeshes is out of range");
    const int32 per_row = int32(h->width) * cells_per_submesh;
    const int32 per_column = int32(h->height) * cells_per_submesh;
    const int32 cell_count = per_row * per_column;
    // The size must match exactly, because get_mesh_cell later indexes by width and height alone.
    if (h->cells_size != cell_count * mesh_cell_size || !section_inside(h->cells_offset, h->cells_size, size, 4))
        return damaged(name, "its cells do not fit");
    // The count is limited by division before it is multiplied, so the product can't overflow. A
    // block of 1000 bytes admits at most 31 entries of 32 bytes.
    if (h->marker_palette_count < 0 || h->marker_palette_count > size / marker_palette_entry_size ||
        h->marker_palette_size != h->marker_palette_count * marker_palette_entry_size ||
        !section_inside(h->marker_palette_offset, h->marker_palette_size, size, 4))
        return damaged(name, "its marker palette does not fit");
    if (h->marker_count < 0 || h->marker_count > size / marker_record_size ||
        h->markers_size != h->marker_count * marker_record_size ||
        !section_inside(h->markers_offset, h->markers_size, size, 4))
        return damaged(name, "its markers do not fit");
    // Connectors are converted purely as 2-byte values, so an even offset is enough for them.
    if (h->connector_count < 0 || h->connector_count > size / connector_record_size ||
        h->connectors_size != h->connector_count * connector_record_size ||
        !section_inside(h->connectors_offset, h->connectors_size, size, 2))
        return damaged(name, "its connectors do not fit");
    if (h->map_action_count < 0 || !section_inside(h->map_actions_offset, h->map_actions_size, size, 1))
        return damaged(name, "its map actions do not fit");
    // The LOD section is either absent or holds one 2-byte entry for every 2 x 2 cells: 32 x 32
    // cells need 16 x 16 x 2 = 512 bytes.
    if ((h->lod_size != 0 && h->lod_size != (per_row / 2) * (per_column / 2) * 2) ||
        !section_inside(h->lod_offset, h->lod_size, size, 2))
        return damaged(name, "its LOD data does not fit");
    if (!section_inside(h->media_coverage_offset, h->media_coverage_size, size, 2) ||
        !coverage_is_sound(block + h->media_coverage_offset, h->media_coverage_size, per_row, per_column))
        return damaged(name, "its media coverage region is inconsistent");
    for (int32 i = 0; i < h->marker_palette_count; ++i) {
        // Types are read in the file's order because the conversion comes later, and they must be
        // below number_of_marker_types since markers are handled by a table of twelve types.
        const int16 type = read_big_endian<int16>(block + h->marker_palette_offset + i * marker_palette_entry_size);
        if (type < 0 || type >= number_of_marker_types)
            return damaged(name, "a marker palette entry has an unknown type");
    }
    for (int32 i = 0; i < h->marker_count; ++i) {
        // The type follows the 4 bytes of flags in a marker record.
        const int16 type = read_big_endian<int16>(block + h->markers_offset + i * marker_record_size + 4);
        if (type < 0 || type >= number_of_marker_types)
            return damaged(name, "a marker has an unknown type");
    }

    byte_swap_mesh_cells(block + h->cells_offset, cell_count);
    byte_swap_marker_palette(block + h->marker_palette_offset, h->marker_palette_count);
    byte_swap_markers_from_file(block + h->markers_offset, h->marker_count);
    byte_swap_values("mesh connectors", block + h->connectors_offset, h->connectors_size / 2, _bs_2byte);
    byte_swap_values("mesh LOD data", block + h->lod_offset, h->lod_size / 2, _bs_2byte);
    byte_swap_values("media coverage", block + h->media_coverage_offset, h->media_coverage_size / 2, _bs_2byte);
    return true;
}

bool load_mesh(tag subgroup_tag)
{
    // A block read ahead for this mesh is kept; anything else loaded goes.
    if (current.data && (current.data_tag != subgroup_tag || current.converted))
        free_loaded_data();
    // Stays null until the sections are in place, so an early return below leaves the getters
    // answering that no mesh is loaded.
    mesh_cells = nullptr;
    make_definitions_valid(&mesh_definitions);
    const int16 index = get_definition(&mesh_definitions, subgroup_tag);
    if (index == NONE)
        return false;
    mesh_header *h = static_cast<mesh_header *>(get_definition_data(&mesh_definitions, index));
    const char *name = get_definition_name(&mesh_definitions, index);
    // A header whose postprocess failed comes back as the group's empty record: the
    // definition group has already said why.
    if (!h || (h->width == 0 && h->height == 0 && h->data_size == 0))
        return false;
    if (h->width < 1 || h->width > maximum_submeshes_per_side || h->height < 1 ||
        h->height > maximum_submeshes_per_side)
        return damaged(name, "its size in submeshes is out of range");
    // These sizes are already those of the new mesh if a later step fails. Whether a mesh is
    // loaded is told by mesh_cells, not by them.
    mesh_submesh_columns = h->width;
    mesh_submesh_rows = h->height;
    mesh_width = int16(h->width * cells_per_submesh);
    mesh_height = int16(h->height * cells_per_submesh);
    set_grid_neighbor_offsets(mesh_width);

    // The flag alone isn't enough: the block may have been freed or replaced by another mesh's
    // since, so its tag is compared too.
    const bool preloaded = (mesh_definitions.flags[index] & _definition_preloaded_flag) && current.data &&
                           current.data_tag == subgroup_tag;
    if (!preloaded && !read_mesh_data(subgroup_tag, true))
        return false;
    // Must run before any section pointer is taken, as the offsets come from the file. The check
    // and the conversion happen together, so converted is set right after.
    if (!check_and_convert_mesh_data(h, current.data, name)) {
        free_loaded_data();
        return false;
    }
    current.converted = true;
    current.subgroup_tag = subgroup_tag;
    current.definition_index = index;

    // The addresses are kept aside; the header's slots hold 0.
    h->cells_address = h->data_address = h->marker_palette_address = h->markers_address = 0;
    h->media_coverage_address = h->lod_address = h->connectors_address = 0;
    uint8 *block = current.data;
    mesh_cells = reinterpret_cast<mesh_cell *>(block + h->cells_offset);
    current.marker_palette = block + h->marker_palette_offset;
    current.markers = block + h->markers_offset;
    current.connectors = block + h->connectors_offset;
    current.map_actions = block + h->map_actions_offset;
    current.map_actions_size = h->map_actions_size;
    // Null when the mesh stores no coverage, instead of a pointer to whatever lies at the
    // section's offset.
    current.media_coverage = h->media_coverage_size ? reinterpret_cast<uint16 *>(block + h->media_coverage_offset)
                                                    : nullptr;
    current.media_coverage_size = h->media_coverage_size;
    if (h->lod_size) {
        current.lod = reinterpret_cast<uint16 *>(block + h->lod_offset);
    } else {
        // A mesh without LOD data (a blank one) gets its own, computed below: the
        // section's offset would otherwise put it onto the cells.
        const int32 bytes = lod_columns() * lod_rows() * 2;
        current.own_lod = static_cast<uint16 *>(allocate_memory(uint32(bytes)));
        if (!current.own_lod) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for mesh LOD data.",
                         bytes);
            free_loaded_data();
            return false;
        }
        std::memset(current.own_lod, 0, size_t(bytes));
        current.lod = current.own_lod;
    }

    procedures.build_media_coverage_rows(current.media_coverage, current.media_coverage_size);
    // The section stays in stored order in the block; the reader converts its copy.
    // A damaged script refuses the map (already reported).
    if (!procedures.read_map_actions(h->map_action_count, h->map_actions_size, current.map_actions, true)) {
        // The coverage rows may point into the block, so they are released before the block is
        // freed.
        procedures.dispose_media_coverage();
        free_loaded_data();
        mesh_cells = nullptr;
        return false;
    }
    // first_object and model are run-time links, so whatever the file held there is wiped. This
    // comes before the flags, which depend on model being NONE.
    clear_mesh_cell_links(0, 0, mesh_width, mesh_height);
    recompute_mesh_cell_flags(0, 0, mesh_width, mesh_height);
    // Comes after the links and flags because update_mesh_lod_entry reads both; computed earlier,
    // it would pick up leftovers from the file.
    if (current.own_lod)
        compute_mesh_lod(current.own_lod);
    procedures.preload_map_action_tags();
    // Needs mesh_width and mesh_height to be set, since the effect group is placed at the middle
    // of the map.
    new_media_local_projectile_group(h->media_index);
    return true;
}

bool read_mesh_header(tag subgroup_tag, mesh_header *header)
{
    const uint32 identifier = find_tag(mesh_group_tag, subgroup_tag);
    if (identifier == uint32(NONE) || get_tag_size(identifier) < mesh_header_size ||
        !tag_file_read(identifier, 0, mesh_header_size, header))
        return false;
    byte_swap_records("mesh", header, mesh_header_size, 1, mesh_header_byte_swap);
    // A header of the current version passes with no steps. One outside the accepted range gives
    // false, although the caller's buffer has by then been filled.
    return convert_header_steps(header, get_tag_version(identifier));
}

bool read_mesh_markers(tag subgroup_tag, marker_palette_entry **palette, int32 *palette_count, marker_data **markers,
                       int32 *marker_count)
{
    *palette = nullptr;
    *markers = nullptr;
    *palette_count = *marker_count = 0;
    mesh_header h;
    if (!read_mesh_header(subgroup_tag, &h))
        return false;
    const uint32 identifier = find_tag(mesh_group_tag, subgroup_tag);
    const int32 tag_size = get_tag_size(identifier);
    // Every place and count comes from the file: each section must lie inside the data
    // block, and the block inside the tag.
    if (h.data_offset < mesh_header_size || h.data_size <= 0 || h.data_offset > tag_size ||
        h.data_size > tag_size - h.data_offset || h.marker_palette_count < 0 ||
        h.marker_palette_count > h.data_size / marker_palette_entry_size ||
        h.marker_palette_size != h.marker_palette_count * marker_palette_entry_size ||
        !section_inside(h.marker_palette_offset, h.marker_palette_size, h.data_size, 4) || h.marker_count < 0 ||
        h.marker_count > h.data_size / marker_record_size || h.markers_size != h.marker_count * marker_record_size ||
        !section_inside(h.markers_offset, h.markers_size, h.data_size, 4))
        return false;
    // At least one byte is asked for, so an empty palette still gets a pointer and null can only
    // mean that the allocation failed.
    void *entries = allocate_memory(uint32(max_of<int32>(h.marker_palette_size, 1)));
    void *records = allocate_memory(uint32(max_of<int32>(h.markers_size, 1)));
    const bool read =
        entries && records &&
        (h.marker_palette_size == 0 ||
         tag_file_read(identifier, h.data_offset + h.marker_palette_offset, h.marker_palette_size, entries)) &&
        (h.markers_size == 0 || tag_file_read(identifier, h.data_offset + h.markers_offset, h.markers_size, records));
    if (!read) {
        free_memory(entries);
        free_memory(records);
        return false;
    }
    // On success both arrays pass to the caller, who has to free them. They are independent of the
    // loaded mesh, which this function doesn't touch.
    byte_swap_marker_palette(entries, h.marker_palette_count);
    byte_swap_markers_from_file(records, h.marker_count);
    *palette = static_cast<marker_palette_entry *>(entries);
    *markers = static_cast<marker_data *>(records);
    *palette_count = h.marker_palette_count;
    *marker_count = h.marker_count;
    return true;
}

void dispose_mesh()
{
    if (mesh_cells) {
        // The coverage rows may lie in the data block, so they are let go before free_loaded_data.
        procedures.dispose_media_coverage();
        procedures.dispose_map_actions();
    }
    free_loaded_data();
    current.subgroup_tag = tag(NONE);
    invalidate_definitions(&mesh_definitions);
}

mesh_header *get_mesh_header()
{
    // Both tests are needed: a grid from use_mesh_grid has cells but no definition behind it.
    if (!mesh_cells || current.definition_index == NONE)
        return nullptr;
    return static_cast<mesh_header *>(get_definition_data(&mesh_definitions, current.definition_index));
}

uint32 get_current_mesh_flags()
{
    const mesh_header *h = get_mesh_header();
    return h ? h->flags : 0;
}

tag get_current_mesh_tag() { return mesh_cells ? current.subgroup_tag : tag(NONE); }
bool mesh_is_loaded() { return mesh_cells != nullptr; }

bool postprocess_mesh_definition(definition_group *, int16, uint32, void *definition)
{
    mesh_header *h = static_cast<mesh_header *>(definition);
    const int16 collection = load_collection(h->landscape_collection_tag);
    const int16 media = get_definition(get_media_definitions(), h->media_tag);
    // The landscape and the media are required, so the mesh is refused at once without either. The
    // references resolved further down are optional to name, but must be found when they are
    // named.
    if (collection == NONE || media == NONE || !collection_is_valid(collection))
        return false;
    const rgb_color dark = color_of_words(h->darkening_color);
    const rgb_color bright = color_of_words(h->brightening_color);
    if (add_collection_color_table(collection, h->darkening_amount, &dark, h->pivot, h->brightening_amount,
                                   &bright) == NONE)
        return false;
    h->landscape_collection_index = collection;
    h->media_index = media;
    const rgb_color tint = color_of_words(h->tint_color);
    set_collection_reference_tint(&tint, h->tint_amount);

    bool result = true;
    // An unset tag is no error and gives NONE. A named one that fails makes the whole result
    // false, yet the rest are still tried, so all failures come up in one pass.
    auto resolve = [&result](tag subgroup_tag, int16 *slot, auto load) {
        if (subgroup_tag == tag(NONE)) {
            *slot = NONE;
            return;
        }
        *slot = load(subgroup_tag);
        if (*slot == NONE) {
            *slot = -1;
            result = false;
        }
    };
    auto string_list = [](tag t) {
        const int16 list = load_string_list(t);
        if (list != NONE)
            forget_string_list(list);   // a later map naming it reads it again
        return list;
    };
    resolve(h->ambient_sound_tag, &h->ambient_sound_index, procedures.get_ambient_sound_definition);
    resolve(h->overhead_picture_tag, &h->overhead_picture_index, load_collection);
    resolve(h->text_list_tag, &h->text_list_index, string_list);
    resolve(h->connector_definition_tag, &h->connector_definition_index, procedures.get_connector_definition);
    resolve(h->hint_list_tag, &h->hint_list_index, string_list);
    return result;
}

void mesh_definition_dependencies(definition_group *, int16, void *definition, definition_reference_report report)
{
    mesh_header *h = static_cast<mesh_header *>(definition);
    // Only the two references that a mesh can't do without are reported.
    report(collection_group_tag, h->landscape_collection_tag, &h->landscape_collection_index, 0);
    report(media_group_tag, h->media_tag, &h->media_index, 0);
}

bool convert_mesh_definition(definition_group *, uint32, int32 stored_version, void *stored_copy, void *definition)
{
    if (stored_version < 5 || stored_version >= mesh_header_version)
        return false;
    // The copy is swapped before the version steps because those write and keep fields in this
    // machine's order. Headers of the current version are refused above, having nothing to
    // convert.
    std::memcpy(definition, stored_copy, mesh_header_size);
    byte_swap_records("mesh", definition, mesh_header_size, 1, mesh_header_byte_swap);
    return convert_header_steps(static_cast<mesh_header *>(definition), stored_version);
}

const void *get_landscape_shading_table()
{
    const int16 collection = landscape_collection();
    return collection == NONE ? nullptr : get_collection_shading_table(collection, 0, NONE);
}

void *get_landscape_first_section()
{
    const int16 collection = landscape_collection();
    return collection == NONE ? nullptr : get_collection_first_section(collection);
}

void *get_mesh_marker_palette() { return mesh_cells ? current.marker_palette : nullptr; }
void *get_mesh_markers() { return mesh_cells ? current.markers : nullptr; }
void *get_mesh_connectors() { return mesh_cells ? current.connectors : nullptr; }

const uint16 *get_mesh_media_coverage(int32 *size)
{
    *size = mesh_cells ? current.media_coverage_size : 0;
    return mesh_cells ? current.media_coverage : nullptr;
}

uint16 *get_mesh_lod_data() { return mesh_cells ? current.lod : nullptr; }

const void *get_mesh_map_actions(int32 *size)
{
    *size = mesh_cells ? current.map_actions_size : 0;
    return mesh_cells ? current.map_actions : nullptr;
}

void use_mesh_grid(mesh_cell *cells, int16 submesh_columns, int16 submesh_rows, uint16 *lod)
{
    // A loaded mesh is freed first, since the pointers to its block are about to be replaced.
    if (current.data || current.own_lod)
        free_loaded_data();
    mesh_submesh_columns = submesh_columns;
    mesh_submesh_rows = submesh_rows;
    mesh_width = int16(submesh_columns * cells_per_submesh);
    mesh_height = int16(submesh_rows * cells_per_submesh);
    set_grid_neighbor_offsets(mesh_width);
    // The cells and the LOD stay the caller's: they are only pointed at, and have to last until
    // release_mesh_grid or the next load.
    mesh_cells = cells;
    current.lod = lod;
}

void release_mesh_grid()
{
    // Without a data block the grid came from use_mesh_grid and is forgotten; a mesh that
    // load_mesh brought in is left alone.
    if (!current.data)
        free_loaded_data();
}

// ---- Cells and terrain queries.

mesh_cell *get_mesh_cell(int32 x, int32 y) { return mesh_cells + cell_index(x, y); }

void mesh_cell_coordinates(const mesh_cell *cell, int32 *x, int32 *y)
{
    // The inverse of cell_index: on a map 64 cells wide, index 130 is x = 2, y = 2.
    const int32 index = int32(cell - mesh_cells);
    *x = index % mesh_width;
    *y = index / mesh_width;
}

mesh_cell *get_mesh_cell_corners(const world_point2d *point, world_point2d corners[4])
{
    cell_lookup c;
    look_up_cell(point, &c);
    // down is an offset of a whole row, so it is reduced to 1 or 0 here. On the last column or
    // row, corners coincide.
    const int32 x1 = c.x + (c.right ? 1 : 0), y1 = c.y + (c.down ? 1 : 0);
    corners[0] = {c.x, c.y};
    corners[1] = {x1, c.y};
    corners[2] = {c.x, y1};
    corners[3] = {x1, y1};
    return c.cell;
}

void get_mesh_triangle_corners(const world_point2d *point, world_point2d corners[3])
{
    cell_lookup c;
    look_up_cell(point, &c);
    const int32 t = triangle_case(c.x, c.y, c.fx, c.fy);
    for (int32 i = 0; i < 3; ++i) {
        // Uses the same corner table as the height cases, with corners past the edge folded back
        // onto the last vertex.
        const int32 dx = height_corners[t][i][0] && c.right ? 1 : 0;
        const int32 dy = height_corners[t][i][1] && c.down ? 1 : 0;
        corners[i] = {c.x + dx, c.y + dy};
    }
}

int16 get_mesh_height_at_point(const world_point2d *point, int16 mode)
{
    cell_lookup c;
    look_up_cell(point, &c);
    // Where a model provides the ground the terrain height has no meaning, so the caller must
    // handle no_ground_height.
    if (c.cell->flags & _cell_model_ground)
        return no_ground_height;
    const int32 corner[4] = {0, c.right, c.down, c.right + c.down};   // (0,0), (1,0), (0,1), (1,1)
    const mesh_cell *cell = c.cell;
    int32 a, b, cc, fx, fy;
    // Corner a is the triangle's right angle, b its neighbor along x and cc its neighbor along y.
    // fx and fy are turned into distances from a, so one formula below serves all four cases.
    switch (triangle_case(c.x, c.y, c.fx, c.fy)) {
    case 0: a = corner[2], b = corner[3], cc = corner[0], fx = c.fx, fy = cell_size - c.fy; break;
    case 1: a = corner[1], b = corner[0], cc = corner[3], fx = cell_size - c.fx, fy = c.fy; break;
    case 2: a = corner[0], b = corner[1], cc = corner[2], fx = c.fx, fy = c.fy; break;
    default: a = corner[3], b = corner[2], cc = corner[1], fx = cell_size - c.fx, fy = cell_size - c.fy; break;
    }
    const int32 ha = corner_height(cell + a, mode);
    const int32 hb = corner_height(cell + b, mode);
    const int32 hc = corner_height(cell + cc, mode);
    // Adds the slopes along x and y to the height at a. With ha = hc = 100 and hb = 164, a point
    // halfway along x gets 100 + 32 = 132.
    return int16(ha + ((fx * (hb - ha) + fy * (hc - ha)) >> cell_shift));
}

const precalculated_normal *get_mesh_normal_at_point(const world_point2d *point)
{
    cell_lookup c;
    look_up_cell(point, &c);
    const int32 t = triangle_case(c.x, c.y, c.fx, c.fy);
    // Cases 0 and 2 are a cell's first triangle and 1 and 3 its second, the same order in which
    // update_mesh_cell_normals stores them.
    const uint8 index = (t == 0 || t == 2) ? c.cell->first_normal : c.cell->second_normal;
    return precalculated_normals + index;
}

int16 get_mesh_terrain_type_at_point(const world_point2d *point)
{
    cell_lookup c;
    look_up_cell(point, &c);
    const int32 t = triangle_case(c.x, c.y, c.fx, c.fy);
    // Each triangle has its own 4-bit type: a low byte of 0x25 means type 2 for the first and type
    // 5 for the second.
    return int16((t == 0 || t == 2) ? (c.cell->flags >> 4) & 15 : c.cell->flags & 15);
}

int16 find_nearest_mesh_normal(const world_vector3d *v)
{
    int16 best = 0;
    int64 best_distance = 0;
    for (int32 i = 0; i < precalculated_normal_count; ++i) {
        const precalculated_normal &n = precalculated_normals[i];
        // The squares are summed in 64 bits because the squared differences of 16-bit components
        // can exceed 32.
        const int64 dx = int64(v->i) - n.x, dy = int64(v->j) - n.y, dz = int64(v->k) - n.z;
        const int64 d = dx * dx + dy * dy + dz * dz;
        // Only a strictly smaller distance replaces the best, so on a tie the lower index wins.
        if (i == 0 || d < best_distance) {
            best = int16(i);
            best_distance = d;
        }
    }
    return best;
}

bool walk_mesh_cells_along_line(const world_point2d *p0, const world_point2d *p1, mesh_cell_walk_callback callback,
                                void *data)
{
    const int32 cx0 = p0->x >> cell_shift, cy0 = p0->y >> cell_shift;
    const int32 cx1 = p1->x >> cell_shift, cy1 = p1->y >> cell_shift;
    // A walk may extrapolate to a cell outside the map: such a cell is not passed on.
    auto visit = [&](int32 x, int32 y) {
        if (x < 0 || y < 0 || x >= mesh_width || y >= mesh_height)
            return false;
        return callback(x, y, p0, p1, data);
    };
    // Any visit that returns true ends the walk with true; false means the line was followed to
    // its end without the callback stopping it.
    if (visit(cx0, cy0))
        return true;
    // A line within one cell ends here. The straight cases that follow are handled apart, which
    // leaves the sloped code with a nonzero dx and dy.
    if (cx0 == cx1 && cy0 == cy1)
        return false;
    if (cy0 == cy1) {
        const int32 s = cx1 > cx0 ? 1 : -1;
        for (int32 x = cx0; x != cx1;) {
            x += s;
            if (visit(x, cy0))
                return true;
        }
        return false;
    }
    if (cx0 == cx1) {
        const int32 s = cy1 > cy0 ? 1 : -1;
        for (int32 y = cy0; y != cy1;) {
            y += s;
            if (visit(cx0, y))
                return true;
        }
        return false;
    }
    // Differences of points far outside the map wrap rather than overflow.
    const int64 dx64 = int64(p1->x) - p0->x, dy64 = int64(p1->y) - p0->y;
    const int32 dx = int32(dx64), dy = int32(dy64);
    // Steps along the longer axis, one row at a time here. The slope is then at most one cell
    // sideways per row, so a row change passes at most about one extra cell.
    if ((dx64 < 0 ? -dx64 : dx64) <= (dy64 < 0 ? -dy64 : dy64)) {
        // The slope is the change in x per unit of y in 256ths: dx = 300 and dy = 600 give 128, or
        // one half. base is the line's x at y = 0.
        const int32 slope = dy == 0 ? 0 : int16(int64(wrap_mul(dx, 256)) / dy);
        const int32 s = cy1 > cy0 ? 1 : -1;
        const int32 base = wrap_sub(p0->x, wrap_mul(slope, p0->y) >> 8);
        int32 cx = cx0, cy = cy0;
        for (;;) {
            const int32 ny = cy + s;
            // The column where the line meets y = ny * cell_size.
            const int32 ncx = wrap_add(wrap_mul(slope, wrap_mul(ny, cell_size)) >> 8, base) >> cell_shift;
            if (ncx != cx) {
                // With y rising, that boundary lies between the two rows, so the column changes in
                // the old row and (ncx, cy) is passed first. With y falling, it is the far side of
                // the new row, so the line enters at (cx, ny) and changes column there.
                if (s > 0 ? visit(ncx, cy) : visit(cx, ny))
                    return true;
                cx = ncx;
            }
            if (visit(cx, ny))
                return true;
            // The end is recognized by row alone; the rounded slope may have led to a column other
            // than cx1.
            if (ny == cy1)
                return false;
            cy = ny;
        }
    }
    // The mirror of the loop above for lines longer in x: the slope is the change in y per unit of
    // x, and one column is taken per step.
    const int32 slope = dx == 0 ? 0 : int16(int64(wrap_mul(dy, 256)) / dx);
    const int32 s = cx1 > cx0 ? 1 : -1;
    const int32 base = wrap_sub(p0->y, wrap_mul(slope, p0->x) >> 8);
    int32 cx = cx0, cy = cy0;
    for (;;) {
        const int32 nx = cx + s;
        const int32 ncy = wrap_add(wrap_mul(slope, wrap_mul(nx, cell_size)) >> 8, base) >> cell_shift;
        if (ncy != cy) {
            // The same order as above with the axes exchanged: with x rising, the row changes in
            // the old column; with x falling, in the new one.
            if (s > 0 ? visit(cx, ncy) : visit(nx, cy))
                return true;
            cy = ncy;
        }
        if (visit(nx, cy))
            return true;
        if (nx == cx1)
            return false;
        cx = nx;
    }
}

void clear_mesh_cell_links(int32 x0, int32 y0, int32 x1, int32 y1)
{
    // x1 and y1 are exclusive, and clamping makes a rectangle off the map empty.
    x0 = pin<int32>(x0, 0, mesh_width), x1 = pin<int32>(x1, 0, mesh_width);
    y0 = pin<int32>(y0, 0, mesh_height), y1 = pin<int32>(y1, 0, mesh_height);
    for (int32 y = y0; y < y1; ++y)
        for (int32 x = x0; x < x1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            cell->first_object = NONE;
            cell->model = NONE;
        }
}

void recompute_mesh_cell_flags(int32 x0, int32 y0, int32 x1, int32 y1)
{
    // Starts at 1 because each cell looks at its neighbors to the left and above; row 0 and column
    // 0 keep the flags they have.
    x0 = pin<int32>(x0, 1, mesh_width), x1 = pin<int32>(x1, 0, mesh_width);
    y0 = pin<int32>(y0, 1, mesh_height), y1 = pin<int32>(y1, 0, mesh_height);
    constexpr uint16 media = _cell_media_first | _cell_media_second;
    for (int32 y = y0; y < y1; ++y)
        for (int32 x = x0; x < x1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            // These four cells meet at the cell's own vertex (x, y), so the flags derived below
            // describe that vertex.
            const uint16 f[4] = {cell->flags, get_mesh_cell(x - 1, y - 1)->flags, get_mesh_cell(x, y - 1)->flags,
                                 get_mesh_cell(x - 1, y)->flags};
            const uint16 any = uint16(f[0] | f[1] | f[2] | f[3]);
            const uint16 all = uint16(f[0] & f[1] & f[2] & f[3]);
            uint16 flags = uint16(f[0] & ~(_cell_burned | _cell_model_ground));
            // One half with media in any of the four cells is enough for this flag, whereas the
            // surrounded flag below needs both halves in all four. A model on the cell or model
            // ground nearby rules this one out.
            if ((any & media) && !(any & _cell_model_ground) && cell->model == NONE)
                flags |= _cell_touches_media;
            if ((all & media) == media)
                flags |= _cell_surrounded_by_media;
            cell->flags = flags;
        }
}

void update_mesh_cell_normals(int32 x, int32 y)
{
    const int32 count = int32(mesh_width) * int32(mesh_height);
    const int32 index = cell_index(x, y);
    const bool even = ((x ^ y) & 1) == 0;
    uint8 normals[2];
    for (int32 triangle = 0; triangle < 2; ++triangle) {
        // Gives cases 0 and 1 in even cells and 2 and 3 in odd ones, so triangle 0 is the one that
        // triangle_case numbers 0 or 2.
        const int32 t = (even ? 0 : 2) + triangle;
        int32 h[3];
        for (int32 i = 0; i < 3; ++i) {
            const int32 r = index + normal_corners[t][i][0] + normal_corners[t][i][1] * mesh_width;
            // Surface heights are used, so the normal over media follows the media. A corner
            // outside the array counts as height 0.
            h[i] = (r < 0 || r >= count) ? 0 : corner_height(mesh_cells + r, _height_surface);
        }
        const float_vector3d u = {float(cell_size * (normal_corners[t][1][0] - normal_corners[t][0][0])),
                                  float(cell_size * (normal_corners[t][1][1] - normal_corners[t][0][1])),
                                  float(h[1] - h[0])};
        const float_vector3d v = {float(cell_size * (normal_corners[t][2][0] - normal_corners[t][0][0])),
                                  float(cell_size * (normal_corners[t][2][1] - normal_corners[t][0][1])),
                                  float(h[2] - h[0])};
        float_vector3d n;
        // The order of the corners in normal_corners makes v x u point up in all four cases. On
        // flat ground in case 0, u runs along +x and v along -y, which gives a positive z;
        // exchanging the operands would turn every normal downward.
        float_cross_product(&v, &u, &n);
        normalize_float_vector3d(&n);
        // Scaled to 16384 for a length of 1, so flat ground gives (0, 0, 16384) to match against
        // the table.
        const world_vector3d w = {int16(n.x * 16384.0f), int16(n.y * 16384.0f), int16(n.z * 16384.0f)};
        normals[triangle] = uint8(find_nearest_mesh_normal(&w));
    }
    mesh_cell *cell = mesh_cells + index;
    cell->first_normal = normals[0];
    cell->second_normal = normals[1];
}

void update_mesh_normals_rectangle(int32 x0, int32 y0, int32 x1, int32 y1)
{
    x0 = pin<int32>(x0, 0, mesh_width), x1 = pin<int32>(x1, 0, mesh_width);
    y0 = pin<int32>(y0, 0, mesh_height), y1 = pin<int32>(y1, 0, mesh_height);
    for (int32 y = y0; y < y1; ++y)
        for (int32 x = x0; x < x1; ++x)
            update_mesh_cell_normals(x, y);
}

void update_mesh_rectangle(int32 x0, int32 y0, int32 x1, int32 y1)
{
    // Links go first because recompute_mesh_cell_flags tests model. The LOD isn't refreshed here;
    // that takes update_mesh_lod_rectangle.
    clear_mesh_cell_links(x0, y0, x1, y1);
    update_mesh_normals_rectangle(x0, y0, x1, y1);
    recompute_mesh_cell_flags(x0, y0, x1, y1);
}

void reset_mesh_terrain_types(int32 x0, int32 y0, int32 x1, int32 y1)
{
    x0 = pin<int32>(x0, 0, mesh_width), x1 = pin<int32>(x1, 0, mesh_width);
    y0 = pin<int32>(y0, 0, mesh_height), y1 = pin<int32>(y1, 0, mesh_height);
    for (int32 y = y0; y < y1; ++y)
        for (int32 x = x0; x < x1; ++x) {
            mesh_cell *cell = get_mesh_cell(x, y);
            // Sets both 4-bit terrain types to 6 and keeps the flags in the upper byte.
            cell->flags = uint16((cell->flags & 0xFF00) | 0x66);
        }
}

void build_mesh_normal_table()
{
    // The trigonometry tables must exist first; without sine_table this returns and the normal
    // table stays unfilled.
    if (!precalculated_normals || !sine_table)
        return;
    int32 count = 0;
    // Fills the table in rings from straight up toward the horizon until it is full. The order
    // matters, as cells store indices into this table.
    for (int32 e = quarter_circle; count < precalculated_normal_count; e -= 1092) {
        const int32 cos_e = angle_cosine(e), sin_e = angle_sine(e);
        // Rings grow with their radius so that the directions stay about evenly spread. At the top
        // cos_e is 0, so the ring has one entry; a cos_e of 8192 gives 30 + 1 = 31.
        const int32 n = (4 * cos_e) / 1092 + 1;
        for (int32 k = 0; k < n && count < precalculated_normal_count; ++k) {
            const int32 a = k * (full_circle / n);
            precalculated_normal &entry = precalculated_normals[count++];
            entry = precalculated_normal{};
            entry.x = int16((cos_e * angle_cosine(a)) >> trig_shift);
            entry.y = int16((cos_e * angle_sine(a)) >> trig_shift);
            entry.z = int16(sin_e);
            entry.azimuth = direction_angle2d(entry.x, entry.y);
            // The angle between z and the horizontal length, so the tilt is 0 for the entry
            // pointing straight up.
            entry.tilt = direction_angle2d(entry.z, integer_square_root(uint32(entry.x * entry.x + entry.y * entry.y)));
        }
    }
}

// ---- LOD.

void update_mesh_lod_entry(int32 lx, int32 ly, uint16 *entry)
{
    const int32 X = 2 * lx, Y = 2 * ly;
    // The entry spans three vertices each way, but the last one has no vertex at X + 2. On a map
    // 64 wide, entry 31 starts at 62 and is held to 63.
    const int32 X2 = min_of<int32>(X + 2, mesh_width - 1), Y2 = min_of<int32>(Y + 2, mesh_height - 1);
    auto h = [](int32 x, int32 y) { return int32(get_mesh_cell(x, y)->height); };
    auto bent = [&h](int32 ax, int32 ay, int32 bx, int32 by, int32 mx, int32 my) {
        // Compares the middle vertex with the average of the ends, both doubled to avoid a
        // division. Between two ends of height 0, a middle of 65 counts as bent (130) and 64 does
        // not (128).
        return std::abs(h(ax, ay) + h(bx, by) - 2 * h(mx, my)) > 128;
    };
    uint32 e = 0;
    if (bent(X, Y, X2, Y, X + 1, Y))
        e |= _lod_north_edge;
    if (bent(X2, Y, X2, Y2, X2, Y + 1))
        e |= _lod_east_edge;
    if (bent(X, Y2, X2, Y2, X + 1, Y2))
        e |= _lod_south_edge;
    if (bent(X, Y, X, Y2, X, Y + 1))
        e |= _lod_west_edge;
    // A bend through the middle can't be put down to one side, so it raises all four edges.
    if (bent(X + 1, Y, X + 1, Y2, X + 1, Y + 1) || bent(X, Y + 1, X2, Y + 1, X + 1, Y + 1))
        e |= _lod_edges;

    struct quarter {
        int32 dx, dy;
        uint16 edges, terrain;
    };
    static constexpr quarter quarters[4] = {
        {0, 0, _lod_north_edge | _lod_west_edge, _lod_terrain_north_west},
        {1, 0, _lod_north_edge | _lod_east_edge, _lod_terrain_north_east},
        {1, 1, _lod_east_edge | _lod_south_edge, _lod_terrain_south_east},
        {0, 1, _lod_south_edge | _lod_west_edge, _lod_terrain_south_west},
    };
    // A cell with a model raises the two outer edges of its quarter. Model ground does so too, and
    // also withholds the quarter's terrain bit.
    for (const quarter &q : quarters) {
        const mesh_cell *cell = get_mesh_cell(X + q.dx, Y + q.dy);
        if (cell->model != NONE)
            e |= q.edges;
        if (cell->flags & _cell_model_ground)
            e |= q.edges;
        else
            e |= q.terrain;
    }
    const uint16 nw = get_mesh_cell(X, Y)->flags, ne = get_mesh_cell(X + 1, Y)->flags;
    const uint16 se = get_mesh_cell(X + 1, Y + 1)->flags, sw = get_mesh_cell(X, Y + 1)->flags;
    // These eight bits record media for each triangle, going round the block from the north edge's
    // left half. Bits that follow each other here border the same side of the entry.
    if (nw & _cell_media_first) e |= 0x8000;
    if (nw & _cell_media_second) e |= 0x0100;
    if (ne & _cell_media_first) e |= 0x0200;
    if (ne & _cell_media_second) e |= 0x0400;
    if (se & _cell_media_second) e |= 0x0800;
    if (se & _cell_media_first) e |= 0x1000;
    if (sw & _cell_media_second) e |= 0x2000;
    if (sw & _cell_media_first) e |= 0x4000;
    // The north side is bordered by the second triangle of the north-west cell and the first of
    // the north-east one. If only one of them has media, a shoreline meets that side, so its edge
    // is kept; the other three sides work alike.
    if (bool(e & 0x0100) != bool(e & 0x0200)) e |= _lod_north_edge;
    if (bool(e & 0x0400) != bool(e & 0x0800)) e |= _lod_east_edge;
    if (bool(e & 0x1000) != bool(e & 0x2000)) e |= _lod_south_edge;
    if (bool(e & 0x4000) != bool(e & 0x8000)) e |= _lod_west_edge;
    // When all eight media bits are set, along with bits 4 to 7, the edge bits are dropped again,
    // even those raised by bends in the ground.
    if ((e & 0xFFF0) == 0xFFF0)
        e &= ~uint32(_lod_edges);
    *entry = uint16(e);
}

void propagate_mesh_lod_edges(int32 lx, int32 ly, uint16 *lod, int32 entries_per_row)
{
    const int32 rows = lod_rows();
    uint16 &e = lod[ly * entries_per_row + lx];
    // Two entries share each side, so an edge raised by the neighbor is taken over here and both
    // agree. A bit is added only where the neighbor already has its counterpart, so nothing
    // spreads further and one pass in any order is enough.
    if (ly > 0 && (lod[(ly - 1) * entries_per_row + lx] & _lod_south_edge))
        e |= _lod_north_edge;
    if (lx + 1 < entries_per_row && (lod[ly * entries_per_row + lx + 1] & _lod_west_edge))
        e |= _lod_east_edge;
    if (ly + 1 < rows && (lod[(ly + 1) * entries_per_row + lx] & _lod_north_edge))
        e |= _lod_south_edge;
    if (lx > 0 && (lod[ly * entries_per_row + lx - 1] & _lod_east_edge))
        e |= _lod_west_edge;
}

void update_mesh_lod_rectangle(int32 x0, int32 y0, int32 x1, int32 y1)
{
    uint16 *lod = get_mesh_lod_data();
    if (!lod)
        return;
    int32 lx0 = x0 / 2, lx1 = x1 / 2, ly0 = y0 / 2, ly1 = y1 / 2;
    if (lx1 < lx0) std::swap(lx0, lx1);
    if (ly1 < ly0) std::swap(ly0, ly1);
    // Widened by one entry because an entry also reads the vertices at its far side. A change at x
    // = 10 belongs to entry 5, but entry 4 spans vertices 8 to 10 and has to be recomputed too.
    lx0 = pin<int32>(lx0 - 1, 0, lod_columns() - 1), lx1 = pin<int32>(lx1 + 1, 0, lod_columns() - 1);
    ly0 = pin<int32>(ly0 - 1, 0, lod_rows() - 1), ly1 = pin<int32>(ly1 + 1, 0, lod_rows() - 1);
    for (int32 ly = ly0; ly <= ly1; ++ly)
        for (int32 lx = lx0; lx <= lx1; ++lx)
            update_mesh_lod_entry(lx, ly, lod + ly * lod_columns() + lx);
    // Runs after the whole range is recomputed, since propagate_mesh_lod_edges reads neighbors on
    // all four sides.
    propagate_range(lx0, ly0, lx1, ly1);
}

void invalidate_mesh_lod_rectangle(int32 x0, int32 y0, int32 x1, int32 y1)
{
    uint16 *lod = get_mesh_lod_data();
    if (!lod)
        return;
    int32 lx0 = x0 / 2, lx1 = x1 / 2, ly0 = y0 / 2, ly1 = y1 / 2;
    order_and_clamp(&lx0, &lx1, lod_columns() - 1);
    order_and_clamp(&ly0, &ly1, lod_rows() - 1);
    // Raises all four edges without measuring the heights again. The bits remain until
    // update_mesh_lod_entry next rebuilds the entry.
    for (int32 ly = ly0; ly <= ly1; ++ly)
        for (int32 lx = lx0; lx <= lx1; ++lx)
            lod[ly * lod_columns() + lx] |= _lod_edges;
    // The entries bordering the range learn of its edges.
    propagate_range(max_of<int32>(lx0 - 1, 0), max_of<int32>(ly0 - 1, 0), min_of<int32>(lx1 + 1, lod_columns() - 1),
                    min_of<int32>(ly1 + 1, lod_rows() - 1));
}

void compute_mesh_lod(uint16 *lod)
{
    const int32 columns = lod_columns(), rows = lod_rows();
    for (int32 ly = 0; ly < rows; ++ly)
        for (int32 lx = 0; lx < columns; ++lx)
            update_mesh_lod_entry(lx, ly, lod + ly * columns + lx);
    // A second pass, because an entry needs the finished bits of its right and lower neighbors,
    // which the first pass reaches only later.
    for (int32 ly = 0; ly < rows; ++ly)
        for (int32 lx = 0; lx < columns; ++lx)
            propagate_mesh_lod_edges(lx, ly, lod, columns);
}

// ---- Submesh textures and ground marks.

uint8 *get_submesh_color_texture(int32 n, bool mark_dirty)
{
    const int16 collection = landscape_collection();
    if (collection == NONE || n < 0 || n >= int32(mesh_submesh_columns) * mesh_submesh_rows)
        return nullptr;
    // Each submesh has two textures in the collection, color at 2n and shadow at 2n + 1: submesh 3
    // uses 6 and 7. Submeshes are numbered row by row, as in texel_submesh.
    return load_submesh_texture(collection, int16(2 * n), mark_dirty);
}

uint8 *get_submesh_shadow_map(int32 n, bool mark_dirty)
{
    const int16 collection = landscape_collection();
    if (collection == NONE || n < 0 || n >= int32(mesh_submesh_columns) * mesh_submesh_rows)
        return nullptr;
    return load_submesh_texture(collection, int16(2 * n + 1), mark_dirty);
}

uint8 get_mesh_color_texel(int32 tx, int32 ty)
{
    if (!texel_inside(tx, ty))
        return 0;
    const uint8 *texture = get_submesh_color_texture(texel_submesh(tx, ty), false);
    // A texture that can't be had gives 0, the same answer as for a point off the map.
    return texture ? texture[texel_byte(tx, ty)] : 0;
}

uint8 get_mesh_shadow_texel(int32 tx, int32 ty)
{
    if (!texel_inside(tx, ty))
        return 0;
    const uint8 *texture = get_submesh_shadow_map(texel_submesh(tx, ty), false);
    return texture ? texture[texel_byte(tx, ty)] : 0;
}

void darken_mesh_footprint(const world_point2d *p)
{
    const int32 tx = p->x >> texel_shift, ty = p->y >> texel_shift;
    if (!texel_inside(tx, ty))
        return;
    uint8 *shadow = get_submesh_shadow_map(texel_submesh(tx, ty), true);
    // Each footprint takes off 6 to 9 and only from values above 80. The lowest result is 81 - 9 =
    // 72, so repeated steps can't blacken the ground.
    const int32 at = texel_byte(tx, ty);
    // Effects random: a footprint is only seen, never part of the shared world.
    if (shadow && shadow[at] > 80)
        shadow[at] = uint8(shadow[at] - 6 - (effects_random() & 3));
}

void scorch_mesh_texture(const world_point2d *p)
{
    const int16 collection = landscape_collection();
    if (collection == NONE)
        return;
    const uint8 *remap = static_cast<const uint8 *>(get_collection_remap_section(collection));
    const collection_definition *definition = get_collection_definition(collection);
    // The remap is indexed by any color byte, so a section of fewer than 256 entries would be read
    // past its end.
    if (!remap || !definition || definition->sections[_section_remap].size < 256)
        return;
    const int32 tx = p->x >> texel_shift, ty = p->y >> texel_shift;
    if (!texel_inside(tx, ty))
        return;
    // Texels under media are left unburned; only dry ground is changed.
    if (!procedures.point_in_media(tx, ty)) {
        uint8 *color = get_submesh_color_texture(texel_submesh(tx, ty), true);
        if (color) {
            const int32 at = texel_byte(tx, ty);
            const uint8 c = color[at], burned = remap[c];
            // A color that remaps to itself is left alone, and its shadow with it. Otherwise the
            // shadow loses 6 to 13 while above 40, so it ends no lower than 28.
            if (burned != c) {
                color[at] = burned;
                uint8 *shadow = get_submesh_shadow_map(texel_submesh(tx, ty), true);
                if (shadow && shadow[at] > 40)
                    shadow[at] = uint8(shadow[at] - 6 - (effects_random() & 7));
            }
        }
    }
    procedures.set_terrain_changed();
}

bool stamp_mesh_texture(int16 collection, int16 sequence, const world_point2d *point)
{
    // A stamp on the map moves the game_random sequence on by one, so the number of these calls
    // affects later draws. stamp_mesh_texture_locally draws from effects_random instead and leaves
    // that sequence where it was.
    return stamp_with(collection, sequence, point, game_random);
}

bool stamp_mesh_texture_locally(int16 collection, int16 sequence, const world_point2d *point)
{
    return stamp_with(collection, sequence, point, effects_random);
}

} // namespace vask
