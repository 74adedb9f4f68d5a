// The game's control types in dialogs drawn off-screen: their registration, the player
// lists' order, the chat's wrap and row limit, the picture controls, the map lists'
// listing rule, the picture pop-up's columns and the game lists' round trips, texts and
// countdowns, on small fixtures of entries.
#include "bitmap_dialogs/dialog_fixture.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/list_model.h"
#include "bitmap_dialogs/popup_control.h"
#include "cseries/byte_swapping.h"
#include "interface/entry_point_cache.h"
#include "interface/game_controls.h"
#include "interface/game_dialogs.h"
#include "bitmap_dialogs/button_control.h"
#include "interface/game_item_types.h"
#include "interface/game_list_controls.h"
#include "interface/picture_controls.h"
#include "interface/player_list_controls.h"
#include "interface/popup_controls.h"
#include "interface/report_controls.h"
#include "interface/statistics_controls.h"
#include "interface/status_bar.h"
#include "graphics/shapes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dialog_test;

namespace {

class GameControls : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(register_game_dialog_item_types(), 1);
    }
    void TearDown() override
    {
        get_game_list_hooks() = game_list_hooks{};
        get_report_hooks() = report_hooks{};
        reset_game_list_state();
        DialogTest::TearDown();
    }
};

player_entry player(int32 id, int32 captain, const char *name, const char *team = "")
{
    player_entry entry{};
    entry.player_identifier = id;
    entry.captain_identifier = captain;
    std::strncpy(entry.appearance.name, name, sizeof entry.appearance.name - 1);
    std::strncpy(entry.appearance.team_name, team, sizeof entry.appearance.team_name - 1);
    entry.appearance.second_icon = int16(NONE);
    return entry;
}

// Each row as its player's name, a header row as "[team]".
std::vector<std::string> player_rows(dialog *d, int16 item)
{
    std::vector<std::string> rows;
    for (int16 row = 0; row < count_list_rows(d, item); ++row) {
        player_list_row r{};
        int16 size = int16(sizeof r);
        get_list_row_data(d, item, row, &r, &size);
        std::string text;
        if (r.flags & _player_row_team_header) {
            text.append(1, '[');
            text.append(r.entry.appearance.team_name);
            text.append(1, ']');
        } else {
            text = r.entry.appearance.name;
        }
        rows.push_back(text);
    }
    return rows;
}

game_entry game(uint32 host, uint16 flags = 0, int32 round_trip = 0, int16 countdown = -1)
{
    game_entry entry{};
    std::strcpy(reinterpret_cast<char *>(entry.bytes), "A game");
    write_big_endian<int16>(entry.bytes + _game_entry_parameters, 1);
    write_big_endian<uint32>(entry.bytes + _game_entry_host, host);
    write_big_endian<uint16>(entry.bytes + _game_entry_flags, flags);
    write_big_endian<int32>(entry.bytes + _game_entry_round_trip, round_trip);
    write_big_endian<int16>(entry.bytes + _game_entry_countdown, countdown);
    return entry;
}

std::vector<uint32> game_hosts(dialog *d, int16 item)
{
    std::vector<uint32> hosts;
    for (int16 row = 0; row < count_list_rows(d, item); ++row) {
        game_entry entry{};
        int16 size = int16(sizeof entry);
        get_list_row_data(d, item, row, &entry, &size);
        hosts.push_back(read_big_endian<uint32>(entry.bytes + _game_entry_host));
    }
    return hosts;
}

} // namespace

// ---- Registration.

TEST_F(GameControls, EveryGameTypeIsRegisteredInItsOrderAfterTheStandardTypes)
{
    const char order[][5] = {"chat", "plli", "pbli", "poli", "bann", "cgrf", "cstt", "ched",
                                 "room", "game", "map_", "popm", "gaml", "opak", "snap", "ipop",
                                 "STAT", "prol", "keyb", "lstg", "repo", "lstp", "lstm"};
    for (int16 i = 0; i < number_of_game_item_types; ++i) {
        EXPECT_EQ(game_item_types[i].code, four_cc(order[i])) << i;
        EXPECT_EQ(find_dialog_item_type(four_cc(order[i])), game_item_types[i].procedure) << order[i];
    }
    EXPECT_EQ(find_dialog_item_type(four_cc("STAT")), &status_panel_control_proc);
    EXPECT_NE(find_dialog_item_type(list_control_type), nullptr);
    // Registering again keeps the first procedures and answers success.
    EXPECT_EQ(register_game_dialog_item_types(), 1);
    EXPECT_EQ(find_dialog_item_type(four_cc("lstm")), &map_list_control_proc);
}

// ---- Player lists.

TEST_F(GameControls, PlayerRowsAreKeptTeamByTeamUnderTheirHeaders)
{
    struct added {
        player_entry entry;
        bool selectable;
    };
    struct order_case {
        const char *what;
        std::vector<added> players;
        std::vector<std::string> rows;
    };
    const std::vector<order_case> cases = {
        {"a leader's header sorts just before him, his member after",
         {{player(2, 1, "member"), true}, {player(1, 1, "Leader", "Reds"), true}},
         {"[Reds]", "Leader", "member"}},
        {"unselectable rows and their headers sort after every selectable row",
         {{player(3, 3, "Watcher", "Greys"), false}, {player(1, 1, "Leader", "Reds"), true}},
         {"[Reds]", "Leader", "[Greys]", "Watcher"}},
        {"the same id added twice leaves one row and one header",
         {{player(1, 1, "Old", "Reds"), true}, {player(1, 1, "New", "Reds"), true}},
         {"[Reds]", "New"}},
    };
    for (const order_case &c : cases) {
        dialog *d = open_single(player_list_control_type, box(10, 10, 300, 300));
        ASSERT_NE(d, nullptr);
        for (const added &a : c.players)
            player_list_add_player(d, 1, &a.entry, 0, a.entry.player_identifier, 0, a.selectable);
        EXPECT_EQ(player_rows(d, 1), c.rows) << c.what;
        dispose_dialog(d);
    }
}

// The maker mark overprints the row's name band with three lines of the maker's name
// (far more light pixels in the band than the player's name alone), wherever the list
// stands.
TEST_F(GameControls, TheMakerMarkOverprintsTheNameBand)
{
    int white[2] = {0, 0};
    for (const bool marked : {false, true}) {
        dialog *d = open_single(player_list_control_type, box(120, 200, 300, 500));
        ASSERT_NE(d, nullptr);
        player_entry entry = player(2, 1, "Ada");
        entry.appearance.color = {0, 0, 40000, 0};
        entry.flags = marked ? 2 : 0;
        player_list_add_player(d, 1, &entry, 0, 2, 0, true);
        draw();
        screen_rectangle item;
        get_dialog_item_rect(d, 1, &item);
        offset_rectangle(&item, d->rect.left, d->rect.top);
        for (int y = item.top; y < item.top + 24; ++y)
            for (int x = item.left; x < item.right; ++x)
            {
                const uint32 p = pixel(x, y);   // 1-5-5-5: light where every part is high
                white[marked] += ((p >> 10) & 31) >= 16 && ((p >> 5) & 31) >= 16 && (p & 31) >= 16;
            }
        dispose_dialog(d);
    }
    EXPECT_GT(white[1], 2 * white[0] + 20);
}

