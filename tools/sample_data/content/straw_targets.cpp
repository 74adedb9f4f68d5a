// The straw target of the training field ('strw'): a sack stuffed with straw on a
// wooden stake, arms of bundled straw on a crossbar and a straw head, a painted target
// in its side's colour on its chest. It stands where it is put: it never walks, turns
// or strikes back, and knocked down it lies by its broken stake. Its collection, body,
// remains, monster and unit definitions and its name.
#include "sample_data/content/art.h"
#include "sample_data/content/landscape.h"
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/unit_figures.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/simulation.h"

#include "graphics/bitmaps.h"
#include "graphics/shapes.h"

#include <algorithm>
#include <cmath>

namespace sample_data {

using namespace vask;

namespace {

constexpr int target_views = 8;
constexpr double target_pi = 3.14159265358979;

// The frame: wide enough for the target lying on its side; the stake's foot at the key
// point. A texel is eight world units, as the soldiers' are: the target stands as tall
// as a man.
constexpr int target_canvas_width = 80, target_canvas_height = 48;
constexpr int target_key_x = 40, target_key_y = 44;
constexpr int32 target_units_per_texel = 8;

// Its own paint in the spare entries of the palette (192 on), outside both team
// ranges: straw and wood in ramps of sixteen, twine, and the rim.
constexpr int target_straw_first = 192, target_wood_first = 208, target_twine = 224, target_rim = 255;

std::vector<rgb_color> target_palette()
{
    std::vector<rgb_color> colors = palette();
    const struct {
        int first;
        double r, g, b;
    } ramps[] = {{target_straw_first, 0.98, 0.86, 0.50}, {target_wood_first, 0.55, 0.36, 0.18}};
    for (const auto &r : ramps)
        for (int i = 0; i < 16; ++i) {
            const double level = 0.30 + 0.70 * double(i + 1) / 16;
            colors[size_t(r.first + i)] =
                color_of(uint16(65535 * r.r * level), uint16(65535 * r.g * level), uint16(65535 * r.b * level));
        }
    colors[target_twine] = color_of(20000, 14000, 8000);
    colors[target_rim] = color_of(4000, 3500, 3000);
    return colors;
}

uint8 straw_colour(int level) { return uint8(target_straw_first + std::clamp(level, 0, 15)); }
uint8 stake_colour(int level) { return uint8(target_wood_first + std::clamp(level, 0, 15)); }

uint32 target_noise(int x, int y)
{
    uint32 h = uint32(x) * 374761393u + uint32(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// What a frame shows: the view's turn, how far the target has tipped over (0 upright,
// 1 lying), the flash of a blow and straw knocked loose.
struct target_pose {
    double side, front;   // sine and cosine of the view's turn (front > 0: its face to the viewer)
    double fall = 0;
    int brighten = 0;
    bool loose_straw = false;
};

// The texel at (u, h) of the upright target: u across it from the stake (texels, to
// the right), h up from the ground. 0 where there is nothing.
uint8 target_texel(const target_pose &p, double u, double h, int x, int y)
{
    const double width = 0.55 + 0.45 * std::fabs(p.front);   // turned side on, it is narrower
    const int light = u < 0 ? 2 : -1;                          // lit from the left
    const int b = p.brighten;
    const int grain = int(target_noise(x, y) % 3);
    // The head: a ball of straw bound at the neck.
    const double hx = u / 3.6, hy = (h - 32.5) / 3.8;
    if (hx * hx + hy * hy <= 1)
        return straw_colour(10 + light + b - grain);
    if (h >= 28 && h < 29.2 && std::fabs(u) <= 2.2)
        return target_twine;
    // The arms: straw bundled round a crossbar, foreshortened as the target turns.
    const double reach = 2 + 10 * std::fabs(p.front);
    if (h >= 23.5 && h <= 26.5 && std::fabs(u) <= reach) {
        if (std::fabs(std::fabs(u) - (reach - 1.5)) < 0.6)
            return target_twine;   // tied at the wrists
        return straw_colour(9 + light + b - grain + (int(h * 2) % 3 == 0 ? -2 : 0));
    }
    // The body: a sack of straw, bound at the waist; on its front a painted target in
    // the side's colour with a pale ring.
    const double bx = u / (6.5 * width), by = (h - 20) / 8.5;
    const double body = bx * bx + by * by;
    if (body <= 1) {
        if (p.front > 0.2) {
            const double tx = u / (width * p.front), ty = h - 21;
            const double r = std::sqrt(tx * tx + ty * ty);
            if (r < 1.6)
                return shade(gold, 26 + b);
            if (r < 3.0)
                return shade(grey, 28 + b);
            if (r < 4.5)
                return shade(gold, 22 + b);
            if (r < 5.3)
                return shade(grey, 26 + b);
        }
        if (h >= 13.2 && h < 14.4)
            return target_twine;
        // Stalks running down the sack, a darker one every few texels.
        const int column = int(std::floor(u * 1.5));
        const int stalk = (column + int(target_noise(column, 7) % 2)) % 4 == 0 ? -3 : 0;
        return straw_colour(11 + light + b - grain + stalk - int(body * 3));
    }
    // The stake from the ground up into the sack; below the sack, bristles of straw.
    if (std::fabs(u) <= 1.1 && h >= 0 && h <= 30)
        return stake_colour(9 + (u < 0 ? 2 : 0) - int(target_noise(x, y) % 2));
    if (h > 9.5 && h < 11.5 && std::fabs(u) < 4.5 * width && target_noise(x, y) % 3 == 0)
        return straw_colour(7 + b);
    return 0;
}

// The frame of a pose seen from a view: each texel taken back to the upright target
// (tipping over to the right about the stake's foot, which slides left as it falls so
// that the fallen target lies round its spot), loose straw about it, then the rim.
built_bitmap draw_target(const target_pose &p)
{
    const double angle = p.fall * target_pi / 2, c = std::cos(angle), s = std::sin(angle);
    const double foot_x = target_key_x - 16 * p.fall;
    std::vector<uint8> texels(size_t(target_canvas_width * target_canvas_height), 0);
    for (int y = 0; y < target_canvas_height; ++y)
        for (int x = 0; x < target_canvas_width; ++x) {
            const double dx = x + 0.5 - foot_x, dy = target_key_y - (y + 0.5);
            const double u = dx * c - dy * s, h = dx * s + dy * c;
            uint8 t = target_texel(p, u, h, x, y);
            const bool about = std::fabs(x + 0.5 - target_key_x) < 16 && y > target_key_y - 22 && y <= target_key_y;
            if (!t && p.loose_straw && about && target_noise(x * 3, y * 5) % 23 == 0)
                t = straw_colour(8);
            texels[size_t(y * target_canvas_width + x)] = t;
        }
    std::vector<uint8> out = texels;
    for (int y = 0; y < target_canvas_height; ++y)
        for (int x = 0; x < target_canvas_width; ++x) {
            if (texels[size_t(y * target_canvas_width + x)])
                continue;
            const auto at = [&](int xx, int yy) {
                return xx >= 0 && xx < target_canvas_width && yy >= 0 && yy < target_canvas_height &&
                       texels[size_t(yy * target_canvas_width + xx)];
            };
            if (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1))
                out[size_t(y * target_canvas_width + x)] = target_rim;
        }
    return art("straw target", target_canvas_width, target_canvas_height,
               [&](int x, int y) { return out[size_t(y * target_canvas_width + x)]; }, _bitmap_run_length_encoded);
}

uint16 target_hue_of(const rgb_color &c)
{
    rgb_color hsv;
    rgb_to_hsv(&c, &hsv);
    return hsv.red;
}

// Sequences: standing (also its "moving", which it never does), struck, knocked down.
enum : int16 { standing_sequence, struck_sequence, knocked_down_sequence };

built_collection target_collection()
{
    art_collection a;
    a.c.colors = target_palette();
    // The painted target takes the side's primary colour (the gold ramp), as a
    // soldier's tunic does.
    for (int r = 0; r < 2; ++r) {
        color_range range = team_colour_range(r != 0);
        range.reference_hue = target_hue_of(a.c.colors[size_t((r ? blue : gold) + 24)]);
        a.c.ranges.push_back(range);
    }
    const auto sequence = [&](const char *name, int steps, int16 ticks, int16 loop,
                              target_pose (*make)(int step, double side, double front)) {
        std::vector<std::vector<int16>> frames;
        for (int step = 0; step < steps; ++step) {
            std::vector<int16> row;
            for (int v = 0; v < target_views; ++v) {
                const double turn = v * target_pi / 4;
                row.push_back(a.add_frame(draw_target(make(step, std::sin(turn), std::cos(turn))),
                                          point2d{int16(target_key_x), int16(target_key_y)}));
            }
            frames.push_back(row);
        }
        a.add_sequence(name, frames);
        built_sequence &b = a.c.sequences.back();
        b.ticks_per_frame = ticks;
        b.loop_frame = loop;
        b.scale = uint32(6554 * target_units_per_texel);
        b.extents[0] = 7;    // radius, in texels
        b.extents[1] = 0;
        b.extents[2] = 37;   // top
    };
    sequence("standing", 1, 8, 0, [](int, double side, double front) { return target_pose{side, front}; });
    sequence("struck", 2, 3, 0, [](int step, double side, double front) {
        target_pose p{side, front};
        p.fall = step == 0 ? 0.0 : 0.06;
        p.brighten = step == 0 ? 4 : 0;
        p.loose_straw = true;
        return p;
    });
    sequence("knocked down", 4, 4, 3, [](int step, double side, double front) {
        target_pose p{side, front};
        p.fall = (step + 1) / 4.0;
        p.loose_straw = step == 3;
        return p;
    });
    // The ground shadow every frame names (entry 0): a small soft ellipse under the
    // stake, 3 x 2 ground texels of 64 world units.
    a.c.bitmaps.push_back(pattern_bitmap("shadow", 3, 2, [](int x, int y) {
        const double dx = (x - 1.0) / 1.6, dy = (y - 0.5) / 1.0, d = dx * dx + dy * dy;
        return d >= 1.0 ? 0 : int(std::lround(120 * (1.0 - d)));
    }));
    built_shadow shadow;
    shadow.x = 96 << 10;
    shadow.y = 64 << 10;
    shadow.bitmap = int16(a.c.bitmaps.size() - 1);
    a.c.shadows.push_back(shadow);
    return a.c;
}

tag target_list_tag(char which) { return (straw_target_unit_tag & 0xFFFFFF00u) | uint32(uint8(which)); }

} // namespace

bool write_straw_targets(context &context)
{
    context.add_tag(collection_group_tag, straw_target_unit_tag, collection_tag_bytes(target_collection()));
    add_team_colours(context, straw_target_unit_tag);

    // Its vitality shows under it as a soldier's does; a few blows bring it down.
    object_definition body = {};
    body.flags = _object_definition_outline | _object_definition_vitality_bar;
    body.gravity = -2;
    body.vitality = 60;
    body.scale = 256;
    for (int16 &m : body.damage_modifiers)
        m = 256;
    context.add_tag(object_definition_group_tag, straw_target_unit_tag, object_definition_tag_bytes(body));

    // Knocked down, it stays where it fell.
    add_corpse(context, target_list_tag('c'), straw_target_unit_tag, knocked_down_sequence);
    context.add_text_tag(four_cc("stli"), target_list_tag('t'), {"Straw Target", "Straw Targets"});

    // No speed, no turning and no attack: it stands and takes the blows. Its class is
    // the soldiers', so that a click on it is an attack.
    monster_definition m = empty_monster_definition();
    m.collection_tag = straw_target_unit_tag;
    m.object_tag = straw_target_unit_tag;
    m.sequences[_monster_sequence_idle] = standing_sequence;
    m.sequences[_monster_sequence_moving] = standing_sequence;
    m.sequences[_monster_sequence_hit] = struck_sequence;
    m.friendly_spacing = 51;
    m.terrain_values[terrain_cliff] = -1;
    for (uint8_t &f : m.terrain_speed_factors)
        f = 255;
    m.turning_rate = 0;
    m.speed = 0;
    m.mirror_chance = 0;
    m.layer = 1;
    m.attack_count = 0;
    m.death_group_tag = m.gib_death_group_tag = target_list_tag('c');
    m.gib_threshold = 32768;
    m.flinch_threshold = 6553;
    m.type_names_tag = target_list_tag('t');
    m.monster_class = 0;
    m.vision_range = 0;
    m.power = 10;
    m.point_value = 1;
    m.unknown400 = 30;
    context.add_tag(monster_definition_group_tag, straw_target_unit_tag, monster_definition_tag_bytes(m));
    add_unit_definition(context, straw_target_unit_tag);
    return true;
}

} // namespace sample_data
