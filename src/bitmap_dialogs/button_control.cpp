// Push buttons, check boxes and radio buttons: the 'butt' procedure and the two
// derived ones, the picture layout, the value cycling of a click, and drawing.
// The registry hands items to these procedures; dialogs call the setters.
#include "bitmap_dialogs/button_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"

#include <cstring>

namespace vask {

namespace {

constexpr int16 picture_column_width = 45;
constexpr int16 label_gap = 8;
constexpr int16 picture_margin = 4;
constexpr int16 small_button_widest = 65;
constexpr int16 medium_button_widest = 94;

// Null text gives an empty label. At most 127 bytes are copied and the terminator lands at index
// 127 or lower, so the destination must hold maximum_button_label_length + 1 bytes; a
// 200-character text keeps its first 127.
void copy_label(char *label, const char *text)
{
    const size_t length = text ? strnlen(text, maximum_button_label_length) : 0;
    if (length)
        std::memcpy(label, text, length);
    label[length] = 0;
}

// The base procedure runs first for each message. On _item_initialize that order matters:
// init_button_picture records the item's rectangle as picture_rect and installs push-button art,
// which is then replaced here by the given sequence.
dialog_message_result derived_button_proc(uint32 message, dialog *d, int16 item_id, void *parameters, uint32 style,
                                          int16 sequence)
{
    const dialog_message_result result = button_control_proc(message, d, item_id, parameters);
    if (message == _item_initialize) {
        // The style has to be stored before set_button_picture runs, because that function reads
        // it to decide where the label starts.
        if (button_control *button = get_button_control(d, item_id))
            button->style = style;
        set_button_picture(d, item_id, dialog_art_collection(), sequence);
        const rgb_color white = {65535, 65535, 65535, 0};
        set_button_label_color(d, item_id, &white);
    }
    return result;
}

} // namespace

// Both limits are inclusive: a width of 65 is still small, 66 to 94 is medium, and 95 or more is
// large.
int16 button_sequence_for_width(int16 width)
{
    if (width <= small_button_widest)
        return _small_button_sequence;
    if (width <= medium_button_widest)
        return _medium_button_sequence;
    return _large_button_sequence;
}

dialog_message_result button_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        // The new block is returned as the message result and is released in _item_dispose through
        // private_data. A failed allocation returns 0, which is why the functions below check for
        // a missing control.
        button_control *button = static_cast<button_control *>(allocate_memory(sizeof(button_control)));
        if (!button)
            return 0;
        std::memset(button, 0, sizeof *button);
        button->signature = button_control_signature;
        // Zeroing is not enough for these fields: 0 is an ordinary index, while NONE is what the
        // drawing code tests for. The zeroed view_count keeps the button undrawn until a picture
        // is set.
        button->overlay_collection = button->overlay_sequence = int16(NONE);
        button->collection = button->sequence = int16(NONE);
        button->color_table = int16(NONE);
        button->color_remap = nullptr;
        copy_label(button->label,
                   static_cast<const char *>(static_cast<dialog_item_create_parameters *>(parameters)->text));
        get_dialog_palette_color(&button->label_color, 2);
        return reinterpret_cast<dialog_message_result>(button);
    }
    case _item_initialize:
        init_button_picture(d, item_id);
        return 0;
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_click: {
        // The default procedure decides whether the click counts as a hit; the value moves only
        // when it does, and its result is passed on unchanged.
        const dialog_message_result hit = default_dialog_item_proc(message, d, item_id, parameters);
        button_control *button = get_button_control(d, item_id);
        // Without views, last would be -1, so the value is left alone. A radio button already at a
        // nonzero value also stays put, but still reports the hit.
        if (hit && button && button->view_count > 0 &&
            (button->value == 0 || !(button->style & _button_keeps_nonzero_value))) {
            const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
            const int16 last = int16(button->view_count - 1);
            // Both directions wrap. With three views a plain click goes 0, 1, 2, 0, and with shift
            // held it goes 0, 2, 1, 0.
            if (test_input_action_bit(action, _function_shift_modifier))
                button->value = button->value > 0 ? int16(button->value - 1) : last;
            else
                button->value = button->value < last ? int16(button->value + 1) : int16(0);
        }
        return hit;
    }
    case _item_draw:
        draw_button(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

dialog_message_result checkbox_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    return derived_button_proc(message, d, item_id, parameters, _button_label_beside, _checkbox_sequence);
}

