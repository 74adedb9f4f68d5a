// The dialog manager: the open dialogs (back to front), their items, focus, key
// equivalents, the modal loop, invalidation and drawing. Every menu, panel and
// status bar of the game is one of its dialogs. The main loop drives it through the
// table the entry file registers with the frame drawing; callers open, run and
// dispose dialogs and reach their items by id.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "graphics/bitmaps.h"
#include "graphics/drawing.h"

#include <cstdint>

namespace vask {

struct input_action;
struct dialog;
struct dialog_item;

// The ten messages of a control procedure, in the order of an item's life: 0, 1
// and 8 at creation; 3 to 7 and 9 while it lives; 2 when it is disposed.
enum dialog_item_message : uint32 {
    _item_create = 0,          // dialog_item_create_parameters -> private data
    _item_initialize = 1,      // dialog_item_initialize_parameters
    _item_dispose = 2,         // dialog_item_dispose_parameters
    _item_click = 3,           // dialog_item_action_parameters -> nonzero: a hit
    _item_key = 4,             // dialog_item_action_parameters -> nonzero: the key was used
    _item_focus = 5,           // dialog_item_focus_parameters -> nonzero: focus accepted
    _item_draw = 6,            // dialog_item_draw_parameters
    _item_state_changed = 7,   // dialog_item_state_parameters
    _item_wants_idle = 8,      // no parameters -> nonzero: idle messages wanted
    _item_idle = 9,            // no parameters -> nonzero: redraw the item
};

struct dialog_item_definition;

struct dialog_item_create_parameters {
    const dialog_item_definition *definition;
    const void *text;   // the item's text; for items added at run time the caller's parameter
};
struct dialog_item_initialize_parameters {
    dialog_item *item;
};
struct dialog_item_dispose_parameters {
    void *private_data;
};
struct dialog_item_action_parameters {
    input_action *action;   // its point in dialog coordinates
};
struct dialog_item_focus_parameters {
    int32 gaining;   // 1 offered or given the focus, 0 losing it
};
struct dialog_item_draw_parameters {
    bitmap_data *port;   // a window onto the dialog: dialog coordinates
    uint16 focused;
};
struct dialog_item_state_parameters {
    int32 enabled;   // NONE when unchanged
    int32 visible;   // NONE when unchanged
};

// A control procedure. The result is pointer-wide because the create message
// answers the item's private data.
using dialog_message_result = uintptr_t;
using dialog_item_procedure = dialog_message_result (*)(uint32 message, dialog *d, int16 item_id, void *parameters);
using dialog_item_hit_procedure = void (*)(dialog *d, int16 item_id);
using dialog_item_filter_procedure = int32 (*)(dialog *d, int16 item_id);

enum dialog_item_flags : uint16 {
    _item_disabled = 0x1,
    _item_hidden = 0x2,
    _item_must_draw = 0x8,
    _item_wants_idle_flag = 0x10,
    _item_flashes = 0x20,
    _item_erase_background = 0x40,
    // Drawn after every other item, over those it overlaps: an open popup's column
    // reaches over the items around it (set and cleared by the item itself).
    _item_in_front = 0x80,
};

struct dialog_item {
    dialog_item_procedure procedure;   // null for a type nobody registered: no messages
    int16 id;
    uint16 flags;
    int16 value;                       // the press highlight
    screen_rectangle rect;             // dialog coordinates
    void *private_data;
    int16 key;                         // key equivalent (a character), NONE
    int16 key_modifier;                // input action bit it needs, NONE
    dialog_item *next;
    uint32 refcon;
};

enum dialog_creation_flags : uint16 {
    _dialog_redraw_every_pass = 0x1,
    _dialog_hidden = 0x2,
    _dialog_no_background = 0x4,
    _dialog_unused_flag = 0x8,
    _dialog_centered = 0x10,
    _dialog_no_tab_focus = 0x20,
    _dialog_clears_screen_while_visible = 0x40,
    _dialog_clear_screen_once = 0x80,
};

enum dialog_state_flags : uint16 {
    _dialog_visible = 0x1,
    _dialog_items_need_drawing = 0x2,
    _dialog_background_color_set = 0x4,
};

constexpr uint32 dialog_signature = four_cc("DLOG");
constexpr tag dialog_art_collection_tag = four_cc("baie");
constexpr int16 dialog_background_sequence = 5;
constexpr int16 dialog_palette_sequence = 13;

struct dialog {
    int16 background_collection;
    int16 background_sequence;
    rgb_color background_color;
    screen_rectangle rect;         // interface coordinates
    screen_rectangle dirty_rect;   // interface coordinates; empty when top >= bottom or right <= left
    int16 tracked_item;
    uint16 flags;                  // creation flags
    uint16 state;
    uint32 signature;
    int16 focus_item;
    int16 timer_period;            // modal pass limit, non-modal timer period; NONE
    int16 timer_countdown;
    int16 default_item;
    int16 cancel_item;
    dialog_item_hit_procedure item_hit_proc;
    dialog_item_filter_procedure item_filter_proc;
    dialog_item *items;            // most recently created first
    dialog *next;                  // the dialog in front of this one
    int16 flash_item;
    int32 flash_countdown;
    bitmap_data *offscreen_bitmap; // the accelerated display's copy; never made here
    uint32 offscreen_changed;
};

// What the toolkit takes from the modules above it, registered by the program at
// start-up before any dialog opens; each entry does nothing (or answers as noted)
// until then.
struct dialog_hooks {
    // The game interface: the font of an interface font slot (every standard control
    // draws with slot 0). NONE until registered, and then no text is drawn.
    hook<int16(int16 slot)> interface_font{"interface_font", [](int16) { return int16(NONE); }};
    // The program: one pass of the main loop, run by the modal loop until an item is hit.
    hook<void()> run_main_loop_pass{"run_main_loop_pass"};
    // The program: after a pass of a loop without a pass limit, sleeps until the input
    // timer's next tick when the pass had nothing to do.
    hook<void()> wait_after_idle_pass{"wait_after_idle_pass"};
    // The program: the events waiting, taken while a progress bar is drawn.
    hook<int32()> process_system_events{"process_system_events"};
};
dialog_hooks &get_dialog_hooks();
int16 get_dialog_font();

// ---- Dialog lifetime and the modal loop.

// NULL only when the record cannot be allocated; a missing definition gives a
// dialog without items and with a zero rectangle.
dialog *new_dialog(tag dialog_code, dialog_item_hit_procedure item_hit, dialog_item_filter_procedure item_filter,
                   int16 timer_period, uint16 flags);
// Runs main-loop passes for the frontmost dialog until an item is hit (its id) or
// the pass limit runs out (NONE). The game state is _state_modal_dialog meanwhile.
int16 modal_dialog();
void dispose_dialog(dialog *d);
// When the current map is disposed: walks the list and changes nothing.
void check_dialog_list();

// ---- Main-loop hooks.

int32 dialogs_handle_event(input_action *action);
void idle_dialogs();
int32 get_dialogs_update_rect(screen_rectangle *rectangle, uint32 *clear_screen);
int32 draw_dialogs(bitmap_data *port);
void invalidate_dialogs_rect(const screen_rectangle *rectangle);
int32 rect_under_dialogs(const screen_rectangle *rectangle);

// The accelerated display's buffers; with the software display no dialog has one.
struct dialog_buffer_iterator_record {
    dialog *d;
    int16 left, top;
    bitmap_data *bitmap;
    uint32 reserved;
};
int32 next_dialog_with_buffer(dialog_buffer_iterator_record *iterator);
void dialog_buffer_iterator(dialog *d, dialog_buffer_iterator_record *iterator);
// Draws one visible dialog into a bitmap that is already the dialog's own.
void draw_dialog(bitmap_data *port, dialog *d);

// ---- Appearance and geometry.

void set_dialog_visible(dialog *d, int32 visible);
void set_dialog_rect(dialog *d, const screen_rectangle *rectangle);
void get_dialog_rect(const dialog *d, screen_rectangle *rectangle);
void set_dialog_background(dialog *d, int16 collection, int16 sequence);
void set_dialog_background_color(dialog *d, const rgb_color *color);
void get_dialog_palette_color(rgb_color *color, int16 n);
void redraw_dialog(dialog *d);
void redraw_all_dialogs();
int16 count_dialog_items(const dialog *d);

// ---- Items, by id (an id no item has does nothing and answers 0, NULL or NONE).

dialog_item *get_dialog_item(dialog *d, int16 id);
void *get_dialog_item_data(dialog *d, int16 id);
void set_dialog_item_refcon(dialog *d, int16 id, uint32 refcon);
uint32 get_dialog_item_refcon(dialog *d, int16 id);
void get_dialog_item_rect(dialog *d, int16 id, screen_rectangle *rectangle);
void set_dialog_item_rect(dialog *d, int16 id, const screen_rectangle *rectangle);
void access_dialog_item_rect(dialog *d, int16 id, screen_rectangle *rectangle, int32 set);
int32 dialog_item_enabled(dialog *d, int16 id);
void enable_dialog_item(dialog *d, int16 id, int32 enable);
int32 dialog_item_visible(dialog *d, int16 id);
void show_dialog_item(dialog *d, int16 id, int32 show);
void redraw_dialog_item(dialog *d, int16 id);
void set_dialog_focus_item(dialog *d, int16 id);
int16 get_dialog_focus_item(const dialog *d);
int32 select_next_dialog_focus(dialog *d, int32 backward);
void set_dialog_default_item(dialog *d, int16 id);
int16 get_dialog_default_item(const dialog *d);
void set_dialog_cancel_item(dialog *d, int16 id);
void set_dialog_item_key(dialog *d, int16 id, int16 key, int16 modifier);
int32 hit_dialog_item(dialog *d, const input_action *action, int16 id);
int16 find_dialog_item_at(dialog *d, const point2d *point);
int16 get_dialog_item_index(dialog *d, int16 id);
dialog_item *get_nth_dialog_item(dialog *d, int16 n);
int32 get_nth_focusable_item(dialog *d, int16 n, int16 *id);
void dispose_dialog_items(dialog *d);
void dispose_dialog_items_after(dialog *d, int16 id);

// Sends a message to an item; 0 for an item without a procedure.
dialog_message_result send_dialog_item_message(dialog *d, dialog_item *item, uint32 message, void *parameters);

// ---- Rectangles.

// The empty rectangle that unions start from.
constexpr screen_rectangle empty_dialog_rectangle = {32767, 32767, -32768, -32768};
bool dialog_rectangle_is_empty(const screen_rectangle *r);
void union_rect(screen_rectangle *a, const screen_rectangle *b);

// ---- Drawing shared by the controls.

// The 16-bit complement of (intensity x (65535 - dimming)) / 256: about 256 for an
// enabled, undimmed control (intensity 255) and about 33024 for a disabled one (127).
uint16 control_translucency(int32 intensity, uint32 dimming);
// A text field's well: the rectangle outlined in black at translucency 32768, its
// inside filled with black at translucency 21845.
void draw_control_well(bitmap_data *port, const screen_rectangle *rectangle);
// The focus frame of edit fields and lists: the rectangle grown by 4 outlined in black
// at translucency 32768, and grown by 3 in opaque black.
void draw_control_focus_frame(bitmap_data *port, const screen_rectangle *rectangle);
// The bounding box of every frame of a sequence placed with its key point on the
// rectangle's centre, grown to contain the rectangle: the area a control drawn from
// that art can cover.
void art_bounds_around(int16 collection, int16 sequence, const screen_rectangle *rectangle, screen_rectangle *out);
// The collection of the dialog art, loaded on first use; NONE when it is missing.
int16 dialog_art_collection();

// ---- What the tests and the program ask of the manager's state.

dialog *get_frontmost_dialog();
dialog *get_modal_dialog();

} // namespace vask
