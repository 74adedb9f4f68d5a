// The screen: display devices and video modes over SDL, the "screen preferences"
// record, the shared colour tables, drawing bitmaps over the SDL surface, frame
// presentation, screenshots and the frame-rate overlay. Initialised by the shell at
// start-up; the game-state code changes modes and the frame drawing presents.
#include "graphics/screen.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "graphics/accelerator.h"
#include "graphics/bitmap_blits.h"

#include <SDL/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vask {

// Loading and saving both pass this list along with the record's size and version, so it has to
// change together with the layout of screen_preferences.
const byte_swap_code screen_preferences_definition[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, 2, _bs_end_group};

namespace {

constexpr const char *source_name = "screen";
constexpr const char *window_title = "Vask II: Duskmoren";
constexpr const char *icon_title = "vask2";
constexpr const char *software_device_name = "Software SDL/X11 Screen";
constexpr int16 default_brightness = 256;
constexpr int16 minimum_brightness = 128;
// Exclusive: validate_screen_preferences accepts 128 to 341. The dialog's slider runs over twice
// that range, so its ends must change with these two values.
constexpr int16 brightness_limit = 342;
constexpr int32 frame_rate_sample_count = 20;
constexpr int32 render_statistics_hook_key = 100;

// Ordered from smallest to largest. get_interface_rectangle walks it from the end to find the
// largest class that fits, and the index is the size class itself.
constexpr int16 size_class_dimensions[number_of_screen_size_classes][2] = {{640, 480}, {800, 600}, {1024, 768}};

struct frame_rate_sample {
    uint32 machine_time;
    uint32 real_time;
};

// Shared by the whole module and handed out by get_screen_state, so callers see and can change the
// live record.
screen_state state{};
screen_device devices[maximum_screen_devices];
// Entries of devices below this count are valid. The index checks in this module compare against
// it.
int16 device_count = 0;
// The surface the video mode hook returned, or null while no mode is open. It is dropped by
// clearing the pointer and is not freed here.
SDL_Surface *surface = nullptr;
bool depth_warning_printed = false;
// Makes the first change_screen_mode open a surface even though its device and mode equal the
// previous ones, as they do when initialize_screen calls it.
bool first_mode_change = true;
int16 drawing_bitmap_rows = 0;   // rows the drawing headers' tables hold

screen_hooks hooks{};
screen_dialog_hooks dialog_calls{};

// A ring of the last twenty frames. next_frame_rate_sample is the slot written next, and
// frame_rate_sample_total stops counting at twenty, which marks the ring as full.
frame_rate_sample frame_rate_samples[frame_rate_sample_count];
int32 frame_rate_sample_total = 0;
int32 next_frame_rate_sample = 0;
int16 render_statistics_mode = 0;

// The pane's choices while the preferences dialog is open.
struct preferences_pane {
    // Kept apart from the stored preferences, so moving through the lists changes nothing until
    // the dialog stores its values.
    int16 device, mode;
} pane{NONE, NONE};

// The shift turns a pixel count into bytes: 10 pixels are 10 << 2 = 40 bytes in the 8888 format
// and 10 << 1 = 20 in the others.
int16 pixel_shift_for_format(int16 format)
{
    return format == _pixel_format_8888 ? 2 : 1;
}

// Gives storage bits, so 1555 counts as 16 here even though open_surface asks SDL for a depth of
// 15.
int16 depth_for_format(int16 format)
{
    return format == _pixel_format_8888 ? 32 : 16;
}

// The one range check for a device and mode pair. NONE or a stale index in either place gives
// null, which callers treat as the menus' layout or as not offered.
const screen_mode *find_mode(int16 device, int16 mode)
{
    if (device < 0 || device >= device_count || mode < 0 || mode >= devices[device].mode_count)
        return nullptr;
    return &devices[device].modes[mode];
}

// Returns an index into the device's full mode table, not a position among the offered modes. NONE
// covers both a bad device and one with nothing to offer.
int16 first_offered_mode(int16 device)
{
    if (device < 0 || device >= device_count)
        return NONE;
    for (int16 i = 0; i < devices[device].mode_count; ++i)
        if (!(devices[device].modes[i].flags & _screen_mode_not_offered))
            return i;
    return NONE;
}

// The pixel format a surface actually has, or NONE when the game cannot draw it.
int16 surface_pixel_format(const SDL_Surface *s)
{
    // The masks must match exactly, because the drawing code writes whole pixel words. A packed 24
    // bit surface or one with red and blue exchanged gives NONE.
    const SDL_PixelFormat *f = s->format;
    if (f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F)
        return _pixel_format_565;
    if (f->BytesPerPixel == 2 && f->Rmask == 0x7C00 && f->Gmask == 0x03E0 && f->Bmask == 0x001F)
        return _pixel_format_1555;
    if (f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF)
        return _pixel_format_8888;
    return NONE;
}

void set_window_caption_and_icon()
{
    SDL_WM_SetCaption(window_title, icon_title);
    // The icon is optional: without a data folder, a readable file or a valid bitmap, the window
    // just keeps its caption.
    const char *data_folder = hooks.data_folder();
    if (!data_folder)
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/icon.bmp", data_folder);
    SDL_RWops *file = SDL_RWFromFile(path, "rb");
    if (!file)
        return;
    // The second argument makes SDL close the file itself, whether or not the bitmap loads, so
    // there is no close here.
    SDL_Surface *icon = SDL_LoadBMP_RW(file, 1);
    if (icon) {
        SDL_WM_SetIcon(icon, nullptr);
        SDL_FreeSurface(icon);
    }
}

// Opens the state's mode; the depth and pixel format were chosen by the caller.
int16 open_surface(bool windowed)
{
    // A surface of the right size is kept, whatever windowed says, so a change between two modes
    // of equal size does not make the window flicker or reopen.
    if (surface && surface->w == state.width && surface->h == state.height)
        return _drawing_buffers_ready;
    // Done before the mode is set because SDL wants the icon in place before the first video mode
    // call.
    set_window_caption_and_icon();
    const uint32 flags = SDL_HWPALETTE | (windowed ? 0 : SDL_FULLSCREEN);
    // Both 16 bit formats take two bytes per pixel. Asking for 15 is how SDL is told that 1555 is
    // wanted and not 565.
    const int depth = state.pixel_format == _pixel_format_1555 ? 15 : state.depth;
    surface = hooks.open_video_mode(state.width, state.height, depth, flags);
    if (!surface) {
        std::fputs("allocate_drawing_buffers: SDL_SetVideoMode\n", stderr);
        std::fprintf(stderr, "couldn't open a %d x %d, %d bit %s video mode: %s\n", state.width, state.height, depth,
                     windowed ? "windowed" : "full-screen", SDL_GetError());
        return _drawing_buffers_set_video_mode_failed;
    }
    // The game writes the surface's pixels itself: they must be in the format it draws.
    const int16 format = surface_pixel_format(surface);
    if (format == NONE) {
        std::fputs("allocate_drawing_buffers: SDL_SetVideoMode\n", stderr);
        std::fprintf(stderr, "the %d x %d surface has %d bit pixels the game cannot draw\n", surface->w, surface->h,
                     surface->format->BitsPerPixel);
        // Clearing the pointer makes the drawing functions treat the screen as closed, and stops
        // the size test above from accepting this surface on the next attempt.
        surface = nullptr;
        return _drawing_buffers_set_video_mode_failed;
    }
    // SDL may give another format than the one requested, so the state takes over what the surface
    // really has. The headers built later get their format, depth and pixel shift from here.
    state.pixel_format = format;
    state.depth = depth_for_format(format);
    return _drawing_buffers_ready;
}

int16 allocate_drawing_buffers_with(int16 device, int16 mode, bool windowed)
{
    // A device outside the table, such as the NONE of the menus' layout, is given kind 0 instead
    // of being read from the table.
    const int16 kind = (device >= 0 && device < device_count) ? devices[device].rasterizer_kind : int16(0);
    if (kind != _rasterizer_software && kind != _rasterizer_software_too) {
        std::fputs("Unknown rasterizer\n", stderr);
        return _drawing_buffers_unknown_rasterizer;
    }
    // Must come before the display is examined: it fills in the size for open_surface, but also
    // the mode's nominal depth, which the code below replaces with one that suits the display.
    set_screen_mode_parameters(device, mode);

    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    const int bits = info && info->vfmt ? info->vfmt->BitsPerPixel : 16;
    const bool five_six_five = info && info->vfmt && info->vfmt->Rmask == 0xF800 && info->vfmt->Gmask == 0x07E0 &&
                               info->vfmt->Bmask == 0x001F;
    // The format follows the display and not the mode table. No information gives 565, 16 bits
    // give 565 or 1555 by the masks, 24 and 32 bits give 8888, and other depths fall back to 565.
    if (!info)
        state.pixel_format = _pixel_format_565, state.depth = 16;
    else if (bits == 16)
        state.pixel_format = five_six_five ? _pixel_format_565 : _pixel_format_1555, state.depth = 16;
    else if (bits == 24 || bits == 32) {
        if (bits == 24)
            std::fprintf(stderr,
                         "You are running a %d bpp display. If possible, try to switch either to a\n16bpp or 32bpp "
                         "display to drastically improve game performance.\n",
                         bits);
        state.pixel_format = _pixel_format_8888;
        state.depth = 32;
    } else {
        if (!depth_warning_printed)
            std::fprintf(stderr,
                         "You are running a %d bpp display. If possible, try to switch either to a\n16bpp or 32bpp "
                         "display to drastically improve game performance.\n",
                         bits);
        // The flag limits the warning for unusual depths to one per run of the screen module;
        // dispose_screen clears it.
        depth_warning_printed = true;
        state.pixel_format = _pixel_format_565;
        state.depth = 16;
    }
    return open_surface(windowed);
}

// Builds a drawing header over a rectangle of the surface, held to the surface.
bitmap_data *build_surface_header(bitmap_data *header, const screen_rectangle *rectangle, uint16 flags)
{
    if (!header || !surface || !surface->pixels)
        return nullptr;
    screen_rectangle bounds;
    // Rows are limited by the header's row table as well as by the surface. A surface taller than
    // the mode the table was allocated for would otherwise overrun it.
    set_rectangle(&bounds, 0, 0, int16(surface->w), int16(min_of<int32>(surface->h, drawing_bitmap_rows)));
    screen_rectangle r;
    // A missing rectangle, or one wholly off the surface, becomes an empty one at the origin, so
    // the header is set up with zero width and height.
    if (!rectangle || !intersect_rectangles(rectangle, &bounds, &r))
        r = screen_rectangle{0, 0, 0, 0};
    // The row table lies directly behind the header in the same block, as allocate_drawing_header
    // lays it out. Only headers from that function may be passed in.
    uint8 **rows = reinterpret_cast<uint8 **>(header + 1);
    std::memset(header, 0, sizeof *header);
    header->width = rectangle_width(&r);
    header->height = rectangle_height(&r);
    header->flags = flags;
    header->pixel_format = state.pixel_format;
    header->bit_depth = depth_for_format(state.pixel_format);
    header->pixel_shift = pixel_shift_for_format(state.pixel_format);
    header->bytes_per_row = int16(surface->pitch);
    // The header points straight into the surface. On a 640 x 480, 16 bit surface with a pitch of
    // 1280, a rectangle at left 320, top 240 starts 240 * 1280 + 640 = 307840 bytes in.
    uint8 *base = static_cast<uint8 *>(surface->pixels) + (int32(r.left) << header->pixel_shift) +
                  int32(r.top) * surface->pitch;
    // The bytes from base to the end of the surface. In the same example 240 * 1280 - 640 =
    // 306560, which together with the offset of 307840 makes the surface's 614400.
    const uint32 size = uint32(surface->h - r.top) * surface->pitch - (uint32(r.left) << header->pixel_shift);
    if (!prepare_bitmap(header, base, size, rows))
        return nullptr;
    return header;
}

bitmap_data *allocate_drawing_header(int16 height)
{
    // One block holds the header and one row pointer per line, so a single free releases both. At
    // least one row is reserved, even for a height of zero or less.
    const uint32 size = uint32(sizeof(bitmap_data) + size_t(max_of<int16>(height, 1)) * sizeof(uint8 *));
    bitmap_data *header = static_cast<bitmap_data *>(allocate_memory(size));
    if (header) {
        std::memset(header, 0, size);
        header->row_addresses = reinterpret_cast<uint8 **>(header + 1);
    }
    return header;
}

void reset_frame_rate_samples()
{
    // The old samples stay in the ring, but they no longer count, since no rate is shown until
    // twenty new ones have replaced them.
    frame_rate_sample_total = 0;
    next_frame_rate_sample = 0;
}

color_table *allocate_color_table(const char *name)
{
    color_table *table = static_cast<color_table *>(allocate_memory(sizeof(color_table)));
    // The name is used for the error text alone. If report_error returns, the caller gets null,
    // which change_screen_mode checks for before it fills the tables.
    if (!table)
        report_error(error_out_of_memory, source_name, __LINE__, "couldn't allocate #%d bytes for %s",
                     int32(sizeof(color_table)), name);
    else
        std::memset(table, 0, sizeof(color_table));
    return table;
}

void fill_mode_list(void *dialog, int16 device, int16 mode)
{
    constexpr int16 mode_list = 19;
    dialog_calls.delete_all_list_rows(dialog, mode_list);
    if (device < 0 || device >= device_count)
        return;
    for (int16 i = 0; i < devices[device].mode_count; ++i) {
        // The row's id is the mode's index in the device table. Hidden modes therefore leave gaps
        // in the ids, and the selected id can be stored as the mode without any translation.
        const screen_mode &m = devices[device].modes[i];
        if (m.flags & _screen_mode_not_offered)
            continue;
        char text[64], row[80];
        if (m.refresh_rate)
            std::snprintf(text, sizeof text, "%d x %d, %d Hz", m.width, m.height, m.refresh_rate);
        else
            std::snprintf(text, sizeof text, "%d x %d", m.width, m.height);
        if (m.flags & _screen_mode_default)
            std::snprintf(row, sizeof row, "|i%s|p", text);
        else
            std::snprintf(row, sizeof row, "%s", text);
        dialog_calls.add_string_list_row(dialog, mode_list, row, i, true);
    }
    dialog_calls.select_string_list_id(dialog, mode_list, mode);
}

void update_pane_enabling(void *dialog, int16 device)
{
    constexpr int16 high_detail_box = 7, renderer_box = 8, device_option_box = 21;
    constexpr int16 brightness_slider = 11, brightness_label = 12;
    // A device outside the table counts as not software, so both software options are greyed out
    // for it.
    const bool software = device >= 0 && device < device_count && devices[device].rasterizer_kind == 0;
    // High detail is ticked as well as locked for other devices. Storing the dialog then saves the
    // flag as set, since the box is read back whether or not it is enabled.
    if (!software)
        dialog_calls.set_checkbox_value(dialog, high_detail_box, 1);
    dialog_calls.enable_dialog_item(dialog, high_detail_box, software);
    dialog_calls.enable_dialog_item(dialog, renderer_box, software);
    const bool device_options = accelerator_device_has_options(device) != 0;
    const bool mode_options = accelerator_mode_has_options(device) != 0;
    dialog_calls.enable_dialog_item(dialog, device_option_box, device_options);
    dialog_calls.enable_dialog_item(dialog, brightness_slider, mode_options);
    dialog_calls.enable_dialog_item(dialog, brightness_label, mode_options);
}

} // namespace

