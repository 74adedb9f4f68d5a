// The main loop and the game-state machine, the start-up words and the game-flow
// entry points (start a level, quit a game). main and modal dialogs run the passes;
// menus, dialogs and the world clock request states.
#include "program/film_choosers.h"
#include "program/level_chooser.h"
#include "program/main_loop.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/screen.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "interface/entry_point_cache.h"
#include "interface/game_dialogs.h"
#include "interface/screen_text.h"
#include "interface/status_bar.h"
#include "networking/network_game.h"
#include "networking/network_lockstep.h"
#include "program/frame_drawing.h"
#include "shell/game_preferences.h"
#include "program/main_menu.h"
#include "program/program_dialogs.h"
#include "program/postgame_report_flow.h"
#include "shell/new_game_parameters.h"
#include "shell/oker_signals.h"
#include "shell/oker_x11.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "sound/cd_audio.h"
#include "sound/cutscenes.h"
#include "sound/sound_manager.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Passes under way (a modal dialog runs passes inside a pass), and whether the last
// pass found nothing to do. An idle pass sleeps at most a little over one tick of the
// 30 per second input timer.
int pass_depth = 0;
bool last_pass_idle = false;
constexpr uint32 idle_wait_limit = 1000 / 30 + 1;

struct shell_globals {
    int16 requested_state;
    uint16 startup_options;
    tag startup_level;
    network_start_words network_words;
    uint32 last_cdrom_test;
    bool film_chooser_pending;
    bool grab_before_focus_loss;
    // The window was closed: the quit it asks for is kept here too, for the loops of
    // dialogs that run inside a pass and would otherwise never hear of it.
    bool quit_event_seen;
};

shell_globals globals = {_state_none, 0, tag(NONE), {0, 65535}, 0, false, false, false};

// The screen for a game state: the preferences copied into the screen state; every
// state but a game asks for any mode in high detail; the mode changes only when the
// screen state then differs from before.
void set_up_game_state_screen(int16 new_state)
{
    screen_state *screen = get_screen_state();
    if (!screen || !screen->initialized)
        return;
    const int16 device = screen->device, mode = screen->mode;
    const uint32 options = screen->option_flags;
    const int16 brightness = screen->brightness;
    apply_screen_preferences();
    if (new_state != _state_game_in_progress) {
        screen->option_flags |= _screen_high_detail;
        screen->device = NONE;
        screen->mode = NONE;
    }
    if (screen->device != device || screen->mode != mode || screen->option_flags != options ||
        screen->brightness != brightness)
        change_screen_mode(device, mode);
}

constexpr int32 complete_patch_level = 3;
constexpr uint32 cdrom_test_period = 500;
constexpr uint32 splash_wait = 3000;
constexpr uint32 trailer_wait = 10000;

game_data_record &game() { return *get_game_data(); }

bool modifier_down(SDLMod modifiers, int which) { return (int(modifiers) & which) != 0; }

void handle_key_down(const SDL_keysym &key)
{
    const bool control = modifier_down(key.mod, KMOD_CTRL);
    const bool alt = modifier_down(key.mod, KMOD_ALT);
    SDL_Surface *surface = SDL_GetVideoSurface();
    switch (key.sym) {
    case SDLK_PAUSE:
        post_typed_key(0, false, false);
        break;
    case SDLK_SCROLLOCK:
    case SDLK_F14:
        oker_togglegrab();
        break;
    case SDLK_g:
        if (control)
            oker_togglegrab();
        break;
    case SDLK_z:
        if (control && !get_shell_options().fullscreen && !(surface && (surface->flags & SDL_FULLSCREEN)))
            SDL_WM_IconifyWindow();
        break;
    case SDLK_RETURN:
        if (alt && surface)
            SDL_WM_ToggleFullScreen(surface);
        break;
    case SDLK_PRINT:
    case SDLK_F13:
        save_screenshot();
        break;
    default:
        break;
    }
}

