// Preference records: blocks of user settings that their owners declare and that
// are stored as local 'pref' tags in the per-user "preferences" folder. Owners load
// their record at start-up and save it when it changes and at exit.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

namespace vask {

constexpr tag preferences_group_tag = four_cc("pref");
constexpr uint32 preference_record_marker = 0x4545;

struct preference_record {
    char name[32];             // also the stored tag's name
    uint32 size;               // bytes of the data block
    uint32 version;            // stored as the tag's 16-bit version
    void (*initialize_defaults)(void *data);   // fills a zeroed block, or none
    bool (*validate)(void *data);              // may repair; false refuses the stored data, or none
    const byte_swap_code *byte_swap_definition;
    uint32 marker;
    void *data;                // none until loaded
};

// The loaded block (stored copy when usable, else the defaults), or none when it
// cannot be allocated (reported, out of memory).
void *load_preferences(preference_record *record);
void save_preferences(preference_record *record);
void dispose_preferences(preference_record *record);

// The stored copy of a record by its name: read into data (converted to this
// machine's byte order) when a tag of that name, version and size can be read,
// answering whether it was; and written back from data.
bool read_preferences_tag(const char *name, int32 version, int32 size, const byte_swap_code *definition, void *data);
bool write_preferences_tag(const char *name, int32 version, int32 size, const byte_swap_code *definition,
                           const void *data);
// Why each record whose save failed could not be written, one a line in the order they
// failed (a record that failed twice told once, by its latest failure), each naming the
// record, its file and the system's reason ("Couldn't write the game preferences to
// their file \"game\": No space left on device"; the file's whole path is logged), kept
// until forgotten: what a dialog that saved preferences tells the player. "" when none
// failed.
const char *preferences_save_failure();
void forget_preferences_save_failure();

// The reader of a stored copy: takes the stored bytes when their version and size
// are the record's, converts them to the machine's byte order into data and lets
// the owner validate them. Otherwise, or when refused, data holds the defaults.
// Answers whether the stored copy was taken.
bool read_stored_preferences(const preference_record *record, int32 stored_version, int32 stored_size,
                             const void *stored, void *data);

} // namespace vask
