// Least stand-in for the mesh until the world subsystem is built; the
// entry file registers these with the shell.
#include "world/mesh.h"

#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "tag_files/tag_files.h"

namespace vask {

void initialize_mesh() {}

bool load_mesh(tag map_tag)
{
    if (find_tag(four_cc("mesh"), map_tag) != uint32(NONE))
        return true;
    report_error(error_data_missing, "world/mesh", __LINE__, "couldn't read header for %s definition '%s'.", "mesh",
                 tag_to_string(map_tag));
    return false;
}

uint32 get_current_mesh_flags() { return 0; }

} // namespace vask
