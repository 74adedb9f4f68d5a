// Picking: what the last drawn frame shows under a screen point or inside a screen
// rectangle (landscape and model vertices, the ground, model triangles, objects),
// found in the frame's drawn-item list from the nearest item on. The selection calls
// it for clicks and drag rectangles, the shell for dragging the camera over the
// ground. A request is good until the next frame is drawn.
#pragma once

#include "render/render_scene.h"

namespace vask {

enum pick_flags : uint32 {
    _pick_point = 0x1,
    _pick_rectangle = 0x2,
    _pick_with_tolerance = 0x4,        // objects within 15 pixels count
    _pick_solid_objects_only = 0x8,
    _pick_landscape_vertex = 0x10,
    _pick_ground = 0x20,
    _pick_model_vertex = 0x40,
    _pick_model_triangle = 0x80,
    _pick_object = 0x100,
    _pick_reserved = 0x200,
};

struct pick_request {
    uint32 flags;
    int16 x, y;                              // a point pick
    int16 top, left, bottom, right;          // a rectangle pick
    uint32 hit_kind;                         // of the last call, 0 for none
    int16 vertex_source_a, vertex_source_b;  // the last vertex hit's identifying words
    world_point2d landscape_point;           // the last ground hit
    int16 object;                            // the last object hit
    uint32 near_miss;                        // 1: only within the tolerance of its box
    int16 model;                             // the last model triangle hit: low seven bits of the model
    int16 triangle;                          // ... and its triangle in the geometry
    world_point3d model_point;               // world point under the pointer on it
    const render_item *cursor;               // next item to test, null when exhausted
    int16 vertex_index;                      // next corner of the cursor's triangle to test
    int16 tolerance;
};

struct screen_point {
    int16 x, y;
};
struct screen_box {
    int16 top, left, bottom, right;
};

// Both limit the point or rectangle to the last drawn view and start the walk. With
// no view drawn yet they only set the request up; it then finds nothing.
void initialize_point_pick(pick_request *request, screen_point point, uint32 flags);
void initialize_rectangle_pick(pick_request *request, screen_box rectangle, uint32 flags);
void start_pick_iteration(pick_request *request);
// The next hit's kind (0 when nothing more is found), also kept in the request.
uint32 find_next_pick_hit(pick_request *request);

} // namespace vask
