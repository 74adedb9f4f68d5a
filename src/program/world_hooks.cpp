// The world's registrations: the ambient sound the mesh header names and the sound
// sources its markers place come from the sound code; the sound code asks the
// terrain for the map's extent, its own ambient sound, palette entries and the
// level's film name; model animations look up and play their sounds; the models',
// scenery's, connectors' and wind's map set-up and disposal steps. The renderer's,
// the map actions' and the simulation's entries join here as their subsystems arrive.
#include "program/world_hooks.h"

#include "map_actions/map_actions.h"
#include "program/render_hooks.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_sources.h"
#include "world/connectors.h"
#include "world/explosions.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/scenery.h"
#include "world/wind.h"
#include "world/world_hooks.h"

#include <cstring>

namespace vask {

void register_world_hooks()
{
    mesh_hooks &mesh = get_mesh_hooks();
    mesh.get_ambient_sound_definition = [](tag t) { return get_definition(get_ambient_sound_definitions(), t); };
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
    markers.model_animation_palette = model_animation_palette_proc;
    markers.new_model_animation = new_model_animation_from_marker;
    markers.delete_model_animation = delete_model_animation;
}

void add_world_sound_services(sound_services *s)
{
    s->get_map_extent = [](world_point2d *low, world_point2d *high) {
        *low = {0, 0};
        *high = {int32(mesh_width) * 512, int32(mesh_height) * 512};
    };
    s->get_map_ambient_sound = [] {
        const mesh_header *h = get_mesh_header();
        return h ? h->ambient_sound_index : int16(NONE);
    };
    s->get_marker_palette_entry = [](int16 type, int16 n) -> void * { return get_marker_palette_entry(type, n); };
    s->get_level_movie_name = [](tag level, char name[64]) {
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
    world_hook_procedures &hooks = get_world_hooks();
    hooks.get_sound_definition = [](tag t) { return get_definition(get_sound_definitions(), t); };
    hooks.play_sound = [](int16 sound, int16 owner, const int32 *location, int16 factor) {
        // The place is a copy on this stack: the channel must not follow it.
        sound_location where{{location[0], location[1], location[2]}, {location[3], location[4], location[5]}};
        play_sound_at(sound, owner, &where, factor);
    };
}

void add_world_map_setup(map_setup_hooks *m)
{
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
    d->dispose_models = dispose_models;
    d->dispose_model_animations = dispose_model_animations;
    d->dispose_wind = dispose_wind;
    d->dispose_connectors = dispose_connectors;
    d->dispose_scenery = dispose_scenery;
    d->dispose_explosions = dispose_explosions;
}

} // namespace vask
