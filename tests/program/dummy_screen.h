// A real screen for the program's tests in their own process: SDL's dummy video
// driver behind the screen module, a 640 x 480 window whose surface the frame drawing
// draws into, and the surface's pixels read back. Opened after the program's tables
// are registered (it takes the screen's hooks from them) and closed before SDL's video
// is shut down again, so that the next test finds no screen.
#pragma once

#include "graphics/drawing.h"
#include "graphics/screen.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace program_screen {

using namespace vask;

// The game's screen opened in a window over the sample data, SDL's video started.
inline void open_windowed_screen()
{
    screen_hooks &screen = get_screen_hooks();
    screen.windowed = [] { return true; };
    screen.data_folder = [] { return VASK_TEST_DATA_DIR; };
    initialize_screen();
}

struct dummy_screen {
    screen_state saved = {};
    bool open = false;

    void start()
    {
        saved = *get_screen_state();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        open_windowed_screen();
        open = true;
        ASSERT_NE(get_screen_surface(), nullptr);
    }

    void stop()
    {
        if (!open)
            return;
        dispose_screen();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *get_screen_state() = saved;
        open = false;
    }

    static uint32 pixel(int x, int y)
    {
        const SDL_Surface *s = get_screen_surface();
        const uint8 *row = static_cast<const uint8 *>(s->pixels) + y * s->pitch;
        return s->format->BytesPerPixel == 4 ? reinterpret_cast<const uint32 *>(row)[x]
                                             : reinterpret_cast<const uint16 *>(row)[x];
    }

    // Every pixel of the surface set to a value the game's pictures do not use.
    static constexpr uint32 untouched = 0x7C1F;
    static void fill_untouched()
    {
        SDL_Surface *s = get_screen_surface();
        for (int y = 0; y < s->h; ++y) {
            uint8 *row = static_cast<uint8 *>(s->pixels) + y * s->pitch;
            for (int x = 0; x < s->w; ++x) {
                if (s->format->BytesPerPixel == 4)
                    reinterpret_cast<uint32 *>(row)[x] = untouched;
                else
                    reinterpret_cast<uint16 *>(row)[x] = uint16(untouched);
            }
        }
    }

    // The share (0..1) of a rectangle's pixels, every fourth on both axes, that were drawn
    // since the last fill.
    static double drawn_share(const screen_rectangle &r)
    {
        int drawn = 0, all = 0;
        for (int y = r.top; y < r.bottom; y += 4)
            for (int x = r.left; x < r.right; x += 4) {
                ++all;
                drawn += pixel(x, y) != untouched;
            }
        return all ? double(drawn) / all : 0.0;
    }
};

} // namespace program_screen
