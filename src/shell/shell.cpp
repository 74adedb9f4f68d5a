// The shell's start-up: the version line and options handed to the platform layer,
// SDL's parts in their order, the per-user folders and where the tag files are; and
// the single-instance lock and the preferences saved at exit. Called by main.
#include "shell/shell.h"

#include "shell/game_preferences.h"
#include "shell/oker_config.h"
#include "shell/oker_paths.h"
#include "shell/oker_signals.h"
#include "shell/oker_x11.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "tag_files/local_tags.h"

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vask {

namespace {

constexpr int32 build_number = 2;
constexpr int32 data_folder_size = 4096;

char version_line[128];
shell_options options = {};
char startup_arguments[startup_arguments_size];
char data_folder[data_folder_size];
bool tags_from_cdrom = false;
operating_system_record operating_system = {};
shell_hooks hooks = {};

// The help tail of the command line's usage text. It names the variable the platform
// layer reads (the game name upper-cased, then "_DATA"), not "VASK2_DATA", which
// nothing reads.
const char *const usage_tail = "\n\nYou can use the VASK2_DEMO_DATA environment variable to force the\n"
                               "Vask II installation directory. Setting VASK2_DEMO_VERBOSE to 1 shows the\n"
                               "log's informational lines on the terminal too; all of them are kept in\n"
                               "log.txt in the per-user folder (~/.oker/vask2_demo).\n";
// The log file in the per-user folder (the working folder once it is made).
const char *const log_file_name = "log.txt";
char log_folder[data_folder_size] = "";
// The log file's whole path once it is open, "" while the log goes to the terminal alone.
char log_file_path[data_folder_size + 16] = "";
// Why this copy may not run, as its window tells it ("" when it may).
char refusal[4096 + 512] = "";

// A folder that exists is used; a missing one is made; anything else is a failure.
bool make_sure_folder_exists(const char *path)
{
    struct stat status;
    if (stat(path, &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
    } else if (errno == ENOENT && mkdir(path, 0755) == 0) {
        return true;
    }
    std::fprintf(stderr, "Cannot create directory \"%s\"\n", path);
    return false;
}

// After the failure's own line, a player learns which folders were tried and how to
// name another one: "Unable to access a local copy" alone leaves them guessing.
void say_where_tag_files_were_looked_for(bool on_cdrom_too)
{
    const char *variable = oker_datavariable();
    if (data_folder[0] && oker_datadir_from_variable())
        std::fprintf(stderr, "Looked for the tag files in \"%s/tags\" (the folder %s names)", data_folder, variable);
    else if (data_folder[0])
        std::fprintf(stderr, "Looked for the tag files in \"%s/tags\" (the program's own folder)", data_folder);
    else
        std::fputs("Looked for no local tag files: the program's own folder was not found", stderr);
    if (on_cdrom_too)
        std::fprintf(stderr, " and in \"tags\" on the CD-ROM%s%s%s", oker_cddir()[0] ? " (" : "", oker_cddir(),
                     oker_cddir()[0] ? ")" : "");
    std::fprintf(stderr, ".\nSet %s to the folder that holds the \"tags\" folder.\n", variable);
}

// SDL's audio start-up answers success even when no driver found a device: only a
// driver name says that one did. Without one the audio part is shut again.
bool audio_driver_started()
{
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE) < 0)
        return false;
    char name[64];
    if (SDL_AudioDriverName(name, sizeof name))
        return true;
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetError("%s", reason.empty() ? "No available audio device" : reason.c_str());
    return false;
}

// SDL's audio start-up tries one sound library after another, and on a machine
// without a sound device the libraries print their own errors, several lines of
// them, before SDL gives up. Their standard error goes to a scratch file meanwhile:
// when audio starts, what they said is passed on unchanged; when it fails, the one
// line saying the game goes on without sound stands for all of them.
bool start_sdl_audio()
{
    std::fflush(stderr);
    FILE *scratch = std::tmpfile();
    const int saved = scratch ? dup(2) : -1;
    if (saved < 0 || dup2(fileno(scratch), 2) < 0) {
        if (saved >= 0)
            close(saved);
        if (scratch)
            std::fclose(scratch);
        return audio_driver_started();
    }
    const bool started = audio_driver_started();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    if (started) {
        std::rewind(scratch);
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, scratch)) > 0)
            std::fwrite(buffer, 1, count, stderr);
    }
    std::fclose(scratch);
    return started;
}

} // namespace

