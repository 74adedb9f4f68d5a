// Particle systems: the "particle system" definition ('part'), the "particle data"
// array and its weather globals, the cube's cell lists, the weather cycle (game
// random), the particles' fall and wrap, their drawing over the visible cells and the
// splashes dropped on covered water.
#include "world/particle_systems.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "world/local_projectile_drawing.h"
#include "world/local_projectile_groups.h"
#include "world/mesh.h"
#include "world/wind.h"
#include "world/world_hooks.h"

namespace vask {

// The codes must follow the record's layout in order, since the group uses this table to swap
// loaded definitions; a changed field needs its code changed too.
const byte_swap_code particle_system_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, 4, _bs_2byte, _bs_end_group,
    _bs_begin_group, 6, _bs_4byte, _bs_end_group,
    _bs_begin_group, 16, _bs_2byte, _bs_end_group,
    _bs_4byte, _bs_4byte,
    _bs_begin_group, 5, _bs_2byte, _bs_end_group,
    16,
    _bs_begin_group, 5, _bs_2byte, _bs_end_group,
    _bs_end_group};

// The sound and splash tags are NONE, so a record with these values skips both lookups in the
// postprocess. The density factors run from 128 to 256 on each axis, so their product goes from a
// quarter at the north-west corner to nearly full at the south-east.
const particle_system_definition default_particle_system_definition = [] {
    particle_system_definition d{};
    d.collection_reference_tag = tag(NONE);
    d.near_limit = 1024;
    d.fade_start = 3584;
    d.far_limit = 4096;
    d.sequence = NONE;
    d.maximum_count = 1000;
    d.reserved0 = 3;
    d.picture_scale = 64;
    d.velocity_base[0] = d.velocity_base[1] = -4;
    d.velocity_base[2] = -16;
    d.velocity_range[0] = d.velocity_range[1] = d.velocity_range[2] = 8;
    d.density_west = 128, d.density_east = 256, d.density_north = 128, d.density_south = 256;
    d.states[0] = {150, 0, 6553, 0, 1000, 0};
    d.states[1] = {200, 0, 65535, 0, 500, 0};
    d.ambient_sound_tag = tag(NONE);
    d.splash_group_tag = tag(NONE);
    d.cube_side = 4;
    d.top_height = 1536;
    d.floor_height = 0;
    d.splash_attempts = 4;
    d.splash_interval = 3;
    return d;
}();

