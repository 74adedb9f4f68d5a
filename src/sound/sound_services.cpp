// The sound code's table of calls into the world, the camera and the game interface,
// each defaulting to a procedure that does nothing until the program's top registers
// the real one.
#include "sound/sound_services.h"

namespace vask {

namespace {

// Holds one static table of function pointers through which the sound code reaches the camera, the
// terrain and the interface. Registration lays the supplied entries over the defaults, and readers
// get a reference to the same table, so a later registration shows through references already
// held. The initialisers are positional and must follow the order of the struct's members. No
// entry is ever null, so callers can call one without testing it.
sound_services services = {
    [](sound_listener *) { return false; },
    [](int16, world_point3d *) { return false; },
    [](const world_point2d *) { return false; },
    [](const world_point2d *) { return world_distance(0); },
    [](world_point2d *low, world_point2d *high) { *low = *high = {0, 0}; },
    [](void *, int16, ambient_candidate_procedure) {},
    [](int16 *, int16 *) { return false; },
    [] { return int16(NONE); },
    [](int16, int16) -> void * { return nullptr; },
    [](tag, char *) { return false; },
    [](const char *) {},
    [] { return false; },
    [](const char *, const char *, int16) {},
    [] {},
    [] {},
    [] {},
    [] { return false; },
    [](bool) {},
    [] {},
};

// Both parameters deduce the same pointer type, so a procedure with another signature fails to
// compile.
template <typename procedure>
void take(procedure &slot, procedure given)
{
    if (given)
        slot = given;
}

} // namespace

// Each member of the struct needs its own line here; one left out would keep its default without
// any error. The table passed in may be partly filled, but the pointer to it must not be null.
void register_sound_services(const sound_services *given)
{
    take(services.get_listener, given->get_listener);
    take(services.get_owner_location, given->get_owner_location);
    take(services.point_in_media, given->point_in_media);
    take(services.get_mesh_height_at_point, given->get_mesh_height_at_point);
    take(services.get_map_extent, given->get_map_extent);
    take(services.add_fire_ambient_sounds, given->add_fire_ambient_sounds);
    take(services.get_particle_ambient_sound, given->get_particle_ambient_sound);
    take(services.get_map_ambient_sound, given->get_map_ambient_sound);
    take(services.get_marker_palette_entry, given->get_marker_palette_entry);
    take(services.get_level_movie_name, given->get_level_movie_name);
    take(services.post_message, given->post_message);
    take(services.captions_wanted, given->captions_wanted);
    take(services.display_caption, given->display_caption);
    take(services.dispose_current_map, given->dispose_current_map);
    take(services.release_memory_pool, given->release_memory_pool);
    take(services.reallocate_memory_pool, given->reallocate_memory_pool);
    take(services.film_stop_requested, given->film_stop_requested);
    take(services.show_cursor, given->show_cursor);
    take(services.clear_interface, given->clear_interface);
}

const sound_services &get_sound_services() { return services; }

} // namespace vask
