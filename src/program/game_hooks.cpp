// The registrations a game needs whether it is drawn or not: the world's, the
// simulation's and the map actions' calls to each other. No drawing, sound or
// interface is reached from here, so that a game without a display links them.
#include "program/game_hooks.h"

#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "map_actions/action_procs.h"
#include "map_actions/ambient_wildlife_procs.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "map_actions/sniffing.h"
#include "simulation/flags.h"
#include "simulation/monster_damage.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_movement.h"
#include "simulation/monsters.h"
#include "simulation/movement_orders.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "simulation/visibility.h"
#include "sound/sound_definitions.h"
#include "tag_files/definitions.h"
#include "tag_files/tag_files.h"
#include "world/connectors.h"
#include "world/explosions.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_physics.h"
#include "world/local_projectile_groups.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/mirror_groups.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/particle_systems.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world_hooks.h"

#include <cstdio>

namespace vask {

namespace {

bool point_on_map(const world_point2d *point)
{
    return mesh_cells && point->x >= 0 && point->y >= 0 && point->x < int32(mesh_width) * cell_size &&
           point->y < int32(mesh_height) * cell_size;
}

int32 mesh_height_at(const world_point2d *point, int16 mode)
{
    // The world takes a point off the map to the nearest cell; the simulation's
    // objects learn that they left it.
    return point_on_map(point) ? int32(get_mesh_height_at_point(point, mode)) : int32(no_ground_height);
}

void mesh_normal_at(const world_point2d *point, world_vector3d *normal)
{
    if (!mesh_cells || !precalculated_normals) {
        *normal = {0, 0, 16384};
        return;
    }
    const precalculated_normal *n = get_mesh_normal_at_point(point);
    *normal = {n->x, n->y, n->z};
}

bool point_in_mesh_media(const world_point2d *point)
{
    if (!point_on_map(point))
        return false;
    const uint16 flags = get_mesh_cell(point->x >> cell_shift, point->y >> cell_shift)->flags;
    if (flags & _cell_surrounded_by_media)
        return true;
    if (!(flags & (_cell_media_first | _cell_media_second)))
        return false;
    return get_mesh_hooks().point_in_media(point->x >> texel_shift, point->y >> texel_shift);
}

bool mesh_height_limit(int32 *limit)
{
    const mesh_header *header = get_mesh_header();
    if (!header || !(header->flags & _mesh_ceiling))
        return false;
    *limit = header->ceiling_height;
    return true;
}

// The models linked to the cell under the proposed end and to its eight neighbours,
// each tested once.
bool model_collision_around_cell(const world_point3d *from, world_point3d *to, world_vector3d *normal, int16)
{
    if (!mesh_cells)
        return false;
    const int32 cx = to->x >> cell_shift, cy = to->y >> cell_shift;
    int16 tested[9];
    int16 count = 0;
    for (int32 dy = -1; dy <= 1; ++dy)
        for (int32 dx = -1; dx <= 1; ++dx) {
            const int32 x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= mesh_width || y >= mesh_height)
                continue;
            const int16 model = get_mesh_cell(x, y)->model;
            bool seen = model == NONE;
            for (int16 i = 0; i < count && !seen; ++i)
                seen = tested[i] == model;
            if (seen)
                continue;
            tested[count++] = model;
            if (model_collision(model, from, to, normal, 0))
                return true;
        }
    return false;
}

// The model standing on the cell under the point (a point off the map takes the
// nearest cell), probed straight down from height 4096.
bool model_height_below(const world_point2d *point, int32 *height)
{
    if (!mesh_cells)
        return false;
    const int32 x = pin(point->x >> cell_shift, int32(0), int32(mesh_width - 1));
    const int32 y = pin(point->y >> cell_shift, int32(0), int32(mesh_height - 1));
    const int16 model = get_mesh_cell(x, y)->model;
    if (model == NONE)
        return false;
    const world_point3d top = {point->x, point->y, 4096};
    world_point3d bottom = {point->x, point->y, -4096};
    world_vector3d normal;
    if (!model_collision(model, &top, &bottom, &normal, 0))
        return false;
    *height = bottom.z;
    return true;
}

// The marker list's i-th entry when it is a unit marker; none otherwise.
marker_data *unit_marker_at(int16 index)
{
    int32 count;
    marker_data *markers = get_markers(&count);
    if (!markers || index < 0 || index >= count || markers[index].type != _marker_unit)
        return nullptr;
    return &markers[index];
}

int16 marker_list_count()
{
    int32 count;
    get_markers(&count);
    return int16(count > INT16_MAX ? INT16_MAX : count);
}

// The first unit marker of the list with the identifier, the list read in place (the
// visibility asks for every unit it looks at, and the list holds every tree and rock).
marker_data *find_unit_marker_in_list(int16 identifier)
{
    int32 count;
    marker_data *markers = get_markers(&count);
    if (!markers)
        return nullptr;
    count = min_of(count, int32(INT16_MAX));
    for (int32 i = 0; i < count; ++i)
        if (markers[i].type == _marker_unit && markers[i].identifier == identifier)
            return &markers[i];
    return nullptr;
}

// A wild monster's behaviour: a map action of the behaviour's type, initially
// active, ending when its subject is gone, with the monster as its subject.
bool new_ambient_life_action(int16 monster, tag code)
{
    const int16 action = new_map_action(NONE);
    const monster_data *m = get_monster_data(monster);
    if (action == NONE || !m)
        return false;
    map_action_editor_view view;
    get_map_action_editor_fields(action, &view);
    std::snprintf(view.name, sizeof view.name, "monster %d ambient action", monster);
    const char type[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    std::snprintf(view.type, sizeof view.type, "%s", type);
    view.deactivation_condition = 2;
    view.initially_active = 1;
    view.only_once = view.no_delay_on_activation = view.no_delay_on_rescheduling = 0;
    set_map_action_editor_fields(action, &view);
    map_action_parameter_ref ref;
    const int16 identifier = int16(m->identifier);
    return add_action_parameter(&ref, action, four_cc("subj"), _parameter_monster_identifier) &&
           set_action_parameter_data(&ref, 1, &identifier);
}


// The teams the map's 'prta' actions reserve for the game kind: each integer
// parameter of two values or more reads {game kind, team, team, ...}.
uint16 reserved_teams_for_game_kind(int16 game_kind)
{
    uint16 mask = 0;
    const data_array *actions = get_map_action_array();
    for (int16 i = 0; actions && i < actions->high_water; ++i) {
        if (!get_map_action(i) || get_map_action_type(i) != four_cc("prta"))
            continue;
        map_action_parameter_ref ref;
        for (int16 k = 0; refresh_action_parameter_ref(&ref, i, k); ++k) {
            if (ref.type != _parameter_integer || ref.count < 2)
                continue;
            const int32 *values = static_cast<const int32 *>(action_parameter_data(&ref));
            if (!values || values[0] != game_kind)
                continue;
            for (int16 v = 1; v < ref.count; ++v)
                if (values[v] >= 0 && values[v] < 16)
                    mask = uint16(mask | (1u << values[v]));
        }
    }
    return mask;
}

int16 new_local_group_from_simulation(const local_group_request *r)
{
    local_projectile_group_request request{};
    request.definition = r->definition;
    request.flags = uint16(r->flags);
    request.point = r->position;
    request.central_object = r->central_object;
    request.central_object_salt = r->central_identifier;
    request.source_object = r->source_object;
    const object_data *source = get_object_data(r->source_object);
    request.source_object_salt = source ? int16(source->identifier) : int16(NONE);
    request.intensity = 65535;
    request.shading_set = NONE;
    return new_local_projectile_group(&request);
}


// The ground state of every unit whose body stands in the 3 x 3 cells round the
// cell: its blocked directions at the body's position, and a new plan.
// Every object in the cells within the reach of a cell, row by row, each cell's list in
// its order, with the cell's offset from the centre.
template <typename Visit> void for_each_object_near_cell(int16 cell_x, int16 cell_y, int32 reach, Visit visit)
{
    for (int32 y = cell_y - reach; y <= cell_y + reach; ++y)
        for (int32 x = cell_x - reach; x <= cell_x + reach; ++x) {
            if (x < 0 || y < 0 || x >= mesh_width || y >= mesh_height)
                continue;
            for (int16 o = get_cell_first_object(x, y); o != NONE;) {
                const object_data *body = get_object_data(o);
                if (!body)
                    break;
                visit(body, x - cell_x, y - cell_y);
                o = body->next_in_cell;
            }
        }
}

void refresh_monsters_near_cell(int16 cell_x, int16 cell_y)
{
    for_each_object_near_cell(cell_x, cell_y, 1, [](const object_data *body, int32, int32) {
        if (body->kind != _object_is_monster_body)
            return;
        if (monster_data *m = get_monster_data(body->owner)) {
            const world_point2d p = {body->position.x, body->position.y};
            m->blocked_directions = get_impassable_triangles(m->impassable_terrain, &p);
            m->flags |= _monster_replan;
        }
    });
}

// Units round a cell that starts or stops burning: those whose bodies fear fire (a
// positive fire modifier, the fifth damage modifier) are flagged; when it starts,
// the free ones standing on or beside it step one cell further away.
void alert_units_near_fire(int16 cell_x, int16 cell_y, bool on)
{
    for_each_object_near_cell(cell_x, cell_y, 2, [on](const object_data *body, int32 dx, int32 dy) {
        const object_definition *d = get_object_definition(body->definition);
        monster_data *m = body->kind == _object_is_monster_body ? get_monster_data(body->owner) : nullptr;
        if (!m || !d || d->damage_modifiers[4] <= 0)
            return;
        m->flags |= 32;
        if (on && m->target == NONE && !(m->flags & 0x80000000u) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
            const world_point2d goal = {pin(body->position.x + dx * 512, int32(0), int32(mesh_width) * 512 - 1),
                                        pin(body->position.y + dy * 512, int32(0), int32(mesh_height) * 512 - 1)};
            set_monster_movement_goal(body->owner, 1, &goal, 0, m->final_facing);
        }
    });
}

// The objects resting on a cell whose height a shock wave moved stay on it: on the
// water when the cell has water and the object floats, else on the ground; units
// whose monster definition keeps their height (flag 8) are left where they are.
void reseat_cell_objects(int16 cell_x, int16 cell_y)
{
    const mesh_cell *cell = get_mesh_cell(cell_x, cell_y);
    for (int16 o = get_cell_first_object(cell_x, cell_y); o != NONE;) {
        object_data *object = get_object_data(o);
        if (!object)
            break;
        const monster_data *m = object->kind == _object_is_monster_body ? get_monster_data(object->owner) : nullptr;
        const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
        if ((object->flags & _object_at_rest) && !(object->flags & _object_hidden) && !(d && (d->flags & 8))) {
            const world_point2d p = {object->position.x, object->position.y};
            const bool on_water = (cell->flags & (_cell_media_first | _cell_media_second)) && (object->flags & _object_floats);
            object->position.z = get_mesh_height_at_point(&p, on_water ? _height_media : _height_ground);
        }
        o = object->next_in_cell;
    }
}

// A game nobody hears loads no sounds: a sound a definition names is only looked
// for, so that a definition naming a sound the data lacks fails as in the game (the
// index stands for no loaded sound; only the sound code would read it). The
// program's registrations load them.
int16 unheard_sound(tag group, tag sound)
{
    return find_tag(group, sound) == uint32(NONE) ? int16(NONE) : int16(0);
}

int16 unheard_sound_definition(tag sound) { return unheard_sound(sound_group_tag, sound); }

} // namespace

void register_simulation_world_hooks()
{
    get_shapes_hooks().load_sequence_sound = unheard_sound_definition;
    get_world_hooks().get_sound_definition = unheard_sound_definition;
    get_world_hooks().get_ambient_sound = [](tag ambient, world_ambient_sound *out) {
        if (unheard_sound(ambient_sound_group_tag, ambient) == NONE)
            return false;
        *out = {0, 256, 0, 0, 0};
        return true;
    };
    get_map_action_hooks().get_sound_definition = unheard_sound_definition;
    simulation_hook_procedures &hooks = get_simulation_hooks();
    hooks.load_sound = unheard_sound_definition;
    hooks.new_ambient_life_action = new_ambient_life_action;
    hooks.initialize_ambient_life_state = initialize_ambient_life_state;
    hooks.reserved_teams_for_game_kind = reserved_teams_for_game_kind;
    // A unit that completes an order a map action gave reports to the action by its identifier.
    hooks.map_action_succeeded = [](int16 identifier) { map_action_succeeded(find_map_action(identifier)); };

    simulation_world_hooks &world = get_simulation_world_hooks();
    world.map_width = [] { return mesh_cells ? mesh_width : int16(0); };
    world.map_height = [] { return mesh_cells ? mesh_height : int16(0); };
    world.mesh_height_at_point = mesh_height_at;
    world.mesh_normal_at_point = mesh_normal_at;
    world.point_in_media = point_in_mesh_media;
    world.height_limit = mesh_height_limit;
    world.model_collision_at_cell = model_collision_around_cell;
    world.model_height_at_point = model_height_below;
    world.unit_palette_count = [] { return count_marker_palette_entries(_marker_unit); };
    world.get_unit_palette_entry = [](int16 n) { return get_marker_palette_entry(_marker_unit, n); };
    world.unit_marker_count = marker_list_count;
    world.get_unit_marker = unit_marker_at;
    world.find_unit_marker = find_unit_marker_in_list;
    world.cell_flags = [](int32 x, int32 y) {
        return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height ? get_mesh_cell(x, y)->flags
                                                                                    : uint16(0);
    };
    world.cell_is_burning = cell_is_burning;
    world.cell_model = [](int32 x, int32 y) {
        return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height ? get_mesh_cell(x, y)->model
                                                                                    : int16(NONE);
    };

    world.line_hits_model = [](const world_point3d *start, const world_point3d *end, angle elevation) {
        if (!mesh_cells)
            return false;
        bool first = false, last = false;
        line_hits_model(start, end, elevation, &first, &last);
        return first || last;
    };
    world.walk_cells_along_line = [](const world_point2d *start, const world_point2d *end, cell_walk_procedure visit,
                                     void *data) { return mesh_cells && walk_mesh_cells_along_line(start, end, visit, data); };

    // The world's placement makes the armies: palette entries resolve their units,
    // markers make monsters.
    marker_type_hooks &markers = get_marker_type_hooks();
    markers.unit_palette = resolve_unit_marker;
    markers.new_unit = new_monster;
    // Projectile markers lay objects at rest about the map (kegs, quivers).
    markers.projectile_palette = resolve_projectile_marker_palette;
    markers.new_projectile = place_projectile_marker;
    markers.delete_projectile = delete_object;

    world_hook_procedures &definitions = get_world_hooks();
    definitions.get_object_definition = [](tag t) { return get_definition(get_object_definitions(), t); };
    definitions.get_projectile_definition = [](tag t) { return get_definition(get_projectile_definitions(), t); };
    definitions.get_projectile_group_definition = [](tag t) {
        return get_definition(get_projectile_group_definitions(), t);
    };

    // Area damage walks the simulation's objects and hands each hit to its owner.
    definitions.cell_first_object = get_cell_first_object;
    definitions.get_damage_target = [](int16 object, damage_target *target) {
        const object_data *o = get_object_data(object);
        if (!o)
            return false;
        target->identifier = o->identifier;
        target->flags = o->flags;
        target->position = o->position;
        target->kind = o->kind;
        target->owner = o->owner;
        const monster_data *m = o->kind == _object_is_monster_body ? get_monster_data(o->owner) : nullptr;
        target->owner_identifier = m ? m->identifier : uint16(0);
        target->next_in_cell = o->next_in_cell;
        return true;
    };
    definitions.damage_monster = [](const damage_definition *definition, damage_context *context, int16 monster) {
        damage_monster(definition, context, monster);
    };
    definitions.damage_projectile_object = damage_projectile_object;
    // A model effect's projectile, loosed at its point with no source and no target.
    definitions.launch_projectile = [](int16 definition, const world_point3d *point) {
        projectile_request request = {};
        request.definition = definition;
        request.position = *point;
        request.damage_scale = 256;
        request.source_monster = request.source_projectile = request.source_object = request.target_monster = NONE;
        new_projectile(&request);
    };
    // A mesh being written counts the teams in use and relinks the objects.
    mesh_hooks &mesh = get_mesh_hooks();
    mesh.count_teams_in_use = [] { return int32(get_team_array()->count); };
    mesh.rebuild_object_cell_lists = rebuild_object_cell_lists;
}

void register_world_game_hooks()
{
    register_world_object_hooks();
    get_local_projectile_hooks().get_object = [](int16 object, int16 salt, local_projectile_object *state) {
        const object_data *o = get_object_data(object);
        if (!o || int16(o->identifier) != salt)
            return false;
        state->position = o->position;
        state->radius = o->radius;
        state->height_low = o->bottom;
        state->height_high = o->top;
        // A body shown only where the local side sees hides its effects with it.
        state->tested_for_visibility = (o->flags & _object_seen_only) != 0;
        state->cell_visibility =
            uint16(cell_visibility(front_visibility_buffer, o->position.x >> 9, o->position.y >> 9) & 3);
        return true;
    };
    media_hooks &media = get_media_hooks();
    media.get_local_projectile_group_definition = [](tag t) {
        return get_definition(get_local_projectile_group_definitions(), t);
    };
    media.new_local_projectile_group = [](int16 definition, const world_point3d *point) {
        local_projectile_group_request request{};
        request.definition = definition;
        request.point = *point;
        request.central_object = request.source_object = NONE;
        request.intensity = 65535;
        request.shading_set = NONE;
        const int16 group = new_local_projectile_group(&request);
        set_local_projectile_group_count(group, NONE);
        return group;
    };
    media.add_local_projectile = [](int16 group, const world_point3d *point) { add_local_projectile(group, point); };
    media.get_collection_reference = [](tag t) { return get_definition(get_collection_reference_definitions(), t); };
    // A media's effects are projectile groups of the simulation's (a wading unit's splash).
    media.get_projectile_group = [](tag t) { return get_definition(get_projectile_group_definitions(), t); };
    marker_type_hooks &markers = get_marker_type_hooks();
    markers.local_projectile_group_palette = local_projectile_group_palette_proc;
    markers.new_local_projectile_group = new_local_projectile_group_from_marker;
    markers.delete_local_projectile_group = delete_local_projectile_group;
    simulation_world_hooks &simulation = get_simulation_world_hooks();
    // Effects are drawing only: a group the data lacks is simply not shown.
    simulation.load_local_projectile_group = [](tag t) {
        if (t == 0 || t == tag(NONE) || find_tag(local_projectile_group_tag, t) == uint32(NONE))
            return int16(NONE);
        return get_definition(get_local_projectile_group_definitions(), t);
    };
    simulation.new_local_projectile_group = new_local_group_from_simulation;
    simulation.stop_local_projectile_group = stop_local_projectile_group;
    simulation.load_mesh_effect = [](tag t) { return get_definition(get_mesh_effect_definitions(), t); };
    simulation.new_mesh_effect = [](int16 definition, const world_point3d *point) {
        new_mesh_effect(definition, point->x, point->y);
    };
    simulation.particle_density_at = [](const world_point3d *point) { return int16(particle_density_at(point)); };
    mesh_hooks &mesh = get_mesh_hooks();
    mesh.get_ambient_sound_definition = [](tag t) { return unheard_sound(ambient_sound_group_tag, t); };
    mesh.get_connector_definition = get_connector_definition;
    // Which texels lie under water: the simulation's units wade and float by it.
    mesh.build_media_coverage_rows = [](const uint16 *region, int32 size) {
        build_media_coverage_rows(region, size, mesh_width, mesh_height);
    };
    mesh.dispose_media_coverage = dispose_media_coverage;
    mesh.point_in_media = point_in_media;
    mesh.read_map_actions = read_map_actions;
    mesh.dispose_map_actions = dispose_map_actions;
    mesh.preload_map_action_tags = preload_map_action_tags;
    mesh.write_map_actions = write_map_actions;
    marker_type_hooks &placed = get_marker_type_hooks();
    placed.model_palette = model_palette_proc;
    placed.new_model = new_model_from_marker;
    placed.delete_model = delete_model;
    placed.scenery_palette = scenery_palette_proc;
    placed.new_scenery = new_scenery_from_marker;
    placed.delete_scenery = delete_scenery_object;
    placed.model_animation_palette = model_animation_palette_proc;
    placed.new_model_animation = new_model_animation_from_marker;
    placed.delete_model_animation = delete_model_animation;
}

void register_world_object_hooks()
{
    world_hook_procedures &hooks = get_world_hooks();
    hooks.refresh_monsters_near_cell = refresh_monsters_near_cell;
    hooks.alert_units_near_fire = alert_units_near_fire;
    hooks.find_map_action = find_map_action;
    hooks.reseat_cell_objects = reseat_cell_objects;
    // Flag scenery of the game's kind becomes a flag; area damage reaches flags.
    hooks.new_flag = [](void *marker, int16 owner) { return new_flag(static_cast<marker_data *>(marker), owner); };
    hooks.hit_flag = hit_flag;
    hooks.map_action_succeeded = map_action_succeeded;
    hooks.map_action_error = map_action_error;
    hooks.get_object_definition = [](tag t) { return get_definition(get_object_definitions(), t); };
    hooks.get_projectile_definition = [](tag t) { return get_definition(get_projectile_definitions(), t); };
    hooks.get_projectile_group_definition = [](tag t) {
        return get_definition(get_projectile_group_definitions(), t);
    };
    hooks.get_object_animation = [](int16 object, world_object_animation *state) {
        const object_data *o = get_object_data(object);
        if (!o)
            return false;
        *state = {o->collection, o->sequence, o->frame, o->frame_tick, o->ticks_per_frame, o->flags};
        return true;
    };
    hooks.set_object_animation = [](int16 object, int16 animation) {
        if (object_data *o = get_object_data(object))
            o->render_bytes[1] = int8(animation);
    };
    hooks.new_object = [](const world_object_placement *w) {
        object_placement p{};
        p.flags = 1;
        p.definition = w->definition;
        p.kind = w->kind;
        p.owner = w->owner;
        p.scale = w->scale;
        p.position = w->position;
        p.facing = angle(w->orientation[0]);
        p.orientation = uint16(w->orientation[5]);
        p.collection = w->collection;
        p.color_variant = w->color_table;
        return new_object(&p);
    };
    hooks.delete_object = delete_object;
    hooks.get_object_point = get_object_point;
    hooks.get_object_state = [](int16 object, world_object_state *state) {
        const object_data *o = get_object_data(object);
        if (!o)
            return false;
        *state = {o->identifier, int16(o->kind), o->flags, o->position, o->collection, o->sequence, o->scale,
                  o->vitality, o->maximum_vitality, {o->top, o->bottom}};
        return true;
    };
    hooks.set_object_sequence = set_object_sequence;
    hooks.change_object = [](int16 object, int16 kind, uint32 set_flags, uint32 clear_flags) {
        if (object_data *o = get_object_data(object)) {
            set_object_kind(object, kind);
            const uint32 flags = (o->flags | set_flags) & ~clear_flags;
            o->flags = (flags & ~uint32(_object_solid)) | (o->flags & _object_solid);
            set_object_solid(object, (flags & _object_solid) != 0);
        }
    };
    hooks.move_object_to = [](int16 object, const world_point3d *position) {
        if (!get_object_data(object))
            return;
        unlink_object_from_cell(object);
        get_object_data(object)->position = *position;
        link_object_to_cell(object);
    };
    hooks.get_object_definition_size = [](int16 definition, int16 *size, int16 *variance) {
        const object_definition *d = get_object_definition(definition);
        if (!d)
            return false;
        *size = d->scale;
        *variance = d->scale_extra;
        return true;
    };
    // A damaged or destroyed scenery object's projectile group.
    hooks.new_projectile_group = [](int16 group, int16 object, const world_point3d *point, int16 push) {
        projectile_group_request request = {};
        request.group = group;
        request.color_object = request.spawn_object = object;
        request.source_monster = NONE;
        request.point = *point;
        request.push_length = push;
        new_projectile_group(&request);
    };
    // Lightning and fire hurt what stands at a point through the one damage entry.
    hooks.cause_damage_at = [](const int16 words[8], const int16 cause[3], const world_point3d *point) {
        damage_definition definition = {words[0], uint16(words[1]), words[2], words[3],
                                        words[4], words[5],         words[6], words[7]};
        damage_context context = {};
        context.source_unit = cause[0];
        context.source_monster = cause[1];
        context.source_identifier = cause[2];
        context.reaction_group = NONE;
        context.target_identifier = NONE;
        context.point = *point;
        context.falloff = 256;
        cause_damage(NONE, &definition, &context);
    };
    hooks.damage_object = [](int16 object, const void *damage, int16 amount, uint16 *out_flags) {
        int16 applied = 0;
        return damage_object(object, static_cast<const damage_definition *>(damage), amount, 0, out_flags, &applied);
    };
    hooks.push_object = [](int16 object, const world_point3d *from, int16 push) {
        object_data *o = get_object_data(object);
        if (!o)
            return;
        world_point3d centre;
        get_object_point(1, object, &centre);
        world_vector3d v;
        direction_vector3d(&v, from, &centre, push);
        o->velocity[0] = int16(o->velocity[0] + v.i);
        o->velocity[1] = int16(o->velocity[1] + v.j);
        o->velocity[2] = int16(o->velocity[2] + v.k);
    };
}


void add_world_map_setup(map_setup_hooks *m)
{
    m->initialize_local_physics_for_new_map = initialize_local_physics_for_new_map;
    m->initialize_particle_systems_for_new_map = [] {
        const mesh_header *h = get_mesh_header();
        initialize_particle_systems_for_new_map(h ? h->particle_system_tag : tag(NONE));
    };
    m->initialize_mesh_connectors = place_mesh_connectors;
    m->initialize_fire_for_new_map = initialize_fire_for_new_map;
    m->initialize_lightning_for_new_map = initialize_lightning_for_new_map;
    m->initialize_model_effects_for_new_map = initialize_model_effects_for_new_map;
    m->initialize_mesh_effects_for_new_map = initialize_mesh_effects_for_new_map;
    m->initialize_models_for_new_map = initialize_models_for_new_map;
    m->initialize_model_animations_for_new_map = initialize_model_animations_for_new_map;
    m->initialize_scenery_for_new_map = initialize_scenery_for_new_map;
    m->initialize_explosions_for_new_map = initialize_explosions_for_new_map;
    m->initialize_connectors_for_new_map = [] { initialize_connectors_for_new_map(); };
    // The wind the mesh header names; a map without one has no wind.
    m->initialize_wind_for_new_map = [] {
        const mesh_header *h = get_mesh_header();
        initialize_wind_for_new_map(h ? h->wind_tag : tag(NONE));
    };
}

void add_world_map_dispose(map_dispose_hooks *d)
{
    d->dispose_local_physics = dispose_local_physics;
    d->dispose_particle_systems = dispose_particle_systems;
    d->dispose_models = dispose_models;
    d->dispose_model_animations = dispose_model_animations;
    d->dispose_wind = dispose_wind;
    d->dispose_connectors = dispose_connectors;
    d->dispose_fire = dispose_fire_cells;
    d->dispose_lightning = dispose_lightning;
    d->dispose_model_effects = dispose_model_effects;
    d->dispose_mesh_effects = dispose_mesh_effects;
    d->dispose_scenery = dispose_scenery;
    d->dispose_explosions = dispose_explosions;
}


void add_map_action_map_setup(map_setup_hooks *m)
{
    m->new_map_action_parameter_buffer = new_map_action_parameter_buffer;
    m->initialize_sniffing = initialize_sniffing;
}

void add_map_action_map_dispose(map_dispose_hooks *d)
{
    d->dispose_map_actions = dispose_map_actions;
    d->dispose_sniffing = dispose_sniffing;
}

} // namespace vask
