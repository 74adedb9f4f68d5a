// The figures of the units: a small jointed body seen from eight sides, drawn into a
// collection with its five sequences (idle, move, hit, attack, death) and its ground
// shadow. Every kind of unit is drawn by it, each with the things it carries: the team
// colours (the primary and secondary ranges) cover the tunic, sleeves, hood and
// breeches and the shield or cloak, the skin, wood, steel and leather stay the kind's
// own, and a dark rim round the whole figure keeps it apart from the ground.
#pragma once

#include "sample_data/content/art.h"

namespace sample_data {

// Sequence numbers of a figure's collection.
enum figure_sequence : vask::int16 {
    figure_idle_sequence,
    figure_move_sequence,
    figure_hit_sequence,
    figure_attack_sequence,
    figure_death_sequence,
    number_of_figure_sequences
};

// What the figure holds, which gives its silhouette and the movement of its attack.
enum figure_gear : int {
    sword_and_shield,   // a blade raised over the head and swung down; a round shield
    bow_and_quiver,     // a bow as tall as the figure, drawn to the cheek and loosed
    sling_and_pouch,    // a sling whirled over the head and let fly
    staff,              // a long staff raised high and brought down (casters, healers)
};

struct figure_style {
    const char *name;     // the bitmaps' name
    figure_gear gear;
    bool helmet;          // a steel cap instead of a hood of the primary colour
    bool cloak;           // a cloak of the secondary colour down the back
    int sign = -1;        // a staff's head: the ramp (art.h) of its glowing sign, or a steel knob
    bool blade = false;   // a staff's head: a long axe blade and spike (a halberd)
};

// The figure's height from its feet, in world units: about five eighths of a cell,
// so that at the default camera it stands some 28 pixels tall on a 640 x 480 view.
constexpr vask::int32 figure_height = 320;

// The collection: the unit palette (with its primary and secondary colour ranges),
// eight views of each sequence's frames, and the ground shadow entry every frame names.
// The attack's key frame is where the blow lands or the missile leaves; the death
// ends lying on the ground, the frame a corpse keeps. The sequences' ticks per frame
// and sounds are the caller's.
built_collection figure_collection(const figure_style &style);

} // namespace sample_data
