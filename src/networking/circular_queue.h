// Circular queues: fixed-size byte rings that carry bytes from exactly one writer to
// one reader without a lock. The select thread's endpoint notifiers write what the
// wire brings into incoming queues and the main thread drains them; the transport's
// outgoing queues are written and flushed on the main thread.
#pragma once

#include "cseries/cseries.h"

#include <atomic>

namespace vask {

constexpr int32 circular_queue_name_size = 32;
constexpr uint8 circular_queue_fill_byte = 0xFE;

// One byte always stays free: a queue of size n holds at most n - 1 bytes, and
// read == write means empty. The writer alone moves the write index and the reader
// alone the read index; each stores or loads the bytes before it publishes its index.
struct circular_queue {
    char name[circular_queue_name_size];
    int32 size;
    std::atomic<int32> read;
    std::atomic<int32> write;
    uint8 *buffer;   // null when creation failed or after freeing
};

// Clears the record, names it, allocates size bytes filled with 0xFE. False when out
// of memory (the record stays cleared, its buffer null).
bool new_circular_queue(const char *name, circular_queue *queue, int32 size);
// Harmless on a queue whose creation failed. Reset and free only while no other
// thread can reach the queue.
void free_circular_queue(circular_queue *queue);
void reset_circular_queue(circular_queue *queue);

bool circular_queue_is_empty(const circular_queue *queue);
int32 circular_queue_used(const circular_queue *queue);
int32 circular_queue_free_space(const circular_queue *queue);
bool circular_queue_is_valid(const circular_queue *queue);

// All or nothing: false and nothing written when the count does not fit; 0 bytes fit.
bool circular_queue_write(const void *data, int32 count, circular_queue *queue);
// Moves every waiting byte of the source into the destination when all of them fit;
// else false and nothing moves.
bool circular_queue_copy(circular_queue *source, circular_queue *destination);
// Called after a failed write into a host player's outgoing queue or a failed copy
// into the local incoming queue; does nothing.
void circular_queue_overflow(circular_queue *queue);

// The reader's side of the run of waiting bytes that starts at the read index and
// ends at the write index or the end of the buffer, and its consumption: how the
// transport hands a queue to an endpoint without copying.
int32 circular_queue_contiguous_run(const circular_queue *queue, const uint8 **bytes);
void circular_queue_consume(circular_queue *queue, int32 count);

enum queue_packet_result : int16 {
    _no_whole_packet = 0,          // fewer bytes waiting than a header or its length
    _packet_taken = 1,
    _packet_framing_error = 2,     // a length below 8 or above the buffer: the stream is damaged
};

constexpr int32 queue_packet_header_size = 8;

// Takes one whole packet (its 8-byte header gives its big-endian length at bytes
// 2..3) into buffer. A packet still arriving stays whole in the queue. A length that
// no packet can have leaves the queue as it is and answers a framing error: the
// caller gives up the stream (drops the player or disconnects).
queue_packet_result circular_queue_read_packet(circular_queue *queue, void *buffer, int32 buffer_size);
// The same packet copied, the queue left as it is: a reader that may not take it yet
// consumes it later (circular_queue_consume with its length).
queue_packet_result circular_queue_peek_packet(const circular_queue *queue, void *buffer, int32 buffer_size);

// Serial-link framings that nothing in the game calls. SLIP frames (END 0xC0, ESC
// 0xDB, ESC_END 0xDC, ESC_ESC 0xDD):
bool circular_queue_write_slip_frame(circular_queue *queue, const void *data, int32 count);
// Takes one whole frame into buffer; false while none is whole. A frame longer than
// the buffer is taken and thrown away (false, length 0).
bool circular_queue_read_slip_frame(circular_queue *queue, void *buffer, int32 buffer_size, int32 *length);
// Numbered reply lines ("123-..." opens a multi-line reply that a line with the same
// code closes): one whole line, NUL-terminated after its line feed. A line that does
// not fit the buffer with its NUL is taken and thrown away (false).
bool circular_queue_read_reply_line(circular_queue *queue, int32 *code, char *line, int32 line_size,
                                    bool *more_follows);
// No multi-line reply open (tests, and a new link).
void reset_reply_line_state();

} // namespace vask
