// The gather and post-game dialogs. They run while a network game is open and pump it
// every pass; the packets' handlers (network_game.cpp) post items to them and refresh
// their player list, description and chat through the calls of the header.
#include "networking/gather_dialogs.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/list_model.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "interface/entry_point_cache.h"
#include "interface/game_list_controls.h"
#include "interface/player_list_controls.h"
#include "interface/report_controls.h"
#include "interface/statistics_controls.h"
#include "networking/game_parameters_dialog.h"
#include "networking/netmodule/net_modules.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "networking/network_preferences.h"
#include "networking/network_teams.h"
#include "networking/setup_dialogs.h"
#include "shell/recording.h"
#include "simulation/players.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"

#include <cstring>
#include <ctime>

namespace vask {

namespace {

constexpr tag gather_background = four_cc("innd");
// Given to each shortcut these dialogs set, beside the key itself.
constexpr int16 key_modifier = 40;
// start_key serves two buttons, Start while gathering and Again after a game; the two dialogs
// never set it at the same time.
constexpr int16 parameters_key = 79, start_key = 78, allow_joining_key = 87, save_film_key = 83;

// 'inmn' messages.
constexpr int16 no_team_label = 0, leading_label = 1, member_label = 2;
constexpr int16 film_name_message = 8;
constexpr int16 editable_entry_message = 21;
constexpr int16 unsynchronized_chat_first = 22, unsynchronized_chat_second = 23;
constexpr int16 allow_joining_label = 15, closed_to_joining_label = 16;
constexpr int16 lock_team_label = 32, unlock_team_label = 33;
constexpr int16 ready_label = 35, not_ready_label = 36;
constexpr int16 notice_button_message = 14, dropped_message = 39, too_many_sides_message = 40;
constexpr int16 host_closed_message = 17;
// The same bit that the parameters dialog sets from its _parameters_host_not_counted box.
constexpr uint32 host_team_not_counted_option = 0x10000;
// The fewest members a team may have for teams_are_matched to count it.
constexpr int16 matched_team_minimum = 3;
constexpr int16 postgame_view_button_sequence = 10;

// The pointer is dereferenced unchecked, so the net game state must exist before either dialog is
// run or any refresh call is made.
net_game_state &net() { return *get_net_game_state(); }

// False when there is no connection, so host-only steps are skipped then as well.
bool hosting()
{
    const net_connection *connection = get_network_connection();
    return connection && connection->host;
}

// Answers 0, not NONE, when there is no connection.
int32 own_id()
{
    const net_connection *connection = get_network_connection();
    return connection ? connection->own_player_id : 0;
}

// Points into the shared player array, which the network handlers may change during a pass.
// Callers therefore fetch it anew for each use and do not keep it from one pass to the next.
player_entry *own_entry()
{
    const int16 index = find_net_player(own_id());
    return index == NONE ? nullptr : &net().players[index];
}

// The item numbers of one dialog's chat controls, passed along so that handle_chat_items and
// send_chat_text can serve both the gathering and the post-game dialog.
struct chat_items {
    int16 players, chat, text, send;
};
constexpr chat_items gather_chat = {_gather_players, _gather_chat, _gather_chat_text, _gather_send};

// The network first, then the player's input: a hit is handled against the entries
// the dialog showed when it was made. Taken the other way round, packets that came in
// between could change what a button means (a Team click sent as joining a team would
// leave it, its join having just been heard); and an item the network posts waits for
// the next pass instead of swallowing a hit.
int16 pass()
{
    update_network_game(0);
    // The window closed (the program is to quit): the gathering or the post-game
    // dialog is left as by its Leave, and the set-up ends with the program.
    if (get_network_hooks().quit_requested())
        return _net_item_leave;
    // The item is cleared as it is taken, so it is answered once. There is a single slot: what is
    // posted must be picked up here before the next item is posted, or the later one replaces it.
    const int16 posted = net().pending_dialog_item;
    if (posted != NONE) {
        net().pending_dialog_item = int16(NONE);
        return posted;
    }
    const int16 hit = modal_dialog();
    // Only an idle pass waits; after a hit the caller can act and pump the network again without
    // delay.
    if (hit == NONE)
        get_dialog_hooks().wait_after_idle_pass();
    return hit;
}

// Answers null only when the dialog itself cannot be made. A background that fails to load is left
// out and the dialog opens without it.
dialog *open_with_background(tag code, int16 default_item, int16 cancel_item, uint16 flags = 0)
{
    dialog *d = new_dialog(code, nullptr, nullptr, 0, uint16(_dialog_centered | _dialog_unused_flag | flags));
    if (!d)
        return nullptr;
    const int16 background = load_collection(gather_background);
    if (background != NONE)
        set_dialog_background(d, background, 0);
    set_dialog_default_item(d, default_item);
    set_dialog_cancel_item(d, cancel_item);
    return d;
}

// Gives the host the separate entry that the parameters dialog edits, started from net().entry,
// which must be filled first. An entry already allocated is kept as it is. If memory runs out the
// error is reported and the pointer stays null, and the Parameters button then does nothing.
void allocate_editable_entry()
{
    if (net().editable_entry)
        return;
    net().editable_entry = static_cast<game_entry_data *>(allocate_memory(sizeof(game_entry_data)));
    if (!net().editable_entry)
        report_error(error_out_of_memory, "networking/gather_dialogs", __LINE__, "%s",
                     get_network_message(editable_entry_message));
    else
        *net().editable_entry = net().entry;
}

void free_editable_entry()
{
    if (net().editable_entry)
        free_memory(net().editable_entry);
    // Must be null again, since allocate_editable_entry returns early when it finds a pointer and
    // the next dialog would work on freed memory.
    net().editable_entry = nullptr;
}

// Unpacks an entry into parameters, with zero in any field the unpacking does not set. The result
// is a copy: a change to it reaches the entry only through set_game_entry_parameters.
new_game_parameters entry_parameters(const game_entry_data &entry)
{
    new_game_parameters parameters;
    std::memset(&parameters, 0, sizeof parameters);
    get_game_entry_parameters(&entry, &parameters);
    return parameters;
}

// ---- The player list's selection.

struct selected_row {
    // False when no row is selected; the other two fields then say nothing about a row.
    bool any;
    bool team;        // a team's header row
    int32 player_id;  // of the player, or of the team's captain
};

// Reads the list's present selection. A team's header row gives its captain's identifier, so
// callers that want a single player must also test that team is false.
selected_row selection(dialog *d, int16 item)
{
    selected_row s = {false, false, NONE};
    const int16 row = get_selected_list_row(d, item);
    if (row == NONE)
        return s;
    int16 team = 0;
    s.any = true;
    s.team = player_list_row_team(d, item, row, &team) != 0;
    s.player_id = player_list_row_player_id(d, item, row);
    return s;
}

void set_message_label(dialog *d, int16 item, int16 message)
{
    char label[maximum_button_label_length + 1];
    // The message is cut to the longest label a button holds before it is compared. Compared
    // uncut, a longer message would differ from the button's label on every call.
    string_format(label, sizeof label, "%s", get_network_message(message));
    char current[maximum_button_label_length + 1] = "";
    get_button_label(d, item, current);
    // update_gather_buttons runs on every pass of the gathering, so a label that already reads
    // right is left alone.
    if (std::strcmp(label, current) != 0)
        set_button_label(d, item, label);
}

// Sends the typed line to whoever is selected in the player list: no row means everybody, a team's
// header row means that team, and a player's row means that player. Empty text sends nothing and
// leaves the selection as it is.
void send_chat_text(dialog *d, const chat_items &items)
{
    char text[256];
    get_edit_control_text(d, items.text, text, sizeof text);
    if (!text[0])
        return;
    const player_entry *own = own_entry();
    // Zeroed first, so without an entry of one's own the line goes out with an empty name and
    // black as its colour.
    chat_sender sender = {};
    if (own) {
        string_format(sender.name, sizeof sender.name, "%s", own->appearance.name);
        sender.color[0] = own->appearance.color.red;
        sender.color[1] = own->appearance.color.green;
        sender.color[2] = own->appearance.color.blue;
    }
    const selected_row chosen = selection(d, items.players);
    uint16 kind = _chat_to_everybody;
    int16 recipient = 0;
    if (chosen.any) {
        kind = chosen.team ? _chat_to_team : _chat_to_player;
        // For a team this is the captain's identifier, which is how teams are named throughout; it
        // is narrowed to 16 bits for the packet.
        recipient = int16(chosen.player_id);
        // A recipient chosen with a modifier key stays chosen for the next line.
        if (!player_list_has_extended_selection(d, items.players))
            deselect_list_rows(d, items.players);
    }
    send_chat(text, &sender, 0, request_to_host_flag, kind, recipient);
    set_edit_control_text(d, items.text, "");
    // The field has just been emptied, so Send is disabled until handle_chat_items finds text in
    // it again.
    enable_dialog_item(d, items.send, 0);
}

// Used when the post-game dialog opens unsynchronized: chat is disabled there, and these two lines
// stand in the chat list instead.
void add_chat_system_lines(dialog *d)
{
    const rgb_color white = {65535, 65535, 65535, 0};
    chat_list_add_line(d, _postgame_chat, _chat_system_line, "", &white,
                       get_network_message(unsynchronized_chat_first));
    chat_list_add_line(d, _postgame_chat, _chat_system_line, "", &white,
                       get_network_message(unsynchronized_chat_second));
}

// The 0x8000 rule on the gathered entries.
void mark_matched_teams(new_game_parameters *parameters)
{
    // The bit is cleared as well as set, because the parameters come from the entry and may still
    // carry it from an earlier start with other teams.
    if (teams_are_matched(net().players, net().player_count))
        parameters->options |= matched_teams_option;
    else
        parameters->options &= ~matched_teams_option;
}

// The host's own entry's bit 6 follows option 0x10000: its team is not counted.
void host_team_counting_follows_options(uint32 options)
{
    player_entry *own = own_entry();
    if (!own)
        return;
    // Only the one bit is changed; the entry's other flags are carried over as they are.
    const uint16 flags = (options & host_team_not_counted_option) ? uint16(own->flags | team_not_counted_flag)
                                                                  : uint16(own->flags & ~team_not_counted_flag);
    // An update goes out only when the flag really changes, so this may be called again with the
    // same options at no cost to the network.
    if (flags != own->flags) {
        own->flags = flags;
        send_player_update(own);
    }
}

// Puts the rules the host has just accepted into force. The edited copy becomes the gathering's
// entry first, since the later steps send it or read it; then teams, ready flags and connection
// limits are brought into line with it. The argument holds the rules as they were before the
// dialog, to tell what changed.
void host_accepted_parameters(const new_game_parameters &before)
{
    net().entry = *net().editable_entry;
    const new_game_parameters after = entry_parameters(net().entry);
    // The exclusive or leaves the bit set only when the option went from off to on or from on to
    // off; accepting the dialog with it untouched does not disturb the host's team.
    if ((after.options ^ before.options) & host_team_not_counted_option) {
        host_team_counting_follows_options(after.options);
        if (player_entry *own = own_entry()) {
            const int32 team = own->captain_identifier;
            // The host's team is dissolved if the host leads it or if it has just two members. If
            // the host is a plain member of a team of three or more, the team stays. NONE means
            // the host is in no team.
            if (team == own->player_identifier || (team != NONE && count_team_members(team) == 2))
                dissolve_team(team);
        }
    }
    send_game_information(&net().entry);
    // Everybody must declare ready again, since the earlier flags were given for the old rules.
    clear_ready_flags();
    if (!(after.options & teams_allowed_option)) {
        // A captain's entry names itself as captain, so this test finds a team through its captain
        // and not once for each member.
        for (int16 i = 0; i < net().player_count; ++i)
            if (net().players[i].captain_identifier == net().players[i].player_identifier)
                dissolve_team(net().players[i].player_identifier);
    }
    if (net_connection *connection = get_network_connection()) {
        // The open connection keeps its own player limit and password, so both are handed over
        // again whenever the rules change.
        set_max_connections(connection, gathering_player_limit(&after));
        set_host_password(connection, net().entry.password);
    }
    refresh_gather_description();
    refresh_gather_player_list();
}

// Whether the gathered players make no more sides than the game holds: the map's sides
// in the chosen scoring kind, and no more than its player limit (the game would put
// players of different sides together). Otherwise the host is told why the game cannot
// start. With everybody on one side, or a map that cannot be read, there is no limit.
bool room_for_the_gathered_sides()
{
    const new_game_parameters p = entry_parameters(net().entry);
    if (p.options & all_on_one_side_option)
        return true;
    // This may load the map's plug-in to read it, so it is done when the host asks for a start and
    // not on every pass.
    const int16 map_sides = network_map_sides(p.map_tag, p.scoring_kind);
    if (map_sides == NONE)
        return true;
    // The smaller of the map's sides and the player limit, but at least 1. With a map of 4 sides
    // and a limit of 8 the room is 4, so 5 gathered sides bring up the notice; with a limit of 3
    // the room is 3.
    const int16 room = max_of<int16>(min_of<int16>(map_sides, int16(p.network_setup_value)), 1);
    const int16 gathered = count_gathered_sides();
    if (gathered <= room)
        return true;
    char map_name[entry_point_name_size];
    // A map this machine cannot name is shown by the name the entry carries.
    if (!get_entry_point_name(p.map_tag, map_name, sizeof map_name))
        string_format(map_name, sizeof map_name, "%s", net().entry.map_name);
    char room_text[8], gathered_text[8];
    string_format(room_text, sizeof room_text, "%d", int(room));
    string_format(gathered_text, sizeof gathered_text, "%d", int(gathered));
    // The order matters: the message takes these by position, as room, map and gathered sides.
    const char *values[] = {room_text, map_name, gathered_text};
    char text[network_text_size];
    format_with_values(text, sizeof text, get_network_message(too_many_sides_message), values, 3);
    show_notice(text, get_network_message(notice_button_message));
    return false;
}

// Sends the final rules and then asks for the start; it does not end the dialog. The host, like
// the other players, leaves the gathering when _gather_start_signal comes back through pass. The
// entry must be complete and sent before the request, so that the start follows the player count
// and matched-teams option it carries.
void request_start(new_game_parameters *parameters)
{
    *parameters = entry_parameters(net().entry);
    mark_matched_teams(parameters);
    set_game_entry_parameters(&net().entry, parameters);
    net().entry.player_count = uint8(net().player_count);
    send_game_information(&net().entry);
    refresh_service_listing();
    send_configuration(0, request_to_host_flag, start_game_kind, 0);
}

// Asks the host to change this player's team and changes nothing here. A player in a team sends
// NONE, which leaves it; one without a team sends the identifier of the selected row. So with the
// row of captain 3 selected, a player without a team sends 3, and a member of any team sends NONE
// whatever is selected.
void request_team_change(dialog *d)
{
    const player_entry *own = own_entry();
    if (!own)
        return;
    uint32 value = uint32(NONE);
    if (own->captain_identifier == NONE) {
        const selected_row chosen = selection(d, _gather_players);
        if (!chosen.any)
            return;
        value = uint32(chosen.player_id);
    }
    send_configuration(0, request_to_host_flag, team_request_kind, value);
}

void handle_chat_items(dialog *d, int16 hit, const chat_items &items)
{
    // A hit on the text field means that it may have changed, so Send follows whether there is now
    // anything in it.
    if (hit == items.text) {
        char text[256];
        get_edit_control_text(d, items.text, text, sizeof text);
        enable_dialog_item(d, items.send, text[0] ? 1 : 0);
    } else if (hit == items.send) {
        send_chat_text(d, items);
    }
}

void end_dialog(dialog *d)
{
    dispose_dialog(d);
    // The refresh calls made by packet handlers return at once when this is null, so it must be
    // cleared before another packet is handled; otherwise they would draw into the disposed
    // dialog.
    net().open_dialog = nullptr;
    net().current_dialog = 0;
    net().gathering_open = false;
}

void show_statistics_view(dialog *d, int16 chosen)
{
    // The view buttons form one run of item numbers, the lists first and the graphs after them.
    // The second graph button is _postgame_first_graph + 1 and so gives graph mode 1.
    const bool graph = chosen >= _postgame_first_graph;
    const int16 mode = int16(graph ? chosen - _postgame_first_graph : chosen - _postgame_first_list);
    const bool shown = graph ? set_graph_control_mode(d, _postgame_graph, mode)
                             : set_statistics_list_mode(d, _postgame_statistics, mode);
    // A mode the control refuses leaves the earlier view, its header and its lit button as they
    // were.
    if (!shown)
        return;
    show_dialog_item(d, _postgame_graph, graph ? 1 : 0);
    show_dialog_item(d, _postgame_statistics, graph ? 0 : 1);
    set_statistics_header(d, _postgame_header, mode, graph);
    // Exactly one button of the run ends up lit. The loop needs the list and graph items to stay
    // next to each other in number.
    for (int16 item = _postgame_first_list; item < _postgame_first_graph + number_of_graph_modes; ++item)
        set_button_value(d, item, item == chosen ? 1 : 0);
}

// Copies the current recording into a new film tag named after the present time. A copy that fails
// is abandoned instead of finished; false in either case of failure lets the player try again.
bool save_postgame_film()
{
    char name[32];
    postgame_film_name(name, sizeof name, int64(std::time(nullptr)));
    const uint32 film = new_local_tag(recording_group_tag, name, recording_version);
    if (film == uint32(NONE))
        return false;
    if (copy_current_recording(get_tag_subgroup(film)))
        return finish_local_tag(film);
    abandon_local_tag(film);
    return false;
}

} // namespace

// True when there are at least two teams, every one with three or more members who share the same
// non-zero unknown6, and nobody is without a team. Two teams of three, one with the value 5
// throughout and the other with 8, qualify; change one member's 5 to 6, or take one member away,
// and the answer is false. The teams need not have equal sizes or different values.
bool teams_are_matched(const player_entry *players, int16 count)
{
    int16 teams = 0;
    for (int16 i = 0; i < count; ++i) {
        const int32 captain = players[i].player_identifier;
        // Each team is examined once, when its captain's entry comes up.
        if (players[i].captain_identifier != captain)
            continue;
        int16 members = 0;
        int16 shared = 0;
        bool alike = true;
        for (int16 j = 0; j < count; ++j) {
            if (players[j].captain_identifier != captain)
                continue;
            ++members;
            // The first member met in list order sets the value that the others must equal; it
            // need not be the captain.
            if (members == 1)
                shared = players[j].unknown6;
            alike = alike && players[j].unknown6 == shared;
        }
        // One team that falls short settles the answer for the whole gathering.
        if (members < matched_team_minimum || !alike || shared == 0)
            return false;
        ++teams;
    }
    // Players without a team are a group that never qualifies.
    for (int16 i = 0; i < count; ++i)
        if (players[i].captain_identifier == NONE)
            return false;
    // A single team has nobody to be matched against, and an empty list ends here with none.
    return teams >= 2;
}

// Builds the film's name from the moment given, in local time and on a 24-hour clock, set into the
// message's text. The result is cut to size.
void postgame_film_name(char *name, int32 size, int64 seconds_since_epoch)
{
    const std::time_t when = std::time_t(seconds_since_epoch);
    std::tm local = {};
    localtime_r(&when, &local);
    char date[32];
    std::strftime(date, sizeof date, "%m-%d-%y %H:%M:%S", &local);
    // Colons become full stops, so 18:05:09 is written 18.05.09; the name is used for a local tag,
    // and a colon is not allowed in file names everywhere.
    for (char *c = date; *c; ++c)
        if (*c == ':')
            *c = '.';
    const char *values[] = {date};
    char text[network_text_size];
    format_with_values(text, sizeof text, get_network_message(film_name_message), values, 1);
    string_format(name, size, "%s", text);
}

// Brings the list in the open dialog up to date with the gathered entries, then the description
// and the buttons. It adds and updates rows but removes none: a player who leaves needs
// remove_gathered_player_row. Does nothing when no dialog is open, so handlers may call it at any
// time.
void refresh_gather_player_list()
{
    dialog *d = net().open_dialog;
    if (!d)
        return;
    // Sorting and colouring are done on a copy, so the order and contents of the shared array,
    // which other code indexes, do not change.
    player_entry sorted[maximum_net_players];
    const int16 count = net().player_count;
    std::memcpy(sorted, net().players, sizeof(player_entry) * size_t(count));
    sort_player_entries_by_team(sorted, count, false);
    assign_player_colors(sorted, count);
    for (int16 i = 0; i < count; ++i) {
        // Rows are found by player identifier and not by position, since positions shift as teams
        // form and players come and go.
        const int32 id = sorted[i].player_identifier;
        if (player_list_contains_player(d, _gather_players, id))
            player_list_update_player(d, _gather_players, &sorted[i], 0, id);
        else
            player_list_add_player(d, _gather_players, &sorted[i], 0, id, 0, true);
    }
    if (net().current_dialog == postgame_dialog_code)
        player_list_dim_all(d, _gather_players, false);
    refresh_gather_description();
    update_gather_buttons();
}

void remove_gathered_player_row(int32 player_id)
{
    if (dialog *d = net().open_dialog)
        player_list_remove_player(d, _gather_players, player_id);
}

void refresh_gather_description()
{
    dialog *d = net().open_dialog;
    if (!d || net().current_dialog != gather_dialog_code)
        return;
    // The count of gathered players is put into a copy, so net().entry keeps its own until
    // request_start writes it; the copy is then converted to the stored form that the description
    // control takes.
    game_entry stored;
    game_entry_data shown = net().entry;
    shown.player_count = uint8(net().player_count);
    store_game_entry(&shown, &stored);
    set_game_description(d, _gather_description, &stored, int16(NONE));
}

void add_gather_chat_line(const chat_packet_fields *fields)
{
    dialog *d = net().open_dialog;
    // A disabled text field means that chat is off in this dialog, and lines that arrive are
    // dropped.
    if (!d || !dialog_item_enabled(d, _gather_chat_text))
        return;
    const rgb_color color = {fields->sender.color[0], fields->sender.color[1], fields->sender.color[2], 0};
    // Lines sent to a team or to one player are shown marked, so the reader can tell them from
    // those sent to everybody.
    const int16 kind = fields->recipient_kind == _chat_to_everybody ? int16(_chat_line) : int16(_chat_line_marked);
    chat_list_add_line(d, _gather_chat, kind, fields->sender.name, &color, fields->text);
}

void add_gather_system_line(const char *text)
{
    dialog *d = net().open_dialog;
    if (!d)
        return;
    const rgb_color white = {65535, 65535, 65535, 0};
    chat_list_add_line(d, _gather_chat, _chat_system_line, "", &white, text);
}

// Works out every button's state afresh from the entries, the options and the selected row. It
// runs after each pass of the gathering and after each list refresh, so no other code has to keep
// the buttons in step.
void update_gather_buttons()
{
    dialog *d = net().open_dialog;
    if (!d)
        return;
    const bool host = hosting();
    const player_entry *own = own_entry();
    const selected_row chosen = selection(d, _gather_players);
    if (net().current_dialog == gather_dialog_code) {
        enable_dialog_item(d, _gather_start, host && network_game_can_start() ? 1 : 0);
        // The host has no use for Ready and starts the game instead; for the others the label
        // names what a click will do.
        enable_dialog_item(d, _gather_ready, !host && own ? 1 : 0);
        if (own)
            set_message_label(d, _gather_ready, entry_ready(*own) ? not_ready_label : ready_label);
        set_message_label(d, _gather_allow_joining, accepting_connections() ? allow_joining_label
                                                                            : closed_to_joining_label);
    }
    if (own && net().current_dialog == gather_dialog_code) {
        const int32 team = own->captain_identifier;
        // Captain 3 sees the leading label when the captain identifier is 3 as well; a player 7
        // with captain 3 sees the member label; NONE gives the label for no team.
        set_message_label(d, _gather_team, team == NONE                          ? no_team_label
                                           : team == own->player_identifier ? leading_label
                                                                             : member_label);
        set_message_label(d, _gather_lock_team, entry_team_closed(*own) ? unlock_team_label : lock_team_label);
        // Only a team's captain may lock or unlock it.
        enable_dialog_item(d, _gather_lock_team, team == own->player_identifier ? 1 : 0);
        // In a team, the button leaves it; without one, it joins the chosen row's team,
        // when that team takes players.
        const bool teams = entry_parameters(net().entry).options & teams_allowed_option;
        enable_dialog_item(d, _gather_team,
                           teams && (team != NONE || (chosen.any && team_can_be_joined(chosen.player_id))) ? 1 : 0);
    }
    if (net().current_dialog != gather_dialog_code)
        return;
    // The host can drop a selected player but neither a team's header row nor itself.
    enable_dialog_item(d, _gather_drop, host && chosen.any && !chosen.team && chosen.player_id != own_id() ? 1 : 0);
    bool member_of_own_team = false;
    // Removing a member needs this player to be captain, and the selected row to be another player
    // whose captain identifier names this one.
    if (chosen.any && !chosen.team && own && own->captain_identifier == own->player_identifier) {
        const int16 index = find_net_player(chosen.player_id);
        // The index is tested before it is used, as a row may be selected whose player is no
        // longer among the entries.
        member_of_own_team = index != NONE && chosen.player_id != own_id() &&
                             net().players[index].captain_identifier == own->player_identifier;
    }
    // Only the host changes other players' entries: a captain who is not the host has
    // no request that removes a member.
    enable_dialog_item(d, _gather_remove_member, host && member_of_own_team ? 1 : 0);
}

// Runs the gathering until the game starts or this player leaves, and answers true only for a
// start. On true, parameters and entry hold the game as it will be played. The returning argument
// tells a gathering after a game from a new one, and decides the seeds and the returning option.
bool run_gather_dialog(new_game_parameters *parameters, game_entry_data *entry, bool returning)
{
    net_game_state &n = net();
    const bool host = hosting();
    if (host)
        set_accepting_connections(true);
    new_game_parameters header = entry_parameters(*entry);
    // A stored or default entry may carry an option its map does not let be chosen: the
    // description would name a setting the host's dialog shows greyed and unticked.
    if (host)
        header.options = options_the_map_allows(&header);
    if (!returning) {
        // A new gathering takes both seeds from the low 16 bits of the clock: 70000 milliseconds
        // gives 4464. Returning players keep the random seed, and only the team seed moves on by
        // one.
        header.team_setup_seed = uint16(get_network_hooks().milliseconds() & 0xFFFF);
        header.random_seed = header.team_setup_seed;
        header.options &= ~returning_option;
    } else {
        header.options |= returning_option;
        ++header.team_setup_seed;
    }
    set_game_entry_parameters(entry, &header);

    // The screen is cleared as it opens: after a game the battle's status bar and view
    // would show round it.
    dialog *d = open_with_background(gather_dialog_code, _gather_send, _gather_leave, _dialog_clear_screen_once);
    if (!d)
        return false;
    const setup_dialog_scope open(gather_dialog_code);
    show_dialog_item(d, _gather_hidden_7, 0);
    // The refresh calls look at these fields to learn which dialog is open, so they are set before
    // the first refresh below.
    n.current_dialog = gather_dialog_code;
    n.open_dialog = d;
    n.gathering_open = true;
    n.host_gone_while_gathering = false;
    // An item left over from an earlier dialog would otherwise be answered on the first pass as if
    // it had been meant for this one.
    n.pending_dialog_item = int16(NONE);
    // From here on the gathering works on the shared entry; the caller's is written again only
    // when the game starts.
    n.entry = *entry;
    // Comes after the entry is set, because the editable copy is filled from it.
    if (host)
        allocate_editable_entry();
    const int16 previous_state = n.net_state;
    n.net_state = _net_gathering;

    set_dialog_item_key(d, _gather_parameters, parameters_key, key_modifier);
    set_dialog_item_key(d, _gather_start, start_key, key_modifier);
    set_dialog_item_key(d, _gather_allow_joining, allow_joining_key, key_modifier);
    // A guest still sees Parameters, greyed; the host's other buttons are hidden from guests
    // altogether.
    enable_dialog_item(d, _gather_parameters, host ? 1 : 0);
    show_dialog_item(d, _gather_drop, host ? 1 : 0);
    show_dialog_item(d, _gather_allow_joining, host ? 1 : 0);
    show_dialog_item(d, _gather_remove_member, host ? 1 : 0);
    enable_dialog_item(d, _gather_send, 0);
    set_dialog_focus_item(d, _gather_chat_text);
    start_answering_browsers();
    if (host)
        send_game_information(&n.entry);
    refresh_gather_player_list();

    bool started = false;
    bool first_pass = true;
    for (bool done = false; !done;) {
        const int16 hit = pass();
        // A handler may have closed the dialog during the pass. d must not be touched after that,
        // so the loop ends before any item is handled.
        if (!net().open_dialog)
            break;
        // In a new gathering the returning option must not stay in the entry. It is looked for on
        // every pass, but the information is sent again only when it was found.
        if (host && !returning) {
            new_game_parameters current = entry_parameters(n.entry);
            if (current.options & returning_option) {
                current.options &= ~returning_option;
                set_game_entry_parameters(&n.entry, &current);
                send_game_information(&n.entry);
            }
        }
        // Waits until the network has been pumped once, then sets the host's own flag to agree
        // with the option the entry came with.
        if (host && first_pass)
            host_team_counting_follows_options(entry_parameters(n.entry).options);
        first_pass = false;
        handle_chat_items(d, hit, gather_chat);
        switch (hit) {
        case _gather_parameters:
            if (host && n.editable_entry) {
                // Kept so that host_accepted_parameters can see which options changed. The dialog
                // edits separate copies, so after Cancel the shared entry is untouched and the
                // next opening starts from it again.
                const new_game_parameters before = entry_parameters(n.entry);
                *n.editable_entry = n.entry;
                new_game_parameters edited = before;
                if (network_game_parameters_dialog(&edited, n.editable_entry, _parameters_in_network_game))
                    host_accepted_parameters(before);
            }
            break;
        case _gather_leave:
            n.net_state = previous_state;
            done = true;
            break;
        case _gather_start_signal: {
            // Posted from the network and not clicked: this is where the gathering really ends in
            // a game, for host and guests alike.
            const player_entry *own = own_entry();
            if (!own || !entry_ready(*own)) {
                // A start that finds this machine not ready ends its gathering.
                n.net_state = previous_state;
                done = true;
                break;
            }
            stop_answering_browsers();
            // The parameters are built first and then packed into the entry, so that the caller's
            // two results describe the same game.
            build_new_game_parameters(parameters);
            set_game_entry_parameters(&n.entry, parameters);
            *entry = n.entry;
            n.net_state = _net_connection_open;
            started = done = true;
            break;
        }
        case _gather_start:
            // Tested again at the click, as the state may have changed since the button was last
            // updated. The test for sides comes last because it may load the map and put up a
            // notice.
            if (host && network_game_can_start() && room_for_the_gathered_sides()) {
                new_game_parameters announced;
                request_start(&announced);
            }
            break;
        case _gather_team:
            request_team_change(d);
            break;
        case _gather_drop: {
            // The selection is read when the button is hit, not remembered from an earlier pass.
            const selected_row chosen = selection(d, _gather_players);
            if (host && chosen.any && !chosen.team)
                drop_gathered_player(chosen.player_id);
            break;
        }
        case _gather_allow_joining:
            if (host)
                set_accepting_connections(!accepting_connections());
            break;
        case _gather_remove_member: {
            const selected_row chosen = selection(d, _gather_players);
            if (host && chosen.any && !chosen.team)
                remove_from_my_team(chosen.player_id);
            break;
        }
        case _gather_lock_team:
            toggle_team_closed();
            break;
        case _gather_ready:
            if (const player_entry *own = own_entry())
                set_ready(!entry_ready(*own));
            break;
        default:
            break;
        }
        // Also done after idle passes, since a packet or a newly selected row may have changed
        // what the buttons allow.
        update_gather_buttons();
    }
    // Skipped when the dialog was already closed during a pass, so that it is not disposed of
    // twice.
    if (net().open_dialog)
        end_dialog(d);
    stop_answering_browsers();
    set_accepting_connections(false);
    // Only a game that really started is remembered, and only by its host; leaving the gathering
    // saves nothing.
    if (host && started) {
        save_networking_preferences(&n.entry, nullptr, parameters, nullptr);
    }
    free_editable_entry();
    // Fetched again because the connection may have gone while the dialog ran; without one, no
    // reason is shown.
    const net_connection *connection = get_network_connection();
    // A player whose gathering ended under it hears why: the host dropped it, or the
    // host closed the game (it left, or its program ended). Not when it quits itself.
    if (!started && connection && !get_network_hooks().quit_requested()) {
        // Being dropped takes precedence, so the player sees one notice even when the host has
        // gone as well.
        if (connection->removed_by_host)
            show_notice(get_network_message(dropped_message), get_network_message(notice_button_message));
        else if (n.host_gone_while_gathering)
            show_notice(get_network_message(host_closed_message), get_network_message(notice_button_message));
    }
    return started;
}

// Shows the results of a finished game, with chat, and answers true when the host starts another.
// With synchronized false the statistics and the film can still be used, but chat and Again are
// disabled.
bool run_postgame_dialog(game_entry_data *entry, bool synchronized)
{
    net_game_state &n = net();
    const bool host = hosting();
    // On a clear screen, as the gathering: the battle's panels stood above and below it.
    dialog *d = open_with_background(postgame_dialog_code, _postgame_send, _postgame_leave, _dialog_clear_screen_once);
    if (!d)
        return false;
    const setup_dialog_scope open(postgame_dialog_code);
    n.current_dialog = postgame_dialog_code;
    n.open_dialog = d;
    n.pending_dialog_item = int16(NONE);
    n.entry = *entry;
    // Leave puts this state back; when another game is started the state stays _net_gathering.
    const int16 previous_state = n.net_state;
    n.net_state = _net_gathering;
    if (host && synchronized)
        allocate_editable_entry();
    for (const int16 item : {_postgame_chat_text, _postgame_send})
        enable_dialog_item(d, item, synchronized ? 1 : 0);
    if (!synchronized)
        add_chat_system_lines(d);
    // Overrides the loop above: even where chat is allowed, Send waits until something has been
    // typed.
    enable_dialog_item(d, _postgame_send, 0);
    // The host sees Again even when it cannot be used; guests do not see it at all.
    enable_dialog_item(d, _postgame_again, host && synchronized ? 1 : 0);
    show_dialog_item(d, _postgame_again, host ? 1 : 0);
    set_dialog_item_key(d, _postgame_save_film, save_film_key, key_modifier);
    set_dialog_item_key(d, _postgame_again, start_key, key_modifier);
    // The views' buttons as the post-game report has them: the chosen one lit.
    const int16 art = load_collection(dialog_art_collection_tag);
    for (int16 item = _postgame_first_list; item < _postgame_first_graph + number_of_graph_modes; ++item) {
        set_button_style(d, item, _button_keeps_nonzero_value);
        // Without the art collection the buttons keep their own look and still work.
        if (art != NONE)
            set_button_picture(d, item, art, postgame_view_button_sequence);
    }
    // Views with nothing to show are greyed, so only an available one can be chosen by its button.
    for (int16 mode = 0; mode < number_of_statistics_list_modes; ++mode)
        enable_dialog_item(d, int16(_postgame_first_list + mode), statistics_mode_available(mode) ? 1 : 0);
    for (int16 mode = 0; mode < number_of_graph_modes; ++mode)
        enable_dialog_item(d, int16(_postgame_first_graph + mode), graph_mode_available(mode) ? 1 : 0);
    show_statistics_view(d, _postgame_first_list);
    if (synchronized)
        set_dialog_focus_item(d, _postgame_chat_text);
    refresh_gather_player_list();

    bool again = false;
    for (bool done = false; !done;) {
        const int16 hit = pass();
        if (!net().open_dialog)
            break;
        if (synchronized)
            handle_chat_items(d, hit, {_postgame_players, _postgame_chat, _postgame_chat_text, _postgame_send});
        // View buttons are taken out before the switch, so the items posted by the network must
        // have numbers outside this run.
        if (hit >= _postgame_first_list && hit < _postgame_first_graph + number_of_graph_modes) {
            show_statistics_view(d, hit);
            continue;
        }
        switch (hit) {
        case _postgame_save_film:
            // Disabled after a success, so the same film is not saved twice; after a failure the
            // button stays for another try.
            if (save_postgame_film())
                enable_dialog_item(d, _postgame_save_film, 0);
            break;
        case _postgame_again:
            if (host && synchronized) {
                // The flags from the finished game are cleared before the start is requested. The
                // dialog itself stays open until _gather_start_signal arrives.
                clear_ready_flags();
                send_configuration(0, request_to_host_flag, start_game_kind, 0);
            }
            break;
        case _gather_start_signal:
            again = done = true;
            break;
        case _postgame_leave:
            n.net_state = previous_state;
            done = true;
            break;
        default:
            break;
        }
    }
    if (net().open_dialog)
        end_dialog(d);
    free_editable_entry();
    return again;
}

} // namespace vask
