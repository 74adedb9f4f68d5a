// The volatile colour and shadow maps of the visible terrain, refreshed each frame
// from the submesh textures, and the landscape tables the landscape mapper reads.
#include "render/render_maps.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/shapes.h"
#include "render/render_world.h"

#include <cstring>

namespace vask {

namespace {

constexpr uint32 volatile_map_block = volatile_map_size * volatile_map_size + 2 * volatile_map_margin;

uint8 *color_block = nullptr;
uint8 *shadow_block = nullptr;
landscape_sources sources = {};
bool terrain_changed = true;

// The coverage rows: one index per texel row into the boundary words, and the words
// themselves (the mesh's block, or one of this module's when the mesh has none).
struct coverage_rows {
    const uint16 *words;
    uint16 *own_words;
    int32 *row_starts;
    int32 row_count;
    int32 end_marker;
};
coverage_rows coverage = {};

void release_coverage()
{
    free_memory(coverage.own_words);
    free_memory(coverage.row_starts);
    coverage = {};
}

bool make_dry_rows(int32 rows, int32 end_marker)
{
    const uint32 bytes = uint32(rows) * 2;
    coverage.own_words = static_cast<uint16 *>(allocate_memory(bytes ? bytes : 2));
    if (!coverage.own_words) {
        report_error(error_out_of_memory, "render/render_maps", __LINE__,
                     "couldn't allocate #%d bytes for media coverage region", int(bytes));
        return false;
    }
    for (int32 i = 0; i < rows; ++i)
        coverage.own_words[i] = uint16(end_marker);
    coverage.words = coverage.own_words;
    for (int32 i = 0; i < rows; ++i)
        coverage.row_starts[i] = i;
    return true;
}

int32 boundaries_below(int32 x, int32 y, bool inclusive)
{
    if (!coverage.row_starts || y < 0 || y >= coverage.row_count)
        return 0;
    int32 count = 0;
    for (const uint16 *w = coverage.words + coverage.row_starts[y]; int32(*w) < coverage.end_marker; ++w) {
        if (inclusive ? int32(*w) > x : int32(*w) >= x)
            break;
        ++count;
    }
    return count;
}

} // namespace

void allocate_volatile_maps()
{
    if (!color_block) {
        color_block = static_cast<uint8 *>(allocate_memory(volatile_map_block));
        if (!color_block) {
            report_error(error_out_of_memory, "render/render_scene", __LINE__,
                         "unable to allocate %d bytes for volatile color map.", int(volatile_map_block));
            return;
        }
        std::memset(color_block, 0, volatile_map_block);
    }
    if (!shadow_block) {
        shadow_block = static_cast<uint8 *>(allocate_memory(volatile_map_block));
        if (!shadow_block) {
            report_error(error_out_of_memory, "render/render_scene", __LINE__,
                         "unable to allocate %d bytes for volatile shadow map.", int(volatile_map_block));
            return;
        }
        std::memset(shadow_block, 0, volatile_map_block);
    }
    sources.color_map = color_block + volatile_map_margin;
    sources.shadow_map = shadow_block + volatile_map_margin;
}

const landscape_sources *get_landscape_sources() { return &sources; }

void set_landscape_tables(const void *shading_table, int32 shade_count, const uint8 *mixing_table)
{
    sources.shading_table = shading_table;
    sources.shade_count = shading_table ? shade_count : 0;
    sources.mixing_table = mixing_table;
    terrain_changed = true;
}

void set_terrain_changed() { terrain_changed = true; }

void build_media_coverage_rows(const uint16 *region, int32 size)
{
    release_coverage();
    const int32 width = render_map_width(), height = render_map_height();
    const void *shading = nullptr;
    int32 shades = 0;
    const uint8 *mixing = nullptr;
    render_landscape_tables(&shading, &shades, &mixing);
    set_landscape_tables(shading, shades, mixing);

    coverage.row_count = 8 * int32(height);
    coverage.end_marker = 8 * int32(width);
    const uint32 table_bytes = uint32(coverage.row_count) * sizeof(int32);
    coverage.row_starts = static_cast<int32 *>(allocate_memory(table_bytes ? table_bytes : 4));
    if (!coverage.row_starts) {
        report_error(error_out_of_memory, "render/render_maps", __LINE__,
                     "couldn't allocate #%d bytes for media coverage row addresses", int(table_bytes));
        coverage = {};
        return;
    }
    if (!region || size <= 0) {
        if (!make_dry_rows(coverage.row_count, coverage.end_marker))
            release_coverage();
        return;
    }
    // Each row runs to its end marker; a row that would read past the block is refused
    // rather than trusted.
    const int32 words = size / 2;
    int32 at = 0;
    for (int32 row = 0; row < coverage.row_count; ++row) {
        coverage.row_starts[row] = at;
        while (at < words && int32(region[at]) < coverage.end_marker)
            ++at;
        if (at >= words) {
            report_error(error_data_corrupted, "render/render_maps", __LINE__,
                         "the media coverage rows run past their section (row #%d)", int(row));
            if (!make_dry_rows(coverage.row_count, coverage.end_marker))
                release_coverage();
            return;
        }
        ++at;
    }
    coverage.words = region;
}

void dispose_media_coverage()
{
    release_coverage();
    set_landscape_tables(nullptr, 0, nullptr);
}

bool point_in_media(int32 x, int32 y) { return boundaries_below(x, y, false) & 1; }
bool point_in_media_inclusive(int32 x, int32 y) { return boundaries_below(x, y, true) & 1; }

void update_volatile_color_map(const view_data *view, const visible_region *region)
{
    if (!sources.color_map)
        return;
    const bool refresh_colors = (view->flags & _view_changed) || terrain_changed;
    for (int32 row = region->first_row; row < region->end_row; ++row) {
        const int32 window_index = row - region->window_row;
        if (window_index < 0 || window_index >= visible_window_size)
            continue;
        const row_span &span = region->spans[window_index];
        const int32 destination_row = (row - region->first_row) * 8;
        if (destination_row + 8 > volatile_map_size)
            break;
        for (int32 column = span.start; column < span.end;) {
            const int32 piece_end_limit = (column / 32 + 1) * 32;
            const int32 piece_end = span.end < piece_end_limit ? span.end : piece_end_limit;
            const int32 destination_column = (column - region->least_column) * 8;
            const int32 texels = (piece_end - column) * 8;
            if (destination_column >= 0 && destination_column + texels <= volatile_map_size && column >= 0 &&
                row >= 0) {
                const int32 sx = column / 32, sy = row / 32;
                const int32 source_offset = ((row % 32) * 8) * 256 + (column % 32) * 8;
                for (int pass = 0; pass < 2; ++pass) {
                    if (pass == 0 && !refresh_colors)
                        continue;
                    const uint8 *texture = render_submesh_texture(sx, sy, pass == 1);
                    if (!texture)
                        continue;
                    uint8 *map = pass == 1 ? sources.shadow_map : sources.color_map;
                    for (int32 t = 0; t < 8; ++t)
                        std::memcpy(map + (destination_row + t) * volatile_map_size + destination_column,
                                    texture + source_offset + t * 256, size_t(texels));
                }
            }
            column = piece_end;
        }
    }
    terrain_changed = false;
}

void stamp_shadow_bitmap(const bitmap_data *bitmap, int32 x, int32 y, uint16 intensity, int16 kind,
                         const char *collection_name)
{
    if (!sources.shadow_map || !bitmap || !bitmap->base || bitmap->width <= 0 || bitmap->height <= 0)
        return;
    const int32 left = x >> 6, top = y >> 6;
    const int32 fx = x & 63, fy = y & 63;
    // The bitmap clipped to the map, in source texels.
    const int32 first_column = left < 0 ? -left : 0, first_row = top < 0 ? -top : 0;
    int32 end_column = bitmap->width, end_row = bitmap->height;
    if (left + end_column > volatile_map_size)
        end_column = volatile_map_size - left;
    if (top + end_row > volatile_map_size)
        end_row = volatile_map_size - top;
    const int32 width = end_column - first_column, height = end_row - first_row;
    if (width <= 0 || height <= 0)
        return;
    if (width >= 32) {
        log_message("render/render_maps", __LINE__, "### %s shadow width #%d not in [#%d,#%d]",
                    collection_name ? collection_name : "", int(width), 0, 32);
        return;
    }
    // Each destination texel's sum of shares (and whether any non-zero texel reached
    // it); shares past the clipped width or below its last row are dropped.
    static int32 shares[32 * volatile_map_size];
    static bool touched[32 * volatile_map_size];
    std::memset(shares, 0, sizeof(int32) * size_t(width * height));
    std::memset(touched, 0, sizeof(bool) * size_t(width * height));
    const int32 weights_x[2] = {63 - fx, fx}, weights_y[2] = {63 - fy, fy};
    for (int32 r = 0; r < height; ++r) {
        const int32 source_row = first_row + r;
        const uint8 *row = bitmap->row_addresses ? bitmap->row_addresses[source_row]
                                                 : bitmap->base + source_row * bitmap->bytes_per_row;
        for (int32 c = 0; c < width; ++c) {
            const int32 v = (int32(intensity) * row[first_column + c]) >> 16;
            for (int32 dy = 0; dy < 2; ++dy)
                for (int32 dx = 0; dx < 2; ++dx) {
                    const int32 tr = r + dy, tc = c + dx;
                    if (tr >= height || tc >= width)
                        continue;
                    shares[tr * width + tc] += v * weights_x[dx] * weights_y[dy];
                    if (v)
                        touched[tr * width + tc] = true;
                }
        }
    }
    for (int32 r = 0; r < height; ++r) {
        uint8 *destination = sources.shadow_map + (top + first_row + r) * volatile_map_size + left + first_column;
        for (int32 c = 0; c < width; ++c) {
            const int32 share = shares[r * width + c] >> 12;
            int32 texel = destination[c];
            if (kind == _shadow_darkens) {
                if (!touched[r * width + c])
                    continue;
                texel = (texel * (255 - (share > 255 ? 255 : share))) >> 8;
                if (texel < 64)
                    texel = 64 > destination[c] ? destination[c] : 64;
            } else {
                texel += share;
                if (texel > 255)
                    texel = 255;
            }
            destination[c] = uint8(texel);
        }
    }
}

void stamp_shadows_into_volatile_map(const render_shadow *list, int16 kind)
{
    for (const render_shadow *s = list; s; s = s->next)
        stamp_shadow_bitmap(get_collection_bitmap(s->collection, s->bitmap), s->x, s->y, s->intensity, kind,
                            get_collection_name(s->collection));
}

} // namespace vask
