// Films and saved games. A film is the command stream of a game in blocks behind a
// recording header, kept as a local 'reco' tag; replaying its commands from its new
// game parameters gives the same game. A saved game ('save') is a copy of the working
// film up to the moment of saving, with the camera, the message history and a
// snapshot; restoring it replays the film at full speed, then recording goes on.
// The map set-up and disposal, the world clock and the game-state machine drive it.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "shell/new_game_parameters.h"

namespace vask {

constexpr tag recording_group_tag = four_cc("reco");
constexpr tag saved_game_group_tag = four_cc("save");
constexpr int16 recording_version = 3;
constexpr int32 recording_block_size = 2048;
constexpr int16 snapshot_width = 160;
constexpr int16 snapshot_height = 120;
constexpr int16 message_history_lines = 10;
constexpr int32 monster_initializer_size = 40;
constexpr int32 maximum_monster_initializers = 400;

enum recording_kind : int16 {
    _recording_film = 0,
    _recording_saved_game = 1,
};

// The first 2600 bytes of every 'reco' and 'save' tag, stored big-endian.
struct recording_header {
    int16 version;                 // 0: 3
    int16 kind;                    // 2: recording_kind
    uint32 first_block_offset;     // 4: 2600 + the three section sizes
    uint32 end_time;               // 8: game time when recording ended or the game was saved
    uint32 section1_offset;        // 12: 2600
    uint32 section1_size;          // 16: 0 for a film; the save header and snapshot of a saved game
    uint32 section2_offset;        // 20
    uint32 section2_size;          // 24: the monster initializer records
    uint32 section3_offset;        // 28
    uint32 section3_size;          // 32: 0
    new_game_parameters parameters; // 36
    uint8 zero[8];                 // 2592
};
static_assert(sizeof(recording_header) == 2600);

// The head of every block of commands.
struct recording_block_header {
    uint32 flags;           // recording_block_flags
    uint16 byte_count;      // at most 2048
    uint16 command_count;
};
static_assert(sizeof(recording_block_header) == 8);
enum recording_block_flags : uint32 {
    _last_recording_block = 0x1,
};

struct message_history_line {
    int16 player;
    char text[256];
};
static_assert(sizeof(message_history_line) == 258);

// Section 1 of a saved game, followed by the snapshot.
struct save_header {
    int16 snapshot_width;       // 0: 160
    int16 snapshot_height;      // 2: 120
    int32 camera_x;             // 4
    int32 camera_y;             // 8
    uint16 camera_facing;       // 12
    uint16 zero14;
    int16 snapshot_format;      // 16: 0 1-5-5-5, 1 5-6-5 (2, 32-bit, is read)
    uint16 zero18;
    int32 camera_zoom;          // 20
    message_history_line history[message_history_lines]; // 24
    uint16 history_count;       // 2604
    uint16 zero2606;
};
static_assert(sizeof(save_header) == 2608);

enum snapshot_format : int16 {
    _snapshot_1555 = 0,
    _snapshot_565 = 1,
    _snapshot_32_bit = 2,
};

extern const byte_swap_code recording_header_head_definition[];
extern const byte_swap_code recording_block_header_definition[];
extern const byte_swap_code save_header_definition[];
// Converts whole records between the stored and the machine's byte order.
void byte_swap_recording_header(recording_header *header);
void byte_swap_save_header(save_header *header);

enum recording_state : int16 {
    _recording_idle = 0,
    _recording_recording = 1,
    _recording_film_opened = 2,
    _recording_playing = 3,
    _recording_all_blocks_read = 4,
    _recording_playback_over = 5,
};

// Where a saved game puts the camera and what it says, read from its save header.
struct saved_game_view {
    int32 camera_x;
    int32 camera_y;
    uint16 camera_facing;
    int32 camera_zoom;
    message_history_line history[message_history_lines];
    int16 history_count;
};

// Start-up step: the state and its 2048-byte buffer; finish_recording is registered
// with atexit. Failure is out of memory (fatal).
void initialize_recording();
// Map set-up (after the string groups): records a network game or a single-player
// game on any map but the tutorial into the working film.
void start_recording(const new_game_parameters *parameters);
// Every command the world clock or the network game takes in.
void record_command(const void *command);
void write_recording_block(bool final);
// At exit and when recording stops: the final block, the end time, the file closed.
// A film that could not be written whole (a full disk) is cut before the first
// commands it lost and ends there; it still takes the working film's place, and the
// working film it replaces is kept beside it as "Earlier Recording".
void finish_recording();
// Why the film being recorded (or just finished) was cut, a sentence that says where
// it stops and ends with the system's reason, for the player to be told in front of
// the game; "" when there is nothing to tell, and once forgotten (told).
const char *film_recording_failure();
void forget_film_recording_failure();
// Map disposal: a film being recorded is finished; a film opened for playback starts
// playing with the next map.
void dispose_recording_for_map();

// How a film's block reads, as the playback reads it: whole, or where it parts from
// the film's bytes.
enum film_block_fault : int16 {
    _film_block_whole = 0,
    _film_block_header_missing,        // the film's bytes end before the block flagged last
    _film_block_too_long,              // more bytes than a block can hold
    _film_block_cut,                   // its commands are not all there
    _film_block_commands_misfit,       // its commands do not fill its bytes exactly
    _film_block_stamped_before_start,  // a command is stamped before tick 0
};
// Reads count bytes of a film at an offset into the buffer; false when they are not
// all there.
using film_byte_reader = bool (*)(const void *film, uint32 offset, int32 count, void *buffer);
// One whole block and its commands (command_count of them, back to back).
using film_block_visitor = void (*)(const recording_block_header &header, const uint8 *commands, void *context);
// Where a walk over a film's blocks stopped: the fault (whole when it reached the block
// flagged last), the block's position and header, and the earliest command stamp read.
struct film_block_walk {
    film_block_fault fault;
    uint32 position;
    recording_block_header header;
    int32 earliest_tick;
};
// Reads a film's blocks from the first one to the one flagged last, each checked as the
// playback checks it, and hands each whole block to the visitor. A film ends only with
// its block flagged last: bytes that run out before it are a cut film.
film_block_fault walk_film_blocks(film_byte_reader read, const void *film, uint32 first_block,
                                  film_block_visitor visit, void *context, film_block_walk *walk);

// Prepares the playback of a film ('reco') or a saved game ('save'): the parameters
// become a playback's. False (reported) when the tag is missing or its header fails.
bool open_film(tag subgroup_tag, new_game_parameters *parameters, bool is_film);
// The command intake of a playback, once per world update.
void read_film_commands(int16 ticks);
bool film_playback_done();
// The film playing stopped on a block it could not read (damaged, or cut short): the
// game shows it to the player and the replay ends there. False for a film that ran to
// its end, and while a saved game is restored.
bool film_playback_stopped_by_damage();

bool can_save_game();
// The in-game menu's Save: a copy of the working film, the camera, the history and a
// snapshot into a new 'save' tag that the player names. True unless it failed.
bool save_game();
// Why the last save failed, as the player is told it in front of the game: a sentence
// that ends with the cause, for a file the system's reason ("" after one that succeeded).
const char *save_game_failure();
bool reopen_last_saved_game(new_game_parameters *parameters, int32 *saved_tick, saved_game_view *view);
bool read_saved_game(tag subgroup_tag, new_game_parameters *parameters, int32 *saved_tick, saved_game_view *view);
// The game-state machine, on entering a game that restores a saved game. False when the
// saved game's film stops before the tick it was saved at (damaged, or cut short): the
// game is not the one saved and must not go on as if it were.
bool restore_saved_game();
// The game time a saved game is restored to (its film's end time).
int32 saved_game_restore_tick();
void continue_recording_from_saved_game();
// Copies the whole working film into the 'reco' tag of that subgroup.
bool copy_current_recording(tag subgroup_tag);

bool film_keeps_player_view();
bool film_is_single_player();
// The film opened last was recorded in a demo game (game type 3).
bool film_is_demo_game();
// Whether a saved game of the level being played is at hand to go back to: the last
// one saved or loaded, still there, of this level (not of the level before it, nor
// any save in the tutorial, which has none).
bool have_saved_game();
// The name of that saved game (see have_saved_game), or none.
const char *get_last_saved_game_name();
// After the level chooser: no saved game is the last one any more.
void forget_last_saved_game();
bool saved_game_exists(tag subgroup_tag);
bool film_exists(tag subgroup_tag);
const char *get_recording_name();
void set_recording_name(const char *name);
int16 get_recording_state();
tag get_recording_subgroup();
// The snapshot of a saved game (width x height pixels of 2 bytes, 4 for format 2),
// a new allocation the caller frees, or none.
void *read_saved_game_snapshot(tag subgroup_tag, int16 *width, int16 *height, int16 *format);
// A 32-bit screen pixel 0xRRGGBB as a stored 16-bit snapshot pixel. The green mask is
// 0x07C0, as saved games have always stored it: the lowest green bit stays 0.
uint16 snapshot_pixel_from_32_bit(uint32 pixel);
// The tag of the working film, NONE when it does not exist.
uint32 find_working_film();
// The names of string list 'inrf': the working film, a new saved game, a copied film.
const char *get_working_film_name();
const char *get_default_saved_game_name();
const char *get_default_film_copy_name();

// The choosers' list filter: a 'reco' or 'save' tag of version 3 or less whose
// recording header reads (its reading errors are reported).
bool film_tag_usable(uint32 tag_identifier);
// The recording header of a film or saved game; its reading errors are reported.
bool read_film_header(uint32 tag_identifier, recording_header *header);

// What films and saved games need of the modules above the shell, registered by the
// program at start-up; each entry does nothing (or answers 0 or false) until then.
struct recording_hooks {
    // Simulation: the monster initializer records (40 bytes each) carried to a level;
    // with no buffer only their size in bytes.
    hook<int32(void *buffer)> get_monster_initializers{"get_monster_initializers"};
    hook<void(const void *buffer, int32 size)> set_monster_initializers{"set_monster_initializers"};
    hook<void()> clear_monster_initializers{"clear_monster_initializers"};
    // Renderer: the camera's view rendered into a width x height rectangle centred in
    // the interface rectangle; its pixels stay readable until the release.
    hook<bool(int16 width, int16 height, const void **pixels, int32 *row_bytes, int16 *pixel_format)> render_snapshot{
        "render_snapshot"};
    hook<void()> release_snapshot{"release_snapshot"};
    // Renderer: the camera.
    hook<void(int32 *x, int32 *y, uint16 *facing, int32 *zoom)> get_camera{"get_camera"};
    hook<void(int32 x, int32 y, uint16 facing, int32 zoom)> set_camera{"set_camera"};
    // Game interface: the message history.
    hook<void(message_history_line *lines, int16 *count)> get_message_history{"get_message_history"};
    hook<void(const message_history_line *lines, int16 count)> set_message_history{"set_message_history"};
    // World: local projectile groups that run unseen during a restore.
    hook<void(int16 ticks)> advance_local_projectile_groups{"advance_local_projectile_groups"};
    // The program: the save-name dialog, asked by save_game for the new saved game's
    // name beside its snapshot (true when the player accepted a name; the new tag's
    // subgroup, or NONE when it could not be made).
    hook<bool(const uint16 *pixels, int16 width, int16 height, int16 format, tag *subgroup)> name_saved_game{
        "name_saved_game"};
    // The program: the restore's progress dialog, opened for a number of steps,
    // advanced once per step and closed at the end.
    hook<void(int16 steps)> open_restore_progress{"open_restore_progress"};
    hook<void()> advance_restore_progress{"advance_restore_progress"};
    hook<void()> close_restore_progress{"close_restore_progress"};
    // The program: a failed reopening of the last saved game returns to the menus
    // (start_level with no level).
    hook<void()> leave_for_menus{"leave_for_menus"};
};
// The program registers into the record; the tests reset it to its defaults.
recording_hooks &get_recording_hooks();


} // namespace vask
