// The player search, player information, game search, game password and join notice
// dialogs of the online client, and the readers that fill them from the service's
// messages. Opened from the room dialog; the password prompt also by the network
// set-up.
#include "online/service_search_dialogs.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/meter_control.h"
#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/popup_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_text.h"
#include "graphics/bitmaps.h"
#include "interface/entry_point_cache.h"
#include "interface/picture_controls.h"
#include "online/corvelnet_preferences.h"
#include "online/service_connection.h"
#include "online/service_dialogs.h"
#include "online/service_rooms.h"
#include "online/service_texts.h"
#include "tag_files/string_definitions.h"

#include <cstring>

namespace vask {

namespace {

// Runs five small dialogs of the online client, one at a time in front of whatever service dialog
// was there before. Each opens its dialog, makes it the front one, loops on service_dialog_pass
// and then disposes of it and puts the previous front dialog back. Service replies reach the loops
// through the shared flags: search results are written straight into the dialog whose pointer is
// published there, while the information dialog waits for an arrival flag and then reads the
// record beside it. The player search and information loops also end when the shared state says
// the player was removed from the room.
constexpr const char *dialogs_source = "metaserver/metaserver_client_dialog";

// ---- Player search ('fipl').
enum : int16 {
    _search_choose_item = 1,
    _search_cancel_item = 2,
    _search_results_item = 3,
    _search_name_item = 5,
    _search_button_item = 6,
};

// ---- Player information ('stat').
enum : int16 {
    _info_ok_item = 1,
    _info_cancel_item = 2,
    _info_name_item = 3,
    _info_first_text_item = 4,
    _info_ranked_line_item = 5,
    _info_ranked_choice_item = 14,
    _info_game_types_item = 15,
    _info_games_item = 16,
    _info_reference_item = 27,
    _info_reference_name_item = 28,
    _info_icon_item = 25,
};
// Entry i of this array and of info_text_items belong together and to info text i, so label item 6
// goes with text field 7 and label item 12 with text field 13.
constexpr int16 info_label_items[4] = {6, 8, 10, 12};
constexpr int16 info_text_items[4] = {7, 9, 11, 13};
constexpr uint32 info_label_text_flags = 36;
constexpr tag player_icons = four_cc("nepi");

// The meters of the statistics: the statistics entry's field shown, the reference
// entry's marker and divisor fields, the meter item, its text item and 'inms' text.
struct statistics_meter {
    int32 value_offset;
    // True reads a signed 16-bit value at value_offset, false a signed 32-bit one; the marker and
    // divisor are read as unsigned 32-bit numbers either way.
    bool value_is_word;
    int32 marker_offset;
    int32 divisor_offset;
    int16 meter_item;
    int16 text_item;
    int16 text;
};
// The first row, for example, takes the word at byte 20 of the statistics entry, and the marker at
// 32 and divisor at 36 of the reference entry, and shows them in meter 18 and text item 17.
constexpr statistics_meter statistics_meters[] = {
    {20, true, 32, 36, 18, 17, _wins_text},
    {2, true, 48, 52, 20, 19, _rank_points_text},
    {8, false, 56, 60, 22, 21, _kills_text},
    {12, false, 64, 68, 24, 23, _losses_text},
};

// The game slot of each row of the game types ('inas').
constexpr int16 game_type_row_slots[] = {-1, 1, 2, 4, 5, 0, 7, 8, 9, 10, 11, 12, 6, 3};

// ---- Game search ('gase').
enum : int16 {
    _gase_name_item = 2,
    _gase_map_choice_item = 3,
    _gase_map_list_item = 4,
    _gase_type_choice_item = 5,
    _gase_type_list_item = 6,
    _gase_cancel_item = 15,
    _gase_ok_item = 16,
};
constexpr int16 three_view_sequence = 19;
// Each three-view button, the filter of the query it stands for, its label item and
// the 'inms' text of its first view.
struct filter_button {
    int16 item;
    int16 filter;   // index into the query's filters (first, second, third, fourth)
    int16 label_item;
    // The three views use this text and the two after it, so a first text of 27 covers 27 to 29
    // and the next group starts at 30.
    int16 first_text;
};
// The buttons do not follow the order of the query's filters: item 7 edits filters[2] and item 9
// edits filters[0]. Go through the filter field, not the row number, when reading or writing the
// query.
constexpr filter_button filter_buttons[] = {
    {7, 2, 8, 27},
    {9, 0, 10, 30},
    {11, 3, 12, 36},
    {13, 1, 14, 33},
};
// Button view 0 means value 2, view 1 value 0, view 2 value 1.
constexpr int16 view_values[3] = {2, 0, 1};
// The inverse of view_values: 0 gives view 1, 1 gives view 2, and 2 gives view 0, as does every
// other value, so a stored filter out of range still yields a valid view.
int16 view_of_value(int16 value) { return value == 0 ? 1 : value == 1 ? 2 : 0; }

// ---- Game password ('gapd').
enum : int16 {
    _password_ok_item = 1,
    _password_cancel_item = 2,
    _password_field_item = 4,
};

// The state changes while service_dialog_pass polls the connection, so the loops ask this after
// each pass.
bool removed_from_room() { return get_service_dialog_state()->state == _service_removed; }

// Characters does not count the terminator, so the text needs room for one byte more. The field is
// read whole into a full-size buffer first and cut to the caller's length afterwards.
void copy_edit_text(dialog *d, int16 item, char *text, int32 characters)
{
    char whole[edit_text_buffer_size + 1] = {};
    get_edit_control_text(d, item, whole, sizeof whole);
    string_format(text, size_t(characters + 1), "%s", whole);
}

// ---- Game search helpers.

void fill_game_types(dialog *d, uint32 map_flags, bool map_chosen, int16 selected_type)
{
    // Rebuilds the list from nothing, with the type's index as the row id, so the ids stay right
    // when types are left out. With a map chosen, only types whose bit is set in its flags are
    // listed: flags of 5 leave types 0 and 2. The selected type is selected again if it is still
    // listed; otherwise no row stays selected.
    delete_all_list_rows(d, _gase_type_list_item);
    const int16 list = load_string_list(game_types_list);
    for (int16 type = 0; type < string_list_count(list); ++type) {
        if (map_chosen && !(map_flags & (1u << type)))
            continue;
        add_string_list_row(d, _gase_type_list_item, get_string_from_list(list, type), type, 1);
    }
    if (selected_type == NONE || !select_string_list_id(d, _gase_type_list_item, selected_type))
        deselect_list_rows(d, _gase_type_list_item);
}

// Needs the map list to be filled already. The comparison is exact and the first match wins; if
// the named map is not in the list, the selection stays as it was.
void select_map_by_name(dialog *d, const char *name)
{
    for (int16 row = 0; row < count_list_rows(d, _gase_map_list_item); ++row) {
        char text[entry_point_name_size] = {};
        if (map_list_get_row_name(d, _gase_map_list_item, row, text) && std::strcmp(text, name) == 0) {
            select_list_row(d, _gase_map_list_item, row);
            return;
        }
    }
}

void show_filter_label(dialog *d, const filter_button &button)
{
    // The button's value is its view, 0 to 2, and serves as the offset from the first text: the
    // button with first text 30 shows text 32 at view 2.
    const int16 view = get_button_value(d, button.item);
    set_static_text(d, button.label_item, service_text(int16(button.first_text + view)));
}

} // namespace

// ---- Player search.

int16 find_room_in_text(const char *text)
{
    for (int16 k = 0; k < room_name_count; ++k) {
        const char *name = room_name(k);
        // An empty name must be skipped, because strstr finds an empty string in any text and that
        // slot would then always match. If several names occur in the text, the lowest slot wins.
        if (name[0] && std::strstr(text, name))
            return k;
    }
    return int16(NONE);
}

void add_search_result_row(dialog *d, int16 item, const char *name, int16 room_slot, int16 row_id)
{
    char text[string_list_text_size];
    string_format(text, sizeof text, "%s (%s)", name, room_name(room_slot));
    // The row keeps its room's slot: a player's name may hold another room's name.
    add_string_list_row(d, item, text, int32(row_id) * room_slot_count + room_slot, 1);
}

// Appends to the rows already listed; the search button is what empties the list. Results that
// come in after the dialog has closed find a null pointer and are dropped.
void player_search_results_arrived(const uint8 *packet)
{
    dialog *d = get_service_dialog_flags()->player_search_dialog;
    if (!d)
        return;
    service_list_walker walker;
    service_list_entry entry;
    begin_service_list(&walker, packet, _tagged_player_entries);
    while (next_service_list_entry(&walker, &entry)) {
        player_appearance_data appearance;
        // The room slot is the low 16 bits of the leading word. Values from 0x8000 up turn
        // negative in the cast, so the range test below needs both ends before the slot may go
        // into a row id.
        const int16 slot = int16(entry.leading_word & 0xFFFF);
        if (slot < 0 || slot >= room_slot_count ||
            !parse_player_data_block(entry.data, entry.data_length, &appearance, nullptr))
            continue;
        add_search_result_row(d, _search_results_item, appearance.name, slot, entry.index);
    }
}

// The search is asynchronous: the button only sends the name, and the rows appear during later
// passes of the loop. A chosen row is turned back into its room slot, which is the answer.
int16 run_player_search_dialog()
{
    dialog *d = open_service_dialog(player_search_dialog, four_cc("infp"), _search_button_item, _search_cancel_item);
    if (!d) {
        log_message(dialogs_source, 3283, "could not create player search dialog");
        return int16(NONE);
    }
    dialog *previous = push_front_service_dialog(d);
    enable_dialog_item(d, _search_button_item, 0);
    enable_dialog_item(d, _search_choose_item, 0);
    set_list_double_click_item(d, _search_results_item, _search_choose_item);
    set_dialog_focus_item(d, _search_name_item);
    // Publishing the pointer lets arriving results find the list, so it has to be set before the
    // first pass of the loop.
    get_service_dialog_flags()->player_search_dialog = d;
    int16 answer = int16(NONE);
    bool done = false;
    while (!done) {
        const int16 hit = service_dialog_pass();
        // Tested before the hit, so a removal from the room wins over a click made in the same
        // pass.
        if (removed_from_room()) {
            answer = service_dialog_removed;
            break;
        }
        switch (hit) {
        case _search_cancel_item:
            answer = service_dialog_removed;
            done = true;
            break;
        case _search_results_item:
            enable_dialog_item(d, _search_choose_item, get_selected_list_row(d, _search_results_item) != NONE);
            break;
        case _search_button_item: {
            char name[33];
            copy_edit_text(d, _search_name_item, name, 32);
            delete_all_list_rows(d, _search_results_item);
            // Emptying the list takes the selection with it, so choosing stays disabled until a
            // row of the new results is selected.
            enable_dialog_item(d, _search_choose_item, 0);
            send_player_search(name);
            break;
        }
        case _search_choose_item: {
            const int32 id = get_selected_string_list_id(d, _search_results_item);
            // The id must not be negative, since the remainder would then be negative too and
            // could not be a room slot.
            if (get_selected_list_row(d, _search_results_item) != NONE && id >= 0) {
                answer = int16(id % room_slot_count);
                done = true;
            }
            break;
        }
        default:
            break;
        }
        char name[33];
        copy_edit_text(d, _search_name_item, name, 32);
        // Checked on each pass rather than on a hit, so the button follows the typing and an empty
        // name cannot be searched for.
        enable_dialog_item(d, _search_button_item, name[0] != 0);
    }
    // Cleared before the dialog is disposed of, so that late results are not written into a dialog
    // that no longer exists.
    get_service_dialog_flags()->player_search_dialog = nullptr;
    dispose_dialog(d);
    pop_front_service_dialog(previous);
    return answer;
}

// ---- Player information.

int16 game_slot_of_row(int16 row)
{
    // A row outside the table is treated like row 0 and gives -1. The rows are not in slot order:
    // row 5 gives slot 0, row 12 slot 6 and row 13 slot 3.
    return row >= 0 && row < int16(sizeof game_type_row_slots / sizeof game_type_row_slots[0])
               ? game_type_row_slots[row]
               : int16(-1);
}

// A value of 3 with a divisor of 4 gives 192, and 1 with 3 gives 85.
int32 statistics_meter_value(double value, double divisor)
{
    if (divisor == 0)
        return 0;
    const double scaled = value / divisor * 256.0;
    // Written as a negated comparison so that a result that is not a number gives 0 as well, along
    // with zero and negative ones. The upper limit is tested before the conversion, because a
    // double too large for int32 must not be converted.
    if (!(scaled > 0))
        return 0;
    return scaled >= 256.0 ? 256 : int32(scaled);
}

// Pairs two entries: the player's statistics and the reference entry for the same game slot and
// ranking. A slot of -1 picks the entry for all games instead. The numbers in the record are
// big-endian and have to be read through read_big_endian.
void show_player_statistics(dialog *d, const player_info_record *record, int16 game_type_row, bool ranked)
{
    const int16 slot = game_slot_of_row(game_type_row);
    const int32 all_offset = ranked ? _player_info_ranked_all : _player_info_unranked_all;
    const int32 slots_offset = ranked ? _player_info_ranked_slots : _player_info_unranked_slots;
    const uint8 *s = player_info_field(record, slot < 0 ? all_offset : slots_offset + statistics_entry_size * slot);
    const uint8 *reference = player_info_field(record, _player_info_reference);
    // The entry for all games comes 72 bytes before the one for slot 0, in both the ranked (1376,
    // 1448) and the unranked (80, 152) part.
    const int32 reference_offset = slot < 0 ? (ranked ? 1376 : 80) : (ranked ? 1448 : 152) + reference_entry_size * slot;
    const uint8 *r = reference + reference_offset;
    char number[16], second[16], text[256];
    for (const statistics_meter &meter : statistics_meters) {
        const int32 value = meter.value_is_word ? int32(read_big_endian<int16>(s + meter.value_offset))
                                                : read_big_endian<int32>(s + meter.value_offset);
        const double divisor = double(read_big_endian<uint32>(r + meter.divisor_offset));
        set_meter_level(d, meter.meter_item, statistics_meter_value(double(value), divisor));
        // Level and marker share one divisor and so one scale: a value of 30 and a marker of 60
        // with a divisor of 120 stand at 64 and 128. A negative value leaves the meter at 0, but
        // its text still shows the negative number.
        set_meter_marker(d, meter.meter_item,
                         statistics_meter_value(double(read_big_endian<uint32>(r + meter.marker_offset)), divisor));
        set_static_text(d, meter.text_item, format_service_text(text, sizeof text, meter.text, {number_text(number, value)}));
    }
    // This total lies at the start of the reference data and depends only on ranked or not, so it
    // stays the same for every game type row. It needs a number buffer of its own because both
    // numbers go into one text.
    const uint32 total = read_big_endian<uint32>(reference + (ranked ? 4 : 0));
    set_static_text(d, _info_games_item,
                    format_service_text(text, sizeof text, _games_played_text,
                                        {number_text(number, int32(read_big_endian<uint32>(s + 28))),
                                         number_text(second, int32(total))}));
    set_static_text(d, _info_reference_item,
                    format_service_text(text, sizeof text, _reference_text,
                                        {number_text(number, read_big_endian<int16>(s))}));
    // The reference entry begins with a name field of 32 bytes; the extra zero byte ends the
    // string even when the name fills the field.
    char reference_name[33] = {};
    std::memcpy(reference_name, r, 32);
    set_static_text(d, _info_reference_name_item,
                    format_service_text(text, sizeof text, _reference_name_text, {reference_name}));
}

// Shows zeros until the requested record arrives, then refreshes the whole dialog from it on every
// pass. Only the player's own information has its four text fields enabled and is sent back on OK.
int16 run_player_info_dialog(const player_list_row *row)
{
    service_dialog_state *state = get_service_dialog_state();
    service_dialog_flags *flags = get_service_dialog_flags();
    dialog *d = open_service_dialog(player_info_dialog, four_cc("inst"), _info_ok_item, _info_cancel_item);
    if (!d) {
        log_message(dialogs_source, 3586, "could not create player info dialog");
        return int16(NONE);
    }
    dialog *previous = push_front_service_dialog(d);
    string_format(state->requested_name, sizeof state->requested_name, "%s", row->entry.appearance.name);
    flags->player_info_running = true;
    // Cleared before the request goes out, so that a record left from an earlier request is not
    // taken for this answer.
    flags->player_info_arrived = false;
    const bool own = row->player_id == get_service_user_id();
    for (int16 i = 0; i < 4; ++i) {
        set_static_text_style(d, info_label_items[i], int16(NONE), _style_plain, nullptr, info_label_text_flags);
        enable_dialog_item(d, info_text_items[i], own);
    }
    show_dialog_item(d, _info_ranked_line_item, 0);
    show_dialog_item(d, _info_ranked_choice_item, 0);
    fill_popup_from_string_list(d, _info_game_types_item, game_type_rows_list);
    set_popup_selection(d, _info_game_types_item, 0);
    enable_dialog_item(d, _info_game_types_item, 0);
    char text[256], zero[16];
    number_text(zero, 0);
    set_static_text(d, _info_games_item, format_service_text(text, sizeof text, _games_played_text, {zero, zero}));
    for (const statistics_meter &meter : statistics_meters) {
        set_static_text(d, meter.text_item, format_service_text(text, sizeof text, meter.text, {zero}));
        set_meter_level(d, meter.meter_item, 0);
        set_meter_marker(d, meter.meter_item, 0);
    }
    set_static_text(d, _info_reference_item, format_service_text(text, sizeof text, _reference_text, {zero}));
    set_static_text(d, _info_reference_name_item, format_service_text(text, sizeof text, _reference_name_text, {""}));
    request_player_info(row->player_id);

    int16 answer = 0;
    bool texts_shown = false;
    for (;;) {
        const int16 hit = service_dialog_pass();
        if (removed_from_room()) {
            answer = service_dialog_removed;
            break;
        }
        if (hit == _info_ok_item) {
            if (own) {
                char texts[4][edit_text_buffer_size + 1];
                // The array passed on holds pointers into texts, so these copies must stay in
                // scope until send_info_texts returns.
                const char *sent[4];
                for (int16 i = 0; i < 4; ++i) {
                    copy_edit_text(d, info_text_items[i], texts[i], edit_text_buffer_size);
                    sent[i] = texts[i];
                }
                send_info_texts(sent);
            }
            break;
        }
        if (hit == _info_cancel_item)
            break;
        // The flag stays set once the record is there, so everything below runs on each later
        // pass. That is how a new game type or a click on the ranked choice takes effect without a
        // case of its own.
        if (!flags->player_info_arrived)
            continue;
        const player_info_record &record = flags->player_info;
        enable_dialog_item(d, _info_game_types_item, 1);
        set_static_text(d, _info_first_text_item,
                        format_service_text(text, sizeof text, _info_first_text, {record.first_text}));
        set_static_text(d, _info_name_item, format_service_text(text, sizeof text, _info_name_text, {record.player_name}));
        const uint8 *primary = player_info_field(&record, _player_info_primary_color);
        const uint8 *secondary = player_info_field(&record, _player_info_secondary_color);
        const rgb_color colors[2] = {
            {read_big_endian<uint16>(primary), read_big_endian<uint16>(primary + 2), read_big_endian<uint16>(primary + 4), 0},
            {read_big_endian<uint16>(secondary), read_big_endian<uint16>(secondary + 2),
             read_big_endian<uint16>(secondary + 4), 0}};
        uint32 tint[4];
        // The two colors are carried over as they lie in memory, 16 bytes into four 32-bit words,
        // so a change to the layout of rgb_color would change the tint.
        std::memcpy(tint, colors, sizeof tint);
        set_picture_control_shape(d, _info_icon_item, load_interface_art(player_icons), 0,
                                  read_big_endian<int16>(player_info_field(&record, _player_info_icon)));
        set_picture_control_tint(d, _info_icon_item, tint);
        const bool ranked = read_big_endian<uint16>(player_info_field(&record, _player_info_ranked)) != 0;
        if (ranked) {
            set_static_text(d, _info_ranked_line_item,
                            format_service_text(text, sizeof text, _info_ranked_text, {record.ranked_text}));
            show_dialog_item(d, _info_ranked_line_item, 1);
            show_dialog_item(d, _info_ranked_choice_item, 1);
        }
        // Done once only: filling the fields on every pass would overwrite what the player is
        // typing.
        if (!texts_shown) {
            for (int16 i = 0; i < 4; ++i)
                set_edit_control_text(d, info_text_items[i], player_info_text(&record, i));
            texts_shown = true;
        }
        const int32 row_selected = get_popup_selection(d, _info_game_types_item);
        // With nothing selected in the popup, row 0 and so all games are shown. The ranked choice
        // counts only if the record is marked ranked, as its checkbox is hidden otherwise.
        show_player_statistics(d, &record, int16(row_selected < 0 ? 0 : row_selected),
                               ranked && get_checkbox_value(d, _info_ranked_choice_item) != 0);
    }
    flags->player_info_arrived = false;
    flags->player_info_running = false;
    dispose_dialog(d);
    pop_front_service_dialog(previous);
    return answer;
}

// ---- Game search.

void run_game_search_dialog(tag map_tag)
{
    // Starts from the saved query and builds a new one on OK; cancel leaves the stored query
    // untouched. In a query, an empty map name means no map was chosen and a game type of -1 no
    // type, and the two checkboxes stand for these cases.
    service_dialog_flags *flags = get_service_dialog_flags();
    dialog *d = open_service_dialog(game_search_dialog, four_cc("ings"), _gase_ok_item, _gase_cancel_item);
    if (!d)
        return;
    dialog *previous = push_front_service_dialog(d);
    flags->game_search_running = true;
    game_search_query query;
    get_saved_game_search(&query);
    set_edit_control_text(d, _gase_name_item, query.game_name);
    // Selects the whole name, so that typing replaces it.
    set_edit_control_selection(d, _gase_name_item, 0, 32767);
    set_dialog_focus_item(d, _gase_name_item);
    fill_entry_point_list(d, _gase_map_list_item, _entry_point_multiplayer_kinds, map_tag, false);
    const bool map_chosen = query.map_name[0] != 0;
    if (map_chosen)
        select_map_by_name(d, query.map_name);
    set_checkbox_value(d, _gase_map_choice_item, map_chosen);
    enable_dialog_item(d, _gase_map_list_item, map_chosen);
    const bool type_chosen = query.game_type != -1;
    // The map has to be selected before this call, since the types offered come from the selected
    // map's flags. Without a chosen map the flags are ignored and all types are listed.
    fill_game_types(d, uint32(map_list_get_selected_flags(d, _gase_map_list_item)), map_chosen, query.game_type);
    set_checkbox_value(d, _gase_type_choice_item, type_chosen);
    enable_dialog_item(d, _gase_type_list_item, type_chosen);
    for (const filter_button &button : filter_buttons) {
        set_button_picture(d, button.item, dialog_art_collection(), three_view_sequence);
        set_button_value(d, button.item, view_of_value(query.filters[button.filter]));
        show_filter_label(d, button);
    }
    for (;;) {
        const int16 hit = service_dialog_pass();
        if (hit == _gase_cancel_item)
            break;
        bool refill = false;
        // A click has already advanced the button's view.
        for (const filter_button &button : filter_buttons)
            if (hit == button.item)
                show_filter_label(d, button);
        if (hit == _gase_map_choice_item) {
            enable_dialog_item(d, _gase_map_list_item, get_checkbox_value(d, _gase_map_choice_item));
            refill = true;
        }
        if (hit == _gase_map_list_item)
            refill = true;
        if (hit == _gase_type_choice_item)
            enable_dialog_item(d, _gase_type_list_item, get_checkbox_value(d, _gase_type_choice_item));
        if (refill) {
            // Read before the refill, which deletes the rows and their selection. The type
            // survives only if the newly selected map allows it.
            const int32 kept = get_selected_string_list_id(d, _gase_type_list_item);
            fill_game_types(d, uint32(map_list_get_selected_flags(d, _gase_map_list_item)),
                            get_checkbox_value(d, _gase_map_choice_item) != 0, int16(kept));
        }
        if (hit == _gase_ok_item) {
            // Starts zeroed, so the map name stays empty when the map choice is off or no selected
            // name can be read.
            game_search_query chosen = {};
            chosen.query_word = 0;
            copy_edit_text(d, _gase_name_item, chosen.game_name, 31);
            if (get_checkbox_value(d, _gase_map_choice_item)) {
                char name[entry_point_name_size] = {};
                if (map_list_get_selected_name(d, _gase_map_list_item, name))
                    string_format(chosen.map_name, sizeof chosen.map_name, "%s", name);
            }
            const int32 type = get_selected_string_list_id(d, _gase_type_list_item);
            chosen.game_type = get_checkbox_value(d, _gase_type_choice_item) && type >= 0 ? int16(type) : int16(-1);
            chosen.option_word = 2;
            for (const filter_button &button : filter_buttons)
                chosen.filters[button.filter] = view_values[pin<int16>(get_button_value(d, button.item), 0, 2)];
            set_game_search_query(&chosen);
            // The query set above serves the running session; saving it lets the dialog open with
            // the same criteria next time.
            save_service_settings(int16(NONE), nullptr, &chosen);
            break;
        }
    }
    flags->game_search_running = false;
    dispose_dialog(d);
    pop_front_service_dialog(previous);
}

// ---- Password and join notice.

bool ask_service_game_password(char *text)
{
    // A dialog that cannot be opened gives the same answer as cancel, and in both cases the
    // caller's text is left unwritten.
    dialog *d = open_service_dialog(game_password_dialog, notice_background, _password_ok_item, _password_cancel_item);
    if (!d)
        return false;
    dialog *previous = push_front_service_dialog(d);
    set_dialog_focus_item(d, _password_field_item);
    int16 hit = int16(NONE);
    while (hit != _password_ok_item && hit != _password_cancel_item)
        hit = service_dialog_pass();
    if (hit == _password_ok_item)
        copy_edit_text(d, _password_field_item, text, 32);
    dispose_dialog(d);
    pop_front_service_dialog(previous);
    return hit == _password_ok_item;
}

// Returns once the notice is dismissed. If the dialog cannot be opened, the failure is logged and
// the text is not shown.
void show_join_game_failed(const char *text)
{
    // Item 1 is passed for both OK and cancel, so either way of closing the notice gives the one
    // hit the loop waits for.
    dialog *d = open_service_dialog(join_notice_dialog, four_cc("injg"), 1, 1);
    if (!d) {
        log_message(dialogs_source, 3405, "could not create join game failed dialog");
        return;
    }
    dialog *previous = push_front_service_dialog(d);
    get_service_dialog_flags()->join_failed_running = true;
    set_static_text(d, 2, text);
    for (int16 item = 3; item <= 6; ++item)
        show_dialog_item(d, item, 0);
    // The dialog's heading leads into the files a game needs, which the network game
    // lists; the service's reason is a sentence of its own and stands alone.
    show_dialog_item(d, join_notice_heading_item, 0);
    while (service_dialog_pass() != 1) {
    }
    get_service_dialog_flags()->join_failed_running = false;
    dispose_dialog(d);
    pop_front_service_dialog(previous);
}

} // namespace vask
