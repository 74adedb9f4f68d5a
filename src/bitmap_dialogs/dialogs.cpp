// The dialog manager: the open-dialog list, input routing, focus, flashes, the
// modal loop, invalidation and the interface pass's drawing. Callers open, run and
// dispose dialogs; the main loop reaches the hooks through the frame drawing's table.
// Everything runs on the main thread.
#include "bitmap_dialogs/dialogs.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "shell/world_clock.h"

#include <cctype>
#include <cstring>

namespace vask {

namespace {

// Keeps the open dialogs in one list, oldest first, sends input to them and repaints what was
// marked. An event passes from dialogs_handle_event to a dialog's shortcuts, focus and tracked
// item; a hit starts a flash, and the item-hit procedure is called when a later event ends that
// flash. Changes only mark items and dirty rectangles, which draw_dialogs paints afterwards.
// Because filters and item-hit procedures may dispose of dialogs, code that calls them must check
// dialog_is_open before using the dialog again. The hooks have to be filled before a font is asked
// for or a modal loop runs.
dialog *dialog_list = nullptr;   // the oldest first; the tail is the frontmost
// The dialog of the innermost modal loop; null when no loop runs or when its dialog was disposed
// of, which is how that loop learns to stop.
dialog *modal = nullptr;
// The item whose flash ended in the modal dialog, or whose key was taken there; any value but NONE
// ends the loop.
int16 modal_hit = NONE;

// Each running modal loop keeps the dialog of the loop it interrupted, to give back
// when it ends; a dialog disposed meanwhile is struck from them all, so that no outer
// loop gets a freed dialog back.
struct interrupted_modal_loop {
    dialog *d;
    interrupted_modal_loop *next;   // the loop that one interrupted in turn
};
interrupted_modal_loop *interrupted_loops = nullptr;

dialog_hooks hooks = {};

// Counted down by one per event: from 9, the first five events (8 to 4) show the item pressed, the
// next three (3 to 1) show it released, and the ninth reports the hit.
constexpr int32 flash_events = 9;
constexpr int16 maximum_dialogs_offered_input = 64;
constexpr int32 flash_released_events = 3;
constexpr int16 key_code_escape = 0;
constexpr int16 key_code_tab = 30;
constexpr int16 key_code_return = 56;
constexpr int16 key_code_enter = 98;
// How far a focused control's frame reaches outside its rectangle.
constexpr int16 focus_frame_outset = 4;

const rgb_color black_color = {0, 0, 0, 0};

// Compares addresses and never reads d, so it can be asked about a dialog that may already be
// freed.
bool dialog_is_open(const dialog *d)
{
    for (const dialog *open = dialog_list; open; open = open->next)
        if (open == d)
            return true;
    return false;
}

void item_interface_rect(const dialog *d, const dialog_item *item, screen_rectangle *r)
{
    *r = item->rect;
    offset_rectangle(r, d->rect.left, d->rect.top);
}

void invalidate_dialog_rect(dialog *d, const screen_rectangle *r)
{
    if (!(d->state & _dialog_visible))
        return;
    screen_rectangle inside;
    if (!intersect_rectangles(r, &d->rect, &inside))
        return;
    // The union is made in interface coordinates and then moved to the dialog's own, in which the
    // item rectangles are kept.
    screen_rectangle dirty = d->dirty_rect;
    union_rect(&dirty, &inside);
    offset_rectangle(&dirty, int16(-d->rect.left), int16(-d->rect.top));
    // An item that touches the area is repainted whole, which grows the area; the
    // growth can reach further items, so the walk repeats until nothing changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (dialog_item *item = d->items; item; item = item->next) {
            if (item->flags & _item_hidden)
                continue;
            // Already due to be painted whole. Skipping these items also ends the outer loop,
            // since each item can be marked only once per call.
            if ((item->flags & _item_must_draw) && !(item->flags & _item_erase_background))
                continue;
            screen_rectangle overlap;
            if (!intersect_rectangles(&item->rect, &dirty, &overlap))
                continue;
            // The separate erase is dropped because the background of the whole dirty area, which
            // now includes this item, is erased before the items are drawn.
            item->flags = uint16((item->flags | _item_must_draw) & ~_item_erase_background);
            union_rect(&dirty, &item->rect);
            changed = true;
        }
    }
    offset_rectangle(&dirty, d->rect.left, d->rect.top);
    d->dirty_rect = dirty;
}

// A dialog repaints whole items, so what it repaints can reach past r; every dialog in
// front of it is invalidated over that grown area as well, or the items behind would
// be drawn over it.
void invalidate_dialog_chain(dialog *d, const screen_rectangle *r)
{
    screen_rectangle area = *r;
    for (; d; d = d->next) {
        invalidate_dialog_rect(d, &area);
        // The dirty rectangle may also hold earlier damage; the dialogs further in front have to
        // be repainted over that as well.
        if ((d->state & _dialog_visible) && !dialog_rectangle_is_empty(&d->dirty_rect))
            union_rect(&area, &d->dirty_rect);
    }
}

void redraw_item(dialog *d, dialog_item *item)
{
    screen_rectangle r;
    item_interface_rect(d, item, &r);
    d->state |= _dialog_items_need_drawing;
    // The item erases its own rectangle when it is drawn, so the dialog's dirty rectangle can stay
    // as it is.
    item->flags |= _item_must_draw | _item_erase_background;
    // Dialogs in front would be painted over by this item, so they are invalidated over its
    // rectangle.
    if ((d->state & _dialog_visible) && d->next)
        invalidate_dialog_chain(d->next, &r);
}

