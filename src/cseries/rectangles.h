// The rectangle and point of all 2-D layout: screen areas, the game view, dialogs,
// the pointer. Shared by the shell's frame drawing and input code and the graphics
// that draws into them, so they live below both.
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct screen_rectangle {
    int16 top, left, bottom, right;   // bottom and right exclusive
};

struct point2d {
    int16 x, y;
};

} // namespace vask
