// The level chooser from the sample data, over the map list the game interface's
// entry-point cache fills with the sample levels: OK follows the selection,
// the chosen level starts a new game without the campaign's veterans, and the last
// saved game is forgotten whatever the player chose.
#include "menu_fixture.h"

#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "cseries/crc.h"
#include "graphics/shapes.h"
#include "interface/game_dialogs.h"
#include "simulation/monsters.h"

#include <cstring>
#include <string>

using namespace menu_test;

namespace {

struct level_chooser : menu_folder {
    void SetUp() override
    {
        menu_folder::SetUp();
        // The main menu builds the cache of the levels the tag files offer, before any
        // chooser opens.
        ASSERT_TRUE(build_entry_point_cache());
    }

    void TearDown() override
    {
        dispose_entry_point_cache();
        menu_folder::TearDown();
    }

    static dialog *front() { return get_frontmost_dialog(); }
};

// The picture the chooser shows: its collection's frame by size and key point (0 when
// none is shown).
uint32 shown_picture()
{
    dialog *d = get_frontmost_dialog();
    const picture_control *p = get_picture_control(d, _level_picture);
    if (!p || !dialog_item_visible(d, _level_picture) || p->collection == NONE)
        return 0;
    point2d key = {0, 0};
    const bitmap_data *b = get_shape_bitmap(p->collection, p->sequence, 0, p->frame, &key, nullptr);
    if (!b || b->width <= 0 || b->height <= 0)
        return 0;
    const int32 shape[4] = {b->width, b->height, key.x, key.y};
    return crc32_of_memory(shape, int32(sizeof shape)) | 1;
}

} // namespace

TEST_F(level_chooser, TheChosenLevelStartsANewGameWithoutTheVeterans)
{
    then([] {
        // The sample data's one single-player level, selected as the first of the campaign,
        // listed by a name a player reads.
        EXPECT_EQ(rows_of(front(), _level_list), (std::vector<std::string>{"1. The Ford"}));
        EXPECT_EQ(map_list_get_selected_tag(front(), _level_list), first_campaign_level);
        EXPECT_TRUE(enabled(front(), _level_ok));
        // The first level's tag file brings its picture, shown for the selected level.
        EXPECT_TRUE(visible(front(), _level_picture));
        select_row(front(), _level_list, "1. The Ford");
    });
    then([] { click_front(_level_ok); });
    new_game_parameters parameters;
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, tag(NONE)));
    EXPECT_EQ(parameters.map_tag, first_campaign_level);
    EXPECT_EQ(parameters.game_type, _game_type_single_player);
    EXPECT_FALSE(parameters.options & _game_option_continue_campaign);
    EXPECT_EQ(parameters.difficulty, uint16(get_game_preferences_difficulty()));
    EXPECT_EQ(parameters.player_count, 3);
    EXPECT_EQ(script.escapes, 0);
}

TEST_F(level_chooser, CancelOrAnEmptyListChoosesNothingAndForgetsTheLastSavedGame)
{
    // A last saved game, as after saving during a game.
    start_game(level_parameters(_game_type_single_player));
    then([] {
        type_into(_save_name_text, "Midgame");
        click_front(_chooser_ok);
    });
    ASSERT_TRUE(save_game());
    ASSERT_TRUE(have_saved_game());

    // Cancelled: nothing is chosen and the caller's record is left alone.
    then([] { click_front(_level_cancel); });
    new_game_parameters parameters;
    std::memset(&parameters, 0x5A, sizeof parameters);
    EXPECT_FALSE(new_game_parameters_for_level(&parameters, tag(NONE)));
    const std::vector<uint8> untouched(sizeof parameters, 0x5A);
    EXPECT_EQ(std::memcmp(&parameters, untouched.data(), sizeof parameters), 0);
    EXPECT_FALSE(have_saved_game());

    // Nothing to choose (no level cached): OK cannot be hit.
    dispose_entry_point_cache();
    then([] {
        EXPECT_TRUE(rows_of(front(), _level_list).empty());
        EXPECT_FALSE(enabled(front(), _level_ok));
        click_front(_level_cancel);
    });
    EXPECT_FALSE(start_level(tag(NONE), false));
    EXPECT_EQ(get_requested_game_state(), _state_none);
    EXPECT_EQ(script.escapes, 0);
}

// Winning the tutorial says that the training is complete, in a notice the player
// dismisses, and reaches the large battle: the chooser then lists it with the first
// level, each with a picture of its own, and the battle chosen there starts with its
// two armies.
TEST_F(level_chooser, TheTutorialWonListsTheFourHundredWithItsOwnPictureAndItStarts)
{
    constexpr tag four_hundred = four_cc("bm4h");
    EXPECT_FALSE(game_preferences_level_reached(four_hundred));
    set_game_outcome(1);
    static std::string title, text;
    title.clear();
    text.clear();
    then([] {
        // The notice's title and text, then its OK.
        char said[256] = "";
        get_static_text(front(), 4, said, sizeof said);
        title = said;
        get_static_text(front(), 3, said, sizeof said);
        text = said;
        click_front(1);
    });
    show_level_end_dialog(tutorial_level);
    EXPECT_EQ(title, "Training complete");
    EXPECT_NE(text.find("The Four Hundred"), std::string::npos) << text;
    EXPECT_TRUE(game_preferences_level_reached(four_hundred));
    // The tutorial's end goes back to the main menu, from which New Game opens the chooser.
    EXPECT_EQ(get_requested_game_state(), _state_main_menu);
    request_game_state(_state_none);

    static uint32 ford_picture, battle_picture;
    ford_picture = battle_picture = 0;
    then([] {
        EXPECT_EQ(rows_of(front(), _level_list), (std::vector<std::string>{"The Four Hundred", "1. The Ford"}));
        EXPECT_EQ(map_list_get_selected_tag(front(), _level_list), first_campaign_level);
        ford_picture = shown_picture();
        select_row(front(), _level_list, "The Four Hundred");
    });
    then([] {
        battle_picture = shown_picture();
        click_front(_level_ok);
    });
    new_game_parameters parameters;
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, tag(NONE)));
    EXPECT_NE(ford_picture, 0u);
    EXPECT_NE(battle_picture, 0u);
    EXPECT_NE(ford_picture, battle_picture) << "both levels show the same picture";
    EXPECT_EQ(parameters.map_tag, four_hundred);
    EXPECT_EQ(script.escapes, 0);

    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    size_t sides[2] = {};
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->team < 2)
            ++sides[m->team];
    EXPECT_GE(sides[0], 150u);
    EXPECT_GE(sides[1], 150u);
}
