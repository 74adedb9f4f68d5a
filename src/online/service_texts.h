// The online client's texts: the 'inms' string list of the data files by index, and
// the formats among them filled with values as texts (a format from the data is never
// handed to printf). Every dialog of the client and the update client read them.
#pragma once

#include "cseries/cseries.h"

#include <initializer_list>

namespace vask {

constexpr tag service_strings_list = four_cc("inms");
constexpr tag game_type_rows_list = four_cc("inas");
constexpr tag game_types_list = four_cc("in#n");

enum service_string : int16 {
    _logging_in_text = 0,
    _bad_user_text = 1,
    _wrong_version_text = 2,
    _games_not_allowed_text = 3,
    _no_connection_text = 4,
    _no_room_text = 5,
    _removed_text = 6,
    _already_logged_in_text = 7,
    _notice_button_text = 8,
    _ignore_text = 9,
    _stop_ignoring_text = 10,
    _room_players_tab_text = 19,
    _buddies_tab_text = 20,
    _add_buddy_text = 20,
    _remove_buddy_text = 21,
    _ordered_players_tab_text = 22,
    _room_games_tab_text = 23,
    _found_games_tab_text = 24,
    _first_filter_label_text = 27,
    _first_room_name_text = 39,
    _last_room_name_text = 124,
    _reference_text = 125,
    _reference_name_text = 126,
    _games_played_text = 134,
    _wins_text = 135,
    _rank_points_text = 136,
    _kills_text = 137,
    _losses_text = 138,
    _info_first_text = 139,
    _info_name_text = 140,
    _info_ranked_text = 141,
    _update_progress_text = 142,
    _update_waiting_text = 143,
    _update_transfer_text = 144,
    _patch_progress_text = 148,
    _update_log_name_text = 149,
    _patch_file_name_text = 157,
    _patch_folder_text = 158,
    _join_data_differs_text = 159,
    _join_game_under_way_text = 160,
    _update_size_text = 161,
    _account_locked_text = 162,
    _service_shut_down_text = 163,
    // The progress of a room choice, with the name of the room tried.
    _entering_room_text = 164,
    // A join whose room change entered another room than the game's.
    _join_room_not_entered_text = 165,
    // A room chosen that could not be entered, and the room the player is in instead.
    _chosen_room_not_entered_text = 166,
};
constexpr int16 room_name_count = _last_room_name_text - _first_room_name_text + 1;

// The text, "" when the list or the entry is missing.
const char *service_text(int16 index);
// The text of a room slot ('inms' 39 + slot), "" outside 0..85.
const char *room_name(int16 slot);
// A format of the list filled with the texts given, in order, one per conversion.
char *format_service_text(char *buffer, int32 size, int16 index, std::initializer_list<const char *> values);
// A number as a text for format_service_text (16 bytes).
const char *number_text(char *buffer, int32 value);

} // namespace vask
