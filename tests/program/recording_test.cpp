#include "film_fixture.h"
#include "menu_fixture.h"

#include "bitmap_dialogs/dialogs.h"
#include "cseries/string_utilities.h"
#include "interface/game_dialogs.h"
#include "interface/picture_controls.h"
#include "interface/screen_text.h"
#include "program/interface_hooks.h"
#include "shell/oker_signals.h"
#include "support/child_process.h"
#include "tag_files/local_tags.h"

#include <cstring>
#include <csignal>
#include <sys/resource.h>

using namespace film_test;

namespace {

struct films : film_folder {
    // Records the commands as the world clock would, then ends the map at end_time.
    tag record_film(const std::vector<bytes> &commands, int32 end_time,
                    const new_game_parameters &parameters = level_parameters(_game_type_single_player))
    {
        start_game(parameters);
        for (const bytes &command : commands)
            record_command(command.data());
        get_game_data()->game_time = end_time;
        dispose_recording_for_map();
        return get_recording_subgroup();
    }

    bytes working_film_bytes()
    {
        const uint32 film = find_working_film();
        EXPECT_NE(film, uint32(NONE));
        return film == uint32(NONE) ? bytes() : tag_bytes(film);
    }

    // Reads blocks until the film has given every command.
    std::vector<bytes> play_all(tag subgroup)
    {
        new_game_parameters parameters;
        EXPECT_TRUE(begin_playback(subgroup, true, &parameters));
        std::vector<bytes> taken;
        for (int update = 0; update < 1000 && get_recording_state() == _recording_playing; ++update) {
            read_film_commands(1);
            const std::vector<bytes> commands = incoming_commands();
            taken.insert(taken.end(), commands.begin(), commands.end());
        }
        return taken;
    }
};

struct saved_games : films {
    static inline std::vector<uint32> screen;
    static constexpr const char *saved_name = "Before the bridge";

    // What the save-name dialog showed when it was answered.
    static inline int32 name_dialogs_answered = 0;
    static inline int16 snapshot_width = 0, snapshot_height = 0;

    // The saved-game name dialog is answered: OK with the name, or cancel.
    static void answer_name_dialog(int16 hit, const char *name = saved_name)
    {
        name_dialogs_answered = 0;
        snapshot_width = snapshot_height = 0;
        menu_test::answer_save_name_dialog(hit, name);
        menu_test::script.steps.push_front([] {
            ++name_dialogs_answered;
            if (const snapshot_record *snapshot = get_snapshot_record(get_frontmost_dialog(), _save_name_snapshot);
                snapshot && (snapshot->flags & 1)) {
                snapshot_width = snapshot->width;
                snapshot_height = snapshot->height;
            }
        });
    }

    // The saved game the name dialog made, or NONE.
    static tag created()
    {
        static uint32 identifiers[maximum_tags_of_group];
        const int16 count = get_tags_of_group(saved_game_group_tag, identifiers);
        for (int16 i = 0; i < count; ++i)
            if (std::strcmp(get_tag_name(identifiers[i]), saved_name) == 0)
                return get_tag_subgroup(identifiers[i]);
        return tag(NONE);
    }

    static bool render_snapshot(int16 width, int16 height, const void **pixels, int32 *row_bytes, int16 *format)
    {
        screen.assign(size_t(width) * height, 0);
        for (size_t i = 0; i < screen.size(); ++i)
            screen[i] = uint32(i * 0x010203u) & 0xFFFFFF;
        *pixels = screen.data();
        *row_bytes = width * 4;
        *format = _snapshot_32_bit;
        return true;
    }

    static void get_camera(int32 *x, int32 *y, uint16 *facing, int32 *zoom)
    {
        *x = 70000;
        *y = -1234;
        *facing = 0x4000;
        *zoom = 300;
    }

    static void get_message_history(message_history_line *lines, int16 *count)
    {
        lines[0].player = 2;
        std::strcpy(lines[0].text, "Hold the ford");
        lines[1].player = -1;
        std::strcpy(lines[1].text, "Reinforcements");
        *count = 2;
    }

    void SetUp() override
    {
        films::SetUp();
        recording_hooks &procedures = get_recording_hooks();
        procedures.render_snapshot = render_snapshot;
        procedures.get_camera = get_camera;
        procedures.get_message_history = get_message_history;
        start_modules_of_program_tables(nullptr);
        menu_test::answer_dialogs_by_script();
        answer_name_dialog(_chooser_ok);
    }

    void TearDown() override
    {
        menu_test::stop_answering_dialogs();
        films::TearDown();
    }
};

} // namespace

