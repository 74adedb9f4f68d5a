// The client against a service that misbehaves, each case in a network namespace of its
// own with the stand-in's fault switch: the login and room dialogs run as the game runs
// them (their modal passes, each polling the connection), a script answering them one
// action a pass. Every case ends in the notice it expects, or in none, and a menu the
// player can use; none crashes, freezes or silently loses what the service sent.
#include "networking/netmodule/network_namespace.h"
#include "online_fixture.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/tabbed_button_control.h"
#include "interface/report_controls.h"
#include "online/online_settings.h"
#include "online/service_protocol.h"
#include "online/service_search_dialogs.h"
#include "online/service_texts.h"
#include "program/dialog_input.h"
#include "program/main_loop.h"
#include "tag_files/tag_files.h"

#include <cstring>
#include <string>
#include <vector>

using namespace online_test;

namespace {

using fault_clock = std::chrono::steady_clock;

// One action a pass: notices are read and closed, the login progress is cancelled
// when the case says so, the room dialog left once its condition holds; past its time
// the script closes whatever is open. The test's clock moves on by a step each pass.
struct fault_script {
    static inline std::vector<std::string> notices;
    static inline std::vector<std::string> progress_texts;   // each text the progress showed, in turn
    static inline uint32 first_notice_at = 0;                // the test's clock when a notice was first seen
    static inline std::function<bool()> cancel_login;
    static inline std::function<bool()> leave_room;
    // A notice stays up while this holds (until the script's time is up).
    static inline std::function<bool()> hold_notice;
    // Called at each pass the progress of a room choice is in front.
    static inline std::function<void()> watch_progress;
    static inline bool endpoint_open_at_notice = false;   // when the first notice was seen
    static inline uint32 clock_step = 0;
    static inline uint32 speed = 20;
    static inline fault_clock::time_point until;
    static inline fault_clock::time_point last_pass;
    static inline double longest_gap = 0;   // seconds between two passes
    static inline bool saw_room = false;
    static inline bool info_arrived = false;
    static inline dialog *notice_seen = nullptr;   // the notice held up, counted already

    // The test's clock runs `clock_speed` times as fast as the real one.
    static void start(int seconds, uint32 step, uint32 clock_speed = 20)
    {
        notices.clear();
        progress_texts.clear();
        first_notice_at = 0;
        cancel_login = [] { return false; };
        leave_room = [] { return false; };
        hold_notice = [] { return false; };
        watch_progress = [] {};
        endpoint_open_at_notice = false;
        clock_step = step;
        speed = clock_speed;
        until = fault_clock::now() + std::chrono::seconds(seconds);
        last_pass = fault_clock::now();
        longest_gap = 0;
        saw_room = false;
        info_arrived = false;
        notice_seen = nullptr;
        get_dialog_hooks().run_main_loop_pass = pass;
    }
    static void stop() { get_dialog_hooks().run_main_loop_pass = main_loop_step; }

    static void pass()
    {
        const fault_clock::time_point now = fault_clock::now();
        longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last_pass).count());
        last_pass = now;
        main_loop_step();
        // The test's clock runs (by default) twenty times as fast as the real one: the
        // stand-in answers within a few of its steps, and a limit of seconds passes in
        // a few hundred passes.
        if (clock_step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(clock_step / speed));
            fake_clock.fetch_add(clock_step);
        }
        dialog *front = get_frontmost_dialog();
        if (!front)
            return;
        const bool late = now > until;
        if (front == get_service_dialog_flags()->room_dialog) {
            saw_room = true;
            if (late || leave_room())
                dialog_input::click_front(_room_leave_item);
            return;
        }
        if (get_service_dialog_flags()->player_info_running) {
            info_arrived = info_arrived || get_service_dialog_flags()->player_info_arrived;
            if (late || info_arrived)
                dialog_input::click_front(2);
            return;
        }
        // The progress and the notices share a dialog: a notice's button says OK.
        char text[256] = "", label[maximum_button_label_length + 1] = "";
        get_static_text(front, 1, text, sizeof text);
        get_button_label(front, 2, label);
        if (std::strcmp(label, service_text(_notice_button_text)) == 0) {
            if (notice_seen != front) {
                notice_seen = front;
                if (notices.empty()) {
                    first_notice_at = fake_clock.load();
                    endpoint_open_at_notice = service_endpoint_open();
                }
                notices.push_back(text);
            }
            if (late || !hold_notice()) {
                notice_seen = nullptr;
                dialog_input::click_front(2);
            }
            return;
        }
        if (progress_texts.empty() || progress_texts.back() != text)
            progress_texts.push_back(text);
        watch_progress();
        if (late || cancel_login())
            dialog_input::click_front(2);
    }
};

