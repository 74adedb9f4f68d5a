// Errors, assertions and the log: the one error path of the system. Every module
// reports through report_error; the main loop and the map and game set-up call
// handle_error. The log is standard error, flushed after every line.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

#include <cstdio>

namespace vask {

enum error_kind : int16 {
    error_none = 0,
    error_unknown = 1,
    error_user_cancel = 2,
    error_file_read = 3,
    error_file_write = 4,
    error_file_open = 5,
    error_file_create = 6,
    error_file_general = 7,
    error_out_of_memory = 8,
    error_data_version = 9,
    error_data_corrupted = 10,
    error_data_missing = 11,
    error_data_mismatch = 12,
    error_array_full = 13,
    error_fatal_recursion = 14,
    error_array_bounds = 15,
    error_assertion = 16,
    error_out_of_sync = 17,
    error_warning = 18,
    number_of_error_kinds
};

const char *error_kind_name(int16 kind);
bool error_kind_is_fatal(int16 kind);

// Called once by start-up, before any module that reports (only the definition
// registry is initialised earlier). Exits with status -1 when out of memory.
void initialize_error_handling(const char *application_name);

// Reports a failure: logged at once; the kind may become the pending one; a fatal
// kind (8, 16, 17) is handled at once and ends the process with the kind as status.
void report_error(int16 kind, const char *source_file, int32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Called once per main-loop pass and wherever maps and games are set up: 1 when a
// pending kind was cleared (the operation under way failed), else 0.
int32 handle_error();
void clear_pending_error();
int16 pending_error_kind();

void log_message(const char *source_file, int32 line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void write_log(const char *text, bool timestamp);
void close_error_log();   // atexit handler
int32 debug_print(const char *format, ...) __attribute__((format(printf, 1, 2)));
void assertion_halt_or_pause(const char *text, const char *source_file, int32 line, bool halt);

// The operating system name of the banner; start-up records "Linux".
void set_error_system_name(const char *name);

// What the errors reach above the core services, registered by the program at start-up.
struct error_hooks {
    // The shell's shut-down, run by a halting assertion before it exits; until
    // registered a halt only exits.
    hook<void()> shell_shutdown{"shell_shutdown"};
};
error_hooks &get_error_hooks();

// Tests: a log stream other than standard error.
void set_log_stream(FILE *stream);
// Whether the log is written to standard error (as it is unless set otherwise).
bool log_is_standard_error();

// The log file: while the log is standard error, every line (the banner, the
// informational lines of log_message, the error reports) also goes into this file,
// made afresh and readable by its owner only; the lines written before it opened go
// into it first. False when it cannot be made; the log goes on without it. Called by
// start-up once the per-user folder exists.
bool open_log_file(const char *path);
// What standard error shows of the log: at verbosity 0 (the default) the error reports
// alone, at 1 also the banner and the informational lines. The log file keeps them all.
void set_log_terminal_verbosity(int verbosity);
// Whether an informational line written now reaches standard error.
bool log_shows_information_on_terminal();
// The message of the report that last became pending (up to 1023 characters), kept
// after handle_error has dealt with it, until another report becomes pending: what a
// failed operation tells the player. Empty when there was none.
const char *last_pending_error_text();
// True the first time a report's line is seen since error handling started or the
// log stream was set (and remembers it), false for a repeat: one cause is reported once, however often the
// code that meets it runs again.
bool first_report_of(const char *line);

} // namespace vask

// Reports an assertion failure (kind 16, fatal) when the condition is false.
#define vassert(condition, source_file) \
    do { \
        if (!(condition)) \
            ::vask::report_error(::vask::error_assertion, source_file, __LINE__, "%s", #condition); \
    } while (0)
