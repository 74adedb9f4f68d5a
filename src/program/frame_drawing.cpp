// Frame drawing and input dispatch, run by every main-loop pass (and by the progress
// dialog's redraw), and the game's SDL event filter with its middle-button drag.
// It calls the screen, the renderer and camera, the game interface, the map actions'
// key watch, the sound and the dialog manager directly.
#include "program/frame_drawing.h"

#include "bitmap_dialogs/dialogs.h"
#include "graphics/drawing.h"
#include "graphics/mouse_cursor.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/game_dialogs.h"
#include "interface/game_view_input.h"
#include "interface/interface.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "interface/status_bar.h"
#include "interface/trading_dialog.h"
#include "map_actions/sniffing.h"
#include "program/main_loop.h"
#include "render/automatic_camera.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "render/picking.h"
#include "render/render.h"
#include "render/render_objects.h"
#include "shell/game_preferences.h"
#include "shell/new_game_parameters.h"
#include "shell/oker_x11.h"
#include "shell/world_clock.h"
#include "simulation/flags.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "sound/sound_manager.h"
#include "tag_files/string_definitions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Main thread: the local team is marked while F10 is held.
bool f10_highlight = false;
// Written by the event filter on SDL's event thread, read by the main thread; both
// sides hold the input lock for their few words.
mouse_drag_record drag = {};

constexpr uint32 camera_mode_automatic = 4;
constexpr int16 caption_ticks = 15;
constexpr int16 middle_button = SDL_BUTTON_MIDDLE;

game_data_record &game() { return *get_game_data(); }

// The game view's record, rebuilt from the camera for every drawn frame.
view_data game_view;
// The parts of frames presented so far (tests): every part sent to the screen counts.
uint32 presented_parts = 0;

void present(const screen_rectangle *source, const screen_rectangle *destination)
{
    // The source is relative to the interface rectangle; the screen takes it on the surface.
    screen_rectangle interface_rectangle;
    get_interface_rectangle(&interface_rectangle);
    screen_rectangle on_surface = *source;
    offset_rectangle(&on_surface, interface_rectangle.left, interface_rectangle.top);
    update_screen_rectangle(nullptr, nullptr, &on_surface, destination);
    ++presented_parts;
}

// A part of the screen presented on its own: its source is where it lies in the
// interface rectangle. A part given in interface coordinates is moved onto the screen.
void present_screen_part(const screen_rectangle *part, const screen_rectangle *interface_rectangle,
                         bool in_interface = false)
{
    screen_rectangle on_screen = *part;
    if (in_interface) {
        on_screen = {int16(part->top + interface_rectangle->top), int16(part->left + interface_rectangle->left),
                     int16(part->bottom + interface_rectangle->top), int16(part->right + interface_rectangle->left)};
        on_screen.top = std::max(on_screen.top, interface_rectangle->top);
        on_screen.left = std::max(on_screen.left, interface_rectangle->left);
        on_screen.bottom = std::min(on_screen.bottom, interface_rectangle->bottom);
        on_screen.right = std::min(on_screen.right, interface_rectangle->right);
        if (on_screen.top >= on_screen.bottom || on_screen.left >= on_screen.right)
            return;
    }
    const screen_rectangle source = {int16(on_screen.top - interface_rectangle->top),
                                     int16(on_screen.left - interface_rectangle->left),
                                     int16(on_screen.bottom - interface_rectangle->top),
                                     int16(on_screen.right - interface_rectangle->left)};
    present(&source, &on_screen);
}

void invalidate_dialogs(const screen_rectangle *rectangle) { invalidate_dialogs_rect(rectangle); }

void fill_black(bitmap_data *bitmap)
{
    const rgb_color black = {0, 0, 0, 0};
    screen_rectangle whole;
    set_rectangle(&whole, 0, 0, bitmap->width, bitmap->height);
    draw_rectangle(bitmap, &black, &whole, nullptr, 0, nullptr);
}

bool screen_option(uint32 option)
{
    const screen_state *screen = get_screen_state();
    return screen && (screen->option_flags & option);
}

