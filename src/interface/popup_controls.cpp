// The picture pop-up and the room grid built on it, the room list and the text pop-up
// menu. The network set-up and the online service's dialogs fill them; the online
// service client answers the rooms' questions through its table.
#include "interface/popup_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/popup_control.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "interface/interface.h"
#include "interface/picture_controls.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

// Draws and tracks a pop-up grid of pictures, adapts it to the online service's rooms, and sets a
// room list and a text menu on top of the dialog library's own controls. Each picture grid keeps
// an icon_popup_record as its item's private data: a cell is a place in the panel, a position
// indexes the list of shown pictures, and a picture is a frame number. Pressing widens the item to
// its panel, holding moves the highlight, releasing picks a position and shrinks the item again.
// icon_popup_set_icons must run before columns, rows and colours are set.
constexpr tag panel_art_collection = four_cc("baie");
constexpr int16 panel_sequence = 6, arrow_sequence = 7;
constexpr tag room_collection = four_cc("inrg");
constexpr int16 room_picture_sequence = 0, room_marker_sequence = 1, room_highlight_sequence = 2;
constexpr int16 room_columns = 2, room_rows = 12;

// The player's own room in [0] and the two counts shown for it in [1] and [2], set by
// room_grid_set_counts. One set serves all room grids. NONE in a count makes room_grid_cell_count
// ask the hook instead.
int16 room_counters[3] = {int16(NONE), int16(NONE), int16(NONE)};

void default_cell_drawer(bitmap_data *port, int16 collection, int16 sequence, int16 picture, screen_rectangle *cell,
                         const screen_rectangle *clip, const rgb_color *colors, uint16 dimming, bool, bool)
{
    // The record holds icon_popup_maximum_colors colours, while the array handed to draw_shape has
    // maximum_replacement_colors entries; the zero fill gives the remaining ones a defined value.
    rgb_color replacements[maximum_replacement_colors]{};
    for (int16 i = 0; i < icon_popup_maximum_colors; ++i)
        replacements[i] = colors[i];
    draw_shape(port, collection, sequence, 0, picture, cell, clip, replacements, dimming, 0, _shape_at_key_point, 0);
}

// Sizes the open panel from the closed rectangle's top left corner, with spacing before, between
// and after the cells. Without a layout, 3 columns of 20-wide cells with spacing 2 give 2 + 3 * 22
// = 68. Whatever changes columns, rows, layout or cell size has to call this again, as panel_rect
// is stored and not worked out on opening.
void compute_panel(icon_popup_record *p)
{
    const int16 columns = p->columns > 0 ? p->columns : int16(1);
    int32 width = p->spacing + int32(columns) * (p->cell_width + p->spacing);
    if (p->layout)
        width -= 8 * p->spacing;
    const int32 height = p->spacing + int32(p->rows) * (p->cell_height + p->spacing);
    p->panel_rect = p->closed_rect;
    // A negative size collapses to zero, so the panel's right and bottom do not fall before its
    // left and top.
    p->panel_rect.right = int16(p->closed_rect.left + (width > 0 ? width : 0));
    p->panel_rect.bottom = int16(p->closed_rect.top + (height > 0 ? height : 0));
}

// Rounds up so that a partly filled last row counts: 10 positions in 3 columns give (10 + 2) / 3 =
// 4 rows.
int16 rows_for(const icon_popup_record *p)
{
    const int16 columns = p->columns > 0 ? p->columns : int16(1);
    return int16((p->position_count + columns - 1) / columns);
}

// Redraws the whole dialog and not just the item, because a closing panel uncovers other items
// that lie outside the closed rectangle.
void set_item_rect(icon_popup_record *p, const screen_rectangle *r)
{
    set_dialog_item_rect(p->d, p->item, r);
    redraw_dialog(p->d);
}

// Answers NONE for a picture that is hidden. A picture stands in the list at most once, so the
// first match is the one.
int16 position_of(const icon_popup_record *p, int16 picture)
{
    for (int16 i = 0; i < p->position_count; ++i)
        if (p->positions[i] == picture)
            return i;
    return int16(NONE);
}

// The cells drawn and chosen from: every position while open (as many as the panel
// holds), the chosen one while closed; none while closed with nothing chosen.
int16 shown_cells(const icon_popup_record *p)
{
    if (!p->open)
        return int16(p->position_count > 0 && p->selected >= 0 ? 1 : 0);
    // Multiplied in 32 bits, so large column and row counts do not overflow. With 3 columns, 4
    // rows and 15 positions, 12 cells are shown and 3 positions stay out of reach. With no rows
    // set, the limit does not apply.
    const int32 room = int32(p->columns > 0 ? p->columns : 1) * p->rows;
    return int16(p->rows > 0 && room < p->position_count ? room : p->position_count);
}

