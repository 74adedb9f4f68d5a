// Popup menus: the 'popu' procedure, its item array, opening into a column that stays
// inside the dialog, tracking and scrolling while the button is held, and drawing.
// The registry hands it items; the game's map popup replaces its item drawer.
#include "bitmap_dialogs/popup_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "input/action_queue.h"
#include "tag_files/string_definitions.h"

#include <cstring>

namespace vask {

namespace {

// Runs a popup menu from one record per dialog item, which owns an array of items and a private
// copy of each item's data. While the button is held, click messages open the column once, pick
// the row under the pointer and scroll at the ends; the release closes it and keeps or restores
// the selection. The window first_shown to last_shown links the parts: opening sizes it, scrolling
// shifts it, closing and set_popup_selection shrink it to one row, and drawing places rows
// relative to it. The item rectangle must agree with that window, so both change together on
// opening and closing.
constexpr int32 initial_items_allocated = 5;
constexpr int16 arrow_offset = 18;

const rgb_color black = {0, 0, 0, 0};
const rgb_color white = {65535, 65535, 65535, 0};
const rgb_color mid_grey = {32767, 32767, 32767, 0};

// Rows are never shorter than a pixel, so a popup without a font still divides.
int32 row_height(const popup_control *popup) { return max_of<int32>(popup->item_height, 1); }

// The range test comes before the array read, so a selection that names no item simply counts as
// not enabled.
bool item_enabled(const popup_control *popup, int32 n)
{
    return n >= 0 && n < popup->item_count && !(popup->items[n].flags & _popup_item_disabled);
}

// Frees the data blocks but keeps the array and its capacity for the next fill. The selection and
// the shown window are left as they were.
void free_items(popup_control *popup)
{
    for (int32 i = 0; i < popup->item_count; ++i)
        free_memory(popup->items[i].data);
    popup->item_count = 0;
}

void set_in_front(dialog *d, int16 id, bool in_front)
{
    if (dialog_item *item = get_dialog_item(d, id))
        item->flags = in_front ? uint16(item->flags | _item_in_front) : uint16(item->flags & ~_item_in_front);
}

} // namespace

dialog_message_result popup_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        const dialog_item_create_parameters *create = static_cast<dialog_item_create_parameters *>(parameters);
        popup_control *popup = static_cast<popup_control *>(allocate_memory(sizeof(popup_control)));
        if (!popup)
            return 0;
        std::memset(popup, 0, sizeof *popup);
        popup->items = static_cast<popup_item *>(allocate_memory(initial_items_allocated * sizeof(popup_item)));
        // A popup without its array is not created: the record is released and 0 returned, so
        // later code can rely on items being there.
        if (!popup->items) {
            free_memory(popup);
            return 0;
        }
        popup->signature = popup_control_signature;
        popup->draw_proc = draw_popup_item_text;
        popup->items_allocated = initial_items_allocated;
        popup->selection = popup->saved_selection = NONE;
        popup->first_shown = popup->last_shown = NONE;
        popup->font = get_dialog_font();
        popup->item_height = get_font_line_height(int16(popup->font));
        popup->closed_rect = create->definition->rect;
        // One row plus 2 pixels for the shadow that draw_popup_control takes off again: a top of
        // 100 and a line height of 12 give a bottom of 114.
        popup->closed_rect.bottom = int16(popup->closed_rect.top + popup->item_height + 2);
        return reinterpret_cast<dialog_message_result>(popup);
    }
    case _item_initialize:
        // The defined rectangle gives way to the closed one, one row high, which the popup also
        // returns to when it closes.
        if (popup_control *popup = get_popup_control(d, item_id))
            set_dialog_item_rect(d, item_id, &popup->closed_rect);
        return 0;
    case _item_dispose: {
        popup_control *popup = static_cast<popup_control *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (popup) {
            free_items(popup);
            free_memory(popup->items);
            free_memory(popup);
        }
        return 0;
    }
    case _item_click: {
        popup_control *popup = get_popup_control(d, item_id);
        dialog_item *item = get_dialog_item(d, item_id);
        if (!popup || !item || popup->item_count == 0)
            return 0;
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        const point2d point = {action->pointer_x, action->pointer_y};
        // Measured against the rectangle as it stands before this event opens or closes the popup,
        // so a release is judged against the open column.
        const bool inside = point_in_rectangle(&item->rect, &point);
        dialog_message_result hit = 0;
        if (test_input_action_bit(action, _function_primary_button)) {
            if (!inside) {
                // The column stays open while the pointer is outside; only the highlight goes. A
                // release there then finds nothing to keep.
                popup->selection = NONE;
            } else {
                // Does nothing when the column is already open, so it can run on each event while
                // the button is held.
                open_popup_control(d, item_id, 1, 0);
                // item->rect is read after the opening call, because that call moves the top of
                // the item up to the first shown row.
                const int32 row = (int32(point.y) - item->rect.top) / row_height(popup);
                // The pin is needed for the shadow: three rows of 12 make an item 38 high, and a
                // pointer 36 below its top gives row 3, which is brought back to row 2.
                const int32 under = pin<int32>(popup->first_shown + row, popup->first_shown, popup->last_shown);
                // A disabled item is never highlighted, so a release over it takes nothing.
                popup->selection = item_enabled(popup, under) ? under : NONE;
                // Resting on an end row scrolls the column one item per event.
                if (under == popup->first_shown && under != 0) {
                    // Both ends move together, so the number of rows keeps matching the open
                    // rectangle. The selection was taken before the shift and is picked afresh on
                    // the next event.
                    popup->first_shown -= 1;
                    popup->last_shown -= 1;
                } else if (under == popup->last_shown && under != popup->item_count - 1) {
                    popup->first_shown += 1;
                    popup->last_shown += 1;
                }
            }
        } else {
            // Released over an item that can be taken: it is kept; anywhere else (outside
            // the column, or over a disabled item) the selection from before is restored.
            open_popup_control(d, item_id, 0, inside && item_enabled(popup, popup->selection) ? 1 : 0);
            // A release reports a hit whether the new selection was kept or the old one restored.
            hit = 1;
        }
        redraw_dialog_item(d, item_id);
        return hit;
    }
    case _item_draw:
        draw_popup_control(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

popup_control *get_popup_control(dialog *d, int16 id) { return static_cast<popup_control *>(get_dialog_item_data(d, id)); }

int32 add_popup_item(dialog *d, int16 id, const void *data, int16 size)
{
    popup_control *popup = get_popup_control(d, id);
    if (!popup || size < 0)
        return NONE;
    // Capacity grows in steps, 5 to 10 to 15. The array and its capacity are replaced only once
    // the larger block exists, so a failure leaves the popup as it was.
    if (popup->item_count >= popup->items_allocated) {
        const int32 grown = popup->items_allocated + popup_item_growth;
        void *items = reallocate_memory(popup->items, uint32(grown) * uint32(sizeof(popup_item)));
        if (!items)
            return NONE;
        popup->items = static_cast<popup_item *>(items);
        popup->items_allocated = grown;
    }
    // At least one byte is requested, so an item of size 0 still has a block of its own; its
    // recorded size remains 0.
    void *copy = allocate_memory(uint32(max_of<int16>(size, 1)));
    // An item without its data is not an item: the caller hears of it.
    if (!copy)
        return NONE;
    if (size > 0)
        std::memcpy(copy, data, size_t(size));
    popup_item &item = popup->items[popup->item_count];
    item.data = copy;
    item.flags = 0;
    item.size = size;
    // The count goes up last, after the slot is filled, so a failed add never leaves a half-made
    // item in the list.
    return popup->item_count++;
}

int32 add_popup_string(dialog *d, int16 id, const char *text)
{
    if (!text)
        return NONE;
    // The limit keeps the size within int16: 32766 + 1 = 32767. A longer text is cut there and its
    // stored copy has no closing NUL.
    return add_popup_item(d, id, text, int16(strnlen(text, 32766) + 1));
}

// The result points into the array, which add_popup_item may move when it grows, so it must not be
// held across an add.
popup_item *get_popup_item(dialog *d, int16 id, int32 n)
{
    popup_control *popup = get_popup_control(d, id);
    return popup && n >= 0 && n < popup->item_count ? &popup->items[n] : nullptr;
}

void get_popup_item_data(dialog *d, int16 id, int32 n, void *out, int16 *size)
{
    const popup_item *item = get_popup_item(d, id, n);
    // The capacity is read before *size is overwritten. With a capacity of 4 and an item of 10
    // bytes, 4 bytes are copied and *size becomes 10, which tells the caller that the data was
    // cut. A null size copies nothing.
    const int16 capacity = size ? *size : int16(0);
    if (item && out && capacity > 0)
        std::memcpy(out, item->data, size_t(min_of(capacity, item->size)));
    if (size)
        *size = item ? item->size : int16(0);
}

void enable_popup_item(dialog *d, int16 id, int32 n, int32 enable)
{
    if (popup_item *item = get_popup_item(d, id, n))
        item->flags = enable ? uint16(item->flags & ~_popup_item_disabled) : uint16(item->flags | _popup_item_disabled);
}

int32 count_popup_items(dialog *d, int16 id)
{
    popup_control *popup = get_popup_control(d, id);
    // NONE means there is no such popup, as opposed to 0 for an empty one.
    return popup ? popup->item_count : NONE;
}

int32 get_popup_selection(dialog *d, int16 id)
{
    popup_control *popup = get_popup_control(d, id);
    return popup ? popup->selection : NONE;
}

void set_popup_selection(dialog *d, int16 id, int32 n)
{
    popup_control *popup = get_popup_control(d, id);
    if (!popup)
        return;
    // An index outside a filled list is ignored and the old selection stays; on an empty list any
    // index resets the popup to NONE. A disabled item is accepted here.
    if (n >= 0 && n < popup->item_count) {
        popup->first_shown = popup->selection = popup->last_shown = n;
        redraw_dialog_item(d, id);
    } else if (popup->item_count == 0) {
        popup->first_shown = popup->selection = popup->last_shown = NONE;
        redraw_dialog_item(d, id);
    }
}

void set_popup_draw_proc(dialog *d, int16 id, popup_draw_procedure procedure)
{
    if (popup_control *popup = get_popup_control(d, id)) {
        popup->draw_proc = procedure;
        redraw_dialog_item(d, id);
    }
}

void delete_all_popup_items(dialog *d, int16 id)
{
    // Selection and window still hold their old indices afterwards. Drawing copes, since its last
    // row is limited to item_count - 1 = -1, but set_popup_selection is needed to reset them.
    if (popup_control *popup = get_popup_control(d, id))
        free_items(popup);
}

void fill_popup_from_string_list(dialog *d, int16 id, tag string_list)
{
    fill_popup_from_string_list_masked(d, id, string_list, 0xFFFFFFFFu);
}

void fill_popup_from_string_list_masked(dialog *d, int16 id, tag string_list, uint32 mask)
{
    const int16 list = load_string_list(string_list);
    if (list == NONE)
        return;
    const int16 count = string_list_count(list);
    for (int16 i = 0; i < count; ++i) {
        const int32 n = add_popup_string(d, id, get_string_from_list(list, i));
        // The bit follows the string's place in the list, not the item index n, which differs if
        // the popup already held items. A mask of 5 enables strings 0 and 2. The test on 32 keeps
        // the shift within the mask's width; strings from 32 on are disabled.
        if (n != NONE)
            enable_popup_item(d, id, n, i < 32 && (mask & (1u << i)) ? 1 : 0);
    }
    if (count > 0)
        set_popup_selection(d, id, 0);
}

void open_popup_control(dialog *d, int16 id, int32 open, int32 keep)
{
    popup_control *popup = get_popup_control(d, id);
    if (!popup)
        return;
    if (open && !popup->is_open) {
        // Taken only on the change from closed to open. Saving it on later events would replace it
        // with whatever the pointer last passed over.
        popup->saved_selection = popup->selection;
        popup->is_open = 1;
        const int32 h = row_height(popup);
        // With no selection the column opens as if item 0 were chosen.
        const int32 s = pin<int32>(popup->selection, 0, max_of<int32>(popup->item_count - 1, 0));
        // The open column stays inside the dialog's rectangle.
        const int32 above = max_of<int32>(min_of<int32>(s, popup->closed_rect.top / h), 0);
        // With 10 items, selection 4, rows of 12, a closed box from 30 to 44 and a dialog 100
        // high, above is min(4, 2) = 2 and below is min(5, 4) = 4. Items 2 to 8 show in a
        // rectangle from 6 to 92, and the selected row stays where the closed box was.
        const int32 below = max_of<int32>(
            min_of<int32>(popup->item_count - s - 1, (int32(rectangle_height(&d->rect)) - popup->closed_rect.bottom) / h),
            0);
        screen_rectangle r = popup->closed_rect;
        r.top = int16(r.top - above * h);
        r.bottom = int16(r.bottom + below * h);
        set_dialog_item_rect(d, id, &r);
        popup->first_shown = s - above;
        popup->last_shown = s + below;
        // The open column is drawn over the items it reaches, those defined before the
        // popup too (the name field above the scoring popup, the map list beside it).
        set_in_front(d, id, true);
    } else if (!open && popup->is_open) {
        popup->is_open = 0;
        if (!keep)
            popup->selection = popup->saved_selection;
        set_in_front(d, id, false);
        set_dialog_item_rect(d, id, &popup->closed_rect);
        // Must follow the restore above, so that the closed box shows the selection that finally
        // holds.
        popup->first_shown = popup->last_shown = popup->selection;
    }
}

void draw_popup_control(bitmap_data *port, dialog *d, int16 id)
{
    popup_control *popup = get_popup_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!popup || !item)
        return;
    const screen_rectangle r = item->rect;
    screen_rectangle area = r;
    // The last 2 pixels on the right and bottom belong to the shadow; its two strips start 2
    // pixels in, which sets it off from the box.
    area.right = int16(area.right - 2);
    area.bottom = int16(area.bottom - 2);
    draw_rectangle(port, &white, &area, nullptr, 0, nullptr);
    screen_rectangle shadow;
    set_rectangle(&shadow, int16(area.left + 2), area.bottom, int16(area.right + 2), int16(area.bottom + 2));
    draw_rectangle(port, &black, &shadow, nullptr, 0, nullptr);
    set_rectangle(&shadow, area.right, int16(area.top + 2), int16(area.right + 2), int16(area.bottom + 2));
    draw_rectangle(port, &black, &shadow, nullptr, 0, nullptr);
    screen_rectangle outline = area;
    inset_rectangle(&outline, -1, -1);
    frame_rectangle(port, &black, &outline, nullptr, 0, nullptr);

    const int32 h = row_height(popup);
    auto row_rect = [&](int32 n, screen_rectangle *row) {
        // Rows count from first_shown: with first_shown 2 and rows of 12, item 4 lies 24 to 36
        // below the top.
        set_rectangle(row, area.left, int16(area.top + (n - popup->first_shown) * h), area.right,
                      int16(area.top + (n - popup->first_shown + 1) * h));
    };
    screen_rectangle row;
    // Arrows mark items beyond the shown rows. They are drawn before the items, so a highlighted
    // row is painted over its arrow.
    if (popup->first_shown != popup->last_shown) {
        if (popup->first_shown > 0) {
            row_rect(popup->first_shown, &row);
            draw_popup_arrow(port, &row, 0);
        }
        if (popup->last_shown < popup->item_count - 1) {
            row_rect(popup->last_shown, &row);
            draw_popup_arrow(port, &row, 1);
        }
    }
    if (popup->first_shown == NONE && popup->last_shown == NONE)
        return;
    // The window can outlive the items it was set for, so it is cut to the present list before the
    // array is read.
    const int32 first = max_of<int32>(popup->first_shown, 0);
    const int32 last = min_of<int32>(popup->last_shown, popup->item_count - 1);
    for (int32 n = first; n <= last; ++n) {
        const popup_item &entry = popup->items[n];
        // The highlight goes into a local copy, so it never reaches the flags stored with the
        // item.
        uint16 flags = entry.flags;
        if (popup->is_open && n == popup->selection)
            flags |= _popup_item_highlighted;
        row_rect(n, &row);
        if (popup->draw_proc)
            popup->draw_proc(port, &row, entry.data, entry.size, int16(popup->font), flags);
    }
}

