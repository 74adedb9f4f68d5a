// Films and saved games: the recorder (map set-up starts it, the world clock feeds it
// every command taken in, map disposal finishes it), the player (the world clock's
// intake of a playback), saving (the in-game menu) and restoring (the game-state
// machine). Every offset and count read from a film is checked before it is used.
#include "shell/recording.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <cstdlib>
#include <cstring>

namespace vask {

const byte_swap_code recording_header_head_definition[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_end_group,
};

const byte_swap_code recording_block_header_definition[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_2byte, _bs_2byte, _bs_end_group,
};

const byte_swap_code save_header_definition[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_4byte,
    _bs_begin_group, message_history_lines, _bs_2byte, 256, _bs_end_group,
    _bs_2byte, _bs_2byte,
    _bs_end_group,
};

namespace {

constexpr const char *source_file = "shell/recording";
constexpr int32 recording_header_size = int32(sizeof(recording_header));
constexpr int32 save_header_size = int32(sizeof(save_header));
constexpr int32 recording_head_size = 36;
constexpr int32 maximum_initializer_bytes = maximum_monster_initializers * monster_initializer_size;
constexpr int32 copy_chunk_size = 65536;
constexpr int16 restore_ticks_per_update = 1800;
constexpr int32 incoming_room_for_a_block = 2047;
constexpr tag recording_names = four_cc("inrf");
constexpr const char *default_film_copy_name = "Untitled Replay";
// The names when the data files do not give them.
constexpr const char *default_working_film_name = "Last Recording";
constexpr const char *default_saved_game_name = "Saved Game";
// The working film kept beside a cut one that took its place.
constexpr const char *earlier_film_name = "Earlier Recording";

struct recording_globals {
    int16 state;
    uint8 *buffer;
    uint16 buffer_bytes;
    uint16 buffer_commands;
    tag group_tag;
    tag subgroup_tag;
    uint32 next_block_position;
    tag last_saved_game;
    uint32 keeps_player_view;
    uint32 single_player_film;
    uint32 end_time;
    uint32 last_command_time;
    char name[32];
    // Not in the stored layout of anything: the latest command time read from the film
    // playing, how many blocks were read, and whether the playback ended on a failure.
    int32 highest_command_time;
    uint32 blocks_read;
    bool ended_early;
    // The film playing was recorded in a demo game: the attack AI drives both sides
    // again as it did then.
    bool demo_film;
    // The film being recorded could not be written whole (a full disk): it is cut
    // before the first commands it could not write, stamped cut_at and later, and ends
    // there; nothing more is written to it but its last block.
    bool cut;
    int32 cut_at;
    // The level of the last saved game: Revert goes back to it only in a game of that
    // level, never from another level or the tutorial to a save made elsewhere.
    tag last_saved_game_map;
};

recording_globals *recording = nullptr;
recording_hooks hooks = {};

// The saved game being restored (the shell's restore record).
struct restore_record {
    int32 saved_tick;
    saved_game_view view;
};
restore_record restore = {};

game_data_record &game() { return *get_game_data(); }

void copy_name(char *destination, const char *name)
{
    std::memset(destination, 0, 32);
    std::strncpy(destination, name ? name : "", 31);
}

const char *recording_string(int16 index, const char *fallback)
{
    const char *text = get_string_from_list(load_string_list(recording_names), index);
    return text[0] ? text : fallback;
}

void block_header_stored(recording_block_header *header)
{
    byte_swap_records("recording block header", header, sizeof *header, 1, recording_block_header_definition);
}

// The tag of the recording being recorded or played.
uint32 current_tag() { return find_tag(recording->group_tag, recording->subgroup_tag); }

// Reads the header at offset 0 and checks it: a newer version is refused, and so are
// sections that do not follow each other as the writer lays them out.
bool read_recording_header(uint32 identifier, const char *name, recording_header *header)
{
    if (!tag_file_read(identifier, 0, recording_header_size, header)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't new game data from recording '%s'", name);
        return false;
    }
    byte_swap_recording_header(header);
    if (header->version > recording_version) {
        report_error(error_file_read, source_file, __LINE__, "recording '%s' is not the latest version. (%d != %d)",
                     name, header->version, recording_version);
        return false;
    }
    const uint64 section2 = uint64(recording_header_size) + header->section1_size;
    const uint64 section3 = section2 + header->section2_size;
    const uint64 first_block = section3 + header->section3_size;
    if (header->section1_offset != uint32(recording_header_size) || header->section2_offset != section2 ||
        header->section3_offset != section3 || header->first_block_offset != first_block ||
        first_block > 0x7FFFFFFF || header->section2_size > uint32(maximum_initializer_bytes)) {
        report_error(error_file_read, source_file, __LINE__, "recording '%s' is damaged: its sections do not fit",
                     name);
        return false;
    }
    // Game time is a 32-bit signed count: a later end would make the world clock's
    // arithmetic overflow.
    if (header->end_time > 0x7FFFFFFF) {
        report_error(error_file_read, source_file, __LINE__, "recording '%s' is damaged: an end time of %u ticks",
                     name, header->end_time);
        return false;
    }
    // The players' count and the local player index travel with the 16 player
    // entries into the map set-up: neither may point past them.
    const new_game_parameters &parameters = header->parameters;
    if (parameters.player_count < 0 || parameters.player_count > maximum_players_per_game ||
        parameters.local_player_index < NONE || parameters.local_player_index >= maximum_players_per_game) {
        report_error(error_file_read, source_file, __LINE__, "recording '%s' is damaged: %d players, the local one %d",
                     name, parameters.player_count, parameters.local_player_index);
        return false;
    }
    // The game kind indexes the scoring tables: 0 to 13.
    if (parameters.scoring_kind > 13) {
        report_error(error_data_corrupted, source_file, __LINE__, "recording '%s' is damaged: game kind %u", name,
                     unsigned(parameters.scoring_kind));
        return false;
    }
    return true;
}

bool write_recording_header(uint32 *identifier, const recording_header *header)
{
    recording_header stored = *header;
    byte_swap_recording_header(&stored);
    return tag_file_write(identifier, 0, recording_header_size, &stored);
}

void clear_buffer()
{
    recording->buffer_bytes = 0;
    recording->buffer_commands = 0;
}

// Why the film being recorded was cut, as the player is told it, until it is told.
char film_cut_failure[maximum_path_length + 256] = "";

// A block of the film being recorded could not be written: the film is cut before
// the buffer's commands (the earliest of their stamps), and the player is to be told
// where and why. A film with a hole in it would replay a battle that was never fought:
// nothing after the cut is written.
void cut_recording()
{
    if (recording->cut)
        return;
    // Without a command lost, the film is whole to the tick the game has reached.
    int32 earliest = recording->buffer_commands ? 0x7FFFFFFF : int32(get_game_data() ? get_game_data()->game_time : 0);
    for (int32 offset = 0, i = 0; i < recording->buffer_commands && offset < recording->buffer_bytes; ++i) {
        const uint8 *command = recording->buffer + offset;
        earliest = min_of(earliest, max_of(command_time(command), 0));
        offset += command_size(command);
    }
    recording->cut = true;
    recording->cut_at = earliest;
    const char *cause = local_tag_file_failure();
    std::snprintf(film_cut_failure, sizeof film_cut_failure, "It stops at %d:%02d of the game: %s%s.",
                  int(earliest / 1800), int(earliest / 30 % 60), cause[0] ? "its file could not be written: " : "",
                  cause[0] ? cause : "its file could not be written");
}

// Writes a block header and its commands at a position; false when either write failed.
bool write_block(uint32 *identifier, uint32 position, uint32 flags, uint16 byte_count, uint16 command_count,
                 const void *commands, const char *header_message, const char *data_message)
{
    recording_block_header header = {flags, byte_count, command_count};
    block_header_stored(&header);
    if (!tag_file_write(identifier, int32(position), int32(sizeof header), &header)) {
        report_error(error_file_write, source_file, __LINE__, "%s", header_message);
        return false;
    }
    if (byte_count && !tag_file_write(identifier, int32(position + sizeof header), byte_count, commands)) {
        report_error(error_file_write, source_file, __LINE__, "%s", data_message);
        return false;
    }
    return true;
}

// Every command of a block lies whole inside its byte count, and they fill it exactly;
// earliest_tick is the earliest tick among their stamps (0 for none).
bool block_commands_are_whole(const uint8 *bytes, int32 byte_count, int32 command_count, int32 *earliest_tick)
{
    int32 offset = 0;
    *earliest_tick = 0;
    for (int32 i = 0; i < command_count; ++i) {
        if (!command_is_well_formed(bytes + offset, byte_count - offset))
            return false;
        *earliest_tick = min_of(*earliest_tick, command_time(bytes + offset));
        offset += command_size(bytes + offset);
    }
    return offset == byte_count;
}

void end_playback_early()
{
    recording->state = _recording_playback_over;
    recording->ended_early = true;
}

// The film's bytes as a tag file holds them.
bool read_tag_bytes(const void *film, uint32 offset, int32 count, void *buffer)
{
    return tag_file_read(*static_cast<const uint32 *>(film), int32(offset), count, buffer);
}

// Reads the block at a position into a buffer of a block's size and checks it: it
// fits the buffer, its commands lie whole inside its bytes and none is stamped before
// tick 0. earliest_tick is the earliest stamp among them.
film_block_fault read_film_block(film_byte_reader read, const void *film, uint32 position,
                                 recording_block_header *header, uint8 *buffer, int32 *earliest_tick)
{
    *earliest_tick = 0;
    // A film's bytes stop where the film ends: a block header that is not all there is
    // a film that ends before its block flagged last.
    if (position > uint32(0x7FFFFFFF - sizeof *header - recording_block_size) ||
        !read(film, position, int32(sizeof *header), header))
        return _film_block_header_missing;
    block_header_stored(header);
    // A block never holds more than the recorder's buffer; more is a damaged film.
    if (header->byte_count > recording_block_size)
        return _film_block_too_long;
    if (header->byte_count && !read(film, position + uint32(sizeof *header), header->byte_count, buffer))
        return _film_block_cut;
    if (!block_commands_are_whole(buffer, header->byte_count, header->command_count, earliest_tick))
        return _film_block_commands_misfit;
    // Ticks count up from 0: an earlier stamp would carry the ticks available below
    // the game time (and the world clock's arithmetic past what it can count).
    if (*earliest_tick < 0)
        return _film_block_stamped_before_start;
    return _film_block_whole;
}

void report_film_block_fault(film_block_fault fault, const char *name, uint32 position,
                             const recording_block_header &header, int32 earliest_tick)
{
    switch (fault) {
    case _film_block_whole:
        break;
    case _film_block_header_missing:
        report_error(error_file_read, source_file, __LINE__,
                     "couldn't read block header from replay '%s' offset: 0x%x size to read: %d size got: %d", name,
                     position, int32(sizeof header), int32(sizeof header));
        break;
    case _film_block_too_long:
        report_error(error_file_read, source_file, __LINE__,
                     "replay '%s' is damaged: a block of %d bytes at offset 0x%x (at most %d)", name,
                     int32(header.byte_count), position, recording_block_size);
        break;
    case _film_block_cut:
        report_error(error_file_read, source_file, __LINE__, "couldn't read command data from replay '%s'", name);
        break;
    case _film_block_commands_misfit:
        report_error(error_file_read, source_file, __LINE__,
                     "replay '%s' is damaged: the commands of the block at offset 0x%x do not fit its %d bytes", name,
                     position, int32(header.byte_count));
        break;
    case _film_block_stamped_before_start:
        report_error(error_file_read, source_file, __LINE__,
                     "replay '%s' is damaged: a command of the block at offset 0x%x is stamped with tick %d", name,
                     position, earliest_tick);
        break;
    }
}

// The block at a position of the tag, read and checked; false, with the report made,
// when it cannot be read or is damaged.
bool read_recording_block(uint32 identifier, const char *name, uint32 position, recording_block_header *header,
                          uint8 *buffer)
{
    int32 earliest_tick = 0;
    const film_block_fault fault =
        identifier == uint32(NONE) ? _film_block_header_missing
                                   : read_film_block(read_tag_bytes, &identifier, position, header, buffer, &earliest_tick);
    report_film_block_fault(fault, name, position, *header, earliest_tick);
    return fault == _film_block_whole;
}

// Reads the next block into the incoming queue (while _recording_playing).
void read_next_block()
{
    const uint32 position = recording->next_block_position;
    recording_block_header header;
    if (!read_recording_block(current_tag(), recording->name, position, &header, recording->buffer)) {
        end_playback_early();
        return;
    }
    int32 offset = 0;
    for (int32 i = 0; i < header.command_count; ++i) {
        const uint8 *command = recording->buffer + offset;
        enqueue_incoming_command(command);
        const int32 time = command_time(command);
        recording->last_command_time = uint32(time);
        recording->highest_command_time = max_of(recording->highest_command_time, time);
        offset += command_size(command);
    }
    recording->next_block_position = position + uint32(sizeof header) + header.byte_count;
    recording->blocks_read += 1;
    if (header.flags & _last_recording_block) {
        recording->state = _recording_all_blocks_read;
        recording->last_command_time = recording->end_time;
    }
}

// Every block of a saved game, from its first to the one flagged last, reads whole:
// the restore replays them all before play resumes, so one damaged block means the
// game saved cannot be had, and it is refused before its map is set up.
bool saved_game_blocks_are_whole(uint32 identifier, const char *name, uint32 first_block)
{
    film_block_walk walk = {};
    walk_film_blocks(read_tag_bytes, &identifier, first_block, [](const recording_block_header &, const uint8 *, void *) {},
                     nullptr, &walk);
    report_film_block_fault(walk.fault, name, walk.position, walk.header, walk.earliest_tick);
    return walk.fault == _film_block_whole;
}

// Copies count bytes from one tag to another in bounded pieces.
bool copy_tag_bytes(uint32 source, int32 source_offset, uint32 *destination, int32 destination_offset, int32 count,
                    const char *read_message, const char *write_message)
{
    if (count <= 0)
        return true;
    const int32 piece = min_of(count, copy_chunk_size);
    void *buffer = allocate_memory(uint32(piece));
    if (!buffer) {
        report_error(error_out_of_memory, source_file, __LINE__, "Unable to allocate buffer for save game");
        return false;
    }
    bool copied = true;
    for (int32 done = 0; done < count && copied;) {
        const int32 n = min_of(piece, count - done);
        if (!tag_file_read(source, source_offset + done, n, buffer)) {
            report_error(error_file_read, source_file, __LINE__, "%s", read_message);
            copied = false;
        } else if (!tag_file_write(destination, destination_offset + done, n, buffer)) {
            report_error(error_file_write, source_file, __LINE__, "%s", write_message);
            copied = false;
        }
        done += n;
    }
    free_memory(buffer);
    return copied;
}

void capture_snapshot(uint16 *pixels, int16 *format)
{
    std::memset(pixels, 0, size_t(snapshot_width) * snapshot_height * 2);
    *format = _snapshot_565;
    const void *source = nullptr;
    int32 row_bytes = 0;
    int16 source_format = 0;
    if (!hooks.render_snapshot(snapshot_width, snapshot_height, &source, &row_bytes, &source_format) || !source)
        return;
    const uint8 *rows = static_cast<const uint8 *>(source);
    for (int16 y = 0; y < snapshot_height; ++y) {
        const uint8 *row = rows + int64(y) * row_bytes;
        uint16 *out = pixels + int32(y) * snapshot_width;
        if (source_format == _snapshot_32_bit) {
            for (int16 x = 0; x < snapshot_width; ++x) {
                uint32 pixel;
                std::memcpy(&pixel, row + 4 * x, 4);
                out[x] = snapshot_pixel_from_32_bit(pixel);
            }
        } else {
            std::memcpy(out, row, size_t(snapshot_width) * 2);
        }
    }
    *format = source_format == _snapshot_32_bit ? int16(_snapshot_565) : int16(source_format);
    hooks.release_snapshot();
}

// The save header as read, or false (reported) when it cannot be read or its
// snapshot is not the size saved games have.
bool read_save_header(uint32 identifier, const char *name, const recording_header &header, save_header *save)
{
    if (header.section1_size < uint32(save_header_size) ||
        !tag_file_read(identifier, int32(header.section1_offset), save_header_size, save)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read save game header");
        return false;
    }
    byte_swap_save_header(save);
    const int32 pixel_size = save->snapshot_format == _snapshot_32_bit ? 4 : 2;
    if (save->snapshot_width != snapshot_width || save->snapshot_height != snapshot_height ||
        save->snapshot_format < _snapshot_1555 || save->snapshot_format > _snapshot_32_bit ||
        header.section1_size != uint32(save_header_size + snapshot_width * snapshot_height * pixel_size)) {
        report_error(error_file_read, source_file, __LINE__,
                     "saved game '%s' is damaged: a snapshot of %d x %d pixels in format %d (160 x 120 expected)",
                     name, save->snapshot_width, save->snapshot_height, save->snapshot_format);
        return false;
    }
    save->history_count = pin<uint16>(save->history_count, 0, message_history_lines);
    for (message_history_line &line : save->history)
        line.text[sizeof line.text - 1] = 0;
    return true;
}

// The world clock's intake runs out of commands at the last command read: a film
// never lets the world run past them while blocks are still to come.
int32 film_ticks_bound()
{
    const int32 end_time = int32(recording->end_time);
    switch (recording->state) {
    case _recording_film_opened:
    case _recording_playing:
        // A finished film's end time also holds back commands stamped after it.
        return end_time > 0 ? min_of(int32(recording->last_command_time), end_time)
                            : int32(recording->last_command_time);
    case _recording_all_blocks_read:
        return end_time;
    case _recording_playback_over:
        // A film that has run out stops the world at its end: nothing was recorded past
        // it, and a world run on without its orders would show a battle that was never
        // fought (a game its player ended, as the level-end keys do, plays on with no
        // orders until it ends by itself).
        return recording->ended_early ? int32(recording->last_command_time) : end_time;
    default:
        return 0x7FFFFFFF;
    }
}

} // namespace

film_block_fault walk_film_blocks(film_byte_reader read, const void *film, uint32 first_block,
                                  film_block_visitor visit, void *context, film_block_walk *walk)
{
    uint8 buffer[recording_block_size];
    *walk = {};
    walk->position = first_block;
    // Every block read moves on by its header at least, and the film's bytes end.
    for (;;) {
        walk->fault = read_film_block(read, film, walk->position, &walk->header, buffer, &walk->earliest_tick);
        if (walk->fault != _film_block_whole)
            return walk->fault;
        visit(walk->header, buffer, context);
        if (walk->header.flags & _last_recording_block)
            return _film_block_whole;
        walk->position += uint32(sizeof walk->header) + walk->header.byte_count;
    }
}

void byte_swap_recording_header(recording_header *header)
{
    byte_swap_records("recording header", header, recording_head_size, 1, recording_header_head_definition);
    byte_swap_new_game_parameters(&header->parameters);
}

void byte_swap_save_header(save_header *header)
{
    byte_swap_records("save header", header, sizeof *header, 1, save_header_definition);
}

uint16 snapshot_pixel_from_32_bit(uint32 pixel)
{
    return uint16(((pixel >> 8) & 0xF800) | ((pixel >> 5) & 0x07C0) | ((pixel >> 3) & 0x001F));
}

recording_hooks &get_recording_hooks() { return hooks; }

void initialize_recording()
{
    if (!recording) {
        recording = static_cast<recording_globals *>(allocate_memory(sizeof(recording_globals)));
        if (!recording) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate recording globals");
            return;
        }
        std::memset(recording, 0, sizeof *recording);
        recording->buffer = static_cast<uint8 *>(allocate_memory(recording_block_size));
        if (!recording->buffer) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate recording buffer");
            return;
        }
        std::atexit(finish_recording);
    }
    uint8 *buffer = recording->buffer;
    std::memset(recording, 0, sizeof *recording);
    recording->buffer = buffer;
    recording->state = _recording_idle;
    recording->last_saved_game = tag(NONE);
    recording->last_saved_game_map = tag(NONE);
    recording->group_tag = tag(NONE);
    recording->subgroup_tag = tag(NONE);
}

