// The network set-up's dialogs opened for real from the sample data and answered by a
// script, as a player answers them: a game name of blanks alone cannot be confirmed,
// in the game parameters dialog nor when creating a game; a player limit of one is
// taken as two; joining needs a listed game or a typed address. The join dialog looks
// for games on the local network, so it runs in a network namespace of the test's own;
// there a game another process creates comes into its list and leaves it after its
// host quits.
#include "menu_fixture.h"

#include "networking/netmodule/lan_enumeration.h"
#include "networking/netmodule/network_namespace.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_lockstep.h"
#include "networking/transport.h"
#include "networking/setup_dialogs.h"

#include "networking/game_packets.h"
#include "networking/game_parameters_dialog.h"
#include "networking/gather_dialogs.h"
#include "networking/network_preferences.h"
#include "interface/player_list_controls.h"
#include "networking/network_teams.h"
#include "interface/game_list_controls.h"
#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/number_control.h"
#include "bitmap_dialogs/popup_control.h"
#include "online/service_texts.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace {

using namespace menu_test;

class network_setup_dialogs : public menu_folder {
protected:
    // Opens the join dialog as Tamsin, the steps queued before doing what the test does
    // there: whether she joined, and what the set-up said if it refused.
    static bool join_as_tamsin(std::string *said = nullptr)
    {
        game_entry_data entry = {};
        player_entry player = {};
        std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", "Tamsin");
        char text[network_text_size] = "";
        const bool joined = open_network_connection(0, network_type_tcpip, &entry, &player, text);
        if (said)
            *said = text;
        return joined;
    }

    // Joins the address typed into the join dialog, closes the notice that comes and
    // cancels the dialog: the notice's dialog and its text.
    void join_the_typed_address(const char *address, tag *noticed, std::string *notice)
    {
        then([] { click_front(_join_typed_address); });
        then([address] { type_into(_join_address, address); });
        then([] { click_front(_join_ok); });
        then([noticed, notice] {
            *noticed = get_open_setup_dialog();
            *notice = static_text_of(get_frontmost_dialog(), 1);
            click_front(2);
        });
        then([] { click_front(_join_cancel); });
        EXPECT_FALSE(join_as_tamsin());
        close_network_game(false, true);
        EXPECT_TRUE(script.steps.empty());
        script.steps.clear();
    }

    // Queues a step taken again at each pass until `done` answers true or `bound` has
    // passed since `since` (read when the step is taken).
    void then_until(std::function<bool()> done, const std::chrono::steady_clock::time_point &since,
                    std::chrono::seconds bound = std::chrono::seconds(10))
    {
        std::function<void()> &step = waits.emplace_back();
        step = [&step, done = std::move(done), &since, bound] {
            if (!done() && std::chrono::steady_clock::now() - since < bound)
                script.steps.push_front(step);
        };
        then(step);
    }
    // The same until the join list shows a game.
    void then_until_listed(const std::chrono::steady_clock::time_point &since)
    {
        then_until([] { return count_list_rows(get_frontmost_dialog(), _join_game_list) > 0; }, since);
    }

    std::list<std::function<void()>> waits;   // steps that queue themselves again
};

// The map lists and the kinds each map allows come from the cache the main menu builds,
// for as long as the record lives.
struct entry_points {
    entry_points() { built = build_entry_point_cache(); }
    ~entry_points() { dispose_entry_point_cache(); }
    entry_points(const entry_points &) = delete;
    entry_points &operator=(const entry_points &) = delete;
    bool built = false;
};

// The map's name a copy's description of a game entry shows.
std::string described_map_name(const game_entry_data &entry)
{
    game_entry stored;
    store_game_entry(&entry, &stored);
    game_entry_fields fields;
    read_game_entry_fields(&stored, &fields);
    char name[entry_point_name_size];
    game_entry_map_name(&fields, name, sizeof name);
    return name;
}

TEST_F(network_setup_dialogs, ABlankNameKeepsOKDisabledAndALimitOfOneBecomesTwo)
{
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    parameters.network_setup_value = 8;
    game_entry_data entry;
    init_game_entry(&entry, "Evening Battle", "", &parameters, 3453, 0, 1);

    bool ok_with_blanks = true, ok_with_name = false;
    int32 lowest_limit = 0;
    then([] { type_into(_parameters_game_name, "   \t "); });
    then([&] {
        ok_with_blanks = enabled(get_frontmost_dialog(), _parameters_ok);
        click_front(_parameters_ok);   // disabled: nothing happens
    });
    then([] { type_into(_parameters_game_name, "  Dusk Raid"); });
    then([&] {
        dialog *d = get_frontmost_dialog();
        ok_with_name = enabled(d, _parameters_ok);
        // The field's arrows go down to one.
        lowest_limit = d ? get_number_control(d, _parameters_player_limit)->minimum : 0;
        set_number_control_value(d, _parameters_player_limit, 1, maximum_players_per_game, 1);
        click_front(_parameters_ok);
    });
    ASSERT_TRUE(network_game_parameters_dialog(&parameters, &entry, _parameters_in_network_game));
    EXPECT_FALSE(ok_with_blanks);
    EXPECT_TRUE(ok_with_name);
    EXPECT_EQ(lowest_limit, 1);
    EXPECT_EQ(parameters.network_setup_value, 2);
    EXPECT_STREQ(entry.game_name, "  Dusk Raid");
}

// The parameters dialog's description is too short for the game's text and its map's
// whole picture: the dialog keeps the text apart from the picture, which the gathering's
// taller description shows whole below the text; written over the picture, the text
// ("Time limit: 10 min", "Waiting for players") could not be read.
TEST_F(network_setup_dialogs, TheParametersDialogKeepsItsDescriptionsTextClearOfThePicture)
{
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    game_entry_data entry;
    init_game_entry(&entry, "Evening Battle", "", &parameters, 3453, 0, 1);
    bool apart = false;
    then([&] {
        apart = game_description_keeps_text_apart(get_frontmost_dialog(), _parameters_description);
        click_front(_parameters_cancel);
    });
    EXPECT_FALSE(network_game_parameters_dialog(&parameters, &entry, _parameters_in_network_game));
    EXPECT_TRUE(apart);
}

// The Crossroads allow body count and territories: the scoring pop-up shows the other
// kinds greyed, and the pointer released over one of them keeps the kind chosen before,
// as the game's parameters on OK say; a kind the map allows is taken.
TEST_F(network_setup_dialogs, TheScoringPopUpTakesOnlyAKindTheMapAllows)
{
    const struct {
        const char *name;
        int32 released_over;
        uint16 scoring;
    } cases[] = {{"Capture the Flag, greyed", 5, 0}, {"Territories", 7, 7}};
    const entry_points cache;
    ASSERT_TRUE(cache.built);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        new_game_parameters parameters = {};
        set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
        parameters.scoring_kind = 0;
        game_entry_data entry;
        init_game_entry(&entry, "Evening Battle", "", &parameters, 3453, 0, 1);
        bool greyed = false;
        then([&] {
            dialog *d = get_frontmost_dialog();
            const popup_item *item = get_popup_item(d, _parameters_scoring, c.released_over);
            greyed = item && (item->flags & _popup_item_disabled);
            // Pressed on the pop-up, held over the kind's row of the open column, released.
            const point2d closed = item_center(d, _parameters_scoring);
            send(pointer_action(closed.x, closed.y, {_function_primary_button, _function_primary_button_pressed}));
            const popup_control *popup = get_popup_control(d, _parameters_scoring);
            screen_rectangle column;
            get_dialog_item_rect(d, _parameters_scoring, &column);
            screen_rectangle interface_rect;
            get_interface_rectangle(&interface_rect);
            const point2d over = {closed.x, int16(interface_rect.top + d->rect.top + column.top +
                                                   (c.released_over - popup->first_shown) * popup->item_height +
                                                   popup->item_height / 2)};
            send(pointer_action(over.x, over.y, {_function_primary_button}));
            send(pointer_action(over.x, over.y, {}));
            idle_events(12);
        });
        then([] { click_front(_parameters_ok); });
        ASSERT_TRUE(network_game_parameters_dialog(&parameters, &entry, _parameters_in_network_game));
        EXPECT_EQ(greyed, c.scoring != c.released_over);
        EXPECT_EQ(parameters.scoring_kind, c.scoring);
    }
}