void start_dialog_item_flash(dialog *d, int16 id, int32 count)
{
    // A flash still running is dropped: its item is shown released and its hit is not reported.
    if (d->flash_item != NONE) {
        if (dialog_item *old = get_dialog_item(d, d->flash_item)) {
            old->value = 0;
            redraw_item(d, old);
        }
    }
    dialog_item *item = get_dialog_item(d, id);
    if (!item)
        return;
    if (item->flags & _item_flashes) {
        item->value = 1;
        d->flash_countdown = count;
    } else {
        item->value = 0;
        // For an item that does not flash, the next event takes the count to -1, which reports the
        // hit at once.
        d->flash_countdown = 0;
    }
    d->flash_item = id;
    redraw_item(d, item);
}

// Advances a running flash; nonzero while one runs (the event is then not handled).
// The item-hit procedure may dispose the dialog, so nothing touches it afterwards.
int32 update_dialog_item_flash(dialog *d)
{
    if (d->flash_item == NONE)
        return 0;
    d->flash_countdown -= 1;
    dialog_item *item = get_dialog_item(d, d->flash_item);
    if (d->flash_countdown > flash_released_events) {
        if (item) {
            item->value = 1;
            redraw_item(d, item);
        }
    } else if (d->flash_countdown >= 1) {
        if (item) {
            item->value = 0;
            redraw_item(d, item);
        }
    } else {
        // The id is copied and the flash ended before the procedure runs, because it may free the
        // dialog or start another flash.
        const int16 id = d->flash_item;
        d->flash_item = NONE;
        d->flash_countdown = 0;
        if (d == modal)
            modal_hit = id;
        if (d->item_hit_proc)
            d->item_hit_proc(d, id);
    }
    return 1;
}

// Codes -128..255 compare through the character set's upper-case table.
int32 key_upper(int32 code)
{
    // toupper accepts only values of an unsigned char, hence the cast: 'a' (97) gives 65, and -1
    // is looked up as 255.
    if (code >= -128 && code <= 255)
        return std::toupper(uint8(code));
    return code;
}

// The first matching item in list order takes the key. Disabled and hidden items are passed over,
// so with a disabled default item Return can still reach the focused control.
int32 dialog_handle_shortcut_keys(dialog *d, const input_action *action)
{
    for (dialog_item *item = d->items; item; item = item->next) {
        if (item->flags & (_item_disabled | _item_hidden))
            continue;
        bool hit = false;
        if (item->id == d->default_item &&
            (action->key_code == key_code_return || action->key_code == key_code_enter))
            hit = true;
        if (item->id == d->cancel_item &&
            ((action->character == '.' && test_input_action_bit(action, _function_command_modifier)) ||
             action->key_code == key_code_escape))
            hit = true;
        // A key_modifier of NONE means that no modifier is needed, not that none may be held.
        if (item->key != NONE && action->character != NONE &&
            key_upper(item->key) == key_upper(action->character) &&
            (item->key_modifier == NONE || test_input_action_bit(action, item->key_modifier)))
            hit = true;
        if (hit) {
            // The null action stands for a click in the middle of the item. The filter may close
            // the dialog during this call, so the walk ends here without reading the item again.
            hit_dialog_item(d, nullptr, item->id);
            return 1;
        }
    }
    return 0;
}

// Answers nonzero when the dialog used the action; the dialog may have been
// disposed by its item-hit procedure when this returns.
int32 dialog_handle_event(dialog *d, input_action *action)
{
    if (dialog_handle_shortcut_keys(d, action))
        return 1;

    // For the modal dialog, timer_period is the limit of passes in modal_dialog, so it is not
    // counted down here.
    if (d != modal && d->timer_period != NONE) {
        d->timer_countdown = int16(d->timer_countdown - 1);
        if (d->timer_countdown <= 0) {
            // Restarted before the call, since the dialog may be gone after it.
            d->timer_countdown = d->timer_period;
            if (d->item_hit_proc) {
                // NONE in place of an item id tells the procedure that the timer ran out.
                d->item_hit_proc(d, int16(NONE));
                if (!dialog_is_open(d))
                    return 0;
            }
        }
    }

    int32 used = 0;
    if (action->key_code != NONE) {
        if (action->key_code == key_code_tab && !(d->flags & _dialog_no_tab_focus)) {
            // Plain Tab asks for backward: the list runs from the last defined item, so going back
            // through it follows the order of definition. With Shift the order is reversed.
            used = select_next_dialog_focus(d, test_input_action_bit(action, _function_shift_modifier) ? 0 : 1);
        } else if (dialog_item *focus = get_dialog_item(d, d->focus_item)) {
            dialog_item_action_parameters parameters = {action};
            if (send_dialog_item_message(d, focus, _item_key, &parameters)) {
                const int16 id = focus->id;
                if (d == modal)
                    modal_hit = id;
                // Marked before the item-hit procedure runs, which may close the dialog.
                redraw_item(d, focus);
                if (d->item_hit_proc) {
                    d->item_hit_proc(d, id);
                    if (!dialog_is_open(d))
                        return 1;
                }
                used = 1;
            }
        }
    }

    screen_rectangle interface_rect;
    get_interface_rectangle(&interface_rect);
    point2d point;
    // From here on the point is in dialog coordinates: a pointer at 300, with the interface at 80
    // and the dialog at 100, gives 120.
    point.x = int16(action->pointer_x - interface_rect.left - d->rect.left);
    point.y = int16(action->pointer_y - interface_rect.top - d->rect.top);
    screen_rectangle bounds = d->rect;
    offset_rectangle(&bounds, int16(-d->rect.left), int16(-d->rect.top));
    if ((test_input_action_bit(action, _function_primary_button_pressed) ||
         test_input_action_bit(action, _function_third_button)) &&
        point_in_rectangle(&bounds, &point)) {
        // A press on the bare dialog finds NONE, but still counts as used, so it does not reach
        // the dialogs behind.
        d->tracked_item = find_dialog_item_at(d, &point);
        used = 1;
    }
    // The item pressed first gets each event until the button is released, even when the pointer
    // has left it; this is what lets a control follow a drag.
    if (d->tracked_item != NONE) {
        input_action click = *action;
        click.pointer_x = point.x;
        click.pointer_y = point.y;
        const int16 tracked = d->tracked_item;
        hit_dialog_item(d, &click, tracked);
        // The item filter may have closed the dialog.
        if (!dialog_is_open(d))
            return 1;
        // Tested after the item got the event, so that it sees the release, which the default
        // procedure needs for a hit.
        if (!test_input_action_bit(action, _function_primary_button))
            d->tracked_item = NONE;
        used = 1;
    }
    return used;
}