// Flips an option in the screen preferences and the screen state together (high
// detail also changes the mode); answers the new value.
bool toggle_screen_option(uint32 option, bool change_mode)
{
    screen_state *screen = get_screen_state();
    if (!screen)
        return false;
    if (screen->preferences)
        screen->preferences->flags ^= option;
    screen->option_flags ^= option;
    if (change_mode)
        change_screen_mode(screen->device, screen->mode);
    return screen->option_flags & option;
}

uint32 camera_modes() { return uint32(uint16(get_camera_mode_flags())); }


bool local_player_may_watch_all()
{
    if (!local_team_exists())
        return true;
    const team_data *team = get_team_data(int16(local_team_index));
    return team && (team->flags & _team_eliminated);
}

// The cursor's rectangle at the pointer, in interface coordinates.
bool mouse_cursor_rect(screen_rectangle *rectangle)
{
    const int16 collection = interface_collection_index();
    const int16 cursor = get_mouse_cursor();
    if (collection == NONE || cursor == NONE)
        return false;
    point2d key = {0, 0};
    const bitmap_data *shape = get_shape_bitmap(collection, mouse_cursor_sequence, 0, cursor, &key, nullptr);
    if (!shape)
        return false;
    int16 x = 0, y = 0;
    interface_mouse_position(&x, &y);
    set_rectangle(rectangle, int16(x - key.x), int16(y - key.y), int16(x - key.x + shape->width),
                  int16(y - key.y + shape->height));
    return true;
}

// The pixels under the drawn cursor, put back before the next frame draws, so that
// the cursor never needs the dialogs under it drawn again.
struct cursor_save {
    static constexpr int32 maximum_side = 64;
    bool saved;
    screen_rectangle rectangle;   // clipped to the bitmap
    int16 pixel_bytes;
    uint8 pixels[maximum_side * maximum_side * 4];
};
cursor_save cursor_under = {};
// The pixels the cursor's rectangle showed before they were put back: a frame that
// draws the same pixels there again (the cursor and what lies under it unchanged) has
// nothing of the cursor to present.
uint8 cursor_shown[cursor_save::maximum_side * cursor_save::maximum_side * 4];

bool clip_to_bitmap(const bitmap_data *bitmap, screen_rectangle *r)
{
    r->left = max_of<int16>(r->left, 0);
    r->top = max_of<int16>(r->top, 0);
    r->right = min_of<int16>(r->right, bitmap->width);
    r->bottom = min_of<int16>(r->bottom, bitmap->height);
    return r->left < r->right && r->top < r->bottom;
}

// The rows of the kept rectangle copied to or from `kept` (cursor_under's pixels, or
// cursor_shown).
void copy_cursor_rows(bitmap_data *bitmap, bool to_bitmap, uint8 *kept = cursor_under.pixels)
{
    const screen_rectangle &r = cursor_under.rectangle;
    const size_t row_bytes = size_t(r.right - r.left) * size_t(cursor_under.pixel_bytes);
    for (int16 y = r.top; y < r.bottom; ++y) {
        uint8 *row = bitmap_pixel_address(bitmap, r.left, y);
        uint8 *saved = kept + size_t(y - r.top) * row_bytes;
        if (to_bitmap)
            std::memcpy(row, saved, row_bytes);
        else
            std::memcpy(saved, row, row_bytes);
    }
}

// Whether the kept rectangle's rows hold what cursor_shown holds.
bool cursor_rows_as_shown(const bitmap_data *bitmap)
{
    const screen_rectangle &r = cursor_under.rectangle;
    const size_t row_bytes = size_t(r.right - r.left) * size_t(cursor_under.pixel_bytes);
    for (int16 y = r.top; y < r.bottom; ++y)
        if (std::memcmp(bitmap_pixel_address(bitmap, r.left, y), cursor_shown + size_t(y - r.top) * row_bytes,
                        row_bytes) != 0)
            return false;
    return true;
}

