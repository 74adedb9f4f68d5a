// The login progress, notice and room dialogs of the online client. The network
// set-up calls the login entry; the room loop runs the room dialog, which opens the
// smaller dialogs of service_search_dialogs.
#include "online/service_dialogs.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/tabbed_button_control.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "interface/game_list_controls.h"
#include "interface/player_list_controls.h"
#include "interface/popup_controls.h"
#include "interface/report_controls.h"
#include "networking/game_packets.h"
#include "online/corvelnet_preferences.h"
#include "online/online_hooks.h"
#include "online/service_connection.h"
#include "online/service_games.h"
#include "online/service_rooms.h"
#include "online/service_search_dialogs.h"
#include "online/service_texts.h"
#include "online/update_client.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

namespace {

// Walks a player from login to a chosen game with nested modal dialogs whose loops alternate a
// dialog pass with a poll of the service connection. The connection's event procedure and these
// loops share one dialog state: a loop waits while its state field holds the expected value and
// reads the outcome from whatever value replaces it. The login has to run first, because it fills
// in the room slot, game entry and local player that the room dialog and the room choice use
// later. A dialog put in front saves the previous front dialog and restores it on closing. A room
// choice blocks inside the room dialog, so its failure is left in the shared state for the room
// loop to pick up.
constexpr uint16 centred_dialog_flags = 0x10;
constexpr int16 progress_text_item = 1;
constexpr int16 progress_cancel_item = 2;
constexpr int16 progress_note_item = 4;
// Milliseconds join_selected_game waits for the player's own data after a room change. The test
// there is <=, so the wait gives up once 45000 ms have passed.
constexpr uint32 own_data_limit = 44999;
// Sizes only the buffer that decides whether the send button is enabled; the line actually sent is
// read into a buffer of chat_line_characters.
constexpr int16 chat_field_characters = 50;
constexpr int16 chat_line_characters = 256;
constexpr tag online_game_list_type = four_cc("opak");
constexpr tag ordered_list_type = four_cc("poli");
constexpr tag buddies_list_type = four_cc("pbli");
constexpr int16 picture_button_sequence = 20;

// run_room_dialog stores this pointer after opening the dialog and clears it before disposing of
// it, so callers must be ready for null.
dialog *front_room_dialog() { return get_service_dialog_flags()->room_dialog; }

// What the player is told when the client gave up a connection itself.
struct failure_text {
    int16 reason;
    const char *text;
};
constexpr failure_text failure_texts[] = {
    {_service_stopped_reading, "The service stopped taking what this game sends, so the connection was closed."},
    {_service_went_silent, "The service did not answer the login."},
    {_service_packet_cut_off, "The service stopped in the middle of a message, so the connection was closed."},
    {_service_stream_damaged, "The service sent something that is not a message of the service, so the "
                              "connection was closed."},
    {_service_overflowed, "The service sent more than this game can hold at once, so the connection was closed."},
    {_service_wants_plain_password, "The service asked for the password in plain text, which this game does not "
                                    "send."},
};

// The notice for the last connection's failure, or the text index when there is none.
void show_failure_or_message(int16 text_index)
{
    // _no_service_failure has no entry in the table, so a connection the client did not give up
    // itself falls through the loop to the text index.
    const int16 reason = service_failure_reason();
    for (const failure_text &f : failure_texts)
        if (f.reason == reason) {
            show_notice_dialog(f.text, service_text(_notice_button_text));
            return;
        }
    show_service_message(text_index, _notice_button_text);
}

// The progress dialog in front while rooms may be chosen (the login's, or a room
// change's): it names each room the choice tries.
dialog *room_progress = nullptr;

// Runs as the room attempt procedure and is also called once directly by
// choose_room_from_room_dialog; both happen only between begin_naming_rooms and end_naming_rooms,
// while room_progress is set.
void name_room_tried(int16 slot)
{
    char text[256];
    format_service_text(text, sizeof text, _entering_room_text, {room_name(slot)});
    set_static_text(room_progress, progress_text_item, text);
}

void begin_naming_rooms(dialog *progress)
{
    // The pointer is set before the procedure is installed, and end_naming_rooms undoes the two in
    // reverse, so the procedure never runs without its dialog.
    room_progress = progress;
    set_room_attempt_procedure(name_room_tried);
}

void end_naming_rooms()
{
    reset_room_attempt_procedure();
    room_progress = nullptr;
}

// One pass of the progress dialog in front from inside a wait of the connection (a
// room choice): the dialog stays drawn and its Cancel is heard.
bool progress_wait_pass()
{
    // Unlike service_dialog_pass this does not poll the connection: it is called from inside one
    // of the connection's own waits.
    const int16 hit = modal_dialog();
    if (hit == progress_cancel_item)
        return true;
    if (hit == NONE)
        get_dialog_hooks().wait_after_idle_pass();
    return false;
}

// The list of the current player tab.
int16 player_tab_list(dialog *d)
{
    // Any tab number other than 1 and 2 gives the room's player list, so the result is always a
    // list item of the dialog.
    switch (get_current_tab(d, _room_player_tabs_item)) {
    case 1: return _room_buddies_item;
    case 2: return _room_ordered_players_item;
    default: return _room_players_item;
    }
}

// Gives the selected player's row. After false the caller must not use row: it is either unwritten
// or holds a team header, which is a row of the list but no player.
bool selected_row(dialog *d, int16 item, player_list_row *row)
{
    const int16 selected = get_selected_list_row(d, item);
    if (selected == NONE)
        return false;
    int16 size = 0;
    // The first call passes no buffer and only fetches the size; the row is copied only when that
    // size is exactly that of player_list_row, so the copy cannot run past it.
    get_list_row_data(d, item, selected, nullptr, &size);
    if (size != int16(sizeof *row))
        return false;
    get_list_row_data(d, item, selected, row, &size);
    return !(row->flags & _player_row_team_header);
}

void switch_player_tabs_to_first(dialog *d)
{
    // Sets the tab first and then lets update_room_dialog_buttons swap the lists, since that
    // function shows the players list without touching the tab control.
    set_current_tab(d, _room_player_tabs_item, 0);
    update_room_dialog_buttons(get_service_dialog_state());
}

// Going to a player's room: the low 16 bits of his row's value hold the room's slot.
void go_to_room_of(dialog *d, uint32 row_value)
{
    // A value of 0x00030005 gives slot 5; the upper half is ignored here.
    const int16 slot = int16(row_value & 0xFFFF);
    const int16 entered = enter_chosen_room(slot, true);
    // entered may be NONE when no room was entered; the grid and the counts are then set to no
    // room, as choose_room_from_room_dialog did when it began.
    room_grid_select_room(d, _room_grid_item, entered);
    update_room_counts(d, entered);
}

bool game_selected(dialog *d)
{
    // Both lists are asked whichever tab is current, while join_selected_game reads only the
    // current tab's list and returns false when nothing is selected there.
    return game_list_get_selected_game(d, _room_games_item, nullptr) ||
           online_game_list_get_selected_game(d, _room_online_games_item, nullptr);
}

// Item 8: the selected game of the current game tab, asked for its password, checked,
// and its room entered. True when the dialog is to end with the game.
bool join_selected_game(dialog *d, int32 *service_game_id)
{
    // Every false return comes before *state->game_entry and *service_game_id are written, so a
    // refused or cancelled join leaves the caller's values as they were.
    service_dialog_state *state = get_service_dialog_state();
    game_entry stored;
    const bool online = get_current_tab(d, _room_game_tabs_item) == 1;
    if (!(online ? online_game_list_get_selected_game(d, _room_online_games_item, &stored)
                 : game_list_get_selected_game(d, _room_games_item, &stored)))
        return false;
    game_entry_data entry;
    load_game_entry(&stored, &entry);
    // The placeholder that marks a protected game is never a password.
    std::memset(entry.password, 0, sizeof entry.password);
    if (entry.flags & _game_has_password) {
        char password[33] = {};
        if (!ask_service_game_password(password))
            return false;
        string_format(entry.password, sizeof entry.password, "%s", password);
        // From here the typed password exists in this function only in entry, which is cleared in
        // turn once the entry has been handed over.
        wipe_memory(password, sizeof password);
    }
    if (entry.flags & _game_under_way) {
        show_join_game_failed(service_text(_join_game_under_way_text));
        return false;
    }
    // The data checksum is compared only for games with the class four flag; other games are
    // joined without this check.
    if ((entry.flags & _game_class_four) && entry.data_checksum != get_data_checksum()) {
        show_join_game_failed(service_text(_join_data_differs_text));
        return false;
    }
    new_game_parameters parameters;
    get_game_entry_parameters(&entry, &parameters);
    // reserved40 carries the slot of the game's room. A game from the online list can be in
    // another room than the player's, and then the room has to be changed before joining.
    const int16 game_room = int16(parameters.reserved40);
    if (game_room != state->room_slot) {
        service_dialog_flags *flags = get_service_dialog_flags();
        // Cleared before the choice, because the data may arrive while the choice is still
        // running. Clearing it afterwards would lose that arrival and let the wait below run to
        // its limit.
        flags->own_data_arrived = false;
        const int16 entered = choose_room_from_room_dialog(game_room, true);
        if (entered != game_room) {
            room_grid_select_room(d, _room_grid_item, entered);
            // The choice went on to another room: the player is told that the game's
            // room could not be entered (a choice that entered none has its own notice),
            // in the service's notice: the join notice's heading lists what a game needs.
            if (entered != NONE)
                show_service_message(_join_room_not_entered_text, _notice_button_text);
            return false;
        }
        // The unsigned difference stays right when the millisecond counter wraps: a start of
        // 0xFFFFFF00 and a present time of 0x00000100 give 0x200, or 512 ms.
        const uint32 start = get_online_hooks().milliseconds();
        // A room lost meanwhile ends the wait: the dialog's next pass tells the player.
        while (!flags->own_data_arrived && state->state == _service_in_room &&
               get_online_hooks().milliseconds() - start <= own_data_limit) {
            // The flag is tested again after the poll, so data that has just arrived ends the wait
            // without one more idle pause.
            poll_service_connection();
            if (!flags->own_data_arrived)
                get_dialog_hooks().wait_after_idle_pass();
        }
        // Only a lost room fails the join here. When the limit passes without the data but the
        // player is still in the room, the join goes on.
        if (state->state != _service_in_room)
            return false;
    }
    // The network game joins the address and port of the entry it is given.
    if (state->game_entry)
        *state->game_entry = entry;
    // The copy in *state->game_entry keeps the password for the network game; only the local one
    // is wiped. The game id read next is not affected.
    wipe_memory(entry.password, sizeof entry.password);
    *service_game_id = entry.service_game_id;
    return true;
}

void set_up_room_dialog(dialog *d, service_dialog_state *state)
{
    set_edit_control_text(d, _room_chat_field_item, "");
    set_edit_control_style(d, _room_chat_field_item, _edit_no_frame, 1);
    set_edit_control_style(d, _room_chat_field_item, _edit_focus_frame, 0);
    set_dialog_focus_item(d, _room_chat_field_item);
    // The field starts empty, so there is nothing to send; the chat field's case in
    // run_room_dialog enables the button once visible text is typed.
    enable_dialog_item(d, _room_send_item, 0);
    set_dialog_item_key(d, _room_create_item, 78, 40);
    set_dialog_item_key(d, _room_join_item, 74, 40);
    // The tab numbers are a contract with player_tab_list: 0 is the room's players, 1 the buddies
    // and 2 the ordered players. Changing the order here means changing it there and in the tab
    // case of run_room_dialog.
    set_tab_count(d, _room_player_tabs_item, 3);
    set_tab_label(d, _room_player_tabs_item, 0, service_text(_room_players_tab_text));
    set_tab_label(d, _room_player_tabs_item, 1, service_text(_buddies_tab_text));
    set_tab_label(d, _room_player_tabs_item, 2, service_text(_ordered_players_tab_text));
    set_tab_count(d, _room_game_tabs_item, 2);
    set_tab_label(d, _room_game_tabs_item, 0, service_text(_room_games_tab_text));
    set_tab_label(d, _room_game_tabs_item, 1, service_text(_found_games_tab_text));
    struct run_time_list {
        tag type;
        int16 id;
        int16 shares;   // the item whose rectangle it takes
    };
    // Each of these lists is added in the rectangle of a list the dialog already has, so lists lie
    // on top of one another and only one of each group may be shown at a time.
    for (const run_time_list &list : {run_time_list{online_game_list_type, _room_online_games_item, _room_games_item},
                                      run_time_list{ordered_list_type, _room_ordered_players_item, _room_players_item},
                                      run_time_list{buddies_list_type, _room_buddies_item, _room_players_item}}) {
        screen_rectangle rectangle;
        get_dialog_item_rect(d, list.shares, &rectangle);
        add_dialog_item(d, list.type, list.id, &rectangle, "zorp");
    }
    // Shows the lists of tab 0 in both groups and hides the three added ones, which matches the
    // tabs the dialog starts with.
    show_dialog_item(d, _room_games_item, 1);
    show_dialog_item(d, _room_players_item, 1);
    show_dialog_item(d, _room_online_games_item, 0);
    show_dialog_item(d, _room_buddies_item, 0);
    show_dialog_item(d, _room_ordered_players_item, 0);
    for (const int16 button : {_room_ignore_item, _room_info_item, _room_find_item, _room_buddy_item})
        set_button_picture(d, button, dialog_art_collection(), picture_button_sequence);
    room_grid_select_room(d, _room_grid_item, state->room_slot);
    update_room_counts(d, state->room_slot);
    start_game_list_pings();
    // A double click in either game list stands for the join button, so it passes through the same
    // checks in join_selected_game.
    set_list_double_click_item(d, _room_games_item, _room_join_item);
    set_list_double_click_item(d, _room_online_games_item, _room_join_item);
    // This finds the dialog through front_room_dialog, so run_room_dialog must have stored the
    // pointer before it calls this set-up; otherwise the call would do nothing.
    update_ignore_button(state, false);
    // The find button stays enabled: nothing would enable it again, and the player
    // search could never run.
    enable_dialog_item(d, _room_buddy_item, 0);
    enable_dialog_item(d, _room_info_item, 0);
    set_tab_mark(d, _room_player_tabs_item, 1, 0);
    set_tab_mark(d, _room_player_tabs_item, 2, 0);
    send_saved_game_search();
}

// A room choice that entered no room leaves the room dialog nothing to stay in: the
// player is told (unless he cancelled it) and the dialog is left.
bool left_without_room(service_dialog_state *state)
{
    if (state->state != _service_no_room && state->state != _service_cancelled)
        return false;
    if (state->state == _service_no_room)
        show_service_message(_no_room_text, _notice_button_text);
    // The failure is used up here, so the second call in the same pass cannot show the notice
    // again. The result, not the state, tells the room loop to leave.
    state->state = _service_in_room;
    return true;
}

void show_player_info_of_tab(dialog *d)
{
    // The list is fixed before the info dialog runs, so the same list is deselected afterwards.
    // The deselection also happens when no player was selected.
    const int16 list = player_tab_list(d);
    player_list_row row;
    if (selected_row(d, list, &row))
        run_player_info_dialog(&row);
    deselect_list_rows(d, list);
}

} // namespace

