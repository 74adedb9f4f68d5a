// The volatile colour and shadow maps of the visible terrain, refreshed each frame
// from the submesh textures, and the landscape tables the landscape mapper reads.
#include "render/render_maps.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/shapes.h"
#include "render/render_world.h"
#include "world/media.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vask {

namespace {

render_maps_hooks maps_hooks;

// A report of damaged art: in the log and in the game's message log.
template <typename... Arguments>
void report_damaged_art(int line, const char *format, Arguments... arguments)
{
    // The text is cut at 255 characters. It is formatted once here and then logged through "%s",
    // so a percent sign in a collection or sequence name is not read as a format again.
    char text[256];
    std::snprintf(text, sizeof text, format, arguments...);
    log_message("render/render_maps", line, "%s", text);
    maps_hooks.post_message(text);
}

} // namespace

render_maps_hooks &get_render_maps_hooks() { return maps_hooks; }


namespace {

// 512 x 512 texels with 516 spare ones before and after: 263176 in all. The colour and shadow
// blocks hold one byte for each, the texel block two.
constexpr uint32 volatile_map_block = volatile_map_size * volatile_map_size + 2 * volatile_map_margin;

uint8 *color_block = nullptr;
uint8 *shadow_block = nullptr;
landscape_sources sources = {};
// Starts true so that the first refresh copies the colours even when the view reports no change.
bool terrain_changed = true;

// The merged entries and what they were made from.
uint16 *texel_block = nullptr;
bool texels_stale = true;
int32 texels_pixel_bytes = 0;
int32 texels_shade_count = 0;

// Entries from `count` colour and shadow bytes. The vector form takes sixteen texels a
// step with the same arithmetic as landscape_shade_of.
void merge_texels(const uint8 *colors, const uint8 *shadows, uint16 *entries, uint32 count, int32 pixel_bytes,
                  int32 shade_count)
{
    // Both loops share this index: the vector loop stops when fewer than sixteen texels remain and
    // the plain loop finishes them. Of the 263176 entries of a whole block, the last 8 go the
    // plain way.
    uint32 i = 0;
#if defined(__SSE2__)
    // A byte holds no shade above 255, so larger tables need no tighter limit. A table of 64
    // shades gives 63 here, and shadow 255 at 4 bytes is then held from 252 down to 63.
    const __m128i last_shade = _mm_set1_epi8(char(uint8(shade_count > 255 ? 255 : shade_count - 1)));
    const __m128i shade_bits = _mm_set1_epi8(char(pixel_bytes == 2 ? 0x3E : 0xFC));
    for (; i + 16 <= count; i += 16) {
        const __m128i color = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colors + i));
        const __m128i shadow = _mm_loadu_si128(reinterpret_cast<const __m128i *>(shadows + i));
        // 2 x (s >> 3) is (s >> 2) with its low bit cleared; 4 x (s >> 2) is s with its
        // two low bits cleared. The 16-bit shift brings no bit of the next byte into the
        // bits the mask keeps.
        const __m128i shifted = pixel_bytes == 2 ? _mm_srli_epi16(shadow, 2) : shadow;
        const __m128i shade = _mm_min_epu8(_mm_and_si128(shifted, shade_bits), last_shade);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(entries + i), _mm_unpacklo_epi8(color, shade));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(entries + i + 8), _mm_unpackhi_epi8(color, shade));
    }
#endif
    for (; i < count; ++i)
        entries[i] = uint16(colors[i] | landscape_shade_of(shadows[i], pixel_bytes, shade_count) << 8);
}

} // namespace

// A second call keeps the blocks that already exist. The map pointers are set only once all three
// blocks are there, so after a failed first call the functions that test those pointers do
// nothing.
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
    // This block is not cleared: the stale flag set below makes the first request fill it, margins
    // included.
    if (!texel_block) {
        texel_block = static_cast<uint16 *>(allocate_memory(volatile_map_block * sizeof(uint16)));
        if (!texel_block) {
            report_error(error_out_of_memory, "render/render_scene", __LINE__,
                         "unable to allocate %d bytes for the landscape's texels.",
                         int(volatile_map_block * sizeof(uint16)));
            return;
        }
    }
    sources.color_map = color_block + volatile_map_margin;
    sources.shadow_map = shadow_block + volatile_map_margin;
    texels_stale = true;
}

