// Static texts: the 'stat' procedure with its own copy of the text, its style
// setters and drawing. The registry hands it items; dialogs change the text.
#include "bitmap_dialogs/static_text_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"

#include <cstring>

namespace vask {

namespace {

// Keeps at most 255 characters and puts the NUL right after them, so s->text is a finished string
// for strlen and draw_text. Of a 300-character text the first 255 stay and text[255] takes the
// NUL; a null text leaves the item empty.
void copy_text(static_text *s, const char *text)
{
    const size_t length = text ? strnlen(text, maximum_static_text_length) : 0;
    if (length)
        std::memcpy(s->text, text, length);
    s->text[length] = 0;
}

} // namespace

dialog_message_result static_text_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        static_text *s = static_cast<static_text *>(allocate_memory(sizeof(static_text)));
        if (!s)
            return 0;
        // Zeroing also settles mode, the one field the lines below do not set.
        std::memset(s, 0, sizeof *s);
        copy_text(s, static_cast<const char *>(static_cast<dialog_item_create_parameters *>(parameters)->text));
        get_dialog_palette_color(&s->color, 0);
        s->font = get_dialog_font();
        s->style = int16(NONE);
        s->text_flags = initial_static_text_flags;
        return reinterpret_cast<dialog_message_result>(s);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw:
        draw_static_text(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

static_text *get_static_text_control(dialog *d, int16 id) { return static_cast<static_text *>(get_dialog_item_data(d, id)); }

void set_static_text(dialog *d, int16 id, const char *text)
{
    if (static_text *s = get_static_text_control(d, id)) {
        copy_text(s, text);
        redraw_dialog_item(d, id);
    }
}

// Cuts the text to the caller's buffer and ends it with a NUL: size 8 gives at most 7 characters.
// With no control or a size of 0 or less, out is not written at all, so callers cannot count on a
// string there.
void get_static_text(dialog *d, int16 id, char *out, int32 size)
{
    static_text *s = get_static_text_control(d, id);
    if (!s || size <= 0)
        return;
    const size_t length = min_of<size_t>(std::strlen(s->text), size_t(size - 1));
    std::memcpy(out, s->text, length);
    out[length] = 0;
}

void set_static_text_style(dialog *d, int16 id, int16 font, int16 style, const rgb_color *color, uint32 text_flags)
{
    static_text *s = get_static_text_control(d, id);
    if (!s)
        return;
    if (font != NONE)
        s->font = font;
    // NONE is a real style (plain), so it cannot mean "keep" as it does for the font; a caller
    // changing only the colour must pass the present style again.
    s->style = style;
    if (color)
        s->color = *color;
    if (text_flags != uint32(NONE))
        s->text_flags = text_flags;
    redraw_dialog_item(d, id);
}

// Asks for no redraw, because the mode has no effect on the picture.
void set_static_text_mode(dialog *d, int16 id, int16 mode)
{
    if (static_text *s = get_static_text_control(d, id))
        s->mode = mode;
}

void draw_static_text(bitmap_data *port, dialog *d, int16 id)
{
    static_text *s = get_static_text_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!s || !item)
        return;
    // 32768 is half of the 16-bit range. Only the low 16 bits of text_flags reach draw_text below.
    const uint16 translucency = (item->flags & _item_disabled) ? 32768 : 0;
    draw_text(port, nullptr, &item->rect, &item->rect, s->font, s->style, &s->color, s->text, uint16(s->text_flags),
              translucency);
}

} // namespace vask