// Highland Pass is a map of a plug-in, which is loaded only while its map is read: the
// host's description once it is chosen, a player's who had gathered (the game's
// information as it arrives) and the entry itself, which a copy without the map shows,
// all name it as the map list does.
TEST_F(network_setup_dialogs, EveryCopyNamesAPlugInsMapAsTheMapListDoes)
{
    const entry_points cache;
    ASSERT_TRUE(cache.built);
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    game_entry_data entry;
    init_game_entry(&entry, "Evening Battle", "", &parameters, 3453, 0, 1);
    std::vector<std::string> listed;
    then([&] {
        dialog *d = get_frontmost_dialog();
        listed = rows_of(d, _parameters_map_list);
        select_row(d, _parameters_map_list, "Highland Pass");
    });
    then([] { click_front(_parameters_ok); });
    ASSERT_TRUE(network_game_parameters_dialog(&parameters, &entry, _parameters_in_network_game));
    ASSERT_NE(std::find(listed.begin(), listed.end(), "Highland Pass"), listed.end()) << "the map list names it";
    EXPECT_EQ(parameters.map_tag, four_cc("nw03"));
    EXPECT_EQ(described_map_name(entry), "Highland Pass") << "the host's description";
    EXPECT_STREQ(entry.map_name, "Highland Pass") << "the entry's own name";
    uint8 packet[maximum_packet_size];
    build_game_information_packet(packet, everybody_destination, &entry);
    game_entry_data joined = {};
    ASSERT_TRUE(read_game_information_packet(packet, &joined));
    EXPECT_EQ(described_map_name(joined), "Highland Pass") << "a gathered player's description";
}

// The set-up dialog with the service's login items: a remembered password belongs to
// its user name alone, and without any network module nothing can be confirmed.
TEST_F(network_setup_dialogs, EditingTheUserNameForgetsTheRememberedPassword)
{
    player_entry player = {};
    std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", "Tamsin");
    tag type = network_type_tcpip;
    uint16 options = _setup_use_service | _setup_remember_password;
    char user_name[service_user_name_size] = "ana";
    char password[service_password_size] = "rosebud";
    struct seen {
        bool service_enabled = false;
        std::string password_before, password_after;
        bool remembered_after = true;
    } seen;
    then([&] {
        dialog *d = get_frontmost_dialog();
        seen.service_enabled = enabled(d, _setup_service_mode);
        seen.password_before = edit_text_of(d, _setup_password);
    });
    then([] { type_into(_setup_user_name, "ben"); });
    then([&] {
        dialog *d = get_frontmost_dialog();
        seen.password_after = edit_text_of(d, _setup_password);
        seen.remembered_after = get_checkbox_value(d, _setup_remember) != 0;
        click_front(_setup_cancel);
    });
    EXPECT_FALSE(run_setup_dialog(&player, &type, &options, user_name, password));
    EXPECT_TRUE(seen.service_enabled) << "the service module is there";
    EXPECT_EQ(seen.password_before, "rosebud");
    EXPECT_EQ(seen.password_after, "");
    EXPECT_FALSE(seen.remembered_after);
    EXPECT_EQ(options & _setup_remember_password, 0);
}

TEST_F(network_setup_dialogs, WithoutANetworkModuleTheSetUpSaysSoAndCannotBeConfirmed)
{
    shutdown_network_modules();
    player_entry player = {};
    std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", "Tamsin");
    tag type = network_type_tcpip;
    uint16 options = _setup_use_service;
    char user_name[service_user_name_size] = "ana";
    char password[service_password_size] = "";
    std::string message;
    bool ok = true, service = true;
    then([&] {
        dialog *d = get_frontmost_dialog();
        message = static_text_of(d, _setup_message);
        ok = enabled(d, _setup_ok);
        service = enabled(d, _setup_service_mode);
        click_front(_setup_ok);   // disabled: nothing happens
    });
    then([] { click_front(_setup_cancel); });
    const bool accepted = run_setup_dialog(&player, &type, &options, user_name, password);
    start_network_modules();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(message, get_network_message(9));
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(service);
    EXPECT_EQ(options & _setup_use_service, 0);
}

TEST_F(network_setup_dialogs, JoiningNeedsAGameOrAnAddressAndCreatingAVisibleName)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        struct seen {
            bool join_with_nothing = true, join_with_address = false, create_with_blanks = true,
                 create_with_name = false;
        } ok;
        auto front_ok = [] { return enabled(get_frontmost_dialog(), _join_ok); };
        then([&] { ok.join_with_nothing = front_ok(); });
        then([] { click_front(_join_typed_address); });
        then([&] {
            ok.join_with_address = front_ok();
            click_front(_join_create_radio);
        });
        then([] { type_into(_join_game_name, "  \t  "); });
        then([&] {
            ok.create_with_blanks = front_ok();
            click_front(_join_ok);   // disabled: nothing happens
        });
        then([] { type_into(_join_game_name, "Dusk Raid"); });
        then([&] {
            ok.create_with_name = front_ok();
            click_front(_join_cancel);
        });
        EXPECT_FALSE(join_as_tamsin());
        EXPECT_FALSE(ok.join_with_nothing);
        EXPECT_TRUE(ok.join_with_address);
        EXPECT_FALSE(ok.create_with_blanks);
        EXPECT_TRUE(ok.create_with_name);
        EXPECT_TRUE(script.steps.empty());
        close_network_game(false, true);
    });
}

// A typed address that does not resolve (a dotted quad out of range, refused without
// asking a name server): the notice is the data's one message with the lookup's code in
// place of its "%d", given once; the join dialog stays for another try.
TEST_F(network_setup_dialogs, AnAddressThatDoesNotResolveIsToldInOneMessageWithItsCodeOnce)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        std::string notice;
        tag noticed = 0;
        join_the_typed_address("300.1.2.3:3453", &noticed, &notice);
        ASSERT_EQ(noticed, four_cc("prdn"));
        std::string expected = get_transport_message(3);
        const size_t code_at = expected.find("%d");
        ASSERT_NE(code_at, std::string::npos) << expected;
        expected.replace(code_at, 2, std::to_string(int(kTCPHostNotResolved)));
        EXPECT_EQ(notice, expected);
        EXPECT_EQ(notice.find('%'), std::string::npos) << notice;
    });
}