void join_startup_arguments(int argc, char *const *argv)
{
    std::memset(startup_arguments, 0, sizeof startup_arguments);
    size_t length = 0;
    const size_t limit = startup_arguments_size - 1;
    for (int i = 1; i < argc && length < limit; ++i) {
        if (i > 1)
            startup_arguments[length++] = ' ';
        for (const char *p = argv[i]; *p && length < limit; ++p)
            startup_arguments[length++] = *p;
    }
    startup_arguments[length] = 0;
}

const char *get_startup_arguments() { return startup_arguments; }

void start_shell(int argc, char **argv)
{
    std::snprintf(version_line, sizeof version_line, "Vask II: Duskmoren for Linux, version 1.3 #%d\n", build_number);
    oker_versionstring = version_line;
    oker_storegamename("vask2_demo");
    oker_addoption("direct-mouse", 'd', "Enable DGA Direct-Mouse", oker_argument_none);
    oker_addoption("alt-colors", 'a', "Use alternate colors for the map view", oker_argument_none);
    oker_addoption("sw-cursor", 'n', "Disable software mouse cursor", oker_argument_none);
    oker_addoption("test-keys", 't', "For testing: Control with keypad + or - wins or loses a level",
                   oker_argument_none);
    oker_startup(argc, argv, usage_tail);
    if (const char *verbose = std::getenv("VASK2_DEMO_VERBOSE"))
        set_log_terminal_verbosity(std::atoi(verbose) > 0 ? 1 : 0);

    std::memset(startup_arguments, 0, sizeof startup_arguments);
    options.nocdrom = oker_lookupbool("nocdrom");
    options.nosound = oker_lookupbool("nosound");
    options.fullscreen = oker_lookupbool("fullscreen");
    options.windowed = oker_lookupbool("windowed");
    options.alt_colors = oker_lookupbool("alt-colors");
    options.direct_mouse = oker_lookupbool("direct-mouse");
    options.software_cursor = !oker_lookupbool("sw-cursor");
    options.test_keys = oker_lookupbool("test-keys");
    join_startup_arguments(argc, argv);
    std::fflush(stdout);

    // SDL's parachute would take the fault and quit signals into a handler of its own
    // that shuts SDL down inside the handler: the program keeps its own (oker_signals).
    if (SDL_Init(SDL_INIT_CDROM | SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "Couldn't initialize SDL for CDROM: %s\n", SDL_GetError());
        std::exit(1);
    }
    if (!create_user_folders(argc > 0 ? argv[0] : ""))
        std::exit(-1);
    // Neither SDL's timer thread nor its event thread: both wake every millisecond,
    // which keeps an idle program busy. The 30 Hz timer has its own thread, and the
    // main loop and the film loop pump the events.
    if (oker_initsdl(SDL_INIT_VIDEO) < 0) {
        // A quit signal taken meanwhile may be why the display could not be opened:
        // the program then ends as that signal asked, with its status.
        oker_checksignals();
        std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        std::exit(1);
    }
    if (!options.nosound && !start_sdl_audio()) {
        // One line, which also says what happens next.
        std::fprintf(stderr, "Couldn't initialize SDL audio: %s; playing without sound\n", SDL_GetError());
        options.nosound = true;
    }
    oker_clipboardinit();
    std::atexit(SDL_Quit);
    record_operating_system();
}

bool create_user_folders(const char *program_path)
{
    const char *home = oker_homedir();
    if (!home) {
        std::fprintf(stderr, "WARNING: Unable to find your home directory! argv0 = %s\n", program_path);
        home = ".";
    }
    char user_folder[data_folder_size];
    std::snprintf(user_folder, sizeof user_folder, "%s/%s", home, ".oker/vask2_demo");
    std::snprintf(data_folder, sizeof data_folder, "%s", oker_datadir() ? oker_datadir() : "");

    if (!make_sure_folder_exists(user_folder))
        return false;
    if (chdir(user_folder) != 0)
        return false;
    for (const char *folder : {"local", "plugins", "preferences", "recordings", "saved games"})
        if (!make_sure_folder_exists(folder))
            return false;
    std::snprintf(log_folder, sizeof log_folder, "%s", user_folder);

    if (tag_file_present(data_folder, "small install") && tag_file_present(data_folder, "international small install")) {
        const bool all_larger = tag_file_present(data_folder, "international large install") &&
                                tag_file_present(data_folder, "large install") &&
                                tag_file_present(data_folder, "medium install");
        tags_from_cdrom = !all_larger;
        return true;
    }

    std::fputs("Unable to access a local copy of the tag files. ", stderr);
    if (options.nocdrom) {
        std::fputs("Aborting.\n", stderr);
        say_where_tag_files_were_looked_for(false);
        return false;
    }
    file_spec tags_folder;
    file_spec_initialize(&tags_folder, 2);
    file_spec_append_folder(&tags_folder, "tags");
    std::fputs("Trying CDROM... ", stderr);
    if (file_location_available(2) && file_exists(&tags_folder)) {
        tags_from_cdrom = true;
        clear_cdrom_flag();
        std::fputs("Found!\n", stderr);
        return true;
    }
    std::fputs("Not found, aborting.\n", stderr);
    say_where_tag_files_were_looked_for(true);
    return false;
}

