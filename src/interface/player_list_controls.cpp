// The player lists: rows of player entries under team header rows, sorted team by
// team, drawn with the players' icons, colours and names. The network set-up, the
// online service client (through its table) and the film chooser fill them.
#include "interface/player_list_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "interface/picture_controls.h"
#include "simulation/players.h"

#include <cstring>
#include <strings.h>

namespace vask {

namespace {

constexpr tag player_icons_collection = four_cc("nepi");
constexpr int16 icon_sequence = 0, selection_sequence = 1, rank_sequence = 2, status_sequence = 4;
// A second_icon of this value is not a frame index: player_list_row_draw swaps it for the last
// frame of the rank sequence, however many frames the art holds.
constexpr int16 last_rank_frame = 800;
// How far a team's players stand in from its header, and its members from its leader.
constexpr int16 team_indent = 10, member_indent = 10;
constexpr char maker_text[] = "CORVEL   CORVEL   CORVEL   CORVEL   CORVEL   CORVEL";

// Tick counts of the last requests, one per kind of list and not per dialog item, so two lists of
// the same kind share one interval.
uint32 last_buddy_request = 0;
uint32 last_order_request = 0;

// A peer's entry may come without its terminators: names end inside their fields.
void terminate_names(player_entry *entry)
{
    // Overwrites the last byte of each field, so a name that fills its field loses its final
    // character and a shorter one is unchanged.
    entry->appearance.name[sizeof entry->appearance.name - 1] = 0;
    entry->appearance.team_name[sizeof entry->appearance.team_name - 1] = 0;
}

// A team is named by its captain's player id, so the leader is the entry whose two ids agree. Such
// an entry gets a team header row beside its own row.
bool leads_team(const player_entry *entry) { return entry->captain_identifier == entry->player_identifier; }

// The size goes in as the buffer's capacity and is compared again after the call; a row counts as
// read only when it is exactly one player_list_row long.
bool read_row(dialog *d, int16 item, int16 row, player_list_row *out)
{
    int16 size = int16(sizeof *out);
    get_list_row_data(d, item, row, out, &size);
    return size == int16(sizeof *out);
}

// A leader's own row and the team header carry the same player_id, so the id alone is ambiguous
// and the header flag decides which of the two is found. The first match wins; NONE when there is
// none.
int16 find_row(dialog *d, int16 item, int32 player_id, bool header)
{
    const int16 count = count_list_rows(d, item);
    for (int16 row = 0; row < count; ++row) {
        player_list_row r;
        if (read_row(d, item, row, &r) && int32(r.player_id) == player_id &&
            ((r.flags & _player_row_team_header) != 0) == header)
            return row;
    }
    return int16(NONE);
}

// The header holds a full copy of the leader's entry, from which the team name and band colour are
// drawn. Its sort key starts at 0, so callers must run sort_player_list afterwards to move it
// above its team.
void add_header_row(dialog *d, int16 item, const player_entry *entry, int32 player_id)
{
    player_list_row header{};
    header.entry = *entry;
    header.player_id = uint32(player_id);
    header.flags = _player_row_team_header | _player_row_selectable;
    add_list_row(d, item, &header, int16(sizeof header), get_list_row_height(d, item), 1);
}

// Id 0 gets a flag of its own because the drawing shows a separate status frame for it. Clearing
// the flag otherwise matters when an existing row is updated.
void set_id_flag(player_list_row *row, int32 player_id)
{
    if (player_id == 0)
        row->flags |= _player_row_id_zero;
    else
        row->flags = uint16(row->flags & ~_player_row_id_zero);
}

// The list control handles the message first; the row drawing, height, ordering and flags of the
// player lists are then set on the item, and the control's own answer is passed back.
dialog_message_result initialize_player_list(uint32 message, dialog *d, int16 item_id, void *parameters,
                                             list_compare_procedure compare)
{
    const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
    set_list_draw_proc(d, item_id, player_list_row_draw);
    set_list_row_height(d, item_id, player_list_row_height);
    set_list_compare_proc(d, item_id, compare);
    set_list_margins(d, item_id, 2, 2);
    set_list_flags(d, item_id, _list_focusable | _list_framed, 0);
    set_list_flags(d, item_id, _list_draws_track | _list_all_selectable, 1);
    return answer;
}

dialog_message_result refreshing_list_proc(uint32 message, dialog *d, int16 item_id, void *parameters,
                                           list_compare_procedure compare, uint32 *last_request,
                                           const hook<void()> &request)
{
    switch (message) {
    case _item_initialize:
        return initialize_player_list(message, d, item_id, parameters, compare);
    case _item_wants_idle:
        // Asks for idle messages, without which the periodic request below would not run.
        return 1;
    case _item_idle: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        const uint32 now = machine_tick_count();
        // Unsigned subtraction keeps the interval right when the tick counter wraps: with a last
        // request at 4294967000 and now at 60000 the difference is 60296, so a request is due.
        if (now - *last_request > player_list_refresh_interval) {
            request();
            *last_request = now;
        }
        return answer;
    }
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

void fill_band(bitmap_data *port, const screen_rectangle *r, const screen_rectangle *clip, const player_color &c,
               uint16 translucency)
{
    const rgb_color color{c.red, c.green, c.blue, 0};
    draw_rectangle(port, &color, r, clip, translucency, get_transparency_table(0));
}

} // namespace

// One table for the whole program, built on the first call. It is returned by reference so that
// the registering code can fill in the hooks in place.
player_list_hooks &get_player_list_hooks()
{
    static player_list_hooks hooks;
    return hooks;
}

// With the times at 0, the next idle pass sends a request as soon as the tick count itself is
// above the refresh interval.
void reset_player_list_refresh_times() { last_buddy_request = last_order_request = 0; }

dialog_message_result player_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    if (message == _item_initialize)
        return initialize_player_list(message, d, item_id, parameters, compare_player_list_rows);
    return list_control_proc(message, d, item_id, parameters);
}

dialog_message_result buddy_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    // The hook is handed on by reference and called only when a request is due, so one registered
    // after the list was opened is still used.
    return refreshing_list_proc(message, d, item_id, parameters, compare_player_list_rows, &last_buddy_request,
                                get_player_list_hooks().request_buddy_list);
}