dialog_message_result radio_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    return derived_button_proc(message, d, item_id, parameters, _button_label_beside | _button_keeps_nonzero_value,
                               _radio_sequence);
}

button_control *get_button_control(dialog *d, int16 id)
{
    return static_cast<button_control *>(get_dialog_item_data(d, id));
}

// The comparison stops at the stored length, so a longer text that would be cut to the label
// already held counts as unchanged and asks for no redraw.
void set_button_label(dialog *d, int16 id, const char *label)
{
    button_control *button = get_button_control(d, id);
    if (!button || !label || std::strncmp(button->label, label, maximum_button_label_length) == 0)
        return;
    copy_label(button->label, label);
    redraw_dialog_item(d, id);
}

// The caller's buffer needs room for maximum_button_label_length + 1 bytes. It is left untouched
// when the item has no control.
void get_button_label(dialog *d, int16 id, char *label)
{
    if (button_control *button = get_button_control(d, id))
        std::strcpy(label, button->label);
}

// Replaces the art and lays out the label from picture_rect and the style, so both must be set
// beforehand. A colour variant must be chosen afterwards, since color_table is reset here.
void set_button_picture(dialog *d, int16 id, int16 collection, int16 sequence)
{
    button_control *button = get_button_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!button || !item)
        return;
    if (sequence == NONE)
        collection = int16(NONE);
    button->color_table = int16(NONE);
    button->collection = collection;
    button->sequence = sequence;
    button->view_count = collection != NONE ? get_sequence_frame_count(collection, sequence, _count_views) : int16(0);

    redraw_dialog_item(d, id);
    // With a single view a click has no other value to show, and only then is the item marked as
    // flashing; no views, or several, clear the flag.
    if (button->view_count == 1)
        item->flags |= _item_flashes;
    else
        item->flags = uint16(item->flags & ~_item_flashes);

    if (collection == NONE || !sequence_index_valid(collection, sequence))
        return;
    // Starting again from picture_rect keeps repeated calls from shifting the label further each
    // time. With a left edge of 10, the column style puts the label at 55, and a first frame 16
    // wide puts it at 34.
    button->label_rect = button->picture_rect;
    if (button->style & _button_picture_column) {
        button->label_rect.left = int16(button->label_rect.left + picture_column_width);
    } else if ((button->style & _button_label_beside) &&
               get_sequence_frame_count(collection, sequence, _count_all_frames) > 0) {
        if (const bitmap_data *first = get_shape_bitmap(collection, sequence, 0, 0, nullptr, nullptr))
            button->label_rect.left = int16(button->label_rect.left + first->width + label_gap);
    }

    // The item covers every pixel any frame can draw, so that clicks land on all of it.
    screen_rectangle bounds;
    art_bounds_around(collection, sequence, &button->picture_rect, &bounds);
    // Only the item's rectangle takes these bounds. picture_rect keeps the original area, so the
    // next picture is not laid out from an already adjusted one.
    set_dialog_item_rect(d, id, &bounds);
}

void init_button_picture(dialog *d, int16 id)
{
    button_control *button = get_button_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!button || !item)
        return;
    // This must be captured before set_button_picture, which overwrites the item's rectangle with
    // the bounds of the art.
    button->picture_rect = item->rect;
    set_button_picture(d, id, dialog_art_collection(), button_sequence_for_width(rectangle_width(&item->rect)));
}

void set_button_value(dialog *d, int16 id, int32 value)
{
    button_control *button = get_button_control(d, id);
    if (!button)
        return;
    // Clamping happens in 32 bits before narrowing. With three views, 5 becomes 2 and -1 becomes
    // 0; with no views the result is 0, so the picture has to be set before the value.
    button->value = value < 0 ? int16(0) : int16(min_of<int32>(value, max_of<int32>(button->view_count - 1, 0)));
    redraw_dialog_item(d, id);
}

int16 get_button_value(dialog *d, int16 id)
{
    button_control *button = get_button_control(d, id);
    return button ? button->value : int16(0);
}

void set_button_dimming(dialog *d, int16 id, uint32 dimming)
{
    if (button_control *button = get_button_control(d, id)) {
        button->dimming = dimming;
        redraw_dialog_item(d, id);
    }
}

void set_button_overlay(dialog *d, int16 id, int16 collection, int16 sequence)
{
    if (button_control *button = get_button_control(d, id)) {
        button->overlay_sequence = sequence;
        // Clearing the collection along with the sequence matters because draw_button tests only
        // the collection.
        button->overlay_collection = sequence == NONE ? int16(NONE) : collection;
        redraw_dialog_item(d, id);
    }
}

