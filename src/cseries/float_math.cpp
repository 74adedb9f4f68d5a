// Float vector and matrix math for presentation code, terrain shading and
// particles, and the single-precision angle constants set at start-up.
#include "cseries/float_math.h"

#include <cmath>

namespace vask {

// All four read as zero until initialize_angle_constants has run, so an angle scaled by them
// earlier comes out as zero.
float pi = 0;
float two_pi = 0;
float degrees_per_radian = 0;
float radians_per_degree = 0;

void initialize_angle_constants()
{
    pi = float(std::atan(1.0) * 4.0);
    // Must be set before the two conversion factors below, which both derive from it.
    two_pi = float(std::atan(1.0) * 8.0);
    // Divided in double precision from the single-precision two pi.
    degrees_per_radian = float(360.0 / double(two_pi));
    radians_per_degree = float(double(two_pi) / 360.0);
}

// The squares are summed in float and only the root is taken in double, so a component near 2e19
// already overflows to infinity.
float vector2d_length(const float_vector2d *v) { return float(std::sqrt(double(v->x * v->x + v->y * v->y))); }

float vector3d_length(const float_vector3d *v)
{
    return float(std::sqrt(double(v->x * v->x + v->y * v->y + v->z * v->z)));
}

void normalize_float_vector3d(float_vector3d *v)
{
    // Measured once, before any component changes. For example (0, 3, 4) has length 5 and becomes
    // (0, 0.6, 0.8).
    const float length = vector3d_length(v);
    v->x /= length;
    v->y /= length;
    v->z /= length;
}

float_vector3d *float_cross_product(const float_vector3d *a, const float_vector3d *b, float_vector3d *out)
{
    // Built in a local first, so out may be the same vector as a or b.
    const float_vector3d result = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = result;
    return out;
}

float_vector3d *float_matrix_times_vector(const float_vector3d *v, const float_matrix3x3 *m, float_vector3d *out)
{
    // The sum for each component reads all of v, so the local lets out be v itself.
    float_vector3d result;
    float *components[3] = {&result.x, &result.y, &result.z};
    for (int c = 0; c < 3; ++c)
        *components[c] = v->x * m->m[0][c] + v->y * m->m[1][c] + v->z * m->m[2][c];
    *out = result;
    return out;
}

float determinant3x3(const float_matrix3x3 *matrix)
{
    const auto &m = matrix->m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

float adjugate3x3(const float_matrix3x3 *matrix, int32 row, int32 column)
{
    // The minor of the other two rows and columns, each pair in ascending order.
    int32 rows[2], columns[2];
    // Row and column must be 0 to 2, or three indices would be stored in arrays of two. Row 1
    // leaves rows 0 and 2.
    for (int32 i = 0, r = 0, c = 0; i < 3; ++i) {
        if (i != row)
            rows[r++] = i;
        if (i != column)
            columns[c++] = i;
    }
    const auto &m = matrix->m;
    const float minor = m[rows[0]][columns[0]] * m[rows[1]][columns[1]] - m[rows[0]][columns[1]] * m[rows[1]][columns[0]];
    // An odd index sum flips the sign: (0, 1) negates its minor, (1, 1) does not.
    return (row + column) & 1 ? -minor : minor;
}

float_matrix3x3 *invert_matrix3x3(const float_matrix3x3 *m, float_matrix3x3 *out)
{
    const float determinant = determinant3x3(m);
    float_matrix3x3 result;
    // Indices are swapped on storing, because the inverse is the transposed cofactors over the
    // determinant.
    for (int32 r = 0; r < 3; ++r)
        for (int32 c = 0; c < 3; ++c)
            result.m[c][r] = adjugate3x3(m, r, c) / determinant;
    *out = result;
    return out;
}

} // namespace vask