bool picture_enabled(const icon_popup_record *p, int16 picture)
{
    return !p->enable_proc || p->enable_proc(picture) != 0;
}

// Paints from back to front: panel frame, arrow, then for each cell its highlight and its picture.
// It works from the item's present rectangle, which track_icon_popup switches between closed and
// panel size, so one path draws both states.
void draw_icon_popup(bitmap_data *port, dialog *d, int16 item, icon_popup_record *p)
{
    if (!p->ready)
        return;
    const uint16 dimming = dialog_item_enabled(d, item) ? 0 : 32768;
    screen_rectangle current;
    get_dialog_item_rect(d, item, &current);
    if (p->panel_collection != NONE)
        draw_shape_frame(port, p->panel_collection, p->panel_sequence, 0, &current, nullptr, nullptr, 0, 0);
    const int16 cells = shown_cells(p);
    if (!p->open && p->arrow_collection != NONE) {
        screen_rectangle arrow = current;
        draw_shape(port, p->arrow_collection, p->arrow_sequence, 0, 0, &arrow, nullptr, nullptr, dimming, 0,
                   _shape_right | _shape_at_key_point, 0);
    }
    for (int16 cell = 0; cell < cells; ++cell) {
        screen_rectangle r;
        // Closed, the single cell 0 lies in the closed rectangle just where the panel's first cell
        // will lie, so the chosen picture does not jump when the panel opens.
        icon_popup_cell_rect(p, &current, cell, &r);
        const bool highlighted = p->open && cell == p->highlighted;
        // The highlight comes before the picture so that the picture lies over it. Without a
        // highlight sequence a white frame around the cell takes its place.
        if (highlighted) {
            if (p->highlight_sequence == NONE) {
                screen_rectangle frame = r;
                inset_rectangle(&frame, -2, -2);
                const rgb_color white{65535, 65535, 65535, 0};
                frame_rectangle(port, &white, &frame, nullptr, 0, nullptr);
            } else {
                screen_rectangle h = r;
                draw_shape(port, p->collection, p->highlight_sequence, 0, 0, &h, nullptr, nullptr, 0, 0,
                           _shape_left | _shape_at_key_point, 0);
            }
        }
        // A cell number is not a position: the chosen picture is swapped into cell 0. The range
        // check guards the index into positions.
        const int16 position = icon_popup_cell_position(p, cell);
        if (position < 0 || position >= p->position_count)
            continue;
        p->draw_proc(port, p->collection, p->sequence, p->positions[position], &r, nullptr, p->colors, dimming,
                     p->open != 0, highlighted);
    }
}

// One click message: while the button is held the highlight follows the pointer;
// the release chooses. Answers whether the chosen picture changed.
int32 track_icon_popup(dialog *d, int16 item, icon_popup_record *p, const input_action *action)
{
    if (!p->ready)
        return 0;
    const point2d point{action->pointer_x, action->pointer_y};
    screen_rectangle current;
    get_dialog_item_rect(d, item, &current);
    if (test_input_action_bit(action, _function_primary_button)) {
        int16 highlighted = p->highlighted;
        // Leaving the item clears the highlight, so a release out there closes the panel and keeps
        // the old choice.
        if (!point_in_rectangle(&current, &point)) {
            highlighted = -1;
        } else {
            const int16 cells = shown_cells(p);
            // In a gap between cells or over a picture that may not be chosen, no cell matches and
            // the earlier highlight stays. A release there still takes the last cell highlighted.
            for (int16 cell = 0; cell < cells; ++cell) {
                screen_rectangle r;
                icon_popup_cell_rect(p, &current, cell, &r);
                const int16 position = icon_popup_cell_position(p, cell);
                if (point_in_rectangle(&r, &point) && position >= 0 && position < p->position_count &&
                    picture_enabled(p, p->positions[position])) {
                    highlighted = cell;
                    break;
                }
            }
        }
        // The item is redrawn on a change of highlight, not on each message while the button is
        // held.
        if (highlighted != p->highlighted) {
            p->highlighted = highlighted;
            redraw_dialog_item(d, item);
        }
        // The first press was tested against the closed rectangle, where cell 0 is the chosen
        // picture; a release without moving thus changes nothing. The open flag is set before the
        // rectangle because the redraw that follows reads it to decide how many cells to draw.
        if (!p->open) {
            p->open = 1;
            set_item_rect(p, &p->panel_rect);
        }
        return 0;
    }
    // A release with no panel open, such as one whose press did not reach this item, has nothing
    // to choose.
    if (!p->open)
        return 0;
    int32 changed = 0;
    if (p->highlighted >= 0) {
        // Translated while selected still holds the old choice, since the swap of cells depends on
        // it. With position 3 chosen, cell 0 gives 3 again and nothing changes, while cell 3 gives
        // position 0.
        const int16 position = icon_popup_cell_position(p, p->highlighted);
        if (position >= 0 && position < p->position_count && position != p->selected) {
            p->selected = position;
            changed = 1;
        }
    }
    // Highlight and open flag are reset before the rectangle shrinks, so the redraw already shows
    // the closed button with the new choice.
    p->highlighted = -1;
    p->open = 0;
    set_item_rect(p, &p->closed_rect);
    return changed;
}