// ---- Shared by the client's dialogs.

dialog *open_service_dialog(tag code, tag background, int16 default_item, int16 cancel_item)
{
    // Null is returned only when the dialog itself cannot be made; a background that does not load
    // leaves a usable dialog without its picture.
    dialog *d = new_dialog(code, nullptr, nullptr, 0, centred_dialog_flags);
    if (!d)
        return nullptr;
    const int16 collection = load_collection(background);
    if (collection != NONE)
        set_dialog_background(d, collection, 0);
    set_dialog_default_item(d, default_item);
    set_dialog_cancel_item(d, cancel_item);
    return d;
}

// One pass of a dialog that must keep the connection alive. The hit is taken before the poll, so
// the poll's events may already have changed the shared state when the hit is returned; a loop
// that depends on the state checks it before acting on the hit.
int16 service_dialog_pass()
{
    const int16 hit = modal_dialog();
    poll_service_connection();
    // The pause is skipped after a hit, so input is answered at once and only idle passes give up
    // time.
    if (hit == NONE)
        get_dialog_hooks().wait_after_idle_pass();
    return hit;
}

// Returns the dialog that was in front. The caller keeps it and gives it to
// pop_front_service_dialog, so nested dialogs must close in the reverse of the order they opened.
dialog *push_front_service_dialog(dialog *d)
{
    service_dialog_state *state = get_service_dialog_state();
    dialog *previous = state->front_dialog;
    state->front_dialog = d;
    return previous;
}

