// The progress dialog from the sample data: a map load measured against the steps of
// the previous one (41 the first time), a stored count of 0 without a bar, the restore
// of a saved game, the held-back drawing of the tag scans, the cache note, transfers.
#include "dummy_screen.h"
#include "menu_fixture.h"

#include "bitmap_dialogs/progress_control.h"
#include "graphics/bitmaps.h"
#include "program/progress_dialog.h"
#include "tag_files/preferences.h"

using namespace menu_test;
using program_screen::dummy_screen;

namespace {

// Each test opens, steps and closes the one progress dialog through the program's own calls, then
// looks at three things: the dialog's items, the pixels drawn on the dummy screen, and the
// "progress" preferences record that a closed map load leaves for the next one to be measured
// against.
struct progress : menu_folder {
    dummy_screen screen;

    // The dialogs draw on a real screen: what a redraw put there is read back.
    void SetUp() override
    {
        menu_folder::SetUp();
        // The screen has to run before the map is initialized again below, as that set-up takes
        // its pixel format.
        screen.start();
        // Set up again behind the menus, for the screen's pixel format.
        dispose_current_map();
        ASSERT_TRUE(initialize_vask_for_new_map(nullptr));
    }

    void TearDown() override
    {
        // A test may end with its dialog still open, as the held-back one does, so it is closed
        // while the menus and the screen still exist. After the tests that closed it themselves
        // this is a second close, which must do no harm.
        progress_dialog(_progress_close, nullptr, 0);
        menu_folder::TearDown();
        screen.stop();
    }

    // The share of the front dialog's pixels drawn since the screen was last filled.
    static double front_dialog_drawn()
    {
        // Needs an open dialog, as the pointer is used unchecked. The dialog's rectangle counts
        // from the interface's corner, so it is moved by that corner to get the screen's
        // coordinates.
        const dialog *d = get_frontmost_dialog();
        screen_rectangle interface_rectangle, r = d->rect;
        get_interface_rectangle(&interface_rectangle);
        offset_rectangle(&r, interface_rectangle.left, interface_rectangle.top);
        return dummy_screen::drawn_share(r);
    }

    static dialog *open_dialog()
    {
        // An EXPECT, since an ASSERT cannot stand in a function that returns a value. Call this
        // again after each opening: a pointer from before a close is not to be used.
        EXPECT_TRUE(progress_dialog_is_open());
        return get_frontmost_dialog();
    }

    static int16 bar(dialog *d)
    {
        // NONE marks a dialog without a bar, apart from an empty bar's 0.
        const progress_control *control = get_progress_control(d, _progress_bar_item);
        return control ? control->value : int16(NONE);
    }

    static int stored_steps()
    {
        progress_preferences stored{};
        if (!read_preferences_tag("progress", 1, int32(sizeof stored), progress_preferences_definition, &stored))
            return NONE;
        return stored.steps;
    }
};

} // namespace

TEST_F(progress, AMapLoadIsMeasuredAgainstThePreviousLoad)
{
    // The first load after installation: the default record's 41 steps.
    dummy_screen::fill_untouched();
    open_loading_progress(four_cc("tst1"), false);
    dialog *d = open_dialog();
    EXPECT_EQ(static_text_of(d, _progress_text_item), "Loading tst1...");
    EXPECT_FALSE(visible(d, _progress_cancel_item));
    for (int step = 0; step < 10; ++step)
        advance_loading_progress();
    // A full bar is 256, and the division rounds down: 2560 / 41 gives 62.
    EXPECT_EQ(bar(d), 10 * 256 / 41);
    EXPECT_GT(front_dialog_drawn(), 0.9);
    close_loading_progress();
    EXPECT_FALSE(progress_dialog_is_open());
    // Closing stores the steps really made, not the 41 they were measured against.
    EXPECT_EQ(stored_steps(), 10);

    // The second against the first's count; the bar stops when full.
    open_loading_progress(four_cc("tst1"), false);
    d = open_dialog();
    for (int step = 0; step < 5; ++step)
        advance_loading_progress();
    // Measured against the 10 steps just stored: 5 * 256 / 10.
    EXPECT_EQ(bar(d), 128);
    for (int step = 0; step < 10; ++step)
        advance_loading_progress();
    // Fifteen steps of 10 would come to 384. The bar is held at 256 while the count runs on, so 15
    // is stored below.
    EXPECT_EQ(bar(d), 256);
    close_loading_progress();
    EXPECT_EQ(stored_steps(), 15);

    // A map whose mesh is missing: the text has no title.
    open_loading_progress(four_cc("gone"), false);
    EXPECT_EQ(static_text_of(open_dialog(), _progress_text_item), "Loading ...");
    close_loading_progress();
}

TEST_F(progress, AStoredCountOfZeroOpensTheDialogWithoutABar)
{
    progress_preferences none = {0, 0, 0};
    ASSERT_TRUE(write_preferences_tag("progress", 1, int32(sizeof none), progress_preferences_definition, &none));
    open_loading_progress(four_cc("tst1"), false);
    dialog *d = open_dialog();
    EXPECT_EQ(get_dialog_item(d, _progress_bar_item), nullptr);
    advance_loading_progress();
    close_loading_progress();
    // Steps are counted without a bar too, so the next load has a count to be measured against.
    EXPECT_EQ(stored_steps(), 1);
}

