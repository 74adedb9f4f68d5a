// The game camera's physics constants: the one 'obpc' definition every map loads, with
// the speeds and accelerations the camera keys and the screen edges use.
#include "sample_data/content/writers.h"

#include "sample_data/encoders/render.h"

namespace sample_data {

bool write_camera(context &context)
{
    const std::vector<vask::uint8> bytes = observer_constants_tag_bytes(vask::default_observer_physics_constants);
    context.add_tag(vask::observer_physics_constants_tag, vask::observer_physics_constants_tag, bytes);
    write_fuzz_seed(context, "observer_constants", bytes, "obpc");
    // The render variables record no map loads: only its reader's seed.
    write_fuzz_seed(context, "render_variables", render_variables_tag_bytes(vask::default_render_variables), "reva");
    return true;
}

} // namespace sample_data
