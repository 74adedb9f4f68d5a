// The store of preference records: each record is one local 'pref' tag in the
// per-user "preferences" folder. Owners (the game shell, the screen, input, sound,
// networking, the online client) load, save and dispose of their own records.
#include "tag_files/preferences.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_files.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vask {

namespace {

// Why the last preferences save failed, as told for that record alone.
char save_failure[512] = "";

// Each record whose save failed since the failures were last forgotten, in the order
// they first failed, with why its latest save failed; and those sentences one a line,
// as preferences_save_failure answers them.
struct failed_record {
    std::string name;
    std::string failure;
};
std::vector<failed_record> failed_records;
std::string told_failures;

// Keeps save_failure as the failure of the record named: a record that failed before
// is told once, with its latest failure.
void keep_save_failure(const char *name)
{
    bool kept = false;
    for (failed_record &failed : failed_records)
        if (failed.name == name) {
            failed.failure = save_failure;
            kept = true;
        }
    if (!kept)
        failed_records.push_back({name, save_failure});
    told_failures.clear();
    for (const failed_record &failed : failed_records) {
        if (!told_failures.empty())
            told_failures += '\n';
        told_failures += failed.failure;
    }
}

// Why a record could not be written, as a dialog tells it: the record ("the game
// preferences", "the screen preferences", whose name says so already), its file by
// name alone, and the system's reason. The file's whole path, longer than a dialog's
// line, goes to the log. A failure with no file to it gives its cause.
void note_save_failure(const char *name, const char *cause)
{
    const size_t name_length = std::strlen(name);
    static constexpr char preferences[] = "preferences";
    const bool named = name_length >= sizeof preferences - 1 &&
                       std::strcmp(name + name_length - (sizeof preferences - 1), preferences) == 0;
    char record[96];
    string_format(record, sizeof record, "the %s%s", name, named ? "" : " preferences");
    // A file's failure reads "'<path>': <reason>".
    const char *file_failure = local_tag_file_failure();
    const char *path_end = file_failure[0] == '\'' ? std::strstr(file_failure, "': ") : nullptr;
    if (cause || !path_end) {
        string_format(save_failure, sizeof save_failure, "Couldn't write %s: %s", record,
                      cause ? cause : "the preferences folder cannot be used");
        keep_save_failure(name);
        return;
    }
    log_message("tag_files/preferences", __LINE__, "couldn't write %s: %s", record, file_failure);
    const std::string_view path(file_failure + 1, size_t(path_end - file_failure - 1));
    const size_t slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The record is written beside its file under a passing name ("game:new"), which
    // the player never sees: the file is told by its own name.
    static constexpr std::string_view passing = ":new";
    if (file.size() > passing.size() && file.substr(file.size() - passing.size()) == passing)
        file.remove_suffix(passing.size());
    string_format(save_failure, sizeof save_failure, "Couldn't write %s to their file \"%.*s\": %s", record,
                  int(file.size()), file.data(), path_end + 3);
    keep_save_failure(name);
}

void fill_defaults(const preference_record *record, void *data)
{
    std::memset(data, 0, record->size);
    if (record->initialize_defaults)
        record->initialize_defaults(data);
}

} // namespace

bool read_stored_preferences(const preference_record *record, int32 stored_version, int32 stored_size,
                             const void *stored, void *data)
{
    if (stored && stored_version == int32(record->version) && stored_size == int32(record->size)) {
        std::memcpy(data, stored, record->size);
        if (record->byte_swap_definition)
            byte_swap_records(record->name, data, int32(record->size), 1, record->byte_swap_definition);
        if (!record->validate || record->validate(data))
            return true;
    }
    fill_defaults(record, data);
    return false;
}

bool read_preferences_tag(const char *name, int32 version, int32 size, const byte_swap_code *definition, void *data)
{
    const uint32 stored = find_tag(preferences_group_tag, name_to_tag(name));
    if (stored == uint32(NONE) || get_tag_version(stored) != version || get_tag_size(stored) != size)
        return false;
    if (!tag_file_read(stored, 0, size, data))
        return false;
    if (definition)
        byte_swap_records(name, data, size, 1, definition);
    return true;
}

bool write_preferences_tag(const char *name, int32 version, int32 size, const byte_swap_code *definition,
                           const void *data)
{
    void *buffer = allocate_memory(uint32(size));
    if (!buffer) {
        note_save_failure(name, "out of memory");
        return false;
    }
    std::memcpy(buffer, data, size_t(size));
    if (definition)
        byte_swap_records(name, buffer, size, 1, definition);
    // An existing tag of that name is replaced and keeps its subgroup tag.
    // The stored record is written whole beside the old one, which it replaces only
    // then: a save cut short leaves the old record as it was.
    forget_local_tag_file_failure();
    uint32 stored = new_local_tag(preferences_group_tag, name, int16(version));
    bool written = stored != uint32(NONE) && tag_file_write(&stored, 0, size, buffer);
    if (stored != uint32(NONE))
        written = written ? finish_local_tag(stored) : (abandon_local_tag(stored), false);
    wipe_memory(buffer, uint32(size));
    free_memory(buffer);
    // The player is told which file could not be written and the system's reason (a
    // full disk, a folder that cannot be written).
    if (!written)
        note_save_failure(name, nullptr);
    return written;
}

const char *preferences_save_failure() { return told_failures.c_str(); }
void forget_preferences_save_failure()
{
    save_failure[0] = 0;
    failed_records.clear();
    told_failures.clear();
}

void *load_preferences(preference_record *record)
{
    void *data = allocate_memory(record->size);
    if (!data) {
        report_error(error_out_of_memory, "tag_files/preferences", __LINE__,
                     "couldn't allocate #%d bytes for %s preferences", int32(record->size), record->name);
        return nullptr;
    }
    // Only a stored copy of the record's own size is read at all; the reader decides
    // whether it is taken.
    const uint32 stored = find_tag(preferences_group_tag, name_to_tag(record->name));
    int32 version = NONE, size = 0;
    void *buffer = nullptr;
    if (stored != uint32(NONE)) {
        version = get_tag_version(stored);
        size = get_tag_size(stored);
        if (size == int32(record->size)) {
            buffer = allocate_memory(record->size);
            if (buffer && !tag_file_read(stored, 0, size, buffer))
                free_memory_and_clear(&buffer);
        }
    }
    read_stored_preferences(record, version, size, buffer, data);
    // An older "game" record holds its password in clear: no copy outlives the load.
    if (buffer)
        wipe_memory(buffer, record->size);
    free_memory(buffer);
    record->data = data;
    return data;
}

void save_preferences(preference_record *record)
{
    if (!record->data)
        return;
    if (!write_preferences_tag(record->name, int32(record->version), int32(record->size),
                               record->byte_swap_definition, record->data))
        report_error(error_file_write, "tag_files/preferences", __LINE__, "%s", save_failure);
}

void dispose_preferences(preference_record *record) { free_memory_and_clear(&record->data); }

} // namespace vask
