// The network tests' sandbox: each runs its machines in a child process that has a
// network namespace of its own (made as `unshare -rn` makes one: a user namespace
// mapping this user to root, and a new network namespace with only its loopback, up).
// No packet leaves the machine, port 3453 is free, and tests running side by side do
// not meet. Machines are started there as processes, each with its own HOME (the
// single-instance lock lives in it). Where no namespace can be made the test is
// skipped, saying why.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace network_test {

namespace fs = std::filesystem;

constexpr int namespace_unavailable_status = 77;

inline bool write_text_file(const char *path, const std::string &text)
{
    const int file = open(path, O_WRONLY);
    if (file < 0)
        return false;
    const bool written = write(file, text.data(), text.size()) == ssize_t(text.size());
    close(file);
    return written;
}

// In the child: a namespace of its own with loopback up. False with the reason.
inline bool enter_network_namespace(std::string *why)
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        write_text_file("/proc/self/setgroups", "deny");
        if (!write_text_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_text_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            *why = "couldn't map this user into the new user namespace";
            return false;
        }
    } else if (unshare(CLONE_NEWNET) != 0) {
        *why = std::string("couldn't make a network namespace: ") + std::strerror(errno);
        return false;
    }
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        *why = "no socket in the new namespace";
        return false;
    }
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    if (!up)
        *why = std::string("couldn't bring the loopback up: ") + std::strerror(errno);
    return up;
}

inline long monotonic_milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct sandbox_result {
    bool ran = false;
    std::string skipped_because;
    int status = -1;
};

// Runs the body in a child with a network namespace of its own; the body's answer is
// the child's exit status. Bounded by the limit: a child still running is killed.
inline sandbox_result run_in_network_namespace(const std::function<int()> &body, int limit_seconds)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        setpgid(0, 0);
        std::string why;
        if (!enter_network_namespace(&why)) {
            if (write(pipe_ends[1], why.data(), why.size()) < 0) {
            }
            _exit(namespace_unavailable_status);
        }
        close(pipe_ends[1]);
        _exit(body());
    }
    close(pipe_ends[1]);
    sandbox_result result;
    const long deadline = monotonic_milliseconds() + long(limit_seconds) * 1000;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && monotonic_milliseconds() < deadline)
        usleep(20000);
    if (done == 0) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        result.ran = true;
        result.status = -1;
        close(pipe_ends[0]);
        return result;
    }
    char why[256] = {};
    const ssize_t length = read(pipe_ends[0], why, sizeof why - 1);
    close(pipe_ends[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == namespace_unavailable_status && length > 0) {
        result.skipped_because = why;
        return result;
    }
    result.ran = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A scratch folder for one test's machines: their homes and what they write.
struct scratch_folder {
    fs::path path;
    scratch_folder()
    {
        char pattern[] = "/tmp/vask2-network-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;
};

inline std::string read_file(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for the processes, at most until the deadline; those still running then are
// killed. Answers how many ended by themselves.
inline int wait_for_processes(std::vector<pid_t> &pids, long deadline)
{
    int ended = 0;
    for (pid_t &pid : pids) {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && monotonic_milliseconds() < deadline)
            usleep(20000);
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        } else {
            ++ended;
        }
        pid = -1;
    }
    return ended;
}

} // namespace network_test
