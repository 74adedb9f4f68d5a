// The error reporter, the pending error and the log on standard error. Used by
// every module on the main thread; debug_print may be called from any thread.
#include "cseries/errors.h"

#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vask {

namespace {

// The reporter's state, allocated by initialize_error_handling; the pointer is null until then, so
// functions that can run earlier test it first. pending_kind holds one error at a time, and
// handling marks that handle_error is at work.
struct error_state {
    int16 pending_kind;
    int32 handling;
    FILE *log_stream;
};

error_state *errors = nullptr;

// The log file beside standard error, and the lines written before it opened (start-up
// writes a few; more are not kept).
FILE *log_file = nullptr;
int terminal_verbosity = 0;
char pending_text[1024] = "";
constexpr size_t early_log_limit = 8192;
char early_log[early_log_limit];
size_t early_log_size = 0;

// Declared ahead of its definition because initialize_error_handling writes the banner through it.
void write_log_line(const char *text, bool timestamp, bool informational);
const char *system_name = "Linux";
error_hooks hooks = {};

constexpr int text_buffer_size = 256;

// The lines already reported, by a hash of their text: one cause (a damaged file read
// again at every reload, say) is reported once, not at every try.
constexpr int remembered_reports = 32;
uint32 reported_lines[remembered_reports] = {};
int reported_count = 0;

// 32-bit FNV-1a: each byte is XORed in before the multiplication, and the unsigned product wraps
// by design.
uint32 text_hash(const char *text)
{
    uint32 hash = 2166136261u;
    for (const char *p = text; *p; ++p)
        hash = (hash ^ uint8(*p)) * 16777619u;
    return hash;
}

} // namespace

// Keeps only hashes, in a ring of the last 32 distinct lines, so a line pushed out of the ring
// counts as new when it comes again.
bool first_report_of(const char *line)
{
    const uint32 hash = text_hash(line);
    // Until the ring has filled, only the slots written so far are compared; the zeros in the
    // others are not hashes of anything.
    const int count = reported_count < remembered_reports ? reported_count : remembered_reports;
    for (int i = 0; i < count; ++i)
        if (reported_lines[i] == hash)
            return false;
    // The 33rd distinct line finds reported_count at 32, and 32 % 32 = 0 overwrites the oldest
    // slot.
    reported_lines[reported_count % remembered_reports] = hash;
    ++reported_count;
    return true;
}

namespace {

// Indexed by error_kind, so the order must follow the enum; a kind added there without a name here
// leaves a null pointer at the end.
const char *const kind_names[number_of_error_kinds] = {
    "None",
    "Unknown",
    "User Quit or Cancel",
    "File system Read",
    "File system Write",
    "File system Open",
    "File system Create",
    "File system General",
    "Out of Memory",
    "Data Version Mismatch",
    "Data Corrupted",
    "Data Missing",
    "Data Mismatch",
    "Array Full",
    "Fatal Recursion",
    "Array Out of Bounds",
    "Assertion Failure",
    "Out of Sync",
    "Warning",
};

} // namespace

const char *error_kind_name(int16 kind)
{
    return kind >= 0 && kind < number_of_error_kinds ? kind_names[kind] : kind_names[error_unknown];
}

// These kinds make report_error call handle_error itself, and handle_error then exits.
// error_fatal_recursion is not among them, whatever its name.
bool error_kind_is_fatal(int16 kind)
{
    return kind == error_out_of_memory || kind == error_assertion || kind == error_out_of_sync;
}

// Keeps the pointer, not a copy, so the string must outlive its use. The banner reads it during
// initialize_error_handling; a later call does not change a banner already written.
void set_error_system_name(const char *name) { system_name = name; }
error_hooks &get_error_hooks() { return hooks; }

// The stream passes to the reporter: close_error_log closes it unless it is standard error. A null
// stream silences write_log_line.
void set_log_stream(FILE *stream)
{
    if (errors)
        errors->log_stream = stream;
    // A new log has seen no report yet.
    reported_count = 0;
}

bool log_is_standard_error() { return errors && errors->log_stream == stderr; }

