// The in-game text on a fake clock: the log's order, limits, replacement and expiry,
// the history and its saved form, chat from peers, and the notice, caption, status
// lines, text entry and text pages; the log drawn into a test surface.
#include "interface/screen_text.h"

#include "bitmap_dialogs/edit_text.h"
#include "cseries/data.h"
#include "graphics/shapes_fixture.h"
#include "interface_collection.h"
#include "interface/interface.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "render/render.h"
#include "sample_data/encoders/interface.h"
#include "shell/world_clock.h"
#include "simulation/players.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

using namespace vask;
using namespace shapes_test;

namespace {

// Colour 56 (the in-game text) is index 250: white in the ramp's top end.
built_collection text_collection()
{
    return interface_collection_with([](int x, int y) { return (y * 16 + x) == 56 ? 250 : 10; });
}

} // namespace

class ScreenText : public ShapesTest {
protected:
    void SetUp() override
    {
        ShapesTest::SetUp();
        static bool started = false;
        if (!started) {
            initialize_interface();
            allocate_game_data();
            initialize_players();
            initialize_screen_text();
            started = true;
        }
        add_collection("intf", text_collection());
        // Boxes, and the caret (character 255) as a narrow box.
        built_font font = box_font();
        font.glyphs.push_back(box_glyph(255, 2, 8, 3));
        add_font("fon0", font);
        add_font("fon1", font);
        add_font("fon2", font);
        add_localization();
        add_string_list("ince", {"out of sync", "couldn't start the network game",
                                 "Disconnected: the host of the game you were playing has gone away."});
        tag slots[interface_font_slots];
        for (tag &t : slots)
            t = tag(NONE);
        slots[0] = four_cc("fon0");
        slots[1] = four_cc("fon1");
        slots[2] = four_cc("fon2");
        add_tag(interface_group_tag, "stin", interface_tag_bytes(four_cc("intf"), slots));
        // The entry field is as wide as the interface of a 640 x 480 screen.
        screen_state *screen = get_screen_state();
        saved_screen = {screen->width, screen->height, screen->size_class};
        screen->width = 640;
        screen->height = 480;
        screen->size_class = _screen_640x480;
        new_map();
        ASSERT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
        make_data_array_valid(get_player_array());
        set_clock(1000);
        get_game_data()->game_type = _game_type_single_player;
        set_message_log_mode(0);
        initialize_screen_text_for_new_map();
    }
    void TearDown() override
    {
        dispose_screen_text_for_map();
        set_message_log_mode(0);
        invalidate_data_array(get_player_array());
        invalidate_data_array(get_team_array());
        local_player_index = NONE;
        local_team_index = NONE;
        dispose_interface_for_map();
        screen_state *screen = get_screen_state();
        screen->width = saved_screen[0];
        screen->height = saved_screen[1];
        screen->size_class = saved_screen[2];
        ShapesTest::TearDown();
    }
    std::array<int16, 3> saved_screen = {};
    static void set_clock(int32 t) { get_game_data()->real_time_counter = t; }
    static std::string line(int16 i) { return get_message_log_text(i) ? get_message_log_text(i) : "<none>"; }
    static int16 add_player(const char *name)
    {
        const int16 index = new_datum(get_player_array());
        player_data *player = get_player_data(index);
        std::strncpy(player->appearance.name, name, sizeof(player->appearance.name));
        player->appearance.color = {65535, 0, 0, 0};
        return index;
    }
};

TEST_F(ScreenText, LogKeepsNewestFirstAndDropsTheOldestAtItsLimit)
{
    struct {
        int16 mode, limit;
    } cases[] = {{0, 50}, {1, 6}};
    for (const auto &c : cases) {
        set_message_log_mode(c.mode);
        initialize_screen_text_for_new_map();
        for (int i = 0; i <= c.limit; ++i)
            post_message(0, "line #%d", i);
        ASSERT_EQ(message_log_line_count(), c.limit) << c.mode;
        EXPECT_EQ(line(0), "line #" + std::to_string(c.limit) + "\r");   // the newest first, with its return
        EXPECT_EQ(line(int16(c.limit - 1)), "line #1\r");               // line 0 was dropped
        EXPECT_EQ(get_message_log_line(0)->player, NONE);
        EXPECT_EQ(get_message_log_line(0)->length, std::strlen(get_message_log_text(0)) + 1);
    }
}