screen_state *get_screen_state()
{
    return &state;
}

SDL_Surface *get_screen_surface()
{
    return surface;
}

screen_hooks &get_screen_hooks() { return hooks; }

SDL_Surface *open_sdl_video_mode(int width, int height, int depth, uint32 flags)
{
    return SDL_SetVideoMode(width, height, depth, flags);
}

screen_dialog_hooks &get_screen_dialog_hooks() { return dialog_calls; }

void initialize_screen()
{
    // The device table has to exist before the preferences are loaded, because validation and the
    // defaults both look devices and modes up in it.
    initialize_screen_devices();
    state.preferences = static_cast<screen_preferences *>(allocate_memory(sizeof(screen_preferences)));
    if (!state.preferences)
        report_error(error_out_of_memory, source_name, __LINE__, "couldn't allocate #%d bytes for screen_prefs",
                     int32(sizeof(screen_preferences)));
    state.world_color_table = allocate_color_table("world_color_table");
    state.visible_color_table = allocate_color_table("visible_color_table");
    state.interface_color_table = allocate_color_table("interface_color_table");
    // From here on the frame-rate overlay is called through the render hook;
    // draw_render_statistics returns early while it is switched off.
    hooks.add_render_hook(render_statistics_hook_key, draw_render_statistics);
    load_screen_preferences();
    state.initialized = true;
    state.option_flags = 0;
    // The loaded preferences are not used yet. NONE for both opens the 640 x 480 menu layout, and
    // the stored device and mode come into force through apply_screen_preferences.
    state.device = NONE;
    state.mode = NONE;
    change_screen_mode(state.device, state.mode);
}