class ServiceFaults : public online_fixture {
protected:
    void TearDown() override
    {
        fault_script::stop();
        for (const char *key : {"service-send-limit", "service-answer-limit", "service-packet-limit"})
            oker_insertconfig(key, "0");
        online_fixture::TearDown();
    }
};

// The login entry as the network set-up calls it.
int16 run_fault_login(headless_client &client, const char *user = "ana")
{
    std::strncpy(client.local.appearance.name, user, 31);
    game_entry_data entry = {};
    return run_service_login_dialog(&entry, &client.local, user, "x");
}

struct room_case {
    const char *fault;
    const char *setting;   // a time limit the case lowers, or none
    const char *notice;    // nullptr: the room works on and the script leaves it
};

struct login_case {
    const char *fault;
    int tries;
    const char *notice;   // the text the player is shown
    int16 answer;         // what the network set-up is told
};

} // namespace

TEST_F(ServiceFaults, EveryLoginAServerSpoilsEndsInANoticeThatSaysWhatHappened)
{
    const login_case cases[] = {
        // Rooms that answer a room login with a room list: the choice tries each once.
        {"room-list-on-room-login", 1, service_text(_no_room_text), _login_failed},
        // A login server that closes at once, before or after the open returned. A
        // service the game could not talk to leaves the player at the set-up, where he
        // may choose the local network instead.
        {"close-at-once", 10, service_text(_no_connection_text), _login_back_to_setup},
        {"silent-login", 1, "The service did not answer the login.", _login_back_to_setup},
        {"plain-password", 1, "The service asked for the password in plain text, which this game does not send.",
         _login_back_to_setup},
    };
    for (const login_case &c : cases)
        RUN_IN_NETWORK_NAMESPACE([&] {
            standin_process standin;
            ASSERT_TRUE(standin.start({"--bots", "0", "--fault", c.fault})) << c.fault;
            headless_client client;
            for (int i = 0; i < c.tries; ++i) {
                fault_script::start(30, 100);
                EXPECT_EQ(run_fault_login(client), c.answer) << c.fault;
                fault_script::stop();
                ASSERT_EQ(fault_script::notices.size(), 1u) << c.fault << " try " << i;
                EXPECT_EQ(fault_script::notices[0], c.notice) << c.fault;
                EXPECT_FALSE(service_endpoint_open()) << c.fault;
            }
        });
}

TEST_F(ServiceFaults, ThePlayerCancelsARoomChoiceWhileItWaitsForARoom)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0", "--fault", "silence", "--room", "0", "--room", "1", "--room", "2",
                                   "--room", "3", "--room", "4", "--room", "5"}));
        headless_client client;
        // The clock stands still: only the player ends the wait for the first room.
        fault_script::start(30, 0);
        fault_script::cancel_login = [&] { return !standin.lines_with({"\"type\": 103"}).empty(); };
        EXPECT_EQ(run_fault_login(client), _login_failed);
        fault_script::stop();
        EXPECT_TRUE(fault_script::notices.empty()) << fault_script::notices[0];
        EXPECT_EQ(get_service_dialog_state()->state, _service_not_connected);
        EXPECT_EQ(standin.lines_with({"\"type\": 101"}).size(), 1u) << "no room after the cancel";
    });
}

