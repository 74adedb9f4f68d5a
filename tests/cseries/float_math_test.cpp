/*
 * Checks the matrix and vector routines on small numbers that can be worked by hand. Most results
 * come back through an out pointer, while normalize_float_vector3d overwrites its argument.
 * Whole-number vector results are compared exactly, and those of a division with a tolerance.
 */
#include "cseries/float_math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vask;

namespace {

void expect_matrix(const float_matrix3x3 &m, const float (&expected)[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(m.m[r][c], expected[r][c]) << r << "," << c;
}

} // namespace

TEST(FloatMath, AngleConstants)
{
    initialize_angle_constants();
    EXPECT_EQ(pi, float(std::atan(1.0) * 4));
    EXPECT_EQ(two_pi, float(std::atan(1.0) * 8));
    EXPECT_NEAR(degrees_per_radian * radians_per_degree, 1.0f, 1e-6f);
    const float before = degrees_per_radian;
    // A second call must give the same value, so repeating the setup is harmless.
    initialize_angle_constants();
    EXPECT_EQ(degrees_per_radian, before);
}

TEST(FloatMath, InverseOfIdentityDiagonalAndAGeneralMatrix)
{
    float_matrix3x3 out;
    const float_matrix3x3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    invert_matrix3x3(&identity, &out);
    expect_matrix(out, identity.m);

    const float_matrix3x3 diagonal{{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}};
    invert_matrix3x3(&diagonal, &out);
    expect_matrix(out, {{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.125f}});

    // Not symmetric, so a transposition slip shows.
    const float_matrix3x3 general{{{2, 1, 0}, {0, 1, 3}, {1, 0, 1}}};
    // Along the first row: 2 x (1 x 1 - 3 x 0) - 1 x (0 x 1 - 3 x 1) + 0 = 5.
    EXPECT_FLOAT_EQ(determinant3x3(&general), 5);
    EXPECT_FLOAT_EQ(adjugate3x3(&general, 0, 1), 3);   // -(0 x 1 - 3 x 1)
    invert_matrix3x3(&general, &out);
    // Row 0, column 1 of the adjugate call lands at row 1, column 0 here: 3 / 5 = 0.6.
    expect_matrix(out, {{0.2f, -0.2f, 0.6f}, {0.6f, 0.4f, -1.2f}, {-0.2f, 0.2f, 0.4f}});
}

TEST(FloatMath, VectorsProductsAndLengths)
{
    const float_vector3d x{1, 0, 0}, y{0, 1, 0};
    float_vector3d z;
    float_cross_product(&x, &y, &z);
    EXPECT_EQ(z.x, 0);
    EXPECT_EQ(z.y, 0);
    EXPECT_EQ(z.z, 1);

    const float_vector3d v{1, 2, 3};
    const float_matrix3x3 m{{{1, 0, 0}, {0, 1, 0}, {1, 1, 1}}};
    float_vector3d out;
    // The vector multiplies as a row from the left: x = 1 x 1 + 2 x 0 + 3 x 1 = 4. Taken as a
    // column it would give 1, 2, 6.
    float_matrix_times_vector(&v, &m, &out);
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, 5);
    EXPECT_EQ(out.z, 3);

    const float_vector2d flat{3, 4};
    EXPECT_EQ(vector2d_length(&flat), 5);
    float_vector3d n{0, 3, 4};
    EXPECT_EQ(vector3d_length(&n), 5);
    normalize_float_vector3d(&n);
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}
