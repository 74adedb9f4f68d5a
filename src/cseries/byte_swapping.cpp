// Byte-swap definitions: the walk and the three conversion entry points. Called by
// every reader and writer of stored records (tags, films, preferences, packets).
#include "cseries/byte_swapping.h"

#include "cseries/errors.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace vask {

namespace {

// Walks the group whose -100 stands at codes[0]. Returns the bytes it covers and
// the codes it used, up to and including its -101.
void walk_group(uint8 *data, const byte_swap_code *codes, bool convert, int32 *bytes_covered,
                int32 *codes_used)
{
    const int32 repeat = codes[1];
    int32 covered = 0;
    int32 used = 0;

    // A group of no repetitions covers nothing; its codes are still passed over.
    const int32 passes = repeat > 0 ? repeat : 1;
    const bool counts = repeat > 0;
    for (int32 pass = 0; pass < passes; ++pass) {
        int32 position = 2;
        for (;;) {
            const byte_swap_code code = codes[position];
            if (code == _bs_end_group) {
                used = position + 1;
                break;
            }
            if (code == _bs_begin_group) {
                int32 inner_bytes = 0, inner_codes = 0;
                walk_group(data && counts ? data + covered : nullptr, codes + position, convert && counts,
                           &inner_bytes, &inner_codes);
                if (counts)
                    covered += inner_bytes;
                position += inner_codes;
                continue;
            }
            if (code == _bs_4byte) {
                if (data && convert && counts) {
                    uint8 *p = data + covered;
                    std::swap(p[0], p[3]);
                    std::swap(p[1], p[2]);
                }
                if (counts)
                    covered += 4;
            } else if (code == _bs_2byte) {
                if (data && convert && counts)
                    std::swap(data[covered], data[covered + 1]);
                if (counts)
                    covered += 2;
            } else if (code > 0) {
                if (counts)
                    covered += code;
            }
            ++position;
        }
    }
    if (bytes_covered)
        *bytes_covered = covered;
    if (codes_used)
        *codes_used = used;
}

// Definitions already checked against a record size. Each definition is a static
// table of its owner, so its address names it.
struct checked_definition {
    const byte_swap_code *definition;
    int32 record_size;
};
constexpr int checked_definition_count = 512;
checked_definition checked[checked_definition_count];
int checked_used = 0;
std::mutex checked_lock;

// A definition that covers more than its record would walk past it: that is an
// assertion failure naming the definition. A record larger than its definition
// leaves its tail unconverted, as some owners intend.
void check_definition_size(const char *name, const byte_swap_code *definition, int32 record_size)
{
    {
        std::lock_guard<std::mutex> guard(checked_lock);
        for (int i = 0; i < checked_used; ++i)
            if (checked[i].definition == definition && checked[i].record_size == record_size)
                return;
    }
    const int32 covered = byte_swap_definition_size(definition);
    if (covered > record_size) {
        report_error(error_assertion, "cseries/byte_swapping", __LINE__,
                     "byte-swap definition '%s' covers #%d bytes but its record has #%d", name ? name : "",
                     covered, record_size);
        return;
    }
    std::lock_guard<std::mutex> guard(checked_lock);
    if (checked_used < checked_definition_count)
        checked[checked_used++] = {definition, record_size};
}

} // namespace

void walk_byte_swap_definition(const char * /*name*/, void *data, const byte_swap_code *definition,
                               int32 *bytes_covered, int32 *codes_used)
{
    walk_group(static_cast<uint8 *>(data), definition, !machine_is_big_endian, bytes_covered, codes_used);
}

void walk_byte_swap_definition_always(void *data, const byte_swap_code *definition, int32 *bytes_covered,
                                      int32 *codes_used)
{
    walk_group(static_cast<uint8 *>(data), definition, true, bytes_covered, codes_used);
}

int32 byte_swap_definition_size(const byte_swap_code *definition)
{
    int32 covered = 0;
    walk_group(nullptr, definition, false, &covered, nullptr);
    return covered;
}

