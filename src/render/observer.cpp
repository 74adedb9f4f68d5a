// The game camera: its record, the 'obpc' constants, the motion update, placement,
// shake, terrain following and the view it builds for the renderer. The program
// starts, places and disposes it; the game view drives its motion.
#include "render/observer.h"

#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "render/overhead_map.h"
#include "render/render_world.h"
#include "shell/world_clock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vask {

// Keeps one camera record, moves it from the player's action bits and derives the renderer's view
// from it. initialize_observer allocates the record once; initialize_observer_for_new_map then
// clears it, loads the motion constants and places the camera, and dispose_observer ends the map
// but keeps the allocation. update_observer changes the record through velocities, while
// build_view_from_observer adds zoom, terrain height and shake to the view alone, so these offsets
// never build up in the stored position. The record, the constants pointer, the falloff table and
// the sound listener are shared at file scope.
const byte_swap_code observer_physics_constants_definition[] = {
    _bs_begin_group, 1, _bs_begin_group, 42, _bs_4byte, _bs_end_group, 88, _bs_end_group};

// Seven axes of six values make the 42 four-byte values that the byte-swap definition counts, so
// the two must change together.
const observer_physics_constants default_observer_physics_constants = {
    {{42, 4, 4, 42, 4, 4},
     {42, 4, 4, 42, 4, 4},
     {68, 4, 4, 68, 4, 4},
     {546, 78, 91, 546, 78, 91},
     {8, 2, 2, 8, 2, 2},
     {34, 34, 34, 34, 34, 34},
     {10922, 1560, 1560, 10922, 1560, 1560}},
    {}};

