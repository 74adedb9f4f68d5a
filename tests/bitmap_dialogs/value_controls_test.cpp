// Number fields, sliders, progress bars and meters: the setters' clamps, the step
// table, the time format, stepping by clicks with its repeat, dragging the slider
// (and sliders that cannot be dragged), and the bars' levels.
#include "dialog_fixture.h"

#include "bitmap_dialogs/meter_control.h"
#include "bitmap_dialogs/number_control.h"
#include "bitmap_dialogs/progress_control.h"
#include "bitmap_dialogs/slider_control.h"
#include "graphics/drawing.h"
#include "graphics/shapes.h"

using namespace dialog_test;

TEST_F(DialogTest, NumberFieldValuesStayInTheirRange)
{
    dialog *d = open_single(number_control_type, {20, 20, 40, 100});
    // The arguments after the item are minimum, maximum and value, so the field starts at 5 in 0
    // to 20.
    set_number_control_value(d, 1, 0, 20, 5);
    // NONE for a limit leaves that limit as it was, so 50 is held to the earlier maximum of 20.
    set_number_control_value(d, 1, int16(NONE), int16(NONE), 50);
    EXPECT_EQ(get_number_control_value(d, 1), 20);
    // With the limits crossed, the minimum wins: the maximum is raised from 10 to 30. NONE keeps
    // the value at 20, which the new range of 30 to 30 then lifts to 30.
    set_number_control_value(d, 1, 30, 10, int16(NONE));
    number_control *number = get_number_control(d, 1);
    EXPECT_EQ(number->maximum, 30);
    EXPECT_EQ(number->value, 30);
}

TEST_F(DialogTest, NumberStepsFollowTheirTable)
{
    // Each row pairs a limit with the step used up to it. At a limit the direction decides the
    // row: 10 goes up by 5 to 15 but down by 1 to 9. From the last limit upwards the last step
    // stays in force, so 1000 goes up to 1050.
    static const number_step steps[] = {{10, 1}, {100, 5}, {1000, 50}};
    number_control n{};
    n.minimum = 0;
    n.maximum = 5000;
    n.steps = steps;
    n.step_count = 3;
    // The last two cases meet the ends of the range: 4990 plus 50 would be 5040 and is held at
    // 5000, and 0 does not go below the minimum.
    const struct {
        int32 from;
        bool up;
        int32 to;
    } cases[] = {{9, true, 10}, {10, true, 15}, {100, false, 95}, {10, false, 9}, {1000, true, 1050}, {4990, true, 5000},
                 {0, false, 0}};
    for (auto c : cases) {
        n.value = c.from;
        step_number_value(&n, c.up, 0);
        EXPECT_EQ(n.value, c.to) << c.from << (c.up ? " up" : " down");
    }
    n.value = 7;
    // A nonzero last argument skips the table and goes straight to the end of the range in that
    // direction.
    step_number_value(&n, 1, 1);
    EXPECT_EQ(n.value, 5000);
    // Without a table the step is 1, even though step_count still says 3.
    n.steps = nullptr;
    n.value = 7;
    step_number_value(&n, 0, 0);
    EXPECT_EQ(n.value, 6);
}

TEST_F(DialogTest, TimesAreWrittenInMinutesAndSeconds)
{
    // Thirty ticks make a second: 1830 ticks are 61 seconds, or 1:01. Negative times read as zero,
    // and 179970 ticks (5999 seconds) are the longest time shown; 200000 would be 111:06 and stays
    // at 99:59.
    const struct {
        int32 ticks;
        const char *text;
    } cases[] = {{1830, "1:01"}, {0, "0:00"}, {-5, "0:00"}, {179970, "99:59"}, {200000, "99:59"}};
    for (auto c : cases) {
        char text[number_text_size];
        format_number_as_time(text, c.ticks);
        EXPECT_STREQ(text, c.text) << c.ticks;
    }
}