const char *film_recording_failure() { return film_cut_failure; }
void forget_film_recording_failure() { film_cut_failure[0] = 0; }

const char *get_working_film_name() { return recording_string(0, default_working_film_name); }
const char *get_default_saved_game_name() { return recording_string(1, default_saved_game_name); }
const char *get_default_film_copy_name() { return recording_string(2, default_film_copy_name); }

uint32 find_working_film()
{
    static uint32 identifiers[maximum_tags_of_group];
    const char *name = get_working_film_name();
    const int16 count = get_tags_of_group(recording_group_tag, identifiers);
    for (int16 i = 0; i < count; ++i) {
        const char *tag_name = get_tag_name(identifiers[i]);
        if (tag_name && strcasecmp(tag_name, name) == 0)
            return identifiers[i];
    }
    return uint32(NONE);
}

void start_recording(const new_game_parameters *parameters)
{
    if (!recording || !parameters)
        return;
    // A demo game is recorded too, so that its battle can be watched again (its film
    // replays the attack AI's orders by running the AI as the demo did).
    const bool recorded = parameters->game_type == _game_type_network ||
                          ((parameters->game_type == _game_type_single_player ||
                            parameters->game_type == _game_type_demo) &&
                           parameters->map_tag != tutorial_level);
    if (!recorded)
        return;
    if (recording->state == _recording_recording)
        finish_recording();

    const char *name = get_working_film_name();
    uint32 identifier = new_local_tag(recording_group_tag, name, recording_version);
    if (identifier == uint32(NONE)) {
        report_error(error_file_create, source_file, __LINE__, "couldn't create new recording");
        return;
    }

    int32 initializer_bytes = hooks.get_monster_initializers(nullptr);
    initializer_bytes = pin(initializer_bytes, 0, maximum_initializer_bytes);
    void *initializers = nullptr;
    if (initializer_bytes > 0) {
        initializers = allocate_memory(uint32(initializer_bytes));
        if (!initializers) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate the monster_initializers");
            abandon_local_tag(identifier);
            return;
        }
        std::memset(initializers, 0, size_t(initializer_bytes));
        hooks.get_monster_initializers(initializers);
    }

    recording_header header = {};
    header.version = recording_version;
    header.kind = _recording_film;
    header.end_time = 0;
    header.section1_offset = uint32(recording_header_size);
    header.section1_size = 0;
    header.section2_offset = uint32(recording_header_size);
    header.section2_size = uint32(initializer_bytes);
    header.section3_offset = header.section2_offset + header.section2_size;
    header.section3_size = 0;
    header.first_block_offset = header.section3_offset;
    header.parameters = *parameters;

    bool written = write_recording_header(&identifier, &header);
    if (!written)
        report_error(error_file_write, source_file, __LINE__, "couldn't write the recording header");
    recording_header check;
    if (written && !read_recording_header(identifier, name, &check))
        written = false;
    if (written && initializer_bytes > 0 &&
        !tag_file_write(&identifier, int32(header.section2_offset), initializer_bytes, initializers)) {
        report_error(error_file_write, source_file, __LINE__, "Unable to write the monster_initializers");
        written = false;
    }
    free_memory(initializers);
    if (!written) {
        abandon_local_tag(identifier);
        return;
    }

    // The film is written beside the last one, which it replaces when it is finished.
    recording->state = _recording_recording;
    recording->cut = false;
    recording->cut_at = 0;
    recording->group_tag = recording_group_tag;
    recording->subgroup_tag = get_tag_subgroup(identifier);
    recording->next_block_position = header.first_block_offset;
    recording->end_time = 0;
    copy_name(recording->name, get_tag_name(identifier));
    clear_buffer();
}

