// Banners, snapshots and scrolling texts: the game's picture controls. The map
// picture, the level dialogs and the narration build on them; the shell's choosers
// hand the snapshots their pixels.
#include "interface/picture_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

namespace {

// Implements three kinds of dialog item, each as a procedure answering the dialog's messages. The
// record allocated on create becomes the item's private data, the setters change it and ask for a
// redraw, and dispose frees it. A banner steps through its frames by itself on idle messages,
// timed by the game's real-time counter. A scrolling text moves when its owner calls
// step_scrolling_text; its letters are rendered once into a coverage bitmap, which each draw
// blends into the port. The record getters give null for an item of another kind, and the setters
// then do nothing.
constexpr uint32 banner_signature = four_cc("bann");
constexpr tag default_banner_collection = four_cc("inmb");
constexpr uint32 snapshot_holds_pixels = 1;
// Rows at the top and bottom of the item over which a scrolling text fades in and out.
constexpr int16 scrolling_text_edge_rows = 20;
// Blank rows under the last line when the text stands at its end position.
constexpr int16 scrolling_text_end_margin = 20;
// Rows the text moves on past its end position before it counts as finished.
constexpr int16 scrolling_text_finish_rows = 60;

// Without game data the count stays 0, so no time passes for the banners.
uint32 real_time_now()
{
    const game_data_record *game = get_game_data();
    return game ? uint32(game->real_time_counter.load()) : 0;
}

// An invalid sequence gives 0 ticks, so the banner moves on at the next idle in which the counter
// has advanced.
int16 sequence_ticks_per_frame(int16 collection, int16 sequence)
{
    const sequence_data *data = sequence_index_valid(collection, sequence) ? get_sequence_data(collection, sequence)
                                                                           : nullptr;
    return data ? data->ticks_per_frame : int16(0);
}

screen_rectangle item_rect(dialog *d, int16 item)
{
    screen_rectangle r{};
    get_dialog_item_rect(d, item, &r);
    return r;
}

// ---- Banners.

void advance_banner(dialog *d, int16 item, banner_record *banner, bool *changed)
{
    const uint32 now = real_time_now();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFE to 5 is 7 ticks.
    banner->ticks_left -= int32(now - banner->last_count);
    banner->last_count = now;
    // The frame changes when the count drops below zero, not at zero, so a frame of 4 ticks is
    // replaced on the fifth.
    if (banner->ticks_left >= 0)
        return;
    const int16 shown_ticks = sequence_ticks_per_frame(banner->collection, banner->sequence);
    int16 frame = int16(banner->frame + 1);
    int16 sequence = banner->sequence;
    // Past the last frame the banner goes on to the next sequence of the collection, and from the
    // last sequence back to sequence 0.
    if (frame >= get_sequence_frame_count(banner->collection, sequence, _count_all_frames)) {
        frame = 0;
        ++sequence;
        if (sequence >= get_collection_sequence_count(banner->collection))
            sequence = 0;
    }
    // The count is set afresh rather than added to, so a late idle moves one frame on and the time
    // overrun is dropped instead of skipping frames.
    banner->ticks_left = shown_ticks;
    // A collection with a single sequence of one frame comes back to the same picture, and then no
    // redraw is asked for.
    if (frame != banner->frame || sequence != banner->sequence) {
        banner->frame = frame;
        banner->sequence = sequence;
        *changed = true;
        (void)d;
        (void)item;
    }
}

// ---- Snapshots.

void free_snapshot_pixels(snapshot_record *snapshot)
{
    if (snapshot->bitmap)
        free_memory(snapshot->bitmap);
    // Pointer, flag and size are cleared together, so a second call does nothing and draw_snapshot
    // skips the item.
    snapshot->bitmap = nullptr;
    snapshot->flags &= ~snapshot_holds_pixels;
    snapshot->width = snapshot->height = 0;
}

// Kind 2 is the one four-byte format; any other value gets a two-byte one. This must agree with
// the byte count chosen in hold_snapshot_pixels.
int16 snapshot_pixel_format(int16 kind) { return kind == 2 ? _pixel_format_8888 : kind == 1 ? _pixel_format_565 : _pixel_format_1555; }

// Copies rows of width x bytes into a bitmap of the kind's format; false when it
// cannot be made.
bool hold_snapshot_pixels(snapshot_record *snapshot, const void *pixels, int16 width, int16 height, int16 kind)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    const int16 bytes = kind == 2 ? 4 : 2;
    // The row size is passed as an int16. For kind 2 a width of 8191 gives 32764 bytes and fits,
    // while 8192 gives 32768 and is refused.
    if (int32(width) * bytes > 32767)
        return false;
    bitmap_data *bitmap = new_bitmap(width, height, int16(width * bytes), snapshot_pixel_format(kind), 0);
    if (!bitmap)
        return false;
    const uint8 *in = static_cast<const uint8 *>(pixels);
    // The source rows lie packed without padding; the place of each destination row is asked of
    // the bitmap.
    for (int16 y = 0; y < height; ++y)
        std::memcpy(bitmap_pixel_address(bitmap, 0, y), in + size_t(y) * size_t(width) * size_t(bytes),
                    size_t(width) * size_t(bytes));
    // Overwrites the pointer without freeing an earlier bitmap, so callers run
    // free_snapshot_pixels first.
    snapshot->bitmap = bitmap;
    snapshot->width = width;
    snapshot->height = height;
    snapshot->kind = kind;
    snapshot->flags |= snapshot_holds_pixels;
    return true;
}

