// The main menu and the background dialog opened from the sample data: the rows'
// enable rules, pictures and keys, what each row starts, the network warning, the
// three sizes, and the background picture that waits for a click.
#include "menu_fixture.h"

#include "graphics/shapes.h"
#include "interface/interface.h"
#include "networking/network_game.h"
#include "program/preferences_dialog.h"
#include "tag_files/preferences.h"

#include <filesystem>

using namespace menu_test;

namespace {

struct main_menu : menu_folder {
    static bool row_enabled(int16 item) { return enabled(get_main_menu_dialog(), item); }

    static void command_key(char character)
    {
        input_action action = blank_action();
        action.character = int16(character);
        set_input_action_bit(&action, _function_command_modifier);
        send(action);
        idle_events(12);
    }

    void rebuild()
    {
        close_main_menu();
        build_main_menu();
    }

    void TearDown() override
    {
        set_network_unavailable_reason(nullptr);
        menu_folder::TearDown();
    }
};

} // namespace

TEST_F(main_menu, EachRowShowsItsPictureAndKeyAndIsEnabledByItsTest)
{
    build_main_menu();
    dialog *d = get_main_menu_dialog();
    ASSERT_NE(d, nullptr);
    const int16 collection = load_collection(four_cc("imm6"));
    ASSERT_NE(collection, NONE);
    for (const main_menu_row &row : main_menu_rows) {
        const button_control *button = get_button_control(d, row.item);
        ASSERT_NE(button, nullptr) << row.item;
        EXPECT_EQ(button->collection, collection);
        EXPECT_EQ(button->sequence, row.sequence);
        EXPECT_EQ(button->dimming, 0u);
        EXPECT_EQ(get_dialog_item(d, row.item)->key, row.key);
        EXPECT_EQ(get_dialog_item(d, row.item)->key_modifier, _function_command_modifier);
    }
    // No saved game and no film yet; networking's stand-in can be used; the Introduction
    // row when the sample data holds the prologue film.
    struct expectation {
        int16 item;
        bool enabled;
    };
    std::error_code ignored;
    const bool prologue = std::filesystem::exists(VASK_TEST_DATA_DIR "/cutscenes/prologue.mpg", ignored);
    for (const expectation &e : {expectation{_menu_continue_item, false}, {_menu_network_item, true},
                                 {_menu_new_game_item, true}, {_menu_films_item, false}, {_menu_tutorial_item, true},
                                 {_menu_intro_item, prologue}, {_menu_preferences_item, true}, {_menu_quit_item, true}})
        EXPECT_EQ(row_enabled(e.item), e.enabled) << e.item;

    // The version in interface font 4 at the top, the title picture behind, item 1 hidden.
    EXPECT_EQ(static_text_of(d, _menu_version_item), main_menu_version_text);
    EXPECT_EQ(get_static_text_control(d, _menu_version_item)->font, get_interface_font(4));
    EXPECT_EQ(d->background_collection, collection);
    EXPECT_EQ(d->background_sequence, main_menu_background_sequence);
    EXPECT_FALSE(visible(d, _menu_background_item));

    // A saved game and a film made since: back in the menu, both rows can be chosen.
    finish_local_tag(new_local_tag(saved_game_group_tag, "Before the bridge", recording_version));
    finish_local_tag(new_local_tag(recording_group_tag, "The ford", recording_version));
    rebuild();
    EXPECT_TRUE(row_enabled(_menu_continue_item));
    EXPECT_TRUE(row_enabled(_menu_films_item));
}

TEST_F(main_menu, CommandKeysAndEscapeRunTheirRows)
{
    build_main_menu();
    command_key('t');
    EXPECT_EQ(get_requested_game_state(), _state_start_level_or_film);
    EXPECT_EQ(get_new_game_parameters()->map_tag, tutorial_level);
    EXPECT_EQ(get_new_game_parameters()->game_type, _game_type_single_player);

    request_game_state(_state_none);
    key(key_escape);
    EXPECT_EQ(get_requested_game_state(), _state_closing_picture);

    request_game_state(_state_none);
    command_key('G');
    EXPECT_EQ(get_requested_game_state(), _state_network_setup);

    // A hit on the hidden background item does nothing; events count as idle time.
    request_game_state(_state_none);
    const int32 idle = get_main_menu_idle_count();
    main_menu_dialog_proc(get_main_menu_dialog(), _menu_background_item);
    idle_events(5);
    EXPECT_EQ(get_requested_game_state(), _state_none);
    EXPECT_GE(get_main_menu_idle_count(), idle + 5);

    // New game asks for the level; cancelling it starts nothing.
    then([] {
        ASSERT_NE(get_frontmost_dialog(), get_main_menu_dialog());
        click_front(_level_cancel);
    });
    command_key('N');
    EXPECT_EQ(get_requested_game_state(), _state_none);

    // Preferences open over the menu and close again.
    then([] {
        EXPECT_NE(get_dialog_item(get_frontmost_dialog(), 17), nullptr);
        click_front(_preferences_cancel);
    });
    command_key('P');
    EXPECT_EQ(get_frontmost_dialog(), get_main_menu_dialog());
    EXPECT_EQ(script.escapes, 0);
}

