// The control bar and the status bar opened from the sample data's 640-pixel layouts
// in an off-screen interface: buttons, the chat and alliance buttons outside network
// games, the bars' rectangles and visibility, the selection shown, the button filter
// and the map button's modes.
#include "interface/status_bar.h"

#include "graphics/bitmap_text.h"
#include "interface/interface.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/dialog_fixture.h"
#include "bitmap_dialogs/static_text_control.h"
#include "interface/game_item_types.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "render/overhead_map.h"
#include "shell/game_preferences.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "simulation/game_statistics.h"
#include "simulation/players.h"
#include "tag_files/preferences.h"

using namespace dialog_test;

namespace {

class Bars : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(register_dialog_item_type(status_panel_control_type, status_panel_control_proc), 1);
        static bool started = false;
        if (!started) {
            initialize_selection();
            initialize_screen_text();
            started = true;
        }
        initialize_screen_text_for_new_map();
        initialize_overhead_map();
        get_game_data()->game_type = _game_type_single_player;
        saved_local_team = local_team_index;
        local_team_index = 0;
    }
    void TearDown() override
    {
        dispose_control_bar_for_map();
        dispose_status_bar_for_map();
        dispose_screen_text_for_map();
        local_team_index = saved_local_team;
        get_game_data()->game_type = 0;
        DialogTest::TearDown();
    }
    int32 saved_local_team = NONE;

    // Runs the dialogs until a button's click flash has ended and its hit has run.
    void finish_clicks()
    {
        for (int i = 0; i < 12; ++i)
            send(blank_action());
    }
};

} // namespace

TEST_F(Bars, TheSmallControlBarHasThirteenButtonsAndNoChatOutsideNetworkGames)
{
    initialize_control_bar_for_new_map(true);
    dialog *d = get_control_bar_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(count_dialog_items(d), 13);
    EXPECT_FALSE(dialog_item_enabled(d, 1));   // chat: network games only
    for (int16 item = 2; item <= 13; ++item) {
        EXPECT_TRUE(dialog_item_enabled(d, item)) << item;
        EXPECT_TRUE(dialog_item_visible(d, item)) << item;
    }
    EXPECT_FALSE(control_bar_alliance_available());

    // Along the bottom edge, 32 rows high; hidden, it has no rectangle.
    screen_rectangle r;
    ASSERT_TRUE(get_control_bar_rect(&r));
    EXPECT_EQ(rectangle_height(&r), 32);
    EXPECT_EQ(r.bottom, 480);
    set_control_bar_visible(false);
    EXPECT_FALSE(get_control_bar_rect(nullptr));
    set_control_bar_visible(true);
    EXPECT_TRUE(get_control_bar_rect(nullptr));

    // A film shows no control bar.
    get_game_data()->game_type = _game_type_playback;
    set_control_bar_visible(false);
    EXPECT_TRUE(get_control_bar_rect(nullptr));
}

TEST_F(Bars, NothingSelectedShowsTheGameTypeInsteadOfThePanel)
{
    initialize_status_bar_for_new_map();
    dialog *d = get_status_bar_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(get_status_bar_rect(nullptr));   // hidden until the preferences show it
    EXPECT_FALSE(dialog_item_visible(d, 6));      // drawing buttons: network games only
    EXPECT_FALSE(dialog_item_visible(d, 7));

    get_selection_globals()->selection.flags |= _group_changed;
    update_status_bar();
    for (int16 item : {2, 3, 4, 9})
        EXPECT_FALSE(dialog_item_visible(d, item)) << item;
    EXPECT_TRUE(dialog_item_visible(d, 8));

    set_status_bar_visible(true);
    screen_rectangle r;
    ASSERT_TRUE(get_status_bar_rect(&r));
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(rectangle_height(&r), 64);
    set_status_bar_height(40);
    ASSERT_TRUE(get_status_bar_rect(&r));
    EXPECT_EQ(rectangle_height(&r), 40);
    set_status_bar_height(-1);
    ASSERT_TRUE(get_status_bar_rect(&r));
    EXPECT_EQ(rectangle_height(&r), 64);
    draw();   // both bars draw off-screen without fault
}

TEST_F(Bars, TheMapButtonFollowsItsModesAndTheTipsWaitForTheChatLine)
{
    // The game preferences, whose switch says whether the map opens as a level starts.
    game_preferences preferences{};
    void *const saved_preferences = game_preferences_record.data;
    game_preferences_record.data = &preferences;
    struct restore {
        void *data;
        ~restore() { game_preferences_record.data = data; }
    } restored{saved_preferences};

    // Switched off, the map stays closed at the start.
    preferences.flags = 0;
    initialize_status_bar_for_new_map();
    set_status_bar_visible(true);
    update_status_bar();
    finish_clicks();
    EXPECT_FALSE(overhead_map_visible());
    dispose_status_bar_for_map();

    preferences.flags = _game_pref_overhead_map_at_start;
    initialize_status_bar_for_new_map();
    dialog *d = get_status_bar_dialog();
    ASSERT_NE(d, nullptr);
    set_status_bar_visible(true);
    // The first update opens the map once per map.
    update_status_bar();
    finish_clicks();
    EXPECT_TRUE(overhead_map_visible());
    update_status_bar();
    finish_clicks();
    EXPECT_TRUE(overhead_map_visible());
    // Mode 1 opens, 2 closes, 0 toggles; each step from the state the one before left.
    const struct {
        int16 mode;
        bool open;
    } steps[] = {{1, true}, {2, false}, {2, false}, {1, true}, {0, false}, {0, true}};
    for (const auto &step : steps) {
        set_overhead_map_button(step.mode);
        finish_clicks();
        EXPECT_EQ(overhead_map_visible(), step.open) << step.mode;
        EXPECT_EQ(get_button_value(d, 5) != 0, step.open) << step.mode;
    }

    EXPECT_TRUE(status_bar_item_filter(d, 10));
    begin_chat_entry("", 40);
    EXPECT_FALSE(status_bar_item_filter(d, 10));
    EXPECT_TRUE(status_bar_item_filter(d, 1));
    end_chat_entry();
    EXPECT_TRUE(status_bar_item_filter(d, 10));
}