void dispose_screen()
{
    // The headers are reached through state, so they and the blocks below must be released before
    // state is reset, or their pointers would be lost.
    dispose_drawing_bitmaps();
    free_memory(state.preferences);
    free_memory(state.world_color_table);
    free_memory(state.visible_color_table);
    free_memory(state.interface_color_table);
    state = screen_state{};
    device_count = 0;
    surface = nullptr;
    depth_warning_printed = false;
    // Set again so that a later initialize_screen opens a surface, as at first start.
    first_mode_change = true;
    std::memset(frame_rate_samples, 0, sizeof frame_rate_samples);
    frame_rate_sample_total = 0;
    next_frame_rate_sample = 0;
    render_statistics_mode = 0;
    pane = {NONE, NONE};
}

void initialize_screen_devices()
{
    scan_screen_devices();
}

void scan_screen_devices()
{
    // Starting from zero makes a rescan replace the table instead of adding to it.
    device_count = 0;
    log_message(source_name, __LINE__, "Scanning for software devices...");
    add_software_sdl_screen_device();
    log_message(source_name, __LINE__, "\tFound %d to use", device_count);
    if (device_count == 0) {
        log_message(source_name, __LINE__, "No valid screen devices were found!");
        std::exit(-1);
    }
}

int16 add_screen_device(const screen_device *device)
{
    if (device_count < maximum_screen_devices) {
        devices[device_count] = *device;
        // The entry is copied from the caller, so its name is cut to fit and its mode count held
        // to the table before anything relies on them.
        devices[device_count].name[screen_device_name_size - 1] = 0;
        devices[device_count].mode_count = pin<int16>(device->mode_count, 0, maximum_screen_modes);
        ++device_count;
    } else {
        log_message(source_name, __LINE__, "Found too many screen devices!");
    }
    // Returns the new number of devices, not the index of the one added. A full table leaves the
    // count unchanged.
    return device_count;
}

