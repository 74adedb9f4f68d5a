// The main menu and the background dialog: built when the game-state machine enters
// states 1 and 14, driven by the main loop's input like every dialog, closed when the
// states are left. Each menu row starts a game, a film, a dialog or another state.
#include "program/film_choosers.h"
#include "program/level_chooser.h"
#include "program/main_menu.h"

#include "cseries/errors.h"
#include "input/action_queue.h"
#include "program/program_dialogs.h"
#include "shell/game_preferences.h"
#include "program/main_loop.h"
#include "shell/new_game_parameters.h"
#include "program/preferences_dialog.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"

namespace vask {

namespace {

// Both dialogs share one static record. build_main_menu sets the modules up, opens the menu and
// fills it from main_menu_rows; main_menu_dialog_proc later looks the hit item up in the same
// table and runs that row's action. Actions that leave the menu do not switch states themselves
// but post a request, which the main loop applies on a later pass. run_background_dialog opens a
// single picture, or passes straight on to the next state when there is nothing to show. Each
// close function acts only if its built flag is set, so building must come first and a second
// close does nothing.
constexpr tag collection_group = four_cc(".256");
constexpr tag network_warning_dialog = four_cc("nelf");
constexpr tag background_picture_dialog = four_cc("imdc");
constexpr int16 menu_dialog_flags = _dialog_clear_screen_once | _dialog_centered;
constexpr int16 background_dialog_flags = _dialog_centered | _dialog_no_background;
constexpr int16 version_font_slot = 4;

enum network_warning_item : int16 {
    _warning_ok_item = 1,
    _warning_never_again_item = 2,
    _warning_reason_item = 3,
};

struct background_state {
    bool menu_built;   // the modules were set up for the menu
    // Set once the modules are set up, before the pictures are checked, so closing disposes the
    // map even when no dialog was opened.
    bool background_built;
    dialog *menu;
    dialog *background;
    int16 collection;
    int16 sequence_count;
    int16 page;
    // The state a hit on the background picture requests.
    int16 next_state;
    // Shared by both dialogs: building either one zeroes it, and each dialog procedure adds one
    // when called with item NONE.
    int32 idle_count;
    // Stays set when the menu closes, which keeps the scan to once per run.
    bool plugins_scanned;
};

background_state state = {false, false, nullptr, nullptr, NONE, 0, 0, NONE, 0, false};

// The queue is flushed on both sides of the set-up, so neither input left from the previous state
// nor input that arrives during the set-up reaches the new menu.
void set_up_menu_modules()
{
    flush_input_actions();
    set_up_without_map_or_exit();
    get_game_data()->real_time_counter.store(0);
    flush_input_actions();
}

// The rows' enabled tests run while the menu is being built. The two tag counts depend on
// build_main_menu having rescanned those groups first.
bool saved_game_available() { return count_tags_of_group(saved_game_group_tag) > 0; }
// Passing false makes this a silent test; the warning itself is shown once the menu is complete.
bool network_available() { return warn_if_network_unavailable(false); }
bool always() { return true; }
bool film_available() { return count_tags_of_group(recording_group_tag) > 0; }
bool prologue_available()
{
    return cutscene_exists("prologue.mpg");
}

// Drops the bool answer so that the function fits the row's action type.
void continue_saved_game() { load_saved_game(); }

void network_setup()
{
    request_game_state(_state_network_setup);
    flush_input_actions();
}

void new_game()
{
    // NONE stands for no particular level. If the parameters cannot be filled in, no state is
    // requested and the menu stays.
    if (new_game_parameters_for_level(get_new_game_parameters(), tag(NONE)))
        request_game_state(_state_start_level_or_film);
}

void films()
{
    // The answer is not needed here, because the chooser requests the film's state itself. The
    // flush keeps input left over from the chooser away from the menu's buttons.
    choose_film_from_menu();
    flush_input_actions();
}

void tutorial()
{
    if (new_game_parameters_for_level(get_new_game_parameters(), tutorial_level))
        request_game_state(_state_start_level_or_film);
}

void prologue() { request_game_state(_state_prologue); }

void preferences()
{
    preferences_dialog();
    flush_input_actions();
}

void quit() { request_game_state(_state_closing_picture); }

// Takes the address of the pointer so that the record never keeps a disposed dialog; a null
// pointer is left alone.
void forget_dialog(dialog **d)
{
    if (*d) {
        dispose_dialog(*d);
        *d = nullptr;
    }
}

} // namespace

// Rows are found by item, never by position, so their order is free. The second column is the
// button's picture sequence and is independent of the order: Continue stands first but uses
// sequence 1, while New Game stands third and uses 0.
const main_menu_row main_menu_rows[number_of_main_menu_rows] = {
    {_menu_continue_item, 1, 'C', saved_game_available, continue_saved_game},
    {_menu_network_item, 2, 'G', network_available, network_setup},
    {_menu_new_game_item, 0, 'N', always, new_game},
    {_menu_films_item, 3, 'F', film_available, films},
    {_menu_tutorial_item, 4, 'T', always, tutorial},
    {_menu_intro_item, 5, 'I', prologue_available, prologue},
    {_menu_preferences_item, 6, 'P', always, preferences},
    {_menu_quit_item, 7, 'Q', always, quit},
};

// Every class other than 1 and 2 gets the 640 x 480 menu, so an unexpected value still yields a
// usable tag.
tag main_menu_dialog_tag(int16 size_class)
{
    switch (size_class) {
    case 1:
        return four_cc("imm8");
    case 2:
        return four_cc("imm1");
    default:
        return four_cc("imm6");
    }
}

void build_main_menu()
{
    // The menu never loads the menu map (the static menu is always chosen); only
    // whether its mesh exists is asked. A missing one leaves its error to be handled.
    new_game_parameters menu_map;
    if (!new_game_parameters_for_menu_map(&menu_map))
        handle_error();
    set_up_menu_modules();
    state.menu_built = true;
    // The films and saved games as their folders hold them now: the menu's buttons for
    // them are enabled by what is there.
    rescan_local_tag_group(recording_group_tag);
    rescan_local_tag_group(saved_game_group_tag);
    // Once per run: the plug-in folders are scanned (after which the tag database is
    // loaded at its complete patch level) and the entry points are cached.
    if (!state.plugins_scanned) {
        // Marked before the work starts, so a later entry does not repeat the scan whatever came
        // of it.
        state.plugins_scanned = true;
        reload_plugins();
        build_entry_point_cache();
    }

    const tag code = main_menu_dialog_tag(interface_size_class());
    const int16 collection = load_collection(code);
    forget_dialog(&state.menu);
    state.menu = new_dialog(code, main_menu_dialog_proc, nullptr, 0, menu_dialog_flags);
    // Without a dialog the menu stays null, but menu_built is already set and close_main_menu
    // still cleans up.
    if (!state.menu)
        return;
    dialog *d = state.menu;
    set_dialog_cancel_item(d, _menu_quit_item);
    screen_rectangle version_rectangle = {0, 0, 60, 640};
    // The version text is added at run time under item 1000, clear of the buttons' 2 to 9. It must
    // exist before its style can be set.
    add_dialog_item(d, four_cc("stat"), _menu_version_item, &version_rectangle, main_menu_version_text);
    set_static_text_style(d, _menu_version_item, get_interface_font(version_font_slot), int16(NONE), nullptr,
                            uint32(NONE));
    redraw_dialog(d);
    set_dialog_background(d, collection, main_menu_background_sequence);
    // Item 1 is hidden because the picture is drawn as the dialog's own background; the dialog
    // procedure ignores that item too.
    show_dialog_item(d, _menu_background_item, false);
    for (const main_menu_row &row : main_menu_rows) {
        set_button_picture(d, row.item, collection, row.sequence);
        set_dialog_item_key(d, row.item, row.key, _function_command_modifier);
        // Asked once per build: a button's state does not follow later changes until the menu is
        // built again.
        enable_dialog_item(d, row.item, row.enabled());
        set_button_dimming(d, row.item, 0);
    }
    state.collection = collection;
    state.idle_count = 0;
    // Comes last because it may run a modal dialog, whose passes need the menu behind it complete.
    warn_if_network_unavailable(true);
}

// An item that matches no row, such as the version text, does nothing. Item 9, for example,
// matches the last row and requests the closing picture.
void main_menu_dialog_proc(dialog *, int16 item)
{
    if (item == NONE) {
        ++state.idle_count;
        return;
    }
    if (item == _menu_background_item)
        return;
    for (const main_menu_row &row : main_menu_rows)
        if (row.item == item) {
            row.action();
            return;
        }
}

// Showing the warning does not change the answer: every path after a failed check returns false,
// including the one where the player turns the warning off.
bool warn_if_network_unavailable(bool show)
{
    char reason[network_reason_size] = "";
    if (check_network_available(reason))
        return true;
    // Forces a terminator into the last byte, so the reason can be shown as a string however much
    // of the buffer was filled.
    reason[network_reason_size - 1] = 0;
    if (!show || !(get_game_preferences_flags() & _game_pref_warn_network_unusable))
        return false;
    dialog *d = new_dialog(network_warning_dialog, nullptr, nullptr, no_dialog_timer, _dialog_centered);
    if (!d)
        return false;
    set_dialog_default_item(d, _warning_ok_item);
    set_static_text(d, _warning_reason_item, reason);
    int16 hit;
    // Hits on other items keep the dialog open. NONE also ends the wait and, like OK, leaves the
    // preference as it was.
    do {
        hit = modal_dialog();
    } while (hit != _warning_ok_item && hit != _warning_never_again_item && hit != NONE);
    dispose_dialog(d);
    if (hit == _warning_never_again_item) {
        if (game_preferences *preferences = get_game_preferences()) {
            // Clears this one bit and keeps the other flags; the cast makes the inverted mask 32
            // bits wide. Saving at once makes the choice last beyond this run.
            preferences->flags &= ~uint32(_game_pref_warn_network_unusable);
            save_game_preferences();
        }
    }
    return false;
}

// The modules set up for the menu are disposed even when its dialog could not be
// opened, so that the next state sets them up afresh.
void close_main_menu()
{
    if (!state.menu_built)
        return;
    state.menu_built = false;
    forget_dialog(&state.menu);
    dispose_current_map();
    state.collection = NONE;
}

bool choose_film_from_menu()
{
    new_game_parameters *parameters = get_new_game_parameters();
    if (choose_film(parameters)) {
        if (get_game_preferences_flags() & _game_pref_film_keeps_player_view)
            parameters->options |= _game_option_film_keeps_player_view;
        request_game_state(_state_game_in_progress);
        set_film_chooser_pending(true);
        return true;
    }
    // Backing out must clear the flag, or the next entry into the menu would open the chooser
    // again.
    set_film_chooser_pending(false);
    return false;
}

dialog *get_main_menu_dialog() { return state.menu; }
int32 get_main_menu_idle_count() { return state.idle_count; }

void run_background_dialog(tag dialog_tag, int16 next_state)
{
    state.next_state = next_state;
    // With no such collection nothing has been built, so close_background_dialog would return
    // early; the map is therefore disposed here.
    if (find_tag(collection_group, dialog_tag) == uint32(NONE)) {
        dispose_current_map();
        request_game_state(next_state);
        return;
    }
    set_up_without_map_or_exit();
    state.background_built = true;
    state.collection = load_collection(dialog_tag);
    state.sequence_count = state.collection != NONE ? get_collection_sequence_count(state.collection) : int16(0);
    // A collection that fails to load or holds no sequences skips the picture. The built flag is
    // already set, so leaving the state still disposes what was set up.
    if (state.collection == NONE || state.sequence_count <= 0) {
        request_game_state(next_state);
        return;
    }
    state.page = 0;
    state.idle_count = 0;
    forget_dialog(&state.background);
    state.background = new_dialog(background_picture_dialog, background_dialog_proc, nullptr, 0,
                                    background_dialog_flags);
    if (!state.background)
        return;
    dialog *d = state.background;
    // The picture is item 1 and holds the focus; background_dialog_proc takes a hit on it as the
    // signal to go on.
    set_picture_control_key_answer(d, 1, 1);
    set_dialog_focus_item(d, 1);
    set_picture_control_shape(d, 1, state.collection, 0, 0);
    set_picture_control_flags(d, 1, 0);
}

void background_dialog_proc(dialog *, int16 item)
{
    if (item == 1)
        request_game_state(state.next_state);
    else if (item == NONE)
        ++state.idle_count;
    else
        debug_print("What dialog item %d?;g", item);
}

void close_background_dialog()
{
    // Tests the flag rather than the dialog pointer, since the modules may have been set up
    // without a dialog.
    if (!state.background_built)
        return;
    state.background_built = false;
    forget_dialog(&state.background);
    dispose_current_map();
    state.collection = NONE;
}

dialog *get_background_dialog() { return state.background; }

} // namespace vask
