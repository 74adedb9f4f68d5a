// The units' figures (see figures.h): a jointed body of capsules and discs posed in
// three dimensions, turned to each of the eight views, drawn far to near with light
// from the upper left, then ringed with a dark rim.
#include "sample_data/content/figures.h"

#include "graphics/bitmaps.h"
#include "graphics/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace sample_data {

using namespace vask;

namespace {

constexpr int16 views = 8;
constexpr double pi = 3.14159265358979;

// The frame: 48 x 48 texels with the feet at (24, 44); a texel is eight world units.
constexpr int canvas = 48;
constexpr int key_x = 24, key_y = 44;
constexpr int32 world_units_per_texel = 8;
static_assert(figure_height == 40 * world_units_per_texel);

// The figure's own paint, in the spare greys of the shared palette (192 on), outside
// both team ranges: skin, wood, steel and leather in ramps of sixteen, and the rim.
enum paint : int { primary, secondary, skin, wood, steel, leather, fletching, rim, sign };
constexpr int skin_first = 192, wood_first = 208, steel_first = 224, leather_first = 240, rim_colour = 255;

std::vector<rgb_color> figure_palette()
{
    std::vector<rgb_color> colors = palette();
    const struct {
        int first, count;
        double r, g, b;
    } ramps[] = {{skin_first, 16, 0.96, 0.74, 0.58},
                 {wood_first, 16, 0.62, 0.40, 0.20},
                 {steel_first, 16, 0.80, 0.85, 0.95},
                 {leather_first, 15, 0.45, 0.30, 0.18}};
    for (const auto &r : ramps)
        for (int i = 0; i < r.count; ++i) {
            const double level = 0.25 + 0.75 * double(i + 1) / r.count;
            colors[size_t(r.first + i)] =
                color_of(uint16(65535 * r.r * level), uint16(65535 * r.g * level), uint16(65535 * r.b * level));
        }
    colors[rim_colour] = color_of(4000, 3500, 3000);
    return colors;
}

// The colour index of a paint at a light level (0 darkest .. 31 brightest); a sign
// takes the ramp the figure's style names.
uint8 paint_colour(paint p, int level, int sign_ramp = grey)
{
    level = std::clamp(level, 0, 31);
    switch (p) {
    case primary:
        return shade(gold, level);
    case secondary:
        return shade(blue, level);
    case skin:
        return uint8(skin_first + level / 2);
    case wood:
        return uint8(wood_first + level / 2);
    case steel:
        return uint8(steel_first + level / 2);
    case leather:
        return uint8(leather_first + std::min(level / 2, 14));
    case fletching:
        return shade(red, level);
    case sign:
        return shade(ramp(sign_ramp), level);
    case rim:
        break;
    }
    return rim_colour;
}

struct vec3 {
    double r, f, z;   // right, forward, up: the figure's own axes (texels)
};
vec3 operator+(vec3 a, vec3 b) { return {a.r + b.r, a.f + b.f, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.r - b.r, a.f - b.f, a.z - b.z}; }
vec3 operator*(vec3 a, double k) { return {a.r * k, a.f * k, a.z * k}; }

// One piece of the figure: a capsule between two points (a disc when they meet), or a
// flat disc (a shield) facing forward.
struct piece {
    vec3 a, b;
    double radius;
    paint colour;
    int level;
    bool flat_disc = false;
};

// A pose: where the limbs and the gear are. Built per frame, then fallen over and turned.
struct pose {
    double breath = 0;        // idle: the chest rises
    double stride = 0;        // walking: the legs' swing, -1 .. 1
    int attack = -1;          // the attack's step 0 .. 3, or none
    double fall = 0;          // 0 standing .. 1 lying on its back
    double flinch = 0;        // thrown back by a blow
    int brighten = 0;         // the flash of a blow
};

std::vector<piece> body(const figure_style &style, const pose &p)
{
    std::vector<piece> pieces;
    auto add = [&](vec3 a, vec3 b, double radius, paint colour, int level) {
        pieces.push_back({a, b, radius, colour, level + p.brighten});
    };
    const double swing = 0.45 * p.stride;
    // Legs: breeches of the secondary colour, boots of leather.
    for (int side = -1; side <= 1; side += 2) {
        const double angle = side * swing;
        const vec3 hip = {side * 2.4, 0, 18};
        const vec3 knee = hip + vec3{0, std::sin(angle) * 8.5 + 0.8, -std::cos(angle) * 8.5};
        const vec3 foot = knee + vec3{0, std::sin(angle * 0.6) * 8.5, -std::cos(angle * 0.6) * 8.5 + 0.5};
        add(hip, knee, 2.1, secondary, 18);
        add(knee, knee + (foot - knee) * 0.4, 1.9, secondary, 16);
        add(knee + (foot - knee) * 0.4, foot, 1.9, leather, 16);
        add(foot, foot + vec3{0, 1.6, 0}, 1.5, leather, 12);
    }
    const double lift = p.breath;
    // The tunic: chest and skirt of the primary colour, a belt of leather.
    add({0, 0, 15.5}, {0, 0, 19}, 4.2, primary, 20);
    add({0, 0, 19.5 + lift}, {0, 0.2, 28.5 + lift}, 4.7, primary, 23);
    add({-3.8, 0.4, 19.5}, {3.8, 0.4, 19.5}, 1.1, leather, 14);
    if (style.cloak)
        add({0, -2.4, 29 + lift}, {0, -3.2, 11.5}, 4.4, secondary, 17);
    // The head: a hood of the primary colour or a steel cap with a crest, and a face.
    const vec3 head = {0, 0.4, 35 + lift};
    // The collar, and under a cap the hair at the back of the head: from behind no
    // skin shows, so that the back of a figure never reads as its face.
    add({0, 0, 29.5 + lift}, {0, 0, 31.5 + lift}, 1.8, primary, 18);
    if (style.helmet) {
        add(head + vec3{0, -1.4, -1.2}, head + vec3{0, -1.4, -1.2}, 2.8, wood, 8);
        add(head + vec3{0, -0.2, 0.9}, head + vec3{0, -0.2, 0.9}, 3.9, steel, 24);
        add(head + vec3{0, 0.5, 3.6}, head + vec3{0, -2.0, 5.2}, 1.3, primary, 26);
    } else {
        add(head + vec3{0, -0.4, 0.5}, head + vec3{0, -0.6, 0.7}, 4.0, primary, 24);
    }
    add(head + vec3{0, 1.7, -0.2}, head + vec3{0, 1.7, -0.2}, 2.6, skin, 24);

    // The arms: sleeves of the primary colour and bare hands, posed for the gear.
    const vec3 shoulder_r = {4.9, 0, 28.5 + lift}, shoulder_l = {-4.9, 0, 28.5 + lift};
    vec3 hand_r = shoulder_r + vec3{0.8, -std::sin(swing) * 4, -10};
    vec3 hand_l = shoulder_l + vec3{-0.8, std::sin(swing) * 4, -10};
    const int a = p.attack;
    switch (style.gear) {
    case sword_and_shield:
        hand_l = shoulder_l + vec3{0.5, 5.5, -6};
        if (a == 0)
            hand_r = shoulder_r + vec3{0.5, -2, 6};
        else if (a == 1)
            hand_r = shoulder_r + vec3{-1.5, 1, 9.5};
        else if (a == 2)
            hand_r = shoulder_r + vec3{-1.5, 9.5, -1};
        else if (a == 3)
            hand_r = shoulder_r + vec3{0, 7, -5};
        else
            hand_r = shoulder_r + vec3{1.2, 4.5, -7};
        break;
    case bow_and_quiver:
        if (a >= 0) {
            hand_l = shoulder_l + vec3{2.5, 9.5, 0.5};
            hand_r = a == 1 || a == 0 ? shoulder_r + vec3{-3.5, a == 1 ? 1.0 : 5.0, 1.5}
                                      : shoulder_r + vec3{0.5, a == 2 ? -2.5 : 3.0, a == 2 ? 1.0 : -4.0};
        } else {
            hand_l = shoulder_l + vec3{-3.4, 1.8, -5.5};
        }
        break;
    case sling_and_pouch:
        if (a == 0 || a == 1)
            hand_r = shoulder_r + vec3{-0.5, 0.5, 9.5};
        else if (a == 2)
            hand_r = shoulder_r + vec3{-1.0, 9.0, 3.0};
        else if (a == 3)
            hand_r = shoulder_r + vec3{0, 6.5, -4.5};
        break;
    case staff:
        if (a == 0 || a == 1)
            hand_r = shoulder_r + vec3{-0.5, 2.0, a == 1 ? 9.5 : 6.0};
        else if (a == 2)
            hand_r = shoulder_r + vec3{-1.0, 9.5, 1.0};
        else if (a == 3)
            hand_r = shoulder_r + vec3{0, 7.0, -4.0};
        else
            hand_r = shoulder_r + vec3{1.0, 3.5, -7.5};
        break;
    }
    for (const auto &[shoulder, hand] : {std::pair{shoulder_r, hand_r}, std::pair{shoulder_l, hand_l}}) {
        const vec3 elbow = shoulder + (hand - shoulder) * 0.5 + vec3{0, -0.6, -0.6};
        add(shoulder, elbow, 1.8, primary, 22);
        add(elbow, hand, 1.6, primary, 21);
        add(hand, hand, 1.5, skin, 24);
    }

    // The gear.
    switch (style.gear) {
    case sword_and_shield: {
        // The blade from the fist: upright at rest, back over the shoulder as the blow
        // is raised, forward as it lands.
        vec3 along = a == 0 ? vec3{0, -0.6, 0.8} : a == 1 ? vec3{0, -0.9, 0.4} : a == 2 ? vec3{0, 1, -0.1}
                   : a == 3 ? vec3{0, 0.8, -0.6} : vec3{0, 0.35, 0.94};
        const vec3 guard = hand_r + along * 1.2;
        add(guard + vec3{-1.8, 0, 0}, guard + vec3{1.8, 0, 0}, 0.8, leather, 12);
        add(guard, guard + along * 14, 0.85, steel, 29);
        // The shield on the off arm, its face of the secondary colour, a steel rim and boss.
        const vec3 boss = hand_l + vec3{0, 1.6, 1.5};
        pieces.push_back({boss, boss, 5.6, secondary, 21 + p.brighten, true});
        add(hand_l + vec3{0, 2.2, 1.5}, hand_l + vec3{0, 2.2, 1.5}, 1.1, steel, 28);
        break;
    }
    case bow_and_quiver: {
        // The quiver on the back, its arrows' fletchings over the shoulder.
        add({1.6, -3.6, 19}, {2.8, -4.2, 31}, 1.7, leather, 13);
        for (double dx : {-0.6, 0.6})
            add({2.8 + dx, -4.3, 32.2}, {2.9 + dx, -4.4, 33.6}, 0.7, fletching, 22);
        // The bow: a stave bent away from the archer, as tall as the archer's body, and
        // its string to the drawing hand.
        const bool aimed = a >= 0;
        // At rest the bow stands upright at the archer's left side, taller than he is.
        const vec3 up = aimed ? vec3{0, 0, 1} : vec3{0, 0.1, 1};
        const vec3 out = aimed ? vec3{0, 1, 0} : vec3{-1, 0.2, 0};
        vec3 previous = {};
        vec3 tips[2] = {};
        for (int i = 0; i <= 8; ++i) {
            const double u = (i - 4) / 4.0;
            const vec3 point = hand_l + up * (15.0 * u) - out * (3.0 * u * u);
            if (i > 0)
                add(previous, point, 1.1, wood, 22);
            previous = point;
            if (i == 0)
                tips[0] = point;
            if (i == 8)
                tips[1] = point;
        }
        const bool drawn = a == 0 || a == 1;
        const vec3 nock = drawn ? hand_r : hand_l - out * 3.0;
        add(tips[0], nock, 0.35, steel, 30);
        add(nock, tips[1], 0.35, steel, 30);
        if (drawn)
            add(nock, nock + out * 14.0, 0.5, wood, 24);
        break;
    }
    case sling_and_pouch: {
        // A shot pouch at the left hip on a strap across the chest.
        add({-3.6, 1.2, 16}, {-3.6, 1.2, 16}, 2.4, leather, 15);
        add({4.2, 0.9, 28.5}, {-3.4, 1.3, 17.5}, 0.7, leather, 12);
        // The sling: whirled over the head, let fly forward, hanging at rest.
        vec3 stone;
        if (a == 0)
            stone = hand_r + vec3{-6, 2, 3};
        else if (a == 1)
            stone = hand_r + vec3{2, -5, 3};
        else if (a == 2)
            stone = hand_r + vec3{0, 7, 4};
        else
            stone = hand_r + vec3{0, 1.5, -7};
        add(hand_r, stone, 0.4, leather, 20);
        add(stone, stone, 1.4, steel, a == 2 ? 14 : 20);
        break;
    }
    case staff: {
        const vec3 along = a == 1 ? vec3{0, -0.4, 0.92} : a == 2 ? vec3{0, 0.98, 0.2} : vec3{0, 0.15, 0.99};
        add(hand_r - along * 13, hand_r + along * 12, 0.9, wood, 20);
        const vec3 head = hand_r + along * 13.5;
        if (style.blade) {
            // A halberd: an axe blade on one side of the shaft's top and a spike above.
            const vec3 out = {0, along.z, -along.f};
            add(head - along * 3.5 + out * 1.5, head - along * 0.5 + out * 4.5, 1.6, steel, 28);
            add(head - along * 3.5, head - along * 3.5 + out * 1.5, 0.9, steel, 24);
            add(head, head + along * 3.5, 0.7, steel, 30);
        } else if (style.sign >= 0) {
            add(head, head, 2.3, sign, 29);
        } else {
            add(head, head, 1.8, steel, 30);
        }
        break;
    }
    }

    // Thrown back by a blow, or fallen: every point turns about the hips' axis and the
    // body comes down to lie on the ground, centred on its spot.
    const double tilt = p.fall * pi / 2 + p.flinch;
    if (tilt != 0) {
        const double c = std::cos(tilt), s = std::sin(tilt);
        const double pivot = 17 * p.fall;   // the falling body slides to lie round its spot
        for (piece &q : pieces)
            for (vec3 *v : {&q.a, &q.b}) {
                const double f = v->f, z = v->z;
                v->f = f * c - z * s + pivot;
                v->z = f * s + z * c;
                v->z = v->z * (1 - p.fall) + (v->z * 0.3 + 2.0) * p.fall;
            }
    }
    return pieces;
}

// Draws the pieces seen from view v (0 facing the viewer, each step an eighth turn),
// far to near, then rings the figure with the dark rim.
built_bitmap draw_figure(const figure_style &style, const pose &p, int v)
{
    const double turn = v * pi / 4;
    // The figure's axes on the frame: x to the right, y toward the viewer (shown a
    // little lower on the frame: the camera looks down), z up.
    const double fx = std::sin(turn), fy = std::cos(turn);    // forward
    const double rx = -std::cos(turn), ry = std::sin(turn);   // right hand
    constexpr double depth_lift = 0.35;
    struct projected {
        double x, y, depth;
    };
    auto project = [&](vec3 q) {
        const double x = q.r * rx + q.f * fx, y = q.r * ry + q.f * fy;
        return projected{key_x + x, key_y - q.z + y * depth_lift, y};
    };
    std::vector<piece> pieces = body(style, p);
    std::stable_sort(pieces.begin(), pieces.end(), [&](const piece &a, const piece &b) {
        return project(a.a).depth + project(a.b).depth < project(b.a).depth + project(b.b).depth;
    });
    std::vector<uint8> texels(size_t(canvas * canvas), 0);
    // Light from the upper left of the frame.
    constexpr double light_x = -0.6, light_y = -0.8;
    for (const piece &q : pieces) {
        const projected a = project(q.a), b = project(q.b);
        if (q.flat_disc) {
            // A disc facing forward: its rim's points, filled, with a darker edge.
            const double ux = rx, uy = ry * depth_lift;   // the disc's right on the frame
            const double vx = 0, vy = -1;                 // its up
            for (int y = 0; y < canvas; ++y)
                for (int x = 0; x < canvas; ++x) {
                    const double dx = x + 0.5 - a.x, dy = y + 0.5 - a.y;
                    // Solve dx, dy = s u + t v for the disc's own coordinates.
                    const double det = ux * vy - uy * vx;
                    if (std::fabs(det) < 0.18) {
                        // Edge on: a thin band.
                        if (std::fabs(dx) <= 0.9 && std::fabs(dy) <= q.radius)
                            texels[size_t(y * canvas + x)] = paint_colour(steel, 18 + p.brighten);
                        continue;
                    }
                    const double s = (dx * vy - dy * vx) / det, t = (ux * dy - uy * dx) / det;
                    const double d = std::sqrt(s * s + t * t);
                    if (d > q.radius)
                        continue;
                    const paint colour = d > q.radius - 1.0 ? steel : q.colour;
                    const int level = q.level + int(std::lround(3 * (-s * 0.5 + t * 0.8) / q.radius));
                    texels[size_t(y * canvas + x)] = paint_colour(colour, colour == steel ? 22 + p.brighten : level);
                }
            continue;
        }
        const int x0 = int(std::floor(std::min(a.x, b.x) - q.radius - 1)), x1 = int(std::ceil(std::max(a.x, b.x) + q.radius + 1));
        const int y0 = int(std::floor(std::min(a.y, b.y) - q.radius - 1)), y1 = int(std::ceil(std::max(a.y, b.y) + q.radius + 1));
        const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
        for (int y = std::max(0, y0); y <= std::min(canvas - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(canvas - 1, x1); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double t = length2 > 0 ? std::clamp(((px - a.x) * ex + (py - a.y) * ey) / length2, 0.0, 1.0) : 0.0;
                const double nx = px - (a.x + ex * t), ny = py - (a.y + ey * t);
                const double d = std::sqrt(nx * nx + ny * ny);
                if (d > q.radius + 0.15)
                    continue;
                const double lit = d > 0 ? (nx * light_x + ny * light_y) / std::max(d, q.radius) : 0.0;
                texels[size_t(y * canvas + x)] = paint_colour(q.colour, q.level + int(std::lround(5 * lit)), style.sign);
            }
    }
    // The rim: every empty texel beside a painted one.
    std::vector<uint8> out = texels;
    for (int y = 0; y < canvas; ++y)
        for (int x = 0; x < canvas; ++x) {
            if (texels[size_t(y * canvas + x)])
                continue;
            const bool beside = (x > 0 && texels[size_t(y * canvas + x - 1)]) ||
                                (x + 1 < canvas && texels[size_t(y * canvas + x + 1)]) ||
                                (y > 0 && texels[size_t((y - 1) * canvas + x)]) ||
                                (y + 1 < canvas && texels[size_t((y + 1) * canvas + x)]);
            if (beside)
                out[size_t(y * canvas + x)] = rim_colour;
        }
    return art(style.name, canvas, canvas, [&](int x, int y) { return out[size_t(y * canvas + x)]; },
               _bitmap_run_length_encoded);
}

// The hue of a palette colour as the recolouring measures it.
uint16 hue_of(const rgb_color &c)
{
    rgb_color hsv;
    rgb_to_hsv(&c, &hsv);
    return hsv.red;
}

} // namespace

built_collection figure_collection(const figure_style &style)
{
    art_collection a;
    a.c.colors = figure_palette();
    // The team colours: the gold ramp takes the primary colour, the blue ramp the
    // secondary, each turned about its own hue.
    for (int r = 0; r < 2; ++r) {
        color_range range = team_colour_range(r != 0);
        range.reference_hue = hue_of(a.c.colors[size_t((r ? blue : gold) + 24)]);
        a.c.ranges.push_back(range);
    }
    auto sequence = [&](const char *name, int steps, const std::function<pose(int)> &make) {
        std::vector<std::vector<int16>> frames;
        for (int s = 0; s < steps; ++s) {
            std::vector<int16> row;
            for (int v = 0; v < views; ++v) {
                const int16 frame = a.add_frame(draw_figure(style, make(s), v), point2d{key_x, key_y});
                // The second point marks the shoulders: missiles leave from there.
                a.c.frames[size_t(frame)].second_point = point2d{key_x, key_y - 30};
                row.push_back(frame);
            }
            frames.push_back(row);
        }
        a.add_sequence(name, frames);
        built_sequence &b = a.c.sequences.back();
        // A texel is eight world units; the collision cylinder's extents are in texels.
        b.scale = uint32(6554 * world_units_per_texel);
        b.extents[0] = 10;   // radius
        b.extents[1] = 0;    // bottom
        b.extents[2] = 38;   // top
    };
    sequence("idle", 2, [](int s) { pose p; p.breath = s * 0.4; return p; });
    sequence("move", 4, [](int s) { pose p; p.stride = std::sin(s * pi / 2); return p; });
    sequence("hit", 2, [](int s) { pose p; p.flinch = s == 0 ? 0.12 : 0.22; p.brighten = s == 0 ? 8 : 0; return p; });
    sequence("attack", 4, [](int s) { pose p; p.attack = s; return p; });
    sequence("death", 4, [](int s) { pose p; p.fall = (s + 1) / 4.0; return p; });

    // The ground shadow every frame names (entry 0): a soft ellipse of 5 x 3 ground
    // texels (320 x 192 world units, about the figure's own breadth), centred under
    // the feet. The ground's texels are 64 world units.
    a.c.bitmaps.push_back(pattern_bitmap("shadow", 5, 3, [](int x, int y) {
        const double dx = (x - 2.0) / 2.5, dy = (y - 1.0) / 1.5, d = dx * dx + dy * dy;
        return d >= 1.0 ? 0 : int(std::lround(150 * (1.0 - d)));
    }));
    built_shadow shadow;
    shadow.x = 160 << 10;
    shadow.y = 96 << 10;
    shadow.bitmap = int16(a.c.bitmaps.size() - 1);
    a.c.shadows.push_back(shadow);
    return a.c;
}

} // namespace sample_data
