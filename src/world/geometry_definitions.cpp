// Geometry definitions: the "geometry" group with its data blocks, checked and
// converted once when read, and the fixed-point matrices of placed models. The
// model definitions load geometries; models, model effects and the collision
// queries read them and call the transforms.
#include "world/geometry_definitions.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/collection_references.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Each loaded geometry has two halves under one index: its record in the definition group and a
// runtime entry owning its data block. read_geometry_data fills the block,
// check_and_convert_geometry_data validates it and puts it in machine order, and
// postprocess_geometry_definition resolves the collection reference and marks the entry usable.
// The accessors answer null, 0 or false until that mark is set, and otherwise point straight into
// the block. The second half builds 3 x 3 matrices and their inverses, which carry points between
// a geometry's own space, measured from a pivot, and the world.
constexpr const char *source_file = "geometry_definitions";

// Must match geometry_definition field for field, since byte_swap_records walks a whole record
// with it. The group and read_geometry_data both use it.
const byte_swap_code geometry_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    4,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_4byte, _bs_4byte, 4,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    26, 2,
    _bs_end_group};

const byte_swap_code geometry_face_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_4byte,
    _bs_2byte, _bs_2byte, 8,
    _bs_2byte, _bs_2byte,
    _bs_begin_group, 3, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group,
    _bs_2byte, 10,
    _bs_end_group};

const byte_swap_code geometry_material_byte_swap[] = {_bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_end_group};

