// The input action queue (filled by SDL's event and timer threads, emptied by the
// main loop once per pass), the action bits and their edges, and the game view's
// pointer with edge scrolling, which the frame drawing's dispatch runs per action.
#include "input/action_queue.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "shell/world_clock.h"

#include <SDL/SDL.h>

#include <atomic>
#include <cstring>

namespace vask {

namespace {

constexpr const char *source_file = "input/action_queue";

// Stays null until the first successful allocation and is never freed here. The enqueue, count,
// dispatch, wait and flush functions each test it, so calls before start-up do nothing or answer
// 0.
action_queue_record *queue = nullptr;
SDL_mutex *queue_mutex = nullptr;
// Signalled, under the queue's lock, whenever an action is queued: an idle main loop
// sleeps on it until the next timer tick instead of spinning.
SDL_cond *action_queued = nullptr;
action_queue_hooks hooks = {};
// Main-thread state: set once the pointer was inside the inner area since the last flush.
bool edge_scrolling_is_armed = false;

// The producers write a slot and then the write index; the consumer reads the write
// index and then the slots, and moves the read index on its own. The indices are
// atomic words so that each side sees the other's finished writes.
int16 load_index(int16 &index) { return std::atomic_ref<int16>(index).load(std::memory_order_acquire); }
void store_index(int16 &index, int16 value) { std::atomic_ref<int16>(index).store(value, std::memory_order_release); }

// Adding the slot count before the remainder keeps the result from going negative once the write
// index has wrapped: read 60 and write 3 give (3 - 60 + 64) % 64 = 7. Equal indices mean empty, so
// the 64 slots can hold at most 63 actions.
int16 pending_between(int16 read, int16 write) { return int16((write - read + input_action_queue_slots) % input_action_queue_slots); }

enum edge_kind : int16 {
    _edge_double_press = 0,
    _edge_press = 1,
};

struct edge_row {
    int16 kind;
    int16 source;
    int16 target;
};

// A row whose source is its target turns a held function into one that is set only
// in the first action of each press.
constexpr edge_row edge_table[] = {
    {_edge_double_press, 34, 36}, {_edge_double_press, 37, 39}, {_edge_press, 34, 35}, {_edge_press, 37, 38},
    {_edge_press, 10, 10}, {_edge_press, 11, 11}, {_edge_press, 12, 12}, {_edge_press, 13, 13},
    {_edge_press, 16, 16}, {_edge_press, 17, 17}, {_edge_press, 18, 18}, {_edge_press, 20, 20},
    {_edge_press, 15, 45}, {_edge_press, 19, 46}, {_edge_press, 21, 21}, {_edge_press, 22, 22},
    {_edge_press, 24, 24}, {_edge_press, 25, 44}, {_edge_press, 30, 30}, {_edge_press, 31, 31},
    {_edge_press, 32, 32}, {_edge_press, 51, 51}, {_edge_press, 52, 52},
};
constexpr int16 edge_row_count = int16(sizeof edge_table / sizeof edge_table[0]);
static_assert(edge_row_count == 23);
// One counter per row, not per function: source 34 is tracked separately by its double-press row
// and its press row.
int16 edge_counters[edge_row_count] = {};

// The source was set in the previous action; counts down by one per action without it.
constexpr int16 edge_counter_held = 15;
// After n actions without the source the counter is 15 - n, so a second press counts as a double
// after a gap of one to nine actions; a gap of ten leaves 5 and is too late. A source still held
// keeps 15, outside the range, so holding never repeats the double press.
constexpr int16 double_press_earliest = 6;   // released 9 actions ago
constexpr int16 double_press_latest = 14;    // released 1 action ago

struct camera_modifier_row {
    int16 source;
    int16 target;
};
// While the camera modifier is held, each source bit is replaced by its target. No target is also
// a source, so the order of the rows doesn't matter.
constexpr camera_modifier_row camera_modifier_table[] = {{2, 8}, {3, 9}, {4, 0}, {5, 1}};

// In pixels. It is both the depth of the strip that scrolls and the margin the pointer must clear
// to arm scrolling.
constexpr int16 edge_border = 10;

} // namespace

void initialize_action_queue()
{
    if (!queue) {
        queue = static_cast<action_queue_record *>(allocate_memory(sizeof(action_queue_record)));
        if (!queue) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate #%d bytes for action_queue.",
                         int32(sizeof(action_queue_record)));
            return;
        }
    }
    // Runs on a repeated call too: zeroing both indices empties a queue that already exists.
    std::memset(queue, 0, sizeof *queue);
    if (!queue_mutex)
        queue_mutex = SDL_CreateMutex();
    if (!action_queued)
        action_queued = SDL_CreateCond();
    reset_action_edges();
}

