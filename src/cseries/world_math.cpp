// World math and the random generators: used by the terrain, geometry, effects and
// the simulation every tick, so that every machine and every film playback computes
// the same world. The tables are filled by initialize_world_math at start-up.
#include "cseries/world_math.h"

#include "cseries/errors.h"
#include "cseries/float_math.h"
#include "cseries/machine.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vask {

int16 *sine_table = nullptr;
int16 *cosine_table = nullptr;
int32 *tangent_table = nullptr;

namespace {

uint32 game_seed = 0;
// Restarted with every game: every game draws the same effects sequence from its start.
uint32 effects_seed = 0;

// 32-bit division truncating toward zero, where the one quotient that does not fit
// (INT32_MIN / -1) wraps as the 32-bit machine division would.
int32 divide(int32 numerator, int32 denominator)
{
    if (denominator == -1)
        return wrap_sub(0, numerator);
    return numerator / denominator;
}

// |value| without overflow at INT32_MIN.
int64 magnitude(int32 value) { return value < 0 ? -int64(value) : int64(value); }

int32 table_sine(int32 index) { return sine_table[index & (trig_table_size - 1)]; }

// A difference that the distance routines accept: -32767..32766.
bool in_distance_range(int32 d) { return d >= -32767 && d <= 32766; }

uint32 square(int32 d) { return uint32(d) * uint32(d); }

// Sine and cosine of one angle for the orientation matrix, in single precision
// with the quarter turns exact.
void orientation_sine_cosine(int32 a, int16 *sine, int16 *cosine)
{
    const float theta = float(a) * two_pi * (1.0f / 65536.0f);
    static constexpr int16 quarter_sines[4] = {0, 16384, 0, -16384};
    static constexpr int16 quarter_cosines[4] = {16384, 0, -16384, 0};
    for (int k = 0; k < 4; ++k) {
        const float quarter = two_pi * float(k) * 0.25f;
        if (std::fabs(theta - quarter) < 1.5258789e-05f) {
            *sine = quarter_sines[k];
            *cosine = quarter_cosines[k];
            return;
        }
    }
    // Truncated toward zero, with no rounding step.
    *sine = int16(std::trunc(std::sin(double(theta)) * 16384.0));
    *cosine = int16(std::trunc(std::cos(double(theta)) * 16384.0));
}

} // namespace

void initialize_world_math()
{
    initialize_angle_constants();
    fill_trig_tables();
}

void fill_trig_tables()
{
    // A second start-up (tests start the world more than once) refills the same tables.
    if (!sine_table)
        sine_table = static_cast<int16 *>(allocate_memory(trig_table_size * sizeof(int16)));
    if (!cosine_table)
        cosine_table = static_cast<int16 *>(allocate_memory(trig_table_size * sizeof(int16)));
    if (!tangent_table)
        tangent_table = static_cast<int32 *>(allocate_memory(trig_table_size * sizeof(int32)));
    if (!sine_table || !cosine_table || !tangent_table) {
        // The line number is part of the stored message format of this report.
        report_error(error_out_of_memory, "world", 1276, "couldn't allocate trig tables.");
        return;
    }

    const double two_pi_double = std::atan(1.0) * 8.0;
    for (int32 n = 0; n < trig_table_size; ++n) {
        const double theta = double(n) * two_pi_double * (1.0 / 1024.0);
        // Adding a half and truncating rounds positive values and moves negative
        // ones toward zero (sine[1023] is -100 where sine[1] is 101).
        sine_table[n] = int16(std::trunc(std::sin(theta) * 16384.0 + 0.5));
        cosine_table[n] = int16(std::trunc(std::cos(theta) * 16384.0 + 0.5));
    }
    sine_table[0] = 0, cosine_table[0] = 16384;
    sine_table[256] = 16384, cosine_table[256] = 0;
    sine_table[512] = 0, cosine_table[512] = -16384;
    sine_table[768] = -16384, cosine_table[768] = 0;

    for (int32 n = 0; n < trig_table_size; ++n)
        tangent_table[n] = cosine_table[n] ? (int32(sine_table[n]) * 16384) / cosine_table[n] : INT32_MIN;
}

// Angles -----------------------------------------------------------------------

