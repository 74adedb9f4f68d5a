// Least stand-in for picking until the renderer's picking is built: requests are set
// up and find nothing.
#include "render/picking.h"

namespace vask {

void initialize_point_pick(pick_request *request, screen_point point, uint32 flags)
{
    *request = {};
    // Drops the caller's kind bits and the reserved bit first, so a request never holds both
    // kinds: 0x122 becomes 0x121.
    request->flags = (flags & ~uint32(_pick_point | _pick_rectangle | _pick_reserved)) | _pick_point;
    request->x = point.x;
    request->y = point.y;
    start_pick_iteration(request);
}

void initialize_rectangle_pick(pick_request *request, screen_box rectangle, uint32 flags)
{
    *request = {};
    request->flags = (flags & ~uint32(_pick_point | _pick_rectangle | _pick_reserved)) | _pick_rectangle;
    request->top = rectangle.top;
    request->left = rectangle.left;
    request->bottom = rectangle.bottom;
    request->right = rectangle.right;
    start_pick_iteration(request);
}

void start_pick_iteration(pick_request *request)
{
    // Resets only the walk, keeping flags and coordinates; a null cursor already means exhausted.
    request->cursor = nullptr;
    request->vertex_index = 0;
}

uint32 find_next_pick_hit(pick_request *request)
{
    // Clears the kind so the request agrees with the returned 0, which ends a caller's loop on its
    // first call.
    request->hit_kind = 0;
    return 0;
}

} // namespace vask
