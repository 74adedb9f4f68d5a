// What lies about the battlefield for bowmen to pick up: a keg of pitch (item kind 8)
// and a quiver of arrows (item kind 6), both of the bowmen's carry class, lying where
// the levels' projectile markers put them. Their collection ('item': a hooped barrel
// and a leather quiver with fletchings), their body, and their projectile definitions.
#include "sample_data/content/art.h"
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/simulation.h"

#include <cmath>
#include <cstdlib>

namespace sample_data {

using namespace vask;

namespace {

// Sequence numbers of the items' collection.
enum : int16 { keg_sequence, quiver_sequence };

// A barrel standing on end: staves in brown-gold, darker at the sides, two iron hoops.
built_bitmap keg_picture()
{
    const int w = 44, h = 56;
    return art("keg", int16(w), int16(h), [=](int x, int y) -> uint8 {
        // The staves bulge at the middle.
        const double bulge = 1.0 - 0.18 * std::pow((y - h / 2.0) / (h / 2.0), 2);
        const int half = int(w / 2 * bulge) - 1;
        const int dx = std::abs(x - w / 2);
        if (dx > half || y < 2)
            return 0;
        if (y < 6)
            return shade(gold, 12 + dx * 6 / (half + 1));   // the lid
        if (std::abs(y - 14) <= 1 || std::abs(y - h + 12) <= 1)
            return shade(grey, 14 - dx * 6 / (half + 1));   // hoops
        const int stave = (x / 5) % 2;
        return shade(gold, 20 - dx * 10 / (half + 1) - 3 * stave);
    }, _bitmap_run_length_encoded);
}

// A quiver leaning over: a leather tube with a strap and a spray of red fletchings.
built_bitmap quiver_picture()
{
    const int w = 36, h = 60;
    return art("quiver", int16(w), int16(h), [=](int x, int y) -> uint8 {
        const int axis = 12 + y * 10 / h;   // leaning right toward its foot
        const int dx = x - axis;
        if (y < 14) {
            // Fletchings fanning out of the mouth.
            if (std::abs(dx - (y - 14) / 3) <= 1 && (x + y) % 3 != 0)
                return shade(red, 22 + (x % 3) * 2);
            return 0;
        }
        if (std::abs(dx) <= 5) {
            if (std::abs(y - 30) <= 1)
                return shade(gold, 26);   // the strap's buckle band
            return shade(red, 8 + (5 - std::abs(dx)));
        }
        return 0;
    }, _bitmap_run_length_encoded);
}

built_collection item_collection()
{
    art_collection a;
    a.c.colors = palette();
    // Key points at the foot, so each stands on the ground.
    a.add_sequence("keg", {{a.add_frame(keg_picture(), point2d{22, 54})}});
    a.add_sequence("quiver", {{a.add_frame(quiver_picture(), point2d{18, 58})}});
    for (built_sequence &s : a.c.sequences) {
        s.extents[0] = 24;    // radius
        s.extents[1] = 0;     // bottom
        s.extents[2] = 56;    // top
    }
    return a.c;
}

projectile_definition carried_item(int16 sequence, int16 item_kind)
{
    projectile_definition d = empty_projectile_definition();
    d.flags = 0x100;   // lies where it comes to rest
    d.object_tag = four_cc("item");
    d.collection_tag = four_cc("item");
    d.sequences[0] = sequence;
    d.projectile_class = item_kind;
    d.carriable_kind = bowman_carry_class;
    d.lifetime = 30000;
    return d;
}

} // namespace

bool write_carried_items(context &context)
{
    context.add_tag(collection_group_tag, four_cc("item"), collection_tag_bytes(item_collection()));
    object_definition body = {};
    body.gravity = -2;
    body.elasticity = 0;
    body.vitality = 20;
    body.scale = 256;
    for (int16 &m : body.damage_modifiers)
        m = 256;
    context.add_tag(object_definition_group_tag, four_cc("item"), object_definition_tag_bytes(body));
    context.add_tag(projectile_definition_group_tag, keg_item_tag,
                    projectile_definition_tag_bytes(carried_item(keg_sequence, 8)));
    context.add_tag(projectile_definition_group_tag, quiver_item_tag,
                    projectile_definition_tag_bytes(carried_item(quiver_sequence, 6)));
    return true;
}

} // namespace sample_data
