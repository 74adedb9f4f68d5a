// Placed models: the "model" array, the records' matrices and bounds, the model
// normal table, and the collision queries on models (a moving point, the face
// search, the slab tests). Start-up, the map set-up and its end call the lifecycle;
// object physics and the units' attacks ask the queries.
#include "world/models.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/connectors.h"
#include "world/model_definitions.h"
#include "world/scenery.h"
#include "world/world_hooks.h"

#include <cstdlib>
#include <cstring>

namespace vask {

// Keeps placed models and the mesh cells under them in step, and finds where a segment meets a
// model. Linking leaves two marks on the map: the model's index in the cells of its bounds, and
// blocking flags in the cells of its footprint, recomputed from a saved base. A collision query
// reads the index from a cell, clips the segment against the model's bounds, then searches the
// faces in the geometry's space. The array, link records and cell bases last for one map and are
// reset by its set-up and its end; the normal table is built once at start-up.
constexpr const char *source_file = "models";

namespace {

data_array model_array = {"model", maximum_models, int16(sizeof(model_data)), 0, 0, 0, 0, 0, nullptr, nullptr};

world_vector3d *model_normals = nullptr;

// What a model's link laid, kept aside so that its unlink releases the same cells
// however the model has turned or moved since (model effects turn models in place).
struct linked_footprint {
    bool linked;
    int16 definition;
    world_point3d origin;
    geometry_matrix matrix;
    int32 cells[4];   // x0, x1, y0, y1 of the entries' cells, inclusive
};
// Indexed like the model array. reapply_cell reads this table rather than the model records, so a
// footprint counts from the moment its entry is marked linked until that mark is cleared.
linked_footprint linked_footprints[maximum_models];

// Each cell's base (terrain types and the model-ground flag with no footprint on
// it), captured when a footprint first covers the cell; no_base where none has.
// Releases reset a cell to its base and lay again every live footprint on it, so
// that the cells come out the same whatever order blockers come and go in.
constexpr uint16 no_base = 0xFFFF;
uint16 *cell_bases = nullptr;
int32 cell_base_count = 0;

bool cell_in_map(int32 x, int32 y) { return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height; }

// Allocates the table on first use, so a null result means no memory and callers test for it. The
// coordinates aren't checked here: callers ask cell_in_map first.
uint16 *cell_base(int32 x, int32 y)
{
    // The table is matched to the map by its number of cells alone: maps of 64 by 128 and 128 by
    // 64 would pass for the same one. It therefore has to be forgotten between maps.
    const int32 count = int32(mesh_width) * int32(mesh_height);
    if (!cell_bases || cell_base_count != count) {
        free_memory(cell_bases);
        cell_bases = static_cast<uint16 *>(allocate_memory(uint32(count) * sizeof(uint16)));
        cell_base_count = cell_bases ? count : 0;
        if (!cell_bases)
            return nullptr;
        // Filling the bytes with 0xFF makes each 16-bit entry read as no_base.
        std::memset(cell_bases, 0xFF, size_t(count) * sizeof(uint16));
    }
    return cell_bases + int32(y) * mesh_width + x;
}

void forget_cell_bases()
{
    free_memory(cell_bases);
    cell_bases = nullptr;
    cell_base_count = 0;
}

const geometry_definition *model_geometry(int16 definition)
{
    const model_definition *d = get_model_definition_data(definition);
    return d ? get_geometry_definition(d->geometry_index) : nullptr;
}

// The world cell of each footprint entry under a link's transform.
template <typename Visit>
void for_each_footprint_cell(const linked_footprint &f, Visit visit)
{
    const model_definition *definition = get_model_definition_data(f.definition);
    const model_footprint_entry *entries = get_model_footprint(f.definition);
    const geometry_definition *geometry = model_geometry(f.definition);
    if (!definition || !entries || !geometry)
        return;
    for (int16 i = 0; i < definition->footprint_count; ++i) {
        // Entry (1, -1) becomes the local point (768, -256, 0). Taking the cell's centre rather
        // than a corner keeps small rounding in the transform from tipping the point into a
        // neighbouring cell.
        const int16 local[3] = {int16(entries[i].x * 512 + 256), int16(entries[i].y * 512 + 256), 0};
        world_point3d w;
        geometry_point_to_world(&f.origin, geometry->pivot, local, &f.matrix, &w);
        // The shift rounds down, so a point just below 0 falls in cell -1 and not in cell 0. Cells
        // off the map are visited too, and one cell can be visited twice; visitors must cope with
        // both.
        visit(w.x >> cell_shift, w.y >> cell_shift, entries[i].flags);
    }
}

// An entry with none of these flags changes no cell, but it still widens the link's cell rectangle
// and the model's extents.
constexpr uint16 footprint_lays = _footprint_replaces_ground | _footprint_blocks | _footprint_blocks_sight;

// The cell recomputed from its base and every live footprint on it: the ground
// flag from any entry with flag 1; type 15 over 14.
void reapply_cell(int32 x, int32 y)
{
    // Without a captured base there is nothing to rebuild from, so the cell stays as it is.
    // Callers capture the base first.
    uint16 *base = cell_base(x, y);
    if (!base || *base == no_base)
        return;
    bool ground = false, covered = false;
    int16 type = NONE;
    for (int16 m = 0; m < maximum_models; ++m) {
        const linked_footprint &f = linked_footprints[m];
        // The rectangle spares transforming the entries of models that can't reach this cell.
        if (!f.linked || x < f.cells[0] || x > f.cells[1] || y < f.cells[2] || y > f.cells[3])
            continue;
        // Flags are gathered by "or" and types by the greater value, so neither the order of the
        // models nor that of their entries changes the result.
        for_each_footprint_cell(f, [&](int32 cx, int32 cy, uint16 flags) {
            if (cx != x || cy != y || !(flags & footprint_lays))
                return;
            covered = true;
            if (flags & _footprint_replaces_ground) {
                ground = true;
                type = max_of(type, int16(14));
            }
            if (flags & (_footprint_blocks | _footprint_blocks_sight))
                type = max_of(type, int16((flags & _footprint_blocks_sight) ? 15 : 14));
        });
    }
    mesh_cell *cell = get_mesh_cell(x, y);
    const uint16 before = cell->flags;
    // Bits outside the mask are kept as they stand; those inside it restart from the base, which
    // drops whatever earlier footprints laid.
    uint16 flags = uint16((cell->flags & ~cell_base_flag_mask) | *base);
    if (ground)
        flags |= _cell_model_ground;
    // Fence stretches block whatever the ground is; scenery never blocks ground a
    // model replaced.
    if (connector_marks_cell(x, y)) {
        covered = true;
        type = max_of(type, int16(14));
    }
    // This reads the ground flag worked out just above, so it must follow the footprints.
    if (!(flags & _cell_model_ground) && scenery_marks_cell(x, y)) {
        covered = true;
        type = max_of(type, int16(14));
    }
    // The low byte holds the type twice, once in each half: 14 gives 0xEE and 15 gives 0xFF.
    if (type != NONE)
        flags = uint16((flags & ~0xFF) | (type << 4) | type);
    cell->flags = flags;
    // With no footprint left on it the cell is its own base again.
    if (!covered)
        *base = no_base;
    // Only a change of type matters here; a change of the ground flag alone refreshes no monsters.
    if ((before ^ flags) & 0xFF)
        get_world_hooks().refresh_monsters_near_cell(int16(x), int16(y));
}

// Lays (with the model's record live in linked_footprints) or releases (after it
// was cleared) every cell a footprint touches. The extents come back for the
// model's footprint rectangle.
void settle_footprint(const linked_footprint &f, int32 x0, int32 y0, int32 *ex, int32 *ey)
{
    for_each_footprint_cell(f, [&](int32 x, int32 y, uint16 flags) {
        if ((flags & footprint_lays) && cell_in_map(x, y)) {
            // The base is captured before the first footprint is laid, since afterwards the flags
            // would already hold that footprint's types. When two entries share a cell on release,
            // the first resets it and drops the base; the second captures the same base again and
            // drops it once more.
            uint16 *base = cell_base(x, y);
            if (base && *base == no_base)
                *base = uint16(get_mesh_cell(x, y)->flags & cell_base_flag_mask);
            reapply_cell(x, y);
        }
        // Extents only grow, and cells below the origin's leave them alone. With x0 at 10 and an
        // extent of 1, an entry in cell 13 raises the extent to 3.
        if (x > x0 + *ex)
            *ex = x - x0;
        if (y > y0 + *ey)
            *ey = y - y0;
    });
}

void footprint_cell_rectangle(linked_footprint *f)
{
    // Started inside out, so that a footprint with no entries leaves a rectangle that holds no
    // cell and reapply_cell passes it by.
    f->cells[0] = f->cells[2] = INT32_MAX;
    f->cells[1] = f->cells[3] = INT32_MIN;
    for_each_footprint_cell(*f, [&](int32 x, int32 y, uint16) {
        f->cells[0] = min_of(f->cells[0], x), f->cells[1] = max_of(f->cells[1], x);
        f->cells[2] = min_of(f->cells[2], y), f->cells[3] = max_of(f->cells[3], y);
    });
}

// The cell range of the model's bounds: rows and columns from the lesser corner's
// cell to the cell before the greater corner's (16-bit cell coordinates).
void bounds_cells(const model_data *model, int32 *x0, int32 *x1, int32 *y0, int32 *y1)
{
    // A turn can swap the two corners on an axis, hence the least and greatest of each. Taking 1
    // from the greater keeps a model that ends exactly on a cell edge from claiming the next cell.
    const world_point3d &a = model->bounds[0], &b = model->bounds[1];
    *x0 = int16(min_of(a.x, b.x) >> cell_shift);
    *x1 = int16((max_of(a.x, b.x) - 1) >> cell_shift);
    *y0 = int16(min_of(a.y, b.y) >> cell_shift);
    *y1 = int16((max_of(a.y, b.y) - 1) >> cell_shift);
}

// True when no cell of the model's bounds holds another model.
bool model_bounds_free(int16 index, const model_data *model)
{
    int32 x0, x1, y0, y1;
    bounds_cells(model, &x0, &x1, &y0, &y1);
    bool free = true;
    // The scan goes on after a clash, so that each shared cell is printed.
    for (int32 y = y0; y <= y1; ++y)
        for (int32 x = x0; x <= x1; ++x)
            if (cell_in_map(x, y)) {
                const int16 held = get_mesh_cell(x, y)->model;
                if (held != NONE && held != index) {
                    debug_print("cell (%d, %d) contains more than one model!", int(x), int(y));
                    free = false;
                }
            }
    return free;
}

int64 squared(int64 v) { return v * v; }

} // namespace

data_array *get_model_array() { return &model_array; }

void initialize_models()
{
    // A repeated start-up keeps the array it already has.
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
    // The old links are dropped without being released: no cell is written here, and the cell
    // bases go with them.
    std::memset(linked_footprints, 0, sizeof linked_footprints);
    forget_cell_bases();
    initialize_geometry_definitions_for_new_map();
    initialize_model_definitions_for_new_map();
}

void dispose_models()
{
    invalidate_data_array(&model_array);
    std::memset(linked_footprints, 0, sizeof linked_footprints);
    forget_cell_bases();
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
    // Forward is the first column of the orientation and up the third; update_model_effects takes
    // them the same way when it turns a model.
    model->forward = {orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
    model->up = {orientation.m[0][2], orientation.m[1][2], orientation.m[2][2]};
    model->scale[0] = model->scale[1] = model->scale[2] = 512;
    model->facing = request->facing;
    model->elevation = request->elevation;
    model->transparency = 0;
    // The bounds are worked out through the matrix, so the matrix has to be built first. new_model
    // needs both before it can look for free cells.
    build_geometry_transform(&model->forward, &model->up, model->scale, &model->matrix, &model->inverse);
    update_model_bounds(model);
}

int16 new_model(const model_request *request)
{
    // 65535 is NONE as it appears in the request's unsigned field.
    if (request->definition == 65535 || !model_array.data)
        return NONE;
    const int16 index = new_datum(&model_array);
    if (index == NONE)
        return NONE;
    model_data *model = get_model_data(index);
    set_up_model_record(model, request);
    // A model that would share a cell with another is refused before anything is
    // written, so that the cells under the other model stay exactly as they were.
    if (!model_bounds_free(index, model) || !link_model_to_cells(index, true)) {
        // The record had to exist for the cell test, so refusal gives its slot back.
        delete_datum(&model_array, index);
        return NONE;
    }
    model->target_permutation = model->permutation;
    model->blend = 0;
    model->references[0] = model->references[1] = NONE;
    model->animation = int16(request->animation);
    // Done last, once the model is accepted. Deleting the model later doesn't put the old ground
    // heights back.
    fit_ground_to_model(index);
    return index;
}

void delete_model(int16 index)
{
    if (!get_model_data(index))
        return;
    // Unlinking reads the bounds from the record, so it must come before the record is freed.
    link_model_to_cells(index, false);
    delete_datum(&model_array, index);
}

// Lays or releases both of a model's marks. The footprint is released from the transform saved at
// linking, but the model indices are cleared under the record's present bounds. Whoever moves,
// turns or resizes a model must therefore unlink it before changing the bounds and link it again
// after.
bool link_model_to_cells(int16 index, bool link)
{
    model_data *model = get_model_data(index);
    if (!model)
        return false;
    linked_footprint &f = linked_footprints[index];
    const int32 x0 = model->origin.x >> cell_shift, y0 = model->origin.y >> cell_shift;
    int32 ex = 1, ey = 1;
    if (link) {
        // A second link without an unlink first releases what the first laid.
        if (f.linked)
            link_model_to_cells(index, false);
        // The record is marked linked, and its rectangle filled in, before the cells are settled:
        // reapply_cell counts linked records alone and skips cells outside the rectangle.
        f = linked_footprint{true, model->definition, model->origin, model->matrix, {}};
        footprint_cell_rectangle(&f);
        settle_footprint(f, x0, y0, &ex, &ey);
    } else if (f.linked) {
        // The copy still says which cells to visit, while clearing the live mark leaves this
        // footprint out when those cells are recomputed.
        const linked_footprint released = f;
        f.linked = false;
        settle_footprint(released, x0, y0, &ex, &ey);
    }
    // The rectangle starts at the origin's cell and reaches at least one cell further each way, as
    // the extents start at 1.
    model->footprint[0] = x0;
    model->footprint[1] = x0 + ex;
    model->footprint[2] = y0;
    model->footprint[3] = y0 + ey;

    int32 cx0, cx1, cy0, cy1;
    bounds_cells(model, &cx0, &cx1, &cy0, &cy1);
    bool result = true, reflecting = false;
    for (int32 y = cy0; y <= cy1; ++y)
        for (int32 x = cx0; x <= cx1; ++x) {
            if (!cell_in_map(x, y))
                continue;
            mesh_cell *cell = get_mesh_cell(x, y);
            if (cell->flags & _cell_reflecting)
                reflecting = true;
            if (!link) {
                // A cell held by another model is left to it.
                if (cell->model == index)
                    cell->model = NONE;
            } else if (cell->model == NONE) {
                cell->model = index;
            } else if (cell->model != index) {
                debug_print("cell (%d, %d) contains more than one model!", int(x), int(y));
                // The first holder keeps the cell, and the loop carries on with the rest.
                result = false;
            }
        }
    const model_definition *definition = get_model_definition_data(model->definition);
    const geometry_definition *geometry = model_geometry(model->definition);
    // One reflecting cell under the bounds settles the matter; the faces are searched only when
    // there is none.
    if (!reflecting && geometry && definition) {
        const geometry_face *faces = get_geometry_faces(definition->geometry_index);
        for (int16 i = 0; faces && i < geometry->face_count && !reflecting; ++i)
            reflecting = faces[i].flags & _face_reflects;
    }
    model->flags = uint16(reflecting ? (model->flags | _model_reflected) : (model->flags & ~_model_reflected));
    return result;
}

void fit_ground_to_model(int16 index)
{
    const model_data *model = get_model_data(index);
    if (!model)
        return;
    const model_definition *definition = get_model_definition_data(model->definition);
    const geometry_definition *geometry = model_geometry(model->definition);
    const uint32 *flags = get_model_vertex_flags(model->definition);
    if (!definition || !geometry || !flags)
        return;
    const geometry_vertex *vertices = get_geometry_vertices(definition->geometry_index);
    // The flags and the vertices are separate lists, so the shorter one sets the limit.
    const int32 count = min_of(int32(definition->vertex_flag_count), get_geometry_vertex_count(definition->geometry_index));
    for (int32 i = 0; vertices && i < count; ++i) {
        if (!(flags[i] & _model_vertex_fits_ground))
            continue;
        const int16 local[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
        world_point3d w;
        geometry_point_to_world(&model->origin, geometry->pivot, local, &model->matrix, &w);
        // Heights belong to cell corners, so a vertex counts only when it lands exactly on one:
        // the mask picks out the part of the coordinate inside a cell, which must be 0. A turned
        // model whose vertices fall between corners leaves the ground alone there.
        if ((w.x & (cell_size - 1)) || (w.y & (cell_size - 1)) || !cell_in_map(w.x >> cell_shift, w.y >> cell_shift))
            continue;
        get_mesh_cell(w.x >> cell_shift, w.y >> cell_shift)->height = int16(w.z);
    }
}

int16 get_cell_model(int32 x, int32 y) { return cell_in_map(x, y) ? get_mesh_cell(x, y)->model : int16(NONE); }

// Recomputes one cell when something other than a model's link has changed, such as a fence or
// scenery mark. That change must already show in connector_marks_cell or scenery_marks_cell, as
// reapply_cell asks them.
void settle_cell_blocking(int32 x, int32 y)
{
    if (!cell_in_map(x, y))
        return;
    uint16 *base = cell_base(x, y);
    // Captured here because reapply_cell does nothing without a base; if nothing covers the cell,
    // the base is dropped again at once.
    if (base && *base == no_base)
        *base = uint16(get_mesh_cell(x, y)->flags & cell_base_flag_mask);
    reapply_cell(x, y);
}

uint16 get_cell_base_flags(int32 x, int32 y)
{
    if (!cell_in_map(x, y))
        return 0;
    // Looks the table up directly instead of through cell_base, so that a plain read doesn't
    // allocate it.
    const uint16 *base = cell_bases && cell_base_count == int32(mesh_width) * mesh_height
                             ? cell_bases + y * int32(mesh_width) + x
                             : nullptr;
    // With no base captured, no footprint lies on the cell and its own flags are the base.
    return (base && *base != no_base) ? *base : uint16(get_mesh_cell(x, y)->flags & cell_base_flag_mask);
}

void set_cell_base_flags(int32 x, int32 y, uint16 flags)
{
    if (!cell_in_map(x, y))
        return;
    mesh_cell *cell = get_mesh_cell(x, y);
    // Enough by itself for an uncovered cell. On a covered one this wipes the footprints' types,
    // which reapply_cell lays again over the new base below.
    cell->flags = uint16((cell->flags & ~cell_base_flag_mask) | (flags & cell_base_flag_mask));
    uint16 *base = cell_base(x, y);
    if (base && *base != no_base) {
        *base = uint16(flags & cell_base_flag_mask);
        reapply_cell(x, y);
    }
}

void model_palette_proc(marker_palette_entry *entry)
{
    if (entry->option1 == 0)
        entry->option1 = NONE;
    // A tag that can't be loaded leaves NONE here, and new_model_from_marker then refuses its
    // markers.
    entry->definition_index = get_model_definition(entry->definition_tag);
}

int16 new_model_from_marker(marker_data *marker)
{
    marker_palette_entry *entry = get_marker_palette_entry(_marker_model, marker->palette_index);
    if (!entry || entry->definition_index == NONE)
        return NONE;
    int16 permutation;
    // The permutation is the first two bytes of the marker's user data, copied out so that their
    // alignment doesn't matter.
    std::memcpy(&permutation, marker->user_data, sizeof permutation);
    const model_request request{uint16(entry->definition_index), uint16(permutation), marker->position,
                                uint16(marker->values[4]), uint16(marker->values[5]), 0xFFFF};
    const int16 index = new_model(&request);
    if (index == NONE)
        return NONE;
    // The record takes the marker's identifier as its salt, the value find_model searches by and
    // model effects compare.
    set_unique_datum_salt(&model_array, index, marker->identifier);
    marker->instance = index;
    ++entry->placed_count;
    return index;
}

void update_model_bounds(model_data *model)
{
    const model_definition *definition = get_model_definition_data(model->definition);
    const geometry_definition *geometry = definition ? get_geometry_definition(definition->geometry_index) : nullptr;
    if (!geometry) {
        // Without a geometry the bounds shrink to a point at the origin.
        model->bounds[0] = model->bounds[1] = model->origin;
        return;
    }
    // Only two opposite corners are transformed, and after a turn the first may exceed the second
    // on some axis. Code that reads the bounds sorts them for each axis.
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

// Packs the models it finds at the front of indices: if the second of three identifiers is
// missing, two entries come back, and the last identifier's model is in the second. The caller
// must give room for count entries.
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
    // From a quarter turn up, in steps of 728 out of 65536, about 4 degrees; the last ring lies at
    // -16376, just short of straight down.
    for (int32 e = 16384; e >= -16384; e -= 728) {
        const int32 ce = angle_cosine(e), se = angle_sine(e);
        // The number of entries follows the ring's circumference, which keeps the spacing about
        // even. At a cosine of 8192 there are 8192 * 4 / 728 + 1 = 46 entries, 1424 apart; at the
        // top the cosine is 0 and there is one.
        const int32 n = ce * 4 / 728 + 1;
        const int32 step = 65536 / n;
        for (int32 k = 0, a = 0; k < n; ++k, a += step) {
            if (count < model_normal_count)
                model_normals[count] = {int16((ce * angle_cosine(a)) >> 14), int16((ce * angle_sine(a)) >> 14),
                                        int16(se)};
            // Counts even the entries that would not fit, so the assertion below catches a table
            // size that disagrees with the loops.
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
        // A difference of two 16-bit components can reach 65535, whose square passes 32 bits;
        // hence the 64-bit sum. Ties keep the lower index.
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
    // Each call keeps the part of the segment where p * t >= q, with t running from 0 to 65536. A
    // p of 0 means no movement along this axis, so the whole segment is on one side of the plane.
    if (p == 0)
        return q <= 0;
    int64 pp = p, qq = q;
    if (std::llabs(qq) > 32768) {
        pp /= 256;
        qq /= 256;
    }
    // q << 16 passes 32 bits: the ratio is taken at 64 bits.
    const int64 r = pp == 0 ? 2147483647 : (qq << 16) / pp;
    // Dividing by a negative p turns the inequality round, so the ratio limits where the segment
    // leaves; a positive p limits where it enters. From 100 to 300 with a plane at 200, p is 200
    // and q is 100, giving an entry at 32768, half way.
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
    // Differences are folded to 16 bits, so a segment must span less than 32768 on each axis.
    const int32 dx = int16(wrap_sub(end->x, start->x)), dy = int16(wrap_sub(end->y, start->y)),
                dz = int16(wrap_sub(end->z, start->z));
    const world_point3d &a = model->bounds[0], &b = model->bounds[1];
    const int32 minx = min_of(a.x, b.x), maxx = max_of(a.x, b.x);
    const int32 miny = min_of(a.y, b.y), maxy = max_of(a.y, b.y);
    const int32 minz = min_of(a.z, b.z), maxz = max_of(a.z, b.z);
    int32 t0 = 0, t1 = 65536;
    // The six planes narrow one shared pair of t0 and t1; the first that leaves nothing between
    // them ends the test.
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
        // A negative result puts the point outside this edge. Zero, a point on the edge itself,
        // counts as inside, so that neighbouring faces leave no gap. The products are summed at 64
        // bits, as three of them can pass 32.
        if (int64(n.i) * c.i + int64(n.j) * c.j + int64(n.k) * c.k < 0)
            return false;
    }
    return true;
}

// Measures from b toward a, in 512ths of the way, and returns the face nearest b. A caller that
// wants the first face met therefore passes its start as b and its end as a. hit is written only
// when a face is found.
int16 find_model_face(int16 geometry, const int16 a[3], const int16 b[3], int16 hit[3])
{
    const geometry_definition *definition = get_geometry_definition(geometry);
    const geometry_face *faces = get_geometry_faces(geometry);
    if (!definition || !faces)
        return NONE;
    const world_vector3d pa{a[0], a[1], a[2]}, pb{b[0], b[1], b[2]};
    const int64 d[3] = {int64(a[0]) - b[0], int64(a[1]) - b[1], int64(a[2]) - b[2]};
    int16 best = NONE;
    // One above the greatest t allowed, so that a hit at 512 still counts.
    int64 best_t = 513;
    for (int16 f = 0; f < definition->face_count; ++f) {
        const geometry_face &face = faces[f];
        if (face.flags & _face_no_collision)
            continue;
        const world_vector3d n{face.normal[0], face.normal[1], face.normal[2]};
        const int32 sa = evaluate_plane_equation(&n, face.plane_offset, &pa);
        const int32 sb = evaluate_plane_equation(&n, face.plane_offset, &pb);
        // Both ends on one side can't cross the plane, and both ends in it have no single
        // crossing. One end touching the plane goes on.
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
        // With b at 300 in front of the plane and a at 100 behind it, N is -300 and D is -400: t
        // is 384, three quarters of the way.
        const int64 t = (N << 9) / D;
        if (t < 0 || t > 512 || t >= best_t)
            continue;
        int16 p[3];
        // For b at 100, a at 300 and t at 384 this gives 100 + (200 * 384 >> 9) = 250.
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

// Tests the segment against the bounds in world space before the costlier face search. On a hit,
// end is moved to the point of contact; on a miss, both end and normal keep their values.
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
    // The end goes in first and the start second, so that the face found is the one nearest the
    // start.
    const int16 face_index = find_model_face(geometry_index, local_end, local_start, hit);
    if (face_index == NONE)
        return false;
    const geometry_face &face = get_geometry_faces(geometry_index)[face_index];
    const int16 *m = model->matrix.m;
    const int16 *n = face.normal;
    world_vector3d world_normal;
    int16 *out[3] = {&world_normal.i, &world_normal.j, &world_normal.k};
    // The matrix holds 512 for 1.0, so the shift by 9 brings the normal back to its own scale.
    for (int i = 0; i < 3; ++i)
        *out[i] = int16((int32(n[0]) * m[i] + int32(n[1]) * m[3 + i] + int32(n[2]) * m[6 + i]) >> 9);
    // Off steep faces (steeper than about 9 degrees) a bounce keeps the point out of them.
    if (bounce != 0 && world_normal.k < 16184)
        for (int i = 0; i < 3; ++i)
            hit[i] = int16(hit[i] + ((int32(n[i]) * bounce) >> 14));
    if (normal)
        *normal = world_normal;
    // The bounce was added along the face's own normal in the geometry's space, so it has to come
    // before this transform.
    geometry_point_to_world(&model->origin, geometry->pivot, hit, &model->matrix, end);
    return true;
}

bool model_collision_at_cell(const world_point3d *start, world_point3d *end, world_vector3d *normal, int16 *model,
                             int16 bounce)
{
    // Looks at two cells, the start's and then the end's, and none between them, which suits short
    // moves. The start's model wins when both would be hit.
    const int16 first = get_cell_model(start->x >> cell_shift, start->y >> cell_shift);
    if (first != NONE && model_collision(first, start, end, normal, bounce)) {
        *model = first;
        return true;
    }
    // A miss on the first model left end unchanged, so the second is tested with the full segment.
    const int16 second = get_cell_model(end->x >> cell_shift, end->y >> cell_shift);
    if (second != NONE && second != first && model_collision(second, start, end, normal, bounce)) {
        *model = second;
        return true;
    }
    return false;
}

bool cell_model_collision(int32 cell_x, int32 cell_y, const world_point2d *, const world_point2d *, void *data)
{
    const world_point3d *segment = static_cast<const world_point3d *>(data);
    const int16 model = get_cell_model(cell_x, cell_y);
    if (model == NONE)
        return false;
    // A copy, because model_collision moves the end it is given, and the same segment serves the
    // other cells of the walk.
    world_point3d end = segment[1];
    world_vector3d normal;
    return model_collision(model, &segment[0], &end, &normal, 0);
}

namespace {

bool walk_for_models(const world_point3d &start, const world_point3d &end)
{
    // The walk itself is flat; the heights travel to the callback through its data pointer.
    world_point3d segment[2] = {start, end};
    const world_point2d s{start.x, start.y}, e{end.x, end.y};
    return walk_mesh_cells_along_line(&s, &e, cell_model_collision, segment);
}

} // namespace

void line_hits_model(const world_point3d *start, const world_point3d *end, uint16 angle, bool *first, bool *last)
{
    *first = *last = false;
    const int32 d = world_distance3d(start, end);
    if (d <= 2047) {
        *first = *last = walk_for_models(*start, *end);
        return;
    }
    // This is 2048 / d with 16 fraction bits, so ux and uy step 2048 units along the line. At a
    // distance of 4096, k is 32768 and a difference of 4096 in x gives 2048.
    const int64 k = 134217728 / d;
    const int32 ux = int32((k * (int64(end->x) - start->x)) >> 16);
    const int32 uy = int32((k * (int64(end->y) - start->y)) >> 16);
    const int32 length = integer_square_root(uint32(int64(ux) * ux + int64(uy) * uy));
    // The two stretches ignore the line's own slope: each rises away from its end by the length
    // times the tangent of half the angle. For a quarter turn that is 45 degrees, so the rise
    // about equals the length.
    const int32 half = int32(int16(angle)) / 2;
    const int32 cosine = angle_cosine(half), sine = angle_sine(half);
    // A half turn leaves no cosine to divide by: the line then rises as steeply as
    // the stretch is long times the greatest sine.
    const int32 rise = cosine == 0 ? length * 16384 : int32(int64(length) * sine / cosine);
    *first = walk_for_models(*start, world_point3d{start->x + ux, start->y + uy, start->z + rise});
    *last = walk_for_models(world_point3d{end->x - ux, end->y - uy, end->z + rise}, *end);
}

// Returns 1 for entry through a y side, 0 through an x side, and NONE for a miss. From (-50, 50)
// to (50, 50) into a square from 0 to 100, t0 is 32768 and the entry is (0, 50), so the answer is
// 0.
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
    // A start inside the rectangle leaves t0 at 0, so the entry is the start itself, and the
    // answer is NONE unless it lies within a unit of a side.
    const world_point2d p{s->x + int32((int64(dx) * t0) >> 16), s->y + int32((int64(dy) * t0) >> 16)};
    if (entry)
        *entry = p;
    // The margin absorbs the rounding of the entry point. The y sides are tested first, so a
    // corner counts as one of them.
    if (std::abs(p.y - y0) < 2 || std::abs(p.y - y1) < 2)
        return 1;
    if (std::abs(p.x - x0) < 2 || std::abs(p.x - x1) < 2)
        return 0;
    return NONE;
}

} // namespace vask
