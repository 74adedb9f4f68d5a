// Single-precision vectors and 3 x 3 matrices for code outside the deterministic
// simulation, and the angle constants the world math builds its orientation
// matrices from. Square roots come from the math library in double precision.
#pragma once

#include "cseries/cseries.h"

namespace vask {

struct float_vector2d {
    float x, y;
};

struct float_vector3d {
    float x, y, z;
};

// Row by row: m[r][c].
struct float_matrix3x3 {
    float m[3][3];
};

// Set once at start-up by initialize_angle_constants.
extern float pi;
extern float two_pi;
extern float degrees_per_radian;
extern float radians_per_degree;

// Called by initialize_world_math and again from the module initialisation list;
// a second call changes nothing.
void initialize_angle_constants();

float vector2d_length(const float_vector2d *v);
float vector3d_length(const float_vector3d *v);
void normalize_float_vector3d(float_vector3d *v);   // v must not be zero
float_vector3d *float_cross_product(const float_vector3d *a, const float_vector3d *b, float_vector3d *out);

// The row vector times the matrix: out.c = v.x m[0][c] + v.y m[1][c] + v.z m[2][c].
float_vector3d *float_matrix_times_vector(const float_vector3d *v, const float_matrix3x3 *m, float_vector3d *out);

float determinant3x3(const float_matrix3x3 *m);
// The cofactor of element (row, column).
float adjugate3x3(const float_matrix3x3 *m, int32 row, int32 column);
// m must not be singular.
float_matrix3x3 *invert_matrix3x3(const float_matrix3x3 *m, float_matrix3x3 *out);

} // namespace vask