void handle_activity(const SDL_ActiveEvent &active)
{
    if (active.state & SDL_APPINPUTFOCUS) {
        if (active.gain) {
            if (globals.grab_before_focus_loss) {
                SDL_WM_GrabInput(SDL_GRAB_ON);
                if (SDL_Surface *surface = SDL_GetVideoSurface())
                    SDL_WarpMouse(Uint16(surface->w / 2), Uint16(surface->h / 2));
                globals.grab_before_focus_loss = false;
            }
        } else if (SDL_WM_GrabInput(SDL_GRAB_QUERY) == SDL_GRAB_ON) {
            globals.grab_before_focus_loss = true;
            SDL_WM_GrabInput(SDL_GRAB_OFF);
        }
    }
    if (active.state & SDL_APPACTIVE) {
        if (!active.gain) {
            SDL_PauseAudio(1);
            suspend_real_time_clock(true);
        } else {
            SDL_PauseAudio(0);
            if (real_time_clock_suspended())
                suspend_real_time_clock(false);
        }
    }
}

// Waits for a key or a click, at most the given time. Closing the window during the
// wait ends it too, and the quit is left in SDL's queue for the event pump, so that a
// picture never swallows it; a quit signal ends it for the next pass to act on.
void wait_for_key_click_or_quit(uint32 milliseconds)
{
    constexpr uint32 answers = SDL_KEYDOWNMASK | SDL_MOUSEBUTTONDOWNMASK | SDL_JOYBUTTONDOWNMASK;
    const uint32 start = SDL_GetTicks();
    SDL_Event event;
    while (SDL_GetTicks() - start < milliseconds && !oker_pendingsignal()) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0)
            return;
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, answers) > 0)
            return;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS & ~(answers | SDL_QUITMASK)) > 0) {
        }
        SDL_Delay(10);
    }
}

void show_picture_and_wait(const char *file, uint32 milliseconds, bool wait_without_picture)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s", get_data_folder(), file);
    SDL_Surface *surface = SDL_GetVideoSurface();
    const bool shown = surface && oker_showbmp(path, surface);
    if (!shown && wait_without_picture)
        std::fputs("Could not open file!\n", stderr);
    if (shown || wait_without_picture)
        wait_for_key_click_or_quit(milliseconds);
}

void fill_screen_black()
{
    if (SDL_Surface *surface = SDL_GetVideoSurface()) {
        SDL_FillRect(surface, nullptr, 0);
        SDL_Flip(surface);
    }
}

// Leaves the current state (set_game_state, after the screen notice and before the
// screen is set up for the new state).
void leave_state(int16 old_state)
{
    switch (old_state) {
    case _state_splash:
    case _state_closing_picture:
    case _state_waiting_for_cdrom:
        close_background_dialog();
        break;
    case _state_main_menu:
        close_main_menu();
        break;
    case _state_game_in_progress:
        leave_network_game_hook();
        dispose_current_map();
        if (get_network_plugin_index() != NONE)
            unload_plugin();
        break;
    case _state_network_setup:
    case _state_after_network_game:
    case _state_start_level_or_film:
    case _state_level_finished:
    case _state_prologue:
        dispose_current_map();
        break;
    default:
        break;
    }
}

// A game that could not start says why before the menu comes back. Its film is made in
// the per-user "recordings" folder as it starts: a folder that cannot be written (or a
// file in its place) is named, for the player can mend that.
void tell_why_the_game_did_not_start()
{
    file_spec spec;
    get_tag_group_folder(recording_group_tag, &spec);
    char folder[maximum_path_length + 1], recordings[2 * maximum_path_length + 2];
    file_spec_get_path(&spec, file_part_whole, folder);
    char here[maximum_path_length + 1];
    if (folder[0] != '/' && getcwd(here, sizeof here))
        std::snprintf(recordings, sizeof recordings, "%s/%s", here, folder);
    else
        std::snprintf(recordings, sizeof recordings, "%s", folder);
    struct stat status;
    const bool writable =
        stat(recordings, &status) == 0 && S_ISDIR(status.st_mode) && access(recordings, W_OK | X_OK) == 0;
    char why[2 * maximum_path_length + 200];
    if (!writable)
        std::snprintf(why, sizeof why,
                      "Every game is recorded in the folder \"%s\", which cannot be written. "
                      "Make it a folder you can write, then start the game again.",
                      recordings);
    else
        std::snprintf(why, sizeof why, "%s.", last_pending_error_text());
    // Told here, the report is dealt with: left pending it would fail the menu's set-up.
    handle_error();
    show_problem_dialog("The game could not start.", why);
}