TEST_F(ScreenText, ReplacingTheLastLineKeepsTheOthersAndStillEntersTheHistory)
{
    add_message_log_line(1, NONE, "first");   // replacing with no line adds one
    add_message_log_line(0, NONE, "second");
    add_message_log_line(1, NONE, "a longer second line");
    ASSERT_EQ(message_log_line_count(), 2);
    EXPECT_EQ(line(0), "a longer second line");
    EXPECT_EQ(line(1), "first");
    message_history_line history[message_history_lines];
    int16 count;
    get_message_history(history, &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(history[2].text, "a longer second line");
}

TEST_F(ScreenText, LinesAreOpaqueThenFadeThenGoWithEveryOlderLine)
{
    bitmap_data *bitmap = new_bitmap(320, 240, 320 * 2, _pixel_format_1555, 0);
    view_data view = {};
    view.destination = bitmap;
    post_message(0, "older");
    set_clock(1010);
    post_message(0, "newer");
    struct {
        int32 time;
        int16 lines;
    } steps[] = {{1000 + 180, 2}, {1000 + 194, 2}, {1000 + 195, 1}, {1010 + 194, 1}, {1010 + 195, 0}};
    for (const auto &s : steps) {
        set_clock(s.time);
        draw_screen_text(&view);
        EXPECT_EQ(message_log_line_count(), s.lines) << s.time;
    }
    free_memory(bitmap);
}

TEST_F(ScreenText, TheLogIsDrawnInTheLowerLeftOfTheView)
{
    bitmap_data *bitmap = new_bitmap(320, 240, 320 * 2, _pixel_format_1555, 0);
    std::memset(bitmap->base, 0, size_t(bitmap->bytes_per_row) * bitmap->height);
    view_data view = {};
    view.destination = bitmap;
    const int16 speaker = add_player("Ada");
    add_message_log_line(0, speaker, "MMMM");
    draw_screen_text(&view);
    auto changed_rows = [&](int16 top, int16 bottom, int16 left, int16 right) {
        int count = 0;
        for (int16 y = top; y < bottom; ++y)
            for (int16 x = left; x < right; ++x)
                count += reinterpret_cast<uint16 *>(bitmap_pixel_address(bitmap, x, y))[0] != 0;
        return count;
    };
    EXPECT_GT(changed_rows(220, 240, 0, 100), 0);     // the speaker's box, one line high at the bottom
    EXPECT_GT(changed_rows(220, 240, 100, 200), 0);   // the text after it
    EXPECT_EQ(changed_rows(0, 218, 0, 320), 0);       // nothing above the row
    free_memory(bitmap);
}

TEST_F(ScreenText, ChatFromPeersIsCheckedNotTrusted)
{
    // A speaker who is not a player in use is shown without a speaker.
    add_message_log_line(0, 7, "who?");
    EXPECT_EQ(get_message_log_line(0)->player, NONE);
    add_message_log_line(0, -5, "who?");
    EXPECT_EQ(get_message_log_line(0)->player, NONE);
    const int16 speaker = add_player("Ada");
    add_message_log_line(0, speaker, "hello");
    EXPECT_EQ(get_message_log_line(0)->player, speaker);

    // A text as long as the whole buffer is cut and drops every other line.
    const std::string huge(6000, 'x');
    add_message_log_line(0, speaker, huge.c_str());
    ASSERT_EQ(message_log_line_count(), 1);
    EXPECT_EQ(get_message_log_line(0)->length, uint32(message_log_buffer_size));
    post_message(0, "after");
    EXPECT_EQ(message_log_line_count(), 1);
    EXPECT_EQ(line(0), "after\r");

    // Between maps nothing is posted, nor a peer's line added.
    dispose_screen_text_for_map();
    post_message(0, "late");
    add_message_log_line(0, NONE, "late");
    EXPECT_EQ(message_log_line_count(), 1);
}

TEST_F(ScreenText, HistoryKeepsTheLastTenAndRoundTripsThroughASavedGame)
{
    const std::string long_text(400, 'y');
    for (int i = 0; i < 12; ++i)
        post_message(0, "%s", i == 11 ? long_text.c_str() : ("line " + std::to_string(i)).c_str());
    message_history_line history[message_history_lines];
    int16 count;
    get_message_history(history, &count);
    ASSERT_EQ(count, 10);
    EXPECT_STREQ(history[0].text, "line 2\r");
    EXPECT_EQ(std::strlen(history[9].text), 255u);   // cut to the entry

    initialize_screen_text_for_new_map();
    message_history_line empty[message_history_lines];
    get_message_history(empty, &count);
    EXPECT_EQ(count, 0);
    set_message_history(history, 10);
    message_history_line restored[message_history_lines];
    get_message_history(restored, &count);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(std::memcmp(restored, history, sizeof(history)), 0);
    set_message_history(history, 99);   // a damaged count is held to ten
    get_message_history(restored, &count);
    EXPECT_EQ(count, 10);
}

// The notice's box is as wide as its text: a text wider than the old fixed box is
// drawn whole, not cut at the box's edge; the box stays inside the view.
TEST_F(ScreenText, TheNoticeShowsItsWholeText)
{
    bitmap_data *bitmap = new_bitmap(640, 480, 640 * 2, _pixel_format_1555, 0);
    std::memset(bitmap->base, 0, size_t(bitmap->bytes_per_row) * bitmap->height);
    view_data view = {};
    view.destination = bitmap;
    set_screen_notice(2);
    set_clock(1024);   // a moment the notice shows (it blinks)
    draw_screen_notice(&view);
    int ink_left = 640, ink_right = -1, box_left = 640, box_right = -1;
    for (int16 y = 0; y < 480; ++y)
        for (int16 x = 0; x < 640; ++x) {
            const uint16 p = reinterpret_cast<uint16 *>(bitmap_pixel_address(bitmap, x, y))[0] & 0x7FFF;
            if (p == 0)
                continue;
            box_left = std::min<int>(box_left, x);
            box_right = std::max<int>(box_right, x);
            if (((p >> 5) & 31) >= 16) {   // the white text, not the red box
                ink_left = std::min<int>(ink_left, x);
                ink_right = std::max<int>(ink_right, x);
            }
        }
    const int text_width = get_text_width(get_interface_font(_interface_font_captions), _style_plain,
                                          "Disconnected: the host of the game you were playing has gone away.");
    ASSERT_GT(text_width, 300);
    ASSERT_GE(ink_right, 0) << "no notice drawn";
    EXPECT_GE(ink_right - ink_left + 1, text_width - 2);
    EXPECT_GE(box_left, 0);
    EXPECT_LE(box_right, 639);
    free_memory(bitmap);
}

TEST_F(ScreenText, FirstNoticeWinsUntilTheNextMap)
{
    EXPECT_EQ(get_screen_notice(), NONE);
    set_screen_notice(1);
    set_screen_notice(0);
    EXPECT_EQ(get_screen_notice(), 1);
    initialize_screen_text_for_new_map();
    EXPECT_EQ(get_screen_notice(), NONE);
}

TEST_F(ScreenText, CaptionIsShownForItsDurationAndFadesOutInSevenTicks)
{
    bitmap_data *bitmap = new_bitmap(320, 240, 320 * 2, _pixel_format_1555, 0);
    view_data view = {};
    view.destination = bitmap;
    display_caption("Speed", "fast", 15);
    int32 start;
    int16 duration;
    uint32 width;
    get_caption_state(&start, &duration, &width);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(duration, 15);
    // Both lines with the gap of the low-detail display.
    const int16 font = get_interface_font(2);
    EXPECT_EQ(width, uint32(get_text_width(font, _style_plain, "Speed") + get_text_width(font, _style_plain, "fast") + 25));
    struct {
        int32 time;
        int32 start;
    } steps[] = {{1015, 1000}, {1021, 1000}, {1022, NONE}};
    for (const auto &s : steps) {
        set_clock(s.time);
        draw_screen_text(&view);
        get_caption_state(&start, &duration, &width);
        EXPECT_EQ(start, s.start) << s.time;
    }
    display_caption("only a title", nullptr, 30);
    get_caption_state(&start, &duration, &width);
    EXPECT_EQ(width, uint32(get_text_width(font, _style_plain, "only a title")));
    free_memory(bitmap);
}

TEST_F(ScreenText, StatusLinesAreCutAndCleared)
{
    const std::string long_line(300, 'z');
    set_status_lines(long_line.c_str(), "right");
    char line1[status_line_size], line2[status_line_size];
    get_status_lines(line1, line2);
    EXPECT_EQ(std::strlen(line1), 128u);
    EXPECT_STREQ(line2, "right");
    set_status_lines(nullptr, "only");
    get_status_lines(line1, line2);
    EXPECT_STREQ(line1, "");
    EXPECT_STREQ(line2, "only");
}

// The typed text follows the first status line, and the caret follows the typed text
// (it stood as far from the bar's left as the typed text is wide, over that text).
TEST_F(ScreenText, TheCaretFollowsTheTypedTextAfterTheFirstStatusLine)
{
    bitmap_data *bitmap = new_bitmap(640, 480, 640 * 2, _pixel_format_1555, 0);
    view_data view = {};
    view.destination = bitmap;
    set_status_lines("MMMM", nullptr);
    // The columns of the bar with ink; the caret shows for 22 of every 30 ticks.
    auto inked_columns = [&](int32 ticks_after_start) {
        std::memset(bitmap->base, 0, size_t(bitmap->bytes_per_row) * bitmap->height);
        set_clock(1000 + ticks_after_start);
        draw_screen_text(&view);
        std::vector<bool> inked(640);
        for (int16 y = 400; y < 480; ++y)
            for (int16 x = 0; x < 640; ++x)
                inked[size_t(x)] = inked[size_t(x)] ||
                                   (reinterpret_cast<uint16 *>(bitmap_pixel_address(bitmap, x, y))[0] & 0x7FFF) > 0x4210;
        return inked;
    };
    set_clock(1000);
    begin_chat_entry("MMMMMMMM", 49);
    const std::vector<bool> with_caret = inked_columns(5), without_caret = inked_columns(25);
    int text_end = 0, caret_left = 640;
    for (int x = 0; x < 640; ++x) {
        if (without_caret[size_t(x)])
            text_end = x;
        if (with_caret[size_t(x)] && !without_caret[size_t(x)])
            caret_left = std::min(caret_left, x);
    }
    ASSERT_GT(text_end, 0);
    ASSERT_LT(caret_left, 640) << "no caret";
    EXPECT_GT(caret_left, text_end - 2);
    end_chat_entry();
    set_status_lines(nullptr, nullptr);
    free_memory(bitmap);
}

TEST_F(ScreenText, TextEntryTakesKeysFinishesOnReturnAndIsCancelledByAClick)
{
    input_action key = {};
    key.key_code = NONE;
    key.character = NONE;
    EXPECT_FALSE(chat_entry_key(&key));   // not typing

    begin_chat_entry("hi", 49);
    char text[64];
    ASSERT_EQ(get_chat_entry(text, sizeof(text)), _text_entry_typing);
    EXPECT_STREQ(text, "hi");
    key.key_code = 31;   // a letter key
    key.character = '!';
    EXPECT_TRUE(chat_entry_key(&key));
    get_chat_entry(text, sizeof(text));
    EXPECT_STREQ(text, "hi!");
    char small[3];
    get_chat_entry(small, sizeof(small));   // cut within the buffer
    EXPECT_STREQ(small, "hi");

    struct {
        int16 key_code;
        int16 function;
        bool consumed;
        int16 state;
    } cases[] = {
        {56, NONE, true, _text_entry_finished},    // Return
        {98, NONE, true, _text_entry_finished},    // keypad Enter
        {NONE, 34, false, _text_entry_cancelled},  // a held first button: the click still acts
        {NONE, 37, false, _text_entry_cancelled},
    };
    for (const auto &c : cases) {
        begin_chat_entry("", 49);
        input_action action = {};
        action.character = NONE;
        action.key_code = c.key_code;
        if (c.function != NONE)
            action.bits[c.function / 32] |= 1u << (c.function % 32);
        EXPECT_EQ(chat_entry_key(&action), c.consumed) << c.key_code << " " << c.function;
        EXPECT_EQ(get_chat_entry(text, sizeof(text)), c.state);
    }
    end_chat_entry();
    EXPECT_EQ(get_chat_entry(text, sizeof(text)), _text_entry_none);
}

TEST_F(ScreenText, TextPagesOfSinglePlayerGames)
{
    // Text pages are strings n + 1 of the map's text list; with no map the list is
    // missing and every page is empty, which is enough for their sizes and timing.
    set_text_page(0);
    EXPECT_TRUE(text_page_changed());
    EXPECT_TRUE(text_page_visible());
    int16 width, height;
    get_text_page_box(&width, &height);
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 10);   // no lines

    set_text_page_changed(false);
    get_game_data()->game_type = _game_type_network;
    set_text_page(3);
    EXPECT_TRUE(text_page_changed());
    EXPECT_EQ(current_text_page_index(), 0);   // outside single-player games only the flag
    EXPECT_FALSE(text_page_visible());
}