namespace {

// What a loaded geometry keeps beside its stored record: the stored address slots
// stay 0 and the addresses live here.
struct geometry_runtime {
    // Owned here: allocated by read_geometry_data and released by free_runtime. Null means no
    // block is loaded.
    uint8 *data;
    // The size the definition states, which can be less than the bytes allocated.
    int32 data_size;
    // Set last, so a geometry that failed part way is never handed out.
    bool usable;        // postprocessed successfully
    bool reflecting;
    int32 vertex_count;
    int32 material_count;
    // Counted in 16-bit values, not bytes; 0 when the definition has no fourth section.
    int32 fourth_length;
};

// Parallel to the definition group: entry i belongs to definition i.
geometry_runtime runtimes[maximum_geometry_definitions];

definition_group geometry_definitions = {
    "geometry", geometry_group_tag, 1, maximum_geometry_definitions, int16(sizeof(geometry_definition)),
    geometry_definition_dependencies, postprocess_geometry_definition, convert_geometry_definition, nullptr,
    geometry_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// Resetting the entry clears the pointer and the usable mark together, so a second call does
// nothing and the accessors stop answering for this index.
void free_runtime(geometry_runtime *runtime)
{
    if (runtime->data)
        free_memory(runtime->data);
    *runtime = geometry_runtime{};
}

// A group that is not valid has a negative count, so the last test refuses every index then too.
bool loaded_index(int16 index)
{
    return index >= 0 && index < maximum_geometry_definitions && geometry_definitions.count > index;
}

geometry_definition *definition_of(int16 index)
{
    return static_cast<geometry_definition *>(get_definition_data(&geometry_definitions, index));
}

// The sum is taken at 64 bits because an offset near the 32-bit limit plus a size would wrap and
// seem to fit. An empty section may start exactly at the end of the block.
bool section_inside(const geometry_section &s, int32 block_size)
{
    return s.offset >= 0 && s.size >= 0 && (s.offset & 3) == 0 && int64(s.offset) + s.size <= block_size;
}

// The data block of a definition in this machine's order: every section lies inside
// the block on a 4-byte boundary, the faces fit their section, no face names a vertex
// past the last, and there are no more vertices and faces than the renderer holds.
// Converts the sections in place; false (kind 10) for damaged data.
bool check_and_convert_geometry_data(const char *name, const geometry_definition *d, geometry_runtime *runtime)
{
    // Holds the first problem found and short-circuits the later tests, so no size is used before
    // its section has passed.
    const char *problem = nullptr;
    // The fourth section's offset and size are looked at only when its count is not 0, the same
    // condition under which it is converted and handed out.
    for (int s = 0; s < number_of_geometry_sections && !problem; ++s)
        if ((s != _geometry_fourth_section || d->fourth_section_count != 0) &&
            !section_inside(d->sections[s], runtime->data_size))
            problem = "a section lies outside its data block";
    // The count comes from the section's size; a remainder too short for a whole vertex is
    // ignored.
    const int32 vertex_count = problem ? 0 : d->sections[_geometry_vertices_section].size / int32(sizeof(geometry_vertex));
    if (!problem && vertex_count > maximum_geometry_vertices)
        problem = "too many vertices";
    if (!problem && (d->face_count < 0 || d->face_count > maximum_geometry_faces))
        problem = "too many faces";
    // Unlike the vertices, the faces have a stored count, which must fit the bytes of their
    // section. The section may be longer.
    if (!problem && int64(d->face_count) * int64(sizeof(geometry_face)) > d->sections[_geometry_faces_section].size)
        problem = "its faces overrun their section";
    if (problem) {
        report_error(error_data_corrupted, source_file, __LINE__, "geometry %s is damaged: %s.", name, problem);
        return false;
    }
    // From here the block is changed in place. A failure further down leaves it converted but
    // rejected, and the caller must then free it, as read_geometry_data does.
    uint8 *data = runtime->data;
    const geometry_section &vertices = d->sections[_geometry_vertices_section];
    byte_swap_values("geometry vertices", data + vertices.offset, vertex_count * 3, _bs_2byte);
    const geometry_section &materials = d->sections[_geometry_materials_section];
    const int32 material_count = materials.size / int32(sizeof(geometry_material));
    byte_swap_records("geometry materials", data + materials.offset, int32(sizeof(geometry_material)),
                      material_count, geometry_material_byte_swap);
    byte_swap_records("geometry faces", data + d->sections[_geometry_faces_section].offset,
                      int32(sizeof(geometry_face)), d->face_count, geometry_face_byte_swap);
    int32 fourth_length = 0;
    if (d->fourth_section_count != 0) {
        fourth_length = d->sections[_geometry_fourth_section].size / 2;
        byte_swap_values("geometry lists", data + d->sections[_geometry_fourth_section].offset, fourth_length,
                         _bs_2byte);
    }
    // Corners can be checked only now, since their vertex numbers were in stored order before the
    // swap.
    const geometry_face *faces =
        reinterpret_cast<const geometry_face *>(data + d->sections[_geometry_faces_section].offset);
    bool reflecting = false;
    for (int32 f = 0; f < d->face_count; ++f) {
        // After this loop each face corner indexes a vertex within the section, so users of the
        // faces can look up vertices without a check of their own.
        for (const geometry_face_corner &corner : faces[f].corners)
            if (corner.vertex < 0 || corner.vertex >= vertex_count) {
                report_error(error_data_corrupted, source_file, __LINE__,
                             "geometry %s is damaged: face #%d names vertex #%d of #%d.", name, f,
                             int32(corner.vertex), vertex_count);
                return false;
            }
        if (faces[f].flags & _face_reflects)
            reflecting = true;
    }
    runtime->vertex_count = vertex_count;
    runtime->material_count = material_count;
    runtime->fourth_length = fourth_length;
    // The runtime entry is filled only once all the checks have passed.
    runtime->reflecting = reflecting;
    return true;
}

// Product of two matrix entries over 512, at full width.
int64 scaled_product(int64 a, int64 b) { return (a * b) >> 9; }

int16 clamp16(int64 v) { return int16(pin<int64>(v, -32768, 32767)); }

} // namespace

// The preloader reads the data before the definition is converted.
void preload_geometry_data(definition_group *group, int16 index)
{
    // The result is dropped on purpose of flow: a failed read leaves the data pointer null, and
    // postprocess_geometry_definition then reads the block again.
    read_geometry_data(find_tag(group->group_tag, group->subgroup_tags[index]), index, true);
}

definition_group *get_geometry_definitions() { return &geometry_definitions; }

void initialize_geometry_definitions()
{
    if (!geometry_definitions.definitions)
        allocate_definitions(&geometry_definitions);
}

void initialize_geometry_definitions_for_new_map()
{
    if (!geometry_definitions.definitions)
        return;
    // An emptied group leaves no data block behind.
    if (geometry_definitions.count < 0)
        for (geometry_runtime &runtime : runtimes)
            free_runtime(&runtime);
    make_definitions_valid(&geometry_definitions);
}

void dispose_geometry_definitions()
{
    // Pointers that the accessors returned earlier dangle after this.
    for (geometry_runtime &runtime : runtimes)
        free_runtime(&runtime);
    invalidate_definitions(&geometry_definitions);
}

// The count is negative while the group is not valid; callers get 0 then.
int16 count_geometry_definitions() { return int16(max_of<int16>(geometry_definitions.count, 0)); }

bool read_geometry_data(uint32 tag_identifier, int16 index, bool read_ahead)
{
    if (!loaded_index(index))
        return false;
    // Works on a copy because the record may still be in stored byte order during a preload.
    // Swapping the record itself here would make the group's own conversion swap it a second time.
    geometry_definition d;
    std::memcpy(&d, static_cast<uint8 *>(geometry_definitions.definitions) + index * geometry_definitions.size,
                sizeof d);
    // A record that already carries the checked flag is in machine order and must not be swapped.
    if (!(geometry_definitions.flags[index] & _definition_checked_flag))
        byte_swap_records("geometry", &d, int32(sizeof d), 1, geometry_definition_byte_swap);
    geometry_runtime *runtime = &runtimes[index];
    // Drops any earlier block and its usable mark. Reading the data of a finished geometry again
    // therefore hides it from the accessors until postprocess_geometry_definition runs once more.
    free_runtime(runtime);
    const char *name = get_tag_name(tag_identifier);
    const int32 tag_size = get_tag_size(tag_identifier);
    // Done at 64 bits so that offset plus size cannot wrap. A negative tag size counts as a failed
    // read.
    if (d.data_size < 0 || d.data_offset < 0 || tag_size < 0 || int64(d.data_offset) + d.data_size > tag_size) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read data from geometry %s.", name);
        return false;
    }
    // At least 4 bytes, so an empty block still has a pointer of its own and is not taken for one
    // that is missing.
    runtime->data = static_cast<uint8 *>(allocate_memory(uint32(max_of<int32>(d.data_size, 4))));
    if (!runtime->data) {
        report_error(error_out_of_memory, source_file, __LINE__, "allocation failed for data from geometry %s.", name);
        return false;
    }
    runtime->data_size = d.data_size;
    // An empty block needs no file access; it then goes through the same checks as any other.
    const bool read = d.data_size == 0 ||
                      (read_ahead ? tag_file_read_ahead(tag_identifier, d.data_offset, d.data_size, runtime->data)
                                  : tag_file_read(tag_identifier, d.data_offset, d.data_size, runtime->data));
    if (!read) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read data from geometry %s.", name);
        free_runtime(runtime);
        return false;
    }
    // Either the whole block is accepted or nothing of it stays behind.
    if (!check_and_convert_geometry_data(name, &d, runtime)) {
        free_runtime(runtime);
        return false;
    }
    return true;
}