void initialize_error_handling(const char *application_name)
{
    // A second call (tests start the reporter in each child process) reuses the state.
    if (!errors)
        errors = static_cast<error_state *>(allocate_memory(sizeof(error_state)));
    // Without the state nothing can be reported, so the process ends here with no message.
    if (!errors)
        std::exit(-1);
    std::memset(errors, 0, sizeof *errors);
    reported_count = 0;
    errors->log_stream = stderr;
    // Registered again by each call; that does no harm, since close_error_log finds nothing left
    // to close on a second run.
    std::atexit(close_error_log);

    char banner[text_buffer_size];
    string_format(banner, sizeof banner, "%s running under %s ------------\n", application_name, system_name);
    write_log_line(banner, true, true);
    clear_pending_error();
}

namespace {

// One line of the log: to the log stream, except that standard error shows an
// informational line only at verbosity 1; while the log is standard error the line
// also goes into the log file (or is kept until the file opens).
void write_log_line(const char *text, bool timestamp, bool informational)
{
    if (!errors || !errors->log_stream)
        return;
    char stamp[64] = "";
    if (timestamp) {
        std::time_t now = std::time(nullptr);
        std::tm local;
        localtime_r(&now, &local);
        // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 is stamped 03.05.2024, month
        // first.
        std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d %02d:%02d:%02d  ", local.tm_mon + 1, local.tm_mday,
                      local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    }
    const bool terminal = errors->log_stream == stderr;
    if (!terminal || !informational || terminal_verbosity > 0) {
        std::fputs(stamp, errors->log_stream);
        std::fputs(text, errors->log_stream);
        std::fflush(errors->log_stream);
    }
    if (!terminal)
        return;
    if (log_file) {
        std::fputs(stamp, log_file);
        std::fputs(text, log_file);
        std::fflush(log_file);
        return;
    }
    // Collects the stamp and then the text, stopping at the limit even in mid-line. No terminator
    // is stored; early_log_size alone tells the length.
    for (const char *part : {static_cast<const char *>(stamp), text})
        for (const char *p = part; *p && early_log_size < early_log_limit; ++p)
            early_log[early_log_size++] = *p;
}

} // namespace

void write_log(const char *text, bool timestamp) { write_log_line(text, timestamp, false); }

// A null path just closes the current file. After that, or after a failure, lines collect in
// early_log again and go into the next file that opens.
bool open_log_file(const char *path)
{
    if (log_file)
        std::fclose(log_file);
    log_file = nullptr;
    if (!path)
        return false;
    // The file is made afresh: an older one (never a link, which is refused) goes first.
    struct stat status;
    // lstat examines a symbolic link itself rather than its target, so a link is not a regular
    // file here and is left in place.
    if (lstat(path, &status) == 0 && S_ISREG(status.st_mode))
        unlink(path);
    const int descriptor = create_new_private_file(path, O_WRONLY);
    if (descriptor < 0)
        return false;
    log_file = fdopen(descriptor, "w");
    // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here or
    // it would leak.
    if (!log_file) {
        close(descriptor);
        return false;
    }
    // Written before any later line can reach the file, which keeps the log in order; the size is
    // then cleared so that a reopened log does not repeat them.
    std::fwrite(early_log, 1, early_log_size, log_file);
    std::fflush(log_file);
    early_log_size = 0;
    return true;
}

void set_log_terminal_verbosity(int verbosity) { terminal_verbosity = verbosity; }

// Points at the reporter's own buffer, which the next report to become pending overwrites; copy
// the text to keep it.
const char *last_pending_error_text() { return pending_text; }

bool log_shows_information_on_terminal() { return !log_is_standard_error() || terminal_verbosity > 0; }

