/*
 * Checks the integer geometry and random numbers that must come out identical on every machine.
 * Angles run 65536 to a turn, the trigonometry tables have 1024 entries per turn, and 16384 stands
 * for 1.0 in them. Three routines are compared with slow reference versions, others with literal
 * results, and whole tables and sweeps of answers with stored CRCs. The tables are shared state
 * that has to be built before any angle query, which the fixture takes care of; the generator
 * tests do without it.
 */
#include "cseries/crc.h"
#include "cseries/float_math.h"
#include "cseries/world_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace vask;

namespace {

// The tables are global, so they are built once, and only if the pointer is still null; a repeated
// run in one process finds them ready.
class WorldMath : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!sine_table)
            initialize_world_math();
    }
};

// The CRC of values written big-endian, the same on every machine.
uint32 crc_of_values(const std::vector<int32> &values, int bytes_per_value)
{
    // With two bytes per value just the low 16 bits enter the sum, high byte first: -100 becomes
    // FF 9C. Shifting an unsigned copy keeps negative values well defined.
    std::vector<uint8> bytes;
    for (int32 v : values)
        for (int b = bytes_per_value - 1; b >= 0; --b)
            bytes.push_back(uint8(uint32(v) >> (8 * b)));
    return crc32_of_memory(bytes.data(), int32(bytes.size()));
}

// The direction search and the square root as the written steps give them, one
// entry and one bit at a time: the routines must answer exactly as these do.
angle direction_by_steps(int32 x, int32 y)
{
    // A vertical vector has no slope to look up. The zero vector falls in here too and answers a
    // quarter turn.
    if (x == 0)
        return y >= 0 ? angle(16384) : angle(49152);
    // The slope y / x is scaled by 16384 like the tangent table. Dividing INT32_MIN by -1
    // overflows, so for x = -1 the wrapped product is negated by a wrapping subtraction instead.
    const int32 t = x == -1 ? wrap_sub(0, wrap_mul(y, 16384)) : wrap_mul(y, 16384) / x;
    // The slope can truncate to zero for a nonzero y: (131071, 1) gives 16384 / 131071 = 0 and so
    // angle 0.
    if (t == 0)
        return x >= 0 ? angle(0) : angle(32768);
    // The signs of slope and y choose the quarter to search, 256 entries each: 1 for the first,
    // 257 for the second, 513 for the third and 769 for the fourth.
    const int32 start = t > 0 ? (y > 0 ? 1 : 513) : (y <= 0 ? 769 : 257);
    // Kept when no neighbouring pair encloses the slope, as for very steep vectors: (1, 131071)
    // lies above entry 255 (2657776), so the answer is 256, or 16384 as an angle.
    int32 answer = start + 255;
    for (int32 k = start; k <= start + 254; ++k) {
        // The differences wrap on purpose, because the routine under test has to agree on
        // out-of-range input as well.
        const int32 d_previous = wrap_sub(t, tangent_table[k - 1]);
        const int32 d = wrap_sub(t, tangent_table[k]);
        if ((d_previous <= 0 && d >= 0) || (d_previous >= 0 && d <= 0)) {
            // The nearer neighbour wins and a tie goes to the later entry. For (100, 100) the
            // slope is 16384, equal to entry 128, which gives 128 x 64 = 8192. llabs works in 64
            // bits, so a difference of INT32_MIN has an absolute value.
            answer = std::llabs(d_previous) >= std::llabs(d) ? k : k - 1;
            break;
        }
    }
    // One entry is 64 angle units. In the last quarter the answer can be 1024, and 1024 x 64 =
    // 65536 is masked back to 0.
    return angle((answer * 64) & 0xFFC0);
}

int32 square_root_by_bits(uint32 x)
{
    // The trial bit starts at the highest power of four in 32 bits and drops by a factor of four
    // each round, settling one binary digit of the root at a time.
    uint32 root = 0, bit = 0x40000000u, remainder = x;
    while (bit) {
        if (root + bit <= remainder) {
            remainder -= root + bit;
            root += 2 * bit;
        }
        bit >>= 2;
        root >>= 1;
    }
    // What remains is x - root², and rounding up is right when it exceeds the root, since (n +
    // 1/2)² = n² + n + 1/4. For 7 the root is 2 with 3 left, giving 3; for 6 there are 2 left,
    // giving 2.
    return int32(root < remainder ? root + 1 : root);
}

