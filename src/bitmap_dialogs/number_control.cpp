// Number fields: the 'numb' procedure, stepping by the caller's table with a repeat
// while an arrow is held, the two formats, layout around the arrows art and drawing.
// The registry hands it items; dialogs set the range and read the value.
#include "bitmap_dialogs/number_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "shell/world_clock.h"

#include <cstring>

namespace vask {

namespace {

// Runs an integer field with up and down arrows: creation and layout prepare the record, click
// messages step the value, and drawing formats it beside the arrows. While a press lasts, the
// pressed arrow and the last step time in the record carry its state from one click message to the
// next. The value is kept between the minimum and maximum by both the setter and the stepping
// code. The record keeps the field's original rectangle for drawing, while clicks are tested
// against the item's own.
constexpr int16 arrows_width = 20;

// Reads 0 when there is no game data. The count is cut to 32 bits, and the caller's unsigned
// subtraction still gives the right elapsed ticks across a wrap.
uint32 real_time_now()
{
    const game_data_record *game = get_game_data();
    return game ? uint32(game->real_time_counter.load()) : 0;
}

} // namespace

dialog_message_result number_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        number_control *number = static_cast<number_control *>(allocate_memory(sizeof(number_control)));
        if (!number)
            return 0;
        // Range and value all start at 0, so arrows cannot move the value until a caller sets a
        // range. With no step table, steps are of 1.
        std::memset(number, 0, sizeof *number);
        number->signature = number_control_signature;
        number->collection = number->sequence = int16(NONE);
        number->format_proc = format_number_plain;
        return reinterpret_cast<dialog_message_result>(number);
    }
    case _item_initialize:
        layout_number_control(d, item_id);
        return 0;
    // Only the record is freed; the step table belongs to the caller.
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_click: {
        // The default procedure runs first, since its result decides whether this message ends the
        // press or continues it.
        const dialog_message_result hit = default_dialog_item_proc(message, d, item_id, parameters);
        number_control *number = get_number_control(d, item_id);
        dialog_item *item = get_dialog_item(d, item_id);
        if (!number || !item)
            return hit;
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        const point2d point = {action->pointer_x, action->pointer_y};
        if (hit) {
            // Zero marks the press as over, so the next one steps at once instead of waiting out
            // the repeat delay.
            number->last_step_time = 0;
            number->pressed_arrow = _no_arrow;
        } else if (point_in_rectangle(&item->rect, &point)) {
            // The whole item is split at mid-height, so a press on the number itself also steps.
            const bool upper = point.y < item->rect.top + rectangle_height(&item->rect) / 2;
            number->pressed_arrow = upper ? _up_arrow : _down_arrow;
            const uint32 now = real_time_now();
            // The first press steps at once; a held arrow steps again every 16 ticks.
            if (number->last_step_time == 0 || now - number->last_step_time > number_repeat_ticks) {
                // A clock reading of 0 is stored as 1, because 0 means that no step has been made
                // in this press.
                number->last_step_time = now ? now : 1;
                step_number_value(number, upper, test_input_action_bit(action, _function_shift_modifier));
            }
        } else {
            // The last step time is kept here, so sliding off and back on does not step before the
            // repeat delay has passed.
            number->pressed_arrow = _no_arrow;
        }
        // Needed even without a step, as the pressed arrow may have changed.
        redraw_dialog_item(d, item_id);
        return hit;
    }
    case _item_draw:
        draw_number_control(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

number_control *get_number_control(dialog *d, int16 id) { return static_cast<number_control *>(get_dialog_item_data(d, id)); }

void set_number_control_value(dialog *d, int16 id, int32 minimum, int32 maximum, int32 value)
{
    number_control *number = get_number_control(d, id);
    if (!number)
        return;
    // NONE means "leave as is", so that number itself cannot be set as a bound or value.
    if (minimum != NONE)
        number->minimum = minimum;
    if (maximum != NONE)
        number->maximum = maximum;
    if (value != NONE)
        number->value = value;
    // The maximum is raised before the value is pinned, so the pin gets an ordered range. With
    // range 0 to 10 and value 5, a new minimum of 20 alone makes all three 20.
    number->maximum = max_of(number->maximum, number->minimum);
    number->value = pin(number->value, number->minimum, number->maximum);
    redraw_dialog_item(d, id);
}

// The table must outlive its use by the control, and its limits must ascend, because stepping
// takes the first entry that fits.
void set_number_control_steps(dialog *d, int16 id, int16 count, const number_step *steps)
{
    if (number_control *number = get_number_control(d, id)) {
        number->step_count = count;
        number->steps = steps;
    }
}

int32 get_number_control_value(dialog *d, int16 id)
{
    number_control *number = get_number_control(d, id);
    return number ? number->value : 0;
}

void set_number_control_format(dialog *d, int16 id, number_format_procedure procedure)
{
    // Null restores the plain format, so drawing can call the procedure unchecked. No redraw is
    // requested here.
    if (number_control *number = get_number_control(d, id))
        number->format_proc = procedure ? procedure : format_number_plain;
}

void format_number_plain(char *out, int32 value) { string_format(out, number_text_size, "%d", int(value)); }

// Counts 30 ticks to the second and drops partial seconds: 2745 ticks are 1 minute with 945 left,
// shown as "1:31". Negative input shows as "0:00".
void format_number_as_time(char *out, int32 ticks)
{
    ticks = pin<int32>(ticks, 0, maximum_time_ticks);
    string_format(out, number_text_size, "%d:%02d", int(ticks / 1800), int((ticks % 1800) / 30));
}

void step_number_value(number_control *number, int32 up, int32 jump)
{
    if (jump) {
        number->value = up ? number->maximum : number->minimum;
        return;
    }
    int64 step = 1;
    if (number->steps && number->step_count > 0) {
        // Values beyond the last limit use the last entry's step.
        step = number->steps[number->step_count - 1].step;
        for (int16 i = 0; i < number->step_count; ++i) {
            const int32 limit = number->steps[i].limit;
            // The tests differ at a limit so that a step up can be undone by a step down. With
            // steps of 1 below 10 and 5 below 100, 10 goes up to 15 and back to 10, while 10 goes
            // down to 9 and back to 10.
            if (up ? limit > number->value : limit >= number->value) {
                step = number->steps[i].step;
                break;
            }
        }
    }
    // Worked out in 64 bits so that a step near the ends of the int32 range cannot overflow before
    // it is pinned.
    const int64 stepped = up ? int64(number->value) + step : int64(number->value) - step;
    number->value = int32(pin<int64>(stepped, number->minimum, number->maximum));
}

void layout_number_control(dialog *d, int16 id)
{
    number_control *number = get_number_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!number || !item)
        return;
    number->collection = dialog_art_collection();
    number->sequence = number_arrows_sequence;
    // Saved before the item's rectangle is replaced by the art's bounds below. Drawing relies on
    // this copy; a second layout would start from the replaced rectangle.
    number->rect = item->rect;
    if (number->collection != NONE && sequence_index_valid(number->collection, number->sequence)) {
        screen_rectangle bounds;
        art_bounds_around(number->collection, number->sequence, &number->rect, &bounds);
        set_dialog_item_rect(d, id, &bounds);
    }
}

void draw_number_control(bitmap_data *port, dialog *d, int16 id)
{
    number_control *number = get_number_control(d, id);
    if (!number)
        return;
    const uint16 translucency = dialog_item_enabled(d, id) ? 0 : 32768;
    screen_rectangle field = number->rect;
    // Keeps the right 20 pixels clear of the well and the text for the arrows.
    field.right = int16(field.right - arrows_width);
    draw_control_well(port, &field);
    char text[number_text_size];
    // The buffer is ended at both its first and last byte, so a format procedure that writes
    // nothing, or fills it without a terminator, still leaves a valid string.
    text[0] = 0;
    number->format_proc(text, number->value);
    text[number_text_size - 1] = 0;
    rgb_color color;
    get_dialog_palette_color(&color, 1);
    draw_text(port, nullptr, &field, nullptr, get_dialog_font(), _style_plain, &color, text,
              _text_right | _text_center_down, translucency);
    screen_rectangle placed = number->rect;
    draw_shape(port, number->collection, number->sequence, 0, int16(number->pressed_arrow), &placed, nullptr, nullptr,
               translucency, 0, _shape_right, 0);
}

} // namespace vask
