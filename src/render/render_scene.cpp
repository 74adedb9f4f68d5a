// The scene build: hook tables, item lists and depth buckets, the visible-cell fill,
// the order of the passes, and the drawing of the frame list. render_view calls
// build_view_scene and draw_view once per view.
#include "render/render_scene.h"

#include "cseries/errors.h"
#include "graphics/bitmaps.h"
#include "graphics/accelerator.h"
#include "render/effect_images.h"
#include "render/render_maps.h"
#include "render/render_objects.h"
#include "render/render_passes.h"
#include "render/render_world.h"
#include "render/texture_mappers.h"
#include "world/media.h"
#include "world/model_animations.h"

#include <cstring>

namespace vask {

namespace {

// Builds one frame's item list and then paints it, with two static hook tables letting other code
// join in at either stage. The build finds the visible cells, runs the scene hooks, lets the
// passes file items into depth buckets, and joins the buckets into one list ordered from near to
// far. The view carries the shared state between the steps: the buckets, the shadow lists and the
// overlay rows. A build must come before the draw of the same list, since nothing is painted until
// draw_view hands the list to the rasterizer and runs the render hooks.
struct render_hook {
    int32 key;
    render_hook_procedure procedure;
};
struct scene_hook {
    int32 key;
    scene_hook_procedure procedure;
};
// Only the first render_hook_count entries are live; the tables keep their hooks from one view to
// the next.
render_hook render_hooks[maximum_render_hooks];
int16 render_hook_count = 0;
scene_hook scene_hooks[maximum_scene_hooks];
int16 scene_hook_count = 0;

// Inserted ahead of every entry whose key is not greater: descending keys, the later
// registration first among equal keys.
template <typename Hook>
bool insert_hook(Hook *table, int16 &count, int16 capacity, Hook hook)
{
    if (count >= capacity)
        return false;
    int16 at = 0;
    // The strict comparison stops at the first equal key: adding 20 to keys 30, 20, 10 puts it at
    // index 1, ahead of the older 20.
    while (at < count && table[at].key > hook.key)
        ++at;
    for (int16 i = count; i > at; --i)
        table[i] = table[i - 1];
    table[at] = hook;
    ++count;
    return true;
}

} // namespace

bool add_render_hook(int32 key, render_hook_procedure procedure)
{
    return insert_hook(render_hooks, render_hook_count, maximum_render_hooks, render_hook{key, procedure});
}

bool add_scene_hook(int32 key, scene_hook_procedure procedure)
{
    return insert_hook(scene_hooks, scene_hook_count, maximum_scene_hooks, scene_hook{key, procedure});
}

void clear_render_hooks_for_test()
{
    // Dropping the counts is enough, as later registrations overwrite the old entries.
    render_hook_count = 0;
    scene_hook_count = 0;
}

// ---- Lists and buckets.

void clear_render_item_list(render_item_list *list)
{
    list->head = list->tail = nullptr;
}

// Links the item itself, without a copy, so an item can stand in one list at a time and must
// outlive it. An empty list takes the append path even when sorted is asked for, which leaves the
// search below with a head to start from.
void insert_render_item_in_list(render_item_list *list, render_item *item, bool sorted)
{
    if (!sorted || !list->head) {
        item->next = nullptr;
        item->prev = list->tail;
        if (list->tail)
            list->tail->next = item;
        else
            list->head = item;
        list->tail = item;
        return;
    }
    render_item *at = list->head;
    // Depths fall from head to tail: -200 goes between -100 and -300. An item of equal depth goes
    // ahead of those already there and is therefore painted after them.
    while (at && at->depth > item->depth)
        at = at->next;
    // Farther than everything in the list: the append path is reused because it also moves the
    // tail, which the insertion below never has to do.
    if (!at) {
        insert_render_item_in_list(list, item, false);
        return;
    }
    item->next = at;
    item->prev = at->prev;
    if (at->prev)
        at->prev->next = item;
    else
        list->head = item;
    at->prev = item;
}

// Joins the lists in constant time by relinking the source's own nodes. The source still points at
// them afterwards, so it must not be changed or appended elsewhere as a list of its own.
void append_render_item_list(render_item_list *destination, const render_item_list *source)
{
    if (!source->head)
        return;
    if (!destination->head) {
        *destination = *source;
        return;
    }
    destination->tail->next = source->head;
    source->head->prev = destination->tail;
    destination->tail = source->tail;
}

int16 depth_bucket_index(int32 depth)
{
    if (depth >= 0)
        return 0;
    // Each bucket covers 256 units of depth: -1000 falls in bucket 3, and -21760 and everything
    // beyond share the last one, 85. Widening first keeps the negation of the least int32 from
    // overflowing.
    const int32 index = (-int64(depth)) >> 8;
    return int16(index > number_of_depth_buckets - 1 ? number_of_depth_buckets - 1 : index);
}

void insert_render_item(depth_bucket *buckets, render_item *item)
{
    depth_bucket &bucket = buckets[depth_bucket_index(item->depth)];
    // These four subkinds are sorted by depth within their bucket. The rest, the landscape among
    // them, keep the order of filing and end up behind the sorted ones when the buckets are
    // merged.
    switch (item->subkind) {
    case _subkind_model_triangle:
    case _subkind_sprite_triangle:
    case _subkind_bitmap_rectangle:
    case _subkind_flat_rectangle:
        insert_render_item_in_list(&bucket.sorted, item, true);
        break;
    default:
        insert_render_item_in_list(&bucket.appended, item, false);
        break;
    }
}

// For items that need depth order whatever their subkind says; insert_render_item would append the
// ones it does not name.
void insert_render_item_sorted(depth_bucket *buckets, render_item *item)
{
    insert_render_item_in_list(&buckets[depth_bucket_index(item->depth)].sorted, item, true);
}

depth_bucket *allocate_depth_buckets()
{
    // The lists are not set up here; clear_depth_buckets must run before the first insertion.
    return static_cast<depth_bucket *>(allocate_render_memory(sizeof(depth_bucket) * number_of_depth_buckets));
}

void clear_depth_buckets(depth_bucket *buckets)
{
    for (int16 i = 0; i < number_of_depth_buckets; ++i) {
        clear_render_item_list(&buckets[i].appended);
        clear_render_item_list(&buckets[i].sorted);
        clear_render_item_list(&buckets[i].middle);
    }
}

void merge_depth_buckets(render_item_list *list, depth_bucket *buckets)
{
    // Bucket 0 is the nearest, so it comes first. As painting runs from the tail, each bucket
    // shows its appended items first, then the middle list, then the sorted ones over them.
    for (int16 i = 0; i < number_of_depth_buckets; ++i) {
        append_render_item_list(list, &buckets[i].sorted);
        append_render_item_list(list, &buckets[i].middle);
        append_render_item_list(list, &buckets[i].appended);
    }
}

bool point_in_coverage_region(const world_point3d *point, const visible_region *region)
{
    // A cell is 512 units wide, and the shift rounds down for negative coordinates too: x = -1
    // gives column -1, not 0.
    const int32 row = point->y >> 9, column = point->x >> 9;
    if (row < region->first_row || row >= region->end_row)
        return false;
    const int32 window_index = row - region->window_row;
    if (window_index < 0 || window_index >= visible_window_size)
        return false;
    const row_span &span = region->spans[window_index];
    return column >= span.start && column < span.end;
}

// ---- The scene.

void build_view_scene(view_data *view, render_item_list *list)
{
    clear_render_item_list(list);
    visible_region *region = render_fill_visible_cells(view);
    // A failure here leaves the list empty, so draw_view still has a valid list to work on.
    if (!region)
        return;
    view->least_column = region->least_column;
    view->first_row = region->first_row;
    depth_bucket *buckets = allocate_depth_buckets();
    if (!buckets)
        return;
    view->depth_buckets = buckets;
    // Emptied for each build, so that shadows recorded for an earlier frame are not stamped again
    // below.
    view->shadow_lists[0] = view->shadow_lists[1] = nullptr;
    if (!(view->flags & _view_no_hooks)) {
        for (int16 i = 0; i < scene_hook_count; ++i) {
            // Each hook gets a fresh list, joined on in table order. These items stand ahead of
            // everything from the buckets and are painted after it, whatever their depth.
            render_item_list temporary = {nullptr, nullptr};
            scene_hooks[i].procedure(view, region, &temporary);
            append_render_item_list(list, &temporary);
        }
    }
    // The world's effects go with the scene's hooks: a view drawn without its hooks
    // (a snapshot, a demo game) shows none of them.
    const bool effects = !(view->flags & _view_no_hooks);
    if (effects)
        start_world_effects(view, region);
    // Items put into the buckets before this point would be lost, so a scene hook has to hand its
    // items over through its list.
    clear_depth_buckets(buckets);
    // The world's effects go into the buckets, so that smoke behind a unit is hidden
    // by it and smoke in front of it covers it.
    if (effects)
        draw_world_effects(view, region);
    if (!(view->flags & _view_no_objects))
        render_objects(view, region);
    if (!(view->flags & _view_no_models)) {
        render_models(view, region);
        // The animated models' frame shadows darken the ground the landscape then draws.
        int16 spans[visible_window_size][2];
        // Indexed like the region's spans, by row within the window; rows the fill did not reach
        // stay empty.
        for (int32 i = 0; i < visible_window_size; ++i)
            spans[i][0] = region->spans[i].start, spans[i][1] = region->spans[i].end;
        const media_visible_rows rows = {region->window_row, region->window_row + visible_window_size, spans};
        update_model_animation_shadows(&rows);
    }
    render_landscape(view, region);
    // Must follow the last pass: an item filed into a bucket after the merge would not reach the
    // list reliably.
    merge_depth_buckets(list, buckets);
    update_volatile_color_map(view, region);
    // The stamps come after the map's update so that they land on this frame's map. The landscape
    // items were only filed above, so the ground is still unpainted.
    stamp_shadows_into_volatile_map(static_cast<const render_shadow *>(view->shadow_lists[0]), _shadow_darkens);
    stamp_shadows_into_volatile_map(static_cast<const render_shadow *>(view->shadow_lists[1]), _shadow_lightens);
}

int16 view_overlay_top(const view_data *view) { return view->overlay_top; }
// The maximum means a claim can only push the free top down: claiming row 10 when 30 is taken
// changes nothing.
void claim_view_overlay_rows(view_data *view, int16 bottom) { view->overlay_top = max_of(view->overlay_top, bottom); }
int16 take_view_overlay_rows(view_data *view, int16 height)
{
    const int16 top = view->overlay_top;
    // With the top at 20 a height of 12 returns 20 and leaves 32 as the next top; a negative
    // height claims nothing.
    claim_view_overlay_rows(view, int16(top + max_of(height, int16(0))));
    return top;
}

void clear_view_destination(const view_data *view)
{
    const bitmap_data *b = view->destination;
    if (!b || b->width <= 0 || b->height <= 0)
        return;
    // The shift turns pixels into bytes: 640 pixels at shift 1 make 1280. Clearing row by row
    // touches only the bitmap's own width, whatever lies between its rows.
    const size_t row_bytes = size_t(b->width) << b->pixel_shift;
    for (int16 y = 0; y < b->height; ++y)
        std::memset(bitmap_pixel_address(b, 0, y), 0, row_bytes);
}

void draw_view(view_data *view, render_item_list *list)
{
    const int16 format = view->destination->pixel_format;
    // For any other pixel format nothing is cleared or rasterized, but the render hooks below
    // still run.
    if (format == _pixel_format_1555 || format == _pixel_format_565 || format == _pixel_format_8888) {
        // The items cover only the ground: what lies past the field's edge and above
        // the horizon would keep what an earlier frame, or a dialog since closed, left
        // in the destination.
        clear_view_destination(view);
        rasterize_drawn_items(view, list);
    }
    // Reset before the hooks run, since they stack their overlays from this row down.
    view->overlay_top = 0;
    if (view->flags & _view_no_hooks)
        return;
    for (int16 i = 0; i < render_hook_count; ++i)
        render_hooks[i].procedure(view);
}

// ---- Visible-cell fill.

namespace {

// A queued cell, relative to the window. Flag 0 means the cell that queued it counted as inside,
// flag 1 that it lay outside the view.
struct fill_entry {
    int16 column, row;
    uint16 flag;
};
constexpr int32 fill_ring_size = 512;

} // namespace

// Floods outward from a cell ahead of the camera, projecting a corner for each cell taken and
// widening the span of its row. It returns null only when the region or its corner table cannot be
// allocated; running out of memory later ends the flood and returns what was reached.
visible_region *render_fill_visible_cells(view_data *view)
{
    auto *region = static_cast<visible_region *>(allocate_render_memory(sizeof(visible_region)));
    auto **corners = static_cast<render_vertex **>(
        allocate_render_memory(sizeof(render_vertex *) * visible_window_size * visible_window_size));
    if (!region || !corners)
        return nullptr;
    region->corners = corners;

    const int32 width = render_map_width(), height = render_map_height();
    // Shifts the 64-cell window towards the facing, so that little of it lies behind the camera.
    // With camera cell 100 and a cosine of -16384 here, the start is 100 - 32 + 31 = 99, evened to
    // 98 below.
    int32 column = view->camera_cell_x - 32 - ((31 * angle_cosine(view->facing + 32768)) >> 14);
    int32 row = view->camera_cell_y - 32 - ((31 * angle_sine(view->facing + 32768)) >> 14);
    column = column < 0 ? 0 : column & ~1;
    row = row < 0 ? 0 : row & ~1;
    // Keeps the window on the map; a map narrower than 64 cells starts at 0.
    if (column > width - 64)
        column = width - 64 < 0 ? 0 : width - 64;
    if (row > height - 64)
        row = height - 64 < 0 ? 0 : height - 64;
    region->window_column = int16(column);
    region->window_row = int16(row);
    for (row_span &span : region->spans)
        span = {32767, -32768};

    render_media_waves waves = {};
    const bool has_waves = render_get_media_waves(&waves);

    // Static, as is the ring, so two fills must not run at once, and the marks have to be cleared
    // for each.
    static bool visited[visible_window_size][visible_window_size];
    std::memset(visited, 0, sizeof visited);
    static fill_entry ring[fill_ring_size];
    // With a full ring read equals write, just as with an empty one; pending tells the two apart.
    int32 read = 0, write = 0, pending = 0;
    bool overflow_reported = false;
    auto queue = [&](int32 c, int32 r, uint16 flag) {
        // A full ring drops the entry rather than overwrite one not yet read.
        if (pending == fill_ring_size) {
            if (!overflow_reported)
                debug_print("overflowed render fill queue");
            overflow_reported = true;
            return;
        }
        ring[write] = {int16(c), int16(r), flag};
        write = (write + 1) % fill_ring_size;
        ++pending;
    };

    if (width > 0 && height > 0) {
        // The seed lies 3072 units, or six cells, along the facing: x = 51200 with a cosine of
        // 16384 gives column 106, which is 8 in a window starting at 98.
        int32 seed_c = ((view->camera.x + ((angle_cosine(view->facing) * 3072) >> 14)) >> 9) - column;
        int32 seed_r = ((view->camera.y + ((angle_sine(view->facing) * 3072) >> 14)) >> 9) - row;
        seed_c = seed_c < 0 ? 0 : seed_c > 63 ? 63 : seed_c;
        seed_r = seed_r < 0 ? 0 : seed_r > 63 ? 63 : seed_r;
        queue(seed_c, seed_r, 0);
        visited[seed_r][seed_c] = true;
    }
    static const int8 neighbours[8][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    bool any_visible = false;
    while (pending > 0) {
        const fill_entry entry = ring[read];
        read = (read + 1) % fill_ring_size;
        --pending;
        const int32 absolute_column = column + entry.column, absolute_row = row + entry.row;
        row_span &span = region->spans[entry.row];
        // Every cell taken widens its row, including unseen ones at the rim. The end kept is the
        // last column reached, while users of the span treat it as exclusive.
        if (absolute_column < span.start)
            span.start = int16(absolute_column);
        if (absolute_column > span.end)
            span.end = int16(absolute_column);

        const render_map_cell cell = render_get_map_cell(absolute_column, absolute_row);
        bool visible;
        // A cell holding a model counts as visible without a test and gets no vertex;
        // render_landscape makes that corner if it needs it.
        if (cell.model != -1) {
            visible = true;
        } else {
            world_point3d p = {absolute_column * 512, absolute_row * 512, cell.ground_height};
            if (!(view->flags & _view_ignores_media)) {
                if (cell.flags & 0x100)
                    p.z = cell.media_height;
                if ((cell.flags & 0x400) && has_waves) {
                    // Mixing the cell's position into the time puts neighbouring cells at
                    // different points of the wave. The unsigned arithmetic may wrap without harm
                    // to the sum.
                    const uint32 phase = uint32(377 * absolute_column + 211 * absolute_row) + view->time;
                    int32 *axes[3] = {&p.x, &p.y, &p.z};
                    // Sines are scaled by 16384: amplitude 40 at a sine of 8192 moves the point by
                    // 20.
                    for (int a = 0; a < 3; ++a)
                        if (waves.amplitude[a])
                            *axes[a] += (waves.amplitude[a] * angle_sine(int32(phase * uint32(waves.frequency[a])))) >> 14;
                }
            }
            auto *vertex = static_cast<render_vertex *>(allocate_render_memory(sizeof(render_vertex)));
            if (!vertex)
                break;
            vertex->source_a = int16(absolute_column);
            vertex->source_b = int16(absolute_row);
            int16 v[3];
            transform_point_to_view(view, &p, v, false);
            vertex->view_x = v[0];
            vertex->view_y = v[1];
            vertex->view_z = v[2];
            project_vertex(view, vertex);
            // Kept for the landscape pass, whose triangles share this vertex instead of projecting
            // the corner again.
            corners[entry.row * visible_window_size + entry.column] = vertex;
            visible = !(vertex->flags & (_vertex_outside_left | _vertex_outside_right | _vertex_outside_top |
                                         _vertex_unprojectable));
        }
        // Until a visible cell turns up every cell spreads as if inside, which lets the search
        // leave a seed that is itself out of view.
        const bool inside = visible || !any_visible;
        if (visible)
            any_visible = true;
        // Takes the flood two cells past the visible edge: an unseen cell queued by an inside one
        // still queues its neighbours with flag 1, and those stop unless they prove visible.
        if (inside || entry.flag == 0) {
            for (const auto &n : neighbours) {
                const int32 c = entry.column + n[0], r = entry.row + n[1];
                // Stopping at 61 leaves room for the landscape's rounding: a span ending at 61
                // needs corner 62, still inside the 64-cell window.
                if (c < 0 || r < 0 || c > 61 || r > 61 || visited[r][c])
                    continue;
                if (inside) {
                    visited[r][c] = true;
                    queue(c, r, 0);
                } else {
                    // Not marked as visited, so that an inside cell can still queue it with flag
                    // 0; the same cell may therefore be taken more than once.
                    queue(c, r, 1);
                }
            }
        }
        // Nothing seen before the reading position came round the ring: stop here.
        if (read == 0 && !any_visible)
            break;
    }

    int32 first = -1, last = -1, least = 32767;
    for (int32 i = 0; i < visible_window_size; ++i) {
        row_span &span = region->spans[i];
        // Turns the inverted marker into an ordinary empty span, which start >= end tests
        // recognise.
        if (span.start > span.end) {
            span = {0, 0};
            continue;
        }
        if (first < 0)
            first = i;
        last = i;
        if (span.start < least)
            least = span.start;
    }
    if (first < 0) {
        region->first_row = region->end_row = int16(row);
        region->least_column = 0;
        region->first_span = &region->spans[0];
    } else {
        region->first_row = int16(row + first);
        // The last row reached serves as an exclusive end: with the window at row 40 and rows 3 to
        // 20 reached, first_row is 43 and end_row 60, so users walk 43 to 59.
        region->end_row = int16(row + last);
        region->least_column = int16(least);
        region->first_span = &region->spans[first];
    }
    return region;
}

} // namespace vask