namespace {

bool postprocess_particle_system(definition_group *, int16, uint32, void *record);
// Only the collection reference is reported; the ambient sound and splash group tags are resolved
// by the postprocess alone.
void particle_system_references(definition_group *, int16, void *record, definition_reference_report report)
{
    auto *d = static_cast<particle_system_definition *>(record);
    report(collection_reference_group_tag, d->collection_reference_tag, &d->collection_reference_index, 2);
}

definition_group systems = {
    "particle system", particle_system_group_tag, 1, 1, int16(sizeof(particle_system_definition)),
    particle_system_references, postprocess_particle_system, nullptr, &default_particle_system_definition,
    particle_system_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, 0, 0, nullptr};

data_array particles = {"particle data", maximum_particles, int16(sizeof(particle)),
                        int16(sizeof(particle_system_globals)), 0, 0, 0, 0, nullptr, nullptr};

// Null means no weather, and the functions below test it first. It points into the definition
// group's storage, so it must be cleared before that group is invalidated.
const particle_system_definition *system = nullptr;
int16 *cell_lists = nullptr;       // side x side heads, for the current map
// A power of two no greater than 64, so that masking with side_cells - 1 wraps a cell coordinate
// into the cube.
int32 side_cells = 0;
// Whether the loaded definition passed its postprocess (a failed one keeps its slot
// with the default record, whose run-time fields name nothing).
bool definition_usable = false;

// The weather state sits in the particle array's own globals area, so the array must be allocated
// before this is called.
particle_system_globals *globals() { return static_cast<particle_system_globals *>(data_array_globals(&particles)); }

// Scales a 16-bit random to 0..n-1 through a 64-bit product. Nothing is drawn when n is not
// positive. The weather cycle uses this one; particle placement and splashes use the effects
// generator below, so their number does not change how many game randoms are drawn.
int32 game_random_of(int32 n) { return n > 0 ? int32((int64(n) * game_random()) >> 16) : 0; }
int32 effects_random_of(int32 n) { return n > 0 ? int32((int64(n) * effects_random()) >> 16) : 0; }

// Clearing the lowest set bit leaves zero only for a power of two: 4 & 3 is 0, while 6 & 5 is 4.
bool power_of_two(int32 n) { return n > 0 && (n & (n - 1)) == 0; }

// Resolves the tags to run-time indices. The usable flag is cleared first and set only at the end,
// so every early return leaves the definition rejected by the map set-up.
bool postprocess_particle_system(definition_group *, int16, uint32, void *record)
{
    auto *d = static_cast<particle_system_definition *>(record);
    definition_usable = false;
    const int16 reference_index = get_definition(get_collection_reference_definitions(), d->collection_reference_tag);
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), reference_index));
    if (reference_index == NONE || !reference)
        return false;
    d->collection_reference_index = reference_index;
    d->collection_index = reference->collection_index;
    d->shading_set = reference->shading_sets[0];
    // The sequence can be checked only once the collection index has been filled in from the
    // reference.
    if (!sequence_index_valid(d->collection_index, d->sequence))
        return false;
    // The ambient sound is the sound manager's: loaded through the world's hook.
    d->ambient_sound_index = NONE;
    // Both 0 and NONE mean that no sound is wanted, which is not a failure; a tag that is given
    // but cannot be loaded is.
    if (d->ambient_sound_tag != 0 && d->ambient_sound_tag != tag(NONE)) {
        world_ambient_sound sound;
        if (!get_world_hooks().get_ambient_sound(d->ambient_sound_tag, &sound))
            return false;
        d->ambient_sound_index = sound.index;
    }
    d->splash_group_index = NONE;
    if (d->splash_group_tag != 0 && d->splash_group_tag != tag(NONE)) {
        d->splash_group_index = get_definition(get_local_projectile_group_definitions(), d->splash_group_tag);
        if (d->splash_group_index == NONE)
            return false;
    }
    definition_usable = true;
    return true;
}

// Places one particle at a random spot on the top of the cube. With the array full it does
// nothing, so callers must not loop until a count is reached.
void new_particle()
{
    const int16 index = new_datum(&particles);
    if (index == NONE)
        return;
    particle *p = static_cast<particle *>(get_used_datum(&particles, index));
    const int32 side = globals()->cube_side;
    // The side is at most 64 x 512 = 32768 units, so a position within it fits the 16-bit field.
    p->x = uint16(effects_random_of(side));
    p->y = uint16(effects_random_of(side));
    p->z = system->top_height;
    // Velocities are 16.16 units a tick, drawn in steps of 256. A base of -524288 and a range of
    // 131072 give (-2048 + 0..511) x 256, that is from -524288 to -393472.
    for (int i = 0; i < 3; ++i)
        p->velocity[i] = 256 * ((system->velocity_base[i] >> 8) + effects_random_of(system->velocity_range[i] >> 8));
    // The particle joins a cell list only when update_particles rebuilds them, so it is not drawn
    // before that.
    p->next = NONE;
}

// The density where the observer stands, as a fraction of 65536, times the maximum count: a
// density of 32768 with a maximum of 1000 asks for 500. The result is held to the array's size.
int16 count_wanted_particles()
{
    int32 x = 0, y = 0;
    get_world_hooks().get_observer_location(&x, &y);
    const int32 wanted = (int32(particle_density_at_point(x, y)) * system->maximum_count) >> 16;
    return int16(pin(wanted, int32(0), int32(maximum_particles)));
}

// The weather's phase change: a new duration from the current state's entry.
void enter_change(particle_system_globals *g)
{
    const weather_state_definition &entry = system->states[g->state];
    g->countdown = entry.change_base + game_random_of(entry.change_range);
    g->change_length = int16(g->countdown);
    // The old target must be saved before it is overwritten, since particle_weather_value blends
    // from it to the new one.
    g->old_density = g->density;
    // The state index still names the state being left; it moves on only when the change ends. The
    // target density comes from the state after it, while the duration above comes from the
    // current one.
    const weather_state_definition &next = system->states[(g->state + 1) % 2];
    g->density = uint16(next.density_base + game_random_of(next.density_range));
}

} // namespace