// A saved game whose film stops before the moment it was saved is not the game saved:
// it is refused and the menu comes back.
void refuse_damaged_saved_game()
{
    // The read that failed left its report pending: dealt with here, it does not fail
    // the set-up without a map that the menu's return makes (which ends the program).
    handle_error();
    const int32 stopped = game().game_time, saved = saved_game_restore_tick();
    char why[256];
    std::snprintf(why, sizeof why,
                  "It is damaged: its game stops at %d:%02d, before the moment it was saved (%d:%02d).",
                  int(stopped / 1800), int(stopped / 30 % 60), int(saved / 1800), int(saved / 30 % 60));
    quit_current_game();
    show_problem_dialog("The saved game cannot be restored.", why);
}

// A network game's map may come in a plug-in: the game's plug-in list names it, and it
// stays loaded while the game runs.
void load_network_game_plugin(const new_game_parameters *parameters)
{
    if (parameters->game_type != _game_type_network || !parameters->plugin_flag)
        return;
    int16 indices[maximum_encoded_plugins];
    int16 count = 0;
    if (read_encoded_plugin_list(indices, &count, parameters->plugin_list, encoded_plugin_list_size, nullptr) &&
        count > 0)
        load_plugin(indices[count - 1]);
}

void enter_game_in_progress(int16 old_end_reason)
{
    if (SDL_WM_GrabInput(SDL_GRAB_QUERY) == SDL_GRAB_ON)
        SDL_WM_GrabInput(SDL_GRAB_ON);
    new_game_parameters *parameters = get_new_game_parameters();
    reset_postgame_report_flow();
    load_network_game_plugin(parameters);
    if (!start_game_from_parameters(parameters)) {
        if (parameters->game_type == _game_type_network) {
            return_to_network_gathering(parameters, old_end_reason, true);
        } else {
            tell_why_the_game_did_not_start();
        }
        request_game_state(_state_main_menu);
        return;
    }
    if (is_restoring_saved_game()) {
        if (!restore_saved_game())
            refuse_damaged_saved_game();
    } else if (game().game_type == _game_type_network && !synchronize_network_game_start()) {
        set_screen_notice(1);
        handle_error();
        build_game_results(1);
        quit_current_game();
    }
    game().real_time_counter.store(0);
    const uint32 flags = get_game_preferences_flags();
    set_status_bar_visible((flags & _game_pref_status_bar_shown) != 0);
    set_control_bar_visible((flags & _game_pref_control_bar_shown) != 0);
}

void enter_start_level_or_film()
{
    set_up_without_map_or_exit();
    const new_game_parameters *parameters = get_new_game_parameters();
    if (parameters->game_type == _game_type_single_player) {
        bool plugin_loaded = false;
        if (parameters->plugin_flag) {
            int16 indices[maximum_encoded_plugins];
            int16 count = 0;
            if (read_encoded_plugin_list(indices, &count, parameters->plugin_list, encoded_plugin_list_size,
                                         nullptr) &&
                count > 0) {
                load_plugin(indices[0]);
                plugin_loaded = true;
            }
        }
        show_pregame_narration(parameters->map_tag);
        if (plugin_loaded)
            unload_plugin();
    }
    request_game_state(_state_game_in_progress);
}

