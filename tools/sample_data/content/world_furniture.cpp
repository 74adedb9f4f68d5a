// The furniture of the levels: stone, wood and thatch textures with their
// references; the geometries and models of a stone bridge, houses, a ruined tower,
// a ring of standing stones whose runes glow, and a windmill whose sails turn (an
// animation with a shadow per frame); and the
// levels' wind. The levels place them through their markers.
#include "sample_data/builder.h"
#include "sample_data/content/art.h"
#include "sample_data/content/levels/levels.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/simulation.h"
#include "sample_data/encoders/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sample_data {

using namespace vask;

namespace {

// ---- Textures: 64 x 64 texels, one sequence each.

uint8 hash_noise(int x, int y, int salt)
{
    uint32 h = uint32(x) * 374761393u + uint32(y) * 668265263u + uint32(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return uint8((h ^ (h >> 16)) & 7);
}

built_collection texture_collection(const char *name, const painter &paint)
{
    art_collection a;
    a.c.colors = palette();
    const int16 frame = a.add_frame(art(name, 64, 64, paint));
    a.add_sequence(name, {{frame}});
    return a.c;
}

// The textures are laid on the models at 32 world units a texel (a 64-texel texture
// covers 2048 units): a house's wall is some 28 texels long and 16 high.

// Courses of dressed stone, six texels (192 units) high, with darker mortar.
uint8 stone_texel(int x, int y)
{
    const int course = y / 6;
    const int bx = (x + (course & 1) * 5) % 10;
    if (y % 6 == 0 || bx == 0)
        return shade(grey, 7);
    return shade(grey, 15 + hash_noise(x / 2 + course * 7, y / 3, 1) + (y % 6 == 1 ? 3 : 0));
}

// Upright planks three texels wide, with grain and nail heads.
uint8 wood_texel(int x, int y)
{
    if (x % 4 == 0)
        return shade(red, 4);
    if (x % 4 == 2 && y % 16 == 4)
        return shade(grey, 8);
    return shade(red, 11 + ((x * 7 + y) % 9 == 0 ? 0 : 3) + hash_noise(x, y / 4, 2) / 2);
}

// Straw laid in rows of short slanting strokes, darker between the rows.
uint8 thatch_texel(int x, int y)
{
    if (y % 8 == 7)
        return shade(gold, 7);
    const int stroke = (x + y / 2) % 4;
    return shade(gold, 13 + stroke * 2 + hash_noise(x, y / 3, 3));
}

// The buildings' collection: stone, wood and thatch, one sequence each, in the order
// of the buildings' materials.
// The shared palette with its greys warmed: stone is a warm grey, never the neutral
// grey of a side's colours.
std::vector<rgb_color> stone_palette()
{
    std::vector<rgb_color> colors = palette();
    for (int i = 1; i < 32; ++i) {
        const double level = double(i + 1) / 32.0;
        colors[size_t(i)] = color_of(uint16(65535 * level), uint16(65535 * 0.90 * level), uint16(65535 * 0.76 * level));
    }
    return colors;
}

built_collection building_collection()
{
    art_collection a;
    a.c.colors = stone_palette();
    const struct {
        const char *name;
        uint8 (*paint)(int, int);
    } textures[] = {{"stone", stone_texel}, {"wood", wood_texel}, {"thatch", thatch_texel}};
    for (const auto &t : textures) {
        const int16 frame = a.add_frame(art(t.name, 64, 64, t.paint));
        a.add_sequence(t.name, {{frame}});
    }
    return a.c;
}

// ---- Shapes.

struct shape_builder {
    built_geometry g;

    int16 vertex(int x, int y, int z)
    {
        g.vertices.push_back(geometry_vertex{int16(x), int16(y), int16(z)});
        return int16(g.vertices.size() - 1);
    }

    // a, b, c, d counter-clockwise seen from outside; faces are stored clockwise.
    void quad(int16 a, int16 b, int16 c, int16 d, int16 material)
    {
        g.faces.push_back(built_face{a, c, b, 0, material});
        g.faces.push_back(built_face{a, d, c, 0, material});
    }

    // An axis-aligned box, faces wound outward; the bottom only when asked.
    void box(int x0, int y0, int z0, int x1, int y1, int z1, int16 material, bool bottom = false)
    {
        const int16 v[8] = {vertex(x0, y0, z0), vertex(x1, y0, z0), vertex(x1, y1, z0), vertex(x0, y1, z0),
                            vertex(x0, y0, z1), vertex(x1, y0, z1), vertex(x1, y1, z1), vertex(x0, y1, z1)};
        if (bottom)
            quad(v[0], v[3], v[2], v[1], material);
        quad(v[4], v[5], v[6], v[7], material);
        quad(v[0], v[1], v[5], v[4], material);
        quad(v[1], v[2], v[6], v[5], material);
        quad(v[2], v[3], v[7], v[6], material);
        quad(v[3], v[0], v[4], v[7], material);
    }

    // A gabled roof over x0..x1 (ridge along x) from eaves height z0 to ridge z1.
    void roof(int x0, int y0, int x1, int y1, int z0, int z1, int16 material)
    {
        const int ym = (y0 + y1) / 2;
        const int16 a = vertex(x0, y0, z0), b = vertex(x1, y0, z0), c = vertex(x1, y1, z0), d = vertex(x0, y1, z0);
        const int16 r0 = vertex(x0, ym, z1), r1 = vertex(x1, ym, z1);
        quad(a, b, r1, r0, material);
        quad(c, d, r0, r1, material);
        g.faces.push_back(built_face{b, r1, c, 0, material});
        g.faces.push_back(built_face{d, r0, a, 0, material});
    }
};

// The powder keg's geometry, object, projectile and burst share this name.
constexpr tag keg_tag = four_cc("pkeg");

// Materials: texture slot 0 stone, 1 wood, 2 thatch (the sequences of the buildings'
// collection).
constexpr int16 stone_material = 0, wood_material = 1, thatch_material = 2;

built_geometry with_materials(shape_builder &s, tag reference)
{
    s.g.collection_reference_tag = reference;
    s.g.materials = {{0, 0}, {1, 0}, {2, 0}};
    return s.g;
}

// A stone bridge four cells long over a river, one cell wide, parapets on both
// sides. The deck's end corners lie on cell corners so that the banks fit to them.
built_geometry bridge_geometry(tag reference)
{
    shape_builder s;
    s.box(0, 0, -96, 2048, 512, 0, stone_material, true);
    s.box(0, 0, 0, 2048, 48, 96, stone_material);
    s.box(0, 464, 0, 2048, 512, 96, stone_material);
    // Piers down into the water.
    s.box(640, 64, -600, 768, 448, -96, stone_material);
    s.box(1280, 64, -600, 1408, 448, -96, stone_material);
    return with_materials(s, reference);
}

// A cottage: stone walls, a thatched roof with its ridge along x, a door and shuttered
// windows on the long sides, and a stone chimney through the roof (where the level's
// smoke rises).
built_geometry house_geometry(tag reference)
{
    shape_builder s;
    s.box(64, 64, 0, 960, 960, 520, stone_material);
    s.roof(0, 0, 1024, 1024, 520, 900, thatch_material);
    s.box(448, 52, 0, 576, 64, 300, wood_material);   // the door
    for (const int x : {192, 736}) {
        s.box(x, 52, 300, x + 96, 64, 420, wood_material);   // windows, front and back
        s.box(x, 960, 300, x + 96, 972, 420, wood_material);
    }
    s.box(640, 300, 600, 760, 420, 980, stone_material);   // the chimney
    return with_materials(s, reference);
}

// A ruined tower: walls of uneven height around an open core.
built_geometry tower_geometry(tag reference)
{
    shape_builder s;
    s.box(0, 0, 0, 1024, 128, 1400, stone_material);
    s.box(896, 128, 0, 1024, 1024, 1150, stone_material);
    s.box(0, 896, 0, 896, 1024, 820, stone_material);
    s.box(0, 128, 0, 128, 896, 600, stone_material);
    return with_materials(s, reference);
}

// The windmill: a stone body with a thatched cap, and four wooden sails turned by
// `turn` (0..1 of a quarter turn) about the hub in front of it.
built_geometry windmill_geometry(tag reference, double turn)
{
    shape_builder s;
    s.box(128, 128, 0, 896, 896, 1100, stone_material);
    s.roof(96, 96, 928, 928, 1100, 1400, thatch_material);
    const double hub_y = 80, hub_x = 512, hub_z = 1150;
    for (int sail = 0; sail < 4; ++sail) {
        const double a = (sail + turn) * M_PI / 2;
        const double ca = std::cos(a), sa = std::sin(a);
        auto at = [&](double along, double across) {
            return s.vertex(int(std::lround(hub_x + along * ca - across * sa)), int(hub_y),
                            int(std::lround(hub_z + along * sa + across * ca)));
        };
        const int16 p0 = at(40, -40), p1 = at(600, -40), p2 = at(600, 60), p3 = at(40, 60);
        s.quad(p0, p1, p2, p3, wood_material);
        s.quad(p3, p2, p1, p0, wood_material);
    }
    return with_materials(s, reference);
}

// A powder keg: eight bulging staves of one wood between a lid and a base, 160 units
// across and 220 tall, standing on its base. Its one material is texture slot 0, so
// that it takes the first sequence of whatever collection its object shows.
built_geometry keg_geometry(tag reference)
{
    shape_builder s;
    constexpr int sides = 8;
    const int heights[3] = {0, 110, 220}, radii[3] = {64, 80, 64};
    int16 rings[3][sides];
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < sides; ++i) {
            const double a = i * 2 * M_PI / sides;
            rings[r][i] = s.vertex(int(std::lround(radii[r] * std::cos(a))), int(std::lround(radii[r] * std::sin(a))),
                                   heights[r]);
        }
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < sides; ++i) {
            const int j = (i + 1) % sides;
            s.quad(rings[r][i], rings[r][j], rings[r + 1][j], rings[r + 1][i], 0);
        }
    const int16 lid = s.vertex(0, 0, heights[2]), base = s.vertex(0, 0, 0);
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        s.g.faces.push_back(built_face{lid, rings[2][i], rings[2][j], 0, 0});
        s.g.faces.push_back(built_face{base, rings[0][j], rings[0][i], 0, 0});
    }
    s.g.collection_reference_tag = reference;
    s.g.materials = {{0, 0}};
    return s.g;
}