TEST_F(DialogTest, HoldingAnArrowStepsAtOnceAndThenEverySixteenTicks)
{
    dialog *d = open_single(number_control_type, {20, 20, 40, 100});
    set_number_control_value(d, 1, 0, 100, 50);
    screen_rectangle r;
    get_dialog_item_rect(d, 1, &r);
    // The arrows sit at the field's right edge, up in the upper half and down in the lower.
    const point2d upper = screen_point(d, int16(r.right - 4), int16(r.top + 2));
    const point2d lower = screen_point(d, int16(r.right - 4), int16(r.bottom - 2));
    game_data_record *game = get_game_data();
    int32 now = 1000;
    // The test sets the clock by hand, so the repeat depends on these tick values and not on how
    // fast the test runs.
    game->real_time_counter.store(now);
    press_at(upper.x, upper.y);
    EXPECT_EQ(get_number_control_value(d, 1), 51);
    EXPECT_EQ(get_number_control(d, 1)->pressed_arrow, _up_arrow);
    for (int tick = 1; tick <= 32; ++tick) {
        game->real_time_counter.store(now + tick);
        hold_at(upper.x, upper.y);
    }
    EXPECT_EQ(get_number_control_value(d, 1), 53);   // at ticks 16 and 32
    release_at(upper.x, upper.y);
    idle_events(1);
    EXPECT_EQ(get_number_control(d, 1)->pressed_arrow, _no_arrow);
    // Shift jumps to the end.
    send(pointer_action(lower.x, lower.y, {_function_primary_button, _function_primary_button_pressed,
                                            _function_shift_modifier}));
    EXPECT_EQ(get_number_control_value(d, 1), 0);
}

TEST_F(DialogTest, ASliderFollowsItsThumbAndReportsTheRelease)
{
    dialog *d = open_single(slider_control_type, {100, 100, 116, 216});   // a 100-pixel travel
    set_slider_range(d, 1, 0, 1000);
    set_slider_value(d, 1, 0);
    // At value 0 the thumb covers the first 16 pixels, from 100 to 116, so 108 is its middle.
    const point2d thumb = screen_point(d, 108, 108);
    press_at(thumb.x, thumb.y);
    EXPECT_EQ(slider_thumb_state(d, 1, 1), 1);
    // Fifty pixels right of the press is half of the 100-pixel travel, hence 500 of 1000.
    const point2d middle = screen_point(d, 158, 108);
    hold_at(middle.x, middle.y);
    EXPECT_EQ(get_slider_value(d, 1), 500);
    hold_at(int16(middle.x + 500), int16(middle.y + 300));   // far outside: held at the end
    EXPECT_EQ(get_slider_value(d, 1), 1000);
    release_at(int16(middle.x + 500), int16(middle.y + 300));
    EXPECT_EQ(slider_thumb_state(d, 1, 1), 0);
    EXPECT_EQ(d->flash_item, 1);   // a hit, wherever the pointer was
    // A press on the track beside the thumb does not move it.
    idle_events(1);
    // The thumb now rests at the right end, 200 to 216, so 110 is bare track.
    const point2d track = screen_point(d, 110, 108);
    press_at(track.x, track.y);
    hold_at(int16(track.x + 20), track.y);
    EXPECT_EQ(get_slider_value(d, 1), 1000);
}

TEST_F(DialogTest, ASliderWithoutARangeOrRoomKeepsItsThumbAtTheStart)
{
    // The first slider has room but an empty range; the other two have a range but no travel,
    // being narrower than the 16-pixel thumb or exactly as wide. These are the cases where
    // converting between value and position would divide by zero or by a negative travel.
    const struct {
        tag code;
        int16 width;
        int32 minimum, maximum;
    } cases[] = {{four_cc("sla0"), 116, 5, 5}, {four_cc("slb0"), 12, 0, 100}, {four_cc("slc0"), 16, 0, 100}};
    for (auto c : cases) {
        dialog *d = open_single(slider_control_type, {100, 100, 116, int16(100 + c.width)}, "", 0, c.code);
        set_slider_range(d, 1, c.minimum, c.maximum);
        set_slider_value(d, 1, 50);
        screen_rectangle thumb;
        // The false result marks a thumb that cannot be dragged, yet the rectangle is still filled
        // in, at the slider's left edge.
        EXPECT_FALSE(slider_thumb_rect(d, 1, &thumb));
        EXPECT_EQ(thumb.left, 100);
        const point2d p = screen_point(d, 102, 108);
        press_at(p.x, p.y);
        hold_at(int16(p.x + 40), p.y);
        release_at(int16(p.x + 40), p.y);
        // The drag leaves the value as it was set, even at 50 with a range of 5 to 5.
        EXPECT_EQ(get_slider_value(d, 1), 50) << c.width;
        draw();
        dispose_dialog(d);
    }
}

