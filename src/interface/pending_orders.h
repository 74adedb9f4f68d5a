// What a drag in the game view will do on release: the rubber band of a box selection
// (a scene hook adding bars to the frame's items) and the ground arrows of a facing
// drag (a render hook drawing into the finished view). The interface module
// registers both at start-up.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "graphics/drawing.h"

namespace vask {

struct view_data;
struct visible_region;
struct render_item_list;

constexpr int32 facing_arrow_range = 30720;

// Scene hook, key 0: the box's bars (and its interior when the view asks for it).
void draw_drag_rectangle(view_data *view, visible_region *region, render_item_list *list);
// Render hook, key 0: the facing arrows of a facing drag.
void draw_pending_order_hook(view_data *view);
void draw_facing_arrow(view_data *view, const world_point3d *point, angle facing);
void draw_selection_facing_arrows(view_data *view, angle facing);
// False (and nothing written) for a point at or behind the camera or one whose screen
// place does not fit 16 bits.
bool interface_world_to_screen(const view_data *view, const world_point3d *point, point2d *screen);

} // namespace vask
