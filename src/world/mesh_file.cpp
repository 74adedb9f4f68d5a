// The mesh writer and the tools' vertex lighting.
#include "world/mesh_file.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/models.h"

#include <cstring>

namespace vask {

// Writes mesh tags and works out the light of single mesh vertices. Both writers send their data
// through write_section, which converts a copy, and write the header last, once the sections it
// describes are stored. write_mesh_file builds blank cells of its own, while save_mesh works on
// the loaded mesh: it collects the map actions, lays out the offsets, puts base terrain flags into
// the live cells for the time of the write and then restores them. The lighting at the end uses
// nothing but its arguments.
constexpr const char *source_file = "world/mesh_file";

namespace {

// Writes a section converted to stored order from a copy; size 0 writes nothing.
bool write_section(uint32 *identifier, int32 offset, int32 size, const void *data, void (*convert)(void *, int32),
                   int32 count)
{
    // An empty section counts as written, so a mesh without markers or connectors does not stop
    // the save.
    if (size == 0)
        return true;
    // The converters swap bytes in place and the data may be the live mesh, so only this copy is
    // changed.
    uint8 *copy = static_cast<uint8 *>(allocate_memory(uint32(size)));
    if (!copy)
        return false;
    std::memcpy(copy, data, size_t(size));
    if (convert)
        convert(copy, count);
    // Section offsets count from the end of the header area; the header keeps the same numbers,
    // with mesh_data_offset stored once in data_offset.
    const bool written = tag_file_write(identifier, mesh_data_offset + offset, size, copy);
    free_memory(copy);
    return written;
}

void convert_cells(void *data, int32 count) { byte_swap_mesh_cells(data, count); }
void convert_words(void *data, int32 count) { byte_swap_values("mesh words", data, count, _bs_2byte); }
void convert_palette(void *data, int32 count) { byte_swap_marker_palette(data, count); }
void convert_markers(void *data, int32 count) { byte_swap_markers_to_file(data, count); }

// The result is false in every case, so a caller can report and fail in one expression.
bool write_failed(const char *what, const char *name)
{
    report_error(error_file_write, source_file, __LINE__, "couldn't write %s from %s.", what, name);
    return false;
}

// The light vector points the way the light travels, hence the minus sign. With a normal of length
// 16384 and a light of length 65536 (256 after the shift), a dot product of -4194304 gives 65536,
// 0 gives 32768 and +4194304 gives 0.
int32 light_of_normal(const mesh_light *l, const world_vector3d *n)
{
    const int64 dot = int64(n->i) * (l->x >> 8) + int64(n->j) * (l->y >> 8) + int64(n->k) * (l->z >> 8);
    return int32((dot * -256 / 16384 + 65536) / 2);
}

} // namespace

void mesh_file_unused() {}

bool write_mesh_file(tag mesh_tag, tag media_tag, int16 width, int16 height)
{
    uint32 identifier = find_tag(mesh_group_tag, mesh_tag);
    tag_info info;
    if (identifier == uint32(NONE) || !get_tag_info(identifier, &info))
        return false;
    const char *name = info.name;
    // Checked before anything is allocated or written, so a bad size leaves the tag as it was.
    if (width < 1 || width > maximum_submeshes_per_side || height < 1 || height > maximum_submeshes_per_side) {
        report_error(error_data_corrupted, source_file, __LINE__, "mesh %s can't be #%d x #%d submeshes.", name,
                     int32(width), int32(height));
        return false;
    }
    const int32 cell_count = int32(width) * cells_per_submesh * int32(height) * cells_per_submesh;
    const int32 cells_size = cell_count * int32(sizeof(mesh_cell));
    // The blank cells are the writer's own: it frees them, and a loaded mesh keeps its cells.
    mesh_cell *cells = static_cast<mesh_cell *>(allocate_memory(uint32(cells_size)));
    if (!cells) {
        report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate mesh cells for %s.", name);
        return false;
    }
    std::memset(cells, 0, size_t(cells_size));
    // The value 0x66 holds a 6 in each of two 4-bit fields, the cell's two terrain types.
    for (int32 i = 0; i < cell_count; ++i)
        cells[i].flags = 0x66;

    mesh_header h;
    // Counts, sizes and offsets not set below stay 0, and no stray stack bytes reach the tag.
    std::memset(&h, 0, sizeof h);
    h.landscape_collection_tag = info.subgroup_tag;
    h.media_tag = media_tag;
    h.width = width;
    h.height = height;
    h.cells_size = cells_size;
    h.data_offset = mesh_data_offset;
    h.data_size = cells_size;
    // Palette and markers are empty: both start at the end of the cells, with their sizes left at
    // 0.
    h.marker_palette_offset = cells_size;
    h.markers_offset = cells_size;
    h.ground_code = four_cc("gras");
    // NONE marks a missing reference; the zero left by the memset would read as a tag.
    h.connector_definition_tag = tag(NONE);
    h.particle_system_tag = tag(NONE);
    h.ambient_sound_tag = tag(NONE);
    h.wind_tag = tag(NONE);
    h.hint_list_tag = tag(NONE);
    h.text_list_tag = tag(NONE);
    for (tag &t : h.unread_tags0)
        t = tag(NONE);
    h.overhead_picture_tag = tag(NONE);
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
    h.unread3 = 0;
    h.unread_floats[0] = 0.5f;
    h.unread_floats[1] = 1.493f;
    h.unread_floats[2] = 0.5f;

    bool written = write_section(&identifier, 0, cells_size, cells, convert_cells, cell_count);
    // Freed before the result is looked at, so the failing path needs no cleanup of its own.
    free_memory(cells);
    if (!written) {
        close_local_tag_file();
        return write_failed("mesh cells", name);
    }
    // Swapped in place, which is fine for a local header that is not read again.
    byte_swap_records("mesh", &h, mesh_header_size, 1, mesh_header_byte_swap);
    written = tag_file_write(&identifier, 0, mesh_header_size, &h);
    close_local_tag_file();
    return written || write_failed("mesh header", name);
}

// The early returns come before the tag is touched. After the map actions check there is one exit
// at the end, so restoring the flags, closing the file and freeing the actions happen after a
// failed write too.
bool save_mesh()
{
    mesh_header *h = get_mesh_header();
    if (!h)
        return false;
    const tag subgroup = get_current_mesh_tag();
    uint32 identifier = find_tag(mesh_group_tag, subgroup);
    tag_info info;
    if (identifier == uint32(NONE) || !get_tag_info(identifier, &info))
        return false;
    const char *name = get_definition_name(get_mesh_definitions(), find_definition(get_mesh_definitions(), subgroup));

    int32 action_count = 0, action_size = 0;
    void *actions = get_mesh_hooks().write_map_actions(&action_count, &action_size);
    // No block means the actions could not be collected: a mesh saved without them
    // would lose its script, so the save fails before anything is written and the
    // tag keeps its previous contents.
    if (!actions)
        return write_failed("map actions", name);
    // Sorting comes before the section table takes the marker pointer, so the list is stored in
    // sorted order.
    sort_markers();
    if (info.version < mesh_header_version)
        set_tag_version(&identifier, int16(mesh_header_version));

    int32 coverage_size = 0;
    const uint16 *coverage = get_mesh_media_coverage(&coverage_size);
    // One 2-byte word for each 2 x 2 block of cells: a mesh of 64 x 64 cells has 32 x 32 words,
    // 2048 bytes.
    const int32 lod_size = (mesh_width / 2) * (mesh_height / 2) * 2;
    h->map_action_count = action_count;
    h->map_actions_size = action_size;
    h->media_coverage_size = coverage_size;
    h->lod_size = lod_size;
    // Each offset is the previous offset plus the previous size, so this order matters. With 1000
    // bytes of cells, 100 of palette and 60 of markers, the markers start at 1100 and the map
    // actions at 1160.
    h->cells_offset = 0;
    h->marker_palette_offset = h->cells_offset + h->cells_size;
    h->markers_offset = h->marker_palette_offset + h->marker_palette_size;
    h->map_actions_offset = h->markers_offset + h->markers_size;
    h->media_coverage_offset = h->map_actions_offset + action_size;
    h->lod_offset = h->media_coverage_offset + coverage_size;
    h->connectors_offset = h->lod_offset + lod_size;
    h->data_size = h->connectors_offset + h->connectors_size;
    h->data_offset = mesh_data_offset;

    const int32 cell_count = int32(mesh_width) * mesh_height;
    // Cleared in the loaded mesh before the flags are copied to laid, so the restore below does
    // not bring the burned flag back.
    for (int32 i = 0; i < cell_count; ++i)
        mesh_cells[i].flags &= uint16(~_cell_burned);
    // The cells are written with their base terrain: the footprints of the placed
    // models are laid again when the saved mesh is loaded and its markers placed.
    uint16 *laid = static_cast<uint16 *>(allocate_memory(uint32(cell_count) * sizeof(uint16)));
    if (laid)
        for (int32 i = 0; i < cell_count; ++i) {
            laid[i] = mesh_cells[i].flags;
            // Only the bits in cell_base_flag_mask are replaced; the others are written as they
            // stand. The index runs row by row: at width 64, cell 130 is column 2 of row 2.
            mesh_cells[i].flags = uint16((laid[i] & ~cell_base_flag_mask) |
                                         get_cell_base_flags(i % mesh_width, i / mesh_width));
        }
    h->teams_in_use = get_mesh_hooks().count_teams_in_use();

    struct section {
        const char *what;
        int32 offset, size;
        const void *data;
        void (*convert)(void *, int32);
        int32 count;
    };
    // The map actions go out as they are, without a converter; the word sections pass half their
    // byte size as the count.
    const section sections[] = {
        {"mesh cells", h->cells_offset, h->cells_size, mesh_cells, convert_cells, cell_count},
        {"mesh marker palette", h->marker_palette_offset, h->marker_palette_size, get_mesh_marker_palette(),
         convert_palette, h->marker_palette_count},
        {"mesh marker list", h->markers_offset, h->markers_size, get_mesh_markers(), convert_markers, h->marker_count},
        {"map actions", h->map_actions_offset, action_size, actions, nullptr, 0},
        {"media coverage region", h->media_coverage_offset, coverage_size, coverage, convert_words, coverage_size / 2},
        {"mesh LOD data", h->lod_offset, lod_size, get_mesh_lod_data(), convert_words, lod_size / 2},
        {"connectors", h->connectors_offset, h->connectors_size, get_mesh_connectors(), convert_words,
         h->connectors_size / 2},
    };
    bool result = true;
    for (const section &s : sections)
        if (!write_section(&identifier, s.offset, s.size, s.data, s.convert, s.count)) {
            result = write_failed(s.what, name);
            break;
        }
    // The flags go back whether or not the sections were written, since the game goes on using
    // these cells.
    if (laid) {
        for (int32 i = 0; i < cell_count; ++i)
            mesh_cells[i].flags = laid[i];
        free_memory(laid);
    }
    if (result) {
        // The swap needs a copy, because the loaded header must stay in native byte order.
        mesh_header stored = *h;
        // The two indices belong to the running game, so they are stored as 0.
        stored.landscape_collection_index = 0;
        stored.media_index = 0;
        byte_swap_records("mesh", &stored, mesh_header_size, 1, mesh_header_byte_swap);
        if (!tag_file_write(&identifier, 0, mesh_header_size, &stored))
            result = write_failed("mesh header", name);
    }
    close_local_tag_file();
    free_memory(actions);
    get_mesh_hooks().rebuild_object_cell_lists();
    return result;
}

int32 shade_mesh_vertex(const mesh_light *light, int32 row_length, int32 row_count, int32 x, int32 y,
                        const int16 *heights, const world_vector3d *normals)
{
    // The vertex must lie inside the grid, as the start is not checked. Heights and normals are
    // read row by row with the same index.
    const int32 start = row_length * y + x;
    int32 v = light_of_normal(light, &normals[start]);
    // A vertex lit from the side or from behind keeps its own light; only values above 32768 are
    // worth a march.
    if (v <= 32768 || light->steps <= 0)
        return v;
    // Positions are 16.16 so that part steps add up. With a light x of 32768 a march from column
    // 10 goes through 9.5, 9.0 and 8.5, reading columns 9, 9 and 8.
    int64 ox = int64(x) << 16, oy = int64(y) << 16;
    int64 ray = int64(heights[start]) << 16;
    for (int16 step = 0; step < light->steps; ++step) {
        ox -= light->x;
        oy -= light->y;
        // The ray is a height in 16.16, and a light z of -65536 raises it by 64 height units per
        // step.
        ray += int64(light->z) * -64;
        // The shift rounds down, so -0.5 becomes -1 and fails the edge test; a division would give
        // 0 and stay on the grid.
        const int64 vx = ox >> 16, vy = oy >> 16;
        if (vx < 0 || vy < 0 || vx >= row_length || vy >= row_count)
            break;
        const int32 at = int32(vy * row_length + vx);
        // A vertex level with the ray does not block it, so flat ground under a level ray casts no
        // shadow on itself.
        if ((int64(heights[at]) << 16) > ray) {
            v = light_of_normal(light, &normals[at]);
            break;
        }
    }
    return v;
}

void normalize_mesh_vector(long_vector3d *vector) { normalize_long_vector3d(vector); }

} // namespace vask
