// What the levels' writers share: markers placed on a built landscape.
#pragma once

#include "sample_data/content/landscape.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace sample_data {

// The unit definitions the levels' palettes name.
constexpr vask::tag soldier_unit_tag = vask::four_cc("sold");
constexpr vask::tag archer_unit_tag = vask::four_cc("arch");
constexpr vask::tag slinger_unit_tag = vask::four_cc("thro");
// The halberdier: the player's heavy foot (definition class 1, which skirmishers
// fight rather than evade).
constexpr vask::tag halberdier_unit_tag = vask::four_cc("halb");

// What bowmen pick up (carried_items.cpp): a keg of pitch and a quiver, of their
// carry class.
constexpr vask::int16 bowman_carry_class = 1;
constexpr vask::tag keg_item_tag = vask::four_cc("kegp");
constexpr vask::tag quiver_item_tag = vask::four_cc("quiv");

// The tutorial level, which the main menu's Tutorial row starts.
constexpr vask::tag tutorial_level_tag = vask::four_cc("00tm");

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

// A model's marker: standing at (x, y, z) with its local axes along the world's
// turned by `turn` quarter turns (facing at +32, elevation at +34), showing the
// permutation (the first word of its user data).
inline vask::marker_data level_model_marker(vask::int16 palette_index, vask::int32 x, vask::int32 y, vask::int32 z,
                                            int turn, vask::int16 permutation = 0)
{
    vask::marker_data m;
    std::memset(&m, 0, sizeof m);
    m.type = vask::_marker_model;
    m.palette_index = palette_index;
    m.position = {x, y, z};
    m.values[4] = vask::int16(vask::uint16(16384 * (1 + turn)));
    m.values[5] = vask::int16(vask::uint16(49152));
    std::memcpy(m.user_data, &permutation, sizeof permutation);
    m.instance = vask::NONE;
    return m;
}

// The lowest of the ground heights at the corners of a w x h cell rectangle, so
// that a building's walls reach the ground on a slope.
inline vask::int32 lowest_corner(const built_mesh &mesh, vask::int32 cx, vask::int32 cy, vask::int32 w, vask::int32 h)
{
    vask::int32 lowest = INT32_MAX;
    for (vask::int32 y = cy; y <= cy + h; ++y)
        for (vask::int32 x = cx; x <= cx + w; ++x)
            lowest = std::min(lowest, vask::int32(landscape_height(mesh, x * 512, y * 512)));
    return lowest;
}

// Small deterministic scatter for woods and groves.
inline vask::uint32 scatter(vask::uint32 &state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

// The furniture's tags (world_furniture.cpp).
constexpr vask::tag bridge_model_tag = vask::four_cc("brdg");
constexpr vask::tag house_model_tag = vask::four_cc("hous");
constexpr vask::tag tower_model_tag = vask::four_cc("towr");
constexpr vask::tag windmill_animation_tag = vask::four_cc("mill");
constexpr vask::tag tree_scenery_tag = vask::four_cc("tree");
constexpr vask::tag rock_scenery_tag = vask::four_cc("rock");
constexpr vask::tag bush_scenery_tag = vask::four_cc("bush");
constexpr vask::tag post_scenery_tag = vask::four_cc("post");
// The flag the flag game kind fights over, and that kind.
constexpr vask::tag flag_scenery_tag = vask::four_cc("flag");
constexpr vask::int16 flag_scoring_kind = 7;
constexpr vask::tag fence_connector_tag = vask::four_cc("fenc");
constexpr vask::tag level_wind_tag = vask::four_cc("wind");

} // namespace sample_data