bool postprocess_geometry_definition(definition_group *group, int16 index, uint32 tag_identifier, void *record)
{
    geometry_definition *d = static_cast<geometry_definition *>(record);
    if (index < 0 || index >= maximum_geometry_definitions)
        return false;
    geometry_runtime *runtime = &runtimes[index];
    // A block is reused only if the definition was preloaded and the read worked. Without the
    // preloaded flag, a block still held at this index is replaced by a fresh read.
    const bool preloaded = (group->flags[index] & _definition_preloaded_flag) != 0;
    if (!preloaded || !runtime->data) {
        if (!read_geometry_data(tag_identifier, index, true))
            return false;
    }
    // A geometry without its collection reference is refused, and the block just read is released
    // with it.
    const int16 reference = get_definition(get_collection_reference_definitions(), d->collection_reference_tag);
    if (reference == NONE) {
        report_error(error_unknown, source_file, __LINE__, "unable to get collection reference '%s' for geometry %s.",
                     tag_to_string(d->collection_reference_tag), get_tag_name(tag_identifier));
        free_runtime(runtime);
        return false;
    }
    d->collection_reference_index = reference;
    // The addresses are kept aside; the stored slots stay 0.
    for (geometry_section &section : d->sections)
        section.address = 0;
    d->data_address = 0;
    // Last step: only now do the accessors see the geometry.
    runtime->usable = true;
    return true;
}

