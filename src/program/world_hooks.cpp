// The world's registrations above the game itself: the ambient sound the mesh header
// names and the sound sources its markers place come from the sound code; the sound
// code asks the terrain for the map's extent, its own ambient sound, palette entries
// and the level's film name and for the fires' and the weather's ambient sounds, and
// the world asks it for the listener and an ambient sound's levels and distances;
// model animations look up and play their sounds; effects draw through the renderer
// and shake the camera. What the world and the simulation ask of each other is the
// game tables' (program/game_hooks.cpp), which these registrations include.
#include "program/world_hooks.h"
#include "program/game_hooks.h"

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

bool get_listener_position(world_point3d *point)
{
    const observer_sound_listener *listener = get_observer_sound_listener();
    if (!listener)
        return false;
    *point = {listener->x, listener->y, listener->z};
    return true;
}

void register_world_hooks()
{
    register_world_game_hooks();
    register_world_effect_hooks();
    world_hook_procedures &world = get_world_hooks();
    world.start_camera_shake = [](int16 kind) { start_camera_shake(kind, NONE, uint32(NONE)); };
    world.get_sound_listener = get_listener_position;
    world.get_ambient_sound = get_world_ambient_sound;
    mesh_hooks &mesh = get_mesh_hooks();
    mesh.get_ambient_sound_definition = [](tag t) { return get_definition(get_ambient_sound_definitions(), t); };
    fill_render_mesh_procedures(mesh);
    marker_type_hooks &markers = get_marker_type_hooks();
    markers.sound_source_palette = [](marker_palette_entry *entry) { ambient_sound_palette_proc(entry); };
    markers.new_sound_source = [](marker_data *marker) { return new_sound_source_from_marker(marker); };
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


void register_world_model_hooks()
{
    register_world_object_hooks();
    get_world_hooks().start_camera_shake = [](int16 kind) { start_camera_shake(kind, NONE, uint32(NONE)); };
    world_hook_procedures &hooks = get_world_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.play_sound = [](int16 sound, int16 owner, const int32 *location, int16 factor) {
        // The place is a copy on this stack: the channel must not follow it.
        sound_location where{{location[0], location[1], location[2]}, {location[3], location[4], location[5]}};
        play_sound_at(sound, owner, &where, factor);
    };
}

} // namespace vask
