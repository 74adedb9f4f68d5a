// The world's registrations: the ambient sound the mesh header names and the sound
// sources its markers place come from the sound code; the sound code asks the
// terrain for the map's extent, its own ambient sound, palette entries and the
// level's film name and for the fires' and the weather's ambient sounds, and the
// world asks it for the listener and an ambient sound's levels and distances; model
// animations look up and play their sounds; the models',
// scenery's, connectors' and wind's map set-up and disposal steps. The renderer's,
// the map actions' and the simulation's entries join here as their subsystems arrive.
#include "program/world_hooks.h"

#include "graphics/collection_references.h"
#include "map_actions/map_actions.h"
#include "program/render_hooks.h"
#include "sound/sound_definitions.h"
#include "sound/sound_hooks.h"
#include "sound/sound_manager.h"
#include "sound/sound_sources.h"
#include "tag_files/tag_files.h"
#include "world/connectors.h"
#include "world/explosions.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_physics.h"
#include "world/local_projectile_drawing.h"
#include "world/local_projectile_groups.h"
#include "world/media.h"
#include "world/mirror_groups.h"
#include "world/particle_systems.h"
#include "world/mesh_effects.h"
#include "world/model_effects.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world_hooks.h"
#include "render/effect_images.h"
#include "render/observer.h"
#include "render/render_scene.h"
#include "simulation/simulation_hooks.h"
#include "simulation/flags.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_movement.h"
#include "simulation/monsters.h"
#include "simulation/movement_orders.h"
#include "simulation/objects.h"
#include "simulation/visibility.h"
#include "simulation/projectiles.h"

#include <cstring>