bool action_queue_new_map() { return true; }

void dispose_action_queue() {}

void lock_input_state()
{
    // Before start-up there is no mutex, and locking and unlocking do nothing.
    if (queue_mutex)
        SDL_mutexP(queue_mutex);
}

void unlock_input_state()
{
    if (queue_mutex)
        SDL_mutexV(queue_mutex);
}

namespace {

// The caller holds the input lock, which keeps the producers from claiming the same slot. At the
// limit the new action is dropped and what is already queued stays; the caller isn't told.
void enqueue_within(input_action *action, int16 most_pending)
{
    if (!queue)
        return;
    const int16 write = queue->write_index;   // only the producers, under the lock, write it
    // Callers pass 30 or 63. The limit can't be 64: the write index would then catch up with the
    // read index and a full ring would look empty.
    if (pending_between(load_index(queue->read_index), write) >= most_pending)
        return;
    const game_data_record *game = get_game_data();
    action->time = game ? uint32(game->real_time_counter.load()) : 0;
    queue->actions[write] = *action;
    // Must follow the slot's copy: the consumer takes any slot behind the write index as finished.
    // Slot 63 is followed by slot 0.
    store_index(queue->write_index, int16((write + 1) % input_action_queue_slots));
    if (action_queued)
        SDL_CondSignal(action_queued);
}

} // namespace

void enqueue_input_action_locked(input_action *action) { enqueue_within(action, maximum_pending_input_actions); }

void enqueue_event_action_locked(input_action *action) { enqueue_within(action, input_action_queue_slots - 1); }

void enqueue_input_action(input_action *action)
{
    lock_input_state();
    enqueue_input_action_locked(action);
    unlock_input_state();
}

void enqueue_timer_action(input_action *action)
{
    // Queued first, so the action carries the counter's value from before this tick.
    enqueue_input_action(action);
    tick_real_time_clock();
}

int16 pending_input_actions()
{
    if (!queue)
        return 0;
    return pending_between(load_index(queue->read_index), load_index(queue->write_index));
}

int16 process_input_actions()
{
    if (!queue)
        return 0;
    // Fixed at entry, so actions queued while these are dispatched wait for the next pass and a
    // slow dispatch can't keep the loop running forever.
    const int16 count = pending_input_actions();
    for (int16 i = 0; i < count; ++i) {
        // A dispatch may flush the queue (a modal screen) or run a pass of its own.
        const int16 read = load_index(queue->read_index);
        if (read == load_index(queue->write_index))
            break;
        // The action is copied and its slot given up before the dispatch. A nested pass then
        // starts with the next action instead of repeating this one, and a producer may reuse the
        // slot.
        input_action action = queue->actions[read];
        store_index(queue->read_index, int16((read + 1) % input_action_queue_slots));
        // Needed exactly once per action and in queue order, because the edge counters measure
        // time in actions.
        detect_action_edges(&action);
        if (i == 0)
            set_input_action_bit(&action, _function_first_in_pass);
        hooks.dispatch_input_action(&action);
    }
    return count;
}

void wait_for_input_action(uint32 milliseconds)
{
    if (!queue || !queue_mutex || !action_queued)
        return;
    // The test and the wait are under the producers' lock, so an action queued between
    // them still wakes the wait.
    SDL_mutexP(queue_mutex);
    // The wait releases the mutex while it sleeps, so producers can still queue. There is no loop
    // around it: the caller may return with nothing pending and simply runs another pass.
    if (pending_input_actions() == 0)
        SDL_CondWaitTimeout(action_queued, queue_mutex, milliseconds);
    SDL_mutexV(queue_mutex);
}