void record_command(const void *command)
{
    if (!recording || recording->state != _recording_recording || command_type(command) == 0)
        return;
    const int32 size = command_size(command);
    // The film's blocks hold at most the buffer: a larger command could never be played back.
    if (size > recording_block_size || size < command_header_size) {
        report_error(error_file_general, source_file, __LINE__, "a command of %d bytes can't be recorded", size);
        return;
    }
    if (recording->buffer_bytes + size > recording_block_size)
        write_recording_block(false);
    std::memcpy(recording->buffer + recording->buffer_bytes, command, size_t(size));
    recording->buffer_bytes = uint16(recording->buffer_bytes + size);
    recording->buffer_commands = uint16(recording->buffer_commands + 1);
}

void write_recording_block(bool final)
{
    if (!recording || (!recording->buffer_bytes && !final))
        return;
    uint32 identifier = current_tag();
    if (identifier == uint32(NONE)) {
        report_error(error_file_write, source_file, __LINE__, "couldn't write block header to recording");
        clear_buffer();
        return;
    }
    // A cut film keeps nothing past its cut: its last block is empty.
    if (recording->cut) {
        clear_buffer();
        if (!final)
            return;
    }
    const uint32 position = recording->next_block_position;
    if (write_block(&identifier, position, final ? uint32(_last_recording_block) : 0u, recording->buffer_bytes,
                    recording->buffer_commands, recording->buffer, "couldn't write block header to recording",
                    "couldn't write command data to recording")) {
        recording->next_block_position = position + uint32(sizeof(recording_block_header)) + recording->buffer_bytes;
    } else {
        cut_recording();
        // The last block again, empty, where the cut film stops: a block header's few
        // bytes may still fit where the commands did not. If it does not, the film ends
        // without it, and its playback stops there as at any cut.
        if (final && recording->buffer_commands) {
            clear_buffer();
            write_block(&identifier, position, _last_recording_block, 0, 0, recording->buffer,
                        "couldn't write block header to recording", "couldn't write command data to recording");
        }
    }
    clear_buffer();
    if (final) {
        recording_header header;
        if (read_recording_header(identifier, recording->name, &header)) {
            header.end_time = uint32(recording->cut ? recording->cut_at
                                                    : (get_game_data() ? get_game_data()->game_time : 0));
            if (!write_recording_header(&identifier, &header))
                report_error(error_file_write, source_file, __LINE__, "couldn't write the recording header");
        }
    }
}

