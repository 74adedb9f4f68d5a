// The drawn mouse cursor: the interface selects it per map, the frame drawing draws
// it at the pointer after the interface. The platform's hardware cursor hooks get
// the 16 x 16 image but do nothing here.
#include "graphics/mouse_cursor.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/shapes.h"

#include <SDL.h>

#include <cstring>

namespace vask {

namespace {

// The fields from collection to view are what draw_mouse_cursor looks the shape up with on each
// frame. The image and key_point are a separate decoded copy, which build_mouse_cursor fills for
// get_mouse_cursor_image.
struct mouse_cursor_state {
    int16 current;        // -1 none
    int16 collection;     // -1 none
    int16 sequence;
    int16 color_table;
    int16 frame;
    int16 view;
    uint8 image[maximum_mouse_cursor_size * maximum_mouse_cursor_size];
    point2d key_point;
};

mouse_cursor_state *cursor = nullptr;
mouse_cursor_hooks hooks{};

// The platform's hardware cursor: nothing on this platform.
void initialize_platform_cursor() {}
void set_platform_cursor(const uint8 *, point2d) {}

} // namespace

void read_sdl_pointer(int16 *x, int16 *y)
{
    int px = 0, py = 0;
    SDL_GetMouseState(&px, &py);
    *x = int16(px);
    *y = int16(py);
}

mouse_cursor_hooks &get_mouse_cursor_hooks() { return hooks; }

void initialize_mouse_cursor()
{
    // The block is allocated once, and a later call clears and reuses it. If the allocation fails,
    // cursor stays null and the functions below return without doing anything.
    if (!cursor) {
        cursor = static_cast<mouse_cursor_state *>(allocate_memory(sizeof(mouse_cursor_state)));
        if (!cursor)
            return;
    }
    std::memset(cursor, 0, sizeof *cursor);
    initialize_platform_cursor();
    // Zero is a valid cursor index and collection, so the cleared record still needs both set to
    // NONE. Otherwise set_mouse_cursor(0) would take cursor 0 as already chosen and build nothing.
    cursor->current = NONE;
    cursor->collection = NONE;
}

void set_default_mouse_cursor()
{
    set_mouse_cursor(0);
}

void forget_mouse_cursor()
{
    if (!cursor)
        return;
    cursor->current = NONE;
    cursor->collection = NONE;
}

void set_mouse_cursor(int16 n)
{
    // A repeated index returns before the hooks are asked, so a new collection or colour table is
    // picked up only after forget_mouse_cursor or with another index.
    if (!cursor || n == cursor->current)
        return;
    cursor->current = n;
    const int16 collection = hooks.collection_index();
    const int16 color_table = hooks.color_table_index();
    build_mouse_cursor(collection, mouse_cursor_sequence, color_table, n, 0);
}

int16 get_mouse_cursor()
{
    return cursor ? cursor->current : int16(NONE);
}

void build_mouse_cursor(int16 collection, int16 sequence, int16 color_table, int16 frame, int16 view)
{
    if (!cursor)
        return;
    point2d key_point{0, 0};
    const bitmap_data *bitmap = get_shape_bitmap(collection, sequence, view, frame, &key_point, nullptr);
    if (bitmap) {
        // The limit applies to the decoded copy alone. The fields below are stored whether or not
        // a bitmap was found, fitted or decoded, and a failed build leaves the previous image and
        // key point in place.
        if (bitmap->width <= maximum_mouse_cursor_size && bitmap->height <= maximum_mouse_cursor_size) {
            if (decode_rle_bitmap(nullptr, bitmap, cursor->image, maximum_mouse_cursor_size,
                                  maximum_mouse_cursor_size, maximum_mouse_cursor_size, _decode_indices)) {
                cursor->key_point = key_point;
                set_platform_cursor(cursor->image, key_point);
            }
        } else {
            debug_print("mouse cursor larger than #%dx#%d", int(maximum_mouse_cursor_size),
                        int(maximum_mouse_cursor_size));
        }
    }
    cursor->collection = collection;
    cursor->sequence = sequence;
    cursor->color_table = color_table;
    cursor->frame = frame;
    cursor->view = view;
}

void draw_mouse_cursor(bitmap_data *bitmap)
{
    if (!cursor || cursor->collection == NONE || !bitmap)
        return;
    point2d key_point{0, 0};
    // The shape and table are looked up again on each draw, so no pointer into the collection is
    // kept between frames.
    const int16 index = get_sequence_frame_bitmap_index(cursor->collection, cursor->sequence, cursor->view,
                                                        cursor->frame, &key_point, nullptr);
    const bitmap_data *shape = get_collection_bitmap(cursor->collection, index);
    const void *table = get_collection_shading_table(cursor->collection, cursor->color_table, NONE);
    if (!shape || !table)
        return;
    int16 x = 0, y = 0;
    hooks.mouse_position(&x, &y);
    // The key point lands on the pointer: with the pointer at (100, 80) and a key point of (3, 2),
    // the bitmap's corner goes to (97, 78). The corner can be negative near the left or top edge.
    draw_bitmap(bitmap, point2d{int16(x - key_point.x), int16(y - key_point.y)}, shape, nullptr, table, 0,
                get_transparency_table(0));
}

const uint8 *get_mouse_cursor_image(point2d *key_point)
{
    if (!cursor)
        return nullptr;
    if (key_point)
        *key_point = cursor->key_point;
    return cursor->image;
}

} // namespace vask
