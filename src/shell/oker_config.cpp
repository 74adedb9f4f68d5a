// The configuration list, the profile reader and the command-line options of the
// platform layer. oker_startup fills the list; start-up and the screen code read
// their flags from it. Messages go to standard output or error, never to the log.
#include "shell/oker_config.h"

#include "cseries/string_utilities.h"
#include "shell/oker_paths.h"

#include <getopt.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vask {

// Held by pointer, not copied: set it before the arguments are scanned. It must bring its own
// newline, since the version option prints it as it is.
const char *oker_versionstring = nullptr;

namespace {

// A node owns its malloc'd key and value. A null value is legal and means the key is present
// without a value, which oker_haskey can tell from an absent key.
struct config_entry {
    char *key;
    char *value;
    config_entry *next;
};

config_entry *config_head = nullptr;
config_entry *config_tail = nullptr;
char *fallback_value = nullptr;

constexpr int builtin_option_count = 6;
constexpr int profile_line_size = 8191;   // 8190 characters and the terminator

// One row beyond the maximum holds the empty row that marks the end of the table for getopt. The
// two arrays below are indexed by the same row.
option option_rows[oker_maximum_options + 1];
int option_optional_mark[oker_maximum_options];
const char *option_help[oker_maximum_options];
int option_count = 0;
char **remaining_arguments = nullptr;

// Failures the layer cannot go on from end the process the way a failed assertion
// does, whatever the build type.
[[noreturn]] void assertion_failed(const char *text, int line, const char *function)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", "oker_config", line, function, text);
    std::fflush(stderr);
    std::abort();
}

#define oker_assert(condition) \
    do { \
        if (!(condition)) \
            assertion_failed(#condition, __LINE__, __func__); \
    } while (0)

char *copy_text(const char *text)
{
    const size_t length = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(length));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

// Keys compare without regard to case, so "NoSound" in a profile and the nosound option share one
// entry.
config_entry *find_entry(const char *key)
{
    for (config_entry *entry = config_head; entry; entry = entry->next) {
        if (strcasecmp(entry->key, key) == 0)
            return entry;
    }
    return nullptr;
}

void clear_row(option *row) { *row = option{nullptr, 0, nullptr, 0}; }

// The name is copied, as oker_resetconfig frees it. An old name in the row is overwritten without
// being freed, so index must be a cleared or released row.
void set_row(int index, const char *name, int has_argument, char letter)
{
    char *name_copy = copy_text(name);
    oker_assert(name_copy);
    option_rows[index] = option{name_copy, has_argument, nullptr, letter};
    option_optional_mark[index] = 0;
    option_help[index] = nullptr;
}

// Must run before anything is added: the built-ins have to fill rows 0 to 5, because show_usage
// prints them from fixed text and lists rows from 6 on.
void install_builtin_options()
{
    if (option_count)
        return;
    set_row(0, "help", no_argument, 'h');
    set_row(1, "version", no_argument, 'v');
    set_row(2, "fullscreen", no_argument, 'f');
    set_row(3, "windowed", no_argument, 'w');
    set_row(4, "nosound", no_argument, 's');
    set_row(5, "nocdrom", no_argument, 'c');
    option_count = builtin_option_count;
    clear_row(&option_rows[option_count]);
}

// Reads one line (without its newline) into a buffer of profile_line_size bytes;
// false at the end of the file. A longer line is read to its end and marked.
bool read_profile_line(FILE *file, char *line, bool *too_long)
{
    int length = 0;
    int c;
    *too_long = false;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        if (length < profile_line_size - 1)
            line[length++] = char(c);
        else
            *too_long = true;
    }
    line[length] = 0;
    // An empty line in the middle still counts as read, because c is then a newline. A last line
    // without a newline counts through its length, and the call after it gives false.
    return c != EOF || length > 0 || *too_long;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void show_usage(FILE *stream, const char *program, const char *tail)
{
    std::fputs("Linux version by Oker\n"
               "https://oker.example/vask2/\n"
               "Support telephone: +1 555 0100\n"
               "Support e-mail: support@oker.example\n",
               stream);
    std::fprintf(stream, "\nUsage: %s [options]\n", program);
    std::fputs("\t[-h | --help]\t\tDisplay this help message\n"
               "\t[-v | --version]\tDisplay the game version\n"
               "\t[-f | --fullscreen]\tRun the game fullscreen\n"
               "\t[-w | --windowed]\tRun the game in a window\n"
               "\t[-s | --nosound]\tDo not access the soundcard\n"
               "\t[-c | --nocdrom]\tDo not access the CD-ROM\n",
               stream);
    for (int row = builtin_option_count; row < option_count; ++row) {
        std::fprintf(stream, "\t[-%c | --%s]\t%s\n", option_rows[row].val, option_rows[row].name,
                     option_help[row] ? option_help[row] : "");
    }
    if (tail)
        std::fputs(tail, stream);
    std::fputc('\n', stream);
}

// The line that names an option nobody offers: a whole word the long options do not
// know, or one letter of a word of short options.
void name_unknown_option(int argc, char **argv)
{
    const char *program = argc > 0 && argv[0] ? argv[0] : "";
    if (const char *slash = std::strrchr(program, '/'))
        program = slash + 1;
    // getopt leaves optopt at 0 for an unknown long option and has already stepped past the word,
    // hence optind - 1; otherwise optopt holds the offending letter.
    if (optopt != 0)
        std::fprintf(stderr, "%s: invalid option -- '%c'\n", program, optopt);
    else if (optind > 0 && optind <= argc)
        std::fprintf(stderr, "%s: unrecognized option '%s'\n", program, argv[optind - 1]);
}

} // namespace