// ---- Rooms.

void room_cell_drawer(bitmap_data *port, int16 collection, int16 sequence, int16 room, screen_rectangle *cell,
                      const screen_rectangle *clip, const rgb_color *, uint16 dimming, bool open, bool highlighted)
{
    room_hooks &rooms = get_room_hooks();
    // The player's own room does not count as full, whatever the service answers; room_enabled
    // makes the same exception, so looks and choice agree.
    const bool full = room != room_counters[0] && !rooms.room_accepts_players(room);
    // A full room is faded. The highlighted room is brightened: its dimming halved,
    // where (65536 - dimming) / 2 would draw it half see-through on an enabled grid.
    if (full)
        dimming = uint16((65536 - int32(dimming)) / 2);
    else if (highlighted)
        dimming = uint16(dimming / 2);
    // draw_shape gets a copy here and for each marker below, so that cell and box keep the values
    // the later steps measure from.
    screen_rectangle picture = *cell;
    draw_shape(port, collection, sequence, 0, room, &picture, clip, nullptr, dimming, 0, _shape_at_key_point, 0);
    const int16 font = get_interface_font(_interface_font_general);
    const rgb_color white{65535, 65535, 65535, 0}, red{65535, 0, 0, 0};
    // The first count's box, 35 wide and 14 high, ends 23 short of the cell's right edge. For a
    // cell with top 0 and right 100 it spans 42 to 77 across and 2 to 16 down; the second box lies
    // 15 lower.
    screen_rectangle box{int16(cell->top + 2), int16(cell->right - 23 - 35), int16(cell->top + 2 + 14),
                         int16(cell->right - 23)};
    for (int16 which = 0; which < 2; ++which) {
        screen_rectangle marker = box;
        draw_shape(port, collection, room_marker_sequence, 0, which, &marker, clip, nullptr, 0, 0,
                   _shape_left | _shape_at_key_point, 0);
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(room_grid_cell_count(room, which)));
        // The number starts 15 right of the marker's left edge, so the two stand side by side in
        // one box. Only the first count turns red in a full room.
        screen_rectangle count = box;
        count.left = int16(box.left + 15);
        draw_text(port, nullptr, &count, clip, font, _style_plain, which == 0 && full ? &red : &white, text,
                  _text_center_down | _text_shadow, 0);
        offset_rectangle(&box, 0, 15);
    }
    const int16 kind = rooms.room_kind(room);
    // Kinds 1 and 2 pick marker frames 3 and 4, as frames 0 and 1 belong to the counts and frame 2
    // to the closed button. Another kind gets no marker.
    if (kind == 1 || kind == 2) {
        screen_rectangle marker = *cell;
        draw_shape(port, collection, room_marker_sequence, 0, int16(kind + 2), &marker, clip, nullptr, 0, 0,
                   _shape_right | _shape_bottom, 0);
    }
    if (!open) {
        screen_rectangle marker = *cell;
        marker.right = int16(marker.right - 10);
        marker.bottom = int16(marker.bottom - 3);
        draw_shape(port, collection, room_marker_sequence, 0, 2, &marker, clip, nullptr, 0, 0,
                   _shape_right | _shape_bottom, 0);
    }
}

// The own room stays choosable even when it takes no more players; for it the service is not
// asked.
int32 room_enabled(int16 room)
{
    return room == room_counters[0] || get_room_hooks().room_accepts_players(room) ? 1 : 0;
}

