// The replay tool against the program: a battle on the first level recorded with the
// program's own tables, its state trace written as it runs; the tool, which sets up
// a game with the game tables alone (nothing drawn or heard), plays the film back to
// the same trace at every tick and reports it clean, also as the other team's player
// and after another game in the same process.
// Its comparer names the first tick and part of a changed trace and the field of a
// changed dump, and it refuses a damaged film, also in its listing of commands; it
// reads a film as the game stores it; its link closure holds no display, sound or
// renderer.
#include "film_fixture.h"

#include "program/program_tables.h"
#include "program/state_trace.h"
#include "simulation/commands.h"

#include <sys/wait.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace film_test;
namespace fs = std::filesystem;

namespace {

struct tool_run {
    int status = -1;
    std::string output;
};

// The tool with the arguments (each quoted for the shell), its standard output kept.
// (The pieces are appended: GCC 12 warns falsely of overlapping copies in literal + string.)
tool_run run_tool(std::initializer_list<std::string> arguments)
{
    std::string command = "'";
    command.append(VASK2_REPLAY).append("'");
    for (const std::string &argument : arguments)
        command.append(" '").append(argument).append("'");
    command.append(" 2>/dev/null");
    tool_run run;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string read_text(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_bytes(const fs::path &path, const bytes &data)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

struct replay_tool : program_tables_folder {
    // Level one with both armies: the player's army sent at the enemy every second;
    // the trace written from the first tick to the last.
    void record_battle(const fs::path &trace_path, int32 ticks, int16 type = _game_type_single_player)
    {
        FILE *trace = std::fopen(trace_path.c_str(), "w");
        ASSERT_NE(trace, nullptr);
        write_state_trace_header(trace);
        state_trace_writer writer;
        writer.trace = trace;
        start_state_trace(&writer);
        new_game_parameters parameters = two_army_parameters(type, 0x7EC0);
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < ticks && update < 4 * ticks; ++update) {
            if (update % 30 == 0 && g.phase != _phase_pregame) {
                const std::vector<int16> ours = team_units(0, true), theirs = team_units(1, true);
                const uint8 flags[2] = {};
                if (!ours.empty() && !theirs.empty())
                    send_attack_command(NONE, flags, int16(min_of<size_t>(ours.size(), maximum_command_monsters)),
                                        ours.data(), int16(min_of<size_t>(theirs.size(), maximum_command_monsters)),
                                        theirs.data());
            }
            g.speed_index = number_of_speeds - 1;
            update_world(1);
        }
        stop_state_trace();
        std::fclose(trace);
        EXPECT_EQ(dispose_current_map(), 0);
    }
};

} // namespace

TEST_F(replay_tool, PlaysTheProgramsFilmToTheSameTraceAndReportsItClean)
{
    const fs::path folder = root;
    record_battle(folder / "recorded.trace", 600);
    const uint32 working = find_working_film();
    ASSERT_NE(working, uint32(NONE));
    write_bytes(folder / "battle.film", tag_bytes(working));
    const std::string data = VASK_TEST_DATA_DIR, film = (folder / "battle.film").string();

    const tool_run played = run_tool({"--data", data, "--trace", (folder / "played.trace").string(), film});
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("out of sync: no"), std::string::npos) << played.output;
    // The film ends with its last command, before the recording's last tick: the
    // traces agree as far as both go.
    const tool_run compared =
        run_tool({"--compare", (folder / "recorded.trace").string(), (folder / "played.trace").string()});
    EXPECT_EQ(compared.output.find("first differing tick"), std::string::npos)
        << "the tool's game parts from the program's:\n" << compared.output;
    const std::string replayed = read_text(folder / "played.trace");
    EXPECT_GT(std::count(replayed.begin(), replayed.end(), '\n'), 500);

    // As the other team's player the world is the same.
    const tool_run other = run_tool({"--data", data, "--as-player", "1", "--trace", (folder / "other.trace").string(), film});
    EXPECT_EQ(other.status, 0) << other.output;
    EXPECT_EQ(read_text(folder / "other.trace"), replayed);

    // Each of two films played after the other in the same process gives the trace it
    // gives in a process of its own: nothing of the earlier game (globals, generators,
    // pools, caches, the map actions' run-time state) carries over.
    record_battle(folder / "demo.recorded.trace", 90, _game_type_demo);
    write_bytes(folder / "demo.film", tag_bytes(find_working_film()));
    const std::string demo = (folder / "demo.film").string();
    EXPECT_EQ(run_tool({"--data", data, "--trace", (folder / "demo.trace").string(), demo}).status, 0);
    const struct {
        std::string later, earlier, alone;
    } pairs[] = {{film, demo, "played.trace"}, {demo, film, "demo.trace"}};
    for (const auto &pair : pairs) {
        const tool_run after = run_tool({"--data", data, "--after", pair.earlier, "--trace", (folder / "after.trace").string(), pair.later});
        EXPECT_EQ(after.status, 0) << after.output;
        const tool_run compared_after = run_tool({"--compare", (folder / pair.alone).string(), (folder / "after.trace").string()});
        EXPECT_EQ(compared_after.status, 0) << pair.later << " played after " << pair.earlier << ":\n" << compared_after.output;
    }
}