namespace vask {

namespace {

// The weather of every view: a scene hook of key 0, its pictures in a list of their
// own (the scene build draws the world's other effects into the depth buckets).
void draw_weather_scene_hook(view_data *view, visible_region *region, render_item_list *items)
{
    effect_view effects;
    fill_effect_view(&effects, view, region, items);
    draw_particles(&effects);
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

void register_world_effect_hooks()
{
    world_hook_procedures &hooks = get_world_hooks();
    hooks.draw_effect_image = [](void *view, void *items, const effect_image *image) {
        draw_effect_image(static_cast<view_data *>(view), static_cast<render_item_list *>(items), image);
    };
    hooks.add_effect_shadow = [](void *view, int16 list, int32 x, int32 y, int16 collection, int16 bitmap,
                                 uint16 strength) {
        add_effect_shadow(static_cast<view_data *>(view), list, x, y, collection, bitmap, strength);
    };
    hooks.draw_effect_quad = [](void *view, void *items, const effect_quad *quad) {
        draw_effect_quad(static_cast<view_data *>(view), static_cast<render_item_list *>(items), quad);
    };
    hooks.get_observer_location = [](int32 *x, int32 *y) {
        observer_location location = {};
        get_observer_location(&location);
        *x = location.x;
        *y = location.y;
    };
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
}

// An ambient sound as the world's fires and weather use it; a tag the data lacks is
// looked for before loading, so that a missing one reports nothing on every pass.
bool get_world_ambient_sound(tag ambient_tag, world_ambient_sound *out)
{
    if (ambient_tag == 0 || ambient_tag == tag(NONE) || find_tag(ambient_sound_group_tag, ambient_tag) == uint32(NONE))
        return false;
    const int16 index = get_definition(get_ambient_sound_definitions(), ambient_tag);
    const ambient_sound_definition *a = get_ambient_sound_definition(index);
    if (!a)
        return false;
    const sound_definition *looping =
        a->looping_sound_index == NONE ? nullptr : get_sound_definition(a->looping_sound_index);
    *out = {index, looping ? looping->volume_base : int16(256), looping ? looping->volume_spread : int16(0),
            a->full_volume_distance, a->silent_distance};
    return true;
}

} // namespace

void add_world_effect_scene_hooks()
{
    add_scene_hook(0, draw_weather_scene_hook);
}

void register_world_hooks()
{
    register_world_effect_hooks();
    world_hook_procedures &world = get_world_hooks();
    world.get_sound_listener = [](world_point3d *point) {
        const observer_sound_listener *listener = get_observer_sound_listener();
        if (!listener)
            return false;
        *point = {listener->x, listener->y, listener->z};
        return true;
    };
    world.get_ambient_sound = get_world_ambient_sound;
    mesh_hooks &mesh = get_mesh_hooks();
    mesh.get_ambient_sound_definition = [](tag t) { return get_definition(get_ambient_sound_definitions(), t); };
    mesh.get_connector_definition = get_connector_definition;
    mesh.read_map_actions = read_map_actions;
    mesh.dispose_map_actions = dispose_map_actions;
    mesh.preload_map_action_tags = preload_map_action_tags;
    mesh.write_map_actions = write_map_actions;
    fill_render_mesh_procedures(mesh);
    marker_type_hooks &markers = get_marker_type_hooks();
    markers.sound_source_palette = [](marker_palette_entry *entry) { ambient_sound_palette_proc(entry); };
    markers.new_sound_source = [](marker_data *marker) { return new_sound_source_from_marker(marker); };
    markers.model_palette = model_palette_proc;
    markers.new_model = new_model_from_marker;
    markers.delete_model = delete_model;
    markers.scenery_palette = scenery_palette_proc;
    markers.new_scenery = new_scenery_from_marker;
    markers.delete_scenery = delete_scenery_object;
    markers.model_animation_palette = model_animation_palette_proc;
    markers.new_model_animation = new_model_animation_from_marker;
    markers.delete_model_animation = delete_model_animation;
}

void register_world_sound_hooks()
{
    sound_hooks &s = get_sound_hooks();
    s.add_fire_ambient_sounds = add_fire_ambient_sounds;
    s.get_particle_ambient_sound = get_particle_ambient_sound;
    s.get_map_extent = [](world_point2d *low, world_point2d *high) {
        *low = {0, 0};
        *high = {int32(mesh_width) * 512, int32(mesh_height) * 512};
    };
    s.get_map_ambient_sound = [] {
        const mesh_header *h = get_mesh_header();
        return h ? h->ambient_sound_index : int16(NONE);
    };
    s.get_marker_palette_entry = [](int16 type, int16 n) -> void * { return get_marker_palette_entry(type, n); };
    s.get_level_movie_name = [](tag level, char name[64]) {
        mesh_header header;
        if (!read_mesh_header(level, &header) || !header.added_in_version_10[0])
            return false;
        std::memcpy(name, header.added_in_version_10, 64);
        name[63] = 0;
        return true;
    };
}


namespace {
void register_world_object_hooks();
} // namespace

void register_world_model_hooks()
{
    register_world_object_hooks();
    world_hook_procedures &hooks = get_world_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.play_sound = [](int16 sound, int16 owner, const int32 *location, int16 factor) {
        // The place is a copy on this stack: the channel must not follow it.
        sound_location where{{location[0], location[1], location[2]}, {location[3], location[4], location[5]}};
        play_sound_at(sound, owner, &where, factor);
    };
}

namespace {

// The ground state of every unit whose body stands in the 3 x 3 cells round the
// cell: its blocked directions at the body's position, and a new plan.
void refresh_monsters_near_cell(int16 cell_x, int16 cell_y)
{
    for (int32 y = cell_y - 1; y <= cell_y + 1; ++y)
        for (int32 x = cell_x - 1; x <= cell_x + 1; ++x) {
            if (x < 0 || y < 0 || x >= mesh_width || y >= mesh_height)
                continue;
            for (int16 o = get_cell_first_object(x, y); o != NONE;) {
                const object_data *body = get_object_data(o);
                if (!body)
                    break;
                if (body->kind == _object_is_monster_body) {
                    if (monster_data *m = get_monster_data(body->owner)) {
                        const world_point2d p = {body->position.x, body->position.y};
                        m->blocked_directions = get_impassable_triangles(m->impassable_terrain, &p);
                        m->flags |= _monster_replan;
                    }
                }
                o = body->next_in_cell;
            }
        }
}

// Units round a cell that starts or stops burning: those whose bodies fear fire (a
// positive fire modifier, the fifth damage modifier) are flagged; when it starts,
// the free ones standing on or beside it step one cell further away.
void alert_units_near_fire(int16 cell_x, int16 cell_y, bool on)
{
    for (int32 y = cell_y - 2; y <= cell_y + 2; ++y)
        for (int32 x = cell_x - 2; x <= cell_x + 2; ++x) {
            if (x < 0 || y < 0 || x >= mesh_width || y >= mesh_height)
                continue;
            for (int16 o = get_cell_first_object(x, y); o != NONE;) {
                const object_data *body = get_object_data(o);
                if (!body)
                    break;
                const object_definition *d = get_object_definition(body->definition);
                monster_data *m = body->kind == _object_is_monster_body ? get_monster_data(body->owner) : nullptr;
                if (m && d && d->damage_modifiers[4] > 0) {
                    m->flags |= 32;
                    const int32 dx = x - cell_x, dy = y - cell_y;
                    if (on && m->target == NONE && !(m->flags & 0x80000000u) && dx >= -1 && dx <= 1 && dy >= -1 &&
                        dy <= 1) {
                        const world_point2d goal = {
                            pin(body->position.x + dx * 512, int32(0), int32(mesh_width) * 512 - 1),
                            pin(body->position.y + dy * 512, int32(0), int32(mesh_height) * 512 - 1)};
                        set_monster_movement_goal(body->owner, 1, &goal, 0, m->final_facing);
                    }
                }
                o = body->next_in_cell;
            }
        }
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

void register_world_object_hooks()
{
    world_hook_procedures &hooks = get_world_hooks();
    hooks.refresh_monsters_near_cell = refresh_monsters_near_cell;
    hooks.alert_units_near_fire = alert_units_near_fire;
    hooks.find_map_action = find_map_action;
    hooks.start_camera_shake = [](int16 kind) { start_camera_shake(kind, NONE, uint32(NONE)); };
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
            o->kind = uint8(kind);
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

} // namespace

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

} // namespace vask