// The next pointer is read after the message, so an idle handler must not dispose of its item or
// of the dialog.
void idle_dialog(dialog *d)
{
    for (dialog_item *item = d->items; item; item = item->next) {
        if (!(item->flags & _item_wants_idle_flag))
            continue;
        if (send_dialog_item_message(d, item, _item_idle, nullptr))
            redraw_item(d, item);
    }
}

void erase_dialog_background(bitmap_data *port, dialog *d, const screen_rectangle *clip)
{
    screen_rectangle bounds;
    // The background is placed over the whole dialog and only the clip limits it, so that a
    // repainted patch lines up with the picture around it.
    set_rectangle(&bounds, 0, 0, rectangle_width(&d->rect), rectangle_height(&d->rect));
    if (d->background_collection != NONE)
        draw_shape_frame(port, d->background_collection, d->background_sequence, int16(NONE), &bounds, clip, nullptr,
                         0, 0);
    else if (d->state & _dialog_background_color_set)
        draw_rectangle(port, &d->background_color, &bounds, clip, 0, nullptr);
}

// Works in two passes over the items: the first erases backgrounds and marks what the erasing
// damaged, the second draws and clears the marks. Both use dialog coordinates, so the port's
// origin must be the dialog's top-left corner.
void draw_dialog_items(bitmap_data *port, dialog *d)
{
    // An item redrawn over its erased background would wipe the items overlapping it (a
    // dialog's buttons on its picture): the backgrounds are erased first, and every
    // shown item over an erased rectangle draws again, in the drawing order.
    for (dialog_item *item = d->items; item; item = item->next) {
        if ((item->flags & _item_hidden) || !(item->flags & _item_must_draw) ||
            !(item->flags & _item_erase_background))
            continue;
        erase_dialog_background(port, d, &item->rect);
        for (dialog_item *other = d->items; other; other = other->next) {
            screen_rectangle overlap;
            // The overlapped item is marked to draw but not to erase, so marking it damages no
            // further items and one pass is enough.
            if (other != item && !(other->flags & _item_hidden) &&
                intersect_rectangles(&item->rect, &other->rect, &overlap))
                other->flags |= _item_must_draw;
        }
    }
    // Where items overlap, the earlier-defined one is drawn over the later one (the list
    // runs from the last defined), except that items in front are drawn last of all: an
    // open popup's column is drawn whole over the items it reaches, whichever came first.
    for (const uint16 in_front : {uint16(0), uint16(_item_in_front)}) {
        for (dialog_item *item = d->items; item; item = item->next) {
            if ((item->flags & _item_hidden) || !(item->flags & _item_must_draw) ||
                (item->flags & _item_in_front) != in_front)
                continue;
            dialog_item_draw_parameters parameters = {port, uint16(item->id == d->focus_item ? 1 : 0)};
            send_dialog_item_message(d, item, _item_draw, &parameters);
            item->flags = uint16(item->flags & ~(_item_must_draw | _item_erase_background));
        }
    }
}

// Step 5 of drawing a dialog, into a bitmap whose origin is the dialog's top-left.
void draw_dialog_contents(bitmap_data *port, dialog *d)
{
    // A dirty area is erased as a whole before the items are drawn; without one, each marked item
    // erases only its own rectangle.
    if (!dialog_rectangle_is_empty(&d->dirty_rect)) {
        screen_rectangle dirty = d->dirty_rect;
        offset_rectangle(&dirty, int16(-d->rect.left), int16(-d->rect.top));
        erase_dialog_background(port, d, &dirty);
        draw_dialog_items(port, d);
    } else if (d->state & _dialog_items_need_drawing) {
        draw_dialog_items(port, d);
        d->offscreen_changed = 1;
    }
    // Both requests are cleared once they are met, or the dialog would be drawn again on each
    // pass.
    d->dirty_rect = empty_dialog_rectangle;
    d->state = uint16(d->state & ~_dialog_items_need_drawing);
}

// The port narrowed to a window onto the dialog's rectangle, so that the items draw
// in dialog coordinates. A dialog whose top-left corner lies outside the port has no
// such window and is not drawn.
void draw_dialog_into_port(bitmap_data *port, dialog *d)
{
    const int32 left = d->rect.left, top = d->rect.top;
    // Cuts the window at the port's edge: a dialog from 500 to 700 in a port 640 wide gets a
    // window 140 wide.
    const int32 width = min_of<int32>(int32(d->rect.right) - left, int32(port->width) - left);
    const int32 height = min_of<int32>(int32(d->rect.bottom) - top, int32(port->height) - top);
    const bool drawable = left >= 0 && top >= 0 && width > 0 && height > 0 &&
                          !(port->flags & _bitmap_run_length_encoded) &&
                          ((port->flags & _bitmap_single_base_address) || port->row_addresses) && port->base;
    if (!drawable) {
        // The requests are dropped although nothing was drawn; otherwise get_dialogs_update_rect
        // would go on reporting the dialog.
        d->dirty_rect = empty_dialog_rectangle;
        d->state = uint16(d->state & ~_dialog_items_need_drawing);
        return;
    }
    bitmap_data window = *port;
    window.width = int16(width);
    window.height = int16(height);
    // The window addresses its rows from one base and a row length, since the port's row table
    // begins at the port's own corner.
    window.flags = _bitmap_single_base_address;
    window.base = bitmap_pixel_address(port, int16(left), int16(top));
    window.row_addresses = nullptr;
    window.data_size = port->data_size > uint32(window.base - port->base)
                           ? port->data_size - uint32(window.base - port->base)
                           : 0;
    // The row length is the distance between the first two rows, which relies on evenly spaced
    // rows.
    if (port->row_addresses && port->height > 1)
        window.bytes_per_row = int16(port->row_addresses[1] - port->row_addresses[0]);
    draw_dialog_contents(&window, d);
}

