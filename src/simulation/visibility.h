// Visibility: what the local team has seen of the map, two bits per mesh cell (seen,
// in full sight) in a back buffer filled during the current period of 64 ticks, a
// front buffer holding the last complete period (what the renderer, the overhead map,
// sounds and the camera read) and a permanent buffer of everything ever seen. Views
// are marked with precomputed disc stamps. None of it draws game_random or changes
// the world: it follows the local player, which differs between machines.
#pragma once

#include "cseries/cseries.h"

namespace vask {

constexpr int16 number_of_visibility_stamps = 3;
constexpr int16 maximum_visibility_stamp_radius = 28;
constexpr int16 maximum_visibility_stamp_rows = 2 * maximum_visibility_stamp_radius + 1;
constexpr int16 visibility_stamp_row_words = (maximum_visibility_stamp_rows + 15) / 16;
constexpr int16 submerged_visibility_stamp = 2;

// Cell bits.
enum : uint32 {
    _cell_seen = 0x1,
    _cell_in_full_sight = 0x2,
};

// One row of a disc: its first column from the stamp's left edge, its width in cells
// and its 2-bit values, sixteen to a word from the low bits.
struct visibility_stamp_row {
    int16 first_column;
    int16 width;
    uint32 values[visibility_stamp_row_words];
};

struct visibility_stamp {
    int16 radius;
    int16 row_count;
    visibility_stamp_row rows[maximum_visibility_stamp_rows];
};

struct visibility_globals {
    uint32 valid;
    int16 centre[2];            // the average cell of the views of the last finished period
    int32 sums[2];              // of the current period
    int16 count;
    uint32 size;                // bytes of each buffer
    uint32 *back;
    uint32 *front;
    uint32 *permanent;
};

// The buffers the readers use; none while no map is loaded.
extern const uint32 *front_visibility_buffer;
extern const uint32 *permanent_visibility_buffer;

// Program start: the globals and the stamps.
void initialize_visibility();
// Map start, after the monsters exist: the buffers, then every monster's view marked
// into the front, permanent and back buffers.
void build_initial_visibility();
bool allocate_visibility_buffers();
// Map end.
void dispose_visibility_buffers();
// Every 64 ticks, from the monster update before that tick's views are marked.
void swap_visibility_buffers();

void stamp_visibility(int16 stamp, int32 cell_x, int32 cell_y);
void stamp_monster_view(int16 stamp, int32 cell_x, int32 cell_y, int16 ignored);
// Marks one cell in full sight; true when the cell blocks sight (nothing marked).
bool mark_cell_visible(int32 cell_x, int32 cell_y);
// Walks sight lines in eight directions from the cell (kept for tools; nothing calls it).
void mark_visible_by_sight(int32 cell_x, int32 cell_y);
// A monster's view: marked when it counts for the local team.
void mark_monster_view(int16 monster);
void get_visibility_centre(int16 centre[2]);

// A cell's two bits in a buffer; 3 (all seen) without the buffer or outside the map.
uint32 cell_visibility(const uint32 *buffer, int32 cell_x, int32 cell_y);
// Built at start-up; tests read them.
const visibility_stamp *get_visibility_stamp(int16 stamp);
const visibility_globals *get_visibility_globals();

} // namespace vask