int32 angular_distance(angle a, angle b)
{
    const int32 d = (int32(a) - int32(b)) & 65535;
    return d <= 32767 ? d : 65536 - d;
}

int32 signed_angle_difference(angle a, angle b)
{
    int32 d = int32(b) - int32(a);
    if (d > 32767)
        d -= 65536;
    if (d <= -32768)
        d += 65536;
    return d;
}

int16 arcsine(int32 sine)
{
    if (sine < -16384 || sine > 16384)
        return 0;

    enum { undecided, up, down } direction = undecided;
    int32 i = sine >> 6;
    int32 previous = 0;
    int32 answer;
    // Walk the table toward the target; once the walk crosses it, take the closer of
    // the two entries, the one reached last when both are as close.
    for (;;) {
        const int32 d = table_sine(i) - sine;
        if (d == 0) {
            answer = i;
            break;
        }
        if (d < 0) {
            if (direction == undecided)
                direction = up;
            else if (direction == up)
                ++i;
            else {
                answer = -d > previous ? i + 1 : i;
                break;
            }
        } else {
            if (direction == undecided)
                direction = down;
            else if (direction == down)
                --i;
            else {
                answer = d > -previous ? i - 1 : i;
                break;
            }
        }
        previous = d;
    }
    return int16(answer * 64);
}

angle direction_angle2d(int32 x, int32 y)
{
    if (x == 0)
        return y >= 0 ? angle(16384) : angle(49152);
    const int32 t = divide(wrap_mul(y, 16384), x);
    if (t == 0)
        return x >= 0 ? angle(0) : angle(32768);

    int32 start;
    if (t > 0)
        start = y > 0 ? 1 : 513;
    else
        start = y <= 0 ? 769 : 257;

    // The answer is the first entry k of start..start + 254 where t - tangent[k]
    // crosses zero, or start + 255 (the quarter turn that ends the quadrant) when
    // there is none. Over each quadrant's entries start - 1..start + 254 the tangent
    // table strictly increases and has the sign of t (entry start - 1 is 0 or
    // INT32_MIN), so the differences strictly fall without wrapping and are never
    // negative before the crossing: the crossing is the first entry not below t,
    // which a binary search finds with the same answer as stepping up one entry at
    // a time.
    const int32 *first = tangent_table + start, *last = tangent_table + start + 255;
    const int32 k = int32(std::lower_bound(first, last, t) - tangent_table);
    int32 answer = start + 255;
    if (k < start + 255) {
        const int32 d_previous = wrap_sub(t, tangent_table[k - 1]);
        const int32 d = wrap_sub(t, tangent_table[k]);
        // Ties go to k.
        answer = magnitude(d_previous) >= magnitude(d) ? k : k - 1;
    }
    return angle((answer * 64) & 0xFFC0);
}

// Setters ----------------------------------------------------------------------

void set_vector3d(world_vector3d *vector, int16 i, int16 j, int16 k) { *vector = {i, j, k}; }
void set_world_vector3d(world_vector3d *vector, int16 i, int16 j, int16 k) { *vector = {i, j, k}; }
void set_world_point2d(world_point2d *point, world_distance x, world_distance y) { *point = {x, y}; }
void set_world_vector2d(world_vector2d *vector, int16 i, int16 j) { *vector = {i, j}; }
void set_world_point3d(world_point3d *point, world_distance x, world_distance y, world_distance z)
{
    *point = {x, y, z};
}

// Points and vectors -----------------------------------------------------------

void angles_to_vector3d(world_vector3d *out, int32 magnitude_, angle facing, angle elevation)
{
    const int32 m = wrap_mul(magnitude_, angle_cosine(elevation)) >> 14;
    out->i = int16(wrap_mul(m, angle_cosine(facing)) >> 14);
    out->j = int16(wrap_mul(m, angle_sine(facing)) >> 14);
    out->k = int16(wrap_mul(magnitude_, angle_sine(elevation)) >> 14);
}

void offset_world_point2d(world_point2d *point, world_distance distance, angle direction)
{
    point->x = wrap_add(point->x, wrap_mul(distance, angle_cosine(direction)) >> 14);
    point->y = wrap_add(point->y, wrap_mul(distance, angle_sine(direction)) >> 14);
}