// Brings the grid in line with the rooms that exist now: shows or hides pictures, restores the
// choice, then fits the number of columns. The control calls it at initialization and before each
// click message is tracked.
void refresh_rooms(dialog *d, int16 item)
{
    icon_popup_record *p = get_icon_popup(d, item);
    if (!p)
        return;
    room_hooks &rooms = get_room_hooks();
    // The choice is remembered as a room number, because positions shift as rooms are inserted or
    // removed below.
    const int16 chosen = p->selected >= 0 && p->selected < p->position_count ? p->positions[p->selected] : int16(NONE);
    const int16 slots = rooms.room_slot_count();
    // A room's number is also its picture number, so rooms beyond the last picture in the art
    // cannot be shown.
    const int16 n = p->picture_count < slots ? p->picture_count : slots;
    for (int16 room = 0; room < n; ++room) {
        // Only a difference leads to icon_popup_show_icon, since that call redraws the item even
        // when it changes nothing.
        const bool exists = rooms.room_exists(room);
        if (exists != (position_of(p, room) != NONE))
            icon_popup_show_icon(d, item, room, exists);
    }
    // A room gone from the list is no longer the one the button shows: no other room
    // takes its place.
    p->selected = chosen == NONE ? int16(NONE) : position_of(p, chosen);
    // More rooms than two columns of rows hold open more columns, as many as the
    // dialog has room for.
    const int16 step = int16(p->cell_width + p->spacing);
    // Whole columns between the button's left edge and the dialog's right side. With a step of 62,
    // a dialog 400 wide, left 20 and spacing 2, (400 - 20 - 2) / 62 gives 6.
    const int16 fit = step > 0 ? int16((rectangle_width(&d->rect) - p->closed_rect.left - p->spacing) / step)
                               : room_columns;
    // Rounded up: 24 rooms need 2 columns of 12, 25 need 3. The pin keeps at least room_columns
    // even where fewer fit, and otherwise stops at what fits.
    const int16 needed = int16((p->position_count + room_rows - 1) / room_rows);
    const int16 columns = pin<int16>(needed, room_columns, max_of<int16>(fit, room_columns));
    if (columns != p->columns) {
        p->columns = columns;
        compute_panel(p);
    }
}

void draw_room_list_row(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                        const void *data, int16 size, int16 font, int16 row_flags)
{
    // A row of another size is not a room_list_row and is left undrawn, so the copy below does not
    // read past its data.
    if (size != int16(sizeof(room_list_row)))
        return;
    // Works on a copy because the row arrives as untyped, constant bytes; the last byte of the
    // name is then zeroed so that %s stops within the array.
    room_list_row row;
    std::memcpy(&row, data, sizeof row);
    row.name[sizeof row.name - 1] = 0;
    rgb_color color;
    if (row_flags & _row_selected) {
        rgb_color highlight;
        get_dialog_palette_color(&highlight, 6);
        draw_rectangle(port, &highlight, row_rect, clip, 16384, get_transparency_table(0));
        get_dialog_palette_color(&color, 7);
    } else {
        get_dialog_palette_color(&color, (row_flags & _row_selectable) ? 3 : 4);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s %d %d", row.name, int(row.first_count), int(row.second_count));
    draw_text(port, nullptr, row_rect, clip, font, _style_plain, &color, text, 0, 0);
}

// Searches by room number, as row indices shift when rows are deleted. On NONE, out may hold some
// other room's row, so the caller must not use it.
int16 find_room_row(dialog *d, int16 item, int32 room, room_list_row *out)
{
    const int16 count = count_list_rows(d, item);
    for (int16 i = 0; i < count; ++i) {
        // The size goes in as the buffer's capacity and comes back changed, so it is set anew for
        // each row.
        int16 size = int16(sizeof *out);
        get_list_row_data(d, item, i, out, &size);
        if (size == int16(sizeof *out) && out->room == room)
            return i;
    }
    return int16(NONE);
}

void refresh_room_list(dialog *d, int16 item)
{
    room_hooks &rooms = get_room_hooks();
    // Ends here on most idle passes if nothing changed, which spares a search through the rows for
    // each slot.
    if (!rooms.room_list_changed())
        return;
    const int16 slots = rooms.room_slot_count();
    for (int16 room = 0; room < slots; ++room) {
        room_list_row row;
        // Looked up afresh for each room, because a deletion or addition in an earlier turn may
        // have moved the rows.
        const int16 found = find_room_row(d, item, room, &row);
        const int16 first = rooms.room_count(room, 0), second = rooms.room_count(room, 1);
        if (!rooms.room_exists(room)) {
            if (found != NONE)
                delete_list_row(d, item, found);
        } else if (found != NONE) {
            if (row.first_count != first && row.second_count != second) {
                row.first_count = first;
                row.second_count = second;
                set_list_row_data(d, item, found, &row);
            }
        } else {
            // Zero-filled so that the bytes behind the name's end are defined too; the list is
            // given the whole structure.
            room_list_row added{};
            std::snprintf(added.name, sizeof added.name, "Room %d", int(room));
            added.room = room;
            added.first_count = first;
            added.second_count = second;
            add_list_row(d, item, &added, int16(sizeof added), get_list_row_height(d, item), 1);
        }
    }
}

// Draws one entry in the layout popup_menu_add_item builds: two 4-byte values, then the text from
// byte 8. An entry of 8 bytes or fewer has no text and draws as an empty line.
void draw_popup_menu_item(bitmap_data *port, const screen_rectangle *row, const void *data, int16 size, int16 font,
                          uint16 flags)
{
    const rgb_color black{0, 0, 0, 0}, white{65535, 65535, 65535, 0};
    if (flags & _popup_item_highlighted)
        draw_rectangle(port, &black, row, nullptr, 0, nullptr);
    char text[256] = "";
    if (data && size > 8) {
        const char *in = static_cast<const char *>(data) + 8;
        // Bounded by both the entry's data and the buffer, so text without a closing zero is cut
        // off: at most 255 characters, with the last byte left for the zero.
        const size_t n = strnlen(in, size_t(size - 8) < 255 ? size_t(size - 8) : 255);
        std::memcpy(text, in, n);
        text[n] = 0;
    }
    draw_text(port, nullptr, row, nullptr, font, _style_plain, (flags & _popup_item_highlighted) ? &white : &black,
              text, 0, 0);
}

// Reads one of the two values at the front of the selected entry; which must be 0 or 1. It answers
// -1 when nothing is selected or the data is too short. A stored value of 0xFFFFFFFF also reads as
// -1, so callers cannot tell the two apart.
int32 popup_menu_value(dialog *d, int16 item, int32 which)
{
    const int32 selection = get_popup_selection(d, item);
    if (selection == NONE || selection < 0)
        return -1;
    uint32 values[2];
    int16 size = int16(sizeof values);
    get_popup_item_data(d, item, selection, values, &size);
    return size >= int16(sizeof values) ? int32(values[which]) : -1;
}

} // namespace