void flush_input_actions()
{
    // Moves the read index, which belongs to the consumer, so this must run on the consumer's
    // thread. The edge counters are kept: a button held across the flush doesn't count as a new
    // press.
    if (queue)
        store_index(queue->read_index, load_index(queue->write_index));
    edge_scrolling_is_armed = false;
}

bool test_input_action_bit(const input_action *action, int16 function)
{
    if (function < 0 || function >= maximum_input_action_bits)
        return false;
    // Function 34, for example, is bit 2 of word 1.
    return (action->bits[function / 32] >> (function % 32)) & 1;
}

void set_input_action_bit(input_action *action, int16 function)
{
    if (function >= 0 && function < maximum_input_action_bits)
        action->bits[function / 32] |= uint32(1) << (function % 32);
}

void clear_input_action_bit(input_action *action, int16 function)
{
    if (function >= 0 && function < maximum_input_action_bits)
        action->bits[function / 32] &= ~(uint32(1) << (function % 32));
}

int16 get_input_action_value(const input_action *action, int16 function, int16 width)
{
    if (!test_input_action_bit(action, function))
        return NONE;
    const int16 bit = int16(function % 32);
    // Bit 31 has nothing above it in its word, and a value never continues into the next word.
    if (bit == 31 || width <= 0)
        return 0;
    // For function 25 and width 4 the mask is 15 and the value comes from bits 26 to 29.
    const uint32 mask = width >= 31 ? 0x7FFFFFFFu : (uint32(1) << width) - 1;
    return int16((action->bits[function / 32] >> (bit + 1)) & mask);
}

void set_input_action_value(input_action *action, int16 function, int16 value)
{
    // The value is ORed in, so a second one would mix with the first; the first value stored in an
    // action wins.
    if (function < 0 || function >= maximum_input_action_bits || test_input_action_bit(action, function))
        return;
    set_input_action_bit(action, function);
    const int16 bit = int16(function % 32);
    // Going through uint16 keeps a negative value's sign from filling the whole word. The value
    // isn't masked to a width, so it must fit the bits reserved above the function: 9 for function
    // 25 sets bits 26 and 29.
    if (bit < 31)
        action->bits[function / 32] |= uint32(uint16(value)) << (bit + 1);
}

void detect_action_edges(input_action *action)
{
    for (int16 row = 0; row < edge_row_count; ++row) {
        const edge_row &edge = edge_table[row];
        int16 &counter = edge_counters[row];
        if (test_input_action_bit(action, edge.source)) {
            if (edge.kind == _edge_double_press) {
                // Reads the counter as the previous action left it, so the test has to come before
                // the counter is set back to 15 below.
                if (counter >= double_press_earliest && counter <= double_press_latest)
                    set_input_action_bit(action, edge.target);
            } else if (counter == edge_counter_held) {
                // The source was already set in the previous action. In a row whose source is its
                // target this removes the held bit itself: with function 10 held for three
                // actions, only the first keeps it.
                clear_input_action_bit(action, edge.target);
            } else {
                set_input_action_bit(action, edge.target);
            }
            counter = edge_counter_held;
        } else if (counter > 0) {
            counter -= 1;
        }
    }
    // Comes after the edge rows.
    if (test_input_action_bit(action, _function_camera_modifier)) {
        for (const camera_modifier_row &row : camera_modifier_table) {
            if (test_input_action_bit(action, row.source)) {
                clear_input_action_bit(action, row.source);
                set_input_action_bit(action, row.target);
            }
        }
    }
}

// Zero stands for no recent press: the next action with a source set is a press, but can't
// complete a double press.
void reset_action_edges() { std::memset(edge_counters, 0, sizeof edge_counters); }

// ---- The game view's pointer and edge scrolling.

action_queue_hooks &get_action_queue_hooks() { return hooks; }

bool edge_scrolling_armed() { return edge_scrolling_is_armed; }