void pop_front_service_dialog(dialog *previous) { get_service_dialog_state()->front_dialog = previous; }

bool text_has_visible_characters(const char *text)
{
    // Null, an empty text and a text of spaces and tabs all give false; any other character, a
    // line break included, counts as visible.
    for (const char *c = text; c && *c; ++c)
        if (*c != ' ' && *c != '\t')
            return true;
    return false;
}

// ---- Notices.

void show_notice_dialog(const char *text, const char *button_label)
{
    // Reuses the progress dialog with its cancel button relabelled, as both default and cancel
    // item, so either key closes the notice. If the dialog cannot be opened the text is not shown
    // and the caller simply goes on.
    dialog *d = open_service_dialog(login_progress_dialog, notice_background, progress_cancel_item,
                                    progress_cancel_item);
    if (!d)
        return;
    dialog *previous = push_front_service_dialog(d);
    set_static_text(d, progress_text_item, text);
    set_button_label(d, progress_cancel_item, button_label);
    show_dialog_item(d, progress_note_item, 0);
    // The body is empty because the pass does the work: it keeps polling the connection, so
    // service events are still handled while the notice is up.
    while (service_dialog_pass() != progress_cancel_item) {
    }
    dispose_dialog(d);
    pop_front_service_dialog(previous);
}

