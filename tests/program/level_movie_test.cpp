// A level's movie through the program's own registrations: the narration's end asks for
// the movie by the level and its slot, and the film plays at the game's master volume.
#include "interface/game_dialogs.h"
#include "program/interface_hooks.h"
#include "sound/cutscenes.h"
#include "sound/sound_hooks.h"
#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;

TEST(LevelMovie, PlaysAtTheGamesMasterVolumeAndNotAtItsSlot)
{
    game_dialog_hooks &dialogs = get_game_dialog_hooks();
    sound_hooks &sound = get_sound_hooks();
    const game_dialog_hooks saved_dialogs = dialogs;
    const sound_hooks saved_sound = sound;
    register_interface_hooks();
    // A film the data lacks: nothing plays, but the volume asked for is kept.
    sound.get_level_movie_name = [](tag, char name[64]) {
        std::strcpy(name, "no such film.mpg");
        return true;
    };
    ASSERT_GT(get_master_volume(), 0);
    EXPECT_EQ(dialogs.play_scenario_movie(four_cc("lvl1"), 0), 0);
    EXPECT_EQ(last_cutscene_volume(), get_master_volume()) << "the movie would play silent";
    dialogs = saved_dialogs;
    sound = saved_sound;
}