TEST_F(films, ARecordedFilmHoldsItsHeaderItsCommandsInBlocksAndItsEndTime)
{
    const std::vector<bytes> commands = {stamped(make_command(3, 20), 5), stamped(make_command(0, 4), 6),
                                         stamped(make_command(7, 100), 9)};
    const new_game_parameters parameters = level_parameters(_game_type_single_player);
    record_film(commands, 77, parameters);
    EXPECT_EQ(get_recording_state(), _recording_idle);

    const bytes film = working_film_bytes();
    ASSERT_GE(film.size(), 2600u);
    EXPECT_EQ(read_u16(film, 0), 3);     // version
    EXPECT_EQ(read_u16(film, 2), 0);     // a film
    EXPECT_EQ(read_u32(film, 4), 2600u); // no initializers: the blocks follow the header
    EXPECT_EQ(read_u32(film, 8), 77u);   // end time
    EXPECT_EQ(read_u32(film, 12), 2600u);
    EXPECT_EQ(read_u32(film, 16), 0u);
    EXPECT_EQ(read_u32(film, 20), 2600u);
    EXPECT_EQ(read_u32(film, 28), 2600u);
    EXPECT_EQ(read_u32(film, 32), 0u);
    new_game_parameters stored;
    std::memcpy(&stored, film.data() + 36, sizeof stored);
    byte_swap_new_game_parameters(&stored);
    EXPECT_EQ(std::memcmp(&stored, &parameters, sizeof stored), 0);

    // Command type 0 is never recorded; the rest in one final block.
    const std::vector<stored_block> blocks = film_blocks(film);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].flags, 1u);
    EXPECT_EQ(blocks[0].command_count, 2);
    bytes expected = commands[0];
    expected.insert(expected.end(), commands[2].begin(), commands[2].end());
    EXPECT_EQ(blocks[0].commands, expected);
}

TEST_F(films, ACommandThatDoesNotFitTheBlockWritesTheBufferedOnesFirst)
{
    // 100 buffered bytes and a command of 2000.
    const std::vector<bytes> commands = {stamped(make_command(2, 50), 1), stamped(make_command(2, 34), 1),
                                         stamped(make_command(4, 1992), 2)};
    record_film(commands, 10);
    const std::vector<stored_block> blocks = film_blocks(working_film_bytes());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].flags, 0u);
    EXPECT_EQ(blocks[0].commands.size(), 100u);
    EXPECT_EQ(blocks[0].command_count, 2);
    EXPECT_EQ(blocks[1].flags, 1u);
    EXPECT_EQ(blocks[1].commands.size(), 2000u);

    // Exactly 2048 bytes still fit one block.
    record_film({stamped(make_command(2, 2040), 1), stamped(make_command(2, 0), 2)}, 10);
    const std::vector<stored_block> full = film_blocks(working_film_bytes());
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].commands.size(), 2048u);
    EXPECT_EQ(full[1].commands.size(), 8u);
}

TEST_F(films, AGameThatEndsWithNothingPendingEndsWithAnEmptyFinalBlock)
{
    record_film({}, 30);
    const bytes film = working_film_bytes();
    const std::vector<stored_block> blocks = film_blocks(film);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].flags, 1u);
    EXPECT_EQ(blocks[0].command_count, 0);
    EXPECT_TRUE(blocks[0].commands.empty());
    EXPECT_EQ(film.size(), 2600u + 8);
}

TEST_F(films, NetworkGamesLevelsAndDemosAreRecordedButNotTheTutorial)
{
    struct recorded {
        int16 type;
        tag map;
        bool recorded;
    };
    const recorded cases[] = {
        {_game_type_single_player, four_cc("tst1"), true},
        {_game_type_single_player, tutorial_level, false},
        {_game_type_network, tutorial_level, true},
        {_game_type_playback, four_cc("tst1"), false},
        {_game_type_demo, four_cc("tst1"), true},
        {_game_type_demo, tutorial_level, false},
    };
    for (const recorded &c : cases) {
        SCOPED_TRACE(c.type);
        start_game(level_parameters(c.type, c.map));
        EXPECT_EQ(get_recording_state() == _recording_recording, c.recorded);
        get_game_data()->game_type = uint16(c.type);
        get_new_game_parameters()->map_tag = c.map;
        EXPECT_EQ(can_save_game(), c.type == _game_type_single_player && c.map != tutorial_level);
        dispose_recording_for_map();
        EXPECT_EQ(get_recording_state(), _recording_idle);
    }
}

