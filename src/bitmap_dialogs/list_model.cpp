// The list model: the row array (grown 10 rows at a time, the oldest rows dropped at
// the limit), sorted insertion, selection, clicks, the scroll bar and drawing. The
// 'list' control and the game's list types reach it through their item's record.
#include "bitmap_dialogs/list_model.h"

#include "cseries/machine.h"
#include "cseries/sorting.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"

#include <cstring>

namespace vask {

namespace {

constexpr int16 initial_rows_allocated = 10;
constexpr int16 initial_horizontal_margin = 1;
constexpr int16 initial_vertical_margin = 2;
constexpr int16 initial_scroll_step = 4;
constexpr int16 initial_page_divisor = 4;
constexpr int16 thumb_track_end = 21;

// The compare procedure of the list being sorted (heap_sort's comparator has no context).
list_compare_procedure sort_compare = nullptr;

bool row_exists(const list_model *model, int16 row) { return model && row >= 0 && row < model->row_count; }

// The row last clicked is the same row wherever the list moves it: a row put in or
// taken out before it, or a sort, changes its index, and a second click on the row now
// at its old index is no double click (a list that re-sorts while the player clicks
// would otherwise take the second click on another row for a double click on it).
int16 index_of_row_data(const list_model *model, const void *data)
{
    // Each row has its own allocation, even one of size 0, so the data pointer identifies it. A
    // null pointer gives NONE.
    for (int16 i = 0; data && i < model->row_count; ++i)
        if (model->rows[i].data == data)
            return i;
    return int16(NONE);
}

// Reads the last row's top, so layout_list_rows must have run since the last change of rows or
// heights. Three rows of 12 have tops 0, 12 and 24, which gives 24 + 12 = 36.
int32 total_height(const list_model *model)
{
    if (model->row_count <= 0)
        return 0;
    const list_row &last = model->rows[model->row_count - 1];
    return int32(last.top) + last.height;
}

int32 view_height(const list_model *model)
{
    return int32(rectangle_height(&model->rect)) - 2 * int32(model->vertical_margin);
}

void clamp_scroll_position(list_model *model)
{
    // With rows 300 high in a view of 200 the furthest position is 100, so a position of 150 left
    // over from a longer list becomes 100. Rows that fit give 0.
    const int32 most = max_of<int32>(total_height(model) - view_height(model), 0);
    set_list_scroll_position(model, pin<int32>(list_scroll_position(model), 0, most));
}

void scroll_bar_rect(const screen_rectangle *list_rect, screen_rectangle *bar)
{
    *bar = *list_rect;
    bar->left = int16(bar->right - list_scroll_bar_width);
}

} // namespace

list_model *new_list(const screen_rectangle *rectangle, uint16 flags)
{
    list_model *model = static_cast<list_model *>(allocate_memory(sizeof(list_model)));
    if (!model)
        return nullptr;
    std::memset(model, 0, sizeof *model);
    model->signature = list_model_signature;
    model->rect = *rectangle;
    model->flags = uint16(flags | _list_focusable);
    model->font = get_dialog_font();
    model->rows_allocated = initial_rows_allocated;
    model->row_limit = default_list_row_limit;
    model->last_clicked_row = model->tracked_part = model->double_click_item = int16(NONE);
    model->horizontal_margin = initial_horizontal_margin;
    model->vertical_margin = initial_vertical_margin;
    model->scroll_step = initial_scroll_step;
    model->page_divisor = initial_page_divisor;
    const uint32 bytes = uint32(initial_rows_allocated) * uint32(sizeof(list_row));
    model->rows = static_cast<list_row *>(allocate_memory(bytes));
    if (!model->rows) {
        free_memory(model);
        return nullptr;
    }
    std::memset(model->rows, 0, bytes);
    const int16 line = get_font_line_height(int16(model->font));
    // All slots get the font's line height, not just used ones, because list_model_row_height
    // reads slot 0 even in an empty list.
    for (int16 i = 0; i < model->rows_allocated; ++i)
        model->rows[i].height = line;
    layout_list_rows(model);
    return model;
}

void dispose_list(list_model *model)
{
    if (!model)
        return;
    while (model->row_count > 0)
        delete_list_row_at(0, model);
    free_memory(model->rows);
    free_memory(model);
}

// Copies the data into memory the list owns, makes room, then places the row. Answers NONE on
// failure; otherwise the row scrolled to or, without _list_scrolls_to_new_row, the count before
// the insertion, which is the index an appended row gets.
int16 insert_list_row(const void *data, int16 size, list_model *model, int16 height, int32 selectable)
{
    if (!model || size < 0)
        return int16(NONE);
    list_row row;
    // A row of size 0 still gets one byte, so that its data pointer can tell it from other rows.
    row.data = allocate_memory(uint32(max_of<int16>(size, 1)));
    if (!row.data)
        return int16(NONE);
    if (size > 0)
        std::memcpy(row.data, data, size_t(size));
    row.height = height;
    row.top = 0;
    row.size = size;
    row.flags = selectable ? _row_selectable : 0;

    // With a limit of 100 and 100 rows, row 0 goes and the new row joins the remaining 99. A limit
    // of 0 or less empties the list and the row is still added, because the loop stops at no rows.
    while (model->row_count > 0 && model->row_count >= model->row_limit)
        delete_list_row_at(0, model);

    // One spare row is always kept.
    if (model->row_count + 1 >= model->rows_allocated) {
        // With 10 slots the array grows at the tenth row, since 9 + 1 reaches 10. Past 32767 slots
        // the count would not fit rows_allocated, and the insertion fails as it does when memory
        // runs out.
        const int32 grown = int32(model->rows_allocated) + list_row_growth;
        list_row *rows = grown > 32767 ? nullptr
                                       : static_cast<list_row *>(allocate_memory(uint32(grown) * uint32(sizeof(list_row))));
        if (!rows) {
            free_memory(row.data);
            return int16(NONE);
        }
        std::memset(rows, 0, uint32(grown) * uint32(sizeof(list_row)));
        std::memcpy(rows, model->rows, size_t(model->rows_allocated) * sizeof(list_row));
        free_memory(model->rows);
        model->rows = rows;
        model->rows_allocated = int16(grown);
    }

    const int16 rows_before = model->row_count;
    place_list_row(model, &row);
    // The tops come first: the scroll need is judged from total_height, which reads the last of
    // them.
    layout_list_rows(model);
    update_list_scroll_need(model);

    if (!(model->flags & _list_scrolls_to_new_row))
        return rows_before;
    int16 shown = int16(model->row_count - 1);
    if (model->compare_proc) {
        // In a sorted list the row may have landed anywhere, so it is looked up by its bytes.
        // place_list_row puts a new row ahead of those that compare equal, so among identical rows
        // the first one found is the new one.
        for (int16 i = 0; i < model->row_count; ++i) {
            const list_row &r = model->rows[i];
            if (r.size == size && (size == 0 || std::memcmp(r.data, data, size_t(size)) == 0)) {
                shown = i;
                break;
            }
        }
    }
    scroll_list_to_row(shown, model);
    return shown;
}

void place_list_row(list_model *model, const list_row *row)
{
    int16 at = model->row_count;
    if (model->compare_proc) {
        for (int16 i = 0; i < model->row_count; ++i) {
            // The row goes before the first one it does not follow. Adding 20 to 10, 20, 20, 30
            // gives a result above 0 against 10 and 0 against the first 20, so it lands at index
            // 1. Without such a row it goes at the end.
            if (model->compare_proc(row->data, row->size, model->rows[i].data, model->rows[i].size) <= 0) {
                at = i;
                break;
            }
        }
    }
    // Needs a free slot after the last row, which insert_list_row provides before calling. The
    // ranges overlap, hence memmove.
    std::memmove(model->rows + at + 1, model->rows + at, size_t(model->row_count - at) * sizeof(list_row));
    // The struct is copied with its data pointer, so the list owns that memory from here on and
    // the caller must not free it.
    model->rows[at] = *row;
    model->row_count = int16(model->row_count + 1);
    // Keeps the index on the same row: with row 4 last clicked, a row placed at 2 makes it 5.
    if (model->last_clicked_row != NONE && at <= model->last_clicked_row)
        model->last_clicked_row = int16(model->last_clicked_row + 1);
}

void delete_list_row_at(int16 row, list_model *model)
{
    if (!row_exists(model, row))
        return;
    free_memory(model->rows[row].data);
    if (row == model->last_clicked_row)
        model->last_clicked_row = int16(NONE);
    else if (model->last_clicked_row != NONE && row < model->last_clicked_row)
        model->last_clicked_row = int16(model->last_clicked_row - 1);
    const int16 last = int16(model->row_count - 1);
    std::memmove(model->rows + row, model->rows + row + 1, size_t(last - row) * sizeof(list_row));
    // The vacated last slot keeps its height for the next row stored there.
    model->rows[last].data = nullptr;
    model->rows[last].size = 0;
    model->rows[last].flags = 0;
    model->row_count = last;
    layout_list_rows(model);
    // An empty list reads as scrolled to 0, since list_scroll_position finds no first visible row.
    if (model->row_count == 0)
        return;
    if (total_height(model) > view_height(model)) {
        model->flags |= _list_scroll_bar_enabled;
        clamp_scroll_position(model);
    } else {
        model->flags = uint16(model->flags & ~_list_scroll_bar_enabled);
        set_list_scroll_position(model, 0);
    }
}

void delete_list_rows(int16 n, int16 row, list_model *model)
{
    // The same index is used each time because the rows behind close the gap. Of five rows, three
    // deletions at 1 take the original rows 1, 2 and 3; deletions past the end do nothing.
    for (int16 i = 0; i < n; ++i)
        delete_list_row_at(row, model);
}

// The answer tells whether the row can be selected, not whether anything changed; list_click uses
// it to accept the click. Selecting clears the other rows first, so one row at most ends up
// selected.
int32 list_select_row(int32 select, int16 row, list_model *model)
{
    if (!row_exists(model, row))
        return 0;
    list_row &r = model->rows[row];
    const bool all = (model->flags & _list_all_selectable) != 0;
    const bool selectable = all || (r.flags & _row_selectable);
    if (!select) {
        r.flags = uint16(r.flags & ~_row_selected);
    } else if (selectable || !(model->flags & _list_keeps_selection)) {
        // An unselectable row gets here only when _list_keeps_selection is off, and then the old
        // selection is cleared with nothing put in its place.
        for (int16 i = 0; i < model->row_count; ++i)
            model->rows[i].flags = uint16(model->rows[i].flags & ~_row_selected);
        if (selectable)
            r.flags |= _row_selected;
    }
    return all ? 1 : (r.flags & _row_selectable);
}

// Handles one event of a press. The scroll bar gets it first, then the row under the pointer; the
// answer is 1 for a double click on a selectable row and 0 otherwise, scrolling and plain
// selection included.
int32 list_click(list_model *model, const point2d *point, uint16 modifiers, int32 double_click)
{
    if ((model->flags & _list_scroll_bar_enabled) && list_scroll_bar_click(point, model))
        return 0;
    if (model->flags & _list_ignores_row_clicks)
        return 0;
    const int32 x = int32(point->x) - (model->rect.left + model->horizontal_margin);
    // Turns the pointer's place into a position among the rows. With the list's top at 50, a
    // margin of 2 and a scroll position of 100, a click at 90 gives 90 - 52 + 100 = 138, which in
    // rows 12 high is row 11, from 132 to 143.
    const int32 y = int32(point->y) - (model->rect.top + model->vertical_margin) + list_scroll_position(model);
    const int32 width = int32(rectangle_width(&model->rect)) - 2 * model->horizontal_margin - list_scroll_bar_width;
    int16 hit = int16(NONE);
    if (x >= 0 && x < width) {
        for (int16 i = 0; i < model->row_count; ++i) {
            const list_row &r = model->rows[i];
            if (y >= r.top && y < int32(r.top) + r.height) {
                hit = i;
                break;
            }
        }
    }

    bool double_clicked = false;
    if (hit == NONE) {
        model->flags = uint16(model->flags & ~_list_extended_click);
        if (!(model->flags & _list_keeps_selection))
            for (int16 i = 0; i < model->row_count; ++i)
                model->rows[i].flags = uint16(model->rows[i].flags & ~_row_selected);
    } else if (model->tracked_part == NONE) {
        // tracked_part stays set until list_model_clear_anchor, so the later events of the same
        // press skip this branch and dragging over other rows does not move the selection.
        model->flags = uint16(model->flags & ~_list_extended_click);
        const bool selected = (model->rows[hit].flags & _row_selected) != 0;
        if ((model->flags & _list_click_deselects) && selected) {
            list_select_row(0, hit, model);
            model->tracked_part = _list_part_deselecting;
        } else {
            if (list_select_row(1, hit, model)) {
                if (modifiers & (_list_modifier_option | _list_modifier_control))
                    model->flags |= _list_extended_click;
                // The event's double click counts only on the row clicked last, so two quick
                // clicks on neighbouring rows are two single clicks.
                if (double_click && hit == model->last_clicked_row)
                    double_clicked = true;
            }
            model->tracked_part = _list_part_selecting;
        }
    }
    if (!double_clicked)
        model->last_clicked_row = hit;
    return double_clicked ? 1 : 0;
}

void draw_list(bitmap_data *port, list_model *model, int32 enabled)
{
    const int32 position = list_scroll_position(model);
    int16 view, total;
    list_content_heights(model, &view, &total);
    screen_rectangle window;
    // The visible part in the rows' own coordinates; rows are tested against it before they are
    // moved to the port.
    set_rectangle(&window, 0, int16(position), rectangle_width(&model->rect), int16(position + view));

    if (model->flags & _list_framed)
        draw_control_well(port, &model->rect);
    draw_list_scroll_bar(port, &model->rect, model, (model->flags & _list_scroll_bar_enabled) ? 1 : 0);
    if (!model->draw_proc)
        return;

    const int16 dx = model->rect.left;
    // The reverse of the step in list_click: top 50, margin 2 and position 100 give -48, so a row
    // at 132 is drawn at 84.
    const int16 dy = int16(model->rect.top + model->vertical_margin - position);
    // Short content is pushed down to end at the bottom of the view: 36 high in a view of 100 is
    // lowered by 64.
    const int16 lift = (model->flags & _list_bottom_aligned) && total < view ? int16(view - total) : int16(0);
    for (int16 i = 0; i < model->row_count; ++i) {
        const list_row &r = model->rows[i];
        screen_rectangle box, clip;
        set_rectangle(&box, 0, r.top, rectangle_width(&model->rect), int16(r.top + r.height));
        if (!intersect_rectangles(&box, &window, &clip))
            continue;
        offset_rectangle(&box, dx, int16(dy + lift));
        offset_rectangle(&clip, dx, int16(dy + lift));
        box.left = int16(box.left + model->horizontal_margin);
        box.right = int16(box.right - model->horizontal_margin - list_scroll_bar_width);
        clip.left = int16(clip.left + model->horizontal_margin);
        clip.right = int16(clip.right - model->horizontal_margin - list_scroll_bar_width);
        // A copy, so that bits changed for drawing do not reach the row: a disabled list shows its
        // rows as unselectable, while each row keeps its flag.
        int16 flags = int16(r.flags);
        if (!enabled)
            flags = int16(flags & ~_row_selectable);
        if (model->flags & _list_row_heights)
            flags = int16(flags | _row_own_height);
        model->draw_proc(port, &box, &clip, r.data, r.size, int16(model->font), flags);
    }
}

void draw_list_scroll_bar(bitmap_data *port, const screen_rectangle *list_rect, list_model *model, int32 enabled)
{
    const int16 art = dialog_art_collection();
    screen_rectangle bar;
    scroll_bar_rect(list_rect, &bar);
    if (model->flags & _list_draws_track)
        draw_shape_frame(port, art, list_track_sequence, int16(enabled ? 0 : 2), &bar, nullptr, nullptr, 0, 0);
    screen_rectangle placed = bar;
    draw_shape(port, art, list_scroll_parts_sequence, list_scroll_part_state(model, _list_part_up_arrow, enabled), 0,
               &placed, nullptr, nullptr, 0, 0, _shape_top, 0);
    placed = bar;
    draw_shape(port, art, list_scroll_parts_sequence, list_scroll_part_state(model, _list_part_down_arrow, enabled), 1,
               &placed, nullptr, nullptr, 0, 0, _shape_bottom, 0);
    screen_rectangle thumb;
    if (list_scroll_bar_rects(model, &bar, nullptr, nullptr, &thumb))
        draw_shape(port, art, list_scroll_parts_sequence, list_scroll_part_state(model, _list_part_thumb, enabled), 2,
                   &thumb, nullptr, nullptr, 0, 0, _shape_at_key_point, 0);
}

// Each out pointer may be null. The arrows are filled in either case; the thumb is filled, and 1
// answered, only when the rows are higher than the view.
int32 list_scroll_bar_rects(const list_model *model, const screen_rectangle *bar, screen_rectangle *up,
                            screen_rectangle *down, screen_rectangle *thumb)
{
    if (up) {
        *up = *bar;
        up->bottom = int16(bar->top + list_arrow_height);
    }
    if (down) {
        *down = *bar;
        down->top = int16(bar->bottom - list_arrow_height);
    }
    int16 view, total;
    list_content_heights(model, &view, &total);
    if (total <= view)
        return 0;
    if (thumb) {
        const int32 travel = int32(rectangle_height(bar)) - 3 * list_arrow_height;
        *thumb = *bar;
        // Position 0 puts the thumb right under the up arrow. With rows 500 high in a view of 200,
        // position 150 is half of 300 and puts it half the travel further down. The early return
        // keeps the divisor above 0.
        thumb->top = int16(bar->top + list_arrow_height +
                           int32(int64(travel) * list_scroll_position(model) / (int32(total) - view)));
        thumb->bottom = int16(thumb->top + list_thumb_height);
    }
    return 1;
}

int32 list_scroll_bar_click(const point2d *point, list_model *model)
{
    if (model->row_count <= 0)
        return 0;
    screen_rectangle bar;
    scroll_bar_rect(&model->rect, &bar);
    // A thumb once pressed follows the pointer even off the bar, hence this test before the one
    // for the bar's rectangle.
    if (model->tracked_part == _list_part_thumb) {
        drag_list_thumb(model, &bar, point);
        return 1;
    }
    if (point_in_rectangle(&bar, point)) {
        screen_rectangle up, down, thumb;
        // With rows that fit, the thumb was not filled. An empty one right under the up arrow
        // makes the space between the arrows count as page down, and scroll_list_by then moves
        // nothing.
        if (!list_scroll_bar_rects(model, &bar, &up, &down, &thumb))
            thumb.top = thumb.bottom = up.bottom;
        int16 part;
        if (point->y < up.bottom)
            part = _list_part_up_arrow;
        else if (point->y < thumb.top)
            part = _list_part_page_up;
        else if (point->y < thumb.bottom)
            part = _list_part_thumb;
        else if (point->y < down.top)
            part = _list_part_page_down;
        else
            part = _list_part_down_arrow;
        // A press stays with the part it began on. Holding it on an arrow scrolls at each event;
        // sliding from there onto another part does nothing.
        if (model->tracked_part == NONE || model->tracked_part == part) {
            model->tracked_part = part;
            scroll_list_by(model, part);
        }
    }
    // While a scroll bar part is pressed the event is claimed wherever the pointer is, so that
    // list_click does not select a row under it. The range test depends on the order of the part
    // constants.
    return model->tracked_part >= _list_part_up_arrow && model->tracked_part <= _list_part_page_down ? 1 : 0;
}

void scroll_list_by(list_model *model, int16 part)
{
    int16 view, total;
    list_content_heights(model, &view, &total);
    // With the divisor at 4 a view of 200 pages by 50; a divisor of 0 or less turns paging off
    // instead of dividing by it.
    const int32 page = model->page_divisor > 0 ? view / model->page_divisor : 0;
    int32 delta = 0;
    switch (part) {
    case _list_part_up_arrow: delta = -model->scroll_step; break;
    case _list_part_down_arrow: delta = model->scroll_step; break;
    case _list_part_page_up: delta = -page; break;
    case _list_part_page_down: delta = page; break;
    default: break;
    }
    if (total > view)
        set_list_scroll_position(model, pin<int32>(list_scroll_position(model) + delta, 0, int32(total) - view));
}

void drag_list_thumb(list_model *model, const screen_rectangle *bar, const point2d *point)
{
    int16 view, total;
    list_content_heights(model, &view, &total);
    const int32 track_top = bar->top + thumb_track_end;
    const int32 track_height = int32(bar->bottom) - thumb_track_end - track_top;
    // A bar too short for its track has nothing to drag along.
    if (track_height <= 0 || total <= view)
        return;
    const int32 y = pin<int32>(point->y, track_top, track_top + track_height);
    // The pointer's place along the track sets the position directly. A bar from 100 to 300 has a
    // track that starts at 121 and is 158 high; a pointer at 200 is 79 along it, and with 300 to
    // scroll that gives 300 * 79 / 158 = 150.
    set_list_scroll_position(model, int32(int64(int32(total) - view) * (y - track_top) / track_height));
}

void scroll_list_to_row(int16 row, list_model *model)
{
    if (!row_exists(model, row))
        return;
    int16 view, total;
    list_content_heights(model, &view, &total);
    const int32 position = list_scroll_position(model);
    const list_row &r = model->rows[row];
    // Moves no further than needed: a row in view changes nothing, one above is brought to the top
    // edge and one below to the bottom edge. At position 0 in a view of 100, a row from 120 to 132
    // gives 32.
    int32 target = position;
    if (r.top < position)
        target = r.top;
    else if (int32(r.top) + r.height > position + view)
        target = int32(r.top) + r.height - view;
    set_list_scroll_position(model, pin<int32>(target, 0, max_of<int32>(int32(total) - view, 0)));
}

int32 list_scroll_position(const list_model *model)
{
    if (!row_exists(model, model->first_visible_row))
        return 0;
    // The position is kept as a row and an offset into it, so when heights change the view stays
    // at the same row index.
    return int32(model->rows[model->first_visible_row].top) + model->first_row_offset;
}

void set_list_scroll_position(list_model *model, int32 position)
{
    for (int16 i = 0; i < model->row_count; ++i) {
        const list_row &r = model->rows[i];
        // With rows 12 high and position 30, row 1 ends at 24 and row 2 at 36, so row 2 is stored
        // with offset 6. A position at or past the end of the last row finds no row and leaves the
        // scroll as it was, so callers pin it first.
        if (int32(r.top) + r.height > position) {
            model->first_visible_row = i;
            model->first_row_offset = int16(position - r.top);
            return;
        }
    }
}

void list_content_heights(const list_model *model, int16 *view, int16 *total)
{
    *view = int16(pin<int32>(view_height(model), -32768, 32767));
    *total = int16(min_of<int32>(total_height(model), 32767));
}

void layout_list_rows(list_model *model)
{
    // Tops stop at the largest value they can hold rather than wrap.
    int32 top = 0;
    for (int16 i = 0; i < model->row_count; ++i) {
        model->rows[i].top = int16(top);
        top = min_of<int32>(top + max_of<int16>(model->rows[i].height, 0), 32767);
    }
}

void update_list_scroll_need(list_model *model)
{
    if (model->row_count <= 0)
        return;
    // Rows that fit bring the view back to the top. Rows that do not fit turn the bar on and leave
    // the position alone.
    if (total_height(model) <= view_height(model)) {
        model->flags = uint16(model->flags & ~_list_scroll_bar_enabled);
        set_list_scroll_position(model, 0);
    } else {
        model->flags |= _list_scroll_bar_enabled;
    }
}

void sort_list_model(list_model *model)
{
    if (!model->compare_proc)
        return;
    // The index means another row after the sort, but the data pointer travels with its row and
    // finds it again.
    const void *clicked = row_exists(model, model->last_clicked_row) ? model->rows[model->last_clicked_row].data
                                                                       : nullptr;
    // Held just for the length of the sort. The compare procedure must not sort a list itself,
    // since that would set this back to null before the outer sort ends.
    sort_compare = model->compare_proc;
    heap_sort(model->rows, model->row_count, int32(sizeof(list_row)), compare_list_rows_for_sort);
    sort_compare = nullptr;
    model->last_clicked_row = index_of_row_data(model, clicked);
    // The tops moved along with their rows and no longer fit the order. The selection is in the
    // flags and so stays with its row.
    layout_list_rows(model);
}

int32 compare_list_rows_for_sort(const void *a, const void *b)
{
    const list_row *first = static_cast<const list_row *>(a);
    const list_row *second = static_cast<const list_row *>(b);
    return sort_compare ? sort_compare(first->data, first->size, second->data, second->size) : 0;
}

int32 find_list_row(const void *key, int16 key_length, list_match_procedure match, int16 *row, const list_model *model)
{
    for (int16 i = 0; i < model->row_count; ++i) {
        const list_row &r = model->rows[i];
        const bool found = match ? match(r.data, key, r.size, key_length) != 0
                                 : r.size <= key_length && std::memcmp(r.data, key, size_t(r.size)) == 0;
        if (found) {
            *row = i;
            return 1;
        }
    }
    return 0;
}

int32 list_model_next_selected(int32 search, int16 *row, const list_model *model)
{
    if (!search)
        return row_exists(model, *row) && (model->rows[*row].flags & _row_selected) ? 1 : 0;
    for (int16 i = max_of<int16>(*row, 0); i < model->row_count; ++i) {
        if (model->rows[i].flags & _row_selected) {
            *row = i;
            return 1;
        }
    }
    *row = model->row_count;
    return 0;
}

// Start from -1 to visit every row; starting from 0 skips row 0, as first_selectable_row does.
int32 list_model_next_row(int16 *row, const list_model *model)
{
    *row = int16(*row + 1);
    return *row < model->row_count ? 1 : 0;
}

int16 list_model_get_row_data(const list_model *model, int16 row, void *out, int16 out_size)
{
    if (!row_exists(model, row))
        return 0;
    const list_row &r = model->rows[row];
    if (out && out_size > 0)
        std::memcpy(out, r.data, size_t(min_of(r.size, out_size)));
    return r.size;
}

void list_model_set_row_data(list_model *model, int16 row, const void *data)
{
    // The row keeps its place even in a sorted list; sort_list puts it where its new data belongs.
    if (row_exists(model, row) && data && model->rows[row].size > 0)
        std::memcpy(model->rows[row].data, data, size_t(model->rows[row].size));
}

int32 list_model_row_selectable(const list_model *model, int16 row)
{
    // Looks at the row's own flag; _list_all_selectable has no say here, though list_select_row
    // honours it.
    return row_exists(model, row) && (model->rows[row].flags & _row_selectable) ? 1 : 0;
}

void list_model_set_selectable(list_model *model, int16 row, int32 on)
{
    if (!row_exists(model, row))
        return;
    list_row &r = model->rows[row];
    // _row_selected is not touched, so a selected row stays selected when it is made unselectable.
    r.flags = on ? uint16(r.flags | _row_selectable) : uint16(r.flags & ~_row_selectable);
}

int16 list_model_row_height(const list_model *model) { return model->rows[0].height; }

void set_list_model_row_height(list_model *model, int16 height)
{
    // Unused slots are set too, so an empty list still has the new height in slot 0 for the rows
    // added later.
    for (int16 i = 0; i < model->rows_allocated; ++i)
        model->rows[i].height = height;
    layout_list_rows(model);
    update_list_scroll_need(model);
}

int16 list_model_width(const list_model *model) { return rectangle_width(&model->rect); }

void list_model_rect(screen_rectangle *out, const list_model *model) { *out = model->rect; }

int16 list_model_row_count(const list_model *model) { return model->row_count; }

int32 list_model_font(const list_model *model) { return model->font; }

int32 list_model_focusable(const list_model *model) { return (model->flags & _list_focusable) ? 1 : 0; }

uint16 list_model_flags(const list_model *model, uint16 mask) { return uint16(model->flags & mask); }

void set_list_model_flags(list_model *model, uint16 mask, int32 on)
{
    model->flags = on ? uint16(model->flags | mask) : uint16(model->flags & ~mask);
}

void set_list_model_draw_proc(list_model *model, list_draw_procedure procedure) { model->draw_proc = procedure; }

void set_list_model_compare_proc(list_model *model, list_compare_procedure procedure)
{
    model->compare_proc = procedure;
}

void set_list_model_row_limit(list_model *model, int16 limit) { model->row_limit = limit; }

void set_list_model_margins(list_model *model, int16 horizontal, int16 vertical)
{
    if (horizontal != NONE)
        model->horizontal_margin = horizontal;
    if (vertical != NONE)
        model->vertical_margin = vertical;
}

void set_list_model_scroll_step(list_model *model, int16 step) { model->scroll_step = step; }

int16 list_model_double_click_item(const list_model *model) { return model->double_click_item; }

void set_list_model_double_click_item(list_model *model, int16 item) { model->double_click_item = item; }

void list_model_clear_anchor(list_model *model) { model->tracked_part = int16(NONE); }

int16 list_scroll_part_state(const list_model *model, int16 part, int32 enabled)
{
    // Disabled wins over pressed: 2 for a disabled bar, 1 for the part being pressed, 0 otherwise.
    if (!enabled)
        return 2;
    return model->tracked_part == part ? int16(1) : int16(0);
}

} // namespace vask