const screen_device *get_screen_device(int16 index)
{
    return index >= 0 && index < device_count ? &devices[index] : nullptr;
}

int16 get_screen_device_count()
{
    return device_count;
}

void add_software_sdl_screen_device()
{
    screen_device device{};
    device.rasterizer_kind = _rasterizer_software;
    std::snprintf(device.name, sizeof device.name, "%s", software_device_name);
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    // Depth is raised to at least 16: an 8 bit display lists its modes as 16, a 32 bit one as 32.
    // This is the listed value, and the format really used is settled when the mode is opened.
    const int16 depth = int16(max_of<int>(info && info->vfmt ? info->vfmt->BitsPerPixel : 16, 16));
    SDL_Rect **modes = SDL_ListModes(nullptr, 0);
    // SDL returns -1 instead of a list when any size will do, as in a window. The three size
    // classes are then offered, with 640 x 480 as the default.
    if (modes == reinterpret_cast<SDL_Rect **>(-1)) {
        for (int16 i = 0; i < number_of_screen_size_classes; ++i) {
            screen_mode &m = device.modes[device.mode_count++];
            m.flags = i == 0 ? uint32(_screen_mode_default) : 0;
            m.width = size_class_dimensions[i][0];
            m.height = size_class_dimensions[i][1];
            m.depth = depth;
            m.refresh_rate = 70;
        }
    } else if (modes) {
        // The list ends with a null pointer. None of these modes gets the default flag, so the
        // default choice falls to the first one in the list.
        for (int32 i = 0; modes[i] && device.mode_count < maximum_screen_modes; ++i) {
            if (!SDL_VideoModeOK(modes[i]->w, modes[i]->h, 16, 0))
                continue;
            screen_mode &m = device.modes[device.mode_count++];
            m.flags = 0;
            m.width = int16(modes[i]->w);
            m.height = int16(modes[i]->h);
            m.depth = depth;
            m.refresh_rate = 70;
        }
    }
    // The device is added even if SDL reported no modes at all. It then has an empty mode table,
    // and first_offered_mode gives NONE for it.
    add_screen_device(&device);
}

void find_default_screen_mode(int16 *device, int16 *mode)
{
    // Takes the first software device and its flagged mode, or mode 0 when none is flagged. It
    // does not look at the not-offered flag, unlike default_screen_preferences.
    for (int16 d = 0; d < device_count; ++d) {
        if (devices[d].rasterizer_kind != _rasterizer_software)
            continue;
        *device = d;
        *mode = 0;
        for (int16 m = 0; m < devices[d].mode_count; ++m) {
            if (devices[d].modes[m].flags & _screen_mode_default) {
                *mode = m;
                break;
            }
        }
        return;
    }
    // Reached when the table holds no software device. The process ends, so a caller that gets
    // control back has both outputs set.
    std::exit(-1);
}

bool screen_device_has_modes(int16 device)
{
    // More than a query: a device without a mode to offer is also written to the log, with an
    // empty name if the index is out of range.
    if (first_offered_mode(device) != NONE)
        return true;
    log_message(source_name, __LINE__, "Couldn't find any switchable modes for %s",
                device >= 0 && device < device_count ? devices[device].name : "");
    return false;
}

bool screen_mode_is_offered(int16 device, int16 mode)
{
    const screen_mode *m = find_mode(device, mode);
    return m && !(m->flags & _screen_mode_not_offered);
}

int16 get_screen_size_class(int16 width, int16 height)
{
    // Only an exact match counts. 1280 x 960 gives NONE, and get_interface_rectangle then picks a
    // class by what fits.
    for (int16 i = 0; i < number_of_screen_size_classes; ++i)
        if (size_class_dimensions[i][0] == width && size_class_dimensions[i][1] == height)
            return i;
    return NONE;
}

void get_screen_size_class_dimensions(int16 size_class, int16 *width, int16 *height)
{
    // NONE and other values out of range are pinned, so NONE gives 640 x 480 and the outputs are
    // set for any input.
    const int16 c = pin<int16>(size_class, 0, number_of_screen_size_classes - 1);
    *width = size_class_dimensions[c][0];
    *height = size_class_dimensions[c][1];
}

int16 set_screen_mode_parameters(int16 device, int16 mode)
{
    // Records the pair as given, even when it names no mode. It fills in the state but opens
    // nothing, so the surface may still have the old size until open_surface has run.
    state.device = device;
    state.mode = mode;
    const screen_mode *m = find_mode(device, mode);
    if (m) {
        state.rasterizer_kind = devices[device].rasterizer_kind;
        state.width = m->width;
        state.height = m->height;
        state.depth = m->depth;
    } else {
        // Both -1 (any): the menus' 640 x 480 software layout. A device and mode that
        // do not name a mode are taken the same way.
        state.rasterizer_kind = _rasterizer_software;
        state.width = 640;
        state.height = 480;
        state.depth = 16;
    }
    state.size_class = get_screen_size_class(state.width, state.height);
    // The device option does not survive a mode change, and apply_screen_preferences does not copy
    // it from the preferences either.
    state.option_flags &= ~uint32(_screen_device_option);
    return state.size_class;
}

void apply_screen_preferences()
{
    const screen_preferences *p = state.preferences;
    if (!p)
        return;
    // Changes the state alone. The caller has to remember the old device and mode first and pass
    // them to change_screen_mode, which compares them with the new ones to decide on reopening.
    state.device = p->device;
    state.mode = p->mode;
    // Replaces the two listed bits and leaves the other option flags of the state as they are.
    state.option_flags = (state.option_flags & ~uint32(_screen_high_detail | _screen_renderer_option)) |
                         (p->flags & (_screen_high_detail | _screen_renderer_option));
    state.brightness = p->brightness;
}

