// The client on the stand-in service, each test in a network namespace of its own:
// the login and its authentication, keep-alives both ways, a room that drops or never
// answers, the room dialog's lists (off-screen), the reports of a game, and a game
// hosted through the real room dialog carrying the player's identifier of the service.
#include "bitmap_dialogs/dialog_fixture.h"
#include "networking/netmodule/network_namespace.h"
#include "online_fixture.h"

#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_helpers.h"
#include "interface/entry_point_cache.h"
#include "interface/picture_controls.h"
#include "interface/popup_controls.h"
#include "networking/game_parameters_dialog.h"
#include "networking/gather_dialogs.h"
#include "networking/network_game.h"
#include "networking/setup_dialogs.h"
#include "program/dialog_input.h"
#include "program/main_loop.h"

#include <algorithm>

using namespace online_test;

namespace {

class ServiceOnStandin : public online_fixture {};

// A player who hosts from the room and leaves again, answering the dialogs one action
// a pass: the room's Create, the game parameters' OK; at the gathering the service
// identifier of the host's own entry is noted and the gathering left; back in the room,
// Leave. Past its time it cancels whatever is open.
struct hosting_script {
    static inline int32 gathered_service_id = 0;
    static inline bool gathered = false;
    static inline std::chrono::steady_clock::time_point until;

    static void pass()
    {
        main_loop_step();
        dialog *front = get_frontmost_dialog();
        if (!front)
            return;
        const bool late = std::chrono::steady_clock::now() > until;
        const tag code = get_open_setup_dialog();
        if (front == get_service_dialog_flags()->room_dialog) {
            dialog_input::click_front(gathered || late ? _room_leave_item : _room_create_item);
        } else if (code == four_cc("nepd")) {
            dialog_input::click_front(late ? _parameters_cancel : _parameters_ok);
        } else if (code == gather_dialog_code) {
            // The host's own entry arrives as any player's does, over its endpoint.
            const net_game_state &n = *get_net_game_state();
            if (n.player_count == 0 && !late)
                return;
            if (n.player_count > 0)
                gathered_service_id = n.players[0].unknown24;
            gathered = true;
            dialog_input::click_front(_gather_leave);
        }
    }
};

// A frame of the rooms' art (a room's picture by default) as it is drawn alone: its
// pixels, from its top-left corner.
struct drawn_picture {
    int width = 0, height = 0;
    std::vector<uint32> pixels;   // 0: not drawn
    uint32 at(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

drawn_picture room_art_alone(int16 frame, int16 sequence = 0)
{
    constexpr int16 size = 200;
    shapes_test::bitmap_pointer alone = shapes_test::make_bitmap(_pixel_format_1555, size, size);
    shapes_test::fill_bitmap(alone.get(), 0);
    screen_rectangle drawn{0, 0, size, size};
    draw_shape(alone.get(), load_interface_art(four_cc("inrg")), sequence, 0, frame, &drawn, nullptr, nullptr, 0, 0,
               _shape_left | _shape_top | _shape_return_rectangle, 0);
    drawn_picture picture;
    picture.width = rectangle_width(&drawn);
    picture.height = rectangle_height(&drawn);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(shapes_test::pixel_at(alone.get(), x, y));
    return picture;
}

// Where the port shows the picture: the rectangle where most of its pixels are (the
// counts and markers are drawn over it), or an empty one.
screen_rectangle where_drawn(const bitmap_data *port, const drawn_picture &picture)
{
    const int w = picture.width, h = picture.height;
    for (int y = 0; y + h <= port->height; ++y)
        for (int x = 0; x + w <= port->width; ++x) {
            // Its top corners and the middle of its left edge first: most places are
            // ruled out there.
            if (shapes_test::pixel_at(port, x, y) != picture.at(0, 0) ||
                shapes_test::pixel_at(port, x + w - 1, y) != picture.at(w - 1, 0) ||
                shapes_test::pixel_at(port, x + 1, y + h / 2) != picture.at(1, h / 2))
                continue;
            int same = 0;
            for (int dy = 0; dy < h; ++dy)
                for (int dx = 0; dx < w; ++dx)
                    same += shapes_test::pixel_at(port, x + dx, y + dy) == picture.at(dx, dy);
            if (same * 4 >= w * h * 3)
                return screen_rectangle{int16(y), int16(x), int16(y + h), int16(x + w)};
        }
    return screen_rectangle{};
}

} // namespace

TEST_F(ServiceOnStandin, TheStandinChecksTheSaltedPasswordAndRefusesAWrongOne)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_session service({"--account", "ana:rosebud", "--bots", "0"}, "ana", "tulip");
        ASSERT_TRUE(service.started);
        EXPECT_EQ(service.logged_in, _service_refused_user);
        EXPECT_TRUE(service.standin.await_line({"\"type\": 109", "\"accepted\": false"}));
        disconnect_from_service();
        EXPECT_EQ(service.client.log_in("ana", "rosebud"), _service_in_room) << service.standin.errors();
        EXPECT_EQ(get_service_dialog_state()->room_slot, 0);
        EXPECT_TRUE(service.standin.await_line({"\"type\": 109", "\"accepted\": true"}));
        EXPECT_TRUE(service.standin.await_line({"\"server\": \"room0\"", "\"type\": 101", "\"ticket_known\": true"}));
        EXPECT_TRUE(service.standin.await_line({"\"server\": \"room0\"", "\"type\": 103", "\"name\": \"ana\""}));
    });
}

