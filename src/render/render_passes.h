// The renderer's own passes of the scene build: the landscape (the visible terrain as
// triangles, two cells by two at a time, by the mesh's level of detail) and the
// placed models. build_view_scene calls them after the other subsystems' passes.
#pragma once

#include "render/render_scene.h"

namespace vask {

void render_landscape(view_data *view, visible_region *region);
void render_models(view_data *view, visible_region *region);

// One frame of one placed model: the permutation's textures at the level (0 opaque ..
// 65535 invisible), then its reflection when the model has one and the view allows it.
void render_model_frame(view_data *view, visible_region *region, int16 model_number, int16 permutation,
                        uint16 level);

// What one material of a geometry draws with in this frame; a colour table or bitmap of
// -1 leaves its triangles out.
struct model_material_choice {
    int16 collection;
    int16 color_table;
    int16 bitmap;
};
struct model_data;
struct object_data;
// One placed geometry into the depth buckets, at the model's origin and matrices,
// mirrored about the water when reflected.
void render_model_geometry(view_data *view, visible_region *region, int16 model_number, int16 geometry_index,
                           const model_data *model, bool reflected, uint16 level,
                           const model_material_choice *materials, int32 material_count);


// An object naming a geometry (its first render byte): the geometry drawn at the
// object's position, turned by its facing and orientation word, at natural size, with
// the object's collection and colour table, level 0. Its items carry model number 0x7F.
constexpr int16 object_model_number = 0x7F;
void render_object_geometry(view_data *view, visible_region *region, int16 geometry_index, const object_data *o,
                            bool reflected);

} // namespace vask
