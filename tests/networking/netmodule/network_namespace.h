// Network tests run in a network namespace of their own, made by a child process
// (unshare; as root directly, otherwise inside a user namespace), with the loopback
// interface up and a default route through it, so that broadcasts to 255.255.255.255
// stay inside. No packet leaves the machine. Each process gets a HOME of its own.
// Where no namespace can be made the test is skipped with the reason.
#pragma once

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <poll.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace network_test {

constexpr int namespace_unavailable_status = 77;

inline bool write_text_file(const char *path, const char *text)
{
    const int f = open(path, O_WRONLY);
    if (f < 0)
        return false;
    const bool written = write(f, text, std::strlen(text)) == ssize_t(std::strlen(text));
    close(f);
    return written;
}

// In a fresh child: a network namespace of its own. Empty, or why it could not be made.
inline std::string enter_new_network_namespace()
{
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNET) == 0)
            return "";
        return std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
    }
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWUSER | CLONE_NEWNET) failed: ") + std::strerror(errno);
    char map[64];
    std::snprintf(map, sizeof map, "0 %u 1", unsigned(uid));
    write_text_file("/proc/self/setgroups", "deny");
    if (!write_text_file("/proc/self/uid_map", map))
        return "the user namespace's uid_map could not be written";
    std::snprintf(map, sizeof map, "0 %u 1", unsigned(gid));
    write_text_file("/proc/self/gid_map", map);
    return "";
}

// An interface up, by name.
inline bool bring_interface_up(const char *name)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    return up;
}

// A default route through the interface: the road of 255.255.255.255.
inline bool add_default_route(const char *device)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    rtentry route;
    std::memset(&route, 0, sizeof route);
    sockaddr_in any;
    std::memset(&any, 0, sizeof any);
    any.sin_family = AF_INET;
    std::memcpy(&route.rt_dst, &any, sizeof any);
    std::memcpy(&route.rt_genmask, &any, sizeof any);
    route.rt_flags = RTF_UP;
    char name[IFNAMSIZ];
    std::strncpy(name, device, IFNAMSIZ - 1);
    name[IFNAMSIZ - 1] = 0;
    route.rt_dev = name;
    const bool added = ioctl(s, SIOCADDRT, &route) == 0;
    close(s);
    return added;
}

// A HOME of the process's own, removed when the process ends its test.
struct own_home {
    char path[64];
    own_home()
    {
        std::strcpy(path, "/tmp/netmodule-home-XXXXXX");
        if (mkdtemp(path))
            setenv("HOME", path, 1);
    }
    ~own_home() { rmdir(path); }
};

struct namespace_run {
    bool made;
    std::string reason;
    int status;        // the child's exit status, -1 when a signal ended it
    std::string output;
};

// Runs body in a child inside a new network namespace with loopback up; the child
// fails when any expectation of the body failed, and is ended after `seconds`.
inline namespace_run run_in_network_namespace(const std::function<void()> &body, int seconds = 120)
{
    FILE *out = std::tmpfile();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(out), STDERR_FILENO);
        alarm(unsigned(seconds));
        const std::string failure = enter_new_network_namespace();
        if (!failure.empty()) {
            std::printf("%s", failure.c_str());
            std::fflush(stdout);
            _exit(namespace_unavailable_status);
        }
        if (!bring_interface_up("lo") || !add_default_route("lo")) {
            std::printf("the namespace's loopback could not be set up: %s", std::strerror(errno));
            std::fflush(stdout);
            _exit(namespace_unavailable_status);
        }
        {
            own_home home;
            body();
        }
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    namespace_run run{true, "", -1, read_whole_stream(out)};
    std::fclose(out);
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
        if (run.status == namespace_unavailable_status) {
            run.made = false;
            run.reason = "no network namespace can be made here: " + run.output;
        }
    } else if (WIFSIGNALED(status)) {
        run.output += "\n(the test's process was ended by signal " + std::to_string(WTERMSIG(status)) +
                      (WTERMSIG(status) == SIGALRM ? ": it ran out of time)" : ")");
    }
    return run;
}

// A further process of the test (inside the same namespace unless it makes its own),
// with its HOME; its body's failures make it exit 1.
inline pid_t start_process(const std::function<void()> &body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        {
            own_home home;
            body();
        }
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    return child;
}

// The exit status of a process of the test, waiting at most `seconds` (then it is killed).
inline int finish_process(pid_t child, int seconds = 60)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A one-byte message between the processes of a test: written, then awaited (false
// when it did not come within the bound).
struct signal_pipe {
    int ends[2] = {-1, -1};
    signal_pipe()
    {
        if (pipe(ends) != 0)
            ends[0] = ends[1] = -1;
    }
    ~signal_pipe()
    {
        close(ends[0]);
        close(ends[1]);
    }
    void post(char c = 1) const { (void)!write(ends[1], &c, 1); }
    bool await(int seconds = 30, char *received = nullptr) const
    {
        pollfd p{ends[0], POLLIN, 0};
        if (poll(&p, 1, seconds * 1000) != 1)
            return false;
        char c;
        if (read(ends[0], &c, 1) != 1)
            return false;
        if (received)
            *received = c;
        return true;
    }
};

} // namespace network_test

// The test body runs in a network namespace of its own; the test is skipped, saying
// why, where none can be made.
#define RUN_IN_NETWORK_NAMESPACE(...)                                                  \
    do {                                                                               \
        const ::network_test::namespace_run run_ = ::network_test::run_in_network_namespace(__VA_ARGS__); \
        if (!run_.made)                                                                \
            GTEST_SKIP() << run_.reason;                                               \
        EXPECT_EQ(run_.status, 0) << run_.output;                                      \
    } while (0)