void draw_popup_item_text(bitmap_data *port, const screen_rectangle *row, const void *data, int16 size, int16 font,
                          uint16 flags)
{
    const rgb_color *color = &black;
    if (flags & _popup_item_highlighted) {
        draw_rectangle(port, &black, row, nullptr, 0, nullptr);
        color = &white;
    }
    // Tested after the highlight, so grey wins when both flags are set.
    if (flags & _popup_item_disabled)
        color = &mid_grey;
    // The item's bytes need not end in a NUL: only its size is read.
    char text[256];
    // At most 255 characters are taken, which leaves the last place of the buffer for the NUL.
    const size_t length = data && size > 0 ? strnlen(static_cast<const char *>(data), min_of<size_t>(size_t(size), 255))
                                            : 0;
    if (length)
        std::memcpy(text, data, length);
    text[length] = 0;
    draw_text(port, nullptr, row, nullptr, font, _style_plain, color, text, 0, 0);
}

void draw_popup_arrow(bitmap_data *port, const screen_rectangle *row, int32 down)
{
    static const int16 lengths[6] = {11, 9, 7, 5, 3, 1};
    const int16 top = int16(row->top + (rectangle_height(row) - 6) / 2);
    for (int16 n = 0; n < 6; ++n) {
        // Each line starts one pixel further right and is two shorter, so the triangle stays
        // centred on right - 13: the first runs from right - 18 to right - 8, the last is the
        // single point right - 13. Pointing down, the widest line is on top; pointing up, it is at
        // the bottom.
        const int16 x = int16(row->right - arrow_offset + n);
        const int16 y = down ? int16(top + n) : int16(top + 6 - n);
        draw_line(port, &black, 0, nullptr, nullptr, point2d{x, y}, point2d{int16(x + lengths[n] - 1), y});
    }
}

} // namespace vask