// Hosts on as many loopback addresses as asked (127.1.x.y) answering a browser's request
// over and over, from the first request on, until the flood ends.
struct answering_hosts {
    std::vector<int> sockets;
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit answering_hosts(int count)
    {
        listener = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in here{};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = htonl(INADDR_ANY);
        here.sin_port = htons(default_host_port);
        EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&here), sizeof here), 0);
        for (int i = 0; i < count; ++i) {
            const int s = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(0x7F010000u | uint32(i / 250) << 8 | uint32(i % 250 + 1));
            EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            sockets.push_back(s);
        }
        thread = std::thread([this] { run(); });
    }
    ~answering_hosts()
    {
        stop = true;
        thread.join();
        for (int s : sockets)
            close(s);
        close(listener);
    }
    void run()
    {
        enumeration_reply reply{};
        reply.marker = enumeration_reply_marker;
        reply.game_id = four_cc("vask");
        reply.version = 256;
        std::snprintf(reply.name, sizeof reply.name, "%s", "Crowded Field");
        byte_swap_records("enumeration reply", &reply, sizeof reply, 1, enumeration_reply_byte_swap);
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        bool heard = false;
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, heard ? 0 : 50) == 1) {
                uint8 request[1024];
                heard = recvfrom(listener, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from),
                                 &from_size) > 0 || heard;
            }
            if (!heard)
                continue;
            for (int s : sockets)
                (void)sendto(s, &reply, sizeof reply, 0, reinterpret_cast<const sockaddr *>(&from), from_size);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

// More games answer than the browser keeps: the join dialog lists every game the browser
// keeps, not the list control's default hundred.
TEST_F(network_setup_dialogs, TheJoinListShowsEveryGameTheBrowserKeeps)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        answering_hosts hosts(maximum_found_games + 20);
        const auto opened = std::chrono::steady_clock::now();
        int16 listed = 0;
        std::function<void()> until_full = [&] {
            listed = count_list_rows(get_frontmost_dialog(), _join_game_list);
            if (listed < maximum_found_games && std::chrono::steady_clock::now() - opened < std::chrono::seconds(60)) {
                script.steps.push_front(until_full);
                return;
            }
            click_front(_join_cancel);
        };
        then(until_full);
        EXPECT_FALSE(join_as_tamsin());
        close_network_game(false, true);
        EXPECT_EQ(listed, maximum_found_games);
    });
}

// Dusk Raid on the first network map, The Ford, hosted at the default port.
struct dusk_raid {
    new_game_parameters parameters = {};
    game_entry_data entry;
    explicit dusk_raid(bool teams = true, const char *password = "", int16 players = 8)
    {
        set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
        parameters.network_setup_value = players;
        if (!teams)
            parameters.options &= ~teams_allowed_option;
        init_game_entry(&entry, "Dusk Raid", password, &parameters, default_host_port, 0, 1);
    }
};

// The network game as the set-up stores it (here the defaults), for this machine to host.
struct stored_game {
    game_entry_data entry = {};
    player_entry player = {};
    new_game_parameters parameters = {};
    tag type = 0;
    const bool loaded = load_networking_preferences(&entry, &player, &parameters, &type);

    // The host's gathering on it, the steps queued before doing what the test does
    // there: whether a game started.
    bool host()
    {
        int16 failed = 0;
        const bool started =
            open_network_game(&parameters, &entry, &player, _net_host, network_type_tcpip, nullptr, &failed);
        close_network_game(false, true);
        return started;
    }
};

// The host gathers with the game the set-up starts from (the stored one, here the
// defaults): each setting the description names is one the host's parameters dialog
// shows ticked and open to change, and none of its greyed boxes is named.
TEST_F(network_setup_dialogs, TheGatheringNamesNoSettingTheHostsDialogShowsGreyed)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        stored_game game;
        ASSERT_TRUE(game.loaded);
        const int16 descriptions = load_string_list(four_cc("ingo"));
        const struct {
            int16 box;
            int16 line;   // of 'ingo', in the description's settings
        } settings[] = {{_parameters_veterans, 21}, {_parameters_trading, 20}};
        std::string details;
        struct seen {
            bool enabled = false, ticked = false;
        } boxes[std::size(settings)];
        then([&] {
            game_entry shown;
            store_game_entry(&get_net_game_state()->entry, &shown);
            game_entry_fields fields;
            read_game_entry_fields(&shown, &fields);
            char text[1024];
            details = std::string("\r") + game_description_details(&fields, false, 0, text, sizeof text);
            click_front(_gather_parameters);
        });
        then([&] {
            dialog *d = get_frontmost_dialog();
            for (size_t i = 0; i < std::size(settings); ++i)
                boxes[i] = {enabled(d, settings[i].box), get_checkbox_value(d, settings[i].box) != 0};
            click_front(_parameters_cancel);
        });
        then([] { click_front(_gather_leave); });
        EXPECT_FALSE(game.host());
        EXPECT_TRUE(script.steps.empty());
        ASSERT_FALSE(details.empty());
        EXPECT_FALSE(boxes[0].enabled) << "the default map lets no veterans be chosen";
        for (size_t i = 0; i < std::size(settings); ++i) {
            const std::string name = get_string_from_list(descriptions, settings[i].line);
            const bool named = details.find("\r" + name + "\r") != std::string::npos;
            SCOPED_TRACE(name);
            EXPECT_EQ(named, boxes[i].enabled && boxes[i].ticked)
                << "box enabled " << boxes[i].enabled << ", ticked " << boxes[i].ticked;
        }
    });
}

// A game hosted from the default settings names this build's version in its option
// bits 18 and 19, which decide whether only the map's sides take the players (The
// Ford's): as the gathering opens, and after the host confirms its parameters dialog.
TEST_F(network_setup_dialogs, AGameHostedFromTheDefaultSettingsIsAnnouncedAsThisVersion)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        stored_game game;
        ASSERT_TRUE(game.loaded);
        const auto announced = [] {
            new_game_parameters p;
            get_game_entry_parameters(&get_net_game_state()->entry, &p);
            return int32(p.options >> 18 & 3) + 2;
        };
        int32 gathering = 0, confirmed = 0;
        then([&] {
            gathering = announced();
            click_front(_gather_parameters);
        });
        then([] { click_front(_parameters_ok); });
        then([&] {
            confirmed = announced();
            click_front(_gather_leave);
        });
        EXPECT_FALSE(game.host());
        EXPECT_TRUE(script.steps.empty());
        EXPECT_EQ(gathering, get_local_game_version()) << "as the gathering opens";
        EXPECT_EQ(confirmed, get_local_game_version()) << "after the parameters dialog's OK";
    });
}