TEST_F(films, PlaybackGivesBackEveryCommandInOrderBlockByBlock)
{
    std::vector<bytes> commands;
    for (int32 i = 0; i < 200; ++i)
        commands.push_back(stamped(make_command(int16(2 + i % 14), 20 + i % 90, uint8(i)), i / 3));
    const tag film = record_film(commands, 80);

    new_game_parameters parameters;
    ASSERT_TRUE(open_film(film, &parameters, true));
    EXPECT_EQ(get_recording_state(), _recording_film_opened);
    EXPECT_EQ(parameters.game_type, _game_type_playback);
    EXPECT_TRUE(film_is_single_player());
    EXPECT_TRUE(film_keeps_player_view());
    EXPECT_EQ(parameters.local_player_index, 0);
    EXPECT_FALSE(film_playback_done());
    dispose_recording_for_map();
    EXPECT_EQ(get_recording_state(), _recording_playing);

    EXPECT_EQ(play_all(film), commands);
    EXPECT_EQ(get_recording_state(), _recording_all_blocks_read);
    EXPECT_FALSE(film_playback_done());
    get_game_data()->game_time = 80;
    read_film_commands(1);
    EXPECT_EQ(get_recording_state(), _recording_playback_over);
    EXPECT_TRUE(film_playback_done());
}

// A failed assertion in the middle of a game ends the process through the exit
// handlers: the film recorded up to it gets its last block and plays back whole.
TEST_F(films, AFilmRecordedUpToAnAssertionPlaysBack)
{
    std::vector<bytes> commands;
    for (int32 i = 0; i < 120; ++i)
        commands.push_back(stamped(make_command(int16(2 + i % 14), 20 + i % 90, uint8(i)), i / 3));
    const child_result result = run_in_child([&] {
        oker_trapsignals();
        start_game(level_parameters(_game_type_single_player));
        for (const bytes &command : commands)
            record_command(command.data());
        get_game_data()->game_time = 40;
        std::abort();
    });
    ASSERT_EQ(result.exit_status, 6) << result.err;

    // The child's film, as the next start finds it.
    ASSERT_TRUE(load_tag_files(nullptr, 0, NONE));
    const uint32 film = find_working_film();
    ASSERT_NE(film, uint32(NONE));
    EXPECT_EQ(read_u32(tag_bytes(film), 8), 40u);   // its end time
    EXPECT_EQ(play_all(get_tag_subgroup(film)), commands);
    EXPECT_EQ(get_recording_state(), _recording_all_blocks_read);
}

TEST_F(films, AFilmNeverLetsTheWorldRunPastTheCommandsItHasRead)
{
    // Commands dense enough that a block lasts fewer ticks than the fastest update runs.
    std::vector<bytes> commands;
    for (int32 i = 0; i < 400; ++i)
        commands.push_back(stamped(make_command(5, 92), i / 2));
    const tag film = record_film(commands, 200);
    new_game_parameters parameters;
    ASSERT_TRUE(begin_playback(film, true, &parameters));
    game_data_record &g = *get_game_data();
    int32 executed = 0, late = 0;
    for (int update = 0; update < 100 && g.game_time < 200; ++update) {
        read_film_commands(64);
        // The world runs every tick it may, as fast as the fastest speed lets it.
        for (; g.game_time < g.ticks_available; ++g.game_time) {
            while (const void *command = dequeue_incoming_command(g.game_time)) {
                ++executed;
                late += command_time(command) != g.game_time;
            }
        }
    }
    EXPECT_EQ(g.game_time, 200);
    EXPECT_EQ(executed, 400);
    EXPECT_EQ(late, 0);
}

// The game's own film opened while it is still being recorded (no map disposed first):
// the recording is finished before its header is read, so the film opened knows its
// end, and its playback gives every command and stops the world at the tick the game
// had reached, not at the first tick.
TEST_F(films, AFilmOpenedWhileStillBeingRecordedPlaysToWhereTheRecordingStopped)
{
    std::vector<bytes> commands;
    for (int32 i = 0; i < 60; ++i)
        commands.push_back(stamped(make_command(int16(2 + i % 14), 20 + i % 90, uint8(i)), i));
    start_game(level_parameters(_game_type_single_player));
    for (const bytes &command : commands)
        record_command(command.data());
    get_game_data()->game_time = 75;
    ASSERT_EQ(get_recording_state(), _recording_recording);
    const tag film = get_recording_subgroup();

    new_game_parameters parameters;
    ASSERT_TRUE(begin_playback(film, true, &parameters));
    game_data_record &g = *get_game_data();
    int32 executed = 0;
    for (int update = 0; update < 1000 && !film_playback_done(); ++update) {
        read_film_commands(4);
        for (; g.game_time < g.ticks_available; ++g.game_time)
            while (dequeue_incoming_command(g.game_time))
                ++executed;
    }
    EXPECT_TRUE(film_playback_done());
    EXPECT_EQ(executed, 60);
    EXPECT_EQ(g.game_time, 75) << "the playback's end";
}