// A waystone ring: six rough standing stones round a round flagstone, a teleport
// pad for waves of units. Its texture's second view glows with blue runes.
built_geometry standing_stones_geometry(tag reference)
{
    shape_builder s;
    s.box(-448, -448, -64, 448, 448, 16, stone_material);
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3;
        const int x = int(std::lround(std::cos(a) * 576)), y = int(std::lround(std::sin(a) * 576));
        const int height = 520 + (k % 3) * 90;
        s.box(x - 64, y - 48, -64, x + 64, y + 48, height, stone_material);
    }
    s.g.collection_reference_tag = reference;
    s.g.materials = {{0, 0}};
    return s.g;
}

// Weathered grey stone; lit, the same stone cut with glowing blue runes.
uint8 standing_stone_texel(int x, int y, bool lit)
{
    const bool rune = ((x / 4) % 4 == 1 && (y % 24) < 18) || ((y / 4) % 6 == 2 && (x % 16) > 4 && (x % 16) < 12);
    if (lit && rune)
        return shade(blue, 27 + hash_noise(x, y, 8) / 2);
    return shade(grey, (lit ? 15 : 11) + hash_noise(x / 3, y / 3, 7));
}

built_model model_of(tag geometry, const built_geometry &g, std::vector<model_footprint_entry> footprint,
                     int permutations = 1)
{
    built_model m;
    m.geometry_tag = geometry;
    m.vertex_flags.assign(g.vertices.size(), 0);
    for (int p = 0; p < permutations; ++p)
        m.permutations.push_back(uniform_permutation(int16(p), 0));
    m.footprint = std::move(footprint);
    return m;
}