// A selected row's band starts at the row's top left corner, in the player list and in
// the list of games found, wherever the list stands: what the selection changes on
// screen begins within the row's first pixels, not half a row to the right and below.
TEST_F(GameControls, ASelectedRowsBandCoversItsRowFromItsCorner)
{
    struct list_case {
        const char *what;
        tag type;
        void (*fill)(dialog *d);
    };
    const list_case cases[] = {
        {"players", player_list_control_type,
         [](dialog *d) {
             player_entry entry = player(2, 1, "Ada");
             player_list_add_player(d, 1, &entry, 0, 2, 0, true);
         }},
        {"games found", game_list_control_type,
         [](dialog *d) {
             const game_entry entry = game(0x0A000001);
             game_list_add_game(d, 1, &entry);
         }},
    };
    for (const list_case &c : cases) {
        for (const screen_rectangle where : {box(120, 200, 300, 500), box(40, 60, 220, 400)}) {
            std::vector<uint32> shown[2];
            screen_rectangle item{};
            for (const bool selected : {false, true}) {
                dialog *d = open_single(c.type, where);
                ASSERT_NE(d, nullptr) << c.what;
                c.fill(d);
                select_list_row(d, 1, selected ? 0 : int16(NONE));
                draw();
                get_dialog_item_rect(d, 1, &item);
                offset_rectangle(&item, d->rect.left, d->rect.top);
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < 640; ++x)
                        shown[selected].push_back(pixel(x, y));
                dispose_dialog(d);
            }
            int left = 640, top = 480;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    if (shown[0][size_t(y * 640 + x)] != shown[1][size_t(y * 640 + x)]) {
                        left = std::min(left, x);
                        top = std::min(top, y);
                    }
            ASSERT_LT(left, 640) << c.what << ": the selection shows nothing";
            EXPECT_GE(left, item.left) << c.what;
            EXPECT_LT(left - item.left, 6) << c.what;
            EXPECT_GE(top, item.top) << c.what;
            EXPECT_LT(top - item.top, 6) << c.what;
        }
    }
}

// A player list of a team (its header, its leader, a member) and a player without a
// team after it, as the gathering lists them: each player's icon stands centred down
// its row at the row's left, clear of the name band beside it (it hung half below its
// square, under the band); a team's players stand indented under their header, the
// member's band further in than the leader's, and the player without a team stands
// out again, further left than the team's players, so he does not read as the team's
// member. What an icon draws is what differs when the rows have a picture and when
// they have none; a band is what changes with the players' colours.
TEST_F(GameControls, PlayerRowsShowIconsClearOfTheirBandsAndATeamlessPlayerApartFromTheTeamAbove)
{
    const int16 no_icon = int16(NONE);
    struct row_place {
        int left, top, bottom;
    };
    std::vector<std::string> order;
    const auto drawn = [&](int16 icon, uint16 red, std::vector<row_place> *rows) {
        std::vector<uint32> pixels;
        dialog *d = open_single(player_list_control_type, box(40, 60, 300, 400));
        if (!d)
            return pixels;
        const player_entry listed[] = {player(1, 1, "Leader", "Reds"), player(2, 1, "Member"),
                                       player(3, int32(NONE), "Alone")};
        for (player_entry entry : listed) {
            entry.appearance.icon = icon;
            entry.appearance.color = entry.appearance.second_color = {red, 0, 20000, 0};
            player_list_add_player(d, 1, &entry, 0, entry.player_identifier, 0, true);
        }
        draw();
        order = player_rows(d, 1);
        const list_model *model = get_list_control_model(d, 1);
        rows->clear();
        for (int16 i = 0; i < model->row_count; ++i) {
            const int left = d->rect.left + model->rect.left + model->horizontal_margin;
            const int top = d->rect.top + model->rect.top + model->vertical_margin + model->rows[i].top;
            rows->push_back({left, top, top + model->rows[i].height});
        }
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                pixels.push_back(pixel(x, y));
        dispose_dialog(d);
        return pixels;
    };
    std::vector<row_place> rows;
    const std::vector<uint32> with_icons = drawn(0, 20000, &rows);
    const std::vector<uint32> without_icons = drawn(no_icon, 20000, &rows);
    const std::vector<uint32> other_colour = drawn(no_icon, 60000, &rows);
    ASSERT_EQ(order, (std::vector<std::string>{"[Reds]", "Leader", "Member", "Alone"}));
    ASSERT_EQ(rows.size(), 4u);
    // The left of what differs between two pictures within a row, and its extent.
    struct extent {
        int left = 640, right = -1, top = 480, bottom = -1;
    };
    const auto differing = [&](const std::vector<uint32> &a, const std::vector<uint32> &b, const row_place &row) {
        extent e;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = 0; x < 640; ++x)
                if (a[size_t(y * 640 + x)] != b[size_t(y * 640 + x)]) {
                    e.left = std::min(e.left, x);
                    e.right = std::max(e.right, x);
                    e.top = std::min(e.top, y);
                    e.bottom = std::max(e.bottom, y);
                }
        return e;
    };
    const char *names[] = {"the header", "the leader", "the member", "the player alone"};
    int band_left[4], icon_centre[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const extent band = differing(without_icons, other_colour, rows[i]);
        ASSERT_GE(band.right, 0) << "no band";
        band_left[i] = band.left;
        if (i == 0)
            continue;
        const extent icon = differing(with_icons, without_icons, rows[i]);
        ASSERT_GE(icon.right, 0) << "no icon";
        icon_centre[i] = (icon.left + icon.right) / 2;
        // Centred down its row (its square is as high as the row less 2 pixels each side),
        // inside the row and left of the band, not hanging half under it.
        EXPECT_LE(std::abs((icon.top + icon.bottom) / 2 - (rows[i].top + rows[i].bottom) / 2), 1)
            << "the icon hangs below its square";
        EXPECT_GE(icon.top, rows[i].top);
        EXPECT_LT(icon.bottom, rows[i].bottom);
        EXPECT_GE(icon.left, rows[i].left);
        EXPECT_LT(icon.right, band.left) << "the icon hangs under the name band";
    }
    // The leader and the member stand indented under the header, by as much: the member's
    // band further in; the player alone at the header's left, as far out as the header.
    EXPECT_EQ(icon_centre[1], icon_centre[2]);
    EXPECT_LT(band_left[1], band_left[2]) << "the member is not indented under the leader";
    EXPECT_LT(icon_centre[3], icon_centre[1]) << "the player alone stands as far in as the team's players";
    EXPECT_LT(band_left[3], band_left[1]) << "the player alone stands as far in as the team's players";
}

// The band of the chosen game spans its whole row, from the row's left edge to the
// last column before the scroll bar (where the round trip is drawn right-aligned), in
// every dialog of the sample data that lists games: the join dialogs of the local
// network and the rooms of the matchmaking service. The band's bright top edge is
// compared along the row's first line, where no text reaches.
TEST_F(GameControls, TheChosenGamesBandSpansItsWholeRowInEveryDialogListingGames)
{
    struct dialog_case {
        const char *what;
        tag code;
        int16 list;
    };
    const dialog_case cases[] = {
        {"the join dialog of TCP/IP", four_cc("inet"), 4},
        {"the join dialog of other networks", four_cc("necg"), 4},
        {"the rooms", four_cc("medi"), 4},
    };
    for (const dialog_case &c : cases) {
        std::vector<uint32> line[2];
        screen_rectangle row{};
        for (const bool selected : {false, true}) {
            dialog *d = new_dialog(c.code, nullptr, nullptr, int16(NONE), 0);
            ASSERT_NE(d, nullptr) << c.what;
            const game_entry entry = game(0x0A000001, 0, 1500);
            game_list_add_game(d, c.list, &entry);
            select_list_row(d, c.list, selected ? 0 : int16(NONE));
            shapes_test::fill_bitmap(port.get(), 0);
            draw();
            get_dialog_item_rect(d, c.list, &row);
            offset_rectangle(&row, d->rect.left, d->rect.top);
            // The rows' rectangle as the list hands it to the row drawer: inside the
            // margins of 2 and left of the scroll bar.
            row.left = int16(row.left + 2);
            row.right = int16(row.right - 2 - list_scroll_bar_width);
            row.top = int16(row.top + 2);
            for (int x = row.left; x < row.right; ++x)
                line[selected].push_back(pixel(x, row.top));
            dispose_dialog(d);
        }
        ASSERT_EQ(line[0].size(), line[1].size()) << c.what;
        std::vector<int> unmarked;
        for (size_t i = 0; i < line[0].size(); ++i)
            if (line[0][i] == line[1][i])
                unmarked.push_back(row.left + int(i));
        EXPECT_TRUE(unmarked.empty()) << c.what << ": the band leaves " << unmarked.size() << " of the row's "
                                      << line[0].size() << " columns unmarked, the first at x " << (unmarked.empty() ? -1 : unmarked.front())
                                      << ", the row ending at x " << row.right;
    }
}