// The parameters dialog's "Most players" reaches no further than the chosen map's sides
// hold while the dialog is open, as its boxes let them play (one player a side without
// teams), and goes back up to what the host asked for where the sides hold more.
TEST_F(network_setup_dialogs, TheMostPlayersFieldFollowsTheMapsSidesWhileTheDialogIsOpen)
{
    const entry_points cache;
    ASSERT_TRUE(cache.built);
    dusk_raid game(false);
    const struct {
        const char *name;
        const char *map;
        bool tick_teams;
        int32 most, shown;
    } steps[] = {
        {"The Ford, a player a side", "1. The Ford", false, 2, 2},
        {"The Crossroads, whose sides hold any number", "The Crossroads", false, maximum_players_per_game, 8},
        {"The Ford, teams of any size", "1. The Ford", true, maximum_players_per_game, 8},
    };
    struct field {
        int32 most = 0, shown = 0;
    } seen[std::size(steps)];
    for (size_t i = 0; i < std::size(steps); ++i) {
        then([&, i] { select_row(get_frontmost_dialog(), _parameters_map_list, steps[i].map); });
        if (steps[i].tick_teams)
            then([] { click_front(_parameters_teams); });
        then([&, i] {
            dialog *d = get_frontmost_dialog();
            seen[i] = {get_number_control(d, _parameters_player_limit)->maximum,
                       get_number_control_value(d, _parameters_player_limit)};
        });
    }
    then([] { click_front(_parameters_cancel); });
    EXPECT_FALSE(network_game_parameters_dialog(&game.parameters, &game.entry, _parameters_in_network_game));
    EXPECT_TRUE(script.steps.empty());
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(seen[i].most, steps[i].most);
        EXPECT_EQ(seen[i].shown, steps[i].shown);
    }
}

// A process hosting a game of `players` as the gather dialog does (accepting players,
// answering browsers), pumped until `quit` is posted; it posts `hosting` once it answers.
pid_t start_host(const network_test::signal_pipe &hosting, const network_test::signal_pipe &quit,
                 const char *password = "", int16 players = 8, bool open = true)
{
    return network_test::start_process([&] {
        dusk_raid game(true, password, players);
        player_entry host = {};
        std::snprintf(host.appearance.name, sizeof host.appearance.name, "%s", "Ysolde");
        char text[network_text_size] = "";
        ASSERT_TRUE(open_network_connection(2, network_type_tcpip, &game.entry, &host, text)) << text;
        set_accepting_connections(open);
        start_answering_browsers();
        hosting.post();
        pollfd wait{quit.ends[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (poll(&wait, 1, 5) == 0 && std::chrono::steady_clock::now() < deadline)
            update_network_game(0);
        stop_answering_browsers();
        close_network_game(false, true);
    });
}

// A game hosted by a process of its own (start_host), and when it began to answer.
struct hosted_game {
    network_test::signal_pipe hosting, quit;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point hosted{};

    // Whether the host answered within the bound.
    bool start(const char *password = "", int16 players = 8, bool open = true)
    {
        pid = start_host(hosting, quit, password, players, open);
        const bool answering = hosting.await(30);
        hosted = std::chrono::steady_clock::now();
        return answering;
    }
    // Tells the host to quit: how its process ended.
    int end()
    {
        quit.post();
        return network_test::finish_process(pid, 30);
    }
};

// A player that joins the game this machine is about to host (trying until the host
// answers), gets ready whenever it is listed and not ready (the host clears the flags
// when its settings change), and stays until the game starts, the host leaves or `quit`
// is posted. It is started before the host opens its game: a process forked after would
// share the host's connection.
pid_t start_ready_player(const char *name, const network_test::signal_pipe &quit)
{
    return network_test::start_process([&] {
        game_entry_data entry = {};
        entry.host_address = INADDR_LOOPBACK;
        entry.port = default_host_port;
        player_entry player = {};
        player.desired_team = NONE;
        player.captain_identifier = NONE;
        std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", name);
        char text[network_text_size] = "";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool joined = false;
        while (!joined && std::chrono::steady_clock::now() < deadline) {
            joined = open_network_connection(_net_join_entry, network_type_tcpip, &entry, &player, text);
            if (!joined)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(joined) << text;
        begin_network_gathering();
        pollfd wait{quit.ends[0], POLLIN, 0};
        for (int16 item = int16(NONE); item != _net_item_start && item != _net_item_leave &&
                                        poll(&wait, 1, 5) == 0 && std::chrono::steady_clock::now() < deadline;) {
            item = network_gathering_idle();
            const int16 own = find_net_player(own_player_id(get_network_connection()));
            if (own != NONE && !entry_ready(get_net_game_state()->players[own]))
                set_ready(true);
        }
        end_network_gathering();
        close_network_game(false, true);
    });
}

// Three players gather for The Crossroads, each a side of its own (no teams). The host
// chooses "1. The Ford", which gives units to two sides: its player limit becomes two,
// nobody gathered is sent away, and once all are ready Start does not start the game
// but tells the host why. Back on The Crossroads, the limit raised to three, the same
// three start.
TEST_F(network_setup_dialogs, AGameOfMoreSidesThanItsMapHoldsIsNotStartedAndTheHostIsToldWhy)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        const entry_points cache;
        ASSERT_TRUE(cache.built);
        network_test::signal_pipe quit;
        dusk_raid game(false);
        player_entry host = {};
        host.desired_team = NONE;
        host.captain_identifier = NONE;
        std::snprintf(host.appearance.name, sizeof host.appearance.name, "%s", "Ysolde");
        std::vector<pid_t> players;
        const auto gathered = std::chrono::steady_clock::now();
        // Re-queued until three are gathered and ready (the host's Start enabled).
        std::function<void()> until_all_ready = [&] {
            const bool ready = get_net_game_state()->player_count == 3 && network_game_can_start();
            if (!ready && std::chrono::steady_clock::now() - gathered < std::chrono::seconds(90))
                script.steps.push_front(until_all_ready);
        };
        // The host's settings: the map chosen and the player limit raised by `more`
        // steps of its up arrow.
        const auto choose_map = [&](const char *name, int more) {
            then([] { click_front(_gather_parameters); });
            then([name] { select_row(get_frontmost_dialog(), _parameters_map_list, name); });
            for (int i = 0; i < more; ++i)
                then([] {
                    dialog *d = get_frontmost_dialog();
                    const point2d centre = item_center(d, _parameters_player_limit);
                    screen_rectangle r;
                    get_dialog_item_rect(d, _parameters_player_limit, &r);
                    const point2d up = {int16(centre.x + rectangle_width(&r) / 2 - 6),
                                        int16(centre.y - rectangle_height(&r) / 2 + 3)};
                    send(pointer_action(up.x, up.y, {_function_primary_button, _function_primary_button_pressed}));
                    send(pointer_action(up.x, up.y, {}));
                    idle_events(12);
                });
            then([] { click_front(_parameters_ok); });
            then(until_all_ready);
        };
        struct seen {
            int16 players = 0, player_limit = 0;
            std::string notice;
            bool gathering_after = false;
        } ford;
        for (const char *name : {"Tamsin", "Bryn"})
            players.push_back(start_ready_player(name, quit));
        then(until_all_ready);
        choose_map("1. The Ford", 0);
        then([&] {
            ford.players = get_net_game_state()->player_count;
            new_game_parameters p;
            get_game_entry_parameters(&get_net_game_state()->entry, &p);
            ford.player_limit = int16(p.network_setup_value);
            click_front(_gather_start);
        });
        then([&] {
            dialog *notice = get_frontmost_dialog();
            ford.notice = static_text_of(notice, 1);
            click_front(2);
        });
        then([&] {
            ford.gathering_after = get_net_game_state()->net_state == _net_gathering &&
                                   get_net_game_state()->player_count == 3;
        });
        choose_map("The Crossroads", 1);
        then([] { click_front(_gather_start); });
        // The start goes round through the host's own connection: the gathering waits for it.
        std::function<void()> until_started = [&] {
            if (std::chrono::steady_clock::now() - gathered < std::chrono::seconds(90))
                script.steps.push_front(until_started);
        };
        then(until_started);
        int16 failed = 0;
        const bool started =
            open_network_game(&game.parameters, &game.entry, &host, _net_host, network_type_tcpip, nullptr, &failed);
        script.steps.clear();
        quit.post();
        close_network_game(false, true);
        for (const pid_t player : players)
            EXPECT_EQ(network_test::finish_process(player, 60), 0);
        EXPECT_EQ(ford.players, 3) << "nobody gathered is sent away";
        EXPECT_EQ(ford.player_limit, 2) << "the limit follows the map's sides";
        EXPECT_EQ(ford.notice, "Only 2 sides can play this game on 1. The Ford, and 3 have gathered.");
        EXPECT_TRUE(ford.gathering_after) << "the gathering goes on after the notice";
        EXPECT_TRUE(started) << "three sides start on The Crossroads";
        EXPECT_EQ(game.parameters.map_tag, four_cc("nw01"));
        EXPECT_EQ(game.parameters.player_count, 3);
    });
}