// The caller must have unlinked the item already. The private data is freed by the procedure that
// gets the message, not here.
void dispose_item(dialog *d, dialog_item *item)
{
    dialog_item_dispose_parameters parameters = {item->private_data};
    send_dialog_item_message(d, item, _item_dispose, &parameters);
    free_memory(item);
}

} // namespace

// ---- Fonts.

dialog_hooks &get_dialog_hooks() { return hooks; }

int16 get_dialog_font() { return hooks.interface_font(0); }

// ---- Drawing shared by the controls.

uint16 control_translucency(int32 intensity, uint32 dimming)
{
    // The result is a translucency, where 0 is solid: intensity 256 without dimming gives 0,
    // intensity 128 gives 32768, and full dimming gives 65535. The intensity has to lie between 0
    // and 256, or the cast to 16 bits wraps.
    const uint32 opacity = (uint32(intensity) * (65535u - min_of<uint32>(dimming, 65535u))) / 256u;
    return uint16(~opacity);
}

void draw_control_well(bitmap_data *port, const screen_rectangle *rectangle)
{
    const transparency_table table = get_transparency_table(0);
    frame_rectangle(port, &black_color, rectangle, nullptr, 32768, table);
    screen_rectangle inside = *rectangle;
    // The fill stays inside the frame, so that the frame's pixels are not darkened twice.
    inset_rectangle(&inside, 1, 1);
    draw_rectangle(port, &black_color, &inside, nullptr, 21845, table);
}

// Draws a half-clear frame 4 pixels outside the rectangle and a solid one 3 pixels outside.
// show_dialog_item invalidates by the same focus_frame_outset, so a wider frame needs a larger
// constant.
void draw_control_focus_frame(bitmap_data *port, const screen_rectangle *rectangle)
{
    screen_rectangle outer = *rectangle;
    inset_rectangle(&outer, -focus_frame_outset, -focus_frame_outset);
    frame_rectangle(port, &black_color, &outer, nullptr, 32768, get_transparency_table(0));
    screen_rectangle inner = *rectangle;
    inset_rectangle(&inner, -3, -3);
    frame_rectangle(port, &black_color, &inner, nullptr, 0, nullptr);
}

void art_bounds_around(int16 collection, int16 sequence, const screen_rectangle *rectangle, screen_rectangle *out)
{
    // The art is placed with its key point on the centre: for a rectangle from 100 to 141 the
    // centre is 120, and a frame 30 wide with its key at 8 covers 112 to 142.
    const int16 center_x = int16(rectangle->left + rectangle_width(rectangle) / 2);
    const int16 center_y = int16(rectangle->top + rectangle_height(rectangle) / 2);
    *out = *rectangle;
    const int16 frames = get_sequence_frame_count(collection, sequence, _count_all_frames);
    for (int16 i = 0; i < frames; ++i) {
        point2d key = {0, 0};
        const bitmap_data *bitmap = get_shape_bitmap(collection, sequence, int16(NONE), i, &key, nullptr);
        if (!bitmap)
            continue;
        screen_rectangle frame;
        set_rectangle(&frame, int16(center_x - key.x), int16(center_y - key.y), int16(center_x - key.x + bitmap->width),
                      int16(center_y - key.y + bitmap->height));
        // Adds the frames one by one, so the result has room for each frame of the sequence and
        // not just for the first.
        union_rect(out, &frame);
    }
}

int16 dialog_art_collection() { return load_collection(dialog_art_collection_tag); }

// ---- Rectangles.

bool dialog_rectangle_is_empty(const screen_rectangle *r) { return r->top >= r->bottom || r->right <= r->left; }

void union_rect(screen_rectangle *a, const screen_rectangle *b)
{
    // An empty a is replaced, because its corner, often 0, 0, would otherwise pull the union
    // towards it. An empty b is not tested and would still stretch a.
    if (dialog_rectangle_is_empty(a)) {
        *a = *b;
        return;
    }
    a->top = min_of(a->top, b->top);
    a->left = min_of(a->left, b->left);
    a->bottom = max_of(a->bottom, b->bottom);
    a->right = max_of(a->right, b->right);
}

// ---- Lifetime and the modal loop.

dialog *new_dialog(tag dialog_code, dialog_item_hit_procedure item_hit, dialog_item_filter_procedure item_filter,
                   int16 timer_period, uint16 flags)
{
    dialog *d = static_cast<dialog *>(allocate_memory(sizeof(dialog)));
    if (!d)
        return nullptr;
    std::memset(d, 0, sizeof *d);
    d->state = (flags & _dialog_hidden) ? 0 : _dialog_visible;
    d->background_collection = (flags & _dialog_no_background) ? int16(NONE) : dialog_art_collection();
    d->background_sequence = dialog_background_sequence;
    d->signature = dialog_signature;
    d->item_hit_proc = item_hit;
    d->item_filter_proc = item_filter;
    d->flags = flags;
    d->timer_period = timer_period;
    d->timer_countdown = timer_period;
    d->items = nullptr;
    // Zeroed memory is not enough here, as NONE is what marks an unused id.
    d->focus_item = d->tracked_item = d->flash_item = d->default_item = d->cancel_item = int16(NONE);
    d->dirty_rect = empty_dialog_rectangle;

    // The items are made before the dialog joins the list, so dialog_is_open answers false for it
    // while their create messages run.
    read_dialog_definition(d, dialog_code, &d->rect, 0);

    if (flags & _dialog_centered) {
        screen_rectangle own = d->rect, interface_rect, centered;
        // Both rectangles are moved to 0, 0 first, so the centred one is relative to the
        // interface: a dialog of 200 by 100 in 640 by 480 gets its corner at 220, 190.
        offset_rectangle(&own, int16(-own.left), int16(-own.top));
        get_interface_rectangle(&interface_rect);
        offset_rectangle(&interface_rect, int16(-interface_rect.left), int16(-interface_rect.top));
        center_rectangle_in_rectangle(&interface_rect, &own, &centered, _center_both);
        d->rect = centered;
    }
    select_next_dialog_focus(d, 1);

    d->next = nullptr;
    if (!dialog_list) {
        dialog_list = d;
    } else {
        // A new dialog goes to the tail, which makes it the frontmost.
        dialog *tail = dialog_list;
        while (tail->next)
            tail = tail->next;
        tail->next = d;
    }
    redraw_dialog(d);
    d->offscreen_changed = 1;
    return d;
}

