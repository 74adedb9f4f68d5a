// A 'reva' tag loaded through the "render variables" group in a fresh map.
#include "graphics/graphics_tag_fuzzing.h"
#include "render/render_variables.h"

// Stores each input as a local tag, loads it as render variables inside a new map and reads the
// loaded fields, then deletes the tag and closes the map and tag files.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    graphics_fuzzing::start();
    vask::initialize_render_variables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    const uint32 identifier = graphics_fuzzing::add_local_tag(render_variables_group_tag, "fuzz", data, size);
    graphics_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        if (load_render_variables(get_tag_subgroup(identifier))) {
            const render_variables *v = get_render_variables();
            volatile int32 sum = 0;
            // The volatile sum keeps the compiler from dropping these reads as unused.
            for (int16 f : v->fields)
                sum = sum + f;
        }
        delete_local_tag(identifier);
    }
    graphics_fuzzing::end_map();
    dispose_tag_files();
    return 0;
}