void offset_world_point3d(world_point3d *point, world_distance distance, angle facing, angle elevation)
{
    const int32 m = wrap_mul(distance, angle_cosine(elevation)) >> 14;
    point->x = wrap_add(point->x, wrap_mul(m, angle_cosine(facing)) >> 14);
    point->y = wrap_add(point->y, wrap_mul(m, angle_sine(facing)) >> 14);
    point->z = wrap_add(point->z, wrap_mul(distance, angle_sine(elevation)) >> 14);
}

void rotate_world_point2d(world_point2d *point, const world_point2d *centre, angle rotation)
{
    const int32 c = angle_cosine(rotation), s = angle_sine(rotation);
    const int32 dx = wrap_sub(point->x, centre->x), dy = wrap_sub(point->y, centre->y);
    point->x = wrap_add(wrap_add(wrap_mul(c, dx), wrap_mul(s, dy)) >> 14, centre->x);
    point->y = wrap_add(wrap_sub(wrap_mul(c, dy), wrap_mul(s, dx)) >> 14, centre->y);
}

world_vector3d *direction_vector3d(world_vector3d *out, const world_point3d *p, const world_point3d *q, int32 length)
{
    const int32 dx = wrap_sub(p->x, q->x), dy = wrap_sub(p->y, q->y), dz = wrap_sub(p->z, q->z);
    const int32 r = max_of(integer_square_root(square(dx) + square(dy) + square(dz)), 1);
    out->i = int16(wrap_mul(dx, length) / r);
    out->j = int16(wrap_mul(dy, length) / r);
    out->k = int16(wrap_mul(dz, length) / r);
    return out;
}

int16 vector3d_magnitude(const world_vector3d *v)
{
    return int16(integer_square_root(square(v->i) + square(v->j) + square(v->k)));
}

long_vector3d *normalize_long_vector3d(long_vector3d *v)
{
    const uint32 s = square(int16(v->i >> 8)) + square(int16(v->j >> 8)) + square(int16(v->k >> 8));
    const int32 r = integer_square_root(s);
    // The length in whole units, as the stored terrain normals were computed.
    float length = float(r / 256);
    if (r == 0)
        return v;   // every component below 256: no length to divide by
    if (length == 0)
        length = float(r) / 256.0f;   // shorter than 1.0: its exact length, not a division by zero
    v->i = int32(std::trunc(double(v->i) / 65536.0 / double(length) * 65536.0));
    v->j = int32(std::trunc(double(v->j) / 65536.0 / double(length) * 65536.0));
    v->k = int32(std::trunc(double(v->k) / 65536.0 / double(length) * 65536.0));
    return v;
}

world_vector3d *reflect_vector3d(const world_vector3d *v, const world_vector3d *n, world_vector3d *out)
{
    const int32 dot =
        wrap_add(wrap_add(int32(v->i) * n->i, int32(v->j) * n->j), int32(v->k) * n->k) >> 14;
    const world_vector3d result = {
        int16(wrap_sub(v->i, wrap_mul(n->i, dot) >> 13)),
        int16(wrap_sub(v->j, wrap_mul(n->j, dot) >> 13)),
        int16(wrap_sub(v->k, wrap_mul(n->k, dot) >> 13)),
    };
    *out = result;
    return out;
}

namespace {

world_vector3d cross_product(const world_vector3d *a, const world_vector3d *b, int shift)
{
    return {
        int16(wrap_sub(int32(a->j) * b->k, int32(a->k) * b->j) >> shift),
        int16(wrap_sub(int32(a->k) * b->i, int32(a->i) * b->k) >> shift),
        int16(wrap_sub(int32(a->i) * b->j, int32(a->j) * b->i) >> shift),
    };
}

} // namespace

void cross_product3d_world(const world_vector3d *a, const world_vector3d *b, world_vector3d *out)
{
    *out = cross_product(a, b, 9);
}

void cross_product3d(const world_vector3d *a, const world_vector3d *b, world_vector3d *out)
{
    *out = cross_product(a, b, 14);
}

int32 evaluate_plane_equation(const world_vector3d *normal, int32 offset, const world_vector3d *point)
{
    int32 sum = wrap_add(int32(normal->i) * point->i, int32(normal->j) * point->j);
    sum = wrap_add(sum, int32(normal->k) * point->k);
    return wrap_add(sum, offset);
}