void show_service_message(int16 text_index, int16 label_index)
{
    show_notice_dialog(service_text(text_index), service_text(label_index));
}

// ---- Logging in.

int16 run_login_progress_dialog(const char *text, const char *host, const login_settings *settings,
                                service_event_procedure callback, service_dialog_state *state)
{
    service_dialog_flags *flags = get_service_dialog_flags();
    // Cleared before connecting, since the loop below takes a set flag as an update demanded
    // during this login.
    flags->update_flag = false;
    dialog *d = open_service_dialog(login_progress_dialog, notice_background, NONE, progress_cancel_item);
    // The login entry has set _service_logging_in by now, so that is what a failed opening
    // returns; its switch has no case for it and answers _login_failed without a notice.
    if (!d)
        return state->state;
    dialog *previous = push_front_service_dialog(d);
    set_static_text(d, progress_text_item, text);
    show_dialog_item(d, progress_note_item, 0);
    set_service_wait_procedure(progress_wait_pass);
    begin_naming_rooms(d);
    // The dialog gets one modal pass before connect_to_service is called, so connecting starts
    // only after the dialog has had a chance to appear.
    bool first = true;
    do {
        const int16 hit = modal_dialog();
        if (first) {
            first = false;
            if (connect_to_service(host, callback, settings, state))
                state->state = _service_logging_in;
            else
                state->state = flags->update_flag ? int16(_service_update_required) : int16(_service_no_connection);
        }
        poll_service_connection();
        if (flags->update_flag)
            state->state = _service_update_required;
        // Tested after the poll and the update flag, so Cancel wins. If the poll enters a room in
        // the pass in which Cancel was hit, the result is still _service_cancelled, and the login
        // entry disconnects.
        if (hit == progress_cancel_item)
            state->state = _service_cancelled;
        // A login server that closes the connection (or a login refused here) leaves
        // nothing to wait for.
        if (state->state == _service_logging_in && !service_endpoint_open())
            state->state = _service_no_connection;
        if (state->state == _service_logging_in && hit == NONE)
            get_dialog_hooks().wait_after_idle_pass();
    } while (state->state == _service_logging_in);
    // Both procedures work on the progress dialog, so they are taken out before it is disposed of.
    end_naming_rooms();
    reset_service_wait_procedure();
    dispose_dialog(d);
    pop_front_service_dialog(previous);
    return state->state;
}