TEST_F(DialogTest, ProgressAndMeterLevelsAreHeldToAFullBar)
{
    built_dialog bars;
    // The dialog lies at the origin and is not centred, so item coordinates serve directly as
    // pixel coordinates below. Both bars are 256 pixels wide, one pixel for each level.
    bars.rect = {0, 0, 100, 300};
    bars.items = {{progress_control_type, 1, {10, 10, 20, 266}, ""}, {meter_control_type, 2, {30, 10, 40, 266}, ""}};
    add_dialog(four_cc("bars"), bars);
    dialog *d = new_dialog(four_cc("bars"), nullptr, nullptr, int16(NONE), 0);
    draw();
    set_progress_value(d, 1, 300);
    EXPECT_EQ(get_progress_control(d, 1)->value, 256);
    // This draw clears the redraw request left by the change to 256; without it the flag check
    // below could not tell whether setting the same value again asked for one.
    draw();
    set_progress_value(d, 1, 256);   // unchanged: nothing to redraw
    EXPECT_EQ(get_dialog_item(d, 1)->flags & _item_must_draw, 0);
    set_progress_value(d, 1, -4);
    EXPECT_EQ(get_progress_control(d, 1)->value, 0);
    // Level 128 fills the meter from 10 to 138, so the pixels compared at the end, at 40 and 200,
    // fall on either side of the boundary.
    set_meter_level(d, 2, 128);
    set_meter_marker(d, 2, 999);
    EXPECT_EQ(get_meter_control(d, 2)->level, 128);
    EXPECT_EQ(get_meter_control(d, 2)->marker, 256);
    // A meter only displays: it answers a click with 0.
    EXPECT_EQ(send_dialog_item_message(d, get_dialog_item(d, 2), _item_click, nullptr), 0u);
    draw();
    // Half the meter is blue: left of the middle differs from right of it.
    EXPECT_NE(pixel(40, 35), pixel(200, 35));
}

// A slider draws only its thumb: the preferences' background brings the tracks, a
// groove along the middle of each slider, where the plain background's tile shows
// only its scattered dither.
TEST_F(DialogTest, ThePreferencesSlidersShowTheirTracks)
{
    dialog *d = new_dialog(four_cc("pref"), nullptr, nullptr, int16(NONE), _dialog_centered);
    ASSERT_NE(d, nullptr);
    const int16 background = load_collection(four_cc("inmp"));
    ASSERT_NE(background, NONE);
    set_dialog_background(d, background, 0);
    const int16 volume = 4, brightness = 11;
    for (int16 slider : {volume, brightness}) {
        set_slider_range(d, slider, 0, 100);
        set_slider_value(d, slider, 0);   // the thumb at the left end
    }
    draw();
    for (int16 slider : {volume, brightness}) {
        SCOPED_TRACE(slider);
        screen_rectangle r;
        get_dialog_item_rect(d, slider, &r);
        // Item rectangles are relative to the dialog, which is centred here, while pixels are read
        // in port coordinates.
        offset_rectangle(&r, d->rect.left, d->rect.top);
        const int middle = (r.top + r.bottom) / 2;
        int along = 0, differing = 0;
        // Starting 24 pixels in clears the thumb parked at the left end, and stopping 4 short
        // leaves out the slider's right edge. Each column's middle pixel is compared with the
        // background 6 pixels above the slider.
        for (int x = r.left + 24; x < r.right - 4; ++x, ++along)
            differing += pixel(x, middle) != pixel(x, r.top - 6);
        // More than nine tenths of the columns must differ, in whole-number arithmetic: 91 of 100
        // pass, 90 do not. A slider too narrow to give any columns fails too, since 0 is not
        // greater than 0.
        EXPECT_GT(differing * 10, along * 9) << differing << " of " << along << " track pixels stand out";
    }
    unload_collection(background);
}