void finish_recording()
{
    if (!recording || recording->state != _recording_recording)
        return;
    write_recording_block(true);
    const uint32 film = current_tag();
    close_current_local_tag_file();
    if (film != uint32(NONE)) {
        // A cut film is the game just played as far as it could be written: it takes
        // the working film's place, and plays to its cut. The film it replaces, whole,
        // is kept beside it (a later game's film replaces the working film, not that one).
        char kept[tag_name_length + 1] = "";
        const bool finished = recording->cut ? finish_local_tag_keeping_replaced(film, earlier_film_name, kept)
                                             : finish_local_tag(film);
        if (!finished)
            report_error(error_file_write, source_file, __LINE__, "couldn't write the recording '%s'",
                         recording->name);
        if (kept[0])
            log_message(source_file, __LINE__, "the film before was kept as '%s'", kept);
    }
    recording->state = _recording_idle;
}

void dispose_recording_for_map()
{
    if (!recording)
        return;
    switch (recording->state) {
    case _recording_recording:
        finish_recording();
        break;
    case _recording_film_opened:
        recording->state = _recording_playing;
        break;
    default:
        recording->state = _recording_idle;
        break;
    }
}

bool open_film(tag subgroup_tag, new_game_parameters *parameters, bool is_film)
{
    if (!recording)
        return false;
    // The game being recorded is finished first: the film opened may be its own, which
    // takes its place and gets its end time only once it is finished, and the playback
    // stops there.
    if (recording->state == _recording_recording)
        finish_recording();
    const tag group = is_film ? recording_group_tag : saved_game_group_tag;
    const uint32 identifier = find_tag(group, subgroup_tag);
    if (identifier == uint32(NONE)) {
        report_error(error_file_open, source_file, __LINE__, "couldn't open recording tag '%s'",
                     tag_to_string(subgroup_tag));
        return false;
    }
    const char *name = get_tag_name(identifier);
    recording_header header;
    if (!read_recording_header(identifier, name, &header))
        return false;

    new_game_parameters film_parameters = header.parameters;
    const bool single_player = film_parameters.game_type == _game_type_single_player;
    const bool demo = film_parameters.game_type == _game_type_demo;
    // A demo is a game of this machine alone, watched as it was played.
    const bool keeps_view = single_player || demo || (film_parameters.options & _game_option_single_player_rules);
    film_parameters.game_type = _game_type_playback;
    if (!keeps_view) {
        film_parameters.options &= ~uint32(_game_option_limited_visibility);
        film_parameters.local_player_index = NONE;
    }

    if (header.section2_size > 0) {
        void *initializers = allocate_memory(header.section2_size);
        if (!initializers) {
            report_error(error_out_of_memory, source_file, __LINE__, "couldn't allocate the monster_initializers");
            return false;
        }
        const bool read = tag_file_read(identifier, int32(header.section2_offset), int32(header.section2_size),
                                        initializers);
        if (!read)
            report_error(error_file_read, source_file, __LINE__,
                         "couldn't read the monster_initializers from recording '%s'", name);
        else
            hooks.set_monster_initializers(initializers, int32(header.section2_size));
        free_memory(initializers);
        if (!read)
            return false;
    } else {
        hooks.clear_monster_initializers();
    }

    *parameters = film_parameters;
    recording->single_player_film = single_player;
    recording->keeps_player_view = keeps_view;
    recording->demo_film = demo;
    recording->state = _recording_film_opened;
    recording->group_tag = group;
    recording->subgroup_tag = subgroup_tag;
    clear_buffer();
    recording->next_block_position = header.first_block_offset;
    recording->end_time = header.end_time;
    recording->last_command_time = 0;
    recording->highest_command_time = 0;
    recording->blocks_read = 0;
    recording->ended_early = false;
    copy_name(recording->name, name);
    return true;
}