void enter_state(int16 new_state, int16 old_end_reason)
{
    switch (new_state) {
    case _state_splash:
        show_picture_and_wait("splash.bmp", splash_wait, false);
        request_game_state(_state_prologue);
        break;
    case _state_main_menu:
        SDL_WM_GrabInput(SDL_GRAB_OFF);
        build_main_menu();
        if (globals.film_chooser_pending)
            choose_film_from_menu();
        flush_input_actions();
        break;
    case _state_game_in_progress:
        enter_game_in_progress(old_end_reason);
        break;
    case _state_closing_picture:
        show_picture_and_wait("trailer.bmp", trailer_wait, true);
        request_game_state(_state_quit);
        break;
    case _state_network_setup: {
        set_up_without_map_or_exit();
        const int16 result = network_game_setup(globals.network_words, get_new_game_parameters());
        // A window closed during the set-up quits at once, as it does everywhere else.
        const int16 next = globals.quit_event_seen ? int16(_state_quit)
                           : result == 1           ? int16(_state_game_in_progress)
                           : result == 2           ? int16(_state_closing_picture)
                                                   : int16(_state_main_menu);
        request_game_state(next);
        break;
    }
    case _state_after_network_game: {
        set_up_without_map_or_exit();
        const bool again = return_to_network_gathering(get_new_game_parameters(), old_end_reason, false);
        if (globals.quit_event_seen)
            request_game_state(_state_quit);
        else if (again)
            request_game_state(_state_game_in_progress);
        else
            request_game_state(started_from_command_line() ? _state_closing_picture : _state_main_menu);
        break;
    }
    case _state_start_level_or_film:
        enter_start_level_or_film();
        break;
    case _state_level_finished:
        set_up_without_map_or_exit();
        if (get_new_game_parameters()->game_type == _game_type_single_player)
            show_level_end_dialog(get_new_game_parameters()->map_tag);
        break;
    case _state_prologue: {
        fill_screen_black();
        play_cutscene("prologue.mpg", true, get_master_volume());
        request_game_state(_state_main_menu);
        break;
    }
    case _state_waiting_for_cdrom:
        run_background_dialog(four_cc("prsc"), _state_closing_picture);
        break;
    default:
        break;
    }
}

} // namespace


void set_up_without_map_or_exit()
{
    // A set-up that fails leaves no state to run in: the program ends, and says so.
    if (!initialize_vask_for_new_map(nullptr)) {
        // Printed once on the terminal, whether or not the log shows it there.
        log_message(nullptr, 0, "initialize_vask_for_new_map(NULL) failed.");
        if (!(log_is_standard_error() && log_shows_information_on_terminal()))
            std::fputs("initialize_vask_for_new_map(NULL) failed.\n", stderr);
        std::exit(1);
    }
}

void main_loop_step()
{
    // Only the outermost pass (the loop in main) sleeps after it by itself: passes run
    // inside a pass (a progress dialog's, one per step of a load) must not be slowed.
    ++pass_depth;
    // A caught signal ends the program here, on the main thread, so that the exit handlers run.
    oker_checksignals();
    process_system_events();
    if (real_time_clock_suspended()) {
        last_pass_idle = true;
    } else {
        update_game_state();
        const int16 n = process_input_actions();
        update_and_draw_frame(n, false);
        update_postgame_report_flow();
        tell_if_film_cut();
        update_sounds(n);
        handle_error();
        handle_error();
        // Nothing changes between the timer's ticks: a pass that took no input has drawn
        // nothing (a running game's world advances by the ticks its input actions
        // count) and the next one would do the same, so the loop sleeps until the next
        // action instead of spinning.
        last_pass_idle = n == 0;
    }
    --pass_depth;
    if (pass_depth == 0)
        wait_after_idle_pass();
}

void wait_after_idle_pass()
{
    // Without the input timer no tick would come to end the wait.
    if (!last_pass_idle || !input_timer_running())
        return;
    last_pass_idle = false;
    // An untouched menu or a still paused game sleeps, the input timer held too, until
    // the display sends something (a key, a click, the pointer moving), a signal comes
    // or the view's next change is due. Let go, the timer makes up the ticks it missed
    // (the real-time counter and the actions the next passes take together).
    if (const uint32 allowance = idle_wait_allowance(); allowance > 0) {
        hold_timer_task(true);
        const bool waited = oker_waitforinput(allowance);
        hold_timer_task(false);
        if (waited)
            return;
    }
    wait_for_input_action(idle_wait_limit);
}

void request_game_state(int16 state) { globals.requested_state = state; }

bool window_close_requested() { return globals.quit_event_seen; }

int16 get_requested_game_state() { return globals.requested_state; }