TEST_F(ServiceFaults, ARoomThatMisbehavesEndsTheRoomDialogWithItsNoticeAndNeverFreezesIt)
{
    const room_case cases[] = {
        {"stop-reading", "service-send-limit", "The service stopped taking what this game sends, so the connection "
                                               "was closed."},
        {"cut-packet", nullptr, "The service stopped in the middle of a message, so the connection was closed."},
        // Packets of the largest length, then a long one and a hundred short ones at
        // once: every one is read, and the stream goes on to the version query.
        {"ring-edge", nullptr, nullptr},
    };
    for (const room_case &c : cases)
        RUN_IN_NETWORK_NAMESPACE([&] {
            standin_process standin;
            ASSERT_TRUE(standin.start({"--bots", "0", "--fault", c.fault})) << c.fault;
            if (c.setting)
                oker_insertconfig(c.setting, "1000");
            headless_client client;
            ASSERT_EQ(client.log_in("ana", "x"), _service_in_room) << c.fault;
            fault_script::start(60, 100);
            int16 players = 0;
            fault_script::leave_room = [&] {
                players = count_list_rows(get_service_dialog_flags()->room_dialog, _room_players_item);
                // The room's first list may have been read before the dialog opened.
                return !c.notice && players >= 100 && !standin.lines_with({"\"type\": 115"}).empty();
            };
            EXPECT_FALSE(run_room_dialog(client));
            fault_script::stop();
            EXPECT_TRUE(fault_script::saw_room) << c.fault;
            EXPECT_LT(fault_script::longest_gap, 3.0) << c.fault << ": a pass of the room dialog waited";
            if (c.notice) {
                ASSERT_EQ(fault_script::notices.size(), 1u) << c.fault;
                EXPECT_EQ(fault_script::notices[0], c.notice) << c.fault;
                EXPECT_FALSE(service_endpoint_open()) << c.fault;
            } else {
                EXPECT_TRUE(fault_script::notices.empty()) << c.fault << ": " << fault_script::notices[0];
                EXPECT_GE(players, 100) << "the hundred who came behind the long messages";
                EXPECT_FALSE(standin.lines_with({"\"server\": \"room0\"", "\"type\": 115"}).empty());
            }
        });
}

TEST_F(ServiceFaults, ThePlayerInformationOfAPlayerNamedOtherThanHisAccountArrives)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0"}));
        dialog *d = open_room_dialog_off_screen();
        ASSERT_NE(d, nullptr);
        headless_client client;
        ASSERT_EQ(client.log_in("ana", "x", 60, "Ana the Bold"), _service_in_room);
        // The player's own row, as the room's player list holds it.
        player_list_row row = {};
        row.entry = client.local;
        row.player_id = get_service_user_id();
        fault_script::start(30, 0);
        run_player_info_dialog(&row);
        fault_script::stop();
        EXPECT_TRUE(fault_script::info_arrived);
        EXPECT_STREQ(get_service_dialog_flags()->player_info.player_name, "Ana the Bold");
        EXPECT_TRUE(standin.await_line({"\"type\": 121"}));
        close_room_dialog_off_screen(d);
    });
}

TEST_F(ServiceFaults, ThePlayerCancelsARoomChoiceStartedFromTheRoomDialog)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0", "--fault", "silent-other-rooms", "--room", "0", "--room", "1",
                                   "--room", "2"}));
        // The machine's clock: a wait that runs no dialog pass ends all the same.
        get_online_hooks().milliseconds = [] {
            return uint32(std::chrono::duration_cast<std::chrono::milliseconds>(
                              fault_clock::now().time_since_epoch()).count());
        };
        headless_client client;
        ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
        fault_script::start(60, 0);
        bool chosen = false;
        fault_script::leave_room = [&] {
            // A click in the room grid: the choice starts inside the room dialog's pass.
            if (!chosen) {
                chosen = true;
                get_room_hooks().join_next_available_room(1, true);
            }
            return false;
        };
        fault_script::cancel_login = [&] {
            return !standin.lines_with({"\"server\": \"room1\"", "\"type\": 101"}).empty();
        };
        const auto start = fault_clock::now();
        EXPECT_FALSE(run_room_dialog(client));
        fault_script::stop();
        EXPECT_TRUE(chosen);
        // The progress says which room is being entered, not that the player logs in.
        char entering[256];
        format_service_text(entering, sizeof entering, _entering_room_text, {room_name(1)});
        EXPECT_EQ(fault_script::progress_texts, std::vector<std::string>{entering});
        EXPECT_LT(fault_script::longest_gap, 1.0) << "the dialogs stopped while a silent room was waited for";
        EXPECT_LT(std::chrono::duration<double>(fault_clock::now() - start).count(), 20.0);
        EXPECT_TRUE(fault_script::notices.empty()) << fault_script::notices[0];
        EXPECT_TRUE(standin.lines_with({"\"server\": \"room2\"", "\"type\": 101"}).empty()) << "no room after the cancel";
        EXPECT_EQ(standin.lines_with({"\"server\": \"room0\"", "\"type\": 101"}).size(), 1u) << "no room after the cancel";
    });
}

