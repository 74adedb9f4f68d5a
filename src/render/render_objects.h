// The object pass of the scene build: every object on a visible cell drawn as a
// scaled collection bitmap in a screen rectangle (or as a sprite), clipped at the
// water line, reflected, with its ground shadow recorded and the selection outline and
// bars drawn over units; and the screen item queue of markers the game interface asks
// to show for a few ticks. build_view_scene calls render_objects.
#pragma once

#include "cseries/hooks.h"
#include "graphics/bitmaps.h"
#include "render/render_scene.h"

namespace vask {

struct object_data;

// What the object pass reads above the renderer, registered by the program.
struct object_pass_hooks {
    // Game interface: interface colour n (outlines 2..5, vitality bars 12..55).
    hook<void(int16 n, rgb_color *color)> get_interface_color{"get_interface_color"};
};
object_pass_hooks &get_object_pass_hooks();

void render_objects(view_data *view, visible_region *region);
// Index -1 for a queued marker.
void render_object(view_data *view, visible_region *region, bool reflected, bool in_sight, bool in_water,
                   const object_data *object, int16 object_index);
void draw_object_overlays(view_data *view, int16 object_index, int32 depth, int16 left, int16 top, int16 right,
                          int16 bottom, int16 clip_top, int16 clip_bottom, uint16 level);
void draw_selection_outline(view_data *view, int16 object_index, int32 depth, int16 left, int16 top, int16 right,
                            int16 bottom, int16 clip_top, int16 clip_bottom, uint16 level);
void draw_vitality_bar(view_data *view, int16 object_index, int32 depth, int16 left, int16 top, int16 right,
                       int16 bottom, int16 clip_top, int16 clip_bottom, uint16 level);
// The flat rectangle of a monster's energy over its picture (base row: the box's top).
void insert_energy_bar_item(view_data *view, int16 object_index, int32 depth, int16 left, int16 base_row,
                            int16 right_end, int16 unused, int16 clip_top, int16 clip_bottom, uint16 level);

// ---- The screen item queue: up to 30 markers, shown until 7 ticks of the real-time
// counter after the batch was stamped.
constexpr int16 maximum_screen_items = 30;
struct screen_item {
    uint16 kind;   // low byte: the collection
    int16 value;   // low byte: the sequence
    uint32 words[6];   // position, then velocity, height above ground, facing, orientation
};
struct screen_item_queue {
    int16 count;
    int32 stamp;   // -1 while not stamped
    screen_item items[maximum_screen_items];
};
// Start-up (initialize_render); new map (initialize_render_for_new_map).
void allocate_screen_item_queue();
void clear_screen_item_queue();
void queue_screen_item(const uint32 words[6], uint16 kind, int16 value);
// Mode 0 stamps the batch with the real-time counter; 1 empties an unstamped queue.
void reset_screen_item_queue(int16 mode);
const screen_item_queue *get_screen_item_queue();

} // namespace vask
