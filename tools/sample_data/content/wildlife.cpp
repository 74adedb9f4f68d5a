// The wildlife that lives on the battlefields without a player: red deer that graze
// and bolt, chickens that peck round the hamlets, peasants in straw hats who walk
// their fields with a hoe, and hawks that soar over the hills, now gliding, now
// flapping. Each kind (class 5, nobody's friend and nobody's to command) names its
// behaviour, so the game gives each of its units a map action of that type as it
// comes into play; its collection has eight views of each sequence, each kind's texels
// as large as it needs to stand beside the soldiers at the game's usual distance: a
// peasant as tall as a soldier, a deer's head at a man's shoulder, a hen small but
// plainly a bird, a hawk's wings wider than a man is tall.
#include "sample_data/content/art.h"
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/unit_figures.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/simulation.h"

#include "graphics/bitmaps.h"

#include <cmath>
#include <string>

namespace sample_data {

using namespace vask;

namespace {

constexpr int views = 8;

// What a frame shows of its kind.
enum class pose { rest, walk, run, glide, hit, death };

struct frame_pose {
    pose what;
    int step;                // of the sequence
    double side, front;      // sine and cosine of the view's turn (front > 0: facing the viewer)
};

double ellipse(double x, double y, double cx, double cy, double a, double b)
{
    const double dx = (x - cx) / a, dy = (y - cy) / b;
    return dx * dx + dy * dy;
}

bool near_segment(double x, double y, double x0, double y0, double x1, double y1, double width)
{
    const double vx = x1 - x0, vy = y1 - y0, length2 = vx * vx + vy * vy;
    double t = length2 > 0 ? ((x - x0) * vx + (y - y0) * vy) / length2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
    return dx * dx + dy * dy <= width * width;
}

// A red deer, side on in the side views: a reddish-brown body on four thin legs, a
// pale belly and rump, the neck up and antlers on the head (lowered to the grass at
// rest), legs stretched fore and aft as it bounds.
uint8 deer_pixel(const frame_pose &p, int x, int y)
{
    const double cx = 15, ground = 23;
    if (p.what == pose::death) {
        const double lie = ground - 3 + (3 - p.step) * 1.5;
        if (ellipse(x, y, cx, lie, 9, 2.6) <= 1)
            return shade(red, 12 - p.step);
        if (y > lie && y <= lie + 3 && (x == int(cx + 5) || x == int(cx - 4) || x == int(cx + 7)))
            return shade(red, 7);
        if (ellipse(x, y, cx + 10, lie - 1, 2, 1.6) <= 1)
            return shade(red, 10);
        return 0;
    }
    const double s = p.side, c = p.front, as = std::fabs(s);
    const double lift = p.what == pose::run && p.step % 2 ? 2 : 0;
    const double by = 13 - lift, half_length = 3.5 + 6 * as;
    const int bright = p.what == pose::hit && p.step == 0 ? 8 : 0;
    const bool grazing = p.what == pose::rest;
    const double hx = cx + s * (half_length + 2.5), hy = grazing ? by + 5 + p.step : by - 6;
    auto head_or_antlers = [&]() -> uint8 {
        if (ellipse(x, y, hx, hy, 1.8, 1.5) <= 1)
            return shade(red, 14 + bright);
        if (near_segment(x, y, cx + s * (half_length - 1), by - 1, hx, hy, 1.1))
            return shade(red, 12 + bright);   // neck
        for (const double side : {-1.0, 1.0}) {
            const double ax = hx + side * (0.8 + 1.2 * std::fabs(c)) - s * 0.5;
            if (near_segment(x, y, hx, hy - 1, ax, hy - 5, 0.5) ||
                near_segment(x, y, ax - side * 0.2, hy - 3.5, ax + side * 1.5, hy - 4.5, 0.45))
                return shade(gold, 22);   // antlers
        }
        return 0;
    };
    // Facing away, the head is behind the body; facing the viewer, before it.
    if (c >= 0)
        if (const uint8 h = head_or_antlers())
            return h;
    if (ellipse(x, y, cx, by, half_length, 3.2) <= 1) {
        if (ellipse(x, y, cx - s * half_length, by - 0.5, 1.4, 1.6) <= 1)
            return shade(grey, 28);                                   // the white rump
        return y > by + 1 ? shade(gold, 18 + bright) : shade(red, 13 + bright);
    }
    if (c < 0)
        if (const uint8 h = head_or_antlers())
            return h;
    // Legs: a fore and a hind pair, the pair's two legs apart by the view's depth.
    for (int leg = 0; leg < 4; ++leg) {
        const bool fore = leg < 2;
        const double pair = (leg % 2 ? 1 : -1) * (0.6 + 1.6 * std::fabs(c));
        const double top_x = cx + (fore ? 1 : -1) * s * (half_length - 2) + pair;
        double swing = 0;
        if (p.what == pose::walk)
            swing = ((p.step + leg + (fore ? 0 : 1)) % 2 ? 1.5 : -1.5) * s;
        else if (p.what == pose::run)
            swing = (p.step % 2 ? 3.5 : 0.5) * (fore ? 1 : -1) * s;
        if (near_segment(x, y, top_x, by + 2, top_x + swing, ground - lift, 0.55))
            return shade(red, 8);
    }
    return 0;
}

// A hen: a round white body, the tail cocked up behind, a red comb and wattle, a
// yellow beak and legs; at rest it pecks.
uint8 chicken_pixel(const frame_pose &p, int x, int y)
{
    const double cx = 7, ground = 11;
    if (p.what == pose::death) {
        if (ellipse(x, y, cx, ground - 1 - (3 - p.step) * 0.5, 4.5, 1.4) <= 1)
            return shade(grey, 26 - 2 * p.step);
        return ellipse(x, y, cx + 4, ground - 1, 1, 0.8) <= 1 ? shade(red, 24) : uint8(0);
    }
    const double s = p.side, as = std::fabs(s);
    const double by = 7, half_length = 2.4 + 1.3 * as;
    const bool pecking = p.what == pose::rest && p.step == 1;
    const double hx = cx + s * (half_length + 0.6), hy = pecking ? by + 2 : by - 3;
    const int bright = p.what == pose::hit && p.step == 0 ? 3 : 0;
    if (ellipse(x, y, hx, hy - 1.6, 0.9, 0.8) <= 1)
        return shade(red, 26);                                        // comb
    if (ellipse(x, y, hx + s * 1.7, hy + 0.2, 0.9, 0.55) <= 1)
        return shade(gold, 28);                                       // beak
    if (ellipse(x, y, hx, hy, 1.4, 1.3) <= 1)
        return shade(grey, 29 + bright);
    if (ellipse(x, y, cx - s * (half_length - 0.5), by - 2.5, 1.1, 1.8) <= 1)
        return shade(grey, 22);                                       // tail
    if (ellipse(x, y, cx, by, half_length, 2.6) <= 1)
        return shade(grey, (y > by + 1 ? 24 : 29) + bright);
    for (const double leg : {-0.8, 0.8}) {
        const double swing = p.what == pose::walk || p.what == pose::run ? ((p.step % 2) ? leg : -leg) * s : 0;
        if (near_segment(x, y, cx + leg * (0.4 + 0.6 * std::fabs(p.front)), by + 2, cx + leg + swing, ground, 0.4))
            return shade(gold, 24);
    }
    return 0;
}

// A peasant in a brown smock belted with cord, a wide straw hat, green breeches, a
// hoe over the shoulder.
uint8 peasant_pixel(const frame_pose &p, int x, int y)
{
    const int w = 20, h = 30;
    if (p.what == pose::death) {
        const int top = h - 6 - (3 - p.step) * 4;
        if (y < top || y > h - 2 || x < 3 || x > w - 4)
            return 0;
        return x < 6 ? shade(gold, 26) : shade(gold, 11 - p.step);
    }
    const int facing = int(std::lround(p.side * 4));
    const int cx = w / 2 + facing / 2, bright = p.what == pose::hit && p.step == 0 ? 8 : 0;
    if ((y == 3 || y == 4) && std::abs(x - cx) <= 5)
        return shade(gold, 26 + (y == 3) * 2);                        // the hat's brim
    if (y >= 0 && y < 3 && std::abs(x - cx) <= 2)
        return shade(gold, 27);                                       // its crown
    if ((x - cx) * (x - cx) + (y - 6) * (y - 6) <= 5)
        return shade(gold, 23 + bright);                              // face
    // The hoe: its handle on the shoulder away from the viewer's left, the blade up.
    const int hx = cx + 5 + facing / 3;
    if (x == hx && y >= 2 && y <= 22)
        return shade(gold, 15);
    if (y >= 1 && y <= 2 && x >= hx - 2 && x <= hx)
        return shade(grey, 20);
    if (y >= 9 && y < 21 && std::abs(x - cx) <= 4 + (y - 9) / 6) {
        if (y == 15)
            return shade(gold, 24);                                   // the belt cord
        return shade(gold, 10 + bright - (y - 9) / 4);                // smock
    }
    if (y >= 21 && y < 29) {
        const int stride = p.what == pose::walk || p.what == pose::run ? p.step : 1;
        const int lean = (y - 21) * (stride - 1) / 4;
        if (std::abs(x - (cx - 2 + lean)) <= 1 || std::abs(x - (cx + 2 - lean)) <= 1)
            return shade(green, 8);
    }
    return 0;
}

// A hawk: a dark body and wings spread wide, beating up and down as it flaps, held
// flat and a little raised as it glides.
uint8 bird_pixel(const frame_pose &p, int x, int y)
{
    const double cx = 16, cy = 6;
    if (p.what == pose::death) {
        if (ellipse(x, y, cx, 10, 5 - p.step * 0.5, 1.3) <= 1)
            return shade(grey, 8);
        return 0;
    }
    const double s = p.side, span = 14 * (0.55 + 0.45 * std::fabs(p.front));
    if (ellipse(x, y, cx + s * 1.5, cy, 2.6 + 1.5 * std::fabs(s), 1.6) <= 1)
        return shade(grey, p.what == pose::hit && p.step == 0 ? 20 : 7);
    if (ellipse(x, y, cx + s * 4, cy - 0.8, 1.1, 1.1) <= 1)
        return shade(grey, 10);                                       // head
    static const double beats[] = {-5, -2, 3, -2};
    const double tip = p.what == pose::glide ? -1.2 : beats[p.step % 4];
    for (const double side : {-1.0, 1.0}) {
        const double tx = cx + side * span, ty = cy + tip;
        const double bend_x = cx + side * span * 0.5, bend_y = cy + tip * 0.35 - (p.what == pose::glide ? 0.6 : 0);
        if (near_segment(x, y, cx, cy, bend_x, bend_y, 1.4) || near_segment(x, y, bend_x, bend_y, tx, ty, 0.8))
            return shade(grey, std::fabs(x - cx) > span * 0.8 ? 4 : 9);
    }
    return 0;
}

struct wild_sequence {
    const char *name;
    pose what;
    int steps;
    int16 ticks, loop;
};

struct wild_kind {
    const char *name;
    tag unit_tag, behaviour;
    uint8 (*paint)(const frame_pose &, int, int);
    int16 width, height;            // in texels
    int16 units_per_texel;          // world units
    int16 radius, top;              // of the collision cylinder, in texels
    int16 vitality, speed;
    bool flies;
    std::vector<wild_sequence> sequences;   // rest, walk, hit, death, then the kind's own
    std::vector<std::string> type_names, names;
};

const wild_kind kinds[] = {
    {"deer", deer_unit_tag, four_cc("deer"), deer_pixel, 30, 24, 14, 10, 24, 40, 30, false,
     {{"graze", pose::rest, 2, 12, 0}, {"walk", pose::walk, 4, 3, 0}, {"hit", pose::hit, 2, 3, 0},
      {"death", pose::death, 4, 4, 3}, {"bound", pose::run, 4, 2, 0}},
     {"Red Deer", "Red Deer"}, {}},
    {"chicken", chicken_unit_tag, four_cc("chic"), chicken_pixel, 14, 12, 10, 5, 12, 8, 12, false,
     {{"peck", pose::rest, 2, 8, 0}, {"walk", pose::walk, 2, 3, 0}, {"hit", pose::hit, 2, 3, 0},
      {"death", pose::death, 4, 4, 3}},
     {"Chicken", "Chickens"}, {}},
    {"peasant", peasant_unit_tag, four_cc("peas"), peasant_pixel, 20, 30, 11, 7, 30, 30, 16, false,
     {{"idle", pose::rest, 1, 8, 0}, {"walk", pose::walk, 4, 4, 0}, {"hit", pose::hit, 2, 3, 0},
      {"death", pose::death, 4, 4, 3}},
     {"Peasant", "Peasants"}, {"Abel", "Bertha", "Cuthbert", "Dora", "Egbert", "Maud", "Piers", "Tilda"}},
    // The hawk's cylinder is its body, not its wings: nothing bumps into a bird, and a
    // click on the ground beside one soaring over it stays a click on the ground.
    {"hawk", hawk_unit_tag, four_cc("soar"), bird_pixel, 32, 12, 12, 4, 12, 10, 40, true,
     {{"flap", pose::walk, 4, 3, 0}, {"flap", pose::walk, 4, 3, 0}, {"hit", pose::hit, 2, 3, 0},
      {"death", pose::death, 4, 4, 3}, {"glide", pose::glide, 1, 8, 0}},
     {"Hawk", "Hawks"}, {}},
};
enum : int16 { rest_sequence, walk_sequence, hit_sequence, death_sequence, own_sequence };

built_collection wild_collection(const wild_kind &k)
{
    art_collection a;
    a.c.colors = palette();
    for (const wild_sequence &s : k.sequences) {
        std::vector<std::vector<int16>> frames;
        for (int step = 0; step < s.steps; ++step) {
            std::vector<int16> row;
            for (int v = 0; v < views; ++v) {
                const double turn = v * 3.14159265 / 4;
                const frame_pose p = {s.what, step, std::sin(turn), std::cos(turn)};
                // Run-length encoded, as the view draws a unit's frames.
                const built_bitmap texels = art(k.name, k.width, k.height,
                                                [&](int x, int y) { return k.paint(p, x, y); },
                                                _bitmap_run_length_encoded);
                // Feet (a bird's belly) at the key point, at the bottom of the frame.
                row.push_back(a.add_frame(texels, point2d{int16(k.width / 2), int16(k.height - 1)}));
            }
            frames.push_back(row);
        }
        a.add_sequence(s.name, frames);
        built_sequence &b = a.c.sequences.back();
        b.ticks_per_frame = s.ticks;
        b.loop_frame = s.loop;
        // The sequence's scale makes a texel the kind's size in world units (6554 is
        // one); the collision cylinder's extents are in texels.
        b.scale = uint32(6554 * k.units_per_texel);
        b.extents[0] = k.radius;
        b.extents[1] = 0;
        b.extents[2] = k.top;
    }
    return a.c;
}

tag list_tag(tag unit, char which) { return (unit & 0xFFFFFF00u) | uint32(uint8(which)); }

} // namespace

bool write_wildlife(context &context)
{
    for (const wild_kind &k : kinds) {
        context.add_tag(collection_group_tag, k.unit_tag, collection_tag_bytes(wild_collection(k)));
        // One colouring: wild things wear no team's colours.
        collection_reference reference{};
        reference.collection_tag = k.unit_tag;
        reference.permutation_count = 1;
        context.add_tag(collection_reference_group_tag, k.unit_tag, collection_reference_tag_bytes(reference));

        // No outline or vitality bar; a bird keeps its height over the ground it flies over.
        object_definition body = {};
        body.flags = k.flies ? _object_definition_follows_surface : 0;
        body.gravity = k.flies ? 0 : -2;
        body.vitality = k.vitality;
        body.scale = 256;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        context.add_tag(object_definition_group_tag, k.unit_tag, object_definition_tag_bytes(body));

        // The carcass stays where it fell.
        add_corpse(context, list_tag(k.unit_tag, 'c'), k.unit_tag, death_sequence);

        context.add_text_tag(four_cc("stli"), list_tag(k.unit_tag, 't'), k.type_names);
        if (!k.names.empty())
            context.add_text_tag(four_cc("stli"), list_tag(k.unit_tag, 'n'), k.names);

        monster_definition m = empty_monster_definition();
        // Drawn out of the player's sight too (0x2000); a bird moves every tick (0x1) and
        // passes over buildings and out of reach of swords (0x8).
        m.flags = 0x2000 | (k.flies ? 0x1 | 0x8 : 0);
        m.collection_tag = k.unit_tag;
        m.object_tag = k.unit_tag;
        m.ambient_life_tag = k.behaviour;
        m.sequences[_monster_sequence_idle] = rest_sequence;
        m.sequences[_monster_sequence_moving] = walk_sequence;
        m.sequences[_monster_sequence_hit] = hit_sequence;
        // The behaviours' gaits: 19 runs (the deer bounds), 20 glides (the hawk).
        if (k.sequences.size() > size_t(own_sequence))
            m.sequences[k.flies ? _monster_sequence_gliding : _monster_sequence_running] = own_sequence;
        m.friendly_spacing = 32;
        if (!k.flies) {
            m.terrain_values[terrain_cliff] = -1;
            m.terrain_values[terrain_water] = -1;
        }
        for (uint8_t &f : m.terrain_speed_factors)
            f = 255;
        m.turning_rate = 1092;
        m.speed = k.speed;
        m.mirror_chance = 32768;
        // Birds fly above the fighting: nothing on the ground bumps into them.
        m.layer = k.flies ? 0 : 1;
        m.death_group_tag = m.gib_death_group_tag = list_tag(k.unit_tag, 'c');
        m.gib_threshold = 32768;
        m.flinch_threshold = 6553;
        m.type_names_tag = list_tag(k.unit_tag, 't');
        if (!k.names.empty())
            m.individual_names_tag = list_tag(k.unit_tag, 'n');
        m.monster_class = 5;
        m.keep_away_distance = 1;
        m.unknown400 = 30;
        context.add_tag(monster_definition_group_tag, k.unit_tag, monster_definition_tag_bytes(m));
        add_unit_definition(context, k.unit_tag);
    }
    return true;
}

} // namespace sample_data
