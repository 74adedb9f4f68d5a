// The signal handlers of the platform layer and their hand-off to the main thread.
// oker_startup installs them; the main loop calls oker_checksignals. Inside a
// handler only write(2), backtrace, alarm, sigaction and _exit are used, but for a
// failed assertion of the main thread itself, which runs the exit handlers there as
// a call to exit at the place of the assertion would.
#include "shell/oker_signals.h"

#include "shell/oker_config.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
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
// How long the exit handlers may take once a signal started them: a clean-up that
// hangs (a lock held by the code that failed) ends the process after this.
constexpr unsigned cleanup_time_limit_seconds = 20;

// Where the process is on its way out. A quit signal moves it from running to
// requested; the main thread (or a failed assertion on it) from there to cleaning.
enum : int {
    _phase_running = 0,
    _phase_requested = 1,   // a signal waits for the main thread
    _phase_cleaning = 2,    // the cleanup procedure and the exit handlers run
};

std::atomic<int> phase{_phase_running};
std::atomic<int> pending_signal{0};
std::atomic<oker_cleanup_procedure> cleanup_procedure{nullptr};
int wake_pipe[2] = {-1, -1};
pid_t main_thread = 0;

static_assert(std::atomic<int>::is_always_lock_free, "the handler's flags must be lock-free");

// A stack of its own for the fault handler, so that a fault from a stack overflow
// is still reported.
alignas(16) char handler_stack[64 * 1024];

// The code of every object loaded at start-up, so that the stack dump can give each
// address as an offset into its file, which addr2line resolves. Filled before the
// handlers are installed and only read by them.
struct loaded_code {
    uintptr_t start, end;   // the executable segment in memory
    uintptr_t bias;         // what was added to the file's addresses when it was loaded
    char name[64];          // the file's name without its folder
};
constexpr int maximum_loaded_code = 96;
loaded_code loaded[maximum_loaded_code];
int loaded_count = 0;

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