// Maps t from 0..65536 to an angle from 0 to pi and returns 65536 down to -65536, passing zero at
// t = 32768. Values of t outside the range are pinned.
int32 half_turn_cosine(int32 t)
{
    // The Taylor series of cos at pi x t in 2.28 fixed point, 64-bit integers only;
    // sixteen terms keep the error below one 65536th over the half turn.
    constexpr int64 one = int64(1) << 28;
    constexpr int64 pi = 843314857;   // pi x 2^28
    const int64 x = (pi * pin(t, int32(0), int32(65536))) >> 16;
    const int64 x2 = (x * x) >> 28;
    int64 term = one, sum = one;
    for (int64 k = 1; k <= 16; ++k) {
        // Each term is the last one times -x2 / ((2k-1)(2k)). The largest product, near the full
        // half turn, stays below 2^62 and so fits 64 bits.
        term = -(term * x2 >> 28) / ((2 * k - 1) * (2 * k));
        sum += term;
    }
    return int32(sum >> 12);
}

// May be called again: storage is allocated only the first time, and the current system is dropped
// either way.
void initialize_particle_systems()
{
    if (!particles.data) {
        allocate_data_array(&particles);
        allocate_definitions(&systems);
    }
    system = nullptr;
}

// Drops the previous map's weather, loads the definition, sets up the globals and cell lists, then
// fills the cube. False leaves no current system, so the other functions do nothing.
bool initialize_particle_systems_for_new_map(tag system_tag)
{
    dispose_particle_systems();
    if (system_tag == tag(NONE) || system_tag == 0 || !particles.data)
        return false;
    make_data_array_valid(&particles);
    make_definitions_valid(&systems);
    const int16 index = get_definition(&systems, system_tag);
    const auto *d = static_cast<const particle_system_definition *>(get_definition_data(&systems, index));
    // A zero maximum count or a cube side that is not a power of two cannot tile the
    // map: such a definition counts as missing.
    if (!d || !definition_usable || d->maximum_count <= 0 || !power_of_two(d->cube_side) || d->cube_side > 64) {
        report_error(error_data_missing, "world", __LINE__, "particle system missing.");
        return false;
    }
    // Set before the fill at the end, because counting and creating particles both read the
    // current system.
    system = d;
    particle_system_globals *g = globals();
    *g = {};
    g->state = 0;
    // The map opens in state 0's steady phase at that state's density, with no blend leading to
    // it.
    g->density = uint16(d->states[0].density_base + game_random_of(d->states[0].density_range));
    g->phase = 0;
    // 256 leaves the density as computed; particle_density_at_point multiplies by this and shifts
    // right by 8.
    g->intensity = 256;
    g->splash_group = NONE;
    if (d->splash_group_index != NONE) {
        local_projectile_group_request request{};
        request.definition = d->splash_group_index;
        // A cell is 512 units wide, so 256 units per cell of width and height gives the middle of
        // the map.
        request.point = {int32(mesh_width) * 256, int32(mesh_height) * 256, 0};
        request.central_object = request.source_object = NONE;
        request.intensity = 65535;
        request.shading_set = NONE;
        g->splash_group = new_local_projectile_group(&request);
        set_local_projectile_group_count(int16(g->splash_group), NONE);
    }
    // Starting below zero lets the first call of spawn_particle_splashes drop splashes without
    // waiting out an interval.
    g->splash_timer = NONE;
    side_cells = d->cube_side;
    // In world units: 4 cells make 2048.
    g->cube_side = side_cells * 512;
    const uint32 bytes = uint32(side_cells * side_cells) * sizeof(int16);
    cell_lists = static_cast<int16 *>(allocate_memory(bytes));
    if (!cell_lists) {
        report_error(error_out_of_memory, "world", __LINE__, "couldn't allocate #%d bytes for cell particle list.",
                     int(bytes));
        system = nullptr;
        return false;
    }
    for (int32 i = 0; i < side_cells * side_cells; ++i)
        cell_lists[i] = NONE;
    const weather_state_definition &first = d->states[0];
    g->countdown = first.steady_base + game_random_of(first.steady_range);
    // Fill the cube.
    reset_data_array(&particles);
    // The wanted count is taken once, so the loop ends even if the array fills up. The cube side
    // must already be set, as new_particle spreads positions over it.
    for (int16 n = count_wanted_particles(); n > 0; --n)
        new_particle();
    return true;
}

