// Commands and the two command queues. A command is the one record that changes the
// world: built by the simulation's senders, taken in by the world clock, recorded
// into films, sent to the other machines and executed at its tick. Its bytes are the
// file and wire form: the 8-byte header and the counts of counted arrays are kept
// big-endian in memory too, so films and packets copy commands as they are.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// Header {u16 size including the header, u8 type, i8 player, i32 game time}, then the payload.
constexpr int32 command_header_size = 8;
constexpr int32 maximum_command_size = 32767;
constexpr int16 number_of_command_types = 18;
constexpr int32 incoming_command_queue_size = 12288;
constexpr int32 outgoing_command_queue_size = 2048;
constexpr int32 latest_command_time = 2147483647;

int32 command_size(const void *command);
int16 command_type(const void *command);
int16 command_player(const void *command);
int32 command_time(const void *command);
void set_command_player(void *command, int16 player);
void set_command_time(void *command, int32 time);

// A command from a film or another machine is used only when its header holds up:
// a size of at least the header, within the bytes it came in and below 32768, and
// one of the command types.
bool command_is_well_formed(const void *command, int32 available_bytes);

// Builds or reads one command. Building is bounded by the caller's buffer, reading
// by the command's own size: a read past the end answers none, marks the cursor
// failed and reports the damaged command, and every later read fails too.
struct command_cursor {
    uint8 *command;
    int16 offset;
    int32 limit;   // building: the buffer's size; reading: the command's size
    bool failed;
};

// Writes the header {size 8, type, player -1, time 0} into buffer (of buffer_size bytes).
void start_command(command_cursor *cursor, void *buffer, int32 buffer_size, int16 type);
// Each append answers false, leaving the command as it was, when it would not fit.
bool append_command_data(command_cursor *cursor, int32 size, const void *source);
bool append_command_array(command_cursor *cursor, int16 count, int32 element_size, const void *source);
bool append_command_string(command_cursor *cursor, const char *string, int32 maximum_length);

void begin_reading_command(command_cursor *cursor, const void *command);
const void *read_command_data(command_cursor *cursor, int32 size);
const void *read_command_array(command_cursor *cursor, int16 *count, int32 element_size);
// Copies the string at the cursor (at most maximum_length characters) into string,
// which holds maximum_length + 1 bytes, and skips it with its NUL; the command
// itself is never written. False when the string runs past the command's end.
bool read_command_string(command_cursor *cursor, int32 maximum_length, char *string);

// A byte ring of whole commands; a command never straddles the ring's end.
struct command_queue {
    const char *name;
    int32 read_position;
    int32 write_position;
    int32 end_of_valid_data;
    int32 capacity;
    uint8 *ring;
};

command_queue *new_command_queue(const char *name, int32 capacity);
void dispose_command_queue(command_queue *queue);
void reset_command_queue(command_queue *queue);
// A command is accepted only when strictly more bytes are free than its size.
bool enqueue_command(command_queue *queue, const void *command);
bool command_fits(const command_queue *queue, const void *command);
// The next command if its time is not later than latest_time, else none. The
// command stays in the ring until the writer reaches its bytes again.
const void *dequeue_command(command_queue *queue, int32 latest_time);
int32 command_queue_free_bytes(const command_queue *queue);

// Start-up step: both queues; failure is out of memory (fatal).
void allocate_command_queues();
// Every new map.
void reset_command_queues();

bool enqueue_outgoing_command(const void *command);
const void *dequeue_outgoing_command();
// A command that does not fit is lost and the game is out of sync.
void enqueue_incoming_command(const void *command);
const void *dequeue_incoming_command(int32 latest_time);
// Whether the incoming queue has room for the command now: a network game's intake
// leaves a command on the wire until the world has run far enough to make room.
bool incoming_command_fits(const void *command);
int32 incoming_command_room();
void flush_incoming_commands();

command_queue *get_incoming_command_queue();
command_queue *get_outgoing_command_queue();

} // namespace vask
