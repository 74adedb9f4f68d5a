// Fuzzes the collection reader: the bytes are a '.256' tag loaded through the
// "collection" group (conversion, postprocess and preparation), whose frames are
// then looked up and drawn, and whose bitmaps go through the renderer's rectangle
// and sprite mappers.
#include "graphics_tag_fuzzing.h"
#include "render/rectangle_mapper_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    graphics_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    const uint32 identifier = graphics_fuzzing::add_local_tag(collection_group_tag, "fuzz", data, size);
    graphics_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        const int16 collection = load_collection(get_tag_subgroup(identifier));
        if (collection != NONE) {
            graphics_fuzzing::exercise_collection(collection);
            render_fuzzing::draw_collection_bitmaps(collection);
        }
        unload_collection(collection);
        delete_local_tag(identifier);
    }
    graphics_fuzzing::end_map();
    dispose_tag_files();
    return 0;
}