// Clears the pointers before invalidating the storage behind them. With side_cells at 0,
// particle_cube_list_head answers NONE for any cell.
void dispose_particle_systems()
{
    system = nullptr;
    if (cell_lists)
        free_memory(cell_lists);
    cell_lists = nullptr;
    side_cells = 0;
    if (particles.data) {
        invalidate_data_array(&particles);
        invalidate_definitions(&systems);
    }
    definition_usable = false;
}

// Steps the cycle by one: a steady phase (0) is followed by a change (1), which leads to the other
// state's steady phase.
void update_particle_system_state()
{
    if (!system)
        return;
    particle_system_globals *g = globals();
    // With this flag a steady phase lasts until start_particle_system_state is called. A change
    // already under way still counts down to its end.
    if (g->phase == 0 && (system->flags & _weather_waits_for_map_action))
        return;
    if (--g->countdown > 0)
        return;
    const int16 next = int16((g->state + 1) % 2);
    if (g->phase == 0) {
        g->phase = 1;
        enter_change(g);
    } else {
        g->phase = 0;
        // The steady phase's length comes from the entry of the state being left.
        const weather_state_definition &entry = system->states[g->state];
        g->countdown = entry.steady_base + game_random_of(entry.steady_range);
        g->state = next;
    }
}

// Begins a change at once, whatever remains of the countdown; this is the way out of a steady
// phase that waits for a map action.
void start_particle_system_state()
{
    if (!system)
        return;
    particle_system_globals *g = globals();
    g->phase = 1;
    enter_change(g);
}

void set_particle_intensity(int16 value)
{
    if (system)
        globals()->intensity = value;
}

// The current density: the target itself in a steady phase, otherwise a cosine ease between the
// old and new densities. A quarter of the way from 10000 to 20000, t is 16384, the cosine about
// 46340, f 9598 and the result 11464, slower than a straight line at first.
uint16 particle_weather_value()
{
    if (!system)
        return 0;
    const particle_system_globals *g = globals();
    if (g->phase == 0)
        return g->density;
    // A change of no length reaches its target at once.
    if (g->change_length <= 0)
        return g->density;
    const int32 t = int32((int64(pin(int32(g->change_length) - g->countdown, int32(0), int32(g->change_length))) *
                           65536) / g->change_length);
    const int32 c = half_turn_cosine(t);
    int32 f;
    uint16 low, high;
    // Rising and falling changes are told apart so that high - low is never negative; f then
    // climbs from 0 or falls towards 0.
    if (g->old_density < g->density) {
        f = (65536 - c) / 2;
        low = g->old_density, high = g->density;
    } else {
        f = (c + 65536) / 2;
        low = g->density, high = g->old_density;
    }
    // Full weight is 65535, not 65536, so the blend can end just short of the higher density until
    // the steady phase returns the exact value.
    f = pin(f, int32(0), int32(65535));
    return uint16(low + ((int64(high - low) * f) >> 16));
}

// Combines the map's west-east and north-south factors with the weather and the intensity. Half
// way across both axes with factors of 128 to 256, each is 192; 192 x 192 x 32768 >> 16 gives
// 18432, unchanged by an intensity of 256.
uint16 particle_density_at_point(int32 x, int32 y)
{
    if (!system || mesh_width <= 0 || mesh_height <= 0)
        return 0;
    const int32 fx = ((x >> 9) * 256) / mesh_width, fy = ((y >> 9) * 256) / mesh_height;
    const int16 dx = int16(system->density_west + (((system->density_east - system->density_west) * fx) >> 8));
    const int16 dy = int16(system->density_north + (((system->density_south - system->density_north) * fy) >> 8));
    // The product is taken in 32 bits unsigned: 256 x 256 x 65535 just fits, so the two factors
    // together must not exceed 65536.
    const uint32 d = uint32(uint32(int32(dx) * int32(dy)) * uint32(particle_weather_value())) >> 16;
    const int64 value = (int64(d) * globals()->intensity) >> 8;
    return uint16(pin(value, int64(0), int64(65535)));
}