TEST_F(ServiceFaults, ALoginServerThatNeverAnswersTheConnectionLeavesTheProgressResponsive)
{
    // In the test's namespace an address off the loopback is routed into it and dropped
    // there: the connection is never answered, neither accepted nor refused.
    RUN_IN_NETWORK_NAMESPACE([&] {
        headless_client client;
        for (const bool cancel : {true, false}) {
            fault_script::start(30, 100);
            int passes = 0;
            fault_script::cancel_login = [&] { return cancel && ++passes > 20; };
            login_settings settings = {};
            std::strcpy(settings.product_code, "VASK");
            std::strcpy(settings.user_name, "ana");
            service_dialog_state *state = get_service_dialog_state();
            state->state = _service_logging_in;
            const int16 outcome = run_login_progress_dialog(service_text(_logging_in_text), "10.77.0.2", &settings,
                                                            service_event_proc, state);
            fault_script::stop();
            // Without a cancel the connection is given up at its limit (5 s of the
            // test's clock).
            EXPECT_EQ(outcome, cancel ? _service_cancelled : _service_no_connection) << cancel;
            EXPECT_LT(fault_script::longest_gap, 1.0) << cancel << ": a pass waited for the connection";
            disconnect_from_service();
            EXPECT_FALSE(service_endpoint_open());
        }
    });
}

// A server that sends a byte at a time, one every two seconds: no byte finishes the
// packet, and neither the packet's limit nor the login's answer limit takes such a
// byte for news. The login ends in its notice, and so does a room whose echo of the
// player's chat line trickles, each within its limit of the wait's start and a few
// passes. Here the test's clock runs at the real clock's pace.
TEST_F(ServiceFaults, AServerThatTricklesItsBytesIsGivenUpWithinTheLimit)
{
    struct trickle_case {
        const char *fault;
        const char *lowered;   // the limit lowered; the other stays at its default
        const char *notice;
    };
    const char *cut_off = "The service stopped in the middle of a message, so the connection was closed.";
    const trickle_case cases[] = {
        {"trickle", "service-packet-limit", cut_off},
        {"trickle", "service-answer-limit", "The service did not answer the login."},
        {"trickle-in-room", "service-packet-limit", cut_off},
    };
    constexpr uint32 limit = 5000, step = 100;
    // Besides the limit: the pass that brings the first byte, the poll that gives the
    // connection up, the pass that reads the notice, and the stand-in's own delay.
    constexpr uint32 passes_besides = 5 * step;
    for (const trickle_case &c : cases)
        RUN_IN_NETWORK_NAMESPACE([&] {
            standin_process standin;
            ASSERT_TRUE(standin.start({"--bots", "0", "--fault", c.fault, "--trickle-interval", "2"})) << c.fault;
            oker_insertconfig(c.lowered, "5000");
            headless_client client;
            uint32 waiting_since = 0;
            if (std::strcmp(c.fault, "trickle") == 0) {
                fault_script::start(60, step, 1);
                waiting_since = fake_clock.load();
                EXPECT_EQ(run_fault_login(client), _login_back_to_setup) << c.lowered;
                fault_script::stop();
            } else {
                ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
                fault_script::start(60, step, 1);
                bool chatted = false;
                fault_script::leave_room = [&] {
                    // Once the room has answered what the player's lists asked and
                    // nothing waits unread, a chat line (as the send button sends it):
                    // its echo is the first packet the room trickles.
                    const bool settled = service_queue_room() == service_queue_size - 1 &&
                                         !standin.lines_with({"\"type\": 118"}).empty() &&
                                         !standin.lines_with({"\"type\": 119"}).empty();
                    if (!chatted && settled) {
                        waiting_since = fake_clock.load();
                        send_room_chat_line(get_service_dialog_flags()->room_dialog, "anyone here?", 0);
                        chatted = true;
                    }
                    return false;
                };
                EXPECT_FALSE(run_room_dialog(client));
                fault_script::stop();
                EXPECT_TRUE(standin.await_line({"\"type\": 200", "anyone here?"}));
            }
            ASSERT_EQ(fault_script::notices.size(), 1u) << c.fault << " " << c.lowered;
            EXPECT_EQ(fault_script::notices[0], c.notice) << c.fault;
            const uint32 waited = fault_script::first_notice_at - waiting_since;
            EXPECT_GE(waited, limit) << c.fault << " " << c.lowered;
            EXPECT_LE(waited, limit + passes_besides) << c.fault << " " << c.lowered;
            EXPECT_FALSE(service_endpoint_open()) << c.fault;
            EXPECT_FALSE(standin.lines_with({"\"event\": \"trickled\""}).empty()) << "the server trickled";
        });
}