void change_screen_mode(int16 previous_device, int16 previous_mode)
{
    // The old values are saved first because set_screen_mode_parameters overwrites all three.
    const int16 old_kind = state.rasterizer_kind;
    const int16 old_size_class = state.size_class;
    const int16 old_depth = state.depth;
    set_screen_mode_parameters(state.device, state.mode);

    bool reopen = first_mode_change;
    if (!first_mode_change) {
        if (state.rasterizer_kind != old_kind)
            set_cursor_visibility_for_rasterizer(state.rasterizer_kind);
        // Going from the menus' NONE pair to a 640 x 480 mode of device 0 counts as a change
        // though the size is equal. The headers are rebuilt, while open_surface keeps the surface
        // it has.
        reopen = state.depth != old_depth || state.size_class != old_size_class || state.device != previous_device ||
                 state.mode != previous_mode;
    }
    if (reopen) {
        first_mode_change = false;
        dispose_drawing_bitmaps();
        hooks.screen_changed();
        // Copied because a failed attempt in a window resets state.device and state.mode to NONE,
        // and the test for the last fallback needs the pair that was asked for.
        const int16 device = state.device, mode = state.mode;
        int16 result = allocate_drawing_buffers(device, mode);
        // A mode that cannot be opened is not drawn into: try it in a window, then the
        // menus' 640 x 480 window, and give up clearly when neither opens.
        if (result == _drawing_buffers_set_video_mode_failed && !hooks.windowed())
            result = allocate_drawing_buffers_with(device, mode, true);
        // Skipped when the request already was the NONE pair, since the window attempt for it has
        // been made by then. An unknown rasterizer comes straight here, without the window attempt
        // in between.
        if (result != _drawing_buffers_ready && (device != NONE || mode != NONE))
            result = allocate_drawing_buffers_with(NONE, NONE, true);
        if (result != _drawing_buffers_ready) {
            char text[256];
            std::fprintf(stderr, "%s (%s)\n", get_system_string(text, 0, 15), SDL_GetError());
            std::exit(1);
        }
        // Without the headers (the emergency hook has run) the drawing bitmaps are
        // null and nothing is drawn.
        allocate_drawing_bitmaps(state.height);
    }

    color_table *world = state.world_color_table;
    if (world) {
        // A grey ramp of 32 steps: entry 0 is 0, entry 1 is 65535 / 31 = 2114 and entry 31 is
        // 65535, for red, green and blue alike.
        world->color_count = 32;
        world->unused[0] = int32(machine_tick_count());
        for (int32 i = 0; i < 32; ++i) {
            const uint16 level = uint16(i * 65535 / 31);
            set_rgb_color(&world->colors[i], level, level, level);
        }
        // Copied whole, tick stamp included, so the visible table starts out identical to the
        // world table.
        if (state.visible_color_table)
            std::memcpy(state.visible_color_table, world, sizeof(color_table));
    }
    // Opening a mode takes time, and samples from before the change would drag that pause into the
    // displayed rate.
    reset_frame_rate_samples();

    // Looked up again because a fallback may have replaced the mode. A result that is not null
    // also proves that state.device is a valid index for the lines below.
    const screen_mode *m = find_mode(state.device, state.mode);
    if (hooks.get_game_state() == 2 && m) {
        state.current_device = &devices[state.device];
        state.current_mode = m;
        if (m->refresh_rate)
            log_message(source_name, __LINE__, "Running %s at %d x %d, %d Hz, %d bit", state.current_device->name,
                        m->width, m->height, m->refresh_rate, state.depth);
        else
            log_message(source_name, __LINE__, "Running %s at %d x %d, %d bit", state.current_device->name, m->width,
                        m->height, state.depth);
    } else {
        // Both pointers are null whenever the game state is not 2 or the menus' layout is in use,
        // so readers must test them.
        state.current_device = nullptr;
        state.current_mode = nullptr;
    }
}

int16 allocate_drawing_buffers(int16 device, int16 mode)
{
    return allocate_drawing_buffers_with(device, mode, hooks.windowed());
}

void set_cursor_visibility_for_rasterizer(int16 kind)
{
    SDL_ShowCursor(kind == _rasterizer_software_too ? SDL_DISABLE : SDL_ENABLE);
}

void default_screen_preferences(void *data)
{
    screen_preferences *p = static_cast<screen_preferences *>(data);
    std::memset(p, 0, sizeof *p);
    // data must point to a whole screen_preferences record. Device and mode stay NONE if the table
    // has no software device.
    p->device = NONE;
    p->mode = NONE;
    for (int16 d = 0; d < device_count; ++d) {
        if (devices[d].rasterizer_kind != _rasterizer_software)
            continue;
        p->device = d;
        // The first offered mode is the fallback; the loop replaces it with the flagged default if
        // that one is offered.
        p->mode = first_offered_mode(d);
        for (int16 m = 0; m < devices[d].mode_count; ++m) {
            if ((devices[d].modes[m].flags & _screen_mode_default) && screen_mode_is_offered(d, m)) {
                p->mode = m;
                break;
            }
        }
        break;
    }
    p->brightness = default_brightness;
    p->flags = _screen_high_detail | _screen_renderer_option;
}

bool validate_screen_preferences(void *data)
{
    screen_preferences *p = static_cast<screen_preferences *>(data);
    // One bad field rejects the whole record, for example a mode index the present display no
    // longer has, or a brightness of 342. The record has then been overwritten with defaults, so
    // false does not mean it is unusable.
    if (p->device >= 0 && p->device < device_count && screen_mode_is_offered(p->device, p->mode) &&
        p->brightness >= minimum_brightness && p->brightness < brightness_limit)
        return true;
    default_screen_preferences(p);
    return false;
}

void load_screen_preferences()
{
    screen_preferences *p = state.preferences;
    if (!p)
        return;
    // Cleared before loading so that a load that fills only part of the record leaves zeros and
    // not leftover memory for the check below.
    std::memset(p, 0, sizeof *p);
    const bool stored = hooks.load_preferences(screen_preferences_name, p, sizeof *p, screen_preferences_version,
                                                  screen_preferences_definition);
    if (!stored || !validate_screen_preferences(p)) {
        std::memset(p, 0, sizeof *p);
        default_screen_preferences(p);
    }
}

void save_screen_preferences(const screen_preferences *record)
{
    if (!state.preferences || !record)
        return;
    // The caller may pass the live record itself after editing it in place, in which case there is
    // nothing to copy.
    if (record != state.preferences)
        *state.preferences = *record;
    // Values are written as they stand. The range check happens at the next load, not here.
    hooks.save_preferences(screen_preferences_name, state.preferences, sizeof(screen_preferences),
                                  screen_preferences_version, screen_preferences_definition);
}