void action_to_camera_axes(const input_action *action, camera_axes *axes)
{
    // Opposite keys held together cancel to 0.
    const auto axis = [action](int16 plus, int16 minus) {
        return float(int(test_input_action_bit(action, plus)) - int(test_input_action_bit(action, minus)));
    };
    axes->a = axis(2, 3);
    axes->b = axis(7, 6);
    axes->c = axis(5, 4);
    axes->d = axis(1, 0);
    axes->e = axis(8, 9);
}

void camera_axes_to_action(input_action *action, const camera_axes *axes)
{
    // Only the sign survives in the bits: 0.3 and 1.0 set the same function.
    const auto axis = [action](float value, int16 plus, int16 minus) {
        if (value > 0)
            set_input_action_bit(action, plus);
        else if (value < 0)
            set_input_action_bit(action, minus);
    };
    axis(axes->c, 5, 4);
    axis(axes->a, 2, 3);
    axis(axes->b, 7, 6);
    axis(axes->d, 1, 0);
    axis(axes->e, 8, 9);
}

void compute_edge_scroll(const screen_rectangle *drawable, point2d pointer, uint32 mouse_flags, camera_axes *axes)
{
    const float t = drawable->top, l = drawable->left, b = drawable->bottom, r = drawable->right;
    const float x = pointer.x, y = pointer.y;
    const float border = edge_border;
    const int32 corner_width = (drawable->right - drawable->left) / 8;
    // A zone is an eighth of the drawable, 80 by 60 pixels in 640 by 480. A size of 0 switches the
    // zone off in the tests below.
    const int32 corner_top = (mouse_flags & _mouse_top_corner_zones) ? (drawable->bottom - drawable->top) / 8 : 0;
    const int32 corner_bottom = (mouse_flags & _mouse_bottom_corner_zones) ? (drawable->bottom - drawable->top) / 8 : 0;
    const float cw = float(corner_width), ct = float(corner_top), cb = float(corner_bottom);

    // s is the scroll strength, from 0 at the strip's inner limit to 1 at the drawable's edge: 3
    // pixels below the top gives 0.7. Away from every edge it stays 0, which cancels all four
    // contributions.
    float s = 0, dy = 0, dx = 0;
    if (y <= t + border) {
        dy = 1;
        s = max_of(0.0f, 1 - (y - t) / border);
    } else if (y >= b - border) {
        dy = -1;
        s = max_of(0.0f, 1 - (b - y) / border);
    }
    if (x <= l + border) {
        dx = -1;
        // Near two edges at once, the stronger of the two applies to both directions.
        s = max_of(s, 1 - (x - l) / border);
    } else if (x >= r - border) {
        dx = 1;
        s = max_of(s, 1 - (r - x) / border);
    }

    float f = 1;
    // Sideways motion fades toward an enabled corner, where the corner's own axis takes over.
    if (corner_top > 0 && y <= t + ct)
        f = (y - t) / ct;
    if (corner_bottom > 0 && y >= b - cb)
        f = (b - y) / cb;
    float b_contribution = dx * f * s;

    f = 1;
    // At an edge whose corner zones are off, axis A keeps its full strength right into the corner.
    if (!((dy == 1 && corner_top == 0) || (dy == -1 && corner_bottom == 0)) && corner_width > 0) {
        if (x <= l + cw)
            f = (x - l) / cw;
        else if (x >= r - cw)
            f = (r - x) / cw;
    }
    const float a_contribution = dy * f * s;

    float c_contribution = 0;
    if (corner_top > 0 && corner_width > 0) {
        float c = 0;
        f = 1;
        if (x <= l + cw && y <= t + ct) {
            c = -1;
            // Strongest in the very corner and 0 at the zone's inner limits. In 640 by 480 at x 0,
            // y 15: f = 1 - max(0, 15 / 60) = 0.75, so C gets -1 * 0.75 * 0.75 * 1 = -0.5625,
            // while B has faded to -0.25.
            f = 1 - max_of((x - l) / cw, (y - t) / ct);
        }
        if (x >= r - cw && y <= t + ct) {
            c = 1;
            f = 1 - max_of((r - x) / cw, (y - t) / ct);
        }
        c_contribution = c * f * 0.75f * s;
    }

    float d_contribution = 0;
    // The bottom corners work like the top ones but drive axis D.
    if (corner_bottom > 0 && corner_width > 0) {
        float d = 0;
        f = 1;
        if (x >= r - cw && y >= b - cb) {
            d = 1;
            f = 1 - max_of((r - x) / cw, (b - y) / cb);
        }
        if (x <= l + cw && y >= b - cb) {
            d = -1;
            f = 1 - max_of((x - l) / cw, (b - y) / cb);
        }
        d_contribution = d * f * 0.75f * s;
    }

    // Axis A keeps its direction.
    if (mouse_flags & _mouse_reversed_scrolling) {
        b_contribution = -b_contribution;
        c_contribution = -c_contribution;
        d_contribution = -d_contribution;
    }
    // Added to the keys' share and then limited: a held key of 1 plus 0.7 stays 1, while an
    // opposing key gives -0.3.
    axes->a = pin(axes->a + a_contribution, -1.0f, 1.0f);
    axes->b = pin(axes->b + b_contribution, -1.0f, 1.0f);
    axes->c = pin(axes->c + c_contribution, -1.0f, 1.0f);
    axes->d = pin(axes->d + d_contribution, -1.0f, 1.0f);
}