TEST_F(replay_tool, TheComparerNamesTheFirstDifferingTickPartAndField)
{
    const fs::path folder = root;
    record_battle(folder / "recorded.trace", 200);
    write_bytes(folder / "battle.film", tag_bytes(find_working_film()));
    const std::string data = VASK_TEST_DATA_DIR, film = (folder / "battle.film").string();
    const std::string recorded = (folder / "recorded.trace").string();

    // A trace with one part of tick 150 changed.
    std::string trace = read_text(folder / "recorded.trace");
    const size_t line = trace.find("\n150 ");
    ASSERT_NE(line, std::string::npos);
    const size_t part = trace.find(' ', trace.find(' ', line + 1) + 1) + 1 + 9 * 3;   // the paths' column
    trace[part] = trace[part] == '0' ? '1' : '0';
    std::ofstream(folder / "changed.trace") << trace;
    const tool_run compared = run_tool({"--compare", recorded, (folder / "changed.trace").string()});
    EXPECT_EQ(compared.status, 1);
    EXPECT_NE(compared.output.find("first differing tick: 150"), std::string::npos) << compared.output;
    EXPECT_NE(compared.output.find("part paths:"), std::string::npos) << compared.output;
    EXPECT_EQ(run_tool({"--compare", recorded, recorded}).status, 0);

    // Dumps at tick 120: one changed value is named by element and field.
    const tool_run dumped =
        run_tool({"--data", data, "--until", "121", "--dump-at", "120", "--dump", (folder / "a.dump").string(), film});
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    std::string dump = read_text(folder / "a.dump");
    const size_t energy = dump.find("].energy = ");
    ASSERT_NE(energy, std::string::npos);
    const size_t start = dump.rfind('\n', energy) + 1, end = dump.find('\n', energy);
    const std::string field = dump.substr(start, dump.find(" = ", start) - start);
    dump.replace(start, end - start, std::string(field).append(" = -7"));
    std::ofstream(folder / "b.dump") << dump;
    const tool_run dumps = run_tool({"--compare-dumps", (folder / "a.dump").string(), (folder / "b.dump").string()});
    EXPECT_EQ(dumps.status, 1);
    EXPECT_NE(dumps.output.find("part monsters"), std::string::npos) << dumps.output;
    EXPECT_NE(dumps.output.find(std::string(field).append(": ")), std::string::npos) << dumps.output;
    EXPECT_NE(dumps.output.find("against -7"), std::string::npos) << dumps.output;

    const tool_run commands = run_tool({"--commands", film, "--before", "150", "--ticks", "150"});
    EXPECT_EQ(commands.status, 0);
    EXPECT_NE(commands.output.find("type "), std::string::npos) << commands.output;
}

