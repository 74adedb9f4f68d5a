// Memory allocation and machine services on the standard library, "/proc/meminfo"
// and POSIX; the display's calls through the machine hooks. Called by every module;
// nothing here reports errors itself.
#include "cseries/machine.h"

#include <pwd.h>
#include <string.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// The hidden size word sits in the 4 bytes just before the caller's bytes. On a
// 64-bit machine records hold pointers and need the allocator's full alignment, so
// the caller's bytes start a whole alignment step (16 bytes) into the block rather
// than 4 bytes in; the word is still found at pointer - 4.
constexpr size_t header_bytes = 16;
constexpr size_t size_word_bytes = 4;

uint8 *block_start(const void *pointer)
{
    return const_cast<uint8 *>(static_cast<const uint8 *>(pointer)) - header_bytes;
}

void store_size(uint8 *block, uint32 size)
{
    std::memcpy(block + header_bytes - size_word_bytes, &size, sizeof size);
}

const char *const system_strings[system_string_count] = {
    "Vask II does not have enough free memory to lanuch.  Try closing any other applications you have open and trying again.",
    "Vask_KPZ",
    "Are you sure you want to replace the saved game \"%s\"?",
    "Are you sure you want to delete the saved game \"%s\"?",
    "Are you sure you want to replace the film \"%s\"?",
    "Are you sure you want to delete the film \"%s\"?",
    "Right Handed",
    "Left Handed",
    "User 1",
    "User 2",
    "User 3",
    "\\iUnknown Map",
    "Do you wish to go to %s?",
    "Auto update failed. Do you wish to go to the website?",
    "Unable to connect to patch server?! (Send fetch_log w/bug report!)",
    "Unable to open the screen window!",
    "Unable to find a screen to use!!",
    "Unable to open the background window!",
    "Unable to find 16 bit device!",
    "Unable to build the screen region!",
    "Vask II is unable to allocate the DirectDraw Surfaces it needs to run. Check your installation of DirectX!",
    "Only one copy of Vask II can be running at a time!",
};

// The timer task runs on a thread of its own that sleeps until each tick's due time.
// SDL's own timer thread wakes every millisecond to look for due timers, which costs
// an idle program several per cent of a core; this one wakes only when a tick is due.
// Due times are counted from the start, so the rate holds over time without drift.
struct timer_thread_state {
    std::mutex lock;
    std::condition_variable stop_requested;
    bool stopping = false;
    // Held, the thread sleeps past its due times; let go, it makes up the ticks it
    // missed at once, so that what it counts is right again.
    bool held = false;
    std::thread thread;
};
// Never destroyed: a thread still running at exit must not end the program.
timer_thread_state &timer_state = *new timer_thread_state;
std::atomic<timer_task_procedure> stored_timer_task{nullptr};

void run_timer_task(int16 calls_per_second)
{
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    const uint32 interval = uint32(1000 / calls_per_second);
    std::unique_lock<std::mutex> lock(timer_state.lock);
    for (int64 tick = 1;;) {
        const clock::time_point due = start + std::chrono::microseconds(tick * 1000000 / calls_per_second);
        timer_state.stop_requested.wait_until(lock, due, [] { return timer_state.stopping || timer_state.held; });
        if (timer_state.stopping)
            return;
        if (timer_state.held) {
            timer_state.stop_requested.wait(lock, [] { return timer_state.stopping || !timer_state.held; });
            continue;
        }
        lock.unlock();
        if (timer_task_procedure procedure = stored_timer_task.load())
            procedure(interval);
        lock.lock();
        ++tick;
    }
}

struct meminfo_figures {
    int32 total, used, free, buffers, cached;
    bool read;
};

int32 saturate_to_int32(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int32(value);
}

// Reads the old two-line table ("Mem:" line in bytes) or, where the kernel no longer
// writes it, the named lines in kB. Byte figures above 2 GB are held at the largest
// signed 32-bit value so that the memory pool is sized from a real figure.
meminfo_figures read_meminfo(const char *path)
{
    meminfo_figures figures{};
    FILE *file = std::fopen(path, "r");
    if (!file) {
        std::fputs("Cannot open '/proc/meminfo'!\nYour kernel needs to be compiled with the /proc filesystemsupport.\n",
                   stderr);
        return figures;
    }
    figures.read = true;

    char line[256];
    bool have_table = false;
    long long named_total = 0, named_free = 0, named_buffers = 0, named_cached = 0;
    while (std::fgets(line, sizeof line, file)) {
        long long a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        if (std::strncmp(line, "Mem:", 4) == 0) {
            int n = std::sscanf(line + 4, "%lld %lld %lld %lld %lld %lld", &a, &b, &c, &d, &e, &f);
            // A field that the line does not supply counts as 0.
            if (n < 6) f = 0;
            if (n < 5) e = 0;
            if (n < 3) c = 0;
            if (n < 2) b = 0;
            if (n < 1) a = 0;
            figures.total = saturate_to_int32(a);
            figures.used = saturate_to_int32(b);
            figures.free = saturate_to_int32(c);
            figures.buffers = saturate_to_int32(e);
            figures.cached = saturate_to_int32(f);
            have_table = true;
            break;
        }
        if (std::sscanf(line, "MemTotal: %lld", &a) == 1)
            named_total = a * 1024;
        else if (std::sscanf(line, "MemFree: %lld", &a) == 1)
            named_free = a * 1024;
        else if (std::sscanf(line, "Buffers: %lld", &a) == 1)
            named_buffers = a * 1024;
        else if (std::sscanf(line, "Cached: %lld", &a) == 1)
            named_cached = a * 1024;
    }
    std::fclose(file);

    if (!have_table) {
        figures.total = saturate_to_int32(named_total);
        figures.free = saturate_to_int32(named_free);
        figures.buffers = saturate_to_int32(named_buffers);
        figures.cached = saturate_to_int32(named_cached);
        figures.used = saturate_to_int32(named_total - named_free);
    }
    return figures;
}

} // namespace

