// The volatile colour and shadow maps the landscape mapper reads (the visible terrain's
// texels copied each frame), the landscape's shading and mixing tables, and the media
// coverage rows. The renderer's start-up allocates the maps; the mesh hands over its
// coverage rows and tables at map load; the scene build refreshes the maps each frame.
#pragma once

#include "cseries/hooks.h"

#include "render/render_scene.h"

namespace vask {

// The volatile maps' reports of damaged art, posted to the game's message log (the
// interface, above the renderer) as well as the log; registered from the top.
struct render_maps_hooks {
    hook<void(const char *text)> post_message{"post_message"};
};
render_maps_hooks &get_render_maps_hooks();


struct mesh_stamp_request;

constexpr int32 volatile_map_size = 512;
constexpr int32 volatile_map_margin = 516;

// Start-up (initialize_render). Failure is fatal (kind 8).
void allocate_volatile_maps();

// What the landscape mapper reads. Tables may be null while no map is loaded; the
// mapper then draws nothing.
struct landscape_sources {
    uint8 *color_map;       // 512 x 512 with margins
    uint8 *shadow_map;
    const void *shading_table;   // all shades, 256 entries each, in the screen's format
    int32 shade_count;
    const uint8 *mixing_table;   // 65536: [neighbour x 256 + own]
};
const landscape_sources *get_landscape_sources();
// Map load and tests: the landscape collection's shading and mixing tables.
void set_landscape_tables(const void *shading_table, int32 shade_count, const uint8 *mixing_table);

// The shading table's row that lights a texel of the given shadow byte: the shades a
// screen of that pixel size tells apart (64 at 4 bytes, 32 at 2), held to the table's
// shades (shade_count > 0).
inline int32 landscape_shade_of(int32 shadow, int32 pixel_bytes, int32 shade_count)
{
    const int32 shade = pixel_bytes == 2 ? 2 * (shadow >> 3) : 4 * (shadow >> 2);
    return shade < shade_count ? shade : shade_count - 1;
}

// Each texel of the volatile maps as one 16-bit entry: its colour in the low byte and
// the shading table's row of its shadow in the high byte, so that (row x 256 + colour)
// indexes the shading table at once. Laid out as the maps are, margins included (the
// address is texel 0's). Made again from the maps, for the pixel size asked, when they
// or the tables changed since; null when the maps or tables are missing.
const uint16 *get_landscape_texels(int32 pixel_bytes);
// The volatile maps were written outside the renderer's own refresh (tests): the next
// landscape drawn makes its entries again.
void set_landscape_maps_changed();

// Map load: the landscape collection's shading and mixing tables taken for the
// landscape mapper (forgotten with set_landscape_tables(nullptr, 0, nullptr)).
void take_landscape_tables();

// The terrain's colours changed: the next frame copies the whole colour map again.
void set_terrain_changed();
void update_volatile_color_map(const view_data *view, const visible_region *region);

// ---- Ground shadows. The object pass pushes one record per shadow at the head of one
// of the view's two lists (carved from the frame pool); the end of the scene build
// stamps them into the volatile shadow map: list 0 darkens, list 1 lightens.
struct render_shadow {
    int16 x, y;          // world units from the maps' origin (the region's least column, first row)
    uint8 collection;
    int16 bitmap;        // the collection's 8-bit shadow bitmap
    uint16 intensity;    // 65535: full
    render_shadow *next;
};
enum shadow_stamp_kind : int16 {
    _shadow_darkens = 0,
    _shadow_lightens = 1,
};
// Shadows 32 texels wide or more are reported in the log and skipped.
void stamp_shadows_into_volatile_map(const render_shadow *list, int16 kind);
// The same over a bitmap the caller holds (tests).
void stamp_shadow_bitmap(const bitmap_data *bitmap, int32 x, int32 y, uint16 intensity, int16 kind,
                         const char *collection_name);

// A collection's shadow entry (its auxiliary record n): flag 0x1 a lightening shadow
// (height rule x 64), the offsets in 1/1024 texel units, the 8-bit bitmap (NONE none).
struct collection_shadow_entry {
    uint32 flags;
    int32 x, y;
    int16 bitmap;
};
bool read_collection_shadow_entry(int16 collection, int16 index, collection_shadow_entry *entry);

// ---- Ground marks (scorches, craters): a sequence's frame and its shadow entry laid
// into the map's own submesh textures for the rest of the map's life (the mesh's
// texture stamping calls it). The frame is the request's selector modulo the frame
// and view counts; two local random bits flip it; texels under media are left alone.
// False when nothing could be laid.
bool build_shadow_map_from_sequence(const mesh_stamp_request *request);


} // namespace vask