void read_film_commands(int16 ticks)
{
    if (!recording)
        return;
    game_data_record &g = game();
    const bool restoring = recording->group_tag == saved_game_group_tag;
    if (restoring)
        g.ticks_available = int32(min_of(recording->last_command_time, recording->end_time));
    else
        g.ticks_available = wrap_add(g.ticks_available, ticks);

    if (recording->state == _recording_playing && incoming_command_room() > incoming_room_for_a_block)
        read_next_block();

    if (recording->state == _recording_all_blocks_read && uint32(g.game_time) >= recording->end_time) {
        if (restoring) {
            // The commands stamped after the saved tick are queued already: new
            // commands are stamped no earlier, so that they run in tick order.
            g.ticks_available = max_of(g.ticks_available, recording->highest_command_time);
            continue_recording_from_saved_game();
        } else {
            recording->state = _recording_playback_over;
        }
    }

    if (!restoring)
        g.ticks_available = min_of(g.ticks_available, film_ticks_bound());
}

bool film_playback_stopped_by_damage()
{
    return recording && recording->ended_early && recording->state == _recording_playback_over &&
           !is_restoring_saved_game();
}

bool film_playback_done()
{
    if (!recording)
        return true;
    const int16 state = recording->state;
    return state == _recording_idle || state == _recording_recording || state == _recording_playback_over;
}