// Rooms that take the room login and never answer: each would be waited out for five
// seconds, sixteen of them for eighty. The choice tries rooms for twenty seconds in
// all, the progress naming each room it tries, and ends in the no-room notice.
TEST_F(ServiceFaults, AChoiceAmongRoomsThatNeverAnswerIsBoundedAndNamesEachRoomTried)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        std::vector<std::string> arguments = {"--bots", "0", "--fault", "silence"};
        for (int slot = 0; slot < 16; ++slot)
            arguments.insert(arguments.end(), {"--room", std::to_string(slot)});
        standin_process standin;
        ASSERT_TRUE(standin.start(arguments));
        headless_client client;
        constexpr uint32 step = 100;
        fault_script::start(60, step);
        const uint32 start = fake_clock.load();
        EXPECT_EQ(run_fault_login(client), _login_failed);
        fault_script::stop();
        ASSERT_EQ(fault_script::notices.size(), 1u);
        EXPECT_EQ(fault_script::notices[0], service_text(_no_room_text));
        // The login's own exchange takes a few passes besides the choice's bound.
        EXPECT_LE(fault_script::first_notice_at - start, default_service_room_choice_limit + 20 * step);
        const size_t tried = standin.lines_with({"\"type\": 101"}).size();
        EXPECT_GE(tried, 3u);
        EXPECT_LE(tried, 5u) << "rooms tried past the choice's bound";
        // Each room tried was named while it was waited for, in the order tried.
        std::vector<std::string> named;
        for (const std::string &text : fault_script::progress_texts)
            if (text != service_text(_logging_in_text))
                named.push_back(text);
        ASSERT_EQ(named.size(), tried);
        for (size_t i = 0; i < tried; ++i) {
            char expected[256];
            format_service_text(expected, sizeof expected, _entering_room_text, {room_name(int16(i))});
            EXPECT_EQ(named[i], expected);
            EXPECT_EQ(standin.lines_with({"\"type\": 101", "\"server\": \"room" + std::to_string(i) + "\""}).size(), 1u);
        }
    });
}