// The first non-fatal error stays pending and later ones are only logged, but a fatal one always
// takes its place. With kind 3 pending, a report of kind 11 leaves 3 and its text; kind 8 then
// replaces both and ends the process.
void report_error(int16 kind, const char *source_file, int32 line, const char *format, ...)
{
    const bool fatal = error_kind_is_fatal(kind);
    const bool becomes_pending = errors && (errors->pending_kind == error_none || fatal);
    if (becomes_pending)
        errors->pending_kind = kind;
    // Chooses the wording of the log line below. Before initialisation nothing can be pending, so
    // the report's own kind serves.
    const int16 pending = errors ? errors->pending_kind : kind;

    if (format) {
        char message[text_buffer_size];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(message, sizeof message, format, arguments);
        va_end(arguments);

        if (becomes_pending)
            string_format(pending_text, sizeof pending_text, "%s", message);
        char entry[text_buffer_size];
        string_format(entry, sizeof entry, "%s\n", message);

        char log_line[text_buffer_size];
        if (!source_file)
            string_format(log_line, sizeof log_line, "%s", entry);
        else if (pending == error_assertion)
            string_format(log_line, sizeof log_line, "%s in %s, line #%d: %s\n", fatal ? "halt" : "pause",
                          source_file, line, entry);
        else
            string_format(log_line, sizeof log_line, "Error: %s in %s, line #%d: %s\n", error_kind_name(pending),
                          source_file, line, entry);
        // A fatal report skips the repeat test, so the line that explains the exit is always
        // written. The test covers the whole line, source file and line number included.
        if (fatal || first_report_of(log_line))
            write_log(log_line, false);
    }

    if (fatal)
        handle_error();
}

// A non-fatal kind is cleared and answered with 1, so the caller abandons its operation; a fatal
// one does not return.
int32 handle_error()
{
    if (!errors || errors->pending_kind == error_none)
        return 0;
    // The flag stays set while std::exit runs the exit handlers. A fatal report from one of them
    // comes back here and returns instead of calling std::exit a second time.
    if (errors->handling) {
        debug_print("no recursive calls to handle_error()");
        return 0;
    }
    errors->handling = 1;
    const int16 kind = errors->pending_kind;
    if (error_kind_is_fatal(kind))
        std::exit(kind);
    errors->pending_kind = error_none;
    errors->handling = 0;
    return 1;
}

void clear_pending_error()
{
    if (errors)
        errors->pending_kind = error_none;
}

int16 pending_error_kind() { return errors ? errors->pending_kind : int16(error_none); }

// Informational only: it never touches the pending error and, unlike report_error, does not drop
// repeats.
void log_message(const char *source_file, int32 line, const char *format, ...)
{
    if (!format)
        return;
    char message[text_buffer_size];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    char log_line[text_buffer_size];
    if (source_file)
        string_format(log_line, sizeof log_line, "%s, line #%d: %s\n", source_file, line, message);
    else
        string_format(log_line, sizeof log_line, "%s\n", message);
    write_log_line(log_line, false, true);
}

void close_error_log()
{
    if (errors && errors->log_stream && errors->log_stream != stderr) {
        std::fclose(errors->log_stream);
        // Falling back to standard error leaves later exit handlers a stream to log to, and keeps
        // a second call from closing the old one twice.
        errors->log_stream = stderr;
    }
    if (log_file) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}

// Writes straight to standard error and uses none of the reporter's state, which is why other
// threads, and handle_error during recursion, may call it.
int32 debug_print(const char *format, ...)
{
    char message[text_buffer_size];
    va_list arguments;
    va_start(arguments, format);
    int count = std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s\n", message);
    // vsnprintf returns the untruncated length: a 300-character message gives 300, but 255 were
    // printed, so 255 is returned. An encoding failure gives 0.
    return count < 0 ? 0 : min_of(count, text_buffer_size - 1);
}

// Bypasses report_error, so nothing becomes pending or enters the log file, and it works before
// initialisation. A pause prints and returns; a halt exits with status 1, where vassert ends with
// 16.
void assertion_halt_or_pause(const char *text, const char *source_file, int32 line, bool halt)
{
    std::fprintf(stderr, "%s in %s,#%d: %s\n", halt ? "halt" : "pause", source_file ? source_file : "",
                 line, text ? text : "<no reason given>");
    if (halt) {
        hooks.shell_shutdown();
        std::exit(1);
    }
}

} // namespace vask