void transform_vector3d(world_vector3d *out, const matrix3x3 *matrix, const world_vector3d *v)
{
    const auto &m = matrix->m;
    int16 result[3];
    for (int c = 0; c < 3; ++c) {
        int32 sum = wrap_add(int32(v->i) * m[0][c], int32(v->j) * m[1][c]);
        result[c] = int16(wrap_add(sum, int32(v->k) * m[2][c]) >> 14);
    }
    *out = {result[0], result[1], result[2]};
}

// Matrices ---------------------------------------------------------------------

matrix3x3 *build_orientation_matrix(matrix3x3 *out, int32 facing, int32 elevation)
{
    int16 sa, ca, sb, cb;
    orientation_sine_cosine(facing, &sa, &ca);
    orientation_sine_cosine(elevation, &sb, &cb);
    // Each product is negated first and then shifted.
    const matrix3x3 result = {{
        {sa, int16(-(int32(ca) * sb) >> 14), int16(-(int32(ca) * cb) >> 14)},
        {int16(-ca), int16(-(int32(sa) * sb) >> 14), int16(-(int32(sa) * cb) >> 14)},
        {0, cb, int16(-sb)},
    }};
    *out = result;
    return out;
}

matrix3x3 *build_inverse_orientation_matrix(matrix3x3 *out, int32 facing, int32 elevation)
{
    matrix3x3 forward;
    build_orientation_matrix(&forward, facing, elevation);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out->m[r][c] = forward.m[c][r];
    return out;
}

namespace {

// u x f, each component >> 14.
world_vector3d up_cross_forward(const world_vector3d *f, const world_vector3d *u) { return cross_product(u, f, 14); }

} // namespace

matrix3x3 *build_matrix_from_vectors(matrix3x3 *out, const world_vector3d *f, const world_vector3d *u)
{
    const world_vector3d c = up_cross_forward(f, u);
    const world_vector3d *columns[3] = {f, &c, u};
    for (int col = 0; col < 3; ++col) {
        out->m[0][col] = columns[col]->i;
        out->m[1][col] = columns[col]->j;
        out->m[2][col] = columns[col]->k;
    }
    return out;
}

matrix3x3 *build_matrix_from_vectors_by_rows(matrix3x3 *out, const world_vector3d *f, const world_vector3d *u)
{
    const world_vector3d c = up_cross_forward(f, u);
    const world_vector3d *rows[3] = {f, &c, u};
    for (int row = 0; row < 3; ++row) {
        out->m[row][0] = rows[row]->i;
        out->m[row][1] = rows[row]->j;
        out->m[row][2] = rows[row]->k;
    }
    return out;
}

// Distances and planar geometry ------------------------------------------------

int32 world_distance3d(const world_point3d *p, const world_point3d *q)
{
    const int32 dx = wrap_sub(p->x, q->x), dy = wrap_sub(p->y, q->y), dz = wrap_sub(p->z, q->z);
    if (!in_distance_range(dx) || !in_distance_range(dy) || !in_distance_range(dz))
        return 32767;
    // Not capped: three differences in range reach 56755.
    return integer_square_root(square(dx) + square(dy) + square(dz));
}

int32 world_distance2d(const world_point2d *p, const world_point2d *q)
{
    const int32 dx = wrap_sub(p->x, q->x), dy = wrap_sub(p->y, q->y);
    if (!in_distance_range(dx) || !in_distance_range(dy))
        return 32767;
    return min_of(integer_square_root(square(dx) + square(dy)), 32767);
}

bool closest_point_on_line2d(const world_point2d *p, const world_point2d *a, const world_point2d *b,
                             world_point2d *projection, world_point2d *clamped)
{
    const int32 dx = wrap_sub(b->x, a->x), dy = wrap_sub(b->y, a->y);
    const int32 length = wrap_add(wrap_mul(dx, dx), wrap_mul(dy, dy)) >> 9;
    if (length == 0) {
        if (projection)
            *projection = *b;
        if (clamped)
            *clamped = *b;
        return false;
    }
    // The position along the line in 1/512ths of the segment from a.
    const int32 k =
        divide(wrap_add(wrap_mul(wrap_sub(p->x, a->x), dx), wrap_mul(wrap_sub(p->y, a->y), dy)), length);
    const world_point2d projected = {wrap_add(a->x, wrap_mul(k, dx) >> 9), wrap_add(a->y, wrap_mul(k, dy) >> 9)};
    if (projection)
        *projection = projected;

    world_point2d nearest;
    bool within;
    if (k < 0)
        nearest = *a, within = false;
    else if (k <= 512)
        nearest = projected, within = true;
    else
        nearest = *b, within = false;
    if (clamped)
        *clamped = nearest;
    return within;
}