// The mouse cursor, drawn into the screen bitmap over everything else with the pixels
// under it kept, and put back before the next frame draws. Both answer the rectangle
// they changed (interface coordinates), false when none.
bool erase_cursor_pixels(bitmap_data *bitmap, screen_rectangle *erased)
{
    if (!cursor_under.saved)
        return false;
    cursor_under.saved = false;
    // A screen of another size or depth since (a mode change) has nothing to put back.
    screen_rectangle r = cursor_under.rectangle;
    if (int16(1 << bitmap->pixel_shift) != cursor_under.pixel_bytes || !clip_to_bitmap(bitmap, &r) ||
        r.left != cursor_under.rectangle.left || r.top != cursor_under.rectangle.top ||
        r.right != cursor_under.rectangle.right || r.bottom != cursor_under.rectangle.bottom)
        return false;
    copy_cursor_rows(bitmap, false, cursor_shown);
    copy_cursor_rows(bitmap, true);
    *erased = cursor_under.rectangle;
    return true;
}

bool draw_cursor_pixels(bitmap_data *bitmap, screen_rectangle *drawn, const screen_rectangle *erased,
                        bool *as_shown)
{
    *as_shown = false;
    screen_rectangle r;
    if (!mouse_cursor_rect(&r) || bitmap->pixel_shift < 1)
        return false;
    // A cursor too large for the kept pixels would leave trails: it is not drawn.
    if (r.right - r.left > cursor_save::maximum_side || r.bottom - r.top > cursor_save::maximum_side ||
        !clip_to_bitmap(bitmap, &r))
        return false;
    cursor_under.rectangle = r;
    cursor_under.pixel_bytes = int16(1 << bitmap->pixel_shift);
    copy_cursor_rows(bitmap, false);
    cursor_under.saved = true;
    draw_mouse_cursor(bitmap);
    *drawn = r;
    *as_shown = erased && erased->left == r.left && erased->top == r.top && erased->right == r.right &&
                erased->bottom == r.bottom && cursor_rows_as_shown(bitmap);
    return true;
}

// A game with a map: the menu or a game, and a map loaded.
bool game_with_map()
{
    const game_data_record &g = game();
    return (g.game_state == _state_main_menu || g.game_state == _state_game_in_progress) && !(g.flags & _game_no_map);
}

bool world_view_is_drawn()
{
    const game_data_record &g = game();
    const uint16 state = g.game_state == _state_modal_dialog ? g.previous_game_state : g.game_state;
    return state == _state_game_in_progress || (state == _state_main_menu && !(g.flags & _game_no_map));
}

// The cursor's step of a frame: what it put back and what it drew over, each
// presented on its own unless the whole interface goes to the screen.
struct cursor_step {
    bool erased, drawn;
    screen_rectangle erased_rectangle, drawn_rectangle;
    bool as_shown;   // drawn where it was put back, the pixels there as they were
};

void erase_cursor(const screen_rectangle *local_interface, cursor_step *step)
{
    step->erased = step->drawn = false;
    if (bitmap_data *bitmap = get_screen_bitmap(local_interface)) {
        step->erased = erase_cursor_pixels(bitmap, &step->erased_rectangle);
        release_screen_bitmap();
    }
}

void draw_cursor(const screen_rectangle *local_interface, cursor_step *step)
{
    if (bitmap_data *bitmap = get_screen_bitmap(local_interface)) {
        step->drawn = draw_cursor_pixels(bitmap, &step->drawn_rectangle,
                                         step->erased ? &step->erased_rectangle : nullptr, &step->as_shown);
        release_screen_bitmap();
    }
}

// The ground under a point of the last view (a point pick for ground).
bool pick_ground_point(int16 x, int16 y, int32 *world_x, int32 *world_y)
{
    pick_request request = {};
    initialize_point_pick(&request, x, y, _pick_landscape);
    if (find_next_pick_hit(&request) != _pick_landscape)
        return false;
    *world_x = request.landscape_point.x;
    *world_y = request.landscape_point.y;
    return true;
}

void show_caption(tag list, int16 title, int16 text)
{
    const int16 loaded = load_string_list(list);
    display_caption(get_string_from_list(loaded, title), get_string_from_list(loaded, text), caption_ticks);
}

void press_menu_button(int32 *used)
{
    if (game().game_state == _state_game_in_progress)
        *used = press_status_bar_menu_button();
}

} // namespace

// A network player has a team of his own; one whose team is out may watch every team,
// as may one without a team.
bool local_team_exists() { return local_team_index != NONE && team_in_use(local_team_index); }

