#include "shell/oker_signals.h"

#include "shell/oker_config.h"

#include "support/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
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

TEST(OkerSignals, AnAssertionReportsTheVersionAndTheMainThreadLeavesWithItsStatus)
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
    // An abort on the main thread leaves nothing that could run the exit handlers safely.
    EXPECT_EQ(result.err.find("preferences saved"), std::string::npos);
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
                            "Stack dump:\n\\{\n(\t0x[0-9a-f]+\n)+\\}\n[^\n]+\n[^\n]+\n");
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
        {"another signal before the main thread finished the first",
         [] {
             trap();
             raise(SIGHUP);
             raise(SIGQUIT);
             main_loop_until_signal();
         },
         "Hangup signal caught, cleaning up.\nCaught signal in cleanup -- aborting\n"},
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
