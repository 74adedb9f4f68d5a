// The program's entry point. Until the game's own start-up arrives, it runs the
// shell's first steps: the version line, the game name, the extra options and the
// platform layer's start-up, and then says what it found.
#include "shell/oker_config.h"
#include "shell/oker_paths.h"
#include "shell/oker_signals.h"

#include <cstdio>
#include <initializer_list>

using namespace vask;

namespace {

char version_line[128];

// The data-folder variable is the game name in capitals followed by "_DATA".
const char *const usage_tail = "\n\nYou can use the VASK2_DEMO_DATA environment variable to force the\n"
                               "Vask II installation directory.\n";

} // namespace

int main(int argc, char **argv)
{
    std::snprintf(version_line, sizeof version_line, "Vask II: Duskmoren for Linux, version 1.3 #%d\n", 2);
    oker_versionstring = version_line;
    oker_storegamename("vask2_demo");
    oker_addoption("direct-mouse", 'd', "Enable DGA Direct-Mouse", oker_argument_none);
    oker_addoption("alt-colors", 'a', "Use alternate colors for the map view", oker_argument_none);
    oker_addoption("sw-cursor", 'n', "Disable software mouse cursor", oker_argument_none);
    oker_startup(argc, argv, usage_tail);

    std::printf("%s", version_line);
    std::printf("Data folder: %s\nPreferences folder: %s\n", oker_datadir(), oker_prefsdir());
    for (const char *flag : {"nocdrom", "nosound", "fullscreen", "windowed", "alt-colors", "direct-mouse", "sw-cursor"})
        std::printf("%s: %s\n", flag, oker_lookupbool(flag) ? "on" : "off");
    std::printf("The game itself is not built yet.\n");
    std::fflush(stdout);
    oker_checksignals();
    return 0;
}
