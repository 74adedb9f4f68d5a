// The film and saved-game choosers ('serd', 'opsg') and the save-name dialog ('sagd'):
// the main menu, the game menu and the saved game's writing open them; the films and
// saved games themselves are read and written by the shell's recording module.
#include "program/film_choosers.h"

#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "program/program_dialogs.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"

#include <cstdio>

namespace vask {

namespace {

constexpr tag film_chooser_dialog = four_cc("serd");
constexpr tag saved_game_chooser_dialog = four_cc("opsg");
constexpr tag save_name_dialog = four_cc("sagd");
constexpr tag film_chooser_background = four_cc("invs");
constexpr tag saved_game_chooser_background = four_cc("in#1");
constexpr tag save_name_background = four_cc("insg");
constexpr uint16 chooser_flags = _dialog_unused_flag | _dialog_centered;
constexpr int32 name_size = 32;

dialog *open_chooser(tag code, tag background)
{
    return open_shell_dialog(code, background, _chooser_ok, _chooser_cancel, chooser_flags);
}

// The tags the list leaves out as it is filled: films and saved games that cannot be
// read. Reading the header reports why; a tag of a later version is not read at all,
// and why it is left out is logged here.
int16 left_out = 0;

bool filter_usable(uint32 tag_identifier, int32)
{
    if (film_tag_usable(tag_identifier))
        return true;
    ++left_out;
    if (get_tag_version(tag_identifier) > recording_version) {
        file_spec spec;
        get_tag_group_folder(get_tag_group(tag_identifier), &spec);
        file_spec_set_name(&spec, get_tag_name(tag_identifier));
        char path[maximum_path_length + 1], line[maximum_path_length + 128];
        file_spec_get_path(&spec, file_part_whole, path);
        std::snprintf(line, sizeof line, "'%s' could not be read: it is of version %d, and this game reads up to %d",
                      path, int(get_tag_version(tag_identifier)), int(recording_version));
        if (first_report_of(line))
            log_message(nullptr, 0, "%s", line);
    }
    return false;
}

// The chooser's line under its list: the files of its folder it could not read, said
// once for them all, and the log that holds the reason for each.
void show_unreadable_files(dialog *d, int16 count)
{
    if (count <= 0) {
        set_static_text(d, _chooser_unreadable_files, "");
        show_dialog_item(d, _chooser_unreadable_files, 0);
        return;
    }
    const char *log = get_log_file_path();
    char text[maximum_static_text_length + 1];
    std::snprintf(text, sizeof text, "%d %s could not be read; the %s in %s.", int(count),
                  count == 1 ? "file" : "files", count == 1 ? "reason is" : "reasons are",
                  log[0] ? log : "the log on the terminal");
    set_static_text(d, _chooser_unreadable_files, text);
    show_dialog_item(d, _chooser_unreadable_files, 1);
}

// Fills the list; with the filter, the files found unreadable as the folder was read
// (unregistered) and the tags the filter leaves out are counted on the chooser's line.
void fill_recordings(dialog *d, int16 item, tag group, bool filtered, int16 unregistered = 0)
{
    delete_all_list_rows(d, item);
    left_out = 0;
    fill_tag_list(d, item, group, filtered ? filter_usable : nullptr, 0, true);
    if (filtered) {
        show_unreadable_files(d, int16(unregistered + left_out));
        // The reports of the films left out are told on the line, not left pending to
        // fail what the player does next.
        if (left_out > 0)
            handle_error();
    }
    set_list_double_click_item(d, item, _chooser_ok);
    redraw_dialog(d);
}

// The film's game description: a game entry holding its name and the stored header
// of its new game parameters.
void describe_film(dialog *d, uint32 identifier)
{
    uint8 entry[game_entry_size] = {};
    string_format(reinterpret_cast<char *>(entry), name_size, "%s", get_tag_name(identifier));
    constexpr int32 parameters_offset = 36;
    constexpr int32 entry_parameters_offset = 128;
    static_assert(entry_parameters_offset + new_game_parameters_header_size <= game_entry_size);
    tag_file_read(identifier, parameters_offset, new_game_parameters_header_size, entry + entry_parameters_offset);
    set_game_description(d, _film_description, entry, int16(NONE));

    player_list_clear(d, _film_players);
    recording_header header;
    if (!read_film_header(identifier, &header))
        return;
    const new_game_parameters &parameters = header.parameters;
    if (parameters.game_type != _game_type_network)
        return;
    const int16 count = pin<int16>(parameters.player_count, 0, maximum_players_per_game);
    for (int16 i = 0; i < count; ++i)
        if (!parameters.players[i].computer)
            player_list_add_player(d, _film_players, &parameters.players[i], 0, int32(parameters.players[i].player_identifier), 0,
                                   true);
}

// Items 5 and 6 and the buttons follow the selection and the working film.
void show_film_selection(dialog *d, uint32 *shown)
{
    const uint32 selected = tag_list_get_selected_tag(d, _film_list);
    const bool has_selection = selected != uint32(NONE);
    const bool has_working_film = find_working_film() != uint32(NONE);
    show_dialog_item(d, _film_description, has_selection);
    show_dialog_item(d, _film_players, has_selection);
    enable_dialog_item(d, _chooser_ok, has_selection);
    enable_dialog_item(d, _film_delete, has_selection);
    enable_dialog_item(d, _film_rename, has_selection);
    enable_dialog_item(d, _film_save_copy, has_working_film);
    enable_dialog_item(d, _film_play_working, has_working_film);
    if (has_selection && selected != *shown)
        describe_film(d, selected);
    *shown = selected;
}

} // namespace

bool choose_film(new_game_parameters *parameters)
{
    // The folder is read again: films copied in or removed since show as they are.
    const int16 unregistered = rescan_local_tag_group(recording_group_tag);
    dialog *d = open_chooser(film_chooser_dialog, film_chooser_background);
    if (!d)
        return false;
    fill_recordings(d, _film_list, recording_group_tag, true, unregistered);
    uint32 shown = uint32(NONE);
    bool chosen = false;
    for (bool done = false; !done;) {
        show_film_selection(d, &shown);
        const int16 hit = modal_dialog();
        const uint32 selected = tag_list_get_selected_tag(d, _film_list);
        const uint32 working = find_working_film();
        uint32 to_play = uint32(NONE);
        bool refill = false;
        switch (hit) {
        case _chooser_ok:
            to_play = selected;
            break;
        case _film_play_working:
            to_play = working;
            break;
        case _chooser_cancel:
        case NONE:
            done = true;
            break;
        case _film_save_copy:
            refill = save_film_as(nullptr);
            break;
        case _film_delete:
            if (selected != uint32(NONE) && confirm_delete_tag_dialog(selected, recording_group_tag)) {
                delete_local_tag(selected);
                refill = true;
            }
            break;
        case _film_rename:
            if (selected == uint32(NONE))
                break;
            // The working film keeps its name: renaming it saves a copy instead.
            if (selected == working) {
                refill = save_film_as(nullptr);
            } else {
                rename_tag_dialog(selected, get_tag_name(selected), recording_group_tag);
                refill = true;
            }
            break;
        default:
            break;
        }
        if (to_play != uint32(NONE)) {
            if (open_film(get_tag_subgroup(to_play), parameters, true)) {
                chosen = done = true;
            } else {
                // The film could not be opened: the player is told why, and the list is
                // read again.
                char why[1100];
                std::snprintf(why, sizeof why, "%s.", last_pending_error_text());
                handle_error();
                show_problem_dialog("This film cannot be played.", why);
                refill = true;
            }
        }
        if (refill && !done) {
            fill_recordings(d, _film_list, recording_group_tag, true, unregistered);
            shown = uint32(NONE);
        }
    }
    dispose_dialog(d);
    return chosen;
}

namespace {

// The saved-game chooser once: the chosen game's tag, NONE when the player cancelled.
uint32 choose_saved_game_tag()
{
    const int16 unregistered = rescan_local_tag_group(saved_game_group_tag);
    dialog *d = open_chooser(saved_game_chooser_dialog, saved_game_chooser_background);
    if (!d)
        return uint32(NONE);
    fill_recordings(d, _saved_game_list, saved_game_group_tag, true, unregistered);
    uint32 shown = uint32(NONE);
    bool snapshot_shown = false;
    uint32 chosen = uint32(NONE);
    for (bool done = false; !done;) {
        const uint32 selected = tag_list_get_selected_tag(d, _saved_game_list);
        if (!snapshot_shown || selected != shown) {
            snapshot_shown = true;
            set_snapshot_from_saved_game(d, _saved_game_snapshot,
                                           selected != uint32(NONE) ? get_tag_subgroup(selected) : tag(NONE));
            shown = selected;
        }
        enable_dialog_item(d, _chooser_ok, selected != uint32(NONE));
        enable_dialog_item(d, _saved_game_delete, selected != uint32(NONE));
        switch (modal_dialog()) {
        case _chooser_ok:
            chosen = tag_list_get_selected_tag(d, _saved_game_list);
            done = chosen != uint32(NONE);
            break;
        case _chooser_cancel:
        case NONE:
            done = true;
            break;
        case _saved_game_delete: {
            const uint32 doomed = tag_list_get_selected_tag(d, _saved_game_list);
            if (doomed != uint32(NONE) && confirm_delete_tag_dialog(doomed, saved_game_group_tag)) {
                delete_local_tag(doomed);
                fill_recordings(d, _saved_game_list, saved_game_group_tag, true, unregistered);
                snapshot_shown = false;
            }
            break;
        }
        default:
            break;
        }
    }
    set_snapshot_from_saved_game(d, _saved_game_snapshot, tag(NONE));
    dispose_dialog(d);
    return chosen;
}

} // namespace

bool choose_saved_game_file(new_game_parameters *parameters, int32 *saved_tick, saved_game_view *view)
{
    // A saved game that cannot be restored is refused with the reason, and the chooser
    // comes back for another choice.
    for (;;) {
        const uint32 chosen = choose_saved_game_tag();
        if (chosen == uint32(NONE))
            return false;
        if (get_recording_state() == _recording_recording)
            finish_recording();
        set_recording_name(get_tag_name(chosen));
        if (read_saved_game(get_tag_subgroup(chosen), parameters, saved_tick, view))
            return true;
        char why[1100];
        std::snprintf(why, sizeof why, "%s.", last_pending_error_text());
        // Told here, the report is dealt with: left pending it would fail the menu's set-up.
        handle_error();
        show_problem_dialog("This saved game cannot be restored.", why);
    }
}

bool name_saved_game_dialog(const uint16 *pixels, int16 width, int16 height, int16 format, tag *subgroup)
{
    *subgroup = tag(NONE);
    dialog *d = open_chooser(save_name_dialog, save_name_background);
    if (!d)
        return false;
    fill_recordings(d, _save_name_list, saved_game_group_tag, false);
    set_list_double_click_item(d, _save_name_list, int16(NONE));
    set_snapshot_pixels(d, _save_name_snapshot, pixels, width, height, format);
    // The saved game of this level the player saved or loaded last, to save over it;
    // the name of the film being recorded is no saved game's.
    const char *last_saved = get_last_saved_game_name();
    set_edit_control_text(d, _save_name_text, last_saved ? last_saved : get_default_saved_game_name());
    set_dialog_focus_item(d, _save_name_text);
    char name[name_size] = "";
    bool accepted = false;
    for (bool done = false; !done;) {
        get_edit_control_text(d, _save_name_text, name, name_size);
        enable_dialog_item(d, _chooser_ok, name_has_visible_character(name));
        switch (modal_dialog()) {
        case _chooser_ok:
            get_edit_control_text(d, _save_name_text, name, name_size);
            if (name_has_visible_character(name) && confirm_tag_name(saved_game_group_tag, name))
                accepted = done = true;
            break;
        case _chooser_cancel:
        case NONE:
            done = true;
            break;
        default:
            break;
        }
    }
    set_snapshot_pixels(d, _save_name_snapshot, nullptr, 0, 0, 0);
    dispose_dialog(d);
    if (!accepted)
        return false;
    const uint32 created = new_local_tag(saved_game_group_tag, name, recording_version);
    if (created != uint32(NONE))
        *subgroup = get_tag_subgroup(created);
    return true;
}

namespace {

// A copy that failed is told to the player in front of the dialog that asked for it:
// the file that could not be written and the system's reason, else the report made.
void tell_film_not_saved()
{
    char why[1100];
    if (local_tag_file_failure()[0])
        std::snprintf(why, sizeof why, "Its file could not be written: %s.", local_tag_file_failure());
    else if (pending_error_kind() != error_none)
        std::snprintf(why, sizeof why, "%s.", last_pending_error_text());
    else
        std::snprintf(why, sizeof why, "There is no recorded film of this game to copy.");
    // Told here, the report is dealt with.
    handle_error();
    show_problem_dialog("The film could not be saved.", why);
}

} // namespace

bool save_film_as(const char *name)
{
    forget_local_tag_file_failure();
    const bool error_before = pending_error_kind() != error_none;
    const char *proposed = name ? name : get_default_film_copy_name();
    const uint32 copy =
        choose_new_tag_name_dialog(get_working_film_name(), recording_group_tag, proposed,
                                              recording_version);
    if (copy == uint32(NONE)) {
        // Cancelled, or the new film's file could not be made.
        if (!error_before && (pending_error_kind() != error_none || local_tag_file_failure()[0]))
            tell_film_not_saved();
        return false;
    }
    if (copy_current_recording(get_tag_subgroup(copy))) {
        if (finish_local_tag(copy))
            return true;
        tell_film_not_saved();
        return false;
    }
    // Nothing was copied: the new name is not left behind as an empty film, and a film
    // that had the name keeps it.
    abandon_local_tag(copy);
    tell_film_not_saved();
    return false;
}

} // namespace vask
