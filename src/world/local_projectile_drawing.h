// Local projectile drawing: one particle of a group (or of a mirror group's copy)
// turned into a picture for the view being built: its animation frame and the view
// the camera sees it from, faded by the group's intensity and the definition's fade
// kind, mirrored in water, with a ground shadow that weakens with height. The world
// cannot see the renderer's view, so the scene build hands it an effect_view and
// takes the pictures back through two world hooks (draw_effect_image and
// add_effect_shadow) that the program registers. Nothing here changes a particle.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct local_projectile;

constexpr int16 effect_view_rows = 64;
constexpr int32 local_projectile_drawing_distance = 30719;

// What the drawing reads of a view: the camera, its flags, its rotation (view space
// depth is the third row), the ticks since the previous frame and the visible cells:
// rows first_row .. end_row - 1, each with its span of columns at row - window_row.
// view and items are the renderer's own, handed back to the hooks untouched.
struct effect_view {
    void *view;
    void *items;
    world_point3d camera;
    bool reflections;           // the view draws reflections
    int16 matrix[9];
    int16 ticks;
    int16 window_row, first_row, end_row, least_column;
    struct {
        int16 start, end;
    } spans[effect_view_rows];
};

bool effect_cell_visible(const effect_view *view, int32 column, int32 row);
// The current map's media reflection shading (0 without media): mirror images are
// dimmed by it.
uint16 media_reflection_shading();
// The view-space depth (negative in front of the camera) of a world point.
int32 effect_view_depth(const effect_view *view, int32 x, int32 y, int32 z);

// One picture handed to the renderer: a particle rectangle (kind 5) or, for frames
// with flag 0x10, a camera-facing sprite along direction.
struct effect_image {
    world_point3d position;     // world point of the picture's key point
    int32 depth;                // view space
    int16 collection;
    int16 shading_set;
    int16 frame;                // the collection frame's index
    uint32 flags;               // item flags: 0x200 base, 0x4 reflection, 0x20/0x40 mirrors, 0x88
    int16 layer;                // 0 direct, 3 a mirror image
    uint16 transparency;        // 0 opaque .. 65535 invisible
    int16 width_scale, height_scale;   // 256 = 1.0
    bool sprite;
    int16 direction[3];         // sprites: the streak's direction (world)
};

// One textured quad handed to the renderer: four world corners in drawing order
// (the frame's top-right, bottom-right, bottom-left, top-left), the whole frame
// stretched over it. Shock-wave rings and fence panels are drawn this way.
struct effect_quad {
    world_point3d corners[4];
    int16 collection;
    int16 shading_set;
    int16 frame;                // the collection frame's index
    uint16 transparency;        // 0 opaque .. 65535 invisible
    bool reflection;            // a mirror image below the water line
};

// Fade factor 0 .. 65535 of a particle by fade kind (total: frames per view x ticks
// per frame of its animation).
uint16 local_projectile_fade(int16 fade_kind, const local_projectile *particle, int16 frames_per_view);

// Draws one particle of a group around centre (the group's, or a mirror's); width
// and height scale NONE use the particle's own scale. True when a picture was made.
bool draw_local_projectile(const effect_view *view, bool mirror, int16 group, int16 particle,
                           const world_point3d *centre, int16 definition, uint16 intensity, int16 width_scale,
                           int16 height_scale);
// The render hook's choice for one particle of a drawn group: the direct image,
// the mirror image, or only the mirror-mode image for particles on the water.
void draw_local_projectile_images(const effect_view *view, int16 group, int16 particle, uint16 intensity,
                                  int16 width_scale, int16 height_scale);

} // namespace vask