int16 screen_preferences_dialog(void *dialog, int16 message, int16 item)
{
    constexpr int16 device_list = 10, mode_list = 19;
    constexpr int16 high_detail_box = 7, renderer_box = 8, device_option_box = 21, brightness_slider = 11;
    constexpr uint32 keep_selection = 8, framed = 32;
    screen_preferences *p = state.preferences;
    // Message 0 fills the controls, 2 follows a change in one of the lists, 3 stores the result.
    // The answer is 1 in all cases, including a missing dialog or missing preferences.
    if (!dialog || !p)
        return 1;
    switch (message) {
    case 0: {
        for (int16 list : {device_list, mode_list}) {
            dialog_calls.set_list_compare_proc(dialog, list, nullptr);
            dialog_calls.set_list_flags(dialog, list, keep_selection, true);
            dialog_calls.set_list_flags(dialog, list, framed, false);
        }
        pane.device = p->device;
        pane.mode = p->mode;
        dialog_calls.delete_all_list_rows(dialog, device_list);
        // Devices without an offered mode are left out, but the row id stays the device's index in
        // the table.
        for (int16 d = 0; d < device_count; ++d)
            if (first_offered_mode(d) != NONE)
                dialog_calls.add_string_list_row(dialog, device_list, devices[d].name, d, true);
        dialog_calls.select_string_list_id(dialog, device_list, pane.device);
        fill_mode_list(dialog, pane.device, pane.mode);
        dialog_calls.set_checkbox_value(dialog, high_detail_box, (p->flags & _screen_high_detail) ? 1 : 0);
        dialog_calls.set_checkbox_value(dialog, renderer_box, (p->flags & _screen_renderer_option) ? 1 : 0);
        dialog_calls.set_checkbox_value(dialog, device_option_box, (p->flags & _screen_device_option) ? 1 : 0);
        // The slider works in half steps of brightness: 256 to 682 stands for 128 to 341, exactly
        // the range that validation accepts. The default of 256 appears as 512.
        dialog_calls.set_slider_range(dialog, brightness_slider, 256, 682);
        dialog_calls.set_slider_value(dialog, brightness_slider, int16(p->brightness * 2));
        update_pane_enabling(dialog, pane.device);
        break;
    }
    case 2:
        if (item == device_list) {
            pane.device = int16(dialog_calls.get_selected_string_list_id(dialog, device_list));
            // The mode index is kept if the new device offers a mode at that index, though its
            // size may differ. Otherwise the selection moves to the device's first offered mode.
            if (!screen_mode_is_offered(pane.device, pane.mode))
                pane.mode = first_offered_mode(pane.device);
            fill_mode_list(dialog, pane.device, pane.mode);
            update_pane_enabling(dialog, pane.device);
        } else if (item == mode_list) {
            pane.mode = int16(dialog_calls.get_selected_string_list_id(dialog, mode_list));
        }
        break;
    case 3: {
        // Starts from a copy of the stored record so that fields and flag bits the dialog does not
        // show are carried over.
        screen_preferences record = *p;
        record.device = int16(dialog_calls.get_selected_string_list_id(dialog, device_list));
        record.mode = int16(dialog_calls.get_selected_string_list_id(dialog, mode_list));
        uint32 flags = record.flags & ~uint32(_screen_high_detail | _screen_renderer_option | _screen_device_option);
        if (dialog_calls.get_checkbox_value(dialog, high_detail_box))
            flags |= _screen_high_detail;
        if (dialog_calls.get_checkbox_value(dialog, renderer_box))
            flags |= _screen_renderer_option;
        if (dialog_calls.get_checkbox_value(dialog, device_option_box))
            flags |= _screen_device_option;
        record.flags = flags;
        // Halving rounds down, so slider values 510 and 511 both store 255.
        record.brightness = int16(dialog_calls.get_slider_value(dialog, brightness_slider) / 2);
        // Stores the choice without changing the screen. The running mode stays until
        // apply_screen_preferences and change_screen_mode are called.
        save_screen_preferences(&record);
        break;
    }
    default:
        break;
    }
    return 1;
}

// SDL may open a surface larger than the mode, so this can differ from get_screen_rectangle, which
// reports the mode's size. Without a surface both agree.
void get_screen_surface_size(int16 *width, int16 *height)
{
    *width = surface ? int16(surface->w) : state.width;
    *height = surface ? int16(surface->h) : state.height;
}

void get_screen_rectangle(screen_rectangle *rectangle)
{
    set_rectangle(rectangle, 0, 0, state.width, state.height);
}

void get_interface_rectangle(screen_rectangle *rectangle)
{
    screen_rectangle screen, inner;
    get_screen_rectangle(&screen);
    int16 size_class = state.size_class;
    // On a 1280 x 960 mode the largest class that fits is 1024 x 768, which is centred with its
    // left edge at 128 and its top at 96. A mode smaller than 640 x 480 uses the whole screen.
    if (size_class == NONE) {
        // A mode of no size class lays the interface out in the largest class it holds.
        for (int16 c = number_of_screen_size_classes - 1; c >= 0 && size_class == NONE; --c)
            if (size_class_dimensions[c][0] <= state.width && size_class_dimensions[c][1] <= state.height)
                size_class = c;
        if (size_class == NONE) {
            *rectangle = screen;
            return;
        }
    }
    int16 width, height;
    get_screen_size_class_dimensions(size_class, &width, &height);
    set_rectangle(&inner, 0, 0, width, height);
    center_rectangle_in_rectangle(&screen, &inner, rectangle, _center_both);
}

void get_drawable_screen_rectangle(screen_rectangle *rectangle)
{
    // Hardware rasterizers are confined to the centred interface area, while the others may draw
    // on the borders around it too.
    if (rasterizer_kind_is_hardware(state.rasterizer_kind))
        get_interface_rectangle(rectangle);
    else
        get_screen_rectangle(rectangle);
}

void get_world_view_rectangle(screen_rectangle *rectangle)
{
    get_interface_rectangle(rectangle);
    // Starts empty, so a hook that leaves it untouched adds no height even when the open trading
    // dialog makes the test below succeed.
    screen_rectangle bar{0, 0, 0, 0};
    const bool status_bar = hooks.get_status_bar_rect(&bar);
    if (status_bar || hooks.trading_dialog_is_open())
        rectangle->top = int16(rectangle->top + rectangle_height(&bar));
    screen_rectangle control{0, 0, 0, 0};
    if (hooks.get_control_bar_rect(&control))
        rectangle->bottom = int16(rectangle->bottom - rectangle_height(&control));
}

