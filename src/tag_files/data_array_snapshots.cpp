// The data arrays' snapshots into tags. Called by the saved games; main thread only.
#include "tag_files/data_array_snapshots.h"

#include "cseries/byte_swapping.h"
#include "cseries/data.h"
#include "cseries/errors.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"

namespace vask {

namespace {

// Writes the registered data arrays one after another into a tag and reads them back over the live
// ones. Each piece is a descriptor, the whole element storage and then the globals, if there are
// any. No index is stored, so loading depends on the same arrays being registered in the same
// order as at saving. Both directions stop at the first failure and leave the earlier pieces as
// already written or loaded.
constexpr const char *source_file = "tag_files/data_array_snapshots";

} // namespace

bool save_datum_arrays(uint32 *tag_identifier, int32 offset)
{
    for (int16 i = 0; i < count_registered_data_arrays(); ++i) {
        data_array *array = get_registered_data_array(i);
        stored_data_array stored = stored_data_array_of(array);
        // The swap works on a local copy, so the live array's own fields stay in machine order.
        byte_swap_records("data array", &stored, sizeof stored, 1, stored_data_array_byte_swap);
        if (!tag_file_write(tag_identifier, offset, sizeof stored, &stored)) {
            report_error(error_file_write, source_file, __LINE__, "Unable to write the datum globals header");
            return false;
        }
        offset += int32(sizeof stored);

        // The full capacity is written, not just the used elements, so the size follows from the
        // layout alone: 64 elements of 32 bytes take 2048 bytes however many are in use.
        const int32 data_bytes = int32(array->maximum_count) * array->size;
        if (!tag_file_write(tag_identifier, offset, data_bytes, array->data)) {
            report_error(error_file_write, source_file, __LINE__, "Unable to write the datum data");
            return false;
        }
        offset += data_bytes;

        if (array->globals_size > 0) {
            if (!tag_file_write(tag_identifier, offset, array->globals_size, array->globals)) {
                report_error(error_file_write, source_file, __LINE__, "Unable to write the datum globals");
                return false;
            }
            offset += array->globals_size;
        }
    }
    return true;
}

// After false, arrays earlier in the registry may already hold the snapshot's contents, so the
// caller cannot carry on with the former state.
bool load_datum_arrays(uint32 tag_identifier, int32 offset)
{
    const int32 tag_size = get_tag_size(tag_identifier);
    for (int16 i = 0; i < count_registered_data_arrays(); ++i) {
        data_array *array = get_registered_data_array(i);
        const int32 data_bytes = int32(array->maximum_count) * array->size;
        // The live array's sizes are used here because the stored descriptor has not been read
        // yet. Comparing with the remaining bytes, rather than adding to the offset, avoids
        // overflow: at offset 1000 in a 3000-byte tag, a piece of 2100 is refused.
        const int32 piece_bytes = int32(sizeof(stored_data_array)) + data_bytes + array->globals_size;
        // Every piece must lie inside the tag before anything is read over the live array.
        if (offset < 0 || tag_size < 0 || piece_bytes > tag_size - offset) {
            report_error(error_file_read, source_file, __LINE__, "Unable to read the datum globals header");
            return false;
        }

        stored_data_array stored;
        if (!tag_file_read(tag_identifier, offset, sizeof stored, &stored)) {
            report_error(error_file_read, source_file, __LINE__, "Unable to read the datum globals header");
            return false;
        }
        // The descriptor must be in machine order before it is compared with the live array.
        byte_swap_records("data array", &stored, sizeof stored, 1, stored_data_array_byte_swap);
        // A snapshot of another layout would overrun the live storage or give it
        // counters that do not describe it.
        if (!stored_data_array_fits(stored, array)) {
            report_error(error_data_corrupted, source_file, __LINE__,
                         "the stored %s data array does not match the live one", array->name);
            return false;
        }
        offset += int32(sizeof stored);

        if (!tag_file_read(tag_identifier, offset, data_bytes, array->data)) {
            report_error(error_file_read, source_file, __LINE__, "Unable to read the datum data");
            return false;
        }
        offset += data_bytes;
        // Only these four counters are taken from the snapshot; the array keeps its own pointers
        // and sizes.
        array->free_hint = stored.free_hint;
        array->high_water = stored.high_water;
        array->count = stored.count;
        array->next_salt = stored.next_salt;

        if (array->globals_size > 0) {
            if (!tag_file_read(tag_identifier, offset, array->globals_size, array->globals)) {
                report_error(error_file_read, source_file, __LINE__, "Unable to read the datum globals");
                return false;
            }
            offset += array->globals_size;
        }
    }
    return true;
}

} // namespace vask
