// The fatal-signal handler of the platform layer and its hand-off to the main
// thread. oker_startup installs the handler; the main loop calls oker_checksignals.
// Inside the handler only write(2), backtrace and _exit are used.
#include "shell/oker_signals.h"

#include "shell/oker_config.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vask {

namespace {

constexpr int stack_dump_frames = 32;
// How long a thread other than the main one, which called abort, waits for the
// main thread's orderly exit before it ends the process itself.
constexpr int abort_wait_milliseconds = 5000;

std::atomic<int> in_cleanup{0};
std::atomic<int> pending_signal{0};
std::atomic<oker_cleanup_procedure> cleanup_procedure{nullptr};
int wake_pipe[2] = {-1, -1};
pid_t main_thread = 0;

static_assert(std::atomic<int>::is_always_lock_free, "the handler's flags must be lock-free");

// A stack of its own for the handler, so that a fault from a stack overflow is
// still reported.
alignas(16) char handler_stack[64 * 1024];

void put(const char *text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

void put_decimal(int value)
{
    char text[16];
    char *p = text + sizeof text;
    *--p = 0;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
    put(p);
}

// An address as printf's "%p" writes it.
void put_address(const void *address)
{
    if (!address) {
        put("(nil)");
        return;
    }
    char text[2 + 2 * sizeof(uintptr_t) + 1];
    char *p = text + sizeof text;
    *--p = 0;
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    do {
        *--p = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    *--p = 'x';
    *--p = '0';
    put(p);
}

void put_version()
{
    if (oker_versionstring)
        put(oker_versionstring);
    put("Built with glibc-");
    put_decimal(2);
    put(".");
    put_decimal(1);
    put("\n");
}

void put_stack_dump()
{
    void *frames[stack_dump_frames];
    const int count = backtrace(frames, stack_dump_frames);
    put("Stack dump:\n{\n");
    for (int i = 0; i < count; ++i) {
        put("\t");
        put_address(frames[i]);
        put("\n");
    }
    put("}\n");
}

pid_t current_thread() { return gettid(); }

void wake_main_thread(int signal)
{
    pending_signal.store(signal);
    if (wake_pipe[1] >= 0) {
        const char byte = char(signal);
        const ssize_t ignored = write(wake_pipe[1], &byte, 1);
        (void)ignored;
    }
}

void sleep_milliseconds(int milliseconds)
{
    timespec delay{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

// The handler proper. raised_by_process is true for a SIGABRT that this process
// sent itself (abort or raise): returning from it would let abort end the process
// with the default action, so such a signal never returns.
void handle_fatal_signal(int signal, bool raised_by_process)
{
    const int saved_errno = errno;
    if (in_cleanup.exchange(1) != 0) {
        if (signal == SIGABRT)
            put("Failed assertion in cleanup -- aborting\n");
        else if (signal != SIGSEGV)
            put("Caught signal in cleanup -- aborting\n");
        _exit(-1);
    }
    put("\n");
    switch (signal) {
    case SIGHUP:
        put("Hangup signal caught, cleaning up.\n");
        break;
    case SIGQUIT:
        put("Interrupt signal caught, cleaning up.\n");
        break;
    case SIGABRT:
        put("BUG!  Assertion failed, cleaning up.\n");
        put_version();
        put("Please send the text of the failed assertion above and the contents of your autosave\n"
            "to support@oker.example so that we can find the fault.\n");
        break;
    case SIGSEGV:
        put("BUG! (Segmentation Fault)  Going down hard...\n");
        put_version();
        put_stack_dump();
        put("Please send a full bug report, with the stack dump above and the contents of your\n"
            "autosave, to support@oker.example so that we can find the fault.\n");
        _exit(-1);
    default:
        put("Unknown signal (");
        put_decimal(signal);
        put(") caught, cleaning up.\n");
        break;
    }

    // The cleanup and exit handlers cannot run in a signal handler: the main
    // thread runs them when it next calls oker_checksignals.
    wake_main_thread(signal);
    if (raised_by_process) {
        // A thread that aborted waits here for the main thread's orderly exit. When
        // the main thread itself aborted, its state cannot be trusted to run the
        // exit handlers: the process ends at once with the same status.
        if (current_thread() != main_thread)
            sleep_milliseconds(abort_wait_milliseconds);
        _exit(signal);
    }
    errno = saved_errno;
}

void signal_entry(int signal, siginfo_t *information, void *)
{
    const bool raised_by_process = signal == SIGABRT && information &&
                                   (information->si_code == SI_TKILL || information->si_code == SI_USER) &&
                                   information->si_pid == getpid();
    handle_fatal_signal(signal, raised_by_process);
}

} // namespace

void oker_trapsignals()
{
    main_thread = current_thread();
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;

    // backtrace loads its unwinder on first use, which is not safe in a handler.
    void *frame;
    backtrace(&frame, 1);

    stack_t alternate{};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    sigaltstack(&alternate, nullptr);

    // Installed as signal() would install it (the handler stays, interrupted
    // calls restart), with the sender's details and the handler's own stack.
    struct sigaction action{};
    action.sa_sigaction = signal_entry;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGHUP, SIGQUIT, SIGABRT, SIGSEGV})
        sigaction(signal, &action, nullptr);
}

void oker_setcleanup(oker_cleanup_procedure procedure) { cleanup_procedure.store(procedure); }

void oker_selfbreak() { kill(getpid(), SIGTRAP); }

void oker_fatalsignal(int signal) { handle_fatal_signal(signal, signal == SIGABRT); }

void oker_checksignals()
{
    const int signal = pending_signal.load();
    if (!signal)
        return;
    if (wake_pipe[0] >= 0) {
        char bytes[16];
        while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    if (oker_cleanup_procedure procedure = cleanup_procedure.load())
        procedure();
    std::exit(signal);
}

int oker_pendingsignal() { return pending_signal.load(); }
int oker_signalfd() { return wake_pipe[0]; }

} // namespace vask
