// Fuzzes the level lists' and the network set-up's reading of a mesh: the bytes are a
// 'mesh' tag whose header read_mesh_header converts, whose title list names the level
// and whose marker palette and markers read_mesh_markers reads (the map's sides).
#include "world/world_fuzzing.h"

#include "cseries/machine.h"
#include "tag_files/tag_file_plugins.h"
#include "world/markers.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    const int16 version = size > 0 ? int16(4 + data[size - 1] % 9) : int16(mesh_header_version);
    const uint32 identifier = world_fuzzing::add_local_tag(mesh_group_tag, "fuzz", data, size, version);
    // A title list that the header may name.
    world_fuzzing::add_local_tag(four_cc("stli"), "titl", std::vector<uint8_t>{'1', '.', ' ', 'A', '\r', '\n', 'B'});
    if (identifier != uint32(NONE)) {
        mesh_header header;
        read_mesh_header(get_tag_subgroup(identifier), &header);
        char name[64];
        get_mesh_entry_name(identifier, name);
        marker_palette_entry *palette = nullptr;
        marker_data *markers = nullptr;
        int32 palette_count = 0, marker_count = 0;
        if (read_mesh_markers(get_tag_subgroup(identifier), &palette, &palette_count, &markers, &marker_count)) {
            // Every entry read is touched: the counts must match what was allocated.
            int32 sum = 0;
            for (int32 i = 0; i < palette_count; ++i)
                sum += palette[i].type;
            for (int32 i = 0; i < marker_count; ++i)
                sum += markers[i].palette_index;
            (void)sum;
        }
        free_memory(palette);
        free_memory(markers);
        delete_local_tag(identifier);
    }
    clear_pending_error();
    dispose_tag_files();
    return 0;
}