// ---- The picture pop-up.

icon_popup_record *get_icon_popup(dialog *d, int16 item)
{
    dialog_item *i = get_dialog_item(d, item);
    // The procedure check makes the cast valid: only these two controls store an
    // icon_popup_record. Another control built on this one must be added here, or the setters will
    // silently do nothing for it.
    if (!i || (i->procedure != icon_popup_control_proc && i->procedure != room_grid_control_proc))
        return nullptr;
    return static_cast<icon_popup_record *>(i->private_data);
}

// Keeps the grid roughly square: 16 pictures get 4 columns and 100 get 8, the maximum. No pictures
// still give 1, so that later divisions by columns hold.
int16 icon_popup_default_columns(int16 picture_count)
{
    int32 columns = integer_square_root(uint32(picture_count > 0 ? picture_count : 0));
    return int16(columns < 1 ? 1 : columns > icon_popup_maximum_columns ? icon_popup_maximum_columns : columns);
}

// Cells run left to right, then down. With 3 columns, spacing 2 and cells 20 by 10, cell 4 is
// column 1 of row 1, so its corner lies 2 + 22 = 24 right and 2 + 12 = 14 down from the given
// rectangle's.
void icon_popup_cell_rect(const icon_popup_record *p, const screen_rectangle *in, int16 cell, screen_rectangle *out)
{
    const int16 columns = p->columns > 0 ? p->columns : int16(1);
    const int16 left = int16(in->left + p->spacing + (p->cell_width + p->spacing) * (cell % columns));
    const int16 top = int16(in->top + p->spacing + (p->cell_height + p->spacing) * (cell / columns));
    *out = screen_rectangle{top, left, int16(top + p->cell_height), int16(left + p->cell_width)};
}

// Swaps the chosen position with position 0, so the choice stands first, under the button. With
// position 3 chosen, cells 0 to 4 show positions 3, 1, 2, 0, 4. The swap is its own inverse, and
// cells on both sides of it keep their places.
int16 icon_popup_cell_position(const icon_popup_record *p, int16 cell)
{
    // Nothing chosen: the positions in their order.
    if (p->selected < 0)
        return cell;
    if (cell == 0)
        return p->selected;
    if (cell == p->selected)
        return 0;
    return cell;
}