// A list fitted to its line is drawn on that one line, as the status bar's title draws
// it (wrapping, with a shadow): whatever the line's width near the list's own, the
// line drawn ends with the last name and its full stop or with ", ...", never with a
// bare comma whose name went to a second line below the bar.
TEST_F(Bars, AFittedListIsDrawnOnOneLineAtEveryWidthNearItsOwn)
{
    const int16 font = get_interface_font(_interface_font_general);
    const char *names = "Aldric, Brand, Corwin, Dagny, Eamon, Frey, Garret, Hild, Ansel, Bertil, Cenric, Dunmore, "
                        "Godric, Cenric.";
    const int32 measured = get_text_width(font, _style_plain, names);
    const rgb_color white = {65535, 65535, 65535, 0};
    for (int32 width = measured - 8; width <= measured + 8; ++width) {
        SCOPED_TRACE(testing::Message() << "a line " << width << " wide for a list " << measured << " wide");
        char text[256];
        std::snprintf(text, sizeof text, "%s", names);
        fit_list_to_width(text, int32(sizeof text), font, _style_plain, width);
        const std::string fitted = text;
        EXPECT_TRUE(fitted == names || (fitted.size() > 5 && fitted.substr(fitted.size() - 5) == ", ..."))
            << fitted;
        const screen_rectangle line = {10, 10, 60, int16(10 + width)};
        point2d pen = {0, 0};
        draw_text(port.get(), &pen, &line, &line, font, _style_plain, &white, text,
                  _text_wrap | _text_shadow | _text_stop_at_bottom, 0);
        EXPECT_EQ(pen.y, 0) << "drawn on a second line: " << fitted;
    }
}

// The status bar's lines of names and kinds end with a whole entry that fits the line,
// the rest told by ", ...", never by a name cut short or a dangling comma.
TEST_F(Bars, AListTooLongForItsLineEndsWithAWholeEntry)
{
    const int16 font = get_interface_font(_interface_font_general);
    const struct {
        const char *text;
        int32 width;
        const char *expected;   // null: cut to fit, by whole entries
    } cases[] = {
        {"Aldric, Brand, Corwin.", 1000, "Aldric, Brand, Corwin."},
        {"Stormcaller", 10, "Stormcaller"},   // nothing to cut at: left whole
        {"Aldric, Brand, Corwin, Dagny, Eamon, Frey, Garret, Hild, Ansel, Bertil, Cenric, Dunmore, Edric, Fenn, "
         "Godric, Harald, Ivo.",
         300, nullptr},
        {"4 Swordsmen, 2 Bowmen, 4 Firebrands, 4 Stormcallers, 4 Healers", 200, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char text[256];
        std::snprintf(text, sizeof text, "%s", c.text);
        fit_list_to_width(text, int32(sizeof text), font, _style_plain, c.width);
        const std::string fitted = text;
        if (c.expected) {
            EXPECT_EQ(fitted, c.expected);
            continue;
        }
        EXPECT_LE(get_text_width(font, _style_plain, text), c.width);
        ASSERT_GE(fitted.size(), 5u);
        EXPECT_EQ(fitted.substr(fitted.size() - 5), ", ...");
        const std::string kept = fitted.substr(0, fitted.size() - 5);
        // Whole entries: what is kept is the original up to one of its separators.
        EXPECT_EQ(std::string(c.text).compare(0, kept.size() + 2, kept + ", "), 0) << fitted;
        EXPECT_GT(kept.size(), 0u);
    }
}

TEST_F(Bars, ANetworkGameReadsItsOwnScoringKindsGoalUnderItsName)
{
    // The line under the game type's name says the goal of the game's own scoring kind,
    // from the start of the map, whether or not its script ever turns a text page, and
    // still after it does.
    const struct {
        uint16 kind;
        const char *name;
        const char *goal;
    } cases[] = {
        {0, "Body Count", "Deal the most damage and lose the least."},
        {1, "Steal the Bacon", "Hold the flag when the time runs out."},
        {4, "Flag Rally", "Touch every flag before the others do."},
        {7, "Territories", "Hold the most flags when the time runs out."},
        {9, "King of the Hill", "Hold the hill longest."},
    };
    game_data_record &g = *get_game_data();
    const uint16 saved_kind = g.scoring_kind;
    initialize_game_statistics_for_new_map();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g.game_type = _game_type_network;
        g.scoring_kind = c.kind;
        initialize_screen_text_for_new_map();
        initialize_status_bar_for_new_map();
        dialog *d = get_status_bar_dialog();
        ASSERT_NE(d, nullptr);
        char text[256];
        get_static_text(d, 8, text, int32(sizeof text));
        EXPECT_STREQ(text, c.name);
        get_static_text(d, 9, text, int32(sizeof text));
        EXPECT_STREQ(text, c.goal);
        EXPECT_TRUE(dialog_item_visible(d, 9)) << "shown with nothing selected";
        EXPECT_STREQ(current_text_page(), c.goal);

        // A script turning a page changes nothing of it in a network game.
        set_text_page(1);
        update_status_bar();
        get_static_text(d, 9, text, int32(sizeof text));
        EXPECT_STREQ(text, c.goal);
    }
    g.scoring_kind = saved_kind;
    dispose_game_statistics_for_map();
}
