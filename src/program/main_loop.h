// The main loop and the game-state machine: one pass pumps the events, applies the
// pending state request, takes the input actions and advances and draws the world.
// main runs passes until the state is quit; modal dialogs run passes from inside.
#pragma once

#include "cseries/cseries.h"
#include "shell/new_game_parameters.h"
#include "shell/world_clock.h"

namespace vask {

struct new_game_parameters;

enum startup_option_flags : uint16 {
    _startup_level_named = 0x1,
    _startup_network_named = 0x2,
    _startup_arguments_parsed = 0x40,
    _startup_cdrom_mounted = 0x80,
};


void main_loop_step();
void request_game_state(int16 state);
int16 get_requested_game_state();
void update_game_state();
void set_game_state(int16 new_state);
void choose_first_game_state();
// No request, no start-up words, background collection and network start cleared.
void clear_shell_globals();
void parse_startup_arguments(const char *text);
bool tag_files_ready();
uint16 get_startup_option_flags();
tag get_startup_level_tag();
network_start_words get_network_start_words();
uint16 started_from_command_line();
bool game_is_running();
bool start_game_from_parameters(new_game_parameters *parameters);
void quit_current_game();
void end_current_game();
bool start_level(tag map_tag, bool at_once);
void restart_current_level();
bool revert_to_saved_game();
bool load_saved_game();
// Set when a film was chosen from the main menu's chooser: entering the menu then
// opens the chooser again.
void set_film_chooser_pending(bool pending);
bool film_chooser_pending();
int32 process_system_events();
// Sets the modules up without a map; a failure is logged and ends the program with status 1.
void set_up_without_map_or_exit();
void get_unlimited_range(int16 *low, int16 *high);
const char *get_legacy_folder_name();

// What the game-state machine asks of the modules above the shell; the entry file
// registers them at start-up. An empty entry does nothing, or answers as noted.
struct game_state_procedures {
    // Graphics: copy the screen preferences into the screen state and, for every
    // state but a game, ask for any mode in high detail; change the mode when the
    // state differs (step 4 of a state change).
    void (*set_up_game_state_screen)(int16 new_state);
    void (*save_screenshot)();
    // Game interface.
    void (*set_screen_notice)(int16 notice);
    void (*set_status_bar_visible)(bool visible);
    void (*set_control_bar_visible)(bool visible);
    void (*show_pregame_narration)(tag map_tag);
    void (*show_level_end_dialog)(tag map_tag);          // requests the next state itself
    void (*close_postgame_report_dialog)();
    void (*close_game_menu)();
    void (*close_game_tips_dialog)();
    // World simulation.
    void (*build_game_results)(int16 flag);
    // Networking: set-up answers 1 start, 2 quit, 0 back to the menu (empty: 0).
    int16 (*network_game_setup)(network_start_words words, new_game_parameters *parameters);
    bool (*return_to_network_gathering)(new_game_parameters *parameters, int16 end_reason, bool failed_to_start);
    bool (*synchronize_network_game_start)();                      // empty: true
    void (*leave_network_game_hook)();
    // Sound and media.
    void (*play_cutscene)(const char *movie, bool interruptible, int16 volume);
    int16 (*master_volume)();                                      // empty: 256
    void (*eject_cd)();
    void (*update_sounds)(int16 elapsed);                          // once per main-loop pass
    // Game interface: forget what it keeps of the tag database (the entry-point
    // cache) after the database was loaded again.
    void (*tag_files_reloaded)();
};
void set_game_state_procedures(const game_state_procedures *procedures);

} // namespace vask
