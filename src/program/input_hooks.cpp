// Registers the key help's drawing: its render hook among the renderer's, whether
// the view is drawn at half size, the translucent black boxes (marked for redrawing
// in the dialogs over the view) and their white text in an interface font.
#include "program/input_hooks.h"

#include "graphics/bitmap_text.h"
#include "graphics/drawing.h"
#include "graphics/shapes.h"
#include "input/keyboard_configurations.h"
#include "interface/interface.h"
#include "program/edit_keyboard_prefs.h"
#include "program/frame_drawing.h"
#include "render/render.h"
#include "render/render_scene.h"

namespace vask {

namespace {

// The key help's procedure, run by the renderer's hook of the key the key help asks for.
hook<void(void *view)> key_help_render_hook{"key_help_render_hook"};
void run_key_help_render_hook(view_data *view) { key_help_render_hook(view); }

void add_key_help_render_hook(int32 key, void (*procedure)(void *view))
{
    if (add_render_hook(key, run_key_help_render_hook))
        key_help_render_hook = procedure;
}

bitmap_data *view_bitmap(void *view) { return static_cast<view_data *>(view)->destination; }

bool view_is_half_size(void *view) { return (static_cast<view_data *>(view)->flags & _view_half_size) != 0; }

void fill_key_help_box(void *view, const screen_rectangle *box)
{
    const rgb_color black = {0, 0, 0, 0};
    draw_rectangle(view_bitmap(view), &black, box, nullptr, 32768, get_transparency_table(0));
    invalidate_game_view_rect(box);
}

void draw_key_help_text(void *view, const char *text, const screen_rectangle *box, int16 font, bool at_right)
{
    const rgb_color white = {65535, 65535, 65535, 0};
    const uint16 flags = at_right ? uint16(_text_center_down | _text_right) : uint16(_text_center_down);
    draw_text(view_bitmap(view), nullptr, box, nullptr, get_interface_font(font), _style_plain, &white, text, flags,
              0);
}

} // namespace

void register_input_hooks()
{
    keyboard_hooks &keyboard = get_keyboard_hooks();
    keyboard.open_keyboard_dialog = [] { edit_keyboard_preferences(); };
    keyboard.add_render_hook = add_key_help_render_hook;
    keyboard.view_is_half_size = view_is_half_size;
    keyboard.fill_box = fill_key_help_box;
    keyboard.draw_text = draw_key_help_text;
    keyboard.view_height = [](void *view) { return view_bitmap(view)->height; };
    keyboard.font_line_height = [](int16 font) { return get_font_line_height(get_interface_font(font)); };
    keyboard.text_width = [](int16 font, const char *text) {
        return get_text_width(get_interface_font(font), _style_plain, text);
    };
    keyboard.take_view_overlay_rows = [](void *view, int16 height) {
        return take_view_overlay_rows(static_cast<view_data *>(view), height);
    };
}

} // namespace vask
