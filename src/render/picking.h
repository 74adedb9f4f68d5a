// Least stand-in for picking until the renderer's picking is built: the request
// record and the three calls the game view makes. Every pick finds nothing yet.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct render_item;

enum : uint32 {
    _pick_point = 0x1,
    _pick_rectangle = 0x2,
    _pick_with_tolerance = 0x4,
    _pick_solid_objects_only = 0x8,
    _pick_landscape_vertex = 0x10,
    _pick_landscape = 0x20,
    _pick_model_vertex = 0x40,
    _pick_model = 0x80,
    _pick_object = 0x100,
};

struct pick_request {
    uint32 flags;
    int16 point_x, point_y;
    int16 top, left, bottom, right;
    uint32 hit_kind;
    int16 vertex_a, vertex_b;
    world_point2d landscape_point;
    int16 object;
    uint32 near_miss;
    int16 model;
    int16 triangle;
    world_point3d model_point;
    const render_item *cursor;
    int16 vertex_index;
    int16 tolerance;
};

void initialize_point_pick(pick_request *request, int16 x, int16 y, uint32 flags);
void initialize_rectangle_pick(pick_request *request, int16 top, int16 left, int16 bottom, int16 right, uint32 flags);
// The next hit's kind (0 when nothing more is found), stored in the request.
uint32 find_next_pick_hit(pick_request *request);

} // namespace vask