void draw_snapshot(bitmap_data *port, dialog *d, int16 item, const snapshot_record *snapshot)
{
    if (!(snapshot->flags & snapshot_holds_pixels) || !snapshot->bitmap)
        return;
    const screen_rectangle r = item_rect(d, item);
    // Centres the snapshot. One 140 wide in an item 100 wide starts 20 pixels left of it and loses
    // 20 on either side.
    const point2d at{int16(r.left + (rectangle_width(&r) - snapshot->width) / 2),
                     int16(r.top + (rectangle_height(&r) - snapshot->height) / 2)};
    // A snapshot larger than its item is cut to the item, not drawn over its
    // neighbours.
    draw_bitmap(port, at, snapshot->bitmap, &r, nullptr, 0, nullptr);
}

// ---- Scrolling texts.

void render_scrolling_text(dialog *d, int16 item, scrolling_text_record *text)
{
    if (text->coverage)
        free_memory(text->coverage);
    // Cleared before the early returns below, so a failed rendering leaves nothing to draw rather
    // than a freed bitmap.
    text->coverage = nullptr;
    const screen_rectangle r = item_rect(d, item);
    const int16 width = rectangle_width(&r), height = rectangle_height(&r);
    // The end position of a text of no height, set before the returns so that an empty text, or
    // one whose bitmap could not be made, still scrolls to a finish.
    text->end_position = int16(scrolling_text_end_margin - height);
    if (width <= 0)
        return;
    bitmap_data *coverage = new_bitmap(width, scrolling_text_buffer_rows, width, _pixel_format_index, 0);
    if (!coverage)
        return;
    // In the coverage bitmap 255 means no ink and 0 full ink, the values draw_scrolling_text reads
    // back.
    std::memset(coverage->base, 255, size_t(width) * size_t(scrolling_text_buffer_rows));
    text->coverage = coverage;
    if (!text->text || !*text->text)
        return;
    screen_rectangle area{0, 0, scrolling_text_buffer_rows, width};
    const rgb_color ink{0, 0, 0, 0};
    point2d pen{0, 0};
    draw_text(coverage, &pen, &area, nullptr, text->font, _style_plain, &ink, text->text, _text_wrap, 0);
    int16 text_height = pen.y;
    const int16 line = get_font_line_height(text->font);
    // A pen away from the left edge stands on a line already begun, whose height pen.y does not
    // yet include.
    if (pen.x > 0 && line > 0)
        text_height = int16(text_height + line);
    // For a text 500 rows high in an item of 200 this is 320: the item then shows rows 320 to 519,
    // the last 20 of them blank.
    text->end_position = int16(text_height - height + scrolling_text_end_margin);
}

