// Runs a piece of a test in a child process and collects what it wrote and how it
// ended: for the calls that end the process (options, signals) or change state
// that the rest of the test program must not see.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

struct child_result {
    int exit_status;   // the status given to exit, or -1 when the child was killed
    int signal;        // the signal that killed it, or 0
    std::string out;
    std::string err;
};

inline std::string read_whole_stream(FILE *file)
{
    std::string text;
    std::fflush(file);
    std::rewind(file);
    int c;
    while ((c = std::fgetc(file)) != EOF)
        text.push_back(char(c));
    return text;
}

// The body runs in the child with standard output and error sent to files; when it
// returns, the child exits with status 0.
inline child_result run_in_child(const std::function<void()> &body)
{
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        body();
        std::exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    child_result result{-1, 0, read_whole_stream(out), read_whole_stream(err)};
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    std::fclose(out);
    std::fclose(err);
    return result;
}
