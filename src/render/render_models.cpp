// The model pass of the scene build and the drawing of one placed geometry: every
// placed model standing on a visible cell is drawn once per frame, its target
// permutation at the model's transparency and, while a change runs, its old
// permutation at the blend; models flagged as reflected are drawn mirrored in the
// water too. The geometry's triangles become model triangle items sorted into the
// frame's depth buckets.
#include "render/render_passes.h"

#include "graphics/shapes.h"
#include "render/render_world.h"
#include "world/geometry_definitions.h"
#include "world/model_definitions.h"
#include "world/models.h"
#include "simulation/objects.h"

#include <cstring>

namespace vask {

namespace {

// The working tables of one geometry, cleared for its counts at its start.
struct model_vertex_entry {
    bool visible;
    int16 view[3];
};
// These tables are shared by all the drawing here: render_model_geometry refills them for each
// geometry, so one geometry must be finished before the next begins.
model_vertex_entry vertex_table[maximum_geometry_vertices];
render_vertex *vertex_cache[maximum_geometry_vertices];
render_triangle_item *triangle_items[maximum_geometry_faces];

// The camera is behind a two-sided triangle's plane: its corners are reversed.
bool triangle_faces_away[maximum_geometry_faces];

// Tells whether any span of the window holds the column, not whether the span of the vertex's own
// row does, so the test is wider than the exact set of visible cells.
bool column_in_region(const visible_region *region, int32 column)
{
    for (int32 i = 0; i < visible_window_size; ++i) {
        const row_span &span = region->spans[i];
        if (span.start < span.end && column >= span.start && column < span.end)
            return true;
    }
    return false;
}

// Mirrors a height about the water: with media at 100, 130 becomes 70, and 70 becomes 130 again.
int32 reflection_of(int32 z, int32 media_height) { return media_height - (z - media_height); }

} // namespace

// Takes each vertex from geometry to world space, mirrors and ripples it for a reflection, then
// turns it into view space. The results go to vertex_table, which render_model_geometry and
// make_model_triangle_item read afterwards; a vertex too far from the camera for 16 bits stays
// cleared.
void transform_model_vertices(const view_data *view, const visible_region *region, const geometry_definition *geometry,
                              int16 geometry_index, const model_data *model, bool reflected)
{
    const geometry_vertex *vertices = get_geometry_vertices(geometry_index);
    const int32 count = get_geometry_vertex_count(geometry_index);
    render_media_waves waves = {};
    const bool has_waves = reflected && render_get_media_waves(&waves);
    for (int32 i = 0; i < count && i < maximum_geometry_vertices; ++i) {
        model_vertex_entry &entry = vertex_table[i];
        entry = {};
        const int16 local[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
        world_point3d p;
        geometry_point_to_world(&model->origin, geometry->pivot, local, &model->matrix, &p);
        if (reflected) {
            // Cells are 512 world units wide. The water height is that of the vertex's own cell,
            // so one model can mirror about different levels.
            const int32 column = p.x >> 9, row = p.y >> 9;
            const int32 h = render_get_map_cell(column, row).media_height;
            const int32 d = p.z - h;
            p.z = reflection_of(p.z, h);
            if (d > 0 && has_waves) {
                // The water's corners move with the same waves (the cell fill's phase).
                const uint32 phase = uint32(377 * column + 211 * row) + view->time;
                // The pointers let one loop shift the three axes in place; the phase was taken
                // from the vertex's cell before the shift.
                int32 *axes[3] = {&p.x, &p.y, &p.z};
                for (int a = 0; a < 3; ++a)
                    if (waves.amplitude[a])
                        *axes[a] += (waves.amplitude[a] * angle_sine(int32(phase * uint32(waves.frequency[a])))) >> 14;
            }
        }
        // The differences are taken in 64 bits so that they cannot overflow, and the range test
        // below sees the true distance before it is narrowed to 16 bits.
        const int64 offset[3] = {int64(p.x) - view->camera.x, int64(p.y) - view->camera.y,
                                 int64(p.z) - view->camera.z};
        bool fits = true;
        for (int64 o : offset)
            if (o < -32768 || o > 32767)
                fits = false;
        if (!fits)
            continue;
        const int16 *m = view->matrix;
        // The matrix has 14 fractional bits, so an entry of 16384 stands for 1. Each view axis
        // takes one column of it: entries k, 3 + k and 6 + k.
        for (int k = 0; k < 3; ++k)
            entry.view[k] = int16((offset[0] * m[k] + offset[1] * m[3 + k] + offset[2] * m[6 + k]) >> 14);
        if (entry.view[2] >= -34)
            continue;
        // Worked out again because the mirroring loop's ripple may have moved the point into
        // another cell.
        const int32 column = p.x >> 9, row = p.y >> 9;
        entry.visible = row >= region->first_row && row < region->end_row && column_in_region(region, column);
    }
}

// Builds one triangle's item from the tables of the current geometry. It gives null when memory
// runs out, when a corner index is out of range or when the depth is not ahead of the camera, and
// the triangle is then left out. The triangle's entry in triangle_faces_away must be set first.
render_triangle_item *make_model_triangle_item(const view_data *view, int32 triangle_index, const geometry_face *face,
                                               const model_material_choice *material, int16 model_number,
                                               bool reflected, uint16 level, int32 vertex_count)
{
    auto *item = static_cast<render_triangle_item *>(allocate_render_memory(sizeof(render_triangle_item)));
    if (!item)
        return nullptr;
    item->header.kind = _render_item_triangle;
    item->header.subkind = _subkind_model_triangle;
    // The triangle index takes the top 9 bits and the model number the 7 below them: triangle 5 of
    // model 3 gives 5 << 23 | 3 << 16. Model numbers that differ by 128 look alike in these flags.
    uint32 flags = (uint32(triangle_index) << 23) | (uint32(model_number & 0x7F) << 16);
    if (reflected && !(view->flags & _view_ignores_media))
        flags |= _item_reflection;
    // The more transparent of model and face wins; the two are not multiplied. Face flag 0x1 turns
    // blending on even at level 0.
    const uint16 effective = level > face->transparency ? level : face->transparency;
    if (effective != 0 || (face->flags & 0x1))
        flags |= _item_blended;
    item->level = effective;
    item->collection = int8(material->collection);
    item->color_table = int8(material->color_table);
    item->shade = int8(reflected ? 3 : 0);
    item->bitmap_index = material->bitmap;

    // View z is negative ahead of the camera, so the largest is nearest. Corners at -500, -600 and
    // -700 give depth -700, or -500 when flag 0x10 asks for the nearest corner.
    const bool nearest = face->flags & 0x10;
    int32 depth = nearest ? -32768 : 32767;
    // Mirroring turns the winding round, and so does seeing a two-sided face from behind; when
    // both hold they cancel and the corners keep their order.
    const bool reverse = (((face->flags & 0x2) && triangle_faces_away[triangle_index]) ? 1 : 0) ^ (reflected ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        const geometry_face_corner &corner = face->corners[i];
        const int32 v = corner.vertex;
        if (v < 0 || v >= vertex_count || v >= maximum_geometry_vertices)
            return nullptr;
        render_vertex *&cached = vertex_cache[v];
        if (!cached) {
            cached = static_cast<render_vertex *>(allocate_render_memory(sizeof(render_vertex)));
            if (!cached)
                return nullptr;
            cached->source_a = int16(v);
            cached->view_x = vertex_table[v].view[0];
            cached->view_y = vertex_table[v].view[1];
            cached->view_z = vertex_table[v].view[2];
        }
        vertex_ref &ref = item->corners[reverse ? 2 - i : i];
        ref = {cached, int32(uint16(corner.u)), int32(uint16(corner.v))};
        if (nearest ? cached->view_z > depth : cached->view_z < depth)
            depth = cached->view_z;
    }
    // A face with this flag sorts 512 units further away than it stands.
    if (face->flags & 0x4)
        depth -= 512;
    if (!reflected && (face->flags & 0x8))
        flags |= _item_first_pass;
    item->header.flags = flags;
    item->header.depth = depth;
    // Leaving flag 0x4 aside, a triangle measured by its farthest corner is dropped only when no
    // corner is ahead of the camera; one measured by its nearest is dropped as soon as one corner
    // is not.
    return depth < 0 ? item : nullptr;
}

// A face names, in its draw-after word, where its list of earlier faces begins in the
// geometry's list section (words, each list ended by -1). A list reaching past the
// section, or naming a face past the count, stops there.
void apply_model_draw_order(int16 geometry_index, const geometry_face *faces, int32 face_count)
{
    const int16 *lists = get_geometry_fourth_section(geometry_index);
    const int32 length = get_geometry_fourth_section_length(geometry_index);
    if (!lists || length <= 0)
        return;
    for (int32 t = 0; t < face_count; ++t) {
        render_triangle_item *item = triangle_items[t];
        const int32 start = faces[t].draw_after;
        if (!item || start < 0 || start >= length)
            continue;
        for (int32 w = start; w < length && lists[w] != -1; ++w) {
            const int32 other = lists[w];
            if (other < 0 || other >= face_count || !triangle_items[other])
                continue;
            // A larger depth is nearer: with the item at -700 and the listed face at -500, the
            // item moves to -499, just in front of it.
            if (triangle_items[other]->header.depth >= item->header.depth)
                item->header.depth = triangle_items[other]->header.depth + 1;
        }
    }
}

// Transforms the vertices, picks the faces turned to the camera, builds their items, adjusts the
// depths and then sorts the items into the buckets. The order matters, as the later steps read the
// tables the earlier ones filled. The materials array is indexed by the face's material number.
void render_model_geometry(view_data *view, visible_region *region, int16 model_number, int16 geometry_index,
                           const model_data *model, bool reflected, uint16 level,
                           const model_material_choice *materials, int32 material_count)
{
    const geometry_definition *geometry = get_geometry_definition(geometry_index);
    const geometry_face *faces = get_geometry_faces(geometry_index);
    const int32 vertex_count = get_geometry_vertex_count(geometry_index);
    if (!geometry || !faces || !view->depth_buckets)
        return;
    // The geometry loader refuses larger geometries; the tables hold no more.
    const int32 face_count = geometry->face_count < maximum_geometry_faces ? geometry->face_count : maximum_geometry_faces;
    const int32 vertices = vertex_count < maximum_geometry_vertices ? vertex_count : maximum_geometry_vertices;
    // Pointers left from the last geometry would otherwise be taken for this one's vertices and
    // items.
    std::memset(vertex_cache, 0, sizeof(render_vertex *) * size_t(vertices));
    std::memset(triangle_items, 0, sizeof(render_triangle_item *) * size_t(face_count > 0 ? face_count : 0));

    transform_model_vertices(view, region, geometry, geometry_index, model, reflected);

    world_point3d camera = view->camera;
    // The face planes are not mirrored, so the camera is instead: the sides of the mirrored model
    // seen from the real camera are those of the upright model seen from the mirrored one.
    if (reflected)
        camera.z = reflection_of(camera.z, render_get_map_cell(camera.x >> 9, camera.y >> 9).media_height);
    int16 local_camera[3];
    world_point_to_geometry(&model->origin, geometry->pivot, &camera, &model->inverse, local_camera);
    const world_vector3d camera_vector = {local_camera[0], local_camera[1], local_camera[2]};

    for (int32 t = 0; t < face_count; ++t) {
        const geometry_face &face = faces[t];
        if (face.material < 0 || face.material >= material_count)
            continue;
        const model_material_choice &material = materials[face.material];
        if (material.color_table == -1 || material.bitmap == -1)
            continue;
        const world_vector3d normal = {face.normal[0], face.normal[1], face.normal[2]};
        const int32 side = evaluate_plane_equation(&normal, face.plane_offset, &camera_vector);
        // Side 0, with the camera exactly in the plane, counts as turned away; only two-sided
        // faces (flag 0x2) go on from there.
        if (!(face.flags & 0x2) && side <= 0)
            continue;
        triangle_faces_away[t] = side <= 0;
        bool any_visible = false;
        for (const geometry_face_corner &corner : face.corners)
            if (corner.vertex >= 0 && corner.vertex < vertices && vertex_table[corner.vertex].visible)
                any_visible = true;
        if (!any_visible)
            continue;
        triangle_items[t] = make_model_triangle_item(view, t, &face, &material, model_number, reflected, level,
                                                     vertices);
    }
    // This needs all the items, and must come before the insertion, which sorts by the depths it
    // changes.
    apply_model_draw_order(geometry_index, faces, face_count);
    for (int32 t = 0; t < face_count; ++t)
        if (triangle_items[t])
            insert_render_item_sorted(view->depth_buckets, &triangle_items[t]->header);
}

// Works out a bitmap for each material of the chosen permutation, then draws the geometry upright
// and, for a reflected model, once more mirrored with the same choices.
void render_model_frame(view_data *view, visible_region *region, int16 model_number, int16 permutation_index,
                        uint16 level)
{
    const model_data *model = get_model_data(model_number);
    if (!model)
        return;
    const model_definition *definition = get_model_definition_data(model->definition);
    const model_permutation *permutation = get_model_permutation(model->definition, permutation_index);
    if (!definition || !permutation)
        return;
    const int16 geometry_index = definition->geometry_index;
    const geometry_material *stored = get_geometry_materials(geometry_index);
    const int32 count = get_geometry_material_count(geometry_index);
    constexpr int32 maximum_materials = 64;
    model_material_choice materials[maximum_materials];
    const int32 material_count = count < maximum_materials ? count : maximum_materials;
    const int16 collection = permutation->collection;
    const int16 sequences = collection == NONE ? int16(0) : get_collection_sequence_count(collection);
    for (int32 m = 0; m < material_count; ++m) {
        // A material's texture slot names the collection's sequence; the permutation's
        // byte for the slot is the view of it, 255 for none.
        const int16 slot = stored[m].texture_slot;
        // The bitmap starts as -1, which render_model_geometry skips, so each continue below
        // leaves the material undrawn.
        materials[m] = {collection, permutation->shading_set, -1};
        if (slot < 0 || slot >= model_texture_slots || slot >= sequences || permutation->shading_set == NONE) {
            materials[m].color_table = -1;
            continue;
        }
        const uint8 view_index = permutation->texture_frames[slot];
        if (view_index == 255)
            continue;
        const sequence_data *sequence = get_sequence_data(collection, slot);
        // A sequence without views or frames has no bitmap to give.
        if (!sequence || sequence->view_count <= 0 || sequence->frames_per_view <= 0)
            continue;
        const int32 ticks = sequence && sequence->ticks_per_frame > 0 ? sequence->ticks_per_frame : 1;
        // Adding the model and material numbers sets them off from one another in the animation.
        // At time 100, model 3, material 1 and 4 ticks a frame, the step is 104 / 4 = 26. The mask
        // keeps it from turning negative as a 16-bit number.
        const int32 step = int32((view->time + uint32(model_number) + uint32(m)) / uint32(ticks)) & 0x7FFF;
        materials[m].bitmap = get_sequence_frame_bitmap_index(collection, slot, view_index, int16(step), nullptr, nullptr);
    }
    render_model_geometry(view, region, model_number, geometry_index, model, false, level, materials, material_count);

    render_media_waves waves = {};
    const bool media = render_get_media_waves(&waves);
    if (!(view->flags & _view_no_reflections) && (model->flags & _model_reflected)) {
        const uint32 water = media ? waves.reflection_level : 0;
        // The opacity left by the model and the opacity left by the water are multiplied: level 0
        // under water at 32768 gives 65535 - (65535 x 32767 >> 16) = 32769. The product fits 32
        // unsigned bits. Two zeros still give 1, so a mirrored face is blended in that case too.
        const uint16 reflected_level = uint16(65535 - ((uint32(65535 - level) * (65535 - water)) >> 16));
        render_model_geometry(view, region, model_number, geometry_index, model, true, reflected_level, materials,
                              material_count);
    }
}

// Draws an object's geometry by dressing the object as a placed model: a temporary model_data gets
// its position and orientation and goes through render_model_geometry. The caller decides whether
// this is the mirrored drawing.
void render_object_geometry(view_data *view, visible_region *region, int16 geometry_index, const object_data *o,
                            bool reflected)
{
    const geometry_definition *geometry = get_geometry_definition(geometry_index);
    if (!geometry)
        return;
    // The object stands where a placed model's pivot would: turned by its facing and
    // orientation word, at natural size. Its forward and up are the orientation's first
    // and third columns, as for placed models, so that one geometry stands the same way
    // as a model and as an object (the other way round lays it on its side).
    matrix3x3 orientation;
    build_orientation_matrix(&orientation, int32(o->facing), int32(o->orientation));
    model_data placement = {};
    placement.origin = o->position;
    placement.forward = {orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
    placement.up = {orientation.m[0][2], orientation.m[1][2], orientation.m[2][2]};
    placement.scale[0] = placement.scale[1] = placement.scale[2] = 512;
    // Both matrices are needed: one takes the vertices to the world, the inverse brings the camera
    // into the geometry's space.
    build_geometry_transform(&placement.forward, &placement.up, placement.scale, &placement.matrix, &placement.inverse);

    // Its materials take the object's collection and colour table: a texture slot names
    // the collection's sequence, drawn in its first view.
    const geometry_material *stored = get_geometry_materials(geometry_index);
    const int32 count = get_geometry_material_count(geometry_index);
    constexpr int32 maximum_materials = 64;
    model_material_choice materials[maximum_materials];
    const int32 material_count = count < maximum_materials ? count : maximum_materials;
    const int16 collection = o->collection;
    const int16 sequences = collection < 0 ? int16(0) : get_collection_sequence_count(collection);
    for (int32 m = 0; m < material_count; ++m) {
        const int16 slot = stored ? stored[m].texture_slot : int16(NONE);
        // The colour table is the variant without its low three bits: variant 17 gives table 2.
        materials[m] = {collection, int16(o->color_variant >> 3), -1};
        if (slot < 0 || slot >= sequences) {
            materials[m].color_table = -1;
            continue;
        }
        const sequence_data *sequence = get_sequence_data(collection, slot);
        if (!sequence || sequence->view_count <= 0 || sequence->frames_per_view <= 0)
            continue;
        const int32 ticks = sequence->ticks_per_frame > 0 ? sequence->ticks_per_frame : 1;
        const int32 step = int32((view->time + uint32(m)) / uint32(ticks)) & 0x7FFF;
        materials[m].bitmap = get_sequence_frame_bitmap_index(collection, slot, 0, int16(step), nullptr, nullptr);
    }
    render_model_geometry(view, region, object_model_number, geometry_index, &placement, reflected, 0, materials,
                          material_count);
}

// Walks the visible cells and draws each model at the first cell that names it. The drawn flags
// start empty on each call, so a model gets its turn once per pass however many cells name it.
void render_models(view_data *view, visible_region *region)
{
    bool drawn[maximum_models] = {};
    for (int32 row = region->first_row; row < region->end_row; ++row) {
        const int32 window_index = row - region->window_row;
        if (window_index < 0 || window_index >= visible_window_size)
            continue;
        const row_span &span = region->spans[window_index];
        // A span ends before its end column, as every pass over the region reads it.
        for (int32 column = span.start; column < span.end; ++column) {
            const int16 model_number = render_get_map_cell(column, row).model;
            if (model_number < 0 || model_number >= maximum_models || drawn[model_number])
                continue;
            drawn[model_number] = true;
            const model_data *model = get_model_data(model_number);
            if (!model)
                continue;
            render_model_frame(view, region, model_number, model->target_permutation, model->transparency);
            // While the two permutations differ, both are drawn, each with its own level; once
            // they are equal, the second drawing stops.
            if (model->permutation != model->target_permutation)
                render_model_frame(view, region, model_number, model->permutation, model->blend);
        }
    }
}

} // namespace vask