// Blends the ink colour into the port through the coverage bitmap, row by row. Strength comes from
// three factors multiplied together: the pixel's coverage, the fade of the edge rows and the fade
// of the whole text. Ports in other than the three direct-colour formats are left untouched.
void draw_scrolling_text(bitmap_data *port, dialog *d, int16 item, const scrolling_text_record *text)
{
    if (!text->coverage || !text->text || !*text->text)
        return;
    const int16 format = port->pixel_format;
    if (format != _pixel_format_1555 && format != _pixel_format_565 && format != _pixel_format_8888)
        return;
    const screen_rectangle r = item_rect(d, item);
    screen_rectangle visible;
    const screen_rectangle port_rect{0, 0, port->height, port->width};
    if (!intersect_rectangles(&r, &port_rect, &visible))
        return;
    const int16 h = rectangle_height(&r);
    const uint32 ink = pixel_value_for_color(format, &text->color, 0);
    const transparency_table table = get_transparency_table(0);
    const bool four = format == _pixel_format_8888;
    for (int16 y = 0; y < h; ++y) {
        // The position is the coverage row shown at the item's top. It is negative while the text
        // is still rising into view, and rows outside the bitmap are skipped.
        const int32 source_row = int32(y) + text->position;
        if (source_row < 0 || source_row >= text->coverage->height)
            continue;
        const int32 screen_y = r.top + y;
        if (screen_y < visible.top || screen_y >= visible.bottom)
            continue;
        // Strength out of 256. Row 0 gets 256 * 1 / 20 = 12, row 18 gets 243 and row 19 the full
        // 256; the bottom rows mirror this, with 12 on the last.
        int32 f = 256;
        if (y < scrolling_text_edge_rows - 1)
            f = 256 * (y + 1) / scrolling_text_edge_rows;
        else if (y > h - scrolling_text_edge_rows)
            f = 256 * (h - y) / scrolling_text_edge_rows;
        if (text->fade != 256)
            f = f * text->fade / 256;
        const uint8 *in = bitmap_pixel_address(text->coverage, 0, int16(source_row));
        // The row's first pixel once; the loop steps along it.
        uint8 *row = bitmap_pixel_address(port, visible.left, int16(screen_y));
        const int32 step = four ? 4 : 2;
        for (int32 x = visible.left; x < visible.right; ++x, row += step) {
            // Counted from the item's left edge, not the visible one, so a text cut off by the
            // port's edge does not shift.
            const int32 column = x - r.left;
            if (column >= text->coverage->width)
                break;
            const uint8 c = in[column];
            if (c == 255)
                continue;
            uint8 *out = row;
            uint32 value;
            if (four) {
                uint32 v;
                std::memcpy(&v, out, 4);
                value = v;
            } else {
                uint16 v;
                std::memcpy(&v, out, 2);
                value = v;
            }
            if (c == 0 && f >= 256) {
                value = ink;
            } else {
                // Turns coverage and strength into one of 16 table levels, 0 having the most ink.
                // With f = 255, coverage 0 gives 15 - 15 = 0, 128 gives 15 - 7 = 8 and 254 gives
                // 15.
                int32 level = 15 - ((255 - c) * f / 4096);
                level = level < 0 ? 0 : level > 15 ? 15 : level;
                value = blend_pixel(format, value, ink, table ? table + level * 1024 : nullptr);
                // Without a table there is no blend, and the pixel keeps what it had.
                if (!table)
                    continue;
            }
            if (four) {
                std::memcpy(out, &value, 4);
            } else {
                const uint16 v = uint16(value);
                std::memcpy(out, &v, 2);
            }
        }
    }
}

} // namespace

// Looks the tag up before loading, so missing art comes back as NONE, which set_banner_shape takes
// as an empty banner.
int16 load_interface_art(tag collection_tag)
{
    if (collection_tag == tag(NONE) || collection_tag == 0 ||
        find_tag(collection_group_tag, collection_tag) == uint32(NONE))
        return int16(NONE);
    return load_collection(collection_tag);
}

// ---- Banners.

banner_record *get_banner_record(dialog *d, int16 item)
{
    banner_record *banner = static_cast<banner_record *>(get_dialog_item_data(d, item));
    return banner && banner->signature == banner_signature ? banner : nullptr;
}

