// A film as a player's folder may hold it: the header, the blocks and the commands.
// Opening it and playing it must refuse what is damaged and never read outside it.
#include "film_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    film_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const vask::tag film = film_fuzz::write_recording(vask::recording_group_tag, data, size);
    vask::new_game_parameters parameters;
    if (film != vask::tag(vask::NONE) && vask::open_film(film, &parameters, true))
        film_fuzz::play(parameters, 64);
    vask::clear_pending_error();
    return 0;
}