bool can_save_game()
{
    const game_data_record *g = get_game_data();
    return g && g->game_type == _game_type_single_player && get_new_game_parameters()->map_tag != tutorial_level;
}

namespace {

char save_failure[maximum_path_length + 192] = "";

// Why a save failed, as the player is told it: the cause, and for a file that could
// not be made or written its path and, last, the system's reason (a full disk).
bool save_failed(const char *cause, bool file_failure)
{
    if (file_failure && local_tag_file_failure()[0])
        std::snprintf(save_failure, sizeof save_failure, "%s: %s.", cause, local_tag_file_failure());
    else
        std::snprintf(save_failure, sizeof save_failure, "%s.", cause);
    return false;
}

} // namespace

const char *save_game_failure() { return save_failure; }

bool save_game()
{
    save_failure[0] = 0;
    forget_local_tag_file_failure();
    if (!recording || !can_save_game())
        return save_failed("This game cannot be saved", false);
    // A game whose film was cut cannot be saved: its saved game would replay the orders
    // after the cut without those before it.
    if (recording->state == _recording_recording && recording->cut)
        return save_failed("Its film could not be recorded whole", false);
    const uint32 film = recording->state == _recording_recording ? current_tag() : find_working_film();
    if (film == uint32(NONE)) {
        report_error(error_file_read, source_file, __LINE__, "Unable to read the current recording tag");
        return save_failed("The game's recording could not be read", false);
    }

    constexpr int32 snapshot_bytes = int32(snapshot_width) * snapshot_height * 2;
    uint16 *snapshot = static_cast<uint16 *>(allocate_memory(snapshot_bytes));
    if (!snapshot) {
        report_error(error_out_of_memory, source_file, __LINE__, "Unable to allocate the snapshot");
        return save_failed("There was no memory for its picture", false);
    }
    int16 format = _snapshot_565;
    capture_snapshot(snapshot, &format);

    tag subgroup = tag(NONE);
    if (!hooks.name_saved_game(snapshot, snapshot_width, snapshot_height, format, &subgroup)) {
        free_memory(snapshot);
        return true;
    }
    // The name was taken but no saved game could be made of it: its file could not be
    // created (a full or read-only folder), or the name makes no tag.
    uint32 saved = subgroup != tag(NONE) ? find_tag(saved_game_group_tag, subgroup) : uint32(NONE);
    if (saved == uint32(NONE)) {
        report_error(error_file_create, source_file, __LINE__, "couldn't create the saved game");
        free_memory(snapshot);
        return save_failed("Its file could not be made", true);
    }

    save_header save = {};
    save.snapshot_width = snapshot_width;
    save.snapshot_height = snapshot_height;
    hooks.get_camera(&save.camera_x, &save.camera_y, &save.camera_facing, &save.camera_zoom);
    int16 history_count = 0;
    hooks.get_message_history(save.history, &history_count);
    save.history_count = uint16(pin<int16>(history_count, 0, message_history_lines));
    save.snapshot_format = format;

    bool written = true;
    bool read = true;
    recording_header film_header;
    if (!read_recording_header(film, get_tag_name(film), &film_header)) {
        written = read = false;
    }
    recording_header header = {};
    if (written) {
        header = film_header;
        header.kind = _recording_saved_game;
        header.end_time = uint32(game().game_time);
        header.section1_offset = uint32(recording_header_size);
        header.section1_size = uint32(save_header_size + snapshot_bytes);
        header.section2_offset = header.section1_offset + header.section1_size;
        header.section3_offset = header.section2_offset + header.section2_size;
        header.first_block_offset = header.section3_offset + header.section3_size;
        if (!write_recording_header(&saved, &header)) {
            report_error(error_file_write, source_file, __LINE__, "Unable to write the new recording header");
            written = false;
        }
    }
    if (written) {
        save_header stored = save;
        byte_swap_save_header(&stored);
        if (!tag_file_write(&saved, int32(header.section1_offset), save_header_size, &stored)) {
            report_error(error_file_write, source_file, __LINE__, "Unable to write the saved game's header");
            written = false;
        }
    }
    if (written) {
        byte_swap_values("snapshot", snapshot, int32(snapshot_width) * snapshot_height, _bs_2byte);
        if (!tag_file_write(&saved, int32(header.section1_offset) + save_header_size, snapshot_bytes, snapshot)) {
            // A sentence that says what could not be written, where the older line
            // ("Unable to game snapshot") had lost its verb.
            report_error(error_file_write, source_file, __LINE__, "Unable to write the saved game's snapshot");
            written = false;
        }
    }
    free_memory(snapshot);

    // The working film's initializers and every block written so far, then the
    // commands not yet written as the saved game's last block.
    int32 copied_end = int32(header.section2_offset);
    if (written) {
        const int32 film_bytes = get_tag_size(film) - int32(film_header.section2_offset);
        written = copy_tag_bytes(film, int32(film_header.section2_offset), &saved, int32(header.section2_offset),
                                 film_bytes, "Unable to read the current recording for the save",
                                 "Unable to write the recording up to this point");
        copied_end += max_of(film_bytes, 0);
    }
    if (written)
        written = write_block(&saved, uint32(copied_end), _last_recording_block, recording->buffer_bytes,
                              recording->buffer_commands, recording->buffer, "couldn't write block header to recording",
                              "couldn't write command data to recording");
    // The saved game replaces one of the same name only once it is written whole; a
    // save that fails leaves the old one as it was.
    if (!written) {
        abandon_local_tag(saved);
        return read ? save_failed("Its file could not be written", true)
                    : save_failed("The game's recording could not be read", false);
    }
    if (!finish_local_tag(saved))
        return save_failed("Its file could not be put in place", true);
    recording->last_saved_game = get_tag_subgroup(saved);
    recording->last_saved_game_map = get_new_game_parameters()->map_tag;
    return true;
}

