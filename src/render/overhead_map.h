// The overhead map. Built so far: the view trapezoid it draws and the camera's
// seen-ground restriction uses, and whether it is open and drawing (the status bar's
// buttons); its picture, start-up and drawings are least stand-ins.
#pragma once

#include "cseries/world_math.h"

namespace vask {

// Start-up step.
void initialize_overhead_map();

// The ground a camera at p looking along facing sees: corners far left, far right,
// near right, near left (far side 15360 ahead and 15360 wide, near side 3072 ahead
// and 7168 wide).
void calculate_view_trapezoid(const world_point2d *p, angle facing, world_point2d corners[4]);

// The world point an order click on the open map chose in this action, else null.
// (Stand-in until the map is drawn: always null.)
const world_point2d *get_overhead_map_order_point();

// Whether the map is shown (the status bar's map button). Closing it also ends its
// drawing mode.
void set_overhead_map_visible(bool visible);
bool overhead_map_visible();
// Non-zero: pointer drags over the open map draw for the teammates.
void set_overhead_map_drawing_mode(int16 mode);
int16 get_overhead_map_drawing_mode();
// Clears the local player's drawing; tell_teammates sends the clearing on.
void clear_overhead_map_drawing(bool tell_teammates);

} // namespace vask