// Creation answers the new record, which get_icon_popup later finds as the item's private data,
// and disposal frees it. Click and draw do nothing without a record; other messages go to the
// dialog's default procedure.
dialog_message_result icon_popup_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        icon_popup_record *p = static_cast<icon_popup_record *>(allocate_memory(sizeof(icon_popup_record)));
        if (!p)
            return 0;
        // Zero leaves ready off, so drawing and tracking do nothing until icon_popup_set_icons has
        // found pictures of a usable size. It also leaves enable_proc empty, which lets each
        // picture be chosen.
        std::memset(p, 0, sizeof *p);
        const dialog_item_create_parameters *create = static_cast<dialog_item_create_parameters *>(parameters);
        p->closed_rect = create->definition->rect;
        // NONE and -1 are not zero, so these fields have to be set after the fill.
        p->collection = p->sequence = p->highlight_sequence = int16(NONE);
        const int16 art = load_interface_art(panel_art_collection);
        p->panel_collection = p->arrow_collection = art;
        p->panel_sequence = panel_sequence;
        p->arrow_sequence = arrow_sequence;
        p->highlighted = -1;
        p->spacing = 2;
        p->columns = p->subdivision = 1;
        p->d = d;
        p->item = item_id;
        p->draw_proc = default_cell_drawer;
        return dialog_message_result(p);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_click:
        if (icon_popup_record *p = get_icon_popup(d, item_id))
            return dialog_message_result(
                track_icon_popup(d, item_id, p, static_cast<dialog_item_action_parameters *>(parameters)->action));
        return 0;
    case _item_draw:
        if (icon_popup_record *p = get_icon_popup(d, item_id))
            draw_icon_popup(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, p);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// Starts the grid over with a new set of pictures: all are shown, in order, with default columns
// and rows and the panel closed. Layout, colours and the two procedures are kept. An invalid
// sequence leaves the record untouched.
void icon_popup_set_icons(dialog *d, int16 item, int16 collection, int16 sequence, int16 highlight_sequence, int16,
                          int16 selected_position)
{
    icon_popup_record *p = get_icon_popup(d, item);
    if (!p || !sequence_index_valid(collection, sequence))
        return;
    p->collection = collection;
    p->sequence = sequence;
    p->highlight_sequence = highlight_sequence;
    p->spacing = 2;
    p->highlighted = -1;
    p->d = d;
    p->item = item;
    // Cells take the size of the highlight picture where there is one, as it is drawn in the same
    // cell as the picture it surrounds; otherwise the first picture gives the size.
    const int16 size_sequence = highlight_sequence != NONE && sequence_index_valid(collection, highlight_sequence)
                                    ? highlight_sequence
                                    : sequence;
    p->cell_width = p->cell_height = 0;
    if (const bitmap_data *frame = get_shape_bitmap(collection, size_sequence, 0, 0, nullptr, nullptr)) {
        p->cell_width = frame->width;
        p->cell_height = frame->height;
    }
    int16 count = get_sequence_frame_count(collection, sequence, _count_all_frames);
    // Clamped to the length of the positions array, which the loop below fills; a negative answer
    // counts as no pictures.
    count = count < 0 ? int16(0) : count > icon_popup_maximum_pictures ? icon_popup_maximum_pictures : count;
    p->picture_count = count;
    p->position_count = count;
    for (int16 i = 0; i < count; ++i)
        p->positions[i] = i;
    p->columns = icon_popup_default_columns(count);
    p->subdivision = 1;
    p->rows = rows_for(p);
    // A position out of range falls back to 0, even with no pictures at all, so readers check
    // selected against position_count as well.
    p->selected = selected_position >= 0 && selected_position < count ? selected_position : int16(0);
    p->ready = p->cell_width > 0 && p->cell_height > 0;
    p->open = 0;
    compute_panel(p);
    set_dialog_item_rect(d, item, &p->closed_rect);
    redraw_dialog_item(d, item);
}

// Leaves rows as they were, so a caller who wants another shape sets rows as well. Zero or less
// becomes 1.
void icon_popup_set_columns(dialog *d, int16 item, int16 columns)
{
    if (icon_popup_record *p = get_icon_popup(d, item)) {
        p->columns = columns > 0 ? columns : int16(1);
        p->subdivision = 1;
        compute_panel(p);
    }
}

// Rows bound both the panel's height and, through shown_cells, how many positions can be reached
// while it is open.
void icon_popup_set_rows(dialog *d, int16 item, int16 rows)
{
    if (icon_popup_record *p = get_icon_popup(d, item)) {
        p->rows = rows > 0 ? rows : int16(0);
        compute_panel(p);
    }
}

void icon_popup_set_layout(dialog *d, int16 item, uint32 layout)
{
    if (icon_popup_record *p = get_icon_popup(d, item)) {
        p->layout = layout;
        compute_panel(p);
    }
}

