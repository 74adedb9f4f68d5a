// The program's tables: the 57 start-up steps in their fixed order, the world tick's
// updates, and the calls the world clock, the map set-up, the films, the memory pool,
// the dialog toolkit and the input make into the modules above them.
#include "program/program_tables.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/progress_control.h"
#include "bitmap_dialogs/slider_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/float_math.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/accelerator.h"
#include "graphics/bitmap_text.h"
#include "graphics/drawing.h"
#include "graphics/mouse_cursor.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/entry_point_cache.h"
#include "interface/game_controls.h"
#include "interface/game_dialogs.h"
#include "interface/game_list_controls.h"
#include "interface/picture_controls.h"
#include "interface/player_list_controls.h"
#include "interface/interface.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "interface/status_bar.h"
#include "interface/trading_dialog.h"
#include "map_actions/map_actions.h"
#include "program/map_action_hooks.h"
#include "program/networking_hooks.h"
#include "program/online_hooks.h"
#include "map_actions/sniffing.h"
#include "networking/network_game.h"
#include "networking/network_lockstep.h"
#include "render/automatic_camera.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "render/render.h"
#include "program/film_choosers.h"
#include "program/level_chooser.h"
#include "shell/commands.h"
#include "program/edit_keyboard_prefs.h"
#include "program/frame_drawing.h"
#include "program/game_tables.h"
#include "program/graphics_hooks.h"
#include "program/input_hooks.h"
#include "program/render_hooks.h"
#include "shell/game_preferences.h"
#include "program/main_loop.h"
#include "shell/memory_pool.h"
#include "shell/oker_paths.h"
#include "shell/new_game_parameters.h"
#include "program/progress_dialog.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "simulation/commands.h"
#include "simulation/flags.h"
#include "simulation/formations.h"
#include "simulation/game_results.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_initializers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/scoring.h"
#include "sound/cd_audio.h"
#include "sound/cutscenes.h"
#include "sound/interface_sounds.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "program/simulation_hooks.h"
#include "program/interface_hooks.h"
#include "program/sound_hooks.h"
#include "program/tag_file_hooks.h"
#include "program/world_hooks.h"
#include "tag_files/preferences.h"
#include "tag_files/preload_definitions.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_format.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_file_writer.h"
#include "tag_files/tag_files.h"
#include "world/connectors.h"
#include "world/explosions.h"
#include "simulation/visibility.h"
#include "world/fades.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_physics.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/mirror_groups.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/particle_systems.h"
#include "world/scenery.h"
#include "world/wind.h"

#include <cstdlib>
#include <cstring>