void interface_mouse_position(int16 *x, int16 *y)
{
    get_mouse_position(x, y);
    screen_rectangle interface_rectangle;
    get_interface_rectangle(&interface_rectangle);
    *x = int16(*x - interface_rectangle.left);
    *y = int16(*y - interface_rectangle.top);
}

namespace {

// A paused world stands still: its view changes only by what the player does (the
// camera, the buttons, typed keys, and what a click or key sets going in the dialogs a
// few actions later), by the units' marks (the hover highlight, a selection) and by the
// few things drawn over it that change with the real-time clock: the text's fades, the
// caret, the overhead map's blinking flags, the path markers' timeout and the score
// overlay's blinking phase text. The view is drawn again only when one of them changes
// (and at the next tick after a click or key until things settle); the water and the
// animated textures show the moment of the pause. A pass that keeps the view still
// draws the dialogs and the cursor where they changed.
struct paused_frame_record {
    bool drawn;
    observer_camera camera;
    uint32 bits[2];
    uint32 marks;
    bool changes_by_itself;
    uint32 next_change;   // the real-time counter at which the drawn view looks different
    uint32 view_time;     // the real-time counter the paused view shows
    int16 settling_passes;
};
paused_frame_record paused_frame = {};
// Passes after a click or key in which the paused view is drawn whatever: a dialog's
// button reports its hit nine actions after the click (and may, say, post a message).
constexpr int16 settling_passes_after_input = 15;
input_action last_dispatched_action = {};
bool typed_since_last_frame = false;
bool input_changed_since_frame = false;
bool render_statistics_shown = false;
// Control with keypad plus or minus wins or loses a single-player level: only in a
// game started for testing.
bool level_end_keys_allowed = false;
// Passes in a row that took input, found it unchanged and presented nothing.
int32 quiet_passes = 0;

bool paused_game_view()
{
    const game_data_record &g = game();
    const uint16 state = g.game_state == _state_modal_dialog ? g.previous_game_state : g.game_state;
    return state == _state_game_in_progress && !(g.flags & _game_no_map) && (g.flags & _game_paused);
}

// The marks the renderer draws on unit bodies (selected, targeted, highlighted), folded
// into one word.
uint32 unit_marks()
{
    constexpr uint32 drawn_marks = _body_selected_mark | _body_targeted_mark | _body_highlighted_mark;
    const data_array *array = get_monster_array();
    uint32 folded = 0;
    for (int16 i = 0; array && i < array->high_water; ++i)
        if (const monster_data *m = get_monster_data(i))
            if (const object_data *body = get_object_data(m->body))
                if (const uint32 marks = body->flags & drawn_marks)
                    folded = (folded ^ (marks >> 16 ^ uint32(i) << 16 ^ marks)) * 0x9E3779B1u;
    return folded;
}

bool map_has_flags()
{
    const data_array *flags = get_flag_array();
    for (int16 i = 0; flags && i < flags->high_water; ++i)
        if (get_flag_data(i))
            return true;
    return false;
}

// The real-time ticks until something drawn over a paused view looks different by
// itself; NONE when nothing does.
int32 paused_view_ticks_to_change(uint32 now)
{
    int32 ticks = screen_text_ticks_to_change();
    const auto changes_in = [&ticks](int32 n) { ticks = ticks == NONE ? max_of(n, int32(1)) : min_of(ticks, max_of(n, int32(1))); };
    if (render_statistics_shown)
        changes_in(1);
    // The overhead map's flags blink at most every sixteen ticks (the rest of its picture
    // stands still with the world); it opens and closes a step at a time.
    if (const overhead_map_globals *map = get_overhead_map_globals(); map && map->built && map->state != _overhead_map_closed) {
        if (map->state != _overhead_map_open)
            changes_in(1);
        else if (map_has_flags())
            changes_in(int32(map->last_blink_time + 16 - now));
    }
    // The path markers show for seven ticks after their stamp.
    if (const screen_item_queue *items = get_screen_item_queue(); items && items->count > 0 && items->stamp != -1 &&
        int32(now - uint32(items->stamp)) <= 7)
        changes_in(int32(uint32(items->stamp) + 8 - now));
    // The score overlay's phase texts blink on a bit of the counter.
    const game_data_record &g = game();
    const uint32 blink = g.phase == _phase_pregame ? 64 : g.phase == 3 ? 16 : g.phase == _phase_overtime ? 8 : 0;
    if (blink)
        changes_in(int32(blink - (now & (blink - 1))));
    return ticks;
}

// Whether this pass may leave a paused game's view as the screen shows it.
bool paused_view_unchanged()
{
    const bool typed = typed_since_last_frame;
    typed_since_last_frame = false;
    if (!paused_game_view()) {
        paused_frame.drawn = false;
        return false;
    }
    const observer_camera *camera = get_observer_camera();
    const uint32 now = game().real_time_counter.load();
    const input_action &a = last_dispatched_action;
    const observer_camera &c = paused_frame.camera;
    const uint32 marks = unit_marks();
    const bool buttons_or_keys = typed || a.bits[0] != paused_frame.bits[0] || a.bits[1] != paused_frame.bits[1];
    if (buttons_or_keys)
        paused_frame.settling_passes = settling_passes_after_input;
    else if (paused_frame.settling_passes > 0)
        --paused_frame.settling_passes;
    // While a button is held the pointer draws (a box, a facing drag, a stroke on the map).
    const bool held_pointer_moved = (a.bits[0] || a.bits[1]) && (input_changed_since_frame);
    if (paused_frame.drawn && !buttons_or_keys && !held_pointer_moved && paused_frame.settling_passes == 0 &&
        camera && camera->x == c.x && camera->y == c.y && camera->z == c.z && camera->facing == c.facing &&
        camera->pitch == c.pitch && camera->zoom == c.zoom && marks == paused_frame.marks &&
        !(paused_frame.changes_by_itself && int32(now - paused_frame.next_change) >= 0))
        return true;
    if (!paused_frame.drawn)
        paused_frame.view_time = now;
    paused_frame.drawn = camera != nullptr;
    if (camera)
        paused_frame.camera = *camera;
    paused_frame.bits[0] = a.bits[0];
    paused_frame.bits[1] = a.bits[1];
    paused_frame.marks = marks;
    return false;
}

// After a paused view is drawn: when its drawing next changes by itself (the drawing
// itself drops the lines and the caption whose time is up).
void note_paused_view_drawn()
{
    const uint32 now = game().real_time_counter.load();
    const int32 ticks = paused_view_ticks_to_change(now);
    paused_frame.changes_by_itself = ticks != NONE;
    paused_frame.next_change = ticks == NONE ? now : uint32(now + uint32(ticks));
}

} // namespace