uint64 square_root64_by_bits(uint64 x)
{
    uint64 remainder = x, root = 0, bit = uint64(1) << 62;
    // Skips powers of four above x. For x = 0 the bit itself reaches 0, which ends this loop and
    // skips the next.
    while (bit > remainder)
        bit >>= 2;
    while (bit) {
        if (remainder >= root + bit) {
            remainder -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    // The result stays 64 bits wide because the largest input rounds up to 2^32.
    return root < remainder ? root + 1 : root;
}

} // namespace

TEST_F(WorldMath, DirectionSearchAnswersAsTheStepByStepSearch)
{
    for (int32 x = -400; x <= 400; ++x)
        for (int32 y = -400; y <= 400; ++y)
            ASSERT_EQ(direction_angle2d(x, y), direction_by_steps(x, y)) << x << "," << y;
    // Large vectors, and values beyond the documented range whose products wrap.
    std::mt19937 generator(11);
    // 131071 is the largest magnitude whose product with 16384 still fits in 32 bits: 131071 x
    // 16384 = 2147467264. The raw generator values below go far beyond it and make the product
    // wrap.
    std::uniform_int_distribution<int32> near(-131071, 131071);
    for (int i = 0; i < 300000; ++i) {
        const int32 x = near(generator), y = near(generator);
        ASSERT_EQ(direction_angle2d(x, y), direction_by_steps(x, y)) << x << "," << y;
        const int32 wx = int32(generator()), wy = int32(generator());
        ASSERT_EQ(direction_angle2d(wx, wy), direction_by_steps(wx, wy)) << wx << "," << wy;
    }
    for (int32 x : {1, -1, 2, -2, 131071, -131071, INT32_MAX, INT32_MIN})
        for (int32 y : {1, -1, 131071, -131071, INT32_MAX, INT32_MIN, 0})
            ASSERT_EQ(direction_angle2d(x, y), direction_by_steps(x, y)) << x << "," << y;
}

TEST_F(WorldMath, SquareRootAnswersAsTheBitwiseRootAtEveryRoundingEdge)
{
    // Every change of answer lies at n² or n² + n + 1: check both sides of each.
    for (uint64 n = 0; n <= 65536; ++n) {
        // The outer loop runs to 65536 because 65536² - 1 is the largest 32-bit input, whose root
        // rounds up to 65536.
        for (uint64 x : {n * n, n * n + n, n * n + n + 1}) {
            for (uint64 near : {x - 1, x, x + 1}) {
                if (near > 0xFFFFFFFFu)   // also 0 - 1, wrapped
                    continue;
                const uint32 v = uint32(near);
                ASSERT_EQ(integer_square_root(v), square_root_by_bits(v)) << v;
            }
        }
    }
    std::mt19937 generator(5);
    for (int i = 0; i < 1000000; ++i) {
        const uint32 v = generator();
        ASSERT_EQ(integer_square_root(v), square_root_by_bits(v)) << v;
    }
}

TEST_F(WorldMath, WideSquareRootAnswersAsTheBitwiseRootAtEveryRoundingEdge)
{
    // Roots near each power of two, the largest roots and random ones, each checked on
    // both sides of n², n² + n and n² + n + 1, where the answer changes; then the
    // largest inputs and random inputs of every width.
    std::vector<uint64> roots = {0, 1, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFDu};
    // Starting at 2² keeps the lowest candidate, 4 - 3 = 1, from going below zero.
    for (int b = 2; b < 32; ++b)
        for (int64 d = -3; d <= 3; ++d)
            roots.push_back(uint64(int64(uint64(1) << b) + d));
    std::mt19937_64 generator(7);
    // A shift of at least 32 leaves a root below 2^32, so n² + n + 2 still fits in 64 bits.
    for (int i = 0; i < 200000; ++i)
        roots.push_back(generator() >> (32 + generator() % 32));
    for (uint64 n : roots)
        for (uint64 x : {n * n, n * n + n, n * n + n + 1})
            for (uint64 near : {x - 1, x, x + 1})
                ASSERT_EQ(integer_square_root64(near), square_root64_by_bits(near)) << near;
    // 2^53 + 1 is the first integer a double cannot hold, a value where a root taken through
    // floating point can go astray.
    for (uint64 x : {~uint64(0), ~uint64(0) - 1, uint64(1) << 63, (uint64(1) << 53) + 1})
        ASSERT_EQ(integer_square_root64(x), square_root64_by_bits(x)) << x;
    for (int i = 0; i < 1000000; ++i) {
        const uint64 x = generator() >> (generator() % 64);
        ASSERT_EQ(integer_square_root64(x), square_root64_by_bits(x)) << x;
    }
}

TEST_F(WorldMath, TellingRowsOfTheTrigTables)
{
    struct row {
        int32 n, sine, cosine, tangent;
    };
    // The tangent column is sine x 16384 / cosine, truncated: row 255 is 16384 x 16384 / 101 =
    // 2657776. Where the cosine is 0 the entry is INT32_MIN. Negative sines and cosines can be one
    // smaller in size than their mirror entries, such as -11584 against 11585.
    const row rows[] = {
        {0, 0, 16384, 0},          {1, 101, 16384, 101},       {2, 201, 16383, 201},
        {64, 6270, 15137, 6786},   {128, 11585, 11585, 16384}, {255, 16384, 101, 2657776},
        {256, 16384, 0, INT32_MIN}, {257, 16384, -100, -2684354}, {384, 11585, -11584, -16385},
        {512, 0, -16384, 0},       {640, -11584, -11584, 16384}, {768, -16384, 0, INT32_MIN},
        {1023, -100, 16384, -100},
    };
    for (const row &r : rows) {
        EXPECT_EQ(sine_table[r.n], r.sine) << r.n;
        EXPECT_EQ(cosine_table[r.n], r.cosine) << r.n;
        EXPECT_EQ(tangent_table[r.n], r.tangent) << r.n;
    }
}

// Every machine and every build must hold the same tables and answer every angle
// query alike; these sums fail when a compiler or library changes a single entry.
TEST_F(WorldMath, TablesAndAngleQueriesAreTheSameOnEveryBuild)
{
    // Sines and cosines are summed as two bytes and tangents as four. If one of these fails, the
    // table is at fault; if only the last sum fails, look at the routines that use the tables.
    EXPECT_EQ(crc_of_values({sine_table, sine_table + trig_table_size}, 2), 0x37702DEFu);
    EXPECT_EQ(crc_of_values({cosine_table, cosine_table + trig_table_size}, 2), 0x93EC81A8u);
    EXPECT_EQ(crc_of_values({tangent_table, tangent_table + trig_table_size}, 4), 0xEEFC8691u);

    // The sum depends on order and number of answers, so changing a loop's bounds or step below
    // calls for a new constant. The arcsine sweep goes one past the valid range at both ends.
    std::vector<int32> answers;
    for (int32 s = -16385; s <= 16385; ++s)
        answers.push_back(arcsine(s));
    for (int32 x = -1000; x <= 1000; x += 37)
        for (int32 y = -1000; y <= 1000; y += 41)
            answers.push_back(direction_angle2d(x, y));
    // The facing runs from below zero to more than two turns, because the matrix builder does not
    // reduce its angles first.
    for (int32 f = -70000; f <= 140000; f += 997) {
        matrix3x3 m;
        build_orientation_matrix(&m, f, f / 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                answers.push_back(m.m[r][c]);
    }
    EXPECT_EQ(crc_of_values(answers, 4), 0x7C0E7B81u);
}

TEST_F(WorldMath, AnglesFoldAndIndexAsTheTablesExpect)
{
    EXPECT_EQ(angular_distance(0, 32768), 32768);
    EXPECT_EQ(angular_distance(65535, 1), 2);
    // Exactly half a turn is reported as positive in both directions. Otherwise the sign follows
    // the shorter way from the first angle to the second: 65530 to 10 is 16, across zero.
    EXPECT_EQ(signed_angle_difference(0, 32768), 32768);
    EXPECT_EQ(signed_angle_difference(32768, 0), 32768);
    EXPECT_EQ(signed_angle_difference(10, 0), -10);
    EXPECT_EQ(signed_angle_difference(65530, 10), 16);
    // The index rounds to the nearest multiple of 64, so 31 stays at entry 0 and 32 moves to 1.
    // 65535 rounds up to a whole turn and wraps to entry 0.
    EXPECT_EQ(trig_table_index(31), 0);
    EXPECT_EQ(trig_table_index(32), 1);
    EXPECT_EQ(trig_table_index(65535), 0);
}

TEST_F(WorldMath, DirectionAndArcsine)
{
    struct direction {
        int32 x, y;
        angle expected;
    };
    const direction directions[] = {
        {0, -5, 49152}, {0, 5, 16384}, {0, 0, 16384}, {-5, 0, 32768}, {5, 0, 0},
        {100, 100, 8192}, {-100, 100, 24576}, {-100, -100, 40960}, {100, -100, 57344},
        {131071, 1, 0}, {1, 131071, 16384},
    };
    for (const direction &d : directions)
        EXPECT_EQ(direction_angle2d(d.x, d.y), d.expected) << d.x << "," << d.y;

    // Going round the circle, the direction of a long vector is its angle to one step.
    for (int32 a = 0; a < 65536; a += 64) {
        // A length of 100000 stays inside the range whose scaled products do not wrap.
        const int32 x = int32(std::lround(std::cos(a * 2 * M_PI / 65536) * 100000));
        const int32 y = int32(std::lround(std::sin(a * 2 * M_PI / 65536) * 100000));
        // Measured around the circle, so an answer of 65472 for angle 0 counts as 64 and not as
        // nearly a whole turn.
        EXPECT_LE(angular_distance(direction_angle2d(x, y), angle(a)), 64) << a;
    }

    EXPECT_EQ(arcsine(16384), 16384);
    EXPECT_EQ(arcsine(0), 0);
    EXPECT_EQ(arcsine(-16384), -16384);
    EXPECT_EQ(arcsine(16385), 0);
    EXPECT_EQ(arcsine(-16385), 0);
    // The mask turns negative steps into entries at the end of the table: -1 reads entry 1023. The
    // sweep stops short of 256 because the sine flattens there; entries 255 and 256 both hold
    // 16384, so the angle cannot be recovered.
    for (int32 n = -250; n <= 250; ++n)
        ASSERT_EQ(arcsine(sine_table[n & 1023]), n * 64) << n;
}

TEST_F(WorldMath, IntegerSquareRootRoundsToNearest)
{
    const uint32 inputs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4294967295u, 56755u * 56755u};
    const int32 roots[] = {0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 65536, 56755};
    for (size_t i = 0; i < std::size(inputs); ++i)
        EXPECT_EQ(integer_square_root(inputs[i]), roots[i]) << inputs[i];
    // lround is a fair judge here: the square root of an integer is never exactly halfway between
    // two integers.
    for (uint32 x = 0; x < 200000; x += 7)
        ASSERT_EQ(integer_square_root(x), int32(std::lround(std::sqrt(double(x))))) << x;
}

TEST_F(WorldMath, DistancesSaturateOutsideTheirRange)
{
    const world_point2d o2{0, 0}, far2{40000, 0}, edge2{32766, 0}, edge2b{-32767, 0}, beyond2{-32768, 0};
    EXPECT_EQ(world_distance2d(&far2, &o2), 32767);
    EXPECT_EQ(world_distance2d(&edge2, &o2), 32766);
    EXPECT_EQ(world_distance2d(&edge2b, &o2), 32767);
    EXPECT_EQ(world_distance2d(&beyond2, &o2), 32767);
    const world_point2d a{3, 4};
    EXPECT_EQ(world_distance2d(&a, &o2), 5);

    const world_point3d o3{0, 0, 0}, p3{30000, 30000, 30000}, q3{32766, 32766, 32766};
    // The limit applies to the difference along each axis, not to the length. Three axes of 30000
    // give 51962, while a single axis of 40000 below gives 32767.
    EXPECT_EQ(world_distance3d(&o3, &p3), 51962);
    EXPECT_EQ(world_distance3d(&q3, &o3), 56752);
    const world_point3d n3{-32767, -32767, -32767};
    EXPECT_EQ(world_distance3d(&n3, &o3), 56754);   // in range, so not capped at 32767
    const world_point3d r3{0, 0, 40000};
    EXPECT_EQ(world_distance3d(&r3, &o3), 32767);
}

TEST_F(WorldMath, ClosestPointOnALineAndSegment)
{
    const world_point2d a{0, 0}, b{1024, 0};
    struct query {
        world_point2d p, projection, clamped;
        bool within;
    };
    // The projection runs on past the ends of the segment and the clamped point stops at them.
    // Landing exactly on an end, as in the last case, still counts as within.
    const query cases[] = {
        {{512, 300}, {512, 0}, {512, 0}, true},
        {{-100, 50}, {-100, 0}, {0, 0}, false},
        {{2000, -7}, {2000, 0}, {1024, 0}, false},
        {{1024, 9}, {1024, 0}, {1024, 0}, true},
    };
    for (const query &q : cases) {
        // Preset to values no case expects, so an output left unwritten shows up.
        world_point2d projection{-1, -1}, clamped{-1, -1};
        EXPECT_EQ(closest_point_on_line2d(&q.p, &a, &b, &projection, &clamped), q.within);
        EXPECT_EQ(projection.x, q.projection.x);
        EXPECT_EQ(projection.y, q.projection.y);
        EXPECT_EQ(clamped.x, q.clamped.x);
        EXPECT_EQ(clamped.y, q.clamped.y);
    }
    // a = b: false and b.
    const world_point2d p{5, 5}, c{100, 200};
    world_point2d clamped{0, 0};
    EXPECT_FALSE(closest_point_on_segment2d(&p, &c, &c, &clamped));
    EXPECT_EQ(clamped.x, 100);
    EXPECT_EQ(clamped.y, 200);
}

TEST_F(WorldMath, PointInConvexPolygon)
{
    // Counter-clockwise in a y-up sense: the inner side has a non-negative cross product.
    const world_point2d square[] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    // A point on an edge counts as inside. The point below the square fails against the closing
    // edge alone, which makes it tell closed from open.
    const world_point2d inside{500, 500}, outside{1500, 500}, on_edge{0, 500}, below{500, -10};
    EXPECT_TRUE(point_in_convex_polygon2d(&inside, square, 4, true));
    EXPECT_FALSE(point_in_convex_polygon2d(&outside, square, 4, true));
    EXPECT_TRUE(point_in_convex_polygon2d(&on_edge, square, 4, true));
    // The closing edge (1000,0) -> (0,0) only counts when closed.
    EXPECT_FALSE(point_in_convex_polygon2d(&below, square, 4, true));
    EXPECT_TRUE(point_in_convex_polygon2d(&below, square, 4, false));
    // Far-apart points are scaled down instead of overflowing.
    const world_point2d big[] = {{0, 0}, {0, 4000000}, {4000000, 4000000}, {4000000, 0}};
    const world_point2d big_inside{2000000, 2000000}, big_outside{5000000, 2000000};
    EXPECT_TRUE(point_in_convex_polygon2d(&big_inside, big, 4, true));
    EXPECT_FALSE(point_in_convex_polygon2d(&big_outside, big, 4, true));
    // With no edges there is nothing to fail, so any point passes.
    EXPECT_TRUE(point_in_convex_polygon2d(&inside, square, 0, true));
}

TEST_F(WorldMath, VectorsFromAnglesAndPoints)
{
    world_vector3d v;
    angles_to_vector3d(&v, 1000, 16384, 0);
    EXPECT_EQ(v.i, 0);
    EXPECT_EQ(v.j, 1000);
    EXPECT_EQ(v.k, 0);
    angles_to_vector3d(&v, 1000, 8192, 8192);
    // Each product is shifted down before the next one: 1000 x 11585 >> 14 = 707, then 707 x 11585
    // >> 14 = 499, not 500. Combining the two shifts would change the result.
    EXPECT_EQ(v.i, (((1000 * 11585) >> 14) * 11585) >> 14);
    EXPECT_EQ(v.k, (1000 * 11585) >> 14);

    world_point2d p{100, 100};
    offset_world_point2d(&p, 512, 32768);
    EXPECT_EQ(p.x, 100 - 512);
    EXPECT_EQ(p.y, 100);
    world_point3d q{0, 0, 0};
    offset_world_point3d(&q, 1000, 0, 16384);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.z, 1000);

    const world_point2d centre{10, 10};
    world_point2d r{20, 10};
    // A positive quarter turn carries the offset (10, 0) to (0, -10), the opposite sense to
    // angles_to_vector3d, where 16384 points along +j.
    rotate_world_point2d(&r, &centre, 16384);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 0);

    const world_point3d from{0, 0, 0}, to{300, 400, 0};
    direction_vector3d(&v, &to, &from, 16384);
    EXPECT_EQ(v.i, 9830);   // 300 x 16384 / 500, truncated
    EXPECT_EQ(v.j, 13107);
    EXPECT_EQ(v.k, 0);
    // Two equal points have no direction and a distance of zero; the result is a zero component
    // and not a division by zero.
    direction_vector3d(&v, &from, &from, 16384);
    EXPECT_EQ(v.i, 0);

    const world_vector3d m{3, 4, 12};
    EXPECT_EQ(vector3d_magnitude(&m), 13);
    const world_vector3d huge{-32768, -32768, -32768};
    EXPECT_EQ(vector3d_magnitude(&huge), int16(56756));

    // Off a floor (normal up) the vertical part turns over.
    const world_vector3d falling{100, -50, -200}, up{0, 0, 16384};
    world_vector3d bounced;
    reflect_vector3d(&falling, &up, &bounced);
    EXPECT_EQ(bounced.i, 100);
    EXPECT_EQ(bounced.j, -50);
    EXPECT_EQ(bounced.k, 200);

    // The two cross products differ in scale. The first takes 16384 as one, so 16384 x 16384 comes
    // back as 16384; the second takes 512 as one.
    const world_vector3d x_axis{16384, 0, 0}, y_axis{0, 16384, 0};
    world_vector3d z;
    cross_product3d(&x_axis, &y_axis, &z);
    EXPECT_EQ(z.k, 16384);
    const world_vector3d x_world{512, 0, 0}, y_world{0, 512, 0};
    cross_product3d_world(&x_world, &y_world, &z);
    EXPECT_EQ(z.k, 512);
    const world_vector3d n{0, 0, 16384}, pt{5, 6, 7};
    // The dot product is not scaled down, so the plane's offset must carry the normal's factor of
    // 16384: 114688 - 100000 = 14688.
    EXPECT_EQ(evaluate_plane_equation(&n, -100000, &pt), 7 * 16384 - 100000);
}

