// Generated landscapes: integer noise and shapes for the terrain (the same bytes on
// every machine and compiler), the terrain's own rules for its derived data, and the
// landscape collection painted from it.
#include "sample_data/content/landscape.h"

#include "cseries/world_math.h"
#include "world/mesh_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sample_data {

using namespace vask;

namespace {

// Every ground height is measured against this zero: a triangle with a corner below it carries
// water, and river and lake beds are cut to negative heights.
constexpr int32 water_level = 0;

// ---- Integer noise.

uint32 hash3(int32 x, int32 y, uint32 seed)
{
    // All the arithmetic is on unsigned 32-bit values, where overflow wraps by definition, so the
    // result does not depend on the compiler.
    uint32 h = seed * 0x9E3779B1u ^ uint32(x) * 0x85EBCA77u ^ uint32(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Smooth value noise, -32768..32767, lattice points spacing apart (x, y >= 0).
int32 smooth_noise(int32 x, int32 y, int32 spacing, uint32 seed)
{
    // Division and remainder round towards zero, so a negative coordinate would pick the wrong
    // lattice square; spacing must be at least 1.
    const int32 ix = x / spacing, iy = y / spacing;
    // The position inside the lattice square is in 1/4096ths: with spacing 6, x = 9 gives ix = 1
    // and fx = 3 * 4096 / 6 = 2048.
    const int64 fx = int64(x % spacing) * 4096 / spacing, fy = int64(y % spacing) * 4096 / spacing;
    // The smoothstep curve 3t² - 2t³ flattens the slope at lattice points so that the squares join
    // without creases; fx = 1024 becomes sx = 640, while 2048 stays 2048.
    const int64 sx = fx * fx * (3 * 4096 - 2 * fx) / (4096 * 4096), sy = fy * fy * (3 * 4096 - 2 * fy) / (4096 * 4096);
    auto at = [&](int32 a, int32 b) { return int64(hash3(a, b, seed) & 0xFFFF) - 32768; };
    // The two weights add up to 4096 here and again in the vertical blend, so the final division
    // by 4096 * 4096 brings the value back to the range of the corners. The sums reach about 2^39
    // before that and need 64 bits.
    const int64 top = at(ix, iy) * (4096 - sx) + at(ix + 1, iy) * sx;
    const int64 bottom = at(ix, iy + 1) * (4096 - sx) + at(ix + 1, iy + 1) * sx;
    return int32((top * (4096 - sy) + bottom * sy) / (4096 * 4096));
}

// Distance in sixteenths of a cell from (x, y) to the segment (a, b), all in cells.
int32 segment_distance16(int32 x, int32 y, river_point a, river_point b)
{
    const int64 px = int64(x) * 16, py = int64(y) * 16;
    const int64 ax = int64(a.x) * 16, ay = int64(a.y) * 16, bx = int64(b.x) * 16, by = int64(b.y) * 16;
    const int64 dx = bx - ax, dy = by - ay;
    const int64 length2 = dx * dx + dy * dy;
    // t is how far along the segment the nearest point lies, in 1/4096ths. A segment of zero
    // length gives t = 0, which callers use to measure the distance to a single point by passing
    // it twice.
    int64 t = length2 ? ((px - ax) * dx + (py - ay) * dy) * 4096 / length2 : 0;
    // Clamping makes the ends round: beyond a or b the distance is to that end, not to the endless
    // line.
    t = std::clamp<int64>(t, 0, 4096);
    const int64 cx = ax + dx * t / 4096 - px, cy = ay + dy * t / 4096 - py;
    // The cap keeps the square within 32 bits before the root, so distances level off at about
    // 46340 sixteenths, or 2896 cells.
    return integer_square_root(uint32(std::min<int64>(cx * cx + cy * cy, 0x7FFFFFFF)));
}

// The caller must pass a real pointer for nearest_segment, as it is written even for an empty
// line.
int32 polyline_distance16(int32 x, int32 y, const std::vector<river_point> &line, int32 *nearest_segment)
{
    // An empty line returns this huge distance, so that no "near" test succeeds.
    int32 best = 1 << 30;
    *nearest_segment = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const int32 d = segment_distance16(x, y, line[i], line[i + 1]);
        // The strict comparison keeps the earlier segment when two are equally near, as at a
        // shared bend.
        if (d < best)
            best = d, *nearest_segment = int32(i);
    }
    // A single point forms no segment and the loop skips it, so its distance is taken here.
    if (line.size() == 1)
        best = segment_distance16(x, y, line[0], line[0]);
    return best;
}

// ---- The palette: colour 0 black, then the ramps.

struct ramp {
    // A ramp owns the palette entries first to first + count - 1, running from dark to light with
    // both end colours included. The count must be above 1, because the interpolation divides by
    // count - 1.
    int32 first, count;
    uint8 dark[3], light[3];
};
// The ramps lie end to end and fill entries 1 to 255 (1 + 48 = 49, 49 + 48 = 97, and so on to 209
// + 47 = 256). Changing a count means moving every later ramp, or two ramps overlap or leave a
// gap.
constexpr ramp grass_ramp = {1, 48, {22, 48, 16}, {156, 192, 84}};
constexpr ramp rock_ramp = {49, 48, {48, 44, 40}, {196, 190, 178}};
constexpr ramp dirt_ramp = {97, 48, {62, 42, 22}, {196, 156, 104}};
constexpr ramp sand_ramp = {145, 32, {150, 130, 92}, {238, 222, 172}};
// The water's surface: blue-green, dark over the deep channel, pale where the light
// glints on its ripples.
constexpr ramp water_ramp = {177, 32, {14, 40, 58}, {132, 196, 200}};
constexpr ramp scorched_ramp = {209, 47, {24, 15, 8}, {112, 82, 52}};
constexpr ramp ramps[] = {grass_ramp, rock_ramp, dirt_ramp, sand_ramp, water_ramp, scorched_ramp};

std::vector<rgb_color> landscape_palette(bool dusk)
{
    std::vector<rgb_color> colors(256, rgb_color{0, 0, 0, 0});
    for (const ramp &r : ramps)
        for (int32 i = 0; i < r.count; ++i) {
            // Channels are worked out in 8 bits and widened by 257, which maps 255 exactly to
            // 65535. At dusk the lightest grass (156, 192, 84) becomes (152, 144, 56).
            uint16 channel[3];
            for (int32 c = 0; c < 3; ++c) {
                int32 v = r.dark[c] + (r.light[c] - r.dark[c]) * i / (r.count - 1);
                if (dusk)   // warmer and dimmer
                    v = c == 0 ? v * 9 / 10 + 12 : c == 1 ? v * 3 / 4 : v * 2 / 3;
                channel[c] = uint16(std::clamp(v, 0, 255) * 257);
            }
            colors[size_t(r.first + i)] = rgb_color{channel[0], channel[1], channel[2], 0};
        }
    return colors;
}

uint8 ramp_color(const ramp &r, int32 brightness)   // brightness 0..255
{
    // Brightness outside 0..255 is clamped, so callers may add noise freely without leaving the
    // ramp. Grass at 90 gives 1 + 90 * 47 / 255 = 17.
    return uint8(r.first + std::clamp(brightness, 0, 255) * (r.count - 1) / 255);
}

// Of the palette indices 0..255 only colour 0 belongs to no ramp and gives null; callers must
// check for it.
const ramp *ramp_of(int32 color)
{
    for (const ramp &r : ramps)
        if (color >= r.first && color < r.first + r.count)
            return &r;
    return nullptr;
}

// The burn remap: grass, dirt and sand to scorched browns of the same brightness,
// rock darker, the water and the scorched colours unchanged.
std::vector<uint8> burn_remap()
{
    std::vector<uint8> remap(256);
    for (int32 i = 0; i < 256; ++i) {
        const ramp *r = ramp_of(i);
        // The place in the old ramp is stretched to 0..255, then cut to three quarters before
        // choosing a scorched colour: the lightest grass, 48, becomes 255, then 191, then entry
        // 209 + 34 = 243. Rock moves down 12 entries but stops at its own first one, so that it
        // cannot slip into the grass ramp.
        uint8 to = uint8(i);
        if (r && (r->first == grass_ramp.first || r->first == dirt_ramp.first || r->first == sand_ramp.first))
            to = ramp_color(scorched_ramp, (i - r->first) * 255 / (r->count - 1) * 3 / 4);
        else if (r && r->first == rock_ramp.first)
            to = uint8(std::max(rock_ramp.first, i - 12));
        remap[size_t(i)] = to;
    }
    return remap;
}

// The mixing table: [neighbour x 256 + own] is the palette colour nearest the two
// colours' mean.
std::vector<uint8> mixing_table(const std::vector<rgb_color> &colors)
{
    std::vector<uint8> table(65536);
    for (int32 n = 0; n < 256; ++n)
        for (int32 o = n; o < 256; ++o) {
            // Starting from o settles two cases without a search: a colour mixed with itself stays
            // as it is, and colour 0 mixed with another gives the other.
            uint8 best = uint8(o);
            if (n != o && n != 0 && o != 0) {
                const int64 r = (int64(colors[size_t(n)].red) + colors[size_t(o)].red) / 2;
                const int64 g = (int64(colors[size_t(n)].green) + colors[size_t(o)].green) / 2;
                const int64 b = (int64(colors[size_t(n)].blue) + colors[size_t(o)].blue) / 2;
                int64 best_distance = -1;
                // The search starts at 1, so two colours that are not 0 never mix to colour 0. Of
                // equally near colours the lowest index wins.
                for (int32 c = 1; c < 256; ++c) {
                    const int64 dr = r - colors[size_t(c)].red, dg = g - colors[size_t(c)].green,
                                db = b - colors[size_t(c)].blue;
                    // With 16-bit channels the three squares can add up to about 1.3 * 10^10, too
                    // much for 32 bits.
                    const int64 d = dr * dr + dg * dg + db * db;
                    if (best_distance < 0 || d < best_distance)
                        best_distance = d, best = uint8(c);
                }
            }
            // The mean is the same either way round, so each pair is searched once and stored in
            // both places.
            table[size_t(n) * 256 + size_t(o)] = best;
            table[size_t(o) * 256 + size_t(n)] = n == o ? uint8(o) : best;
        }
    return table;
}

// ---- The triangles of a cell, as the terrain queries split it.

struct triangle_corners {
    // The corners are (x, y) offsets from the cell's own vertex.
    int8 c[3][2];
};
// Indexed by [parity of x ^ y][triangle]. Even cells are cut from (0, 0) to (1, 1) and odd ones
// from (1, 0) to (0, 1). The texel test in build_landscape picks triangles by the same diagonals,
// so the two must change together.
constexpr triangle_corners cell_triangles[2][2] = {
    {{{{0, 1}, {1, 1}, {0, 0}}}, {{{1, 0}, {0, 0}, {1, 1}}}},   // even: first, second
    {{{{0, 0}, {1, 0}, {0, 1}}}, {{{1, 1}, {0, 1}, {1, 0}}}},   // odd
};

} // namespace

int16 landscape_height(const built_mesh &mesh, int32 x, int32 y)
{
    std::vector<mesh_cell> &cells = const_cast<std::vector<mesh_cell> &>(mesh.cells);
    // The height query takes no mesh and works on whichever grid was set last, so the grid is set
    // and released around it. Do not call this while another grid is in use, as inside
    // build_landscape.
    use_mesh_grid(cells.data(), mesh.header.width, mesh.header.height, nullptr);
    const world_point2d p = {x, y};
    const int16 h = get_mesh_height_at_point(&p, _height_ground);
    release_mesh_grid();
    return h;
}

// The stages depend on their order: heights decide the cells' media flags and types, the terrain's
// passes then derive normals from the cells, and light, coverage and textures read those results.
// The overhead picture comes last because it samples the finished colour map and light.
landscape build_landscape(const landscape_recipe &recipe, tag landscape_tag, tag media_tag)
{
    if (!sine_table)
        initialize_world_math();
    initialize_mesh();

    landscape result;
    built_mesh &mesh = result.mesh;
    // Recipe sizes are in blocks of 32 cells. At 8 texels to a cell, one block fills one 256 x 256
    // bitmap.
    const int32 w = recipe.width * 32, h = recipe.height * 32;
    mesh.header = blank_mesh_header(landscape_tag, media_tag, recipe.width, recipe.height);
    mesh.cells = flat_mesh_cells(recipe.width, recipe.height);

    // ---- Heights, and each vertex's distance to the water and the tracks.
    std::vector<int32> water_distance(size_t(w) * size_t(h), 1 << 20), heights(size_t(w) * size_t(h));
    // With no river the distances keep their starting value of 1 << 20, so the shore, reflection
    // and sand tests below see every cell as far from water.
    const std::vector<river_point> &river = recipe.river;
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x) {
            int32 height = recipe.base_height;
            int32 amplitude = recipe.hill_amplitude, spacing = recipe.hill_spacing;
            // Each octave has half the height and half the spacing of the one before, with its own
            // seed: 400 at 16 cells is followed by 200 at 8, 100 at 4 and 50 at 2. The spacing
            // test stops before a division by zero.
            for (int32 octave = 0; octave < 4 && spacing >= 1; ++octave) {
                height += amplitude * smooth_noise(x, y, spacing, recipe.seed + uint32(octave)) / 32768;
                amplitude /= 2;
                spacing /= 2;
            }
            if (recipe.ridge_height) {
                const int32 d = segment_distance16(x, y, {recipe.ridge[0], recipe.ridge[1]},
                                                   {recipe.ridge[2], recipe.ridge[3]});
                // The ridge falls off evenly to nothing six cells from its line: with ridge_height
                // 1200, a vertex three cells away (d = 48) gains 600. The noise adds up to 200 of
                // roughness over the same strip.
                if (d < 6 * 16)
                    height += recipe.ridge_height * (6 * 16 - d) / (6 * 16) +
                              200 * std::abs(smooth_noise(x, y, 2, recipe.seed + 17)) / 32768;
            }
            if (recipe.valley_depth) {
                // The valley runs along the middle row. The floor drops by the full valley_depth
                // there, while the sides climb with the square of the distance: 8 rows out the
                // change is +384 less half the depth, 16 rows out it is +1536.
                const int32 dy = std::abs(y - h / 2);
                height += dy * dy * 6 - recipe.valley_depth * std::max(0, 16 - dy) / 16;
            }
            // Dry ground is held above the water level before the river is cut, so water appears
            // only where the river or lake lowers it.
            height = std::max(height, 60);
            if (!river.empty()) {
                int32 segment;
                const int32 d = polyline_distance16(x, y, river, &segment);
                // ford is an index into the river's points, and a negative one means there is no
                // ford. It must be below river.size(), as it is not checked here.
                const bool near_ford = recipe.ford >= 0 &&
                                       segment_distance16(x, y, river[size_t(recipe.ford)], river[size_t(recipe.ford)]) <
                                           3 * 16;
                const int32 bed = near_ford ? -50 : -recipe.river_depth;
                const int32 width16 = recipe.river_width * 16;
                // This is the distance to the water's edge, zero or less inside the channel. As it
                // is taken from the centre line, river_width is half the channel's full width.
                int32 distance = d - width16;
                if (recipe.lake_radius) {
                    // The lake is centred on the river's last point. Its bed rises from -420 in
                    // the middle to -260 at the edge, and the nearer of the two shores counts as
                    // the water's edge.
                    const int32 lake = segment_distance16(x, y, river.back(), river.back());
                    const int32 lake_edge = lake - recipe.lake_radius * 16;
                    if (lake_edge < distance)
                        distance = lake_edge;
                    if (lake_edge <= 0)
                        height = std::min(height, -420 + lake * 160 / std::max(1, recipe.lake_radius * 16));
                }
                water_distance[size_t(y) * size_t(w) + size_t(x)] = distance;
                // Taking the minimum means that the river only ever lowers ground. Over the next
                // four cells the bank climbs from the bed to the old height: with bed -130 and
                // height 60, one cell out gives -130 + 47 + 20 = -63.
                if (distance <= 0)
                    height = std::min(height, bed);
                else if (distance < 4 * 16)
                    height = std::min(height, bed + (height - bed) * distance / (4 * 16) + 20);
            }
            // The clamp also keeps the height within the int16 that the cell stores.
            heights[size_t(y) * size_t(w) + size_t(x)] = std::clamp(height, -2000, 4000);
        }