uint32 frames_presented() { return presented_parts; }

uint32 idle_wait_allowance()
{
    constexpr int32 quiet_before_waiting = 30;
    constexpr uint32 longest_wait = 1000;
    if (quiet_passes < quiet_before_waiting)
        return 0;
    const game_data_record &g = game();
    if (g.game_state == _state_main_menu)
        return longest_wait;
    if (g.game_state != _state_game_in_progress || g.game_type == _game_type_network || !paused_game_view() ||
        !paused_frame.drawn)
        return 0;
    if (!paused_frame.changes_by_itself)
        return longest_wait;
    const int32 ticks = int32(paused_frame.next_change - uint32(g.real_time_counter.load()));
    return ticks <= 1 ? 0 : min_of(longest_wait, uint32(ticks - 1) * 1000 / 30);
}

bool update_and_draw_frame(int16 elapsed, bool interface_only)
{
    screen_rectangle view, render;
    get_world_view_rectangle(&view);
    get_world_render_rectangle(&render);

    if (is_key_down(_key_f10)) {
        mark_local_team_monsters(true);
        f10_highlight = true;
    } else if (f10_highlight) {
        mark_local_team_monsters(false);
        f10_highlight = false;
    }

    // Without a running game (the menus) the world stands still, but a pass that took
    // input still draws the dialogs: otherwise nothing would ever draw the menus, whose
    // set-up leaves no map behind them.
    const bool took_input = elapsed > 0;
    if (!interface_only && game_is_running() && elapsed > 0)
        update_world(elapsed);
    else
        elapsed = 0;
    const bool view_kept = took_input && !interface_only && paused_view_unchanged();
    const bool input_changed = input_changed_since_frame;
    input_changed_since_frame = false;

    // The cursor comes off first, so that nothing drawn in this frame finds it: it
    // goes back on over everything in every frame that draws the interface.
    const bool interface_step = interface_only || elapsed > 0 || (took_input && !game_is_running());
    screen_rectangle interface_rectangle;
    get_interface_rectangle(&interface_rectangle);
    const screen_rectangle local_interface = {0, 0, int16(interface_rectangle.bottom - interface_rectangle.top),
                                              int16(interface_rectangle.right - interface_rectangle.left)};
    cursor_step cursor = {};
    if (interface_step)
        erase_cursor(&local_interface, &cursor);

    // A pass that presents nothing renders no view either: the world bitmap is the
    // screen's own surface, so a view rendered and never shown would lie there over the
    // dialogs (a screenshot would take it without them), and costs a whole frame.
    bool half_size = false;
    if (interface_step && world_view_is_drawn() && !view_kept) {
        if (camera_modes())
            move_automatic_camera_if_enabled();
        // The world bitmap lies over the render rectangle: in low detail the bottom-right
        // quarter of the view, drawn at half size and doubled onto the view when presented
        // (over the whole view it drew full size and showed a quarter of it enlarged).
        half_size = draw_world_view(elapsed, &render);
        if (paused_frame.drawn)
            note_paused_view_drawn();
    }

    screen_rectangle source = render, destination = view;
    bool to_present = false, presented_parts_alone = false;
    if (interface_step) {
        bool presented_view = false;
        if (half_size && rect_under_dialogs(&view)) {
            // The dialogs draw over the finished view, so it goes to the screen first.
            present(&render, &view);
            invalidate_dialogs(&view);
            presented_view = true;
        }
        screen_rectangle update = local_interface;
        const bool drew = draw_interface(&local_interface, &update, interface_only);
        draw_cursor(&local_interface, &cursor);
        if (!drew || (half_size && !presented_view) || view_kept) {
            // The whole interface does not go to the screen: the cursor's old and new
            // places go on their own, unless the screen already shows what they hold
            // (an untouched menu would otherwise send them thirty times a second).
            if (cursor.erased && !(cursor.drawn && cursor.as_shown)) {
                present_screen_part(&cursor.erased_rectangle, &interface_rectangle, true);
                presented_parts_alone = true;
            }
            if (cursor.drawn && !cursor.as_shown) {
                present_screen_part(&cursor.drawn_rectangle, &interface_rectangle, true);
                presented_parts_alone = true;
            }
        }
        if (drew && view_kept) {
            // Over a view left as it is only the dialogs that changed go to the screen.
            present_screen_part(&update, &interface_rectangle, true);
            presented_parts_alone = true;
        } else if (drew) {
            if (!half_size || presented_view) {
                source = local_interface;
                destination = interface_rectangle;
            } else {
                screen_rectangle part;
                if (get_trading_dialog_rect(&part))
                    present_screen_part(&part, &interface_rectangle);
                if (get_status_bar_rect(&part))
                    present_screen_part(&part, &interface_rectangle);
                if (get_control_bar_rect(&part))
                    present_screen_part(&part, &interface_rectangle);
            }
        }
        to_present = !view_kept && (game_is_running() || drew);
    }
    if (to_present)
        present(&source, &destination);
    if (took_input)
        quiet_passes = to_present || presented_parts_alone || input_changed ? 0 : quiet_passes + 1;
    return to_present || (view_kept && presented_parts_alone);
}

