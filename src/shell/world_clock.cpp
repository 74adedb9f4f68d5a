// The game globals and the world clock (update_world and one world tick), and map
// set-up and disposal over the tables the program fills. The program's main loop
// calls update_world through the frame update; its game-state machine sets maps up
// and disposes them.
#include "shell/world_clock.h"

#include "cseries/errors.h"
#include "cseries/state_encoding.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "shell/commands.h"
#include "shell/memory_pool.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_writer.h"
#include "tag_files/tag_files.h"

#include <cstring>
#include <new>

namespace vask {

// Speeds are in 256ths of a tick per elapsed unit, so 256 runs one world tick for each unit. With
// elapsed 3 at index 4 (128), update_world gets 384: one tick now, and 128 carried over in
// tick_fraction.
const int16 game_speed_table[number_of_speeds] = {0, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
// The most ticks one update may run, indexed by game type. update_world raises the figure at speed
// index 6 and above, and set_max_ticks_per_update can replace it until NONE brings it back.
const uint16 maximum_ticks_per_update_by_type[number_of_game_types] = {4, 30, 4, 4};

namespace {

// Null until allocate_game_data has succeeded. The clock's main functions use it untested, so that
// call must come first.
game_data_record *game_data = nullptr;
bool first_tick_of_map = true;

// The array order is the order of the work within a tick: each update sees what the ones before it
// have just changed, so moving an entry changes how a game plays out. The position is also the
// slot number of set_world_tick_update, so an entry put in the middle shifts the later slots.
hook<void()> tick_updates[number_of_world_tick_updates] = {
    {"update_lightning"}, {"update_projectiles"}, {"update_monsters"}, {"update_mesh_effects"},
    {"update_map_actions"}, {"update_explosions"}, {"update_particle_system_state"}, {"update_scoring"},
    {"update_model_effects"}, {"update_fire_cells"}, {"update_mirror_groups"},
    {"choose_automatic_camera_target"}, {"update_map_action_camera"}, {"update_connectors"},
    {"update_animated_scenery"}, {"update_wind"}, {"update_model_animations"},
};
world_clock_hooks clock_procedures = {};

game_flow_hooks flow = {};
// Read both by the set-up, to choose between restoring and backing up the veterans, and by the
// first world tick, so it has to keep its value until that tick has run.
bool restoring_saved_game = false;
map_setup_hooks setup = {};
map_dispose_hooks dispose = {};
// The map whose cache file was last built with success, NONE before the first. The set-up compares
// it with the new map to decide whether the cache must be built again.
tag cd_cache_map = tag(NONE);

constexpr tag interface_appearance = four_cc("stin");
constexpr tag observer_constants = four_cc("obpc");
constexpr tag formations_definition = four_cc("info");

// Ticks kept in hand between the commands received and the world. It grows by 2 when a stall
// window sees its twelfth stall (a count above 11), so a game with uneven deliveries goes from 5
// to 7, then 9.
constexpr int16 lag_allowance_at_new_map = 5;
constexpr int16 lag_allowance_growth = 2;
constexpr int16 stalls_before_growth = 11;
constexpr int32 postgame_ticks = 300;
// A single-player level's end (the kind of single-player levels) is its script's: the
// level-end dialog follows at once, for a field left standing ten seconds with nothing
// said reads as a game that has hung. One tick lets the final scoring pass run first.
// The kind travels in the film, so a replay ends on the same tick.
constexpr uint16 single_player_scoring_kind = 13;
constexpr int32 single_player_postgame_ticks = 1;
constexpr uint32 mesh_flag_fixed_speed = 0x00800000;
constexpr int16 network_message_team_captain = 34;
constexpr int16 announcement_pregame_over = 25;
constexpr int16 announcement_overtime = 5;
constexpr int16 announcement_postgame = 6;
constexpr tag speed_caption_strings = four_cc("inrs");


// Steps 10 and 11 of a set-up with a map: the modules that read the map, in the
// order in which they read each other's data. True when the set-up succeeded.
bool set_up_map_modules(const new_game_parameters *parameters)
{
    const map_setup_hooks &m = setup;
    // Sound stays muted through the set-up; the first world tick lifts the mute, except while a
    // saved game is being restored.
    clock_procedures.set_sounds_muted(true);
    m.validate_sound_list_definitions();
    m.initialize_interface_sounds_for_new_map();
    m.initialize_local_physics_for_new_map();
    m.initialize_models_for_new_map();
    m.initialize_model_animations_for_new_map();
    flow.advance_loading_progress();
    m.new_map_action_parameter_buffer();
    m.initialize_objects_for_new_map();
    m.initialize_scenery_for_new_map();
    m.initialize_projectiles_for_new_map();
    m.initialize_monsters_for_new_map();
    m.initialize_explosions_for_new_map();
    m.initialize_mesh_effects_for_new_map();
    flow.advance_loading_progress();
    m.initialize_model_effects_for_new_map();
    m.validate_media_definitions();
    m.initialize_connectors_for_new_map();
    m.initialize_lightning_for_new_map();
    flow.advance_loading_progress();

    // A failure here leaves the modules above set up. The caller still closes the loading progress
    // and returns false.
    if (!m.load_mesh(parameters->map_tag))
        return false;
    m.resume_sound_output();
    m.accelerator_new_map();
    m.initialize_markers_for_new_map();
    m.build_players_and_teams(parameters->player_count, parameters->players, parameters->local_player_index);
    m.initialize_game_statistics_for_new_map();
    m.initialize_flags_for_new_map();
    m.initialize_fire_for_new_map();
    flow.advance_loading_progress();
    m.initialize_screen_text_for_new_map();

    if (!m.initialize_observer_for_new_map(observer_constants))
        return false;
    m.initialize_overhead_map_for_new_map();
    m.initialize_wind_for_new_map();
    m.initialize_particle_systems_for_new_map();
    // A restarted level brings back the veterans of the previous attempt; every other
    // start keeps the ones it was given for the next restart.
    if (parameters->game_type == _game_type_single_player && !is_restoring_saved_game() &&
        (parameters->options & _game_option_restart))
        m.restore_monster_initializers();
    else
        m.backup_monster_initializers();
    m.place_map_markers();

    // Most steps above return nothing, so a failure among them can show only as a pending error.
    // It is tested here and left pending for the caller's handle_error.
    if (pending_error_kind() != error_none)
        return false;
    m.sort_unit_definitions_by_name();
    m.build_initial_visibility();
    m.start_camera_modes();
    m.initialize_sniffing();
    m.initialize_mesh_connectors();
    flow.advance_loading_progress();
    m.preload_submesh_textures();
    flow.advance_loading_progress();
    m.preload_monster_collections();
    flow.advance_loading_progress();
    m.update_scoring();
    m.update_map_actions();
    m.initialize_formations_for_new_map(formations_definition);
    m.initialize_status_bar_for_new_map();
    m.initialize_control_bar_for_new_map(parameters->game_type != _game_type_playback && m.local_team_exists());
    m.open_trading_dialog();
    if (parameters->options & _game_option_single_player_rules)
        m.note_level_played(parameters->map_tag);
    return true;
}

void run_world_tick_updates()
{
    for (const hook<void()> &update : tick_updates)
        update();
}

void queue_announcement(int16 sound)
{
    clock_procedures.queue_interface_sound(sound);
}

void show_caption(const char *title, const char *text, int16 ticks)
{
    clock_procedures.display_caption(title ? title : "", text ? text : "", ticks);
}

const char *string_of(tag list, int16 index) { return get_string_from_list(load_string_list(list), index); }

// One tick of the world. Answers true when the postgame ended in this tick.
bool run_world_tick()
{
    game_data_record &g = *game_data;
    // The random seed stands for the world's state: copies that ran the same ticks hold the same
    // seed. It is taken before this tick's commands run. Tick 0 is skipped because the set-up has
    // already stored the starting seed as the checksum.
    if (g.game_time != 0 && g.game_time % checksum_period == 0) {
        g.checksum_tick = uint32(g.game_time);
        g.checksum = game_random_seed();
    }
    clock_procedures.execute_commands_for_tick(g.game_time);

    // Runs once for each map, after the tick's commands and before its updates. A playback sends
    // no starting formation of its own, and a restored game neither sends one nor lifts the mute.
    if (first_tick_of_map) {
        if (!is_restoring_saved_game()) {
            clock_procedures.set_sounds_muted(false);
            if (g.game_type != _game_type_playback)
                clock_procedures.send_starting_formation();
        }
        if (g.game_type == _game_type_single_player)
            clock_procedures.open_tips_at_start();
        first_tick_of_map = false;
    }

    run_world_tick_updates();

    g.game_time += 1;
    // Counted after the updates, so a phase that an update begins loses its first count in the
    // same tick: a postgame of 300 set there stands at 299 when the tick ends.
    g.phase_countdown -= 1;

    // Tested for exactly 0 after the subtraction. A game without a time limit starts at 0, goes to
    // -1 in its first tick and keeps falling, so no phase of it ends here.
    if (g.phase_countdown == 0) {
        switch (g.phase) {
        case _phase_pregame:
            clock_procedures.end_pregame_trading();
            g.phase = _phase_timed_play;
            // Timed play gets the whole limit; the ticks of the pregame are not taken from it.
            g.phase_countdown = g.time_limit;
            queue_announcement(announcement_pregame_over);
            break;
        case _phase_timed_play:
            end_game();
            break;
        case _phase_overtime:
            // Set to 1 so that the next tick comes back here and asks again. While the outcome is
            // undecided, end_game leaves phase and countdown alone; once it is decided, end_game
            // replaces this 1 with the postgame's countdown.
            g.phase_countdown = 1;
            end_game();
            break;
        case _phase_postgame:
            return true;
        default:
            break;
        }
        // A tick in which a countdown ran out skips the caption and the time announcements below.
        return false;
    }

    // game_time has already been raised, so 1 means that the first tick has just run.
    if (g.game_type == _game_type_network && g.game_time == 1 && clock_procedures.local_team_player_count() > 1 && clock_procedures.local_player_is_team_captain()) {
        const char *message =
            clock_procedures.get_network_message(network_message_team_captain);
        show_caption(message, "", 150);
    }
    if (g.phase == _phase_timed_play) {
        // At 30 ticks a second these are five minutes, one minute and thirty seconds before the
        // end. The countdown has already dropped by one when it is compared, so the first is heard
        // only with a limit above 9000.
        if (g.phase_countdown == 9000)
            queue_announcement(0);
        else if (g.phase_countdown == 1800)
            queue_announcement(1);
        else if (g.phase_countdown == 900)
            queue_announcement(2);
    }
    return false;
}

// The work of the update in which the postgame ended.
void finish_postgame()
{
    game_data_record &g = *game_data;
    bool keep_veterans = true;
    if (g.options & _game_option_single_player_rules) {
        // NONE is tested first, so the captain hook is not asked about a team that does not exist.
        // Outside the single-player rules the veterans are saved whoever won.
        if (g.winning_team == NONE)
            keep_veterans = false;
        else if (clock_procedures.team_captain_is_computer(g.winning_team))
            keep_veterans = false;
    }
    if (keep_veterans)
        clock_procedures.save_veteran_monsters();
    clock_procedures.build_game_summary_text();
    clock_procedures.set_game_outcome(g.end_reason);
    // Comes last because the steps above still read the finished game's record.
    flow.end_current_game();
}

} // namespace

void allocate_game_data()
{
    // The program allocates it once at start-up; a later call (each test's set-up)
    // starts the same record over instead of leaving the old one behind.
    void *block = game_data ? static_cast<void *>(game_data) : allocate_memory(uint32(sizeof(game_data_record)));
    // On failure game_data stays null, since the block can be null only when there was no earlier
    // record.
    if (!block) {
        report_error(error_out_of_memory, "shell/vask", __LINE__, "couldn't allocate #%d bytes for game_data.",
                     int32(sizeof(game_data_record)));
        return;
    }
    // Constructed in place, over raw pool memory or the earlier record. The record holds atomic
    // members, so it must be constructed and not merely cleared bytewise.
    game_data = new (block) game_data_record{};
    game_data->game_state = 65535;
    game_data->winning_team = NONE;
}

game_data_record *get_game_data() { return game_data; }

// A slot outside the table is ignored here, and the two getters below answer it with null.
void set_world_tick_update(int16 slot, world_tick_procedure procedure)
{
    if (slot >= 0 && slot < number_of_world_tick_updates)
        tick_updates[slot].set(procedure);
}

world_tick_procedure get_world_tick_update(int16 slot)
{
    return slot >= 0 && slot < number_of_world_tick_updates ? tick_updates[slot].procedure : nullptr;
}

const char *get_world_tick_update_name(int16 slot)
{
    return slot >= 0 && slot < number_of_world_tick_updates ? tick_updates[slot].name : nullptr;
}

void reset_world_tick_updates()
{
    for (hook<void()> &update : tick_updates)
        update.reset();
}

world_clock_hooks &get_world_clock_hooks() { return clock_procedures; }

void set_first_tick_of_map(bool first) { first_tick_of_map = first; }

// Turns elapsed time into ticks and runs as many as the commands in hand allow. The number to run
// is settled before new commands are taken, so ticks granted in this call run in a later one.
void update_world(int16 elapsed)
{
    game_data_record &g = *game_data;
    const int32 total = int32(elapsed) * game_speed_table[g.speed_index] + g.tick_fraction;
    int32 ticks = total / 256;
    g.tick_fraction = uint16(total % 256);

    if (ticks > 0) {
        // Ticks whose commands are in hand but which the world has not run yet.
        int32 available = g.ticks_available - g.game_time;
        // State 1 means the world stalled and waits for its reserve. With an allowance of 5,
        // having 1 to 4 ticks in hand still runs nothing; at 5 the wait ends. Without this the
        // world would run each tick as it came and stall again at once.
        if (g.lag_state == 1) {
            if (available < g.lag_allowance)
                available = 0;
            else
                g.lag_state = 0;
        }

        int32 n;
        // With more in hand than the allowance, the world catches up: 1 tick due, 12 in hand and
        // an allowance of 5 give 7, leaving 5. Otherwise it runs what is due, but no more than it
        // has: 3 due with 2 in hand gives 2.
        if (ticks < available && available >= g.lag_allowance)
            n = max_of(ticks, available - g.lag_allowance);
        else
            n = min_of(ticks, available);

        // Counts a stall once, when it begins, because lag_state is 1 for the rest of the wait. A
        // playback is exempt: an empty reserve there does not start a wait.
        if (n == 0 && g.game_type != _game_type_playback && g.lag_state != 1) {
            const int32 now = g.real_time_counter.load();
            // wrap_sub keeps the distance right when the counter wraps round. A window that has
            // run its time starts again with no stalls, so scattered ones do not add up to a
            // larger allowance.
            if (wrap_sub(now, g.stall_window_start) > stall_window) {
                g.stall_window_start = now;
                g.stall_count = 0;
            }
            g.stall_count += 1;
            if (g.stall_count > stalls_before_growth) {
                g.lag_allowance = int16(g.lag_allowance + lag_allowance_growth);
                g.stall_window_start = now;
                g.stall_count = 0;
            }
            g.lag_state = 1;
        }

        int32 cap = g.maximum_ticks_per_update;
        // Above 256 the cap must grow with the speed or it would swallow the gain: a cap of 4
        // becomes 8 at index 6 (512) and 64 at index 9 (4096).
        if (g.speed_index >= 6)
            cap = int32(g.maximum_ticks_per_update) * game_speed_table[g.speed_index] / 256;
        n = min_of(n, cap);
        ticks = min_of(ticks, cap);

        // A pause zeroes the ticks but goes on to take commands, so orders given while paused
        // leave the outgoing queue and wait for the tick at which play resumes.
        if (g.flags & _game_paused) {
            n = 0;
            ticks = 0;
        }

        take_new_commands(int16(ticks));

        // The world must not pass the ticks whose commands have arrived. A negative n means it
        // already has; the loop below then runs nothing.
        if (!(g.flags & _game_out_of_sync) && (n < 0 || g.game_time + n > g.ticks_available))
            declare_out_of_sync();

        bool postgame_ended = false;
        for (int32 i = 0; i < n && !postgame_ended; ++i) {
            postgame_ended = run_world_tick();
            // Counted as each tick runs, so a postgame that ends early counts only the
            // ticks that ran.
            if (g.ticks_run_since_last_view < INT32_MAX)
                g.ticks_run_since_last_view += 1;
        }

        if (g.game_type == _game_type_network || g.game_type == _game_type_single_player)
            update_sync_check(int16(ticks));

        // Once the postgame has ended the game has been handed over, so the control bar, particles
        // and sounds are not updated for it.
        if (postgame_ended) {
            finish_postgame();
        } else {
            clock_procedures.update_control_bar();
            // Particles and sounds get the ticks that were due, not the n that ran, so they keep
            // moving while the world waits for commands.
            clock_procedures.update_particles(int16(ticks));
            clock_procedures.update_interface_sounds(int16(ticks));
        }
    }

    // Runs on every call, even when no tick was due or the game is paused.
    clock_procedures.update_status_bar();
}

// Reading empties the count, so a second call before the next tick answers 0. The count is held at
// INT16_MAX to fit the result.
int16 take_ticks_run_since_last_view()
{
    if (!game_data)
        return 0;
    game_data_record &g = *game_data;
    const int32 ticks = g.ticks_run_since_last_view;
    g.ticks_run_since_last_view = 0;
    return int16(pin(ticks, int32(0), int32(INT16_MAX)));
}

void take_new_commands(int16 ticks)
{
    game_data_record &g = *game_data;
    switch (g.game_type) {
    case _game_type_playback:
        read_film_commands(ticks);
        break;
    case _game_type_network:
        clock_procedures.update_network_game(ticks);
        break;
    case _game_type_single_player:
    case _game_type_demo: {
        const int16 local_player = get_new_game_parameters()->local_player_index;
        while (const void *queued = dequeue_outgoing_command()) {
            // The dequeued bytes stay in the ring until the next enqueue there; stamp a copy.
            uint8 command[outgoing_command_queue_size];
            const int32 size = command_size(queued);
            std::memcpy(command, queued, size_t(size));
            // The stamp is the first tick not yet granted. With ticks_available at 40 and 2 new
            // ticks, the commands get time 40, and ticks 40 and 41 may then run. The world cannot
            // have run tick 40 yet, so the command is not late.
            set_command_time(command, g.ticks_available);
            set_command_player(command, local_player);
            // A command refused here reaches neither the world nor the film, which keeps the two
            // alike.
            if (clock_procedures.sniff_player_command(command)) {
                enqueue_incoming_command(command);
                record_command(command);
            }
        }
        // Raised after the loop: raised earlier, the commands would be stamped past the ticks
        // being granted.
        g.ticks_available += ticks;
        break;
    }
    default:
        break;
    }
}

void update_sync_check(int16 ticks)
{
    game_data_record &g = *game_data;
    g.sync_check_countdown -= ticks;
    // The countdown restarts on every machine, also on one that does not send. Of the players in a
    // network game only the host sends the check.
    if (g.sync_check_countdown < 0) {
        const bool sends = g.game_type == _game_type_single_player ||
                           (g.game_type == _game_type_network && clock_procedures.is_network_host());
        if (sends)
            clock_procedures.send_sync_check_command();
        g.sync_check_countdown = sync_check_period;
    }
}

void declare_out_of_sync()
{
    // The notice is shown once; the flag stays for the rest of the game.
    if (game_data->flags & _game_out_of_sync)
        return;
    clock_procedures.set_screen_notice(0);
    game_data->flags |= _game_out_of_sync;
    clock_procedures.report_out_of_step();
}

// Moves the game to overtime while the outcome is undecided, otherwise to the postgame with its
// results and winner. The countdown in run_world_tick calls it when time runs out.
void end_game(int16 /*flag*/)
{
    game_data_record &g = *game_data;
    int16 target_phase;
    int32 countdown;
    int16 announcement;
    if (g.flags & _game_outcome_undecided) {
        g.flags |= _game_overtime_entered;
        target_phase = _phase_overtime;
        countdown = 1;
        announcement = announcement_overtime;
    } else {
        clock_procedures.build_game_results(0);
        clock_procedures.set_winning_team();
        target_phase = _phase_postgame;
        countdown = g.scoring_kind == single_player_scoring_kind ? single_player_postgame_ticks : postgame_ticks;
        announcement = announcement_postgame;
        if (!(g.options & _game_option_single_player_rules))
            g.options &= ~uint32(_game_option_limited_visibility);
        g.flags |= _game_over;
        g.end_reason = 3;
    }
    // Phases move forward only, which relies on the order of the phase values. A further call in
    // the postgame therefore neither restarts its countdown nor announces it again, though the
    // results above are built anew.
    if (g.phase < target_phase) {
        g.phase = target_phase;
        g.phase_countdown = countdown;
        queue_announcement(announcement);
    }
}

// Decides which way end_game goes: while set, the end of the time leads to overtime and is asked
// again each tick.
void set_game_undecided(bool undecided)
{
    if (undecided)
        game_data->flags |= _game_outcome_undecided;
    else
        game_data->flags &= ~uint32(_game_outcome_undecided);
}

void lift_visibility_limit()
{
    if (!(game_data->options & _game_option_single_player_rules))
        game_data->options &= ~uint32(_game_option_limited_visibility);
}

// Ignored in a network game, where one player's pause would hold back a world that the others go
// on running.
void set_game_paused(bool paused)
{
    if (game_data->game_type == _game_type_network)
        return;
    if (paused)
        game_data->flags |= _game_paused;
    else
        game_data->flags &= ~uint32(_game_paused);
}

void suspend_real_time_clock(bool suspended)
{
    if (game_data->game_type == _game_type_network)
        return;
    if (suspended)
        game_data->flags |= _game_real_time_clock_suspended;
    else
        game_data->flags &= ~uint32(_game_real_time_clock_suspended);
}

bool real_time_clock_suspended() { return game_data && (game_data->flags & _game_real_time_clock_suspended); }

void tick_real_time_clock()
{
    // This counter times the stall window in update_world and does not move game_time, so it goes
    // on while the world waits for commands. It is raised atomically.
    if (game_data && !(game_data->flags & _game_real_time_clock_suspended))
        game_data->real_time_counter.fetch_add(1);
}

void set_max_ticks_per_update(int16 ticks)
{
    game_data->maximum_ticks_per_update =
        ticks == NONE ? int16(maximum_ticks_per_update_by_type[game_data->game_type % number_of_game_types]) : ticks;
}

// Works in a playback, down to speed 0 where no tick comes due, and in a single-player game, down
// to index 4, which is half of 256. Other game types and maps with the fixed-speed flag keep their
// speed.
void change_game_speed(bool faster, bool to_the_limit)
{
    game_data_record &g = *game_data;
    int16 lowest;
    if (g.game_type == _game_type_playback)
        lowest = 0;
    else if (g.game_type == _game_type_single_player)
        lowest = 4;
    else
        return;
    if (clock_procedures.current_mesh_flags() & mesh_flag_fixed_speed)
        return;

    int16 index;
    if (faster)
        index = to_the_limit ? int16(number_of_speeds - 1) : int16(g.speed_index + 1);
    else if (to_the_limit)
        index = g.game_type == _game_type_playback ? int16(0) : normal_speed_index;
    else
        index = int16(g.speed_index - 1);
    index = pin<int16>(index, lowest, number_of_speeds - 1);

    if (index != g.speed_index) {
        // String 0 is the caption's title and the speeds' names follow, hence the added 1: index 4
        // shows string 5. A step beyond either end was pinned back to the present index and shows
        // nothing.
        show_caption(string_of(speed_caption_strings, 0), string_of(speed_caption_strings, int16(index + 1)), 15);
        g.speed_index = index;
    }
}

int16 get_difficulty_level()
{
    // The step is kept in the options from bit 18 up and counts from level 2: a stored 0 gives 2,
    // a stored 1 gives 3. The record's own difficulty field plays no part.
    return int16(((game_data->options & _game_option_difficulty_step_mask) >> 18) + 2);
}

bool difficulty_at_least(int16 level) { return get_difficulty_level() >= level; }

void initialize_game_data_for_new_map(const new_game_parameters *parameters)
{
    game_data_record &g = *game_data;
    g.flags = 0;
    g.game_type = parameters->game_type;
    g.scoring_kind = parameters->scoring_kind;
    g.difficulty = parameters->difficulty;
    g.team_setup_seed = parameters->team_setup_seed;
    g.network_setup_value = parameters->network_setup_value;
    g.options = parameters->options;
    g.game_version = parameters->game_version;
    g.real_time_counter.store(0);
    g.game_time = 0;
    g.ticks_available = 0;
    g.ticks_run_since_last_view = 0;
    g.checksum_tick = 0;
    g.lag_allowance = lag_allowance_at_new_map;
    g.lag_state = 0;
    g.stall_window_start = 0;
    g.stall_count = 0;
    g.winning_team = NONE;
    g.end_reason = 0;
    g.checksum = parameters->random_seed;
    g.speed_index = normal_speed_index;
    g.maximum_ticks_per_update = int16(maximum_ticks_per_update_by_type[g.game_type % number_of_game_types]);
    g.sync_check_countdown = sync_check_period;
    g.time_limit = parameters->time_limit;
    // Without a limit the pregame time is ignored too, and the phase goes straight to play without
    // an end.
    if (g.time_limit < 1) {
        // No phase ends by the countdown; it starts from 0 rather than from what the
        // last game left, so that every playback of the game counts alike.
        g.phase = _phase_no_time_limit;
        g.phase_countdown = 0;
    } else if (parameters->pregame_time > 0) {
        g.phase = _phase_pregame;
        g.phase_countdown = parameters->pregame_time;
    } else {
        g.phase = _phase_timed_play;
        g.phase_countdown = g.time_limit;
    }
}

bool is_restoring_saved_game() { return restoring_saved_game; }
void set_restoring_saved_game(bool restoring) { restoring_saved_game = restoring; }

game_flow_hooks &get_game_flow_hooks() { return flow; }

map_setup_hooks &get_map_setup_hooks() { return setup; }

map_dispose_hooks &get_map_dispose_hooks() { return dispose; }

tag get_cd_cache_map() { return cd_cache_map; }

// Sets up for a map, or with null for the screens that have none. The shared modules are set up in
// both cases; the map's own modules follow only when those left no error. False means the set-up
// failed.
bool initialize_vask_for_new_map(const new_game_parameters *parameters)
{
    const bool with_map = parameters != nullptr;
    partition_memory_pool(!with_map);
    flow.advance_loading_progress();
    if (with_map) {
        load_preload_list(parameters->map_tag);
        apply_preload_list();
    }
    initialize_string_definitions_for_new_map();
    start_recording(parameters);
    if (with_map) {
        unload_cache_files();
        compute_base_data_checksum();
        // A continued campaign keeps the results and monsters carried over from the level before;
        // any other start must not inherit them.
        if (!(parameters->options & _game_option_continue_campaign)) {
            setup.clear_carried_player_results();
            setup.clear_monster_initializers();
        }
        // Seeded before the map modules are set up, so that whatever they draw repeats when the
        // same parameters are used again, as a film needs.
        seed_game_random(parameters->random_seed);
        restart_effects_random();
        initialize_game_data_for_new_map(parameters);
    } else {
        game_data->flags = _game_no_map;
    }

    setup.initialize_shapes_for_new_map(with_map);
    setup.initialize_fonts_for_new_map();
    setup.initialize_sounds_for_new_map();
    setup.action_queue_new_map();
    setup.initialize_interface_for_new_map(interface_appearance);
    // Empties what the last map left in the queues, since its disposal does not.
    reset_command_queues();
    setup.flush_input_actions();
    if (handle_error())
        return false;
    if (!with_map)
        return true;

    bool succeeded = false;
    if (setup.initialize_render_for_new_map()) {
        const preload_data *preload = get_loaded_preload_data();
        const bool cache_for_another_map = preload && cd_cache_map != parameters->map_tag;
        if (parameters->game_type != _game_type_demo)
            flow.open_loading_progress(parameters->map_tag, cache_for_another_map);
        game_data->sync_check_countdown = sync_check_period;

        if (preload) {
            if (cache_for_another_map) {
                static_assert(sizeof(preload_entry) == 2 * sizeof(tag));
                // The cast reads each entry as two tags in a row, which the assertion above
                // guards. The map is noted only on success, so a failed build is tried again at
                // the next set-up.
                if (build_cd_cache_file(reinterpret_cast<const tag *>(preload->list), int16(preload->count)))
                    cd_cache_map = parameters->map_tag;
                flow.show_cache_note();
            }
            load_cache_file();
        }
        flow.advance_loading_progress();

        succeeded = set_up_map_modules(parameters);
        flow.close_loading_progress();
        if (succeeded && setup.preload_list_asked())
            save_preload_data(parameters->map_tag);
    }
    // handle_error stands first so that it also runs when the set-up failed; the other way round,
    // the short circuit would leave the error pending for the next caller.
    return handle_error() == 0 && succeeded;
}

// Undoes a set-up and answers with handle_error's result, 0 when nothing went wrong.
int32 dispose_current_map()
{
    dispose_preload_list();
    const map_dispose_hooks &d = dispose;
    d.dispose_sounds();
    d.close_trading_dialog();
    d.dispose_observer();
    d.invalidate_formations();
    d.stop_camera_modes();
    d.invalidate_media_definitions();
    d.dispose_models();
    d.dispose_model_effects();
    d.dispose_fire();
    d.dispose_mesh();
    // The command queues need nothing: they are emptied at the next set-up.
    d.dispose_particle_systems();
    d.dispose_wind();
    d.dispose_lightning();
    d.dispose_connectors();
    d.dispose_mesh_effects();
    d.dispose_map_actions();
    d.dispose_game_statistics();
    d.dispose_sniffing();
    d.dispose_flags();
    d.dispose_players();
    d.dispose_monsters();
    d.dispose_explosions();
    d.dispose_projectiles();
    d.dispose_local_physics();
    d.dispose_model_animations();
    d.dispose_scenery();
    d.dispose_objects();
    d.dispose_action_queue();
    dispose_recording_for_map();
    d.dispose_overhead_map();
    d.dispose_interface_sounds();
    d.invalidate_sound_list_definitions();
    dispose_string_definitions();
    d.dispose_fonts();
    d.dispose_shapes();
    d.dispose_interface();
    d.dispose_screen_text();
    d.dispose_render();
    d.dispose_status_bar();
    d.dispose_control_bar();
    flow.check_dialog_list();
    // The pool's division is given up only after the modules above have let go of their data.
    unpartition_memory_pool();
    const int32 result = handle_error();
    // Arms the first-tick work for the next map.
    first_tick_of_map = true;
    return result;
}

void encode_game_globals_state(state_encoder *e)
{
    const game_data_record *g = game_data;
    if (!g)
        return;
    begin_state_element(e, "game");
    encode_state_field(e, "difficulty", g->difficulty);
    encode_state_field(e, "scoring_kind", g->scoring_kind);
    encode_state_field(e, "team_setup_seed", g->team_setup_seed);
    // Only the flags that belong to the game's course are written. Pausing and the out-of-sync
    // mark are left out, as are the lag and stall fields, because they depend on one machine's
    // running and would make equal games look different.
    encode_state_field(e, "flags", uint32(g->flags.load() & (_game_overtime_entered | _game_over | _game_outcome_undecided)));
    encode_state_field(e, "game_time", g->game_time);
    encode_state_field(e, "time_limit", g->time_limit);
    encode_state_field(e, "phase_countdown", g->phase_countdown);
    encode_state_field(e, "phase", g->phase);
    encode_state_field(e, "winning_team", g->winning_team);
    encode_state_field(e, "end_reason", g->end_reason);
    encode_state_field(e, "checksum", g->checksum);
    encode_state_field(e, "checksum_tick", g->checksum_tick);
}

} // namespace vask
