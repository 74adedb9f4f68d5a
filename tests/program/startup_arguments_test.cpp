/*
 * Checks the two stages that turn command line words into start-up options: joining them into one
 * line of text, then parsing such a line into option flags, a level tag and network start values.
 * The tests read both results back through getters.
 */
#include "program/main_loop.h"
#include "shell/shell.h"

#include "cseries/string_utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vask;

TEST(StartupArguments, WordsAreJoinedWithSingleBlanksUpTo79Characters)
{
    struct joining {
        std::vector<std::string> words;
        std::string joined;
    };
    const std::string hundred(100, 'x');
    // The program's own name is left out, and blanks count towards the limit: 78 letters and a
    // blank make 79, so nothing of "bcd" fits.
    const joining cases[] = {
        {{"vask2"}, ""},
        {{"vask2", "--", "-mesh", "great plains"}, "-- -mesh great plains"},
        {{"vask2", hundred}, hundred.substr(0, 79)},
        {{"vask2", std::string(78, 'a'), "bcd"}, std::string(78, 'a') + " "},
        {{"vask2", "", "x"}, " x"},
    };
    for (const joining &c : cases) {
        std::vector<char *> argv;
        for (const std::string &word : c.words)
            argv.push_back(const_cast<char *>(word.c_str()));
        join_startup_arguments(int(argv.size()), argv.data());
        EXPECT_EQ(std::string(get_startup_arguments()), c.joined);
    }
}

TEST(StartupArguments, MeshAndTenWordsSetTheStartupOptions)
{
    struct parsing {
        const char *text;
        uint16 options;
        const char *level;      // none when no level is named
        uint16 network_number;
    };
    // 0x40 is set in every case; -mesh adds 0x1 and -ten adds 0x2, so both give 0x43. In "12-mesh"
    // the number ends at the hyphen.
    const parsing cases[] = {
        {"", 0x40, nullptr, 65535},
        {"-- -mesh mylevel", 0x41, "mylevel", 65535},
        {"-mesh mylevel -nosound", 0x41, "mylevel", 65535},
        {"-- -ten 3", 0x42, nullptr, 3},
        {"-ten 12-mesh a", 0x43, "a", 12},
        {"-mesh", 0x40, nullptr, 65535},          // no blank behind it: not recognised
        {"-mesh ", 0x41, "", 65535},              // a blank and nothing after it: an empty name
        {"-meshy x -tenth 4", 0x40, nullptr, 65535},
    };
    for (const parsing &c : cases) {
        SCOPED_TRACE(c.text);
        // Parsed options outlive a case: 0x43 from "-ten 12-mesh a" must not reach the next, which
        // expects 0x40.
        clear_shell_globals();
        parse_startup_arguments(c.text);
        EXPECT_EQ(get_startup_option_flags(), c.options);
        if (c.level) {
            EXPECT_EQ(get_startup_level_tag(), name_to_tag(c.level));
        }
        EXPECT_EQ(get_network_start_words().network_start_number, c.network_number);
        EXPECT_EQ(get_network_start_words().network_start_flag, c.options & 0x2 ? 1 : 0);
    }
}