// A film recorded on a disk that fills up (here the file-size limit, reached in the
// third of its blocks): the player is to be told that it could not be recorded whole,
// where it stops and the system's reason. What was written whole stays the working
// film: it ends at the earliest command it lost and plays to there, without a hole.
// The working film of the game before, whole, is kept beside it, not replaced by it.
TEST_F(films, AFilmCutByAFullDiskPlaysToItsCutAndKeepsTheFilmBefore)
{
    // The game before: a whole film.
    const tag before = record_film({stamped(make_command(3, 20), 5)}, 77);
    const bytes earlier = working_film_bytes();
    ASSERT_FALSE(earlier.empty());
    (void)before;

    // Eight commands of 1,024 bytes, two to a block of 2,056 bytes on the disk after
    // the tag header (64 bytes) and the film's header (2,600): the third block's header
    // fits below the limit, its commands do not.
    std::vector<bytes> commands;
    for (int32 i = 0; i < 8; ++i)
        commands.push_back(stamped(make_command(2, 1024 - command_header_size, uint8(i)), 10 * i));
    const rlim_t limit = 64 + 2600 + 2 * 2056 + 8;
    const child_result result = run_in_child([&] {
        start_game(level_parameters(_game_type_single_player));
        signal(SIGXFSZ, SIG_IGN);
        const rlimit file_size = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &file_size);
        for (const bytes &command : commands)
            record_command(command.data());
        get_game_data()->game_time = 90;
        std::fprintf(stderr, "told before the end: %s\n", film_recording_failure());
        finish_recording();
        std::fprintf(stderr, "told: %s\n", film_recording_failure());
        std::fflush(nullptr);
        _exit(0);
    });
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto line_after = [&](const std::string &label) {
        const size_t at = result.err.find(label);
        return at == std::string::npos
                   ? std::string()
                   : result.err.substr(at + label.size(), result.err.find('\n', at) - at - label.size());
    };
    // Told as soon as the block could not be written, while the game runs.
    const std::string told = line_after("told before the end: ");
    EXPECT_EQ(told.rfind("It stops at 0:01 of the game: its file could not be written: '", 0), 0u) << told;
    EXPECT_NE(told.find("recordings/Last Recording"), std::string::npos) << told;
    const std::string cause = std::string(": ") + std::strerror(EFBIG) + ".";
    EXPECT_TRUE(told.size() > cause.size() && told.compare(told.size() - cause.size(), cause.size(), cause) == 0)
        << told << " does not end with its cause";

    // The child's films, as the next start finds them.
    ASSERT_TRUE(load_tag_files(nullptr, 0, NONE));
    const uint32 film = find_working_film();
    ASSERT_NE(film, uint32(NONE));
    const bytes cut = tag_bytes(film);
    EXPECT_NE(cut, earlier) << "the film before is still the working film";
    EXPECT_EQ(read_u32(cut, 8), 40u) << "the cut film's end: the earliest command it lost";
    const std::vector<stored_block> blocks = film_blocks(cut);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[2].flags, 1u);
    EXPECT_EQ(blocks[2].command_count, 0);
    EXPECT_EQ(play_all(get_tag_subgroup(film)), std::vector<bytes>(commands.begin(), commands.begin() + 4));
    EXPECT_EQ(get_recording_state(), _recording_all_blocks_read);
    dispose_recording_for_map();

    static uint32 identifiers[maximum_tags_of_group];
    const int16 count = get_tags_of_group(recording_group_tag, identifiers);
    uint32 kept = uint32(NONE);
    for (int16 i = 0; i < count; ++i)
        if (std::strcmp(get_tag_name(identifiers[i]), "Earlier Recording") == 0)
            kept = identifiers[i];
    ASSERT_NE(kept, uint32(NONE)) << "the film before was not kept";
    EXPECT_EQ(tag_bytes(kept), earlier);
    EXPECT_NE(get_tag_subgroup(kept), get_tag_subgroup(film));
}

TEST_F(films, ANetworkFilmWatchedWithoutTheRecordersViewSeesEverything)
{
    new_game_parameters network = level_parameters(_game_type_network);
    network.options |= _game_option_limited_visibility;
    network.options &= ~uint32(_game_option_single_player_rules);
    network.local_player_index = 3;
    const tag film = record_film({}, 5, network);
    new_game_parameters parameters;
    ASSERT_TRUE(open_film(film, &parameters, true));
    EXPECT_FALSE(film_keeps_player_view());
    EXPECT_FALSE(film_is_single_player());
    EXPECT_EQ(parameters.local_player_index, NONE);
    EXPECT_FALSE(parameters.options & _game_option_limited_visibility);
}