bool convert_geometry_definition(definition_group *, uint32, int32, void *, void *) { return false; }

void geometry_definition_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    geometry_definition *d = static_cast<geometry_definition *>(record);
    report(collection_reference_group_tag, d->collection_reference_tag, &d->collection_reference_index, 0);
}

// The gate for the accessors below: null unless the index is loaded and postprocessing succeeded.
geometry_definition *get_geometry_definition(int16 index)
{
    if (!loaded_index(index) || !runtimes[index].usable)
        return nullptr;
    return definition_of(index);
}

namespace {

// The address comes from the runtime block plus the section's offset, not from the record's
// address slot, which stays 0. Bounds were checked at load, so none are tested here. The pointer
// is good until the block is freed or read again.
const uint8 *section_address(int16 index, int section)
{
    const geometry_definition *d = get_geometry_definition(index);
    if (!d)
        return nullptr;
    if (section == _geometry_fourth_section && d->fourth_section_count == 0)
        return nullptr;
    return runtimes[index].data + d->sections[section].offset;
}

} // namespace

const geometry_vertex *get_geometry_vertices(int16 index)
{
    return reinterpret_cast<const geometry_vertex *>(section_address(index, _geometry_vertices_section));
}

int32 get_geometry_vertex_count(int16 index) { return get_geometry_definition(index) ? runtimes[index].vertex_count : 0; }

const geometry_face *get_geometry_faces(int16 index)
{
    return reinterpret_cast<const geometry_face *>(section_address(index, _geometry_faces_section));
}

const geometry_material *get_geometry_materials(int16 index)
{
    return reinterpret_cast<const geometry_material *>(section_address(index, _geometry_materials_section));
}

int32 get_geometry_material_count(int16 index)
{
    return get_geometry_definition(index) ? runtimes[index].material_count : 0;
}

const int16 *get_geometry_fourth_section(int16 index)
{
    return reinterpret_cast<const int16 *>(section_address(index, _geometry_fourth_section));
}

int32 get_geometry_fourth_section_length(int16 index)
{
    return get_geometry_definition(index) ? runtimes[index].fourth_length : 0;
}

bool geometry_has_reflecting_face(int16 index)
{
    return get_geometry_definition(index) && runtimes[index].reflecting;
}

const int16 *get_geometry_corner_cell(const geometry_definition *d, int16 *x, int16 *y)
{
    // Rounds the upper corner up to whole units of 512: 1024 gives 2, 1025 gives 3, and -1 gives
    // 0. The returned pointer is the record's own lower corner, not rounded.
    const int32 ux = d->upper_corner[0], uy = d->upper_corner[1];
    *x = int16((ux >> 9) + ((ux & 511) != 0 ? 1 : 0));
    *y = int16((uy >> 9) + ((uy & 511) != 0 ? 1 : 0));
    return d->lower_corner;
}

// ---- Matrices, 512 = 1.0, in row order.