bool draw_world_view(int16 elapsed, const screen_rectangle *rectangle)
{
    // The view keeps its destination from the last frame while the camera fills it.
    bitmap_data *const last_destination = game_view.destination;
    game_view = {};
    game_view.destination = last_destination;
    build_view_from_observer(&game_view, elapsed);
    // The water and the animated textures of a paused game stand still.
    if (paused_frame.drawn && paused_game_view())
        game_view.time = paused_frame.view_time;
    // The renderer option of the screen is the ground's dithering.
    if (!screen_option(_screen_renderer_option))
        game_view.flags &= ~uint32(_view_dithered_landscape);
    bitmap_data *bitmap = get_world_bitmap(0, rectangle);
    const bool half_size = bitmap && (bitmap->flags & _bitmap_half_size);
    game_view.destination = bitmap;
    invalidate_dialogs(rectangle);
    if (bitmap && render_is_ready())
        render_view(&game_view);
    if (bitmap)
        release_world_bitmap();
    return half_size;
}

bool draw_interface(const screen_rectangle *rectangle, screen_rectangle *update_rectangle, bool force)
{
    idle_dialogs();
    screen_rectangle union_of_dialogs = {0, 0, 0, 0};
    uint32 clear_screen = 0;
    const bool need_drawing = get_dialogs_update_rect(&union_of_dialogs, &clear_screen);
    if (!need_drawing && !force)
        return false;
    bitmap_data *bitmap = get_screen_bitmap(rectangle);
    if (clear_screen) {
        if (bitmap)
            fill_black(bitmap);
        invalidate_dialogs(rectangle);
        *update_rectangle = *rectangle;
    }
    if (bitmap) {
        draw_dialogs(bitmap);
        release_screen_bitmap();
    }
    return true;
}

