// vask2-replay: plays a film or a saved game over the sample data with nothing drawn
// or heard, to its end or a given tick, and prints how it ended; writes the world's
// canonical state trace and a dump at one tick; compares two traces or two dumps; and
// lists a film's commands before a tick. Its link closure holds no SDL, X11, sound or
// drawing, so that it builds for other machines (docs/determinism.md).
#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "program/game_tables.h"
#include "program/state_trace.h"
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace vask;

namespace {

namespace fs = std::filesystem;

// main picks one of four jobs from the command line, and the job's result becomes the exit code.
// To play, the recording is read into memory, a scratch folder becomes the working folder, the
// game modules start over the data, and the bytes are stored as a local tag from which the map's
// parameters are read. Relative paths must therefore be opened or made absolute before the folder
// changes, and the end state must be printed before the map is disposed of. The two comparisons
// and the command listing work on files alone and start no game.
constexpr int exit_played = 0;
constexpr int exit_differs = 1;   // out of sync, or the compared traces or dumps differ
constexpr int exit_refused = 2;   // the film, a trace or a dump could not be read
constexpr int exit_usage = 64;

void usage()
{
    std::fputs("usage: vask2-replay [--data FOLDER] [--saved-game] [--until TICK] [--as-player N]\n"
               "                    [--trace FILE] [--dump-at TICK --dump FILE] [--after FILM] [--report] RECORDING\n"
               "       vask2-replay --compare TRACE TRACE\n"
               "       vask2-replay --compare-dumps DUMP DUMP\n"
               "       vask2-replay --commands RECORDING --before TICK [--ticks N]\n",
               stderr);
}

// Fails only when the file cannot be opened; an empty file succeeds with no bytes, so the callers
// check the contents themselves.
bool read_file(const char *path, std::vector<uint8> *bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The recording header's section offsets as the writer lays them out, read from the
// bytes at the offset: the first section right behind the header, the commands behind
// the sections, inside the file.
bool recording_header_at(const std::vector<uint8> &bytes, size_t offset)
{
    // Must come first, since the reads below reach into the header without further checks.
    if (bytes.size() < offset + sizeof(recording_header))
        return false;
    const uint8 *h = bytes.data() + offset;
    const uint64 first_block = read_big_endian<uint32>(h + 4);
    // Added up in 64 bits so that three large lengths cannot wrap round to a plausible offset.
    // Section lengths of 100, 20 and 0 put the first block 120 bytes behind the header.
    const uint64 sections = uint64(sizeof(recording_header)) + read_big_endian<uint32>(h + 16) +
                            read_big_endian<uint32>(h + 24) + read_big_endian<uint32>(h + 32);
    return read_big_endian<int16>(h) == recording_version && read_big_endian<uint32>(h + 12) == sizeof(recording_header) &&
           first_block == sections && offset + first_block <= bytes.size();
}

// A film or saved game, either as a recording alone or as the game keeps it in the
// per-user folder: a local tag file, whose 64-byte tag header comes first.
bool read_recording(const char *path, std::vector<uint8> *bytes)
{
    if (!read_file(path, bytes))
        return false;
    // The size is tested first, so a short file is never read past its end.
    const bool tag_file = bytes->size() >= sizeof(tag_header) &&
                          read_big_endian<uint32>(bytes->data() + offsetof(tag_header, signature)) == tag_header_signature &&
                          read_big_endian<int32>(bytes->data() + offsetof(tag_header, data_offset)) == local_tag_data_offset;
    // Without a recognised tag header, the front is still cut when a recording header fits only
    // behind it. When neither place fits, the bytes stay whole and the result is still true, so
    // callers must check the header themselves.
    if (tag_file || (!recording_header_at(*bytes, 0) && recording_header_at(*bytes, local_tag_data_offset)))
        bytes->erase(bytes->begin(), bytes->begin() + local_tag_data_offset);
    return true;
}

// Takes a whole decimal number from 0 to INT32_MAX. Empty text, trailing characters as in "12x"
// and larger values are refused, and *tick then keeps its old value.
bool parse_tick(const char *text, int32 *tick)
{
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (!*text || *end || value < 0 || value > INT32_MAX)
        return false;
    *tick = int32(value);
    return true;
}

// ---- Comparing.

int compare_traces(const char *path_a, const char *path_b)
{
    // Both files are read in step, one line each per round, and the comparison stops at the first
    // difference.
    FILE *a = std::fopen(path_a, "r"), *b = std::fopen(path_b, "r");
    if (!a || !b) {
        std::fprintf(stderr, "vask2-replay: couldn't open %s\n", !a ? path_a : path_b);
        if (a)
            std::fclose(a);
        if (b)
            std::fclose(b);
        return exit_refused;
    }
    int result = exit_played;
    int32 ticks = 0;
    for (;;) {
        int32 tick_a = 0, tick_b = 0;
        state_crcs crcs_a, crcs_b;
        const bool more_a = read_state_trace_line(a, &tick_a, &crcs_a);
        const bool more_b = read_state_trace_line(b, &tick_b, &crcs_b);
        // If both end in the same round, the traces agree; if just one does, the shorter trace
        // counts as a difference.
        if (!more_a || !more_b) {
            if (more_a != more_b) {
                std::printf("the traces agree for %" PRId32 " ticks; %s ends first\n", ticks, more_a ? path_b : path_a);
                result = exit_differs;
            }
            break;
        }
        if (tick_a != tick_b) {
            std::printf("the traces part at line %" PRId32 ": tick %" PRId32 " against tick %" PRId32 "\n", ticks + 1,
                        tick_a, tick_b);
            result = exit_differs;
            break;
        }
        // The parts are compared as well as the whole, so a difference that shows only in a part
        // is still caught.
        bool parts_differ = false;
        for (int16 i = 0; i < number_of_state_parts; ++i)
            parts_differ = parts_differ || crcs_a.parts[i] != crcs_b.parts[i];
        if (crcs_a.whole != crcs_b.whole || parts_differ) {
            std::printf("first differing tick: %" PRId32 "\n", tick_a);
            std::printf("state: %08" PRIx32 " against %08" PRIx32 "\n", crcs_a.whole, crcs_b.whole);
            for (int16 i = 0; i < number_of_state_parts; ++i)
                if (crcs_a.parts[i] != crcs_b.parts[i])
                    std::printf("part %s: %08" PRIx32 " against %08" PRIx32 "\n", state_part_names[i], crcs_a.parts[i],
                                crcs_b.parts[i]);
            result = exit_differs;
            break;
        }
        ++ticks;
    }
    if (result == exit_played)
        std::printf("the traces agree for %" PRId32 " ticks\n", ticks);
    std::fclose(a);
    std::fclose(b);
    return result;
}

// A dump line "element[index].field = value": the element and field, and the value.
void split_dump_line(const std::string &line, std::string *name, std::string *value)
{
    // "a[1].b = 7" splits into "a[1].b" and "7"; a line without " = " becomes the name, with an
    // empty value.
    const size_t equals = line.find(" = ");
    *name = equals == std::string::npos ? line : line.substr(0, equals);
    *value = equals == std::string::npos ? std::string() : line.substr(equals + 3);
}

int compare_dumps(const char *path_a, const char *path_b)
{
    std::ifstream a(path_a), b(path_b);
    if (!a || !b) {
        std::fprintf(stderr, "vask2-replay: couldn't open %s\n", !a ? path_a : path_b);
        return exit_refused;
    }
    // Holds the last heading both dumps shared; "?" stands until the first one is met.
    std::string line_a, line_b, part = "?";
    for (int32 line = 1;; ++line) {
        const bool more_a = bool(std::getline(a, line_a)), more_b = bool(std::getline(b, line_b));
        if (!more_a && !more_b) {
            std::printf("the dumps agree\n");
            return exit_played;
        }
        if (more_a && more_b && line_a == line_b) {
            // A heading line starts with "== ". It is taken over only when both files have it, so
            // a difference in a heading itself is reported under the part before it.
            if (line_a.rfind("== ", 0) == 0)
                part = line_a.substr(3);
            continue;
        }
        std::string name_a, value_a, name_b, value_b;
        // A dump that has ended takes part as "(end)", so dumps of unequal length are reported as
        // different.
        split_dump_line(more_a ? line_a : "(end)", &name_a, &value_a);
        split_dump_line(more_b ? line_b : "(end)", &name_b, &value_b);
        std::printf("first difference at line %" PRId32 ", part %s\n", line, part.c_str());
        // With the same name on both sides only the value changed, and the two values are enough;
        // otherwise the lines are shown whole.
        if (name_a == name_b)
            std::printf("%s: %s against %s\n", name_a.c_str(), value_a.c_str(), value_b.c_str());
        else
            std::printf("%s against %s\n", more_a ? line_a.c_str() : "(end)", more_b ? line_b.c_str() : "(end)");
        return exit_differs;
    }
}

// ---- The film's commands.

uint32 big_endian_32(const uint8 *p) { return read_big_endian<uint32>(p); }

// The film's bytes, for the shell's walk over its blocks.
bool read_film_bytes(const void *film, uint32 offset, int32 count, void *buffer)
{
    // The film comes through the walk's untyped pointer and must be the vector that list_commands
    // passed. The range is checked in 64 bits, so a large offset plus count cannot wrap.
    const std::vector<uint8> &bytes = *static_cast<const std::vector<uint8> *>(film);
    if (count < 0 || uint64(offset) + uint64(count) > bytes.size())
        return false;
    std::memcpy(buffer, bytes.data() + offset, size_t(count));
    return true;
}

// Carries the range into the block callback and the count back out. Both from and before are
// included in the range.
struct command_listing {
    int32 from, before;
    int32 listed;
};

// The commands of one whole block that fall in the ticks asked for.
void list_block_commands(const recording_block_header &header, const uint8 *commands, void *context)
{
    command_listing &listing = *static_cast<command_listing *>(context);
    const uint8 *command = commands;
    // The commands lie packed one after another, so each one's size leads to the next, and those
    // outside the range must be stepped over too.
    for (int32 i = 0; i < header.command_count; ++i) {
        const size_t size = size_t(command_size(command));
        const int32 time = command_time(command);
        if (time >= listing.from && time <= listing.before) {
            // The player byte is read as signed, so 0xFF prints as -1.
            std::printf("tick %" PRId32 " player %d type %d size %zu:", time, int(int8(command[3])), int(command[2]),
                        size);
            // Prints the bytes behind the command's header, up to byte 39; a command longer than
            // 40 bytes ends in "...".
            for (size_t b = command_header_size; b < size && b < 40; ++b)
                std::printf(" %02x", command[b]);
            std::printf(size > 40 ? " ...\n" : "\n");
            ++listing.listed;
        }
        command += size;
    }
}

// Lists the commands of the ticks asked for; a film whose header does not fit its
// bytes, or whose blocks do not read as the playback reads them up to the one flagged
// last, is reported damaged where they part, and refused.
int list_commands(const char *path, int32 before, int32 ticks)
{
    std::vector<uint8> film;
    if (!read_recording(path, &film)) {
        std::fprintf(stderr, "vask2-replay: couldn't read the film %s\n", path);
        return exit_refused;
    }
    // Also guarantees that the bytes reach far enough for the first block's offset to be read at
    // byte 4 below.
    if (!recording_header_at(film, 0)) {
        std::printf("refused: the film %s is damaged: its recording header does not fit\n", path);
        return exit_refused;
    }
    // With before 100 and ticks 30 the range is 70 to 100; with before 20 it starts at 0 rather
    // than below.
    command_listing listing = {before > ticks ? before - ticks : 0, before, 0};
    film_block_walk walk = {};
    walk_film_blocks(read_film_bytes, &film, big_endian_32(film.data() + 4), list_block_commands, &listing, &walk);
    // Printed before the fault is looked at, so a damaged film still shows what was listed up to
    // the damage.
    std::printf("%" PRId32 " commands from tick %" PRId32 " to %" PRId32 "\n", listing.listed, listing.from, before);
    if (walk.fault != _film_block_whole) {
        const char *damage = "";
        switch (walk.fault) {
        case _film_block_whole:
            break;
        case _film_block_header_missing:
            // Tells a film with no bytes left from one where some remain but too few for a block
            // header.
            damage = walk.position >= film.size() ? "it ends before its last block" : "a block's header is cut";
            break;
        case _film_block_too_long:
            damage = "a block is longer than a block can be";
            break;
        case _film_block_cut:
            damage = "a block is cut";
            break;
        case _film_block_commands_misfit:
            damage = "its commands do not fit their block";
            break;
        case _film_block_stamped_before_start:
            damage = "a command is stamped before tick 0";
            break;
        }
        std::printf("refused: the film %s is damaged at byte %" PRIu32 ": %s\n", path, walk.position, damage);
        return exit_refused;
    }
    return exit_played;
}

// ---- Playing.

struct play_options {
    const char *data = nullptr;
    const char *recording = nullptr;
    const char *after = nullptr;   // a film played whole first, in the same process
    bool saved_game = false;
    // The default sets no limit of its own, so the film's end or the game's end stops the playing.
    int32 until = INT32_MAX;
    // NONE keeps the local player that the recording names.
    int16 as_player = NONE;
    const char *trace = nullptr;
    const char *dump = nullptr;
    // Goes together with dump: main refuses one without the other.
    int32 dump_at = NONE;
    bool report = false;   // the level-end report made where the playing ended, line by line
};

// A scratch per-user folder, the working folder, removed at the end.
struct scratch_folder {
    // An empty root means that make has not succeeded, and the destructor then has nothing to
    // undo.
    fs::path root, previous;
    bool make()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/vask2-replay-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        root = pattern;
        // Kept so that the destructor can return there. From the next line on, relative paths lead
        // into the scratch folder.
        previous = fs::current_path();
        fs::current_path(root);
        return true;
    }
    ~scratch_folder()
    {
        if (root.empty())
            return;
        std::error_code ignored;
        // The process leaves the folder before it is removed. The error_code forms keep a failure
        // from throwing out of a destructor.
        fs::current_path(previous, ignored);
        fs::remove_all(root, ignored);
    }
};

// The world's modules over the data's tag files, as the program starts them.
bool start_game(const char *data)
{
    // Runs with the scratch folder as the working folder, and data must already be absolute. The
    // data root is set before the tag files are loaded, and the modules start only once that load
    // has succeeded. An error left pending by any module counts as failure.
    initialize_error_handling("vask2-replay");
    set_log_stream(stderr);
    clear_definition_groups();
    register_game_tables();
    set_file_data_root(data);
    initialize_tag_files();
    create_tag_folders();
    reload_plugins();
    if (!load_tag_files(nullptr, 0, NONE))
        return false;
    initialize_game_modules();
    return pending_error_kind() == 0;
}

// The recording's bytes as a local tag of its group; its subgroup, or NONE.
tag store_recording(tag group, const char *name, const std::vector<uint8> &bytes)
{
    // read_recording has already cut off an old tag header, so the recording gets a fresh one
    // here. Any step that fails returns NONE, which callers must test before opening the tag.
    uint32 identifier = new_local_tag(group, name, recording_version);
    if (identifier == uint32(NONE))
        return tag(NONE);
    if (!bytes.empty() && !tag_file_write(&identifier, 0, int32(bytes.size()), bytes.data()))
        return tag(NONE);
    if (!finish_local_tag(identifier))
        return tag(NONE);
    return get_tag_subgroup(identifier);
}

void print_end(const std::map<int32, uint32> &checksums, int32 out_of_sync_at, const state_crcs &state)
{
    // Reads the live game data and generator, so it must run before the map is disposed of.
    const game_data_record &g = *get_game_data();
    std::printf("ticks: %" PRId32 "\n", g.game_time);
    std::printf("over: %s\n", (g.flags & _game_over) ? "yes" : "no");
    std::printf("winning team: %d\n", int(g.winning_team));
    std::printf("end reason: %d\n", int(g.end_reason));
    std::printf("stored checksums: %zu\n", checksums.size());
    for (const auto &[tick, checksum] : checksums)
        std::printf("  tick %" PRId32 ": %08" PRIx32 "\n", tick, checksum);
    std::printf("generator: %08" PRIx32 "\n", game_random_seed());
    std::printf("state: %08" PRIx32 "\n", state.whole);
    if (out_of_sync_at == NONE)
        std::printf("out of sync: no\n");
    else
        std::printf("out of sync: yes, from tick %" PRId32 "\n", out_of_sync_at);
}

// Plays the film set up by the last update of initialize_vask_for_new_map to its end,
// to the tick, to the game's end or to an error; after each update, the procedure.
template <typename procedure>
void play_film_updates(int32 until, procedure after_update)
{
    // Needs a map that is already set up. The loop's bound comes to 4 * 33554431 = 134217724
    // updates. The tick limit is tested between updates, so with until at 0 no update runs.
    game_data_record &g = *get_game_data();
    // A film whose commands hold the world back would replay forever: the updates
    // are bounded by what the film's end time allows.
    for (int64 update = 0; !film_playback_done() && g.game_time < until && !(g.flags & _game_over) &&
                           update < 4 * int64(INT32_MAX / 64);
         ++update) {
        // Set again before each update, so that whatever speed the last one left does not carry
        // over.
        g.speed_index = number_of_speeds - 1;
        update_world(1);
        // Called before the error check, so the update that raised an error is still seen by the
        // caller.
        after_update();
        if (pending_error_kind() != 0)
            break;
    }
}

// The earlier film of --after played whole and its map disposed of, so that the
// recording is played in a process that has run a game before.
bool play_earlier_film(const std::vector<uint8> &bytes)
{
    new_game_parameters parameters = {};
    const tag subgroup = store_recording(recording_group_tag, "played first", bytes);
    if (subgroup == tag(NONE) || !open_film(subgroup, &parameters, true))
        return false;
    // The new map is set up only after the old one is gone, and the shell's own parameters must
    // match those handed to the setup. play follows the same order.
    dispose_current_map();
    *get_new_game_parameters() = parameters;
    if (!initialize_vask_for_new_map(&parameters))
        return false;
    play_film_updates(INT32_MAX, [] {});
    // Noted before the disposal, so that it tells how the playing itself ended.
    const bool played = pending_error_kind() == 0;
    // The disposal stands first in the condition, so it also runs when the film failed.
    return dispose_current_map() == 0 && played;
}

// Takes the recording from file to printed result. The early returns close the trace file by hand,
// while the scratch folder is removed by its destructor on whichever path leaves the function.
int play(const play_options &options)
{
    std::vector<uint8> bytes, earlier;
    // Both recordings are read now, because their paths may be relative to the caller's folder,
    // which is left below.
    if (!read_recording(options.recording, &bytes) || (options.after && !read_recording(options.after, &earlier))) {
        std::fprintf(stderr, "vask2-replay: couldn't read %s\n", options.after ? options.after : options.recording);
        return exit_refused;
    }
    FILE *trace = nullptr;
    if (options.trace && !(trace = std::fopen(options.trace, "w"))) {
        std::fprintf(stderr, "vask2-replay: couldn't write %s\n", options.trace);
        return exit_refused;
    }
    // Made absolute while the caller's folder is still current; the dump is written much later,
    // from inside the scratch folder.
    std::string dump_path = options.dump ? fs::absolute(options.dump).string() : std::string();
    scratch_folder folder;
    if (!folder.make() || !start_game(options.data)) {
        std::fprintf(stderr, "vask2-replay: couldn't start over the data in %s\n", options.data);
        if (trace)
            std::fclose(trace);
        return exit_refused;
    }
    if (options.after && !play_earlier_film(earlier)) {
        std::printf("refused: the earlier film could not be played (error kind %d)\n", int(pending_error_kind()));
        if (trace)
            std::fclose(trace);
        return exit_refused;
    }
    const tag subgroup =
        store_recording(options.saved_game ? saved_game_group_tag : recording_group_tag, "replayed", bytes);
    new_game_parameters parameters = {};
    int32 saved_tick = 0;
    // The NONE test comes first, so a recording that could not be stored is never opened.
    const bool opened = subgroup != tag(NONE) &&
                        (options.saved_game ? read_saved_game(subgroup, &parameters, &saved_tick, nullptr)
                                            : open_film(subgroup, &parameters, true));
    if (!opened) {
        std::printf("refused: error kind %d\n", int(pending_error_kind()));
        if (trace)
            std::fclose(trace);
        return exit_refused;
    }
    dispose_current_map();
    // Overrides the player before the parameters are copied to the shell, so both copies name the
    // same one.
    if (options.as_player != NONE)
        parameters.local_player_index = options.as_player;
    *get_new_game_parameters() = parameters;

    state_trace_writer writer;
    writer.trace = trace;
    // Only the pointer is kept, so dump_path must outlive the writer.
    writer.dump_path = options.dump ? dump_path.c_str() : nullptr;
    writer.dump_tick = options.dump_at;
    if (trace)
        write_state_trace_header(trace);
    // Started before the map is set up. From here on each way out must call stop_state_trace
    // before the trace file is closed and this local writer is gone.
    start_state_trace(&writer);

    if (!initialize_vask_for_new_map(&parameters)) {
        stop_state_trace();
        std::printf("refused: the map could not be set up (error kind %d)\n", int(pending_error_kind()));
        if (trace)
            std::fclose(trace);
        return exit_refused;
    }
    game_data_record &g = *get_game_data();
    std::map<int32, uint32> checksums;
    int32 out_of_sync_at = NONE;
    // A saved game is only restored: no film updates are played in this branch, and until is not
    // read.
    if (options.saved_game) {
        set_restoring_saved_game(true);
        restore_saved_game();
        set_restoring_saved_game(false);
    } else {
        play_film_updates(options.until, [&] {
            // Tick 0 means that no checksum has been stored yet. Keying by tick means that a
            // checksum seen again after several updates is listed once.
            if (g.checksum_tick != 0)
                checksums[int32(g.checksum_tick)] = g.checksum;
            // Keeps the first tick at which the flag is seen; later updates leave it alone.
            if (out_of_sync_at == NONE && (g.flags & _game_out_of_sync))
                out_of_sync_at = g.game_time;
        });
    }
    stop_state_trace();
    // Catches the flag where the callback did not run, as with a saved game.
    if (out_of_sync_at == NONE && (g.flags & _game_out_of_sync))
        out_of_sync_at = g.game_time;
    // Taken while the world still stands, since the map is disposed of further down.
    const state_crcs state = take_state_crcs();
    print_end(checksums, out_of_sync_at, state);
    if (options.report) {
        build_game_summary_text();
        const game_summary_text *summary = get_game_summary_text();
        // The offset is passed by address and carries the place from one string to the next, so
        // the strings must be fetched in order.
        int32 offset = 0;
        for (int16 i = 0; i < summary->string_count; ++i)
            std::printf("report: %s\n", next_game_summary_string(summary, &offset));
    }
    // Kept now because the return value needs it after the map has been disposed of.
    const int16 error = pending_error_kind();
    if (error != 0)
        std::printf("error kind: %d\n", int(error));
    dispose_current_map();
    // Buffered lines may reach the disk only here, so a full disk can show up as a failed close.
    // That result then replaces the one the playing would have given.
    if (trace && std::fclose(trace) != 0) {
        std::fprintf(stderr, "vask2-replay: couldn't write %s\n", options.trace);
        return exit_refused;
    }
    // A missed dump is only reported; the exit code does not change.
    if (options.dump && !writer.dump_written)
        std::fprintf(stderr, "vask2-replay: the film never reached tick %" PRId32 " for the dump\n", options.dump_at);
    // Being out of sync outranks a pending error, so a film with both exits as differing.
    return out_of_sync_at != NONE ? exit_differs : error != 0 ? exit_refused : exit_played;
}

} // namespace