void scale_down_geometry_matrix(geometry_matrix *matrix)
{
    // Brings a matrix where 16384 is 1.0 down to the 512 = 1.0 used in the rest of these
    // functions: 16384 >> 5 = 512.
    for (int16 &e : matrix->m)
        e = int16(e >> 5);
}

void scale_geometry_matrix(geometry_matrix *matrix, const int16 scale[3])
{
    // scale[0] multiplies entries 0, 3 and 6, the ones that produce the output x. Scaling thus
    // acts along the output axes, after the rotation. A scale of 512 leaves an entry as it is.
    for (int i = 0; i < 9; ++i)
        matrix->m[i] = int16((int32(matrix->m[i]) * scale[i % 3]) >> 9);
}

int64 geometry_matrix_cofactor(const geometry_matrix *matrix, int32 row, int32 column)
{
    // Picks the two rows and two columns left after removing the given ones, in rising order: row
    // 1 leaves 0 and 2. The sign below relies on that order.
    const int32 a = row == 0 ? 1 : 0, b = row == 2 ? 1 : 2;
    const int32 p = column == 0 ? 1 : 0, q = column == 2 ? 1 : 2;
    const int16 *m = matrix->m;
    const int64 minor = scaled_product(m[a * 3 + p], m[b * 3 + q]) - scaled_product(m[a * 3 + q], m[b * 3 + p]);
    // The checkerboard sign: negative where row plus column is odd.
    return (row + column) & 1 ? -minor : minor;
}

int64 geometry_matrix_determinant(const geometry_matrix *matrix)
{
    const int16 *m = matrix->m;
    // Expanded along the first row; the result is on the same scale, so the identity gives 512.
    return scaled_product(m[0], geometry_matrix_cofactor(matrix, 0, 0)) +
           scaled_product(m[1], geometry_matrix_cofactor(matrix, 0, 1)) +
           scaled_product(m[2], geometry_matrix_cofactor(matrix, 0, 2));
}

void invert_geometry_matrix(const geometry_matrix *matrix, geometry_matrix *out)
{
    // The products round down, so a very small scale reaches 0 here too: with 16 on the diagonal,
    // each cofactor is 16 * 16 >> 9 = 0.
    const int64 det = geometry_matrix_determinant(matrix);
    // A singular matrix (a zero scale on an axis) has no inverse: every world point
    // then maps to the pivot, a point no face can be crossed at.
    if (det == 0) {
        *out = geometry_matrix{};
        return;
    }
    // Cofactors go in transposed and are divided by the determinant. A plain scale of 1024 has
    // cofactors of 2048 and a determinant of 4096, giving 2048 * 512 / 4096 = 256, one half. Large
    // inverses of small scales stop at the 16-bit limits instead of wrapping. The input is still
    // being read while out is written, so the two must be different matrices.
    for (int32 i = 0; i < 3; ++i) {
        out->m[i] = clamp16(geometry_matrix_cofactor(matrix, i, 0) * 512 / det);
        out->m[3 + i] = clamp16(geometry_matrix_cofactor(matrix, i, 1) * 512 / det);
        out->m[6 + i] = clamp16(geometry_matrix_cofactor(matrix, i, 2) * 512 / det);
    }
}

void build_geometry_transform(const world_vector3d *forward, const world_vector3d *up, const int16 scale[3],
                              geometry_matrix *matrix, geometry_matrix *inverse)
{
    matrix3x3 basis;
    build_matrix_from_vectors(&basis, forward, up);
    std::memcpy(matrix->m, basis.m, sizeof matrix->m);
    scale_down_geometry_matrix(matrix);
    // Without scaling, the inverse of a rotation is its transpose, so the same vectors laid out by
    // rows give it with no division and none of its rounding.
    if (scale[0] == 512 && scale[1] == 512 && scale[2] == 512) {
        build_matrix_from_vectors_by_rows(&basis, forward, up);
        std::memcpy(inverse->m, basis.m, sizeof inverse->m);
        scale_down_geometry_matrix(inverse);
        return;
    }
    // Scaling comes after the reduction to 512 = 1.0, and the inverse is taken from the scaled
    // matrix so that it undoes both rotation and scale.
    scale_geometry_matrix(matrix, scale);
    invert_geometry_matrix(matrix, inverse);
}