// A film kept as the game keeps it, a local tag file whose tag header comes first,
// lists and plays as the film alone does; a film cut short, or cut inside a block's
// head, a block or a command, has its listing refused at the damage.
TEST_F(replay_tool, ReadsAFilmAsTheGameStoresItAndRefusesTheListingOfACutFilm)
{
    const fs::path folder = root;
    record_battle(folder / "recorded.trace", 200);
    const bytes film = tag_bytes(find_working_film());
    ASSERT_GT(film.size(), 2700u);
    // The working film's own file in the per-user folder: its tag header, then the film.
    bytes stored;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.file_size() != film.size() + 64)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (std::equal(film.begin(), film.end(), b.begin() + 64))
            stored = b;
    }
    ASSERT_FALSE(stored.empty()) << "the working film's file was not found";
    bytes zeroed = stored;   // a tag header of zeros: the recording's header after it still tells
    std::fill(zeroed.begin(), zeroed.begin() + 64, uint8(0));
    write_bytes(folder / "plain.film", film);
    write_bytes(folder / "stored.film", stored);
    write_bytes(folder / "zeroed.film", zeroed);
    const std::string data = VASK_TEST_DATA_DIR;
    const tool_run listed = run_tool({"--commands", (folder / "plain.film").string(), "--before", "200", "--ticks", "200"});
    const tool_run played = run_tool({"--data", data, (folder / "plain.film").string()});
    ASSERT_EQ(listed.status, 0) << listed.output;
    ASSERT_EQ(played.status, 0) << played.output;
    for (const char *name : {"stored.film", "zeroed.film"}) {
        const std::string path = (folder / name).string();
        const tool_run l = run_tool({"--commands", path, "--before", "200", "--ticks", "200"});
        EXPECT_EQ(l.status, 0) << name << l.output;
        EXPECT_EQ(l.output, listed.output) << name;
        const tool_run p = run_tool({"--data", data, path});
        EXPECT_EQ(p.status, 0) << name << p.output;
        EXPECT_EQ(p.output, played.output) << name;
    }

    // Where the film is cut: inside the first block's head, its commands, and the
    // last byte; and a film whose first block claims more than a block holds.
    const size_t first_block = read_u32(film, 4);
    bytes oversized = film;
    oversized[first_block + 4] = 0xFF;
    const struct {
        const char *name;
        bytes data;
    } damaged[] = {{"cut in a block's head", bytes(film.begin(), film.begin() + long(first_block + 5))},
                   {"cut in a block", bytes(film.begin(), film.begin() + long(first_block + 30))},
                   {"cut by a byte", bytes(film.begin(), film.end() - 1)},
                   {"a block too long", oversized}};
    for (const auto &d : damaged) {
        write_bytes(folder / "damaged.film", d.data);
        const tool_run r = run_tool({"--commands", (folder / "damaged.film").string(), "--before", "200"});
        EXPECT_EQ(r.status, 2) << d.name << ": " << r.output;
        EXPECT_NE(r.output.find("damaged"), std::string::npos) << d.name << ": " << r.output;
    }
}

// Films kept beside the tests: one as the game stored it, and films cut short, one inside
// its first block and two exactly where a block ends (after the first block, and where
// the first block would start). The listing of their commands refuses what the playing
// refuses: a film ends only with its block flagged last. What the whole blocks before a
// cut hold is listed still.
TEST_F(replay_tool, TheListingRefusesTheFilmsThePlayingRefusesAFilmCutAtABlocksEndIncluded)
{
    const std::string films = VASK_SOURCE_DIR "/tests/program/replay_films/";
    const struct {
        const char *name;
        int status;
        const char *listed;
    } cases[] = {{"film-as-stored", 0, "65 commands from tick 0"},
                 {"film-cut-3000", 2, "0 commands from tick 0"},
                 {"film-cut-after-a-block", 2, "37 commands from tick 0"},
                 {"film-cut-at-the-first-block", 2, "0 commands from tick 0"}};
    for (const auto &c : cases) {
        const std::string film = films + c.name;
        const tool_run listed = run_tool({"--commands", film, "--before", "100000", "--ticks", "100000"});
        const tool_run played = run_tool({"--data", VASK_TEST_DATA_DIR, film});
        EXPECT_EQ(played.status, c.status) << c.name << ": " << played.output;
        EXPECT_EQ(listed.status, c.status) << c.name << ": " << listed.output;
        EXPECT_NE(listed.output.find(c.listed), std::string::npos) << c.name << ": " << listed.output;
        EXPECT_EQ(listed.output.find("damaged") != std::string::npos, c.status != 0) << c.name << ": " << listed.output;
    }
}

TEST_F(replay_tool, RefusesADamagedFilmAndLinksNoDisplaySoundOrRenderer)
{
    const fs::path folder = root;
    write_bytes(folder / "short.film", bytes(100, 0x5A));
    const tool_run refused = run_tool({"--data", VASK_TEST_DATA_DIR, (folder / "short.film").string()});
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("refused"), std::string::npos) << refused.output;
    EXPECT_EQ(run_tool({"--no-such-option"}).status, 64);

    // What the tool needs of shared libraries: the C and C++ runtimes alone.
    std::string objdump = "objdump -p '";
    objdump.append(VASK2_REPLAY).append("'");
    FILE *pipe = popen(objdump.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string needed;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        if (std::strstr(buffer, "NEEDED"))
            needed += buffer;
    pclose(pipe);
    EXPECT_NE(needed.find("libc.so"), std::string::npos) << needed;
    for (const char *library : {"SDL", "X11", "smpeg", "ssl", "crypto", "asound"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
    // Nor the renderer's, the sound's or the interface's code, linked statically.
    std::string nm = "nm -C '";
    nm.append(VASK2_REPLAY).append("'");
    pipe = popen(nm.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    while (std::fgets(buffer, sizeof buffer, pipe))
        symbols += buffer;
    pclose(pipe);
    for (const char *procedure : {"vask::render_view", "vask::initialize_sounds", "vask::draw_interface_text_line",
                                  "vask::initialize_screen"})
        EXPECT_EQ(symbols.find(procedure), std::string::npos) << procedure;
}