TEST_F(GameControls, PlayerUpdatesKeepTheTeamHeaderInStep)
{
    dialog *d = open_single(player_list_control_type, box(10, 10, 300, 300));
    ASSERT_NE(d, nullptr);
    player_entry lead = player(1, 1, "Ada", "Reds"), other = player(2, 2, "Bo", "Blues");
    player_list_add_player(d, 1, &lead, 0, 1, 0, true);
    player_list_add_player(d, 1, &other, 0, 2, 0, true);
    EXPECT_NE(find_team_header_row(d, 1, 2), NONE);
    // Bo joins Ada's team: his header goes.
    other.captain_identifier = 1;
    player_list_update_player(d, 1, &other, 0, 2);
    EXPECT_EQ(find_team_header_row(d, 1, 2), NONE);
    EXPECT_EQ(player_rows(d, 1), (std::vector<std::string>{"[Reds]", "Ada", "Bo"}));
    int16 team = 0;
    EXPECT_NE(player_list_row_team(d, 1, 0, &team), 0);
    EXPECT_EQ(team, 1);
    EXPECT_EQ(player_list_row_team(d, 1, 1, &team), 0);
    player_list_remove_player(d, 1, 1);
    EXPECT_EQ(player_rows(d, 1), (std::vector<std::string>{"Bo"}));
    dispose_dialog(d);
}

TEST_F(GameControls, PlayerSelectionAndTiesByNameWithoutCase)
{
    dialog *d = open_single(player_list_control_type, box(10, 10, 300, 300));
    ASSERT_NE(d, nullptr);
    // Three leaderless players of one key: names decide, whatever their case.
    player_entry a = player(5, NONE, "Carl"), b = player(6, NONE, "bella"), c = player(0, NONE, "Anna");
    player_list_add_player(d, 1, &a, 0, 5, 0, true);
    player_list_add_player(d, 1, &b, 0, 6, 0, true);
    EXPECT_EQ(player_list_selected_player_id(d, 1), 0);
    EXPECT_EQ(player_list_select_player(d, 1, 6), 0);
    EXPECT_EQ(player_list_selected_player_id(d, 1), 6);
    // An unselectable row clears the selection; a row with id 0 answers 0 as "nothing".
    player_list_add_player(d, 1, &c, 0, 0, 0, false);
    EXPECT_EQ(player_list_selected_player_id(d, 1), 0);
    EXPECT_EQ(player_list_select_player(d, 1, 99), -1);
    player_list_mark_player(d, 1, 5, true);
    EXPECT_TRUE(player_list_player_is_marked(d, 1, 5));
    EXPECT_FALSE(player_list_player_is_marked(d, 1, 6));
    player_entry copy{};
    EXPECT_EQ(player_list_get_player(d, 1, 7, &copy), 0);
    EXPECT_EQ(player_list_get_player(d, 1, 6, &copy), 1);
    EXPECT_STREQ(copy.appearance.name, "bella");
    draw();   // rows of every kind drawn
    dispose_dialog(d);
}

TEST_F(GameControls, APeersNamesWithoutTerminatorsEndInsideTheirFields)
{
    dialog *d = open_single(player_list_control_type, box(10, 10, 300, 300));
    ASSERT_NE(d, nullptr);
    player_entry entry = player(1, 1, "");
    std::memset(entry.appearance.name, 'n', sizeof entry.appearance.name);
    std::memset(entry.appearance.team_name, 't', sizeof entry.appearance.team_name);
    player_list_add_player(d, 1, &entry, 0, 1, 0, true);
    player_entry copy{};
    ASSERT_EQ(player_list_get_player(d, 1, 1, &copy), 1);
    EXPECT_EQ(strnlen(copy.appearance.name, sizeof copy.appearance.name), sizeof copy.appearance.name - 1);
    draw();
    dispose_dialog(d);
}

// ---- Chat and report.

TEST_F(GameControls, TheSixtyFifthChatRowPushesOutTheOldest)
{
    dialog *d = open_single(chat_list_control_type, box(10, 10, 300, 400));
    ASSERT_NE(d, nullptr);
    const rgb_color red{65535, 0, 0, 0};
    for (int i = 0; i < 65; ++i)
        chat_list_add_line(d, 1, _chat_line, "Ada", &red, std::to_string(i).c_str());
    ASSERT_EQ(count_list_rows(d, 1), chat_row_limit);
    chat_row first{};
    int16 size = int16(sizeof first);
    get_list_row_data(d, 1, 0, &first, &size);
    EXPECT_STREQ(first.text, "1");
    // Kinds out of range add nothing; a null sender and colour give an empty black pennant.
    chat_list_add_line(d, 1, 3, "x", nullptr, "x");
    chat_list_add_line(d, 1, -1, "x", nullptr, "x");
    chat_list_add_line(d, 1, _chat_line_marked, nullptr, nullptr, "hello");
    chat_row last{};
    size = int16(sizeof last);
    get_list_row_data(d, 1, int16(count_list_rows(d, 1) - 1), &last, &size);
    EXPECT_STREQ(last.sender, "");
    EXPECT_STREQ(last.text, "hello");
    EXPECT_EQ(last.color.red, 0);
    draw();
    chat_list_clear(d, 1);
    EXPECT_EQ(count_list_rows(d, 1), 0);
    dispose_dialog(d);
}

// A service's line and a player's are wrapped alike, a player's beside its pennant:
// its first row names the sender, the rows after it keep his colour. No character is
// cut, whatever the line's length.
TEST_F(GameControls, ChatLinesWrapIntoRowsOfTheirOwnEvenThroughOneLongWord)
{
    struct wrap_case {
        const char *what;
        int16 kind;
        std::string text;
        int minimum_rows;
    };
    const std::string words = std::string(40, 'w') + " " + std::string(40, 'w') + " " + std::string(40, 'w');
    // As long as the room dialog's field takes.
    const std::string full_field = "Who wants a game on the ford? Teams of two now.";
    const std::vector<wrap_case> cases = {
        {"a short line", _chat_system_line, "The game begins.", 1},
        {"words past the width", _chat_system_line, words, 2},
        {"one word far wider than the item", _chat_system_line, std::string(1200, 'x'), 2},
        {"a player's short line", _chat_line, "Hello all.", 1},
        {"a player's words past the width", _chat_line, words, 2},
        {"a player's whole field", _chat_line_marked, full_field, 2},
        {"a player's one long word", _chat_line, std::string(1200, 'x'), 2},
    };
    const rgb_color red{65535, 0, 0, 0};
    for (const wrap_case &c : cases) {
        dialog *d = open_single(chat_list_control_type, box(10, 10, 300, 362));
        ASSERT_NE(d, nullptr);
        const bool player = c.kind != _chat_system_line;
        chat_list_add_line(d, 1, c.kind, "Ada", &red, c.text.c_str());
        const int16 rows = count_list_rows(d, 1);
        EXPECT_GE(rows, c.minimum_rows) << c.what;
        std::string joined;
        for (int16 row = 0; row < rows; ++row) {
            chat_row r{};
            int16 size = int16(sizeof r);
            get_list_row_data(d, 1, row, &r, &size);
            EXPECT_EQ(r.kind, c.kind) << c.what;
            EXPECT_STREQ(r.sender, player && row == 0 ? "Ada" : "") << c.what << " row " << row;
            EXPECT_EQ(r.color.red, player ? 65535 : 0) << c.what;
            joined += r.text;
        }
        // Nothing is lost while the rows fit the list.
        EXPECT_FALSE(joined.empty()) << c.what;
        if (rows < chat_row_limit) {
            EXPECT_EQ(joined, c.text) << c.what;
        }
        draw();
        dispose_dialog(d);
    }
}

