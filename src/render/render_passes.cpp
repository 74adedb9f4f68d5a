// The landscape pass and the model pass of the scene build. The landscape turns the
// visible region into triangles two cells by two at a time by the mesh's detail code;
// the corners the cell fill projected are shared, the missing ones made here.
#include "render/render_passes.h"

#include "render/render_world.h"

namespace vask {

namespace {

// Walks the visible region in strips of two rows and files the ground as triangles into the view's
// depth buckets. For each strip it joins the spans of both rows, rounds them out to even columns
// and sees that all three rows of corners have a projected vertex. It then reads a detail code per
// block and cuts the block into two triangles or a fan round its centre. Corner vertices live in
// the region's table, which the cell fill starts and later strips reuse. The region must be filled
// and the buckets cleared beforehand; a full pool ends the pass with what was filed so far.
struct block_corner {
    int8 column, row;
};

// The four sides of a block: corner a, middle corner b, corner c.
constexpr block_corner block_sides[4][3] = {
    {{2, 0}, {1, 0}, {0, 0}},
    {{2, 2}, {2, 1}, {2, 0}},
    {{0, 2}, {1, 2}, {2, 2}},
    {{0, 0}, {0, 1}, {0, 2}},
};

// What the triangles of one block share, so that a triangle is told by three corner offsets of 0
// to 2; the same offsets index us and vs.
struct block_context {
    view_data *view;
    visible_region *region;
    int32 column, row;          // the block's first corner, absolute
    int32 us[3], vs[3];         // texture coordinates of its corner columns and rows
    int16 tile;
    uint32 item_flags;
};

// Carves and files one triangle; false when the pool is full.
bool add_landscape_triangle(const block_context &b, const block_corner (&corners)[3], bool first_pass)
{
    auto *item = static_cast<render_triangle_item *>(allocate_render_memory(sizeof(render_triangle_item)));
    if (!item)
        return false;
    item->header.kind = _render_item_triangle;
    item->header.subkind = _subkind_landscape_triangle;
    item->header.flags = b.item_flags | (first_pass ? uint32(_item_first_pass) : 0u);
    item->bitmap_index = b.tile;
    int32 depth = 32767;
    for (int i = 0; i < 3; ++i) {
        const int32 wc = b.column + corners[i].column - b.region->window_column;
        const int32 wr = b.row + corners[i].row - b.region->window_row;
        // The slot must already hold a vertex: render_landscape fills every corner of the strip
        // before it files a triangle.
        render_vertex *v = b.region->corners[wr * visible_window_size + wc];
        item->corners[i] = {v, b.us[corners[i].column], b.vs[corners[i].row]};
        // Depths are negative in front of the camera, so the least view z is the farthest corner:
        // corners at -900, -1100 and -1000 file the triangle at -1100.
        if (v->view_z < depth)
            depth = v->view_z;
    }
    item->header.depth = depth;
    insert_render_item(b.view->depth_buckets, &item->header);
    return true;
}

// Answering with an empty span outside the window lets a strip ask for row + 1 without a check of
// its own.
row_span span_of(const visible_region *region, int32 row)
{
    const int32 i = row - region->window_row;
    if (i < 0 || i >= visible_window_size)
        return {0, 0};
    return region->spans[i];
}

} // namespace

void render_landscape(view_data *view, visible_region *region)
{
    if (!view->depth_buckets)
        return;
    // Blocks start on even rows, so an odd first row is rounded down: first_row 5 starts at row 4
    // and takes the span of row 5 alone.
    for (int32 row = region->first_row & ~1; row < region->end_row; row += 2) {
        row_span range;
        const row_span first = span_of(region, row), second = span_of(region, row + 1);
        if (row < region->first_row) {
            range = second;
        } else if (row + 1 < region->end_row) {
            // An empty span (a row the fill did not reach) adds nothing to the union.
            if (first.start >= first.end)
                range = second;
            else if (second.start >= second.end)
                range = first;
            else
                range = {first.start < second.start ? first.start : second.start,
                         first.end > second.end ? first.end : second.end};
        } else {
            range = first;
        }
        if (range.start >= range.end)
            continue;
        const int32 start = range.start & ~1;
        // Both ends are rounded outward to whole blocks: a range of 5 to 8 becomes corner columns
        // 4 to 10. This end is itself a corner column, so the corner loop includes it.
        const int32 end = (range.end | 1) + 1;
        // Corners up to end and row + 2 index the 64 by 64 table, so a strip that does not fit the
        // window is left out whole.
        if (end - region->window_column > 63 || row - (region->window_row - 2) > 63 ||
            start < region->window_column || row < region->window_row)
            continue;

        for (int32 r = row; r <= row + 2; ++r) {
            for (int32 c = start; c <= end; ++c) {
                render_vertex *&slot =
                    region->corners[(r - region->window_row) * visible_window_size + (c - region->window_column)];
                // A corner is made once. The fill makes no vertex for a cell holding a model, so
                // such corners are made here, and the strip before may have made this strip's
                // first row.
                if (slot)
                    continue;
                auto *v = static_cast<render_vertex *>(allocate_render_memory(sizeof(render_vertex)));
                if (!v)
                    return;
                v->source_a = int16(c);
                v->source_b = int16(r);
                const world_point3d p = {c * 512, r * 512, render_get_map_cell(c, r).ground_height};
                int16 out[3];
                transform_point_to_view(view, &p, out, false);
                v->view_x = out[0];
                v->view_y = out[1];
                v->view_z = out[2];
                project_vertex(view, v);
                slot = v;
            }
        }

        for (int32 column = start; column < end; column += 2) {
            // Bits 0 to 3 split a side at its middle corner, bits 4 to 7 switch on the quarters at
            // (0, 0), (2, 0), (2, 2) and (0, 2) along split sides, and bits 8 to 15 mark
            // first-pass triangles, two bits a side.
            const uint16 code = render_map_lod_code(column, row);
            block_context b = {view, region, column, row, {}, {}, 0,
                               (view->flags & _view_dithered_landscape) ? uint32(_item_dithered) : 0u};
            for (int i = 0; i < 3; ++i) {
                if (view->landscape_texture_mode == 0) {
                    b.us[i] = column - region->least_column + i;
                    b.vs[i] = row - region->first_row + i;
                } else {
                    // Six cells span a tile: column 8 gives (2 + 1 + i) * 8192, that is 24576,
                    // 32768 and 40960. Blocks start on even columns, so none straddles two tiles
                    // and the factor stays within 1 to 7.
                    b.us[i] = ((column % 6) + 1 + i) * 8192;
                    b.vs[i] = ((row % 6) + 1 + i) * 8192;
                }
            }
            // Tile column in the low byte, tile row in the high one: column 8, row 14 gives 1 | (2
            // << 8) = 513.
            if (view->landscape_texture_mode != 0)
                b.tile = int16((column / 6) | ((row / 6) << 8));

            if ((code & 0xF) == 0) {
                const bool first_pass = code & 0x100;
                block_corner q[4];
                // The diagonal alternates between neighbouring blocks: block (4, 4) is cut from
                // (2, 2) to (0, 0), block (4, 6) from (2, 0) to (0, 2).
                if (((column ^ row) & 2) == 0) {
                    q[0] = {2, 2}; q[1] = {2, 0}; q[2] = {0, 0}; q[3] = {0, 2};
                } else {
                    q[0] = {2, 0}; q[1] = {0, 0}; q[2] = {0, 2}; q[3] = {2, 2};
                }
                const block_corner t0[3] = {q[0], q[1], q[2]}, t1[3] = {q[2], q[3], q[0]};
                if (!add_landscape_triangle(b, t0, first_pass) || !add_landscape_triangle(b, t1, first_pass))
                    return;
                continue;
            }
            constexpr block_corner centre = {1, 1};
            for (int k = 0; k < 4; ++k) {
                const block_corner a = block_sides[k][0], m = block_sides[k][1], c = block_sides[k][2];
                // An unsplit side needs one triangle from the centre, and the quarter bits are not
                // asked.
                if (!(code & (1u << k))) {
                    const block_corner t[3] = {centre, a, c};
                    if (!add_landscape_triangle(b, t, code & (1u << (8 + 2 * k))))
                        return;
                    continue;
                }
                // Corner a of side k is corner c of side k + 1, hence the wrapped bit. With code
                // 0x21 side 0 draws only this half, at (2, 0), because bit 5 is set and bit 4 is
                // clear.
                if (code & (1u << (4 + (k + 1) % 4))) {
                    const block_corner t[3] = {centre, a, m};
                    if (!add_landscape_triangle(b, t, code & (1u << (9 + 2 * k))))
                        return;
                }
                if (code & (1u << (4 + k))) {
                    const block_corner t[3] = {centre, m, c};
                    if (!add_landscape_triangle(b, t, code & (1u << (8 + 2 * k))))
                        return;
                }
            }
        }
    }
}

} // namespace vask
