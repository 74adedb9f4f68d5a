// The client on the stand-in service, each test in a network namespace of its own:
// the login and its authentication, keep-alives both ways, a room that drops or never
// answers, the room dialog's lists (off-screen), the reports of a game, and a game
// hosted through the real room dialog carrying the player's identifier of the service.
#include "bitmap_dialogs/dialog_fixture.h"
#include "networking/netmodule/network_namespace.h"
#include "online_fixture.h"

#include "interface/entry_point_cache.h"
#include "networking/game_parameters_dialog.h"
#include "networking/gather_dialogs.h"
#include "networking/network_game.h"
#include "networking/setup_dialogs.h"
#include "program/dialog_input.h"
#include "program/main_loop.h"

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

} // namespace

TEST_F(ServiceOnStandin, TheStandinChecksTheSaltedPasswordAndRefusesAWrongOne)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--account", "ana:rosebud", "--bots", "0"}));
        headless_client client;
        EXPECT_EQ(client.log_in("ana", "tulip"), _service_refused_user);
        EXPECT_TRUE(standin.await_line({"\"type\": 109", "\"accepted\": false"}));
        disconnect_from_service();
        EXPECT_EQ(client.log_in("ana", "rosebud"), _service_in_room) << standin.errors();
        EXPECT_EQ(get_service_dialog_state()->room_slot, 0);
        EXPECT_TRUE(standin.await_line({"\"type\": 109", "\"accepted\": true"}));
        EXPECT_TRUE(standin.await_line({"\"server\": \"room0\"", "\"type\": 101", "\"ticket_known\": true"}));
        EXPECT_TRUE(standin.await_line({"\"server\": \"room0\"", "\"type\": 103", "\"name\": \"ana\""}));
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
        new_game_parameters parameters;
        set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
        game_entry_data entry = listed_game_entry("Ana's Game");
        EXPECT_FALSE(run_service_room_loop(&parameters, &entry, &client.local, get_network_start_words(), true));
        get_dialog_hooks().run_main_loop_pass = main_loop_step;
        dispose_entry_point_cache();

        EXPECT_TRUE(hosting_script::gathered);
        EXPECT_EQ(uint32(hosting_script::gathered_service_id), given);
        EXPECT_TRUE(standin.await_line({"\"type\": 104"}));
    });
}