TEST_F(films, MonsterInitializersTravelInSectionTwo)
{
    static bytes carried;
    static bytes loaded;
    carried.assign(3 * monster_initializer_size, 0);
    for (size_t i = 0; i < carried.size(); ++i)
        carried[i] = uint8(i * 7);
    loaded.clear();
    recording_hooks &procedures = get_recording_hooks();
    procedures.get_monster_initializers = [](void *buffer) {
        if (buffer)
            std::memcpy(buffer, carried.data(), carried.size());
        return int32(carried.size());
    };
    procedures.set_monster_initializers = [](const void *buffer, int32 size) {
        loaded.assign(static_cast<const uint8 *>(buffer), static_cast<const uint8 *>(buffer) + size);
    };
    const tag film = record_film({stamped(make_command(2, 4), 1)}, 3);
    const bytes stored = working_film_bytes();
    EXPECT_EQ(read_u32(stored, 24), 120u);
    EXPECT_EQ(read_u32(stored, 4), 2720u);
    EXPECT_EQ(bytes(stored.begin() + 2600, stored.begin() + 2720), carried);
    new_game_parameters parameters;
    ASSERT_TRUE(open_film(film, &parameters, true));
    EXPECT_EQ(loaded, carried);
}

TEST_F(films, DamagedFilmsAreRefusedWithAClearError)
{
    std::vector<bytes> commands;
    for (int32 i = 0; i < 60; ++i)
        commands.push_back(stamped(make_command(2, 60), i));
    record_film(commands, 70);
    const bytes good = working_film_bytes();
    const std::vector<stored_block> blocks = film_blocks(good);
    ASSERT_GE(blocks.size(), 2u);
    const size_t first_block = 2600;
    const size_t second_block = first_block + 8 + blocks[0].commands.size();

    struct damage {
        const char *what;
        void (*change)(bytes &film, size_t first_block, size_t second_block);
        bool opens;
        const char *message;
    };
    const damage cases[] = {
        {"a newer version", [](bytes &f, size_t, size_t) { write_u16(f, 0, 4); }, false,
         "is not the latest version. (4 != 3)"},
        {"sections that do not follow each other", [](bytes &f, size_t, size_t) { write_u32(f, 20, 9000); }, false,
         "its sections do not fit"},
        {"a header cut short", [](bytes &f, size_t, size_t) { f.resize(1000); }, false,
         "couldn't new game data from recording"},
        {"a block over 2048 bytes", [](bytes &f, size_t, size_t second) { write_u16(f, second + 4, 2049); }, true,
         "a block of 2049 bytes"},
        {"a command running past its block",
         [](bytes &f, size_t first, size_t) { write_u16(f, first + 8, 4000); }, true, "do not fit its"},
        {"more commands counted than the block holds",
         [](bytes &f, size_t first, size_t) { write_u16(f, first + 6, uint16(read_u16(f, first + 6) + 1)); }, true,
         "do not fit its"},
        {"a command of no known type", [](bytes &f, size_t first, size_t) { f[first + 8 + 2] = 99; }, true,
         "do not fit its"},
        {"an end time past what the game clock counts", [](bytes &f, size_t, size_t) { write_u32(f, 8, 0x80000000u); },
         false, "an end time of 2147483648 ticks"},
        {"a command stamped before the first tick",
         [](bytes &f, size_t, size_t second) { write_u32(f, second + 8 + 4, 0x80000000u); }, true,
         "is stamped with tick -2147483648"},
        {"more players than a game holds", [](bytes &f, size_t, size_t) { write_u16(f, 36 + 556, 17); }, false,
         "17 players"},
        {"a local player past the player entries", [](bytes &f, size_t, size_t) { write_u16(f, 36 + 558, 16); },
         false, "the local one 16"},
        {"a film cut inside a block", [](bytes &f, size_t, size_t second) { f.resize(second + 20); }, true,
         "couldn't read command data from replay"},
        {"a film cut inside a block header", [](bytes &f, size_t, size_t second) { f.resize(second + 3); }, true,
         "couldn't read block header from replay"},
    };
    int n = 0;
    for (const damage &c : cases) {
        SCOPED_TRACE(c.what);
        bytes film = good;
        c.change(film, first_block, second_block);
        char name[32];
        std::snprintf(name, sizeof name, "damaged %d", n++);
        const tag subgroup = write_tag(recording_group_tag, name, film);
        clear_pending_error();
        logged();
        new_game_parameters parameters;
        ASSERT_EQ(begin_playback(subgroup, true, &parameters), c.opens);
        if (c.opens) {
            for (int update = 0; update < 100 && !film_playback_done(); ++update)
                read_film_commands(1);
            EXPECT_EQ(get_recording_state(), _recording_playback_over);
            // A film that ends early stops the world at the last command it gave.
            read_film_commands(100);
            const int32 available = get_game_data()->ticks_available;
            read_film_commands(100);
            EXPECT_EQ(get_game_data()->ticks_available, available);
            EXPECT_LT(available, 60);
        }
        EXPECT_NE(pending_error_kind(), error_none);
        EXPECT_NE(logged().find(c.message), std::string::npos);
    }

    clear_pending_error();
    new_game_parameters parameters;
    EXPECT_FALSE(open_film(four_cc("none"), &parameters, true));
    EXPECT_EQ(pending_error_kind(), error_file_open);
    EXPECT_NE(logged().find("couldn't open recording tag 'none'"), std::string::npos);
    clear_pending_error();
}

