// Least stand-in for the renderer until the renderer subsystem is built; the
// entry file registers these with the shell. Its start-up already hands the
// collections their table builders, which the real renderer keeps doing.
#include "render/render.h"

#include "render/shading_tables.h"

namespace vask {

void initialize_render()
{
    register_shading_table_builders();
}

} // namespace vask