void update_game_state()
{
    if (game().game_state == _state_waiting_for_cdrom && machine_tick_count() - globals.last_cdrom_test > cdrom_test_period) {
        globals.last_cdrom_test = machine_tick_count();
        if (globals.startup_options & _startup_network_named)
            request_game_state(_state_network_setup);
    } else {
        process_system_events();
    }
    while (globals.requested_state != _state_none) {
        const int16 state = globals.requested_state;
        globals.requested_state = _state_none;
        set_game_state(state);
    }
}

void set_game_state(int16 new_state)
{
    const int16 old_state = game().game_state == 65535 ? int16(_state_none) : int16(game().game_state);
    const int16 old_end_reason = game().end_reason;
    game().game_state = uint16(new_state);

    // A reload frees every tag header: nothing may keep an identifier across it.
    if (get_patch_level() != complete_patch_level) {
        close_current_local_tag_file();
        load_tag_files(nullptr, 0, NONE);
        // The interface forgets what it kept of the database (the entry-point cache).
        forget_entry_point_cache();
    }

    leave_state(old_state);
    set_up_game_state_screen(new_state);
    enter_state(new_state, old_end_reason);
}

void clear_shell_globals()
{
    globals = shell_globals{_state_none, 0, tag(NONE), {0, 65535}, 0, false, false, false};
    set_restoring_saved_game(false);
}

// A copy refused at start-up (its lock file could not be made: a full disk, say) says
// why in its window, where a player who started it from a desktop looks, as well as on
// the terminal, and ends once the notice is closed.
void show_startup_refusal_and_exit()
{
    set_input_enabled(true);
    set_up_game_state_screen(_state_main_menu);
    set_up_without_map_or_exit();
    // What start-up reported on the way (the preferences it could not write on the same
    // disk) is dealt with: the notice says what stops the game.
    handle_error();
    show_problem_dialog("Vask II cannot start.", startup_refusal());
    std::exit(1);
}

void choose_first_game_state()
{
    if (startup_refusal()[0])
        show_startup_refusal_and_exit();
    clear_shell_globals();
    parse_startup_arguments(get_startup_arguments());
    if (globals.startup_options & _startup_level_named) {
        set_input_enabled(true);
        if (new_game_parameters_for_level(get_new_game_parameters(), globals.startup_level))
            request_game_state(_state_start_level_or_film);
    } else if (globals.startup_options & _startup_network_named) {
        if (tag_files_ready()) {
            request_game_state(_state_network_setup);
        } else {
            eject_cd();
            request_game_state(_state_waiting_for_cdrom);
        }
    } else {
        tag_files_ready();
        request_game_state(_state_splash);
    }
}

void parse_startup_arguments(const char *text)
{
    for (const char *p = text; *p;) {
        if (*p != '-') {
            ++p;
            continue;
        }
        ++p;
        if (std::strncmp(p, "ten ", 4) == 0) {
            p += 4;
            globals.startup_options |= _startup_network_named;
            globals.network_words.network_start_flag = 1;
            const long number = std::strtol(p, nullptr, 10);
            globals.network_words.network_start_number = uint16(number);
            char printed[32];
            p += std::min<size_t>(std::strlen(p), size_t(std::snprintf(printed, sizeof printed, "%ld", number)));
        } else if (std::strncmp(p, "mesh ", 5) == 0) {
            p += 5;
            char name[80];
            size_t length = 0;
            while (p[length] && p[length] != ' ' && length < sizeof name - 1) {
                name[length] = p[length];
                ++length;
            }
            name[length] = 0;
            p += length;
            globals.startup_options |= _startup_level_named;
            globals.startup_level = name_to_tag(name);
        }
    }
    globals.startup_options |= _startup_arguments_parsed;
}

bool tag_files_ready()
{
    if (cdrom_data_available())
        globals.startup_options |= _startup_cdrom_mounted;
    else
        globals.startup_options &= uint16(~_startup_cdrom_mounted);
    return (globals.startup_options & _startup_cdrom_mounted) || !tags_on_cdrom();
}

