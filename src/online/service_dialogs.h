// The login and room dialogs of the online client: the small progress dialog while
// the client logs in and enters a room, the one-button notices, and the room dialog
// where the player sees rooms, players, buddies, games and chat, and creates or joins
// a game. The network set-up calls the login entry; the room loop (service_games)
// runs the room dialog.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/cseries.h"
#include "online/service_connection.h"
#include "shell/new_game_parameters.h"

namespace vask {

struct game_entry_data;
struct service_dialog_state;

constexpr tag login_progress_dialog = four_cc("prdn");
constexpr tag room_dialog_code = four_cc("medi");
constexpr tag room_dialog_background = four_cc("megr");
constexpr tag notice_background = four_cc("innb");

enum login_answer : int16 {
    _login_failed = 0,
    _login_in_room = 1,
    _login_bad_user = 2,
    _login_already_logged_in = 4,
    // The network set-up comes back (as after a bad user name): an update not
    // installed, a service that could not be reached or gave the connection up.
    _login_back_to_setup = _login_bad_user,
};

enum room_dialog_answer : int16 {
    _room_dialog_left = -1,
    _room_dialog_join = 1,
    _room_dialog_host = 2,
};

// A client dialog in front, centred, with its background (sequence 0 of the
// collection), default and cancel items, and a pass limit of one pass, so that its
// loop polls the connection every pass. None when it cannot be opened.
dialog *open_service_dialog(tag code, tag background, int16 default_item, int16 cancel_item);
// One modal pass of the front dialog: the hit item or NONE; the connection is polled,
// and a pass that hit nothing waits for the next tick.
int16 service_dialog_pass();
// Makes the dialog the service's front dialog; answers the one it replaced.
dialog *push_front_service_dialog(dialog *d);
void pop_front_service_dialog(dialog *previous);

// Logs in and enters a room: 1 in a room, 2 bad user or password (and a service not
// reached, or an update not installed: the set-up comes back), 4 already logged in,
// 0 otherwise; on any answer but 1 the client is disconnected.
int16 run_service_login_dialog(game_entry_data *entry, player_entry *local_player, const char *user_name,
                               const char *password);
int16 run_login_progress_dialog(const char *text, const char *host, const login_settings *settings,
                                service_event_procedure callback, service_dialog_state *state);
void show_notice_dialog(const char *text, const char *button_label);
void show_service_message(int16 text_index, int16 label_index);

// A room choice the player starts from the room dialog (a click in its room grid,
// going to a player's room, joining a game in another room): the answer of
// join_next_available_room. The login progress dialog stands in front of the room
// dialog meanwhile, drawn and polled, naming the room tried, and its Cancel ends the
// choice; the room dialog's own pass never runs inside it, and its lists are emptied
// as the player's room is left. The room he left is tried again before the choice
// gives up. A choice that entered no room leaves the player in none: the room dialog
// is left at once, with the no-room notice unless the player cancelled.
int16 choose_room_from_room_dialog(int16 start_slot, bool forward);
// The player's choice of a room (the grid, a player's room): the choice above, and a
// notice when it entered another room than the one chosen, naming both.
int16 enter_chosen_room(int16 slot, bool forward);

// 2 host the game just listed (service game id -1), 1 join the selected game (its
// service game id), -1 leave.
int16 run_room_dialog(new_game_parameters *parameters, service_dialog_state *state, player_entry *local_player,
                      game_entry_data *entry, int32 *service_game_id);

void update_ignore_button(service_dialog_state *state, bool toggle);
void update_buddy_button(dialog *d, int16 list_item);
void update_room_dialog_buttons(service_dialog_state *state);
// Whether the text holds a character other than blank and tab.
bool text_has_visible_characters(const char *text);

// The room dialog's handling of a chat line to send ("Get whose userid?" and the
// ".userid" command included); answers whether the line was taken: sent, or the
// command answered. A line the connection did not take stays the player's to send.
bool send_room_chat_line(dialog *d, const char *text, uint16 modifiers);

} // namespace vask