bool closest_point_on_segment2d(const world_point2d *p, const world_point2d *a, const world_point2d *b,
                                world_point2d *clamped)
{
    return closest_point_on_line2d(p, a, b, nullptr, clamped);
}

namespace {

// Large differences are brought down by 9 bits so that the cross product fits.
world_point2d scaled_for_cross_product(int32 x, int32 y)
{
    if (!in_distance_range(x) || !in_distance_range(y))
        return {x >> 9, y >> 9};
    return {x, y};
}

bool inside_edge(const world_point2d *p, const world_point2d *from, const world_point2d *to)
{
    const world_point2d u = scaled_for_cross_product(wrap_sub(p->x, from->x), wrap_sub(p->y, from->y));
    const world_point2d v = scaled_for_cross_product(wrap_sub(to->x, from->x), wrap_sub(to->y, from->y));
    return wrap_sub(wrap_mul(u.x, v.y), wrap_mul(u.y, v.x)) >= 0;
}

} // namespace

bool point_in_convex_polygon2d(const world_point2d *p, const world_point2d *vertices, int32 count, bool closed)
{
    for (int32 e = 1; e < count; ++e)
        if (!inside_edge(p, &vertices[e - 1], &vertices[e]))
            return false;
    // No vertices: no edges, and no last vertex to close from.
    if (closed && count > 0 && !inside_edge(p, &vertices[count - 1], &vertices[0]))
        return false;
    return true;
}

void point_at_distance_toward(const world_point2d *point, int32 distance, const world_point3d *from,
                              world_point3d *out)
{
    const int64 vx = int64(from->x) - point->x, vy = int64(from->y) - point->y;
    const uint64 squares = uint64(vx * vx + vy * vy);
    const int32 length = integer_square_root(uint32(squares > 0xFFFFFFFFull ? 0xFFFFFFFFull : squares));
    if (length == 0) {
        *out = *from;
        return;
    }
    out->x = int32(point->x + vx * distance / length);
    out->y = int32(point->y + vy * distance / length);
    out->z = from->z;
}

int32 integer_square_root(uint32 x)
{
    // The bitwise root leaves root = floor (sqrt (x)) and remainder = x - root²; the
    // hardware square root gives that floor exactly for every 32-bit x (IEEE square
    // roots are correctly rounded, and no root of a 32-bit integer lies within a
    // double's rounding of the next integer), at a fraction of the cost.
    const uint32 root = uint32(std::sqrt(double(x)));
    const uint32 remainder = x - root * root;
    return int32(root < remainder ? root + 1 : root);
}

uint64 integer_square_root64(uint64 x)
{
    // The hardware root of the nearest double is a first guess within a step of
    // floor (sqrt (x)); integer steps then settle on that floor exactly, so every
    // machine agrees for every 64-bit x. The root is rounded to nearest as the 32-bit
    // root is: up when the remainder x - root² exceeds the root.
    constexpr uint64 largest = 0xFFFFFFFFu;
    uint64 root = min_of(uint64(std::sqrt(double(x))), largest);
    while (root * root > x)
        --root;
    while (root < largest && (root + 1) * (root + 1) <= x)
        ++root;
    const uint64 remainder = x - root * root;
    return root < remainder ? root + 1 : root;
}

// Random generators ------------------------------------------------------------

uint16 game_random()
{
    game_seed = game_seed * 1664525u + 1013904223u;
    return uint16(game_seed >> 16);
}

uint16 effects_random()
{
    effects_seed = effects_seed * 1664525u + 1013904223u;
    return uint16(effects_seed >> 16);
}

void seed_game_random(uint32 seed) { game_seed = seed ? seed : 65005u; }

void restart_effects_random() { effects_seed = 0; }

uint32 game_random_seed() { return game_seed; }

} // namespace vask