void icon_popup_set_colors(dialog *d, int16 item, const rgb_color *colors, int16 count)
{
    icon_popup_record *p = get_icon_popup(d, item);
    // Colours given before icon_popup_set_icons has made the record ready are dropped, so the
    // order of the calls matters.
    if (!p || !p->ready || !colors)
        return;
    // Room for eight colours: more are not taken.
    const int16 n = count < 0 ? int16(0) : count > icon_popup_maximum_colors ? icon_popup_maximum_colors : count;
    // Overwrites just the first n colours; those behind them keep their earlier values.
    std::memcpy(p->colors, colors, sizeof(rgb_color) * size_t(n));
    redraw_dialog_item(d, item);
}

// Hides or shows one picture while the choice stays on the same picture. With 0, 1, 2, 3 shown and
// picture 2 chosen, hiding 1 leaves 0, 2, 3 and moves selected from 2 to 1. Hiding the chosen
// picture itself leaves selected on the one that moves into its place, or on position 0 if it was
// last.
void icon_popup_show_icon(dialog *d, int16 item, int16 picture, bool shown)
{
    icon_popup_record *p = get_icon_popup(d, item);
    if (!p || picture < 0 || picture >= p->picture_count)
        return;
    const int16 selected_picture =
        p->selected >= 0 && p->selected < p->position_count ? p->positions[p->selected] : int16(NONE);
    const int16 at = position_of(p, picture);
    if (!shown && at != NONE) {
        std::memmove(&p->positions[at], &p->positions[at + 1], sizeof(int16) * size_t(p->position_count - at - 1));
        --p->position_count;
    } else if (shown && at == NONE) {
        // Inserts in ascending order, which keeps the pictures in a fixed sequence however often
        // they come and go. A picture that is missing from the list implies a free entry, so the
        // shift stays within the array.
        int16 i = 0;
        while (i < p->position_count && p->positions[i] < picture)
            ++i;
        std::memmove(&p->positions[i + 1], &p->positions[i], sizeof(int16) * size_t(p->position_count - i));
        p->positions[i] = picture;
        ++p->position_count;
    }
    compute_panel(p);
    const int16 kept = selected_picture == NONE ? int16(NONE) : position_of(p, selected_picture);
    if (kept != NONE)
        p->selected = kept;
    else if (p->selected >= p->position_count)
        p->selected = 0;
    redraw_dialog_item(d, item);
}

// Answers a picture number, not a position, and NONE when nothing valid is chosen.
int16 icon_popup_get_selected_value(dialog *d, int16 item)
{
    const icon_popup_record *p = get_icon_popup(d, item);
    if (!p || p->selected < 0 || p->selected >= p->position_count)
        return int16(NONE);
    return p->positions[p->selected];
}

void icon_popup_select_icon(dialog *d, int16 item, int16 picture)
{
    icon_popup_record *p = get_icon_popup(d, item);
    if (!p)
        return;
    // A hidden picture is not in the list, so asking for it leaves the present choice alone.
    const int16 at = position_of(p, picture);
    if (at != NONE) {
        p->selected = at;
        redraw_dialog_item(d, item);
    }
}

// Counts hidden pictures too, so it bounds picture numbers and not positions.
int16 icon_popup_count(dialog *d, int16 item)
{
    const icon_popup_record *p = get_icon_popup(d, item);
    return p ? p->picture_count : int16(0);
}

// A null procedure brings back the default drawer, so draw_icon_popup can call draw_proc without a
// test. Nothing is redrawn here.
void icon_popup_set_draw_proc(dialog *d, int16 item, icon_popup_draw_procedure procedure)
{
    if (icon_popup_record *p = get_icon_popup(d, item))
        p->draw_proc = procedure ? procedure : default_cell_drawer;
}

void icon_popup_set_enable_proc(dialog *d, int16 item, icon_popup_enable_procedure procedure)
{
    if (icon_popup_record *p = get_icon_popup(d, item))
        p->enable_proc = procedure;
}

// ---- Rooms.

room_hooks &get_room_hooks()
{
    // Made on the first call and shared from then on, so hooks registered through this reference
    // are the ones the grid and the list use.
    static room_hooks hooks;
    return hooks;
}