// The merge is put off until the entries are asked for, so several changes in between cost one
// pass over the block. The block is refilled in place, so a pointer from an earlier call shows the
// new entries too. With colour 7, shadow 200 and a table of 256 shades, the entry is 200 x 256 + 7
// = 51207 at 4 bytes and 50 x 256 + 7 = 12807 at 2.
const uint16 *get_landscape_texels(int32 pixel_bytes)
{
    if (!texel_block || !sources.color_map || !sources.shading_table || sources.shade_count <= 0)
        return nullptr;
    if (texels_stale || texels_pixel_bytes != pixel_bytes || texels_shade_count != sources.shade_count) {
        merge_texels(color_block, shadow_block, texel_block, volatile_map_block, pixel_bytes, sources.shade_count);
        texels_stale = false;
        texels_pixel_bytes = pixel_bytes;
        texels_shade_count = sources.shade_count;
    }
    return texel_block + volatile_map_margin;
}

void set_landscape_maps_changed() { texels_stale = true; }

const landscape_sources *get_landscape_sources() { return &sources; }

// Only the pointers are kept, so the tables must stay in memory until they are replaced here.
// Without a shading table the shade count becomes 0 whatever was passed, and get_landscape_texels
// then gives null.
void set_landscape_tables(const void *shading_table, int32 shade_count, const uint8 *mixing_table)
{
    sources.shading_table = shading_table;
    sources.shade_count = shading_table ? shade_count : 0;
    sources.mixing_table = mixing_table;
    terrain_changed = true;
    texels_stale = true;
}

void set_terrain_changed() { terrain_changed = true; }

void take_landscape_tables()
{
    const void *shading = nullptr;
    int32 shades = 0;
    const uint8 *mixing = nullptr;
    render_landscape_tables(&shading, &shades, &mixing);
    set_landscape_tables(shading, shades, mixing);
}

