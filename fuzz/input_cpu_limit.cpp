// The limit on one input's CPU time, linked into every fuzz target: libFuzzer calls this
// entry point (the link wraps the target's own, fuzz/CMakeLists.txt), and a watchdog
// thread started with the first input aborts the thread running the inputs once one
// input has used the limit, so that libFuzzer's crash report shows where it was and
// keeps the input. libFuzzer's own -timeout counts wall-clock time, which a loaded
// machine stretches; CPU time is what the input costs, however many other processes
// share the cores.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The seconds of CPU time one input may use: VASK_FUZZ_INPUT_CPU_SECONDS, 20 unless given.
constexpr long default_cpu_seconds = 20;

std::atomic<uint64_t> inputs_started{0};

double process_cpu_seconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long cpu_seconds_allowed()
{
    const char *text = std::getenv("VASK_FUZZ_INPUT_CPU_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 ? seconds : default_cpu_seconds;
}

// Once a second, the process's CPU time since the input running was first seen. An
// input is seen at most a second after it starts, so it is stopped between the limit
// and a second of CPU time past it.
[[noreturn]] void watch_inputs(pthread_t input_thread, long allowed)
{
    uint64_t seen = 0;
    double started = process_cpu_seconds();
    for (;;) {
        sleep(1);
        const uint64_t input = inputs_started.load(std::memory_order_relaxed);
        const double now = process_cpu_seconds();
        if (input != seen) {
            seen = input;
            started = now;
        } else if (now - started >= double(allowed)) {
            std::fprintf(stderr, "==%d== ERROR: one input has used %ld s of CPU time, the limit\n", int(getpid()),
                         allowed);
            pthread_kill(input_thread, SIGABRT);
            // The crash report ends the process; should it not, the watchdog does.
            sleep(10);
            std::abort();
        }
    }
}

} // namespace

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool watching = [] {
        std::thread(watch_inputs, pthread_self(), cpu_seconds_allowed()).detach();
        return true;
    }();
    (void)watching;
    inputs_started.fetch_add(1, std::memory_order_relaxed);
    return __real_LLVMFuzzerTestOneInput(data, size);
}
