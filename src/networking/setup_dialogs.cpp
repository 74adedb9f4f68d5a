// The connection set-up dialog, the join-or-create dialog with its list of games found
// on the local network, the notice and the password question, and the configuration
// text operations. network_game.cpp's set-up runs them from game state 7.
#include "networking/setup_dialogs.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "graphics/drawing.h"
#include "graphics/shapes.h"
#include "interface/game_list_controls.h"
#include "interface/popup_controls.h"
#include "networking/netmodule/config_strings.h"
#include "networking/netmodule/net_modules.h"
#include "networking/netmodule/tcp_config.h"
#include "networking/netmodule/tcp_module.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "networking/network_teams.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <cctype>
#include <cstring>

namespace vask {

// Sixteen colours: the first two are a new player's own.
const player_color player_colors[player_color_count] = {
    {22936, 2291, 12107, 0},  {50212, 36018, 6695, 0},  {52000, 6000, 6000, 0},    {6000, 20000, 52000, 0},
    {6000, 40000, 12000, 0},  {58000, 52000, 8000, 0},  {40000, 12000, 48000, 0},  {8000, 44000, 44000, 0},
    {60000, 30000, 4000, 0},  {60000, 60000, 60000, 0}, {16000, 16000, 16000, 0},  {30000, 18000, 8000, 0},
    {56000, 30000, 40000, 0}, {26000, 50000, 4000, 0},  {4000, 8000, 30000, 0},    {36000, 36000, 26000, 0},
};

namespace {

constexpr tag setup_dialog_code = four_cc("nesp");
constexpr tag setup_background = four_cc("inmg");
constexpr tag generic_join_dialog = four_cc("necg");
constexpr tag tcpip_join_background = four_cc("intc");
constexpr tag appletalk_type = four_cc("Atlk");
constexpr tag appletalk_join_background = four_cc("inap");
constexpr tag notice_dialog_code = four_cc("prdn");
constexpr tag password_dialog_code = four_cc("gapd");
constexpr tag dialog_group = four_cc("bina");
constexpr tag player_icon_collection = four_cc("nepi");
constexpr tag player_color_collection = four_cc("nepc");
constexpr tag join_labels_list = four_cc("inni");
constexpr tag game_code = four_cc("vask");
constexpr int16 icon_columns = 9, icon_rows = 7;
constexpr int16 color_columns = 4;
constexpr int32 player_name_size = 32;
constexpr int32 configuration_text_size = 1024;

// 'inmn' messages of the set-up.
constexpr int16 no_module_message = 9;
constexpr int16 player_limit_message = 10;
constexpr int16 no_type_message = 11;
constexpr int16 log_in_message = 12;
constexpr int16 log_in_and_enter_message = 13;
constexpr int16 ok_message = 14;
constexpr int16 address_mode_message = 18;
constexpr int16 host_failed_message = 26;
constexpr int16 host_configuration_failed_message = 27;
// 'inns' message of a join refused for a missing password.
constexpr int16 password_needed_message = 9;

// The code of the innermost set-up dialog now open, 0 when there is none. Only setup_dialog_scope
// changes it.
tag open_setup_dialog = 0;


// Null when the dialog cannot be made. A missing background collection is not a failure: the
// dialog then opens without its picture.
dialog *open_dialog_with_background(tag code, tag background, int16 default_item, int16 cancel_item,
                                    uint16 flags = 0)
{
    // Each modal pass returns: the caller pumps its connection between passes.
    dialog *d = new_dialog(code, nullptr, nullptr, 0, uint16(_dialog_centered | _dialog_unused_flag | flags));
    if (!d)
        return nullptr;
    const int16 collection = load_collection(background);
    if (collection != NONE)
        set_dialog_background(d, collection, 0);
    set_dialog_default_item(d, default_item);
    set_dialog_cancel_item(d, cancel_item);
    return d;
}

// One pass of a dialog that pumps between passes: NONE when nothing was hit, after a
// wait for the input timer's next tick.
int16 dialog_pass()
{
    const int16 hit = modal_dialog();
    if (hit == NONE)
        get_dialog_hooks().wait_after_idle_pass();
    return hit;
}

// Returns the buffer it filled, so that the read can stand inside a string_format call.
const char *item_text(dialog *d, int16 item, char *buffer, int32 size)
{
    get_edit_control_text(d, item, buffer, size);
    return buffer;
}

// An edit field taking at most that many characters.
void limit_characters(dialog *d, int16 item, int32 characters)
{
    // The edit text's own limit is set two above the characters wanted: 31 for a player name gives
    // 33.
    if (edit_text *e = get_edit_control(d, item))
        set_edit_text_limit(e, characters + 2);
}

// The service's module type is accepted in each of these three spellings.
bool is_service_type(tag type)
{
    return type == four_cc("Inet") || type == four_cc("INET") || type == four_cc("inet");
}

// ---- The connection set-up dialog.

struct setup_state {
    dialog *d;
    // The caller's entry, written in place while the player edits. A cancelled dialog may
    // therefore leave it changed.
    player_entry *player;
    // The entry as the dialog found it, kept to tell whether the player has changed anything.
    player_entry original;
    // The caller's option word, also written in place, so the mode and tick boxes reach the caller
    // without a copying step.
    uint16 *options;
    // Set at the first difference from the original, so that the settings-changed box is ticked by
    // the dialog only once.
    bool changed_once;
    // False when no net module could be listed; show_mode then keeps OK disabled whatever mode is
    // chosen.
    bool any_module;
    bool service_possible;
};

// Relies on the two colour records having the same layout, so a change to either must keep them
// alike.
const rgb_color *as_rgb(const player_color *color) { return reinterpret_cast<const rgb_color *>(color); }

// The picture number is used as an index into player_colors: the cell is filled with that colour
// instead of the collection's picture. Numbers outside the table draw nothing.
void draw_color_cell(bitmap_data *port, int16, int16, int16 picture, screen_rectangle *cell,
                     const screen_rectangle *clip, const rgb_color *, uint16 dimming, bool, bool)
{
    if (picture < 0 || picture >= player_color_count)
        return;
    draw_rectangle(port, as_rgb(&player_colors[picture]), cell, clip, dimming, nullptr);
}

void show_player_icon_colors(setup_state &s)
{
    // The icon popup is shown in the player's two chosen colours, so this has to run again
    // whenever either changes.
    const rgb_color pair[2] = {*as_rgb(&s.player->appearance.color), *as_rgb(&s.player->appearance.second_color)};
    icon_popup_set_colors(s.d, _setup_icon, pair, 2);
}

void fill_player_settings(setup_state &s)
{
    set_edit_control_text(s.d, _setup_player_name, s.player->appearance.name);
    set_edit_control_text(s.d, _setup_team_name, s.player->appearance.team_name);
    // 31 characters at most, which leaves room for the ending zero in the 32-byte names.
    limit_characters(s.d, _setup_player_name, player_name_size - 1);
    limit_characters(s.d, _setup_team_name, player_name_size - 1);
    const int16 icons = load_collection(player_icon_collection);
    // Without its collection the popup gets no pictures, and the entry's icon is left as stored.
    if (icons != NONE) {
        icon_popup_set_icons(s.d, _setup_icon, icons, 0, NONE, 0, 0);
        icon_popup_set_columns(s.d, _setup_icon, icon_columns);
        icon_popup_set_rows(s.d, _setup_icon, icon_rows);
        icon_popup_select_icon(s.d, _setup_icon, s.player->appearance.icon);
        show_player_icon_colors(s);
    }
    const int16 colors = load_collection(player_color_collection);
    if (colors != NONE) {
        for (const int16 item : {_setup_primary_color, _setup_secondary_color}) {
            icon_popup_set_icons(s.d, item, colors, 0, NONE, 0, 0);
            icon_popup_set_columns(s.d, item, color_columns);
            // Sixteen colours in four columns make four rows. A new colour count must stay a
            // multiple of four, or the last cells would have no row.
            icon_popup_set_rows(s.d, item, int16(player_color_count / color_columns));
            icon_popup_set_draw_proc(s.d, item, draw_color_cell);
        }
        // The entry holds colour values, not table numbers, so the nearest cell is shown as
        // selected.
        icon_popup_select_icon(s.d, _setup_primary_color, nearest_player_color(s.player->appearance.color));
        icon_popup_select_icon(s.d, _setup_secondary_color, nearest_player_color(s.player->appearance.second_color));
    }
}

// Reads the player settings back from the items; the colours change only when the
// player picked another picture, so that a colour of no picture stays as it was.
void read_player_settings(setup_state &s)
{
    // Read into a wider buffer first; string_format then cuts the text to the 32-byte name with
    // its ending zero.
    char text[256];
    string_format(s.player->appearance.name, player_name_size, "%s",
                  item_text(s.d, _setup_player_name, text, sizeof text));
    string_format(s.player->appearance.team_name, player_name_size, "%s",
                  item_text(s.d, _setup_team_name, text, sizeof text));
    // A popup that is not ready has no selection worth reading, so the stored icon is kept.
    if (get_icon_popup(s.d, _setup_icon) && get_icon_popup(s.d, _setup_icon)->ready)
        s.player->appearance.icon = icon_popup_get_selected_value(s.d, _setup_icon);
    const struct {
        int16 item;
        player_color *color;
    } pickers[] = {{_setup_primary_color, &s.player->appearance.color},
                   {_setup_secondary_color, &s.player->appearance.second_color}};
    for (const auto &picker : pickers) {
        const icon_popup_record *popup = get_icon_popup(s.d, picker.item);
        if (!popup || !popup->ready)
            continue;
        const int16 picture = icon_popup_get_selected_value(s.d, picker.item);
        // A stored red of 51000, 6000, 6000 shows as cell 2 (52000, 6000, 6000). While cell 2
        // stays selected the stored 51000 is kept; only picking another cell replaces it with a
        // table colour.
        if (picture >= 0 && picture < player_color_count && picture != nearest_player_color(*picker.color))
            *picker.color = player_colors[picture];
    }
    show_player_icon_colors(s);
}

bool player_settings_differ(const player_entry &a, const player_entry &b)
{
    // Names are compared up to their ending zero, so leftover bytes behind it do not count as a
    // change.
    return std::strcmp(a.appearance.name, b.appearance.name) != 0 ||
           std::strcmp(a.appearance.team_name, b.appearance.team_name) != 0 || a.appearance.icon != b.appearance.icon ||
           std::memcmp(&a.appearance.color, &b.appearance.color, sizeof a.appearance.color) != 0 ||
           std::memcmp(&a.appearance.second_color, &b.appearance.second_color, sizeof a.appearance.color) != 0;
}

tag selected_module_type(dialog *d)
{
    // The list rows carry the module type as their id, so the selected id turns straight back into
    // a type. NONE when no row is selected.
    const int32 id = get_selected_string_list_id(d, _setup_modules);
    return id == NONE ? tag(NONE) : tag(id);
}

// Types Modm and Serl join two players; every other type is shown with a limit of 16.
int16 module_player_limit(tag type) { return type == four_cc("Modm") || type == four_cc("Serl") ? 2 : 16; }

// Works out the message, the OK button's label and whether OK is enabled from the option word and
// the items as they stand. It has to run after each change to the mode, the module or the login
// fields.
void show_mode(setup_state &s)
{
    dialog *d = s.d;
    const bool service = *s.options & _setup_use_service;
    // Without a module there is nothing to connect with, so OK is disabled and the chosen mode is
    // not looked at.
    if (!s.any_module) {
        set_static_text(d, _setup_message, get_network_message(no_module_message));
        enable_dialog_item(d, _setup_ok, 0);
        return;
    }
    char label[256];
    if (service) {
        set_checkbox_value(d, _setup_remember, (*s.options & _setup_remember_password) ? 1 : 0);
        set_checkbox_value(d, _setup_settings_changed, (*s.options & _setup_player_changed) ? 1 : 0);
        char user[256], password[256];
        get_edit_control_text(d, _setup_user_name, user, sizeof user);
        get_edit_control_text(d, _setup_password, password, sizeof password);
        // Both a user name and a password are needed to count as a complete login. OK stays
        // enabled without them; the option bit and the other label tell the two cases apart.
        if (user[0] && password[0]) {
            string_format(label, sizeof label, "%s", get_network_message(log_in_and_enter_message));
            *s.options &= uint16(~_setup_login_incomplete);
        } else {
            string_format(label, sizeof label, "%s", get_network_message(log_in_message));
            *s.options |= _setup_login_incomplete;
        }
        set_static_text(d, _setup_message, "");
    } else if (get_radio_value(d, _setup_address_mode)) {
        // Address mode is read from its radio button, so the button must be set before this runs.
        set_static_text(d, _setup_message, get_network_message(address_mode_message));
        string_format(label, sizeof label, "%s", get_network_message(ok_message));
    } else {
        const tag type = selected_module_type(d);
        char text[network_text_size];
        if (type == tag(NONE)) {
            string_format(text, sizeof text, "%s", get_network_message(no_type_message));
        } else {
            char name[64] = "";
            // There is no count of modules to ask for: the index rises until the module call
            // reports an error.
            for (int16 i = 0;; ++i) {
                module_info info = {1, 0, {}};
                if (ProtocolGetModuleInfo(i, &info) != 0)
                    break;
                if (info.module_type == type)
                    string_format(name, sizeof name, "%s", info.name);
            }
            const char *format = get_network_message(player_limit_message);
            // The message's format takes a number and a name, and no more.
            char limit[16];
            string_format(limit, sizeof limit, "%d", int(module_player_limit(type)));
            // The number goes in as text, so both values are strings: "2" or "16", then the
            // module's name.
            const char *values[] = {limit, name};
            format_with_values(text, sizeof text, format, values, 2);
        }
        set_static_text(d, _setup_message, text);
        string_format(label, sizeof label, "%s", get_network_message(ok_message));
    }
    set_button_label(d, _setup_ok, label);
    // The service needs no row selected in the module list, since run_setup_dialog takes its type
    // from first_service_type; both other modes need a selected module.
    enable_dialog_item(d, _setup_ok, service || selected_module_type(d) != tag(NONE) ? 1 : 0);
}

void choose_mode(setup_state &s, int16 mode_item)
{
    // The radio group is set before show_mode, which reads the address button back.
    set_radio_group(s.d, _setup_service_mode, mode_item, _setup_address_mode);
    if (mode_item == _setup_service_mode)
        *s.options |= _setup_use_service;
    else
        *s.options &= uint16(~_setup_use_service);
    // At most one of the two mode bits is set after this: the service sets one, the address mode
    // the other, and the direct mode clears both.
    if (mode_item == _setup_address_mode)
        *s.options |= _setup_by_address;
    else
        *s.options &= uint16(~_setup_by_address);
    show_mode(s);
}

void note_player_settings_change(setup_state &s)
{
    read_player_settings(s);
    // Ticks the box at the first real change only. A player who then unticks it keeps it unticked,
    // however much is edited afterwards.
    if (!s.changed_once && player_settings_differ(*s.player, s.original)) {
        s.changed_once = true;
        set_checkbox_value(s.d, _setup_settings_changed, 1);
        *s.options |= _setup_player_changed;
    }
}

// ---- The join-or-create dialog.

struct join_dialog_state {
    dialog *d;
    tag type;
    // The item numbers of the two buttons, kept here because the AppleTalk dialog numbers them
    // differently.
    int16 join_radio, create_radio;
    // Owned by the dialog: start_enumeration replaces it, and run_join_dialog ends and disposes of
    // it. Null when it could not be made.
    protocol_config *enumeration;
    // The configuration text of the type, from which both the search for games and a hosted game's
    // trial configuration are made.
    char configuration[configuration_text_size];
    // True while the create button is chosen; it decides what OK does and which items are shown.
    bool creating;
};

// A game found on the local network, as a row of the game list: its name and host,
// a network game whose players are not known yet.
void found_game_entry(const NMEnumeratedGame *game, game_entry *row)
{
    game_entry_data entry;
    std::memset(&entry, 0, sizeof entry);
    // A game without a name gets an empty one, not a null pointer handed to the format.
    string_format(entry.game_name, sizeof entry.game_name, "%s", game->name ? game->name : "");
    new_game_parameters parameters;
    std::memset(&parameters, 0, sizeof parameters);
    parameters.game_type = 1;
    // Nothing is known of its settings: no details are drawn and no scoring line; it
    // is taken for a game of this version.
    parameters.options = options_of_local_game_version(all_on_one_side_option);
    parameters.scoring_kind = 13;
    set_game_entry_parameters(&entry, &parameters);
    // The address is also the key: the row is removed by it when the game vanishes, and the
    // enumeration is asked for it when the player joins.
    entry.host_address = game->address;
    entry.round_trip_time = round_trip_not_measured;
    entry.seconds_to_start = -1;
    // The host's answer names the game alone: its players are not counted.
    entry.player_count = uint8(game_entry_players_not_known);
    store_game_entry(&entry, row);
}

bool join_ok_allowed(join_dialog_state &s)
{
    dialog *d = s.d;
    // Creating needs a name with something visible in it and a start-up option word that does not
    // forbid hosting.
    if (s.creating) {
        char name[256];
        get_edit_control_text(d, _join_game_name, name, sizeof name);
        return name_has_visible_character(name) && !(get_network_hooks().startup_option_flags() & _startup_no_hosting);
    }
    // A typed address is not examined here, so even an empty field leaves OK enabled; the lookup
    // reports a bad one when the player joins.
    if (s.type == kTCPModuleType && get_checkbox_value(d, _join_typed_address))
        return true;
    return get_selected_list_row(d, _join_game_list) != NONE;
}

void show_join_ok(join_dialog_state &s) { enable_dialog_item(s.d, _join_ok, join_ok_allowed(s) ? 1 : 0); }

// Called by the enumeration with the join dialog's state as context. It keeps the game list in
// step with the games found and then works out OK again, since a row that comes or goes can change
// what is selected.
void enumeration_event(void *context, int32 event, const NMEnumeratedGame *game)
{
    join_dialog_state &s = *static_cast<join_dialog_state *>(context);
    switch (event) {
    case kNMEnumerationGameAppeared:
        if (game) {
            game_entry row;
            found_game_entry(game, &row);
            // A new row would arrive selectable, so while an address is typed all rows are made
            // unselectable again after each addition.
            game_list_add_game(s.d, _join_game_list, &row);
            // While an address is typed the games found cannot be chosen.
            if (s.type == kTCPModuleType && get_checkbox_value(s.d, _join_typed_address))
                for (int16 r = 0; r < count_list_rows(s.d, _join_game_list); ++r)
                    set_list_row_selectable(s.d, _join_game_list, r, 0);
        }
        break;
    case kNMEnumerationGameVanished:
        if (game)
            game_list_remove_game(s.d, _join_game_list, game->address);
        break;
    case kNMEnumerationStarted:
        // A search that starts anew reports its games from the beginning, so the rows of the
        // earlier one are cleared.
        game_list_clear(s.d, _join_game_list);
        break;
    default:
        break;
    }
    show_join_ok(s);
}

// The caller owns the result and gives it to dispose_config. A failure is logged and returns null.
protocol_config *config_from_text(tag type, const char *name, const char *text)
{
    protocol_config *config = nullptr;
    const int32 result = ProtocolCreateConfig(type, game_code, name, 0, 0, text, &config);
    if (result != 0) {
        debug_print("Err %d on ProtocolCreateConfig!", int(result));
        return nullptr;
    }
    return config;
}

void dispose_config(protocol_config *config)
{
    // Null is accepted, so callers can dispose of a configuration without knowing whether it was
    // made.
    if (!config)
        return;
    const int32 result = ProtocolDisposeConfig(config);
    if (result != 0)
        debug_print("Err %d on Disposeconfig!", int(result));
}

void start_enumeration(join_dialog_state &s)
{
    // A search already running is ended before its configuration is disposed of, since it works
    // from that configuration.
    if (s.enumeration) {
        ProtocolEndEnumeration(s.enumeration);
        dispose_config(s.enumeration);
    }
    s.enumeration = config_from_text(s.type, "", s.configuration);
    game_list_clear(s.d, _join_game_list);
    if (s.enumeration) {
        // The state itself is the callback's context, so it must stay in place until the
        // enumeration has been ended. A start that fails is only logged, and the configuration is
        // kept.
        const int32 result = ProtocolStartEnumeration(s.enumeration, enumeration_event, &s, 0);
        if (result != 0)
            debug_print("Err: %d", int(result));
    }
}

void show_join_mode(join_dialog_state &s)
{
    dialog *d = s.d;
    set_radio_group(d, s.join_radio, s.creating ? s.create_radio : s.join_radio, s.create_radio);
    const int16 label = s.creating ? 0 : 1;
    const char *text = get_string_from_list(load_string_list(join_labels_list), label);
    // The label comes from the string list, entry 0 for creating and 1 for joining, with a
    // built-in word when the list or entry is missing.
    set_button_label(d, _join_ok, text && text[0] ? text : (s.creating ? "Create" : "Join"));
    // Only the TCP/IP dialog has the typed address items. The field shows when joining with the
    // box ticked, and is hidden while a game is being created.
    if (s.type == kTCPModuleType) {
        show_dialog_item(d, _join_typed_address, s.creating ? 0 : 1);
        show_dialog_item(d, _join_address, !s.creating && get_checkbox_value(d, _join_typed_address) ? 1 : 0);
    }
    enable_dialog_item(d, _join_game_list, s.creating ? 0 : 1);
    show_join_ok(s);
}

// The typed address makes the found games unselectable; unchecked, the first is selected.
void typed_address_changed(join_dialog_state &s)
{
    dialog *d = s.d;
    // A typed address and a selected game exclude each other, so each change of the box clears one
    // side: ticking deselects the rows, unticking selects the first row if there is one.
    const bool typed = get_checkbox_value(d, _join_typed_address) != 0;
    const int16 rows = count_list_rows(d, _join_game_list);
    for (int16 row = 0; row < rows; ++row)
        set_list_row_selectable(d, _join_game_list, row, typed ? 0 : 1);
    if (typed)
        deselect_list_rows(d, _join_game_list);
    else if (rows > 0)
        select_list_row(d, _join_game_list, 0);
    // The field is emptied on every change of the box, also when it has just been ticked, so an
    // earlier address never comes back.
    set_edit_control_text(d, _join_address, "");
    show_dialog_item(d, _join_address, typed ? 1 : 0);
    if (typed)
        set_dialog_focus_item(d, _join_address);
    show_join_ok(s);
}

// The configuration of the game to join: a typed "host:port" (looked up, bounded and
// checked by the module's own host reader), or the selected game found.
protocol_config *configuration_to_join(join_dialog_state &s, const char *game_name, char *error, int32 error_size)
{
    dialog *d = s.d;
    // The typed address wins over the list. The port passed in is the default one, used when the
    // text names none.
    if (s.type == kTCPModuleType && get_checkbox_value(d, _join_typed_address)) {
        char typed[256];
        get_edit_control_text(d, _join_address, typed, sizeof typed);
        uint32 address = 0;
        uint16 port = default_host_port;
        const int32 result = lookup_host(typed, default_host_port, &address, &port);
        if (result != kNMNoError) {
            // The message holds the code in its own words ("... (error %d)."): once.
            char text[join_text_size];
            write_text_with_code(text, get_transport_message(3), result);
            string_format(error, error_size, "%s", text);
            return nullptr;
        }
        return create_tcpip_config(s.type, game_name, address, port);
    }
    game_entry row;
    // Returns null with no error text when no game is selected; the caller then shows no notice.
    if (!game_list_get_selected_game(d, _join_game_list, &row))
        return nullptr;
    game_entry_data entry;
    load_game_entry(&row, &entry);
    // The enumeration may have lost the game since its row was drawn, so it is asked for the game
    // by address before its configuration is read.
    if (!s.enumeration || ProtocolSelectEnumeratedGame(s.enumeration, entry.host_address) != 0) {
        string_format(error, error_size, "%s", get_transport_message(2));
        return nullptr;
    }
    // The game's address and port as the enumeration found them, for a stream and its
    // datagram partner.
    char text[configuration_text_size];
    // The capacity goes in as the buffer's size, and 1024 fits the 16-bit number the call takes.
    int16 capacity = int16(sizeof text);
    if (ProtocolGetConfigString(s.enumeration, text, &capacity) != 0)
        return nullptr;
    int32 port = default_host_port;
    int32 size = sizeof port;
    config_string_get(text, "IPport", _config_long_value, &port, &size);
    // A new configuration for the caller to dispose of, separate from the enumeration's own, so
    // the search can end without touching it.
    return create_tcpip_config(s.type, game_name, entry.host_address, uint16(port));
}

bool join_selected_game(join_dialog_state &s, net_connection *connection, const char *player_name, char *password,
                        const void *data, int32 length)
{
    char error[join_text_size] = "";
    // A joining player does not name the game, so the configuration is made with an empty name.
    char game_name[net_name_size] = "";
    protocol_config *config = configuration_to_join(s, game_name, error, sizeof error);
    if (!config) {
        // An empty error means there is nothing to tell the player, and the dialog simply stays
        // open.
        if (error[0])
            show_notice(error, get_network_message(ok_message));
        return false;
    }
    get_edit_control_text(s.d, _join_password, password, game_password_size);
    bool joined = net_join_game(connection, config, player_name, password, data, length, error, false);
    // The refusal is recognised by its exact text, so net_join_game has to hand this message back
    // unchanged for the password question to appear.
    if (!joined && std::strcmp(error, get_transport_message(password_needed_message)) == 0) {
        // The game needs a password: asked once, then the join is tried again with it.
        char answer[game_password_size] = "";
        if (ask_game_password(answer)) {
            // The answer replaces the caller's password, so the buffer holds the password last
            // tried, even if the second join fails too.
            string_format(password, game_password_size, "%s", answer);
            // Cleared so that the first refusal is not shown again if the second try fails without
            // a text of its own.
            error[0] = 0;
            joined = net_join_game(connection, config, player_name, password, data, length, error, false);
        } else {
            // The player declined the question and needs no notice about the refusal.
            error[0] = 0;
        }
    }
    // Disposed of only here, because both tries use the same configuration.
    dispose_config(config);
    if (!joined && error[0])
        show_notice(error, get_network_message(ok_message));
    return joined;
}

bool create_game(join_dialog_state &s, net_connection *connection, const char *player_name, char *game_name,
                 char *password, const void *data, int32 length)
{
    dialog *d = s.d;
    char name[256];
    get_edit_control_text(d, _join_game_name, name, sizeof name);
    // The typed name is cut to the net name's size and kept in the caller's buffer, which both
    // configurations below take as the game's name.
    string_format(game_name, net_name_size, "%s", name);
    get_edit_control_text(d, _join_password, password, game_password_size);
    char text[configuration_text_size];
    string_format(text, sizeof text, "%s", s.configuration);
    set_config_value(text, sizeof text, "gameName", game_name);
    protocol_config *config = config_from_text(s.type, game_name, text);
    if (!config) {
        show_notice(get_network_message(host_configuration_failed_message), get_network_message(ok_message));
        return false;
    }
    // The first configuration only shows whether the type accepts the text. It is given up at
    // once, and hosting uses the one made next.
    ProtocolDisposeConfig(config);
    // The host listens on the game's port whatever the configuration text held.
    config = create_tcpip_config(s.type, game_name, 0, default_host_port);
    char error[join_text_size] = "";
    // The host opens the game first and then joins it as a player like the others, with a last
    // argument of true where join_selected_game passes false. Either failure shows a notice and
    // returns false, so the dialog stays open.
    bool hosting = config && net_host_game(connection, config, password, 1, error);
    if (config && !hosting) {
        char message[network_text_size];
        // The error from hosting is put inside a longer message, so the player reads both what
        // failed and why.
        const char *values[] = {error};
        format_with_values(message, sizeof message, get_network_message(host_failed_message), values, 1);
        show_notice(message, get_network_message(ok_message));
    } else if (hosting && !net_join_game(connection, config, player_name, password, data, length, error, true)) {
        show_notice(error, get_network_message(ok_message));
        hosting = false;
    }
    dispose_config(config);
    return hosting;
}

} // namespace

// Returns the table index with the smallest squared distance in red, green and blue. An exact
// table colour gives distance 0, and on a tie the lower index wins because the comparison is
// strict.
int16 nearest_player_color(const player_color &color)
{
    int16 best = 0;
    // -1 stands for no distance yet, so the first colour is taken whatever its distance.
    int64 best_distance = -1;
    for (int16 i = 0; i < player_color_count; ++i) {
        const int64 dr = int64(color.red) - player_colors[i].red, dg = int64(color.green) - player_colors[i].green,
                    db = int64(color.blue) - player_colors[i].blue;
        // 64 bits are needed: a difference of 50000 in one colour alone squares to 2,500,000,000,
        // more than a signed 32-bit number holds.
        const int64 distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

tag get_open_setup_dialog() { return open_setup_dialog; }

// The code replaced is remembered and put back at the end of the scope. A password question opened
// from the join dialog therefore gives the join dialog's code back when it closes, and scopes must
// end in reverse order, as local objects do.
setup_dialog_scope::setup_dialog_scope(tag code) : previous(open_setup_dialog) { open_setup_dialog = code; }
setup_dialog_scope::~setup_dialog_scope() { open_setup_dialog = previous; }

bool run_setup_dialog(player_entry *player, tag *network_type, uint16 *options, char *user_name, char *password)
{
    // The screen is cleared around it: it comes back after a gathering or the service's
    // rooms, larger dialogs whose edges would otherwise stay on the screen around it.
    dialog *d = open_dialog_with_background(setup_dialog_code, setup_background, _setup_ok, _setup_cancel,
                                            _dialog_clear_screen_once);
    if (!d)
        return false;
    const setup_dialog_scope open(setup_dialog_code);
    // The entry is copied here, before any item can change it, to serve as the original for later
    // comparison.
    setup_state s = {d, player, *player, options, false, false, false};
    fill_player_settings(s);

    // The net modules by name, keyed by type; the stored type selected, else the first.
    bool selected = false;
    tag first_service_type = tag(NONE);
    for (int16 i = 0;; ++i) {
        module_info info = {1, 0, {}};
        if (ProtocolGetModuleInfo(i, &info) != 0)
            break;
        s.any_module = true;
        // The module type is stored as the row's id, from which selected_module_type reads it
        // back.
        add_string_list_row(d, _setup_modules, info.name, int32(info.module_type), 1);
        if (is_service_type(info.module_type) && first_service_type == tag(NONE))
            first_service_type = info.module_type;
    }
    // Both 0 and NONE mean that no type was stored. A stored type no longer in the list selects
    // nothing, and the first row is taken.
    if (*network_type != tag(NONE) && *network_type != 0)
        selected = select_string_list_id(d, _setup_modules, int32(*network_type)) != 0;
    if (!selected)
        select_first_string_list_row(d, _setup_modules);

    // The service needs both a module of its type and a client from the hooks; either one missing
    // takes the service mode away.
    s.service_possible = first_service_type != tag(NONE) && get_network_hooks().service_client_available();
    if (!s.service_possible) {
        // Nor are the service's login items of any use.
        for (const int16 item : {_setup_service_mode, _setup_user_name, _setup_password, _setup_remember,
                                 _setup_settings_changed})
            enable_dialog_item(d, item, 0);
        *options &= uint16(~_setup_use_service);
    }
    const uint16 startup = get_network_hooks().startup_option_flags();
    // The start-up options can narrow the choice further: service only disables the other two
    // modes, and the second option disables the address mode alone.
    if (startup & _startup_service_only) {
        enable_dialog_item(d, _setup_direct_mode, 0);
        enable_dialog_item(d, _setup_address_mode, 0);
    }
    if (startup & _startup_no_address_mode)
        enable_dialog_item(d, _setup_address_mode, 0);

    set_edit_control_text(d, _setup_user_name, user_name);
    // The password is filled in only if the player asked for it to be remembered.
    set_edit_control_text(d, _setup_password, (*options & _setup_remember_password) ? password : "");
    limit_characters(d, _setup_user_name, service_user_name_size - 1);
    limit_characters(d, _setup_password, service_password_size - 1);
    // Opens in service or direct mode. The address mode is not restored, and choose_mode clears
    // its bit. This call also sets the first message and the state of OK, so it must follow the
    // filling of the module list and the login fields.
    choose_mode(s, (*options & _setup_use_service) ? _setup_service_mode : _setup_direct_mode);
    set_dialog_focus_item(d, _setup_player_name);

    bool accepted = false;
    for (bool done = false; !done;) {
        const int16 hit = dialog_pass();
        switch (hit) {
        case _setup_player_name:
        case _setup_team_name:
        case _setup_icon:
        case _setup_primary_color:
        case _setup_secondary_color:
            note_player_settings_change(s);
            break;
        case _setup_service_mode:
        case _setup_direct_mode:
        case _setup_address_mode:
            // A mode disabled above must not be chosen, even if its item is reported as hit.
            if (dialog_item_enabled(d, hit))
                choose_mode(s, hit);
            break;
        case _setup_remember:
            *options ^= _setup_remember_password;
            set_checkbox_value(d, _setup_remember, (*options & _setup_remember_password) ? 1 : 0);
            break;
        case _setup_user_name:
            // Another user name: the remembered password is not that user's.
            if (*options & _setup_remember_password) {
                *options &= uint16(~_setup_remember_password);
                set_checkbox_value(d, _setup_remember, 0);
                set_edit_control_text(d, _setup_password, "");
            }
            // Run after the password may have been emptied, since an empty password changes the
            // message and the login bit.
            show_mode(s);
            break;
        case _setup_password:
        case _setup_modules:
            show_mode(s);
            break;
        case _setup_settings_changed:
            *options ^= _setup_player_changed;
            set_checkbox_value(d, _setup_settings_changed, (*options & _setup_player_changed) ? 1 : 0);
            break;
        case _setup_ok:
            // The default key can report OK while it is disabled; this break only leaves the
            // switch, so the dialog goes on.
            if (!dialog_item_enabled(d, _setup_ok))
                break;
            // Read once more, so that the entry holds what the items show at the moment of
            // acceptance.
            read_player_settings(s);
            {
                char text[256];
                get_edit_control_text(d, _setup_user_name, text, sizeof text);
                string_format(user_name, service_user_name_size, "%s", text);
                get_edit_control_text(d, _setup_password, text, sizeof text);
                string_format(password, service_password_size, "%s", text);
            }
            // The tick box has the last word on whether the player's settings count as changed,
            // whatever set the bit before.
            if (get_checkbox_value(d, _setup_settings_changed))
                *options |= _setup_player_changed;
            else
                *options &= uint16(~_setup_player_changed);
            *network_type = (*options & _setup_use_service) ? first_service_type : selected_module_type(d);
            // The chosen type's module is initialised before the caller goes on with it.
            ProtocolInitModule(*network_type);
            accepted = done = true;
            break;
        case _setup_cancel:
            // Leaves accepted false. The name, password and network type buffers are untouched;
            // the entry and options may have been edited.
            done = true;
            break;
        default:
            break;
        }
    }
    dispose_dialog(d);
    return accepted;
}

// Runs the dialog until a game is joined or created, or the player cancels; true only when
// connected. The game name and password buffers supply the fields' first texts and receive what
// the player used.
bool run_join_dialog(tag network_type, net_connection *connection, const char *player_name, char *game_name,
                     char *password, const void *player_data, int32 data_length, bool by_address)
{
    // A type's own dialog is the tag its code names (tag names are lower-cased: the
    // 'Inet' type's dialog is 'inet').
    const tag own_code = name_to_tag(tag_to_string(network_type));
    // A type without a dialog of its own in the tag files falls back to the generic one.
    const tag code = find_tag(dialog_group, own_code) != uint32(NONE) ? own_code : generic_join_dialog;
    const tag background = network_type == appletalk_type ? appletalk_join_background : tcpip_join_background;
    dialog *d = open_dialog_with_background(code, background, _join_ok, _join_cancel);
    // A dialog without items could never be answered, so it counts as one that did not open.
    if (!d || count_dialog_items(d) == 0) {
        if (d)
            dispose_dialog(d);
        debug_print("Didn't get configure dialog!");
        return false;
    }
    const setup_dialog_scope open(code);
    join_dialog_state s = {};
    s.d = d;
    s.type = network_type;
    s.join_radio = network_type == appletalk_type ? int16(13) : int16(_join_join_radio);
    s.create_radio = network_type == appletalk_type ? int16(14) : int16(_join_create_radio);

    // The type's configuration text: the game's code and name, and for TCP/IP the game's port.
    if (protocol_config *made = config_from_text(network_type, game_name, nullptr)) {
        int16 capacity = int16(sizeof s.configuration);
        // When the text cannot be had it is left empty, and the port below is then the first value
        // set in it.
        if (ProtocolGetConfigString(made, s.configuration, &capacity) != 0)
            s.configuration[0] = 0;
        // This configuration served only to produce the text.
        dispose_config(made);
    }
    if (network_type == kTCPModuleType) {
        char port[16];
        string_format(port, sizeof port, "%d", int(default_host_port));
        set_config_value(s.configuration, sizeof s.configuration, "IPport", port);
        // The port is the game's: its field is not offered.
        show_dialog_item(d, _join_port, 0);
        // The box starts unticked and the field hidden; by_address ticks it later through the same
        // path as a click.
        set_checkbox_value(d, _join_typed_address, 0);
        show_dialog_item(d, _join_address, 0);
    } else if (network_type == appletalk_type) {
        remove_config_key(s.configuration, "ATName");
    }

    set_edit_control_text(d, _join_game_name, game_name);
    set_edit_control_text(d, _join_password, password);
    limit_characters(d, _join_game_name, net_name_size - 1);
    limit_characters(d, _join_password, game_password_size - 1);
    // A double click on a game reports the OK item, so it takes the same path as the button.
    set_list_double_click_item(d, _join_game_list, _join_ok);
    // The list holds every game the browser keeps, past the list control's default of a
    // hundred rows, which would push the oldest games out while the browser still holds them.
    set_list_row_limit(d, _join_game_list, int16(maximum_found_games));
    start_game_list_pings();
    // Must follow the configuration text, which it reads. From here until the enumeration is ended
    // after the loop, the callback holds a pointer to the state.
    start_enumeration(s);
    show_join_mode(s);
    if (by_address && network_type == kTCPModuleType) {
        // Done after show_join_mode, so that the address field it shows and focuses is the last
        // word on the items.
        set_checkbox_value(d, _join_typed_address, 1);
        typed_address_changed(s);
    }

    bool connected = false;
    for (bool done = false; !done;) {
        const int16 hit = dialog_pass();
        // Every pass pumps the connection and the search, also those without a hit. dialog_pass
        // waits a tick when idle, which keeps the loop from running flat out.
        net_idle(connection);
        if (s.enumeration) {
            const int32 result = ProtocolIdleEnumeration(s.enumeration);
            // The code for a search that is not running is passed over; it would otherwise be
            // logged on every pass.
            if (result != 0 && result != kTCPNotEnumerating)
                debug_print("Err: %d", int(result));
        }
        // Tested ahead of the switch because these item numbers depend on the type and are not
        // constants.
        if (hit == s.join_radio || hit == s.create_radio) {
            s.creating = hit == s.create_radio;
            show_join_mode(s);
            continue;
        }
        switch (hit) {
        case _join_game_name:
        case _join_game_list:
            show_join_ok(s);
            break;
        case _join_typed_address:
            if (network_type == kTCPModuleType)
                typed_address_changed(s);
            break;
        case _join_address:
            show_join_ok(s);
            break;
        case _join_ok:
            // Checked again here, since a double click in the list or the default key can report
            // OK while the button is disabled.
            if (!join_ok_allowed(s))
                break;
            connected = s.creating ? create_game(s, connection, player_name, game_name, password, player_data,
                                                 data_length)
                                   : join_selected_game(s, connection, player_name, password, player_data,
                                                        data_length);
            // A failed attempt leaves the dialog open, so the player can correct the entry or
            // choose another game.
            done = connected;
            break;
        case _join_cancel:
            done = true;
            break;
        default:
            break;
        }
    }
    // The search must end before this function returns, because its callback points at the local
    // state.
    if (s.enumeration) {
        ProtocolEndEnumeration(s.enumeration);
        dispose_config(s.enumeration);
    }
    dispose_dialog(d);
    return connected;
}

void show_notice(const char *text, const char *button_text)
{
    // Decided once at the start: it chooses both how the dialog waits and which of the two loops
    // below runs.
    const bool gathering = get_net_game_state()->net_state == _net_gathering;
    // While gathering, one pass at a time: the network game is pumped between them.
    dialog *d = new_dialog(notice_dialog_code, nullptr, nullptr, gathering ? int16(0) : int16(NONE),
                           _dialog_centered | _dialog_unused_flag);
    // Without the dialog the text goes to the debug log, so the message is not lost altogether.
    if (!d) {
        debug_print("%s", text ? text : "");
        return;
    }
    const setup_dialog_scope open(notice_dialog_code);
    set_static_text(d, 1, text ? text : "");
    set_button_label(d, 2, button_text ? button_text : "");
    set_dialog_default_item(d, 2);
    set_dialog_cancel_item(d, 2);
    if (!gathering) {
        // Here modal_dialog waits by itself; any hit but the button is ignored and the wait goes
        // on.
        while (modal_dialog() != 2) {
        }
    } else {
        // The gathering's players go on talking to the host while it reads.
        for (;;) {
            update_network_game(0);
            // Something is waiting for the gathering's own dialog, so the notice gives way without
            // its button being pressed.
            if (get_net_game_state()->pending_dialog_item != NONE)
                break;
            const int16 hit = modal_dialog();
            if (hit == 2)
                break;
            if (hit == NONE)
                get_dialog_hooks().wait_after_idle_pass();
        }
    }
    dispose_dialog(d);
}

// Item 1 accepts, item 2 cancels and item 4 is the field. True only when accepted, and then the
// buffer must hold game_password_size bytes; on a cancel, or when the dialog cannot be made, it is
// left untouched.
bool ask_game_password(char *password)
{
    dialog *d = new_dialog(password_dialog_code, nullptr, nullptr, int16(NONE), _dialog_centered | _dialog_unused_flag);
    if (!d)
        return false;
    const setup_dialog_scope open(password_dialog_code);
    set_dialog_default_item(d, 1);
    set_dialog_cancel_item(d, 2);
    set_dialog_focus_item(d, 4);
    limit_characters(d, 4, game_password_size - 1);
    int16 hit;
    do {
        hit = modal_dialog();
    } while (hit != 1 && hit != 2);
    if (hit == 1) {
        char text[256];
        get_edit_control_text(d, 4, text, sizeof text);
        string_format(password, game_password_size, "%s", text);
    }
    dispose_dialog(d);
    return hit == 1;
}

const char *config_value(const char *token, const char *key)
{
    if (!token || !key)
        return nullptr;
    const size_t length = std::strlen(key);
    // The key must be followed directly by the equals sign: key "IPport" finds "80" in "IPport=80"
    // but nothing in "IPportX=80".
    if (std::strncmp(token, key, length) != 0 || token[length] != '=')
        return nullptr;
    // Points into the token itself and runs on to the end of the text, so any later tokens follow
    // the value.
    return token + length + 1;
}

bool set_config_value(char *text, int32 capacity, const char *key, const char *value)
{
    // Stores the value as a string and returns whether config_string_set could do so within the
    // capacity.
    return config_string_set(text, capacity, key, _config_string_value, value, 0);
}

void remove_config_key(char *text, const char *key)
{
    char *token = text;
    while (token && *token) {
        // Tokens are separated by tabs. A matching token with others after it is overwritten by
        // moving the rest down over it, ending zero included: removing ATName from "a=1",
        // "ATName=x", "b=2" leaves "a=1", "b=2".
        char *end = std::strchr(token, '\t');
        if (config_value(token, key)) {
            if (end)
                std::memmove(token, end + 1, std::strlen(end + 1) + 1);
            else
                *(token == text ? token : token - 1) = 0;
            continue;
        }
        token = end ? end + 1 : nullptr;
    }
}

} // namespace vask
