// Fire: the "fire cells" array, lighting and spreading by the terrain's tables, the
// eighth-tick burn and the lifetime each cell counts for its flame. Every draw is
// game_random's, in a fixed order (cells by index, neighbours west, east, north,
// south, candidates in list order), so that every machine burns the same cells. The
// sound of the fires is heard only: it draws from effects_random.
#include "world/fire.h"

#include "cseries/errors.h"
#include "cseries/world_math.h"
#include "shell/world_clock.h"
#include "world/mesh.h"
#include "world/local_projectile_groups.h"
#include "world/mirror_groups.h"
#include "world/world_hooks.h"

namespace vask {

const uint16 fire_flammability[16] = {0,     0,     0,     0,     65535, 65535, 65535, 65535,
                                      65535, 65535, 0,     65535, 65535, 65535, 65535, 65535};
const uint16 fire_spread_chance[16] = {0, 0, 0, 0, 32768, 0, 32768, 0, 0, 32768, 0, 32768, 0, 0, 32768, 32768};

namespace {

data_array fire_cells = {"fire cells", maximum_fire_cells, int16(sizeof(fire_cell_data)), 0, 0, 0, 0, 0, nullptr, nullptr};
bool enabled = false;
// Immediate area damage round a burning cell: type 9, flags 0x5000, 64 + 0..31
// within 256 + 0..255 units.
const int16 fire_damage[8] = {9, 0x5000, 64, 32, 256, 256, 0, 0};
int32 spread_countdown = 0;
// The shared groups the cells' mirrors show: smoke first, then flames (NONE where a
// definition is missing or no group was free).
int16 smoke_groups[fire_smoke_group_count];
int16 flame_groups[fire_flame_group_count];

void new_shared_groups(tag definition_tag, uint16 flags, int16 *indices, int16 count)
{
    local_projectile_group_request request{};
    request.definition = get_definition(get_local_projectile_group_definitions(), definition_tag);
    request.flags = flags;
    request.point = {int32(mesh_width) * 256, int32(mesh_height) * 256, 0};
    request.central_object = request.source_object = NONE;
    request.intensity = 65535;
    request.shading_set = NONE;
    for (int16 i = 0; i < count; ++i)
        indices[i] = request.definition == NONE ? int16(NONE) : new_local_projectile_group(&request);
}

bool in_map(int32 x, int32 y) { return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height; }

// A model in the 3 x 3 block round the cell keeps fire off it.
bool model_near(int32 x, int32 y)
{
    for (int32 dy = -1; dy <= 1; ++dy)
        for (int32 dx = -1; dx <= 1; ++dx)
            if (in_map(x + dx, y + dy) && get_mesh_cell(x + dx, y + dy)->model != NONE)
                return true;
    return false;
}


void offer_fire_spread(const fire_cell_data *from, int32 x, int32 y, fire_cell_request *candidates, int16 *count)
{
    if (!in_map(x, y) || (get_mesh_cell(x, y)->flags & _cell_burned) || model_near(x, y))
        return;
    if (game_random() >= from->strength)
        return;
    const uint16 strength = uint16(pin(int32(from->strength) - 21845, int32(0), int32(65535)));
    for (int16 i = 0; i < *count; ++i)
        if (candidates[i].x == x && candidates[i].y == y) {
            candidates[i].strength = max_of(candidates[i].strength, strength);
            return;
        }
    if (*count >= maximum_fire_spread_candidates)
        return;
    candidates[(*count)++] = {int16(x), int16(y), strength, {from->cause[0], from->cause[1], from->cause[2]}};
}

} // namespace

uint16 cell_fire_chance(const uint16 table[16], int32 x, int32 y)
{
    if (!in_map(x, y))
        return 0;
    const uint16 flags = get_mesh_cell(x, y)->flags;
    return uint16((uint32(table[(flags >> 4) & 0xF]) + table[flags & 0xF]) >> 1);
}

data_array *get_fire_cell_array() { return &fire_cells; }
bool fire_enabled() { return enabled; }

fire_cell_data *get_fire_cell(int16 index)
{
    if (!enabled || index < 0 || index >= maximum_fire_cells)
        return nullptr;
    return static_cast<fire_cell_data *>(get_used_datum(&fire_cells, index));
}

void initialize_fire_cells()
{
    if (!fire_cells.data)
        allocate_data_array(&fire_cells);
    initialize_mirror_groups();
    enabled = false;
}

void initialize_fire_for_new_map() { start_fire_for_map((get_current_mesh_flags() & _mesh_fire_allowed) != 0); }

void start_fire_for_map(bool allowed)
{
    enabled = false;
    if (!fire_cells.data || !allowed)
        return;
    initialize_mirror_groups_for_new_map();
    make_data_array_valid(&fire_cells);
    enabled = true;
    // The groups are drawing only: a missing definition leaves the fire unseen but
    // burning alike on every machine.
    new_shared_groups(four_cc("smff"), _group_invisible, smoke_groups, fire_smoke_group_count);
    new_shared_groups(four_cc("fire"), _group_invisible | _group_stamps_ground, flame_groups, fire_flame_group_count);
    reset_fire_spread_countdown();
}

void dispose_fire_cells()
{
    dispose_mirror_groups();
    if (fire_cells.data)
        invalidate_data_array(&fire_cells);
    enabled = false;
}

void reset_fire_spread_countdown() { spread_countdown = 120 + ((int32(game_random()) * 150) >> 16); }
int32 get_fire_spread_countdown() { return spread_countdown; }

void ignite_cell(int16 cause, int16 cause_unit, int16 cause_unit_salt, int16 x, int16 y)
{
    if (!enabled || !in_map(x, y) || (get_mesh_cell(x, y)->flags & _cell_burned) || model_near(x, y))
        return;
    const uint16 chance = cell_fire_chance(fire_flammability, x, y);
    const uint16 draw = game_random();
    // Ground of chance 0 never burns (a draw of exactly 0 would otherwise light it).
    if (chance == 0 || draw > chance)
        return;
    const fire_cell_request request = {x, y, 65535, {cause, cause_unit, cause_unit_salt}};
    new_fire_cell(&request);
}

int16 new_fire_cell(const fire_cell_request *request)
{
    if (!enabled || !in_map(request->x, request->y))
        return NONE;
    mesh_cell *cell = get_mesh_cell(request->x, request->y);
    cell->flags |= _cell_burned;
    const int16 index = new_datum(&fire_cells);
    if (index == NONE) {
        debug_print("new_fire_cell failed!");
        return NONE;
    }
    fire_cell_data *f = get_fire_cell(index);
    f->x = request->x;
    f->y = request->y;
    f->strength = request->strength;
    for (int i = 0; i < 3; ++i)
        f->cause[i] = request->cause[i];
    get_world_hooks().alert_units_near_fire(f->x, f->y, true);
    const world_point2d centre2 = {int32(f->x) * 512 + 256, int32(f->y) * 512 + 256};
    world_point3d centre = {centre2.x, centre2.y, get_mesh_height_at_point(&centre2, _height_ground)};
    // The draws keep their order: lifetime, flame group, smoke group.
    const int32 lifetime = 90 + ((int32(game_random()) * 15) >> 13);
    const int16 flame_group = int16((int32(game_random()) * fire_flame_group_count) >> 16);
    f->flame = new_mirror_group(flame_groups[flame_group], &centre, lifetime, fire_fade_ticks, fire_fade_ticks);
    centre.z += fire_smoke_height;
    const int16 smoke_group = int16(fire_flame_group_count + ((int32(game_random()) * fire_smoke_group_count) >> 16));
    f->smoke = new_mirror_group(smoke_groups[smoke_group - fire_flame_group_count], &centre, lifetime, fire_fade_ticks, fire_fade_ticks);
    // The cell counts its flame's life itself, so that a fire whose flame got no
    // mirror group (none free) still goes out when that flame would have.
    f->ticks_left = fire_fade_ticks + lifetime + fire_fade_ticks;
    return index;
}

void extinguish_cell(int16 x, int16 y)
{
    if (!enabled || fire_cells.high_water < 0)
        return;
    for (int16 i = 0; i < fire_cells.high_water; ++i) {
        const fire_cell_data *f = get_fire_cell(i);
        if (f && f->x == x && f->y == y) {
            get_world_hooks().alert_units_near_fire(x, y, false);
            delete_datum(&fire_cells, i);
            return;
        }
    }
}

bool cell_is_burning(int32 x, int32 y)
{
    if (!enabled || fire_cells.high_water < 0)
        return false;
    for (int16 i = 0; i < fire_cells.high_water; ++i) {
        const fire_cell_data *f = get_fire_cell(i);
        if (f && f->x == x && f->y == y)
            return true;
    }
    return false;
}

void update_fire_cells()
{
    if (!enabled)
        return;
    bool spreads = false;
    if (--spread_countdown <= 0) {
        reset_fire_spread_countdown();
        spreads = true;
    }
    const game_data_record *game = get_game_data();
    const int32 time = game ? game->game_time : 0;
    fire_cell_request candidates[maximum_fire_spread_candidates];
    int16 count = 0;
    for (int16 i = 0; i < fire_cells.high_water; ++i) {
        fire_cell_data *f = get_fire_cell(i);
        if (!f || (i & 7) != (time & 7))
            continue;
        const world_point2d centre2 = {int32(f->x) * 512 + 256, int32(f->y) * 512 + 256};
        const world_point3d centre = {centre2.x, centre2.y, get_mesh_height_at_point(&centre2, _height_ground)};
        get_world_hooks().cause_damage_at(fire_damage, f->cause, &centre);
        if (spreads) {
            offer_fire_spread(f, f->x - 1, f->y, candidates, &count);
            offer_fire_spread(f, f->x + 1, f->y, candidates, &count);
            offer_fire_spread(f, f->x, f->y - 1, candidates, &count);
            offer_fire_spread(f, f->x, f->y + 1, candidates, &count);
        }
    }
    for (int16 i = 0; i < count; ++i) {
        const uint16 chance = cell_fire_chance(fire_spread_chance, candidates[i].x, candidates[i].y);
        const uint16 draw = game_random();
        // Ground of chance 0 never catches.
        if (chance != 0 && draw <= chance && !(get_mesh_cell(candidates[i].x, candidates[i].y)->flags & _cell_burned))
            new_fire_cell(&candidates[i]);
    }
    // Each cell's flame lives out its time; then the fire goes out.
    for (int16 i = 0; i < fire_cells.high_water; ++i) {
        fire_cell_data *f = get_fire_cell(i);
        if (f && --f->ticks_left <= 0)
            extinguish_cell(f->x, f->y);
    }
}

void add_fire_ambient_sounds(void *context, int16 count, fire_sound_procedure add)
{
    world_hook_procedures &hooks = get_world_hooks();
    world_point3d listener;
    if (!enabled || fire_cells.high_water <= 0 || count >= maximum_ambient_sources || !hooks.get_sound_listener(&listener))
        return;
    world_ambient_sound sound;
    if (!hooks.get_ambient_sound(fire_ambient_sound_tag, &sound))
        return;
    int32 volume = sound.volume_base;
    if (sound.volume_spread > 0)
        volume += (int32(sound.volume_spread) * effects_random()) >> 16;
    const int32 near = sound.full_volume_distance, far = sound.silent_distance;
    // Of the first 64 audible cells (by index) only the loudest is heard; the first of
    // equals.
    int16 loudest = NONE, gathered = 0;
    int32 loudest_volume = 0;
    for (int16 i = 0; i < fire_cells.high_water && gathered < maximum_heard_fire_cells; ++i) {
        const fire_cell_data *f = get_fire_cell(i);
        if (!f)
            continue;
        const int32 dx = int32(f->x) * 512 + 256 - listener.x, dy = int32(f->y) * 512 + 256 - listener.y;
        if (dx < -fire_hearing_range || dx > fire_hearing_range || dy < -fire_hearing_range || dy > fire_hearing_range)
            continue;
        const int32 d = integer_square_root(uint32(dx * dx + dy * dy));
        if (d >= far)
            continue;
        int32 v = d >= near && far > near ? int32(int64(volume) * (far - d) / (far - near)) : volume;
        const mirror_group_data *flame = f->flame == NONE ? nullptr : get_mirror_group(f->flame);
        if (flame && flame->state == _mirror_fading_out && flame->fade_out > 0)
            v = (v * (256 - int32(flame->counter) * 256 / flame->fade_out)) >> 8;
        if (v <= 0)
            continue;
        ++gathered;
        if (v > loudest_volume) {
            loudest = i;
            loudest_volume = v;
        }
    }
    if (loudest == NONE)
        return;
    const fire_cell_data *f = get_fire_cell(loudest);
    const world_point2d centre = {int32(f->x) * 512 + 256, int32(f->y) * 512 + 256};
    const world_point3d point = {centre.x, centre.y, get_mesh_height_at_point(&centre, _height_ground)};
    add(context, &point, sound.index, int16(pin(loudest_volume, int32(0), int32(32767))));
}

} // namespace vask
