// Pictures: the 'bitm' procedure, the picture's sources (a collection frame, a solid
// colour, a private bitmap), the cross-fade driven by idle time, and the caption.
// The registry hands it items; dialogs set what it shows.
#include "bitmap_dialogs/picture_control.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "shell/world_clock.h"

#include <cstring>

namespace vask {

namespace {

// Keeps one picture_control record per dialog item and paints the item from it. The item procedure
// creates the record, hands it back as the item's data and frees it on dispose; the setters fetch
// it again through get_picture_control and change what the next draw shows. Drawing tries the
// private bitmap first, then the collection frame, then the solid colour, so a setter that
// switches source has to clear those ahead of it. A cross-fade needs the frame set before the
// flags: the flags setter starts the clock, idle messages ask for redraws, and the draw itself
// ends the fade.
constexpr uint32 initial_picture_flags = _shape_at_key_point;

// Without a game this gives 0, the value fade_start uses for no cross-fade, so no fade starts
// then.
uint32 real_time_now()
{
    const game_data_record *game = get_game_data();
    return game ? uint32(game->real_time_counter.load()) : 0;
}

// Nulling both pointers makes a second call harmless and lets draw_picture_control move on to the
// collection or the colour. Each pointer is tested alone because a failed copy can leave just one
// of them set.
void drop_private_bitmap(picture_control *picture)
{
    if (picture->bitmap)
        free_memory(picture->bitmap);
    if (picture->shading_table)
        dispose_interface_shading_table(picture->shading_table);
    picture->bitmap = nullptr;
    picture->shading_table = nullptr;
}

} // namespace

dialog_message_result picture_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        picture_control *picture = static_cast<picture_control *>(allocate_memory(sizeof(picture_control)));
        if (!picture)
            return 0;
        // The setters and the dispose case test or free these pointers without asking whether they
        // were ever set, so they must start out null.
        std::memset(picture, 0, sizeof *picture);
        picture->signature = picture_control_signature;
        picture->collection = picture->sequence = int16(NONE);
        picture->flags = initial_picture_flags;
        return reinterpret_cast<dialog_message_result>(picture);
    }
    case _item_dispose: {
        picture_control *picture = static_cast<picture_control *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (picture) {
            drop_private_bitmap(picture);
            free_memory(picture->caption);
            free_memory(picture);
        }
        return 0;
    }
    // The answer is 0 until set_picture_control_key_answer stores another one.
    case _item_key:
    case _item_focus: {
        picture_control *picture = get_picture_control(d, item_id);
        return picture ? picture->key_answer : 0;
    }
    case _item_draw:
        draw_picture_control(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id);
        return 0;
    case _item_idle:
        redraw_dialog_item(d, item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

picture_control *get_picture_control(dialog *d, int16 id)
{
    return static_cast<picture_control *>(get_dialog_item_data(d, id));
}

void set_picture_control_shape(dialog *d, int16 id, int16 collection, int16 sequence, int16 frame)
{
    picture_control *picture = get_picture_control(d, id);
    if (!picture)
        return;
    drop_private_bitmap(picture);
    // Stops a running cross-fade and drops the tint, so flags and tint meant for the new frame
    // must be set after this call.
    picture->fade_start = 0;
    picture->color_set = 0;
    picture->tint_set = 0;
    picture->collection = collection;
    picture->sequence = sequence;
    picture->frame = frame;
    redraw_dialog_item(d, id);
}

void set_picture_control_flags(dialog *d, int16 id, uint32 flags)
{
    picture_control *picture = get_picture_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!picture || !item)
        return;
    picture->flags = flags;
    // Frame 0 has no frame before it to fade from, so it is shown at once.
    if ((flags & picture_cross_fade_flag) && picture->frame != 0) {
        item->flags |= _item_wants_idle_flag;
        picture->fade_start = real_time_now();
    }
    redraw_dialog_item(d, id);
}

void set_picture_control_fade(dialog *d, int16 id, uint16 fade)
{
    if (picture_control *picture = get_picture_control(d, id)) {
        picture->fade = fade;
        redraw_dialog_item(d, id);
    }
}

// A null colour leaves the picture with no source at all; only a caption would still be drawn.
void set_picture_control_color(dialog *d, int16 id, const rgb_color *color)
{
    picture_control *picture = get_picture_control(d, id);
    if (!picture)
        return;
    drop_private_bitmap(picture);
    picture->collection = int16(NONE);
    picture->color_set = color ? 1 : 0;
    if (color)
        picture->color = *color;
    redraw_dialog_item(d, id);
}

void set_picture_control_tint(dialog *d, int16 id, const uint32 *tint)
{
    picture_control *picture = get_picture_control(d, id);
    if (!picture)
        return;
    // A null tint leaves the stored one in place; set_picture_control_shape is what clears it.
    if (tint) {
        std::memcpy(picture->tint, tint, sizeof picture->tint);
        picture->tint_set = 1;
    }
    redraw_dialog_item(d, id);
}

void set_picture_control_key_answer(dialog *d, int16 id, uint32 answer)
{
    if (picture_control *picture = get_picture_control(d, id))
        picture->key_answer = answer;
}