namespace {

constexpr int32 placed_z = 4096;
constexpr angle placed_pitch = 60620;
// Pitches are 16-bit angles with 65536 to the full turn, so large values are small negative
// angles: 60108 is about -29.8 degrees, 60876 about -25.6, and the placed pitch 60620 about -27.
constexpr uint16 minimum_pitch = 60108, maximum_pitch = 60876;
constexpr int32 maximum_zoom = 65535;

definition_group observer_constants_group = {
    "observer physics constants", observer_physics_constants_tag, 1, 1, int16(sizeof(observer_physics_constants)),
    nullptr, nullptr, nullptr, &default_observer_physics_constants, observer_physics_constants_definition,
    definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

// Null until initialize_observer succeeds, hence the test at the head of the functions that use
// it.
observer_data *observer = nullptr;
// Never null. It points at the defaults, at data owned by the definition group or at a caller's
// structure, and owns none of them.
const observer_physics_constants *constants = &default_observer_physics_constants;
float falloff[13][13];
observer_sound_listener listener;

enum camera_axis_index { _axis_forward = 0, _axis_sideways = 1, _axis_turn = 2, _axis_orbit = 3, _axis_zoom = 6 };
// The order of the array that set_observer_shake_parameters fills. It differs from the axis order:
// turn is 0 here but 2 among the axes.
enum magnitude_index { _magnitude_turn = 0, _magnitude_forward, _magnitude_sideways, _magnitude_orbit, _magnitude_zoom };

void build_camera_falloff_table()
{
    // Weights fall with the squared distance in cells: 1 at the centre, about 0.61 four cells away
    // along a row and about 0.11 in the corners.
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
            falloff[dy + 6][dx + 6] = std::exp(float(dx * dx + dy * dy) / -32.0f);
}

void clear_terrain_height_cache(terrain_height_cache *cache)
{
    // No map cell has the index -1, so the next lookup on the map must compute fresh heights.
    cache->cell_x = cache->cell_y = -1;
    for (float &h : cache->heights)
        h = 0.0f;
}

bool bit(const input_action *action, int n) { return action->bits[0] & (1u << n); }

int32 clamp32(int32 v, int32 lo, int32 hi) { return v < lo ? lo : v > hi ? hi : v; }

float get_weighted_terrain_maximum(int16 cx, int16 cy)
{
    const int32 w = render_map_width(), h = render_map_height();
    // Shifts the 13 by 13 window back onto the map near an edge, so its centre may differ from the
    // cell asked for: on a map 100 cells wide, cx 2 gives columns 0 to 12, centred on 6.
    const int32 column = clamp32(cx - 6, 0, w - 13 < 0 ? 0 : w - 13);
    const int32 row = clamp32(cy - 6, 0, h - 13 < 0 ? 0 : h - 13);
    float result = float(render_get_map_cell(column + 6, row + 6).ground_height);
    for (int dy = 0; dy < 13; ++dy)
        for (int dx = 0; dx < 13; ++dx) {
            // Distant peaks count for less: ground at 2000 four cells along the row is weighed as
            // about 1213, so the result rises gradually as the camera nears a hill.
            const float v = float(render_get_map_cell(column + dx, row + dy).ground_height) * falloff[dy][dx];
            if (v > result)
                result = v;
        }
    return result;
}

float get_smoothed_terrain_height_under_camera(terrain_height_cache *cache, int32 x, int32 y)
{
    // A cell is 512 units wide. For x 1300 the cell is 2 and the fraction 276 / 512, about 0.54.
    const int16 cx = int16(x >> 9), cy = int16(y >> 9);
    const float fx = float(int64(x) - int64(cx) * 512) * 0.001953125f;
    const float fy = float(int64(y) - int64(cy) * 512) * 0.001953125f;
    // Each corner costs a scan of 169 cells, so the four are kept while the camera stays in one
    // cell. The cell is the whole key: heights stay as read until the camera enters another.
    if (cache->cell_x != cx || cache->cell_y != cy) {
        cache->heights[0] = get_weighted_terrain_maximum(cx, cy);
        cache->heights[1] = get_weighted_terrain_maximum(int16(cx + 1), cy);
        cache->heights[2] = get_weighted_terrain_maximum(cx, int16(cy + 1));
        cache->heights[3] = get_weighted_terrain_maximum(int16(cx + 1), int16(cy + 1));
        cache->cell_x = cx;
        cache->cell_y = cy;
    }
    const float *h = cache->heights;
    // Blends the four corners by the position within the cell. Neighbouring cells share their
    // corner values, so the height does not jump at a cell border.
    return (1 - fy) * ((1 - fx) * h[0] + fx * h[1]) + fy * ((1 - fx) * h[2] + fx * h[3]);
}

// Whether any corner of the view trapezoid stands over seen ground on the map.
bool trapezoid_sees_ground(int32 x, int32 y, angle facing)
{
    const world_point2d p = {x, y};
    world_point2d corners[4];
    calculate_view_trapezoid(&p, facing, corners);
    const int32 w = render_map_width(), h = render_map_height();
    for (const world_point2d &c : corners) {
        const int32 column = c.x >> 9, row = c.y >> 9;
        // The bounds are tested first, so render_cell_seen is asked only about cells on the map.
        if (column >= 0 && row >= 0 && column < w && row < h && render_cell_seen(column, row))
            return true;
    }
    return false;
}

// The game's real-time counter; 0 before the shell has its game record.
uint32 real_time_now()
{
    const game_data_record *game = get_game_data();
    return game ? uint32(game->real_time_counter.load()) : 0;
}

int32 truncate_float(float v)
{
    // Converting an out-of-range float to an integer is undefined in C++, so the ends are handled
    // first. The negated test also catches NaN, which becomes 0.
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    return v >= 2147483648.0f ? INT32_MAX : int32(v);
}

} // namespace

// ---- Lifecycle.

void initialize_observer()
{
    // A repeated call keeps the existing record and only rebuilds the falloff table.
    if (!observer) {
        observer = static_cast<observer_data *>(std::calloc(1, sizeof(observer_data)));
        if (!observer) {
            report_error(error_out_of_memory, "observer", __LINE__, "couldn't allocate #%d bytes for observer_data.",
                         int(sizeof(observer_data)));
            return;
        }
        allocate_definitions(&observer_constants_group);
    }
    build_camera_falloff_table();
}

namespace {

bool load_observer_constants(tag constants_tag)
{
    make_definitions_valid(&observer_constants_group);
    const int16 index = get_definition(&observer_constants_group, constants_tag);
    // On failure the constants pointer stays as it was, and the map set-up that called this stops
    // too.
    if (index == NONE) {
        report_error(error_data_missing, "observer_constants", __LINE__, "observer physics constants missing.");
        return false;
    }
    constants = static_cast<const observer_physics_constants *>(get_definition_data(&observer_constants_group, index));
    return true;
}

} // namespace

bool initialize_observer_for_new_map(tag constants_tag)
{
    if (!observer)
        return false;
    // The clear also zeroes the input magnitudes. They scale the top speeds, so held keys move
    // nothing until set_observer_shake_parameters is called again.
    std::memset(observer, 0, sizeof *observer);
    observer->flags = _observer_at_rest | _observer_keeps_inside_map;
    if (!load_observer_constants(constants_tag))
        return false;
    observer_location start;
    choose_observer_start_location(&start);
    set_observer_camera(&start, &observer->camera);
    // Needed after the clear, since a zeroed cache would pass for valid heights of cell 0, 0.
    clear_terrain_height_cache(&observer->height_cache);
    clear_terrain_height_cache(&observer->second_height_cache);
    get_observer_hooks().initialize_selection_for_new_map();
    return true;
}

void choose_observer_start_location(observer_location *start)
{
    *start = {render_map_width() * 256, render_map_height() * 256, 0};
    const int16 local_team = render_local_team();
    render_observer_marker marker;
    for (int16 i = 0; render_get_observer_marker(i, &marker); ++i) {
        // A marker of the local team wins and ends the search. With no local team, markers of team
        // 0 are taken and the last one found stays; with no match the start is the map centre,
        // width * 256 being half of width * 512.
        if (marker.team == local_team || (marker.team == 0 && local_team == NONE)) {
            *start = {marker.x, marker.y, marker.facing};
            if (marker.team == local_team)
                break;
        }
    }
}

void dispose_observer()
{
    invalidate_definitions(&observer_constants_group);
    // The pointer may lead into the definitions just invalidated, so it goes back to the built-in
    // values.
    constants = &default_observer_physics_constants;
    get_observer_hooks().dispose_selection_for_map();
}

observer_hook_procedures &get_observer_hooks()
{
    static observer_hook_procedures hooks;
    return hooks;
}

const observer_data *get_observer_data() { return observer; }

void use_observer_physics_constants(const observer_physics_constants *physics)
{
    // The structure is not copied, so it must outlive its use here; null brings the defaults back.
    constants = physics ? physics : &default_observer_physics_constants;
}

// ---- Motion.

void set_observer_shake_parameters(float turn, float forward, float sideways, float orbit, float zoom)
{
    if (!observer)
        return;
    // Must follow magnitude_index. update_observer reads the absolute values as scales for each
    // axis's top speed; the shake in build_view_from_observer does not use them.
    const float m[5] = {turn, forward, sideways, orbit, zoom};
    std::memcpy(observer->input_magnitudes, m, sizeof m);
}

void accelerate_camera_axis(int32 *velocity, const camera_axis *axis, bool positive, bool negative, float scale)
{
    // In 64 bits and held to 32 on the way out: constants from a tag may be anything.
    int64 v = *velocity;
    // The scale changes the top speed, not the acceleration. With a maximum of 42, a scale of 0.5
    // and an acceleration of 4, the velocity runs 4, 8, 12, 16, 20, 21. A velocity already above
    // the limit is cut to it at once. Both keys together count as neither and slow the axis down.
    if (positive && !negative) {
        const int64 limit = truncate_float(float(axis->positive_maximum) * scale);
        v += axis->positive_acceleration;
        if (v > limit)
            v = limit;
    } else if (negative && !positive) {
        const int64 limit = truncate_float(float(axis->negative_maximum) * scale);
        v -= axis->negative_acceleration;
        if (v < -limit)
            v = -limit;
    } else if (v < 0) {
        // Slowing stops at zero instead of crossing it: -3 with a deceleration of 4 becomes 0, so
        // a released axis cannot swing back and forth.
        v += axis->negative_deceleration;
        if (v > 0)
            v = 0;
    } else {
        v -= axis->positive_deceleration;
        if (v < 0)
            v = 0;
    }
    *velocity = int32(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

int32 edge_margin_for_facing(int32 angle_distance, int32 margin)
{
    if (margin <= 2048)
        return margin;
    // The margin is full when the camera faces the edge and shrinks as it turns away, by up to
    // twice 6272, the orbit radius. A margin of 10240 becomes 3968 at a right angle and the floor
    // of 2048 when facing away.
    const int32 m = margin - (((16384 - angle_cosine(angle_distance)) * 49) >> 7);
    return m < 2048 ? 2048 : m;
}

void update_observer(const input_action *action)
{
    if (!observer)
        return;
    observer_camera &c = observer->camera;
    const camera_axis *axes = constants->axes;
    const float *m = observer->input_magnitudes;
    accelerate_camera_axis(&c.forward_velocity, &axes[_axis_forward], bit(action, 2), bit(action, 3),
                           std::fabs(m[_magnitude_forward]));
    accelerate_camera_axis(&c.sideways_velocity, &axes[_axis_sideways], bit(action, 6), bit(action, 7),
                           std::fabs(m[_magnitude_sideways]));
    accelerate_camera_axis(&c.turn_velocity, &axes[_axis_turn], bit(action, 4), bit(action, 5),
                           std::fabs(m[_magnitude_turn]));
    // 365 is about two degrees per update. A faster turn, or a move of 69 units or more in either
    // pass below, means the camera is not at rest; zoom and pitch are not counted.
    bool at_rest = (c.turn_velocity < 0 ? -int64(c.turn_velocity) : c.turn_velocity) < 365;
    c.facing = angle(c.facing + uint16(c.turn_velocity));
    accelerate_camera_axis(&c.orbit_velocity, &axes[_axis_orbit], bit(action, 1), bit(action, 0),
                           std::fabs(m[_magnitude_orbit]));
    accelerate_camera_axis(&c.zoom_velocity, &axes[_axis_zoom], bit(action, 8), bit(action, 9),
                           std::fabs(m[_magnitude_zoom]));

    int16 margins[4];
    render_map_margins(margins);
    const int32 w = render_map_width(), h = render_map_height();
    const angle f0 = c.facing;
    // Margins are in cells, in the order low y, low x, high y, high x. The limits use the facing
    // after this update's turn and stay the same for both passes.
    const int32 xmin = edge_margin_for_facing(angular_distance(f0, 32768), margins[1] * 512);
    const int32 xmax = (w - 1) * 512 - edge_margin_for_facing(angular_distance(f0, 0), margins[3] * 512);
    const int32 ymin = edge_margin_for_facing(angular_distance(f0, 49152), margins[0] * 512);
    const int32 ymax = (h - 1) * 512 - edge_margin_for_facing(angular_distance(f0, 16384), margins[2] * 512);

    // The first pass moves along and across the facing, the second circles the point ahead. Each
    // is limited separately, and the second starts from the position the first one left.
    for (int pass = 0; pass < 2; ++pass) {
        const angle f = c.facing;
        int64 dx = 0, dy = 0, dfacing = 0;
        const int32 dz = c.vertical_velocity;
        if (pass == 0) {
            dx = (int64(c.forward_velocity) * angle_cosine(f) - int64(c.sideways_velocity) * angle_sine(f)) >> 14;
            dy = (int64(c.forward_velocity) * angle_sine(f) + int64(c.sideways_velocity) * angle_cosine(f)) >> 14;
        } else if (c.orbit_velocity != 0) {
            const int32 o = c.orbit_velocity;
            const angle turned = angle(f + uint16(o));
            // The camera circles a point 6272 units ahead of it and turns by the same angle, so
            // that point stays in front. From facing 0 a quarter turn gives dx 6272 and dy -6272.
            dx = ((angle_cosine(f) * 49) >> 7) - ((angle_cosine(turned) * 49) >> 7);
            dy = ((angle_sine(f) * 49) >> 7) - ((angle_sine(turned) * 49) >> 7);
            dfacing = o;
        }
        if (observer->flags & _observer_keeps_inside_map) {
            // In the last 512 units before a limit, a move toward it shrinks in proportion: 128
            // units away, a step of 40 becomes 10. A step of zero also passes these tests, so a
            // camera that a turn has left beyond a limit is put back on it.
            int64 sx = 512, sy = 512;
            int64 x_distance = -1, y_distance = -1;
            if (dx <= 0 && c.x < xmin + 512) {
                c.x = c.x > xmin ? c.x : xmin;
                x_distance = c.x - xmin;
            } else if (dx >= 0 && c.x > xmax - 512) {
                c.x = c.x < xmax ? c.x : xmax;
                x_distance = xmax - c.x;
            }
            if (dy <= 0 && c.y < ymin + 512) {
                c.y = c.y > ymin ? c.y : ymin;
                y_distance = c.y - ymin;
            } else if (dy >= 0 && c.y > ymax - 512) {
                c.y = c.y < ymax ? c.y : ymax;
                y_distance = ymax - c.y;
            }
            if (pass == 0) {
                if (x_distance >= 0)
                    sx = x_distance;
                if (y_distance >= 0)
                    sy = y_distance;
            } else {
                // Near a single edge both axes slow alike, and the facing below takes the smaller
                // scale, so the camera keeps roughly to its circle. The first pass scales each
                // axis alone, which lets the camera slide along an edge.
                if (x_distance >= 0)
                    sx = sy = x_distance;
                if (y_distance >= 0) {
                    sy = y_distance;
                    if (y_distance < sx)
                        sx = y_distance;
                }
            }
            dx = dx * sx / 512;
            dy = dy * sy / 512;
            if (pass == 1)
                dfacing = dfacing * (sx < sy ? sx : sy) / 512;
        }
        // On maps with this flag, a pass that would leave no corner of the view over seen ground
        // is cancelled whole, facing included.
        if ((render_map_flags() & 0x80000) &&
            !trapezoid_sees_ground(int32(c.x + dx), int32(c.y + dy), angle(f + uint16(dfacing)))) {
            dx = dy = dfacing = 0;
        }
        if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) >= 69)
            at_rest = false;
        // Positions wrap rather than overflow (only absurd constants get there).
        c.x = int32(uint32(c.x) + uint32(dx));
        c.y = int32(uint32(c.y) + uint32(dy));
        c.z = int32(uint32(c.z) + uint32(dz));
        c.facing = angle(c.facing + uint16(dfacing));
    }

    c.pitch = angle(c.pitch + uint16(c.pitch_velocity));
    if (c.pitch < minimum_pitch)
        c.pitch = minimum_pitch;
    if (c.pitch > maximum_pitch)
        c.pitch = maximum_pitch;
    const int64 zoom = int64(c.zoom) + c.zoom_velocity;
    // Hitting a zoom limit also drops the velocity, so reversing starts from rest rather than
    // first working off the old speed.
    if (zoom < -maximum_zoom) {
        c.zoom = -maximum_zoom;
        c.zoom_velocity = 0;
    } else if (zoom > maximum_zoom) {
        c.zoom = maximum_zoom;
        c.zoom_velocity = 0;
    } else {
        c.zoom = int32(zoom);
    }
    observer->flags = (observer->flags & ~uint32(_observer_at_rest)) | (at_rest ? _observer_at_rest : 0u);
}

// ---- The view.

void build_view_from_observer(view_data *view, int16 elapsed_time)
{
    if (!observer)
        return;
    const observer_camera &c = observer->camera;
    const game_data_record *game = get_game_data();
    // Assigns the flags rather than adding to them, so any set earlier on the view are lost.
    view->flags = (observer->flags & _observer_at_rest) ? uint32(_view_dithered_landscape) : 0u;
    if (game && game->game_type == _game_type_demo)
        view->flags |= _view_no_hooks;
    view->camera = {c.x, c.y, c.z};
    std::memcpy(view->orientation, c.orientation, sizeof c.orientation);
    view->facing = c.facing;
    view->time = real_time_now();
    view->elapsed_time = uint16(elapsed_time);
    // The drawn effects advance by the world ticks run since the last view.
    view->ticks_since_last_view = take_ticks_run_since_last_view();
    angle pitch = c.pitch;
    // Pulling back tilts the view further, by up to 1638, about nine degrees. This goes to the
    // view only and may pass minimum_pitch, which binds the stored pitch.
    if (c.zoom < 0)
        pitch = angle(pitch + ((int64(c.zoom) * 1638) >> 16));
    view->pitch = pitch;
    const int32 w = render_map_width(), h = render_map_height();
    if (render_map_flags() & 0x4000000) {
        // Terrain is sampled 6272 units ahead, at the point the orbit turns about, not under the
        // camera. The result replaces the height in the view and leaves c.z alone.
        const int32 lx = int32(uint32(c.x) + uint32((angle_cosine(c.facing) * 49) >> 7));
        const int32 ly = int32(uint32(c.y) + uint32((angle_sine(c.facing) * 49) >> 7));
        view->camera.z = truncate_float(get_smoothed_terrain_height_under_camera(&observer->height_cache, lx, ly) + 4096.0f);
    }
    world_vector3d v;
    // Zoom becomes a shift along the line of sight, at most 5120 units: -32768 gives -2560, which
    // is backwards.
    angles_to_vector3d(&v, (int64(c.zoom) * 5120) >> 16, c.facing, pitch);
    // Stops 513 units short of the far edge, so the cell after the camera's is still on the map:
    // at a width of 100 the limit is 50687, in cell 98.
    const int32 x_limit = w * 512 - 513 < 0 ? 0 : w * 512 - 513;
    const int32 y_limit = h * 512 - 513 < 0 ? 0 : h * 512 - 513;
    auto clamp64 = [](int64 value, int64 lo, int64 hi) { return int32(value < lo ? lo : value > hi ? hi : value); };
    view->camera.x = clamp64(int64(view->camera.x) + v.i, 0, x_limit);
    view->camera.y = clamp64(int64(view->camera.y) + v.j, 0, y_limit);
    // Read after x and y are final, since the camera must stay 1024 above the surface where it
    // ends up. The shake comes later and may break this bound.
    const int64 ground = int64(render_surface_height(view->camera.x, view->camera.y)) + 1024;
    const int64 raised = int64(view->camera.z) + v.k;
    view->camera.z = clamp64(raised > ground ? raised : ground, INT32_MIN, INT32_MAX);

    if (observer->flags & _observer_shaking) {
        // Unsigned subtraction gives the right elapsed time even when the counter wraps.
        const uint32 e = real_time_now() - observer->shake_start;
        const uint32 duration = observer->shake_duration;
        if (e > duration) {
            observer->flags &= ~uint32(_observer_shaking);
        } else {
            float envelope = 0.0f;
            const uint32 half = duration / 2;
            // Kind 0 swells and fades: over 240 it is 0.5 at 60, 1 at 120 and 0.5 at 180. Kind 1
            // starts full and fades evenly. Any other kind keeps 0 and does not shake.
            if (observer->shake_kind == 0 && half > 0)
                envelope = e <= half ? float(e) / float(half) : float(duration - e) / float(half);
            else if (observer->shake_kind == 1 && duration > 0)
                envelope = float(duration - e) / float(duration);
            const int32 a = truncate_float(envelope * float(observer->shake_amplitude));
            int32 *axes[3] = {&view->camera.x, &view->camera.y, &view->camera.z};
            for (int32 *axis : axes)
                *axis = int32(uint32(*axis) + uint32(a > 0 ? ((int64(a) * effects_random()) >> 16) - a : -int64(a)));
        }
    }
    render_media_waves waves;
    if (render_get_media_waves(&waves) && waves.no_reflections)
        view->flags |= _view_no_reflections;
    // Records the camera as drawn, with zoom, terrain and shake, which can differ from the stored
    // position.
    observer->last_x = view->camera.x;
    observer->last_y = view->camera.y;
    observer->last_z = view->camera.z;
    std::memcpy(observer->last_orientation, c.orientation, sizeof c.orientation);
    observer->last_facing = view->facing;
    observer->last_pitch = view->pitch;
    view->landscape_texture_mode = 0;
    view->field_of_view = 50.0f;
    view->vertical_scale_divisor = view->horizontal_scale_divisor = 1.0f;
    view->vertical_centre_offset = -0.14285715f;
    view->horizontal_centre_offset = 0.0f;
    for (int16 &r : view->reserved)
        r = 0;
}

// ---- Placement and queries.

void set_observer_camera(const observer_location *location, observer_camera *camera)
{
    camera->x = location->x;
    camera->y = location->y;
    camera->z = placed_z;
    camera->orientation[0] = camera->orientation[1] = camera->orientation[2] = 0;
    camera->facing = location->facing;
    camera->pitch = placed_pitch;
    camera->zoom = 0;
    camera->vertical_velocity = camera->pitch_velocity = camera->forward_velocity = 0;
    camera->sideways_velocity = camera->turn_velocity = camera->orbit_velocity = 0;
}

void move_observer_to_point(const observer_location *location)
{
    if (!observer)
        return;
    int16 margins[4];
    render_map_margins(margins);
    const int32 w = render_map_width(), h = render_map_height();
    // Saved because set_observer_camera below resets the zoom.
    const int32 saved_zoom = observer->camera.zoom;
    observer_location placed = {};
    bool found = false;
    for (int32 i = 0; i < 34 && !found; ++i) {
        // g, g, g - 2048, g + 2048, g - 4096, ...
        const int32 step = (i / 2) * 2048;
        const int32 offset = i < 2 ? 0 : (i % 2 == 0 ? -step : step);
        const angle a = angle(location->facing + offset);
        // Stands the camera 6272 units behind the point along the tried angle, so that it looks at
        // the point from the orbit distance.
        const int32 x = location->x + ((angle_cosine(a + 32768) * 49) >> 7);
        const int32 y = location->y + ((angle_sine(a + 32768) * 49) >> 7);
        const int32 column = x >> 9, row = y >> 9;
        if (column >= margins[1] && column < w - margins[3] && row >= margins[0] && row < h - margins[2]) {
            placed = {x, y, a};
            found = true;
        }
    }
    if (!found) {
        // With no angle inside the margins, the point itself is moved inside them and the camera
        // faces from there toward the original.
        const int32 x = clamp32(location->x, margins[1] * 512, (w - margins[3]) * 512);
        const int32 y = clamp32(location->y, margins[0] * 512, (h - margins[2]) * 512);
        placed = {x, y, direction_angle2d(location->x - x, location->y - y)};
    }
    set_observer_camera(&placed, &observer->camera);
    // A pulled-back zoom survives the move; a zoomed-in one returns to 0.
    observer->camera.zoom = saved_zoom < 0 ? saved_zoom : 0;
}

void set_observer_location_and_zoom(const observer_location *location, const int32 *zoom)
{
    if (!observer)
        return;
    set_observer_camera(location, &observer->camera);
    // Set after the placement, which zeroes it. The value is stored unclamped, unlike in
    // adjust_observer_zoom.
    observer->camera.zoom = *zoom;
}

void scroll_observer_within_map(int32 dx, int32 dy)
{
    if (!observer)
        return;
    int16 margins[4];
    render_map_margins(margins);
    const int32 w = render_map_width(), h = render_map_height();
    // Uses the plain margins, without the adjustment for facing that update_observer makes.
    observer->camera.x = clamp32(observer->camera.x + dx, margins[1] * 512, (w - margins[3]) * 512);
    observer->camera.y = clamp32(observer->camera.y + dy, margins[0] * 512, (h - margins[2]) * 512);
}

void get_observer_location(observer_location *location)
{
    if (observer)
        *location = {observer->camera.x, observer->camera.y, observer->camera.facing};
}

// Gives out the live record, so writes through it take effect directly; null before
// initialize_observer.
observer_camera *get_observer_camera() { return observer ? &observer->camera : nullptr; }
int32 get_observer_zoom() { return observer ? observer->camera.zoom : 0; }

void start_camera_shake(int16 kind, int32 amplitude, uint32 duration)
{
    if (!observer)
        return;
    if (kind == NONE)
        kind = 0;
    observer->flags |= _observer_shaking;
    observer->shake_start = real_time_now();
    observer->shake_kind = kind;
    // NONE picks the default for kinds 0 and 1. Another kind keeps the amplitude and duration of
    // the shake before it.
    if (amplitude != NONE)
        observer->shake_amplitude = amplitude;
    else if (kind == 0 || kind == 1)
        observer->shake_amplitude = kind == 0 ? 256 : 128;
    if (duration != uint32(NONE))
        observer->shake_duration = duration;
    else if (kind == 0 || kind == 1)
        observer->shake_duration = kind == 0 ? 240 : 120;
}

void adjust_observer_zoom(bool increase, int32 amount)
{
    if (!observer)
        return;
    // Widened to 64 bits so that neither the sum nor the negated amount can overflow before the
    // clamp.
    const int64 z = int64(observer->camera.zoom) + (increase ? amount : -int64(amount));
    observer->camera.zoom = int32(z < -maximum_zoom ? -maximum_zoom : z > maximum_zoom ? maximum_zoom : z);
}

bool observer_keeps_inside_map() { return observer && (observer->flags & _observer_keeps_inside_map); }

void set_observer_keeps_inside_map(bool keep)
{
    if (!observer)
        return;
    if (keep)
        observer->flags |= _observer_keeps_inside_map;
    else
        observer->flags &= ~uint32(_observer_keeps_inside_map);
}

const observer_sound_listener *get_observer_sound_listener()
{
    const game_data_record *game = get_game_data();
    if (!observer || !game || (game->flags.load() & 0x10))
        return nullptr;
    const observer_camera &c = observer->camera;
    // Fills one shared record, so the next call overwrites what an earlier pointer shows.
    listener = {c.x, c.y, c.z, {c.orientation[0], c.orientation[1], c.orientation[2]}, c.facing, c.pitch};
    // Puts the listener 3072 units, six cells, ahead of the camera along its facing; at facing 0
    // only x grows.
    listener.x += (3072 * angle_cosine(c.facing)) >> 14;
    listener.y += (3072 * angle_sine(c.facing)) >> 14;
    return &listener;
}

} // namespace vask