TEST_F(ServiceOnStandin, ThePasswordIsNeverSentItselfUnlessASettingAllowsIt)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--account", "ana:rosebud", "--bots", "0", "--fault", "plain-password"}));
        headless_client client;
        EXPECT_EQ(client.log_in("ana", "rosebud"), _service_no_connection);
        EXPECT_FALSE(service_endpoint_open());
        EXPECT_TRUE(standin.await_line({"\"event\": \"closed\"", "\"server\": \"login\""}));
        EXPECT_TRUE(standin.lines_with({"\"type\": 109"}).empty()) << "nothing answered the challenge";
        disconnect_from_service();

        oker_insertconfig("service-plain-password", "1");
        EXPECT_EQ(client.log_in("ana", "rosebud"), _service_in_room);
        oker_insertconfig("service-plain-password", "0");
    });
}

TEST_F(ServiceOnStandin, AKeepAliveGoesOutAfter180SecondsWithoutASendAndOneFromTheServerIsAnswered)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0", "--send-keep-alive"}));
        headless_client client;
        ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
        // The room's own keep-alive is answered as soon as it is read, and raises no event.
        EXPECT_TRUE(pump_until([&] { return !standin.lines_with({"\"server\": \"room0\"", "\"type\": 202"}).empty(); }));
        EXPECT_EQ(std::count(client.events.begin(), client.events.end(), int16(_service_ignored_record)), 0);
        const size_t answered = standin.lines_with({"\"type\": 202"}).size();

        fake_clock.fetch_add(179000);
        service_idle();
        fake_clock.fetch_add(1001);
        service_idle();
        EXPECT_TRUE(standin.await_line({"\"type\": 202"}));
        EXPECT_TRUE(standin.await_line({"\"type\": 202"}));
        for (int i = 0; i < 50 && standin.lines_with({"\"type\": 202"}).size() < answered + 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(standin.lines_with({"\"type\": 202"}).size(), answered + 1);
        // Any other send starts the 180 s again.
        request_buddy_list();
        fake_clock.fetch_add(179999);
        service_idle();
        EXPECT_TRUE(standin.await_line({"\"type\": 118"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(standin.lines_with({"\"type\": 202"}).size(), answered + 1);
    });
}

TEST_F(ServiceOnStandin, ARoomThatDropsTheConnectionRaisesOneEvent13)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0", "--fault", "close-after-accept"}));
        headless_client client;
        // The loss may be read within the login already.
        const int16 state = client.log_in("ana", "x");
        ASSERT_TRUE(state == _service_in_room || state == _service_removed) << state;
        EXPECT_EQ(std::count(client.events.begin(), client.events.end(), int16(_service_logged_in)), 1);
        for (int i = 0; i < 500 && get_service_dialog_state()->state == _service_in_room; ++i) {
            poll_service_connection();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 20; ++i)
            poll_service_connection();
        EXPECT_EQ(std::count(client.events.begin(), client.events.end(), int16(_service_room_connection_lost)), 1);
        EXPECT_EQ(get_service_dialog_state()->state, _service_removed);
    });
}