dialog_message_result ordered_player_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    return refreshing_list_proc(message, d, item_id, parameters, compare_player_list_rows, &last_order_request,
                                get_player_list_hooks().request_player_order_list);
}

// ---- Row operations.

int16 find_player_list_row(dialog *d, int16 item, int32 player_id) { return find_row(d, item, player_id, false); }
int16 find_team_header_row(dialog *d, int16 item, int32 player_id) { return find_row(d, item, player_id, true); }

void player_list_add_player(dialog *d, int16 item, const player_entry *entry, int32, int32 player_id,
                            uint32 caller_value, bool selectable)
{
    if (!entry || !get_list_control_model(d, item))
        return;
    // An id has at most one player row. The old row goes together with its header, so a player who
    // no longer leads leaves no stale header; a mark on the old row is lost too.
    if (find_player_list_row(d, item, player_id) != NONE)
        player_list_remove_player(d, item, player_id);
    player_list_row row{};
    row.entry = *entry;
    terminate_names(&row.entry);
    row.player_id = uint32(player_id);
    row.caller_value = caller_value;
    row.flags = selectable ? _player_row_selectable : 0;
    if (!selectable)
        deselect_list_rows(d, item);
    set_id_flag(&row, player_id);
    add_list_row(d, item, &row, int16(sizeof row), get_list_row_height(d, item), selectable ? 1 : 0);
    // The header is made from the entry with its names already terminated, and is selectable even
    // when the player's own row is not.
    if (leads_team(&row.entry))
        add_header_row(d, item, &row.entry, player_id);
    // New rows carry sort key 0 until this call gives them their place.
    sort_player_list(d, item);
}