void get_world_render_rectangle(screen_rectangle *rectangle)
{
    screen_rectangle view, interface;
    get_world_view_rectangle(&view);
    get_interface_rectangle(&interface);
    // From here the rectangle is relative to the interface's corner. On a 1280 x 960 mode without
    // bars, the view at (128, 96) moves to (0, 0).
    offset_rectangle(&view, int16(-interface.left), int16(-interface.top));
    // Low detail renders into the bottom right quarter of the view: 640 x 480 becomes left 320,
    // top 240. Doubling it from the top left down then reaches each source row no earlier than
    // that row is read.
    if (!(state.option_flags & _screen_high_detail)) {
        view.left = int16(view.right - rectangle_width(&view) / 2);
        view.top = int16(view.bottom - rectangle_height(&view) / 2);
    }
    *rectangle = view;
}

bool allocate_drawing_bitmaps(int16 height)
{
    // Callers may have disposed the headers already, as change_screen_mode does, so the disposal
    // has to cope with null pointers.
    dispose_drawing_bitmaps();
    state.surface_bitmap = allocate_drawing_header(height);
    state.screen_bitmap = allocate_drawing_header(height);
    // Either both headers exist or neither does. On failure the one that was allocated is released
    // again and the row count stays zero.
    if (!state.surface_bitmap || !state.screen_bitmap) {
        machine_emergency_stub();
        dispose_drawing_bitmaps();
        return false;
    }
    // Set last, because the disposal above clears it. build_surface_header relies on it to stay
    // within the row tables just allocated.
    drawing_bitmap_rows = max_of<int16>(height, 0);
    return true;
}

void dispose_drawing_bitmaps()
{
    free_memory_and_clear(&state.surface_bitmap);
    free_memory_and_clear(&state.screen_bitmap);
    drawing_bitmap_rows = 0;
}

bitmap_data *get_world_bitmap(int32, const screen_rectangle *rectangle)
{
    // Any kind but _rasterizer_software goes to the accelerator, and release_world_bitmap makes
    // the same test so that the two calls pair up.
    if (state.rasterizer_kind != _rasterizer_software)
        return accelerator_get_world_bitmap(rectangle);
    const uint16 flags = (state.option_flags & _screen_high_detail) ? 0 : uint16(_bitmap_half_size);
    // Uses the same header as get_screen_bitmap. A bitmap from either function is valid until the
    // next call of one of them, which rewrites the header for another rectangle.
    return build_surface_header(state.surface_bitmap, rectangle, flags);
}

void release_world_bitmap()
{
    // The software path has nothing to give back: the header belongs to the state and its pixels
    // to the surface.
    if (state.rasterizer_kind != _rasterizer_software)
        accelerator_release_world_bitmap();
}

bitmap_data *get_screen_bitmap(const screen_rectangle *rectangle)
{
    if (state.rasterizer_kind != _rasterizer_software)
        return accelerator_get_screen_bitmap(rectangle);
    return build_surface_header(state.surface_bitmap, rectangle, 0);
}

void release_screen_bitmap()
{
    if (state.rasterizer_kind != _rasterizer_software)
        accelerator_release_screen_bitmap();
}

void update_screen_rectangle(bitmap_data *source, bitmap_data *destination, const screen_rectangle *source_rectangle,
                             const screen_rectangle *destination_rectangle)
{
    // The accelerator presents its whole frame, so the bitmaps and rectangles matter to the
    // software path alone.
    if (state.rasterizer_kind == _rasterizer_software)
        copy_bitmap_to_screen(source, destination, source_rectangle, destination_rectangle);
    else
        accelerator_update_screen();
}

void copy_bitmap_to_screen(bitmap_data *source, bitmap_data *destination, const screen_rectangle *source_rectangle,
                           const screen_rectangle *destination_rectangle)
{
    if (source && source == destination) {
        // The low-detail view: its half-size image doubled in place on the surface.
        bitmap_data *from = build_surface_header(state.surface_bitmap, source_rectangle, 0);
        // Built in the second header because surface_bitmap already describes the source, and one
        // header cannot hold both rectangles.
        bitmap_data *to = build_surface_header(state.screen_bitmap, destination_rectangle, 0);
        if (from && to)
            blit_bitmap_doubled(from, to);
        // Returns without telling SDL about the changed area. In this module that is done in
        // blit_to_screen, on the other path.
        return;
    }
    blit_to_screen(source, destination, source_rectangle, destination_rectangle);
}

void blit_to_screen(bitmap_data *source, bitmap_data *destination, const screen_rectangle *source_rectangle,
                    const screen_rectangle *destination_rectangle)
{
    if (!surface || !source_rectangle || !destination_rectangle)
        return;
    // Equal sizes need no copy, since the software path has drawn on the surface directly and only
    // the update at the end remains. Different sizes mean a half-size picture that has to be
    // doubled.
    if (rectangle_width(source_rectangle) != rectangle_width(destination_rectangle) ||
        rectangle_height(source_rectangle) != rectangle_height(destination_rectangle)) {
        // With no bitmaps given, both headers are built over the surface. If just one is missing
        // nothing is doubled, but the destination area is still updated.
        if (!source && !destination) {
            destination = build_surface_header(state.screen_bitmap, destination_rectangle, 0);
            source = build_surface_header(state.surface_bitmap, source_rectangle, 0);
        }
        if (source && destination)
            blit_bitmap_doubled(source, destination);
    }
    // Only the part of the rectangle that lies on the surface is updated.
    screen_rectangle bounds, r;
    set_rectangle(&bounds, 0, 0, int16(surface->w), int16(surface->h));
    // SDL_UpdateRects does not clip, so a rectangle reaching past the surface must be cut down
    // first and one wholly outside must not be passed on.
    if (!intersect_rectangles(destination_rectangle, &bounds, &r))
        return;
    SDL_Rect update{r.left, r.top, Uint16(rectangle_width(&r)), Uint16(rectangle_height(&r))};
    SDL_UpdateRects(surface, 1, &update);
}