// Runs the frontmost dialog until an item is hit, the dialog is disposed of or its pass limit runs
// out; the last two answer NONE unless a hit was noted in the same pass. The dialog is not
// disposed of here.
int16 modal_dialog()
{
    dialog *front = get_frontmost_dialog();
    if (!front)
        return int16(NONE);
    // A modal dialog opened by an item-hit procedure of another runs inside the
    // other's loop; the outer loop's dialog and interrupted state come back after it.
    interrupted_modal_loop outer = {modal, interrupted_loops};
    // The record lives on this call's stack, so it must be taken off the list again before the
    // function returns.
    interrupted_loops = &outer;
    const int16 outer_hit = modal_hit;
    game_data_record *game = get_game_data();
    const uint16 outer_previous_state = game->previous_game_state;

    modal_hit = int16(NONE);
    modal = front;
    int16 limit = front->timer_period;
    game->previous_game_state = game->game_state;
    game->game_state = _state_modal_dialog;
    for (;;) {
        hooks.run_main_loop_pass();
        if (modal_hit != NONE)
            break;
        // The dialog was disposed inside the pass: nothing is left to wait for.
        if (modal != front)
            break;
        if (limit != NONE) {
            limit = int16(limit - 1);
            // The limit is tested after a pass, so a timer period of 0 gives one pass and a period
            // of 3 gives four.
            if (limit < 0)
                break;
        } else {
            // A dialog waiting for the player sleeps between the timer's ticks; a
            // caller's own loop (a pass limit) decides its pace itself.
            hooks.wait_after_idle_pass();
        }
    }
    // The order matters: the state is restored from the previous-state field before that field
    // gets back its outer value.
    game->game_state = game->previous_game_state;
    game->previous_game_state = outer_previous_state;
    const int16 hit = modal_hit;
    interrupted_loops = outer.next;
    // This is null if the outer dialog was disposed of meanwhile, which makes the outer loop stop
    // too.
    modal = outer.d;
    modal_hit = outer_hit;
    return hit;
}

// A pointer that is not in the list is ignored without being read. The dialog leaves the list
// before its items are disposed of, so their procedures run with dialog_is_open already false for
// it.
void dispose_dialog(dialog *d)
{
    if (!d)
        return;
    dialog **link = &dialog_list;
    while (*link && *link != d)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = d->next;
    // The modal loop must not run on, or hand input to, a freed dialog.
    if (d == modal)
        modal = nullptr;
    for (interrupted_modal_loop *loop = interrupted_loops; loop; loop = loop->next)
        if (loop->d == d)
            loop->d = nullptr;
    if (d->offscreen_bitmap)
        free_memory(d->offscreen_bitmap);
    // Every item goes with the dialog, whatever its id.
    while (dialog_item *item = d->items) {
        // Unlinked before its dispose message, so the item can no longer be found by id while it
        // is being destroyed.
        d->items = item->next;
        dispose_item(d, item);
    }
    // Copied because the rectangle is needed after the dialog is freed, to repaint the dialogs
    // that lie in that area.
    const screen_rectangle old = d->rect;
    free_memory(d);
    invalidate_dialogs_rect(&old);
}

void check_dialog_list()
{
    for (dialog *d = dialog_list; d; d = d->next) {
    }
}

// ---- Main-loop hooks.

int32 dialogs_handle_event(input_action *action)
{
    if (modal) {
        // A running flash takes the whole event, so no further input reaches the modal dialog
        // until the hit is reported.
        if (update_dialog_item_flash(modal))
            return 0;
        if (modal && (modal->state & _dialog_visible))
            return dialog_handle_event(modal, action);
        // While a modal dialog exists, the other dialogs are offered nothing, even when the modal
        // one is hidden.
        return 0;
    }
    // Every open dialog is offered the action, the frontmost first. A procedure called
    // on the way may close dialogs, so each is checked again before it is used.
    dialog *order[maximum_dialogs_offered_input];
    int16 count = 0;
    for (dialog *d = dialog_list; d; d = d->next) {
        if (count == maximum_dialogs_offered_input) {
            // Past the limit the oldest dialogs drop out, never the frontmost.
            std::memmove(order, order + 1, sizeof order - sizeof order[0]);
            --count;
        }
        order[count++] = d;
    }
    for (int16 n = int16(count - 1); n >= 0; --n) {
        dialog *d = order[n];
        if (!dialog_is_open(d))
            continue;
        // A dialog that is flashing skips the event, but the dialogs behind it are still offered
        // it.
        if (update_dialog_item_flash(d))
            continue;
        if ((d->state & _dialog_visible) && dialog_handle_event(d, action))
            return 1;
    }
    return 0;
}

void idle_dialogs()
{
    // Only the modal dialog is idled while there is one, so controls in the other dialogs stand
    // still.
    if (modal) {
        idle_dialog(modal);
        return;
    }
    for (dialog *d = dialog_list; d; d = d->next)
        idle_dialog(d);
}

