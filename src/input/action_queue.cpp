// Least stand-in until the input action queue is built: SDL's timer thread counts
// the 30 Hz ticks (at most 30 pending, as the queue would hold) and advances the
// real-time clock; the main thread takes the count once per pass, and dispatches
// the actions the game queued itself. The action bit operations are the real ones.
#include "input/action_queue.h"

#include "cseries/machine.h"
#include "shell/frame_drawing.h"
#include "shell/vask.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace vask {

namespace {

std::atomic<int32> pending_ticks{0};
std::atomic<bool> input_enabled{false};
bool timer_installed = false;

// The queue: one writer at a time under the lock; the main thread reads.
std::mutex queue_lock;
input_action queue[input_action_queue_slots];
int32 read_index = 0, write_index = 0;

void input_timer_tick(uint32 /*interval*/)
{
    if (input_enabled.load()) {
        int32 pending = pending_ticks.load();
        while (pending < maximum_pending_input_actions && !pending_ticks.compare_exchange_weak(pending, pending + 1)) {
        }
    }
    tick_real_time_clock();
}

bool bit_in_range(int16 n) { return n >= 0 && n < maximum_input_action_bits; }

} // namespace

bool test_input_action_bit(const input_action *action, int16 n)
{
    return bit_in_range(n) && (action->bits[n >> 5] & (1u << (n & 31))) != 0;
}

void set_input_action_bit(input_action *action, int16 n)
{
    if (bit_in_range(n))
        action->bits[n >> 5] |= 1u << (n & 31);
}

void clear_input_action_bit(input_action *action, int16 n)
{
    if (bit_in_range(n))
        action->bits[n >> 5] &= ~(1u << (n & 31));
}

int16 get_input_action_value(const input_action *action, int16 n, int16 width)
{
    if (!test_input_action_bit(action, n))
        return NONE;
    const int16 shift = int16((n & 31) + 1);
    if (shift >= 32 || width <= 0)
        return 0;
    const uint32 mask = width >= 16 ? 0xFFFFu : (1u << width) - 1;
    return int16((action->bits[n >> 5] >> shift) & mask);
}

void set_input_action_value(input_action *action, int16 n, int16 value)
{
    if (!bit_in_range(n) || test_input_action_bit(action, n))
        return;
    set_input_action_bit(action, n);
    const int16 shift = int16((n & 31) + 1);
    if (shift < 32)
        action->bits[n >> 5] |= uint32(uint16(value)) << shift;
}

void initialize_action_queue()
{
    pending_ticks.store(0);
    std::lock_guard<std::mutex> hold(queue_lock);
    read_index = write_index = 0;
}

void start_input_timer()
{
    timer_installed = install_timer_task(30, input_timer_tick);
    std::atexit(stop_input_timer);
}

void stop_input_timer()
{
    if (!timer_installed)
        return;
    remove_timer_task();
    timer_installed = false;
}

void set_input_enabled(bool enabled)
{
    if (!timer_installed)
        return;
    input_enabled.store(enabled);
    pending_ticks.store(0);
}

void enqueue_input_action(input_action *action)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    const int32 pending = (write_index - read_index + input_action_queue_slots) % input_action_queue_slots;
    if (pending >= maximum_pending_input_actions)
        return;
    const game_data_record *game = get_game_data();
    action->time = game ? uint32(game->real_time_counter.load()) : 0;
    queue[write_index] = *action;
    write_index = (write_index + 1) % input_action_queue_slots;
}

int16 process_input_actions()
{
    int32 end;
    {
        std::lock_guard<std::mutex> hold(queue_lock);
        end = write_index;
    }
    bool first = true;
    while (read_index != end) {
        input_action action = queue[read_index];
        read_index = (read_index + 1) % input_action_queue_slots;
        if (first)
            set_input_action_bit(&action, _function_first_in_pass);
        first = false;
        dispatch_input_action(&action);
    }
    return int16(pending_ticks.exchange(0));
}

void flush_input_actions()
{
    pending_ticks.store(0);
    std::lock_guard<std::mutex> hold(queue_lock);
    read_index = write_index;
}

void post_typed_key(int16, bool, bool) {}

bool is_key_down(int16) { return false; }

bool is_mouse_button_down(int16) { return false; }

} // namespace vask