// Replaces the entry of a player already listed and brings the team header into line with it. The
// caller's value, the mark and the selectable flag of the row are kept; an unknown id or a null
// entry changes nothing.
void player_list_update_player(dialog *d, int16 item, const player_entry *entry, int32, int32 player_id)
{
    const int16 found = entry ? find_player_list_row(d, item, player_id) : int16(NONE);
    if (found == NONE)
        return;
    player_list_row row;
    if (!read_row(d, item, found, &row))
        return;
    row.entry = *entry;
    terminate_names(&row.entry);
    set_id_flag(&row, player_id);
    // Written back before a header is added or deleted, while the index found still belongs to
    // this row.
    set_list_row_data(d, item, found, &row);
    const int16 header = find_team_header_row(d, item, player_id);
    const bool leads = leads_team(&row.entry);
    // Three cases follow: a player who now leads gains a header, one who still leads has the
    // header's copy of the entry refreshed, and one who has stopped leading loses it.
    if (header == NONE && leads) {
        add_header_row(d, item, &row.entry, player_id);
    } else if (header != NONE && leads) {
        player_list_row h;
        if (read_row(d, item, header, &h)) {
            h.entry = row.entry;
            set_list_row_data(d, item, header, &h);
        }
    } else if (header != NONE) {
        delete_list_row(d, item, header);
    }
    sort_player_list(d, item);
}

void player_list_remove_player(dialog *d, int16 item, int32 player_id)
{
    const int16 found = find_player_list_row(d, item, player_id);
    if (found == NONE)
        return;
    delete_list_row(d, item, found);
    // Looked up only after the player's row is gone, since deleting a row can shift the indexes
    // behind it. Other members of the team stay listed.
    const int16 header = find_team_header_row(d, item, player_id);
    if (header != NONE)
        delete_list_row(d, item, header);
    sort_player_list(d, item);
}

void player_list_set_player_details(dialog *d, int16 item, const player_appearance_data *details, int32 player_id)
{
    const int16 found = details ? find_player_list_row(d, item, player_id) : int16(NONE);
    player_list_row row;
    if (found == NONE || !read_row(d, item, found, &row))
        return;
    // Only the appearance is replaced; the player's ids and the team he belongs to stay as they
    // were.
    row.entry.appearance = *details;
    terminate_names(&row.entry);
    set_list_row_data(d, item, found, &row);
    sort_player_list(d, item);
}

bool player_list_contains_player(dialog *d, int16 item, int32 player_id)
{
    return find_player_list_row(d, item, player_id) != NONE;
}

int32 player_list_row_player_id(dialog *d, int16 item, int16 row)
{
    player_list_row r;
    // An unreadable row gives 0, which is also an id a player can have, so 0 alone does not prove
    // that the row is missing.
    return read_row(d, item, row, &r) ? int32(r.player_id) : 0;
}

// Answers 1 only for a team header row, and then gives the captain's id as the team, cut to 16
// bits. For other rows it answers 0 and leaves *team untouched; team may be null.
int32 player_list_row_team(dialog *d, int16 item, int16 row, int16 *team)
{
    player_list_row r;
    if (!read_row(d, item, row, &r) || !(r.flags & _player_row_team_header))
        return 0;
    if (team)
        *team = int16(r.entry.captain_identifier);
    return 1;
}

// Answers 1 when found and 0 when not, with out optional. player_list_get_player_details and
// player_list_select_player use the opposite style: 0 for success, -1 for failure.
int32 player_list_get_player(dialog *d, int16 item, int32 player_id, player_entry *out)
{
    const int16 found = find_player_list_row(d, item, player_id);
    player_list_row r;
    if (found == NONE || !read_row(d, item, found, &r))
        return 0;
    if (out)
        *out = r.entry;
    return 1;
}

