// Registers the game interface with the shell and the frame drawing: the in-game
// text's set-up and disposal per map, the message history that saved games carry,
// the redraw of the parts of the game view the text covers, and the progress dialog
// of the entry-point cache's build.
#include "program/interface_hooks.h"

#include "input/action_queue.h"
#include "interface/entry_point_cache.h"
#include "interface/game_dialogs.h"
#include "interface/report_controls.h"
#include "networking/network_lockstep.h"
#include "program/film_choosers.h"
#include "program/main_loop.h"
#include "program/program_dialogs.h"
#include "sound/cd_audio.h"
#include "sound/cutscenes.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "interface/screen_text.h"
#include "interface/status_bar.h"
#include "interface/trading_dialog.h"
#include "graphics/screen.h"
#include "program/progress_dialog.h"
#include "program/frame_drawing.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "tag_files/definitions.h"
#include "tag_files/tag_files.h"

#include <algorithm>

namespace vask {

namespace {

int16 sound_definition_by_tag(definition_group *group, tag subgroup_tag)
{
    if (subgroup_tag == tag(NONE) || subgroup_tag == 0 || find_tag(group->group_tag, subgroup_tag) == uint32(NONE))
        return int16(NONE);
    return get_definition(group, subgroup_tag);
}

} // namespace

void register_interface_hooks()
{
    get_screen_text_hooks().invalidate_game_view_rect = invalidate_game_view_rect;
    // The entry-point cache shows its build in the progress dialog.
    get_entry_point_cache_hooks().progress = progress_dialog;

    // The game's dialogs: game states, levels and films, the networking's one answer,
    // and the sound's fades and movies.
    game_dialog_hooks &dialogs = get_game_dialog_hooks();
    dialogs.request_game_state = request_game_state;
    dialogs.start_level = start_level;
    dialogs.revert_to_saved_game = revert_to_saved_game;
    dialogs.load_saved_game = load_saved_game;
    dialogs.quit_current_game = quit_current_game;
    dialogs.save_film_as = save_film_as;
    dialogs.show_notice = show_notice_in_front;
    dialogs.is_network_host = is_network_host;
    dialogs.update_sounds = [] { update_sounds(1); };
    dialogs.fade_out_all_sounds = fade_out_all_sounds;
    dialogs.fade_out_cd_audio = [](int16 ticks) { fade_out_cd_audio(ticks, false); };
    // The level's movie (its slot is the mesh header's first name, the one played)
    // plays at the game's master volume, as the prologue does.
    dialogs.play_scenario_movie = [](tag map_tag, int16) {
        return int16(play_scenario_movie(map_tag, get_master_volume()));
    };
    // The narration's voice and the level end's background ambient are named by tag in
    // the level; a tag that is unset or not in the data plays nothing.
    dialogs.play_narration_sound = [](tag sound_tag) {
        if (const int16 sound = sound_definition_by_tag(get_sound_definitions(), sound_tag); sound != NONE)
            play_narration_sound(sound);
    };
    dialogs.sounds_playing = [] { return is_sound_playing(int16(NONE)); };
    dialogs.set_background_ambient_sound = [](tag ambient_tag) {
        set_background_ambient_sound(sound_definition_by_tag(get_ambient_sound_definitions(), ambient_tag));
    };
    dialogs.game_type_description = [] {
        const char *description = game_type_description();
        return description ? description : "";
    };

    // The post-game report reads the summary the scoring composed, a group for each
    // of its sections.
    static_assert(report_group_count == game_summary_sections);
    get_report_hooks().get_game_summary_text = [](report_summary *summary) {
        const game_summary_text *text = get_game_summary_text();
        summary->group_mask = text->sections;
        for (int16 k = 0; k < report_group_count; ++k)
            summary->row_counts[k] = int16(text->rows[k]);
        summary->strings = text->strings;
        summary->strings_size = int32(std::min<uint32>(text->bytes_used, sizeof(text->strings)));
        return text->sections != 0;
    };

    get_map_setup_hooks().initialize_screen_text_for_new_map = initialize_screen_text_for_new_map;
    get_map_dispose_hooks().dispose_screen_text = dispose_screen_text_for_map;

    get_action_queue_hooks().show_text_page = show_text_page;

    // The bars around the game view: opened and closed with each map, their areas
    // taken from the view, the menu and tips keys pressing their buttons.
    map_setup_hooks &setup = get_map_setup_hooks();
    setup.initialize_status_bar_for_new_map = initialize_status_bar_for_new_map;
    setup.initialize_control_bar_for_new_map = initialize_control_bar_for_new_map;
    map_dispose_hooks &dispose = get_map_dispose_hooks();
    dispose.dispose_status_bar = dispose_status_bar_for_map;
    dispose.dispose_control_bar = dispose_control_bar_for_map;
    dialogs.press_status_bar_menu_button = [] { press_status_bar_menu_button(); };
    screen_hooks &screen = get_screen_hooks();
    screen.get_status_bar_rect = get_status_bar_rect;
    screen.get_control_bar_rect = get_control_bar_rect;
    // The pregame trading dialog opens with the map, after the bars, and takes the
    // status bar's place while open.
    setup.open_trading_dialog = open_trading_dialog;
    dispose.close_trading_dialog = close_trading_dialog;
    screen.trading_dialog_is_open = trading_dialog_is_open;

    recording_hooks &films = get_recording_hooks();
    films.get_message_history = get_message_history;
    films.set_message_history = set_message_history;
}

} // namespace vask