int16 run_service_login_dialog(game_entry_data *entry, player_entry *local_player, const char *user_name,
                               const char *password)
{
    clear_room_list();
    // login_settings carries a pointer to the player data, not a copy, so this block has to live
    // in this frame until the login is over.
    uint8 block[maximum_player_data_block_size];
    const int32 block_length = build_player_data_block(&local_player->appearance, _player_in_room, block);
    login_settings settings;
    char host[256];
    const int16 saved_slot = fill_login_settings(&settings, block, block_length, user_name, password, host);
    service_dialog_state *state = get_service_dialog_state();
    // The whole shared state is prepared before the progress dialog runs, because connecting hands
    // it to the event procedure as its context.
    state->state = _service_logging_in;
    state->game_entry = entry;
    state->local_player = local_player;
    state->rank_frame = -1;
    state->room_slot = saved_slot;
    state->front_dialog = nullptr;
    const int16 outcome = run_login_progress_dialog(service_text(_logging_in_text), host, &settings,
                                                    service_event_proc, state);
    // settings is not needed once the progress dialog has returned, so the password is cleared
    // before any notice can keep this frame alive.
    wipe_memory(settings.password, sizeof settings.password);
    // Cases that set no answer of their own leave this one, so a wrong version or a locked account
    // shows its notice and fails. A cancelled login reaches the default case and fails without a
    // notice.
    int16 answer = _login_failed;
    switch (outcome) {
    case _service_in_room: answer = _login_in_room; break;
    case _service_refused_user:
        show_service_message(_bad_user_text, _notice_button_text);
        answer = _login_bad_user;
        break;
    case _service_refused_version: show_service_message(_wrong_version_text, _notice_button_text); break;
    case _service_games_closed: show_service_message(_games_not_allowed_text, _notice_button_text); break;
    case _service_no_connection:
        // The player may choose the local network instead: back to the set-up.
        show_failure_or_message(_no_connection_text);
        answer = _login_back_to_setup;
        break;
    case _service_no_room: show_service_message(_no_room_text, _notice_button_text); break;
    case _service_duplicate_login:
        show_service_message(_already_logged_in_text, _notice_button_text);
        answer = _login_already_logged_in;
        break;
    case _service_update_required: {
        // The record is copied and its address formatted before the disconnect, so nothing the
        // disconnect resets can change what the update client is given.
        const update_record update = get_service_dialog_flags()->update;
        // Four numbers of up to three digits and three dots make 15 characters; the terminator
        // takes the sixteenth.
        char address[16];
        format_ipv4_address(update.address, address);
        disconnect_from_service();
        // An update not installed leaves the player at the set-up, told why when a
        // patch was refused: a service that keeps offering it locks nobody out.
        if (!run_update_client(update.total_size, address, update.port)) {
            if (update_refusal_text()[0])
                show_notice_dialog(update_refusal_text(), service_text(_notice_button_text));
            answer = _login_back_to_setup;
        }
        break;
    }
    case _service_locked: show_service_message(_account_locked_text, _notice_button_text); break;
    case _service_closed_for_product: show_service_message(_service_shut_down_text, _notice_button_text); break;
    default: break;
    }
    // Only a login that ended in a room keeps its connection. The update case has disconnected
    // already, so disconnect_from_service must bear a second call.
    if (answer != _login_in_room)
        disconnect_from_service();
    return answer;
}

// ---- Choosing a room from the room dialog.