int32 player_list_get_player_details(dialog *d, int16 item, int32 player_id, player_appearance_data *out)
{
    const int16 found = find_player_list_row(d, item, player_id);
    player_list_row r;
    if (found == NONE || !read_row(d, item, found, &r))
        return -1;
    if (out)
        *out = r.entry.appearance;
    return 0;
}

int32 player_list_select_player(dialog *d, int16 item, int32 player_id)
{
    const int16 found = find_player_list_row(d, item, player_id);
    if (found == NONE)
        return -1;
    // Earlier selections are dropped first, so the player's row ends up as the only one selected.
    // When the id is unknown the selection is left alone.
    deselect_list_rows(d, item);
    select_list_row(d, item, found);
    return 0;
}

void player_list_clear(dialog *d, int16 item) { delete_all_list_rows(d, item); }

bool player_list_player_is_marked(dialog *d, int16 item, int32 player_id)
{
    const int16 found = find_player_list_row(d, item, player_id);
    player_list_row r;
    return found != NONE && read_row(d, item, found, &r) && (r.flags & _player_row_marked);
}

void player_list_mark_player(dialog *d, int16 item, int32 player_id, bool on)
{
    const int16 found = find_player_list_row(d, item, player_id);
    player_list_row r;
    if (found == NONE || !read_row(d, item, found, &r))
        return;
    r.flags = on ? uint16(r.flags | _player_row_marked) : uint16(r.flags & ~_player_row_marked);
    set_list_row_data(d, item, found, &r);
}

bool player_list_has_extended_selection(dialog *d, int16 item)
{
    return test_list_flags(d, item, _list_extended_click) != 0;
}

// A selected header row yields the id of the team's leader, because headers store that id. With no
// selection the result is 0.
int32 player_list_selected_player_id(dialog *d, int16 item)
{
    const int16 row = get_selected_list_row(d, item);
    return row == NONE ? 0 : player_list_row_player_id(d, item, row);
}

int32 player_list_selected_player_query(dialog *d, int16 item)
{
    const int16 row = get_selected_list_row(d, item);
    if (row == NONE)
        return 0;
    return get_player_list_hooks().get_buddy_flag(uint32(player_list_row_player_id(d, item, row)));
}

// Despite the name no row is dimmed: false sets the flag that hides the status icon, true clears
// it. Headers get the flag too, but their drawing does not look at it.
void player_list_dim_all(dialog *d, int16 item, bool enabled)
{
    const int16 count = count_list_rows(d, item);
    for (int16 row = 0; row < count; ++row) {
        player_list_row r;
        if (!read_row(d, item, row, &r))
            continue;
        r.flags = enabled ? uint16(r.flags & ~_player_row_status_suppressed)
                          : uint16(r.flags | _player_row_status_suppressed);
        set_list_row_data(d, item, row, &r);
    }
}

// Works in two steps: the player entries are copied out and put in team order, then each row gets
// a sort key from its player's place k in that order, and the list control sorts by those keys.
void sort_player_list(dialog *d, int16 item)
{
    const int16 count = count_list_rows(d, item);
    if (count <= 0)
        return;
    // Room for one entry per row, headers included, so the copies below always fit although the
    // headers are skipped.
    player_entry *ordered = static_cast<player_entry *>(allocate_memory(uint32(sizeof(player_entry)) * uint32(count)));
    if (!ordered) {
        report_error(error_out_of_memory, "bitmap_dialogs/player_list_control", __LINE__,
                     "Out of memory sorting player list");
        // Without memory the rows keep their former keys and order.
        return;
    }
    int16 n = 0;
    for (int16 row = 0; row < count; ++row) {
        player_list_row r;
        if (read_row(d, item, row, &r) && !(r.flags & _player_row_team_header))
            ordered[n++] = r.entry;
    }
    // The team sort orders at most a game's players; rows past them keep their order.
    sort_player_entries_by_team(ordered, n, false);
    for (int16 row = 0; row < count; ++row) {
        player_list_row r;
        if (!read_row(d, item, row, &r))
            continue;
        const bool header = r.flags & _player_row_team_header;
        // A header is placed by its captain's id, which is the leader's own id, so it finds the
        // leader's place in the order.
        const int32 wanted = header ? r.entry.captain_identifier : r.entry.player_identifier;
        for (int16 k = 0; k < n; ++k) {
            if (ordered[k].player_identifier != wanted)
                continue;
            const bool selectable = r.flags & _player_row_selectable;
            // Steps of ten leave a gap for the header just before its leader. A selectable leader
            // at k = 2 gets 20, his header 19 and the member at k = 3 gets 30; an unselectable
            // player at k = 2 gets 6020. Unselectable players thus follow the selectable ones as
            // long as k stays below 600.
            if (header) {
                r.sort_key = int16(selectable ? 10 * k - 1 : 10 * k + 5999);
            } else {
                r.sort_key = int16(selectable ? 10 * k : 10 * k + 6000);
                r.entry.flags = ordered[k].flags;
            }
            break;
        }
        // A row whose id matched no copied entry is written back with its old key.
        set_list_row_data(d, item, row, &r);
    }
    free_memory(ordered);
    // Comes last because the loop above goes by row index, so the rows must not move until all the
    // keys are written.
    sort_list(d, item);
}

