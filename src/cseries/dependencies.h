// The dependency list: {group, subgroup} pairs collected while definitions are read.
// Nothing in the game fills it; it is kept for tools that list a map's tags.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr int maximum_dependencies = 1000;

struct dependency {
    tag group_tag;
    tag subgroup_tag;
};

void allocate_dependency_list();
void add_dependency(tag group_tag, tag subgroup_tag);
void dispose_dependency_list();
int16 dependency_count();
const dependency *get_dependencies();

} // namespace vask
