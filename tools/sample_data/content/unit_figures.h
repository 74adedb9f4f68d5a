// The units' figures for the unit kinds of other content files: the same drawing as
// the kinds of both armies (units.cpp, figures.h); a caster ('wmag') carries a staff
// whose head glows in its sign's ramp. Sequences, in order: idle, move, hit, attack
// (its key frame the blow), death.
#pragma once

#include "sample_data/builder.h"
#include "sample_data/content/art.h"
#include "sample_data/content/figures.h"

namespace sample_data {

built_collection unit_figure_collection(const char *name, ramp sign, vask::tag weapon_tag);

// The collection reference giving a unit kind's figures their two team colourings.
void add_team_colours(context &context, vask::tag unit_tag);

// The corpse a kind leaves (a projectile at rest showing the death sequence's last
// frame) and the death group that leaves it, both under the corpse's tag.
void add_corpse(context &context, vask::tag corpse_tag, vask::tag collection_tag, vask::int16 death_sequence);

// The unit definition of a kind whose monster and figures carry the kind's own tag.
void add_unit_definition(context &context, vask::tag unit_tag);

} // namespace sample_data
