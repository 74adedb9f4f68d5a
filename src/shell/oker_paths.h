// The platform layer's folders: the installation folder that holds the game's data,
// the per-user preferences folder, the CD-ROM's mount point, the root bracket, and
// oker_startup, the layer's start-up sequence run by the shell before SDL starts.
#pragma once

namespace vask {

constexpr int oker_path_size = 4096;
constexpr int oker_game_name_size = 100;

// Start-up, in this order: rights given up for good, fatal signals trapped, folders
// found (and registered with the file layer), profiles read, command line parsed.
// Called once by the shell after it registered its name, version line and options.
int oker_startup(int argc, char **argv, const char *usage_tail);

void oker_storegamename(const char *name);
const char *oker_homedir();
int oker_findpaths(const char *program_name);
const char *oker_datadir();
// The environment variable that names the data folder: the game name upper-cased,
// then "_DATA"; and whether it named the folder oker_findpaths kept.
const char *oker_datavariable();
bool oker_datadir_from_variable();
const char *oker_prefsdir();
const char *oker_cddir();

bool oker_hascdpath();
void oker_storecdpath(const char *path);
// Asked, again and again, to make a file on the CD-ROM readable; true once it is.
using oker_cdprompt_procedure = bool (*)(const char *file);
void oker_setcdprompt(oker_cdprompt_procedure procedure);

// File names in the folders. A name that does not fit in size bytes gives the
// empty text, never a name cut short.
char *oker_datafile(const char *file, char *buffer, int size);
char *oker_datafileprompt(const char *file, char *buffer, int size);
char *oker_prefsfile(const char *file, char *buffer, int size);
char *oker_cdfile(const char *file, char *buffer, int size);

long oker_diskfreekb(const char *path);

// The mount folder of a CD-ROM device from "/etc/fstab": 1 found, 0 not there, -1 error.
int oker_getmountpoint(const char *device, char *out, int size);
// The same lookup in another mount table (tests give a fixture).
int oker_getmountpoint_from(const char *table, const char *device, char *out, int size);

// Gives up for good the rights of a set-user-id or set-group-id start: the
// supplementary groups become the real user's own, then the real, effective and
// saved group and user ids all become the real ones. Any step that fails ends the
// process with status 1 and a line saying so. First step of oker_startup.
void oker_droprights();

// The root bracket: between oker_rootbegin and the matching oker_rootend the
// process would run with root rights. Since oker_droprights gave them up for good
// at start-up, the privileged call inside a bracket fails as it does for a user
// who never had them. Only the ping service opens one, around its raw socket.
void oker_rootbegin();
void oker_rootend();

} // namespace vask