// Weather flagged as not felt reports zero here but is still drawn, because the particle count
// uses particle_density_at_point. It also drops no splashes, since those ask this function.
uint16 particle_density_at(const world_point3d *point)
{
    if (!system || (system->flags & _weather_not_felt))
        return 0;
    return particle_density_at_point(point->x, point->y);
}

// The volume follows the live particle count, with 256 for the maximum: 500 of 1000 gives 128. On
// false neither output is written.
bool get_particle_ambient_sound(int16 *sound, int16 *volume)
{
    if (!system || system->ambient_sound_index == NONE)
        return false;
    *sound = system->ambient_sound_index;
    *volume = int16((int32(particles.count) * 256) / system->maximum_count);
    return true;
}

// Tops up the particles, moves them, and relinks every live one into its cell's list for
// draw_particles.
void update_particles(int16 ticks)
{
    if (!system || !cell_lists)
        return;
    const int16 wanted = count_wanted_particles();
    // Both sides of the test move as particles are added, so one call makes up about half the
    // shortfall: with 10 missing, 5 are added. When the array is full, the rising attempts still
    // end the loop.
    for (int32 attempts = 0; attempts < wanted - particles.count; ++attempts)
        new_particle();
    for (int32 i = 0; i < side_cells * side_cells; ++i)
        cell_lists[i] = NONE;
    const int32 side = globals()->cube_side;
    const int32 *wind = get_wind_velocity();
    for (int16 i = 0; i < particles.high_water; ++i) {
        particle *p = static_cast<particle *>(get_used_datum(&particles, i));
        if (!p)
            continue;
        int64 v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = int64(p->velocity[k]) + (wind ? wind[k] : 0);
        // Adding the side and masking wraps the position round the cube in either direction, which
        // needs the side to be a power of two. With a side of 2048, x = 10 moved by -30 becomes
        // 2028.
        p->x = uint16((p->x + ((v[0] * ticks) >> 16) + side) & (side - 1));
        p->y = uint16((p->y + ((v[1] * ticks) >> 16) + side) & (side - 1));
        p->z = int16(p->z + ((v[2] * ticks) >> 16));
        if (p->z < system->floor_height) {
            // Surplus particles are removed only as they pass the floor, so thinning weather does
            // not make them vanish in mid-air. The others start again from the top with the same x
            // and y. A deleted one must skip the linking below.
            if (particles.count > wanted) {
                delete_datum(&particles, i);
                continue;
            }
            p->z = system->top_height;
        }
        // With 4 cells a side, x = 700 and y = 1200 fall in column 1 of row 2, so list 9.
        const int32 cell = (p->y >> 9) * side_cells + (p->x >> 9);
        p->next = cell_lists[cell];
        cell_lists[cell] = i;
    }
}

