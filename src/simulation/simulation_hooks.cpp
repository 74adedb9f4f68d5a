// The simulation's outward calls and their do-nothing defaults; the program's top
// registers the real procedures at start-up.
#include "simulation/simulation_hooks.h"

namespace vask {

namespace {

simulation_hook_procedures hooks = default_simulation_hook_procedures();
simulation_world_procedures world = default_simulation_world_procedures();

} // namespace

simulation_hook_procedures default_simulation_hook_procedures()
{
    simulation_hook_procedures p;
    p.post_message = [](const char *) {};
    p.selection_monster_removed = [](int16) {};
    p.selection_monster_changed = [](int16) {};
    p.chat_message = [](int16, uint16, const char *) {};
    p.set_selection_group = [](int16, int16, int16, const int16 *) {};
    p.queue_interface_sound = [](int16) {};
    p.reserved_teams_for_game_kind = [](int16) { return uint16(0); };
    p.load_sound = [](tag) { return int16(NONE); };
    p.play_object_sound = [](int16, int16) {};
    p.stop_sounds_of_owner = [](int16) {};
    p.offer_object_to_camera = [](int16, int16) {};
    p.map_action_succeeded = [](int16) {};
    return p;
}

simulation_world_procedures default_simulation_world_procedures()
{
    simulation_world_procedures p;
    p.map_width = [] { return int16(0); };
    p.map_height = [] { return int16(0); };
    p.mesh_height_at_point = [](const world_point2d *, int16) { return int32(0); };
    p.mesh_normal_at_point = [](const world_point2d *, world_vector3d *normal) { *normal = {0, 0, 16384}; };
    p.point_in_media = [](const world_point2d *) { return false; };
    p.height_limit = [](int32 *) { return false; };
    p.model_collision_at_cell = [](const world_point3d *, world_point3d *, world_vector3d *, int16) { return false; };
    p.unit_palette_count = [] { return int16(0); };
    p.get_unit_palette_entry = [](int16) { return static_cast<unit_palette_entry *>(nullptr); };
    p.unit_marker_count = [] { return int16(0); };
    p.get_unit_marker = [](int16) { return static_cast<unit_marker *>(nullptr); };
    p.load_local_projectile_group = [](tag) { return int16(NONE); };
    p.particle_density_at = [](const world_point3d *) { return int16(0); };
    p.cell_flags = [](int32, int32) { return uint16(0); };
    p.cell_is_burning = [](int32, int32) { return false; };
    p.cell_model = [](int32, int32) { return int16(NONE); };
    return p;
}

void set_simulation_hook_procedures(const simulation_hook_procedures *procedures)
{
    hooks = procedures ? *procedures : default_simulation_hook_procedures();
}

const simulation_hook_procedures &simulation_hooks() { return hooks; }

void set_simulation_world_procedures(const simulation_world_procedures *procedures)
{
    world = procedures ? *procedures : default_simulation_world_procedures();
}

const simulation_world_procedures &simulation_world() { return world; }

unit_marker *find_unit_marker_by_identifier(int16 identifier)
{
    const int16 count = world.unit_marker_count();
    for (int16 i = 0; i < count; ++i) {
        unit_marker *marker = world.get_unit_marker(i);
        if (marker && marker->identifier == identifier)
            return marker;
    }
    return nullptr;
}

} // namespace vask