int main(int argc, char **argv)
{
    play_options options;
    // The weakest but one source for the data folder: --data replaces it, and "data" is used when
    // neither is given.
    options.data = std::getenv("VASK2_DEMO_DATA");
    const char *compare[2] = {}, *compare_dump[2] = {}, *commands = nullptr;
    // NONE marks that --before was not given; the listing reaches back 30 ticks unless --ticks
    // says otherwise.
    int32 before = NONE, ticks = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Options that take a tick parse the next argument in place and step over it only on
        // success. A bad number or missing value thus falls through to the usage text, as does a
        // second recording.
        const bool has_value = i + 1 < argc;
        if (a == "--data" && has_value)
            options.data = argv[++i];
        else if (a == "--saved-game")
            options.saved_game = true;
        else if (a == "--report")
            options.report = true;
        else if (a == "--until" && has_value && parse_tick(argv[i + 1], &options.until))
            ++i;
        else if (a == "--as-player" && has_value)
            options.as_player = int16(std::atoi(argv[++i]));
        else if (a == "--after" && has_value)
            options.after = argv[++i];
        else if (a == "--trace" && has_value)
            options.trace = argv[++i];
        else if (a == "--dump" && has_value)
            options.dump = argv[++i];
        else if (a == "--dump-at" && has_value && parse_tick(argv[i + 1], &options.dump_at))
            ++i;
        else if (a == "--compare" && i + 2 < argc)
            compare[0] = argv[i + 1], compare[1] = argv[i + 2], i += 2;
        else if (a == "--compare-dumps" && i + 2 < argc)
            compare_dump[0] = argv[i + 1], compare_dump[1] = argv[i + 2], i += 2;
        else if (a == "--commands" && has_value)
            commands = argv[++i];
        else if (a == "--before" && has_value && parse_tick(argv[i + 1], &before))
            ++i;
        else if (a == "--ticks" && has_value && parse_tick(argv[i + 1], &ticks))
            ++i;
        else if (a[0] != '-' && !options.recording)
            options.recording = argv[i];
        else {
            usage();
            return exit_usage;
        }
    }
    // The jobs are tried in a fixed order: comparing traces, comparing dumps, listing, then
    // playing. Options belonging to a later job are ignored.
    if (compare[0])
        return compare_traces(compare[0], compare[1]);
    if (compare_dump[0])
        return compare_dumps(compare_dump[0], compare_dump[1]);
    if (commands) {
        if (before == NONE) {
            usage();
            return exit_usage;
        }
        return list_commands(commands, before, ticks);
    }
    // True when just one of the dump file and its tick was given, as well as when there is nothing
    // to play.
    if (!options.recording || (options.dump != nullptr) != (options.dump_at != NONE)) {
        usage();
        return exit_usage;
    }
    if (!options.data)
        options.data = "data";
    // options.data points into this string, so it has to live as long as the playing. The path is
    // made absolute here because play changes the working folder before the data is opened.
    static std::string data;
    data = fs::absolute(options.data).string();
    options.data = data.c_str();
    return play(options);
}
