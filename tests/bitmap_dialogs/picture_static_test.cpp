// Pictures and static texts: the cross-fade driven by idle time, the caption kept
// by the picture itself, translucent drawing, and the static text's setters.
#include "dialog_fixture.h"

#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "graphics/bitmap_blits.h"

#include <cstring>

using namespace dialog_test;

// A fade is followed through the item's idle flag, which is set while the fade still needs time
// and cleared when it ends. The test moves the game's tick counter by hand instead of waiting, and
// pairs each step with an idle pass and a draw.
TEST_F(DialogTest, ACrossFadeRunsForThirtyTicksOnIdleTime)
{
    dialog *d = open_single(picture_control_type, {20, 20, 120, 120});
    dialog_item *item = get_dialog_item(d, 1);
    const int16 art = dialog_art_collection();
    set_picture_control_shape(d, 1, art, 0, 0);
    set_picture_control_flags(d, 1, _shape_at_key_point | picture_cross_fade_flag);
    EXPECT_EQ(item->flags & _item_wants_idle_flag, 0);   // frame 0 has nothing to fade from

    set_picture_control_shape(d, 1, art, 0, 3);
    set_picture_control_flags(d, 1, _shape_at_key_point | picture_cross_fade_flag);
    EXPECT_NE(item->flags & _item_wants_idle_flag, 0);
    game_data_record *game = get_game_data();
    const int32 start = game->real_time_counter.load();
    // One pass at the starting tick, before the counter moves, so that the fade is under way by
    // then and its thirty ticks are counted from no later than start.
    idle_dialogs();
    draw();
    game->real_time_counter.store(start + 15);
    idle_dialogs();
    draw();
    EXPECT_NE(item->flags & _item_wants_idle_flag, 0);
    // One tick past the thirty. The next idle pass and draw finish the fade, which drops the idle
    // flag and returns fade_start to 0.
    game->real_time_counter.store(start + 31);
    idle_dialogs();
    draw();
    EXPECT_EQ(item->flags & _item_wants_idle_flag, 0);
    EXPECT_EQ(get_picture_control(d, 1)->fade_start, 0u);
}

TEST_F(DialogTest, APictureKeepsACopyOfItsCaption)
{
    dialog *d = open_single(picture_control_type, {20, 20, 120, 120});
    char caption[16];
    std::strcpy(caption, "Portrait");
    const rgb_color white = {65535, 65535, 65535, 0};
    set_picture_control_text(d, 1, get_interface_font(0), &white, caption, _text_center_across);
    // Changes the caller's buffer after the call. A control that had kept the pointer would now
    // show this text.
    std::strcpy(caption, "overwritten");
    EXPECT_STREQ(get_picture_control(d, 1)->caption, "Portrait");
    // A solid colour at the most translucent level still changes the area, a little.
    const rgb_color red = {65535, 0, 0, 0};
    set_picture_control_color(d, 1, &red);
    set_picture_control_fade(d, 1, 65535);
    draw();
    const uint32 faint = pixel(70, 30);
    // Fade runs from 65535, the most translucent, down to 0, which is opaque. At 0 the pixel must
    // be exactly red in the 1555 format, with nothing of the background mixed in.
    set_picture_control_fade(d, 1, 0);
    draw();
    EXPECT_NE(pixel(70, 30), faint);
    EXPECT_EQ(pixel(70, 30), pixel_value_for_color(_pixel_format_1555, &red, 0));
    // Keys and focus get the answer the caller set.
    dialog_item_focus_parameters offer = {1};
    // The offer is refused until the answer is set to 1, after which the same message is accepted.
    EXPECT_EQ(send_dialog_item_message(d, get_dialog_item(d, 1), _item_focus, &offer), 0u);
    set_picture_control_key_answer(d, 1, 1);
    EXPECT_EQ(send_dialog_item_message(d, get_dialog_item(d, 1), _item_focus, &offer), 1u);
}

TEST_F(DialogTest, StaticTextKeepsItsOwnTextAndStyle)
{
    const std::string long_text(400, 'w');
    dialog *d = open_single(static_text_control_type, {20, 20, 60, 620}, long_text);
    char out[512];
    get_static_text(d, 1, out, sizeof out);
    // The buffer has room for 400 characters, so the cut to 255 is the control's own limit.
    EXPECT_EQ(std::strlen(out), 255u);
    // The size counts the terminator: 4 bytes give three characters and the closing zero.
    get_static_text(d, 1, out, 4);
    EXPECT_STREQ(out, "www");

    static_text *s = get_static_text_control(d, 1);
    const static_text before = *s;
    // NONE and the null colour mean "leave as it is", so of the four settings only the style
    // changes. The copy taken before the call shows that the others kept their values.
    set_static_text_style(d, 1, int16(NONE), 1, nullptr, uint32(NONE));
    EXPECT_EQ(s->style, 1);
    EXPECT_EQ(s->font, before.font);
    EXPECT_EQ(s->text_flags, before.text_flags);
    EXPECT_EQ(std::memcmp(&s->color, &before.color, sizeof s->color), 0);

    set_static_text(d, 1, "Hi");
    draw();
    // Both passes read the same 60 by 40 pixels in the same order, so the vectors compare point by
    // point. One differing pixel is enough to show that the disabled text is drawn differently.
    std::vector<uint32> enabled;
    for (int x = 20; x < 80; ++x)
        for (int y = 20; y < 60; ++y)
            enabled.push_back(pixel(x, y));
    enable_dialog_item(d, 1, 0);
    draw();
    std::vector<uint32> disabled;
    for (int x = 20; x < 80; ++x)
        for (int y = 20; y < 60; ++y)
            disabled.push_back(pixel(x, y));
    EXPECT_NE(enabled, disabled);
}
