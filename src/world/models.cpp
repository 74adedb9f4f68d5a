// Placed models: the "model" array, the records' matrices and bounds, the model
// normal table, and the collision queries on models (a moving point, the face
// search, the slab tests). Start-up, the map set-up and its end call the lifecycle;
// object physics and the units' attacks ask the queries.
#include "world/models.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "world/model_definitions.h"

#include <cstdlib>
#include <cstring>

namespace vask {

constexpr const char *source_file = "models";

namespace {

data_array model_array = {"model", maximum_models, int16(sizeof(model_data)), 0, 0, 0, 0, 0, nullptr, nullptr};

world_vector3d *model_normals = nullptr;

int64 squared(int64 v) { return v * v; }

} // namespace

data_array *get_model_array() { return &model_array; }

void initialize_models()
{
    if (!model_array.data)
        allocate_data_array(&model_array);
    initialize_model_definitions();
    initialize_geometry_definitions();
    build_model_normal_table();
}

void initialize_models_for_new_map()
{
    // A set-up before start-up ran (some tools and tests) has nothing to make valid.
    if (!model_array.data)
        return;
    make_data_array_valid(&model_array);
    initialize_geometry_definitions_for_new_map();
    initialize_model_definitions_for_new_map();
}

void dispose_models()
{
    invalidate_data_array(&model_array);
    dispose_model_definitions();
    dispose_geometry_definitions();
}

model_data *get_model_data(int16 model)
{
    if (model < 0 || model >= maximum_models || !model_array.data || model_array.high_water < 0)
        return nullptr;
    return static_cast<model_data *>(get_used_datum(&model_array, model));
}

void set_up_model_record(model_data *model, const model_request *request)
{
    model->definition = int16(request->definition);
    model->permutation = int16(request->permutation);
    model->origin = request->origin;
    matrix3x3 orientation;
    build_orientation_matrix(&orientation, request->facing, request->elevation);
    model->forward = {orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
    model->up = {orientation.m[0][2], orientation.m[1][2], orientation.m[2][2]};
    model->scale[0] = model->scale[1] = model->scale[2] = 512;
    model->facing = request->facing;
    model->elevation = request->elevation;
    model->transparency = 0;
    build_geometry_transform(&model->forward, &model->up, model->scale, &model->matrix, &model->inverse);
    update_model_bounds(model);
}

void update_model_bounds(model_data *model)
{
    const model_definition *definition = get_model_definition_data(model->definition);
    const geometry_definition *geometry = definition ? get_geometry_definition(definition->geometry_index) : nullptr;
    if (!geometry) {
        model->bounds[0] = model->bounds[1] = model->origin;
        return;
    }
    geometry_point_to_world(&model->origin, geometry->pivot, geometry->lower_corner, &model->matrix, &model->bounds[0]);
    geometry_point_to_world(&model->origin, geometry->pivot, geometry->upper_corner, &model->matrix, &model->bounds[1]);
}

int16 find_model(int16 identifier)
{
    if (!model_array.data || model_array.high_water < 0)
        return NONE;
    for (int16 i = 0; i < model_array.high_water; ++i) {
        const model_data *model = static_cast<model_data *>(get_used_datum(&model_array, i));
        if (model && int16(model->salt) == identifier)
            return i;
    }
    return NONE;
}

int16 find_models(const int16 *identifiers, int16 *indices, int16 count)
{
    int16 found = 0;
    for (int16 i = 0; i < count; ++i) {
        const int16 model = find_model(identifiers[i]);
        if (model != NONE)
            indices[found++] = model;
    }
    return found;
}

void get_model_position(int16 model, world_point2d *point)
{
    const model_data *m = get_model_data(model);
    if (!m) {
        *point = {0, 0};
        return;
    }
    const model_definition *definition = get_model_definition_data(m->definition);
    const geometry_definition *geometry = definition ? get_geometry_definition(definition->geometry_index) : nullptr;
    *point = {m->origin.x + (geometry ? geometry->pivot[0] : 0), m->origin.y + (geometry ? geometry->pivot[1] : 0)};
}

// ---- The model normal table: 46 rings of latitude, from straight up to straight
// down, each with entries spaced evenly round it.

void build_model_normal_table()
{
    const uint32 size = uint32(model_normal_count * sizeof(world_vector3d));
    if (!model_normals)
        model_normals = static_cast<world_vector3d *>(allocate_memory(size));
    if (!model_normals) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate #%d bytes for precalculated model normal table.", int32(size));
        return;
    }
    int32 count = 0;
    for (int32 e = 16384; e >= -16384; e -= 728) {
        const int32 ce = angle_cosine(e), se = angle_sine(e);
        const int32 n = ce * 4 / 728 + 1;
        const int32 step = 65536 / n;
        for (int32 k = 0, a = 0; k < n; ++k, a += step) {
            if (count < model_normal_count)
                model_normals[count] = {int16((ce * angle_cosine(a)) >> 14), int16((ce * angle_sine(a)) >> 14),
                                        int16(se)};
            ++count;
        }
    }
    vassert(count == model_normal_count, source_file);
}

const world_vector3d *get_model_normal_table() { return model_normals; }

int16 find_nearest_model_normal(const world_vector3d *v)
{
    int16 best = 0;
    int64 best_distance = -1;
    for (int16 i = 0; i < model_normal_count; ++i) {
        const world_vector3d &n = model_normals[i];
        const int64 d = squared(n.i - v->i) + squared(n.j - v->j) + squared(n.k - v->k);
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

// ---- Collision queries, in the geometry's own space with integer arithmetic only.

bool model_axis_clip(int32 p, int32 q, int32 *t0, int32 *t1)
{
    if (p == 0)
        return q <= 0;
    int64 pp = p, qq = q;
    if (std::llabs(qq) > 32768) {
        pp /= 256;
        qq /= 256;
    }
    // q << 16 passes 32 bits: the ratio is taken at 64 bits.
    const int64 r = pp == 0 ? 2147483647 : (qq << 16) / pp;
    if (p < 0) {
        if (r < *t0)
            return false;
        if (r < *t1)
            *t1 = int32(r);
    } else {
        if (r > *t1)
            return false;
        if (r > *t0)
            *t0 = int32(r);
    }
    return true;
}

bool model_bounds_contain(const model_data *model, const world_point3d *start, const world_point3d *end)
{
    const int32 dx = int16(wrap_sub(end->x, start->x)), dy = int16(wrap_sub(end->y, start->y)),
                dz = int16(wrap_sub(end->z, start->z));
    const world_point3d &a = model->bounds[0], &b = model->bounds[1];
    const int32 minx = min_of(a.x, b.x), maxx = max_of(a.x, b.x);
    const int32 miny = min_of(a.y, b.y), maxy = max_of(a.y, b.y);
    const int32 minz = min_of(a.z, b.z), maxz = max_of(a.z, b.z);
    int32 t0 = 0, t1 = 65536;
    return model_axis_clip(dx, wrap_sub(minx, start->x), &t0, &t1) &&
           model_axis_clip(-dx, wrap_sub(start->x, maxx), &t0, &t1) &&
           model_axis_clip(dy, wrap_sub(miny, start->y), &t0, &t1) &&
           model_axis_clip(-dy, wrap_sub(start->y, maxy), &t0, &t1) &&
           model_axis_clip(dz, wrap_sub(minz, start->z), &t0, &t1) &&
           model_axis_clip(-dz, wrap_sub(start->z, maxz), &t0, &t1);
}

bool point_in_model_face(int16 geometry, const int16 point[3], const geometry_face *face)
{
    const geometry_vertex *vertices = get_geometry_vertices(geometry);
    if (!vertices)
        return false;
    const world_vector3d n{face->normal[0], face->normal[1], face->normal[2]};
    for (int k = 0; k < 3; ++k) {
        const geometry_vertex &from = vertices[face->corners[k].vertex];
        const geometry_vertex &to = vertices[face->corners[(k + 1) % 3].vertex];
        const world_vector3d p{int16(point[0] - from.x), int16(point[1] - from.y), int16(point[2] - from.z)};
        const world_vector3d edge{int16(to.x - from.x), int16(to.y - from.y), int16(to.z - from.z)};
        world_vector3d c;
        cross_product3d_world(&p, &edge, &c);
        if (int64(n.i) * c.i + int64(n.j) * c.j + int64(n.k) * c.k < 0)
            return false;
    }
    return true;
}

int16 find_model_face(int16 geometry, const int16 a[3], const int16 b[3], int16 hit[3])
{
    const geometry_definition *definition = get_geometry_definition(geometry);
    const geometry_face *faces = get_geometry_faces(geometry);
    if (!definition || !faces)
        return NONE;
    const world_vector3d pa{a[0], a[1], a[2]}, pb{b[0], b[1], b[2]};
    const int64 d[3] = {int64(a[0]) - b[0], int64(a[1]) - b[1], int64(a[2]) - b[2]};
    int16 best = NONE;
    int64 best_t = 513;
    for (int16 f = 0; f < definition->face_count; ++f) {
        const geometry_face &face = faces[f];
        if (face.flags & _face_no_collision)
            continue;
        const world_vector3d n{face.normal[0], face.normal[1], face.normal[2]};
        const int32 sa = evaluate_plane_equation(&n, face.plane_offset, &pa);
        const int32 sb = evaluate_plane_equation(&n, face.plane_offset, &pb);
        if ((sa < 0 && sb < 0) || (sa == 0 && sb == 0) || (sa > 0 && sb > 0))
            continue;
        // D and N << 9 pass 32 bits: both are kept at 64.
        int64 D = n.i * d[0] + n.j * d[1] + n.k * d[2];
        if (D == 0)
            continue;
        int64 N = -int64(sb);
        if (std::llabs(int64(sb)) > 4194304) {
            N /= 256;
            D /= 256;
            if (D == 0)
                continue;
        }
        const int64 t = (N << 9) / D;
        if (t < 0 || t > 512 || t >= best_t)
            continue;
        int16 p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = int16(b[i] + ((d[i] * t) >> 9));
        if (point_in_model_face(geometry, p, &face)) {
            best = f;
            best_t = t;
            std::memcpy(hit, p, sizeof p);
        }
    }
    return best;
}

bool model_collision(int16 model_index, const world_point3d *start, world_point3d *end, world_vector3d *normal,
                     int16 bounce)
{
    const model_data *model = get_model_data(model_index);
    if (!model || !model_bounds_contain(model, start, end))
        return false;
    const model_definition *definition = get_model_definition_data(model->definition);
    const int16 geometry_index = definition ? definition->geometry_index : int16(NONE);
    const geometry_definition *geometry = get_geometry_definition(geometry_index);
    if (!geometry)
        return false;
    int16 local_start[3], local_end[3], hit[3];
    world_point_to_geometry(&model->origin, geometry->pivot, end, &model->inverse, local_end);
    world_point_to_geometry(&model->origin, geometry->pivot, start, &model->inverse, local_start);
    const int16 face_index = find_model_face(geometry_index, local_end, local_start, hit);
    if (face_index == NONE)
        return false;
    const geometry_face &face = get_geometry_faces(geometry_index)[face_index];
    const int16 *m = model->matrix.m;
    const int16 *n = face.normal;
    world_vector3d world_normal;
    int16 *out[3] = {&world_normal.i, &world_normal.j, &world_normal.k};
    for (int i = 0; i < 3; ++i)
        *out[i] = int16((int32(n[0]) * m[i] + int32(n[1]) * m[3 + i] + int32(n[2]) * m[6 + i]) >> 9);
    // Off steep faces (steeper than about 9 degrees) a bounce keeps the point out of them.
    if (bounce != 0 && world_normal.k < 16184)
        for (int i = 0; i < 3; ++i)
            hit[i] = int16(hit[i] + ((int32(n[i]) * bounce) >> 14));
    if (normal)
        *normal = world_normal;
    geometry_point_to_world(&model->origin, geometry->pivot, hit, &model->matrix, end);
    return true;
}

int16 segment_enters_rectangle2d(int32 x0, int32 x1, int32 y0, int32 y1, const world_point2d *s,
                                 const world_point2d *e, world_point2d *entry)
{
    const int32 dx = int16(wrap_sub(e->x, s->x)), dy = int16(wrap_sub(e->y, s->y));
    if (dx == 0 && dy == 0)
        return NONE;
    int32 t0 = 0, t1 = 65536;
    if (!model_axis_clip(dx, wrap_sub(x0, s->x), &t0, &t1) || !model_axis_clip(-dx, wrap_sub(s->x, x1), &t0, &t1) ||
        !model_axis_clip(dy, wrap_sub(y0, s->y), &t0, &t1) || !model_axis_clip(-dy, wrap_sub(s->y, y1), &t0, &t1))
        return NONE;
    const world_point2d p{s->x + int32((int64(dx) * t0) >> 16), s->y + int32((int64(dy) * t0) >> 16)};
    if (entry)
        *entry = p;
    if (std::abs(p.y - y0) < 2 || std::abs(p.y - y1) < 2)
        return 1;
    if (std::abs(p.x - x0) < 2 || std::abs(p.x - x1) < 2)
        return 0;
    return NONE;
}

} // namespace vask