namespace {

bool is_unscaled_identity_diagonal(const geometry_matrix *m)
{
    // Only the diagonal is read. In an unscaled rotation, 1.0 on all three places leaves the other
    // entries at about 0.
    return m->m[0] == 512 && m->m[4] == 512 && m->m[8] == 512;
}

} // namespace

void geometry_point_to_world(const world_point3d *origin, const int16 pivot[3], const int16 local[3],
                             const geometry_matrix *matrix, world_point3d *out)
{
    // Rotation and scale turn about the pivot, so it is taken off first; the pivot itself always
    // lands on the origin.
    const int32 d[3] = {local[0] - pivot[0], local[1] - pivot[1], local[2] - pivot[2]};
    if (is_unscaled_identity_diagonal(matrix)) {
        *out = {origin->x + d[0], origin->y + d[1], origin->z + d[2]};
        return;
    }
    // The offset is a row vector times the matrix: an x offset of 512 with m[0] = 0 and m[1] = 512
    // moves the point 512 along y. The shift comes after the sum, so the three products are
    // rounded once together.
    const int16 *m = matrix->m;
    int32 t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = wrap_add(wrap_add(wrap_mul(d[0], m[i]), wrap_mul(d[1], m[3 + i])), wrap_mul(d[2], m[6 + i])) >> 9;
    *out = {origin->x + t[0], origin->y + t[1], origin->z + t[2]};
}

void transform_geometry_offset(int16 out[3], const geometry_matrix *matrix, const world_point3d *a,
                               const world_point3d *b)
{
    // Stored behaviour: 32-bit products that wrap, the result cut to 16 bits.
    const int32 d[3] = {wrap_sub(b->x, a->x), wrap_sub(b->y, a->y), wrap_sub(b->z, a->z)};
    const int16 *m = matrix->m;
    for (int i = 0; i < 3; ++i)
        out[i] = int16(wrap_add(wrap_add(wrap_mul(d[0], m[i]), wrap_mul(d[1], m[3 + i])), wrap_mul(d[2], m[6 + i])) >> 9);
}

void transform_geometry_vector(int16 out[3], const geometry_matrix *matrix, const int16 v[3])
{
    const int16 *m = matrix->m;
    // Built aside and copied at the end, so that out may be the same array as v.
    int16 result[3];
    for (int i = 0; i < 3; ++i)
        result[i] = int16((int32(v[0]) * m[i] + int32(v[1]) * m[3 + i] + int32(v[2]) * m[6 + i]) >> 9);
    std::memcpy(out, result, sizeof result);
}

void world_point_to_geometry(const world_point3d *origin, const int16 pivot[3], const world_point3d *point,
                             const geometry_matrix *inverse, int16 out[3])
{
    // The counterpart of geometry_point_to_world, which it undoes up to rounding: origin off,
    // inverse applied, pivot back on. Results are cut to 16 bits, so a point farther away than
    // that wraps.
    if (is_unscaled_identity_diagonal(inverse)) {
        out[0] = int16(wrap_add(wrap_sub(point->x, origin->x), pivot[0]));
        out[1] = int16(wrap_add(wrap_sub(point->y, origin->y), pivot[1]));
        out[2] = int16(wrap_add(wrap_sub(point->z, origin->z), pivot[2]));
        return;
    }
    int16 t[3];
    // Origin first, then point, to get the offset from the origin to the point.
    transform_geometry_offset(t, inverse, origin, point);
    for (int i = 0; i < 3; ++i)
        out[i] = int16(t[i] + pivot[i]);
}

} // namespace vask
