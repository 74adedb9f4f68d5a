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
    // Advanced by the 30 Hz timer thread and set by the main thread: one whole word.
    std::atomic<int32> real_time_counter;
    int16 speed_index;
    int16 maximum_ticks_per_update;
    uint16 tick_fraction;
    uint32 ticks_run;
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

// Start-up step: the record, game state 65535; failure is out of memory (fatal).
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

using world_tick_procedure = void (*)();
// Registered by the entry file at start-up; an empty slot does nothing.
void set_world_tick_update(int16 slot, world_tick_procedure procedure);
world_tick_procedure get_world_tick_update(int16 slot);

// The other calls the world clock makes into the modules above the shell. The entry
// file registers them at start-up; an empty entry does nothing (or answers false/0).
struct world_clock_procedures {
    // World simulation.
    void (*execute_commands_for_tick)(int32 tick);      // step 2 of every world tick
    void (*send_starting_formation)();                  // first tick of a map that is not a playback
    void (*end_pregame_trading)();                      // when the pregame countdown runs out
    void (*send_sync_check_command)();                  // every 170 ticks, see update_sync_check
    void (*build_game_results)(int16 flag);             // at game over
    void (*set_winning_team)();                         // at game over
    void (*save_veteran_monsters)();                    // when the postgame has ended
    void (*build_game_summary_text)();                  // when the postgame has ended
    int16 (*local_team_player_count)();                 // players of the local team, 0 without one
    bool (*local_player_is_team_captain)();
    bool (*team_captain_is_computer)(int16 team);
    // Game interface.
    void (*set_screen_notice)(int16 notice);
    void (*display_caption)(const char *title, const char *text, int16 ticks);
    void (*press_status_bar_tips_button)();
    void (*set_game_outcome)(int16 end_reason);
    void (*update_control_bar)();
    void (*update_status_bar)();
    // World: the ambient particles move once per update, after its ticks.
    void (*update_particles)(int16 ticks);
    uint32 (*current_mesh_flags)();
    // Map actions: 1 lets a local command through, 0 drops it.
    int16 (*sniff_player_command)(const void *command);
    // Networking.
    void (*update_network_game)(int16 ticks);
    bool (*is_network_host)();
    const char *(*get_network_message)(int16 index);
    // Sound.
    void (*set_sounds_muted)(bool muted);
    void (*queue_interface_sound)(int16 sound);
    void (*update_interface_sounds)(int16 ticks);
};

void set_world_clock_procedures(const world_clock_procedures *procedures);
const world_clock_procedures *get_world_clock_procedures();