TEST_F(network_setup_dialogs, ACreatedGameComesIntoTheListAndLeavesItAfterItsHostQuits)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        using clock = std::chrono::steady_clock;
        hosted_game game;
        ASSERT_TRUE(game.start());
        clock::time_point listed{}, quitted{}, gone{};
        std::vector<std::string> rows;
        then_until_listed(game.hosted);
        then([&] {
            listed = clock::now();
            rows = rows_of(get_frontmost_dialog(), _join_game_list);
            game.quit.post();
            quitted = clock::now();
        });
        then_until([] { return count_list_rows(get_frontmost_dialog(), _join_game_list) == 0; }, quitted);
        then([&] {
            gone = clock::now();
            click_front(_join_cancel);
        });
        EXPECT_FALSE(join_as_tamsin());
        close_network_game(false, true);
        EXPECT_EQ(network_test::finish_process(game.pid, 30), 0);
        EXPECT_EQ(rows.size(), 1u);   // the one game, once
        using ms = std::chrono::milliseconds;
        const long to_list = long(std::chrono::duration_cast<ms>(listed - game.hosted).count());
        const long to_leave = long(std::chrono::duration_cast<ms>(gone - quitted).count());
        std::printf("listed %ld ms after hosting, gone %ld ms after the host quit\n", to_list, to_leave);
        EXPECT_LT(to_list, 5000);
        // A quiet host is kept two seconds after its last answer, and not much longer.
        EXPECT_GE(to_leave, 1000);
        EXPECT_LT(to_leave, 6000);
    });
}

// A hosted game found on the local network: the host's answer names the game and no
// players, so its row counts none (no "0 of 0 players" for a game its host is in).
TEST_F(network_setup_dialogs, AGameFoundOnTheLocalNetworkShowsNoCountItDoesNotHave)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        hosted_game game;
        ASSERT_TRUE(game.start());
        int16 rows = 0;
        game_entry_fields fields{};
        std::string details = "(not drawn)";
        then_until_listed(game.hosted);
        then([&] {
            dialog *d = get_frontmost_dialog();
            rows = count_list_rows(d, _join_game_list);
            game_entry row{};
            int16 size = int16(sizeof row);
            if (rows > 0)
                get_list_row_data(d, _join_game_list, 0, &row, &size);
            read_game_entry_fields(&row, &fields);
            char text[256];
            details = game_list_details_text(&fields, false, text, sizeof text);
            click_front(_join_cancel);
        });
        EXPECT_FALSE(join_as_tamsin());
        close_network_game(false, true);
        EXPECT_EQ(game.end(), 0);
        ASSERT_EQ(rows, 1);
        EXPECT_STREQ(fields.name, "Dusk Raid");
        EXPECT_EQ(fields.player_count, game_entry_players_not_known);
        EXPECT_EQ(details, "");
    });
}

// A player joins a hosted game through the dialog, from the list or by typing the
// host's address and port; the joined machine's list then holds both players.
TEST_F(network_setup_dialogs, APlayerJoinsFromTheListOrByTypedAddress)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(typed ? "by typed address" : "from the list");
            hosted_game game;
            ASSERT_TRUE(game.start());
            bool ok_enabled = false;
            if (typed) {
                then([] { click_front(_join_typed_address); });
                then([] { type_into(_join_address, "127.0.0.1:3453"); });
            } else {
                then_until_listed(game.hosted);
                then([] { click_row(get_frontmost_dialog(), _join_game_list, 0); });
            }
            then([&] {
                ok_enabled = enabled(get_frontmost_dialog(), _join_ok);
                click_front(_join_ok);
            });
            std::string text;
            const bool joined = join_as_tamsin(&text);
            EXPECT_TRUE(ok_enabled);
            EXPECT_TRUE(joined) << text;
            script.steps.clear();
            game.quit.post();
            close_network_game(false, true);
            EXPECT_EQ(network_test::finish_process(game.pid, 30), 0);
        }
    });
}

// Joining by the host's address: a game its host has closed to joining answers, and
// refuses with that reason; where no game answers at all the player hears that the host
// could not be reached, with the connection's error.
TEST_F(network_setup_dialogs, AClosedGameSaysSoAndAnAbsentHostCannotBeReached)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        for (const bool hosted : {true, false}) {
            SCOPED_TRACE(hosted ? "a game closed to joining" : "no game at the address");
            hosted_game game;
            if (hosted) {
                ASSERT_TRUE(game.start("", 8, false));
            }
            std::string notice;
            tag noticed = 0;
            join_the_typed_address("127.0.0.1:3453", &noticed, &notice);
            if (hosted) {
                EXPECT_EQ(game.end(), 0);
            }
            EXPECT_EQ(noticed, four_cc("prdn"));
            std::string unreachable = get_transport_message(3);
            unreachable = unreachable.substr(0, unreachable.find('%'));
            ASSERT_FALSE(unreachable.empty());
            if (hosted) {
                EXPECT_EQ(notice, get_transport_message(11));
                EXPECT_FALSE(notice.empty());
            } else {
                EXPECT_EQ(notice.substr(0, unreachable.size()), unreachable) << notice;
            }
        }
    });
}

// How a host ends a player's gathering: it drops the player, it leaves the game, or its
// program ends without a word.
enum class host_ending { drops_the_player, leaves, program_ends };

