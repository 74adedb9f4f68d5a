// The integer geometry of the world (16-bit angles, trigonometric tables, points,
// vectors, distances, orientation matrices) and the two random generators. Every
// result here is part of the deterministic simulation: integer arithmetic that may
// wrap wraps explicitly, and only the table fill and the orientation matrix touch
// floating point, each in one fixed way.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// 65536 to a full turn; sums and differences wrap.
using angle = uint16;
constexpr int32 full_circle = 65536;
constexpr int32 half_circle = 32768;
constexpr int32 quarter_circle = 16384;

// 512 world distance units to one mesh cell edge.
using world_distance = int32;
constexpr int32 world_one = 512;

// 16.16 fixed point.
using fixed = int32;
constexpr fixed fixed_one = 65536;

// Direction vectors and trigonometric values are 1.14 (16384 = 1.0).
constexpr int32 trig_one = 16384;
constexpr int32 trig_shift = 14;

struct world_point2d {
    world_distance x, y;
};

struct world_point3d {
    world_distance x, y, z;
};

struct world_vector2d {
    int16 i, j;
};

struct world_vector3d {
    int16 i, j, k;
};
using vector3d = world_vector3d;

// 16.16 components.
struct long_vector3d {
    int32 i, j, k;
};

// 3 x 3 of 1.14 values, row by row: m[r][c].
struct matrix3x3 {
    int16 m[3][3];
};

// The trigonometric tables: 1024 entries each, filled once at start-up and never
// freed. An angle reads the entry at trig_table_index (its nearest step of 64).
constexpr int32 trig_table_size = 1024;
extern int16 *sine_table;
extern int16 *cosine_table;
extern int32 *tangent_table;   // INT32_MIN where the cosine is 0 (entries 256 and 768)

constexpr int32 trig_table_index(int32 a) { return ((a + 32) >> 6) & (trig_table_size - 1); }
inline int16 angle_sine(int32 a) { return sine_table[trig_table_index(a)]; }
inline int16 angle_cosine(int32 a) { return cosine_table[trig_table_index(a)]; }

// Start-up: the angle constants, then the tables. A failed allocation is a fatal
// out-of-memory report.
void initialize_world_math();
void fill_trig_tables();

// Angles.
int32 angular_distance(angle a, angle b);          // 0 to 32768
int32 signed_angle_difference(angle a, angle b);   // b - a folded into -32767..32768
int16 arcsine(int32 sine);                         // -16384..16384, a multiple of 64; 0 outside -16384..16384
angle direction_angle2d(int32 x, int32 y);         // x and y within -131071..131071

// Setters.
void set_vector3d(world_vector3d *vector, int16 i, int16 j, int16 k);
void set_world_vector3d(world_vector3d *vector, int16 i, int16 j, int16 k);
void set_world_point2d(world_point2d *point, world_distance x, world_distance y);
void set_world_vector2d(world_vector2d *vector, int16 i, int16 j);
void set_world_point3d(world_point3d *point, world_distance x, world_distance y, world_distance z);

// Points and vectors: 32-bit products, arithmetic shifts.
void angles_to_vector3d(world_vector3d *out, int32 magnitude, angle facing, angle elevation);
void offset_world_point2d(world_point2d *point, world_distance distance, angle direction);
void offset_world_point3d(world_point3d *point, world_distance distance, angle facing, angle elevation);
void rotate_world_point2d(world_point2d *point, const world_point2d *centre, angle rotation);
// The vector of the given length from q towards p.
world_vector3d *direction_vector3d(world_vector3d *out, const world_point3d *p, const world_point3d *q, int32 length);
int16 vector3d_magnitude(const world_vector3d *v);
// To the length 65536. A vector shorter than 1.0 is scaled by its exact length;
// a vector whose components are all below 256 is left as it is.
long_vector3d *normalize_long_vector3d(long_vector3d *v);
// v - 2 (v . n) n, n a unit normal.
world_vector3d *reflect_vector3d(const world_vector3d *v, const world_vector3d *n, world_vector3d *out);
void cross_product3d_world(const world_vector3d *a, const world_vector3d *b, world_vector3d *out);   // >> 9
void cross_product3d(const world_vector3d *a, const world_vector3d *b, world_vector3d *out);         // >> 14
// n . p + offset: the side of a plane a point lies on.
int32 evaluate_plane_equation(const world_vector3d *normal, int32 offset, const world_vector3d *point);
// The row vector times the matrix, >> 14.
void transform_vector3d(world_vector3d *out, const matrix3x3 *m, const world_vector3d *v);

// Matrices. The orientation matrix takes its angles as signed 32-bit values, not
// reduced to a turn.
matrix3x3 *build_orientation_matrix(matrix3x3 *out, int32 facing, int32 elevation);
matrix3x3 *build_inverse_orientation_matrix(matrix3x3 *out, int32 facing, int32 elevation);
// Columns forward, up x forward, up.
matrix3x3 *build_matrix_from_vectors(matrix3x3 *out, const world_vector3d *forward, const world_vector3d *up);
// The same three vectors as rows.
matrix3x3 *build_matrix_from_vectors_by_rows(matrix3x3 *out, const world_vector3d *forward, const world_vector3d *up);

// Distances: 32767 when a difference lies outside -32767..32766.
int32 world_distance3d(const world_point3d *p, const world_point3d *q);
int32 world_distance2d(const world_point2d *p, const world_point2d *q);

// The projection of p on the line through a and b and that point clamped to the
// segment; true when the projection falls within the segment. Either out may be none.
bool closest_point_on_line2d(const world_point2d *p, const world_point2d *a, const world_point2d *b,
                             world_point2d *projection, world_point2d *clamped);
bool closest_point_on_segment2d(const world_point2d *p, const world_point2d *a, const world_point2d *b,
                                world_point2d *clamped);
// True when p lies on the inner side of every edge (on an edge counts as inside).
bool point_in_convex_polygon2d(const world_point2d *p, const world_point2d *vertices, int32 count, bool closed);

// The point a distance from `point` toward `from` (at from's height); from itself when
// the two stand on one spot. Where the camera is aimed at a point from its side.
void point_at_distance_toward(const world_point2d *point, int32 distance, const world_point3d *from,
                              world_point3d *out);

// The square root rounded to the nearest integer.
int32 integer_square_root(uint32 x);
// The same for 64-bit values (sums of squares of 32-bit differences), bit by bit.
uint64 integer_square_root64(uint64 x);

// Random generators: seed = seed x 1664525 + 1013904223, the draw its upper 16 bits.
// game_random is synchronised across machines and feeds the simulation only;
// effects_random is local and feeds only what is seen or heard. Main thread only.
uint16 game_random();
uint16 effects_random();
void seed_game_random(uint32 seed);   // 0 becomes 65005
uint32 game_random_seed();
// Back to the sequence a new process starts with (each new game).
void restart_effects_random();

} // namespace vask