TEST_F(GameControls, TheReportTakesItsRowsHeightAndKeepsUnsetColours)
{
    static const char strings[] = "Title\0Kills\0" "12\0" "3\0" "4\0" "5\0Other\0";
    get_report_hooks().get_game_summary_text = [](report_summary *summary) {
        summary->group_mask = 0x13;   // groups 0, 1 and 4
        summary->row_counts[0] = 0;
        summary->row_counts[1] = 1;
        summary->row_counts[4] = 3;   // no columns: only a title, but the height of its rows
        summary->strings = strings;
        summary->strings_size = int32(sizeof strings);
        return true;
    };
    report_summary summary{};
    get_report_hooks().get_game_summary_text(&summary);
    EXPECT_EQ(report_height(&summary), (25 + 10) + (14 + 25 + 10) + (3 * 14 + 25 + 10));
    dialog *d = open_single(report_control_type, box(10, 10, 400, 400));
    ASSERT_NE(d, nullptr);
    const rgb_color green{0, 65535, 0, 0};
    set_report_colors(d, 1, nullptr, &green, nullptr);
    const report_record *report = get_report_record(d, 1);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->first_row_color.green, 65535);
    EXPECT_EQ(report->title_color.red, 65535);
    EXPECT_EQ(report->other_rows_color.blue, 65535);
    draw();
    dispose_dialog(d);
}

// ---- Picture controls.

TEST_F(GameControls, ABannerWithoutACollectionNeitherAnimatesNorDraws)
{
    dialog *d = open_single(banner_control_type, box(10, 10, 100, 100));
    ASSERT_NE(d, nullptr);
    set_banner_shape(d, 1, int16(NONE), 0);
    draw();
    const uint32 before = pixel(50, 50);
    get_game_data()->real_time_counter.store(400);
    idle_events(3);
    draw();
    EXPECT_EQ(pixel(50, 50), before);
    const banner_record *banner = get_banner_record(d, 1);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->frame, NONE);
    char name[8];
    EXPECT_FALSE(get_banner_sequence_name(d, 1, name, sizeof name));
    dispose_dialog(d);
}

TEST_F(GameControls, ASnapshotLargerThanItsItemIsCutToTheItem)
{
    dialog *d = open_single(snapshot_control_type, box(100, 100, 140, 140));
    ASSERT_NE(d, nullptr);
    draw();
    const uint32 outside = pixel(90, 90);
    std::vector<uint16> pixels(200 * 200, 0x7FFF);
    set_snapshot_pixels(d, 1, pixels.data(), 200, 200, 0);
    draw();
    screen_rectangle item;
    get_dialog_item_rect(d, 1, &item);
    offset_rectangle(&item, d->rect.left, d->rect.top);
    EXPECT_EQ(pixel(item.left + 5, item.top + 5), 0x7FFFu);
    EXPECT_EQ(pixel(item.left - 5, item.top - 5), outside);
    EXPECT_EQ(pixel(item.right + 5, item.bottom + 5), outside);
    // A missing saved game holds no pixels; nothing but the background is drawn.
    set_snapshot_from_saved_game(d, 1, four_cc("none"));
    EXPECT_FALSE(get_snapshot_record(d, 1)->flags & 1);
    set_snapshot_pixels(d, 1, nullptr, 10, 10, 0);
    EXPECT_FALSE(get_snapshot_record(d, 1)->flags & 1);
    dispose_dialog(d);
}

TEST_F(GameControls, AScrollingTextFinishesSixtyRowsPastItsEnd)
{
    dialog *d = open_single(scrolling_text_control_type, box(10, 10, 110, 300));
    ASSERT_NE(d, nullptr);
    const rgb_color white{65535, 65535, 65535, 0};
    set_scrolling_text(d, 1, 0, &white, get_interface_font(0), "A short briefing.");
    const scrolling_text_record *text = get_scrolling_text_record(d, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->position, -100);
    int steps = 0;
    while (!scrolling_text_finished(d, 1) && steps < 2000) {
        step_scrolling_text(d, 1);
        ++steps;
    }
    EXPECT_TRUE(scrolling_text_finished(d, 1));
    EXPECT_EQ(text->position, text->end_position + 62);
    EXPECT_FALSE(scrolling_text_skip_requested(d, 1));
    dispose_dialog(d);
}

TEST_F(GameControls, AClickOnTheScrollingTextAsksToSkipWithoutScrolling)
{
    dialog *d = open_single(scrolling_text_control_type, box(10, 10, 110, 300));
    ASSERT_NE(d, nullptr);
    const rgb_color white{65535, 65535, 65535, 0};
    set_scrolling_text(d, 1, 0, &white, get_interface_font(0), "Skip me.");
    const int16 before = get_scrolling_text_record(d, 1)->position;
    click_item(d, 1);
    EXPECT_TRUE(scrolling_text_skip_requested(d, 1));
    EXPECT_EQ(get_scrolling_text_record(d, 1)->position, before);
    dispose_dialog(d);
}

TEST_F(GameControls, AScrollingTextBeyondItsBufferAndAnEmptyOneDrawSafely)
{
    dialog *d = open_single(scrolling_text_control_type, box(10, 10, 110, 300));
    ASSERT_NE(d, nullptr);
    const rgb_color white{65535, 65535, 65535, 0};
    std::string long_text;
    for (int i = 0; i < 600; ++i)
        long_text += "line\r";
    set_scrolling_text(d, 1, 0, &white, get_interface_font(0), long_text.c_str());
    for (int i = 0; i < 1700; i += 50) {
        for (int s = 0; s < 50; ++s)
            step_scrolling_text(d, 1);
        draw();
    }
    // The epilogue sets no text: nothing is drawn.
    draw();
    const uint32 before = pixel(60, 60);
    set_scrolling_text(d, 1, 0, &white, get_interface_font(0), nullptr);
    draw();
    EXPECT_EQ(pixel(60, 60), before);
    dispose_dialog(d);
}

// ---- Map lists.

TEST_F(GameControls, MapListsListByKindReachAndShortcut)
{
    struct listing_case {
        const char *what;
        uint32 flags;
        bool shortcut, reached, selected;
        bool listed;
    };
    const listing_case cases[] = {
        {"a reached level", _entry_point_single_player | _entry_point_listed, false, true, false, true},
        {"a level not reached", _entry_point_single_player | _entry_point_listed, false, false, false, false},
        {"a level not reached but selected", _entry_point_single_player | _entry_point_listed, false, false, true,
         true},
        {"the shortcut does not lift the reach rule", _entry_point_single_player, true, false, false, false},
        {"the shortcut lifts the listing bit", _entry_point_single_player, true, true, false, true},
        {"unlisted without the shortcut", _entry_point_single_player, false, true, false, false},
        {"hidden", _entry_point_single_player | _entry_point_listed | _entry_point_hidden, false, true, false, false},
        {"another kind", 0x2 | _entry_point_listed, false, true, false, false},
        {"a multiplayer map of the kind", 0x1 | _entry_point_listed, false, false, false, true},
    };
    for (const listing_case &c : cases) {
        entry_point_cache_entry entry{};
        entry.entry_tag = four_cc("01lv");
        entry.flags = c.flags;
        const uint32 wanted = (c.flags & 0x2) ? 0x1u : (c.flags & 0x1) ? 0x1u : uint32(_entry_point_single_player);
        const bool reached = (c.flags & _entry_point_single_player) ? c.reached : true;
        EXPECT_EQ(entry_point_is_listed(&entry, wanted, c.selected ? entry.entry_tag : tag(NONE), c.shortcut, reached),
                  c.listed)
            << c.what;
    }
}

TEST_F(GameControls, MapNumbersColourTheirNamesAndSaturate)
{
    struct number_case {
        int16 number;
        bool coloured;
        uint16 red;
    };
    const number_case cases[] = {{0, false, 0},       {99, false, 0},       {100, true, 0x3d00},
                                 {250, true, 0x8800}, {699, true, 0x8000}, {700, false, 0}};
    for (const number_case &c : cases) {
        rgb_color color{};
        EXPECT_EQ(map_number_color(c.number, &color), c.coloured) << c.number;
        if (c.coloured) {
            EXPECT_EQ(color.red, c.red) << c.number;
        }
    }
    EXPECT_EQ(parse_map_number("105 The Ford", 64), 105);
    EXPECT_EQ(parse_map_number("The Ford", 64), 0);
    EXPECT_EQ(parse_map_number("99999999999999 long", 64), 32767);
    EXPECT_EQ(parse_map_number("12345", 3), 123);   // the field's end stops the number
}