std::vector<model_footprint_entry> cells(int x0, int y0, int x1, int y1, uint16 flags)
{
    std::vector<model_footprint_entry> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.push_back(model_footprint_entry{int16(x), int16(y), flags, {}});
    return out;
}

// The sails' shadow on the ground for frame f: a cross of four blades, 16 x 16
// texels of 64 units, rows padded to 16 bytes. Darker is lower; 255 leaves the ground.
std::vector<uint8_t> windmill_shadows(int frames)
{
    std::vector<uint8_t> maps;
    for (int f = 0; f < frames; ++f)
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const double x = c - 7.5, y = r - 7.5;
                const double a = std::atan2(y, x) - (f / double(frames)) * M_PI / 2;
                const double blade = std::fabs(std::sin(2 * a));
                const double d = std::sqrt(x * x + y * y);
                maps.push_back(d < 7.5 && blade < 0.25 ? uint8_t(150) : uint8_t(255));
            }
    return maps;
}

// ---- Sprites of scenery: trees, rocks, bushes, fence posts and panels.

// The scenery's sprites are drawn coarse and scaled up (see scenery_collection): a
// tree 40 x 80 texels of 16 units stands 1280 units tall, taller than a cottage's
// ridge; rocks and bushes come to a figure's knee or waist.
uint8 tree_pixel(int x, int y)
{
    const int w = 40, h = 80;
    // The trunk, brown, lit from the left, flaring at its foot.
    if (y >= 52) {
        const int half = 2 + (y > h - 5 ? (y - (h - 5)) : 0);
        const int dx = x - w / 2;
        return dx >= -half && dx <= half ? shade(gold, 6 + (dx < 0 ? 3 : 0) + hash_noise(x, y / 3, 7) / 3) : uint8(0);
    }
    // The crown: three rounded masses of leaves, light on the upper left.
    const struct {
        int cx, cy, r;
    } masses[] = {{20, 20, 17}, {12, 34, 12}, {28, 34, 12}, {20, 42, 11}};
    for (const auto &m : masses) {
        const int dx = x - m.cx, dy = y - m.cy;
        if (dx * dx + dy * dy <= m.r * m.r) {
            const int lit = (-dx - dy) * 6 / m.r;
            return shade(green, 9 + lit + hash_noise(x / 2, y / 2, 4));
        }
    }
    return 0;
}

