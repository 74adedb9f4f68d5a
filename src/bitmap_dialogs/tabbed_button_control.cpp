// Tab strips: the 'tabc' procedure, the tab records, choosing a tab by a click and
// drawing the overlapping tabs with their labels. The registry hands it items;
// dialogs set the tabs and read the current one after a hit.
#include "bitmap_dialogs/tabbed_button_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"

#include <cstring>

namespace vask {

namespace {

// The guard for the setters that take a tab index. It also covers a missing control and a strip
// whose tabs were freed or never allocated.
bool tab_exists(const tab_control *tabs, int16 n) { return tabs && tabs->tabs && n >= 0 && n < tabs->tab_count; }

// A label of exactly 32 characters has no NUL in its array. The caller's buffer needs 33 bytes, so
// that the copy is ended for measuring and drawing.
void copy_label(const tab *t, char *label)
{
    std::memcpy(label, t->label, tab_label_size);
    label[tab_label_size] = 0;
}

// The width of every tab: the art's, or wider when a label would not fit between
// the overlaps of its neighbours. A wider tab is the art drawn at both ends, so it
// grows to less than twice the art, and the tabs never pass the strip's end.
int32 tab_width(const tab_control *tabs)
{
    const int32 art = rectangle_width(&tabs->tab_rect);
    if (!tabs->tabs || tabs->tab_count <= 0)
        return art;
    int32 widest = 0;
    for (int16 i = 0; i < tabs->tab_count; ++i) {
        char label[tab_label_size + 1];
        copy_label(&tabs->tabs[i], label);
        widest = max_of<int32>(widest, get_text_width(get_dialog_font(), _style_plain, label));
    }
    // Both sides lose an overlap to the neighbours, and 4 pixels are left as air. A widest label
    // of 110 with overlap 8 needs 130.
    const int32 needed = widest + 2 * tabs->overlap + 4;
    if (needed <= art)
        return art;
    // n tabs of width w cover n * (w - overlap) + overlap pixels; this solves that for w. A
    // 400-pixel strip with overlap 8 gives four tabs 392 / 4 + 8 = 106 each.
    const int32 strip = (rectangle_width(&tabs->rect) - tabs->overlap) / tabs->tab_count + tabs->overlap;
    // The second limit, 2 * art - 2 * overlap, makes the two copies of the art meet with some to
    // spare. For art 100, overlap 8 and a need of 130, it is 184, so four tabs in a 400-pixel
    // strip get the strip's 106. The art's width is the floor and wins over both limits.
    return max_of<int32>(art, min_of<int32>(needed, min_of<int32>(2 * art - 2 * tabs->overlap, strip)));
}

// Tab i's span across the strip; its height is the strip's.
void tab_span(const tab_control *tabs, int16 i, int32 *left, int32 *right)
{
    // Each tab starts one overlap before the previous one ends: with width 100, overlap 8 and the
    // strip at 20, tab 1 covers 112 to 212 and tab 2 covers 204 to 304.
    const int32 w = tab_width(tabs);
    *left = int32(tabs->rect.left) + (w - tabs->overlap) * i;
    *right = *left + w;
}

// Pointer, count and current tab are reset together, so that tab_exists refuses old indices and no
// loop runs over the freed array.
void free_tabs(tab_control *tabs)
{
    free_memory(tabs->tabs);
    tabs->tabs = nullptr;
    tabs->tab_count = 0;
    tabs->current_tab = 0;
}

} // namespace

dialog_message_result tab_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        tab_control *tabs = static_cast<tab_control *>(allocate_memory(sizeof(tab_control)));
        if (!tabs)
            return 0;
        std::memset(tabs, 0, sizeof *tabs);
        tabs->signature = tab_control_signature;
        // With no picture chosen, and view_count zeroed above, nothing is drawn until
        // initialization supplies the art.
        tabs->collection = tabs->sequence = int16(NONE);
        get_dialog_palette_color(&tabs->label_color, 2);
        return reinterpret_cast<dialog_message_result>(tabs);
    }
    case _item_initialize:
        init_tab_control(d, item_id);
        return 0;
    case _item_dispose: {
        tab_control *tabs = static_cast<tab_control *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (tabs) {
            // The tab array goes first, since its only pointer lives in the record freed next.
            free_memory(tabs->tabs);
            free_memory(tabs);
        }
        return 0;
    }
    case _item_click: {
        tab_control *tabs = get_tab_control(d, item_id);
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        if (tabs) {
            // Only the pointer's x picks a tab; tab_at does not look at y. The current tab is
            // changed before the default procedure gets the click, so code reacting to the hit
            // reads the new one. Clicks that change nothing are passed on as well.
            const int16 chosen = tab_at(tabs, action->pointer_x);
            if (chosen != NONE && chosen != tabs->current_tab) {
                tabs->current_tab = chosen;
                redraw_dialog_item(d, item_id);
            }
        }
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
    case _item_draw:
        draw_tab_control(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

tab_control *get_tab_control(dialog *d, int16 id) { return static_cast<tab_control *>(get_dialog_item_data(d, id)); }

void init_tab_control(dialog *d, int16 id)
{
    tab_control *tabs = get_tab_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!tabs || !item)
        return;
    tabs->overlap = default_tab_overlap;
    // A copy of the item's rectangle: the strip is laid out, drawn and clicked by this copy, so
    // moving the item later does not move the tabs by itself.
    tabs->rect = item->rect;
    set_tab_control_picture(d, id, dialog_art_collection(), tab_art_sequence);
}

void set_tab_control_picture(dialog *d, int16 id, int16 collection, int16 sequence)
{
    tab_control *tabs = get_tab_control(d, id);
    if (!tabs)
        return;
    // A missing sequence drops the collection too. That makes view_count 0, which is what stops
    // draw_tab_control from asking for art that is not there.
    if (sequence == NONE)
        collection = int16(NONE);
    tabs->collection = collection;
    tabs->sequence = sequence;
    tabs->view_count = collection != NONE ? get_sequence_frame_count(collection, sequence, _count_views) : int16(0);
    redraw_dialog_item(d, id);
    if (collection == NONE || !sequence_index_valid(collection, sequence))
        return;
    // Every frame is looked at; the last one's size stays.
    const int16 frames = get_sequence_frame_count(collection, sequence, _count_all_frames);
    for (int16 i = 0; i < frames; ++i)
        if (const bitmap_data *bitmap = get_shape_bitmap(collection, sequence, int16(NONE), i, nullptr, nullptr))
            set_rectangle(&tabs->tab_rect, 0, 0, bitmap->width, bitmap->height);
}

// A new count throws away the old array: labels and marks are lost and tab 0 becomes current, so
// set the count before the labels. The same count returns early and keeps them all. A count of 0
// or less, or a failed allocation, leaves an empty strip.
void set_tab_count(dialog *d, int16 id, int16 n)
{
    tab_control *tabs = get_tab_control(d, id);
    if (!tabs || n == tabs->tab_count)
        return;
    free_tabs(tabs);
    if (n > 0) {
        const uint32 bytes = uint32(n) * uint32(sizeof(tab));
        tabs->tabs = static_cast<tab *>(allocate_memory(bytes));
        if (tabs->tabs) {
            // Zeroed tabs have empty labels and are not enabled, so they cannot be clicked until
            // set_tab_label or set_tab_mark enables them.
            std::memset(tabs->tabs, 0, bytes);
            tabs->tab_count = n;
        }
    }
    redraw_dialog_item(d, id);
}

void set_tab_label(dialog *d, int16 id, int16 n, const char *label)
{
    tab_control *tabs = get_tab_control(d, id);
    if (!tab_exists(tabs, n) || !label)
        return;
    tab &t = tabs->tabs[n];
    // Setting the label a tab already has returns before enabling it, so a tab switched off by
    // set_tab_mark stays off. A different label does enable the tab; to have it dimmed, call
    // set_tab_mark afterwards.
    if (std::strncmp(t.label, label, tab_label_size) == 0)
        return;
    std::memset(t.label, 0, sizeof t.label);
    std::memcpy(t.label, label, strnlen(label, tab_label_size));
    t.enabled = 1;
    redraw_dialog_item(d, id);
}

void set_tab_mark(dialog *d, int16 id, int16 n, uint32 enabled)
{
    tab_control *tabs = get_tab_control(d, id);
    if (tab_exists(tabs, n))
        tabs->tabs[n].enabled = enabled;
}

int16 get_current_tab(dialog *d, int16 id)
{
    tab_control *tabs = get_tab_control(d, id);
    return tabs ? tabs->current_tab : int16(0);
}

// Checks only that the tab exists. Unlike a click, it accepts a tab that is not enabled.
void set_current_tab(dialog *d, int16 id, int16 n)
{
    tab_control *tabs = get_tab_control(d, id);
    if (!tab_exists(tabs, n))
        return;
    redraw_dialog_item(d, id);
    tabs->current_tab = n;
}

// The overlap enters the tabs' width, their spacing and the clickable ranges alike, so a new value
// moves all three.
void set_tab_overlap(dialog *d, int16 id, int16 overlap)
{
    if (tab_control *tabs = get_tab_control(d, id)) {
        tabs->overlap = overlap;
        redraw_dialog_item(d, id);
    }
}

// Feeds the translucency of both normal and dimmed tabs when drawing; clicks are not affected.
void set_tab_control_dimming(dialog *d, int16 id, uint32 dimming)
{
    if (tab_control *tabs = get_tab_control(d, id)) {
        tabs->dimming = dimming;
        redraw_dialog_item(d, id);
    }
}

// Frees the tabs but keeps the control with its art and overlap, so set_tab_count can fill it
// again.
void free_tab_control_tabs(dialog *d, int16 id)
{
    if (tab_control *tabs = get_tab_control(d, id))
        free_tabs(tabs);
}

// The clickable part of each tab is worked out as it is needed, so a click never
// asks for memory.
int16 tab_at(const tab_control *tabs, int16 x)
{
    if (!tabs || !tabs->tabs)
        return int16(NONE);
    for (int16 i = 0; i < tabs->tab_count; ++i) {
        int32 left, right;
        tab_span(tabs, i, &left, &right);
        // Shared pixels go to the tab nearer the current one, as it is drawn in front. With width
        // 100, overlap 8, the strip at 0 and tab 1 current, tab 0 takes 0 to 91, tab 1 takes 92 to
        // 191 and tab 2 takes 192 to 283.
        if (i < tabs->current_tab)
            right -= tabs->overlap;
        else if (i > tabs->current_tab)
            left += tabs->overlap;
        // The ranges do not overlap after the trimming, so a tab that is not enabled can end the
        // search with NONE.
        if (x >= left && x < right)
            return tabs->tabs[i].enabled ? i : int16(NONE);
    }
    return int16(NONE);
}

void draw_tab_control(bitmap_data *port, dialog *d, int16 id)
{
    tab_control *tabs = get_tab_control(d, id);
    if (!tabs || tabs->view_count == 0)
        return;
    const bool item_enabled = dialog_item_enabled(d, id) != 0;
    // When the whole item is disabled, normal itself is worked out from 127, so all tabs look
    // alike and single tabs need no further dimming.
    const uint16 normal = control_translucency(item_enabled ? 255 : 127, tabs->dimming);
    const uint16 dimmed = control_translucency(127, tabs->dimming);
    const int16 count = tabs->tabs ? tabs->tab_count : int16(0);
    // With no tabs the upper bound would be -1; max_of raises it to 0, and the loops and the last
    // test below then draw nothing.
    const int16 current = pin<int16>(tabs->current_tab, 0, max_of<int16>(int16(count - 1), 0));

    auto draw_one = [&](int16 i) {
        int32 left, right;
        tab_span(tabs, i, &left, &right);
        screen_rectangle r;
        set_rectangle(&r, int16(left), tabs->rect.top, int16(right), tabs->rect.bottom);
        const bool enabled = tabs->tabs[i].enabled != 0;
        const uint16 translucency = (!enabled && item_enabled) ? dimmed : normal;
        // draw_shape gets a copy to work on, so r stays whole for the second piece of art and for
        // centring the label.
        screen_rectangle placed = r;
        draw_shape(port, tabs->collection, tabs->sequence, 0, int16(i == current ? 0 : 1), &placed, nullptr, nullptr,
                   translucency, 0, _shape_left | _shape_bottom, 0);
        // A tab widened for its label is covered by the art twice, once from the left edge and
        // once from the right. For art 100 and width 130 the copies cover 0 to 100 and 30 to 130.
        if (right - left > rectangle_width(&tabs->tab_rect)) {
            placed = r;
            draw_shape(port, tabs->collection, tabs->sequence, 0, int16(i == current ? 0 : 1), &placed, nullptr,
                       nullptr, translucency, 0, _shape_right | _shape_bottom, 0);
        }
        char label[tab_label_size + 1];
        copy_label(&tabs->tabs[i], label);
        draw_text(port, nullptr, &r, nullptr, get_dialog_font(), _style_plain, &tabs->label_color, label,
                  _text_center_across | _text_center_down | _text_shadow, translucency);
    };
    // The current tab lies in front; its neighbours overlap towards it.
    for (int16 i = int16(count - 1); i > current; --i)
        draw_one(i);
    // With five tabs and tab 2 current the order is 4, 3, 0, 1, 2. tab_at gives out the shared
    // pixels by the same layering, so the two must change together.
    for (int16 i = 0; i < current; ++i)
        draw_one(i);
    if (count > 0)
        draw_one(current);
}

} // namespace vask