int16 choose_room_from_room_dialog(int16 start_slot, bool forward)
{
    service_dialog_state *state = get_service_dialog_state();
    dialog *room = front_room_dialog();
    // The player leaves his room as the choice begins: its players, games and chat are
    // no longer his to see behind the progress.
    const int16 room_left = state->state == _service_in_room ? state->room_slot : int16(NONE);
    if (room) {
        chat_list_clear(room, _room_chat_item);
        player_list_clear(room, _room_players_item);
        game_list_clear(room, _room_games_item);
        room_grid_select_room(room, _room_grid_item, NONE);
        update_room_counts(room, NONE);
        // The choice below blocks, and the room dialog's own loop does not run again until it
        // ends, so the emptied lists have to be drawn now.
        redraw_dialog(room);
    }
    dialog *d = open_service_dialog(login_progress_dialog, notice_background, NONE, progress_cancel_item);
    dialog *previous = nullptr;
    // Without a progress dialog the choice still runs, but with whatever wait procedure is already
    // set, no room names and no Cancel of its own.
    if (d) {
        previous = push_front_service_dialog(d);
        show_dialog_item(d, progress_note_item, 0);
        set_service_wait_procedure(progress_wait_pass);
        begin_naming_rooms(d);
        // The room the choice tries first, until it is tried.
        const int16 first = room_exists(start_slot) ? start_slot : next_room_slot(start_slot, forward);
        if (first != NONE)
            name_room_tried(first);
    }
    const int16 entered = join_next_available_room(room, _room_grid_item, start_slot, forward, room_left);
    if (d) {
        end_naming_rooms();
        reset_service_wait_procedure();
        dispose_dialog(d);
        pop_front_service_dialog(previous);
    }
    // Turns a choice that entered nothing into a state left_without_room recognises. Only
    // _service_in_room is replaced, so a state such as _service_removed set during the choice
    // survives and gets its own notice.
    if (entered == NONE && state->state == _service_in_room)
        state->state = service_choice_cancelled() ? int16(_service_cancelled) : int16(_service_no_room);
    return entered;
}

int16 enter_chosen_room(int16 slot, bool forward)
{
    const int16 entered = choose_room_from_room_dialog(slot, forward);
    // Asking for slot 3 and ending in slot 5 shows a notice naming both rooms. NONE shows nothing
    // here, because left_without_room reports that case.
    if (entered != NONE && entered != slot) {
        char text[256];
        format_service_text(text, sizeof text, _chosen_room_not_entered_text, {room_name(slot), room_name(entered)});
        show_notice_dialog(text, service_text(_notice_button_text));
    }
    return entered;
}

// ---- The room dialog's buttons.

void update_ignore_button(service_dialog_state *state, bool toggle)
{
    // Brings the button in line with the selected player and, with toggle, first flips his mark.
    // An unmarked player with toggle set becomes marked in the list and the label changes to the
    // stop text, so the label names what the next click will do.
    dialog *d = front_room_dialog();
    if (!d)
        return;
    player_list_row row;
    if (!selected_row(d, _room_players_item, &row)) {
        set_button_label(d, _room_ignore_item, service_text(_ignore_text));
        enable_dialog_item(d, _room_ignore_item, 0);
        return;
    }
    bool marked = (row.flags & _player_row_marked) != 0;
    if (toggle) {
        marked = !marked;
        player_list_mark_player(d, _room_players_item, int32(row.player_id), marked);
    }
    set_button_label(d, _room_ignore_item, service_text(marked ? _stop_ignoring_text : _ignore_text));
    // The player's own row may be known by his room id or his user id, so both are compared; he
    // cannot ignore himself.
    enable_dialog_item(d, _room_ignore_item, row.player_id != state->room_player_id &&
                                                 row.player_id != get_service_user_id());
}

void update_buddy_button(dialog *d, int16 list_item)
{
    player_list_row row;
    // Without a selected player the button is left as it was; run_room_dialog disables it itself
    // in that case.
    if (!selected_row(d, list_item, &row))
        return;
    if (row.player_id == get_service_user_id()) {
        enable_dialog_item(d, _room_buddy_item, 0);
        return;
    }
    // Zero means the player is not yet a buddy. The buddy case of run_room_dialog makes the same
    // test, so the label and the request sent agree.
    const int32 flag = player_list_selected_player_query(d, list_item);
    set_button_label(d, _room_buddy_item, service_text(flag == 0 ? _add_buddy_text : _remove_buddy_text));
    enable_dialog_item(d, _room_buddy_item, 1);
}

void update_room_dialog_buttons(service_dialog_state *state)
{
    // Brings the lists and buttons to the state of the first player tab. The tab control itself is
    // not changed, so callers on another tab go through switch_player_tabs_to_first.
    dialog *d = front_room_dialog();
    if (!d)
        return;
    show_dialog_item(d, _room_players_item, 1);
    show_dialog_item(d, _room_buddies_item, 0);
    show_dialog_item(d, _room_ordered_players_item, 0);
    deselect_list_rows(d, _room_players_item);
    update_ignore_button(state, false);
    if (get_selected_list_row(d, _room_players_item) == NONE) {
        enable_dialog_item(d, _room_buddy_item, 0);
        enable_dialog_item(d, _room_info_item, 0);
    } else {
        update_buddy_button(d, _room_players_item);
        enable_dialog_item(d, _room_info_item, 1);
    }
}

// ---- Chat.