dialog_message_result room_grid_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize: {
        const dialog_message_result answer = icon_popup_control_proc(message, d, item_id, parameters);
        // Must come first: it fills the positions and resets columns and rows, which the next
        // calls then set. refresh_rooms follows them because it hides missing rooms and may widen
        // the grid from those values.
        icon_popup_set_icons(d, item_id, load_interface_art(room_collection), room_picture_sequence,
                             room_highlight_sequence, 0, 0);
        icon_popup_set_columns(d, item_id, room_columns);
        icon_popup_set_rows(d, item_id, room_rows);
        icon_popup_set_layout(d, item_id, 0);
        refresh_rooms(d, item_id);
        icon_popup_set_draw_proc(d, item_id, room_cell_drawer);
        icon_popup_set_enable_proc(d, item_id, room_enabled);
        return answer;
    }
    case _item_click: {
        // Rooms may have come or gone since the last message, so the list is renewed before the
        // pointer is matched to cells.
        refresh_rooms(d, item_id);
        const dialog_message_result changed = icon_popup_control_proc(message, d, item_id, parameters);
        if (changed) {
            // The room entered may differ from the one clicked, so the button is set to the hook's
            // answer. The click still reports a change.
            const int16 room = get_room_hooks().join_next_available_room(icon_popup_get_selected_value(d, item_id), true);
            room_grid_select_room(d, item_id, room);
        }
        return changed;
    }
    default:
        return icon_popup_control_proc(message, d, item_id, parameters);
    }
}

// The button shows the room given, or none when the grid does not show that room.
void room_grid_select_room(dialog *d, int16 item, int16 room)
{
    icon_popup_record *p = get_icon_popup(d, item);
    if (!p)
        return;
    // NONE is allowed as a choice here, unlike in icon_popup_select_icon, and makes the closed
    // button empty.
    const int16 at = room == NONE ? int16(NONE) : position_of(p, room);
    if (at != p->selected) {
        p->selected = at;
        redraw_dialog_item(d, item);
    }
}
int16 room_grid_selected_room(dialog *d, int16 item) { return icon_popup_get_selected_value(d, item); }

int16 room_grid_cell_count(int16 room, int16 which)
{
    // Counts lie one entry behind the room number, so which 0 reads [1] and which 1 reads [2];
    // another value skips the counters and goes to the hook.
    const int16 own = which == 0 || which == 1 ? room_counters[which + 1] : int16(NONE);
    if (room == room_counters[0] && room != NONE && own != NONE)
        return own;
    return get_room_hooks().room_count(room, which);
}

void room_grid_set_counts(dialog *d, int16 item, int16 current, int16 second, int16 third)
{
    // Unchanged values return early, so calling this repeatedly does not redraw the grid each
    // time.
    if (room_counters[0] == current && room_counters[1] == second && room_counters[2] == third)
        return;
    room_counters[0] = current;
    room_counters[1] = second;
    room_counters[2] = third;
    redraw_dialog_item(d, item);
}

dialog_message_result room_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize:
        set_list_draw_proc(d, item_id, draw_room_list_row);
        set_list_row_height(d, item_id, get_font_line_height(get_interface_font(_interface_font_general)));
        set_list_flags(d, item_id, _list_framed | _list_draws_track | _list_keeps_selection, 1);
        return 0;
    // Asks for idle messages, on which refresh_room_list depends to keep the rows up to date.
    case _item_wants_idle:
        return 1;
    case _item_idle: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        refresh_room_list(d, item_id);
        return answer;
    }
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

// Answers the room number stored in the row, not the row's index, and NONE when nothing is
// selected or the data has another size.
int32 room_list_selected_room(dialog *d, int16 item)
{
    const int16 selected = get_selected_list_row(d, item);
    if (selected == NONE)
        return NONE;
    room_list_row row;
    int16 size = int16(sizeof row);
    get_list_row_data(d, item, selected, &row, &size);
    return size == int16(sizeof row) ? row.room : int32(NONE);
}

// ---- The text pop-up menu.

dialog_message_result popup_menu_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    // The drawer is installed before the message is passed on, so the pop-up's own initialization
    // already finds it.
    if (message == _item_initialize)
        set_popup_draw_proc(d, item_id, draw_popup_menu_item);
    return popup_control_proc(message, d, item_id, parameters);
}

int32 popup_menu_add_item(dialog *d, int16 item, uint32 first, uint32 second, const char *text)
{
    // Room for both values, 255 characters and a closing zero. The zero fill supplies that
    // terminator, which the size passed below includes: "abc" gives 8 + 3 + 1 = 12 bytes, and null
    // text gives 9.
    uint8 data[8 + 256] = {};
    std::memcpy(data, &first, 4);
    std::memcpy(data + 4, &second, 4);
    const size_t n = text ? strnlen(text, 255) : 0;
    if (n)
        std::memcpy(data + 8, text, n);
    return add_popup_item(d, item, data, int16(8 + n + 1));
}

int32 popup_menu_selected_first(dialog *d, int16 item) { return popup_menu_value(d, item, 0); }
int32 popup_menu_selected_second(dialog *d, int16 item) { return popup_menu_value(d, item, 1); }

} // namespace vask