    // ---- Cells: heights, media over triangles below the surface, terrain types.
    auto vertex_height = [&](int32 x, int32 y) {
        // There are only w x h vertices, so the far corners of the last row and column reuse the
        // edge vertices instead of reading past the array.
        return heights[size_t(std::min(y, h - 1)) * size_t(w) + size_t(std::min(x, w - 1))];
    };
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x) {
            mesh_cell &cell = mesh.cells[size_t(y) * size_t(w) + size_t(x)];
            cell.height = int16(vertex_height(x, y));
            cell.media_height = int16(water_level);
            uint16 flags = 0;
            const int32 parity = (x ^ y) & 1;
            for (int32 t = 0; t < 2; ++t) {
                int32 low = 1 << 20, high = -(1 << 20);
                for (const auto &c : cell_triangles[parity][t].c) {
                    const int32 v = vertex_height(x + c[0], y + c[1]);
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
                int16 type = terrain_grass;
                const int32 wet = water_distance[size_t(y) * size_t(w) + size_t(x)];
                // One corner below the water is enough to flood the triangle, and this test comes
                // before the cliff test, so a steep flooded bank still counts as water or shore.
                // With river_depth 130 the limit for deep water is -75, and a bed at -50 is shore.
                if (low < water_level) {
                    flags |= t == 0 ? _cell_media_first : _cell_media_second;
                    // The deep water is what the slinger cannot wade: the ford (50 deep)
                    // stays shore however shallow the river is.
                    type = low < -(recipe.river_depth * 15 / 26) ? terrain_water : terrain_shore;
                } else if (high - low > 360) {
                    type = terrain_cliff;
                } else if (wet < 2 * 16) {
                    type = terrain_shore;
                } else if (smooth_noise(x, y, 6, recipe.seed + 31) > 14000) {
                    type = terrain_dirt;
                }
                // The first triangle's type goes in bits 4 to 7 and the second's in bits 0 to 3;
                // the painting below reads the first one back with >> 4.
                flags |= uint16(t == 0 ? type << 4 : type);
            }
            // The water and the banks within three cells of it mirror what stands on them.
            if ((flags & (_cell_media_first | _cell_media_second)) ||
                water_distance[size_t(y) * size_t(w) + size_t(x)] < 3 * 16)
                flags |= _cell_reflecting;
            // This replaces all of the cell's flags, so it has to come before
            // recompute_mesh_cell_flags.
            cell.flags = flags;
        }

    // ---- The terrain's own rules: normals, derived flags, LOD.
    mesh.lod.assign(size_t(w / 2) * size_t(h / 2), 0);
    // The grid keeps pointers into mesh.cells and mesh.lod until it is released at the end, so
    // neither vector may be resized in between. The sizes passed are in blocks, unlike the cell
    // ranges of the calls below.
    use_mesh_grid(mesh.cells.data(), recipe.width, recipe.height, mesh.lod.data());
    update_mesh_normals_rectangle(0, 0, w, h);
    recompute_mesh_cell_flags(0, 0, w, h);
    compute_mesh_lod(mesh.lod.data());

    // ---- Coverage, per texel from the triangles' media flags.
    auto covered = [&](int32 tx, int32 ty) {
        // Clamping lets the painting ask about neighbours beyond the map's edge, where they answer
        // like the edge texel.
        tx = std::clamp(tx, 0, w * 8 - 1);
        ty = std::clamp(ty, 0, h * 8 - 1);
        // A texel is 64 world units wide and is tested at its centre, and a cell is 512 units: tx
        // = 9 gives px = 608, which is cell 1 with fx = 96.
        const int32 px = tx * 64 + 32, py = ty * 64 + 32;
        const int32 x = px >> 9, y = py >> 9, fx = px & 511, fy = py & 511;
        const mesh_cell &cell = mesh.cells[size_t(y) * size_t(w) + size_t(x)];
        const bool first = ((x ^ y) & 1) == 0 ? fy > fx : fy < 512 - fx;
        return (cell.flags & (first ? _cell_media_first : _cell_media_second)) != 0;
    };
    mesh.coverage = media_coverage_region(w, h, covered);

    // ---- Light per vertex, with cast shadows.
    std::vector<int16> vertex_heights(mesh.cells.size());
    std::vector<world_vector3d> vertex_normals(mesh.cells.size());
    for (size_t i = 0; i < mesh.cells.size(); ++i) {
        vertex_heights[i] = mesh.cells[i].height;
        // A cell stores only an index into the shared table of normals, so the vectors are looked
        // up and copied out for the shading call.
        const precalculated_normal &n = precalculated_normals[mesh.cells[i].first_normal];
        vertex_normals[i] = world_vector3d{n.x, n.y, n.z};
    }
    // The dusk sun comes in at about 19 degrees above the horizon, the day sun at about 50.
    long_vector3d sun = recipe.dusk ? long_vector3d{60000, 20000, -22000} : long_vector3d{30000, 30000, -50000};
    normalize_mesh_vector(&sun);
    const mesh_light light = {sun.i, sun.j, sun.k, 64};
    std::vector<int32> lit(mesh.cells.size());
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x)
            lit[size_t(y) * size_t(w) + size_t(x)] =
                shade_mesh_vertex(&light, w, h, x, y, vertex_heights.data(), vertex_normals.data());

    // ---- The landscape collection.
    built_collection &c = result.collection;
    c.flags = _collection_terrain;
    c.colors = landscape_palette(recipe.dusk);
    const int32 texels_per_row = w * 8;
    // The whole landscape is painted as one image and cut into bitmaps afterwards, so noise and
    // edge tests run on across bitmap borders without seams.
    std::vector<uint8> color_map(size_t(texels_per_row) * size_t(h * 8));
    for (int32 ty = 0; ty < h * 8; ++ty)
        for (int32 tx = 0; tx < texels_per_row; ++tx) {
            const int32 x = tx >> 3, y = ty >> 3;
            const mesh_cell &cell = mesh.cells[size_t(y) * size_t(w) + size_t(x)];
            const int32 height = cell.height;
            const int32 wet = water_distance[size_t(y) * size_t(w) + size_t(x)];
            const int32 grain = int32(hash3(tx, ty, recipe.seed + 77) & 31) - 16;
            const int32 patch = smooth_noise(tx, ty, 24, recipe.seed + 5) / 256;   // -128..127
            const int16 tilt = int16(precalculated_normals[cell.first_normal].tilt);
            int32 segment;
            // The distance is measured from the cell's corner, and the grain adds 0 to 7 to fray
            // the edge: a cell at 6 sixteenths or less is wholly track, one at 14 or more has
            // none.
            const bool on_track = !recipe.track.empty() &&
                                  polyline_distance16(tx / 8, ty / 8, recipe.track, &segment) + (grain & 7) < 14;
            // The first test that matches decides the colour: water, its wet edge, rock, sand,
            // dirt or track, then grass. A track therefore does not show across rock or river
            // sand.
            uint8 color;
            if (covered(tx, ty)) {
                // Water: darker the deeper it runs, with ripples of glinting light across
                // it and a paler fringe along the bank.
                const int32 ripple = smooth_noise(tx * 3, ty, 5, recipe.seed + 91) / 256;   // -128..127
                const bool fringe = !covered(tx - 1, ty) || !covered(tx + 1, ty) || !covered(tx, ty - 1) ||
                                    !covered(tx, ty + 1);
                // Ground at the water level starts from 150, and a bed at -150 from 100; the clamp
                // in ramp_color catches the extremes.
                int32 level = 150 + height / 3 + grain / 2 + (ripple > 70 ? 55 : ripple > 40 ? 25 : 0);
                if (fringe)
                    level += 45;
                color = ramp_color(water_ramp, level);
            } else if (covered(tx - 1, ty) || covered(tx + 1, ty) || covered(tx, ty - 1) || covered(tx, ty + 1)) {
                // The wet edge of the bank: dark sand, so that the water has a clear shore.
                color = ramp_color(sand_ramp, 20 + grain);
            } else if (tilt > 7500 || (recipe.ridge_height && height > recipe.base_height + recipe.ridge_height * 3 / 4))
                color = ramp_color(rock_ramp, 110 + patch / 2 + grain * 2);
            else if (wet < 3 * 16)
                color = ramp_color(sand_ramp, 150 + patch / 3 + grain);
            else if (on_track || patch > 85 || (((cell.flags >> 4) & 15) == terrain_dirt && patch > 40))
                color = ramp_color(dirt_ramp, 120 + patch / 3 + grain);
            else
                color = ramp_color(grass_ramp, 90 + height / 24 + patch / 2 + grain);
            color_map[size_t(ty) * size_t(texels_per_row) + size_t(tx)] = color;
        }
    auto shadow_at = [&](int32 tx, int32 ty) {
        const int32 x = tx >> 3, y = ty >> 3, fx = tx & 7, fy = ty & 7;
        const int32 x1 = std::min(x + 1, w - 1), y1 = std::min(y + 1, h - 1);
        auto l = [&](int32 a, int32 b) { return int64(lit[size_t(b) * size_t(w) + size_t(a)]); };
        // The light of the four surrounding vertices is blended by the texel's place in the cell.
        // The weights add up to 64, and the clamped x1 and y1 repeat the edge vertices on the last
        // row and column.
        const int64 v = (l(x, y) * (8 - fx) * (8 - fy) + l(x1, y) * fx * (8 - fy) + l(x, y1) * (8 - fx) * fy +
                         l(x1, y1) * fx * fy) / 64;
        // Full light of 65535 gives 44 + 210 = 254 by day but only 44 + 149 = 193 at dusk.
        const int32 range = recipe.dusk ? 150 : 211;
        return uint8(std::clamp<int64>(44 + v * range / 65536, 44, 255));   // above 40: scorches show
    };
    // The bitmaps go in as pairs, row by row: block n has its colours at index 2n and its shadows
    // at 2n + 1.
    for (int32 n = 0; n < recipe.width * recipe.height; ++n) {
        const int32 sx = (n % recipe.width) * 256, sy = (n / recipe.width) * 256;
        c.bitmaps.push_back(pattern_bitmap(("color " + std::to_string(n)).c_str(), 256, 256, [&](int x, int y) {
            return color_map[size_t(sy + y) * size_t(texels_per_row) + size_t(sx + x)];
        }));
        c.bitmaps.push_back(pattern_bitmap(("shadow " + std::to_string(n)).c_str(), 256, 256,
                                           [&](int x, int y) { return shadow_at(sx + x, sy + y); }));
    }
    // The table is matched against the finished palette, so a dusk landscape gets its own.
    c.first_optional = mixing_table(c.colors);
    c.remap = burn_remap();

    // ---- The overhead picture: the colour textures seen from above, lit. World x runs
    // right to left on it (as the game view shows the ground from its default facing)
    // and world y top to bottom.
    const int32 side = std::min(256, std::max(w, h) * 2);
    const int32 picture_w = side * w / std::max(w, h), picture_h = side * h / std::max(w, h);
    result.overhead.colors = c.colors;
    result.overhead.bitmaps.push_back(pattern_bitmap("overhead", int16(picture_w), int16(picture_h), [&](int x, int y) {
        const int32 tx = (picture_w - 1 - x) * texels_per_row / picture_w, ty = y * (h * 8) / picture_h;
        const uint8 color = color_map[size_t(ty) * size_t(texels_per_row) + size_t(tx)];
        // Shading moves a colour along its own ramp and stops at the ends, so dark grass cannot
        // turn into rock. Shadow 44 moves it 8 entries down and 254 moves it 8 up.
        const ramp *r = ramp_of(color);
        if (!r)
            return color;
        const int32 step = (shadow_at(tx, ty) - 150) / 12;   // darker where the ground is shaded
        return uint8(std::clamp(color + step, r->first, r->first + r->count - 1));
    }));
    built_sequence picture;
    picture.name = "overhead";
    picture.frames = {0};
    built_frame frame;
    frame.bitmap_index = 0;
    result.overhead.frames.push_back(frame);
    result.overhead.sequences.push_back(picture);

    for (mesh_cell &cell : mesh.cells)
        cell.first_object = cell.model = NONE;
    // The cells now pass to the caller with the result, so the grid must let go of them first.
    release_mesh_grid();
    return result;
}