bool save_screenshot()
{
    char name[32];
    int32 number = 0;
    // Takes the first free name from screen00.ppm to screen99.ppm. When all hundred are taken
    // nothing is written and the function returns false.
    for (; number < 100; ++number) {
        struct stat status;
        std::snprintf(name, sizeof name, "screen%02d.ppm", number);
        // A link counts as taken: the picture is never written through one.
        if (lstat(name, &status) != 0)
            break;
    }
    if (number == 100)
        return false;

    screen_rectangle r;
    get_interface_rectangle(&r);
    const int16 format = state.pixel_format;
    const int32 pixel_bytes = format == _pixel_format_8888 ? 4 : 2;
    bitmap_data *capture = nullptr;
    if (state.rasterizer_kind == _rasterizer_software) {
        // The copy below reads pixel_bytes per pixel, so the surface must really have pixels of
        // that size.
        if (!surface || !surface->pixels || surface->format->BytesPerPixel != pixel_bytes)
            return false;
        screen_rectangle bounds;
        set_rectangle(&bounds, 0, 0, int16(surface->w), int16(surface->h));
        if (!intersect_rectangles(&r, &bounds, &r))
            return false;
        // The frame is copied before any file is created, so a failure up to this point leaves
        // nothing on disk.
        capture = new_bitmap(rectangle_width(&r), rectangle_height(&r), int16(rectangle_width(&r) * pixel_bytes),
                             format, 0);
        if (!capture)
            return false;
        // Copied row by row because the surface's pitch may be larger than the visible width,
        // while the capture's rows are packed.
        for (int16 y = 0; y < capture->height; ++y)
            std::memcpy(bitmap_pixel_address(capture, 0, y),
                        static_cast<const uint8 *>(surface->pixels) + (r.top + y) * surface->pitch +
                            r.left * pixel_bytes,
                        size_t(capture->width) * size_t(pixel_bytes));
    } else {
        capture = new_bitmap(rectangle_width(&r), rectangle_height(&r), int16(rectangle_width(&r) * pixel_bytes),
                             format, 0);
        if (!capture)
            return false;
        accelerator_copy_frame(capture->base, capture);
    }

    const int descriptor = create_new_private_file(name, O_WRONLY);
    FILE *file = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (!file) {
        // Once fdopen succeeds the stream owns the descriptor and fclose closes it. It must be
        // closed by hand only when the stream could not be made.
        if (descriptor >= 0)
            close(descriptor);
        free_memory(capture);
        return false;
    }
    // Every depth is written, 32-bit screens included; pixels are read as the
    // surface's own words, whatever the machine's byte order.
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", capture->width, capture->height) > 0;
    // Three bytes per pixel for one row. The extra byte keeps the request above zero.
    uint8 *line = static_cast<uint8 *>(allocate_memory(uint32(capture->width) * 3 + 1));
    written = written && line;
    for (int16 y = 0; written && y < capture->height; ++y) {
        const uint8 *pixel = bitmap_pixel_address(capture, 0, y);
        uint8 *out = line;
        for (int16 x = 0; x < capture->width; ++x, pixel += pixel_bytes, out += 3) {
            uint32 p;
            if (pixel_bytes == 4) {
                uint32 word;
                // Copied into a word of its own instead of read through a cast pointer, which
                // avoids alignment trouble. A word of 0x00FF8040 gives red 255, green 128 and blue
                // 64.
                std::memcpy(&word, pixel, 4);
                p = word;
                out[0] = uint8(p >> 16), out[1] = uint8(p >> 8), out[2] = uint8(p);
            } else {
                uint16 word;
                std::memcpy(&word, pixel, 2);
                p = word;
                // Each channel is shifted to the top of its byte and the low bits stay zero. Green
                // keeps five bits in 1555 and six in 565, so a 565 word of 0xFFFF is written as
                // 248, 252, 248.
                if (format == _pixel_format_1555)
                    out[0] = uint8((p >> 7) & 0xF8), out[1] = uint8((p >> 2) & 0xF8), out[2] = uint8((p & 0x1F) << 3);
                else
                    out[0] = uint8((p >> 8) & 0xF8), out[1] = uint8((p >> 3) & 0xFC), out[2] = uint8((p & 0x1F) << 3);
            }
        }
        written = std::fwrite(line, 3, size_t(capture->width), file) == size_t(capture->width);
    }
    // fclose comes first in the expression so that the file is closed even after a failed write.
    // Its result counts too, because buffered data may fail to reach the disk only at this point.
    written = (std::fclose(file) == 0) && written;
    // A picture cut short (a full disk) is not left behind as a screenshot.
    if (!written)
        std::remove(name);
    if (line)
        free_memory(line);
    free_memory(capture);
    return written;
}

void toggle_render_statistics()
{
    // Nothing is reset here. While the overlay is off, draw_render_statistics clears the samples
    // on each call, so switching it on starts a fresh set.
    render_statistics_mode = render_statistics_mode ? 0 : 1;
}

void draw_render_statistics(void *view)
{
    if (!render_statistics_mode) {
        reset_frame_rate_samples();
        return;
    }
    frame_rate_samples[next_frame_rate_sample] = {machine_tick_count(),
                                                  hooks.real_time_counter()};
    // After this step the index points at the slot to be overwritten next, which in a full ring is
    // the oldest sample.
    next_frame_rate_sample = (next_frame_rate_sample + 1) % frame_rate_sample_count;
    if (frame_rate_sample_total < frame_rate_sample_count)
        ++frame_rate_sample_total;

    // Shown until twenty frames have been sampled, and also when the ring covers no measurable
    // time.
    char text[32] = "---.-- fps";
    if (frame_rate_sample_total == frame_rate_sample_count) {
        const uint32 oldest = frame_rate_samples[next_frame_rate_sample].machine_time;
        // The slot just before the next one, with 19 added in place of subtracting 1 so that the
        // index cannot go negative. With next at 0, the oldest is slot 0 and the newest is slot
        // 19.
        const uint32 newest =
            frame_rate_samples[(next_frame_rate_sample + frame_rate_sample_count - 1) % frame_rate_sample_count]
                .machine_time;
        // Unsigned subtraction stays correct when the tick counter wraps between the two samples.
        const uint32 milliseconds = newest - oldest;
        // Twenty frames within one millisecond have no measurable rate yet.
        if (milliseconds > 0)
            std::snprintf(text, sizeof text, "%3.2f fps", 1000.0 * frame_rate_sample_count / milliseconds);
    }
    bitmap_data *destination = nullptr;
    // The view must begin with a pointer to its destination bitmap, as just those first bytes are
    // read. A null view or a null pointer draws nothing.
    if (view)
        std::memcpy(&destination, view, sizeof destination);
    if (destination) {
        // Its line stands clear of the score overlay and the key help beside it.
        const int16 top = view ? hooks.take_view_overlay_rows(view, 24) : int16(0);
        screen_rectangle r;
        // Of the 24 rows reserved, the text uses the lower 20: with top at 0 it lies between rows
        // 4 and 24.
        set_rectangle(&r, 4, int16(top + 4), destination->width, int16(top + 24));
        hooks.draw_text(destination, text, &r);
    }
}

} // namespace vask