uint16 get_startup_option_flags() { return globals.startup_options; }
tag get_startup_level_tag() { return globals.startup_level; }
network_start_words get_network_start_words() { return globals.network_words; }

uint16 started_from_command_line()
{
    return globals.startup_options & (_startup_level_named | _startup_network_named);
}

bool game_is_running()
{
    const game_data_record *g = get_game_data();
    return g && (g->game_state == _state_main_menu || g->game_state == _state_game_in_progress) &&
           !(g->flags & _game_no_map);
}

bool start_game_from_parameters(new_game_parameters *parameters)
{
    flush_input_actions();
    if (!initialize_vask_for_new_map(parameters))
        return false;
    game().real_time_counter.store(0);
    flush_input_actions();
    return true;
}

void quit_current_game()
{
    switch (game().game_type) {
    case _game_type_network:
        log_message(nullptr, 0, "Quitting networked game...");
        request_game_state(_state_after_network_game);
        break;
    case _game_type_playback:
        log_message(nullptr, 0, "Quitting replay...");
        request_game_state(_state_main_menu);
        break;
    case _game_type_demo:
        log_message(nullptr, 0, "Quitting demo...");
        request_game_state(_state_main_menu);
        break;
    case _game_type_single_player:
        log_message(nullptr, 0, "Quitting single player game...");
        request_game_state(started_from_command_line() ? _state_closing_picture : _state_main_menu);
        break;
    default:
        break;
    }
}

void end_current_game()
{
    // A replay whose postgame ran out before its film did shows its report first.
    if (postgame_report_holds_game_end())
        return;
    close_postgame_report_dialog();
    close_game_menu();
    close_game_tips_dialog();
    if (game().game_type == _game_type_single_player)
        request_game_state(_state_level_finished);
    else
        quit_current_game();
}

bool start_level(tag map_tag, bool at_once)
{
    new_game_parameters *parameters = get_new_game_parameters();
    if (!new_game_parameters_for_level(parameters, map_tag))
        return false;
    if (at_once) {
        parameters->options |= _game_option_restart;
        request_game_state(_state_game_in_progress);
    } else {
        request_game_state(_state_start_level_or_film);
    }
    return true;
}

void restart_current_level()
{
    new_game_parameters *parameters = get_new_game_parameters();
    if (new_game_parameters_for_level(parameters, parameters->map_tag)) {
        parameters->options |= _game_option_restart;
        request_game_state(_state_game_in_progress);
    }
}

bool revert_to_saved_game()
{
    if (!reopen_last_saved_game(get_new_game_parameters(), nullptr, nullptr))
        return false;
    set_restoring_saved_game(true);
    request_game_state(_state_game_in_progress);
    return true;
}

bool load_saved_game()
{
    new_game_parameters *parameters = get_new_game_parameters();
    int32 saved_tick = 0;
    saved_game_view view;
    if (!choose_saved_game_file(parameters, &saved_tick, &view))
        return false;
    set_restoring_saved_game(true);
    request_game_state(_state_game_in_progress);
    if (game_preferences *preferences = get_game_preferences())
        preferences->difficulty = int16(parameters->difficulty);
    flush_input_actions();
    return true;
}

void set_film_chooser_pending(bool pending) { globals.film_chooser_pending = pending; }
bool film_chooser_pending() { return globals.film_chooser_pending; }

int32 process_system_events()
{
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {
        switch (event.type) {
        case SDL_KEYDOWN:
            handle_key_down(event.key.keysym);
            break;
        case SDL_ACTIVEEVENT:
            handle_activity(event.active);
            break;
        case SDL_QUIT:
            globals.quit_event_seen = true;
            request_game_state(_state_quit);
            break;
        default:
            break;
        }
    }
    return 0;
}

void get_unlimited_range(int16 *low, int16 *high)
{
    *low = -32768;
    *high = 32767;
}

const char *get_legacy_folder_name()
{
    static char name[128];
    char text[256];
    get_system_string(text, 0, 1);
    const size_t length = strnlen(text, sizeof name - 1);
    std::memcpy(name, text, length);
    name[length] = 0;
    return name;
}

} // namespace vask
