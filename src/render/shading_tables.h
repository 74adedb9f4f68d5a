// The renderer's picture tables: the two transparency tables every translucent
// pixel is blended through and the shading tables that turn a collection's colour
// indices into screen pixels. The collections module (graphics) owns and keeps the
// tables; it reaches these builders through the procedure table registered here.
#pragma once

#include "graphics/bitmaps.h"

namespace vask {

enum transparency_table_kind : int16 {
    _transparency_plain_blend = 0,        // weighted average of source and destination
    _transparency_source_weighted = 1,    // the source's brightness is its opacity
};

// Fills 16 levels x 32 destination x 32 source bytes; other kinds leave it untouched.
void build_transparency_table(int16 kind, uint8 *table);

enum shading_tint_kind : int16 {
    _tint_by_luminance = 0,
    _tint_plain = 1,
};

// n shades of 256 pixels each (2 bytes at depth 16, 4 at depth 32), darkest first;
// entries past the colour table's count are not written. Amounts are 0..256.
void build_shading_table(int16 depth, int16 pixel_format, int16 shade_count, const color_table *colors,
                         void *destination, int16 tint_kind, int16 tint_amount, const rgb_color *tint_color,
                         int16 second_amount, const rgb_color *second_color);

// n shades at full brightness, tinted toward the dark colour below the pivot shade
// and toward the bright colour above it. pivot is a 16.16 fraction of the shades.
void build_lit_shading_table(int16 depth, int16 pixel_format, int16 shade_count, const color_table *colors,
                             void *destination, int16 dark_amount, const rgb_color *dark_color, int32 pivot,
                             int16 bright_amount, const rgb_color *bright_color);

// Start-up, called by the program's register_render_hooks (and by tests that build
// tables): puts the three builders in the shapes hooks and builds the collections'
// transparency tables with them.
void register_shading_table_builders();

} // namespace vask