namespace vask {

// The screen's preferences page passes its dialogs as untyped pointers, and this turns them back.
// The cast checks nothing, so the pointer must have started out as a dialog *; a null pointer
// stays null and goes on to the toolkit call as it is.
dialog *as_dialog(void *d) { return static_cast<dialog *>(d); }

// The toolkit's controls as the screen's preferences page works them.
void register_screen_dialog_hooks()
{
    // Each lambda captures nothing and finds its dialog in its first argument, so one registration
    // serves whichever dialog is open. The lambdas also fit the page's argument and answer types
    // to the toolkit's, which differ in width in several entries.
    screen_dialog_hooks &h = get_screen_dialog_hooks();
    // The mask arrives with 32 bits but is passed on with its low 16: 0x10002 would reach the list
    // as 0x0002, so a list flag has to lie in bits 0 to 15.
    h.set_list_flags = [](void *d, int16 item, uint32 mask, bool set) { set_list_flags(as_dialog(d), item, uint16(mask), set); };
    h.set_list_compare_proc = [](void *d, int16 item, void *procedure) {
        // The compare procedure travels as a void * and gets its type back here. It must really
        // have the signature of list_compare_procedure, because the compiler can no longer check
        // it and calling it through another type is undefined.
        set_list_compare_proc(as_dialog(d), item, reinterpret_cast<list_compare_procedure>(procedure));
    };
    h.delete_all_list_rows = [](void *d, int16 item) { delete_all_list_rows(as_dialog(d), item); };
    h.add_string_list_row = [](void *d, int16 item, const char *text, int32 id, bool selectable) {
        // The lambda returns nothing, so the page does not learn through this entry how adding the
        // row went.
        add_string_list_row(as_dialog(d), item, text, id, selectable);
    };
    // The page wants a yes or no here, so any nonzero answer, negative ones included, becomes
    // true.
    h.select_string_list_id = [](void *d, int16 item, int32 id) { return select_string_list_id(as_dialog(d), item, id) != 0; };
    h.get_selected_string_list_id = [](void *d, int16 item) { return get_selected_string_list_id(as_dialog(d), item); };
    h.set_checkbox_value = [](void *d, int16 item, int16 value) { set_checkbox_value(as_dialog(d), item, value); };
    h.get_checkbox_value = [](void *d, int16 item) { return get_checkbox_value(as_dialog(d), item); };
    h.enable_dialog_item = [](void *d, int16 item, bool enabled) { enable_dialog_item(as_dialog(d), item, enabled); };
    h.set_slider_range = [](void *d, int16 item, int16 minimum, int16 maximum) { set_slider_range(as_dialog(d), item, minimum, maximum); };
    h.set_slider_value = [](void *d, int16 item, int16 value) { set_slider_value(as_dialog(d), item, value); };
    // The slider's value is narrowed to 16 bits. The range entry above takes int16 ends, so a
    // value within a range set through this table fits: with 0 to 256, a value of 256 comes back
    // as 256.
    h.get_slider_value = [](void *d, int16 item) { return int16(get_slider_value(as_dialog(d), item)); };
}

// Stores function pointers and calls none of them, so it can run before the shell or the screen
// exists. register_vask_tables does not call it; a program that registers only those tables has to
// call this as well.
void register_platform_hooks()
{
    get_file_hooks().mount_point = oker_getmountpoint;
    get_file_hooks().cdrom_drive_name = sdl_cdrom_drive_name;
    machine_hooks &machine = get_machine_hooks();
    machine.wait_for_key_or_click = sdl_wait_for_key_or_click;
    machine.show_cursor = sdl_show_cursor;
    machine.set_mouse_position = sdl_set_mouse_position;
}

// The text layer's double-byte characters and escapes, for the path splitter, the
// string lists and the tag names, once the fonts have started.
void register_text_hooks()
{
    // Three modules ask about two-byte characters in their own form, so each gets its own
    // function: the path splitter takes a unit's length, the other two a test. A change to how
    // such characters are recognised has to reach all three, or paths, strings and tag names would
    // be split differently.
    get_file_hooks().path_text_unit = text_unit_length;
    get_string_list_hooks().text_unit_is_two_bytes = character_is_two_bytes;
    get_tag_name_hooks().double_byte_character = character_is_double_byte;
}

// The hooks that start-up steps register, each with its step: the steps register
// through this table, and the check that no hook is left at its default runs it whole.
const startup_step startup_registrations[] = {
    {"initialize_fonts", register_text_hooks},
    {"initialize_models", register_world_model_hooks},
};

// Runs the rows of the table above that carry the given step's name, in table order. The name must
// match the row's spelling exactly: "initialize_fonts" runs register_text_hooks, while a name with
// no row runs nothing and reports nothing, so renaming a step means changing its row and its call
// too.
void run_startup_registrations(const char *step)
{
    // The search goes on after a match, so one step may own several rows. The names are compared
    // by their characters, since two equal literals need not share an address.
    for (const startup_step &r : startup_registrations)
        if (std::strcmp(r.name, step) == 0)
            r.procedure();
}

// Each step allocates its module's globals, arrays and definition groups; later
// steps rely on earlier ones (the tag files before the lock, the screen before the
// "game" preferences are saved at exit, the preferences before the input timer).
// The world's run from the markers to the model animations is the game's own
// (game_tables.cpp), in the same place as in a game nobody watches.
const std::array<startup_step, number_of_startup_steps> vask_startup_steps = join_startup_steps(
    std::to_array<startup_step>({
        {"machine_initialize", machine_initialize},
        {"clear_definition_groups", clear_definition_groups},
        {"initialize_error_handling", [] { initialize_error_handling("Vask II"); }},
        {"allocate_preload_definitions", allocate_preload_definitions},
        {"initialize_shapes", initialize_shapes},
        {"initialize_string_definitions", initialize_string_definitions},
        {"initialize_fonts", [] {
             // The fonts start first, because the hooks registered next hand the text layer's
             // functions to other modules. Until this step is done, those modules keep the entries
             // they had.
             initialize_fonts();
             run_startup_registrations("initialize_fonts");
         }},
        {"allocate_game_data", allocate_game_data},
        {"initialize_tag_files", initialize_tag_files},
        {"load_tag_files", [] { load_tag_files(nullptr, 0, NONE); }},
        {"acquire_single_instance_lock", acquire_single_instance_lock_or_exit},
        {"initialize_keyboard_configurations", initialize_keyboard_configurations},
        {"initialize_world_math", initialize_world_math},
        {"initialize_angle_constants", initialize_angle_constants},
        {"initialize_render", initialize_render},
        {"initialize_interface", initialize_interface},
        {"initialize_screen_text", initialize_screen_text},
        {"initialize_fades", initialize_fades},
        {"initialize_overhead_map", initialize_overhead_map},
        {"allocate_media_definitions", allocate_media_definitions},
        {"initialize_models", [] {
             // The other way round from the fonts: the world model hooks are put in place first,
             // so they are already there while initialize_models runs.
             run_startup_registrations("initialize_models");
             initialize_models();
         }},
    }),
    world_startup_steps,
    std::to_array<startup_step>({
        {"install_key_help", install_key_help},
        {"open_cd_audio", [] { open_cd_audio(); }},
        {"initialize_screen", initialize_screen},
        {"initialize_game_preferences", initialize_game_preferences},
        {"save_preferences_at_exit", [] { std::atexit(save_preferences_at_exit); }},
        {"initialize_action_queue", [] {
             // The timer starts last, after the queue and the selection have been set up, so that
             // no input tick can come before them. All three share one step, which keeps another
             // step from slipping in between.
             initialize_action_queue();
             initialize_selection();
             start_input_timer();
         }},
        {"initialize_observer", initialize_observer},
        {"initialize_formations", initialize_formations},
        {"initialize_sounds", initialize_sounds},
        {"allocate_sound_list_definitions", allocate_sound_list_definitions},
        {"initialize_interface_sounds", initialize_interface_sounds},
        {"initialize_model_effects", initialize_model_effects},
        {"show_cursor", show_cursor},
        {"handle_error", [] { handle_error(); }},
        {"dispose_current_map", [] { dispose_current_map(); }},
    }));

namespace {


// Answers by exclusion: a screen whose kind is neither of the two software ones counts as
// hardware, so a new rasterizer kind would count as hardware until it is named here. Without a
// screen state the answer is false. It does not ask whether the screen has been initialized;
// pointer_is_scaled adds that test.
bool screen_is_hardware_rasterizer()
{
    const screen_state *screen = get_screen_state();
    return screen && screen->rasterizer_kind != _rasterizer_software &&
           screen->rasterizer_kind != _rasterizer_software_too;
}

// The low shell reaches this through its save_screen_preferences hook. It may be called when there
// is no screen state, or a state without a preference record; then nothing is written.
void save_current_screen_preferences()
{
    const screen_state *screen = get_screen_state();
    if (screen && screen->preferences)
        save_screen_preferences(screen->preferences);
}

// This and the next function read the game data directly, so the allocate_game_data step must have
// run before either is called.
int16 current_game_state() { return int16(get_game_data()->game_state); }
// The counter is read afresh through load(), so two calls in a row may give different values; a
// caller that compares times should keep one answer.
uint32 current_real_time_counter() { return uint32(get_game_data()->real_time_counter.load()); }

// The screen and the preferences module order their arguments differently: data, size, version,
// definition here, but version, size, definition, data there. Size and version are both int32, so
// exchanging them would still compile and would ask for a record with the wrong size and version.
bool load_screen_record(const char *name, void *data, int32 size, int32 version, const byte_swap_code *definition)
{
    return read_preferences_tag(name, version, size, definition, data);
}

// The saving twin of load_screen_record, with the same reordering. The two must stay in step: a
// record has to be written under the same name, version, size and definition with which it is
// later read.
bool save_screen_record(const char *name, const void *data, int32 size, int32 version,
                        const byte_swap_code *definition)
{
    return write_preferences_tag(name, version, size, definition, data);
}

// The screen calls upward through this table for the game's state, the clock, the shell's options
// and its preference record. The render module's part is filled in last, into the same table.
void register_screen_hooks()
{
    screen_hooks &screen = get_screen_hooks();
    screen.get_game_state = current_game_state;
    screen.real_time_counter = current_real_time_counter;
    // The option is looked up when the screen asks, not when the hook is registered, so options
    // parsed after the registration still count.
    screen.windowed = [] { return get_shell_options().windowed; };
    screen.data_folder = get_data_folder;
    screen.load_preferences = load_screen_record;
    screen.save_preferences = save_screen_record;
    fill_render_screen_hooks(screen);
}

void register_world_clock_hooks()
{
    world_clock_hooks &c = get_world_clock_hooks();
    c.end_pregame_trading = end_pregame_trading;
    c.set_screen_notice = set_screen_notice;
    c.display_caption = display_caption;
    // The preference flag is tested when the hook is called, so a change made in the preferences
    // after start-up takes effect at the next call. With the flag clear, the call does nothing.
    c.open_tips_at_start = [] {
        if (get_game_preferences_flags() & _game_pref_open_tips)
            press_status_bar_tips_button();
    };
    c.set_game_outcome = set_game_outcome;
    c.update_control_bar = update_control_bar;
    c.update_status_bar = update_status_bar;
    c.update_particles = update_particles;
    c.update_network_game = update_network_game;
    c.is_network_host = is_network_host;
    c.report_out_of_step = report_out_of_step;
    c.get_network_message = get_network_message;
    c.set_sounds_muted = set_sounds_muted;
    c.queue_interface_sound = queue_interface_sound;
    c.update_interface_sounds = update_interface_sounds;
}


void register_memory_pool_hooks()
{
    // The pool gets the questions and not their answers: at registration the screen and the sound
    // may not have started, and an answer taken then would stay fixed.
    get_memory_pool_hooks().screen_is_hardware_rasterizer = screen_is_hardware_rasterizer;
    get_memory_pool_hooks().sound_is_enabled = sound_is_enabled;
}


// Map set-up and disposal: the modules that exist take part; the others' entries are
// empty until their subsystems arrive.
void register_map_setup_hooks()
{
    map_setup_hooks &m = get_map_setup_hooks();
    m.action_queue_new_map = [] { action_queue_new_map(); };
    m.flush_input_actions = flush_input_actions;
    // Asks whether the space key is down at the moment of the call; a key pressed and released
    // earlier does not count.
    m.preload_list_asked = [] { return is_key_down(_key_space); };
    m.note_level_played = game_preferences_add_level;
    m.initialize_fonts_for_new_map = initialize_fonts_for_new_map;
    m.initialize_interface_for_new_map = [](tag appearance) { initialize_interface_for_new_map(appearance); };
    m.accelerator_new_map = accelerator_new_map;
    m.local_team_exists = local_team_exists;
    m.preload_submesh_textures = preload_submesh_textures_near_camera;
    // The render and sound modules add their own procedures to the same table after the entries
    // above. A new entry for either belongs in their functions, and must not reuse a field that is
    // set here.
    fill_render_setup_procedures(m);
    add_sound_map_setup(&m);
}

void register_map_dispose_hooks()
{
    // The disposal side of the map set-up. A module that allocates something for a new map through
    // the table above needs its counterpart here, or in the render and sound functions called at
    // the end.
    map_dispose_hooks &d = get_map_dispose_hooks();
    d.dispose_action_queue = dispose_action_queue;
    d.dispose_fonts = dispose_fonts;
    d.dispose_interface = dispose_interface_for_map;
    fill_render_dispose_procedures(d);
    add_sound_map_dispose(&d);
}

// Gives the size of the current mode, for example 800 and 600 with the answer true. Without an
// initialized screen and a surface it answers false and leaves both outputs untouched, so the
// caller must look at the answer before using them.
bool current_mode_size(int16 *width, int16 *height)
{
    const screen_state *screen = get_screen_state();
    if (!screen || !screen->initialized || !get_screen_surface())
        return false;
    *width = screen->width;
    *height = screen->height;
    return true;
}

// True only for an initialized screen with a hardware rasterizer. The initialized test is needed
// because screen_is_hardware_rasterizer looks at the kind alone.
bool pointer_is_scaled()
{
    const screen_state *screen = get_screen_state();
    return screen && screen->initialized && screen_is_hardware_rasterizer();
}

// The pointer's and the cursor's screen: the mode, the scaling, the interface's collection.
void register_pointer_hooks()
{
    // Two tables are filled here: the pointer's takes the mode size, the scaling and the surface
    // size, the cursor's takes its picture, its colours and the position. The mode and the surface
    // are asked for separately, as their sizes can differ when the pointer is scaled.
    pointer_screen_hooks &pointer = get_pointer_screen_hooks();
    pointer.get_mode_size = current_mode_size;
    pointer.pointer_is_scaled = pointer_is_scaled;
    pointer.get_surface_size = get_screen_surface_size;
    mouse_cursor_hooks &cursor = get_mouse_cursor_hooks();
    cursor.collection_index = interface_collection_index;
    cursor.color_table_index = interface_color_table_index;
    cursor.mouse_position = interface_mouse_position;
}

// The tag database's, the errors', the low shell's and the shapes' calls upward.
void register_low_level_hooks()
{
    get_error_hooks().shell_shutdown = shell_shutdown;
    get_shell_hooks().save_screen_preferences = save_current_screen_preferences;
    get_tag_plugin_hooks().tag_progress = progress_dialog;
    get_tag_plugin_hooks().mesh_title_list = get_mesh_title_list;
    get_tag_writer_hooks().advance_loading_progress = advance_loading_progress;
    get_shapes_hooks().current_map_lighting = get_current_mesh_lighting;
    // The panel is looked up anew on each call, so a dialog that was closed and opened again is
    // not held on to. It leaves as a void *, and the receiver has to cast it back to the type the
    // getter returned.
    get_panel_dialog_hooks().get_status_bar_dialog = [] { return static_cast<void *>(get_status_bar_dialog()); };
    get_panel_dialog_hooks().get_control_bar_dialog = [] { return static_cast<void *>(get_control_bar_dialog()); };
}

} // namespace

// Fills the tables through which the world's set-up, the films, the dialog toolkit and the action
// queue call the program above them, so those modules need not include its headers.
void register_upward_hooks()
{
    game_flow_hooks &flow = get_game_flow_hooks();
    flow.open_loading_progress.set([](tag map_tag, bool cache_for_another_map) {
        // A level named on the command line starts without the loading progress.
        if (!(get_startup_option_flags() & _startup_level_named))
            open_loading_progress(map_tag, cache_for_another_map);
    });
    // These entries are registered whether or not a level was named on the command line. As the
    // opening may have been skipped, advancing and closing must also work when no loading progress
    // is open.
    flow.advance_loading_progress.set(advance_loading_progress);
    flow.close_loading_progress.set(close_loading_progress);
    flow.show_cache_note.set(show_cache_note_step);
    flow.end_current_game.set(end_current_game);
    flow.check_dialog_list.set(check_dialog_list);

    recording_hooks &films = get_recording_hooks();
    films.name_saved_game.set(name_saved_game_dialog);
    films.open_restore_progress.set(open_restore_progress);
    films.advance_restore_progress.set(advance_restore_progress);
    films.close_restore_progress.set(close_restore_progress);
    // The tag NONE names no map, which is how start_level is told to go to the menus instead of to
    // a level.
    films.leave_for_menus.set([] { start_level(tag(NONE), false); });
    register_game_recording_hooks();

    // With these entries a dialog that waits for a hit can run passes of the main loop and handle
    // system events, though the toolkit lies below both.
    dialog_hooks &dialogs = get_dialog_hooks();
    dialogs.interface_font.set(get_interface_font);
    dialogs.run_main_loop_pass.set(main_loop_step);
    dialogs.wait_after_idle_pass.set(wait_after_idle_pass);
    dialogs.process_system_events.set(process_system_events);

    get_action_queue_hooks().dispatch_input_action.set(dispatch_input_action);
}

// Fills the tables without running a start-up step, so that the hooks can be looked over for
// entries left at their defaults. The fonts and models are not initialized here, so it does not
// stand in for initialize_vask.
void register_every_program_hook()
{
    // What main registers, before the shell starts and before the start-up.
    register_platform_hooks();
    register_vask_tables();
    // Runs the rows whatever their step's name, so a new row is covered here without a change. A
    // row whose name matches no step would run here too, but not at start-up.
    for (const startup_step &r : startup_registrations)
        r.procedure();
}

// Runs the steps in array order and registers none of the main tables itself:
// register_platform_hooks and register_vask_tables have to come first. The text and world model
// hooks join during their own steps.
void initialize_vask() { run_startup_steps(vask_startup_steps.data(), number_of_startup_steps); }

// The order matters where two functions write the same entry, because the later one wins. A new
// registration that replaces a game table's entry therefore has to come after
// register_game_tables.
void register_vask_tables()
{
    // The game's own tables first; what is drawn, heard and shown joins them, and the
    // world's, the map actions' and the sounds' lookups that the game tables leave
    // unheard or undrawn are replaced (a test registers the tables again after start-up).
    register_game_tables();
    register_world_hooks();
    register_map_action_hooks();
    register_sound_hooks();
    register_upward_hooks();
    register_screen_dialog_hooks();
    // Installed after the game's own tables, so these two camera updates hold their places in the
    // world tick whatever was put there before.
    set_world_tick_update(_choose_automatic_camera_target, choose_automatic_camera_target_if_enabled);
    set_world_tick_update(_update_map_action_camera, update_map_action_camera_if_enabled);
    register_world_clock_hooks();
    register_memory_pool_hooks();
    register_map_setup_hooks();
    register_map_dispose_hooks();
    register_interface_hooks();
    register_render_hooks();
    // The recording table already holds the entries from register_upward_hooks; this call and the
    // next add the render module's procedures to tables that are partly filled, and do not start
    // them afresh.
    fill_render_recording_procedures(get_recording_hooks());
    fill_render_pointer_procedures(get_action_queue_hooks());
    register_pointer_hooks();
    register_low_level_hooks();
    register_tag_file_hooks();
    register_input_hooks();
    register_graphics_hooks();
    register_screen_hooks();
    register_simulation_hooks();
    register_networking_hooks();
    register_online_hooks();
}

} // namespace vask