void put_hexadecimal(uintptr_t value)
{
    char text[2 + 2 * sizeof(uintptr_t) + 1];
    char *p = text + sizeof text;
    *--p = 0;
    do {
        *--p = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    *--p = 'x';
    *--p = '0';
    put(p);
}

// An address as printf's "%p" writes it.
void put_address(const void *address)
{
    if (!address)
        put("(nil)");
    else
        put_hexadecimal(reinterpret_cast<uintptr_t>(address));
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

const char *base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int note_loaded_code(dl_phdr_info *info, size_t, void *)
{
    char executable[256] = "";
    const char *name = info->dlpi_name;
    if (!name || !name[0]) {
        // The program itself is listed without a name.
        const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
        executable[length > 0 ? length : 0] = 0;
        name = executable;
    }
    for (int i = 0; i < info->dlpi_phnum && loaded_count < maximum_loaded_code; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        loaded_code &code = loaded[loaded_count++];
        code.bias = uintptr_t(info->dlpi_addr);
        code.start = code.bias + uintptr_t(segment.p_vaddr);
        code.end = code.start + uintptr_t(segment.p_memsz);
        const char *file = base_name(name);
        const size_t length = strnlen(file, sizeof code.name - 1);
        std::memcpy(code.name, file, length);
        code.name[length] = 0;
    }
    return 0;
}

// One frame: the address, then the file that holds it and the offset into it
// ("vask2(+0x1a2b3)"), which `addr2line -e` turns into a function and a line.
void put_frame(const void *address)
{
    put("\t");
    put_address(address);
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < loaded_count; ++i) {
        if (value >= loaded[i].start && value < loaded[i].end) {
            put(" ");
            put(loaded[i].name);
            put("(+");
            put_hexadecimal(value - loaded[i].bias);
            put(")");
            break;
        }
    }
    put("\n");
}

void put_stack_dump()
{
    void *frames[stack_dump_frames];
    const int count = backtrace(frames, stack_dump_frames);
    put("Stack dump:\n{\n");
    for (int i = 0; i < count; ++i)
        put_frame(frames[i]);
    put("}\n");
}

pid_t current_thread() { return gettid(); }

void sleep_milliseconds(int milliseconds)
{
    timespec delay{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

void signal_entry(int signal, siginfo_t *information, void *);

// While a handler runs the quit signals wait: one arriving meanwhile would otherwise
// interrupt it and be taken as the first.
void install(int signal, int flags)
{
    struct sigaction action{};
    action.sa_sigaction = signal_entry;
    action.sa_flags = SA_SIGINFO | flags;
    sigemptyset(&action.sa_mask);
    if (signal != SIGALRM)
        for (int quit : {SIGHUP, SIGQUIT, SIGINT, SIGTERM})
            sigaddset(&action.sa_mask, quit);
    sigaction(signal, &action, nullptr);
}

// Once the exit handlers run, a hang among them (a lock held by the code that
// failed, say) must not keep the process alive for ever.
void start_cleanup_watchdog()
{
    install(SIGALRM, 0);
    alarm(cleanup_time_limit_seconds);
}

// Hands the signal to the main thread: records it and wakes it. The first signal's
// number becomes the exit status.
void hand_to_main_thread(int signal)
{
    int none = 0;
    if (pending_signal.compare_exchange_strong(none, signal) && wake_pipe[1] >= 0) {
        const char byte = char(signal);
        const ssize_t ignored = write(wake_pipe[1], &byte, 1);
        (void)ignored;
    }
}

void report_assertion()
{
    put("\n");
    put("BUG!  Assertion failed, cleaning up.\n");
    put_version();
    put("Please send the text of the failed assertion above and the contents of your autosave\n"
        "to support@oker.example so that we can find the fault.\n");
}

// A quit signal, or an abort sent by another process: reported once, then left to the
// main thread. A repeat, or another quit signal while the first is being handled, is
// dropped: the clean-up under way ends the process with the first one's status.
void request_orderly_exit(int signal)
{
    int running = _phase_running;
    if (!phase.compare_exchange_strong(running, _phase_requested))
        return;
    switch (signal) {
    case SIGHUP:
        put("\n");
        put("Hangup signal caught, cleaning up.\n");
        break;
    case SIGQUIT:
        put("\n");
        put("Interrupt signal caught, cleaning up.\n");
        break;
    case SIGABRT:
        report_assertion();
        break;
    default:
        put("\n");
        put("Unknown signal (");
        put_decimal(signal);
        put(") caught, cleaning up.\n");
        break;
    }
    hand_to_main_thread(signal);
}

// A failed assertion of the program itself (abort or raise). Returning would let
// abort end the process with the default action, so this never returns.
[[noreturn]] void handle_own_abort()
{
    if (current_thread() == main_thread) {
        if (phase.exchange(_phase_cleaning) == _phase_cleaning) {
            put("Failed assertion in cleanup -- aborting\n");
            _exit(-1);
        }
        // The assertion stopped the main thread where it stood; the exit handlers run
        // from here as they would from a call to exit at that place.
        report_assertion();
        start_cleanup_watchdog();
        if (oker_cleanup_procedure procedure = cleanup_procedure.load())
            procedure();
        std::exit(SIGABRT);
    }
    // Another thread: it waits here while the main thread runs the orderly exit.
    int running = _phase_running;
    if (!phase.compare_exchange_strong(running, _phase_requested) && running == _phase_cleaning) {
        put("Failed assertion in cleanup -- aborting\n");
        _exit(-1);
    }
    report_assertion();
    hand_to_main_thread(SIGABRT);
    sleep_milliseconds(abort_wait_milliseconds);
    _exit(SIGABRT);
}

// A fault: the code that ran cannot go on, and nothing it left can be trusted to run
// the exit handlers.
[[noreturn]] void handle_fault(int signal)
{
    if (phase.exchange(_phase_cleaning) == _phase_cleaning) {
        if (signal != SIGSEGV)
            put("Caught signal in cleanup -- aborting\n");
        _exit(-1);
    }
    put("\n");
    switch (signal) {
    case SIGSEGV:
        put("BUG! (Segmentation Fault)  Going down hard...\n");
        break;
    case SIGBUS:
        put("BUG! (Bus Error)  Going down hard...\n");
        break;
    case SIGFPE:
        put("BUG! (Floating Point Exception)  Going down hard...\n");
        break;
    default:
        put("BUG! (Illegal Instruction)  Going down hard...\n");
        break;
    }
    put_version();
    put_stack_dump();
    put("Please send a full bug report, with the stack dump above and the contents of your\n"
        "autosave, to support@oker.example so that we can find the fault.\n");
    _exit(-1);
}

void handle_signal(int signal, bool raised_by_process)
{
    const int saved_errno = errno;
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
        handle_fault(signal);
    case SIGABRT:
        if (raised_by_process)
            handle_own_abort();
        request_orderly_exit(signal);
        break;
    case SIGALRM:
        if (phase.load() == _phase_cleaning) {
            put("Cleanup did not finish in time -- aborting\n");
            _exit(-1);
        }
        break;
    default:
        request_orderly_exit(signal);
        break;
    }
    errno = saved_errno;
}

void signal_entry(int signal, siginfo_t *information, void *)
{
    const bool raised_by_process = information &&
                                   (information->si_code == SI_TKILL || information->si_code == SI_USER) &&
                                   information->si_pid == getpid();
    handle_signal(signal, raised_by_process);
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
    loaded_count = 0;
    dl_iterate_phdr(note_loaded_code, nullptr);

    stack_t alternate{};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    sigaltstack(&alternate, nullptr);

    // Installed as signal() would install it (the handler stays, interrupted calls
    // restart), with the sender's details. Being in place before SDL starts, these
    // handlers are kept by it: SDL puts its own only where it finds the default.
    // SIGINT and SIGTERM take the same deferred path as SIGHUP and SIGQUIT (SDL's
    // own handler for them posts an event from inside the handler, which can wait
    // for ever on the event queue's lock the interrupted thread holds). The fault
    // handler has a stack of its own; SIGABRT's does not, as it may run the exit
    // handlers on the stack of the thread that failed.
    for (int signal : {SIGHUP, SIGQUIT, SIGINT, SIGTERM})
        install(signal, SA_RESTART);
    install(SIGABRT, SA_RESTART);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        install(signal, SA_RESTART | SA_ONSTACK);
    // A write to a closed pipe or connection fails with EPIPE, which the callers handle.
    signal(SIGPIPE, SIG_IGN);
}

void oker_setcleanup(oker_cleanup_procedure procedure) { cleanup_procedure.store(procedure); }

void oker_selfbreak() { kill(getpid(), SIGTRAP); }

void oker_fatalsignal(int signal) { handle_signal(signal, true); }

void oker_checksignals()
{
    const int signal = pending_signal.load();
    if (!signal)
        return;
    phase.store(_phase_cleaning);
    if (wake_pipe[0] >= 0) {
        char bytes[16];
        while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    start_cleanup_watchdog();
    if (oker_cleanup_procedure procedure = cleanup_procedure.load())
        procedure();
    std::exit(signal);
}

int oker_pendingsignal() { return pending_signal.load(); }
int oker_signalfd() { return wake_pipe[0]; }

} // namespace vask
