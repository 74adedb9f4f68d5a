// The simulation's calls up to the interface, map actions, the renderer and sound,
// and down to the world's modules that are not registered with it yet. Each entry
// left out keeps its do-nothing default.
#include "program/simulation_hooks.h"

#include "interface/screen_text.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "sound/interface_sounds.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "world/mesh.h"

namespace vask {

void register_simulation_hooks()
{
    static simulation_hook_procedures hooks = default_simulation_hook_procedures();
    hooks.queue_interface_sound = queue_interface_sound;
    hooks.post_message = [](const char *text) { post_message(0, "%s", text); };
    // A line to the sender's team only is not shown to another team.
    hooks.chat_message = [](int16 player, uint16 flags, const char *text) {
        const player_data *speaker = get_player_data(player);
        if ((flags & 0x1) && local_team_index != NONE && (!speaker || speaker->team != local_team_index))
            return;
        add_message_log_line(0, player, text);
    };
    hooks.load_sound = [](tag sound_tag) { return get_definition(get_sound_definitions(), sound_tag); };
    hooks.play_object_sound = [](int16 sound, int16 object) { play_owner_sound(sound, object, 256); };
    hooks.stop_sounds_of_owner = stop_sounds_of_owner;
    set_simulation_hook_procedures(&hooks);
    // The terrain the path search and the movement step read, straight from the mesh.
    static simulation_world_procedures world = default_simulation_world_procedures();
    world.cell_flags = [](int32 x, int32 y) {
        return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height ? get_mesh_cell(x, y)->flags
                                                                                  : uint16(0);
    };
    world.cell_model = [](int32 x, int32 y) {
        return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height ? get_mesh_cell(x, y)->model
                                                                                  : int16(NONE);
    };
    set_simulation_world_procedures(&world);
}

} // namespace vask
