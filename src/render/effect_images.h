// Effect images: the world's local effects (particles of local projectile groups and
// their mirrors, the weather) handed over as pictures and ground shadows, turned into
// particle rectangles and sprite quads of the view being built. The program's scene
// hooks fill an effect_view from the view and its visible region and register these
// as the world's drawing hooks.
#pragma once

#include "render/render_scene.h"
#include "world/local_projectile_drawing.h"

namespace vask {

// The world's picture of a view: camera, flags, matrix, ticks and visible spans.
void fill_effect_view(effect_view *out, view_data *view, const visible_region *region, render_item_list *items);
// One picture into the items (a rectangle, or a sprite quad for sprite frames).
void draw_effect_image(view_data *view, render_item_list *items, const effect_image *image);
// One textured quad from four world corners into the items (nothing when a corner
// lies at or behind the near limit).
void draw_effect_quad(view_data *view, render_item_list *items, const effect_quad *quad);
// A ground shadow into the view's shadow list 0 (darkening) or 1 (lightening).
void add_effect_shadow(view_data *view, int16 list, int32 x, int32 y, int16 collection, int16 bitmap,
                       uint16 strength);

} // namespace vask