int32 get_dialogs_update_rect(screen_rectangle *rectangle, uint32 *clear_screen)
{
    *rectangle = empty_dialog_rectangle;
    *clear_screen = 0;
    for (dialog *d = dialog_list; d; d = d->next) {
        if (!(d->state & _dialog_visible))
            continue;
        // This is the same condition as in draw_dialogs. If the two drift apart, a dialog is
        // reported and not drawn, or drawn outside the reported area.
        if ((!modal && (d->flags & _dialog_redraw_every_pass)) || !dialog_rectangle_is_empty(&d->dirty_rect) ||
            (d->state & _dialog_items_need_drawing))
            union_rect(rectangle, &d->rect);
        // Set for a visible dialog even if it has nothing to draw itself.
        if (d->flags & _dialog_clears_screen_while_visible)
            *clear_screen = 1;
    }
    return dialog_rectangle_is_empty(rectangle) ? 0 : 1;
}

int32 draw_dialogs(bitmap_data *port)
{
    if (!port)
        return 0;
    int32 drawn = 0;
    // Runs from the oldest to the frontmost, so that dialogs in front are painted last.
    for (dialog *d = dialog_list; d; d = d->next) {
        if (!(d->state & _dialog_visible))
            continue;
        if (!modal && (d->flags & _dialog_redraw_every_pass))
            redraw_dialog(d);
        if (dialog_rectangle_is_empty(&d->dirty_rect) && !(d->state & _dialog_items_need_drawing))
            continue;
        if (d->flags & _dialog_clear_screen_once) {
            screen_rectangle whole;
            set_rectangle(&whole, 0, 0, port->width, port->height);
            draw_rectangle(port, &black_color, &whole, nullptr, 0, nullptr);
            // The flag goes after one fill, or the screen would turn black again at the dialog's
            // next redraw.
            d->flags = uint16(d->flags & ~_dialog_clear_screen_once);
        }
        draw_dialog_into_port(port, d);
        drawn = 1;
    }
    return drawn;
}

void invalidate_dialogs_rect(const screen_rectangle *rectangle) { invalidate_dialog_chain(dialog_list, rectangle); }

int32 rect_under_dialogs(const screen_rectangle *rectangle)
{
    for (dialog *d = dialog_list; d; d = d->next) {
        screen_rectangle overlap;
        if ((d->state & _dialog_visible) && intersect_rectangles(rectangle, &d->rect, &overlap))
            return 1;
    }
    return 0;
}

int32 next_dialog_with_buffer(dialog_buffer_iterator_record *iterator)
{
    // A null d in the iterator starts at the oldest dialog. Between calls the dialog it holds must
    // stay open, since the walk goes on from its next pointer.
    for (dialog *d = iterator->d ? iterator->d->next : dialog_list; d; d = d->next) {
        if (d->offscreen_bitmap) {
            dialog_buffer_iterator(d, iterator);
            return 1;
        }
    }
    return 0;
}

void dialog_buffer_iterator(dialog *d, dialog_buffer_iterator_record *iterator)
{
    iterator->d = d;
    iterator->left = d->rect.left;
    iterator->top = d->rect.top;
    iterator->bitmap = d->offscreen_bitmap;
    iterator->reserved = 0;
}

// Here the port's origin must be the dialog's top-left corner. Nothing is painted unless the
// dialog or one of its items was marked.
void draw_dialog(bitmap_data *port, dialog *d)
{
    if (port && d && (d->state & _dialog_visible))
        draw_dialog_contents(port, d);
}

// ---- Appearance and geometry.

void set_dialog_visible(dialog *d, int32 visible)
{
    if (visible) {
        // Must be set before the redraw, because invalidate_dialog_rect ignores a hidden dialog.
        d->state |= _dialog_visible;
        redraw_dialog(d);
    } else {
        d->state = uint16(d->state & ~_dialog_visible);
    }
}

void set_dialog_rect(dialog *d, const screen_rectangle *rectangle)
{
    d->rect = *rectangle;
    redraw_dialog(d);
}

void get_dialog_rect(const dialog *d, screen_rectangle *rectangle) { *rectangle = d->rect; }

// Marks nothing for redraw, so the caller has to do that for the new background to show.
void set_dialog_background(dialog *d, int16 collection, int16 sequence)
{
    d->background_collection = collection;
    d->background_sequence = sequence;
}

void set_dialog_background_color(dialog *d, const rgb_color *color)
{
    d->background_color = *color;
    redraw_dialog(d);
    d->state |= _dialog_background_color_set;
}

void get_dialog_palette_color(rgb_color *color, int16 n)
{
    get_sequence_swatch_color(dialog_art_collection(), dialog_palette_sequence, n, color);
}

void redraw_dialog(dialog *d)
{
    // Old damage is dropped first: after a move it would still be in the old place and would
    // stretch the new dirty area back to it.
    d->dirty_rect = empty_dialog_rectangle;
    d->state = uint16(d->state & ~_dialog_items_need_drawing);
    const screen_rectangle whole = d->rect;
    invalidate_dialog_chain(d, &whole);
}

void redraw_all_dialogs()
{
    for (dialog *d = dialog_list; d; d = d->next)
        redraw_dialog(d);
}

int16 count_dialog_items(const dialog *d)
{
    int16 n = 0;
    for (const dialog_item *item = d->items; item; item = item->next)
        ++n;
    return n;
}

// ---- Items.

dialog_item *get_dialog_item(dialog *d, int16 id)
{
    // A null dialog is accepted and finds nothing. If two items share an id, the one added last is
    // found.
    if (!d)
        return nullptr;
    for (dialog_item *item = d->items; item; item = item->next)
        if (item->id == id)
            return item;
    return nullptr;
}

// Null means that there is no such item or that its create message answered 0; controls have to
// test for both.
void *get_dialog_item_data(dialog *d, int16 id)
{
    dialog_item *item = get_dialog_item(d, id);
    return item ? item->private_data : nullptr;
}

