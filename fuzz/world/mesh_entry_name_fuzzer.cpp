// Fuzzes the level lists' reading of a mesh: the bytes are a 'mesh' tag whose header
// read_mesh_header converts and whose title list names the level.
#include "world/world_fuzzing.h"

#include "tag_files/tag_file_plugins.h"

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
        delete_local_tag(identifier);
    }
    clear_pending_error();
    dispose_tag_files();
    return 0;
}
