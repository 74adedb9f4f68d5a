// Fuzzes the particle system reader: the bytes are a 'part' tag loaded at a map's
// set-up (collection reference, sequence, ambient sound and splash group checked, the
// cube side and count judged); the weather then runs its cycle, the particles fall,
// splash and draw, and its sound's volume is read.
#include "effects_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    effects_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    const world_fuzzing::fixed_tags fixed = world_fuzzing::add_fixed_tags();
    local_projectile_group_definition splash{};
    splash.collection_reference_tag = fixed.reference;
    splash.local_physics_tag = tag(NONE);
    splash.ground_mark_sequence = NONE;
    splash.flags = _lpgr_ends_with_animation | _lpgr_on_media_surface;
    const uint32 splash_tag = world_fuzzing::add_local_tag(local_projectile_group_tag, "drop",
                                                           sample_data::local_projectile_group_tag_bytes(splash));
    const uint32 identifier = world_fuzzing::add_local_tag(particle_system_group_tag, "fuzz", data, size);
    effects_fuzzing::new_map();
    if (identifier != uint32(NONE) && initialize_particle_systems_for_new_map(get_tag_subgroup(identifier))) {
        for (int tick = 0; tick < 400; ++tick) {
            update_particle_system_state();
            if (tick % 2 == 0)
                update_particles(2);
            if (tick % 20 == 0) {
                const effect_view view = effects_fuzzing::whole_view(4);
                spawn_particle_splashes(&view);
                draw_particles(&view);
                draw_local_projectile_groups(&view);
            }
            if (tick == 200)
                start_particle_system_state();
        }
        const world_point3d at = {5000, 9000, 0};
        effects_fuzzing::drawn_sum += particle_density_at(&at);
        int16 sound = NONE, volume = 0;
        if (get_particle_ambient_sound(&sound, &volume))
            effects_fuzzing::drawn_sum += uint32(sound + volume);
    }
    if (identifier != uint32(NONE))
        delete_local_tag(identifier);
    if (splash_tag != uint32(NONE))
        delete_local_tag(splash_tag);
    effects_fuzzing::end_map();
    world_fuzzing::remove_fixed_tags(fixed);
    dispose_tag_files();
    return 0;
}