void set_dialog_item_refcon(dialog *d, int16 id, uint32 refcon)
{
    if (dialog_item *item = get_dialog_item(d, id))
        item->refcon = refcon;
}

uint32 get_dialog_item_refcon(dialog *d, int16 id)
{
    dialog_item *item = get_dialog_item(d, id);
    return item ? item->refcon : 0;
}

void get_dialog_item_rect(dialog *d, int16 id, screen_rectangle *rectangle)
{
    access_dialog_item_rect(d, id, rectangle, 0);
}

void set_dialog_item_rect(dialog *d, int16 id, const screen_rectangle *rectangle)
{
    screen_rectangle copy = *rectangle;
    access_dialog_item_rect(d, id, &copy, 1);
}

// A missing item leaves the rectangle unread and unwritten. Setting invalidates twice, once where
// the item was and once where it goes, so that the old place is repainted as well.
void access_dialog_item_rect(dialog *d, int16 id, screen_rectangle *rectangle, int32 set)
{
    dialog_item *item = get_dialog_item(d, id);
    if (!item)
        return;
    if (!set) {
        *rectangle = item->rect;
        return;
    }
    screen_rectangle r;
    item_interface_rect(d, item, &r);
    invalidate_dialog_chain(d, &r);
    item->rect = *rectangle;
    item_interface_rect(d, item, &r);
    invalidate_dialog_chain(d, &r);
}

int32 dialog_item_enabled(dialog *d, int16 id)
{
    dialog_item *item = get_dialog_item(d, id);
    return item && !(item->flags & _item_disabled) ? 1 : 0;
}

void enable_dialog_item(dialog *d, int16 id, int32 enable)
{
    dialog_item *item = get_dialog_item(d, id);
    if (!item)
        return;
    const uint16 old_flags = item->flags;
    if (enable) {
        item->flags = uint16(item->flags & ~_item_disabled);
    } else if (!(item->flags & _item_disabled)) {
        item->flags |= _item_disabled;
        // An item disabled while it is being pressed loses the tracking and the flash, so a press
        // already begun does not end in a hit.
        if (d->tracked_item == id) {
            d->flash_item = d->tracked_item = int16(NONE);
            d->flash_countdown = 0;
            item->value = 0;
            redraw_item(d, item);
        }
    }
    if (item->flags != old_flags) {
        // NONE in the second field says that the visibility did not change; show_dialog_item fills
        // the pair the other way round.
        dialog_item_state_parameters parameters = {enable, NONE};
        send_dialog_item_message(d, item, _item_state_changed, &parameters);
        redraw_item(d, item);
    }
}

int32 dialog_item_visible(dialog *d, int16 id)
{
    dialog_item *item = get_dialog_item(d, id);
    return item && !(item->flags & _item_hidden) ? 1 : 0;
}

void show_dialog_item(dialog *d, int16 id, int32 show)
{
    dialog_item *item = get_dialog_item(d, id);
    if (!item)
        return;
    const uint16 old_flags = item->flags;
    if (show) {
        item->flags = uint16(item->flags & ~_item_hidden);
    } else if (!(item->flags & _item_hidden)) {
        item->flags |= _item_hidden;
        // As with disabling, hiding an item in mid-press ends the press without a hit.
        if (d->tracked_item == id) {
            d->flash_item = d->tracked_item = int16(NONE);
            d->flash_countdown = 0;
            item->value = 0;
        }
    }
    if (item->flags != old_flags) {
        dialog_item_state_parameters parameters = {NONE, show};
        send_dialog_item_message(d, item, _item_state_changed, &parameters);
        screen_rectangle r;
        item_interface_rect(d, item, &r);
        // A focused item's frame is drawn around its rectangle, and goes with it.
        const bool focus_hidden = !show && d->focus_item == id;
        if (focus_hidden)
            inset_rectangle(&r, -focus_frame_outset, -focus_frame_outset);
        invalidate_dialog_chain(d, &r);
        // Keys typed after it is hidden go to the item Tab would move to, or to none.
        if (focus_hidden && !select_next_dialog_focus(d, 1)) {
            dialog_item_focus_parameters losing = {0};
            send_dialog_item_message(d, item, _item_focus, &losing);
            // No other item took the focus, so the hidden one is told that it lost it and the
            // dialog is left without a focus.
            d->focus_item = int16(NONE);
        }
    }
}

void redraw_dialog_item(dialog *d, int16 id)
{
    if (dialog_item *item = get_dialog_item(d, id))
        redraw_item(d, item);
}

// The item is not asked whether it takes the focus, unlike in select_next_dialog_focus. An id that
// is not found, such as NONE, just removes the focus. The whole dialog is redrawn because focus
// frames reach outside the items.
void set_dialog_focus_item(dialog *d, int16 id)
{
    if (dialog_item *old = get_dialog_item(d, d->focus_item)) {
        dialog_item_focus_parameters losing = {0};
        send_dialog_item_message(d, old, _item_focus, &losing);
    }
    d->focus_item = id;
    if (dialog_item *item = get_dialog_item(d, id)) {
        dialog_item_focus_parameters gaining = {1};
        send_dialog_item_message(d, item, _item_focus, &gaining);
    }
    redraw_dialog(d);
}

int16 get_dialog_focus_item(const dialog *d) { return d->focus_item; }