// Repeats the one cube across the visible cells: each cell draws the list of the cube cell it maps
// to, shifted to its own place, so one particle can appear many times in a view.
void draw_particles(const effect_view *view)
{
    if (!system || !cell_lists)
        return;
    const sequence_data *s = get_sequence_data(system->collection_index, system->sequence);
    if (!s || s->frames_per_view <= 0 || s->view_count <= 0)
        return;
    sequence_data *sequence = const_cast<sequence_data *>(s);
    const int16 *entry = get_sequence_frame(sequence, 0);
    if (!entry)
        return;
    // The entry is read as 16-bit values, so its size in bytes is halved to step past its own
    // fields to the first frame index.
    const int16 frame_index = entry[sequence_frame_entry_own_size / 2];
    const collection_frame *frame = get_collection_frame(system->collection_index, frame_index);
    if (!frame)
        return;
    const int32 *wind = get_wind_velocity();
    const bool fades = (system->flags & _weather_fades_with_distance) != 0;
    for (int32 row = view->first_row; row < view->end_row; ++row) {
        const int32 w = row - view->window_row;
        if (w < 0 || w >= effect_view_rows)
            continue;
        for (int32 column = view->spans[w].start; column < view->spans[w].end; ++column) {
            // With 4 cells a side, column 13 uses cube column 1 and shifts x by 12 x 512 = 6144.
            // Masking also handles columns left of the map: -1 becomes 3.
            const int32 cube_row = row & (side_cells - 1), cube_column = column & (side_cells - 1);
            for (int16 i = cell_lists[cube_row * side_cells + cube_column]; i != NONE;) {
                const particle *p = static_cast<const particle *>(get_used_datum(&particles, i));
                if (!p)
                    break;
                const world_point3d at = {p->x + 512 * (column - cube_column), p->y + 512 * (row - cube_row), p->z};
                const int32 depth = effect_view_depth(view, at.x, at.y, at.z);
                // Moved on before the distance test, whose continue would otherwise repeat the
                // same particle for ever.
                i = p->next;
                // Depth is negative in front of the viewer. Particles nearer than the near limit
                // are skipped; the far limit applies only to weather that fades.
                if (!(depth < -system->near_limit) || (fades && !(depth > -system->far_limit)))
                    continue;
                uint16 transparency = 0;
                // Fades linearly from the fade start to the far limit: with 3584 and 4096, a
                // distance of 3840 gives 32768, half transparent. Requiring the far limit to be
                // greater keeps the divisor above zero.
                if (fades && -depth > system->fade_start && system->far_limit > system->fade_start)
                    transparency = uint16(pin((int64(65536) * (-depth - system->fade_start)) /
                                                  (system->far_limit - system->fade_start),
                                              int64(0), int64(65535)));
                effect_image image{};
                image.position = at;
                image.depth = depth;
                image.collection = system->collection_index;
                image.shading_set = system->shading_set;
                image.frame = frame_index;
                image.flags = 0x200;
                image.transparency = transparency;
                image.width_scale = image.height_scale = system->picture_scale;
                image.sprite = (frame->frame_flags & 0x10) != 0;
                // With wind, the horizontal direction is the wind's alone, while the vertical one
                // adds the particle's own fall.
                if (wind) {
                    image.direction[0] = int16(wind[0] >> 16);
                    image.direction[1] = int16(wind[1] >> 16);
                    image.direction[2] = int16((int64(wind[2]) + p->velocity[2]) >> 16);
                } else {
                    for (int k = 0; k < 3; ++k)
                        image.direction[k] = int16(p->velocity[k] >> 16);
                }
                get_world_hooks().draw_effect_image(view->view, view->items, &image);
            }
        }
    }
}

// Drops splashes on the visible cells at intervals. It runs only when the timer falls below zero:
// with an interval of 3 and one tick a call, that is every fourth call.
void spawn_particle_splashes(const effect_view *view)
{
    if (!system)
        return;
    particle_system_globals *g = globals();
    if (g->splash_group == NONE)
        return;
    g->splash_timer -= view->ticks;
    if (g->splash_timer >= 0)
        return;
    constexpr uint16 both = _cell_media_first | _cell_media_second;
    for (int32 row = view->first_row; row < view->end_row; ++row) {
        const int32 w = row - view->window_row;
        if (w < 0 || w >= effect_view_rows || row < 0 || row >= mesh_height)
            continue;
        // Unlike the drawing, which wraps cells into the cube, this reads real mesh cells, so the
        // span is clipped to the map.
        const int32 start = max_of<int32>(view->spans[w].start, 0), end = min_of<int32>(view->spans[w].end, mesh_width);
        for (int32 column = start; column < end; ++column) {
            const mesh_cell *cell = get_mesh_cell(column, row);
            if ((cell->flags & both) != both)
                continue;
            const world_point3d centre = {column * 512 + 256, row * 512 + 256, 0};
            const uint16 d = particle_density_at(&centre);
            for (int16 t = 0; t < system->splash_attempts; ++t) {
                // Each attempt succeeds with a chance of d in 65536: at 16384, four attempts
                // average one splash per cell.
                if (effects_random() >= d)
                    continue;
                const world_point3d at = {column * 512 + effects_random_of(512), row * 512 + effects_random_of(512),
                                          cell->media_height};
                add_local_projectile(int16(g->splash_group), &at);
            }
        }
    }
    g->splash_timer = system->splash_interval;
}

definition_group *get_particle_system_definitions() { return &systems; }
const particle_system_definition *get_current_particle_system() { return system; }
// Null without a current system, even though the array's storage may still exist.
const particle_system_globals *get_particle_system_globals() { return system ? globals() : nullptr; }
data_array *get_particle_array() { return &particles; }
int16 particle_cube_list_head(int32 cube_cell)
{
    return cell_lists && cube_cell >= 0 && cube_cell < side_cells * side_cells ? cell_lists[cube_cell] : int16(NONE);
}

} // namespace vask
