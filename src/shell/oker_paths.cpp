// Installation and per-user folders, the CD-ROM mount point, the root bracket and
// the platform layer's start-up sequence. The shell calls oker_startup once; the
// file layer, the screen code and the ping service read what it found.
#include "shell/oker_paths.h"

#include "cseries/files.h"
#include "shell/oker_config.h"
#include "shell/oker_signals.h"

#include <grp.h>
#include <mntent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

char game_name[oker_game_name_size + 1] = "";
char data_folder[oker_path_size] = "";
bool data_from_variable = false;
char prefs_folder[oker_path_size] = "";
char cd_folder[oker_path_size] = "";
char home_folder[oker_path_size] = "";
oker_cdprompt_procedure cd_prompt = nullptr;
bool cd_prompt_running = false;
int root_depth = 0;

// Formats a folder and a file name into a buffer; the empty text when the result
// does not fit, so that a cut name never opens some other file.
char *join_file(const char *folder, const char *file, char *buffer, int size)
{
    if (size <= 0)
        return buffer;
    const int length = std::snprintf(buffer, size_t(size), "%s/%s", folder, file);
    if (length < 0 || length >= size)
        buffer[0] = 0;
    return buffer;
}

bool copy_if_fits(char *out, const char *text, size_t size)
{
    const size_t length = std::strlen(text);
    if (length >= size)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// Appends text to a candidate path; false when the path would not fit.
bool append_to(char *path, const char *text, size_t count)
{
    const size_t length = std::strlen(path);
    if (length + count >= size_t(oker_path_size))
        return false;
    std::memcpy(path + length, text, count);
    path[length + count] = 0;
    return true;
}

// One element of PATH turned into a candidate for the program, as the search has
// always built it: "~" stands for the home folder, and elements of fewer than two
// characters stand for the current folder.
bool build_candidate(char *candidate, const char *element, size_t element_length, const char *home,
                     const char *program)
{
    candidate[0] = 0;
    if (element_length > 0 && element[0] == '~') {
        if (!append_to(candidate, home, std::strlen(home)))
            return false;
        ++element;
        --element_length;
    }
    if (element_length >= 2 && !(append_to(candidate, element, element_length) && append_to(candidate, "/", 1)))
        return false;
    return append_to(candidate, "./", 2) && append_to(candidate, program, std::strlen(program));
}

void find_program(const char *program, const char *home, char *candidate)
{
    candidate[0] = 0;
    if (std::strchr(program, '/')) {
        if (!copy_if_fits(candidate, program, oker_path_size))
            candidate[0] = 0;
        return;
    }
    const char *search = std::getenv("PATH");
    if (!search)
        return;
    for (const char *element = search;;) {
        const char *end = std::strchr(element, ':');
        const size_t length = end ? size_t(end - element) : std::strlen(element);
        if (!build_candidate(candidate, element, length, home, program))
            candidate[0] = 0;   // an over-long element is ignored: its first part could name another folder
        else if (access(candidate, X_OK) == 0)
            return;
        if (!end)
            return;   // the last candidate stands
        element = end + 1;
    }
}

// Makes a preferences folder when it cannot be written to: true, with the result
// of mkdir, when a folder had to be made.
bool make_prefs_folder(const char *folder, const char *announcement, const char *name, int *result)
{
    if (access(folder, W_OK) == 0)
        return false;
    if (name)
        std::printf(announcement, name, folder);
    else
        std::printf(announcement, folder);
    *result = mkdir(folder, 0700);
    return true;
}

// The CD folder's copy of a file the data folder does not have (or cannot read).
bool take_cd_path(const char *file, char *buffer, int size)
{
    join_file(data_folder, file, buffer, size);
    if (size <= 0 || access(buffer, R_OK) == 0 || !oker_hascdpath())
        return false;
    oker_cdfile(file, buffer, size);
    return true;
}

} // namespace

int oker_startup(int argc, char **argv, const char *usage_tail)
{
    oker_droprights();
    oker_rootend();
    oker_trapsignals();
    oker_findpaths(argc > 0 ? argv[0] : "");
    // The file layer sits below the platform layer; it learns the roots here.
    set_file_data_root(oker_datadir());
    oker_loadprofiles();
    return oker_scanargs(argc, argv, usage_tail);
}

void oker_storegamename(const char *name)
{
    std::strncpy(game_name, name, oker_game_name_size);
    game_name[oker_game_name_size] = 0;
}