TEST_F(WorldMath, NormalisingALongVector)
{
    // Components are fixed point with 65536 as 1.0.
    long_vector3d v{3 * 65536, 4 * 65536, 0};
    normalize_long_vector3d(&v);
    EXPECT_EQ(v.i, 39321);   // trunc(3 / 5 x 65536)
    EXPECT_EQ(v.j, 52428);
    EXPECT_EQ(v.k, 0);
    // The length is taken in whole units: 1.5 counts as 1.
    long_vector3d w{98304, 0, 0};
    normalize_long_vector3d(&w);
    EXPECT_EQ(w.i, 98304);
    // Shorter than 1.0: scaled by its exact length instead of dividing by zero.
    long_vector3d s{32768, 0, 0};
    normalize_long_vector3d(&s);
    EXPECT_EQ(s.i, 65536);
}

TEST_F(WorldMath, OrientationMatrices)
{
    matrix3x3 m;
    build_orientation_matrix(&m, 0, 0);
    const int16 identity_turn[3][3] = {{0, 0, -16384}, {-16384, 0, 0}, {0, 16384, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.m[r][c], identity_turn[r][c]);

    // Quarter turns are exact; others truncate without rounding; negative and
    // whole-turn angles are not reduced first.
    build_orientation_matrix(&m, 16384, 0);
    EXPECT_EQ(m.m[0][0], 16384);
    EXPECT_EQ(m.m[1][0], 0);
    build_orientation_matrix(&m, 8192, 0);
    EXPECT_EQ(m.m[0][0], 11585);   // sin 45 deg x 16384 = 11585.2
    // -16384 is no quarter turn of the list (0, 1, 2 and 3 quarters): truncated.
    build_orientation_matrix(&m, -16384, 0);
    // -16384 and 81920 are both quarter turns on the circle but lose one unit to truncation. A
    // caller who needs exact entries has to reduce the angle to 0..65535 first.
    EXPECT_EQ(m.m[0][0], -16383);
    EXPECT_EQ(m.m[1][0], 0);
    build_orientation_matrix(&m, 65536 + 16384, 0);
    EXPECT_EQ(m.m[0][0], 16383);

    matrix3x3 inverse;
    build_inverse_orientation_matrix(&inverse, 5000, 1000);
    build_orientation_matrix(&m, 5000, 1000);
    // The inverse of a rotation is its transpose, hence the swapped indices.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(inverse.m[r][c], m.m[c][r]);

    const world_vector3d forward{16384, 0, 0}, up{0, 0, 16384};
    build_matrix_from_vectors(&m, &forward, &up);
    const int16 columns[3][3] = {{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.m[r][c], columns[r][c]);
    const world_vector3d f2{0, 16384, 0};
    build_matrix_from_vectors_by_rows(&m, &f2, &up);
    EXPECT_EQ(m.m[0][1], 16384);      // row 0: forward
    EXPECT_EQ(m.m[1][0], -16384);     // row 1: up x forward
    EXPECT_EQ(m.m[2][2], 16384);      // row 2: up

    const world_vector3d v{100, 200, 300};
    world_vector3d out;
    build_orientation_matrix(&m, 0, 0);
    // The vector is multiplied as a row, so each result comes from a column: column 0 is (0,
    // -16384, 0), which picks -200 from (100, 200, 300).
    transform_vector3d(&out, &m, &v);
    EXPECT_EQ(out.i, -200);
    EXPECT_EQ(out.j, 300);
    EXPECT_EQ(out.k, -100);
}

TEST(RandomGenerators, FirstDrawsAfterSeeding)
{
    seed_game_random(0);
    // A seed of 0 is replaced by 65005, while 7 is stored unchanged.
    EXPECT_EQ(game_random_seed(), 65005u);
    EXPECT_EQ(game_random(), 28109);
    EXPECT_EQ(game_random(), 31248);
    EXPECT_EQ(game_random(), 18401);
    seed_game_random(7);
    EXPECT_EQ(game_random_seed(), 7u);

    // Two machines seeded alike and drawing alike agree on the seed.
    seed_game_random(123456789);
    for (int i = 0; i < 1000; ++i)
        game_random();
    // The seed after many draws is a compact check that two runs have stayed in step, since one
    // draw more or less would normally move it.
    const uint32 first = game_random_seed();
    seed_game_random(123456789);
    for (int i = 0; i < 1000; ++i)
        game_random();
    EXPECT_EQ(game_random_seed(), first);
}

// The effects seed starts at 0 when the program starts and nothing sets it: look
// at it in a fresh process.
static void exit_with_first_effects_draws()
{
    // && evaluates from left to right, so the three draws are compared in the order they are made.
    const bool expected = effects_random() == 15470 && effects_random() == 18256 && effects_random() == 53708;
    std::exit(expected ? 0 : 1);
}

TEST(RandomGeneratorsDeath, EffectsDrawsFromTheProgramsStart)
{
    // In this style the child process starts the test program again instead of continuing from a
    // fork, so draws made by earlier tests cannot have moved the seed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_with_first_effects_draws(), ::testing::ExitedWithCode(0), "");
}
