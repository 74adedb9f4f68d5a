// Repeated log lines counted by key and summed up: the modules whose lines a flood
// would repeat (the ping service, the TCP/IP module's listeners) write through a group
// of their own.
#include "cseries/log_repeats.h"

#include "cseries/errors.h"

#include <cstdarg>
#include <cstdio>

namespace vask {

namespace {

// A null key hashes like an empty one, so both share an entry. Keys are compared by this value
// alone.
uint32 key_hash(const char *key)
{
    uint32 hash = 2166136261u;
    for (const char *p = key ? key : ""; *p; ++p)
        hash = (hash ^ uint8(*p)) * 16777619u;
    return hash;
}

} // namespace

bool write_repeatable_line(log_repeats *group, const char *key, const char *format, ...)
{
    const uint32 hash = key_hash(key);
    char line[log_repeat_line_size];
    {
        // Search and insertion share one hold of the lock, so two threads bringing the same new
        // key cannot both write it.
        std::lock_guard<std::mutex> hold(group->lock);
        for (int32 i = 0; i < group->key_count; ++i)
            if (group->lines[i].key_hash == hash) {
                ++group->lines[i].repeats;
                return false;
            }
        // Tested after the search, so keys already kept go on being counted when the group is
        // full.
        if (group->key_count == log_repeat_key_limit) {
            ++group->lines_past_limit;
            return false;
        }
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        log_repeated_line &kept = group->lines[group->key_count++];
        kept.key_hash = hash;
        kept.repeats = 0;
        std::snprintf(kept.line, sizeof kept.line, "%s", line);
    }
    // Printed from the local copy once the lock is released, so other writers do not wait for the
    // output.
    debug_print("%s", line);
    return true;
}

void sum_up_repeated_lines(log_repeats *group)
{
    // Held until the counts are cleared, so no repeat is counted in between and lost.
    std::lock_guard<std::mutex> hold(group->lock);
    for (int32 i = 0; i < group->key_count; ++i)
        if (group->lines[i].repeats > 0)
            debug_print("%s (%d more times)", group->lines[i].line, int(group->lines[i].repeats));
    if (group->lines_past_limit > 0)
        debug_print("(%d more lines of other kinds, not written)", int(group->lines_past_limit));
    // Old entries need no clearing, since a new key overwrites its hash, count and line.
    group->key_count = 0;
    group->lines_past_limit = 0;
}

} // namespace vask