const char *oker_homedir()
{
    if (const char *home = std::getenv("HOME"))
        return home;
    const uid_t user = getuid();
    const char *found = nullptr;
    setpwent();
    while (const passwd *entry = getpwent()) {
        if (entry->pw_uid == user) {
            if (copy_if_fits(home_folder, entry->pw_dir, sizeof home_folder))
                found = home_folder;
            break;
        }
    }
    endpwent();
    return found;
}

int oker_findpaths(const char *program_name)
{
    const char *home_or_none = oker_homedir();
    char home[oker_path_size];
    if (!home_or_none || !copy_if_fits(home, home_or_none, sizeof home))
        std::strcpy(home, ".");
    if (!game_name[0])
        oker_storegamename(program_name);

    char candidate[oker_path_size];
    find_program(program_name, home, candidate);
    data_folder[0] = 0;
    if (candidate[0] && realpath(candidate, data_folder)) {
        if (char *slash = std::strrchr(data_folder, '/'))
            *slash = 0;
    } else {
        data_folder[0] = 0;
    }

    const char *variable = oker_datavariable();
    data_from_variable = false;
    if (const char *data = std::getenv(variable)) {
        data_from_variable = true;
        // A value that does not fit is ignored rather than cut to another folder.
        if (!copy_if_fits(data_folder, data, sizeof data_folder)) {
            data_from_variable = false;
            std::fprintf(stderr, "Ignoring %s: longer than %d characters\n", variable, oker_path_size - 1);
        }
    }

    const int oker_length = std::snprintf(prefs_folder, sizeof prefs_folder, "%s/.oker/", home);
    if (oker_length < 0 || oker_length >= int(sizeof prefs_folder)) {
        prefs_folder[0] = 0;
        return -1;
    }
    int result = 0;
    make_prefs_folder(prefs_folder, "Creating Oker preferences directory: %s\n", nullptr, &result);
    if (!append_to(prefs_folder, game_name, std::strlen(game_name))) {
        prefs_folder[0] = 0;
        return -1;
    }
    make_prefs_folder(prefs_folder, "Creating %s preferences directory: %s\n", game_name, &result);
    return result;
}

const char *oker_datavariable()
{
    static char variable[oker_game_name_size + sizeof "_DATA"];
    size_t length = 0;
    for (; game_name[length]; ++length)
        variable[length] = char(std::toupper(static_cast<unsigned char>(game_name[length])));
    std::strcpy(variable + length, "_DATA");
    return variable;
}

bool oker_datadir_from_variable() { return data_from_variable; }

const char *oker_datadir() { return data_folder; }
const char *oker_prefsdir() { return prefs_folder; }
const char *oker_cddir() { return cd_folder; }

bool oker_hascdpath() { return cd_folder[0] != 0; }

void oker_storecdpath(const char *path)
{
    // The folder is used as a prefix of file names: one that does not fit is not kept.
    if (!copy_if_fits(cd_folder, path, oker_path_size - 1))
        cd_folder[0] = 0;
}

void oker_setcdprompt(oker_cdprompt_procedure procedure) { cd_prompt = procedure; }

char *oker_datafile(const char *file, char *buffer, int size)
{
    take_cd_path(file, buffer, size);
    return buffer;
}

char *oker_datafileprompt(const char *file, char *buffer, int size)
{
    if (take_cd_path(file, buffer, size) && access(buffer, R_OK) != 0 && cd_prompt && !cd_prompt_running) {
        cd_prompt_running = true;
        while (!cd_prompt(file)) {
        }
        cd_prompt_running = false;
    }
    return buffer;
}

char *oker_prefsfile(const char *file, char *buffer, int size) { return join_file(prefs_folder, file, buffer, size); }
char *oker_cdfile(const char *file, char *buffer, int size) { return join_file(cd_folder, file, buffer, size); }

long oker_diskfreekb(const char *path)
{
    struct statfs status;
    if (statfs(path, &status) != 0)
        return 0;
    const unsigned long long kilobytes =
        (unsigned long long)(status.f_bsize) * (unsigned long long)(status.f_bavail) / 1024u;
    return kilobytes > (unsigned long long)(LONG_MAX) ? LONG_MAX : long(kilobytes);
}

int oker_getmountpoint(const char *device, char *out, int size)
{
    return oker_getmountpoint_from("/etc/fstab", device, out, size);
}