// This changes the mesh it is given: markers are numbered and sorted and the header gets its
// overhead tag, all before the mesh is turned into bytes. Add the markers before calling it.
void add_landscape(context &context, landscape &built, tag mesh_tag, const char *name, tag overhead_tag,
                   tag_destination destination)
{
    built_mesh &mesh = built.mesh;
    // Identifiers as the map set-up gives them, and the order the mesh writer leaves.
    // A number a marker of the type already carries is stepped over.
    for (int16 type = 0; type < number_of_marker_types; ++type) {
        const auto in_use = [&](int32 identifier) {
            return std::any_of(mesh.markers.begin(), mesh.markers.end(),
                               [&](const marker_data &m) { return m.type == type && m.identifier == identifier; });
        };
        int32 next = first_marker_identifier;
        for (marker_data &m : mesh.markers) {
            // Identifier 0 means not yet numbered; identifiers already set are kept.
            if (m.type != type || m.identifier != 0)
                continue;
            // If F is the first identifier and a type's markers hold 0, F + 1, 0, they end up as
            // F, F + 1, F + 2.
            while (in_use(next))
                ++next;
            m.identifier = int16(next++);
        }
    }
    // Types run from high to low and identifiers from low to high within each. The sort has to
    // follow the numbering, since the identifiers are part of its key.
    std::stable_sort(mesh.markers.begin(), mesh.markers.end(), [](const marker_data &a, const marker_data &b) {
        return a.type != b.type ? a.type > b.type : a.identifier < b.identifier;
    });
    mesh.header.overhead_picture_tag = overhead_tag;
    context.add_tag(collection_group_tag, mesh.header.landscape_collection_tag, collection_tag_bytes(built.collection),
                    destination, name);
    if (overhead_tag != tag(NONE))
        context.add_tag(collection_group_tag, overhead_tag, collection_tag_bytes(built.overhead), destination);
    const std::vector<uint8_t> bytes = mesh_tag_bytes(mesh);
    context.add_tag(mesh_group_tag, mesh_tag, bytes, destination, name);
    write_fuzz_seed(context, "mesh", bytes, name);
    // This copies the first 1024 bytes, so the mesh tag must be at least that long.
    write_fuzz_seed(context, "mesh_entry_name", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1024), name);
}

