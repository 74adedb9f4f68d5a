// The network game: the state of the one network game that can be open (its
// connection, net state, gathered players and game entry), the handling of the
// transport's status packets, the new game parameters every machine starts the same
// game from, and the calls the program's game-state machine makes. The set-up and
// gather dialogs drive it; the lockstep (network_lockstep.h) runs the game itself.
#pragma once

#include "cseries/cseries.h"
#include "networking/game_packets.h"
#include "networking/transport.h"
#include "shell/new_game_parameters.h"

namespace vask {

struct dialog;

enum net_state : int16 {
    _net_none = 0,
    _net_connection_open = 1,     // set-up, or after the end synchronisation
    _net_gathering = 2,
    _net_in_game = 3,
    _net_closing = 4,
    _net_next_game_arranged = 5,
};

// Items posted to the open gather or post-game dialog by packets and events.
enum net_dialog_item : int16 {
    _net_item_leave = 4,
    _net_item_start = 100,
};

// Connection modes of open_network_game.
enum net_open_mode : int16 {
    _net_choose_game = 0,
    _net_join_entry = 1,
    _net_host = 2,
    _net_choose_by_address = 3,   // as 0, the join dialog opened at the typed address
};

constexpr tag network_type_tcpip = four_cc("Inet");
constexpr tag network_type_service = four_cc("ten ");
constexpr tag network_messages_list = four_cc("inmn");
constexpr tag transport_messages_list = four_cc("inns");
constexpr tag network_unavailable_list = four_cc("innu");
constexpr int32 network_text_size = 256;

struct net_game_state {
    int16 net_state;
    tag current_dialog;               // 'ne#1' gathering, 'endi' post-game
    tag network_type;
    net_connection *connection;
    dialog *open_dialog;              // the gather or post-game dialog while it runs
    int16 pending_dialog_item;        // NONE, or net_dialog_item
    int16 player_count;
    player_entry players[maximum_net_players];   // this machine's order
    game_entry_data entry;                 // the game as last announced
    game_entry_data *editable_entry;       // the host's copy while its gather or post-game dialog runs
    int32 service_game_id;
    bool gathering_open;
    // A player's connection to its host went while it gathered: the host left, or its
    // program ended.
    bool host_gone_while_gathering;
    char text[network_text_size];
};

// What the matchmaking service tells of a game it arranged: its id and this player's
// two values of the service.
struct service_game_record {
    int32 game_id;
    int32 player_service_id;     // the player entry's word at offset 24
    int16 player_rank;           // the player entry's word at offset 42 (its rank icon)
};

// The dialog codes of the gather and post-game dialogs.
constexpr tag gather_dialog_code = four_cc("ne#1");
constexpr tag postgame_dialog_code = four_cc("endi");

net_game_state *get_net_game_state();
net_connection *get_network_connection();

// 'inmn' message n.
const char *get_network_message(int16 index);
// 'inns' message n (the transport's).
const char *get_transport_message(int16 index);
// 'inmn' message n with the name in place of its "%s": the text from the data files is
// never used as a format, so no other directive in it reads an argument.
void format_network_message(char *text, int32 size, int16 index, const char *name);

// Start-up: every net game field cleared.
void initialize_network_game();

// The game-state machine's calls.
// Network set-up (game state 7): 1 start, 2 quit, 0 back to the menu.
int16 network_game_setup(network_start_words words, new_game_parameters *parameters);
// Leaving play calls it; it does nothing.
void leave_network_game_hook();
// Nonzero when a net-module can be used; otherwise the reason (256 bytes).
int32 check_network_available(char *reason);
// The menus' warning about unusable networking is shown by giving the reason the
// check answers; none (or "") makes networking usable again.
void set_network_unavailable_reason(const char *reason);

// Opens a game and gathers its players: mode 0 lets the player choose a game (the
// join-or-create dialog), 1 joins the entry's address, 2 hosts; then the gather dialog
// runs. True when the game is to start (the new game parameters built). failed (when
// given) is 1 when the connection was made but joining, hosting or gathering failed,
// 0 when the connection could not be made.
bool open_network_game(new_game_parameters *parameters, game_entry_data *entry, player_entry *player, int16 mode,
                       tag network_type, const service_game_record *service_record, int16 *failed);

// Opens a game's connection: mode 1 joins the entry's address and port, mode 2 hosts
// on port 3453 with the entry's password and joins the own game. The player's entry
// travels as its player data. False (the error text written, 256 bytes) when no
// connection was made; the net state is then none again.
bool open_network_connection(int16 mode, tag network_type, game_entry_data *entry, const player_entry *player,
                             char *error_text);
// Closes the open game (forced: even when a next game was arranged).
void close_network_game(bool disconnect_from_service, bool forced);

// The gathering, which the gather dialog runs: pumps the game and answers the item a
// packet or event posted (start, leave), or NONE.
void begin_network_gathering();
int16 network_gathering_idle();
void end_network_gathering();
// While a host gathers its players, a datagram socket on the game's port answers the
// local network's browsers with the game's name (the game's own connections are
// streams). Nothing on a machine that does not host.
void start_answering_browsers();
void stop_answering_browsers();
// The host's start: the game announced once more, then the start posted to everybody.
bool host_starts_network_game(const new_game_parameters *parameters);

// The parameters of the next game from the gathering, this machine's player local.
void build_new_game_parameters(new_game_parameters *parameters);
// The service's listing of the hosted game.
void refresh_service_listing();

// Status packets from the transport (process_game_packet).
void handle_network_status_packet(net_connection *connection, void *packet);
// Game packets of the set-up.
void handle_chat_packet(void *packet);
// Chat that came before the gathering was open (between a game's end and this
// machine's post-game dialog), taken once it is: update_network_game calls it.
void take_held_chat_packets();
void handle_configuration_packet(void *packet);
void handle_game_information_packet(void *packet);
void handle_player_information_packet(void *packet);
// A machine out of step with the host's game: a player's report reaches the host, which
// tells everybody and drops the player; the host's word posts the news on every screen.
// A parted host tells everybody and its players leave: the game ends.
void handle_out_of_step_packet(void *packet);
// The host's word that a player has not been heard for some seconds, or is heard
// again: posted on every screen but the player's own.
void handle_player_silence_packet(void *packet);
// This machine has found itself out of step (a sync check's mismatch, a command for a
// tick it has run): it tells the host, or as the host everybody, and says so on screen.
void report_out_of_step();
// The listed player's index in the net game's list, or NONE.
int16 find_net_player(int32 player_id);

// What a joining machine sends as its player data: its player entry as it travels
// (124 bytes), then its game version (a big-endian word).
constexpr int32 join_player_data_size = network_player_data_size + 2;
void build_join_player_data(const player_entry *player, uint8 *data);
// The connection's join check: a player entry and this build's game version, else the
// refusal 'inmn' message 30. A machine of an earlier version sends its entry alone,
// which its own check takes as the only data of the right size.
bool network_join_check(const void *data, int32 length, char *text);

// The name of the first net module into the shared text buffer, for display; false
// when there is none.
bool get_default_module_name();

// The join-failed dialog ('jogf'): the text split at carriage returns into at most
// five lines.
void show_join_failed_dialog(const char *text);

} // namespace vask