// Rooms that take the room login and answer it only seconds later, after the choice
// gave them up: the choice at the login, and one the player starts from the room
// dialog. At the login twenty seconds of rooms end in the no-room notice, the
// connection to the last room tried already closed: its answer, which comes while the
// notice is up, is never read, and the player is in no room. From the room dialog the
// room the player left, which answers at once, is tried again before the choice gives
// up: he is back in it, told so, and no late room is entered behind the notice.
TEST_F(ServiceFaults, ARoomChoiceThatGivesUpClosesTheLastRoomTriedAndEntersNoRoomThatAnswersLate)
{
    struct late_case {
        bool from_room_dialog;
        std::vector<int> slots;   // the first answers at once, the others late
    };
    const late_case cases[] = {
        // The login's choice begins at slot 0 and gives up before slot 19.
        {false, {19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // The player is in slot 0 and chooses slot 6.
        {true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const late_case &c : cases)
        RUN_IN_NETWORK_NAMESPACE([&] {
            std::vector<std::string> arguments = {"--bots", "0", "--fault", "late-other-rooms", "--late-answer", "2"};
            for (const int slot : c.slots)
                arguments.insert(arguments.end(), {"--room", std::to_string(slot)});
            standin_process standin;
            ASSERT_TRUE(standin.start(arguments)) << c.from_room_dialog;
            const std::string first_room = "\"server\": \"room" + std::to_string(c.slots[0]) + "\"";
            headless_client client;
            if (c.from_room_dialog) {
                ASSERT_EQ(client.log_in("ana", "x"), _service_in_room);
            }
            fault_script::start(60, 100);
            // The notice stays up until every room given up has answered.
            fault_script::hold_notice = [&] {
                size_t late_logins = 0;
                for (const std::string &line : standin.lines_with({"\"type\": 101"}))
                    late_logins += line.find(first_room) == std::string::npos;
                return standin.lines_with({"\"late answer\""}).size() < late_logins;
            };
            if (c.from_room_dialog) {
                bool chosen = false;
                fault_script::leave_room = [&] {
                    // A click in the room grid: the choice starts inside the room dialog's pass.
                    if (!chosen) {
                        chosen = true;
                        get_room_hooks().join_next_available_room(6, true);
                    }
                    return false;
                };
                EXPECT_FALSE(run_room_dialog(client));
            } else {
                EXPECT_EQ(run_fault_login(client), _login_failed);
            }
            fault_script::stop();
            ASSERT_EQ(fault_script::notices.size(), 1u) << c.from_room_dialog;
            if (c.from_room_dialog) {
                // The room the player left answers at once: the choice goes back to it
                // before it gives up, and the player is told so.
                char expected[256];
                format_service_text(expected, sizeof expected, _chosen_room_not_entered_text,
                                    {room_name(6), room_name(0)});
                EXPECT_EQ(fault_script::notices[0], expected);
                EXPECT_EQ(standin.lines_with({first_room, "\"type\": 101"}).size(), 2u);
            } else {
                EXPECT_EQ(fault_script::notices[0], service_text(_no_room_text));
                EXPECT_FALSE(fault_script::endpoint_open_at_notice) << "a room is still connected";
            }
            const std::vector<std::string> answers = standin.lines_with({"\"late answer\""});
            EXPECT_GE(answers.size(), 3u) << c.from_room_dialog;
            for (const std::string &answer : answers)
                EXPECT_NE(answer.find("\"open\": false"), std::string::npos) << c.from_room_dialog << ": " << answer;
            // A room the client had entered would have been asked for its buddies.
            for (const std::string &request : standin.lines_with({"\"type\": 118"}))
                EXPECT_NE(request.find(first_room), std::string::npos) << c.from_room_dialog << ": " << request;
            if (!c.from_room_dialog) {
                EXPECT_FALSE(service_endpoint_open());
            }
        });
}

// A game found by a search, in a room that takes the room login and never answers: the
// join tries the game's room, gives it up and goes on to the next room, which it
// enters. The player is told that the game's room could not be entered, and stays in
// the room dialog, in the room entered.
TEST_F(ServiceFaults, AJoinThatCannotEnterItsGamesRoomSaysSo)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        constexpr int16 game_room = 2;
        uint8 description[maximum_game_description_size];
        game_entry_data listed = listed_game_entry("Ana's Far Game");
        const int32 length = build_game_description(&listed, game_room, get_data_checksum(), description);
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0", "--fault", "silent-other-rooms", "--room", "0", "--room", "1",
                                   "--room", "2", "--game", "2=" + hex_of(description, size_t(length))}));
        headless_client client;
        ASSERT_EQ(client.log_in("bea", "x"), _service_in_room);
        fault_script::start(60, 100);
        int step = 0;
        fault_script::leave_room = [&] {
            dialog *d = get_service_dialog_flags()->room_dialog;
            switch (step) {
            case 0: {
                // A search for the game: it is found in the games of every room.
                game_search_query query = {};
                query.game_type = -1;
                std::strcpy(query.game_name, "Far Game");
                set_game_search_query(&query);
                step = 1;
                return false;
            }
            case 1:
                // The found games' tab, and the game chosen there.
                if (count_list_rows(d, _room_online_games_item) == 0)
                    return false;
                set_current_tab(d, _room_game_tabs_item, 1);
                show_dialog_item(d, _room_games_item, 0);
                show_dialog_item(d, _room_online_games_item, 1);
                dialog_input::click_row(d, _room_online_games_item, 0);
                step = 2;
                return false;
            case 2:
                if (!dialog_item_enabled(d, _room_join_item))
                    return false;
                dialog_input::click_front(_room_join_item);
                step = 3;
                return false;
            default:
                // The join is over, and the room dialog is still there.
                step = 4;
                return true;
            }
        };
        EXPECT_FALSE(run_room_dialog(client, "Bea's Game"));
        fault_script::stop();
        EXPECT_EQ(step, 4) << "the room dialog after the join";
        EXPECT_EQ(fault_script::notices, std::vector<std::string>{service_text(_join_room_not_entered_text)});
        // The game's room was tried first, then the next one.
        char entering[256];
        format_service_text(entering, sizeof entering, _entering_room_text, {room_name(game_room)});
        ASSERT_FALSE(fault_script::progress_texts.empty());
        EXPECT_EQ(fault_script::progress_texts[0], entering);
        EXPECT_EQ(standin.lines_with({"\"server\": \"room2\"", "\"type\": 101"}).size(), 1u);
        EXPECT_EQ(get_service_dialog_state()->room_slot, 0);
    });
}

