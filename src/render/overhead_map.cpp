// The overhead map: so far the view trapezoid; the rest is a least stand-in.
#include "render/overhead_map.h"

namespace vask {

namespace {

struct overhead_map_state {
    bool visible = false;
    int16 drawing_mode = 0;
} overhead_map;

} // namespace

void initialize_overhead_map() { overhead_map = overhead_map_state{}; }

void set_overhead_map_visible(bool visible)
{
    overhead_map.visible = visible;
    if (!visible)
        overhead_map.drawing_mode = 0;
}

bool overhead_map_visible() { return overhead_map.visible; }

void set_overhead_map_drawing_mode(int16 mode) { overhead_map.drawing_mode = mode; }

int16 get_overhead_map_drawing_mode() { return overhead_map.drawing_mode; }

void clear_overhead_map_drawing(bool) {}

const world_point2d *get_overhead_map_order_point() { return nullptr; }

void calculate_view_trapezoid(const world_point2d *p, angle facing, world_point2d corners[4])
{
    const int64 dx = angle_cosine(facing), dy = angle_sine(facing);
    const int64 ex = angle_cosine(facing + 16384), ey = angle_sine(facing + 16384);
    const int64 along[4] = {15360, 15360, 3072, 3072};
    const int64 across[4] = {-7680, 7680, 3584, -3584};
    for (int k = 0; k < 4; ++k) {
        // Wrapping sums: a point far off the map must not overflow.
        corners[k].x = int32(uint32(p->x) + uint32((along[k] * dx + across[k] * ex) >> 14));
        corners[k].y = int32(uint32(p->y) + uint32((along[k] * dy + across[k] * ey) >> 14));
    }
}

} // namespace vask