// A host that ends the gathering of the player who joined once it is told to (the
// player's gathering is open by then), pumping until `quit` is posted.
pid_t start_dropping_host(const network_test::signal_pipe &hosting, const network_test::signal_pipe &drop,
                          const network_test::signal_pipe &quit, host_ending ending = host_ending::drops_the_player)
{
    return network_test::start_process([&] {
        dusk_raid game;
        player_entry host = {};
        std::snprintf(host.appearance.name, sizeof host.appearance.name, "%s", "Ysolde");
        char text[network_text_size] = "";
        ASSERT_TRUE(open_network_connection(2, network_type_tcpip, &game.entry, &host, text)) << text;
        set_accepting_connections(true);
        hosting.post();
        pollfd waits[2] = {{drop.ends[0], POLLIN, 0}, {quit.ends[0], POLLIN, 0}};
        bool dropped = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (poll(&waits[1], 1, 5) == 0 && std::chrono::steady_clock::now() < deadline) {
            update_network_game(0);
            const net_game_state &net = *get_net_game_state();
            if (!dropped && net.player_count == 2 && poll(&waits[0], 1, 0) == 1) {
                const int32 joined = net.players[0].player_identifier == 0 ? net.players[1].player_identifier
                                                                             : net.players[0].player_identifier;
                if (ending == host_ending::program_ends)
                    std::_Exit(0);
                if (ending == host_ending::leaves)
                    close_network_game(false, true);
                else
                    drop_gathered_player(joined);
                dropped = true;
            }
        }
        EXPECT_TRUE(dropped);
        close_network_game(false, true);
    });
}

// A player whose gathering the host ends is told why as its gathering ends, and is back
// where it chose the game: the host dropped it, or the host closed the game (it left,
// or its program ended).
TEST_F(network_setup_dialogs, APlayerWhoseGatheringTheHostEndsIsToldWhy)
{
    const struct {
        const char *name;
        host_ending ending;
        int16 message;
    } cases[] = {
        {"the host drops the player", host_ending::drops_the_player, 39},
        {"the host leaves", host_ending::leaves, 17},
        {"the host's program ends", host_ending::program_ends, 17},
    };
    for (const auto &c : cases) {
        RUN_IN_NETWORK_NAMESPACE([this, &c] {
            SCOPED_TRACE(c.name);
            network_test::signal_pipe hosting, drop, quit;
            const pid_t host = start_dropping_host(hosting, drop, quit, c.ending);
            ASSERT_TRUE(hosting.await(30));
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            const auto in_time = [&] { return std::chrono::steady_clock::now() < until; };
            bool gathered = false;
            std::string notice;
            std::function<void()> gathering = [&] {
                if (get_open_setup_dialog() != gather_dialog_code && in_time()) {
                    script.steps.push_front(gathering);
                    return;
                }
                gathered = get_open_setup_dialog() == gather_dialog_code;
                drop.post();
            };
            std::function<void()> the_notice = [&] {
                if (get_open_setup_dialog() != four_cc("prdn") && in_time()) {
                    script.steps.push_front(the_notice);
                    return;
                }
                notice = static_text_of(get_frontmost_dialog(), 1);
                click_front(2);
            };
            then(gathering);
            then(the_notice);
            new_game_parameters parameters = {};
            game_entry_data entry = {};
            entry.host_address = 0x7F000001;
            entry.port = default_host_port;
            player_entry player = {};
            std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", "Tamsin");
            int16 failed = 0;
            EXPECT_FALSE(open_network_game(&parameters, &entry, &player, _net_join_entry, network_type_tcpip, nullptr,
                                           &failed));
            EXPECT_EQ(failed, 1) << "the connection was made";
            close_network_game(false, true);
            EXPECT_TRUE(script.steps.empty());
            script.steps.clear();
            quit.post();
            EXPECT_EQ(network_test::finish_process(host, 30), 0);
            EXPECT_TRUE(gathered);
            EXPECT_EQ(notice, get_network_message(c.message));
            EXPECT_FALSE(notice.empty());
        });
    }
}

// The window closed while the host gathers (the program asks to quit): the gathering
// is left as by its Leave, with no notice, and the set-up ends with the program.
TEST_F(network_setup_dialogs, AWindowClosedInTheGatheringLeavesIt)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        stored_game game;
        ASSERT_TRUE(game.loaded);
        const auto registered = get_network_hooks().quit_requested;
        bool closed = false, left_by_itself = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::function<void()> waiting = [&] {
            if (get_open_setup_dialog() == gather_dialog_code && std::chrono::steady_clock::now() < until) {
                script.steps.push_front(waiting);
                return;
            }
            // Still gathering after ten seconds: the close was lost.
            left_by_itself = get_open_setup_dialog() != gather_dialog_code;
            if (!left_by_itself)
                click_front(_gather_leave);
        };
        then([&] {
            closed = get_open_setup_dialog() == gather_dialog_code;
            get_network_hooks().quit_requested = [] { return true; };
        });
        then(waiting);
        int16 failed = 0;
        EXPECT_FALSE(open_network_game(&game.parameters, &game.entry, &game.player, _net_host, network_type_tcpip,
                                       nullptr, &failed));
        get_network_hooks().quit_requested = registered;
        close_network_game(false, true);
        script.steps.clear();
        EXPECT_TRUE(closed) << "the gathering was open";
        EXPECT_TRUE(left_by_itself) << "the gathering stayed open after the window closed";
        EXPECT_NE(get_open_setup_dialog(), four_cc("prdn")) << "no notice";
    });
}

// The set-up's third mode, joining by the host's address, opens the join dialog with
// the address chosen, its field shown and taking the keys.
TEST_F(network_setup_dialogs, ByAddressOpensTheJoinDialogAtTheAddress)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto in_time = [&] { return std::chrono::steady_clock::now() < until; };
        struct seen {
            tag dialog = 0;
            bool ticked = false, shown = false, focused = false, ok = false;
        } join;
        int setups = 0;
        const auto awaiting = [&](tag code, std::function<void()> step) {
            auto wait = std::make_shared<std::function<void()>>();
            *wait = [=, &in_time] {
                if (get_open_setup_dialog() != code && in_time()) {
                    script.steps.push_front(*wait);
                    return;
                }
                step();
            };
            return [wait] { (*wait)(); };
        };
        then(awaiting(four_cc("nesp"), [&] {
            ++setups;
            click_front(_setup_direct_mode);
        }));
        then([] { click_front(_setup_address_mode); });
        then([] { click_front(_setup_ok); });
        then(awaiting(four_cc("inet"), [&] {
            dialog *d = get_frontmost_dialog();
            join.dialog = get_open_setup_dialog();
            join.ticked = get_checkbox_value(d, _join_typed_address) != 0;
            join.shown = visible(d, _join_address);
            join.focused = get_dialog_focus_item(d) == _join_address;
            join.ok = enabled(d, _join_ok);
            click_front(_join_cancel);
        }));
        then(awaiting(four_cc("nesp"), [&] {
            ++setups;
            click_front(_setup_cancel);
        }));
        new_game_parameters parameters = {};
        EXPECT_EQ(network_game_setup(network_start_words{0, 0}, &parameters), 0);
        EXPECT_TRUE(script.steps.empty());
        script.steps.clear();
        EXPECT_EQ(setups, 2);
        EXPECT_EQ(join.dialog, four_cc("inet"));
        EXPECT_TRUE(join.ticked);
        EXPECT_TRUE(join.shown);
        EXPECT_TRUE(join.focused);
        EXPECT_TRUE(join.ok);
    });
}