// The join notice of the service says why a game cannot be joined in a sentence of its
// own: no heading above it promises a list of what the game needs.
TEST_F(ServiceFaults, AJoinNoticeShowsItsReasonWithoutAHeadingThatPromisesAList)
{
    static std::vector<std::string> shown;
    for (const int16 reason : {_join_data_differs_text, _join_game_under_way_text}) {
        shown.clear();
        get_dialog_hooks().run_main_loop_pass = [] {
            main_loop_step();
            dialog *front = get_frontmost_dialog();
            if (!front || !shown.empty())
                return;
            for (int16 item = 2; item <= join_notice_heading_item; ++item) {
                char text[256] = "";
                get_static_text(front, item, text, sizeof text);
                if (dialog_item_visible(front, item) && text[0])
                    shown.push_back(text);
            }
            dialog_input::click_front(1);
        };
        show_join_game_failed(service_text(reason));
        EXPECT_EQ(shown, std::vector<std::string>{service_text(reason)});
    }
    get_dialog_hooks().run_main_loop_pass = main_loop_step;
}

// A room that stops reading right after the room login and then sends little: one
// burst of keep-alives, whose answers fill its small buffer, and nothing more. The
// send limit runs from the first byte it did not take, not from when this machine's
// socket buffer (megabytes, which the answers never fill) is full: the notice comes at
// the limit. A chat line sent two thirds of the way through does not appear as said.
TEST_F(ServiceFaults, ARoomThatStopsReadingIsGivenUpAtTheSendLimitFromItsFirstByteNotTaken)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        standin_session service({"--bots", "0", "--fault", "stop-reading-quietly"});
        ASSERT_TRUE(service.started);
        ASSERT_EQ(service.logged_in, _service_in_room);
        constexpr uint32 step = 100;
        fault_script::start(60, step);
        const uint32 stopped = fake_clock.load();
        const uint32 limit = default_service_send_limit;
        const char *line = "is anyone still there?";
        bool chatted = false;
        int16 own_lines = 0;
        fault_script::leave_room = [&] {
            dialog *d = get_service_dialog_flags()->room_dialog;
            if (!chatted && fake_clock.load() - stopped >= limit * 2 / 3) {
                chatted = true;
                set_edit_control_text(d, _room_chat_field_item, line);
                enable_dialog_item(d, _room_send_item, 1);
                dialog_input::click_front(_room_send_item);
            }
            for (int16 row = 0; row < count_list_rows(d, _room_chat_item); ++row) {
                chat_row r{};
                int16 size = int16(sizeof r);
                get_list_row_data(d, _room_chat_item, row, &r, &size);
                own_lines = int16(own_lines + (std::strstr(r.text, "anyone still") != nullptr));
            }
            return false;
        };
        EXPECT_FALSE(run_room_dialog(service.client));
        fault_script::stop();
        EXPECT_TRUE(chatted);
        EXPECT_EQ(own_lines, 0) << "a line the room never took shown as said";
        ASSERT_EQ(fault_script::notices.size(), 1u);
        EXPECT_EQ(fault_script::notices[0], "The service stopped taking what this game sends, so the connection was "
                                            "closed.");
        // The limit, and the passes that fill the room's small buffer and read the notice.
        // The test's clock counts passes, the sockets real time: on a loaded machine more
        // passes go by before the buffer is full (34.2 s was seen with the sanitizers
        // beside other tests), still far short of the minute that waiting for this
        // machine's socket buffer to fill would take.
        EXPECT_GE(fault_script::first_notice_at - stopped, limit);
        EXPECT_LE(fault_script::first_notice_at - stopped, limit + 100 * step);
        EXPECT_FALSE(service_endpoint_open());
    });
}

