// The stand-in service (tools/service_standin) as a process of a test, inside the
// test's network namespace: started with the arguments given and its JSON log in a
// file of its own, awaited until its login server answers, ended by closing its
// standard input. The log's lines are read back as text.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace online_test {

struct standin_process {
    pid_t pid = -1;
    int input = -1;
    std::string log_path;

    // False when it did not answer at the login port within the bound.
    bool start(const std::vector<std::string> &arguments, int login_port = 6330)
    {
        char pattern[] = "/tmp/standin-log-XXXXXX";
        const int log = mkstemp(pattern);
        if (log < 0)
            return false;
        close(log);
        log_path = pattern;
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(pipe_ends[0], 0);
            close(pipe_ends[1]);
            const int output = open((log_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(output, 2);
            dup2(output, 1);
            std::vector<std::string> all = {"python3", VASK_STANDIN, "--log", log_path, "--deadline", "600"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            std::vector<char *> argv;
            for (std::string &a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("python3", argv.data());
            _exit(127);
        }
        close(pipe_ends[0]);
        input = pipe_ends[1];
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < until;) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(login_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool answered = connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
            close(s);
            if (answered && log_text().find("\"ready\"") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string log_text() const
    {
        std::ifstream in(log_path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string errors() const
    {
        std::ifstream in(log_path + ".err");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The log's lines holding every one of the pieces.
    std::vector<std::string> lines_with(const std::vector<std::string> &pieces) const
    {
        std::vector<std::string> found;
        std::istringstream in(log_text());
        std::string line;
        while (std::getline(in, line)) {
            bool all = true;
            for (const std::string &piece : pieces)
                all = all && line.find(piece) != std::string::npos;
            if (all)
                found.push_back(line);
        }
        return found;
    }

    // Waits until the log holds a line with every piece (the stand-in writes a message
    // after it arrived, so a test reads it only once it is there).
    bool await_line(const std::vector<std::string> &pieces, int seconds = 30) const
    {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
             std::chrono::steady_clock::now() < until;) {
            if (!lines_with(pieces).empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        close(input);
        int status = 0;
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        unlink(log_path.c_str());
        unlink((log_path + ".err").c_str());
    }

    ~standin_process() { stop(); }
};

} // namespace online_test
