// Circular queues: the single-producer, single-consumer byte rings between the
// select thread and the main thread. The transport, and later the matchmaking and
// update clients, keep their bytes in them.
#include "networking/circular_queue.h"

#include "cseries/byte_swapping.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"

#include <cstring>

namespace vask {

namespace {

constexpr uint8 slip_end = 0xC0;
constexpr uint8 slip_escape = 0xDB;
constexpr uint8 slip_escaped_end = 0xDC;
constexpr uint8 slip_escaped_escape = 0xDD;

// The code of the multi-line reply being read, NONE when none is open.
int32 pending_reply_code = NONE;

// Steps an index round the ring with a single subtraction, so index must lie in 0..size - 1 and
// count must not exceed size. In a queue of 8, index 6 moved by 5 gives 11, which wraps to 3.
int32 advance(const circular_queue *queue, int32 index, int32 count)
{
    const int32 next = index + count;
    return next >= queue->size ? next - queue->size : next;
}

// With size 8, read 6 and write 3 the bytes lie at 6, 7, 0, 1 and 2: 8 - 6 + 3 = 5. Equal indices
// count as 0, never as a full ring, which is why one byte has to stay unused.
int32 used_between(int32 size, int32 read, int32 write) { return read <= write ? write - read : size - read + write; }

// The writer's view: its own index, and the reader's as last published.
int32 free_space_of(const circular_queue *queue, int32 write)
{
    // The acquire pairs with the reader's release store: space the reader gave back counts only
    // after its copying out is done, so the writer cannot overwrite bytes still being read.
    const int32 read = queue->read.load(std::memory_order_acquire);
    return queue->size - used_between(queue->size, read, write) - 1;
}

// The reader's view: the bytes published so far.
int32 waiting_of(const circular_queue *queue, int32 read)
{
    // Pairs with the writer's release store, so that the bytes below this index are visible before
    // they are counted.
    const int32 write = queue->write.load(std::memory_order_acquire);
    return used_between(queue->size, read, write);
}

// Copies in two pieces, up to the end of the buffer and then from its start. With size 8, from 6
// and count 5 that is 2 bytes and 3; without a wrap the second piece is 0 bytes. The caller has
// checked that count bytes are waiting.
void copy_out(const circular_queue *queue, int32 from, int32 count, uint8 *to)
{
    const int32 first = min_of(count, queue->size - from);
    std::memcpy(to, queue->buffer + from, size_t(first));
    std::memcpy(to + first, queue->buffer, size_t(count - first));
}

void copy_in(circular_queue *queue, int32 at, int32 count, const uint8 *from)
{
    const int32 first = min_of(count, queue->size - at);
    std::memcpy(queue->buffer + at, from, size_t(first));
    std::memcpy(queue->buffer, from + first, size_t(count - first));
}

uint8 byte_at(const circular_queue *queue, int32 read, int32 offset) { return queue->buffer[advance(queue, read, offset)]; }

} // namespace

bool new_circular_queue(const char *name, circular_queue *queue, int32 size)
{
    std::memset(queue->name, 0, sizeof queue->name);
    queue->size = 0;
    queue->read.store(0);
    queue->write.store(0);
    queue->buffer = nullptr;
    string_format(queue->name, circular_queue_name_size, "%s", name ? name : "");
    if (size < 2)
        return false;
    queue->buffer = static_cast<uint8 *>(allocate_memory(uint32(size)));
    if (!queue->buffer)
        return false;
    // The size is set only once the buffer exists. A failed queue keeps size 0, so its free space
    // comes out as -1 and not even one byte fits.
    queue->size = size;
    std::memset(queue->buffer, circular_queue_fill_byte, size_t(size));
    return true;
}

void free_circular_queue(circular_queue *queue)
{
    if (queue->buffer)
        free_memory(queue->buffer);
    queue->buffer = nullptr;
}

void reset_circular_queue(circular_queue *queue)
{
    queue->read.store(0);
    queue->write.store(0);
    if (queue->buffer)
        std::memset(queue->buffer, circular_queue_fill_byte, size_t(queue->size));
}

bool circular_queue_is_empty(const circular_queue *queue) { return queue->read.load() == queue->write.load(); }

int32 circular_queue_used(const circular_queue *queue)
{
    return waiting_of(queue, queue->read.load(std::memory_order_relaxed));
}

int32 circular_queue_free_space(const circular_queue *queue)
{
    return free_space_of(queue, queue->write.load(std::memory_order_relaxed));
}

bool circular_queue_is_valid(const circular_queue *queue)
{
    if (!queue || !queue->buffer)
        return false;
    const int32 read = queue->read.load(), write = queue->write.load();
    return read >= 0 && read < queue->size && write >= 0 && write < queue->size;
}

bool circular_queue_write(const void *data, int32 count, circular_queue *queue)
{
    if (count == 0)
        return true;
    if (count < 0 || !queue->buffer)
        return false;
    const int32 write = queue->write.load(std::memory_order_relaxed);
    if (free_space_of(queue, write) < count)
        return false;
    copy_in(queue, write, count, static_cast<const uint8 *>(data));
    // Published last, with release: a reader that sees the new index also sees the bytes copied
    // before it.
    queue->write.store(advance(queue, write, count), std::memory_order_release);
    return true;
}

bool circular_queue_copy(circular_queue *source, circular_queue *destination)
{
    // Counted in 32 bits: a queue of 32768 bytes or more would overflow a 16-bit count.
    const int32 read = source->read.load(std::memory_order_relaxed);
    // The count is fixed here; bytes that reach the source during the copy wait for a later call.
    // The caller acts as reader of the source and writer of the destination.
    const int32 count = waiting_of(source, read);
    const int32 write = destination->write.load(std::memory_order_relaxed);
    if (!destination->buffer || free_space_of(destination, write) < count)
        return false;
    int32 from = read, to = write;
    for (int32 i = 0; i < count; ++i) {
        destination->buffer[to] = source->buffer[from];
        from = advance(source, from, 1);
        to = advance(destination, to, 1);
    }
    destination->write.store(to, std::memory_order_release);
    source->read.store(from, std::memory_order_release);
    return true;
}

void circular_queue_overflow(circular_queue *) {}

int32 circular_queue_contiguous_run(const circular_queue *queue, const uint8 **bytes)
{
    const int32 read = queue->read.load(std::memory_order_relaxed);
    const int32 write = queue->write.load(std::memory_order_acquire);
    *bytes = queue->buffer ? queue->buffer + read : nullptr;
    // Stops at the end of the buffer, so a wrapped queue takes two rounds: size 8, read 6 and
    // write 3 give a run of 2, and after consuming those a run of 3.
    return read <= write ? write - read : queue->size - read;
}

void circular_queue_consume(circular_queue *queue, int32 count)
{
    const int32 read = queue->read.load(std::memory_order_relaxed);
    // Held to the waiting bytes, so that the read index cannot pass the write index; a negative
    // count consumes nothing.
    count = pin(count, int32(0), waiting_of(queue, read));
    queue->read.store(advance(queue, read, count), std::memory_order_release);
}

queue_packet_result circular_queue_read_packet(circular_queue *queue, void *buffer, int32 buffer_size)
{
    const queue_packet_result result = circular_queue_peek_packet(queue, buffer, buffer_size);
    // The peek has copied the header too, so the length comes from the caller's buffer. The queue
    // gives up the packet only after the copy is complete.
    if (result == _packet_taken)
        circular_queue_consume(queue, read_big_endian<uint16>(static_cast<const uint8 *>(buffer) + 2));
    return result;
}

queue_packet_result circular_queue_peek_packet(const circular_queue *queue, void *buffer, int32 buffer_size)
{
    const int32 read = queue->read.load(std::memory_order_relaxed);
    const int32 waiting = waiting_of(queue, read);
    if (waiting < queue_packet_header_size)
        return _no_whole_packet;
    uint8 *out = static_cast<uint8 *>(buffer);
    uint8 header[queue_packet_header_size];
    copy_out(queue, read, queue_packet_header_size, header);
    // The length is big-endian on the wire whatever this machine's order.
    const int32 length = read_big_endian<uint16>(header + 2);
    // Tested before the wait for the rest: a bad length is reported as soon as its header is in,
    // instead of waiting for bytes that may never come.
    if (length < queue_packet_header_size || length > buffer_size)
        return _packet_framing_error;
    if (waiting < length)
        return _no_whole_packet;
    copy_out(queue, read, length, out);
    return _packet_taken;
}

bool circular_queue_write_slip_frame(circular_queue *queue, const void *data, int32 count)
{
    const uint8 *bytes = static_cast<const uint8 *>(data);
    // Two ENDs, plus one extra byte for each one that needs an escape. Data 01 C0 02 needs 3 + 2 +
    // 1 = 6 bytes and is written as C0 01 DB DC 02 C0.
    int32 needed = count + 2;
    for (int32 i = 0; i < count; ++i)
        if (bytes[i] == slip_end || bytes[i] == slip_escape)
            ++needed;
    const int32 write = queue->write.load(std::memory_order_relaxed);
    if (count < 0 || !queue->buffer || free_space_of(queue, write) < needed)
        return false;
    int32 at = write;
    auto put = [&](uint8 b) {
        queue->buffer[at] = b;
        at = advance(queue, at, 1);
    };
    put(slip_end);
    for (int32 i = 0; i < count; ++i) {
        if (bytes[i] == slip_end) {
            put(slip_escape);
            put(slip_escaped_end);
        } else if (bytes[i] == slip_escape) {
            put(slip_escape);
            put(slip_escaped_escape);
        } else {
            put(bytes[i]);
        }
    }
    put(slip_end);
    queue->write.store(at, std::memory_order_release);
    return true;
}

bool circular_queue_read_slip_frame(circular_queue *queue, void *buffer, int32 buffer_size, int32 *length)
{
    int32 read = queue->read.load(std::memory_order_relaxed);
    int32 waiting = waiting_of(queue, read);
    *length = 0;
    if (waiting == 0)
        return false;
    // Bytes before the opening END belong to no frame.
    while (waiting > 0 && queue->buffer[read] != slip_end) {
        read = advance(queue, read, 1);
        --waiting;
    }
    // The skipped bytes are given up now, even when no frame follows, while the opening END stays
    // in the queue: an unfinished frame is scanned again from there on the next call.
    queue->read.store(read, std::memory_order_release);
    if (waiting == 0)
        return false;

    enum { before_frame, in_frame, after_escape } state = before_frame;
    uint8 *out = static_cast<uint8 *>(buffer);
    int32 stored = 0;
    bool too_long = false;
    auto store = [&](uint8 b) {
        if (stored < buffer_size)
            out[stored] = b;
        else
            too_long = true;
        ++stored;
    };
    for (int32 i = 0; i < waiting; ++i) {
        const uint8 b = byte_at(queue, read, i);
        if (b == slip_end) {
            if (state == before_frame) {
                state = in_frame;
                continue;
            }
            // Takes the closing END with the frame, before the length test, so that an oversized
            // frame cannot block the queue.
            queue->read.store(advance(queue, read, i + 1), std::memory_order_release);
            if (too_long)
                return false;
            *length = stored;
            return true;
        }
        if (state == after_escape) {
            if (b == slip_escaped_end) {
                store(slip_end);
                state = in_frame;
            } else if (b == slip_escaped_escape) {
                store(slip_escape);
                state = in_frame;
            } else {
                store(b);
            }
        } else if (b == slip_escape) {
            state = after_escape;
        } else {
            store(b);
        }
    }
    return false;
}

bool circular_queue_read_reply_line(circular_queue *queue, int32 *code, char *line, int32 line_size,
                                    bool *more_follows)
{
    const int32 read = queue->read.load(std::memory_order_relaxed);
    const int32 waiting = waiting_of(queue, read);
    int32 length = 0;
    while (length < waiting && byte_at(queue, read, length) != '\n')
        ++length;
    if (length == waiting)
        return false;
    length += 1;   // the line feed
    // Room for the line feed and the NUL: "220 ok" with CR and LF is 8 bytes and needs a line_size
    // of 9.
    const bool fits = length + 1 <= line_size;
    if (fits) {
        copy_out(queue, read, length, reinterpret_cast<uint8 *>(line));
        line[length] = 0;
    }
    queue->read.store(advance(queue, read, length), std::memory_order_release);
    if (!fits)
        return false;

    // The code has three digits; more are read as far as a 32-bit number holds them.
    int32 value = 0;
    // Nine digits at most, since 999999999 still fits 32 bits. A line with no leading digit gives
    // code 0.
    for (int32 i = 0; i < length && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i)
        value = value * 10 + (line[i] - '0');
    *code = value;
    // The hyphen matters only while no reply is open. With 123 open, a line with code 123 closes
    // it, and a line with another code or none leaves it open.
    if (pending_reply_code == NONE) {
        *more_follows = length > 3 && line[3] == '-';
        if (*more_follows)
            pending_reply_code = value;
    } else if (value == pending_reply_code) {
        pending_reply_code = NONE;
        *more_follows = false;
    } else {
        *more_follows = true;
    }
    return true;
}

// One variable serves all queues read by line. A code left open would make a new link's first line
// count as part of the old reply.
void reset_reply_line_state() { pending_reply_code = NONE; }

} // namespace vask
