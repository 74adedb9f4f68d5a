// The sample data's prologue film plays through the film player onto a video
// surface: the picture shows many colours, a stop request ends it, and the game's
// audio output is open again afterwards.
#include "sound/cutscenes.h"
#include "sound/mixer.h"
#include "sound/sound_hooks.h"

#include "cseries/files.h"
#include "support/saved_variable.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <set>

using namespace vask;

namespace {

int polls = 0, stop_poll = 0;
size_t colours_seen = 0;
bool map_given_back = false, pool_taken_again = false;

size_t count_colours(SDL_Surface *surface)
{
    std::set<uint32> colours;
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; y += 2) {
        const uint32 *row = reinterpret_cast<const uint32 *>(static_cast<const uint8 *>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; x += 2)
            colours.insert(row[x] & 0xFFFFFF);
    }
    SDL_UnlockSurface(surface);
    return colours.size();
}

} // namespace

TEST(CutscenePlayback, ProloguePlaysAndStopsOwnProcess)
{
    saved_variable video("SDL_VIDEODRIVER"), audio("SDL_AUDIODRIVER");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(640, 480, 32, SDL_SWSURFACE), nullptr);
    set_file_data_root(VASK_TEST_DATA_DIR);
    if (!cutscene_exists("prologue.mpg"))
        GTEST_FAIL() << "no prologue film in the sample data (ffmpeg is in scripts/packages)";
    ASSERT_TRUE(open_sound_output());

    sound_hooks &s = get_sound_hooks();
    s.dispose_current_map = [] { map_given_back = true; };
    s.reallocate_memory_pool = [] { pool_taken_again = true; };
    // Polled every 100 ms while the film plays: the picture is looked at each time,
    // and the film is stopped once it shows (a loaded machine may be slow to draw the
    // first frames), or after 3 of its 6 seconds of polls if it never does. A stop
    // that ends it is asked for once: no poll comes after it.
    s.film_stop_requested = [] {
        ++polls;
        if (stop_poll)
            return true;
        colours_seen = count_colours(SDL_GetVideoSurface());
        if (colours_seen > 100 || polls == 30)
            stop_poll = polls;
        return stop_poll != 0;
    };

    EXPECT_TRUE(play_cutscene("prologue.mpg", true, 256));
    EXPECT_GT(colours_seen, 100u);
    EXPECT_NE(stop_poll, 0) << "the film ended before the stop";
    EXPECT_EQ(polls, stop_poll) << "the stop did not end the film";
    EXPECT_TRUE(map_given_back);
    EXPECT_TRUE(pool_taken_again);
    EXPECT_TRUE(sound_output_open()) << "the game's audio is back";
    close_sound_output();
    s = sound_hooks{};
    SDL_Quit();
}
