// File specs, the file layer and the machine file primitives over POSIX calls.
// The tag files, local tags, preferences, films and the shapes caches name their
// files through here; start-up registers the data root and the CD-ROM lookup.
#include "cseries/files.h"

#include "cseries/errors.h"
#include "cseries/machine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace vask {

namespace {

constexpr tag file_spec_signature = four_cc("filo");
constexpr int path_buffer_size = maximum_path_length + 1;
constexpr int32 copy_block_size = 3072;

char data_root[4096] = "";
char cdrom_root[path_buffer_size] = "";
bool local_locations_available = true;

file_hooks hooks = {};

// Copies text into a path buffer; false (and nothing copied) when it does not fit.
bool copy_path(char out[path_buffer_size], const char *text)
{
    const size_t length = std::strlen(text);
    if (length > size_t(maximum_path_length))
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// Joins root, "/" and a relative path; false when the result would pass 255 characters.
bool join_root(char out[path_buffer_size], const char *root, const char *relative)
{
    const int length = std::snprintf(out, path_buffer_size, "%s/%s", root, relative);
    if (length < 0 || length > maximum_path_length) {
        out[0] = 0;
        return false;
    }
    return true;
}

// The absolute path of a spec, or false with errno set when it has none.
bool absolute_path(const file_spec *spec, char out[path_buffer_size])
{
    if (spec->flags & file_spec_path_refused) {
        out[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    return file_spec_build_path(spec->location, spec->path, out);
}

// Runs a call that needs the file spec's absolute path; when there is none the failure
// is reported under the operation's own text, as any failure of the call would be.
bool path_or_report(const file_spec *spec, char out[path_buffer_size], const char *failure_text)
{
    if (absolute_path(spec, out))
        return true;
    std::perror(failure_text);
    return false;
}

// Appends a component to a spec's path; one that does not fit marks the file spec as
// refused, so that nothing is ever done with a path cut short.
bool append_to_spec(file_spec *spec, const char *component, const char *caller)
{
    if (spec->flags & file_spec_path_refused)
        return false;
    if (!append_path_component(spec->path, component)) {
        spec->flags |= file_spec_path_refused;
        errno = ENAMETOOLONG;
        std::perror(caller);
        return false;
    }
    return true;
}

int16 error_number() { return int16(errno); }

// The reference handed to callers is the descriptor as an i16, so a descriptor
// that does not fit in it cannot be handed out (it would name another file).
int16 hand_out_reference(machine_file *record, int descriptor, int16 *reference)
{
    if (descriptor < 0)
        return error_number();
    if (descriptor > SHRT_MAX) {
        close(descriptor);
        return EMFILE;
    }
    record->descriptor = descriptor;
    if (reference)
        *reference = int16(descriptor);
    return 0;
}

int16 open_record(machine_file *record, int flags, int16 *reference)
{
    const int descriptor = open(record->path, flags | O_CLOEXEC);
    if (descriptor < 0 && errno == ELOOP && (flags & O_NOFOLLOW))
        report_link_refused("machine_open_file", record->path);
    return hand_out_reference(record, descriptor, reference);
}

// The game's own files are made afresh, never written through whatever lies at their
// name: a file there is removed first, a link refused (it would lead the write to a
// file of someone else's choosing), and the new file is made with an exclusive create
// that follows no link, readable and writable by its owner alone. The descriptor, or
// -1 with errno set.
int create_afresh(const char *caller, const char *path, int access)
{
    struct stat status;
    if (lstat(path, &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            report_link_refused(caller, path);
            errno = ELOOP;
            return -1;
        }
        if (!S_ISDIR(status.st_mode) && unlink(path) != 0)
            return -1;
    }
    return open(path, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Reads or writes until count bytes went or the file ends (regular files transfer
// everything at once; a signal or a pipe may split a transfer).
ssize_t transfer_all(int descriptor, void *buffer, size_t count, bool writing)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = writing ? write(descriptor, static_cast<const char *>(buffer) + done, count - done)
                            : read(descriptor, static_cast<char *>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? ssize_t(done) : -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

} // namespace

void report_link_refused(const char *caller, const char *path)
{
    std::fprintf(stderr, "%s: %s is a symbolic link, which the game does not follow\n", caller, path);
}

int create_new_private_file(const char *path, int access)
{
    const int descriptor = open(path, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST) {
        struct stat status;
        if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode))
            report_link_refused("create", path);
    }
    return descriptor;
}

// Roots and hooks.

void set_file_data_root(const char *path)
{
    std::snprintf(data_root, sizeof data_root, "%s", path ? path : "");
}

const char *get_file_data_root() { return data_root; }
file_hooks &get_file_hooks() { return hooks; }

const char *get_cdrom_root() { return cdrom_root; }

// File specs.

void file_spec_initialize(file_spec *spec, int16 location)
{
    std::memset(spec, 0, sizeof *spec);
    spec->signature = file_spec_signature;
    spec->location = location;
}

void file_spec_copy(file_spec *destination, const file_spec *source)
{
    destination->signature = source->signature;
    destination->flags = source->flags;
    destination->location = source->location;
    std::memcpy(destination->path, source->path, sizeof destination->path);
}

bool file_spec_append_folder(file_spec *spec, const char *name)
{
    return append_to_spec(spec, name, "file_spec_append_folder");
}

bool file_spec_set_name(file_spec *spec, const char *name)
{
    if (spec->flags & file_spec_names_file)
        remove_last_path_component(spec->path);
    spec->flags |= file_spec_names_file;
    return append_to_spec(spec, name, "file_spec_set_name");
}

int16 file_spec_get_location(const file_spec *spec) { return spec->location; }

// A path that would not fit is refused rather than cut: a cut path names some
// other file, which could then be read, emptied or deleted in its place.
bool file_spec_build_path(int16 location, const char *relative_path, char out[path_buffer_size])
{
    bool fits;
    switch (location) {
    case file_location_data:
        fits = join_root(out, data_root, relative_path);
        break;
    case file_location_cdrom:
        fits = join_root(out, cdrom_root, relative_path);
        break;
    default:
        fits = copy_path(out, relative_path);
        if (!fits)
            out[0] = 0;
        break;
    }
    if (!fits)
        errno = ENAMETOOLONG;
    return fits;
}

char *file_spec_get_path(const file_spec *spec, int16 parts, char out[path_buffer_size])
{
    char whole[path_buffer_size];
    out[0] = 0;
    if (!absolute_path(spec, whole))
        return out;

    char empty[1] = "";
    char *folder = whole;
    char *name = empty;
    char *extension = empty;
    if (spec->flags & file_spec_names_file) {
        if (std::strchr(whole, '/')) {
            split_path(whole, &name, &extension);
        } else {
            // A bare file name (a per-user path): no folder part.
            name = whole;
            folder = empty;
            if (char *dot = std::strrchr(name, '.')) {
                *dot = 0;
                extension = dot + 1;
            }
        }
    }

    // The parts come from one path of at most 255 characters, so they fit.
    if (parts & file_part_folder)
        std::strcat(out, folder);
    if (parts & file_part_name) {
        if (out[0])
            std::strcat(out, "/");
        std::strcat(out, name);
    }
    if ((parts & file_part_extension) && extension[0]) {
        if (parts & file_part_name)
            std::strcat(out, ".");
        std::strcat(out, extension);
    }
    return out;
}

bool file_location_available(int16 location)
{
    switch (location) {
    case file_location_data:
    case file_location_user:
        return local_locations_available;
    case file_location_cdrom:
        for (int drive = 0;; ++drive) {
            const char *name = hooks.cdrom_drive_name(drive);
            if (!name)
                return false;
            char mount_point[path_buffer_size];
            if (hooks.mount_point(name, mount_point, sizeof mount_point) > 0) {
                std::memcpy(cdrom_root, mount_point, sizeof cdrom_root);
                return true;
            }
        }
    default:
        return false;
    }
}

void clear_cdrom_flag() { local_locations_available = false; }

// Files and folders.

bool file_create(file_spec *spec)
{
    char path[path_buffer_size];
    if (spec->flags & file_spec_names_file) {
        if (!path_or_report(spec, path, "file_create: open"))
            return false;
        const int descriptor = create_afresh("file_create", path, O_RDWR);
        if (descriptor < 0) {
            std::perror("file_create: open");
            return false;
        }
        spec->descriptor = descriptor;
        return true;
    }
    if (!path_or_report(spec, path, "file_create: mkdir"))
        return false;
    if (mkdir(path, 0755) != 0) {
        std::perror("file_create: mkdir");
        return false;
    }
    spec->descriptor = -1;
    return true;
}

bool file_delete(file_spec *spec)
{
    char path[path_buffer_size];
    if (spec->flags & file_spec_names_file) {
        if (!path_or_report(spec, path, "file_delete: unlink"))
            return false;
        if (unlink(path) != 0) {
            std::perror("file_delete: unlink");
            return false;
        }
        // 0 is what a spec that was never opened holds; it is not the file spec's file.
        if (spec->descriptor != -1 && spec->descriptor != 0) {
            close(spec->descriptor);
            spec->descriptor = -1;
        }
        return true;
    }
    if (!path_or_report(spec, path, "file_delete: rmdir"))
        return false;
    if (rmdir(path) != 0) {
        std::perror("file_delete: rmdir");
        return false;
    }
    return true;
}

bool file_exists(const file_spec *spec)
{
    char path[path_buffer_size];
    return absolute_path(spec, path) && access(path, R_OK) == 0;
}

bool file_open(file_spec *spec, int16 mode)
{
    char path[path_buffer_size];
    if (!absolute_path(spec, path))
        return false;
    int flags;
    switch (mode & (file_open_read | file_open_write)) {
    case file_open_write:
        flags = O_WRONLY;
        break;
    case file_open_read | file_open_write:
        flags = O_RDWR;
        break;
    default:
        flags = O_RDONLY;
        break;
    }
    // The game's own files in the per-user folder are never links: one planted there
    // would lead reads and writes to another file. The installation and the CD-ROM
    // may hold links of their own.
    const bool own_file = spec->location != file_location_data && spec->location != file_location_cdrom;
    if (own_file)
        flags |= O_NOFOLLOW;
    const int descriptor = open(path, flags | O_CLOEXEC);
    if (descriptor < 0) {
        if (own_file && errno == ELOOP)
            report_link_refused("file_open", path);
        return false;
    }
    if ((mode & file_open_at_end) && lseek(descriptor, 0, SEEK_END) < 0) {
        close(descriptor);
        return false;
    }
    spec->descriptor = descriptor;
    return true;
}

bool file_close(file_spec *spec)
{
    if (close(spec->descriptor) != 0) {
        std::perror("file_close: close");
        return false;
    }
    spec->descriptor = -1;
    return true;
}

int32 file_get_position(const file_spec *spec)
{
    const off_t position = lseek(spec->descriptor, 0, SEEK_CUR);
    return position < 0 || position > INT32_MAX ? -1 : int32(position);
}

bool file_set_position(file_spec *spec, int32 position)
{
    if (lseek(spec->descriptor, position, SEEK_SET) < 0) {
        std::perror("file_set_position: lseek");
        return false;
    }
    return true;
}

bool file_set_eof(file_spec *spec)
{
    if (lseek(spec->descriptor, 0, SEEK_END) < 0) {
        std::perror("file_set_eof: lseek");
        return false;
    }
    return true;
}

uint32 file_get_length(const file_spec *spec)
{
    struct stat status;
    if (fstat(spec->descriptor, &status) != 0 || status.st_size < 0 || status.st_size > off_t(UINT32_MAX))
        return 0;
    return uint32(status.st_size);
}

bool file_read(file_spec *spec, int32 count, void *buffer)
{
    char path[path_buffer_size];
    if (!absolute_path(spec, path))
        std::strcpy(path, "?");
    if (count < 0) {
        errno = EINVAL;
        std::fprintf(stderr, "%s: ", path);
        std::perror("file_read: read");
        return false;
    }
    const ssize_t n = transfer_all(spec->descriptor, buffer, size_t(count), false);
    if (n < 0) {
        std::fprintf(stderr, "%s: ", path);
        std::perror("file_read: read");
        return false;
    }
    if (n < count) {
        // A short file read again (at every reload of the preferences, say) is one
        // cause: it is reported once.
        char cause[path_buffer_size + 64];
        std::snprintf(cause, sizeof cause, "%d %ld %s", int(n), long(count), path);
        if (first_report_of(cause))
            std::fprintf(stderr, "Warning: incomplete read: %d bytes instead of %ld on %s (%d)\n", int(n),
                         long(count), path, int(spec->descriptor));
        return false;
    }
    return true;
}

bool file_write(file_spec *spec, int32 count, const void *buffer)
{
    if (count < 0) {
        errno = EINVAL;
        std::perror("file_write: write");
        return false;
    }
    errno = 0;
    const ssize_t n = transfer_all(spec->descriptor, const_cast<void *>(buffer), size_t(count), true);
    if (n < 0) {
        // The caller tells the player the system's reason: printing it must not change it.
        const int reason = errno;
        std::perror("file_write: write");
        errno = reason;
        return false;
    }
    if (n < count) {
        // A write cut short keeps the reason the system gave for the rest (a file too
        // large for its limit, say); one cut short without an error means a full disk.
        const int reason = errno ? errno : ENOSPC;
        std::fprintf(stderr, "Warning: incomplete write: %d bytes instead of %ld: %s\n", int(n), long(count),
                     std::strerror(reason));
        errno = reason;
        return false;
    }
    return true;
}

bool file_read_from_position(file_spec *spec, int32 position, int32 count, void *buffer)
{
    return file_set_position(spec, position) && file_read(spec, count, buffer);
}

bool file_read_at(file_spec *spec, int32 position, int32 count, void *buffer)
{
    size_t done = 0;
    ssize_t n = 0;
    while (count >= 0 && position >= 0 && done < size_t(count)) {
        n = pread(spec->descriptor, static_cast<char *>(buffer) + done, size_t(count) - done, off_t(position) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (count >= 0 && position >= 0 && done == size_t(count))
        return true;
    // The path is made only for the report.
    char path[path_buffer_size];
    if (!absolute_path(spec, path))
        std::strcpy(path, "?");
    if (count < 0 || position < 0 || n < 0) {
        if (count < 0 || position < 0)
            errno = EINVAL;
        std::fprintf(stderr, "%s: ", path);
        std::perror("file_read_at: pread");
        return false;
    }
    char cause[path_buffer_size + 64];
    std::snprintf(cause, sizeof cause, "%d %ld %s", int(done), long(count), path);
    if (first_report_of(cause))
        std::fprintf(stderr, "Warning: incomplete read: %d bytes instead of %ld on %s (%d)\n", int(done), long(count),
                     path, int(spec->descriptor));
    return false;
}

bool file_write_to_position(file_spec *spec, int32 position, int32 count, const void *buffer)
{
    return file_set_position(spec, position) && file_write(spec, count, buffer);
}

bool file_rename(file_spec *spec, const char *new_name)
{
    char from[path_buffer_size];
    if (!path_or_report(spec, from, "file_rename: rename"))
        return false;
    // The file is renamed within its folder: a name that holds a "/" or climbs
    // out of the folder would move it somewhere else.
    if (!new_name[0] || std::strchr(new_name, '/') || std::strcmp(new_name, ".") == 0 ||
        std::strcmp(new_name, "..") == 0) {
        errno = EINVAL;
        std::perror("file_rename: rename");
        return false;
    }
    char to[path_buffer_size];
    std::memcpy(to, from, sizeof to);
    remove_last_path_component(to);
    const bool fits = to[0] ? append_path_component(to, new_name) : copy_path(to, new_name);
    if (!fits) {
        errno = ENAMETOOLONG;
        std::perror("file_rename: rename");
        return false;
    }
    if (rename(from, to) != 0) {
        std::perror("file_rename: rename");
        return false;
    }
    return true;
}

void *file_read_whole(file_spec *spec, uint32 *size)
{
    if (!file_open(spec, file_open_read))
        return nullptr;
    const uint32 length = file_get_length(spec);
    void *buffer = allocate_memory(length);
    if (buffer && !file_read(spec, int32(min_of<uint32>(length, INT32_MAX)), buffer))
        free_memory_and_clear(&buffer);
    file_close(spec);
    if (buffer && size)
        *size = length;
    return buffer;
}

// Path operations.

bool append_path_component(char path[path_buffer_size], const char *component)
{
    const size_t length = std::strlen(path);
    const size_t separator = length ? 1 : 0;
    const size_t added = std::strlen(component);
    if (length + separator + added > size_t(maximum_path_length))
        return false;
    if (separator)
        path[length] = '/';
    std::memcpy(path + length + separator, component, added + 1);
    return true;
}

void remove_last_path_component(char *path)
{
    // Steps over whole text units, so that the second byte of a double-byte
    // character is never taken for a separator.
    char *last_separator = nullptr;
    for (char *position = path; *position;) {
        if (*position == '/')
            last_separator = position;
        int unit = hooks.path_text_unit(position);
        if (unit == 2 && !position[1])
            unit = 1;
        position += unit == 2 ? 2 : 1;
    }
    if (last_separator)
        *last_separator = 0;
    else
        path[0] = 0;
}

void split_path(char *path, char **name, char **extension)
{
    char *separator = std::strrchr(path, '/');
    if (!separator)
        return;
    *separator = 0;
    *name = separator + 1;
    if (char *dot = std::strrchr(*name, '.')) {
        *dot = 0;
        *extension = dot + 1;
    }
}

// Machine file primitives.

int16 machine_create_file(machine_file *record, tag)
{
    return hand_out_reference(record, create_afresh("machine_create_file", record->path, O_RDWR), nullptr);
}

int16 machine_create_folder(const char *path) { return mkdir(path, 0755) == 0 ? 0 : error_number(); }

int16 machine_open_file_for_reading(machine_file *record, int16 *reference)
{
    return open_record(record, O_RDONLY, reference);
}

// A write never goes through a link to a file of someone else's choosing.
int16 machine_open_file_for_writing(machine_file *record, int16 *reference)
{
    return open_record(record, O_WRONLY | O_NOFOLLOW, reference);
}

int16 machine_open_file_for_update(machine_file *record, int16 *reference)
{
    return open_record(record, O_RDWR | O_NOFOLLOW, reference);
}

int16 machine_close_file(int16 reference) { return close(reference) == 0 ? 0 : error_number(); }

int32 machine_get_file_position(int16 reference)
{
    const off_t position = lseek(reference, 0, SEEK_CUR);
    return position < 0 || position > INT32_MAX ? -1 : int32(position);
}

int16 machine_set_file_position(int16 reference, int32 position)
{
    return lseek(reference, position, SEEK_SET) < 0 ? error_number() : 0;
}

int16 machine_set_file_position_from_end(int16 reference, int32 offset)
{
    return lseek(reference, offset, SEEK_END) < 0 ? error_number() : 0;
}

uint32 machine_get_file_length(int16 reference)
{
    struct stat status;
    if (fstat(reference, &status) != 0 || status.st_size < 0 || status.st_size > off_t(UINT32_MAX))
        return 0;
    return uint32(status.st_size);
}

int16 machine_read_file(int16 reference, int32 count, void *buffer)
{
    if (count < 0)
        return EINVAL;
    return read(reference, buffer, size_t(count)) < 0 ? error_number() : 0;
}

int16 machine_write_file(int16 reference, int32 count, const void *buffer)
{
    if (count < 0)
        return EINVAL;
    return write(reference, buffer, size_t(count)) < 0 ? error_number() : 0;
}

int16 machine_read_file_at(int16 reference, int32 position, int32 count, void *buffer)
{
    const int16 error = machine_set_file_position(reference, position);
    return error ? error : machine_read_file(reference, count, buffer);
}

int16 machine_write_file_at(int16 reference, int32 position, int32 count, const void *buffer)
{
    const int16 error = machine_set_file_position(reference, position);
    return error ? error : machine_write_file(reference, count, buffer);
}

int16 machine_delete_file(const char *path) { return unlink(path) == 0 ? 0 : error_number(); }

int16 machine_rename_file(const char *from, const char *to)
{
    return rename(from, to) == 0 ? 0 : error_number();
}

int16 machine_copy_file(const char *from, const char *to)
{
    const int source = open(from, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return error_number();
    const int destination = create_afresh("machine_copy_file", to, O_WRONLY);
    if (destination < 0) {
        const int16 error = error_number();
        close(source);
        return error;
    }
    int16 error = 0;
    char block[copy_block_size];
    for (;;) {
        const ssize_t n = transfer_all(source, block, sizeof block, false);
        if (n < 0) {
            error = error_number();
            break;
        }
        errno = 0;
        if (n > 0 && transfer_all(destination, block, size_t(n), true) != n) {
            error = errno ? error_number() : int16(EIO);
            break;
        }
        if (n < copy_block_size)
            break;
    }
    close(source);
    if (close(destination) != 0 && !error)
        error = error_number();
    return error;
}

bool machine_file_exists(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0;
}

int16 run_program(const char *const arguments[])
{
    // The program ignores SIGPIPE; the started one gets the default back.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    const int spawned =
        posix_spawnp(&child, arguments[0], nullptr, &attributes, const_cast<char *const *>(arguments), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return -1;
    int status;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? int16(WEXITSTATUS(status)) : int16(-1);
}

int16 get_current_folder(char buffer[256]) { return getcwd(buffer, 256) ? 0 : error_number(); }

int16 machine_set_file_path(machine_file *record, const char *path)
{
    return copy_path(record->path, path) ? 0 : int16(ENAMETOOLONG);
}

int16 machine_get_file_path(const machine_file *record, char *buffer)
{
    std::memcpy(buffer, record->path, std::strlen(record->path) + 1);
    return 0;
}

char *machine_record_path_copy(const machine_file *record, char *buffer)
{
    machine_get_file_path(record, buffer);
    return buffer;
}

int16 machine_record_path_copy_status(const machine_file *record, char *buffer)
{
    return machine_get_file_path(record, buffer);
}

// Two records name the same file when their paths are equal or lead to the same
// file (device and inode). Equal descriptors say nothing: a closed record's slot
// may have been reused by an unrelated file.
bool machine_file_specs_equal(const machine_file *a, const machine_file *b)
{
    if (std::strcmp(a->path, b->path) == 0)
        return true;
    struct stat first, second;
    return stat(a->path, &first) == 0 && stat(b->path, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool machine_file_specs_equal_entry(const machine_file *a, const machine_file *b)
{
    return machine_file_specs_equal(a, b);
}

bool machine_find_cdrom_drive(const char *path, char *out)
{
    for (int drive = 0;; ++drive) {
        const char *name = hooks.cdrom_drive_name(drive);
        if (!name)
            return false;
        if (std::strcmp(path, name) == 0) {
            std::snprintf(out, maximum_path_length + 1, "%s", path);
            return true;
        }
    }
}

} // namespace vask
