// A saved game as a player's folder may hold it: the header, the save header and its
// snapshot, the blocks and the commands. Reading it, its snapshot, and replaying it up
// to its saved tick (which goes on recording into a new working film) must refuse
// what is damaged and never read outside it.
#include "film_support.h"

#include "cseries/machine.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    film_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const vask::tag saved = film_fuzz::write_recording(vask::saved_game_group_tag, data, size);
    if (saved == vask::tag(vask::NONE))
        return 0;
    vask::int16 width = 0, height = 0, format = 0;
    if (void *pixels = vask::read_saved_game_snapshot(saved, &width, &height, &format)) {
        if (width != vask::snapshot_width || height != vask::snapshot_height)
            abort();
        vask::free_memory(pixels);
    }
    vask::new_game_parameters parameters;
    vask::int32 saved_tick = 0;
    vask::saved_game_view view;
    if (vask::read_saved_game(saved, &parameters, &saved_tick, &view)) {
        if (view.history_count < 0 || view.history_count > vask::message_history_lines)
            abort();
        film_fuzz::play(parameters, 1800);
    }
    vask::clear_pending_error();
    return 0;
}
