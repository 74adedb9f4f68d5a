// Memory allocation and machine services: the one allocator every module's tables
// come from (a hidden size word in front of each block), the machine's memory
// figures for the memory pool, and the small services the game asks of the
// platform (clock, timer task, cursor, names, the fixed system texts). Everything
// here stands on POSIX alone; the display's calls (the cursor, the pointer, waiting
// for a key) come through the machine hooks, so that a tool without a display links
// the core services without SDL.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

// Memory. None of these report; the caller reports kind 8 with its own message.
void *allocate_memory(uint32 size);
void free_memory(void *pointer);
uint32 memory_block_size(const void *pointer);
void *resize_memory(void *pointer, uint32 size);
void *reallocate_memory(void *pointer, uint32 size);
void free_memory_and_clear(void **pointer);
// Overwrites a secret (a password, a record that holds one) with a write the
// compiler cannot drop as dead, before its memory is freed or reused.
void wipe_memory(void *pointer, uint32 size);

template <typename T> inline void free_memory_and_clear(T **pointer)
{
    void *p = *pointer;
    free_memory_and_clear(&p);
    *pointer = static_cast<T *>(p);
}

// Machine memory in bytes, from "/proc/meminfo" (0 when it cannot be read).
int32 machine_total_memory();
int32 machine_available_memory();

// The same readers over a given file, so that tests can give them a fixture.
int32 machine_total_memory_from(const char *meminfo_path);
int32 machine_available_memory_from(const char *meminfo_path);

// Machine services.
constexpr int system_string_count = 22;
char *get_system_string(char *buffer, int16 list_number, int16 index);
// Milliseconds on the machine's monotonic clock since the first call.
uint32 machine_tick_count();

// Called from the timer's own thread with the interval in milliseconds, at the given
// rate; removing the task waits for a call under way to end.
using timer_task_procedure = void (*)(uint32 interval);
bool install_timer_task(int16 calls_per_second, timer_task_procedure procedure);
void remove_timer_task();
// Holds the task back (no calls, no wake-ups) or lets it go again: let go, it is called
// at once for every tick it missed, then at its rate as before.
void hold_timer_task(bool held);

int16 wait_for_key_or_click(uint32 milliseconds);
void hide_cursor();
void show_cursor();
void set_mouse_position(int16 x, int16 y);
void get_host_name(char *buffer, int16 size);
const char *get_user_name();
bool machine_feature_flag();

// What the machine services take from the display, registered by the program before
// the shell starts (the shell's SDL procedures); until then there is no cursor or
// pointer to move, and a wait for a key or click is a plain wait of its length.
struct machine_hooks {
    hook<int16(uint32 milliseconds)> wait_for_key_or_click{"wait_for_key_or_click", wait_without_display};
    hook<void(bool shown)> show_cursor{"show_cursor"};
    hook<void(int16 x, int16 y)> set_mouse_position{"set_mouse_position"};

    static int16 wait_without_display(uint32 milliseconds);
};
machine_hooks &get_machine_hooks();

// Hooks with no work on this platform.
void machine_initialize();      // first call of start-up
void machine_emergency_stub();  // just before giving up when drawing surfaces cannot be had
bool machine_memory_stub();     // while the memory pool is sized

} // namespace vask