namespace {

// A definition laid flat for a run of records: its swapped fields as runs of values of
// one width at consecutive places, in the order the walk meets them. Made by walking
// the definition once over a record of marks (each field's first byte marked with its
// width), so that it is the walk's own reading of the codes.
struct swap_run {
    int32 offset;
    int32 width;   // 2 or 4
    int32 count;
};
constexpr int32 maximum_planned_record = 4096;
constexpr int32 maximum_swap_runs = 256;

// The runs of a definition over a record of record_size bytes; false when it does not
// lie flat in the table (a larger record or more runs): the records are then walked.
bool plan_swap_runs(const byte_swap_code *definition, int32 record_size, swap_run *runs, int32 *run_count)
{
    if (record_size <= 0 || record_size > maximum_planned_record ||
        byte_swap_definition_size(definition) > record_size)
        return false;
    // The walk swaps a 2-byte field's two bytes and a 4-byte field's outer and inner
    // pairs: over bytes numbered so that any four in a row differ, the bytes it moved
    // tell which fields there are.
    uint8 marks[maximum_planned_record], before[maximum_planned_record];
    for (int32 i = 0; i < record_size; ++i)
        marks[i] = uint8(i & 0x7F);
    std::memcpy(before, marks, size_t(record_size));
    walk_group(marks, definition, true, nullptr, nullptr);
    int32 n = 0;
    for (int32 i = 0; i < record_size;) {
        int32 width = 0;
        if (marks[i] != before[i]) {
            if (i + 3 < record_size && marks[i] == before[i + 3] && marks[i + 3] == before[i] &&
                marks[i + 1] == before[i + 2] && marks[i + 2] == before[i + 1])
                width = 4;
            else if (i + 1 < record_size && marks[i] == before[i + 1] && marks[i + 1] == before[i])
                width = 2;
            else
                return false;
        }
        if (!width) {
            ++i;
            continue;
        }
        if (n > 0 && runs[n - 1].width == width && runs[n - 1].offset + runs[n - 1].width * runs[n - 1].count == i)
            ++runs[n - 1].count;
        else if (n == maximum_swap_runs)
            return false;
        else
            runs[n++] = {i, width, 1};
        i += width;
    }
    *run_count = n;
    return true;
}

} // namespace

void byte_swap_records(const char *name, void *data, int32 record_size, int32 count,
                       const byte_swap_code *definition)
{
    if (!data || count <= 0)
        return;
    check_definition_size(name, definition, record_size);
    if (machine_is_big_endian)
        return;
    uint8 *record = static_cast<uint8 *>(data);
    // Many records of one definition: the definition is read once and its runs swapped
    // in bulk record by record.
    swap_run runs[maximum_swap_runs];
    int32 run_count = 0;
    if (count >= 4 && plan_swap_runs(definition, record_size, runs, &run_count)) {
        for (int32 i = 0; i < count; ++i, record += record_size)
            for (int32 r = 0; r < run_count; ++r)
                byte_swap_values(name, record + runs[r].offset, runs[r].count,
                                 runs[r].width == 2 ? _bs_2byte : _bs_4byte);
        return;
    }
    for (int32 i = 0; i < count; ++i, record += record_size)
        walk_group(record, definition, true, nullptr, nullptr);
}

void byte_swap_values(const char * /*name*/, void *data, int32 count, byte_swap_code code)
{
    if (!data || count <= 0 || (code != _bs_2byte && code != _bs_4byte) || machine_is_big_endian)
        return;
    // A run of one width swapped value by value (a collection's pixels are megabytes of
    // these: the loop is what the compiler can widen).
    uint8 *p = static_cast<uint8 *>(data);
    if (code == _bs_2byte) {
        for (int32 i = 0; i < count; ++i, p += 2) {
            uint16 value;
            std::memcpy(&value, p, 2);
            value = uint16((value >> 8) | (value << 8));
            std::memcpy(p, &value, 2);
        }
    } else {
        for (int32 i = 0; i < count; ++i, p += 4) {
            uint32 value;
            std::memcpy(&value, p, 4);
            value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
            std::memcpy(p, &value, 4);
        }
    }
}

void byte_swap_move_records(const char *name, void *destination, const void *source, int32 record_size,
                            int32 count, const byte_swap_code *definition)
{
    if (count <= 0)
        return;
    std::memmove(destination, source, size_t(record_size) * size_t(count));
    byte_swap_records(name, destination, record_size, count, definition);
}

} // namespace vask
