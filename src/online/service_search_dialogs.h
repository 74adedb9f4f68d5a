// The room dialog's smaller dialogs: the player search, one player's information and
// statistics (where the player also edits his own four info texts), the game search
// criteria behind the online game list, the password of a protected game and the
// notice that a game cannot be joined. Each polls the connection every pass and is the
// front dialog of the service while it is up.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/cseries.h"
#include "interface/player_list_controls.h"
#include "online/service_protocol.h"

namespace vask {

constexpr int16 service_dialog_removed = -100;
constexpr tag player_search_dialog = four_cc("fipl");
constexpr tag player_info_dialog = four_cc("stat");
constexpr tag game_search_dialog = four_cc("gase");
constexpr tag game_password_dialog = four_cc("gapd");
constexpr tag join_notice_dialog = four_cc("jogf");
constexpr int16 join_notice_heading_item = 7;

// A room slot, -1 when none was chosen, or -100 when cancelled or removed from the
// room.
int16 run_player_search_dialog();
// One result row: "%s (%s)" with the name and the room's name; the row keeps the slot.
void add_search_result_row(dialog *d, int16 item, const char *name, int16 room_slot, int16 row_id);
// Message 14 while the search runs.
void player_search_results_arrived(const uint8 *packet);
// The first room (0..85) whose name occurs in the text, or -1.
int16 find_room_in_text(const char *text);

// 0, or -100 when removed from the room.
int16 run_player_info_dialog(const player_list_row *row);
// Meters and texts of the statistics of one game type row, ranked or not.
void show_player_statistics(dialog *d, const player_info_record *record, int16 game_type_row, bool ranked);
// A meter's level or marker: value / divisor x 256, truncated and held to 0..256; 0
// for a divisor of 0.
int32 statistics_meter_value(double value, double divisor);
// The game slot of a row of the game type list ('inas'), -1 for row 0.
int16 game_slot_of_row(int16 row);

// Edits the game search and sends it.
void run_game_search_dialog(tag map_tag);

// OK: true with at most 32 characters of the password field in the text (33 bytes).
bool ask_service_game_password(char *text);
void show_join_game_failed(const char *text);

} // namespace vask
