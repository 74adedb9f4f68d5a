// The shell's start-up and shut-down: the version line, the platform layer, the
// command line's flags, SDL, the per-user folders and the location of the tag files.
// main runs start_shell first and shell_shutdown last.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

// The flags of the command line and the profiles, read once by start_shell.
struct shell_options {
    bool nocdrom;
    bool nosound;        // also set when SDL audio cannot start
    bool fullscreen;
    bool windowed;
    bool alt_colors;
    bool direct_mouse;
    bool software_cursor;   // true unless "sw-cursor" is given
    bool test_keys;         // "test-keys": the keys that win or lose a level at once act
};

constexpr int32 startup_arguments_size = 80;

enum operating_system_kind : uint16 {
    _system_macos = 1,
    _system_win95 = 2,
    _system_win98 = 3,
    _system_winnt = 4,
    _system_linux = 5,
};

struct operating_system_record {
    uint32 known;
    uint16 system_kind;
};

// Exits the process on the failures of start-up (status 1 for SDL, -1 for folders and tag files).
void start_shell(int argc, char **argv);
bool create_user_folders(const char *program_path);
bool tag_file_present(const char *folder, const char *file_name);
// Joins the words after the program name with single blanks, at most 79 characters.
void join_startup_arguments(int argc, char *const *argv);
const char *get_startup_arguments();
void record_operating_system();
const operating_system_record *get_operating_system();
// Releases the single-instance lock; main's last step, also run by a halting assertion.
void shell_shutdown();

const shell_options &get_shell_options();
const char *get_version_line();
const char *get_data_folder();
// The log file's path (in the per-user folder), "" while there is none and the log
// goes to the terminal alone: where a message that cannot say everything on screen
// sends the player.
const char *get_log_file_path();
// Set when some of the monolithic tag files must be read from the CD-ROM.
bool tags_on_cdrom();
void set_sound_switched_off();

// Start-up step: the lock, or the message and exit status 1 when another copy holds it.
// A lock file that cannot be made (a full disk, a read-only folder) is said on the
// terminal and kept as the start-up's refusal: start-up goes on to the screen, and the
// program's first state shows it in the window and exits with status 1.
void acquire_single_instance_lock_or_exit();
// Why this copy may not run, a sentence ending with the system's reason; "" when it may.
const char *startup_refusal();

// Registered with atexit at start-up: the "game" preferences, then the screen's.
void save_preferences_at_exit();
// What the low shell reaches above itself, registered by the program at start-up.
struct shell_hooks {
    // The screen: how its preferences are saved.
    hook<void()> save_screen_preferences{"save_screen_preferences"};
};
shell_hooks &get_shell_hooks();

// SDL's side of the core services' machine and file hooks, which the program
// registers before the shell starts: waiting for a key or click, the cursor, the
// pointer, and the CD-ROM drives' names.
int16 sdl_wait_for_key_or_click(uint32 milliseconds);
void sdl_show_cursor(bool shown);
void sdl_set_mouse_position(int16 x, int16 y);
const char *sdl_cdrom_drive_name(int drive);

} // namespace vask