// The player, in room 0 of twenty, chooses room 3 in the grid, which takes the room
// login and never answers. With the other rooms working the choice goes on to room 4;
// with every other room silent it goes back to room 0 before it gives up. Either way
// he is told that room 3 could not be entered and which room he is in, and stays in
// the room dialog; behind the progress the room dialog no longer shows the players
// and the lines of the room he left.
TEST_F(ServiceFaults, ARoomChosenThatCannotBeEnteredIsToldWithTheRoomThePlayerIsIn)
{
    struct silent_case {
        const char *what;
        std::vector<std::string> fault;
        int16 ends_in;
    };
    const silent_case cases[] = {
        {"room 3 silent", {"--silent-room", "3"}, 4},
        {"every other room silent", {"--fault", "silent-other-rooms"}, 0},
    };
    for (const silent_case &c : cases)
        RUN_IN_NETWORK_NAMESPACE([&] {
            std::vector<std::string> arguments = {"--bots", "0"};
            arguments.insert(arguments.end(), c.fault.begin(), c.fault.end());
            for (int slot = 0; slot < 20; ++slot)
                arguments.insert(arguments.end(), {"--room", std::to_string(slot)});
            standin_session service(arguments);
            ASSERT_TRUE(service.started) << c.what;
            ASSERT_EQ(service.logged_in, _service_in_room) << c.what;
            ASSERT_EQ(get_service_dialog_state()->room_slot, 0);
            fault_script::start(60, 100);
            int16 step = 0;
            int16 entered = NONE;
            int16 players_behind = 0, lines_behind = 0;
            fault_script::leave_room = [&] {
                dialog *d = get_service_dialog_flags()->room_dialog;
                if (step == 0) {
                    // The room's welcome and the player's own row first.
                    if (count_list_rows(d, _room_chat_item) == 0 || count_list_rows(d, _room_players_item) == 0)
                        return false;
                    step = 1;
                    // A release over room 3 in the grid: the choice runs inside the pass.
                    entered = get_room_hooks().join_next_available_room(3, true);
                    return false;
                }
                return true;
            };
            fault_script::watch_progress = [&] {
                dialog *d = get_service_dialog_flags()->room_dialog;
                players_behind = max_of<int16>(players_behind, count_list_rows(d, _room_players_item));
                lines_behind = max_of<int16>(lines_behind, count_list_rows(d, _room_chat_item));
            };
            EXPECT_FALSE(run_room_dialog(service.client));
            fault_script::stop();
            EXPECT_EQ(step, 1) << c.what;
            EXPECT_EQ(entered, c.ends_in) << c.what;
            char expected[256];
            format_service_text(expected, sizeof expected, _chosen_room_not_entered_text,
                                {room_name(3), room_name(c.ends_in)});
            EXPECT_EQ(fault_script::notices, std::vector<std::string>{expected}) << c.what;
            EXPECT_EQ(players_behind, 0) << c.what << ": the players of the room left, behind the progress";
            EXPECT_EQ(lines_behind, 0) << c.what << ": the lines of the room left, behind the progress";
            EXPECT_EQ(service.standin.lines_with({"\"server\": \"room3\"", "\"type\": 101"}).size(), 1u) << c.what;
        });
}
