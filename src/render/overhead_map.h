// The overhead map: a small picture of the whole battlefield over the top right of
// the game view, with the units as coloured dots, the flags as blinking marks, the
// camera and its view trapezoid, and a free-hand drawing teammates share through the
// command stream. The shell's map set-up prepares it, the frame drawing hands it the
// input actions, the status bar's buttons open it and switch its drawing mode, and
// it draws itself as render hook 1.
#pragma once

#include "cseries/hooks.h"
#include "cseries/rectangles.h"
#include "cseries/world_math.h"

namespace vask {

struct bitmap_data;
struct input_action;
struct view_data;

constexpr int16 maximum_overhead_map_picture_size = 384;
constexpr int16 maximum_overhead_map_pending_points = 20;
constexpr int16 maximum_overhead_map_drawing_points = 200;
constexpr int16 maximum_overhead_map_dots = 400;
constexpr int16 maximum_overhead_map_colour_slots = 20;
// Input actions an opening or closing takes (the step runs 0 to 14).
constexpr int32 overhead_map_animation_steps = 15;

enum overhead_map_state : int16 {
    _overhead_map_closed = 0,
    _overhead_map_opening = 1,
    _overhead_map_open = 2,
    _overhead_map_closing = 3,
};

// The colour slots: each names a colour index of the picture freed for it.
enum overhead_map_colour_slot : int16 {
    _overhead_map_camera_slot = 0,
    _overhead_map_allied_slot = 1,
    _overhead_map_neutral_slot = 2,
    _overhead_map_drawing_slot = 3,
    _overhead_map_own_slot = 4,
    _overhead_map_enemy_slot = 5,
    // 4 + t: team t in the colour-by-team image.
};

struct overhead_map_point {
    uint8 x, y;   // map-bitmap pixels; (0, 0) ends a stroke
};

struct overhead_map_dot {
    int16 object;
    int16 slot;
};

// Where the state lives, allocated once at start-up and cleared at every new map.
struct overhead_map_globals {
    uint32 built;
    uint32 seen_ground_mode;
    uint32 half_size;
    int16 state;
    int32 animation_step;
    uint32 last_blink_time;
    uint32 last_redraw_time;
    uint32 blink_counter;
    int16 press_state;   // 0 no button held, 1 the press began off the map, 2 on it
    screen_rectangle screen_rect;
    int16 window_left, window_top;
    int16 centring_x, centring_y;
    int16 picture_width, picture_height;
    void *plain_shading_table;
    uint8 plain_slots[maximum_overhead_map_colour_slots];
    void *team_shading_table;
    uint8 team_slots[maximum_overhead_map_colour_slots];
    const void *current_shading_table;
    const uint8 *current_slots;
    uint8 *darkening_table;
    const bitmap_data *picture;
    bitmap_data *map_bitmap;
    uint32 drawing_mode;
    uint32 team_image_forced;
    uint32 stroke_start_time;
    uint32 last_point_time;
    int16 pending_count;
    overhead_map_point pending[maximum_overhead_map_pending_points];
    int16 drawing_count;
    overhead_map_point drawing[maximum_overhead_map_drawing_points];
    uint32 point_marked;
    world_point2d marked_point;
    int16 current_image, requested_image;
    int16 window_width, window_height;
    int16 dot_count;
    overhead_map_dot dots[maximum_overhead_map_dots];
    uint32 network_observer;
    // The map button's last request (shown or hidden), built or not.
    uint32 shown;
    // Each image moves the picture's freed colours to their nearest kept colour
    // through a table of its own: the collection's picture is never changed.
    uint8 plain_remap[256];
    uint8 team_remap[256];
    const uint8 *current_remap;
    int16 collection;
    int32 map_width, map_height;   // cells
};

// What the map calls above the renderer: the message log, captions and the status
// bar's map button. Registered from the program at start-up.
struct overhead_map_hook_procedures {
    // "### overhead map preprocessing failed" when a map's picture cannot be used.
    hook<void(const char *text)> post_message{"post_message"};
    hook<void(const char *title, const char *text, int16 ticks)> display_caption{"display_caption"};
    // Mode 0 toggles the map through its button, 1 opens it, 2 closes it.
    hook<void(int16 mode)> set_overhead_map_button{"set_overhead_map_button"};
};
overhead_map_hook_procedures &get_overhead_map_hooks();

// ---- Lifecycle.
// Start-up: the globals, render hook 1.
void initialize_overhead_map();
// Each new map, after the mesh, the shapes and the players: the images.
void initialize_overhead_map_for_new_map();
// The same from a given collection (sequence 0, frame 0 is the picture) and map size;
// false when the map stays unbuilt. initialize_overhead_map_for_new_map calls it with
// the mesh's picture.
bool prepare_overhead_map(int16 collection, int32 map_width, int32 map_height, uint32 mesh_flags);
// Map end.
void dispose_overhead_map();
overhead_map_globals *get_overhead_map_globals();

// ---- Opening and input.
// The status bar's map button.
void set_overhead_map_visible(bool show);
bool overhead_map_visible();   // the map button's last request
bool overhead_map_is_open();   // fully open
// Every input action of a running game, before the game view; 1 when it was used.
int32 handle_overhead_map_input(input_action *action);
// The mode key of network games: plain or colour-by-team image.
void cycle_overhead_map_mode();
// The world point a modified click on the open map marked in this input action, else
// null: the selection's orders go there.
const world_point2d *get_overhead_map_drawing();

// ---- Shared drawing.
void set_overhead_map_drawing_mode(int16 on);
int16 get_overhead_map_drawing_mode();
void clear_overhead_map_drawing(bool tell_teammates);
// A teammate's points from the command stream, packed x << 8 | y.
void add_overhead_map_drawing_points(int16 player, int16 count, const int16 *points);
// The map-drawing command arrived: its points, then flag 0x1 opens the map and 0x2
// clears the drawing (without telling the teammates again).
void receive_overhead_map_drawing(int16 player, uint16 flags, int16 count, const int16 *points);
void send_overhead_map_drawing_points(bool end_of_stroke, uint16 flags);

// ---- Drawing.
// Render hook 1.
void draw_overhead_map(view_data *view);
void redraw_overhead_map_image();
void draw_overhead_map_polyline(int16 count, const overhead_map_point *points);
// Ranks slot 4 (own units) last so they are drawn on top.
int32 compare_overhead_map_dots(const void *a, const void *b);

// World point to map-bitmap pixel (before halving) and a click's pixel back.
point2d overhead_map_point_from_world(const world_point2d &p);
world_point2d overhead_map_world_from_click(int16 cx, int16 cy);

// The ground a camera at p looking along facing sees: corners far left, far right,
// near right, near left (far side 15360 ahead and 15360 wide, near side 3072 ahead
// and 7168 wide).
void calculate_view_trapezoid(const world_point2d *p, angle facing, world_point2d corners[4]);

} // namespace vask