void redraw_screen() { update_and_draw_frame(0, true); }

int32 dispatch_input_action(input_action *action)
{
    // The first action of each pass is marked so: not a change of the player's.
    input_action taken = *action;
    clear_input_action_bit(&taken, _function_first_in_pass);
    const input_action &last = last_dispatched_action;
    if (taken.bits[0] != last.bits[0] || taken.bits[1] != last.bits[1] || taken.pointer_x != last.pointer_x ||
        taken.pointer_y != last.pointer_y)
        input_changed_since_frame = true;
    last_dispatched_action = taken;
    if (action->key_code != NONE || action->character != NONE)
        typed_since_last_frame = input_changed_since_frame = true;
    if (const int32 used = handle_global_keys(action))
        return used;
    if (const int32 used = dialogs_handle_event(action))
        return used;
    if (!game_is_running())
        return 0;
    screen_rectangle view, drawable;
    get_world_view_rectangle(&view);
    get_drawable_screen_rectangle(&drawable);
    process_game_view_pointer(action, &view, &drawable, screen_option(_screen_high_detail), camera_modes());
    sniff_input_keys(action);
    if (const int32 used = handle_overhead_map_input(action))
        return used;
    scroll_camera_by_mouse_drag();
    return handle_game_view_input(action);
}

void allow_level_end_keys(bool allowed) { level_end_keys_allowed = allowed; }
bool level_end_keys_are_allowed() { return level_end_keys_allowed; }

int32 handle_global_keys(input_action *action)
{
    const int16 key = action->key_code;
    if (key == NONE)
        return 0;
    const bool shift = test_input_action_bit(action, _function_shift_modifier);
    const bool command = test_input_action_bit(action, _function_command_modifier);
    const bool control = test_input_action_bit(action, _function_control_modifier);
    game_data_record &g = game();
    const bool in_game = g.game_state == _state_game_in_progress;
    int32 used = 0;

    switch (key) {
    case _key_escape:
    case _key_f15:
        // While the tips are open the key is theirs: it goes on to the dialog, whose
        // cancel item closes them (the menu would not open over them anyway).
        if (!game_tips_dialog_is_open())
            press_menu_button(&used);
        break;
    case _key_f1:
    case _key_f2:
        if (game_with_map() && get_new_game_parameters()->map_tag != tutorial_level)
            change_game_speed(key == _key_f2, shift);
        break;
    case _key_f3:
        adjust_sound_volume(shift ? 2 : 1);
        break;
    case _key_f4:
        adjust_sound_volume(shift ? 3 : 0);
        break;
    case _key_f5:
        if (game_with_map()) {
            const bool high_detail = toggle_screen_option(_screen_high_detail, true);
            show_caption(four_cc("inrp"), 0, high_detail ? 1 : 2);
        }
        break;
    case _key_f6:
        if (in_game) {
            if (shift)
                set_control_bar_visible(!get_control_bar_rect(nullptr));
            else
                set_status_bar_visible(!get_status_bar_rect(nullptr));
        }
        break;
    case _key_f9:
        if (g.game_type == _game_type_network && local_team_exists())
            cycle_overhead_map_mode();
        break;
    case _key_f11:
        if (in_game) {
            const bool on = toggle_screen_option(_screen_renderer_option, false);
            show_caption(four_cc("ingp"), 1, on ? 2 : 3);
        }
        break;
    case _key_f12:
        if (in_game && (g.game_type == _game_type_playback ||
                        (g.game_type == _game_type_network && local_player_may_watch_all()))) {
            const uint32 modes = camera_modes();
            const bool was_on = modes & camera_mode_automatic;
            set_camera_mode_flags(int16(modes ^ camera_mode_automatic));
            if (game_preferences *preferences = get_game_preferences()) {
                preferences->flags ^= _game_pref_film_keeps_player_view;
                save_game_preferences();
            }
            show_caption(four_cc("inct"), 0, was_on ? 2 : 1);
        }
        break;
    case _key_q:
        if (command && control) {
            const bool contested = g.game_type == _game_type_network && teams_in_play >= 2;
            if (!contested)
                std::exit(0);
        } else if (command && game_with_map()) {
            press_menu_button(&used);
        }
        break;
    case _key_question_mark:
        if (in_game && !game_tips_dialog_is_open())
            press_status_bar_tips_button();
        break;
    case _key_delete:
        toggle_render_statistics();
        render_statistics_shown = !render_statistics_shown;
        break;
    // Control and a keypad sign win or lose a single-player level at once: keys for
    // testing, which act only in a game started for testing (--test-keys). In ordinary
    // play a stray chord never decides a level, whatever the active key set binds
    // (Control attacks in every set, and the Left Handed set zooms with the signs).
    case _key_keypad_minus:
        if (level_end_keys_allowed && is_key_down(_key_control) && g.game_type == _game_type_single_player) {
            g.winning_team = 1;
            end_game();
        }
        break;
    case _key_keypad_plus:
        if (level_end_keys_allowed && is_key_down(_key_control) && g.game_type == _game_type_single_player) {
            g.winning_team = 0;
            end_game();
            g.end_reason = 1;
        }
        break;
    default:
        break;
    }
    return used;
}