// The gathering's team button, for a player in no team, joins the chosen row's team:
// it is enabled only on a row whose team takes players (a player in no team, or an
// open team's leader or header), and then the team is joined.
TEST_F(network_setup_dialogs, TheTeamButtonIsEnabledOnlyWhereATeamCanBeJoined)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        stored_game game;
        ASSERT_TRUE(game.loaded);
        game.parameters.options |= teams_allowed_option;
        set_game_entry_parameters(&game.entry, &game.parameters);
        // The others, as their entries reach the host: 5 leads a closed team with 6, 7
        // leads an open one with 8, 9 is in no team.
        const struct {
            int32 id, captain, closed;
        } others[] = {{5, 5, 1}, {6, 5, 0}, {7, 7, 0}, {8, 7, 0}, {9, NONE, 0}};
        const struct {
            const char *name;
            int32 id;
            bool header;
            bool enabled;
        } rows[] = {
            {"a closed team's leader", 5, false, false}, {"a closed team's header", 5, true, false},
            {"a closed team's member", 6, false, false}, {"an open team's member", 8, false, false},
            {"an open team's leader", 7, false, true},   {"an open team's header", 7, true, true},
            {"a player in no team", 9, false, true},
        };
        std::vector<int> enabled_on;
        int32 team_after = -2;
        const auto row_of = [](int32 id, bool header) {
            dialog *d = get_frontmost_dialog();
            for (int16 row = 0; row < count_list_rows(d, _gather_players); ++row) {
                int16 team = 0;
                if (player_list_row_player_id(d, _gather_players, row) == id &&
                    (player_list_row_team(d, _gather_players, row, &team) != 0) == header)
                    return row;
            }
            return int16(NONE);
        };
        then([&] {
            net_game_state &net = *get_net_game_state();
            for (const auto &o : others) {
                player_entry &e = net.players[net.player_count++];
                e = {};
                e.player_identifier = o.id;
                e.captain_identifier = o.captain;
                e.unknown20 = o.closed;
                std::snprintf(e.appearance.name, sizeof e.appearance.name, "Player %d", int(o.id));
            }
            refresh_gather_player_list();
        });
        for (const auto &r : rows) {
            then([&, r] {
                const int16 row = row_of(r.id, r.header);
                if (row == NONE)
                    ADD_FAILURE() << "no row for " << r.name;
                else
                    click_row(get_frontmost_dialog(), _gather_players, row);
            });
            then([&] { enabled_on.push_back(enabled(get_frontmost_dialog(), _gather_team) ? 1 : 0); });
        }
        then([&] { click_row(get_frontmost_dialog(), _gather_players, row_of(7, false)); });
        then([] { click_front(_gather_team); });
        // The request goes to the host (this machine) and its answer comes back: awaited.
        const auto asked = std::chrono::steady_clock::now();
        std::function<void()> joined = [&] {
            const int16 own = find_net_player(0);
            team_after = own == NONE ? -3 : get_net_game_state()->players[own].captain_identifier;
            if (team_after != 7 && std::chrono::steady_clock::now() - asked < std::chrono::seconds(30)) {
                script.steps.push_front(joined);
                return;
            }
            click_front(_gather_leave);
        };
        then(joined);
        EXPECT_FALSE(game.host());
        EXPECT_TRUE(script.steps.empty());
        script.steps.clear();
        ASSERT_EQ(enabled_on.size(), std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(enabled_on[i] != 0, rows[i].enabled) << rows[i].name;
        EXPECT_EQ(team_after, 7) << "the enabled button joins the chosen team";
    });
}

// A machine of another version is refused at the join with the version's message, as
// a host of an earlier version refuses this one's, rather than let in to fail on what
// it cannot read: an earlier build's player data (its entry alone) and an entry with
// another version; this build's own joins.
TEST_F(network_setup_dialogs, APeerOfAnotherVersionIsToldAtTheJoin)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        hosted_game game;
        ASSERT_TRUE(game.start());
        player_entry player = {};
        player.desired_team = NONE;
        player.captain_identifier = NONE;
        std::snprintf(player.appearance.name, sizeof player.appearance.name, "%s", "Tamsin");
        uint8 own[join_player_data_size];
        build_join_player_data(&player, own);
        std::vector<uint8> earlier(own, own + network_player_data_size);
        std::vector<uint8> other(own, own + join_player_data_size);
        write_big_endian<int16>(other.data() + network_player_data_size, int16(local_game_version - 1));
        const struct {
            const char *name;
            std::vector<uint8> data;
            bool joins;
        } peers[] = {
            {"an earlier build", earlier, false},
            {"another version", other, false},
            {"this build", std::vector<uint8>(own, own + join_player_data_size), true},
        };
        ProtocolInitModule(network_type_tcpip);
        for (const auto &peer : peers) {
            SCOPED_TRACE(peer.name);
            net_connection *connection = net_connection_new(
                _connection_over_endpoints, transport_queue_size, transport_queue_size,
                [](net_connection *, void *) {}, network_player_data_size,
                [](int16, const char *, int32) { return int32(0); }, get_transport_message, network_join_check,
                check_game_packet_from_player);
            ASSERT_NE(connection, nullptr);
            protocol_config *config = create_tcpip_config(network_type_tcpip, "Dusk Raid", 0x7F000001, default_host_port);
            ASSERT_NE(config, nullptr);
            char error[join_text_size] = "";
            const bool joined = net_join_game(connection, config, "Tamsin", "", peer.data.data(),
                                              int32(peer.data.size()), error, false);
            ProtocolDisposeConfig(config);
            net_connection_dispose(connection);
            EXPECT_EQ(joined, peer.joins) << error;
            if (!peer.joins) {
                EXPECT_STREQ(error, get_network_message(30));
            }
        }
        EXPECT_EQ(game.end(), 0);
    });
}

// A game with a password and room for one joiner: the joiner who gave none is asked
// once and joins with the right answer, the refused first attempt no longer holding
// the one place; a wrong one ends in the refusal's notice, the join dialog still open.
TEST_F(network_setup_dialogs, AJoinerWithoutThePasswordIsAskedOnce)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        for (const bool right : {true, false}) {
            SCOPED_TRACE(right ? "the right password" : "a wrong password");
            hosted_game game;
            ASSERT_TRUE(game.start("swordfish", 2));
            tag asked = 0, noticed = 0;
            then([] { click_front(_join_typed_address); });
            then([] { type_into(_join_address, "127.0.0.1:3453"); });
            then([] { click_front(_join_ok); });
            then([&, right] {
                asked = get_open_setup_dialog();
                type_into(4, right ? "swordfish" : "sardine");
                click_front(1);
            });
            if (!right) {
                then([&] {
                    noticed = get_open_setup_dialog();
                    click_front(2);
                });
                then([] { click_front(_join_cancel); });
            }
            std::string text;
            EXPECT_EQ(join_as_tamsin(&text), right) << text;
            EXPECT_EQ(asked, four_cc("gapd"));
            EXPECT_EQ(noticed, right ? tag(0) : four_cc("prdn"));
            EXPECT_TRUE(script.steps.empty());
            script.steps.clear();
            game.quit.post();
            close_network_game(false, true);
            network_test::finish_process(game.pid, 30);
        }
    });
}

// The names of the join list's games, in list order.
std::vector<std::string> listed_games(dialog *d)
{
    std::vector<std::string> names;
    for (int16 row = 0; row < count_list_rows(d, _join_game_list); ++row) {
        game_entry entry{};
        int16 size = int16(sizeof entry);
        get_list_row_data(d, _join_game_list, row, &entry, &size);
        game_entry_fields fields;
        read_game_entry_fields(&entry, &fields);
        names.push_back(fields.name);
    }
    return names;
}

