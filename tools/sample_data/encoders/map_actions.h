// How a level's script is made: a short table of actions, each with its type, flags,
// deactivation condition, delay and parameters (actions named by their names), turned
// into the map-action block a mesh stores by the map actions' own writer.
#pragma once

#include "map_actions/map_actions.h"

#include <cstdint>
#include <vector>

namespace sample_data {

struct script_parameter {
    vask::tag name;
    vask::int16 type;
    std::vector<vask::int32> values;          // one per element (two per point)
    std::vector<const char *> actions = {};   // type 3: the names of actions of the script
};

struct script_action {
    const char *name;
    vask::tag type;
    vask::uint32 flags;
    vask::int16 condition;
    vask::int32 delay;
    std::vector<script_parameter> parameters;
};

// The stored block of the script and its record count; empty when it cannot be made.
std::vector<uint8_t> map_action_block(const std::vector<script_action> &script, vask::int32 *count);

// The block as the map actions' fuzz target reads it: the record count (two bytes, big-endian), then the block.
std::vector<uint8_t> map_action_fuzz_seed(const std::vector<uint8_t> &block, vask::int32 count);

} // namespace sample_data