TEST_F(films, TheWorkingFilmCanBeCopiedWhole)
{
    record_film({stamped(make_command(2, 30), 1)}, 4);
    const tag copy = write_tag(recording_group_tag, "Kept replay", {});
    ASSERT_TRUE(copy_current_recording(copy));
    EXPECT_EQ(tag_bytes(find_tag(recording_group_tag, copy)), working_film_bytes());
    EXPECT_TRUE(film_exists(copy));
    EXPECT_FALSE(copy_current_recording(four_cc("gone")));
}

TEST_F(films, StoredRecordsConvertBothWays)
{
    EXPECT_EQ(byte_swap_definition_size(recording_header_head_definition), 36);
    EXPECT_EQ(byte_swap_definition_size(recording_block_header_definition), 8);
    EXPECT_EQ(byte_swap_definition_size(save_header_definition), 2608);
    save_header save = {};
    save.snapshot_width = 160;
    save.camera_x = 0x01020304;
    save.history[9].player = 0x0506;
    save.history_count = 10;
    save_header stored = save;
    byte_swap_save_header(&stored);
    byte_swap_save_header(&stored);
    EXPECT_EQ(std::memcmp(&stored, &save, sizeof save), 0);
}

TEST_F(films, SnapshotsKeepTheStoredGreenMask)
{
    EXPECT_EQ(snapshot_pixel_from_32_bit(0xFF0000), 0xF800);
    EXPECT_EQ(snapshot_pixel_from_32_bit(0x00FF00), 0x07C0);   // the lowest green bit stays 0
    EXPECT_EQ(snapshot_pixel_from_32_bit(0x0000FF), 0x001F);
    EXPECT_EQ(snapshot_pixel_from_32_bit(0xFFFFFF), 0xFFDF);
    EXPECT_EQ(snapshot_pixel_from_32_bit(0x080808), 0x0841);
    EXPECT_EQ(snapshot_pixel_from_32_bit(0x080408), 0x0801);
}

TEST_F(saved_games, ASavedGameCopiesTheFilmSoFarWithItsPendingCommandsAsTheLastBlock)
{
    start_game(level_parameters(_game_type_single_player));
    std::vector<bytes> written;
    for (int32 i = 0; i < 40; ++i) {
        written.push_back(stamped(make_command(3, 90), i));
        record_command(written.back().data());
    }
    const uint32 film = find_working_film();
    const bytes film_before = tag_bytes(film);
    const std::vector<stored_block> blocks_before = film_blocks(film_before);
    ASSERT_FALSE(blocks_before.empty());
    get_game_data()->game_time = 3600;

    ASSERT_TRUE(save_game());
    ASSERT_NE(created(), tag(NONE));
    // The name dialog showed the snapshot.
    EXPECT_EQ(name_dialogs_answered, 1);
    EXPECT_EQ(snapshot_width, 160);
    EXPECT_EQ(snapshot_height, 120);
    EXPECT_EQ(tag_bytes(find_working_film()), film_before);   // the working film goes on unchanged
    EXPECT_EQ(get_recording_state(), _recording_recording);
    EXPECT_TRUE(have_saved_game());
    EXPECT_TRUE(saved_game_exists(created()));

    const bytes saved = tag_bytes(find_tag(saved_game_group_tag, created()));
    EXPECT_EQ(read_u16(saved, 2), 1);                  // a saved game
    EXPECT_EQ(read_u32(saved, 8), 3600u);              // saved at
    EXPECT_EQ(read_u32(saved, 16), 2608u + 160 * 120 * 2);
    EXPECT_EQ(read_u32(saved, 4), 2600u + 2608 + 160 * 120 * 2);
    EXPECT_EQ(read_u16(saved, 2600), 160);
    EXPECT_EQ(read_u16(saved, 2602), 120);
    EXPECT_EQ(read_u16(saved, 2600 + 16), 1);          // 5-6-5 from a 32-bit screen
    const std::vector<stored_block> blocks = film_blocks(saved);
    ASSERT_EQ(blocks.size(), blocks_before.size() + 1);
    for (size_t i = 0; i < blocks_before.size(); ++i) {
        EXPECT_EQ(blocks[i].commands, blocks_before[i].commands);
        EXPECT_EQ(blocks[i].flags, 0u);
    }
    EXPECT_EQ(blocks.back().flags, 1u);
    bytes all;
    for (const stored_block &block : blocks)
        all.insert(all.end(), block.commands.begin(), block.commands.end());
    bytes expected;
    for (const bytes &command : written)
        expected.insert(expected.end(), command.begin(), command.end());
    EXPECT_EQ(all, expected);

    // Read back: the tick, the camera, the history and the snapshot.
    finish_recording();
    new_game_parameters parameters;
    int32 saved_tick = 0;
    saved_game_view view;
    ASSERT_TRUE(read_saved_game(created(), &parameters, &saved_tick, &view));
    EXPECT_EQ(saved_tick, 3600);
    EXPECT_EQ(view.camera_x, 70000);
    EXPECT_EQ(view.camera_y, -1234);
    EXPECT_EQ(view.camera_facing, 0x4000);
    EXPECT_EQ(view.camera_zoom, 300);
    EXPECT_EQ(view.history_count, 2);
    EXPECT_STREQ(view.history[1].text, "Reinforcements");
    EXPECT_EQ(parameters.game_type, _game_type_playback);
    EXPECT_EQ(get_recording_state(), _recording_film_opened);

    int16 width = 0, height = 0, format = NONE;
    uint16 *pixels = static_cast<uint16 *>(read_saved_game_snapshot(created(), &width, &height, &format));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    EXPECT_EQ(format, 1);
    for (size_t i : {size_t(0), size_t(1), size_t(777), size_t(160 * 120 - 1)})
        EXPECT_EQ(pixels[i], snapshot_pixel_from_32_bit(screen[i])) << i;
    free_memory(pixels);
}

