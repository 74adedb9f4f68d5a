// Visibility: the stamps, the three cell buffers, their swap every 64 ticks and the
// marking of views. The map set-up builds the first picture; the monster update swaps
// the buffers and marks each monster's view once per period.
#include "simulation/visibility.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "shell/world_clock.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"

#include <cstring>

namespace vask {

// Keeps two bits per map cell in three buffers of equal size. Views are stamped into the back
// buffer; a swap merges it into the permanent one, makes it the front and starts a fresh back, so
// a mark reaches readers only after the next swap. The globals must exist before the buffers are
// allocated, and marking does nothing until the buffers are valid. These two pointers are what
// readers see: publish sets them again after the buffers change, and they are null while there is
// no valid set, which cell_visibility answers with full sight.
const uint32 *front_visibility_buffer = nullptr;
const uint32 *permanent_visibility_buffer = nullptr;

namespace {

// Inner (full sight) and outer radii of the three stamps, in cells.
constexpr int16 stamp_radii[number_of_visibility_stamps][2] = {{20, 22}, {26, 28}, {10, 12}};

visibility_globals *globals = nullptr;
visibility_stamp stamps[number_of_visibility_stamps];
// Sixteen cells share a word, so this is the cell width divided by 16 and the stride from one row
// to the next.
int32 buffer_words_wide = 0;   // words per row
int32 buffer_cells_wide = 0;
int32 buffer_cells_high = 0;

bool limited_visibility()
{
    const game_data_record *g = get_game_data();
    return g && (g->options & _game_option_limited_visibility);
}

// Has to follow any change to the buffer pointers or to valid, or readers would keep an old
// buffer.
void publish()
{
    front_visibility_buffer = globals && globals->valid ? globals->front : nullptr;
    permanent_visibility_buffer = globals && globals->valid ? globals->permanent : nullptr;
}

void build_visibility_stamp(visibility_stamp *stamp, int16 inner, int16 outer)
{
    *stamp = {};
    stamp->radius = outer;
    stamp->row_count = int16(2 * outer + 1);
    for (int32 dy = -outer; dy <= outer; ++dy) {
        visibility_stamp_row &row = stamp->rows[dy + outer];
        // Half-width of the disc in this row, capped at the radius. For the stamp with radii 10
        // and 12, dy = 12 gives the root of 169 - 144, which is 5: first column 7, width 11. At dy
        // = 0 the root is 13 and the cap makes it 12.
        const int32 w = min_of(integer_square_root(uint32((outer + 1) * (outer + 1) - dy * dy)), int32(outer));
        const int32 wi = -inner < dy && dy < inner
                             ? min_of(integer_square_root(uint32((inner + 1) * (inner + 1) - dy * dy)), int32(inner))
                             : 0;
        row.first_column = int16(outer - w);
        row.width = int16(2 * w + 1);
        for (int32 x = -w; x <= w; ++x) {
            // Inner cells get both bits and the ring around them only the low one. In rows at or
            // beyond the inner radius wi is 0, so the whole row belongs to the ring.
            const uint32 value = wi != 0 && -wi <= x && x <= wi ? 3u : 1u;
            const int32 j = x + w;
            // Values are packed from the row's own first cell, not from the stamp's edge: cell 17
            // of a row lies in word 1 at bits 2 and 3.
            row.values[j >> 4] |= value << (2 * (j & 15));
        }
    }
}

// Leaves valid and the published pointers alone; both callers reset valid and publish afterwards.
void free_buffers()
{
    if (!globals)
        return;
    free_memory(globals->back);
    free_memory(globals->front);
    free_memory(globals->permanent);
    globals->back = globals->front = globals->permanent = nullptr;
}

} // namespace

void initialize_visibility()
{
    if (globals)
        return;
    globals = static_cast<visibility_globals *>(allocate_memory(sizeof(visibility_globals)));
    if (!globals) {
        report_error(error_out_of_memory, __FILE__, __LINE__, "couldn't allocate visibility globals");
        return;
    }
    std::memset(globals, 0, sizeof *globals);
    for (int16 i = 0; i < number_of_visibility_stamps; ++i)
        build_visibility_stamp(&stamps[i], stamp_radii[i][0], stamp_radii[i][1]);
}

bool allocate_visibility_buffers()
{
    if (!globals)
        return false;
    // Freed before the memset, which would otherwise wipe the only pointers to the old buffers.
    // Publishing straight after keeps readers off the freed memory if a later step fails.
    free_buffers();
    std::memset(globals, 0, sizeof *globals);
    publish();
    const int32 wide = get_simulation_world_hooks().map_width();
    const int32 high = get_simulation_world_hooks().map_height();
    // Rows are whole words: a width that is not a multiple of 16 would let a row's
    // last word hold the next row's first cells.
    if (wide <= 0 || high <= 0 || (wide & 15)) {
        report_error(error_data_corrupted, __FILE__, __LINE__, "map width %d is not a multiple of 16 cells",
                     int(wide));
        return false;
    }
    // Four cells fit in a byte: a map of 128 by 128 cells takes 4096 bytes per buffer.
    globals->size = uint32(wide) * uint32(high) / 4;
    const char *names[3] = {"back", "front", "permanent"};
    uint32 **buffers[3] = {&globals->back, &globals->front, &globals->permanent};
    for (int i = 0; i < 3; ++i) {
        *buffers[i] = static_cast<uint32 *>(allocate_memory(globals->size));
        if (!*buffers[i]) {
            report_error(error_out_of_memory, __FILE__, __LINE__, "couldn't allocate %d bytes for %s visibility buffer",
                         int(globals->size), names[i]);
            // valid is still 0 here, so nothing is published. Buffers already obtained stay in
            // globals and are released by the next call.
            return false;
        }
        std::memset(*buffers[i], 0, globals->size);
    }
    buffer_cells_wide = wide;
    buffer_cells_high = high;
    buffer_words_wide = wide >> 4;
    globals->valid = 1;
    publish();
    return true;
}

void build_initial_visibility()
{
    initialize_visibility();
    if (!allocate_visibility_buffers())
        return;
    // With unlimited visibility this swap fills the back buffer with ones, which the second swap
    // brings to the front. With limited visibility it returns early, as nothing has been counted
    // yet.
    swap_visibility_buffers();
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (get_monster_data(i))
            mark_monster_view(i);
    swap_visibility_buffers();
    // The views are marked a second time because the swap has just emptied the back buffer;
    // without this the next period would start with no views in it.
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (get_monster_data(i))
            mark_monster_view(i);
}

void dispose_visibility_buffers()
{
    if (globals && globals->valid)
        free_buffers();
    if (globals)
        globals->valid = 0;
    publish();
}

void swap_visibility_buffers()
{
    if (!globals || !globals->valid)
        return;
    const bool limited = limited_visibility();
    // With limited visibility and no view marked since the last swap, the buffers stay as they are
    // and the front keeps the last picture.
    if (globals->count == 0 && limited) {
        globals->sums[0] = globals->sums[1] = 0;
        return;
    }
    // The centre is the mean cell of the views counted: (10, 20) and (30, 40) give (20, 30). With
    // no views, possible here only under unlimited visibility, the old centre stays and a division
    // by zero is avoided.
    if (globals->count) {
        globals->centre[0] = int16(globals->sums[0] / globals->count);
        globals->centre[1] = int16(globals->sums[1] / globals->count);
    }
    const uint32 words = globals->size / 4;
    // Must come before the pointers are exchanged, while back still holds the period's marks. Bits
    // are only added, so a cell once seen stays seen.
    for (uint32 i = 0; i < words; ++i)
        globals->permanent[i] |= globals->back[i];
    uint32 *old_front = globals->front;
    globals->front = globals->back;
    globals->back = old_front;
    // 0xFF sets both bits of each cell, so with unlimited visibility the whole map is in full
    // sight from the start.
    std::memset(globals->back, limited ? 0x00 : 0xFF, globals->size);
    globals->sums[0] = globals->sums[1] = 0;
    globals->count = 0;
    publish();
}

void stamp_visibility(int16 index, int32 cell_x, int32 cell_y)
{
    if (!globals || !globals->valid || index < 0 || index >= number_of_visibility_stamps)
        return;
    // The viewer's cell counts towards the centre before any clipping, even when part of its stamp
    // falls off the map.
    globals->sums[0] += cell_x;
    globals->sums[1] += cell_y;
    globals->count = int16(globals->count + 1);
    const visibility_stamp &stamp = stamps[index];
    for (int16 r = 0; r < stamp.row_count; ++r) {
        const int32 y = cell_y - stamp.radius + r;
        if (y < 0 || y >= buffer_cells_high)
            continue;
        const visibility_stamp_row &row = stamp.rows[r];
        // Leftmost cell of the row, possibly negative. The middle row of the stamp with radius 12,
        // at cell_x 5, starts at -7: the first word loses 7 cells and lands in column 0, the
        // second lands in column 9.
        const int32 start = cell_x - stamp.radius + row.first_column;
        uint32 *line = globals->back + y * buffer_words_wide;
        for (int32 k = 0; k * 16 < row.width; ++k) {
            uint32 values = row.values[k];
            int32 column = start + 16 * k;
            // Cells left of the map are dropped, and so are cells right of it: a row's
            // values never reach into the next row of the buffer.
            if (column < 0) {
                // The whole word lies left of the map. Going on would also shift a 32-bit value by
                // 32 or more, which is undefined.
                if (column <= -16)
                    continue;
                values >>= 2 * -column;
                column = 0;
            }
            const int32 remaining = buffer_cells_wide - column;
            if (remaining <= 0)
                break;
            // At column 120 of 128 eight cells remain and the mask keeps 16 bits. A full 16 is
            // left out because the mask would need a shift by 32.
            if (remaining < 16)
                values &= (1u << (2 * remaining)) - 1;
            // Sixteen cells rarely start on a word boundary, so they are shifted in 64 bits and
            // the upper half goes to the next word. From column 9, the last 9 cells of a row end
            // in column 17, two of them in that next word.
            const uint64 placed = uint64(values) << (2 * (column & 15));
            line[column >> 4] |= uint32(placed);
            if (placed >> 32)
                line[(column >> 4) + 1] |= uint32(placed >> 32);
        }
    }
}

void stamp_monster_view(int16 stamp, int32 cell_x, int32 cell_y, int16) { stamp_visibility(stamp, cell_x, cell_y); }

// The result tells whether the cell stops the view, not whether it was marked. A stopping cell is
// left unmarked, and a cell outside the map gives false.
bool mark_cell_visible(int32 cell_x, int32 cell_y)
{
    const uint16 flags = get_simulation_world_hooks().cell_flags(cell_x, cell_y);
    if (((flags >> 4) & 15) == 15 || (flags & 15) == 15 || (flags & 0x4000))
        return true;
    if (!globals || !globals->valid || cell_x < 0 || cell_y < 0 || cell_x >= buffer_cells_wide ||
        cell_y >= buffer_cells_high)
        return false;
    globals->back[(cell_x >> 4) + cell_y * buffer_words_wide] |= 3u << (2 * (cell_x & 15));
    return false;
}

void mark_visible_by_sight(int32 cell_x, int32 cell_y)
{
    if (!globals || !globals->valid)
        return;
    globals->sums[0] += cell_x;
    globals->sums[1] += cell_y;
    globals->count = int16(globals->count + 1);
    // The result is ignored, so the rays go out even when the viewer stands in a cell that stops
    // the view.
    mark_cell_visible(cell_x, cell_y);
    static constexpr int8 directions[8][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto &d : directions)
        for (int32 step = 1; step < 20; ++step) {
            const int32 x = cell_x + d[0] * step, y = cell_y + d[1] * step;
            // The bounds are tested first, so mark_cell_visible is not asked about cells beyond
            // the edge. A ray covers at most 19 cells and ends before the first cell that stops
            // it.
            if (x < 0 || y < 0 || x >= buffer_cells_wide || y >= buffer_cells_high || mark_cell_visible(x, y))
                break;
        }
}

void mark_monster_view(int16 index)
{
    const monster_data *m = get_monster_data(index);
    if (!m || (m->order_flags & 0x2))
        return;
    const monster_definition *definition = get_monster_definition(m->definition);
    if (!definition || definition->vision_range == NONE)
        return;
    const marker_data *marker = find_unit_marker_by_identifier(int16(m->identifier));
    // A marker with flag 0x8 makes the view count whatever the team. Otherwise the monster must be
    // in play and on the local team, and with no local team nothing counts this way.
    const bool counts = (marker && (marker->flags & 0x8)) ||
                        (!(m->flags & _monster_out_of_play) && local_team_index != NONE && m->team == local_team_index);
    const object_data *body = get_object_data(m->body);
    if (!counts || !body)
        return;
    // The definition's vision_range is itself a stamp index, not a distance; a submerged body
    // replaces it with the submerged stamp.
    const int16 stamp = (body->flags & _object_submerged) ? submerged_visibility_stamp : definition->vision_range;
    // A cell is 512 units wide, so position 5000 falls in cell 9.
    stamp_monster_view(stamp, body->position.x >> 9, body->position.y >> 9, index);
}

// Gives the centre worked out at the last swap that had views to count, not the sums still being
// gathered.
void get_visibility_centre(int16 centre[2])
{
    centre[0] = globals ? globals->centre[0] : int16(0);
    centre[1] = globals ? globals->centre[1] : int16(0);
}

uint32 cell_visibility(const uint32 *buffer, int32 cell_x, int32 cell_y)
{
    if (!buffer || cell_x < 0 || cell_y < 0 || cell_x >= buffer_cells_wide || cell_y >= buffer_cells_high)
        return _cell_seen | _cell_in_full_sight;
    // On a map 128 cells wide a row is 8 words, so cell (18, 2) is read from word 1 + 16 = 17,
    // bits 4 and 5.
    return (buffer[(cell_x >> 4) + cell_y * buffer_words_wide] >> (2 * (cell_x & 15))) & 3u;
}

const visibility_stamp *get_visibility_stamp(int16 stamp)
{
    return stamp >= 0 && stamp < number_of_visibility_stamps ? &stamps[stamp] : nullptr;
}

const visibility_globals *get_visibility_globals() { return globals; }

} // namespace vask
