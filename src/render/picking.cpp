// Least stand-in for picking: requests are recorded and find nothing.
#include "render/picking.h"

#include <cstring>

namespace vask {

void initialize_point_pick(pick_request *request, int16 x, int16 y, uint32 flags)
{
    std::memset(request, 0, sizeof(*request));
    request->flags = (flags & ~uint32(0x203)) | _pick_point;
    request->point_x = x;
    request->point_y = y;
}

void initialize_rectangle_pick(pick_request *request, int16 top, int16 left, int16 bottom, int16 right, uint32 flags)
{
    std::memset(request, 0, sizeof(*request));
    request->flags = (flags & ~uint32(0x203)) | _pick_rectangle;
    request->top = top;
    request->left = left;
    request->bottom = bottom;
    request->right = right;
}

uint32 find_next_pick_hit(pick_request *request)
{
    request->hit_kind = 0;
    return 0;
}

} // namespace vask