TEST_F(saved_games, ACancelledNameSavesNothingAndTheTutorialCannotBeSaved)
{
    start_game(level_parameters(_game_type_single_player));
    answer_name_dialog(_chooser_cancel);
    EXPECT_TRUE(save_game());
    EXPECT_FALSE(have_saved_game());
    // A name the database cannot make a tag of ("..." loses its trailing dots): accepted,
    // nothing created, and the save fails, said as a saved game that could not be made.
    answer_name_dialog(_chooser_ok, "...");
    clear_pending_error();
    EXPECT_FALSE(save_game());
    EXPECT_EQ(pending_error_kind(), error_file_create);
    EXPECT_STREQ(save_game_failure(), "Its file could not be made.");
    clear_pending_error();
    finish_recording();

    start_game(level_parameters(_game_type_single_player, tutorial_level));
    answer_name_dialog(_chooser_ok);
    EXPECT_FALSE(save_game());
    EXPECT_EQ(created(), tag(NONE));
}

// Revert goes back only to a saved game of the level being played: the in-game menu
// offers it after a save of this level and after loading one, and greys it in the
// tutorial, which cannot be saved, in another level, and once the save is deleted.
TEST_F(saved_games, RevertIsOfferedOnlyForASaveOfTheLevelBeingPlayed)
{
    const tag level = four_cc("tst1"), other_level = four_cc("01lv");
    // Whether the menu opened over the game offers Revert (its item 3).
    const auto menu_offers_revert = [] {
        EXPECT_TRUE(show_game_menu());
        dialog *d = get_frontmost_dialog();
        const bool offered = d && dialog_item_visible(d, 3) && dialog_item_enabled(d, 3);
        close_game_menu();
        return offered;
    };
    start_game(level_parameters(_game_type_single_player, level));
    EXPECT_FALSE(have_saved_game());
    EXPECT_FALSE(menu_offers_revert()) << "before any save";
    answer_name_dialog(_chooser_ok);
    ASSERT_TRUE(save_game());
    const tag saved = created();
    ASSERT_NE(saved, tag(NONE));
    EXPECT_TRUE(menu_offers_revert()) << "after the save";
    finish_recording();

    const struct {
        const char *game;
        tag map;
        bool offered;
    } games[] = {
        {"the tutorial", tutorial_level, false},
        {"another level", other_level, false},
        {"the saved level started again", level, true},
    };
    for (const auto &g : games) {
        SCOPED_TRACE(g.game);
        start_game(level_parameters(_game_type_single_player, g.map));
        EXPECT_EQ(have_saved_game(), g.offered);
        EXPECT_EQ(menu_offers_revert(), g.offered);
        finish_recording();
    }

    // Loaded in another level's game, the save is of the game it starts.
    start_game(level_parameters(_game_type_single_player, other_level));
    finish_recording();
    new_game_parameters parameters;
    ASSERT_TRUE(read_saved_game(saved, &parameters, nullptr, nullptr));
    *get_new_game_parameters() = parameters;
    EXPECT_TRUE(have_saved_game()) << "after loading it";
    finish_recording();

    // A save that is gone is not offered.
    start_game(level_parameters(_game_type_single_player, level));
    ASSERT_TRUE(have_saved_game());
    delete_local_tag(find_tag(saved_game_group_tag, saved));
    EXPECT_FALSE(have_saved_game()) << "after the save was deleted";
    EXPECT_FALSE(menu_offers_revert()) << "after the save was deleted";
    finish_recording();
}