TEST_F(ScreenText, TeammatesAreListedAsRecipientsAboveTheBottomRight)
{
    make_data_array_valid(get_team_array());
    const int16 team = new_datum(get_team_array());
    get_team_data(team)->member_count = 3;
    const int16 me = add_player("Me");
    const int16 ally = add_player("Bo");
    const int16 other = add_player("Cy");
    for (int16 p : {me, ally, other})
        get_player_data(p)->team = team;
    get_player_data(ally)->appearance.second_color = {0, 65535, 0, 0};
    get_player_data(other)->appearance.second_color = {0, 0, 65535, 0};
    local_player_index = me;
    local_team_index = team;

    bitmap_data *bitmap = new_bitmap(320, 240, 320 * 2, _pixel_format_1555, 0);
    std::memset(bitmap->base, 0, size_t(bitmap->bytes_per_row) * bitmap->height);
    view_data view = {};
    view.destination = bitmap;
    set_chat_recipient_mode(0);
    draw_screen_text(&view);
    // Two rows of 22 + 4 pixels: entry 0 at 240 - 3 x 26, entry 1 at 240 - 2 x 26, 4
    // pixels in from the right edge; green then blue under the translucent white text.
    auto pixel = [&](int16 x, int16 y) { return reinterpret_cast<uint16 *>(bitmap_pixel_address(bitmap, x, y))[0]; };
    const uint16 first = pixel(320 - 4 - 2, 240 - 3 * 26 + 1);
    const uint16 second = pixel(320 - 4 - 2, 240 - 2 * 26 + 1);
    EXPECT_NE(first & 0x03E0, 0);   // green
    EXPECT_EQ(first & 0x001F, 0);
    EXPECT_NE(second & 0x001F, 0);  // blue
    EXPECT_EQ(pixel(320 - 2, 240 - 2 * 26 + 1), 0);            // the margin
    EXPECT_EQ(pixel(320 - 4 - 2, 240 - 4 * 26 + 1), 0);        // nothing above the two
    free_memory(bitmap);
}
