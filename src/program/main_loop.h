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
// After a pass that took no input outside a running game, sleeps until the input
// timer's next tick (or an action) instead of running the next pass at once. The
// outermost pass does it by itself; a modal loop without a pass limit calls it.
void wait_after_idle_pass();
void request_game_state(int16 state);
int16 get_requested_game_state();
// Whether the window was closed since the program's game flow began.
bool window_close_requested();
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

} // namespace vask