bool read_saved_game(tag subgroup_tag, new_game_parameters *parameters, int32 *saved_tick, saved_game_view *view)
{
    if (!recording)
        return false;
    const uint32 identifier = find_tag(saved_game_group_tag, subgroup_tag);
    if (identifier == uint32(NONE)) {
        report_error(error_file_open, source_file, __LINE__, "couldn't open recording tag '%s'",
                     tag_to_string(subgroup_tag));
        return false;
    }
    const char *name = get_tag_name(identifier);
    recording_header header;
    save_header save;
    if (!read_recording_header(identifier, name, &header) || !read_save_header(identifier, name, header, &save) ||
        !saved_game_blocks_are_whole(identifier, name, header.first_block_offset))
        return false;
    if (!open_film(subgroup_tag, parameters, false))
        return false;
    recording->last_saved_game = subgroup_tag;
    recording->last_saved_game_map = parameters->map_tag;

    saved_game_view read = {};
    read.camera_x = save.camera_x;
    read.camera_y = save.camera_y;
    read.camera_facing = save.camera_facing;
    read.camera_zoom = save.camera_zoom;
    std::memcpy(read.history, save.history, sizeof read.history);
    read.history_count = int16(save.history_count);
    restore.saved_tick = int32(header.end_time);
    restore.view = read;
    if (saved_tick)
        *saved_tick = int32(header.end_time);
    if (view)
        *view = read;
    return true;
}

bool reopen_last_saved_game(new_game_parameters *parameters, int32 *saved_tick, saved_game_view *view)
{
    if (have_saved_game()) {
        finish_recording();
        return read_saved_game(recording->last_saved_game, parameters, saved_tick, view);
    }
    hooks.leave_for_menus();
    return false;
}

int32 saved_game_restore_tick() { return restore.saved_tick; }

bool restore_saved_game()
{
    if (!recording)
        return false;
    const world_clock_hooks &clock = get_world_clock_hooks();
    set_max_ticks_per_update(restore_ticks_per_update);
    clock.set_sounds_muted(true);
    hooks.open_restore_progress(int16(restore.saved_tick / restore_ticks_per_update + 1));

    while (!film_playback_done()) {
        const int32 time_before = game().game_time;
        const int32 available_before = game().ticks_available;
        const uint32 blocks_before = recording->blocks_read;
        const int16 state_before = recording->state;
        update_world(restore_ticks_per_update);
        hooks.advance_local_projectile_groups(restore_ticks_per_update);
        hooks.advance_restore_progress();
        // A damaged film whose commands hold the world back would replay forever. The
        // ticks a block makes available are run only by the next update (the clock
        // counts them before it reads), so a pass that only moved them on is progress:
        // a game saved before its film's first block was written has one block only.
        if (game().game_time == time_before && game().ticks_available == available_before &&
            recording->blocks_read == blocks_before && recording->state == state_before) {
            report_error(error_file_read, source_file, __LINE__,
                         "saved game '%s' stops before its saved tick %d (at %d)", recording->name,
                         restore.saved_tick, game().game_time);
            end_playback_early();
        }
    }

    clock.set_sounds_muted(false);
    hooks.close_restore_progress();
    // The restore loop advanced the groups that run unseen after every update: the
    // first view after it starts from the saved tick, not from the whole replay.
    game().ticks_run_since_last_view = 0;

    get_new_game_parameters()->game_type = _game_type_single_player;
    game().game_type = _game_type_single_player;
    set_max_ticks_per_update(NONE);
    game().real_time_counter.store(game().ticks_available);
    hooks.set_camera(restore.view.camera_x, restore.view.camera_y, restore.view.camera_facing, restore.view.camera_zoom);
    hooks.set_message_history(restore.view.history, restore.view.history_count);
    set_restoring_saved_game(false);
    return game().game_time >= restore.saved_tick;
}