TEST_F(GameControls, AMapListSelectsItsTagOrTheFirstRow)
{
    dialog *d = open_single(map_list_control_type, box(10, 10, 300, 300));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(map_list_get_selected_tag(d, 1), tag(NONE));
    EXPECT_EQ(map_list_get_selected_flags(d, 1), -1);
    EXPECT_EQ(map_list_get_selected_file_index(d, 1), NONE);
    EXPECT_EQ(map_list_get_row_file_index(d, 1, 5), NONE);
    const entry_point_cache_entry rows[] = {
        {four_cc("03lv"), _entry_point_listed, 2, 300, "Third"},
        {four_cc("01lv"), _entry_point_listed, int16(NONE), 100, "First"},
    };
    for (const entry_point_cache_entry &row : rows)
        add_list_row(d, 1, &row, int16(sizeof row), get_list_row_height(d, 1), 1);
    select_list_row(d, 1, 1);
    char name[entry_point_name_size];
    ASSERT_TRUE(map_list_get_row_name(d, 1, 0, name));
    EXPECT_STREQ(name, "First");   // ordered by map number
    EXPECT_EQ(map_list_get_selected_tag(d, 1), four_cc("03lv"));
    EXPECT_EQ(map_list_get_selected_file_index(d, 1), 2);
    draw();
    dispose_dialog(d);
}

// ---- Pop-ups.

TEST_F(GameControls, PicturePopupColumnsAreTheRoundedRootOfTheCount)
{
    const int16 cases[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {12, 3}, {64, 8}, {100, 8}, {200, 8}};
    for (const auto &c : cases)
        EXPECT_EQ(icon_popup_default_columns(c[0]), c[1]) << c[0];
}

TEST_F(GameControls, PicturePopupCellsShowTheSelectedPositionFirst)
{
    icon_popup_record p{};
    p.selected = 3;
    p.position_count = 6;
    EXPECT_EQ(icon_popup_cell_position(&p, 0), 3);
    EXPECT_EQ(icon_popup_cell_position(&p, 3), 0);
    EXPECT_EQ(icon_popup_cell_position(&p, 4), 4);
    p.columns = 2;
    p.spacing = 2;
    p.cell_width = 10;
    p.cell_height = 8;
    const screen_rectangle panel{100, 50, 200, 200};
    screen_rectangle cell;
    icon_popup_cell_rect(&p, &panel, 3, &cell);
    EXPECT_EQ(cell.left, 50 + 2 + 12);
    EXPECT_EQ(cell.top, 100 + 2 + 10);
}

TEST_F(GameControls, TheTextPopupMenuAnswersItsItemsValues)
{
    dialog *d = open_single(popup_menu_control_type, box(10, 10, 30, 200));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(popup_menu_selected_first(d, 1), -1);
    ASSERT_NE(popup_menu_add_item(d, 1, 7, 9, "Seven"), NONE);
    set_popup_selection(d, 1, 0);
    EXPECT_EQ(popup_menu_selected_first(d, 1), 7);
    EXPECT_EQ(popup_menu_selected_second(d, 1), 9);
    draw();
    dispose_dialog(d);
}

// ---- Game lists.