// The collection, its reference and the media definition are tied together by the tag wtrc, so a
// change to it has to be made in all three.
bool write_water_media(context &context)
{
    built_collection water;
    water.colors = landscape_palette(false);
    // The new ramp takes over entries 224 to 255, which the landscape palette gives to the lighter
    // scorched colours; this collection does not use those.
    for (int32 i = 0; i < 32; ++i)   // a blue-green ramp for the surface
        water.colors[size_t(224 + i)] = color_of(uint16((20 + i * 2) * 257), uint16((60 + i * 4) * 257),
                                                 uint16((80 + i * 5) * 257));
    water.bitmaps.push_back(pattern_bitmap("ripple", 16, 16, [](int x, int y) {
        // The noise adds 0 to 15 and the diagonal stripes 0 or 8, so the index stays within 224 to
        // 247. The stripes repeat every 16 texels and so meet at the bitmap's edges.
        return 224 + int32(hash3(x, y, 9) & 15) + ((x + y) & 8);
    }));
    built_frame frame;
    frame.bitmap_index = 0;
    water.frames.push_back(frame);
    built_sequence ripple;
    ripple.name = "ripple";
    ripple.frames = {0};
    water.sequences.push_back(ripple);
    context.add_tag(collection_group_tag, four_cc("wtrc"), collection_tag_bytes(water), base_files, "wtrc_water");

    collection_reference reference;
    // The structure is cleared first so that every field not set below is written to the tag as
    // zero.
    std::memset(&reference, 0, sizeof reference);
    reference.collection_tag = four_cc("wtrc");
    reference.permutation_count = 1;
    reference.collection_index = NONE;
    for (int16 &set : reference.shading_sets)
        set = NONE;
    // The single permutation replaces no colours: each of its entries is marked as disabled.
    for (rgb_color &color : reference.permutations[0])
        color = rgb_color{0, 0, 0, _replacement_disabled};
    context.add_tag(collection_reference_group_tag, four_cc("wtrc"), collection_reference_tag_bytes(reference),
                    base_files, "wtrc_water");

    media_definition media = default_media_definition(four_cc("wtrc"));
    media.tint_strength = 96;
    media.tint_color[0] = 8000;
    media.tint_color[1] = 22000;
    media.tint_color[2] = 30000;
    media.effect_chance = 5000;
    media.effect_tries = 2;
    media.effect_period = 12;
    media.reflection_shading = 160;
    // Gentle swell: the surface rises and falls 14 units over about two seconds.
    media.drawing_parameters[2] = 14;
    media.drawing_parameters[5] = 1092;
    media.local_projectile_group_tag = four_cc("ripl");
    // Its effect 6: the splash at a wading unit's feet (war_magic.cpp).
    media.projectile_group_tags[6] = four_cc("wade");
    const std::vector<uint8_t> bytes = media_tag_bytes(media);
    context.add_tag(media_group_tag, water_media_tag, bytes, base_files, "watr_river_water");
    write_fuzz_seed(context, "media", bytes, "watr");
    return true;
}

} // namespace sample_data
