// The stored "game" preference record as a player's folder may hold it: a 16-bit
// version, then the stored bytes (whatever their number). The reader must take it
// or fall back to the defaults, and what it takes must be a valid record.
#include "shell/game_preferences.h"
#include "tag_files/preferences.h"

#include "cseries/errors.h"
#include "cseries/machine.h"

#include <cstdlib>
#include <cstring>

using namespace vask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = false;
    if (!started) {
        initialize_error_handling("fuzz");
        set_log_stream(nullptr);
        started = true;
    }
    if (size < 2)
        return 0;
    const int32 version = (data[0] << 8) | data[1];
    preference_record *record = &game_preferences_record;
    void *block = allocate_memory(record->size);
    read_stored_preferences(record, version, int32(size - 2), data + 2, block);

    const game_preferences *p = static_cast<const game_preferences *>(block);
    if (p->difficulty < 0 || p->difficulty > 4 || p->reached_level_count < 0 ||
        p->reached_level_count > maximum_reached_levels || !(p->flags & _game_pref_static_main_menu))
        std::abort();
    // A stored password is hashed or empty once read.
    if (p->parental_lock_password[0] != 0 && p->parental_lock_password[0] != 1)
        std::abort();
    free_memory(block);
    clear_pending_error();
    return 0;
}
