// What the levels' writers share: markers placed on a built landscape.
#pragma once

#include "sample_data/content/landscape.h"

#include <cstring>

namespace sample_data {

// The unit definitions the levels' palettes name, one pair per team.
constexpr vask::tag soldier_unit_tag = vask::four_cc("sold");
constexpr vask::tag archer_unit_tag = vask::four_cc("arch");

inline vask::marker_palette_entry level_palette_entry(vask::int16 type, vask::tag definition, vask::int16 team)
{
    vask::marker_palette_entry e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.definition_tag = definition;
    e.option1 = team;   // +8: the team
    e.scoring_kinds = 0xFFFFFFFF;
    e.definition_index = vask::NONE;
    return e;
}

// A marker at cell position (x, y), standing on the ground, facing the angle.
inline vask::marker_data level_marker(const built_mesh &mesh, vask::int16 type, vask::int16 palette_index,
                                      vask::int32 x, vask::int32 y, vask::uint16 facing)
{
    vask::marker_data m;
    std::memset(&m, 0, sizeof m);
    m.type = type;
    m.palette_index = palette_index;
    m.position = {x, y, landscape_height(mesh, x, y)};
    m.values[0] = vask::int16(facing);
    m.instance = vask::NONE;
    return m;
}

} // namespace sample_data
