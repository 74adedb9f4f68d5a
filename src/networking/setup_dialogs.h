// The dialogs that lead from the main menu to a network connection: the connection
// set-up ('nesp': this player's settings, matchmaking service or direct play, the
// network type), the join-or-create dialog of a network type with the games found on
// the local network ('Inet', else 'necg'), the one-button notice ('prdn') and the game
// password question ('gapd'); and the operations on configuration texts they use. The
// network set-up (network_game.cpp) runs them.
#pragma once

#include "cseries/cseries.h"
#include "shell/new_game_parameters.h"

namespace vask {

struct net_connection;

// Set-up options (kept with the matchmaking service's settings).
enum network_setup_options : uint16 {
    _setup_use_service = 0x1,
    _setup_login_incomplete = 0x2,
    _setup_remember_password = 0x4,
    _setup_player_changed = 0x8,
    // Out of the set-up only (never kept): its third mode, joining by the host's address.
    _setup_by_address = 0x10,
};

// Start-up option flags that switch items of the set-up dialogs off.
enum : uint16 {
    _startup_service_rooms_only = 0x4,    // the parameters dialog's ranked rules
    _startup_no_hosting = 0x8,            // the join dialog cannot create
    _startup_no_address_mode = 0x10,      // the set-up's third mode is off
    _startup_service_only = 0x20,         // the set-up's direct modes are off
};

constexpr int32 service_user_name_size = 33;   // at most 32 characters
constexpr int32 service_password_size = 17;    // at most 16 characters
constexpr int32 game_password_size = 32;       // at most 31 characters: the game entry's field

// The connection set-up dialog's items.
enum setup_dialog_item : int16 {
    _setup_ok = 1,
    _setup_cancel = 2,
    _setup_player_name = 3,
    _setup_team_name = 4,
    _setup_icon = 5,
    _setup_primary_color = 6,
    _setup_secondary_color = 7,
    _setup_service_mode = 8,
    _setup_direct_mode = 9,
    _setup_address_mode = 10,
    _setup_remember = 11,
    _setup_modules = 12,
    _setup_user_name = 13,
    _setup_password = 14,
    _setup_message = 15,
    _setup_settings_changed = 16,
};

// The join-or-create dialog's items ('Inet'; the other types' radios differ).
enum join_dialog_item : int16 {
    _join_ok = 1,
    _join_cancel = 2,
    _join_game_name = 3,
    _join_game_list = 4,
    _join_password = 7,
    _join_address = 8,
    _join_port = 11,
    _join_typed_address = 16,
    _join_join_radio = 17,
    _join_create_radio = 18,
};

// The colours a player may take, by pop-up picture: the first two are a new player's.
constexpr int16 player_color_count = 16;
extern const player_color player_colors[player_color_count];
// The picture of the colour nearest to the given one.
int16 nearest_player_color(const player_color &color);

// The 'nesp' dialog: the player's settings, the network type (in and out), the options
// (in and out), the service user name and password. True on OK.
bool run_setup_dialog(player_entry *player, tag *network_type, uint16 *options, char *user_name, char *password);
// The join-or-create dialog of a network type: joins a game found on the local network
// or at a typed address, or hosts one named by the player. True when joined or
// hosting; the game name and password the player gave are written back. by_address:
// it opens with the typed address chosen and its field shown (the set-up's third mode).
bool run_join_dialog(tag network_type, net_connection *connection, const char *player_name, char *game_name,
                     char *password, const void *player_data, int32 data_length, bool by_address = false);
// 'prdn' with the text in item 1 and the button text on item 2. While a gathering is
// open the network game is pumped as the notice waits, and an item the network posts to
// the gathering (a disconnection) closes the notice, the item left for the gathering.
void show_notice(const char *text, const char *button_text);
// 'gapd': the game's password (game_password_size bytes); true on OK.
bool ask_game_password(char *password);

// ---- Configuration texts: TAB-separated key=value entries.
// The value of a key=value token when the token starts with the key (none otherwise).
const char *config_value(const char *token, const char *key);
// Rewrites the text (capacity bytes) with the key's value replaced or appended.
bool set_config_value(char *text, int32 capacity, const char *key, const char *value);
void remove_config_key(char *text, const char *key);

// The code of the network dialog open at the moment (0 when none): the headless
// machines of the tests answer the dialogs by it. Each network dialog marks itself
// open with a scope for as long as it runs.
tag get_open_setup_dialog();
struct setup_dialog_scope {
    tag previous;
    explicit setup_dialog_scope(tag code);
    ~setup_dialog_scope();
    setup_dialog_scope(const setup_dialog_scope &) = delete;
    setup_dialog_scope &operator=(const setup_dialog_scope &) = delete;
};

} // namespace vask