TEST_F(ServiceOnStandin, RoomsThatNeverAnswerAreDroppedAfterFiveSeconds)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0", "--fault", "silence", "--room", "0", "--room", "1"}));
        headless_client client;
        // Every reading of the clock moves it on by 100 ms.
        get_online_hooks().milliseconds = [] { return fake_clock.fetch_add(100); };
        EXPECT_EQ(client.log_in("ana", "x"), _service_no_room);
        EXPECT_EQ(count_rooms(), 0);
        EXPECT_TRUE(standin.await_line({"\"server\": \"room1\"", "\"type\": 103"})) << "the second room was tried";
    });
}

TEST_F(ServiceOnStandin, TheRoomListsShowPlayersGamesAndChatAndMarkGamesThatCannotBeJoined)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "2", "--bot-interval", "1000"}));
        dialog *d = open_room_dialog_off_screen();
        ASSERT_NE(d, nullptr);
        headless_client client;
        ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
        ASSERT_TRUE(pump_until([&] { return count_list_rows(d, _room_games_item) == 1; }));
        // The bot's game is on a map this build does not have.
        game_entry row;
        ASSERT_TRUE(read_game_row(d, _room_games_item, 0, &row));
        EXPECT_NE(read_big_endian<uint16>(row.bytes + _game_entry_flags) & _game_class_four, 0);
        // Our own listing, on a map of ours, can be joined.
        game_entry_data entry = listed_game_entry("Ana's Game");
        update_game_listing(_create_game_listing, &entry, 0);
        ASSERT_TRUE(pump_until([&] { return count_list_rows(d, _room_games_item) == 2; }));
        bool found_own = false;
        for (int16 r = 0; r < 2; ++r) {
            ASSERT_TRUE(read_game_row(d, _room_games_item, r, &row));
            if (std::strcmp(reinterpret_cast<const char *>(row.bytes), "Ana's Game") == 0) {
                found_own = true;
                EXPECT_EQ(read_big_endian<uint16>(row.bytes + _game_entry_flags) & _game_class_four, 0);
            }
        }
        EXPECT_TRUE(found_own);
        EXPECT_TRUE(standin.await_line({"\"type\": 104", "\"name\": \"Ana's Game\""}));
        // The player list holds the bot of room 0 and ana; a chat line comes back.
        EXPECT_TRUE(pump_until([&] { return count_list_rows(d, _room_players_item) >= 2; }));
        EXPECT_TRUE(send_room_chat_line(d, "hello Tharn", 0));
        EXPECT_TRUE(pump_until([&] { return count_list_rows(d, _room_chat_item) >= 3; }));
        // The stand-in's rooms are 0, 1 and 5: the next room wraps round both ways.
        ASSERT_TRUE(pump_until([] { return room_exists(0) && room_exists(1) && room_exists(5); }));
        EXPECT_EQ(next_room_slot(1, true), 5);
        EXPECT_EQ(next_room_slot(5, true), 0);
        EXPECT_EQ(next_room_slot(0, false), 5);
        EXPECT_EQ(next_room_slot(5, false), 1);
        close_room_dialog_off_screen(d);
    });
}

TEST_F(ServiceOnStandin, AStartingGameIsReportedAndItsResultsOnlyAfterAGoodStart)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0"}));
        headless_client client;
        ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
        game_entry_data entry = listed_game_entry("Ana's Game");
        update_game_listing(_create_game_listing, &entry, 0);
        player_entry players[2] = {};
        players[0].unknown24 = 1001;
        players[1].unknown24 = 1002;
        // A game of 9000 ticks (five minutes) is announced as 300 seconds.
        new_game_parameters parameters = {};
        parameters.time_limit = 9000;
        EXPECT_EQ(service_game_status(&parameters), 300);
        report_players_to_service(42, players, 2, service_game_status(&parameters));
        EXPECT_TRUE(standin.await_line({"\"type\": 113"}));
        EXPECT_TRUE(standin.await_line({"\"type\": 111", "\"players\": [1001, 1002]"}));
        EXPECT_TRUE(standin.await_line({"\"type\": 114", "\"status\": 300"}));

        report_game_results_to_service(42, true);
        game_results *results = get_game_results();
        results->player_count = 2;
        results->game_time = 4321;
        report_game_results_to_service(42, false);
        ASSERT_TRUE(standin.await_line({"\"type\": 112"}));
        const std::vector<std::string> sent = standin.lines_with({"\"type\": 112"});
        ASSERT_EQ(sent.size(), 1u) << "no results after a failed start";
        game_results stored = *results;
        byte_swap_game_results(&stored);
        EXPECT_NE(sent[0].find(hex_of(&stored, sizeof stored)), std::string::npos);
        EXPECT_NE(sent[0].find("\"game_id\": 42"), std::string::npos);
    });
}

