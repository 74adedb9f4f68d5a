// A projectile ('proj') and a projectile group ('prgr') as tags hold them (big-endian):
// loaded, then flown among the fuzz world's units for three seconds of ticks, detonated
// and expired, with the group spawned at a unit; a portable flag of the projectile is
// kicked and the flags' passes run while it flies. A damaged record is refused; a loaded
// one never makes the flight read or write outside its arrays.
#include "simulation_fuzzing.h"

#include "simulation/flags.h"
#include "world/explosions.h"
#include "world/world_hooks.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    simulation_fuzz::start();
    vask::initialize_objects();
    vask::initialize_projectiles();
    vask::initialize_monsters();
    vask::initialize_explosions();
    vask::initialize_flags();
    vask::world_hook_procedures &h = vask::get_world_hooks();
    h.cell_first_object = vask::get_cell_first_object;
    h.get_damage_target = [](vask::int16 object, vask::damage_target *target) {
        const vask::object_data *o = vask::get_object_data(object);
        if (!o)
            return false;
        *target = {o->identifier, o->flags, o->position, o->kind, o->owner, 0, o->next_in_cell};
        return true;
    };
    h.damage_projectile_object = vask::damage_projectile_object;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    constexpr size_t proj_size = sizeof(projectile_definition), prgr_size = sizeof(projectile_group_definition);
    if (size < 8)
        return 0;
    simulation_fuzz::new_map_with_units();
    initialize_explosions_for_new_map();
    // A plain body for the projectiles; the record's object tag is not looked up.
    object_definition body = {};
    body.gravity = -2;
    body.elasticity = 64;
    body.vitality = 5;
    body.scale = 256;
    const int16 body_definition = add_definition(get_object_definitions(), four_cc("fzob"), &body);

    std::vector<uint8> proj(proj_size, 0), prgr(prgr_size, 0);
    std::memcpy(proj.data(), data + 8, std::min(size - 8, proj_size));
    if (size > 8 + proj_size)
        std::memcpy(prgr.data(), data + 8 + proj_size, std::min(size - 8 - proj_size, prgr_size));
    byte_swap_records("fuzzed projectile", proj.data(), int32(proj_size), 1, projectile_definition_byte_swap);
    byte_swap_records("fuzzed projectile group", prgr.data(), int32(prgr_size), 1,
                      projectile_group_definition_byte_swap);
    auto *d = reinterpret_cast<projectile_definition *>(proj.data());
    // Nothing else is in the groups: every tag the record names fails to load, so the
    // run-time indices are those of the load step's refusals or none.
    d->object_tag = tag(NONE);
    d->collection_tag = tag(NONE);
    d->flags &= ~uint32(_projectile_lightning);
    for (tag *t : {&d->detonation_group_tag, &d->trail_tag, &d->artifact_tag, &d->expiry_tag, &d->expiry_group_tag,
                   &d->group124_tag, &d->group128_tag, &d->local_group_tag, &d->sound_tags[0], &d->sound_tags[1]})
        *t = tag(NONE);
    if (!postprocess_projectile_definition(get_projectile_definitions(), 0, 0, d)) {
        // The object definition is required: give it and load again.
        d->object_tag = four_cc("fzob");
        if (!postprocess_projectile_definition(get_projectile_definitions(), 0, 0, d)) {
            simulation_fuzz::dispose_map();
            dispose_explosions();
            return 0;
        }
    }
    // The loaded record and a copy of it that makes nothing more, as its trails and its
    // expiry (trails of trails would fill the arrays and make each run slow).
    d->object_definition = body_definition;
    d->trail = d->expiry = NONE;
    d->maximum_trails = std::min(d->maximum_trails, int16(8));
    projectile_definition copy = *d;
    copy.detonation_group = copy.expiry_group = NONE;
    const int16 definition = add_definition(get_projectile_definitions(), four_cc("fzpr"), d);
    const int16 plain = add_definition(get_projectile_definitions(), four_cc("fzcp"), &copy);
    auto *g = reinterpret_cast<projectile_group_definition *>(prgr.data());
    g->mesh_effect_tag = g->sound_tag = g->local_group_tag = tag(NONE);
    for (projectile_group_entry &e : g->entries)
        e.projectile_tag = (data[0] & 128) ? four_cc("fzpr") : four_cc("fzcp");
    int16 group = NONE;
    if (postprocess_projectile_group_definition(get_projectile_group_definitions(), 0, 0, g))
        group = add_definition(get_projectile_group_definitions(), four_cc("fzgr"), g);
    // Resolving the entries looked the two tags up in the tag files, found nothing and
    // left default records in their slots: the loaded records go back in.
    *get_projectile_definition(definition) = *d;
    *get_projectile_definition(plain) = copy;
    projectile_definition *loaded = get_projectile_definition(definition);
    loaded->trail = (data[0] & 1) ? plain : int16(NONE);
    loaded->expiry = (data[0] & 2) ? plain : int16(NONE);
    if (group != NONE) {
        loaded->detonation_group = (data[0] & 4) ? group : int16(NONE);
        projectile_group_request r = {};
        r.flags = uint32(data[1]);
        r.group = group;
        r.color_object = r.spawn_object = (data[0] & 8) ? get_monster_data(0)->body : int16(NONE);
        r.source_monster = NONE;
        r.point = {4000, 4000, 100};
        r.push_length = data[2];
        new_projectile_group(&r);
    }

    projectile_request r = {};
    r.definition = definition;
    r.flags = uint16(data[3] & 0x1F);
    r.position = {3000 + 64 * int32(data[4]), 3000, 200};
    r.velocity[0] = int16(int8(data[5]));
    r.velocity[1] = int16(int8(data[6]));
    r.velocity[2] = int16(int8(data[7]));
    r.damage_scale = 256;
    r.source_monster = (data[0] & 16) ? int16(1) : int16(NONE);
    r.source_projectile = r.source_object = NONE;
    r.target_monster = (data[0] & 32) ? int16(2) : int16(NONE);
    r.target_point = {5000, 3000, 0};
    new_projectile(&r);
    // A portable flag lying as a resting projectile of the fuzzed definition, kicked by
    // the first unit; the flags' passes run with options from the input as it flies.
    initialize_flags_for_new_map();
    object_placement flag = {};
    flag.flags = 1;
    flag.definition = body_definition;
    flag.kind = _object_is_resting_projectile;
    flag.owner = definition;
    flag.scale = 256;
    flag.position = {3500, 3200 + 16 * int32(data[2]), 0};
    flag.collection = NONE;
    const int16 flag_object = new_object(&flag);
    if (flag_object != NONE && new_flag_at_object(flag_object, NONE, int16(int8(data[3]) % 17), NONE,
                                                  (data[1] & 0x80) != 0, nullptr) != NONE)
        kick_flag(0, flag_object, int16(int8(data[5])));
    const world_point2d goal[2] = {{0, 0}, {int32(data[6]) << 6, int32(data[7]) << 6}};
    set_flag_goal(int16(data[4] & 15), 2, goal);
    for (int tick = 0; tick < 90; ++tick) {
        update_projectiles();
        update_explosions();
        if (tick % 16 == 0) {
            int16 held[16];
            update_flag_holders(uint16(data[1] & 0x1F), 15, held);
        }
        ++get_game_data()->game_time;
    }
    for (int16 i = 0; i < get_projectile_array()->high_water; ++i)
        if (get_projectile_data(i)) {
            if (data[0] & 64)
                expire_projectile(i);
            else
                detonate_projectile(nullptr, 0, i, NONE, false);
        }
    dispose_flags();
    simulation_fuzz::dispose_map();
    dispose_explosions();
    return 0;
}
