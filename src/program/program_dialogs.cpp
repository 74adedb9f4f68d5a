// The program's dialogs' shared opening of a dialog and the few adapted calls.
#include "program/program_dialogs.h"

#include "cseries/errors.h"
#include "graphics/screen.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/preferences.h"

#include <cstdio>
#include <string>

namespace vask {

sound_preferences *loaded_sound_preferences() { return static_cast<sound_preferences *>(get_sound_preferences()); }

dialog *open_shell_dialog(tag code, tag background, int16 default_item, int16 cancel_item, uint16 flags)
{
    dialog *d = new_dialog(code, nullptr, nullptr, no_dialog_timer, flags);
    if (!d)
        return nullptr;
    const int16 collection = load_collection(background);
    if (collection != NONE)
        set_dialog_background(d, collection, 0);
    set_dialog_default_item(d, default_item);
    set_dialog_cancel_item(d, cancel_item);
    return d;
}

void show_notice_in_front(const char *title, const char *text)
{
    enum : int16 { _notice_ok = 1, _notice_text = 3, _notice_title = 4 };
    log_message(nullptr, 0, "%s %s", title, text);
    dialog *d = open_shell_dialog(four_cc("nerr"), four_cc("innb"), _notice_ok, _notice_ok, _dialog_centered);
    if (!d)
        return;
    set_static_text(d, _notice_title, title);
    set_static_text(d, _notice_text, text);
    int16 hit;
    do {
        hit = modal_dialog();
    } while (hit != _notice_ok && hit != NONE);
    dispose_dialog(d);
}

void show_problem_dialog(const char *what, const char *why) { show_notice_in_front(what, why); }

void tell_if_film_cut()
{
    if (!film_recording_failure()[0])
        return;
    // In front of the game, which waits while the notice is up; a network game, which
    // the others play on, is told once it is over. Also in front of the level's end or
    // the menus, when the last block was what could not be written.
    const game_data_record *g = get_game_data();
    if (!g)
        return;
    const uint16 state = g->game_state == _state_modal_dialog ? g->previous_game_state : g->game_state;
    const bool may_tell = state == _state_game_in_progress ? g->game_type != _game_type_network
                                                            : state == _state_main_menu || state == _state_level_finished;
    if (!may_tell)
        return;
    char why[600];
    std::snprintf(why, sizeof why, "%s", film_recording_failure());
    forget_film_recording_failure();
    // Told here, the write's report is dealt with.
    handle_error();
    show_problem_dialog("The film of this game could not be recorded whole.", why);
}

void tell_if_preferences_not_saved()
{
    if (!preferences_save_failure()[0])
        return;
    // Each record that could not be written is told in a notice of its own, one after
    // the other: a sentence each fits the notice's text.
    const std::string failures = preferences_save_failure();
    forget_preferences_save_failure();
    // Told here, the report is dealt with.
    handle_error();
    for (size_t start = 0; start < failures.size();) {
        size_t end = failures.find('\n', start);
        if (end == std::string::npos)
            end = failures.size();
        char why[600];
        std::snprintf(why, sizeof why, "%.*s. The changes apply for now, but may be lost when you quit.",
                      int(end - start), failures.data() + start);
        show_problem_dialog("Your preferences could not be saved.", why);
        start = end + 1;
    }
}

} // namespace vask