TEST_F(ServiceOnStandin, AGameHostedFromTheRoomCarriesTheIdentifierTheServiceGaveThePlayer)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0"}));
        headless_client client;
        // As after the login dialog: the room accepted the player, and its further
        // answers wait in the queue for the room dialog.
        ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
        const uint32 given = get_service_user_id();
        ASSERT_NE(given, 0u);

        ASSERT_TRUE(build_entry_point_cache());
        hosting_script::gathered_service_id = 0;
        hosting_script::gathered = false;
        hosting_script::until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        get_dialog_hooks().run_main_loop_pass = hosting_script::pass;
        EXPECT_FALSE(run_room_dialog(client));
        get_dialog_hooks().run_main_loop_pass = main_loop_step;
        dispose_entry_point_cache();

        EXPECT_TRUE(hosting_script::gathered);
        EXPECT_EQ(uint32(hosting_script::gathered_service_id), given);
        EXPECT_TRUE(standin.await_line({"\"type\": 104"}));
    });
}

// Twenty rooms, every one of them shown by the grid. The player first goes to room 7
// as Find's Go There takes him, and the closed grid shows room 7. Then for each room
// in turn, a press on the closed grid opens it; every room's picture is drawn whole
// (the one under the pointer too), with the markers of the rooms' counts on the
// pictures; the pointer is dragged to the middle of the room's picture, as the grid
// draws it, and released there. The room released over is the room entered (the one
// the player is in stays, with no new room login), and the one the closed grid shows.
TEST_F(ServiceOnStandin, AReleaseAtTheMiddleOfEachRoomTheGridDrawsEntersThatRoom)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        std::vector<std::string> arguments = {"--bots", "0"};
        for (int slot = 0; slot < 20; ++slot)
            arguments.insert(arguments.end(), {"--room", std::to_string(slot)});
        standin_process standin;
        ASSERT_TRUE(standin.start(arguments));
        dialog *d = open_room_dialog_off_screen();
        ASSERT_NE(d, nullptr);
        headless_client client;
        ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
        // Rooms are drawn open to the player once the room has said how many it takes.
        ASSERT_TRUE(pump_until([] { return get_room_player_limit() > 0; }));
        constexpr int16 pictures = 20;
        ASSERT_GE(icon_popup_count(d, _room_grid_item), pictures);
        std::vector<drawn_picture> alone;
        for (int16 room = 0; room < pictures; ++room)
            alone.push_back(room_art_alone(room));
        // The markers beside the counts, each in a colour of its own.
        std::vector<uint32> marker_colours;
        for (int16 marker = 0; marker < 2; ++marker) {
            const drawn_picture m = room_art_alone(marker, 1);
            marker_colours.push_back(m.at(m.width / 2, m.height / 2));
        }
        screen_rectangle interface_rect;
        get_interface_rectangle(&interface_rect);
        const auto room_logins = [&](int16 room) {
            return standin.lines_with({"\"server\": \"room" + std::to_string(room) + "\"", "\"type\": 101"}).size();
        };
        // Go There: the room dialog's choice of a player's room, outside the grid.
        ASSERT_EQ(get_room_hooks().join_next_available_room(7, true), 7);
        room_grid_select_room(d, _room_grid_item, 7);
        update_room_counts(d, 7);
        EXPECT_EQ(room_grid_selected_room(d, _room_grid_item), 7);
        // First the room the player is in, then from the last room to the first.
        std::vector<int16> order = {get_service_dialog_state()->room_slot};
        for (int16 room = int16(pictures - 1); room >= 0; --room)
            order.push_back(room);
        for (const int16 room : order) {
            const int16 before = get_service_dialog_state()->room_slot;
            const size_t logins = room_logins(room);
            const point2d closed = item_center(d, _room_grid_item);
            press_at(closed.x, closed.y);
            shapes_test::fill_bitmap(port.get(), 0);
            redraw_dialog(d);
            draw();
            std::vector<screen_rectangle> blocks;
            for (int16 shown = 0; shown < pictures; ++shown) {
                blocks.push_back(where_drawn(port.get(), alone[size_t(shown)]));
                EXPECT_GT(rectangle_width(&blocks.back()), 0) << "room " << shown << " is not drawn whole";
            }
            screen_rectangle panel;
            get_dialog_item_rect(d, _room_grid_item, &panel);
            offset_rectangle(&panel, d->rect.left, d->rect.top);
            int outside = 0;
            for (int y = panel.top; y < panel.bottom; ++y)
                for (int x = panel.left; x < panel.right; ++x) {
                    const uint32 pixel = shapes_test::pixel_at(port.get(), x, y);
                    const point2d at{int16(x), int16(y)};
                    if (std::find(marker_colours.begin(), marker_colours.end(), pixel) != marker_colours.end() &&
                        std::none_of(blocks.begin(), blocks.end(),
                                     [&](const screen_rectangle &b) { return point_in_rectangle(&b, &at); }))
                        ++outside;
                }
            EXPECT_EQ(outside, 0) << "pixels of the counts' markers off the rooms' pictures";
            const screen_rectangle &block = blocks[size_t(room)];
            if (rectangle_width(&block) == 0) {
                release_at(closed.x, closed.y);
                idle_events(12);
                continue;
            }
            const int16 x = int16(interface_rect.left + (block.left + block.right) / 2);
            const int16 y = int16(interface_rect.top + (block.top + block.bottom) / 2);
            hold_at(x, y);
            release_at(x, y);
            idle_events(12);
            EXPECT_EQ(get_service_dialog_state()->state, _service_in_room) << room;
            EXPECT_EQ(get_service_dialog_state()->room_slot, room) << "released over room " << room;
            EXPECT_EQ(room_grid_selected_room(d, _room_grid_item), room);
            EXPECT_EQ(room_logins(room), logins + (room == before ? 0 : 1)) << room;
        }
        close_room_dialog_off_screen(d);
    });
}

