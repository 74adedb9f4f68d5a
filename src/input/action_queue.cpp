// Least stand-in until the input action queue is built: SDL's timer thread counts
// the 30 Hz ticks (at most 30 pending, as the queue would hold) and advances the
// real-time clock; the main thread takes the count once per pass.
#include "input/action_queue.h"

#include "cseries/machine.h"
#include "shell/vask.h"

#include <atomic>
#include <cstdlib>

namespace vask {

namespace {

constexpr int32 maximum_pending_actions = 30;
std::atomic<int32> pending_actions{0};
std::atomic<bool> input_enabled{false};
bool timer_installed = false;

void input_timer_tick(uint32 /*interval*/)
{
    if (input_enabled.load()) {
        int32 pending = pending_actions.load();
        while (pending < maximum_pending_actions && !pending_actions.compare_exchange_weak(pending, pending + 1)) {
        }
    }
    tick_real_time_clock();
}

} // namespace

void initialize_action_queue() { pending_actions.store(0); }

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
    pending_actions.store(0);
}

int16 process_input_actions() { return int16(pending_actions.exchange(0)); }

void flush_input_actions() { pending_actions.store(0); }

void post_typed_key(int16, bool, bool) {}

} // namespace vask
