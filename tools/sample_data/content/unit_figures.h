// The units' figures for the unit kinds of other content files: the same drawing as
// the three kinds of both armies (units.cpp), in a kind's own cloth. Sequences, in
// order: idle, move, hit, attack (its key frame the blow), death.
#pragma once

#include "sample_data/builder.h"
#include "sample_data/content/art.h"

namespace sample_data {

enum unit_figure_sequence : vask::int16 {
    figure_idle_sequence,
    figure_move_sequence,
    figure_hit_sequence,
    figure_attack_sequence,
    figure_death_sequence,
};

// A bitmap four times as wide and high, each texel repeated: a figure's frames are
// drawn in texels of four world units.
built_bitmap enlarged(const built_bitmap &b);

built_collection unit_figure_collection(const char *name, ramp cloth, vask::tag weapon_tag);

// The collection reference giving a unit kind's figures their two team colourings.
void add_team_colours(context &context, vask::tag unit_tag);

// The corpse a kind leaves (a projectile at rest showing the death sequence's last
// frame) and the death group that leaves it, both under the corpse's tag.
void add_corpse(context &context, vask::tag corpse_tag, vask::tag collection_tag, vask::int16 death_sequence);

// The unit definition of a kind whose monster and figures carry the kind's own tag.
void add_unit_definition(context &context, vask::tag unit_tag);

} // namespace sample_data