void set_picture_control_text(dialog *d, int16 id, int16 font, const rgb_color *color, const char *caption,
                              uint32 text_flags)
{
    picture_control *picture = get_picture_control(d, id);
    if (!picture)
        return;
    picture->text_font = font;
    if (color)
        picture->text_color = *color;
    picture->text_flags = text_flags;
    // The picture keeps its own copy: the caller's text may not outlive the call.
    free_memory(picture->caption);
    picture->caption = nullptr;
    if (caption) {
        const size_t length = std::strlen(caption);
        // If this allocation fails the caption stays null and the picture is drawn without one.
        picture->caption = static_cast<char *>(allocate_memory(uint32(length + 1)));
        if (picture->caption)
            std::memcpy(picture->caption, caption, length + 1);
    }
}

void copy_picture_control_bitmap(dialog *d, int16 id)
{
    picture_control *picture = get_picture_control(d, id);
    if (!picture)
        return;
    // The frame must be looked up before collection is reset to NONE below, since that field is
    // part of its address.
    const bitmap_data *frame =
        get_shape_bitmap(picture->collection, picture->sequence, int16(NONE), picture->frame, nullptr, nullptr);
    drop_private_bitmap(picture);
    // Rows are copied below as plain blocks of bytes_per_row bytes, which does not fit run-length
    // encoded pixels, so such a frame is not copied.
    if (frame && !(frame->flags & _bitmap_run_length_encoded)) {
        picture->bitmap = new_bitmap(frame->width, frame->height, frame->bytes_per_row, frame->pixel_format,
                                     uint16(frame->flags & ~_bitmap_single_base_address));
        picture->shading_table = build_interface_shading_table(picture->collection, nullptr, true);
        // Bitmap and shading table are kept as a pair: if either could not be made, the other is
        // released too.
        if (picture->bitmap && picture->shading_table) {
            for (int16 y = 0; y < frame->height; ++y)
                std::memcpy(bitmap_pixel_address(picture->bitmap, 0, y), bitmap_pixel_address(frame, 0, y),
                            size_t(frame->bytes_per_row));
        } else {
            drop_private_bitmap(picture);
        }
    }
    picture->color_set = 0;
    // The collection is given up even when the copy failed; the picture then has no source.
    picture->collection = int16(NONE);
}

void draw_picture_control(bitmap_data *port, dialog *d, int16 id)
{
    picture_control *picture = get_picture_control(d, id);
    dialog_item *item = get_dialog_item(d, id);
    if (!picture || !item)
        return;
    const screen_rectangle r = item->rect;
    screen_rectangle drawn = r;
    if (picture->bitmap) {
        draw_bitmap(port, point2d{r.left, r.top}, picture->bitmap, &r, picture->shading_table, 0, nullptr);
    } else if (picture->collection != NONE) {
        const rgb_color *remap = picture->tint_set ? reinterpret_cast<const rgb_color *>(picture->tint) : nullptr;
        int32 translucency = picture->fade;
        if (picture->fade_start && picture->frame != 0) {
            // Unsigned subtraction also ends the fade if the counter falls back: a start of 100
            // and a counter of 0 give an enormous elapsed time, far above 30.
            const uint32 elapsed = real_time_now() - picture->fade_start;
            if (elapsed <= uint32(picture_cross_fade_ticks)) {
                // The previous frame goes down first at full strength, and the new one is blended
                // over it. The cross-fade bit is masked out because it belongs to this control and
                // not to draw_shape.
                screen_rectangle under = r;
                draw_shape(port, picture->collection, picture->sequence, int16(NONE), int16(picture->frame - 1), &under,
                           nullptr, remap, 0, 0, uint16(picture->flags & ~picture_cross_fade_flag), 0);
                // Runs from 65536, nothing visible, down to 0, opaque: 15 of 30 ticks give 65536 -
                // 32768 = 32768. While it runs it replaces the picture's own fade level.
                translucency = 65536 - int32(elapsed) * 65536 / picture_cross_fade_ticks;
            } else {
                item->flags = uint16(item->flags & ~_item_wants_idle_flag);
                picture->fade_start = 0;
            }
        }
        // Skips the first moment of a fade, when the value is 65536 and the cast to uint16 would
        // turn it into 0, which is opaque.
        if (translucency < 65536) {
            draw_shape(port, picture->collection, picture->sequence, int16(NONE), picture->frame, &drawn, nullptr,
                       remap, uint16(translucency), 0,
                       uint16((picture->flags & ~picture_cross_fade_flag) | _shape_return_rectangle), 0);
        }
    } else if (picture->color_set) {
        draw_rectangle(port, &picture->color, &r, nullptr, picture->fade, get_transparency_table(0));
    }
    if (picture->caption) {
        screen_rectangle below;
        // The caption gets the band between the bottom of drawn and the bottom of the item. If the
        // shape call sets drawn to end at 150 in an item ending at 200, the text has rows 150 to
        // 200.
        set_rectangle(&below, drawn.left, drawn.bottom, drawn.right, r.bottom);
        draw_text(port, nullptr, &below, nullptr, picture->text_font, _style_plain, &picture->text_color,
                  picture->caption, uint16(picture->text_flags), picture->fade);
    }
}

} // namespace vask
