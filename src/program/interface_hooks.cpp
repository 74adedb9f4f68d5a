// Registers the game interface with the shell and the frame drawing: the in-game
// text's set-up and disposal per map, the message history that saved games carry,
// and the redraw of the parts of the game view the text covers.
#include "program/interface_hooks.h"

#include "input/action_queue.h"
#include "interface/screen_text.h"
#include "program/frame_drawing.h"
#include "shell/recording.h"
#include "shell/world_clock.h"

namespace vask {

void register_interface_hooks()
{
    get_screen_text_hooks().invalidate_game_view_rect = invalidate_game_view_rect;

    get_map_setup_hooks().initialize_screen_text_for_new_map = initialize_screen_text_for_new_map;
    get_map_dispose_hooks().dispose_screen_text = dispose_screen_text_for_map;

    get_action_queue_hooks().show_text_page = show_text_page;

    recording_hooks &films = get_recording_hooks();
    films.get_message_history = get_message_history;
    films.set_message_history = set_message_history;
}

} // namespace vask
