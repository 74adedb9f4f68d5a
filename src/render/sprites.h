// Sprites and particle items: collection bitmaps drawn as a camera-facing quad of
// two triangle items stretched along a direction (a projectile's flight, an oriented
// effect), and particle pictures as scaled bitmap rectangles. The object pass,
// connectors, mesh effects and particle systems call them while a view is built.
#pragma once

#include "graphics/shapes.h"
#include "render/render_scene.h"

namespace vask {

enum sprite_flags : uint32 {
    _sprite_reflection = 0x1,
    _sprite_oriented = 0x2,   // the quad's length follows the direction; else a streak
};

struct sprite_parameters {
    uint32 flags;
    int16 collection;
    int16 color_table;
    uint16 level;
    int16 length_scale, width_scale;   // 256 = 1.0
    int32 extra_length;
};

// Four corners in view space, filed as two sprite triangles.
struct sprite_quad {
    render_vertex *corners[4];
    uint32 flags;        // item flags
    int16 collection, color_table;
    uint16 level;
    const collection_frame *frame;
    int32 depth;
};

// position: view space; direction: world space, any length. A null list means the
// view's depth buckets. False when the frame pool is full.
bool render_sprite(const collection_frame *frame, const int16 position[3], const int16 direction[3], view_data *view,
                   render_item_list *list, const sprite_parameters *parameters);
bool insert_sprite_quad(view_data *view, const sprite_quad *quad, render_item_list *list);
// Appends one bitmap rectangle (no object) to the list, or with no list files it by
// depth into the buckets; false when the pool is full.
bool insert_particle_item(const collection_frame *frame, render_item_list *list, int16 collection, int16 color_table,
                          uint16 level, int16 left, int16 right, int16 top, int16 bottom, int32 depth,
                          depth_bucket *buckets = nullptr);

} // namespace vask