// The player chooses a game with a password and asks to join it without one; the
// password question, or the refusal of a wrong password, stays open a few seconds
// (longer than a silent game is kept). Back in the join dialog the list is as he left
// it: the game still listed and chosen, and still there after two more seconds.
TEST_F(network_setup_dialogs, TheJoinListIsAsThePlayerLeftItAfterThePasswordQuestionOrTheNotice)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        using clock = std::chrono::steady_clock;
        for (const bool wrong_password : {false, true}) {
            SCOPED_TRACE(wrong_password ? "the wrong password's notice" : "the password question cancelled");
            hosted_game game;
            ASSERT_TRUE(game.start("swordfish", 4));
            clock::time_point since{};
            // A step re-queued until `seconds` have passed since the step before it.
            std::list<std::function<void()>> waits;
            const auto wait_for = [&](int seconds) {
                std::function<void()> &waiting = waits.emplace_back();
                waiting = [&, seconds] {
                    if (clock::now() - since < std::chrono::seconds(seconds))
                        script.steps.push_front(waiting);
                };
                then([&] { since = clock::now(); });
                then(waiting);
            };
            struct seen {
                std::vector<std::string> games;
                int16 selected = int16(NONE);
            } before, after, later;
            const auto look = [](seen *at) {
                dialog *d = get_frontmost_dialog();
                at->games = listed_games(d);
                at->selected = get_selected_list_row(d, _join_game_list);
            };
            tag asked = 0, noticed = 0;
            then_until_listed(game.hosted);
            then([] { click_row(get_frontmost_dialog(), _join_game_list, 0); });
            then([&] {
                look(&before);
                click_front(_join_ok);
            });
            then([&] { asked = get_open_setup_dialog(); });
            wait_for(4);
            if (wrong_password) {
                then([] {
                    type_into(4, "sardine");
                    click_front(1);
                });
                then([&] { noticed = get_open_setup_dialog(); });
                wait_for(4);
            }
            then([] { click_front(2); });
            // Every pass for two seconds: the same games, the same one chosen.
            bool kept = true;
            std::function<void()> watch = [&] {
                seen now;
                look(&now);
                kept = kept && now.games == before.games && now.selected == before.selected;
                if (clock::now() - since < std::chrono::seconds(2))
                    script.steps.push_front(watch);
            };
            then([&] {
                look(&after);
                since = clock::now();
            });
            then(watch);
            then([&] {
                look(&later);
                click_front(_join_cancel);
            });
            EXPECT_FALSE(join_as_tamsin());
            EXPECT_TRUE(script.steps.empty());
            script.steps.clear();
            game.quit.post();
            close_network_game(false, true);
            network_test::finish_process(game.pid, 30);
            EXPECT_EQ(asked, four_cc("gapd"));
            EXPECT_EQ(noticed, wrong_password ? four_cc("prdn") : tag(0));
            ASSERT_EQ(before.games, std::vector<std::string>{"Dusk Raid"});
            EXPECT_EQ(before.selected, 0);
            EXPECT_EQ(after.games, before.games) << "the list as the player left it";
            EXPECT_EQ(after.selected, 0) << "the game still chosen";
            EXPECT_TRUE(kept) << "the game listed and chosen at every pass after";
            EXPECT_EQ(later.games, before.games) << "and still found once the search goes on";
            EXPECT_EQ(later.selected, 0);
        }
    });
}

// A host found on the local network answers its pings within a millisecond or so: its
// row shows its round trip ("<1 ms" on an idle machine), not "--" as a host never
// measured. (How long the answer takes is the machine's business: the test asks only
// that it is shown.)
TEST_F(network_setup_dialogs, AHostFoundOnTheLocalNetworkShowsItsRoundTrip)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        hosted_game game;
        ASSERT_TRUE(game.start());
        bool pinging = false;
        std::string shown = "(no row)";
        then_until(
            [&] {
                dialog *d = get_frontmost_dialog();
                // The dialogs' idle, which each frame of the program gives them: the
                // list's pings and round trips (the script's passes draw no frame).
                idle_dialogs();
                pinging = game_list_pinging();
                if (count_list_rows(d, _join_game_list) == 0)
                    return false;
                game_entry row{};
                int16 size = int16(sizeof row);
                get_list_row_data(d, _join_game_list, 0, &row, &size);
                char text[64];
                game_list_round_trip_text(game_entry_round_trip(&row), pinging, text, sizeof text);
                shown = text;
                return game_entry_round_trip(&row) != 0;
            },
            game.hosted, std::chrono::seconds(30));
        then([] { click_front(_join_cancel); });
        EXPECT_FALSE(join_as_tamsin());
        close_network_game(false, true);
        EXPECT_EQ(game.end(), 0);
        ASSERT_TRUE(pinging) << "the ping service opens in the test's own network";
        const bool measured = shown == "<1 ms" || (shown.size() > 3 && shown.compare(shown.size() - 3, 3, " ms") == 0 &&
                                                  std::isdigit(static_cast<unsigned char>(shown[0])));
        EXPECT_TRUE(measured) << shown;
    });
}

} // namespace

// Nothing answers at the service's address (the test's own network holds no service):
// the notice says the service cannot be reached, and the player is back at the
// network set-up, where he may choose the local network instead.
TEST_F(network_setup_dialogs, AServiceThatCannotBeReachedLeavesThePlayerAtTheSetUp)
{
    RUN_IN_NETWORK_NAMESPACE([this] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto in_time = [&] { return std::chrono::steady_clock::now() < until; };
        int setups = 0;
        std::string notice;
        const auto setup_shown = [] { return get_open_setup_dialog() == four_cc("nesp"); };
        const auto notice_shown = [] {
            dialog *d = get_frontmost_dialog();
            char label[maximum_button_label_length + 1] = "";
            if (d && get_open_setup_dialog() == 0)
                get_button_label(d, 2, label);
            return std::string(label) == service_text(_notice_button_text);
        };
        // Each step waits, pass by pass, for the dialog it answers.
        std::function<void()> first_setup = [&] {
            if (!setup_shown() && in_time()) {
                script.steps.push_front(first_setup);
                return;
            }
            ++setups;
            click_front(_setup_service_mode);
        };
        std::function<void()> the_notice = [&] {
            if (!notice_shown() && in_time()) {
                script.steps.push_front(the_notice);
                return;
            }
            notice = static_text_of(get_frontmost_dialog(), 1);
            click_front(2);
        };
        std::function<void()> setup_again = [&] {
            if (!setup_shown() && in_time()) {
                script.steps.push_front(setup_again);
                return;
            }
            ++setups;
            click_front(_setup_cancel);
        };
        then(first_setup);
        then([] { type_into(_setup_user_name, "ana"); });
        then([] { click_front(_setup_ok); });
        then(the_notice);
        then(setup_again);
        new_game_parameters parameters = {};
        EXPECT_EQ(network_game_setup(network_start_words{0, 0}, &parameters), 0);
        EXPECT_EQ(notice, service_text(_no_connection_text));
        EXPECT_EQ(setups, 2) << "the set-up again after the notice";
        EXPECT_TRUE(script.steps.empty());
        script.steps.clear();
    });
}
