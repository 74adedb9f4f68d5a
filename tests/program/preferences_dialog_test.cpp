// The preferences dialog from the sample data: its panes filled from their records,
// hits that keep it open, OK storing and saving, Cancel forgetting, the sound pane's
// live volume, and the parental lock with its two password dialogs.
#include "menu_fixture.h"

#include "bitmap_dialogs/slider_control.h"
#include "program/preferences_dialog.h"
#include "program/program_dialogs.h"
#include "sound/sound_manager.h"
#include "tag_files/preferences.h"

using namespace menu_test;

namespace {

struct preferences : menu_folder {
    static dialog *front() { return get_frontmost_dialog(); }

    static game_preferences stored_game_preferences()
    {
        game_preferences stored{};
        EXPECT_TRUE(read_preferences_tag("game", 1, int32(sizeof stored), game_preferences_record.byte_swap_definition,
                                         &stored));
        return stored;
    }

    // The sound manager started without an output device, its "sound" record loaded
    // and then set as the player left it.
    static void with_sound_record(uint16 flags, int16 volume)
    {
        initialize_sounds_without_device();
        initialize_sounds_for_new_map();
        sound_preferences *record = loaded_sound_preferences();
        ASSERT_NE(record, nullptr);
        record->flags = flags;
        record->volume = volume;
    }

    static const sound_preferences &sound_record() { return *loaded_sound_preferences(); }

    void TearDown() override
    {
        menu_folder::TearDown();
        dispose_sounds();
    }
};

} // namespace

TEST_F(preferences, ThePanesShowTheirRecordsAndOnlyOKStoresWhatChanged)
{
    then([] {
        dialog *d = front();
        EXPECT_TRUE(visible(d, _preferences_shown_item));
        EXPECT_EQ(get_selected_string_list_id(d, _game_pane_difficulty_list), 2);
        EXPECT_EQ(rows_of(d, _game_pane_difficulty_list).size(), 5u);
        EXPECT_EQ(static_text_of(d, _game_pane_difficulty_text), "A fair fight.");
        char label[128];
        get_button_label(d, _game_pane_lock_button, label);
        EXPECT_STREQ(label, "Set Parental Lock");
        for (int16 box : {_game_pane_switch_box, _game_pane_status_bar_box, _game_pane_control_bar_box})
            EXPECT_EQ(get_checkbox_value(d, box), 1) << box;
        // Without a sound record the sound pane can't be used.
        EXPECT_FALSE(enabled(d, _sound_volume_slider));
        EXPECT_FALSE(visible(d, _sound_option_box));
        EXPECT_FALSE(enabled(d, _sound_second_option_box));
        // The keyboard pane's button (the screen pane needs a screen: the program's own
        // run under Xvfb shows it).
        EXPECT_NE(get_dialog_item(d, 17), nullptr);
        click(d, _game_pane_status_bar_box);
    });
    then([] {
        select_row(front(), _game_pane_difficulty_list, "Hard");
    });
    then([] {
        // The hits so far kept the dialog open; the description follows the row.
        EXPECT_EQ(static_text_of(front(), _game_pane_difficulty_text), "Your foes are many and show no mercy.");
        click_front(_preferences_cancel);
    });
    preferences_dialog();
    EXPECT_TRUE(get_game_preferences_flags() & _game_pref_status_bar_shown);
    EXPECT_EQ(get_game_preferences_difficulty(), 2);

    then([] { click_front(_game_pane_status_bar_box); });
    then([] { select_row(front(), _game_pane_difficulty_list, "Hard"); });
    then([] { click_front(_preferences_ok); });
    preferences_dialog();
    EXPECT_FALSE(get_game_preferences_flags() & _game_pref_status_bar_shown);
    EXPECT_TRUE(get_game_preferences_flags() & _game_pref_control_bar_shown);
    EXPECT_EQ(get_game_preferences_difficulty(), 3);
    const game_preferences stored = stored_game_preferences();
    EXPECT_FALSE(stored.flags & _game_pref_status_bar_shown);
    EXPECT_EQ(stored.difficulty, 3);
    EXPECT_EQ(script.escapes, 0);
}

TEST_F(preferences, TheVolumeIsHeardAtOnceAndCancelPutsItBack)
{
    with_sound_record(0x2, 200);
    then([] {
        dialog *d = front();
        EXPECT_TRUE(enabled(d, _sound_volume_slider));
        EXPECT_EQ(get_slider_value(d, _sound_volume_slider), 200);
        EXPECT_EQ(get_checkbox_value(d, _sound_second_option_box), 1);
        // The player drags the volume down: the hit reaches the panes.
        set_slider_value(d, _sound_volume_slider, 64);
        sound_preferences_pane(d, _pane_item_hit, _sound_volume_slider);
        EXPECT_EQ(sound_record().volume, 64);
        EXPECT_EQ(get_master_volume(), 64);
        click(d, _sound_second_option_box);
    });
    then([] { click_front(_preferences_cancel); });
    preferences_dialog();
    EXPECT_EQ(sound_record().volume, 200);
    EXPECT_EQ(get_master_volume(), 200);
    EXPECT_EQ(sound_record().flags, 0x2);

    then([] { click_front(_sound_second_option_box); });
    then([] { click_front(_preferences_ok); });
    preferences_dialog();
    EXPECT_EQ(sound_record().flags, 0);
    EXPECT_EQ(sound_record().volume, 200);
}

TEST_F(preferences, TheParentalLockTakesAPasswordTypedTwiceAndIsLiftedWithIt)
{
    // Set: two different passwords are refused and both fields emptied.
    then([] { click_front(_game_pane_lock_button); });
    then([] {
        type_into(_password_text, "moon");
        type_into(_password_again, "mon");
        click_front(_password_ok);
    });
    then([] {
        EXPECT_EQ(edit_text_of(front(), _password_text), "");
        EXPECT_EQ(edit_text_of(front(), _password_again), "");
        EXPECT_EQ(get_dialog_focus_item(front()), _password_again);
        type_into(_password_text, "moon");
        type_into(_password_again, "moon");
        click_front(_password_ok);
    });
    then([] {
        char label[128];
        get_button_label(front(), _game_pane_lock_button, label);
        EXPECT_STREQ(label, "Remove Parental Lock");
        click_front(_preferences_ok);
    });
    preferences_dialog();
    EXPECT_TRUE(get_game_preferences_flags() & _game_pref_parental_lock);
    EXPECT_TRUE(parental_lock_password_matches("moon"));

    // Lift: a wrong password empties the field; the right one lifts the lock.
    then([] { click_front(_game_pane_lock_button); });
    then([] {
        type_into(_password_text, "sun");
        click_front(_password_ok);
    });
    then([] {
        EXPECT_EQ(edit_text_of(front(), _password_text), "");
        type_into(_password_text, "moon");
        click_front(_password_ok);
    });
    then([] { click_front(_preferences_ok); });
    preferences_dialog();
    EXPECT_FALSE(get_game_preferences_flags() & _game_pref_parental_lock);

    // Cancelling the password dialog leaves the lock as it was.
    then([] { click_front(_game_pane_lock_button); });
    then([] { click_front(_password_cancel); });
    then([] { click_front(_preferences_ok); });
    preferences_dialog();
    EXPECT_FALSE(get_game_preferences_flags() & _game_pref_parental_lock);
    EXPECT_EQ(script.escapes, 0);
}
