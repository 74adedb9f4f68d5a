// The simulation's registrations above the game itself: its calls up to sound, the
// interface and the camera. Its calls to the world and the map actions, which a game
// needs whether it is shown or not, are the game tables' (program/game_hooks.cpp).
// Each entry left out keeps its do-nothing default.
#include "program/simulation_hooks.h"
#include "program/postgame_report_flow.h"
#include "shell/game_preferences.h"
#include "shell/world_clock.h"
#include "tag_files/string_definitions.h"
#include "render/overhead_map.h"

#include "render/automatic_camera.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "sound/interface_sounds.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "tag_files/definitions.h"

namespace vask {

void register_simulation_hooks()
{
    simulation_hook_procedures &hooks = get_simulation_hooks();
    hooks.queue_interface_sound = queue_interface_sound;
    hooks.playback_game_decided = postgame_report_game_decided;
    hooks.post_message = [](const char *text) { post_message(0, "%s", text); };
    // A line to the sender's team only is not shown to another team.
    hooks.chat_message = [](int16 player, uint16 flags, const char *text) {
        const player_data *speaker = get_player_data(player);
        if ((flags & 0x1) && local_team_index != NONE && (!speaker || speaker->team != local_team_index))
            return;
        add_message_log_line(0, player, text);
    };
    // The numbered groups the local player stored come back from its selection commands
    // (a film rebuilds them so); other players' groups are theirs alone.
    hooks.set_selection_group = [](int16 player, int16 group, int16 count, const int16 *monsters) {
        if (player != local_player_index)
            return;
        int16 identifiers[maximum_selection_monsters];
        const int16 n = pin(count, int16(0), maximum_selection_monsters);
        monster_indices_to_identifiers(monsters, identifiers, n);
        set_selection_group(group, n, identifiers);
    };
    // A teammate's drawing on the overhead map.
    hooks.add_map_drawing = receive_overhead_map_drawing;
    hooks.load_sound = [](tag sound_tag) { return get_definition(get_sound_definitions(), sound_tag); };
    hooks.play_object_sound = [](int16 sound, int16 object) { play_owner_sound(sound, object, 256); };
    hooks.stop_sounds_of_owner = stop_sounds_of_owner;
    hooks.offer_object_to_camera = [](int16 object, int16 player) { offer_automatic_camera_target(object, int8(player)); };
    // A unit that leaves the local player (or joins it) leaves its selection.
    hooks.selection_monster_removed = [](int16 monster) { selection_monster_removed(monster, 0); };
    hooks.selection_monster_changed = selection_monster_changed;
    hooks.parental_lock_on = [] { return (get_game_preferences_flags() & _game_pref_parental_lock) != 0; };
    hooks.local_team_eliminated = [] {
        if (get_game_data()->game_type == _game_type_network && (get_game_preferences_flags() & 0x80)) {
            // The eliminated player watches the rest through the automatic camera.
            set_camera_mode_flags(4);
            const int16 list = load_string_list(four_cc("inct"));
            display_caption(get_string_from_list(list, 0), get_string_from_list(list, 1), 15);
        }
    };
}

} // namespace vask
