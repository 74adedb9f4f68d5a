// File specs and the file layer: every file the game touches is named by a root
// location and a relative path, turned into an absolute path here and handled
// through POSIX calls; below it sit the thinner machine file primitives on a
// path-and-descriptor record. Main thread only.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"

namespace vask {

constexpr int maximum_path_length = 255;  // characters, without the terminator

enum file_location : int16 {
    file_location_data = 0,     // the installation's data folder
    file_location_user = 1,     // the per-user folder (the working folder)
    file_location_cdrom = 2,    // the CD-ROM's mount point
};

enum : int16 {
    file_spec_names_file = 0x0001,   // the last component of the path is a file name
    // Set when a name or folder was refused because the path would have grown past
    // 255 characters; every operation on such a spec fails instead of touching a
    // file whose name was cut short.
    file_spec_path_refused = 0x4000,
};

struct file_spec {
    tag signature;   // 'filo'
    int16 flags;
    int16 location;
    char path[maximum_path_length + 1];
    int32 descriptor;   // -1, or 0 as a fresh spec holds, when not open
};

enum : int16 {
    file_part_folder = 1,
    file_part_name = 2,
    file_part_extension = 4,
    file_part_whole = 7,
};

enum : int16 {
    file_open_read = 1,
    file_open_write = 2,
    file_open_at_end = 4,
};

// Roots. Start-up (the platform layer) registers them once it has found its folders.
void set_file_data_root(const char *path);
const char *get_file_data_root();

// What the file layer takes from the modules above it, registered by the program
// before the shell starts (the text unit when the fonts start).
struct file_hooks {
    // The platform layer: the mount folder of a CD-ROM device, 1 found, 0 not in the
    // mount table (until registered), -1 error.
    hook<int(const char *device, char *out, int size)> mount_point{"mount_point"};
    // The name of CD-ROM drive n (0 first), none past the last: SDL's drive list
    // once the program registers it (until then no drive; tests give a list of their own).
    hook<const char *(int drive)> cdrom_drive_name{"cdrom_drive_name", [](int) -> const char * { return nullptr; }};
    // The text layer: how many bytes the text unit at a position takes (1 or 2, for
    // double-byte characters and escapes); until registered every byte is a unit.
    hook<int(const char *position)> path_text_unit{"path_text_unit", [](const char *) { return 1; }};
};
file_hooks &get_file_hooks();
const char *get_cdrom_root();

// File specs.
void file_spec_initialize(file_spec *spec, int16 location);
void file_spec_copy(file_spec *destination, const file_spec *source);
bool file_spec_append_folder(file_spec *spec, const char *name);
bool file_spec_set_name(file_spec *spec, const char *name);
int16 file_spec_get_location(const file_spec *spec);
// False, with an empty out, when the absolute path would be longer than 255 characters.
bool file_spec_build_path(int16 location, const char *relative_path, char out[maximum_path_length + 1]);
char *file_spec_get_path(const file_spec *spec, int16 parts, char out[maximum_path_length + 1]);

bool file_location_available(int16 location);
void clear_cdrom_flag();   // start-up, when the tag files were found only on the CD-ROM

// Files and folders; failures print a perror-style line and return false.
// file_create makes a file afresh (an existing one is removed first, a symbolic link
// at the name is refused) with an exclusive create that follows no link, mode 0600;
// file_open follows no link at the last component of a per-user path (location 1).
bool file_create(file_spec *spec);
bool file_delete(file_spec *spec);
bool file_exists(const file_spec *spec);
bool file_open(file_spec *spec, int16 mode);
bool file_close(file_spec *spec);
int32 file_get_position(const file_spec *spec);
bool file_set_position(file_spec *spec, int32 position);
bool file_set_eof(file_spec *spec);
uint32 file_get_length(const file_spec *spec);
bool file_read(file_spec *spec, int32 count, void *buffer);
bool file_write(file_spec *spec, int32 count, const void *buffer);
bool file_read_from_position(file_spec *spec, int32 position, int32 count, void *buffer);
// The same in one call that leaves the file's position where it was: for files read
// only at given places (the tag database's), a read is one system call, not two.
bool file_read_at(file_spec *spec, int32 position, int32 count, void *buffer);
bool file_write_to_position(file_spec *spec, int32 position, int32 count, const void *buffer);
bool file_rename(file_spec *spec, const char *new_name);
// The whole file in a block from allocate_memory (the caller frees it), or none.
void *file_read_whole(file_spec *spec, uint32 *size);

// Path operations on paths of at most 255 characters. A component that does not
// fit is refused (false, the path unchanged) rather than cut.
bool append_path_component(char path[maximum_path_length + 1], const char *component);
void remove_last_path_component(char *path);
void split_path(char *path, char **name, char **extension);

// A new file that nothing else may have made first: an exclusive create that follows
// no link, mode 0600, opened with the access given (O_WRONLY, O_RDWR). -1 with errno
// set when the name is taken (a link there is reported) or the file cannot be made.
int create_new_private_file(const char *path, int access);
// The line that tells why a link at one of the game's own file names was refused.
void report_link_refused(const char *caller, const char *path);

// Machine file primitives: 0 on success or the system's error number.
// machine_create_file and machine_copy_file's destination are made as file_create
// makes files; opening for writing or update follows no link.
struct machine_file {
    char path[maximum_path_length + 1];
    int32 descriptor;
};

int16 machine_create_file(machine_file *record, tag type_code);
int16 machine_create_folder(const char *path);
int16 machine_open_file_for_reading(machine_file *record, int16 *reference);
int16 machine_open_file_for_writing(machine_file *record, int16 *reference);
int16 machine_open_file_for_update(machine_file *record, int16 *reference);
int16 machine_close_file(int16 reference);
int32 machine_get_file_position(int16 reference);
int16 machine_set_file_position(int16 reference, int32 position);
int16 machine_set_file_position_from_end(int16 reference, int32 offset);
uint32 machine_get_file_length(int16 reference);
int16 machine_read_file(int16 reference, int32 count, void *buffer);
int16 machine_write_file(int16 reference, int32 count, const void *buffer);
int16 machine_read_file_at(int16 reference, int32 position, int32 count, void *buffer);
int16 machine_write_file_at(int16 reference, int32 position, int32 count, const void *buffer);
int16 machine_delete_file(const char *path);
int16 machine_rename_file(const char *from, const char *to);
int16 machine_copy_file(const char *from, const char *to);
bool machine_file_exists(const char *path);

// Runs a program with an argument vector (arguments[0] is the program, looked up
// in PATH; the vector ends with none) and waits for it: its exit status, or -1
// when it could not be started or did not exit normally.
int16 run_program(const char *const arguments[]);

int16 get_current_folder(char buffer[256]);
int16 machine_set_file_path(machine_file *record, const char *path);
int16 machine_get_file_path(const machine_file *record, char *buffer);
char *machine_record_path_copy(const machine_file *record, char *buffer);
int16 machine_record_path_copy_status(const machine_file *record, char *buffer);
bool machine_file_specs_equal(const machine_file *a, const machine_file *b);
bool machine_file_specs_equal_entry(const machine_file *a, const machine_file *b);
// out holds 256 bytes.
bool machine_find_cdrom_drive(const char *path, char *out);

} // namespace vask
