// Registers the renderer and the camera with the shell: the calls of map set-up and
// disposal and of saved games' snapshots and camera.
#include "program/render_hooks.h"
#include "world/media.h"
#include "world/mesh.h"
#include "program/world_hooks.h"

#include "cseries/machine.h"
#include "interface/interface.h"
#include "interface/score_overlay.h"
#include "interface/selection.h"
#include "render/automatic_camera.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "interface/screen_text.h"
#include "interface/status_bar.h"
#include "render/picking.h"
#include "render/render_objects.h"
#include "render/render.h"
#include "render/render_maps.h"
#include "render/render_scene.h"
#include "render/shading_tables.h"
#include "render/render_variables.h"
#include "world/local_projectile_groups.h"

namespace vask {

namespace {

// The screen's statistics display goes in as a render hook of its own signature.
// Only the first one the screen adds is kept.
hook<void(void *view)> screen_render_hook{"screen_render_hook"};
bool screen_render_hook_added = false;
void run_screen_render_hook(view_data *view) { screen_render_hook(view); }
void add_screen_render_hook(int32 key, void (*procedure)(void *view))
{
    if (!screen_render_hook_added && add_render_hook(key, run_screen_render_hook)) {
        screen_render_hook = procedure;
        screen_render_hook_added = true;
    }
}

// Saved-game snapshots: the camera's view into a bitmap of the screen's format.
bitmap_data *snapshot = nullptr;
bool render_snapshot(int16 width, int16 height, const void **pixels, int32 *row_bytes, int16 *pixel_format)
{
    const screen_state *screen = get_screen_state();
    if (!render_is_ready() || !screen || screen->pixel_format < 0 || screen->pixel_format > 2)
        return false;
    if (snapshot)
        free_memory(snapshot);
    const int16 bytes = screen->pixel_format == _pixel_format_8888 ? 4 : 2;
    snapshot = new_bitmap(width, height, int16(width * bytes), screen->pixel_format, 0);
    if (!snapshot)
        return false;
    view_data view = {};
    view.destination = snapshot;
    build_view_from_observer(&view, 0);
    view.flags |= _view_no_hooks;
    render_view(&view);
    *pixels = snapshot->row_addresses ? snapshot->row_addresses[0] : snapshot->base;
    *row_bytes = snapshot->bytes_per_row;
    *pixel_format = screen->pixel_format;
    return true;
}
void release_snapshot()
{
    if (snapshot)
        free_memory(snapshot);
    snapshot = nullptr;
}

void get_camera(int32 *x, int32 *y, uint16 *facing, int32 *zoom)
{
    observer_location location = {};
    get_observer_location(&location);
    *x = location.x;
    *y = location.y;
    *facing = location.facing;
    *zoom = get_observer_zoom();
}
void set_camera(int32 x, int32 y, uint16 facing, int32 zoom)
{
    const observer_location location = {x, y, facing};
    set_observer_location_and_zoom(&location, &zoom);
}

} // namespace

void register_render_hooks()
{
    register_shading_table_builders();
    overhead_map_hook_procedures &map = get_overhead_map_hooks();
    map.post_message = [](const char *text) { post_message(0, "%s", text); };
    map.display_caption = display_caption;
    map.set_overhead_map_button = set_overhead_map_button;
    get_render_maps_hooks().post_message = [](const char *text) { post_message(0, "%s", text); };
    // The view's drawing goes in once however often the hooks are registered: the
    // score overlay added twice would draw its board twice, one under the other.
    static bool view_hooks_added = false;
    if (!view_hooks_added) {
        add_render_hook(1, draw_flag_circles);
        add_render_hook(score_overlay_render_hook_key, draw_score_overlay);
        add_world_effect_scene_hooks();
        view_hooks_added = true;
    }
    observer_hook_procedures &observer = get_observer_hooks();
    observer.initialize_selection_for_new_map = initialize_selection_for_new_map;
    observer.dispose_selection_for_map = dispose_selection_for_map;
    get_object_pass_hooks().get_interface_color = get_interface_color;
}

void fill_render_setup_procedures(map_setup_hooks &m)
{
    m.initialize_render_for_new_map = initialize_render_for_new_map;
    m.initialize_observer_for_new_map = initialize_observer_for_new_map;
    m.start_camera_modes = start_camera_modes;
    m.initialize_overhead_map_for_new_map = initialize_overhead_map_for_new_map;
}

void fill_render_dispose_procedures(map_dispose_hooks &d)
{
    d.dispose_observer = dispose_observer;
    d.dispose_render = dispose_render_for_map;
    d.stop_camera_modes = stop_camera_modes;
    d.dispose_overhead_map = dispose_overhead_map;
}

void fill_render_recording_procedures(recording_hooks &r)
{
    r.render_snapshot = render_snapshot;
    r.release_snapshot = release_snapshot;
    r.get_camera = get_camera;
    r.set_camera = set_camera;
    r.advance_local_projectile_groups = update_local_projectile_groups;
}

void fill_render_screen_hooks(screen_hooks &s)
{
    s.add_render_hook = add_screen_render_hook;
    s.take_view_overlay_rows = [](void *view, int16 height) {
        return take_view_overlay_rows(static_cast<view_data *>(view), height);
    };
}

void fill_render_mesh_procedures(mesh_hooks &m)
{
    // The media coverage is the world's (the game tables register it); the landscape
    // mapper takes its tables as it is built and forgets them with it.
    m.build_media_coverage_rows = [](const uint16 *region, int32 size) {
        build_media_coverage_rows(region, size, mesh_width, mesh_height);
        take_landscape_tables();
    };
    m.dispose_media_coverage = [] {
        dispose_media_coverage();
        set_landscape_tables(nullptr, 0, nullptr);
    };
    m.set_terrain_changed = set_terrain_changed;
    m.build_shadow_map_from_sequence = build_shadow_map_from_sequence;
}

void fill_render_pointer_procedures(action_queue_hooks &p)
{
    p.set_observer_motion = set_observer_shake_parameters;
}

} // namespace vask
