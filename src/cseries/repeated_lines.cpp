// The counter of lines that come in floods, and the process's own, which the net-module
// layer's select thread and the main thread both reach.
#include "cseries/repeated_lines.h"

#include "cseries/machine.h"
#include "cseries/string_utilities.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

repeated_lines::repeated_lines(uint32 period, line_writer writer, void *writer_context)
    : period_ms(period), write(writer), context(writer_context)
{
}

namespace {
const char *const other_places = "other places";
}

void repeated_lines::write_count(uint32 now, entry *e)
{
    char line[192];
    const uint32 seconds = (now - e->since + 500) / 1000;
    string_format(line, sizeof line, "%s %s: %d more in the last %u s", e->reason, e->place, int(e->count),
                  unsigned(seconds > 0 ? seconds : 1));
    write(line, context);
    e->since = now;
    e->count = 0;
}

void repeated_lines::note(uint32 now, const char *reason, const char *place, const char *text)
{
    std::lock_guard<std::mutex> hold(lock);
    entry *e = nullptr;
    for (int i = 0; i < used && !e; ++i)
        if (std::strncmp(entries[i].reason, reason, sizeof entries[i].reason - 1) == 0 &&
            std::strncmp(entries[i].place, place, sizeof entries[i].place - 1) == 0)
            e = &entries[i];
    if (e) {
        if (now - e->since < period_ms) {
            ++e->count;
        } else if (e->count > 0) {
            ++e->count;
            write_count(now, e);
        } else {
            // Quiet for a whole period: this one is news again.
            write(text, context);
            e->since = now;
        }
        return;
    }
    if (used == entry_count) {
        // More places than are kept: the rest of this reason's are counted together.
        for (int i = 0; i < used && !e; ++i)
            if (std::strncmp(entries[i].reason, reason, sizeof entries[i].reason - 1) == 0 &&
                std::strcmp(entries[i].place, other_places) == 0)
                e = &entries[i];
        if (e) {
            ++e->count;
            return;
        }
        place = other_places;
        // The one counted longest makes room, its count written first.
        e = &entries[0];
        for (int i = 1; i < entry_count; ++i)
            if (now - entries[i].since > now - e->since)
                e = &entries[i];
        if (e->count > 0)
            write_count(now, e);
    } else {
        e = &entries[used++];
    }
    string_format(e->reason, sizeof e->reason, "%s", reason);
    string_format(e->place, sizeof e->place, "%s", place);
    e->since = now;
    e->count = 0;
    write(text, context);
}

int32 repeated_lines::write_due(uint32 now, bool all)
{
    std::lock_guard<std::mutex> hold(lock);
    int32 next = NONE;
    for (int i = 0; i < used;) {
        entry &e = entries[i];
        const uint32 age = now - e.since;
        if (e.count == 0 && age >= period_ms) {
            // A place quiet for a whole period is forgotten: its next line is news.
            e = entries[--used];
            continue;
        }
        if (e.count > 0 && (all || age >= period_ms))
            write_count(now, &e);
        else if (e.count > 0 && (next == NONE || int32(period_ms - age) < next))
            next = int32(period_ms - age);
        ++i;
    }
    return next;
}

namespace {

void write_to_standard_error(const char *line, void *) { std::fprintf(stderr, "%s\n", line); }

void write_all_at_exit() { write_repeated_line_counts(true); }

repeated_lines &process_lines()
{
    static repeated_lines lines(repeated_line_period_ms, write_to_standard_error, nullptr);
    // Counts still held when the process ends are written on its way out.
    static const bool registered = std::atexit(write_all_at_exit) == 0;
    (void)registered;
    return lines;
}

} // namespace

void log_repeated_line(const char *reason, const char *place, const char *format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    process_lines().note(machine_tick_count(), reason, place, text);
}

int32 write_repeated_line_counts(bool all) { return process_lines().write_due(machine_tick_count(), all); }

} // namespace vask