int oker_getmountpoint_from(const char *table, const char *device, char *out, int size)
{
    if (!device) {
        if (size > 0)
            out[0] = 0;
        return -1;
    }
    char wanted[PATH_MAX];
    if (!realpath(device, wanted)) {
        std::perror("realpath() on your CD-ROM failed");
        return -1;
    }
    if (size > 0)
        std::memset(out, 0, size_t(size));
    FILE *entries = setmntent(table, "r");
    if (!entries)
        return -1;

    int result = 0;
    while (const mntent *entry = getmntent(entries)) {
        char name[PATH_MAX];
        const char *dev_option = std::strcmp(entry->mnt_type, "supermount") == 0 ? std::strstr(entry->mnt_opts, "dev=")
                                                                                 : nullptr;
        if (dev_option) {
            const char *start = dev_option + 4;
            const size_t length = std::strcspn(start, ",");
            if (length >= sizeof name)
                continue;
            std::memcpy(name, start, length);
            name[length] = 0;
        } else if (!copy_if_fits(name, entry->mnt_fsname, sizeof name)) {
            continue;
        }
        char resolved[PATH_MAX];
        if (std::strncmp(name, "/dev", 4) != 0 || !realpath(name, resolved) || std::strcmp(resolved, wanted) != 0)
            continue;
        // A mount folder that does not fit the caller's buffer cannot be handed
        // out whole; it is an error rather than a folder cut short.
        if (std::strlen(entry->mnt_dir) >= size_t(max_of(size, 0))) {
            std::fprintf(stderr, "The mount folder of %s is too long: %s\n", device, entry->mnt_dir);
            result = -1;
        } else {
            std::strcpy(out, entry->mnt_dir);
            result = 1;
        }
        break;
    }
    endmntent(entries);
    return result;
}

namespace {

[[noreturn]] void refuse_to_run_with_rights(const char *step)
{
    const int error = errno;
    std::fprintf(stderr, "couldn't give up the rights the program was started with (%s): %s\n", step,
                 error ? std::strerror(error) : "the rights stayed");
    std::fflush(nullptr);
    _exit(1);
}

// The groups of the user who started the program, at most a fixed number.
int real_user_groups(uid_t user, gid_t group, gid_t *groups, int maximum)
{
    const passwd *entry = getpwuid(user);
    int count = maximum;
    if (!entry || getgrouplist(entry->pw_name, group, groups, &count) < 0) {
        groups[0] = group;
        return 1;
    }
    return count;
}

} // namespace

// An installation that runs the program set-user-id or set-group-id gives it rights
// the game never needs (a raw socket for the ping service at most, which then goes
// without): they are given up for good, saved ids included, before anything else.
void oker_droprights()
{
    uid_t real_user, effective_user, saved_user;
    gid_t real_group, effective_group, saved_group;
    if (getresuid(&real_user, &effective_user, &saved_user) != 0 ||
        getresgid(&real_group, &effective_group, &saved_group) != 0)
        refuse_to_run_with_rights("reading the ids");
    // Supplementary groups can only be changed with root rights; without them the
    // process holds the user's own groups and nothing more.
    if (effective_user == 0 && real_user != 0) {
        constexpr int maximum_groups = 256;
        gid_t groups[maximum_groups];
        const int count = real_user_groups(real_user, real_group, groups, maximum_groups);
        if (setgroups(size_t(count), groups) != 0)
            refuse_to_run_with_rights("supplementary groups");
    }
    if (setresgid(real_group, real_group, real_group) != 0)
        refuse_to_run_with_rights("group ids");
    if (setresuid(real_user, real_user, real_user) != 0)
        refuse_to_run_with_rights("user ids");
    errno = 0;
    uid_t users[3];
    gid_t groups[3];
    if (getresuid(&users[0], &users[1], &users[2]) != 0 || getresgid(&groups[0], &groups[1], &groups[2]) != 0)
        refuse_to_run_with_rights("reading the ids");
    for (int i = 0; i < 3; ++i) {
        if (users[i] != real_user)
            refuse_to_run_with_rights("user ids");
        if (groups[i] != real_group)
            refuse_to_run_with_rights("group ids");
    }
    // Nothing may take root rights back.
    if (real_user != 0 && seteuid(0) == 0)
        refuse_to_run_with_rights("root rights came back");
}

void oker_rootbegin()
{
    if (root_depth == 0) {
        // Without root rights to take back the bracket still counts, so that the
        // matching oker_rootend stays paired; the privileged call inside then fails.
        const int ignored = seteuid(0);
        (void)ignored;
    }
    ++root_depth;
}

void oker_rootend()
{
    if (root_depth > 0)
        --root_depth;
    if (root_depth == 0 && seteuid(getuid()) != 0 && geteuid() != getuid()) {
        // Going on with root rights that were meant to be given up is not an option.
        std::fprintf(stderr, "Unable to give up root rights\n");
        std::fflush(nullptr);
        _exit(1);
    }
}

} // namespace vask