TEST_F(main_menu, UnusableNetworkingIsExplainedUntilThePlayerTurnsTheWarningOff)
{
    set_network_unavailable_reason("No network cable.");
    ASSERT_TRUE(get_game_preferences_flags() & _game_pref_warn_network_unusable);

    // Warned, and OK: warned again the next time the menu is built.
    for (int round = 0; round < 2; ++round) {
        then([] {
            EXPECT_EQ(static_text_of(get_frontmost_dialog(), 3), "No network cable.");
            click_front(1);
        });
        rebuild();
        EXPECT_TRUE(script.steps.empty());
        EXPECT_FALSE(row_enabled(_menu_network_item));
    }
    // "Don't warn again": the flag is cleared and saved, and no warning comes.
    then([] { click_front(2); });
    rebuild();
    EXPECT_FALSE(get_game_preferences_flags() & _game_pref_warn_network_unusable);
    game_preferences stored;
    ASSERT_TRUE(read_preferences_tag("game", 1, int32(sizeof stored), game_preferences_record.byte_swap_definition,
                                     &stored));
    EXPECT_FALSE(stored.flags & _game_pref_warn_network_unusable);
    rebuild();
    EXPECT_EQ(script.escapes, 0);
    EXPECT_EQ(get_frontmost_dialog(), get_main_menu_dialog());
    EXPECT_FALSE(warn_if_network_unavailable(true));
}

TEST_F(main_menu, EachScreenSizeHasItsMenuFilledByItsTitlePicture)
{
    struct size_case {
        int16 size_class;
        tag code;
        int16 width, height;
    };
    for (const size_case &c : {size_case{0, four_cc("imm6"), 640, 480}, {1, four_cc("imm8"), 800, 600},
                               {2, four_cc("imm1"), 1024, 768}}) {
        EXPECT_EQ(main_menu_dialog_tag(c.size_class), c.code);
        dialog *d = new_dialog(c.code, nullptr, nullptr, int16(NONE), 0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(rectangle_width(&d->rect), c.width);
        EXPECT_EQ(rectangle_height(&d->rect), c.height);
        for (int16 item = _menu_background_item; item <= _menu_quit_item; ++item)
            EXPECT_NE(get_dialog_item(d, item), nullptr) << item;
        const int16 collection = load_collection(c.code);
        ASSERT_NE(collection, NONE);
        const bitmap_data *title = get_shape_bitmap(collection, main_menu_background_sequence, 0, 0, nullptr, nullptr);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->width, c.width);
        EXPECT_EQ(title->height, c.height);
        for (const main_menu_row &row : main_menu_rows)
            EXPECT_NE(get_shape_bitmap(collection, row.sequence, 0, 0, nullptr, nullptr), nullptr);
        dispose_dialog(d);
    }
}

TEST_F(main_menu, TheBackgroundPictureWaitsForAClickThenRequestsTheNextState)
{
    run_background_dialog(four_cc("prsc"), _state_closing_picture);
    dialog *d = get_background_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(get_dialog_focus_item(d), 1);
    EXPECT_EQ(d->background_collection, NONE);
    idle_events(3);
    EXPECT_EQ(get_requested_game_state(), _state_none);
    click(d, 1);
    EXPECT_EQ(get_requested_game_state(), _state_closing_picture);
    close_background_dialog();
    EXPECT_EQ(get_background_dialog(), nullptr);

    // Without its picture nothing waits.
    request_game_state(_state_none);
    run_background_dialog(four_cc("none"), _state_closing_picture);
    EXPECT_EQ(get_background_dialog(), nullptr);
    EXPECT_EQ(get_requested_game_state(), _state_closing_picture);
}