void process_game_view_pointer(input_action *action, const screen_rectangle *view, const screen_rectangle *drawable,
                               bool high_detail, uint32 camera_mode_flags)
{
    int16 offset_x, offset_y;
    get_pointer_offset(&offset_x, &offset_y);
    // The controller added the pointer offset when it built the action; it is taken off again
    // here.
    point2d p = {int16(action->pointer_x - offset_x), int16(action->pointer_y - offset_y)};

    // One pixel outside the left and top edges stays reachable.
    const point2d clamped = {pin<int16>(p.x, int16(drawable->left - 1), int16(drawable->right - 1)),
                             pin<int16>(p.y, int16(drawable->top - 1), int16(drawable->bottom - 1))};
    if (clamped.x != p.x || clamped.y != p.y) {
        p = clamped;
        set_mouse_position(p.x, p.y);
    }
    action->pointer_x = p.x;
    action->pointer_y = p.y;

    // These bits come from the edge detection, so holding a button doesn't call the hook again for
    // each action.
    if ((test_input_action_bit(action, _function_primary_button_pressed) ||
         test_input_action_bit(action, _function_secondary_button_pressed)))
        hooks.show_text_page(0);

    if (camera_mode_flags) {
        // A map action or the automatic camera holds the camera: the player's camera
        // keys are ignored, but not the zoom pair.
        for (int16 function = 0; function <= 7; ++function)
            clear_input_action_bit(action, function);
    } else {
        camera_axes axes;
        action_to_camera_axes(action, &axes);
        const mouse_controls *controls = get_mouse_controls();
        const uint32 flags = controls ? controls->flags : 0;
        // Holding the primary button suspends edge scrolling, so a drag into the border doesn't
        // move the camera.
        if ((flags & _mouse_edge_scrolling) && !test_input_action_bit(action, _function_primary_button)) {
            const bool inside = p.x >= drawable->left + edge_border && p.x < drawable->right - edge_border &&
                                p.y >= drawable->top + edge_border && p.y < drawable->bottom - edge_border;
            // After a flush, a pointer already resting in the border doesn't scroll until it has
            // been inside once.
            if (inside)
                edge_scrolling_is_armed = true;
            else if (edge_scrolling_is_armed)
                compute_edge_scroll(drawable, p, flags, &axes);
        }
        // Writes edge scrolling back as camera functions, so later readers of the action see it as
        // if keys were held. The hook below gets the fractional strengths that the bits can't
        // carry.
        camera_axes_to_action(action, &axes);
        hooks.set_observer_motion(axes.c, axes.a, axes.b, axes.d, axes.e);
    }

    int16 x = int16(action->pointer_x - view->left);
    int16 y = int16(action->pointer_y - view->top);
    if (!high_detail) {
        // A negative y, above the view, is left unhalved: 5 becomes 2, but -20 stays -20.
        x = int16(x >> 1);
        if (y >= 0)
            y = int16(y >> 1);
    }
    action->pointer_x = x;
    action->pointer_y = y;
}

} // namespace vask