namespace {

// A level's tags and tables are megabytes of blocks freed at its end and asked for
// again by the next level: they stay in the process's heap, so that the next load
// writes into memory already touched rather than into fresh pages the system maps
// and zeroes one by one (a large block would otherwise be a mapping of its own,
// handed back when freed).
#if defined(__GLIBC__)
const bool freed_memory_kept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
}();
#endif

} // namespace

void *allocate_memory(uint32 size)
{
    uint8 *block = static_cast<uint8 *>(std::malloc(size_t(size) + header_bytes));
    if (!block)
        return nullptr;
    store_size(block, size);
    return block + header_bytes;
}

void free_memory(void *pointer)
{
    if (pointer)
        std::free(block_start(pointer));
}

uint32 memory_block_size(const void *pointer)
{
    uint32 size;
    std::memcpy(&size, block_start(pointer) + header_bytes - size_word_bytes, sizeof size);
    return size;
}

void *resize_memory(void *pointer, uint32 size)
{
    uint8 *block = static_cast<uint8 *>(std::realloc(block_start(pointer), size_t(size) + header_bytes));
    if (!block)
        return nullptr;
    store_size(block, size);
    return block + header_bytes;
}

void *reallocate_memory(void *pointer, uint32 size)
{
    if (!pointer)
        return allocate_memory(size);
    if (size == 0) {
        free_memory(pointer);
        return nullptr;
    }
    if (size == memory_block_size(pointer))
        return pointer;
    return resize_memory(pointer, size);
}

void wipe_memory(void *pointer, uint32 size)
{
    if (pointer && size)
        explicit_bzero(pointer, size);   // the C library's write that is never dropped
}

void free_memory_and_clear(void **pointer)
{
    if (*pointer) {
        free_memory(*pointer);
        *pointer = nullptr;
    }
}

int32 machine_total_memory_from(const char *meminfo_path)
{
    return read_meminfo(meminfo_path).total;
}

int32 machine_available_memory_from(const char *meminfo_path)
{
    meminfo_figures f = read_meminfo(meminfo_path);
    return saturate_to_int32((long long)f.free + f.buffers + f.cached);
}

int32 machine_total_memory() { return machine_total_memory_from("/proc/meminfo"); }
int32 machine_available_memory() { return machine_available_memory_from("/proc/meminfo"); }

char *get_system_string(char *buffer, int16 /*list_number*/, int16 index)
{
    if (index < 0 || index >= system_string_count)
        buffer[0] = 0;
    else
        std::strcpy(buffer, system_strings[index]);
    return buffer;
}

uint32 machine_tick_count()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Wraps after 49 days, as a 32-bit millisecond count does.
    return uint32(uint64(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

machine_hooks &get_machine_hooks()
{
    static machine_hooks hooks;
    return hooks;
}

int16 machine_hooks::wait_without_display(uint32 milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

bool install_timer_task(int16 calls_per_second, timer_task_procedure procedure)
{
    if (calls_per_second <= 0)
        return false;
    remove_timer_task();
    stored_timer_task.store(procedure);
    timer_state.stopping = false;
    timer_state.held = false;
    timer_state.thread = std::thread(run_timer_task, calls_per_second);
    return true;
}

void hold_timer_task(bool held)
{
    {
        std::lock_guard<std::mutex> guard(timer_state.lock);
        if (timer_state.held == held)
            return;
        timer_state.held = held;
    }
    timer_state.stop_requested.notify_all();
}

void remove_timer_task()
{
    if (timer_state.thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(timer_state.lock);
            timer_state.stopping = true;
        }
        timer_state.stop_requested.notify_all();
        timer_state.thread.join();
    }
    stored_timer_task.store(nullptr);
}

int16 wait_for_key_or_click(uint32 milliseconds) { return get_machine_hooks().wait_for_key_or_click(milliseconds); }
void hide_cursor() { get_machine_hooks().show_cursor(false); }
void show_cursor() { get_machine_hooks().show_cursor(true); }
void set_mouse_position(int16 x, int16 y) { get_machine_hooks().set_mouse_position(x, y); }

// Always terminated, also when the node name fills the buffer.
void get_host_name(char *buffer, int16 size)
{
    if (size <= 0)
        return;
    struct utsname names;
    if (uname(&names) != 0) {
        buffer[0] = 0;
        return;
    }
    std::strncpy(buffer, names.nodename, size_t(size) - 1);
    buffer[size - 1] = 0;
}

const char *get_user_name()
{
    // Copied out of the database's own storage, which endpwent may release.
    static char name[256];
    const uid_t me = getuid();
    std::strcpy(name, "Player");
    setpwent();
    while (struct passwd *entry = getpwent()) {
        if (entry->pw_uid == me) {
            std::snprintf(name, sizeof name, "%s", entry->pw_name);
            break;
        }
    }
    endpwent();
    return name;
}

bool machine_feature_flag() { return true; }
void machine_initialize() {}
void machine_emergency_stub() {}
bool machine_memory_stub() { return true; }

} // namespace vask
