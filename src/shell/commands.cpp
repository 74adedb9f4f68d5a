// The command format and the "incoming" and "outgoing" command queues. The
// simulation's senders build commands here, the world clock moves them from the
// outgoing to the incoming queue, films and the network game feed the incoming one.
#include "shell/commands.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "shell/world_clock.h"

#include <cstring>
#include <new>

namespace vask {

namespace {

// Both stay null until allocate_command_queues has run. The wrappers at the end of the file pass
// them on without a check, so allocation has to come before any of those calls.
command_queue *incoming_queue = nullptr;
command_queue *outgoing_queue = nullptr;

const uint8 *bytes_of(const void *command) { return static_cast<const uint8 *>(command); }
uint8 *bytes_of(void *command) { return static_cast<uint8 *>(command); }

// Building: true when n more bytes fit in the buffer and in a command's size.
bool room_to_append(const command_cursor *cursor, int32 n)
{
    // The cursor's offset is an int16, so a command may not grow past 32767 bytes even in a larger
    // buffer.
    const int32 limit = min_of(cursor->limit, maximum_command_size);
    return !cursor->failed && n >= 0 && int32(cursor->offset) + n <= limit;
}

// The size field is rewritten after each append, so the bytes form a complete command at every
// step and no closing call is needed.
void finish_append(command_cursor *cursor, int32 n)
{
    cursor->offset = int16(cursor->offset + n);
    write_big_endian<uint16>(cursor->command, uint16(cursor->offset));
}

// Reading: a damaged command (a count, string or field running past its size)
// fails the cursor once and is reported; its handler drops it.
bool room_to_read(command_cursor *cursor, int32 n)
{
    // A cursor that has failed stays failed without a second report, so a handler may make all its
    // reads and test the outcome once.
    if (cursor->failed)
        return false;
    // A negative n never passes, which lets callers use -1 to force the failure and its report.
    if (n >= 0 && int32(cursor->offset) + n <= cursor->limit)
        return true;
    cursor->failed = true;
    report_error(error_data_corrupted, "shell/commands", __LINE__,
                 "damaged command of type #%d: #%d bytes at offset #%d run past its size #%d",
                 command_type(cursor->command), n, cursor->offset, cursor->limit);
    return false;
}

} // namespace

int32 command_size(const void *command) { return read_big_endian<uint16>(bytes_of(command)); }
int16 command_type(const void *command) { return bytes_of(command)[2]; }
// The byte is read as signed, so a stored 0xFF comes back as -1, the value start_command puts
// there.
int16 command_player(const void *command) { return int8(bytes_of(command)[3]); }
int32 command_time(const void *command) { return read_big_endian<int32>(bytes_of(command) + 4); }
void set_command_player(void *command, int16 player) { bytes_of(command)[3] = uint8(int8(player)); }
void set_command_time(void *command, int32 time) { write_big_endian<int32>(bytes_of(command) + 4, time); }

bool command_is_well_formed(const void *command, int32 available_bytes)
{
    // This test comes first because the size and type may be read only when a whole header is
    // present.
    if (available_bytes < command_header_size)
        return false;
    const int32 size = command_size(command);
    return size >= command_header_size && size <= available_bytes && size <= maximum_command_size &&
           command_type(command) < number_of_command_types;
}

void start_command(command_cursor *cursor, void *buffer, int32 buffer_size, int16 type)
{
    cursor->command = bytes_of(buffer);
    cursor->limit = buffer_size;
    // A buffer too small for the header is left untouched, and the failed flag makes every later
    // append answer false.
    cursor->failed = buffer_size < command_header_size;
    cursor->offset = 0;
    if (cursor->failed)
        return;
    std::memset(buffer, 0, command_header_size);
    cursor->command[2] = uint8(type);
    set_command_player(buffer, NONE);
    finish_append(cursor, command_header_size);
}

bool append_command_data(command_cursor *cursor, int32 size, const void *source)
{
    // Nothing is written before the room is checked, so a refused append leaves both the bytes and
    // the size field unchanged.
    if (!room_to_append(cursor, size))
        return false;
    if (size > 0)
        std::memcpy(cursor->command + cursor->offset, source, size_t(size));
    finish_append(cursor, size);
    return true;
}

// Stores a big-endian 16-bit count and then the elements exactly as given, without swapping their
// bytes. Three elements of 4 bytes take 2 + 12 = 14 bytes; a count of zero takes just the 2.
bool append_command_array(command_cursor *cursor, int16 count, int32 element_size, const void *source)
{
    const int32 element_bytes = count > 0 && element_size > 0 ? int32(count) * element_size : 0;
    if (count < 0 || !room_to_append(cursor, 2 + element_bytes))
        return false;
    write_big_endian<uint16>(cursor->command + cursor->offset, uint16(count));
    if (element_bytes > 0)
        std::memcpy(cursor->command + cursor->offset + 2, source, size_t(element_bytes));
    finish_append(cursor, 2 + element_bytes);
    return true;
}

bool append_command_string(command_cursor *cursor, const char *string, int32 maximum_length)
{
    // A longer string is cut, not refused: "hello" with a maximum of 4 is stored as "hell" and a
    // NUL, 5 bytes in all.
    const int32 length = maximum_length > 0 ? int32(strnlen(string, size_t(maximum_length))) : 0;
    if (!room_to_append(cursor, length + 1))
        return false;
    std::memcpy(cursor->command + cursor->offset, string, size_t(length));
    cursor->command[cursor->offset + length] = 0;
    finish_append(cursor, length + 1);
    return true;
}

void begin_reading_command(command_cursor *cursor, const void *command)
{
    // Building and reading share one cursor type, hence the cast; the read functions do not write
    // through this pointer.
    cursor->command = const_cast<uint8 *>(bytes_of(command));
    cursor->limit = command_size(command);
    cursor->failed = false;
    cursor->offset = command_header_size;
    // The offset already stands at 8, so with a smaller size even a read of zero bytes runs past
    // the limit and fails the cursor.
    if (cursor->limit < command_header_size)
        room_to_read(cursor, 0);
    else if (cursor->limit > maximum_command_size)
        room_to_read(cursor, -1);   // sizes stay below 32768: the offset could not count further
}

// Answers a pointer into the command itself, not a copy, so it lasts only as long as the command's
// bytes do. The payload has no padding, so the data may be unaligned.
const void *read_command_data(command_cursor *cursor, int32 size)
{
    if (!room_to_read(cursor, size))
        return nullptr;
    const uint8 *data = cursor->command + cursor->offset;
    cursor->offset = int16(cursor->offset + size);
    return data;
}

// An empty array answers a non-null pointer with a count of 0; null means failure, also with a
// count of 0.
const void *read_command_array(command_cursor *cursor, int16 *count, int32 element_size)
{
    *count = 0;
    if (!room_to_read(cursor, 2))
        return nullptr;
    const int16 stored = read_big_endian<int16>(cursor->command + cursor->offset);
    const int32 element_bytes = stored > 0 && element_size > 0 ? int32(stored) * element_size : 0;
    if (stored < 0 || !room_to_read(cursor, 2 + element_bytes)) {
        // A negative count skips the room check through the short circuit, so the cursor has not
        // failed yet and is failed here.
        if (!cursor->failed)
            room_to_read(cursor, -1);
        return nullptr;
    }
    const uint8 *elements = cursor->command + cursor->offset + 2;
    cursor->offset = int16(cursor->offset + 2 + element_bytes);
    *count = stored;
    return elements;
}

bool read_command_string(command_cursor *cursor, int32 maximum_length, char *string)
{
    // The caller's string is made empty first, so it is terminated on failure too.
    string[0] = 0;
    if (cursor->failed)
        return false;
    const int32 remaining = cursor->limit - cursor->offset;
    // The scan stops at the command's end. With 3 bytes left and no NUL among them, length is 3,
    // the read needs 4 and fails.
    const int32 bound = pin<int32>(maximum_length, 0, max_of<int32>(remaining, 0));
    const char *start = reinterpret_cast<const char *>(cursor->command + cursor->offset);
    const int32 length = int32(strnlen(start, size_t(bound)));
    // The string's NUL (or the character standing at the maximum) must lie inside the command.
    if (!room_to_read(cursor, length + 1))
        return false;
    std::memcpy(string, start, size_t(length));
    string[length] = 0;
    cursor->offset = int16(cursor->offset + length + 1);
    return true;
}

command_queue *new_command_queue(const char *name, int32 capacity)
{
    // One block holds the queue and, right behind it, its ring, so a single free disposes of both.
    void *block = allocate_memory(uint32(sizeof(command_queue)) + uint32(capacity));
    if (!block)
        return nullptr;
    command_queue *queue = new (block) command_queue{};
    queue->name = name;
    queue->capacity = capacity;
    queue->ring = static_cast<uint8 *>(block) + sizeof(command_queue);
    return queue;
}

void dispose_command_queue(command_queue *queue) { free_memory(queue); }

void reset_command_queue(command_queue *queue)
{
    queue->read_position = 0;
    queue->write_position = 0;
    queue->end_of_valid_data = 0;
}

// Equal positions mean an empty queue, here and in dequeue_command. The result can be the sum of
// two pieces: with capacity 100, read 30 and write 80 it is 50, but 20 lie at the end and 30 at
// the start, so it does not prove that a command of a given size fits.
int32 command_queue_free_bytes(const command_queue *queue)
{
    const int32 read = queue->read_position, write = queue->write_position;
    return read > write ? read - write : queue->capacity - write + read;
}

namespace {

// Where a command of this size would be written, or NONE when it does not fit.
int32 command_write_position(const command_queue *queue, int32 size)
{
    // A size below the header would never advance the reader: such a command is refused.
    if (size < command_header_size || size >= queue->capacity)
        return NONE;
    const int32 read = queue->read_position, write = queue->write_position;
    // With capacity 100, read 30 and write 80, a command of 25 would end at 105, so it goes to
    // position 0 and the writer stops at 25. One of 30 is refused: the writer would land on the
    // reader and the full queue would look empty.
    if (write >= read && write + size > queue->capacity)
        // Only the start of the ring is left; one byte before the reader stays free.
        return read <= size ? int32(NONE) : 0;
    return command_queue_free_bytes(queue) <= size ? int32(NONE) : write;
}

} // namespace

bool command_fits(const command_queue *queue, const void *command)
{
    return command_write_position(queue, command_size(command)) != NONE;
}

bool enqueue_command(command_queue *queue, const void *command)
{
    const int32 size = command_size(command);
    const int32 write = command_write_position(queue, size);
    if (write == NONE)
        return false;
    // The writer is wrapping: its old position is kept so that the reader knows where the commands
    // at the ring's end stop.
    if (write == 0 && queue->write_position != 0)
        queue->end_of_valid_data = queue->write_position;
    std::memcpy(queue->ring + write, command, size_t(size));
    queue->write_position = write + size;
    return true;
}

const void *dequeue_command(command_queue *queue, int32 latest_time)
{
    // The reader is ahead of the writer only after the writer has wrapped. Once it reaches the
    // recorded end it must go back to 0 before anything is read, or it would take leftover bytes
    // there for a command.
    if (queue->read_position > queue->write_position && queue->read_position >= queue->end_of_valid_data)
        queue->read_position = 0;
    if (queue->read_position == queue->write_position)
        return nullptr;
    const uint8 *command = queue->ring + queue->read_position;
    // Only the front command is looked at, so one with a later time holds back everything queued
    // behind it, whatever those times are.
    if (command_time(command) > latest_time)
        return nullptr;
    queue->read_position += command_size(command);
    return command;
}

void allocate_command_queues()
{
    // The program allocates them once at start-up; a later call (each test's set-up)
    // replaces them instead of leaving the old ones behind.
    dispose_command_queue(incoming_queue);
    dispose_command_queue(outgoing_queue);
    incoming_queue = new_command_queue("incoming", incoming_command_queue_size);
    if (!incoming_queue)
        report_error(error_out_of_memory, "shell/commands", __LINE__, "couldn't allocate incoming command queues");
    outgoing_queue = new_command_queue("outgoing", outgoing_command_queue_size);
    if (!outgoing_queue)
        report_error(error_out_of_memory, "shell/commands", __LINE__, "couldn't allocate outgoing command queues");
}

// Moves the positions only; the ring's bytes stay. Both queues must have been allocated.
void reset_command_queues()
{
    reset_command_queue(incoming_queue);
    reset_command_queue(outgoing_queue);
}

bool enqueue_outgoing_command(const void *command) { return enqueue_command(outgoing_queue, command); }

// The limit is the largest int32, so outgoing commands leave in queue order whatever their time.
const void *dequeue_outgoing_command() { return dequeue_command(outgoing_queue, latest_command_time); }

void enqueue_incoming_command(const void *command)
{
    // While the out-of-sync flag is already set, further lost commands do not declare it again.
    if (!enqueue_command(incoming_queue, command) && !(get_game_data()->flags & _game_out_of_sync))
        declare_out_of_sync();
}

const void *dequeue_incoming_command(int32 latest_time) { return dequeue_command(incoming_queue, latest_time); }

bool incoming_command_fits(const void *command) { return command_fits(incoming_queue, command); }

int32 incoming_command_room()
{
    // Keeps 4096 bytes in reserve: 12288 free bytes give 8192, and 4096 or fewer give 0. The free
    // bytes may be split in two, so incoming_command_fits remains the test for a particular
    // command.
    const int32 free_bytes = command_queue_free_bytes(incoming_queue);
    return free_bytes > 4096 ? free_bytes - 4096 : 0;
}

void flush_incoming_commands()
{
    // Ends because each pass moves the reader on by at least the 8-byte header, enqueue_command
    // having refused anything smaller.
    while (dequeue_command(incoming_queue, latest_command_time)) {
    }
}

// These hand out the queues themselves; a pointer kept across another allocate_command_queues call
// would refer to a disposed queue.
command_queue *get_incoming_command_queue() { return incoming_queue; }
command_queue *get_outgoing_command_queue() { return outgoing_queue; }

} // namespace vask
