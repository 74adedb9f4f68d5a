// Lines that can come in floods (a connection accepted, a send that fell short, once
// for every peer a thousand times a minute): one line per reason and place, repeats
// counted. Any thread may call it; the lines go to standard error, as debug_print's.
#pragma once

#include "cseries/cseries.h"

#include <mutex>

namespace vask {

// How long the repeats of one reason and place are counted before their line is due.
constexpr uint32 repeated_line_period_ms = 5000;

// The counter itself, with its clock and its output given: the process's one is reached
// through the functions below; tests give their own moments and collect the lines.
class repeated_lines {
public:
    using line_writer = void (*)(const char *line, void *context);
    repeated_lines(uint32 period_ms, line_writer write, void *context);

    // One more line of this reason and place (each at most 63 characters). The first,
    // or the first after a quiet period, writes `text` at once; the rest of the period
    // are counted and written as "<reason> <place>: <n> more in the last <s> s" with
    // the first of them after the period has passed. Past 64 places kept, the others
    // of a reason are counted together, as "other places".
    void note(uint32 now, const char *reason, const char *place, const char *text);
    // Writes the counts whose period has passed (every count held, with `all`); the
    // milliseconds until the next count held is due, or NONE when none is held.
    int32 write_due(uint32 now, bool all);

private:
    struct entry {
        char reason[64];
        char place[64];
        uint32 since;    // the beginning of the period counted
        int32 count;     // repeats in it not written yet
    };
    static constexpr int entry_count = 64;
    void write_count(uint32 now, entry *e);

    std::mutex lock;
    uint32 period_ms;
    line_writer write;
    void *context;
    entry entries[entry_count] = {};
    int used = 0;
};

// The process's counter, timed by machine_tick_count: a line of the format for this
// reason and place, written or counted.
void log_repeated_line(const char *reason, const char *place, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// Its counts that are due (all of them with `all`: before a listener closes, at exit),
// and the milliseconds until the next one is due, or NONE.
int32 write_repeated_line_counts(bool all);

} // namespace vask