dialog_message_result banner_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        banner_record *banner = static_cast<banner_record *>(allocate_memory(sizeof(banner_record)));
        // A failed allocation returns 0, leaving the item without a record; the other messages
        // test for that through get_banner_record.
        if (!banner)
            return 0;
        *banner = banner_record{banner_signature, int16(NONE), int16(NONE), int16(NONE), real_time_now(), 0};
        return dialog_message_result(banner);
    }
    case _item_initialize:
        // Done here rather than on create because set_banner_shape finds the record through the
        // item, which receives it from the create result.
        set_banner_shape(d, item_id, load_interface_art(default_banner_collection), 0);
        return 0;
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw: {
        banner_record *banner = get_banner_record(d, item_id);
        if (!banner || banner->collection == NONE)
            return 0;
        screen_rectangle r = item_rect(d, item_id);
        draw_shape(static_cast<dialog_item_draw_parameters *>(parameters)->port, banner->collection, banner->sequence,
                   0, banner->frame, &r, nullptr, nullptr, 0, 0, _shape_at_key_point | _shape_return_rectangle, 0);
        return 0;
    }
    case _item_wants_idle:
        return 1;
    case _item_idle: {
        banner_record *banner = get_banner_record(d, item_id);
        if (!banner || banner->collection == NONE)
            return 0;
        bool changed = false;
        advance_banner(d, item_id, banner, &changed);
        // Reports 1 just when the frame or sequence changed, so an unchanged banner is not redrawn
        // on each idle.
        return changed ? 1 : 0;
    }
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// A collection of NONE empties the banner, and drawing and idling then skip it. Otherwise it
// starts at frame 0 with a fresh count, so time that passed before the call is not charged to the
// new frame.
void set_banner_shape(dialog *d, int16 item, int16 collection, int16 sequence)
{
    banner_record *banner = get_banner_record(d, item);
    if (!banner)
        return;
    banner->collection = collection;
    banner->sequence = collection == NONE ? int16(NONE) : sequence;
    banner->frame = collection == NONE ? int16(NONE) : int16(0);
    banner->ticks_left = collection == NONE ? 0 : sequence_ticks_per_frame(collection, sequence);
    banner->last_count = real_time_now();
    redraw_dialog_item(d, item);
}

// With a positive size the text is terminated even on failure. A longer name is cut: "abcdef" with
// size 4 gives "abc". An empty result returns false.
bool get_banner_sequence_name(dialog *d, int16 item, char *text, int32 size)
{
    if (size <= 0)
        return false;
    text[0] = 0;
    banner_record *banner = get_banner_record(d, item);
    if (!banner || banner->collection == NONE || !sequence_index_valid(banner->collection, banner->sequence))
        return false;
    const sequence_entry *entry = get_collection_sequence(banner->collection, banner->sequence);
    if (!entry)
        return false;
    // The name may fill its field with no terminator, so the search stops at the field's size.
    const size_t length = strnlen(entry->name, sizeof entry->name);
    const size_t n = length < size_t(size - 1) ? length : size_t(size - 1);
    std::memcpy(text, entry->name, n);
    text[n] = 0;
    return n > 0;
}

// ---- Snapshots.

snapshot_record *get_snapshot_record(dialog *d, int16 item)
{
    dialog_item *i = get_dialog_item(d, item);
    // Comparing the procedure proves the private data is a snapshot record before the cast.
    return i && i->procedure == snapshot_control_proc ? static_cast<snapshot_record *>(i->private_data) : nullptr;
}

dialog_message_result snapshot_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        snapshot_record *snapshot = static_cast<snapshot_record *>(allocate_memory(sizeof(snapshot_record)));
        if (snapshot)
            *snapshot = snapshot_record{};
        return dialog_message_result(snapshot);
    }
    case _item_dispose: {
        snapshot_record *snapshot =
            static_cast<snapshot_record *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (snapshot) {
            // The pixels go first, since their pointer lives in the record freed next.
            free_snapshot_pixels(snapshot);
            free_memory(snapshot);
        }
        return 0;
    }
    case _item_draw:
        if (snapshot_record *snapshot = get_snapshot_record(d, item_id))
            draw_snapshot(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, snapshot);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

void set_snapshot_from_saved_game(dialog *d, int16 item, tag saved_game)
{
    snapshot_record *snapshot = get_snapshot_record(d, item);
    if (!snapshot)
        return;
    // Dropped before the read, so a tag of NONE or a failed read leaves the item empty instead of
    // showing the previous picture.
    free_snapshot_pixels(snapshot);
    if (saved_game != tag(NONE)) {
        int16 width = 0, height = 0, format = 0;
        void *pixels = read_saved_game_snapshot(saved_game, &width, &height, &format);
        // Pixels are held only when the read gave a buffer.
        if (pixels) {
            hold_snapshot_pixels(snapshot, pixels, width, height, format);
            // hold_snapshot_pixels has made its own copy or refused, so the buffer is freed here
            // in both cases.
            free_memory(pixels);
        }
    }
    redraw_dialog_item(d, item);
}