bool tag_file_present(const char *folder, const char *file_name)
{
    char path[data_folder_size + 64];
    std::snprintf(path, sizeof path, "%s/tags/%s", folder, file_name);
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

void record_operating_system()
{
    struct utsname names;
    uname(&names);
    operating_system.system_kind = _system_linux;
    operating_system.known = 1;
}

const operating_system_record *get_operating_system() { return &operating_system; }

void shell_shutdown() { release_single_instance_lock(); }

const shell_options &get_shell_options() { return options; }
const char *get_version_line() { return version_line; }
const char *get_data_folder() { return data_folder; }
const char *get_log_file_path() { return log_file_path; }
bool tags_on_cdrom() { return tags_from_cdrom; }
void set_sound_switched_off() { options.nosound = true; }

void acquire_single_instance_lock_or_exit()
{
    if (acquire_single_instance_lock()) {
        // The log file is this copy's once the lock is won: a second copy, refused,
        // leaves the running copy's log as it is. The lines logged before wait in the
        // log's early buffer. The terminal shows the log's errors; the log file keeps
        // every line, the informational ones too (the devices found, the screen
        // modes), which the terminal shows only when asked for with the verbose variable.
        if (!open_log_file(log_file_name))
            std::fprintf(stderr, "Couldn't create the log file \"%s/%s\": the log goes to the terminal alone\n",
                         log_folder, log_file_name);
        else
            std::snprintf(log_file_path, sizeof log_file_path, "%s/%s", log_folder, log_file_name);
        return;
    }
    // A lock file that cannot be made (a read-only or full folder, a link in its place)
    // is said as it is: another copy is not to blame. A player who started the game
    // from a desktop sees no terminal: the program goes on starting until it can show
    // the reason in its window, then ends (startup_refusal). No other copy runs, so
    // nothing of another's is touched meanwhile, and this copy saves nothing at exit.
    if (const char *failure = single_instance_lock_failure(); failure[0]) {
        std::fprintf(stderr, "Vask II cannot start: %s.\n", failure);
        std::snprintf(refusal, sizeof refusal, "%c%s.", std::toupper(static_cast<unsigned char>(failure[0])),
                      failure + 1);
        return;
    } else {
        std::fputs("Vask II, Brell, or Tessik is already running. Please exit the other application and try again.\n",
                   stderr);
    }
    std::exit(1);
}

const char *startup_refusal() { return refusal; }

void save_preferences_at_exit()
{
    // A copy refused at start-up holds no lock: the preferences are not its to write.
    if (refusal[0])
        return;
    save_game_preferences();
    hooks.save_screen_preferences();
}

shell_hooks &get_shell_hooks() { return hooks; }

int16 sdl_wait_for_key_or_click(uint32 milliseconds)
{
    const uint32 start = SDL_GetTicks();
    bool done = false;
    do {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_KEYDOWN:
                return int16(uint16(event.key.keysym.sym));
            case SDL_MOUSEBUTTONDOWN:
            case SDL_JOYBUTTONDOWN:
            case SDL_QUIT:
                done = true;
                break;
            default:
                break;
            }
        }
        SDL_Delay(10);
    } while (!done && SDL_GetTicks() - start < milliseconds);
    return 0;
}

void sdl_show_cursor(bool shown) { SDL_ShowCursor(shown ? 1 : 0); }
void sdl_set_mouse_position(int16 x, int16 y) { SDL_WarpMouse(Uint16(x), Uint16(y)); }

const char *sdl_cdrom_drive_name(int drive)
{
    const int count = SDL_CDNumDrives();
    return drive >= 0 && drive < count ? SDL_CDName(drive) : nullptr;
}

} // namespace vask