void oker_setfallback(const char *text)
{
    std::free(fallback_value);
    fallback_value = nullptr;
    if (text) {
        fallback_value = copy_text(text);
        oker_assert(fallback_value);
    }
}

const char *oker_fallback() { return fallback_value; }

// An existing key keeps its place and spelling and only its value changes, so the last setting
// wins. Both texts are copied; a null value leaves the key present with no value.
void oker_insertconfig(const char *key, const char *value)
{
    if (config_entry *pip = find_entry(key)) {
        // The replaced value is released: nothing holds on to it.
        std::free(pip->value);
        pip->value = nullptr;
        if (value) {
            pip->value = copy_text(value);
            oker_assert(pip->value);
        }
        return;
    }
    config_entry *pip = static_cast<config_entry *>(std::malloc(sizeof(config_entry)));
    oker_assert(pip);
    pip->key = copy_text(key);
    oker_assert(pip->key);
    pip->value = nullptr;
    if (value) {
        pip->value = copy_text(value);
        oker_assert(pip->value);
    }
    pip->next = nullptr;
    if (config_tail)
        config_tail->next = pip;
    else
        config_head = pip;
    config_tail = pip;
}

// The fallback serves absent keys only; a key present with a null value gives null. A value's
// pointer belongs to the list and is good until that key is set again or the list is reset.
const char *oker_lookup(const char *key)
{
    const config_entry *entry = find_entry(key);
    return entry ? entry->value : fallback_value;
}

int oker_haskey(const char *key, const char **value)
{
    const config_entry *entry = find_entry(key);
    if (value)
        *value = entry ? entry->value : nullptr;
    return entry ? 1 : 0;
}

// Text that is not one of the four words counts as on, so "2" and even "00" are true; the
// comparison ignores case.
bool oker_lookupbool(const char *key)
{
    const char *value = oker_lookup(key);
    if (!value || !value[0])
        return false;
    for (const char *no : {"false", "no", "off", "0"}) {
        if (strcasecmp(value, no) == 0)
            return false;
    }
    return true;
}

// Reads leading decimal digits and ignores what follows: "12px" gives 12, "px" gives 0.
long oker_lookupint(const char *key)
{
    const char *value = oker_lookup(key);
    return value ? std::strtol(value, nullptr, 10) : 0;
}

double oker_lookupfloat(const char *key)
{
    const char *value = oker_lookup(key);
    return value ? std::strtod(value, nullptr) : 0.0;
}

// Gives 0 both when the file cannot be opened and when it closes without error, so the result does
// not show whether settings were read.
int oker_loadprofile(const char *path)
{
    FILE *file = std::fopen(path, "r");
    if (!file)
        return 0;
    char line[profile_line_size];
    int line_number = 0;
    bool too_long = false;
    while (read_profile_line(file, line, &too_long)) {
        ++line_number;
        if (too_long) {
            // A line longer than the buffer is dropped whole rather than read as
            // several settings, one of which could set a key nobody wrote.
            std::fprintf(stderr, "Ignoring line %d of %s: longer than %d characters\n", line_number, path,
                         profile_line_size - 1);
            continue;
        }

        char *key = line;
        while (*key && is_blank(*key))
            ++key;
        // The first equals sign divides the line: " path = a=b " gives key "path" and value "a=b".
        // Blanks inside a value stay; lines without the sign are skipped.
        char *equals = std::strchr(key, '=');
        if (!equals)
            continue;
        char *key_end = equals;
        while (key_end > key && is_blank(key_end[-1]))
            --key_end;
        *key_end = 0;
        char *value = equals + 1;
        while (*value && is_blank(*value))
            ++value;
        char *value_end = value + std::strlen(value);
        while (value_end > value && is_blank(value_end[-1]))
            --value_end;
        *value_end = 0;
        // A setting without a key or a value is dropped, so "name=" cannot blank a value set
        // earlier.
        if (key[0] && value[0])
            oker_insertconfig(key, value);
    }
    return std::fclose(file);
}

