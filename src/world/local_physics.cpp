// Local physics: the "local physics" definitions ('phys') and the five motion kinds
// of local projectiles. Integer arithmetic on the 1024-entry trig tables; every draw
// is effects_random's. Start-up, map set-up and dispose also bring up the local
// projectile groups that use these motions.
#include "world/local_physics.h"

#include "world/mesh.h"
#include "world/wind.h"

namespace vask {

// Only the kind is described; the rest depends on it (byte_swap_local_physics_fields).
const byte_swap_code local_physics_definition_byte_swap[] = {_bs_begin_group, 1, _bs_2byte, 62, _bs_end_group};

namespace {

// Runs once the group's own byte-swap codes have put the kind in machine order, since that kind
// picks which fields are converted here. It accepts every record, including one of an unknown
// kind.
bool postprocess_local_physics(definition_group *, int16, uint32, void *record)
{
    byte_swap_local_physics_fields(static_cast<local_physics_definition *>(record));
    return true;
}

definition_group definitions = {
    "local physics", local_physics_group_tag, 1, maximum_local_physics_definitions,
    int16(sizeof(local_physics_definition)), nullptr, postprocess_local_physics, nullptr, nullptr,
    local_physics_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// random(n) = (n x effects_random) >> 16 in 64 bits, drawn only when n is positive.
int32 random_of(int64 n) { return n > 0 ? int32((n * effects_random()) >> 16) : 0; }

// Sums and products of data-given values wrap, as drawing-only motion may.
int32 wrapped(int64 value) { return int32(uint32(uint64(value))); }

int32 cos_of(int32 a) { return angle_cosine(a); }
int32 sin_of(int32 a) { return angle_sine(a); }
// The product is taken in 64 bits so that a large radius times a table value can't overflow before
// the shift. The shift rounds down, so negative results go to the next lower whole number.
int32 times_trig(int64 value, int32 trig) { return int32((value * trig) >> trig_shift); }

// A 16.16 velocity drawn from base and range, to 1/256 of a unit.
int32 draw_velocity(int32 base, int32 range) { return wrapped(256 * (int64(base >> 8) + random_of(range >> 8))); }

// (x, y) turned by facing: same length, direction plus the facing.
void turn_vector(int32 *x, int32 *y, uint16 facing)
{
    // The vector is taken apart into length and direction and rebuilt, so rounding can change it
    // slightly even at a facing of 0. A component outside the range of local_vector2d_length makes
    // the length 32767, whatever the real one was.
    const int32 length = local_vector2d_length(*x, *y);
    const int32 direction = direction_angle2d(*x, *y);
    *x = times_trig(length, cos_of(direction + facing));
    *y = times_trig(length, sin_of(direction + facing));
}
// Velocities and accelerations are turned in whole units.
void turn_fixed_vector(int32 *x, int32 *y, uint16 facing)
{
    // Shifting by 8 leaves 1/256 of a unit per step, so 65536 (one unit) becomes 256. The int16
    // holds -128 to just under 128 units per tick; larger values wrap.
    int32 wx = int16(*x >> 8), wy = int16(*y >> 8);
    turn_vector(&wx, &wy, facing);
    *x = wx * 256;
    *y = wy * 256;
}

int32 spawn_radius(const local_projectile_group_definition *d)
{
    return wrapped(int64(d->spawn_radius_base) + random_of(d->spawn_radius_range));
}

// Period and starting time of a cycle of frequency w at phase p; a frequency of 0,
// or one so fast the period rounds to nothing, cycles every 65536 ticks.
void cycle_of(int32 w, int32 p, int32 *period, int32 *time)
{
    *period = w != 0 ? 65536 / w : 65536;
    *time = w != 0 ? p / w : 0;
    // A frequency above 65536 either way divides to 0, which advance_cycle could not use as a
    // divisor. For an ordinary case, w = 300 and p = 32768 give a period of 218 and a time of 109,
    // and 300 x 109 = 32700 is close to the phase asked for.
    if (*period == 0) {
        *period = 65536;
        *time = 0;
    }
}
// Returns a time from 0 to period - 1, even when the stored time is negative.
int32 advance_cycle(int32 time, int32 ticks, int32 period)
{
    // A negative frequency gives a negative period from cycle_of and ends up here. Wrapping at
    // 65536 keeps its phase exact, because any whole frequency times 65536 is a whole number of
    // turns: at w = -300, times -107 and 65429 both give phase 32100.
    if (period <= 0)
        period = 65536;
    const int32 t = (time + ticks) % period;
    return t < 0 ? t + period : t;
}

// The spherical and bursting motions: longitude and latitude turned by t ticks of
// their speeds, then the offset at radius r in those directions.
template <typename motion>
void turn_on_sphere(motion &m, int32 t, int32 r, int32 offset[3])
{
    // Angles use 65536 units to the turn, so the uint16 cast is the wrap-around. A speed of 65436
    // therefore turns backward by 100 units a tick.
    m.longitude = uint16(m.longitude + t * m.longitude_speed);
    m.latitude = uint16(m.latitude + t * m.latitude_speed);
    // The radius is first projected onto the horizontal plane. At latitude 16384, a quarter turn,
    // h is 0 and the whole radius goes into the height.
    const int32 h = times_trig(r, cos_of(m.latitude));
    offset[2] = times_trig(r, sin_of(m.latitude));
    offset[0] = times_trig(h, cos_of(m.longitude));
    offset[1] = times_trig(h, sin_of(m.longitude));
}

// What each start and move procedure works from, gathered by the two dispatchers below after they
// have checked that the group, its definition and the physics exist.
struct motion_context {
    // Null during a start, when only the request exists; start procedures must not touch it.
    local_projectile *particle;
    local_projectile_group *group;
    const local_projectile_group_definition *group_definition;
    const local_physics_definition *physics;
};

// ---- Kind 0.

void start_ballistic(const motion_context &c, local_projectile_request *r)
{
    const ballistic_physics &k = c.physics->ballistic;
    const local_projectile_group *g = c.group;
    const int32 radius = spawn_radius(c.group_definition);
    const int32 a = effects_random();
    int32 *v = r->motion.ballistic.velocity;
    for (int i = 0; i < 3; ++i)
        v[i] = draw_velocity(k.velocity_base[i], k.velocity_range[i]);
    // Flag 0x2 means the definition's vectors are relative to the group's facing. The turn comes
    // before the particle's facing is taken, so that the facing follows the final velocity.
    if (c.physics->flags & 0x2)
        turn_fixed_vector(&v[0], &v[1], g->facing);
    r->facing = direction_angle2d(v[0] >> 16, v[1] >> 16);
    // Flag 0x1 places particles on a circle around the group's source, when it has one, at a
    // height between its low and high marks. Offsets are kept relative to the group's centre,
    // hence the subtractions. Otherwise they start on a flat circle around the centre.
    if ((c.physics->flags & 0x1) && g->source_radius != NONE) {
        r->offset[0] = wrapped(int64(g->source_position.x) - g->centre.x + times_trig(g->source_radius, cos_of(a)));
        r->offset[1] = wrapped(int64(g->source_position.y) - g->centre.y + times_trig(g->source_radius, sin_of(a)));
        // With low 0 and high 512 the added height is 0 to 511. If high is not above low, nothing
        // is drawn and the particle starts at the low mark.
        r->offset[2] = wrapped(int64(g->source_position.z) - g->centre.z + g->source_low +
                               random_of(int32(g->source_high) - g->source_low));
    } else {
        r->offset[0] = times_trig(radius, cos_of(a));
        r->offset[1] = times_trig(radius, sin_of(a));
        r->offset[2] = 0;
    }
    if (c.physics->flags & 0x2)
        turn_vector(&r->offset[0], &r->offset[1], g->facing);
}

void move_ballistic(const motion_context &c, int32 t)
{
    const ballistic_physics &k = c.physics->ballistic;
    local_projectile *p = c.particle;
    int32 a[3];
    for (int i = 0; i < 3; ++i) {
        const int32 j = k.jitter[i];
        // Jitter adds a draw from -j up to, but not including, +j in steps of 256. For j = 512
        // that is -2 + (0 to 3), times 256: -512 to 256. It is drawn afresh per axis on each call
        // and then applies to all t ticks.
        a[i] = wrapped(int64(k.acceleration[i]) + 256 * ((-int64(j) >> 8) + random_of((int64(j) * 2) >> 8)));
    }
    if (c.physics->flags & 0x2)
        turn_fixed_vector(&a[0], &a[1], c.group->facing);
    int32 *v = p->motion.ballistic.velocity;
    for (int i = 0; i < 3; ++i)
        v[i] = int32(uint32(v[i]) + uint32(t) * uint32(a[i]));
    p->facing = direction_angle2d(v[0] >> 16, v[1] >> 16);
    // Wind shifts the position only. It is not added to the stored velocity, so it neither builds
    // up nor affects the facing.
    const int32 *wind = (c.group_definition->flags & _lpgr_wind) ? get_wind_velocity() : nullptr;
    // The velocity has already been updated, so the new one covers all t ticks. At 98304 (1.5
    // units) and t = 2 the particle moves 3 units; the fraction left by the shift is not carried
    // to the next call.
    for (int i = 0; i < 3; ++i)
        p->offset[i] = wrapped(p->offset[i] + ((int64(t) * (int64(v[i]) + (wind ? wind[i] : 0))) >> 16));
}

// ---- Kind 1.

void start_orbiting(const motion_context &c, local_projectile_request *r, int32 spread)
{
    const orbiting_physics &k = c.physics->orbiting;
    // A given spread lets the caller space particles evenly around the circle; NONE picks a random
    // angle.
    const int32 a = spread != NONE ? spread : int32(effects_random());
    const int32 radius = spawn_radius(c.group_definition);
    const int32 p = effects_random();
    auto &m = r->motion.orbiting;
    m.angle = uint16(a);
    m.angular_speed = int16(k.angular_speed_base + random_of(k.angular_speed_range));
    m.radius = radius;
    cycle_of(k.bob_frequency, p, &m.period, &m.time);
    m.vertical_speed = 0;
    const int32 amplitude = k.bob_amplitude;
    // A positive amplitude A is drawn from -A to just under A, so 100 gives -100 to 99 and
    // particles bob in opposite senses. Zero or a negative value is not varied, just negated.
    m.amplitude = amplitude > 0 ? -amplitude + int32((int64(amplitude) * 2 * effects_random()) >> 16)
                                : wrapped(-int64(amplitude));
    r->offset[0] = times_trig(radius, cos_of(a));
    r->offset[1] = times_trig(radius, sin_of(a));
    r->offset[2] = times_trig(m.amplitude, cos_of(p));
}

void move_orbiting(const motion_context &c, int32 t)
{
    const orbiting_physics &k = c.physics->orbiting;
    local_projectile *p = c.particle;
    auto &m = p->motion.orbiting;
    m.time = advance_cycle(m.time, t, m.period);
    // The speed changes before the angle, so the new speed applies to the whole step.
    m.angular_speed = int16(m.angular_speed + t * k.angular_acceleration);
    m.angle = uint16(m.angle + t * m.angular_speed);
    p->facing = uint16(direction_angle2d(0, k.radial_speed >> 16) + m.angle + (m.angular_speed != 0 ? 16384 : -16384));
    // A negative radial speed can carry the radius through 0; the particle then comes out on the
    // opposite side of the centre.
    m.radius = wrapped(m.radius + ((int64(t) * k.radial_speed) >> 16));
    p->offset[0] = times_trig(m.radius, cos_of(m.angle));
    p->offset[1] = times_trig(m.radius, sin_of(m.angle));
    // Without vertical acceleration the height is computed anew from the cycle time, so it can't
    // drift. With it, the bob is dropped and the height builds up from where the particle already
    // is.
    if (k.vertical_acceleration == 0) {
        p->offset[2] = times_trig(m.amplitude, cos_of(int32((int64(k.bob_frequency) * m.time) & 0xFFFF)));
    } else {
        m.vertical_speed = wrapped(m.vertical_speed + int64(t) * k.vertical_acceleration);
        p->offset[2] = wrapped(p->offset[2] + ((int64(t) * m.vertical_speed) >> 16));
    }
}

// ---- Kind 2.

void start_spherical(const motion_context &c, local_projectile_request *r)
{
    const spherical_physics &k = c.physics->spherical;
    const int32 radius = spawn_radius(c.group_definition);
    // Flag 0x1 gives each particle its own pulsation phase. Without it they all start at phase 0,
    // at full radius.
    const int32 p = (c.physics->flags & 0x1) ? int32(effects_random()) : 0;
    auto &m = r->motion.spherical;
    m.longitude = effects_random();
    m.longitude_speed = uint16(k.longitude_speed_base + random_of(k.longitude_speed_range));
    m.latitude = effects_random();
    // With a latitude speed of 0, turn_on_sphere keeps the drawn latitude and the particle circles
    // at that tilt.
    m.latitude_speed = 0;
    m.radius = radius;
    cycle_of(k.pulsation_frequency, p, &m.period, &m.time);
    const int32 kk = cos_of(p);
    r->offset[0] = times_trig(times_trig(times_trig(radius, cos_of(m.longitude)), cos_of(m.latitude)), kk);
    r->offset[1] = times_trig(times_trig(times_trig(radius, sin_of(m.longitude)), cos_of(m.latitude)), kk);
    r->offset[2] = times_trig(times_trig(radius, sin_of(m.latitude)), kk);
    r->facing = c.group->facing;
}

void move_spherical(const motion_context &c, int32 t)
{
    const spherical_physics &k = c.physics->spherical;
    local_projectile *p = c.particle;
    auto &m = p->motion.spherical;
    m.time = advance_cycle(m.time, t, m.period);
    // The pulsation scales only the radius passed on; m.radius keeps the full value, or the
    // scaling would pile up from call to call. A negative cosine puts the particle on the far side
    // of the centre.
    const int32 kk = cos_of(int32((int64(k.pulsation_frequency) * m.time) & 0xFFFF));
    turn_on_sphere(m, t, times_trig(m.radius, kk), p->offset);
}

// ---- Kind 3.

void start_attracted(const motion_context &c, local_projectile_request *r)
{
    const int32 radius = spawn_radius(c.group_definition);
    const int32 a = effects_random();
    r->motion.attracted.velocity[0] = r->motion.attracted.velocity[1] = 0;
    r->offset[0] = times_trig(radius, cos_of(a));
    r->offset[1] = times_trig(radius, sin_of(a));
    r->offset[2] = 0;
}

void move_attracted(const motion_context &c, int32 t)
{
    const attracted_physics &k = c.physics->attracted;
    local_projectile *p = c.particle;
    int32 *v = p->motion.attracted.velocity;
    // The maximum counts by its size, whatever its sign. Widening before negating matters, since
    // the lowest int32 has no positive counterpart in 32 bits.
    const int64 limit = k.maximum_speed < 0 ? -int64(k.maximum_speed) : int64(k.maximum_speed);
    for (int i = 0; i < 2; ++i) {
        // The pull works like a spring: it points back to the centre and grows with distance.
        // Strength 256 at offset 512 gives -131072, or 2 units per tick squared toward the centre.
        // Each axis is pinned on its own, so a diagonal speed can exceed the limit.
        const int64 acceleration = -int64(k.strength) * p->offset[i];
        const int64 speed = pin(int64(v[i]) + t * acceleration, -limit, limit);
        v[i] = int32(speed);
    }
    p->facing = direction_angle2d(v[0] >> 16, v[1] >> 16);
    for (int i = 0; i < 2; ++i)
        p->offset[i] = wrapped(p->offset[i] + ((int64(t) * v[i]) >> 16));
    // Flag 0x1 keeps the particle at a fixed height over the surface below its new position. With
    // height 50, surface 300 and centre 200, the offset becomes 150. Without the flag the vertical
    // offset is left alone.
    if (c.physics->flags & 0x1) {
        const world_point2d at = {wrapped(int64(c.group->centre.x) + p->offset[0]),
                                  wrapped(int64(c.group->centre.y) + p->offset[1])};
        p->offset[2] = wrapped(int64(k.height) + get_mesh_height_at_point(&at, _height_surface) - c.group->centre.z);
    }
}

// ---- Kind 4.

void start_bursting(const motion_context &c, local_projectile_request *r)
{
    const bursting_physics &k = c.physics->bursting;
    const local_projectile_group_definition *d = c.group_definition;
    const int32 radius = spawn_radius(d);
    auto &m = r->motion.bursting;
    m.longitude = effects_random();
    m.longitude_speed = uint16(k.longitude_speed_base + random_of(k.longitude_speed_range));
    m.latitude = uint16(k.latitude_base + random_of(k.latitude_range));
    m.latitude_speed = 0;
    m.radius = radius;
    m.time = 0;
    // The time the burst takes to run its course, drawn from the group's lifetime range and kept
    // with the particle so that move_bursting can scale the radius by it.
    m.duration = wrapped(int64(d->lifetime_base) + random_of(d->lifetime_range));
    r->offset[0] = times_trig(times_trig(radius, cos_of(m.longitude)), cos_of(m.latitude));
    r->offset[1] = times_trig(times_trig(radius, sin_of(m.longitude)), cos_of(m.latitude));
    r->offset[2] = times_trig(radius, sin_of(m.latitude));
}

void move_bursting(const motion_context &c, int32 t)
{
    local_projectile *p = c.particle;
    auto &m = p->motion.bursting;
    const int32 duration = m.duration > 0 ? m.duration : 0;
    // Time stops at the duration, so a particle moved for longer rests at its end radius and never
    // overshoots it.
    m.time = pin(m.time + t, int32(0), duration);
    // A duration of 0 is over at once: the particle sits at its end radius.
    int32 r;
    // Flag 0x1 selects an outward burst, from the centre to the full radius; without it particles
    // close in on the centre. With radius 600, duration 30 and time 10, the radius is 200 outward
    // or 400 inward.
    if (duration == 0)
        r = (c.physics->flags & 0x1) ? m.radius : 0;
    else if (c.physics->flags & 0x1)
        r = int32(int64(m.radius) * m.time / duration);
    else
        r = int32(int64(m.radius) * (duration - m.time) / duration);
    turn_on_sphere(m, t, r, p->offset);
    p->facing = direction_angle2d(p->offset[0], p->offset[1]);
}

} // namespace

// Each call converts a run of neighbouring fields from the first one named, so the counts depend
// on the struct layouts in the header: reordering or inserting a field means changing them here.
// An unknown kind has only its flags converted.
void byte_swap_local_physics_fields(local_physics_definition *d)
{
    byte_swap_values("local physics", &d->flags, 1, _bs_4byte);
    switch (d->kind) {
    case _motion_ballistic:
        // Twelve values are the four vectors of three: acceleration, velocity base, velocity range
        // and jitter.
        byte_swap_values("local physics", &d->ballistic, 12, _bs_4byte);
        break;
    case _motion_orbiting:
        byte_swap_values("local physics", &d->orbiting.angular_acceleration, 4, _bs_2byte);
        byte_swap_values("local physics", &d->orbiting.bob_frequency, 3, _bs_4byte);
        break;
    case _motion_spherical:
        byte_swap_values("local physics", &d->spherical.longitude_speed_base, 2, _bs_2byte);
        byte_swap_values("local physics", &d->spherical.pulsation_frequency, 1, _bs_4byte);
        break;
    case _motion_attracted:
        // The three values include the unused one between maximum speed and strength.
        byte_swap_values("local physics", &d->attracted.maximum_speed, 3, _bs_4byte);
        byte_swap_values("local physics", &d->attracted.height, 1, _bs_2byte);
        break;
    case _motion_bursting:
        byte_swap_values("local physics", &d->bursting.longitude_speed_base, 4, _bs_2byte);
        break;
    default:
        break;
    }
}

definition_group *get_local_physics_definitions() { return &definitions; }

local_physics_definition *get_local_physics_definition(int16 index)
{
    if (index < 0 || index >= maximum_local_physics_definitions)
        return nullptr;
    return static_cast<local_physics_definition *>(get_definition_data(&definitions, index));
}

int32 local_vector2d_length(int32 x, int32 y)
{
    // The limits keep the sum of squares within int32: 2 x 32767 x 32767 = 2147352578, just under
    // 2147483647. Within them a diagonal can still measure about 46339, more than the 32767
    // returned outside.
    if (x < -32767 || x > 32766 || y < -32767 || y > 32766)
        return 32767;
    return integer_square_root(uint32(x * x + y * y));
}

// The request must already name its group. If the group, its definition or the physics can't be
// found, or the kind is unknown, the request is left as it came. Only the orbiting kind uses the
// spread.
void start_local_projectile(int16 physics, local_projectile_request *request, int32 spread)
{
    local_projectile_group *g = get_local_projectile_group(request->group);
    const local_projectile_group_definition *d = g ? get_local_projectile_group_definition(g->definition) : nullptr;
    const local_physics_definition *k = get_local_physics_definition(physics);
    if (!d || !k)
        return;
    const motion_context c = {nullptr, g, d, k};
    switch (k->kind) {
    case _motion_ballistic: start_ballistic(c, request); break;
    case _motion_orbiting: start_orbiting(c, request, spread); break;
    case _motion_spherical: start_spherical(c, request); break;
    case _motion_attracted: start_attracted(c, request); break;
    case _motion_bursting: start_bursting(c, request); break;
    default: break;
    }
}

// The physics must be of the kind the particle was started with, because each move procedure reads
// the motion state that its own start procedure filled in. A missing particle, group or definition
// makes the call do nothing.
void move_local_projectile_by_physics(int16 physics, int16 particle, int16 ticks)
{
    local_projectile *p = get_local_projectile(particle);
    local_projectile_group *g = p ? get_local_projectile_group(p->group) : nullptr;
    const local_projectile_group_definition *d = g ? get_local_projectile_group_definition(g->definition) : nullptr;
    const local_physics_definition *k = get_local_physics_definition(physics);
    if (!d || !k)
        return;
    const motion_context c = {p, g, d, k};
    switch (k->kind) {
    case _motion_ballistic: move_ballistic(c, ticks); break;
    case _motion_orbiting: move_orbiting(c, ticks); break;
    case _motion_spherical: move_spherical(c, ticks); break;
    case _motion_attracted: move_attracted(c, ticks); break;
    case _motion_bursting: move_bursting(c, ticks); break;
    default: break;
    }
}

// ---- Lifecycle.

void initialize_local_physics()
{
    // The table is allocated only if there is none yet, so a repeated start-up keeps the existing
    // one.
    if (!definitions.definitions)
        allocate_definitions(&definitions);
    initialize_local_projectile_groups();
}

void initialize_local_physics_for_new_map()
{
    make_definitions_valid(&definitions);
    initialize_local_projectile_groups_for_new_map();
}

void dispose_local_physics()
{
    // Taken down in the reverse of the set-up order: the projectile groups first, then the physics
    // definitions that move their particles.
    dispose_local_projectile_groups();
    invalidate_definitions(&definitions);
}

} // namespace vask
