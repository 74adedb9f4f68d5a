// Puts an environment variable back as it was when the test ends.
#pragma once

#include <cstdlib>
#include <string>

struct saved_variable {
    std::string name;
    bool was_set;
    std::string value;
    explicit saved_variable(const char *n)
        : name(n), was_set(std::getenv(n) != nullptr), value(was_set ? std::getenv(n) : "")
    {
    }
    ~saved_variable()
    {
        if (was_set)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    saved_variable(const saved_variable &) = delete;
    saved_variable &operator=(const saved_variable &) = delete;
};
