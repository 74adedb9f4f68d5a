/*
 * Exercises the configuration store and the command-line parser that fills it. Keys arrive through
 * direct inserts, profile files and options, and land in one store where a later write replaces an
 * earlier one; lookups read them back as text, number or truth value. The store and the option
 * table are process-wide, so the fixture resets them before every test, and some tests reset them
 * again between command lines. Command lines that end the program, such as help, version or an
 * unknown option, run in a child process whose exit status and output are examined.
 */
#include "shell/oker_config.h"
#include "shell/oker_paths.h"

#include "support/child_process.h"
#include "support/saved_variable.h"
#include "support/scratch_folder.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vask;

namespace {


// Turns a list of words into the argument array that main would receive and hands it to the
// parser. The strings and the pointers to them are members because remaining() reads the leftover
// words after scan() has returned.
class OkerConfig : public ::testing::Test {
protected:
    std::vector<std::string> words;
    std::vector<char *> arguments;

    void SetUp() override
    {
        oker_resetconfig();
    }

    // Parses a command line (the program name comes first) in this process.
    int scan(std::vector<std::string> command_line, const char *tail = nullptr)
    {
        words = std::move(command_line);
        words.insert(words.begin(), "vask2");
        arguments.clear();
        // The pointers are collected only after the program name is inserted, since the insertion
        // moves the strings and would leave earlier pointers dangling.
        for (std::string &word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        // With glibc, 0 rather than 1 also clears the parser's private state, such as its place
        // inside a group of letters like -sq.
        optind = 0;   // the parser starts afresh for every command line
        return oker_scanargs(int(words.size()), arguments.data(), tail);
    }

    // Gathers the words the parser did not take as options, up to the null pointer; no array at
    // all counts as no words.
    std::vector<std::string> remaining()
    {
        std::vector<std::string> rest;
        for (char **word = oker_remainingargs(); word && *word; ++word)
            rest.emplace_back(*word);
        return rest;
    }

    void register_game_options()
    {
        oker_addoption("direct-mouse", 'd', "Enable DGA Direct-Mouse", oker_argument_none);
        oker_addoption("alt-colors", 'a', "Use alternate colors for the map view", oker_argument_none);
        oker_addoption("sw-cursor", 'n', "Disable software mouse cursor", oker_argument_none);
    }
};

// Tells three states apart: a missing key, a key stored without a value, and a value. oker_lookup
// alone cannot, as it returns null for the first two while no fallback is set.
std::string value_of(const char *key)
{
    const char *value = nullptr;
    if (!oker_haskey(key, &value))
        return "<absent>";
    return value ? value : "<none>";
}

} // namespace

TEST_F(OkerConfig, ProfileLinesSetKeysAsWritten)
{
    scratch_folder folder;
    // A line splits at its first equals sign and blanks are trimmed only at the ends of each part,
    // so the second line gives the key name and a value that keeps its own equals sign and double
    // blanks. A line whose key or trimmed value is empty sets nothing.
    const std::string path = folder.write("userprofile.txt", "  speed = 5  \n"
                                                             "\tname\t=\ta = b  with  blanks\t\n"
                                                             "=nokey\n"
                                                             "novalue =   \n"
                                                             "no equals sign\n"
                                                             "#hash=1\n"
                                                             "crlf=yes\r\n"
                                                             "last=line without newline");
    EXPECT_EQ(oker_loadprofile(path.c_str()), 0);

    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {"speed", "5"},
        {"name", "a = b  with  blanks"},
        {"", "<absent>"},
        {"novalue", "<absent>"},
        {"no equals sign", "<absent>"},
        {"#hash", "1"},   // no comment syntax: the key starts with the number sign
        {"crlf", "yes"},
        {"last", "line without newline"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(value_of(c.key), c.value) << "key \"" << c.key << "\"";
}

TEST_F(OkerConfig, AMissingProfileChangesNothing)
{
    oker_insertconfig("speed", "3");
    // A missing file gives 0 just like a loaded one, so the result does not tell a caller which it
    // was.
    EXPECT_EQ(oker_loadprofile("/nonexistent/userprofile.txt"), 0);
    EXPECT_EQ(value_of("speed"), "3");
}

TEST_F(OkerConfig, AnOverlongProfileLineIsDroppedWholeNotSplitIntoSettings)
{
    scratch_folder folder;
    // Read in pieces of 8190 characters, the tail of the first line would set "evil".
    const std::string overlong = "note=" + std::string(8190 - 5, ' ') + "evil=1";
    // Five characters of key and equals sign plus 8185 make exactly 8190, the longest line still
    // accepted; the overlong one has 8196.
    const std::string longest = "edge=" + std::string(8190 - 5, 'y');
    const std::string path = folder.write("userprofile.txt", "before=1\n" + overlong + "\n" + longest + "\nafter=2\n");

    testing::internal::CaptureStderr();
    oker_loadprofile(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(value_of("evil"), "<absent>");
    EXPECT_EQ(value_of("note"), "<absent>");
    EXPECT_EQ(value_of("before"), "1");
    EXPECT_EQ(value_of("after"), "2");
    EXPECT_EQ(value_of("edge"), std::string(8185, 'y'));   // a line of 8190 characters is whole
    // The overlong line is second in the file, after before=1, and the message counts lines from
    // 1.
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
}

TEST_F(OkerConfig, KeysCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    oker_insertconfig("speed", "5");
    oker_insertconfig("SPEED", "7");
    EXPECT_EQ(oker_lookupint("Speed"), 7);
    EXPECT_EQ(value_of("speed"), "7");

    // A null value overwrites 7 but does not remove the key: oker_haskey still finds it, while the
    // lookups give null, false and 0.
    oker_insertconfig("speed", nullptr);   // the key stays, with no value
    EXPECT_EQ(value_of("speed"), "<none>");
    EXPECT_EQ(oker_lookup("speed"), nullptr);
    EXPECT_FALSE(oker_lookupbool("speed"));
    EXPECT_EQ(oker_lookupint("speed"), 0);
}

TEST_F(OkerConfig, LookupsReadValuesAndTheFallback)
{
    // Only a few words count as false, without regard to case, and other text is true. The text is
    // not converted to a number: 0 is false, yet 00 is true.
    const struct {
        const char *value;
        bool expected;
    } booleans[] = {
        {"false", false}, {"FALSE", false}, {"Off", false}, {"no", false}, {"0", false}, {"", false},
        {"00", true},     {"1", true},      {"yes", true},  {"on", true},  {"maybe", true},
    };
    for (const auto &c : booleans) {
        oker_insertconfig("flag", c.value);
        EXPECT_EQ(oker_lookupbool("flag"), c.expected) << "value \"" << c.value << "\"";
    }

    EXPECT_EQ(oker_lookup("absent"), nullptr);   // no fallback yet
    // An empty fallback turns the text lookup of an absent key from null into an empty string,
    // which still reads as false and 0.
    oker_setfallback("");
    EXPECT_STREQ(oker_lookup("absent"), "");
    EXPECT_FALSE(oker_lookupbool("absent"));
    EXPECT_EQ(oker_lookupint("absent"), 0);

    oker_insertconfig("count", "-12 monsters");
    oker_insertconfig("scale", "2.5");
    EXPECT_EQ(oker_lookupint("count"), -12);
    EXPECT_DOUBLE_EQ(oker_lookupfloat("scale"), 2.5);
}

TEST_F(OkerConfig, CommandLineOptionsSetTheirKeys)
{
    // An option stores under its long name whether it is given with one dash, two dashes or its
    // letter. Flags store 1; a required argument comes from the next word or follows an equals
    // sign. A plain word does not stop the parsing, so the last case still reads -f and leaves
    // word over.
    const struct {
        std::vector<std::string> command_line;
        std::vector<std::pair<const char *, const char *>> keys;
        std::vector<std::string> rest;
    } cases[] = {
        {{"-nosound"}, {{"nosound", "1"}}, {}},
        {{"--nosound"}, {{"nosound", "1"}}, {}},
        {{"-s"}, {{"nosound", "1"}}, {}},
        {{"-fullscreen", "--windowed", "-c"}, {{"fullscreen", "1"}, {"windowed", "1"}, {"nocdrom", "1"}}, {}},
        {{"--alt-colors", "-n", "-direct-mouse"}, {{"alt-colors", "1"}, {"sw-cursor", "1"}, {"direct-mouse", "1"}}, {}},
        {{"-level", "ten"}, {{"level", "ten"}}, {}},
        {{"--level=mesh"}, {{"level", "mesh"}}, {}},
        {{"-l", "mesh"}, {{"level", "mesh"}}, {}},
        // Words after "--" are the start-up words: never options.
        {{"-s", "--", "-mesh", "-w"}, {{"nosound", "1"}, {"windowed", "<absent>"}}, {"-mesh", "-w"}},
        {{"word", "-f"}, {{"fullscreen", "1"}}, {"word"}},
    };
    for (const auto &c : cases) {
        // Clears what the previous case set: the fourth stores windowed, which the ninth expects
        // to be absent.
        SetUp();
        register_game_options();
        oker_addoption("level", 'l', "", oker_argument_required);
        std::string line;
        for (const std::string &word : c.command_line)
            line += word + " ";
        EXPECT_EQ(scan(c.command_line), 0) << line;
        for (const auto &[key, value] : c.keys)
            EXPECT_EQ(value_of(key), value) << line << "key " << key;
        EXPECT_EQ(remaining(), c.rest) << line;
    }
}

TEST_F(OkerConfig, AMissingArgumentIsReportedOrMarksTheKey)
{
    oker_addoption("level", 'l', "", oker_argument_required);
    oker_addoption("port", 'p', "", oker_argument_optional_mark);

    testing::internal::CaptureStderr();
    // A missing argument is reported but does not end the process, unlike an unknown option, so no
    // child is needed. The message names the option by its letter although -level was given.
    scan({"-level"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Missing argument for option -l\n");
    EXPECT_EQ(value_of("level"), "<absent>");

    SetUp();
    oker_addoption("level", 'l', "", oker_argument_required);
    oker_addoption("port", 'p', "", oker_argument_optional_mark);
    testing::internal::CaptureStderr();
    scan({"-s", "--port"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The optional-mark kind stores the key with a null value, which shows that the option was
    // given without an argument.
    EXPECT_EQ(value_of("port"), "<none>");
    EXPECT_EQ(value_of("nosound"), "1");
}

TEST_F(OkerConfig, HelpPrintsTheUsageAndExitsWithZero)
{
    register_game_options();
    const child_result result = run_in_child([&] { scan({"--help"}, "\n\nTAIL\n"); });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    const std::string expected = "\nUsage: vask2 [options]\n"
                                 "\t[-h | --help]\t\tDisplay this help message\n"
                                 "\t[-v | --version]\tDisplay the game version\n"
                                 "\t[-f | --fullscreen]\tRun the game fullscreen\n"
                                 "\t[-w | --windowed]\tRun the game in a window\n"
                                 "\t[-s | --nosound]\tDo not access the soundcard\n"
                                 "\t[-c | --nocdrom]\tDo not access the CD-ROM\n"
                                 "\t[-d | --direct-mouse]\tEnable DGA Direct-Mouse\n"
                                 "\t[-a | --alt-colors]\tUse alternate colors for the map view\n"
                                 "\t[-n | --sw-cursor]\tDisable software mouse cursor\n"
                                 "\n\nTAIL\n\n";
    // Must hold before the next line: with shorter output the unsigned subtraction would wrap and
    // substr would throw.
    ASSERT_GE(result.out.size(), expected.size());
    EXPECT_EQ(result.out.substr(result.out.size() - expected.size()), expected);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n') - std::count(expected.begin(), expected.end(), '\n'), 4)
        << "four header lines come first";
}

TEST_F(OkerConfig, VersionPrintsTheVersionAndGlibcLines)
{
    oker_versionstring = "Vask II: Duskmoren for Linux, version 1.3 #2\n";
    for (const char *option : {"-v", "--version", "-version"}) {
        const child_result result = run_in_child([&] { scan({option, "-s"}); });
        EXPECT_EQ(result.exit_status, 0) << option;
        EXPECT_EQ(result.out, "Vask II: Duskmoren for Linux, version 1.3 #2\nBuilt with glibc-2.1\n") << option;
    }
    // The pointer is global and would otherwise carry the version text into later tests.
    oker_versionstring = nullptr;
}

TEST_F(OkerConfig, AnUnknownOptionPrintsTheUsageToStandardErrorAndFails)
{
    // The first line names what was wrong, as other command-line tools do.
    struct unknown {
        const char *option;
        const char *first_line;
    };
    // An unknown name and an unknown letter inside a group are worded differently: in -sq the s is
    // accepted and only q is refused.
    const unknown cases[] = {
        {"--bogus", "vask2: unrecognized option '--bogus'\n"},
        {"-bogus", "vask2: unrecognized option '-bogus'\n"},
        {"-x", "vask2: unrecognized option '-x'\n"},
        {"-nosounds", "vask2: unrecognized option '-nosounds'\n"},
        {"-sq", "vask2: invalid option -- 'q'\n"},
    };
    for (const unknown &c : cases) {
        const child_result result = run_in_child([&] { scan({"-s", c.option}, "TAIL"); });
        EXPECT_EQ(result.exit_status, 2) << c.option;
        EXPECT_EQ(result.out, "") << c.option;
        EXPECT_EQ(result.err.substr(0, std::strlen(c.first_line)), c.first_line) << c.option;
        EXPECT_NE(result.err.find("Usage: vask2 [options]\n"), std::string::npos) << c.option;
        EXPECT_NE(result.err.find("TAIL\n"), std::string::npos) << c.option;
    }
}

TEST_F(OkerConfig, ASeventeenthOptionRowIsIgnored)
{
    // The table holds 16 rows: the six built-in options and these ten fill it.
    const char letters[] = "ABCDEFGHIJ";   // rows 6 to 15
    for (int i = 0; i < 10; ++i)
        oker_addoption((std::string("extra") + letters[i]).c_str(), letters[i], "", oker_argument_none);
    // This row finds no room, so its name is later refused as an unknown option, with status 2.
    oker_addoption("seventeenth", 'Z', "", oker_argument_none);

    EXPECT_EQ(scan({"-J", "--extraA"}), 0);
    EXPECT_EQ(value_of("extraJ"), "1");
    EXPECT_EQ(value_of("extraA"), "1");
    const child_result result = run_in_child([&] { scan({"--seventeenth"}); });
    EXPECT_EQ(result.exit_status, 2);
}

TEST_F(OkerConfig, LaterSourcesWinOverEarlierOnes)
{
    saved_variable home("HOME");
    scratch_folder folder;
    setenv("HOME", folder.path.c_str(), 1);
    oker_storegamename("vask2_demo");
    testing::internal::CaptureStdout();
    oker_findpaths("/nonexistent/vask2");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(std::string(oker_prefsdir()), folder.path + "/.oker/vask2_demo");

    folder.write(".oker/userprofile.txt", "speed=5\nshared=only\nnosound=1\nwindowed=yes\n");
    folder.write(".oker/vask2_demo/userprofile.txt", "SPEED=7\nnosound=0\ngame=only\n");
    // Profiles load before the command line is scanned because a later write wins: speed goes from
    // 5 to 7 when the game's file follows the shared one, and windowed from yes to 1 when -w is
    // scanned.
    oker_loadprofiles();
    scan({"-w", "--", "-nosound"});

    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {"speed", "7"},      // the per-game file over the shared one
        {"shared", "only"},
        {"game", "only"},
        {"nosound", "0"},    // the words after "--" are no options
        {"windowed", "1"},   // the command line over the shared file
        {"absent", "<absent>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(value_of(c.key), c.value) << c.key;
    EXPECT_STREQ(oker_lookup("absent"), "");   // the profiles set an empty fallback
}