void continue_recording_from_saved_game()
{
    const uint32 saved = find_tag(saved_game_group_tag, recording->subgroup_tag);
    if (saved == uint32(NONE)) {
        report_error(error_file_general, source_file, __LINE__,
                     "Unable to duplicate the current recording into last recording!");
        return;
    }
    recording_header saved_header;
    if (!tag_file_read(saved, 0, recording_header_size, &saved_header)) {
        report_error(error_file_read, source_file, __LINE__, "Unable to read the current recording header (%s:%s)!",
                     tag_to_string(saved_game_group_tag), tag_to_string(recording->subgroup_tag));
        return;
    }
    byte_swap_recording_header(&saved_header);

    recording->state = _recording_idle;
    new_game_parameters parameters = saved_header.parameters;
    parameters.game_type = _game_type_single_player;
    start_recording(&parameters);
    if (recording->state != _recording_recording)
        return;

    uint32 film = current_tag();
    recording_header film_header;
    if (film == uint32(NONE)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read tag header for last recording");
        return;
    }
    if (!tag_file_read(film, 0, recording_header_size, &film_header)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read new recording header!");
        return;
    }

    uint32 source = saved_header.first_block_offset;
    uint32 destination = recording->next_block_position;
    for (;;) {
        recording_block_header header;
        if (source > 0x7FFFFFFF - sizeof header || !tag_file_read(saved, int32(source), sizeof header, &header)) {
            report_error(error_file_read, source_file, __LINE__, "couldn't read block header from last recording");
            break;
        }
        block_header_stored(&header);
        if (header.byte_count > recording_block_size ||
            (header.byte_count &&
             !tag_file_read(saved, int32(source + sizeof header), header.byte_count, recording->buffer))) {
            report_error(error_file_read, source_file, __LINE__, "couldn't read commands from last recording");
            break;
        }
        const bool last = header.flags & _last_recording_block;
        if (!write_block(&film, destination, header.flags & ~uint32(_last_recording_block), header.byte_count,
                         header.command_count, recording->buffer, "couldn't write block header to last recording",
                         "couldn't write commands to last recording"))
            break;
        source += uint32(sizeof header) + header.byte_count;
        destination += uint32(sizeof header) + header.byte_count;
        if (last)
            break;
    }
    recording->next_block_position = destination;
    clear_buffer();
}

bool copy_current_recording(tag subgroup_tag)
{
    const uint32 film = find_working_film();
    uint32 target = find_tag(recording_group_tag, subgroup_tag);
    if (film == uint32(NONE) || target == uint32(NONE) || film == target)
        return false;
    return copy_tag_bytes(film, 0, &target, 0, get_tag_size(film), "couldn't read the current recording",
                          "couldn't write the copy of the current recording");
}

bool film_keeps_player_view() { return recording && recording->keeps_player_view; }
bool film_is_single_player() { return recording && recording->single_player_film; }
bool film_is_demo_game() { return recording && recording->demo_film; }
bool have_saved_game()
{
    return recording && recording->last_saved_game != tag(NONE) && saved_game_exists(recording->last_saved_game) &&
           recording->last_saved_game_map == get_new_game_parameters()->map_tag;
}

const char *get_last_saved_game_name()
{
    if (!have_saved_game())
        return nullptr;
    const uint32 identifier = find_tag(saved_game_group_tag, recording->last_saved_game);
    return identifier == uint32(NONE) ? nullptr : get_tag_name(identifier);
}

void forget_last_saved_game()
{
    if (recording)
        recording->last_saved_game = tag(NONE);
}
bool saved_game_exists(tag subgroup_tag) { return find_tag(saved_game_group_tag, subgroup_tag) != uint32(NONE); }
bool film_exists(tag subgroup_tag) { return find_tag(recording_group_tag, subgroup_tag) != uint32(NONE); }
const char *get_recording_name() { return recording ? recording->name : ""; }

void set_recording_name(const char *name)
{
    if (recording)
        copy_name(recording->name, name);
}

int16 get_recording_state() { return recording ? recording->state : int16(_recording_idle); }
tag get_recording_subgroup() { return recording ? recording->subgroup_tag : tag(NONE); }

void *read_saved_game_snapshot(tag subgroup_tag, int16 *width, int16 *height, int16 *format)
{
    const uint32 identifier = find_tag(saved_game_group_tag, subgroup_tag);
    if (identifier == uint32(NONE))
        return nullptr;
    const char *name = get_tag_name(identifier);
    recording_header header;
    if (!read_recording_header(identifier, name, &header))
        return nullptr;
    save_header save;
    if (header.section1_size < uint32(save_header_size) ||
        !tag_file_read(identifier, int32(header.section1_offset), save_header_size, &save)) {
        report_error(error_file_read, source_file, __LINE__, "couldn't read save game header");
        return nullptr;
    }
    byte_swap_save_header(&save);
    if (save.snapshot_width == 0 || save.snapshot_height == 0)
        return nullptr;
    // The size comes from the file: only the size saved games have is read.
    if (save.snapshot_width != snapshot_width || save.snapshot_height != snapshot_height ||
        save.snapshot_format < _snapshot_1555 || save.snapshot_format > _snapshot_32_bit) {
        report_error(error_file_read, source_file, __LINE__,
                     "saved game '%s' is damaged: a snapshot of %d x %d pixels in format %d (160 x 120 expected)",
                     name, save.snapshot_width, save.snapshot_height, save.snapshot_format);
        return nullptr;
    }
    const int32 pixel_size = save.snapshot_format == _snapshot_32_bit ? 4 : 2;
    const int32 count = int32(save.snapshot_width) * save.snapshot_height;
    void *pixels = allocate_memory(uint32(count * pixel_size));
    if (!pixels) {
        report_error(error_out_of_memory, source_file, __LINE__, "Unable to allocate buffer for snapshot");
        return nullptr;
    }
    if (!tag_file_read(identifier, int32(header.section1_offset) + save_header_size, count * pixel_size, pixels)) {
        report_error(error_file_read, source_file, __LINE__, "unable to read the snapshot from the save game file");
        free_memory(pixels);
        return nullptr;
    }
    byte_swap_values("snapshot", pixels, count, pixel_size == 4 ? _bs_4byte : _bs_2byte);
    *width = save.snapshot_width;
    *height = save.snapshot_height;
    *format = save.snapshot_format;
    return pixels;
}

bool film_tag_usable(uint32 tag_identifier)
{
    const tag group = get_tag_group(tag_identifier);
    if (group != recording_group_tag && group != saved_game_group_tag)
        return false;
    if (get_tag_version(tag_identifier) > recording_version)
        return false;
    recording_header header;
    return read_recording_header(tag_identifier, get_tag_name(tag_identifier), &header);
}

bool read_film_header(uint32 tag_identifier, recording_header *header)
{
    return read_recording_header(tag_identifier, get_tag_name(tag_identifier), header);
}

} // namespace vask
