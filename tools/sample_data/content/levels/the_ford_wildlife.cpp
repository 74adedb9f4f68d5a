// The ford's wildlife: red deer grazing on the lake's shore, chickens pecking between
// the houses of the western hamlet and its people walking their fields, hawks
// circling over the ridge. They belong to the neutral side and nobody commands them;
// each kind's behaviour moves them once the game has begun.
#include "sample_data/content/levels/levels.h"
#include "simulation/simulation_hooks.h"

#include <cmath>
#include <cstdlib>

namespace sample_data {

using namespace vask;

namespace {

constexpr int32 cell = 512;

struct flock {
    tag kind;
    int32 x, y;           // cells: where the flock gathers
    int32 count;
    int32 spacing;        // world units between its members
};

// Where the flocks gather: the deer on the lake's northern shore, the hamlet's hens by
// the houses and its peasants by the fenced field, the hawks over the ridge.
const flock flocks[] = {
    {deer_unit_tag, 50, 96, 4, 700},
    {chicken_unit_tag, 28, 49, 5, 300},
    {peasant_unit_tag, 33, 46, 2, 900},
    {hawk_unit_tag, 102, 24, 3, 2400},
};

// The dry ground nearest a point, searched ring by ring a quarter cell apart (the
// point itself when none is found within eight cells).
world_point2d dry_ground_near(const built_mesh &mesh, int32 x, int32 y)
{
    for (int32 r = 0; r <= 32; ++r)
        for (int32 dy = -r; dy <= r; ++dy)
            for (int32 dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != r)
                    continue;
                const int32 px = x + dx * 128, py = y + dy * 128;
                if (landscape_height(mesh, px, py) > 64)
                    return {px, py};
            }
    return {x, y};
}

} // namespace

void add_ford_wildlife(built_mesh &mesh)
{
    const int16 neutral_team = 2;
    for (const flock &f : flocks) {
        const int16 entry = add_level_palette_entry(mesh, _marker_unit, f.kind, neutral_team);
        mesh.palette.back().option0 |= _unit_palette_not_commandable;
        uint32 state = uint32(f.kind);
        for (int32 i = 0; i < f.count; ++i) {
            // A loose ring round the gathering place, each facing its own way.
            const int32 turn = int32(i * 65536 / f.count);
            const double a = turn * 2 * 3.14159265 / 65536;
            const int32 x = f.x * cell + int32(std::lround(f.spacing * std::cos(a))) + int32(scatter(state) % 200);
            const int32 y = f.y * cell + int32(std::lround(f.spacing * std::sin(a))) + int32(scatter(state) % 200);
            const world_point2d p = dry_ground_near(mesh, x, y);
            mesh.markers.push_back(level_marker(mesh, _marker_unit, entry, p.x, p.y, uint16(scatter(state) * 2)));
        }
    }
}

} // namespace sample_data
