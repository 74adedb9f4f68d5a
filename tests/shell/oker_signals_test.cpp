#include "shell/oker_signals.h"

#include "shell/oker_config.h"
#include "shell/oker_x11.h"

#include "support/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

using namespace vask;

namespace {

const char version_line[] = "Vask II: Duskmoren for Linux, version 1.3 #2\n";

void say(const char *text) { std::fputs(text, stderr); }

// What an exit handler of the game (saving preferences) leaves behind.
void save_preferences() { say("preferences saved\n"); }

void trap()
{
    oker_versionstring = version_line;
    oker_trapsignals();
    std::atexit(save_preferences);
    oker_setcleanup([] { say("cleanup\n"); });
}

// The main loop's part: wait for the wake-up, then finish the signal's work.
void main_loop_until_signal()
{
    pollfd wake{oker_signalfd(), POLLIN, 0};
    poll(&wake, 1, 10000);
    oker_checksignals();
    say("no signal\n");
    std::exit(99);
}

// A signal sent by another process, as a user's kill or a closed terminal sends it.
void send_from_another_process(int signal)
{
    const pid_t target = getpid();
    if (fork() == 0) {
        kill(target, signal);
        _exit(0);
    }
}

} // namespace

TEST(OkerSignals, HangupIsReportedAndTheMainThreadExitsWithItsNumber)
{
    const child_result result = run_in_child([] {
        trap();
        raise(SIGHUP);
        say("back in the main thread\n");
        main_loop_until_signal();
    });
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "\nHangup signal caught, cleaning up.\nback in the main thread\ncleanup\npreferences saved\n");
}

TEST(OkerSignals, OrderlyExitsRunTheExitHandlersOnTheMainThread)
{
    const struct {
        const char *name;
        void (*body)();
        int status;
        const char *report;
    } cases[] = {
        {"quit from another process",
         [] {
             trap();
             send_from_another_process(SIGQUIT);
             main_loop_until_signal();
         },
         3, "\nInterrupt signal caught, cleaning up.\n"},
        {"hangup caught on another thread",
         [] {
             trap();
             sigset_t blocked;
             sigemptyset(&blocked);
             sigaddset(&blocked, SIGHUP);
             pthread_sigmask(SIG_BLOCK, &blocked, nullptr);   // the new thread unblocks it
             std::thread([] {
                 sigset_t open;
                 sigemptyset(&open);
                 sigaddset(&open, SIGHUP);
                 pthread_sigmask(SIG_UNBLOCK, &open, nullptr);
                 raise(SIGHUP);
             }).join();
             main_loop_until_signal();
         },
         1, "\nHangup signal caught, cleaning up.\n"},
        {"abort signal from another process",
         [] {
             trap();
             send_from_another_process(SIGABRT);
             main_loop_until_signal();
         },
         6, "\nBUG!  Assertion failed, cleaning up.\n"},
        {"abort on another thread",
         [] {
             trap();
             std::thread([] { std::abort(); }).detach();
             main_loop_until_signal();
         },
         6, "\nBUG!  Assertion failed, cleaning up.\n"},
        {"a signal the handler has no text for",
         [] {
             trap();
             oker_fatalsignal(SIGUSR1);
             main_loop_until_signal();
         },
         SIGUSR1, "\nUnknown signal (10) caught, cleaning up.\n"},
    };
    for (const auto &c : cases) {
        const child_result result = run_in_child(c.body);
        EXPECT_EQ(result.exit_status, c.status) << c.name;
        EXPECT_EQ(result.err.rfind(c.report, 0), 0u) << c.name << ":\n" << result.err;
        const std::string ending = "cleanup\npreferences saved\n";
        ASSERT_GE(result.err.size(), ending.size()) << c.name;
        EXPECT_EQ(result.err.substr(result.err.size() - ending.size()), ending) << c.name;
    }
}

TEST(OkerSignals, AnAssertionOnTheMainThreadRunsTheExitHandlersThere)
{
    const child_result result = run_in_child([] {
        trap();
        std::abort();
    });
    EXPECT_EQ(result.exit_status, 6);
    EXPECT_EQ(result.err.rfind(std::string("\nBUG!  Assertion failed, cleaning up.\n") + version_line +
                                   "Built with glibc-2.1\n",
                               0),
              0u)
        << result.err;
    // The clean-up and the exit handlers run from the place of the assertion.
    const std::string ending = "cleanup\npreferences saved\n";
    ASSERT_GE(result.err.size(), ending.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - ending.size()), ending) << result.err;
}

TEST(OkerSignals, ASegmentationFaultDumpsTheStackAndLeavesAtOnce)
{
    const child_result result = run_in_child([] {
        trap();
        raise(SIGSEGV);
        say("survived\n");
    });
    EXPECT_EQ(result.exit_status, 255);
    const std::regex report(std::string("\nBUG! \\(Segmentation Fault\\)  Going down hard\\.\\.\\.\n") +
                            "Vask II: Duskmoren for Linux, version 1\\.3 #2\n" + "Built with glibc-2\\.1\n" +
                            "Stack dump:\n\\{\n(\t0x[0-9a-f]+( [^ \n]+\\(\\+0x[0-9a-f]+\\))?\n)+\\}\n[^\n]+\n[^\n]+\n");
    EXPECT_TRUE(std::regex_match(result.err, report)) << result.err;
}