void set_button_color_variant(dialog *d, int16 id, int16 color_table, int16 shade)
{
    if (button_control *button = get_button_control(d, id)) {
        button->color_table = color_table;
        button->shade = shade;
        redraw_dialog_item(d, id);
    }
}

// Only the pointer is kept, so the table must stay valid for as long as the button may be drawn
// with it.
void set_button_shading_table(dialog *d, int16 id, const void *remap)
{
    if (button_control *button = get_button_control(d, id)) {
        button->color_remap = remap;
        redraw_dialog_item(d, id);
    }
}

// The label's rectangle is not recomputed here; a style that moves the label takes full effect at
// the next set_button_picture.
void set_button_style(dialog *d, int16 id, uint32 style)
{
    if (button_control *button = get_button_control(d, id)) {
        button->style = style;
        redraw_dialog_item(d, id);
    }
}

void set_button_label_color(dialog *d, int16 id, const rgb_color *color)
{
    if (button_control *button = get_button_control(d, id))
        button->label_color = *color;
}

int16 get_checkbox_value(dialog *d, int16 id) { return get_button_value(d, id); }

void set_checkbox_value(dialog *d, int16 id, int32 value) { set_button_value(d, id, value > 0 ? 1 : 0); }

int16 get_radio_value(dialog *d, int16 id) { return get_button_value(d, id); }

void set_radio_value(dialog *d, int16 id, int32 value) { set_button_value(d, id, value > 0 ? 1 : 0); }

// A click changes only the button it lands on, so this is what makes a group exclusive. Both ends
// are included, a chosen_id outside the range clears the whole group, and the 32-bit counter can
// step past a last_id of 32767.
void set_radio_group(dialog *d, int16 first_id, int16 chosen_id, int16 last_id)
{
    for (int32 id = first_id; id <= last_id; ++id)
        set_button_value(d, int16(id), id == chosen_id ? 1 : 0);
}

void draw_button(bitmap_data *port, dialog *d, int16 id)
{
    button_control *button = get_button_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!button || !item || button->view_count == 0)
        return;
    const bool enabled = !(item->flags & _item_disabled);
    // Disabled buttons start from about half the opacity of enabled ones, and the result applies
    // to picture, overlay and label alike.
    const uint16 translucency = control_translucency(enabled ? 255 : 127, button->dimming);

    screen_rectangle picture = button->picture_rect;
    uint16 shape_flags = _shape_at_key_point;
    int16 margin = 0;
    uint16 text_flags;
    if (button->style & _button_picture_column) {
        picture.right = button->label_rect.left;
        text_flags = _text_shadow;
    } else if (button->style & _button_label_beside) {
        // Left alignment and the margin are used only when the first frame has a bitmap.
        if (get_shape_bitmap(button->collection, button->sequence, 0, 0, nullptr, nullptr)) {
            shape_flags |= _shape_left;
            margin = picture_margin;
        }
        text_flags = _text_center_down | _text_shadow;
    } else {
        text_flags = _text_center_across | _text_center_down | _text_shadow;
    }

    // A chosen colour table takes precedence over color_remap, and only the table sets the
    // shading-table flag.
    const void *colors = button->color_remap;
    if (button->color_table != NONE) {
        colors = get_collection_shading_table(button->collection, button->color_table, button->shade);
        shape_flags |= _shape_shading_table_given;
    }
    // A disabled button shows view 0 whatever its value, though the stored value is kept. The
    // item's own value, separate from the button's, selects frame 0 or 1.
    const int16 view = enabled ? button->value : int16(0);
    const int16 frame = item->value ? int16(1) : int16(0);
    screen_rectangle placed = picture;
    draw_shape(port, button->collection, button->sequence, view, frame, &placed, nullptr, colors, translucency, 0,
               shape_flags, margin);
    if (button->overlay_collection != NONE) {
        // The rectangle is reset so the overlay starts from the same area as the picture, even if
        // the first draw altered its copy.
        placed = picture;
        draw_shape(port, button->overlay_collection, button->overlay_sequence, 0, 0, &placed, nullptr, nullptr,
                   translucency, 0, shape_flags, margin);
    }
    draw_text(port, nullptr, &button->label_rect, nullptr, get_dialog_font(), _style_plain, &button->label_color,
              button->label, text_flags, translucency);
}

} // namespace vask