int32 compare_player_list_rows(const void *a, int16 size_a, const void *b, int16 size_b)
{
    // Data of another size is not read as a player row; it is ordered by size alone. Differences
    // of 16-bit values cannot overflow 32 bits.
    if (size_a != int16(sizeof(player_list_row)) || size_b != int16(sizeof(player_list_row)))
        return int32(size_a) - int32(size_b);
    // Local copies, because the rows are const and the names must be terminated before strcasecmp
    // walks them.
    player_list_row ra, rb;
    std::memcpy(&ra, a, sizeof ra);
    std::memcpy(&rb, b, sizeof rb);
    if (ra.sort_key != rb.sort_key)
        return int32(ra.sort_key) - int32(rb.sort_key);
    terminate_names(&ra.entry);
    terminate_names(&rb.entry);
    return strcasecmp(ra.entry.appearance.name, rb.entry.appearance.name);
}

// ---- Drawing.

void player_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                          const void *data, int16 size, int16 font, int16 row_flags)
{
    // A row of any other size is left undrawn, so the copy below never reads past its data.
    if (size != int16(sizeof(player_list_row)))
        return;
    player_list_row row;
    std::memcpy(&row, data, sizeof row);
    terminate_names(&row.entry);
    const player_appearance_data &look = row.entry.appearance;
    const int16 art = load_interface_art(player_icons_collection);
    // Taken from the list control's flags for this drawing call, not from the flags stored in the
    // row.
    const bool selectable = row_flags & _row_selectable;
    const uint16 dimming = selectable ? 0 : 32768;
    const uint16 band_translucency = selectable ? 16384 : 49152;
    const rgb_color white{65535, 65535, 65535, 0};
    const int16 x = row_rect->left, y = row_rect->top;
    // Turns offsets from the row's corner into a rectangle ordered top, left, bottom, right. For a
    // row at left 10, top 40, at(2, 2, 188, 17) gives 42, 12, 59, 200.
    auto at = [x, y](int16 left, int16 top, int16 width, int16 height) {
        return screen_rectangle{int16(y + top), int16(x + left), int16(y + top + height), int16(x + left + width)};
    };
    if (row_flags & _row_selected) {
        screen_rectangle r = *row_rect;
        // From the row's top left corner: keyed at its centre the band fell half a row
        // to the right of and below the row.
        draw_shape(port, art, selection_sequence, 0, 0, &r, clip, nullptr, 0, 0, _shape_left | _shape_top, 0);
    }
    const rgb_color pair[2] = {{look.color.red, look.color.green, look.color.blue, 0},
                               {look.second_color.red, look.second_color.green, look.second_color.blue, 0}};
    rgb_color colors[maximum_replacement_colors]{};
    colors[0] = pair[0];
    colors[1] = pair[1];
    // A header is just a band in the team's first colour with the team name centred on it; it
    // returns before any player icon, status or rank is drawn.
    if (row.flags & _player_row_team_header) {
        const screen_rectangle band = at(2, 2, 188, 17);
        fill_band(port, &band, clip, look.color, 16384);
        draw_text(port, nullptr, &band, clip, get_interface_font(_interface_font_general), 0, &white,
                  look.team_name, _text_center_down | _text_shadow, dimming);
        return;
    }
    // A team's players stand indented under its header, its members further in; a
    // player without a team stands at the header's own indentation, a side of his own,
    // so that one listed after a team does not read as its member.
    const bool in_team = row.entry.captain_identifier != NONE;
    const bool led = in_team && !leads_team(&row.entry);
    // Gives 0 for a player without a team, 10 for a leader and 20 for a member.
    const int16 indent = int16((in_team ? team_indent : 0) + (led ? member_indent : 0));
    // The icon moves in by the team indent only, so a leader's and a member's icons line up; only
    // the name band goes further in for a member.
    const screen_rectangle icon = at(int16(2 + (in_team ? team_indent : 0)), 2, 22, 17);
    // The icons are centred in their square and kept inside it: keyed at their centre
    // they fell half a row to the right of and below it, half under the name band.
    screen_rectangle icon_clip = icon;
    // A null clip means no limit, and the icon's own square serves as the clip. When the square
    // lies wholly outside the clip, both the icon and the status are skipped.
    const bool icon_shown = !clip || intersect_rectangles(clip, &icon, &icon_clip);
    if (icon_shown) {
        screen_rectangle r = icon;
        draw_shape(port, art, icon_sequence, 0, look.icon, &r, &icon_clip, colors, dimming, 0, 0, 0);
    }
    // Width shrinks by what the left edge moves, so the right edge stays at 190, level with the
    // header's: 26 + 164, 36 + 154 and 46 + 144.
    screen_rectangle band = at(int16(26 + indent), 2, int16(164 - indent), 17);
    // Members carry the team's second colour, leaders and teamless players their first.
    fill_band(port, &band, clip, led ? look.second_color : look.color, band_translucency);
    // Drawn over the band but before the name, so that the name lies on top of the three lines of
    // text.
    if (row.entry.flags & 2) {
        const int16 offsets[3][2] = {{0, -3}, {20, 7}, {0, 17}};
        for (const auto &o : offsets) {
            point2d pen{o[0], o[1]};   // offsets into the band (they were added to its corner)
            draw_text(port, &pen, &band, clip, font, _style_plain, &white, maker_text, 0, band_translucency);
        }
    }
    // Id zero takes precedence and shows frame 0; any other player shows frame 1 when unknown16 is
    // not zero, and nothing otherwise. It is drawn after the player's icon, in the same square,
    // and so covers it.
    if (!(row.flags & _player_row_status_suppressed) && (row.entry.unknown16 != 0 || (row.flags & _player_row_id_zero))) {
        screen_rectangle status = icon;
        if (icon_shown)
            draw_shape(port, art, status_sequence, 0, int16((row.flags & _player_row_id_zero) ? 0 : 1), &status,
                       &icon_clip, colors, 0, 0, 0, 0);
    }
    draw_text(port, nullptr, &band, clip, font, _style_plain, &white, look.name, _text_center_down | _text_shadow,
              dimming);
    // The art is tested here because the frame count below is read from it.
    if (look.second_icon != NONE && art != NONE) {
        int16 frame = look.second_icon;
        if (frame == last_rank_frame)
            frame = int16(get_sequence_frame_count(art, rank_sequence, _count_all_frames) - 1);
        screen_rectangle rank = band;
        rank.right = int16(rank.right - 2);
        if (frame >= 0)
            draw_shape(port, art, rank_sequence, 0, frame, &rank, clip, nullptr, dimming, 0, _shape_right, 0);
    }
}

} // namespace vask
