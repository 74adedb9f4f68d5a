// The screen: display devices and video modes over SDL, the "screen preferences"
// record, the shared colour tables, the drawing bitmaps over the SDL surface, frame
// presentation, screenshots and the frame-rate overlay. Started by the shell's
// module initialisation; driven by the game-state code and the frame drawing.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/hooks.h"
#include "graphics/drawing.h"

struct SDL_Surface;

namespace vask {

// The "screen preferences" record (12 bytes, version 2, stored big-endian).
struct screen_preferences {
    uint32 flags;
    int16 device;
    int16 mode;
    int16 brightness;   // 128 .. 341
    int16 reserved;
};
static_assert(sizeof(screen_preferences) == 12);

constexpr const char *screen_preferences_name = "screen preferences";
constexpr int32 screen_preferences_version = 2;
extern const byte_swap_code screen_preferences_definition[];

enum screen_option_flags : uint32 {
    _screen_high_detail = 0x1,       // the 3-D view at full size
    _screen_renderer_option = 0x2,   // passed to the view
    _screen_device_option = 0x4,     // hardware devices only
};

enum rasterizer_kind : int16 {
    _rasterizer_software = 0,
    _rasterizer_software_too = 4,   // a hardware kind that also counts as software once a mode is set
};

struct screen_mode {
    uint32 flags;
    int16 width, height, depth;
    int16 refresh_rate;   // Hz, 0 when not given
};

enum screen_mode_flags : uint32 {
    _screen_mode_default = 0x1,
    _screen_mode_not_offered = 0x2,
};

constexpr int32 maximum_screen_devices = 16;
constexpr int32 maximum_screen_modes = 64;
constexpr int32 screen_device_name_size = 66;

struct screen_device {
    int16 rasterizer_kind;
    char name[screen_device_name_size];
    uint32 unused;
    int16 mode_count;
    screen_mode modes[maximum_screen_modes];
};

enum screen_size_class : int16 {
    _screen_640x480 = 0,
    _screen_800x600 = 1,
    _screen_1024x768 = 2,
    number_of_screen_size_classes = 3
};

struct screen_state {
    bool initialized;
    uint32 option_flags;
    color_table *world_color_table;
    color_table *visible_color_table;
    color_table *interface_color_table;
    int16 pixel_format;     // 0 1-5-5-5, 1 5-6-5, 2 32-bit
    int16 device, mode;
    int16 brightness;
    int16 size_class;       // 0, 1, 2 or -1
    int16 rasterizer_kind;
    int16 width, height, depth;
    const screen_device *current_device;   // while a game runs
    const screen_mode *current_mode;
    bitmap_data *surface_bitmap;   // over the surface: the 3-D view and the interface
    bitmap_data *screen_bitmap;    // over the surface: the target of doubled copies
    screen_preferences *preferences;
};

screen_state *get_screen_state();
SDL_Surface *get_screen_surface();   // null while no video mode is open

// SDL_SetVideoMode.
SDL_Surface *open_sdl_video_mode(int width, int height, int depth, uint32 flags);

// What the screen takes from the modules around it, registered by the program at
// start-up, before initialize_screen. Until then: no overlay hook, no bars, no text,
// a record kept in memory only, full screen and no data folder.
struct screen_hooks {
    // The renderer, from its initialisation: adds a {key, procedure} render hook.
    hook<void(int32 key, void (*procedure)(void *view))> add_render_hook{"add_render_hook"};
    // The game interface: true when the bar is shown, with its screen rectangle.
    hook<bool(screen_rectangle *rectangle)> get_status_bar_rect{"get_status_bar_rect"};
    hook<bool(screen_rectangle *rectangle)> get_control_bar_rect{"get_control_bar_rect"};
    // The simulation: whether the pregame trading dialog is open.
    hook<bool()> trading_dialog_is_open{"trading_dialog_is_open"};
    // Text drawing: one line in an interface font inside the rectangle.
    hook<void(bitmap_data *destination, const char *text, const screen_rectangle *rectangle)> draw_text{"draw_text"};
    // The renderer: the top of the rows the frame rate takes in the view's top-left
    // corner, below the overlays drawn there before it, claiming them down to top + height.
    hook<int16(void *view, int16 height)> take_view_overlay_rows{"take_view_overlay_rows"};
    // The game-state code: its screen-changed hook, the game state (2: a game in
    // progress) and the real-time counter.
    hook<void()> screen_changed{"screen_changed"};
    hook<int16()> get_game_state{"get_game_state"};
    hook<uint32()> real_time_counter{"real_time_counter"};
    // The start-up options: the "windowed" flag and the data folder (for "icon.bmp").
    hook<bool()> windowed{"windowed"};
    hook<const char *()> data_folder{"data_folder"};
    // The preference store: load fills data (this machine's byte order) and answers
    // true when a stored copy of that name, version and size was read; save writes it.
    hook<bool(const char *name, void *data, int32 size, int32 version, const byte_swap_code *definition)>
        load_preferences{"load_preferences"};
    hook<bool(const char *name, const void *data, int32 size, int32 version, const byte_swap_code *definition)>
        save_preferences{"save_preferences"};
    // The call that opens the video surface (tests replace it).
    hook<SDL_Surface *(int width, int height, int depth, uint32 flags)> open_video_mode{"open_video_mode",
                                                                                     open_sdl_video_mode};
};
screen_hooks &get_screen_hooks();

// The dialog toolkit's calls the screen page of the preferences uses, registered by
// the program at start-up; each does nothing until then. Dialogs are opaque here.
struct screen_dialog_hooks {
    hook<void(void *dialog, int16 item, uint32 mask, bool set)> set_list_flags{"set_list_flags"};
    hook<void(void *dialog, int16 item, void *procedure)> set_list_compare_proc{"set_list_compare_proc"};
    hook<void(void *dialog, int16 item)> delete_all_list_rows{"delete_all_list_rows"};
    hook<void(void *dialog, int16 item, const char *text, int32 id, bool selectable)> add_string_list_row{"add_string_list_row"};
    hook<bool(void *dialog, int16 item, int32 id)> select_string_list_id{"select_string_list_id"};
    hook<int32(void *dialog, int16 item)> get_selected_string_list_id{"get_selected_string_list_id", [](void *, int16) { return int32(NONE); }};
    hook<void(void *dialog, int16 item, int16 value)> set_checkbox_value{"set_checkbox_value"};
    hook<int16(void *dialog, int16 item)> get_checkbox_value{"get_checkbox_value"};
    hook<void(void *dialog, int16 item, bool enabled)> enable_dialog_item{"enable_dialog_item"};
    hook<void(void *dialog, int16 item, int16 minimum, int16 maximum)> set_slider_range{"set_slider_range"};
    hook<void(void *dialog, int16 item, int16 value)> set_slider_value{"set_slider_value"};
    hook<int16(void *dialog, int16 item)> get_slider_value{"get_slider_value"};
};
screen_dialog_hooks &get_screen_dialog_hooks();

// Start-up (module initialisation): devices, preferences, colour tables, the first
// 640 x 480 window. Out of memory is fatal; no usable device exits with status -1.
void initialize_screen();
// Leaves the module as it was before initialize_screen: its tables and drawing
// headers freed, no device, the window let go (the caller shuts SDL's video down).
// A process that opens the screen again afterwards (each screen test) calls it.
void dispose_screen();
void initialize_screen_devices();
void scan_screen_devices();
int16 add_screen_device(const screen_device *device);
const screen_device *get_screen_device(int16 index);
int16 get_screen_device_count();
void add_software_sdl_screen_device();
void find_default_screen_mode(int16 *device, int16 *mode);
bool screen_device_has_modes(int16 device);
bool screen_mode_is_offered(int16 device, int16 mode);

int16 get_screen_size_class(int16 width, int16 height);
void get_screen_size_class_dimensions(int16 size_class, int16 *width, int16 *height);

int16 set_screen_mode_parameters(int16 device, int16 mode);
void apply_screen_preferences();   // the game-state code, before each state's screen
// Reopens the window when the mode's size, depth, device or mode changed. A mode
// SDL refuses falls back to a window of that mode, then to 640 x 480 in a window;
// when even that fails the program ends with "Unable to open the screen window!".
void change_screen_mode(int16 previous_device, int16 previous_mode);

enum allocate_drawing_buffers_result : int16 {
    _drawing_buffers_ready = 0,
    _drawing_buffers_set_video_mode_failed = 1,
    _drawing_buffers_unknown_rasterizer = 200,
};
int16 allocate_drawing_buffers(int16 device, int16 mode);
void set_cursor_visibility_for_rasterizer(int16 kind);

void default_screen_preferences(void *data);
bool validate_screen_preferences(void *data);
void load_screen_preferences();
void save_screen_preferences(const screen_preferences *record);   // the exit handler, after "game"
int16 screen_preferences_dialog(void *dialog, int16 message, int16 item);
void get_screen_surface_size(int16 *width, int16 *height);

// Rectangles of the screen's areas (screen coordinates).
void get_screen_rectangle(screen_rectangle *rectangle);
void get_interface_rectangle(screen_rectangle *rectangle);
void get_drawable_screen_rectangle(screen_rectangle *rectangle);
void get_world_view_rectangle(screen_rectangle *rectangle);
// Relative to the interface rectangle; half size in the bottom-right in low detail.
void get_world_render_rectangle(screen_rectangle *rectangle);

// Drawing bitmaps: headers over a rectangle of the surface (held to the surface),
// null while no surface is open.
bool allocate_drawing_bitmaps(int16 height);
void dispose_drawing_bitmaps();
bitmap_data *get_world_bitmap(int32 ignored, const screen_rectangle *rectangle);
void release_world_bitmap();
bitmap_data *get_screen_bitmap(const screen_rectangle *rectangle);
void release_screen_bitmap();

// Presentation. Rectangles are in screen coordinates; a source smaller than its
// destination is doubled into it.
void update_screen_rectangle(bitmap_data *source, bitmap_data *destination, const screen_rectangle *source_rectangle,
                             const screen_rectangle *destination_rectangle);
void copy_bitmap_to_screen(bitmap_data *source, bitmap_data *destination, const screen_rectangle *source_rectangle,
                           const screen_rectangle *destination_rectangle);
void blit_to_screen(bitmap_data *source, bitmap_data *destination, const screen_rectangle *source_rectangle,
                    const screen_rectangle *destination_rectangle);

// Writes "screen%02d.ppm" (first free number) into the working folder; true when a
// picture was written. Bound to Print and F13 by the event pump.
bool save_screenshot();

void toggle_render_statistics();
void draw_render_statistics(void *view);   // render hook 100


} // namespace vask