int game_event_filter(const SDL_Event *event)
{
    input_event_filter(event);
    switch (event->type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event->button.button == middle_button) {
            lock_input_state();
            drag.previous_x = drag.current_x = event->button.x;
            drag.previous_y = drag.current_y = event->button.y;
            drag.dragging = 1;
            unlock_input_state();
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event->button.button == middle_button) {
            lock_input_state();
            drag.dragging = 0;
            unlock_input_state();
        }
        break;
    case SDL_MOUSEMOTION:
        lock_input_state();
        if (drag.dragging) {
            drag.moved_count += 1;
            drag.current_x = event->motion.x;
            drag.current_y = event->motion.y;
        }
        unlock_input_state();
        break;
    default:
        break;
    }
    return oker_selectionfilter(event);
}

mouse_drag_record get_mouse_drag_record()
{
    lock_input_state();
    const mouse_drag_record copy = drag;
    unlock_input_state();
    return copy;
}

void scroll_camera_by_mouse_drag()
{
    const bool rendered = get_last_drawn_items() != nullptr;
    lock_input_state();
    if (!drag.moved_count) {
        unlock_input_state();
        return;
    }
    drag.moved_count = 0;
    if (!rendered) {
        unlock_input_state();
        return;
    }
    const uint32 taken_x = drag.previous_x, taken_y = drag.previous_y;
    const uint32 now_x = drag.current_x, now_y = drag.current_y;
    drag.previous_x = now_x;
    drag.previous_y = now_y;
    unlock_input_state();

    int32 first_x, first_y, second_x, second_y;
    if (!pick_ground_point(int16(taken_x), int16(taken_y), &first_x, &first_y))
        return;
    if (!pick_ground_point(int16(now_x), int16(now_y), &second_x, &second_y))
        return;
    // The ground point that was under the pointer stays under it.
    const int32 dx = first_x - second_x, dy = first_y - second_y;
    if (dx || dy)
        scroll_observer_within_map(dx, dy);
}

void invalidate_game_view_rect(const screen_rectangle *rectangle)
{
    screen_rectangle moved = *rectangle;
    screen_rectangle bar;
    if (get_status_bar_rect(&bar)) {
        const int16 height = int16(bar.bottom - bar.top);
        moved.top = int16(moved.top + height);
        moved.bottom = int16(moved.bottom + height);
    }
    invalidate_dialogs(&moved);
}

} // namespace vask
