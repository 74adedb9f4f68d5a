// Fuzzes the mesh reader: the bytes are a 'mesh' tag (its landscape and media tags
// pointed at the fixed ones, its version taken from a reserved byte so that every
// header conversion is reached) loaded through load_mesh; the loaded terrain is then
// queried, walked, marked and its markers placed.
#include "world/world_fuzzing.h"

#include "world/mesh_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    world_fuzzing::add_fixed_tags(true);
    std::vector<uint8_t> bytes(data, data + size);
    int16 version = int16(mesh_header_version);
    if (bytes.size() >= 1024) {
        write_big_endian<uint32>(bytes.data(), world_fuzzing::landscape_tag);
        write_big_endian<uint32>(bytes.data() + 4, world_fuzzing::media_tag);
        version = int16(4 + bytes[1020] % 9);   // 4 to 12: refused, converted, current, too new
    }
    const uint32 identifier = world_fuzzing::add_local_tag(mesh_group_tag, "fuzz", bytes.data(), bytes.size(), version);
    world_fuzzing::new_map();
    if (identifier != uint32(NONE) && load_mesh(get_tag_subgroup(identifier))) {
        initialize_markers_for_new_map();
        place_map_markers();
        const int32 w = mesh_width * 512, h = mesh_height * 512;
        for (int32 i = 0; i < 64; ++i) {
            const world_point2d p = {int32((i * 7919) % (w + 1024)) - 512, int32((i * 104729) % (h + 1024)) - 512};
            get_mesh_height_at_point(&p, int16(i % 3));
            get_mesh_normal_at_point(&p);
            get_mesh_terrain_type_at_point(&p);
            const world_point2d q = {w - p.x, h - p.y};
            walk_mesh_cells_along_line(&p, &q, [](int32, int32, const world_point2d *, const world_point2d *, void *) {
                return false;
            }, nullptr);
            scorch_mesh_texture(&p);
        }
        update_mesh_lod_rectangle(0, 0, mesh_width - 1, mesh_height - 1);
        invalidate_mesh_lod_rectangle(mesh_width - 1, mesh_height - 1, 0, 0);
        update_mesh_rectangle(mesh_width - 16, mesh_height - 16, mesh_width + 4, mesh_height + 4);
        int32 count;
        marker_data *markers = get_markers(&count);
        for (int32 i = 0; i < count; ++i)
            get_marker_palette_entry(markers[i].type, markers[i].palette_index);
        sort_markers();
    }
    world_fuzzing::end_map();
    if (identifier != uint32(NONE))
        delete_local_tag(identifier);
    dispose_tag_files();
    return 0;
}