uint8 rock_pixel(int x, int y)
{
    const int cx = x - 10, cy = (y - 10) * 3 / 2;
    return cx * cx + cy * cy <= 100 ? shade(grey, 10 + hash_noise(x / 2, y / 2, 5) + (cx + cy < 0 ? 6 : 0))
                                    : uint8(0);
}

uint8 bush_pixel(int x, int y)
{
    const int cx = x - 9, cy = (y - 8) * 2;
    return cx * cx + cy * cy <= 81 ? shade(green, 6 + hash_noise(x, y, 6) + (cx + cy < 0 ? 4 : 0)) : uint8(0);
}

// A banner on a pole, in the colours of whoever holds it.
uint8 flag_pixel(int x, int y)
{
    if (x <= 1)
        return shade(grey, 12 + x * 3);
    return y >= 2 && y < 16 - x / 3 && x < 18 ? shade(red, 10 + ((x + y) & 3)) : uint8(0);
}

// A scenery sprite of one frame, a texel `texel` world units, standing on its bottom
// row; its body's cylinder (radius and top, in texels) is the caller's.
built_collection scenery_collection(const char *name, int16 w, int16 h, uint8 (*paint)(int, int), int texel = 1,
                                    int16 radius = 0, int16 top = 0)
{
    art_collection a;
    a.c.colors = stone_palette();
    const int16 frame = a.add_frame(art(name, w, h, paint, _bitmap_run_length_encoded), point2d{int16(w / 2), int16(h - 1)});
    a.add_sequence(name, {{frame}});
    built_sequence &s = a.c.sequences.back();
    s.scale = uint32(6554 * texel);
    s.extents[0] = radius;
    s.extents[2] = top;
    // Its shadow on the ground (the entry every frame names): a soft ellipse as broad
    // as the sprite, half as deep, in ground texels of 64 units.
    const int sw = std::max(1, w * texel / 64), sh = std::max(1, sw / 2);
    a.c.bitmaps.push_back(pattern_bitmap("shadow", int16(sw), int16(sh), [=](int x, int y) {
        const double dx = (x + 0.5 - sw / 2.0) / (sw / 2.0), dy = (y + 0.5 - sh / 2.0) / (sh / 2.0);
        const double d = dx * dx + dy * dy;
        return d >= 1.0 ? 0 : int(std::lround(140 * (1.0 - d)));
    }));
    built_shadow shadow;
    shadow.x = (sw * 64 / 2) << 10;
    shadow.y = (sh * 64 / 2) << 10;
    shadow.bitmap = int16(a.c.bitmaps.size() - 1);
    a.c.shadows.push_back(shadow);
    return a.c;
}

