// The stored "screen preferences" and "progress" records as a player's folder may hold
// them: a byte choosing the record (even: screen, odd: progress), a 16-bit version,
// then the stored bytes. The reader takes a record or its defaults; the screen's must
// then name a device and mode that are offered.
#include "graphics/screen.h"
#include "program/progress_dialog.h"
#include "tag_files/preferences.h"

#include "cseries/errors.h"
#include "cseries/machine.h"

#include <cstdlib>
#include <cstring>

using namespace vask;

namespace {

// The records as the screen module and the progress dialog describe them.
preference_record screen_record = {
    "screen preferences", sizeof(screen_preferences), uint32(screen_preferences_version), default_screen_preferences,
    validate_screen_preferences, screen_preferences_definition, preference_record_marker, nullptr,
};

// A software device as start-up finds one, so that stored devices and modes have
// something to be checked against.
void add_devices()
{
    screen_device device{};
    device.rasterizer_kind = _rasterizer_software;
    std::strcpy(device.name, "fuzzed software device");
    const int16 sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto &s : sizes) {
        screen_mode &mode = device.modes[device.mode_count++];
        mode.width = s[0];
        mode.height = s[1];
        mode.depth = 16;
    }
    device.modes[0].flags = _screen_mode_default;
    device.modes[2].flags = _screen_mode_not_offered;
    add_screen_device(&device);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = false;
    if (!started) {
        initialize_error_handling("fuzz");
        set_log_stream(nullptr);
        add_devices();
        started = true;
    }
    if (size < 3)
        return 0;
    const bool screen = (data[0] & 1) == 0;
    const int32 version = (data[1] << 8) | data[2];
    preference_record *record = screen ? &screen_record : &progress_preferences_record;
    void *block = allocate_memory(record->size);
    read_stored_preferences(record, version, int32(size - 3), data + 3, block);
    if (screen) {
        const screen_preferences *p = static_cast<const screen_preferences *>(block);
        if (!screen_mode_is_offered(p->device, p->mode))
            std::abort();
        const screen_device *device = get_screen_device(p->device);
        if (!device || p->mode < 0 || p->mode >= device->mode_count)
            std::abort();
        get_screen_size_class(device->modes[p->mode].width, device->modes[p->mode].height);
    } else {
        // Taken as stored (the record has no check of its own) or the defaults.
        const progress_preferences *p = static_cast<const progress_preferences *>(block);
        if (int32(size - 3) != int32(sizeof *p) && p->steps != uint16(default_loading_steps))
            std::abort();
    }
    free_memory(block);
    clear_pending_error();
    return 0;
}
