// The level chooser from the sample data, over a map list that the test fills (the
// game interface's entry-point cache lists no level yet): OK follows the selection,
// the chosen level starts a new game without the campaign's veterans, and the last
// saved game is forgotten whatever the player chose.
#include "menu_fixture.h"

using namespace menu_test;

namespace {

struct level_chooser : menu_folder {
    static inline bool levels_listed = true;

    void SetUp() override
    {
        menu_folder::SetUp();
        program_dialog_hooks &with_levels = get_program_dialog_hooks();
        with_levels.fill_entry_point_list = [](dialog *d, int16 item, uint32 wanted, tag selected, bool) -> int16 {
            EXPECT_EQ(wanted, single_player_level_flag);
            EXPECT_EQ(selected, first_campaign_level);
            if (!levels_listed)
                return 0;
            add_string_list_row(d, item, "The Ford", int32(four_cc("01lv")), 1);
            add_string_list_row(d, item, "The Bridge", int32(four_cc("02lv")), 1);
            select_string_list_id(d, item, int32(selected));
            return 2;
        };
        with_levels.map_list_get_selected_tag = [](dialog *d, int16 item) {
            const int32 id = get_selected_string_list_id(d, item);
            return id == NONE ? tag(NONE) : tag(id);
        };
        levels_listed = true;
    }

    static dialog *front() { return get_frontmost_dialog(); }
};

} // namespace

TEST_F(level_chooser, TheChosenLevelStartsANewGameWithoutTheVeterans)
{
    then([] {
        EXPECT_EQ(rows_of(front(), _level_list), (std::vector<std::string>{"The Bridge", "The Ford"}));
        EXPECT_EQ(get_selected_string_list_id(front(), _level_list), int32(first_campaign_level));
        EXPECT_TRUE(enabled(front(), _level_ok));
        // The first level's tag file brings its picture, shown for the selected level.
        EXPECT_TRUE(visible(front(), _level_picture));
        select_row(front(), _level_list, "The Bridge");
    });
    then([] { click_front(_level_ok); });
    new_game_parameters parameters;
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, tag(NONE)));
    EXPECT_EQ(parameters.map_tag, four_cc("02lv"));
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

    then([] { click_front(_level_cancel); });
    new_game_parameters parameters;
    EXPECT_FALSE(new_game_parameters_for_level(&parameters, tag(NONE)));
    EXPECT_FALSE(have_saved_game());

    // Nothing to choose: OK cannot be hit.
    levels_listed = false;
    then([] {
        EXPECT_TRUE(rows_of(front(), _level_list).empty());
        EXPECT_FALSE(enabled(front(), _level_ok));
        click_front(_level_cancel);
    });
    EXPECT_FALSE(start_level(tag(NONE), false));
    EXPECT_EQ(get_requested_game_state(), _state_none);
    EXPECT_EQ(script.escapes, 0);
}