// The flag: a banner on a pole a figure's height and a half (texels of six units), its
// body as wide and tall as its pole, so that units walking into it meet it.
built_collection flag_collection() { return scenery_collection("flag", 20, 40, flag_pixel, 6, 8, 34); }

// Fence posts (sequence 0) and the panels strung between them (sequence 1).
built_collection fence_collection()
{
    art_collection a;
    a.c.colors = palette();
    const int16 post = a.add_frame(art("post", 4, 24, [](int x, int) { return shade(red, 10 + x * 2); }),
                                   point2d{2, 23});
    const int16 panel = a.add_frame(art("panel", 32, 16, [](int x, int y) {
        return y == 2 || y == 9 ? shade(red, 14 + (x % 7 == 0)) : (x % 16 == 0 ? shade(red, 8) : uint8(0));
    }), point2d{16, 15});
    a.add_sequence("post", {{post}});
    a.add_sequence("panel", {{panel}});
    return a.c;
}

} // namespace

bool write_world_furniture(context &context)
{
    const struct {
        tag name;
        painter paint;
    } textures[] = {{four_cc("ston"), stone_texel}, {four_cc("wood"), wood_texel}, {four_cc("that"), thatch_texel}};
    for (const auto &t : textures) {
        context.add_tag(collection_group_tag, t.name, collection_tag_bytes(texture_collection("texture", t.paint)));
        collection_reference reference{};
        reference.collection_tag = t.name;
        reference.permutation_count = 1;
        context.add_tag(collection_reference_group_tag, t.name, collection_reference_tag_bytes(reference));
    }
    // The buildings' own collection, with its reference.
    const tag stone = four_cc("bldg");
    context.add_tag(collection_group_tag, stone, collection_tag_bytes(building_collection()));
    {
        collection_reference reference{};
        reference.collection_tag = stone;
        reference.permutation_count = 1;
        context.add_tag(collection_reference_group_tag, stone, collection_reference_tag_bytes(reference));
    }

    // Geometries and their models.
    const built_geometry bridge = bridge_geometry(stone);
    built_model bridge_model = model_of(four_cc("brdg"), bridge, cells(0, 0, 4, 1, _footprint_replaces_ground));
    // The deck's top end corners pull the banks up to the road.
    for (size_t v = 0; v < bridge.vertices.size() && v < 8; ++v)
        if (bridge.vertices[v].z == 0 && (bridge.vertices[v].x == 0 || bridge.vertices[v].x == 2048))
            bridge_model.vertex_flags[v] = _model_vertex_fits_ground;
    const built_geometry house = house_geometry(stone);
    const built_geometry tower = tower_geometry(stone);
    const built_model house_model = model_of(four_cc("hous"), house, cells(0, 0, 2, 2, _footprint_blocks), 2);
    const built_model tower_model =
        model_of(four_cc("towr"), tower, cells(0, 0, 2, 2, _footprint_blocks | _footprint_blocks_sight));
    const struct {
        tag name;
        const built_geometry &geometry;
        const built_model &model;
    } pieces[] = {{four_cc("brdg"), bridge, bridge_model},
                  {four_cc("hous"), house, house_model},
                  {four_cc("towr"), tower, tower_model}};
    for (const auto &p : pieces) {
        const std::vector<uint8_t> g = geometry_tag_bytes(p.geometry);
        const std::vector<uint8_t> m = model_tag_bytes(p.model);
        context.add_tag(geometry_group_tag, p.name, g);
        context.add_tag(model_group_tag, p.name, m);
        const std::string seed = {char(p.name >> 24), char(p.name >> 16), char(p.name >> 8), char(p.name)};
        write_fuzz_seed(context, "geometry", g, seed);
        write_fuzz_seed(context, "model", m, seed);
    }

    // The waystone ring: permutations 0 to 3 plain stone, 4 to 7 the same with its runes
    // glowing (a pad adds four to its permutation while units come or go).
    {
        art_collection a;
        a.c.colors = palette();
        const int16 plain = a.add_frame(art("waystone", 64, 64, [](int x, int y) { return standing_stone_texel(x, y, false); }));
        const int16 lit = a.add_frame(art("waystone lit", 64, 64, [](int x, int y) { return standing_stone_texel(x, y, true); }));
        a.add_sequence("waystone", {{plain, lit}});
        context.add_tag(collection_group_tag, waystone_texture_tag, collection_tag_bytes(a.c));
        collection_reference reference{};
        reference.collection_tag = waystone_texture_tag;
        reference.permutation_count = 1;
        context.add_tag(collection_reference_group_tag, waystone_texture_tag, collection_reference_tag_bytes(reference));
        const built_geometry g = standing_stones_geometry(waystone_texture_tag);
        built_model m = model_of(standing_stones_model_tag, g, {});
        m.permutations.clear();
        for (int p = 0; p < 8; ++p)
            m.permutations.push_back(uniform_permutation(0, p < 4 ? 0 : 1));
        context.add_tag(geometry_group_tag, standing_stones_model_tag, geometry_tag_bytes(g));
        context.add_tag(model_group_tag, standing_stones_model_tag, model_tag_bytes(m));
    }

    // The windmill: four frames of its sails, looping, each frame's shadow on the ground.
    constexpr int windmill_frames = 4;
    built_model_animation mill;
    mill.flags = _animation_loops | _animation_plays_from_start | _animation_random_start;
    mill.ticks_per_frame = 4;
    for (int f = 0; f < windmill_frames; ++f) {
        const tag name = four_cc("mil0") + tag(f);
        const built_geometry g = windmill_geometry(stone, f / double(windmill_frames));
        context.add_tag(geometry_group_tag, name, geometry_tag_bytes(g));
        context.add_tag(model_group_tag, name, model_tag_bytes(model_of(name, g, cells(0, 0, 2, 2, _footprint_blocks))));
        mill.frames.push_back({name, 0});
    }
    mill.shadow_width = 16;
    mill.shadow_height = 16;
    mill.shadow_row_length = 16;
    mill.shadow_x = 0;
    mill.shadow_y = -512;
    mill.shadow_maps = windmill_shadows(windmill_frames);
    const std::vector<uint8_t> anim = model_animation_tag_bytes(mill);
    context.add_tag(model_animation_group_tag, four_cc("mill"), anim);
    write_fuzz_seed(context, "model_animation", anim, "mill");

    // The powder keg, thrown whole and bursting where it lands. Its definition names its
    // own burst at +128: that group's index becomes the body's first render byte, which
    // the object pass reads as a geometry index, so the keg is drawn as a model
    // geometry, its own where its group and its geometry hold the same place in their
    // tables. Nothing on the levels throws it yet.
    {
        const std::vector<uint8_t> g = geometry_tag_bytes(keg_geometry(four_cc("wood")));
        context.add_tag(geometry_group_tag, keg_tag, g);
        write_fuzz_seed(context, "geometry", g, "pkeg");
        object_definition body = {};
        body.gravity = -2;
        body.elasticity = 32;
        body.vitality = 1;
        body.scale = 256;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        context.add_tag(object_definition_group_tag, keg_tag, object_definition_tag_bytes(body));
        projectile_group_definition burst = empty_projectile_group_definition();
        burst.entry_count = 1;
        burst.entries[0].projectile_tag = four_cc("blst");   // the bomb's flash
        burst.entries[0].flags = 1;                          // at the keg
        burst.entries[0].count = 1;
        burst.entries[0].chance = 65535;
        context.add_tag(projectile_group_definition_group_tag, keg_tag, projectile_group_definition_tag_bytes(burst));
        projectile_definition keg = empty_projectile_definition();
        keg.flags = 0x20;   // bursts when it comes to rest, and on any impact before
        keg.object_tag = keg_tag;
        keg.collection_tag = four_cc("wood");   // its staves' planks
        keg.sequences[0] = 0;
        keg.detonation_group_tag = keg_tag;
        keg.group128_tag = keg_tag;
        keg.lifetime = 150;
        keg.damage = {0, 0x2, 40, 10, 1024, 0, 64, 2048};
        context.add_tag(projectile_definition_group_tag, keg_tag, projectile_definition_tag_bytes(keg));
    }

    // Scenery: woods of blocking trees turned and coloured at random, rocks, bushes
    // and the posts of fences. Their objects come with the simulation's 'obje' tags.
    const struct {
        tag name;
        built_collection art;
        uint32 flags;
        int16 vitality;
    } scenery[] = {
        {four_cc("tree"), scenery_collection("tree", 40, 80, tree_pixel, 16, 5, 80),
         _scenery_blocks | _scenery_random_orientation, 40},
        {four_cc("rock"), scenery_collection("rock", 20, 16, rock_pixel, 8, 8, 14), _scenery_blocks, 200},
        {four_cc("bush"), scenery_collection("bush", 18, 12, bush_pixel, 8, 7, 11), 0, 5},
        {four_cc("post"), fence_collection(), _scenery_blocks, 20},
        {flag_scenery_tag, flag_collection(), _scenery_is_flag | _scenery_object_flag_400, 1000},
    };
    for (const auto &piece : scenery) {
        // The scenery's objects: sturdy, never falling, at their sprites' own size
        // give or take a quarter.
        object_definition body = {};
        body.vitality = piece.vitality;
        body.scale = 224;
        body.scale_extra = 64;
        body.elasticity = 0;
        // A kicked flag falls back to the ground.
        if (piece.flags & _scenery_is_flag)
            body.gravity = -2;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        context.add_tag(object_definition_group_tag, piece.name, object_definition_tag_bytes(body));
        context.add_tag(collection_group_tag, piece.name, collection_tag_bytes(piece.art));
        collection_reference reference{};
        reference.collection_tag = piece.name;
        reference.permutation_count = 1;
        context.add_tag(collection_reference_group_tag, piece.name, collection_reference_tag_bytes(reference));
        scenery_definition d = default_scenery_definition;
        d.flags = piece.flags;
        d.collection_reference_tag = piece.name;
        d.object_tag = piece.name;
        d.standing_sequence = 0;
        if (piece.flags & _scenery_is_flag) {
            // A neutral, portable flag of the hold-the-flags kind: solid, so that units
            // walking into it kick it along, lying as a projectile at rest of its own.
            d.flag_scoring_kind = flag_scoring_kind;
            d.flag_value = NONE;
            d.projectile_tag = flag_scenery_tag;
            projectile_definition carried = empty_projectile_definition();
            carried.flags = 0x100 | _projectile_never_destroyed;   // lies down where it comes to rest
            carried.object_tag = piece.name;
            carried.collection_tag = piece.name;
            carried.sequences[0] = 0;
            carried.lifetime = 30000;
            context.add_tag(projectile_definition_group_tag, flag_scenery_tag, projectile_definition_tag_bytes(carried));
        }
        const std::vector<uint8_t> bytes = scenery_tag_bytes(d);
        context.add_tag(scenery_group_tag, piece.name, bytes);
        write_fuzz_seed(context, "scenery", bytes,
                        std::string{char(piece.name >> 24), char(piece.name >> 16), char(piece.name >> 8), char(piece.name)});
    }
    connector_definition fence = default_connector_definition;
    fence.collection_reference_tag = four_cc("post");
    fence.panel_sequence = 1;
    fence.height_factor = 200;
    fence.panel_spacing = 512;
    const std::vector<uint8_t> conn = connector_tag_bytes(fence);
    context.add_tag(connector_group_tag, four_cc("fenc"), conn);
    write_fuzz_seed(context, "connector", conn, "fenc");

    // A bolt of lightning: a white-blue core, thin forks, and a scorch mark it leaves
    // on the ground where it passes; it hurts what it crosses.
    {
        art_collection a;
        a.c.colors = palette();
        const int16 branch = a.add_frame(art("fork", 2, 16, [](int x, int) { return shade(blue, 24 + x * 4); }),
                                         point2d{1, 15});
        const int16 core = a.add_frame(art("bolt", 4, 16, [](int x, int) {
            return x == 1 || x == 2 ? shade(grey, 31) : shade(blue, 26);
        }), point2d{2, 15});
        const int16 scorch = a.add_frame(art("scorch", 16, 16, [](int x, int y) {
            const int cx = x - 8, cy = y - 8;
            return cx * cx + cy * cy < 49 ? shade(grey, 2 + (cx * cx + cy * cy) / 8) : uint8(0);
        }), point2d{8, 8});
        a.add_sequence("branch", {{branch}});
        a.add_sequence("bolt", {{core}});
        a.add_sequence("scorch", {{scorch}});
        context.add_tag(collection_group_tag, four_cc("bolt"), collection_tag_bytes(a.c));
        collection_reference reference{};
        reference.collection_tag = four_cc("bolt");
        reference.permutation_count = 1;
        context.add_tag(collection_reference_group_tag, four_cc("bolt"), collection_reference_tag_bytes(reference));
        lightning_system_definition bolt = default_lightning_system_definition;
        bolt.flags = _lightning_scorches | _lightning_damages;
        bolt.collection_reference_tag = four_cc("bolt");
        bolt.branch_sequence = 0;
        bolt.bolt_sequence = 1;
        bolt.scorch_sequence = 2;
        bolt.speed = 400;
        bolt.hold_time = 6;
        bolt.end_time = 10;
        bolt.strands = 2;
        const int16 damage[8] = {3, 0x1000, 30, 10, 192, 64, 0, 16};
        std::memcpy(bolt.damage, damage, sizeof damage);
        const std::vector<uint8_t> ligh = lightning_tag_bytes(bolt);
        context.add_tag(lightning_group_tag, four_cc("bolt"), ligh);
        write_fuzz_seed(context, "lightning", ligh, "bolt");
    }

    // A shock wave: the ground heaves in a widening ring that dies away at four
    // cells, the camera shaking as it starts, a ring of dust drawn over it.
    {
        art_collection a;
        a.c.colors = palette();
        const int16 ring = a.add_frame(art("ring", 16, 8, [](int x, int y) {
            return (x + y) % 3 ? shade(gold, 12 + y) : uint8(0);
        }), point2d{8, 4});
        a.add_sequence("ring", {{ring}});
        context.add_tag(collection_group_tag, four_cc("shok"), collection_tag_bytes(a.c));
        collection_reference reference{};
        reference.collection_tag = four_cc("shok");
        reference.permutation_count = 1;
        context.add_tag(collection_reference_group_tag, four_cc("shok"), collection_reference_tag_bytes(reference));
        mesh_effect_definition wave = default_mesh_effect_definition;
        wave.flags = _mesh_effect_draws_ring;
        wave.collection_reference_tag = four_cc("shok");
        wave.ring_sequence = 0;
        wave.camera_shake = 1;
        const std::vector<uint8_t> meef = mesh_effect_tag_bytes(wave);
        context.add_tag(mesh_effect_group_tag, four_cc("shok"), meef);
        write_fuzz_seed(context, "mesh_effect", meef, "shok");
    }

    // The levels' wind: westerly gusts every 3 to 8 seconds.
    wind_definition wind = default_wind_definition;
    wind.period_base = 90;
    wind.period_range = 150;
    wind.rate = 4096;
    wind.target_base[0] = 131072;
    wind.target_range[0] = 524288;
    wind.target_base[1] = -262144;
    wind.target_range[1] = 524288;
    const std::vector<uint8_t> w = wind_tag_bytes(wind);
    context.add_tag(wind_group_tag, four_cc("wind"), w);
    write_fuzz_seed(context, "wind", w, "wind");
    return true;
}

} // namespace sample_data
