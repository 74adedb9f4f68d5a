// The platform layer's configuration list, profile files and command-line options:
// one process-wide list of keys and values that the two profiles and then the
// command line fill, and that the rest of the program reads by key.
#pragma once

#include <cstdio>

namespace vask {

// The program's version line; start-up points this at its text before oker_startup.
extern const char *oker_versionstring;

constexpr int oker_maximum_options = 16;

// Argument kinds of oker_addoption.
enum : int {
    oker_argument_none = 0,
    oker_argument_required = 1,
    oker_argument_optional_mark = 2,   // required, and a missing one still sets the key
};

// The list. Keys compare without regard to case; the first insertion's spelling stays.
void oker_setfallback(const char *text);
const char *oker_fallback();
void oker_insertconfig(const char *key, const char *value);
const char *oker_lookup(const char *key);
int oker_haskey(const char *key, const char **value);
bool oker_lookupbool(const char *key);
long oker_lookupint(const char *key);
double oker_lookupfloat(const char *key);

// Profiles: "~/.oker/userprofile.txt", then the per-game "userprofile.txt".
int oker_loadprofile(const char *path);
int oker_loadprofiles();

// Options. Start-up registers its own rows before oker_startup parses the command line.
void oker_addoption(const char *name, char letter, const char *help, int kind);
// Returns once every option was taken; --help and --version end the process with
// status 0, an option that does not exist with status 2.
int oker_scanargs(int argc, char **argv, const char *tail);
char **oker_remainingargs();
void oker_showusage(const char *program, const char *tail);

// Tests: an empty list, no fallback and only the built-in option rows.
void oker_resetconfig();

} // namespace vask