// Copies the visible cells from the submesh textures into the maps. A cell is 8 x 8 texels, so the
// maps hold 64 x 64 cells and a submesh texture of 256 x 256 holds 32 x 32. Texel 0 is the
// region's least column and first row. The shadow texels are copied on each call, which also wipes
// the previously stamped shadows from the copied cells, so stamping has to come after this.
void update_volatile_color_map(const view_data *view, const visible_region *region)
{
    if (!sources.color_map)
        return;
    // The shadow stamps leave the volatile colours alone, so while view and terrain stand still
    // the last copy still serves.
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
            // The next submesh border. A span from 20 to 70 is cut into 20-32, 32-64 and 64-70, so
            // that each piece reads from one texture.
            const int32 piece_end_limit = (column / 32 + 1) * 32;
            const int32 piece_end = span.end < piece_end_limit ? span.end : piece_end_limit;
            const int32 destination_column = (column - region->least_column) * 8;
            const int32 texels = (piece_end - column) * 8;
            if (destination_column >= 0 && destination_column + texels <= volatile_map_size && column >= 0 &&
                row >= 0) {
                const int32 sx = column / 32, sy = row / 32;
                // Texture rows are 256 bytes long. Row 37, column 40 lies 5 rows and 8 columns
                // into submesh (1, 1): 5 x 8 x 256 + 8 x 8 = 10304.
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
    // Cleared only here: the early return above, taken while there are no maps, leaves the request
    // standing.
    terrain_changed = false;
    texels_stale = true;
}

namespace {

// A ground mark's or a shadow's bitmap is read texel by texel: plain 8-bit rows only (a
// run-length or 16-bit bitmap has no byte per texel at a column).
bool plain_mark_bitmap(const bitmap_data *bitmap)
{
    return bitmap && bitmap->base && bitmap->width > 0 && bitmap->height > 0 && bitmap->bit_depth == 8 &&
           !(bitmap->flags & _bitmap_run_length_encoded) && bitmap->bytes_per_row >= bitmap->width;
}

} // namespace

// x and y are in 1/64 texel. Each source texel is spread over the four map texels it overlaps,
// weighted by the fractions. The sums are gathered first and applied in a second loop, so that
// overlapping shares change a map texel once and not up to four times.
void stamp_shadow_bitmap(const bitmap_data *bitmap, int32 x, int32 y, uint16 intensity, int16 kind,
                         const char *collection_name)
{
    // A shadow is stamped texel by texel, as a ground mark is laid: any other kind of
    // bitmap is not stamped.
    if (!sources.shadow_map || !plain_mark_bitmap(bitmap))
        return;
    // The shift rounds down and the mask stays positive, so the two agree below zero: x = -10
    // gives left -1 and fraction 54.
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
    // The width tested is what remains after clipping. At most 31 columns by 512 rows get past
    // here, and the 32 x 512 working tables rely on that.
    if (width >= 32) {
        report_damaged_art(__LINE__, "### %s shadow width #%d not in [#%d,#%d]", collection_name ? collection_name : "",
                           int(width), 0, 32);
        return;
    }
    // Each destination texel's sum of shares (and whether any non-zero texel reached
    // it); shares past the clipped width or below its last row are dropped.
    static int32 shares[32 * volatile_map_size];
    static bool touched[32 * volatile_map_size];
    std::memset(shares, 0, sizeof(int32) * size_t(width * height));
    std::memset(touched, 0, sizeof(bool) * size_t(width * height));
    // The weights add up to 63 on each axis, so the four shares total at most 3969 / 4096 of the
    // texel. A bitmap byte of 255 at full intensity becomes v = 254 and, with no fraction, a share
    // of 246 after the shift by 12.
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
    texels_stale = true;
    for (int32 r = 0; r < height; ++r) {
        uint8 *destination = sources.shadow_map + (top + first_row + r) * volatile_map_size + left + first_column;
        for (int32 c = 0; c < width; ++c) {
            const int32 share = shares[r * width + c] >> 12;
            int32 texel = destination[c];
            if (kind == _shadow_darkens) {
                // Needed even though the share would be 0: 200 x 255 >> 8 is 199, so texels the
                // shadow did not reach would lose a step.
                if (!touched[r * width + c])
                    continue;
                texel = (texel * (255 - (share > 255 ? 255 : share))) >> 8;
                // Darkening stops at 64, but a texel already darker keeps its value: share 246
                // takes 200 to 7, which is raised to 64, while a texel at 40 stays 40.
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

// The stamps build on one another: each works on the bytes the one before left, so overlapping
// shadows deepen down to 64 or brighten up to 255.
void stamp_shadows_into_volatile_map(const render_shadow *list, int16 kind)
{
    for (const render_shadow *s = list; s; s = s->next)
        stamp_shadow_bitmap(get_collection_bitmap(s->collection, s->bitmap), s->x, s->y, s->intensity, kind,
                            get_collection_name(s->collection));
}

bool read_collection_shadow_entry(int16 collection, int16 index, collection_shadow_entry *entry)
{
    const uint8 *p = static_cast<const uint8 *>(get_collection_table4_entry(collection, index));
    if (!p)
        return false;
    entry->flags = read_unaligned<uint32>(p);
    entry->x = read_unaligned<int32>(p + 4);
    entry->y = read_unaligned<int32>(p + 8);
    entry->bitmap = read_unaligned<int16>(p + 12);
    return true;
}

namespace {

const uint8 *mark_row(const bitmap_data *bitmap, int32 y)
{
    return bitmap->row_addresses ? bitmap->row_addresses[y] : bitmap->base + y * bitmap->bytes_per_row;
}

} // namespace

// Writes into the submesh textures, not the volatile maps; the mark shows once
// update_volatile_color_map next copies them. The checks on the art come before the first write,
// so a mark refused for its art changes nothing.
bool build_shadow_map_from_sequence(const mesh_stamp_request *request)
{
    const int16 collection = request->collection;
    if (collection < 0 || request->sequence < 0 || request->sequence >= get_collection_sequence_count(collection))
        return false;
    sequence_data *sequence = get_sequence_data(collection, request->sequence);
    if (!sequence || sequence->frames_per_view <= 0 || sequence->view_count <= 0)
        return false;
    // One selector picks both frame and view: 7 with 3 frames and 4 views gives frame 1 and view
    // 3. Word 0 of the entry is the shadow entry's index. The views' frame indices begin after the
    // entry's own bytes, a size halved because the pointer counts 16-bit words.
    const int16 *entry = get_sequence_frame(sequence, int16(request->random % sequence->frames_per_view));
    const int16 shadow_switch = entry[0];
    const collection_frame *frame =
        get_collection_frame(collection, entry[sequence_frame_entry_own_size / 2 + request->random % sequence->view_count]);
    if (!frame || frame->bitmap_index == NONE || shadow_switch == NONE)
        return false;
    collection_shadow_entry shadow_entry;
    if (!read_collection_shadow_entry(collection, shadow_switch, &shadow_entry))
        return false;
    bitmap_data *color = get_collection_bitmap(collection, frame->bitmap_index);
    const bitmap_data *shadow = get_collection_bitmap(collection, shadow_entry.bitmap);
    if (!color || !shadow)
        return false;
    // One row and column index reads both bitmaps below, so they must be of one size.
    if (color->width != shadow->width || color->height != shadow->height) {
        const sequence_entry *named = get_collection_sequence_record(collection, request->sequence);
        report_damaged_art(__LINE__, "### %s:%s color(#%dx#%d) != shadow(#%dx#%d)", get_collection_name(collection),
                           named ? named->name : "", int(color->width), int(color->height), int(shadow->width),
                           int(shadow->height));
        return false;
    }
    // Marks are read texel by texel; a bitmap of any other kind is not laid.
    if (!plain_mark_bitmap(color) || !plain_mark_bitmap(shadow))
        return false;
    const uint16 flips = effects_random();
    const bool flip_across = flips & 1, flip_down = flips & 2;

    // The mark's colours are the landscape's from its first use on.
    if (!(color->flags & _bitmap_remapped_to_landscape)) {
        // The remap changes the bitmap itself, so a second pass would translate colours that are
        // already the landscape's; the flag prevents that.
        const color_table *from = get_collection_color_table(collection);
        const int16 landscape = render_landscape_collection();
        const color_table *to = landscape == NONE ? nullptr : get_collection_color_table(landscape);
        if (from && to)
            remap_bitmap(color, from, to);
        color->flags |= _bitmap_remapped_to_landscape;
    }

    const int32 left = int32(request->tx) - frame->key_point.x, top = int32(request->ty) - frame->key_point.y;
    const int32 width = color->width, height = color->height;
    const uint8 *mixing = sources.mixing_table;
    bool laid = false;
    // The submeshes the mark reaches (up to four while it is under 256 texels).
    for (int32 sy = (top < 0 ? 0 : top >> 8); sy <= (top + height - 1) >> 8; ++sy)
        for (int32 sx = (left < 0 ? 0 : left >> 8); sx <= (left + width - 1) >> 8; ++sx) {
            uint8 *colors = render_submesh_texture_for_writing(sx, sy, false);
            uint8 *shades = render_submesh_texture_for_writing(sx, sy, true);
            if (!colors || !shades)
                continue;
            // The part of the mark inside this submesh: a mark 20 wide at left 250 puts 250-255
            // into submesh 0 and 256-269 into submesh 1.
            const int32 x0 = std::max(left, sx * 256), x1 = std::min(left + width, sx * 256 + 256);
            const int32 y0 = std::max(top, sy * 256), y1 = std::min(top + height, sy * 256 + 256);
            for (int32 ty = y0; ty < y1; ++ty) {
                const int32 row = flip_down ? height - 1 - (ty - top) : ty - top;
                const uint8 *color_row = mark_row(color, row), *shadow_row = mark_row(shadow, row);
                for (int32 tx = x0; tx < x1; ++tx) {
                    if (point_in_media_inclusive(tx, ty))
                        continue;
                    const int32 column = flip_across ? width - 1 - (tx - left) : tx - left;
                    const int32 at = ((ty & 255) << 8) | (tx & 255);
                    // The terrain's own shade is scaled, without the floor of 64 that object
                    // shadows have: 200 under a shadow byte of 128 becomes 200 x 127 >> 8 = 99.
                    shades[at] = uint8((shades[at] * (255 - shadow_row[column])) >> 8);
                    // Mark colour 0 is see-through and leaves the ground colour. Without a mixing
                    // table only the shades change.
                    if (color_row[column] && mixing)
                        colors[at] = mixing[(colors[at] << 8) | color_row[column]];
                    laid = true;
                }
            }
        }
    // Colours are otherwise copied only when the view changes, so without this a still view would
    // not show the mark.
    set_terrain_changed();
    return laid;
}

} // namespace vask