int32 select_next_dialog_focus(dialog *d, int32 backward)
{
    const int16 n = count_dialog_items(d);
    if (n == 0)
        return 0;
    int32 i = get_dialog_item_index(d, d->focus_item);
    // Without a focused item the search goes forward, whatever the caller asked for.
    const int32 step = (i != NONE && backward) ? -1 : 1;
    dialog_item *found = nullptr;
    // Tries each item at most once. The current one comes last, so it can keep the focus when no
    // other item accepts.
    for (int16 k = 0; k < n && !found; ++k) {
        // Adding n keeps the remainder from going negative: stepping back from 0 among 4 items
        // gives 3.
        i = (i + step + n) % n;
        dialog_item *item = get_nth_dialog_item(d, int16(i));
        dialog_item_focus_parameters offer = {1};
        if (item && send_dialog_item_message(d, item, _item_focus, &offer))
            found = item;
    }
    if (!found)
        return 0;
    // The old item is told first and the new one after it. When both are the same item it must end
    // up focused, and the offer made in the search came too early for that.
    if (dialog_item *old = get_dialog_item(d, d->focus_item)) {
        dialog_item_focus_parameters losing = {0};
        send_dialog_item_message(d, old, _item_focus, &losing);
    }
    d->focus_item = found->id;
    dialog_item_focus_parameters gaining = {1};
    send_dialog_item_message(d, found, _item_focus, &gaining);
    redraw_dialog(d);
    return 1;
}

void set_dialog_default_item(dialog *d, int16 id)
{
    if (d->default_item != NONE) {
        redraw_dialog_item(d, d->default_item);
        if (dialog_item *item = get_dialog_item(d, id))
            item->key = item->key_modifier = int16(NONE);
    }
    d->default_item = id;
    redraw_dialog_item(d, id);
}

int16 get_dialog_default_item(const dialog *d) { return d->default_item; }

// Marks both the item that loses the role and the one that gets it; the role itself is looked up
// in dialog_handle_shortcut_keys for Escape and the command period.
void set_dialog_cancel_item(dialog *d, int16 id)
{
    if (d->cancel_item != NONE)
        redraw_dialog_item(d, d->cancel_item);
    d->cancel_item = id;
    redraw_dialog_item(d, id);
}

void set_dialog_item_key(dialog *d, int16 id, int16 key, int16 modifier)
{
    if (dialog_item *item = get_dialog_item(d, id)) {
        item->key = key;
        item->key_modifier = modifier;
    }
}

// Runs the filter, sends the click and, if the item reports a hit, starts its flash. During a drag
// this happens for each event, so a filter is called far more often than there are hits. The
// item-hit procedure runs later, when the flash ends.
int32 hit_dialog_item(dialog *d, const input_action *action, int16 id)
{
    // A filter may close the dialog, whatever it answers.
    if (d->item_filter_proc && (!d->item_filter_proc(d, id) || !dialog_is_open(d)))
        return 0;
    dialog_item *item = get_dialog_item(d, id);
    if (!item)
        return 0;
    input_action click;
    if (action) {
        click = *action;
    } else {
        std::memset(&click, 0, sizeof click);
        const game_data_record *game = get_game_data();
        click.time = game ? uint32(game->real_time_counter.load()) : 0;
        click.character = int16(NONE);
        click.key_code = int16(NONE);
        // The made-up click lies in the middle of the item with no button held, which the default
        // procedure takes as a release inside, and so as a hit.
        click.pointer_x = int16(item->rect.left + rectangle_width(&item->rect) / 2);
        click.pointer_y = int16(item->rect.top + rectangle_height(&item->rect) / 2);
    }
    dialog_item_action_parameters parameters = {&click};
    // A click can hit another item in turn, whose filter may close the dialog.
    if (!send_dialog_item_message(d, item, _item_click, &parameters) || !dialog_is_open(d))
        return 0;
    start_dialog_item_flash(d, id, flash_events);
    return 1;
}

// Where items overlap, the one defined last answers, because the list starts with it. Disabled and
// hidden items let the point through to the others.
int16 find_dialog_item_at(dialog *d, const point2d *point)
{
    for (dialog_item *item = d->items; item; item = item->next)
        if (!(item->flags & (_item_disabled | _item_hidden)) && point_in_rectangle(&item->rect, point))
            return item->id;
    return int16(NONE);
}

// Counts from the head of the list, so index 0 is the item added last; get_nth_dialog_item counts
// in the same way.
int16 get_dialog_item_index(dialog *d, int16 id)
{
    int16 n = 0;
    for (dialog_item *item = d->items; item; item = item->next, ++n)
        if (item->id == id)
            return n;
    return int16(NONE);
}

dialog_item *get_nth_dialog_item(dialog *d, int16 n)
{
    if (n < 0)
        return nullptr;
    dialog_item *item = d->items;
    for (; item && n > 0; --n)
        item = item->next;
    return item;
}

int32 get_nth_focusable_item(dialog *d, int16 n, int16 *id)
{
    dialog_item *item = get_nth_dialog_item(d, n);
    dialog_item_focus_parameters offer = {1};
    // The focus message serves as the question: a nonzero answer means that the item accepts. The
    // focus of the dialog is not moved.
    if (!item || !send_dialog_item_message(d, item, _item_focus, &offer))
        return 0;
    *id = item->id;
    return 1;
}

// Ids start at 1, so this takes all items with a positive id.
void dispose_dialog_items(dialog *d) { dispose_dialog_items_after(d, 0); }

void dispose_dialog_items_after(dialog *d, int16 id)
{
    dialog_item **link = &d->items;
    // Keeps a pointer to the link rather than to the item, so the head needs no special case. With
    // ids 1 to 5 and an id of 3, items 4 and 5 go.
    while (dialog_item *item = *link) {
        if (item->id > id) {
            *link = item->next;
            dispose_item(d, item);
        } else {
            link = &item->next;
        }
    }
}

dialog_message_result send_dialog_item_message(dialog *d, dialog_item *item, uint32 message, void *parameters)
{
    // An item without a procedure answers 0 to everything, so it is never drawn, focused or hit.
    return item && item->procedure ? item->procedure(message, d, item->id, parameters) : 0;
}

dialog *get_frontmost_dialog()
{
    dialog *d = dialog_list;
    while (d && d->next)
        d = d->next;
    return d;
}

dialog *get_modal_dialog() { return modal; }

} // namespace vask