int oker_loadprofiles()
{
    oker_setfallback("");
    const char *home = oker_homedir();
    if (!home)
        return 0;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/.oker/%s", home, "userprofile.txt");
    oker_loadprofile(path);
    // Without a preferences folder the name would point at the root folder's file.
    if (!oker_prefsdir()[0])
        return 0;
    // Read second, so its settings replace those of the same key from the home folder's file.
    std::snprintf(path, sizeof path, "%s/%s", oker_prefsdir(), "userprofile.txt");
    return oker_loadprofile(path);
}

void oker_addoption(const char *name, char letter, const char *help, int kind)
{
    install_builtin_options();
    if (option_count >= oker_maximum_options)
        return;
    const int row = option_count;
    // The end row was cleared, so this is 0, and an unknown kind leaves the option without an
    // argument.
    const int has_argument = option_rows[row].has_arg;
    set_row(row, name, has_argument, letter);
    switch (kind) {
    case oker_argument_none:
        option_rows[row].has_arg = no_argument;
        break;
    case oker_argument_required:
        option_rows[row].has_arg = required_argument;
        break;
    case oker_argument_optional_mark:
        // getopt takes the next word as the value, even one that starts with a dash. When the
        // option is the last word, the ':' branch of oker_scanargs stores it with a null value
        // instead of reporting an error.
        option_rows[row].has_arg = required_argument;
        option_optional_mark[row] = 1;
        break;
    default:
        break;
    }
    option_help[row] = help;
    ++option_count;
    clear_row(&option_rows[option_count]);
}

int oker_scanargs(int argc, char **argv, const char *tail)
{
    install_builtin_options();
    char short_options[1 + 2 * oker_maximum_options + 1];
    int length = 0;
    // A leading colon makes getopt return ':' for a missing argument instead of '?'. The built-ins
    // alone give ":hvfwsc".
    short_options[length++] = ':';
    for (int row = 0; row < option_count; ++row) {
        short_options[length++] = char(option_rows[row].val);
        if (option_rows[row].has_arg)
            short_options[length++] = ':';
    }
    short_options[length] = 0;

    const char *program = argc > 0 ? argv[0] : "";
    opterr = 0;
    for (;;) {
        // Long names work with one dash or two, and a long option returns its row's letter, so
        // "-f", "-fullscreen" and "--fullscreen" give the same 'f'.
        const int result = getopt_long_only(argc, argv, short_options, option_rows, nullptr);
        if (result == -1) {
            // By now getopt has normally moved plain words behind the options; the pointer goes
            // into argv itself and is not to be freed.
            remaining_arguments = argv + optind;
            return 0;
        }
        // Acts at once, in command-line order: "-h --bogus" ends with status 0, "--bogus -h" with
        // 2.
        if (result == 'h') {
            show_usage(stdout, program, tail);
            std::exit(0);
        }
        if (result == 'v') {
            if (oker_versionstring)
                std::printf("%s", oker_versionstring);
            std::printf("Built with glibc-%d.%d\n", 2, 1);
            std::exit(0);
        }
        if (result == ':') {
            for (int row = 0; row < option_count; ++row) {
                if (option_rows[row].val != optopt)
                    continue;
                if (option_optional_mark[row])
                    oker_insertconfig(option_rows[row].name, nullptr);
                else
                    std::fprintf(stderr, "ERROR: Missing argument for option -%c\n", option_rows[row].val);
            }
            continue;
        }
        // The first row with the letter wins, so letters must be unique, or a later option is
        // stored under an earlier one's name. '?' matches no row unless an option claims it as its
        // letter.
        int row = 0;
        while (row < option_count && option_rows[row].val != result)
            ++row;
        if (row == option_count) {
            // An option that does not exist is a mistake on the command line: it is
            // named first, as other command-line tools do, then the usage goes to
            // standard error and the status says the start failed.
            name_unknown_option(argc, argv);
            show_usage(stderr, program, tail);
            std::exit(2);
        }
        if (option_rows[row].has_arg == no_argument)
            oker_insertconfig(option_rows[row].name, "1");
        else
            oker_insertconfig(option_rows[row].name, optarg);
    }
}

char **oker_remainingargs() { return remaining_arguments; }

void oker_showusage(const char *program, const char *tail) { show_usage(stdout, program, tail); }

void oker_resetconfig()
{
    while (config_head) {
        config_entry *next = config_head->next;
        std::free(config_head->key);
        std::free(config_head->value);
        std::free(config_head);
        config_head = next;
    }
    config_tail = nullptr;
    oker_setfallback(nullptr);
    // set_row allocated these names, so casting away const to free them is valid. The count must
    // drop to 0 before install_builtin_options, which otherwise returns at once.
    for (int row = 0; row < option_count; ++row)
        std::free(const_cast<char *>(option_rows[row].name));
    option_count = 0;
    install_builtin_options();
    remaining_arguments = nullptr;
}

} // namespace vask