// The world clock: once per main-loop pass with the input actions the pass took.
void update_world(int16 elapsed);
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
// earlier ones loaded). The entry file fills both records at start-up; an empty entry
// does nothing, and an empty entry that answers answers success.
struct map_setup_procedures {
    // Without the campaign continuing: what the simulation carried from the last level.
    void (*clear_carried_player_results)();
    void (*clear_monster_initializers)();
    // Every set-up, with or without a map.
    void (*initialize_shapes_for_new_map)(bool with_map);   // the submesh cache only with a map
    void (*initialize_fonts_for_new_map)();
    void (*initialize_sounds_for_new_map)();
    void (*initialize_interface_for_new_map)(tag appearance);
    // With a map: a false answer stops the set-up.
    bool (*initialize_render_for_new_map)();
    void (*validate_sound_list_definitions)();
    void (*initialize_interface_sounds_for_new_map)();
    void (*initialize_local_physics_for_new_map)();
    void (*initialize_models_for_new_map)();
    void (*initialize_model_animations_for_new_map)();
    void (*new_map_action_parameter_buffer)();
    void (*initialize_objects_for_new_map)();
    void (*initialize_scenery_for_new_map)();
    void (*initialize_projectiles_for_new_map)();
    void (*initialize_monsters_for_new_map)();
    void (*initialize_explosions_for_new_map)();
    void (*initialize_mesh_effects_for_new_map)();
    void (*initialize_model_effects_for_new_map)();
    void (*validate_media_definitions)();
    void (*initialize_connectors_for_new_map)();
    void (*initialize_lightning_for_new_map)();
    bool (*load_mesh)(tag map_tag);                      // false stops the set-up
    void (*resume_sound_output)();
    void (*accelerator_new_map)();
    void (*initialize_markers_for_new_map)();
    void (*build_players_and_teams)(int16 player_count, const player_entry *players, int16 local_player);
    void (*initialize_game_statistics_for_new_map)();
    void (*initialize_flags_for_new_map)();
    void (*initialize_fire_for_new_map)();
    void (*initialize_screen_text_for_new_map)();
    bool (*initialize_observer_for_new_map)(tag observer_constants);   // false stops the set-up
    void (*initialize_overhead_map_for_new_map)();
    void (*initialize_wind_for_new_map)();
    void (*initialize_particle_systems_for_new_map)();
    void (*restore_monster_initializers)();               // restarting a single-player level
    void (*backup_monster_initializers)();
    void (*place_map_markers)();
    // Only when no error is pending by then.
    void (*sort_unit_definitions_by_name)();
    void (*build_initial_visibility)();
    void (*start_camera_modes)();
    void (*initialize_sniffing)();
    void (*initialize_mesh_connectors)();
    void (*preload_submesh_textures)();
    void (*preload_monster_collections)();
    void (*update_scoring)();
    void (*update_map_actions)();                         // activates the initially active actions
    void (*initialize_formations_for_new_map)(tag formations);
    void (*initialize_status_bar_for_new_map)();
    void (*initialize_control_bar_for_new_map)(bool with_chat);
    bool (*local_team_exists)();                          // empty: false
    void (*open_trading_dialog)();
};

struct map_dispose_procedures {
    void (*dispose_sounds)();                // fade out and stop
    void (*close_trading_dialog)();
    void (*dispose_observer)();
    void (*invalidate_formations)();
    void (*stop_camera_modes)();
    void (*invalidate_media_definitions)();
    void (*dispose_models)();
    void (*dispose_model_effects)();
    void (*dispose_fire)();
    void (*dispose_mesh)();
    void (*dispose_particle_systems)();
    void (*dispose_wind)();
    void (*dispose_lightning)();
    void (*dispose_connectors)();
    void (*dispose_mesh_effects)();
    void (*dispose_map_actions)();
    void (*dispose_game_statistics)();
    void (*dispose_sniffing)();
    void (*dispose_flags)();
    void (*dispose_players)();
    void (*dispose_monsters)();
    void (*dispose_explosions)();
    void (*dispose_projectiles)();
    void (*dispose_local_physics)();
    void (*dispose_model_animations)();
    void (*dispose_scenery)();
    void (*dispose_objects)();
    void (*dispose_overhead_map)();
    void (*dispose_interface_sounds)();
    void (*invalidate_sound_list_definitions)();
    void (*dispose_fonts)();
    void (*dispose_shapes)();
    void (*dispose_interface)();
    void (*dispose_screen_text)();
    void (*dispose_render)();
    void (*dispose_status_bar)();
    void (*dispose_control_bar)();
    // Then the dialog manager's check of its list (frame_drawing's dialog procedures).
};

void set_map_setup_procedures(const map_setup_procedures *procedures);
void set_map_dispose_procedures(const map_dispose_procedures *procedures);
// True when the set-up finished and no error is pending; none gives the state
// without a map (game_data flag 16) that the menus run on.
bool initialize_vask_for_new_map(const new_game_parameters *parameters);
// Every module's disposal in its fixed order; answers handle_error's result.
int32 dispose_current_map();
// The map the CD-ROM cache file was last built for (NONE when none).
tag get_cd_cache_map();

} // namespace vask
