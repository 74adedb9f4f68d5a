// The stored "input" record as a player's folder may hold it: a 16-bit version, then
// the stored bytes (whatever their number). The reader takes it or the defaults; what
// it takes must be a usable record, and the keyboard sets in it are selected, listed
// for the keyboard dialog, laid out as key help and turned into input actions.
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "tag_files/preferences.h"

#include "cseries/errors.h"
#include "cseries/machine.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace vask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = false;
    if (!started) {
        initialize_error_handling("fuzz");
        set_log_stream(nullptr);
        initialize_keyboard_configurations();   // no stored record: the defaults
        started = true;
    }
    if (size < 2)
        return 0;
    const int32 version = (data[0] << 8) | data[1];
    preference_record *record = &input_preferences_record;
    void *block = allocate_memory(record->size);
    read_stored_preferences(record, version, int32(size - 2), data + 2, block);

    const input_preferences *p = static_cast<const input_preferences *>(block);
    if (p->active_set >= number_of_input_sets)
        std::abort();
    for (int16 n = 0; n < number_of_input_sets; ++n)
        if (p->sets[n].index != uint16(n) || p->sets[n].name[input_set_name_size - 1] != 0)
            std::abort();

    // In use as the game uses it.
    void *loaded = record->data;
    record->data = block;
    select_input_set(int16(p->active_set));
    static input_definition sets[number_of_input_sets];
    static mouse_controls controls[number_of_input_sets];
    get_input_sets(sets, controls);
    static key_help_entry entries[key_definitions_per_set];
    for (bool half : {false, true}) {
        const int16 count = build_key_help_layout(half, entries);
        for (int16 i = 0; i < count; ++i) {
            game_key_code_symbol(entries[i].key_code);
            get_key_characters(entries[i].key_code);
            key_typed_character(entries[i].key_code, true, true);
        }
    }
    input_action action{};
    build_input_action(&action);
    for (const key_definition &key : get_input_definition()->keys) {
        set_input_action_value(&action, key.function, int16(key.flags));
        get_input_action_value(&action, key.function, 8);
        is_input_down(int16(key.device), int16(key.code));
    }
    record->data = loaded;
    select_input_set(0);
    free_memory(block);
    clear_pending_error();
    return 0;
}
