// The status bar's 'STAT' status panel: a control type of the dialog toolkit that
// shows the selection's name and description, its two icons and its pips, drawn
// right to left from the item's right edge. The bars themselves are still least
// stand-ins that the shell calls.
#include "interface/status_bar.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "interface/interface.h"

#include <cstdio>
#include <cstring>

namespace vask {

namespace {

constexpr tag status_collection_tags[number_of_screen_size_classes] = {four_cc("isb6"), four_cc("isb8"),
                                                                      four_cc("isb1")};
constexpr int16 pip_sequence = 2;

struct status_panel_data {
    char name[256];
    char description[256];
    int16 pip_count1, pip_count2, pip_kind;
    int16 number1, icon1_collection, icon1_sequence;
    uint16 icon1_variant;
    int16 icon2_collection, icon2_sequence, icon2_extra;
    uint16 number2;
    int16 view;
    int16 status_collection;
    rgb_color text_color;
};

int16 interface_size_class()
{
    screen_rectangle interface_rectangle;
    get_interface_rectangle(&interface_rectangle);
    const int16 width = rectangle_width(&interface_rectangle);
    return width >= 1024 ? int16(_screen_1024x768) : width >= 800 ? int16(_screen_800x600) : int16(_screen_640x480);
}

status_panel_data *panel_data(dialog *d, int16 item)
{
    return static_cast<status_panel_data *>(get_dialog_item_data(d, item));
}

void copy_text(char *destination, const char *source, size_t size)
{
    const size_t length = source ? strnlen(source, size - 1) : 0;
    if (length)
        memcpy(destination, source, length);
    destination[length] = 0;
}

// Draws a shape with its right edge at x within the item; answers its width (0 when
// nothing was drawn).
int16 draw_shape_right_of(bitmap_data *port, const screen_rectangle &item, int16 x, int16 collection,
                          int16 sequence, int16 view, int16 frame, const void *shading)
{
    screen_rectangle r = item;
    r.right = x;
    if (r.right <= r.left)
        return 0;
    const uint16 flags = uint16(_shape_right | _shape_return_rectangle | (shading ? _shape_shading_table_given : 0));
    draw_shape(port, collection, sequence, view, frame, &r, &item, shading, 0, 0, flags, 0);
    return r.right > r.left ? rectangle_width(&r) : int16(0);
}

void draw_number(bitmap_data *port, const screen_rectangle &item, int16 x, int16 font, const rgb_color *color,
                 int32 number)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", number);
    screen_rectangle r = item;
    r.left = int16(x - 20);
    r.right = x;
    draw_text(port, nullptr, &r, &item, font, _style_plain, color, text, _text_shadow, 0);
}

void draw_status_panel(dialog *d, int16 item_id, bitmap_data *port)
{
    const status_panel_data *data = panel_data(d, item_id);
    if (!data || !port)
        return;
    screen_rectangle item;
    get_dialog_item_rect(d, item_id, &item);
    const int16 font = get_interface_font(_interface_font_general);

    point2d pen = {item.left, item.top};
    draw_text(port, &pen, &item, &item, font, _style_bold, &data->text_color, data->name, _text_shadow, 0);
    pen.x = int16(pen.x + 10);
    draw_text(port, &pen, &item, &item, font, _style_italic, &data->text_color, data->description, _text_shadow, 0);
    const int16 texts_end = pen.x;

    int16 x = item.right;
    uint8 shading[interface_shading_table_size];
    auto icon = [&](int16 collection, int16 sequence, bool with_number, int32 number) {
        if (collection == NONE)
            return;
        if (with_number) {
            draw_number(port, item, x, font, &data->text_color, number);
            x = int16(x - 20);
        }
        const bool shaded = fill_interface_shading_table(collection, nullptr, true, shading);
        const int16 width = draw_shape_right_of(port, item, x, collection, sequence, data->view, 0,
                                                shaded ? shading : nullptr);
        x = int16(x - width - 10);
    };
    icon(data->icon1_collection, data->icon1_sequence, true, data->number1);
    icon(data->icon2_collection, data->icon2_sequence, data->number2 != 0, data->number2);

    if (data->pip_kind == NONE || data->status_collection == NONE ||
        get_sequence_frame_count(data->status_collection, pip_sequence, 0) <= 0)
        return;
    const bool shaded = fill_interface_shading_table(data->status_collection, nullptr, true, shading);
    struct {
        int16 count, frame;
    } rows[2] = {{data->pip_count2, int16(3 - data->pip_kind)}, {data->pip_count1, data->pip_kind}};
    for (int16 row = 0; row < 2; ++row) {
        int16 drawn = 0;
        for (int16 k = 0; k < rows[row].count && x - 10 > texts_end; ++k, ++drawn) {
            const int16 width = draw_shape_right_of(port, item, x, data->status_collection, pip_sequence,
                                                    int16(data->view + k), rows[row].frame,
                                                    shaded ? shading : nullptr);
            x = int16(x - width - 2);
        }
        if (row == 0 && drawn > 0)
            x = int16(x - 10);
    }
}

} // namespace

dialog_message_result status_panel_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        status_panel_data *data = static_cast<status_panel_data *>(allocate_memory(sizeof(status_panel_data)));
        if (!data)
            return 0;
        memset(data, 0, sizeof(*data));
        data->pip_kind = NONE;
        data->icon1_collection = NONE;
        data->icon2_collection = NONE;
        data->status_collection = load_collection(status_collection_tags[interface_size_class()]);
        data->text_color = {65535, 65535, 65535, 0};
        return reinterpret_cast<dialog_message_result>(data);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw:
        draw_status_panel(d, item_id, static_cast<dialog_item_draw_parameters *>(parameters)->port);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

void set_status_panel_name(dialog *d, int16 item, const char *text)
{
    if (status_panel_data *data = panel_data(d, item)) {
        copy_text(data->name, text, sizeof(data->name));
        redraw_dialog_item(d, item);
    }
}

void set_status_panel_description(dialog *d, int16 item, const char *text)
{
    if (status_panel_data *data = panel_data(d, item)) {
        copy_text(data->description, text, sizeof(data->description));
        redraw_dialog_item(d, item);
    }
}

void set_status_panel_pips(dialog *d, int16 item, int16 count1, int16 count2, int16 kind)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->pip_count1 = count1;
        data->pip_count2 = count2;
        data->pip_kind = kind;
        redraw_dialog_item(d, item);
    }
}

void set_status_panel_icon_1(dialog *d, int16 item, int16 number, int16 collection, int16 sequence, uint16 variant)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->number1 = number;
        data->icon1_collection = collection;
        data->icon1_sequence = sequence;
        data->icon1_variant = variant;
        redraw_dialog_item(d, item);
    }
}

void set_status_panel_icon_2(dialog *d, int16 item, int16 collection, int16 sequence, int16 extra, uint16 number)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->icon2_collection = collection;
        data->icon2_sequence = sequence;
        data->icon2_extra = extra;
        data->number2 = number;
        redraw_dialog_item(d, item);
    }
}

void set_status_panel_view(dialog *d, int16 item, int16 view)
{
    if (status_panel_data *data = panel_data(d, item))
        data->view = view;
}

void set_status_panel_color(dialog *d, int16 item, const rgb_color *color)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->text_color = *color;
        redraw_dialog_item(d, item);
    }
}

// ---- Least stand-ins for the bars.

void set_status_bar_visible(bool) {}
void set_control_bar_visible(bool) {}
void update_status_bar() {}
void update_control_bar() {}
void press_status_bar_tips_button() {}

} // namespace vask