TEST_F(GameControls, RoundTripAndCountdownTextsFollowTheirThresholds)
{
    struct text_case {
        int32 round_trip;
        bool pinging;
        const char *text;
    };
    const text_case cases[] = {{0, true, "--"},        {0, false, ""},          {2147483647, true, "--"},
                               {999, true, "999 ms"}, {1000, true, "1.0 s"}, {1500, false, "1.5 s"},
                               {1, true, "1 ms"},     {round_trip_under_a_millisecond, true, "<1 ms"},
                               {-7, true, "--"}};
    for (const text_case &c : cases) {
        char text[64];
        game_list_round_trip_text(c.round_trip, c.pinging, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.round_trip;
    }
    char text[64];
    game_list_countdown_text(-1, text, sizeof text);
    EXPECT_STREQ(text, "Starting");
    game_list_countdown_text(60, text, sizeof text);
    EXPECT_STREQ(text, "Starting soon");
    game_list_countdown_text(185, text, sizeof text);
    EXPECT_STREQ(text, "Starts in 3 min");
    const char *values[] = {"1", "two"};
    char out[32];
    EXPECT_STREQ(format_with_values(out, sizeof out, "%d/%s %x %% %q", values, 2), "1/two  % %q");
    EXPECT_STREQ(format_with_values(out, 6, "%d%d%d", values, 2), "1two");
}

// A found game's status names its room's kind: a ranked room's (kind 1) game is
// marked ranked, any other room's open; a game of the room's own list has no mark.
TEST_F(GameControls, AFoundGamesStatusSaysWhetherItsRoomIsRanked)
{
    get_game_list_hooks().get_room_kind = [](int16 room) { return int16(room == 3 ? 1 : room == 4 ? 2 : 0); };
    struct status_case {
        int16 room;
        bool online;
        const char *text;
    };
    const status_case cases[] = {
        {3, true, "Ranked 999 ms"}, {0, true, "Open 999 ms"}, {4, true, "Open 999 ms"}, {3, false, "999 ms"},
    };
    for (const status_case &c : cases) {
        game_entry_fields fields{};
        fields.room = c.room;
        fields.round_trip = 999;
        char text[128];
        EXPECT_STREQ(game_list_status_text(&fields, c.online, text, sizeof text), c.text) << c.room << c.online;
    }
}

TEST_F(GameControls, GamesSortByClassThenRoundTripAndShareOneSlotPerHost)
{
    dialog *d = open_single(game_list_control_type, box(10, 10, 400, 400));
    ASSERT_NE(d, nullptr);
    get_game_list_hooks().open_ping_service = [](ping_reply_procedure) { return true; };
    start_game_list_pings();
    ASSERT_TRUE(game_list_pinging());
    const game_entry entries[] = {game(1, _game_class_four), game(2, 0, 300), game(3, _game_under_way, 0, 30),
                                  game(4, 0, 0), game(5, 0, 100), game(6, _game_class_sixteen)};
    for (const game_entry &e : entries)
        game_list_add_game(d, 1, &e);
    game_list_add_game(d, 1, &entries[1]);   // the same host again: a second row, no second slot
    int slots = 0;
    for (int16 i = 0; i < game_list_slot_count; ++i)
        slots += get_round_trip_slots()[i].in_use ? 1 : 0;
    EXPECT_EQ(slots, 6);
    game_list_remove_game(d, 1, 2);
    sort_list(d, 1);
    // Class 0 by round trip (unmeasured last), then 1, 2, 3.
    EXPECT_EQ(game_hosts(d, 1), (std::vector<uint32>{5, 2, 4, 6, 3, 1}));
    EXPECT_FALSE(list_row_selectable(d, 1, 5));
    EXPECT_TRUE(list_row_selectable(d, 1, 0));
    draw();
    game_list_clear(d, 1);
    EXPECT_EQ(count_list_rows(d, 1), 0);
    EXPECT_FALSE(get_round_trip_slots()[0].in_use);
    dispose_dialog(d);
}

TEST_F(GameControls, PingsAreCappedAndPacedAndRepliesBecomeTheRoundTrip)
{
    static std::vector<uint32> pings;
    static ping_reply_procedure reply = nullptr;
    pings.clear();
    get_game_list_hooks().open_ping_service = [](ping_reply_procedure procedure) {
        reply = procedure;
        return true;
    };
    get_game_list_hooks().send_ping = [](uint32 host, int16) { pings.push_back(host); };
    dialog *d = open_single(game_list_control_type, box(10, 10, 400, 400));
    ASSERT_NE(d, nullptr);
    start_game_list_pings();
    const game_entry entry = game(77);
    game_list_add_game(d, 1, &entry);
    uint32 now = 100000;
    game_list_idle_pass(d, 1, now);
    game_list_idle_pass(d, 1, now + 1500);   // not more than 1500 ms later: no ping
    EXPECT_EQ(pings.size(), 1u);
    for (int i = 1; i <= 20; ++i)
        game_list_idle_pass(d, 1, now + 1501u * uint32(i));
    EXPECT_EQ(pings.size(), size_t(game_list_ping_limit));
    reply(77, 40000);   // microseconds
    reply(77, 60000);
    reply(99, 1000000);   // a host without a slot changes nothing
    game_list_idle_pass(d, 1, now + 40000);
    game_entry shown{};
    ASSERT_EQ(game_list_get_selected_game(d, 1, &shown), 0);
    int16 size = int16(sizeof shown);
    get_list_row_data(d, 1, 0, &shown, &size);
    EXPECT_EQ(game_entry_round_trip(&shown), 50);
    dispose_dialog(d);
}

// Games equal in class and round trip (every game found on the local network before its
// pings come back, every host there under a millisecond away) keep one order however
// often the list re-sorts, by name and then by host: both lists.
TEST_F(GameControls, RowsEqualInClassAndRoundTripKeepOneOrderByNameThenHost)
{
    get_game_list_hooks().open_ping_service = [](ping_reply_procedure) { return true; };
    const struct {
        uint32 host;
        const char *name;
        int32 round_trip;
    } rows[] = {{7, "Vale", 0},  {3, "Ashford", 0}, {9, "Ashford", 0}, {5, "Moor", 0},
                {2, "Vale", 0},  {4, "Brook", round_trip_under_a_millisecond},
                {8, "Ashford", round_trip_under_a_millisecond}, {6, "Moor", 40}};
    const std::vector<uint32> expected = {8, 4, 6, 3, 9, 5, 2, 7};
    for (const tag type : {game_list_control_type, online_game_list_control_type}) {
        SCOPED_TRACE(type == game_list_control_type ? "the local network's list" : "the service's list");
        dialog *d = open_single(type, box(10, 10, 400, 400));
        ASSERT_NE(d, nullptr);
        start_game_list_pings();
        for (const auto &r : rows) {
            game_entry e = game(r.host, 0, r.round_trip);
            std::memset(e.bytes + _game_entry_name, 0, 32);
            std::strcpy(reinterpret_cast<char *>(e.bytes + _game_entry_name), r.name);
            if (type == game_list_control_type)
                game_list_add_game(d, 1, &e);
            else
                online_game_list_add_game(d, 1, &e);
        }
        for (int sort = 0; sort < 6; ++sort) {
            sort_list(d, 1);
            EXPECT_EQ(game_hosts(d, 1), expected) << "after sort " << sort;
        }
        dispose_dialog(d);
        reset_game_list_state();
    }
}

// A host's round trip is shown from its first reply on: one on the local network, under
// a millisecond, reads "<1 ms" and never "--" again, whatever later replies say; after
// the last ping the figure stays while the list is open.
TEST_F(GameControls, AHostThatAnswersShowsItsRoundTripFromItsFirstReplyOn)
{
    static ping_reply_procedure reply = nullptr;
    get_game_list_hooks().open_ping_service = [](ping_reply_procedure procedure) {
        reply = procedure;
        return true;
    };
    const struct {
        const char *name;
        std::vector<uint32> replies;   // microseconds, one a pass
        std::vector<const char *> shown;
    } cases[] = {
        {"a host on the local network", {180, 95, 240}, {"<1 ms", "<1 ms", "<1 ms"}},
        {"a reply within the clock's tick", {0, 0}, {"<1 ms", "<1 ms"}},
        {"a later reply of a millisecond", {300, 1700, 0}, {"<1 ms", "1 ms", "<1 ms"}},
        {"a distant host", {40000, 60000, 2900000}, {"40 ms", "50 ms", "1.0 s"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialog *d = open_single(game_list_control_type, box(10, 10, 400, 400));
        ASSERT_NE(d, nullptr);
        start_game_list_pings();
        const game_entry entry = game(77);
        game_list_add_game(d, 1, &entry);
        const auto shown = [&] {
            game_entry row{};
            int16 size = int16(sizeof row);
            get_list_row_data(d, 1, 0, &row, &size);
            char text[64];
            game_list_round_trip_text(game_entry_round_trip(&row), game_list_pinging(), text, sizeof text);
            return std::string(text);
        };
        uint32 now = 100000;
        game_list_idle_pass(d, 1, now);
        EXPECT_EQ(shown(), "--");
        for (size_t i = 0; i < c.replies.size(); ++i) {
            reply(77, c.replies[i]);
            now += game_list_ping_interval + 1;
            game_list_idle_pass(d, 1, now);
            EXPECT_EQ(shown(), c.shown[i]) << "after reply " << i + 1;
        }
        // Past the last ping, with no more replies, the figure stays.
        for (int pass = 0; pass < 2 * game_list_ping_limit; ++pass)
            game_list_idle_pass(d, 1, now += game_list_ping_interval + 1);
        EXPECT_EQ(shown(), c.shown.back());
        dispose_dialog(d);
        reset_game_list_state();
    }
}

TEST_F(GameControls, CountdownsStopAtZeroAndNoneStaysNone)
{
    dialog *d = open_single(game_list_control_type, box(10, 10, 400, 400));
    ASSERT_NE(d, nullptr);
    const game_entry counting = game(1, _game_under_way, 0, 2), waiting = game(2, _game_under_way, 0, -1);
    game_list_add_game(d, 1, &counting);
    game_list_add_game(d, 1, &waiting);
    for (uint32 t = 1; t <= 5; ++t)
        game_list_idle_pass(d, 1, 5000 + t * 1000);
    for (int16 row = 0; row < 2; ++row) {
        game_entry e{};
        int16 size = int16(sizeof e);
        get_list_row_data(d, 1, row, &e, &size);
        const uint32 host = read_big_endian<uint32>(e.bytes + _game_entry_host);
        EXPECT_EQ(game_entry_countdown(&e), host == 1 ? 0 : -1) << host;
    }
    dispose_dialog(d);
}

TEST_F(GameControls, ThePlayersLineNeverShowsALimitBelowThePlayers)
{
    game_entry_fields f{};
    f.player_count = 6;
    f.player_limit = 4;
    EXPECT_EQ(game_entry_shown_limit(&f), 6);
    f.player_limit = 8;
    EXPECT_EQ(game_entry_shown_limit(&f), 8);
    f.flags = _game_class_sixteen;
    EXPECT_EQ(game_entry_shown_limit(&f), 6);
}

// A row's last line names the players only where its entry counts them: a game found on
// the local network, whose host's answer gives its name alone, reads neither "0 of 0
// players" nor a countdown's "Waiting", whatever else the line says.
TEST_F(GameControls, ARowCountsOnlyThePlayersItsEntryKnows)
{
    const struct {
        const char *name;
        int8 players;
        int16 limit;
        uint16 flags;
        uint32 options;
        const char *shown;
    } cases[] = {
        {"counted", 2, 8, 0, 0x80, "2 of 8 players"},
        {"counted, under way", 3, 8, _game_under_way, 0x80, "3 players"},
        {"not counted", game_entry_players_not_known, 0, 0, 0x80, ""},
        {"not counted, under way", game_entry_players_not_known, 0, _game_under_way, 0x80, ""},
        {"not counted, with a password and a time limit", game_entry_players_not_known, 0, _game_has_password, 0,
         "Password, 10 minutes"},
        {"not counted, with a time limit alone", game_entry_players_not_known, 0, 0, 0, "10 minutes"},
        {"counted, with a password", 2, 8, _game_has_password, 0x80, "Password, 2 of 8 players"},
        {"counted, under way, with a password", 3, 8, _game_has_password | _game_under_way, 0x80,
         "Password, 3 players"},
        {"counted, with a password and a time limit", 2, 8, _game_has_password, 0,
         "Password, 2 of 8 players, 10 minutes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        game_entry_fields f{};
        f.player_count = c.players;
        f.player_limit = c.limit;
        f.flags = c.flags;
        f.options = c.options;
        f.time_limit = 18000;
        char text[256];
        EXPECT_STREQ(game_list_details_text(&f, false, text, sizeof text), c.shown);
    }
}

// A game of one minute, or with a second of planning, reads as such in its row and in
// its description: never "1 minutes".
TEST_F(GameControls, ShortTimesReadInTheSingularInARowAndItsDescription)
{
    const struct {
        int32 time_limit, second_time;
        const char *row, *description[2];
    } cases[] = {
        {1800, 0, "1 minute limit", {"Time limit: 1 min", ""}},
        {18000, 1800, "10 minutes", {"Time limit: 10 min", "Planning time: 1 min"}},
        {3600, 30, "2 minutes", {"Time limit: 2 min", "Planning time: 1 s"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        game_entry_fields f{};
        f.player_count = game_entry_players_not_known;
        f.time_limit = c.time_limit;
        f.second_time = c.second_time;
        char text[256];
        EXPECT_STREQ(game_list_details_text(&f, false, text, sizeof text), c.row);
        char details[1024];
        const std::string described = game_description_details(&f, false, 0, details, sizeof details);
        for (const char *line : c.description)
            EXPECT_NE(described.find(line), std::string::npos) << described;
        EXPECT_EQ(described.find("1 minutes"), std::string::npos) << described;
        EXPECT_EQ(described.find("1 seconds"), std::string::npos) << described;
    }
}

// A row's icon (its scoring kind's) stands whole in the square as high as the row at its
// left, clear of the text beside it: the icon is what differs between a row of a kind
// the art has a picture for and one it has none for, left of where the text starts.
TEST_F(GameControls, AGameRowsIconStaysWholeInItsSquareClearOfTheText)
{
    const auto drawn = [&](int16 scoring, screen_rectangle *row) {
        std::vector<uint32> pixels;
        dialog *d = open_single(game_list_control_type, box(40, 60, 300, 500));
        if (!d)
            return pixels;
        game_entry entry = game(0x0A000001);
        std::strcpy(reinterpret_cast<char *>(entry.bytes + _game_entry_map_name), "The Ford");
        write_big_endian<int16>(entry.bytes + _game_entry_scoring, scoring);
        entry.bytes[_game_entry_player_count] = 2;
        write_big_endian<int16>(entry.bytes + _game_entry_player_limit, 8);
        game_list_add_game(d, 1, &entry);
        draw();
        const list_model *model = get_list_control_model(d, 1);
        const list_row &r = model->rows[0];
        row->left = int16(d->rect.left + model->rect.left + model->horizontal_margin);
        row->top = int16(d->rect.top + model->rect.top + model->vertical_margin + r.top);
        row->bottom = int16(row->top + r.height);
        row->right = int16(d->rect.left + model->rect.right);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                pixels.push_back(pixel(x, y));
        dispose_dialog(d);
        return pixels;
    };
    const int16 icons = load_collection(four_cc("negi"));
    const int16 kinds = get_sequence_frame_count(icons, 0, _count_all_frames);
    ASSERT_GT(kinds, 5);
    screen_rectangle row{}, same_row{};
    const std::vector<uint32> with_icon = drawn(5, &row);
    const std::vector<uint32> without_icon = drawn(kinds, &same_row);
    unload_collection(icons);
    ASSERT_EQ(with_icon.size(), size_t(640 * 480));
    ASSERT_EQ(without_icon.size(), with_icon.size());
    const int height = row.bottom - row.top;
    ASSERT_GT(height, 8);
    // The text starts 4 pixels right of the square.
    const int text_left = row.left + height + 4;
    int left = 640, right = -1, top = 480, bottom = -1;
    bool outside = false;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < text_left; ++x) {
            if (with_icon[size_t(y * 640 + x)] == without_icon[size_t(y * 640 + x)])
                continue;
            outside = outside || x < row.left || x >= row.left + height || y < row.top || y >= row.bottom;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "no icon drawn";
    EXPECT_FALSE(outside) << "the icon leaves its square: columns " << left << " to " << right << ", rows " << top
                          << " to " << bottom << " of a square at " << row.left << ", " << row.top << " of side "
                          << height;
    // Whole: as wide as it is high, centred in the square.
    EXPECT_EQ(right - left, bottom - top) << "the icon is cut";
    EXPECT_LE(std::abs((left + right) / 2 - (row.left + height / 2)), 1);
    EXPECT_LE(std::abs((top + bottom) / 2 - (row.top + height / 2)), 1);
}

TEST_F(GameControls, AGameDescriptionReadsAPeersEntrySafely)
{
    dialog *d = open_single(game_description_control_type, box(10, 10, 300, 400));
    ASSERT_NE(d, nullptr);
    game_entry entry = game(1);
    std::memset(entry.bytes, 'g', 128);   // name and map name without terminators
    write_big_endian<int16>(entry.bytes + _game_entry_scoring, 400);
    write_big_endian<int16>(entry.bytes + _game_entry_difficulty, -7);
    write_big_endian<int16>(entry.bytes + _game_entry_plugin_flag, 1);
    std::memset(entry.bytes + _game_entry_plugin_list, 0xFF, 512);
    set_game_description(d, 1, &entry, int16(NONE));
    draw();
    game_entry_fields f;
    read_game_entry_fields(&entry, &f);
    EXPECT_EQ(std::strlen(f.name), 31u);
    char details[1024];
    game_description_details(&f, true, 4, details, sizeof details);
    EXPECT_NE(std::string(details).find("Ready to start (4)"), std::string::npos);
    dispose_dialog(d);
}

// The description's pieces follow one another inside its item, inset by 15: the name
// on the first line, the map's name under it, the settings below; wherever the item
// stands on the screen.
// The description says "Ready to start" only when the game can start (the host's Start
// is enabled), counting the players ready; enough players gathered, some not ready,
// still read "Waiting for players", as when too few have gathered.
TEST_F(GameControls, AGameDescriptionIsReadyToStartOnlyWhenTheGameCanStart)
{
    struct state {
        bool enough, can_start;
        int16 ready;
    };
    auto shown = [&](state st) {
        static state current;
        current = st;
        game_list_hooks &hooks = get_game_list_hooks();
        hooks.network_game_has_enough_players = [] { return current.enough; };
        hooks.network_game_can_start = [] { return current.can_start; };
        hooks.ready_player_count = [] { return current.ready; };
        dialog *d = open_single(game_description_control_type, box(120, 200, 300, 560));
        std::vector<uint32> pixels;
        if (!d)
            return pixels;
        const game_entry entry = game(1);
        set_game_description(d, 1, &entry, int16(NONE));
        draw();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                pixels.push_back(pixel(x, y));
        dispose_dialog(d);
        return pixels;
    };
    const std::vector<uint32> waiting = shown({false, false, 0});
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(shown({true, false, 0}), waiting);
    EXPECT_EQ(shown({true, false, 1}), waiting);
    EXPECT_NE(shown({true, true, 2}), waiting);
    EXPECT_NE(shown({true, true, 2}), shown({true, true, 3}));
}

TEST_F(GameControls, AGameDescriptionsLinesFollowOneAnotherInsideItsItem)
{
    dialog *d = open_single(game_description_control_type, box(120, 200, 300, 560));
    ASSERT_NE(d, nullptr);
    game_entry entry = game(1);
    std::strcpy(reinterpret_cast<char *>(entry.bytes), "Skirmish");
    std::strcpy(reinterpret_cast<char *>(entry.bytes + _game_entry_map_name), "The Ford");
    write_big_endian<int16>(entry.bytes + _game_entry_scoring, 13);   // scoring by the map: no scoring line
    write_big_endian<int32>(entry.bytes + _game_entry_time_limit, 18000);
    set_game_description(d, 1, &entry, int16(NONE));
    draw();
    screen_rectangle item;
    get_dialog_item_rect(d, 1, &item);
    offset_rectangle(&item, d->rect.left, d->rect.top);
    screen_rectangle text = item;
    inset_rectangle(&text, 15, 15);
    // The rows holding the text's white, and where the text's first column is.
    std::vector<int> rows;
    int first_column = 640;
    bool outside = false;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (pixel(x, y) != 0x7FFF)
                continue;
            outside = outside || x < text.left || x >= text.right || y < text.top || y >= text.bottom;
            if (rows.empty() || rows.back() != y)
                rows.push_back(y);
            first_column = std::min(first_column, x);
        }
    ASSERT_FALSE(rows.empty());
    EXPECT_FALSE(outside);
    EXPECT_LT(first_column - text.left, 8);
    EXPECT_LT(rows.front() - text.top, 8);
    // Bands of rows with a gap between: the name, the map's name and the settings
    // (three pieces, none drawn over another).
    int bands = 1;
    for (size_t i = 1; i < rows.size(); ++i)
        bands += rows[i] > rows[i - 1] + 1;
    EXPECT_GE(bands, 3);
    dispose_dialog(d);
}

// The description as the sample data lays it out in the gathering and in the game
// parameters dialog (whose item is too short for the text and the whole picture: the
// dialog keeps its text apart from the picture), for a game that names every setting a
// game can and for the defaults: its text, white, lies inside the item inset by 15 and
// wholly above the map's picture, which stands inside the item below it (in the
// parameters dialog, what fits of it, none when the text fills the item); in the
// gathering, with the defaults' few settings, the picture is shown whole. The picture
// (the parchment of a map without one of its own) is what the description adds to the
// dialog in warm colours: the text's white, its shadow and their blends with the dialog
// are none.
TEST_F(GameControls, ADescriptionKeepsItsTextClearOfTheMapPicture)
{
    const auto drawn = [&](tag code, int16 item_id, bool apart, uint32 options, int32 planning) {
        struct layout {
            std::vector<int> text_rows, picture_rows;
            bool text_inside = true, picture_inside = true;
        } seen;
        dialog *d = new_dialog(code, nullptr, nullptr, int16(NONE), 0);
        if (!d)
            return seen;
        game_entry entry = game(1);
        std::strcpy(reinterpret_cast<char *>(entry.bytes), "Evening at the Crossroads");
        write_big_endian<int16>(entry.bytes + _game_entry_scoring, 2);
        write_big_endian<uint32>(entry.bytes + _game_entry_options, options);
        write_big_endian<int32>(entry.bytes + _game_entry_time_limit, 36000);
        write_big_endian<int32>(entry.bytes + _game_entry_second_time, planning);
        write_big_endian<int16>(entry.bytes + _game_entry_count, -1);
        write_big_endian<int16>(entry.bytes + _game_entry_difficulty, 4);
        if (apart)
            keep_game_description_text_apart(d, item_id);
        set_game_description(d, item_id, &entry, int16(NONE));
        // What the dialog shows without the description, then with it.
        show_dialog_item(d, item_id, 0);
        shapes_test::fill_bitmap(port.get(), 0);
        draw();
        std::vector<uint32> without(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                without[size_t(y * 640 + x)] = pixel(x, y);
        show_dialog_item(d, item_id, 1);
        shapes_test::fill_bitmap(port.get(), 0);
        draw();
        screen_rectangle item;
        get_dialog_item_rect(d, item_id, &item);
        offset_rectangle(&item, d->rect.left, d->rect.top);
        screen_rectangle text = item;
        inset_rectangle(&text, 15, 15);
        for (int y = 0; y < 480; ++y) {
            bool text_row = false, picture_row = false;
            for (int x = 0; x < 640; ++x) {
                const uint32 p = pixel(x, y);
                const bool in_item = x >= item.left && x < item.right && y >= item.top && y < item.bottom;
                if (!in_item)
                    continue;
                if (p == 0x7FFF) {
                    text_row = true;
                    seen.text_inside = seen.text_inside && x >= text.left && x < text.right && y >= text.top &&
                                       y < text.bottom;
                } else if (p != without[size_t(y * 640 + x)] && ((p >> 10) & 31) >= (p & 31) + 6) {
                    picture_row = true;   // the parchment's warm colours, which the text's never are
                }
            }
            if (text_row)
                seen.text_rows.push_back(y);
            if (picture_row)
                seen.picture_rows.push_back(y);
        }
        dispose_dialog(d);
        return seen;
    };
    const int16 pictures = load_collection(four_cc("insr"));
    const bitmap_data *picture = get_shape_bitmap(pictures, 1, 0, 0, nullptr, nullptr);
    ASSERT_NE(picture, nullptr);
    const int16 picture_height = picture->height;
    unload_collection(pictures);
    // Every detail line: planning, trading, veterans, a team count, teams, ranked, hidden
    // enemies, units coming back, the time limit, the planning time and the difficulty.
    const uint32 every_setting = 0x10 | 0x20 | 0x2 | 0x10000 | 0x100000;
    const struct {
        const char *name;
        tag dialog;
        int16 item;
        uint32 options;
        int32 planning;
        bool picture_shown, picture_whole;
    } games[] = {{"the gathering, every setting named", four_cc("ne#1"), 2, every_setting, 5400, true, false},
                 {"the gathering, the defaults", four_cc("ne#1"), 2, 0x6034, 0, true, true},
                 // Every setting fills the parameters' item: no room is left for the picture.
                 {"the parameters, every setting named", four_cc("nepd"), 3, every_setting, 5400, false, false},
                 {"the parameters, the defaults", four_cc("nepd"), 3, 0x6034, 0, true, false}};
    for (const auto &g : games) {
        SCOPED_TRACE(g.name);
        const auto seen = drawn(g.dialog, g.item, g.dialog == four_cc("nepd"), g.options, g.planning);
        ASSERT_FALSE(seen.text_rows.empty());
        EXPECT_TRUE(seen.text_inside) << "the text leaves the item's inside";
        ASSERT_EQ(!seen.picture_rows.empty(), g.picture_shown);
        if (g.picture_shown) {
            EXPECT_LT(seen.text_rows.back(), seen.picture_rows.front()) << "text drawn over the map's picture";
        }
        if (g.picture_whole) {
            EXPECT_EQ(int(seen.picture_rows.size()), int(picture_height)) << "the picture is cut";
        }
    }
}

// ---- The post-game report.

TEST_F(GameControls, TheReportOffersOnlyTheViewsTheGameHas)
{
    struct view_case {
        uint16 game_type, scoring;
        bool totals, points;
    };
    const view_case cases[] = {{0, 0, false, false}, {0, 10, false, true}, {1, 3, true, false}, {1, 10, true, true}};
    for (const view_case &c : cases) {
        get_game_data()->game_type = c.game_type;
        get_game_data()->scoring_kind = c.scoring;
        get_game_data()->options = 0;   // option 128 would keep the report shut
        show_postgame_report_dialog();
        dialog *d = get_frontmost_dialog();
        ASSERT_TRUE(postgame_report_is_open());
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(dialog_item_enabled(d, 5));
        EXPECT_EQ(dialog_item_enabled(d, 6) != 0, c.totals) << c.game_type;
        EXPECT_EQ(dialog_item_enabled(d, 7) != 0, c.points) << c.scoring;
        EXPECT_FALSE(dialog_item_enabled(d, 10));   // graph mode 3 never
        // Opening again does nothing.
        show_postgame_report_dialog();
        EXPECT_EQ(get_frontmost_dialog(), d);
        // An unavailable view changes nothing.
        postgame_report_item_hit(d, 10);
        EXPECT_TRUE(dialog_item_visible(d, 2));
        postgame_report_item_hit(d, 8);
        EXPECT_FALSE(dialog_item_visible(d, 2));
        EXPECT_TRUE(dialog_item_visible(d, 3));
        EXPECT_EQ(get_graph_control_mode(d, 3), 1);
        int16 mode = 0;
        bool graph = false;
        get_statistics_header(d, 4, &mode, &graph);
        EXPECT_EQ(mode, 1);
        EXPECT_TRUE(graph);
        draw();
        postgame_report_item_hit(d, 1);
        EXPECT_FALSE(postgame_report_is_open());
    }
    get_game_data()->game_type = 0;
    get_game_data()->scoring_kind = 0;
}

TEST_F(GameControls, AScrollingTextInksOnlyItsItem)
{
    dialog *d = open_single(scrolling_text_control_type, box(100, 100, 200, 400));
    ASSERT_NE(d, nullptr);
    draw();
    std::vector<uint32> before;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            before.push_back(pixel(x, y));
    const rgb_color white{65535, 65535, 65535, 0};
    set_scrolling_text(d, 1, 0, &white, get_interface_font(0), "MMMM MMMM MMMM\rMMMM MMMM MMMM");
    get_scrolling_text_record(d, 1)->position = -30;   // the text in the middle of the item
    draw();
    screen_rectangle item;
    get_dialog_item_rect(d, 1, &item);
    offset_rectangle(&item, d->rect.left, d->rect.top);
    bool inside = false, outside = false;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (pixel(x, y) == before[size_t(y) * 640 + size_t(x)])
                continue;
            const bool in_item = x >= item.left && x < item.right && y >= item.top && y < item.bottom;
            (in_item ? inside : outside) = true;
        }
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
    dispose_dialog(d);
}
