// Effect images: the world's effects (particles of local projectile groups and their
// mirrors, the weather, bolts, shock-wave rings, fence panels) handed over as
// pictures, quads and ground shadows, turned into particle rectangles and sprite
// quads of the view being built. The scene build runs the world's effect passes after
// it clears the depth buckets, so their items are sorted by depth with the objects,
// models and terrain; the weather's scene hook hands a list of its own. The program
// registers these as the world's drawing hooks.
#pragma once

#include "render/render_scene.h"
#include "world/local_projectile_drawing.h"

namespace vask {

// The world's picture of a view: camera, flags, matrix, ticks and visible spans.
void fill_effect_view(effect_view *out, view_data *view, const visible_region *region, render_item_list *items);
// One picture into the items (a rectangle, or a sprite quad for sprite frames); with
// no item list, into the view's depth buckets.
void draw_effect_image(view_data *view, render_item_list *items, const effect_image *image);
// One textured quad from four world corners into the items or, with no list, the
// depth buckets (nothing when a corner lies at or behind the near limit).
void draw_effect_quad(view_data *view, render_item_list *items, const effect_quad *quad);
// The scene build's world steps, each given the view and its visible region: before
// the depth buckets are cleared, the water's and the weather's effects start in the
// visible cells (they add no items); after, the world's effects are drawn into the
// buckets: shock-wave rings, bolts, fences, local projectile groups, then, on maps
// that allow fire, the mirror groups.
void start_world_effects(view_data *view, const visible_region *region);
void draw_world_effects(view_data *view, const visible_region *region);
// A ground shadow into the view's shadow list 0 (darkening) or 1 (lightening).
void add_effect_shadow(view_data *view, int16 list, int32 x, int32 y, int16 collection, int16 bitmap,
                       uint16 strength);

} // namespace vask
