// Lines of the log that a flood repeats (a host that cannot be reached pinged again and
// again, connections accepted by the hundred): a group writes the first line of each
// key at once and only counts the lines of that key after it; summing the group up
// writes one line for each key that repeated, with its count, and starts afresh.
// Lines go where debug_print's go. Any thread may write into a group; its lock is its own.
#pragma once

#include "cseries/cseries.h"

#include <mutex>

namespace vask {

constexpr int32 log_repeat_key_limit = 128;
constexpr int32 log_repeat_line_size = 160;

struct log_repeated_line {
    uint32 key_hash;
    int32 repeats;   // lines of the key not written since its first
    char line[log_repeat_line_size];
};

struct log_repeats {
    std::mutex lock;
    int32 key_count = 0;
    // Lines whose key came after the group's limit: counted, not written.
    int32 lines_past_limit = 0;
    log_repeated_line lines[log_repeat_key_limit] = {};
};

// Writes the line when its key is new to the group since it was last summed up, else
// counts it; true when it was written.
bool write_repeatable_line(log_repeats *group, const char *key, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// One line for each key that repeated: its first line followed by " (N more times)";
// and one for the lines of keys past the limit. The group then forgets its keys.
void sum_up_repeated_lines(log_repeats *group);

} // namespace vask