TEST(OkerSignals, ASecondSignalDuringCleanupEndsTheProcessAtOnce)
{
    const struct {
        const char *name;
        void (*body)();
        const char *ending;
    } cases[] = {
        {"an exit handler fails an assertion",
         [] {
             trap();
             std::atexit([] { std::abort(); });
             raise(SIGHUP);
             main_loop_until_signal();
         },
         "cleanup\nFailed assertion in cleanup -- aborting\n"},
        {"an assertion whose clean-up fails an assertion",
         [] {
             trap();
             std::atexit([] { std::abort(); });
             std::abort();
         },
         "cleanup\nFailed assertion in cleanup -- aborting\n"},
        {"a fault during cleanup says nothing more",
         [] {
             trap();
             oker_setcleanup([] { raise(SIGSEGV); });
             raise(SIGHUP);
             main_loop_until_signal();
         },
         "Hangup signal caught, cleaning up.\n"},
    };
    for (const auto &c : cases) {
        const child_result result = run_in_child(c.body);
        EXPECT_EQ(result.exit_status, 255) << c.name;
        const std::string ending = c.ending;
        ASSERT_GE(result.err.size(), ending.size()) << c.name << ":\n" << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - ending.size()), ending) << c.name << ":\n" << result.err;
        EXPECT_EQ(result.err.find("preferences saved"), std::string::npos) << c.name;
    }
}

TEST(OkerSignals, SelfBreakSendsTheTrapSignal)
{
    const child_result result = run_in_child([] {
        trap();
        oker_selfbreak();
        say("survived\n");
    });
    EXPECT_EQ(result.signal, SIGTRAP);
}

// Quit signals that come while the first is still on its way (a user pressing Ctrl-C
// again, a session closing) change nothing: the first one's clean-up runs whole and
// its number is the status.
TEST(OkerSignals, FurtherQuitSignalsLeaveTheCleanupOfTheFirstWhole)
{
    const child_result result = run_in_child([] {
        trap();
        raise(SIGHUP);
        raise(SIGQUIT);
        raise(SIGTERM);
        oker_setcleanup([] {
            raise(SIGINT);   // during the clean-up itself
            send_from_another_process(SIGTERM);
            usleep(100000);
            say("cleanup\n");
        });
        main_loop_until_signal();
    });
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "\nHangup signal caught, cleaning up.\ncleanup\npreferences saved\n");
}

// SIGINT and SIGTERM take the same deferred path; SDL, started after the handlers,
// leaves every one of them in place (it puts its own only where it finds the default).
TEST(OkerSignals, SdlKeepsTheProgramsHandlersAndInterruptsAreDeferred)
{
    for (const int quit : {SIGINT, SIGTERM}) {
        const child_result result = run_in_child([quit] {
            trap();
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            if (oker_initsdl(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0)
                std::_Exit(90);
            for (int signal : {SIGHUP, SIGQUIT, SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
                struct sigaction action;
                sigaction(signal, nullptr, &action);
                if (!(action.sa_flags & SA_SIGINFO) || action.sa_handler == SIG_DFL)
                    std::_Exit(100 + signal);
            }
            struct sigaction pipe_action;
            sigaction(SIGPIPE, nullptr, &pipe_action);
            if (pipe_action.sa_handler != SIG_IGN)
                std::_Exit(99);
            send_from_another_process(quit);
            main_loop_until_signal();
        });
        EXPECT_EQ(result.exit_status, quit) << result.err;
        EXPECT_EQ(result.err, "\nUnknown signal (" + std::to_string(quit) + ") caught, cleaning up.\ncleanup\npreferences saved\n");
    }
}

namespace {

// Stays a function of its own in the optimised build, so that its frame can be named.
// The address comes from a place the compiler cannot see through, so the store stays.
volatile uintptr_t nowhere = 0;
[[gnu::noinline]] void deliberate_fault_in_child()
{
    *reinterpret_cast<volatile int *>(nowhere) = 1;
    asm volatile("" ::: "memory");
}

std::string run_and_read(const std::string &command)
{
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

} // namespace

// Each frame of the program's own code in the stack dump is given as an offset into
// the executable, which addr2line turns back into the function that faulted.
TEST(OkerSignals, TheStackDumpOfAFaultResolvesToTheFaultingFunction)
{
    const child_result result = run_in_child([] {
        trap();
        deliberate_fault_in_child();
    });
    ASSERT_EQ(result.exit_status, 255) << result.err;

    char executable[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
    const std::string name = std::strrchr(executable, '/') + 1;
    const std::regex frame("\t0x[0-9a-f]+ ([^ \n]+)\\(\\+(0x[0-9a-f]+)\\)\n");
    bool resolved = false;
    int own_frames = 0;
    for (std::sregex_iterator i(result.err.begin(), result.err.end(), frame), end; i != end && !resolved; ++i) {
        if ((*i)[1] != name)
            continue;
        ++own_frames;
        // The faulting frame's address is the faulting instruction; the callers' are return
        // addresses, one past their call.
        const unsigned long offset = std::stoul((*i)[2], nullptr, 16);
        for (unsigned long at : {offset, offset - 1}) {
            char command[4200];
            std::snprintf(command, sizeof command, "addr2line -f -C -e '%s' 0x%lx", executable, at);
            if (run_and_read(command).find("deliberate_fault_in_child") != std::string::npos)
                resolved = true;
        }
    }
    EXPECT_GT(own_frames, 0) << result.err;
    EXPECT_TRUE(resolved) << result.err;
}