TEST_F(progress, ALoadOfAsManyStepsAsTheLastLeavesTheRecordOnTheDiskAsItWas)
{
    // The duration 777 is a marker: it survives only if closing leaves the record alone when the
    // step count is unchanged.
    const progress_preferences earlier = {3, 0, 777};
    ASSERT_TRUE(write_preferences_tag("progress", 1, int32(sizeof earlier), progress_preferences_definition, &earlier));
    const auto stored = [] {
        progress_preferences record{};
        EXPECT_TRUE(read_preferences_tag("progress", 1, int32(sizeof record), progress_preferences_definition, &record));
        return record;
    };
    open_loading_progress(four_cc("tst1"), false);
    for (int step = 0; step < 3; ++step)
        advance_loading_progress();
    close_loading_progress();
    EXPECT_EQ(stored().steps, 3);
    EXPECT_EQ(stored().duration, 777u) << "the record was written again";

    open_loading_progress(four_cc("tst1"), false);
    // One step against the stored three: the count differs, so this time the record is written.
    advance_loading_progress();
    close_loading_progress();
    EXPECT_EQ(stored().steps, 1);
}

TEST_F(progress, TheCacheNoteShowsUntilItsStepAndTheCountStartsAgain)
{
    open_loading_progress(four_cc("tst1"), true);
    dialog *d = open_dialog();
    EXPECT_EQ(static_text_of(d, _progress_note_item), "Copying the map's data to your hard disk...");
    advance_loading_progress();
    advance_loading_progress();
    show_cache_note_step();
    EXPECT_EQ(static_text_of(d, _progress_note_item), "");
    EXPECT_EQ(bar(d), 0);
    close_loading_progress();
    // The two steps made before the note's step are dropped from the count and none follow, so 0
    // is stored.
    EXPECT_EQ(stored_steps(), 0);
}

TEST_F(progress, ARestoreOfZeroStepsIsMeasuredAgainst41)
{
    // The name goes in before the dialog opens, as the opening text is built from it.
    set_recording_name("Before the bridge");
    open_restore_progress(0);
    dialog *d = open_dialog();
    EXPECT_EQ(static_text_of(d, _progress_text_item), "Restoring Before the bridge...");
    for (int step = 0; step < 41; ++step)
        advance_restore_progress();
    EXPECT_EQ(bar(d), 256);
    close_restore_progress();
    open_restore_progress(4);
    d = open_dialog();
    advance_restore_progress();
    // With a step count given, that count is the measure: 1 * 256 / 4.
    EXPECT_EQ(bar(d), 64);
    close_restore_progress();
    EXPECT_FALSE(progress_dialog_is_open());
}

TEST_F(progress, AHeldBackDialogIsNotDrawnInItsFirstFiveSeconds)
{
    dummy_screen::fill_untouched();
    progress_dialog(_progress_open_with_bar_delayed, "Scanning the plug-ins", 0);
    dialog *d = open_dialog();
    EXPECT_FALSE(visible(d, _progress_cancel_item));
    // The value is set as it stands, not scaled, and the bar takes it even while drawing is held
    // back.
    progress_dialog(_progress_set_value, nullptr, 100);
    EXPECT_EQ(bar(d), 100);
    progress_dialog(_progress_draw, nullptr, 0);
    EXPECT_EQ(front_dialog_drawn(), 0.0);
    progress_dialog(_progress_close, nullptr, 0);

    progress_dialog(_progress_open_with_bar, "Loading", 0);
    progress_dialog(_progress_draw, nullptr, 0);
    // The same draw request without the delay paints at once, which shows that the 0.0 above came
    // from the holding back.
    EXPECT_GT(front_dialog_drawn(), 0.9);
    // Nothing to draw: nothing drawn again.
    dummy_screen::fill_untouched();
    progress_dialog(_progress_draw, nullptr, 0);
    EXPECT_EQ(front_dialog_drawn(), 0.0);
    progress_dialog(_progress_set_text, "Loaded", 0);
    EXPECT_EQ(static_text_of(get_frontmost_dialog(), _progress_text_item), "Loaded");
    // A request the dialog does not know is answered with 0.
    EXPECT_EQ(progress_dialog(42, nullptr, 0), 0);
}

TEST_F(progress, ATransferShowsItsShareAndTextAndAnswersACancel)
{
    open_transfer_progress("Fetching the update", 1000);
    dialog *d = open_dialog();
    EXPECT_TRUE(enabled(d, _progress_cancel_item));
    // False means carry on, true that the user cancelled. Half of the 1000 puts the bar at 128.
    EXPECT_FALSE(update_transfer_progress(500, "Fetching the update"));
    EXPECT_EQ(bar(d), 128);
    EXPECT_FALSE(update_transfer_progress(750, "Fetching the patch notes"));
    EXPECT_EQ(static_text_of(d, _progress_text_item), "Fetching the patch notes");
    // The click is arranged beforehand because the update call itself has to notice it and report
    // the cancel.
    then([] { click_front(_progress_cancel_item); });
    EXPECT_TRUE(update_transfer_progress(800, nullptr));
    close_transfer_progress();
    EXPECT_FALSE(progress_dialog_is_open());

    // A transfer of unknown size shows no share.
    open_transfer_progress("Fetching", 0);
    // With a total of 0 there is nothing to divide by, so the bar stays at 0 whatever has arrived.
    EXPECT_FALSE(update_transfer_progress(10, nullptr));
    EXPECT_EQ(bar(open_dialog()), 0);
    close_transfer_progress();
}
