// The shell's SDL side of the core services' machine hooks: the wait for a key or a
// click, on SDL's dummy video driver.
#include "cseries/machine.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdlib>

using namespace vask;

TEST(SdlMachine, WaitForKeyOrClickWithNoTimePollsOnceAndAnswersAKey)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0);
    ASSERT_NE(SDL_SetVideoMode(64, 64, 16, 0), nullptr);
    const uint32 start = machine_tick_count();
    EXPECT_EQ(sdl_wait_for_key_or_click(0), 0);
    EXPECT_GE(machine_tick_count() - start, 10u);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&key);
    EXPECT_EQ(sdl_wait_for_key_or_click(1000), SDLK_a);
    SDL_Quit();
}
