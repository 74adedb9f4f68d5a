// Geometry definitions ('geom' tags): the shapes of models (vertices, faces and the
// renderer's sections) read with their data blocks, and the fixed-point 3 x 3
// matrices that carry points between the world and a geometry's own space. Loaded on
// demand by the model definitions; placed models, model effects and the collision
// queries read them.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"
#include "cseries/world_math.h"

namespace vask {

constexpr tag geometry_group_tag = four_cc("geom");
constexpr int16 maximum_geometry_definitions = 128;

// The renderer's tables hold this many of each for one geometry.
constexpr int32 maximum_geometry_vertices = 2048;
constexpr int32 maximum_geometry_faces = 512;

struct geometry_section {
    int32 offset;    // within the data block
    int32 size;
    uint32 address;  // stored as 0; the loaded address is kept aside
};
static_assert(sizeof(geometry_section) == 12);

enum {
    _geometry_materials_section = 0,
    _geometry_vertices_section,
    _geometry_faces_section,
    _geometry_fourth_section,
    number_of_geometry_sections
};

struct geometry_definition {
    uint32 flags;
    tag collection_reference_tag;   // 'core'
    int16 field8;                   // read by the models and the renderer
    int16 field10;
    int16 face_count;
    int16 fourth_section_count;     // the fourth section exists only when not 0
    int16 pivot[3];                 // the local point at a placed model's origin
    int16 field22;
    uint8 runtime24[4];
    geometry_section sections[number_of_geometry_sections];
    int32 data_offset;              // within the tag's data
    int32 data_size;
    uint32 data_address;            // stored as 0
    int16 lower_corner[3];
    int16 upper_corner[3];
    uint8 unswapped[26];
    int16 collection_reference_index;   // run time
};
static_assert(sizeof(geometry_definition) == 128);
extern const byte_swap_code geometry_definition_byte_swap[];

struct geometry_vertex {
    int16 x, y, z;
};
static_assert(sizeof(geometry_vertex) == 6);

// One corner of a face: the texture position the renderer maps to it, the vertex,
// and the renderer's shade word.
struct geometry_face_corner {
    int16 u, v;
    int16 vertex;
    int16 shade;
};
static_assert(sizeof(geometry_face_corner) == 8);

enum : uint16 {
    _face_reflects = 8,        // its model is drawn mirrored too
    _face_no_collision = 64,   // never hit by the collision queries
};

struct geometry_face {
    uint16 flags;
    int16 normal[3];            // unit normal, 16384 = 1.0
    int32 plane_offset;         // n . p + offset = 0 on the face
    uint16 transparency;        // renderer: 0 opaque .. 65535 invisible
    int16 material;             // renderer: an index into the materials section
    uint8 reserved16[8];
    int16 part_value;           // model effects
    int16 part_identifier;
    geometry_face_corner corners[3];   // vertex indices at +32, +40, +48
    int16 draw_after;           // renderer: the face drawn before this one, NONE for none
    uint8 reserved54[10];
};
static_assert(sizeof(geometry_face) == 64);
extern const byte_swap_code geometry_face_byte_swap[];

// A material of the first section: the texture slot of the model's permutations
// that textures a face (0..57), and the renderer's flags.
struct geometry_material {
    int16 texture_slot;
    int16 flags;
};
static_assert(sizeof(geometry_material) == 4);
extern const byte_swap_code geometry_material_byte_swap[];

// A 3 x 3 matrix in row order, 512 = 1.0.
struct geometry_matrix {
    int16 m[9];
};

// Start-up, from initialize_models: allocates the "geometry" group.
void initialize_geometry_definitions();
// New map, from initialize_models_for_new_map.
void initialize_geometry_definitions_for_new_map();
// Map end, from dispose_models: frees every data block and invalidates the group.
void dispose_geometry_definitions();
int16 count_geometry_definitions();
definition_group *get_geometry_definitions();

bool postprocess_geometry_definition(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
bool convert_geometry_definition(definition_group *group, uint32 tag_identifier, int32 stored_version,
                                 void *stored_copy, void *definition);
void geometry_definition_dependencies(definition_group *group, int16 index, void *definition,
                                      definition_reference_report report);
// The preload pass reads a geometry's data block ahead of the map.
bool read_geometry_data(uint32 tag_identifier, int16 index, bool read_ahead);

// A loaded, postprocessed geometry; none for anything else.
geometry_definition *get_geometry_definition(int16 index);
// Its sections as loaded (in this machine's order). None or 0 when absent.
const geometry_vertex *get_geometry_vertices(int16 index);
int32 get_geometry_vertex_count(int16 index);
const geometry_face *get_geometry_faces(int16 index);
const geometry_material *get_geometry_materials(int16 index);
int32 get_geometry_material_count(int16 index);
const int16 *get_geometry_fourth_section(int16 index);
int32 get_geometry_fourth_section_length(int16 index);   // in i16 words
// Whether any face of the geometry has _face_reflects.
bool geometry_has_reflecting_face(int16 index);

// The lower corner; x and y get the cell of the upper corner, rounded up.
const int16 *get_geometry_corner_cell(const geometry_definition *definition, int16 *x, int16 *y);

void build_geometry_transform(const world_vector3d *forward, const world_vector3d *up, const int16 scale[3],
                              geometry_matrix *matrix, geometry_matrix *inverse);
void geometry_point_to_world(const world_point3d *origin, const int16 pivot[3], const int16 local[3],
                             const geometry_matrix *matrix, world_point3d *out);
void world_point_to_geometry(const world_point3d *origin, const int16 pivot[3], const world_point3d *point,
                             const geometry_matrix *inverse, int16 out[3]);
void transform_geometry_offset(int16 out[3], const geometry_matrix *matrix, const world_point3d *a,
                               const world_point3d *b);
void transform_geometry_vector(int16 out[3], const geometry_matrix *matrix, const int16 v[3]);
void scale_down_geometry_matrix(geometry_matrix *matrix);
void scale_geometry_matrix(geometry_matrix *matrix, const int16 scale[3]);
// Cofactor and determinant in full width: they pass 16 bits from a scale of 4 on.
int64 geometry_matrix_cofactor(const geometry_matrix *matrix, int32 row, int32 column);
int64 geometry_matrix_determinant(const geometry_matrix *matrix);
// The inverse, each entry clamped to 16 bits; a singular matrix gets the zero
// matrix (see docs/geometry.md).
void invert_geometry_matrix(const geometry_matrix *matrix, geometry_matrix *out);

// The preload list reads a listed geometry's data ahead (registered by the program).
void preload_geometry_data(definition_group *group, int16 index);

} // namespace vask
