// The game globals (game_data) and the world clock, and the lifecycle tables through
// which the shell drives the modules above it: the per-tick updates in their fixed
// order and the steps of map set-up and disposal. The program (src/program/) fills
// the tables at start-up; nothing here includes a higher subsystem's header.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

#include <atomic>

namespace vask {

struct new_game_parameters;
struct player_entry;

// The game-state machine's states (game_data_record's game_state); the program's
// main loop moves between them.
enum game_state : int16 {
    _state_splash = 0,
    _state_main_menu = 1,
    _state_game_in_progress = 2,
    _state_closing_picture = 4,
    _state_quit = 5,
    _state_modal_dialog = 6,
    _state_network_setup = 7,
    _state_after_network_game = 10,
    _state_start_level_or_film = 11,
    _state_level_finished = 12,
    _state_prologue = 13,
    _state_waiting_for_cdrom = 14,
    _state_none = -1,
};

enum game_type : int16 {
    _game_type_playback = 0,
    _game_type_network = 1,
    _game_type_single_player = 2,
    _game_type_demo = 3,
    number_of_game_types
};

enum game_state_flags : uint32 {
    _game_overtime_entered = 0x1,
    _game_over = 0x2,
    _game_outcome_undecided = 0x4,
    _game_out_of_sync = 0x8,
    _game_no_map = 0x10,
    _game_paused = 0x800,
    _game_real_time_clock_suspended = 0x1000,
};

enum game_options : uint32 {
    _game_option_limited_visibility = 0x4,
    _game_option_continue_campaign = 0x40,
    _game_option_single_player_rules = 0x80,
    _game_option_film_keeps_player_view = 0x400,
    _game_option_restart = 0x20000,
    _game_option_difficulty_step_mask = 0xC0000,
};

enum game_phase : int16 {
    _phase_pregame = 0,
    _phase_no_time_limit = 1,
    _phase_timed_play = 2,
    _phase_overtime = 4,
    _phase_postgame = 5,
};

constexpr int16 normal_speed_index = 5;
constexpr int16 number_of_speeds = 10;
constexpr int32 checksum_period = 512;
constexpr int32 sync_check_period = 170;
constexpr int32 stall_window = 600;

// What the running game is. One record from start-up to exit.
struct game_data_record {
    uint16 game_state;
    uint16 previous_game_state;
    uint16 difficulty;
    uint16 game_type;
    uint16 scoring_kind;
    uint16 team_setup_seed;
    uint16 network_setup_value;
    // game_state_flags. The timer thread reads the real-time clock's suspension from
    // them while the main thread changes them: one whole word.
    std::atomic<uint32> flags;
    uint32 options;
    // The version of the game that began it (the new game parameters'): a rule that
    // would play an earlier game otherwise holds from its version on.
    int16 game_version;
    // Advanced by the 30 Hz timer thread and set by the main thread: one whole word.
    std::atomic<int32> real_time_counter;
    int16 speed_index;
    int16 maximum_ticks_per_update;
    uint16 tick_fraction;
    // World ticks run since the last view was built: raised by every world tick,
    // taken and cleared by the view builder (take_ticks_run_since_last_view). The
    // drawn effects advance by it; it is drawing's alone and no part of the state
    // that films, saved games and the sync check compare.
    int32 ticks_run_since_last_view;
    int32 game_time;
    int32 time_limit;
    int32 phase_countdown;
    int16 phase;
    int32 ticks_available;
    int16 lag_state;
    int16 lag_allowance;
    // The whole real-time counter when the current stall count began, compared with
    // the whole counter (a 16-bit copy would break after half an hour of play).
    int32 stall_window_start;
    int16 stall_count;
    int16 winning_team;
    int16 end_reason;
    uint32 checksum;
    uint32 checksum_tick;
    int32 sync_check_countdown;
};

extern const int16 game_speed_table[number_of_speeds];
extern const uint16 maximum_ticks_per_update_by_type[number_of_game_types];

// The state trace (globals part): the fields of the record every machine and every
// playback of the game share (game time, phase and countdown, limits, the game's end,
// the stored checksum), not the clock's, the speed's, the lag's or the local flags.
struct state_encoder;
void encode_game_globals_state(state_encoder *encoder);

// Start-up step (allocate_game_data): the record, its game_state 65535 (no state yet); failure is out of memory (fatal).
void allocate_game_data();
game_data_record *get_game_data();

// The per-tick updates of the world's modules, run by every world tick in exactly this order.
enum world_tick_update : int16 {
    _update_lightning,
    _update_projectiles,
    _update_monsters,
    _update_mesh_effects,
    _update_map_actions,
    _update_explosions,
    _update_particle_system_state,
    _update_scoring,
    _update_model_effects,
    _update_fire_cells,
    _update_mirror_groups,
    _choose_automatic_camera_target,
    _update_map_action_camera,
    _update_connectors,
    _update_animated_scenery,
    _update_wind,
    _update_model_animations,
    number_of_world_tick_updates
};

// One named entry per slot, registered by the program at start-up; an entry does
// nothing until then.
using world_tick_procedure = hook<void()>::procedure_type;
void set_world_tick_update(int16 slot, world_tick_procedure procedure);
world_tick_procedure get_world_tick_update(int16 slot);
const char *get_world_tick_update_name(int16 slot);
// Every slot back to doing nothing.
void reset_world_tick_updates();

// The other calls the world clock makes into the modules above the shell, registered
// by the program at start-up; each entry does nothing (or answers false or 0) until then.
struct world_clock_hooks {
    // World simulation.
    hook<void(int32 tick)> execute_commands_for_tick{"execute_commands_for_tick"};      // in every world tick, after the checksum
    hook<void()> send_starting_formation{"send_starting_formation"};                  // first tick of a map that is not a playback
    hook<void()> end_pregame_trading{"end_pregame_trading"};                      // when the pregame countdown runs out
    hook<void()> send_sync_check_command{"send_sync_check_command"};                  // every 170 ticks, see update_sync_check
    hook<void(int16 flag)> build_game_results{"build_game_results"};             // at game over
    hook<void()> set_winning_team{"set_winning_team"};                         // at game over
    hook<void()> save_veteran_monsters{"save_veteran_monsters"};                    // when the postgame has ended
    hook<void()> build_game_summary_text{"build_game_summary_text"};                  // when the postgame has ended
    hook<int16()> local_team_player_count{"local_team_player_count"};                 // players of the local team, 0 without one
    hook<bool()> local_player_is_team_captain{"local_player_is_team_captain"};
    hook<bool(int16 team)> team_captain_is_computer{"team_captain_is_computer"};
    // Game interface.
    hook<void(int16 notice)> set_screen_notice{"set_screen_notice"};
    hook<void(const char *title, const char *text, int16 ticks)> display_caption{"display_caption"};
    // The first tick of a single-player map: the tips open when the "game"
    // preferences ask for them.
    hook<void()> open_tips_at_start{"open_tips_at_start"};
    hook<void(int16 end_reason)> set_game_outcome{"set_game_outcome"};
    hook<void()> update_control_bar{"update_control_bar"};
    hook<void()> update_status_bar{"update_status_bar"};
    // World: the ambient particles move once per update, after its ticks.
    hook<void(int16 ticks)> update_particles{"update_particles"};
    hook<uint32()> current_mesh_flags{"current_mesh_flags"};
    // Map actions: 1 lets a local command through, 0 drops it.
    hook<int16(const void *command)> sniff_player_command{"sniff_player_command", [](const void *) { return int16(1); }};
    // Networking.
    hook<void(int16 ticks)> update_network_game{"update_network_game"};
    hook<bool()> is_network_host{"is_network_host"};
    // This machine has just found itself out of step: the other machines are told.
    hook<void()> report_out_of_step{"report_out_of_step"};
    hook<const char *(int16 index)> get_network_message{"get_network_message"};
    // Sound.
    hook<void(bool muted)> set_sounds_muted{"set_sounds_muted"};
    hook<void(int16 sound)> queue_interface_sound{"queue_interface_sound"};
    hook<void(int16 ticks)> update_interface_sounds{"update_interface_sounds"};
};

// The program registers into the record; the tests put it back to its defaults.
world_clock_hooks &get_world_clock_hooks();

// The world clock: once per main-loop pass with the input actions the pass took.
void update_world(int16 elapsed);
// The view builder's: the ticks run since the last view (0..32767), the count then 0.
int16 take_ticks_run_since_last_view();
void initialize_game_data_for_new_map(const new_game_parameters *parameters);
void take_new_commands(int16 ticks);
void update_sync_check(int16 ticks);
void declare_out_of_sync();
void end_game(int16 flag = 0);
void set_game_undecided(bool undecided);
void lift_visibility_limit();
void set_game_paused(bool paused);
void suspend_real_time_clock(bool suspended);
// Called 30 times a second from the input timer thread.
void tick_real_time_clock();
void set_max_ticks_per_update(int16 ticks);
void change_game_speed(bool faster, bool to_the_limit);
int16 get_difficulty_level();
bool difficulty_at_least(int16 level);
bool real_time_clock_suspended();

// Set when a map is disposed and consumed by the next map's first world tick.
void set_first_tick_of_map(bool first);

// Set while a saved game is being restored (its film replayed up to the saved tick).
bool is_restoring_saved_game();
void set_restoring_saved_game(bool restoring);

// What the world clock and the map set-up ask of the program above them, registered
// at start-up; each entry does nothing until then.
struct game_flow_hooks {
    // The loading progress of a map's set-up: opened once the renderer is set up (not
    // for a demo), advanced once per set-up step, closed when the modules are set up.
    hook<void(tag map_tag, bool cache_for_another_map)> open_loading_progress{"open_loading_progress"};
    hook<void()> advance_loading_progress{"advance_loading_progress"};
    hook<void()> close_loading_progress{"close_loading_progress"};
    // After the CD-ROM cache file was built for another map: its note is shown.
    hook<void()> show_cache_note{"show_cache_note"};
    // When the postgame of a finished game has run out: the game ends (end_current_game).
    hook<void()> end_current_game{"end_current_game"};
    // Last of the disposal of a map: the dialog manager checks its list.
    hook<void()> check_dialog_list{"check_dialog_list"};
};
game_flow_hooks &get_game_flow_hooks();

// Map set-up and disposal: every module above the shell, called in the fixed order
// of initialize_vask_for_new_map and dispose_current_map (later steps read what
// earlier ones loaded). The program fills both records at start-up; an entry does
// nothing until then, and an entry that answers answers success.
struct map_setup_hooks {
    // Without the campaign continuing: what the simulation carried from the last level.
    hook<void()> clear_carried_player_results{"clear_carried_player_results"};
    hook<void()> clear_monster_initializers{"clear_monster_initializers"};
    // Every set-up, with or without a map.
    hook<void(bool with_map)> initialize_shapes_for_new_map{"initialize_shapes_for_new_map"};   // the submesh cache only with a map
    // The input's queue: the pointer's state for the new map, and the actions queued
    // before it dropped (a game without input leaves both empty).
    hook<void()> action_queue_new_map{"action_queue_new_map"};
    hook<void()> flush_input_actions{"flush_input_actions"};
    // Whether the player holds the space bar as the map loads, which saves the map's
    // preload list; without input, never.
    hook<bool()> preload_list_asked{"preload_list_asked"};
    hook<void()> initialize_fonts_for_new_map{"initialize_fonts_for_new_map"};
    hook<void()> initialize_sounds_for_new_map{"initialize_sounds_for_new_map"};
    hook<void(tag appearance)> initialize_interface_for_new_map{"initialize_interface_for_new_map"};
    // With a map: a false answer stops the set-up.
    hook<bool()> initialize_render_for_new_map{"initialize_render_for_new_map", [] { return true; }};
    hook<void()> validate_sound_list_definitions{"validate_sound_list_definitions"};
    hook<void()> initialize_interface_sounds_for_new_map{"initialize_interface_sounds_for_new_map"};
    hook<void()> initialize_local_physics_for_new_map{"initialize_local_physics_for_new_map"};
    hook<void()> initialize_models_for_new_map{"initialize_models_for_new_map"};
    hook<void()> initialize_model_animations_for_new_map{"initialize_model_animations_for_new_map"};
    hook<void()> new_map_action_parameter_buffer{"new_map_action_parameter_buffer"};
    hook<void()> initialize_objects_for_new_map{"initialize_objects_for_new_map"};
    hook<void()> initialize_scenery_for_new_map{"initialize_scenery_for_new_map"};
    hook<void()> initialize_projectiles_for_new_map{"initialize_projectiles_for_new_map"};
    hook<void()> initialize_monsters_for_new_map{"initialize_monsters_for_new_map"};
    hook<void()> initialize_explosions_for_new_map{"initialize_explosions_for_new_map"};
    hook<void()> initialize_mesh_effects_for_new_map{"initialize_mesh_effects_for_new_map"};
    hook<void()> initialize_model_effects_for_new_map{"initialize_model_effects_for_new_map"};
    hook<void()> validate_media_definitions{"validate_media_definitions"};
    hook<void()> initialize_connectors_for_new_map{"initialize_connectors_for_new_map"};
    hook<void()> initialize_lightning_for_new_map{"initialize_lightning_for_new_map"};
    hook<bool(tag map_tag)> load_mesh{"load_mesh", [](tag) { return true; }};                      // false stops the set-up
    hook<void()> resume_sound_output{"resume_sound_output"};
    hook<void()> accelerator_new_map{"accelerator_new_map"};
    hook<void()> initialize_markers_for_new_map{"initialize_markers_for_new_map"};
    hook<void(int16 player_count, const player_entry *players, int16 local_player)> build_players_and_teams{"build_players_and_teams"};
    hook<void()> initialize_game_statistics_for_new_map{"initialize_game_statistics_for_new_map"};
    hook<void()> initialize_flags_for_new_map{"initialize_flags_for_new_map"};
    hook<void()> initialize_fire_for_new_map{"initialize_fire_for_new_map"};
    hook<void()> initialize_screen_text_for_new_map{"initialize_screen_text_for_new_map"};
    hook<bool(tag observer_constants)> initialize_observer_for_new_map{"initialize_observer_for_new_map", [](tag) { return true; }};   // false stops the set-up
    hook<void()> initialize_overhead_map_for_new_map{"initialize_overhead_map_for_new_map"};
    hook<void()> initialize_wind_for_new_map{"initialize_wind_for_new_map"};
    hook<void()> initialize_particle_systems_for_new_map{"initialize_particle_systems_for_new_map"};
    hook<void()> restore_monster_initializers{"restore_monster_initializers"};               // restarting a single-player level
    hook<void()> backup_monster_initializers{"backup_monster_initializers"};
    hook<void()> place_map_markers{"place_map_markers"};
    // Only when no error is pending by then.
    hook<void()> sort_unit_definitions_by_name{"sort_unit_definitions_by_name"};
    hook<void()> build_initial_visibility{"build_initial_visibility"};
    hook<void()> start_camera_modes{"start_camera_modes"};
    hook<void()> initialize_sniffing{"initialize_sniffing"};
    hook<void()> initialize_mesh_connectors{"initialize_mesh_connectors"};
    hook<void()> preload_submesh_textures{"preload_submesh_textures"};
    hook<void()> preload_monster_collections{"preload_monster_collections"};
    hook<void()> update_scoring{"update_scoring"};
    hook<void()> update_map_actions{"update_map_actions"};                         // activates the initially active actions
    hook<void(tag formations)> initialize_formations_for_new_map{"initialize_formations_for_new_map"};
    hook<void()> initialize_status_bar_for_new_map{"initialize_status_bar_for_new_map"};
    hook<void(bool with_chat)> initialize_control_bar_for_new_map{"initialize_control_bar_for_new_map"};
    hook<bool()> local_team_exists{"local_team_exists"};                          // empty: false
    hook<void()> open_trading_dialog{"open_trading_dialog"};
    // A single-player level set up: the "game" preferences note it among the levels played.
    hook<void(tag level)> note_level_played{"note_level_played"};
};

struct map_dispose_hooks {
    hook<void()> dispose_sounds{"dispose_sounds"};                // fade out and stop
    hook<void()> close_trading_dialog{"close_trading_dialog"};
    hook<void()> dispose_observer{"dispose_observer"};
    hook<void()> invalidate_formations{"invalidate_formations"};
    hook<void()> stop_camera_modes{"stop_camera_modes"};
    hook<void()> invalidate_media_definitions{"invalidate_media_definitions"};
    hook<void()> dispose_models{"dispose_models"};
    hook<void()> dispose_model_effects{"dispose_model_effects"};
    hook<void()> dispose_fire{"dispose_fire"};
    hook<void()> dispose_mesh{"dispose_mesh"};
    hook<void()> dispose_particle_systems{"dispose_particle_systems"};
    hook<void()> dispose_wind{"dispose_wind"};
    hook<void()> dispose_lightning{"dispose_lightning"};
    hook<void()> dispose_connectors{"dispose_connectors"};
    hook<void()> dispose_mesh_effects{"dispose_mesh_effects"};
    hook<void()> dispose_map_actions{"dispose_map_actions"};
    hook<void()> dispose_game_statistics{"dispose_game_statistics"};
    hook<void()> dispose_sniffing{"dispose_sniffing"};
    hook<void()> dispose_flags{"dispose_flags"};
    hook<void()> dispose_players{"dispose_players"};
    hook<void()> dispose_monsters{"dispose_monsters"};
    hook<void()> dispose_explosions{"dispose_explosions"};
    hook<void()> dispose_projectiles{"dispose_projectiles"};
    hook<void()> dispose_local_physics{"dispose_local_physics"};
    hook<void()> dispose_model_animations{"dispose_model_animations"};
    hook<void()> dispose_scenery{"dispose_scenery"};
    hook<void()> dispose_objects{"dispose_objects"};
    hook<void()> dispose_action_queue{"dispose_action_queue"};
    hook<void()> dispose_overhead_map{"dispose_overhead_map"};
    hook<void()> dispose_interface_sounds{"dispose_interface_sounds"};
    hook<void()> invalidate_sound_list_definitions{"invalidate_sound_list_definitions"};
    hook<void()> dispose_fonts{"dispose_fonts"};
    hook<void()> dispose_shapes{"dispose_shapes"};
    hook<void()> dispose_interface{"dispose_interface"};
    hook<void()> dispose_screen_text{"dispose_screen_text"};
    hook<void()> dispose_render{"dispose_render"};
    hook<void()> dispose_status_bar{"dispose_status_bar"};
    hook<void()> dispose_control_bar{"dispose_control_bar"};
    // Then the dialog manager's check of its list (the game flow's check_dialog_list).
};

map_setup_hooks &get_map_setup_hooks();
map_dispose_hooks &get_map_dispose_hooks();
// True when the set-up finished and no error is pending; none gives the state
// without a map (game_data flag 16) that the menus run on.
bool initialize_vask_for_new_map(const new_game_parameters *parameters);
// Every module's disposal in its fixed order; answers handle_error's result.
int32 dispose_current_map();
// The map the CD-ROM cache file was last built for (NONE when none).
tag get_cd_cache_map();

} // namespace vask
