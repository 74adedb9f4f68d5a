// The dependency list of {group, subgroup} pairs; no part of the game fills it.
// Used only by tools through add_dependency.
#include "cseries/dependencies.h"

#include "cseries/errors.h"
#include "cseries/machine.h"

namespace vask {

namespace {

dependency *dependencies = nullptr;
int16 count = 0;

} // namespace

void allocate_dependency_list()
{
    const int32 bytes = maximum_dependencies * int32(sizeof(dependency));
    dependencies = static_cast<dependency *>(allocate_memory(uint32(bytes)));
    if (!dependencies)
        report_error(error_out_of_memory, "cseries/dependencies", __LINE__,
                     "couldn't allocate #%d bytes for dependency list.", bytes);
    count = 0;
}

void add_dependency(tag group_tag, tag subgroup_tag)
{
    if (!dependencies || count >= maximum_dependencies || group_tag == four_cc("pref"))
        return;
    for (int16 i = 0; i < count; ++i)
        if (dependencies[i].group_tag == group_tag && dependencies[i].subgroup_tag == subgroup_tag)
            return;
    dependencies[count++] = {group_tag, subgroup_tag};
}

void dispose_dependency_list()
{
    free_memory_and_clear(&dependencies);
    count = 0;
}

int16 dependency_count() { return count; }
const dependency *get_dependencies() { return dependencies; }

} // namespace vask