// Copies the pixels, so the caller keeps its buffer. They must not point into the snapshot's
// present bitmap, which is freed before the copy. Refused pixels leave the item empty.
void set_snapshot_pixels(dialog *d, int16 item, const void *pixels, int16 width, int16 height, int16 kind)
{
    snapshot_record *snapshot = get_snapshot_record(d, item);
    if (!snapshot)
        return;
    free_snapshot_pixels(snapshot);
    hold_snapshot_pixels(snapshot, pixels, width, height, kind);
    redraw_dialog_item(d, item);
}

// ---- Scrolling texts.

scrolling_text_record *get_scrolling_text_record(dialog *d, int16 item)
{
    dialog_item *i = get_dialog_item(d, item);
    return i && i->procedure == scrolling_text_control_proc ? static_cast<scrolling_text_record *>(i->private_data)
                                                            : nullptr;
}

dialog_message_result scrolling_text_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        scrolling_text_record *text =
            static_cast<scrolling_text_record *>(allocate_memory(sizeof(scrolling_text_record)));
        if (text) {
            *text = scrolling_text_record{};
            text->font = int16(NONE);
            // The full strength that set_scrolling_text_fade gives for level 0.
            text->fade = 255;
        }
        return dialog_message_result(text);
    }
    case _item_initialize:
        if (scrolling_text_record *text = get_scrolling_text_record(d, item_id)) {
            const screen_rectangle r = item_rect(d, item_id);
            // Minus the item's height puts the first text row just below the bottom edge, so the
            // first step brings it into view.
            text->position = int16(-rectangle_height(&r));
        }
        return 0;
    case _item_dispose: {
        scrolling_text_record *text = static_cast<scrolling_text_record *>(
            static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (text) {
            // The record owns the coverage bitmap but not the string, which is left to whoever
            // passed it in.
            if (text->coverage)
                free_memory(text->coverage);
            free_memory(text);
        }
        return 0;
    }
    case _item_click:
    // A click or key merely leaves a mark; the owner polls scrolling_text_skip_requested and
    // decides what to do.
    case _item_key:
        if (scrolling_text_record *text = get_scrolling_text_record(d, item_id))
            text->skip_requested = 1;
        return 0;
    case _item_focus:
        return 1;
    case _item_draw:
        if (scrolling_text_record *text = get_scrolling_text_record(d, item_id))
            draw_scrolling_text(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, text);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

void set_scrolling_text(dialog *d, int16 item, int16, const rgb_color *color, int16 font, const char *text)
{
    scrolling_text_record *record = get_scrolling_text_record(d, item);
    if (!record)
        return;
    // The pointer is kept, not copied, and is read again on each draw, so the string must outlive
    // its use by the item. The position and the finished and skip marks are not reset by a new
    // text.
    record->text = text;
    record->font = font;
    if (color)
        record->color = *color;
    // Needs the text and font stored above. The colour is not part of the coverage and is applied
    // when drawing.
    render_scrolling_text(d, item, record);
    redraw_dialog_item(d, item);
}

// Moves the text up one row per call, so the caller's rate sets the speed.
void step_scrolling_text(dialog *d, int16 item)
{
    scrolling_text_record *text = get_scrolling_text_record(d, item);
    if (!text)
        return;
    // Tested before the step: with an end position of 320 the mark is set by the call that finds
    // the position at 381.
    if (text->position > text->end_position + scrolling_text_finish_rows)
        text->finished = 1;
    // Stops at the int16 limit; wrapping to a negative position would bring the text round again.
    if (text->position < 32767)
        ++text->position;
    redraw_dialog_item(d, item);
}

void set_scrolling_text_fade(dialog *d, int16 item, uint16 level)
{
    if (scrolling_text_record *text = get_scrolling_text_record(d, item)) {
        // A higher level is fainter: 0 gives 255, 32768 gives 127 and 65535 gives 0, at which no
        // ink shows.
        text->fade = int16(255 - level / 256);
        redraw_dialog_item(d, item);
    }
}

// False as well for an item that holds no scrolling text, so a caller waiting on it needs the
// right item number.
bool scrolling_text_finished(dialog *d, int16 item)
{
    const scrolling_text_record *text = get_scrolling_text_record(d, item);
    return text && text->finished;
}

bool scrolling_text_skip_requested(dialog *d, int16 item)
{
    const scrolling_text_record *text = get_scrolling_text_record(d, item);
    return text && text->skip_requested;
}

} // namespace vask