bool send_room_chat_line(dialog *d, const char *text, uint16 modifiers)
{
    // True means the line is dealt with, whether sent or answered as a command, and the caller
    // clears the field; false means the caller keeps the text.
    if (!text_has_visible_characters(text))
        return false;
    service_dialog_state *state = get_service_dialog_state();
    player_list_row row;
    const bool selected = selected_row(d, _room_players_item, &row);
    // With a modifier or an extended selection the player stays selected after a private line, so
    // the next line goes to him as well.
    const bool extended = modifiers != 0 || player_list_has_extended_selection(d, _room_players_item);
    // A period followed by exactly "userid" asks for the selected player's user id;
    // the command is not sent.
    if (std::strcmp(text, ".userid") == 0) {
        if (!selected) {
            add_service_chat_line(d, _chat_system_line, "", nullptr, "Get whose userid?");
        } else {
            char line[128];
            // The id is shown in decimal and in hexadecimal: 255 appears as 255 (0xff).
            string_format(line, sizeof line, "%s|p is user ID %d (0x%x)", row.entry.appearance.name,
                          int(row.player_id), unsigned(row.player_id));
            add_service_chat_line(d, _chat_system_line, "", nullptr, line);
            if (!extended)
                deselect_list_rows(d, _room_players_item);
        }
        return true;
    }
    // Zeroed first, so the name is empty and the colour zero when there is no local player.
    chat_record_fields fields = {};
    if (state->local_player) {
        fields.color = state->local_player->appearance.color;
        string_format(fields.sender_name, sizeof fields.sender_name, "%s", state->local_player->appearance.name);
    }
    fields.flags = selected ? _chat_record_addressed : 0;
    fields.sender_id = state->room_player_id;
    // The flag, the addressed id and the choice of send function all follow the same selection.
    // With nobody selected they are 0, -1 and the message to the whole room.
    fields.addressed_id = selected ? int32(row.player_id) : -1;
    string_format(fields.text, sizeof fields.text, "%s", text);
    uint8 record[maximum_chat_record_size];
    const int32 length = build_chat_record(&fields, record);
    // A line the connection did not take is not sent: the player keeps it.
    if (!selected)
        return send_room_chat(record, length);
    const bool sent = send_room_private_chat(row.player_id, record, length);
    // The selection is dropped only after a successful send, so a line that failed can be sent
    // again to the same player.
    if (sent && !extended)
        deselect_list_rows(d, _room_players_item);
    return sent;
}

// ---- The room dialog.