// A full disk (here the file-size limit, reached in the save header and in the
// snapshot) fails the save from the in-game menu: the player is told so in front of the
// game, in a sentence that ends with the system's reason after the file's path, the log
// says which write failed, and the saved game of that name from before stays whole.
TEST_F(saved_games, ASaveThatCannotBeWrittenIsToldInFrontWithItsCauseAndKeepsTheOldOne)
{
    start_game(level_parameters(_game_type_single_player));
    get_game_data()->game_time = 10;
    ASSERT_TRUE(save_game());
    const tag subgroup = created();
    const bytes before = tag_bytes(find_tag(saved_game_group_tag, subgroup));
    get_game_data()->game_time = 20;
    // The file holds the tag header and the recording header (2,664 bytes), then the
    // save header (2,608) and the snapshot (38,400).
    const struct {
        rlim_t limit;
        const char *logged;
    } cases[] = {
        {4000, "Unable to write the saved game's header"},
        {10000, "Unable to write the saved game's snapshot"},
    };
    const std::string cause = std::string(": ") + std::strerror(EFBIG) + ".";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        logged();
        answer_name_dialog(_chooser_ok);
        // The name is taken by the save before: the player agrees to replace it. Then
        // the notice in front is read and closed.
        menu_test::script.steps.push_back([] { menu_test::click_front(_confirm_yes); });
        menu_test::script.steps.push_back([] {
            dialog *d = get_frontmost_dialog();
            std::fprintf(stderr, "title: %s\ntold: %s\n", menu_test::static_text_of(d, 4).c_str(),
                         menu_test::static_text_of(d, 3).c_str());
            menu_test::click_front(1);
        });
        const child_result result = run_in_child([&] {
            // The game's dialogs reach the program's notice as the program registers it.
            register_interface_hooks();
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {c.limit, c.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            game_menu_item_hit(nullptr, 5);
            // Ended without the exit handlers: the working film the parent still writes
            // is left as it is.
            std::fflush(nullptr);
            _exit(menu_test::script.steps.empty() ? 0 : 3);
        });
        const std::string log = logged() + result.err;
        EXPECT_EQ(result.exit_status, 0) << "the notice was not shown\n" << log;
        const auto line_after = [&](const std::string &label) {
            const size_t at = result.err.find(label);
            return at == std::string::npos ? std::string()
                                           : result.err.substr(at + label.size(),
                                                               result.err.find('\n', at) - at - label.size());
        };
        EXPECT_EQ(line_after("title: "), "The game could not be saved.");
        const std::string told = line_after("told: ");
        EXPECT_EQ(told.rfind("Its file could not be written: '", 0), 0u) << told;
        EXPECT_NE(told.find("saved games/Before the bridge"), std::string::npos) << told;
        EXPECT_TRUE(told.size() > cause.size() && told.compare(told.size() - cause.size(), cause.size(), cause) == 0)
            << told << " does not end with its cause";
        // The whole line, to its end: no word doubled after it.
        EXPECT_NE(log.find(std::string(c.logged) + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Unable to read"), std::string::npos) << "a wrong cause was logged";
    }
    // The parent's database still names the old file, which the children left as it was.
    EXPECT_EQ(tag_bytes(find_tag(saved_game_group_tag, subgroup)), before);
}

TEST_F(saved_games, ASnapshotOfAnotherSizeRefusesTheSavedGame)
{
    start_game(level_parameters(_game_type_single_player));
    get_game_data()->game_time = 10;
    ASSERT_TRUE(save_game());
    finish_recording();
    const bytes good = tag_bytes(find_tag(saved_game_group_tag, created()));

    struct snapshot_case {
        uint16 width, height;
        const char *name;
        bool refused;
    };
    const snapshot_case cases[] = {
        {100, 120, "narrow", true}, {160, 60000, "huge", true}, {0, 0, "empty", true}, {160, 120, "fine", false}};
    for (const snapshot_case &c : cases) {
        SCOPED_TRACE(c.name);
        bytes changed = good;
        write_u16(changed, 2600, c.width);
        write_u16(changed, 2602, c.height);
        const tag subgroup = write_tag(saved_game_group_tag, c.name, changed);
        clear_pending_error();
        logged();
        new_game_parameters parameters;
        EXPECT_EQ(read_saved_game(subgroup, &parameters, nullptr, nullptr), !c.refused);
        int16 width, height, format;
        void *pixels = read_saved_game_snapshot(subgroup, &width, &height, &format);
        EXPECT_EQ(pixels != nullptr, !c.refused);
        free_memory(pixels);
        if (c.refused) {
            EXPECT_NE(logged().find("160 x 120 expected"), std::string::npos);
        }
        dispose_recording_for_map();
        dispose_recording_for_map();
    }
    clear_pending_error();
}