// A room whose list counted no games sends 46 at once as the player enters it: his
// room's cell in the grid counts the games and players of the lists he sees, the
// other rooms' cells the room list's counts.
TEST_F(ServiceOnStandin, TheOwnRoomsCellCountsTheListsThePlayerSees)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "2", "--game-burst", "46", "--room", "0", "--room", "1"}));
        dialog *d = open_room_dialog_off_screen();
        ASSERT_NE(d, nullptr);
        headless_client client;
        ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
        ASSERT_EQ(get_service_dialog_state()->room_slot, 0);
        // The room's own bot game and the burst.
        ASSERT_TRUE(pump_until([&] { return count_list_rows(d, _room_games_item) == 47; }))
            << count_list_rows(d, _room_games_item);
        int16 listed_games = 0, listed_players = 0, other_games = 0, other_players = 0;
        uint32 address = 0;
        uint16 port = 0;
        int16 flags = 0;
        ASSERT_TRUE(get_room_info(0, &listed_players, &listed_games, &address, &port, &flags));
        ASSERT_TRUE(get_room_info(1, &other_players, &other_games, &address, &port, &flags));
        EXPECT_EQ(listed_games, 1) << "the room list counted the bot's game alone";
        EXPECT_EQ(room_grid_cell_count(0, 1), 47);
        EXPECT_EQ(room_grid_cell_count(0, 0), count_list_rows(d, _room_players_item));
        EXPECT_EQ(room_grid_cell_count(1, 1), other_games);
        EXPECT_EQ(room_grid_cell_count(1, 0), other_players);
        close_room_dialog_off_screen(d);
    });
}