int16 run_room_dialog(new_game_parameters *parameters, service_dialog_state *state, player_entry *,
                      game_entry_data *entry, int32 *service_game_id)
{
    dialog *d = open_service_dialog(room_dialog_code, room_dialog_background, _room_send_item, _room_leave_item);
    if (!d)
        return _room_dialog_left;
    dialog *previous = push_front_service_dialog(d);
    // Stored before the set-up, which reaches the dialog through front_room_dialog.
    get_service_dialog_flags()->room_dialog = d;
    set_up_room_dialog(d, state);
    // Any way out that neither hosts nor joins returns this value, including a call made while the
    // state is not _service_in_room, when the loop never runs.
    int16 answer = _room_dialog_left;
    bool ended = false;
    while (!ended && state->state == _service_in_room) {
        int16 hit = service_dialog_pass();
        if (state->state == _service_removed) {
            show_failure_or_message(_removed_text);
            // The state is put back and the leave hit set instead, so the dialog ends through the
            // ordinary leave case after the notice.
            state->state = _service_in_room;
            hit = _room_leave_item;
        }
        // A click in the room grid chooses a room inside the pass.
        if (left_without_room(state))
            hit = _room_leave_item;
        // Recomputed on every pass, because a poll can change the game lists without any hit from
        // them.
        enable_dialog_item(d, _room_join_item, game_selected(d));
        switch (hit) {
        case _room_grid_item:
            // The choice behind the grid set the room the player is in.
            update_room_counts(d, state->room_slot);
            // Must come before the switch to the first tab: player_tab_list reads the current tab
            // and would otherwise name the wrong list to deselect.
            deselect_list_rows(d, player_tab_list(d));
            for (const int16 item : {_room_buddy_item, _room_info_item, _room_ignore_item})
                enable_dialog_item(d, item, 0);
            switch_player_tabs_to_first(d);
            break;
        case _room_leave_item:
            ended = true;
            break;
        case _room_create_item:
            // The room dialog is hidden only while the parameters dialog runs and is shown again
            // afterwards, whether a game was set up or the player backed out.
            set_dialog_visible(d, 0);
            if (run_game_parameters_for_service(parameters, entry)) {
                list_hosted_game(parameters, entry, state->room_slot);
                *service_game_id = NONE;
                answer = _room_dialog_host;
                ended = true;
            }
            set_dialog_visible(d, 1);
            break;
        case _room_join_item:
            if (join_selected_game(d, service_game_id)) {
                answer = _room_dialog_join;
                ended = true;
            }
            break;
        case _room_chat_field_item: {
            char text[chat_field_characters + 1];
            get_edit_control_text(d, _room_chat_field_item, text, sizeof text);
            enable_dialog_item(d, _room_send_item, text_has_visible_characters(text));
            break;
        }
        case _room_ignore_item:
            // The button has two meanings: on the first tab it toggles ignoring, on the others it
            // takes the player to the selected player's room.
            if (get_current_tab(d, _room_player_tabs_item) == 0) {
                update_ignore_button(state, true);
            } else {
                player_list_row row;
                if (selected_row(d, player_tab_list(d), &row))
                    go_to_room_of(d, row.caller_value);
            }
            break;
        case _room_info_item:
            show_player_info_of_tab(d);
            break;
        case _room_find_item: {
            // Kept from before the room change, so the test after it still tells which tab the
            // player started from.
            const int16 tab = get_current_tab(d, _room_player_tabs_item);
            player_list_row row;
            // On the buddy and ordered tabs a selected row marked selectable leads straight to
            // that player's room. In every other case the search dialog runs, and a negative slot
            // from it means there is no room to go to.
            if (tab != 0 && selected_row(d, player_tab_list(d), &row) && (row.flags & _player_row_selectable)) {
                go_to_room_of(d, row.caller_value);
            } else {
                const int16 slot = run_player_search_dialog();
                if (slot >= 0)
                    go_to_room_of(d, uint32(slot));
            }
            if (tab != 0)
                switch_player_tabs_to_first(d);
            update_room_dialog_buttons(state);
            break;
        }
        case _room_buddy_item: {
            const int16 list = player_tab_list(d);
            player_list_row row;
            // A query result of 0 asks for the player to be added and any other value for him to
            // be removed.
            if (selected_row(d, list, &row))
                send_buddy_change(row.player_id, player_list_selected_player_query(d, list) == 0);
            deselect_list_rows(d, list);
            for (const int16 item : {_room_ignore_item, _room_buddy_item, _room_info_item})
                enable_dialog_item(d, item, 0);
            break;
        }
        case _room_player_tabs_item: {
            const int16 tab = get_current_tab(d, _room_player_tabs_item);
            if (tab == 0) {
                update_room_dialog_buttons(state);
                break;
            }
            show_dialog_item(d, _room_buddies_item, tab == 1);
            show_dialog_item(d, _room_ordered_players_item, tab == 2);
            show_dialog_item(d, _room_players_item, 0);
            // Nothing is selected right after the tab change, so the three buttons stay off until
            // a row is picked and the list case below sets them.
            enable_dialog_item(d, _room_ignore_item, 0);
            deselect_list_rows(d, player_tab_list(d));
            enable_dialog_item(d, _room_buddy_item, 0);
            enable_dialog_item(d, _room_info_item, 0);
            break;
        }
        case _room_game_tabs_item: {
            const bool online = get_current_tab(d, _room_game_tabs_item) == 1;
            // Only the visibility changes; each list keeps its selection while hidden.
            show_dialog_item(d, _room_games_item, !online);
            show_dialog_item(d, _room_online_games_item, online);
            break;
        }
        case _room_send_item: {
            char text[chat_line_characters + 1];
            get_edit_control_text(d, _room_chat_field_item, text, sizeof text);
            // The field is cleared only when the line was dealt with, so text the connection did
            // not take stays for another try.
            if (text_has_visible_characters(text) && send_room_chat_line(d, text, 0)) {
                set_edit_control_text(d, _room_chat_field_item, "");
                enable_dialog_item(d, _room_send_item, 0);
            }
            break;
        }
        case _room_search_item:
            run_game_search_dialog(parameters->map_tag);
            break;
        case _room_players_item:
        case _room_buddies_item:
        case _room_ordered_players_item: {
            // A selection in the lists sets the buttons that act on it.
            const int16 list = player_tab_list(d);
            player_list_row row;
            const bool any = selected_row(d, list, &row);
            if (list == _room_players_item)
                update_ignore_button(state, false);
            else
                enable_dialog_item(d, _room_ignore_item, any && (row.flags & _player_row_selectable));
            if (any)
                update_buddy_button(d, list);
            else
                enable_dialog_item(d, _room_buddy_item, 0);
            enable_dialog_item(d, _room_info_item, any);
            break;
        }
        default:
            break;
        }
        // The earlier check covers a choice made by the grid inside the pass; this one covers
        // choices made in the switch, by joining a game or going to a player's room.
        if (left_without_room(state))
            ended = true;
    }
    // Reached by every way out of the loop, hosting and joining included, so the room last held is
    // the one saved.
    save_service_settings(state->room_slot, nullptr, nullptr);
    // Cleared before the dialog is disposed of, so front_room_dialog never hands out a dialog that
    // is gone.
    get_service_dialog_flags()->room_dialog = nullptr;
    dispose_dialog(d);
    pop_front_service_dialog(previous);
    return answer;
}

} // namespace vask
