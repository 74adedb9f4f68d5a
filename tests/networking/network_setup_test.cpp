// The network set-up's rules without a connection: teams, ready flags and start
// conditions on a gathering written straight into the net game's list, the ping
// service's echo records, and the "networking" record's defaults and validation.
#include "networking/game_packets.h"
#include "networking/netmodule/network_namespace.h"
#include "networking/network_game.h"
#include "networking/network_hooks.h"
#include "networking/network_preferences.h"
#include "networking/network_teams.h"
#include "networking/ping_service.h"
#include "simulation/players.h"
#include "tag_files/preferences.h"

#include "cseries/byte_swapping.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <net/route.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vask;

// A gathering of `count` players, ids 0 to count - 1, in no team and not ready; no
// connection, so nothing is announced.
struct gathering : ::testing::Test {
    void SetUp() override { gather(4); }
    void TearDown() override { initialize_network_game(); }

    static void gather(int16 count)
    {
        initialize_network_game();
        net_game_state &net = *get_net_game_state();
        net.player_count = count;
        for (int16 i = 0; i < count; ++i) {
            player_entry &entry = net.players[i];
            entry = {};
            entry.player_identifier = i;
            entry.captain_identifier = NONE;
        }
        new_game_parameters parameters = {};
        set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
        init_game_entry(&net.entry, "Gathering", "", &parameters, 3453, 0, 1);
    }
    static player_entry &player(int32 id) { return get_net_game_state()->players[find_net_player(id)]; }
    static void team(int32 captain, std::initializer_list<int32> members)
    {
        player(captain).captain_identifier = captain;
        for (int32 m : members)
            player(m).captain_identifier = captain;
    }
    static std::vector<int32> captains()
    {
        std::vector<int32> out;
        for (int16 i = 0; i < get_net_game_state()->player_count; ++i)
            out.push_back(get_net_game_state()->players[i].captain_identifier);
        return out;
    }
    static void all_ready()
    {
        for (int16 i = 0; i < get_net_game_state()->player_count; ++i)
            get_net_game_state()->players[i].unknown16 = 1;
    }
    static void set_options(uint32 options)
    {
        new_game_parameters parameters;
        get_game_entry_parameters(&get_net_game_state()->entry, &parameters);
        parameters.options = options;
        set_game_entry_parameters(&get_net_game_state()->entry, &parameters);
    }
};

constexpr int32 none = NONE;

TEST_F(gathering, TeamRequestsFollowTheTeamRules)
{
    struct row {
        const char *name;
        void (*before)();
        int32 requester, target;
        std::vector<int32> after;
    };
    const row rows[] = {
        {"joining a player makes it captain", [] {}, 1, 2, {none, 2, 2, none}},
        {"joining oneself leads a team of one", [] {}, 3, 3, {none, none, none, 3}},
        {"a closed team takes nobody", [] { team(2, {}); player(2).unknown20 = 1; }, 1, 2, {none, none, 2, none}},
        {"a member's captain is not another's", [] { team(2, {3}); }, 1, 3, {none, none, 2, 2}},
        {"a player in a team joins no other", [] { team(2, {3}); }, 3, 0, {none, none, 2, 2}},
        {"leaving a team of two ends it", [] { team(2, {3}); }, 3, none, {none, none, none, none}},
        {"leaving a team of three keeps two", [] { team(1, {2, 3}); }, 3, none, {none, 1, 1, none}},
        {"a captain leaving ends the team", [] { team(1, {2, 3}); }, 1, none, {none, none, none, none}},
        {"an unknown requester changes nothing", [] { team(1, {2}); }, 77, 1, {none, 1, 1, none}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        gather(4);
        r.before();
        handle_team_request(r.requester, r.target);
        EXPECT_EQ(captains(), r.after);
    }
}

TEST_F(gathering, APlayerLeavingTheGatheringFreesItsTeamAndItsReadyFlags)
{
    struct row {
        const char *name;
        int32 leaver;
        std::vector<int32> after;    // the others' captains (the leaver's entry stays until removed)
        std::vector<int32> ready;
    };
    // Players 1, 2 and 3 are a team of three led by 1; everyone is ready. The host (0)
    // keeps its ready flag.
    const row rows[] = {
        {"the captain of three", 1, {none, 1, none, none}, {1, 1, 0, 0}},
        {"a member of three", 3, {none, 1, 1, 1}, {1, 0, 0, 1}},
        {"a player in no team", 0, {none, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        gather(4);
        team(1, {2, 3});
        all_ready();
        release_team_of_leaver(r.leaver);
        EXPECT_EQ(captains(), r.after);
        std::vector<int32> ready;
        for (int16 i = 0; i < 4; ++i)
            ready.push_back(get_net_game_state()->players[i].unknown16);
        EXPECT_EQ(ready, r.ready);
    }
}

TEST_F(gathering, AGameStartsOnlyWithEveryoneReadyAndRoomForTheComputerSides)
{
    struct row {
        const char *name;
        int16 players;
        uint32 options;
        bool every_one_ready;
        bool starts;
    };
    const row rows[] = {
        {"everyone ready", 4, 0, true, true},
        {"one not ready", 4, 0, false, false},
        {"sixteen on their own sides", 16, 0, true, true},
        {"fourteen on one side", one_side_player_limit, all_on_one_side_option, true, true},
        {"fifteen on one side", one_side_player_limit + 1, all_on_one_side_option, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        gather(r.players);
        set_options(r.options);
        all_ready();
        if (!r.every_one_ready)
            player(r.players - 1).unknown16 = 0;
        EXPECT_EQ(network_game_can_start(), r.starts);
    }
}

// The sides the gathered players make, which the game's map must hold: without teams
// every player is a side of its own, whatever team its entry still names; with teams,
// a team is one side, and a member whose captain is gone is a side of its own.
TEST_F(gathering, GatheredPlayersMakeASideEachOrOneATeamWithTeamsAllowed)
{
    struct row {
        const char *name;
        uint32 options;
        void (*before)();
        int16 sides;
    };
    const row rows[] = {
        {"no teams", 0, [] {}, 4},
        {"no teams, entries naming a captain", 0, [] { team(1, {2, 3}); }, 4},
        {"teams, none formed", teams_allowed_option, [] {}, 4},
        {"teams, one of three", teams_allowed_option, [] { team(1, {2, 3}); }, 2},
        {"teams, two of two", teams_allowed_option, [] { team(0, {1}); team(2, {3}); }, 2},
        {"teams, a member whose captain left", teams_allowed_option, [] { player(3).captain_identifier = 9; }, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        gather(4);
        set_options(r.options);
        r.before();
        EXPECT_EQ(count_gathered_sides(), r.sides);
    }
}

TEST_F(gathering, AStartingGameIsToldToTheServiceWithItsPlayersButNotTheComputerSides)
{
    struct row {
        const char *name;
        bool logged_in;
        uint32 options;
        int reports;
        int16 players_told, players_built;
    };
    const row rows[] = {
        {"logged in", true, 0, 1, 4, 4},
        {"all on one side", true, all_on_one_side_option, 1, 4, 6},
        {"not logged in", false, 0, 0, 0, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        gather(4);
        set_options(r.options);
        static bool logged_in;
        static int reports;
        static int16 players_told;
        logged_in = r.logged_in;
        reports = 0;
        players_told = 0;
        get_network_hooks().service_logged_in = [] { return logged_in; };
        get_network_hooks().report_starting_game = [](const new_game_parameters *parameters) {
            ++reports;
            players_told = parameters->player_count;
        };
        new_game_parameters parameters = {};
        build_new_game_parameters(&parameters);
        get_network_hooks() = network_hooks{};
        EXPECT_EQ(reports, r.reports);
        EXPECT_EQ(players_told, r.players_told);
        EXPECT_EQ(parameters.player_count, r.players_built);
    }
}

// An echo reply as the raw socket hands it over: a 20-byte IP header, then the echo.
std::vector<uint8> reply_datagram(uint16 sequence, uint32 send_time)
{
    std::vector<uint8> datagram(20 + echo_request_size, 0);
    datagram[0] = 0x45;
    build_echo_request(datagram.data() + 20, sequence, send_time);
    datagram[20] = 0;   // an echo reply
    return datagram;
}

TEST(ping_service, EchoRequestsCarryAChecksumOfThemselves)
{
    uint8 request[echo_request_size];
    build_echo_request(request, 0x1234, 0xCAFEF00D);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(internet_checksum(request, echo_request_size), 0);
    EXPECT_EQ(read_big_endian<uint16>(request + 6), 0x1234);
    EXPECT_EQ(read_big_endian<uint32>(request + 12), 0xCAFEF00Du);
    // An odd length counts its last byte as a high byte.
    const uint8 odd[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(internet_checksum(odd, 3), uint16(~(0x0102 + 0x0300)));
}

TEST(ping_service, OnlyWholeRepliesOfOurOwnAreRead)
{
    struct row {
        const char *name;
        void (*change)(std::vector<uint8> &);
        bool read;
    };
    const row rows[] = {
        {"a reply", [](std::vector<uint8> &) {}, true},
        {"one byte short", [](std::vector<uint8> &d) { d.pop_back(); }, false},
        {"header alone", [](std::vector<uint8> &d) { d.resize(20); }, false},
        {"no IP header", [](std::vector<uint8> &d) { d.erase(d.begin(), d.begin() + 20); }, false},
        {"a request", [](std::vector<uint8> &d) { d[20] = 8; }, false},
        {"another program's", [](std::vector<uint8> &d) { d[24] ^= 1; }, false},
        {"no marker", [](std::vector<uint8> &d) { d[28] ^= 1; }, false},
        {"empty", [](std::vector<uint8> &d) { d.clear(); }, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8> datagram = reply_datagram(77, 123456);
        r.change(datagram);
        uint16 sequence = 0;
        uint32 sent = 0;
        EXPECT_EQ(parse_echo_reply(datagram.data(), int32(datagram.size()), &sequence, &sent), r.read);
        if (r.read) {
            EXPECT_EQ(sequence, 77);
            EXPECT_EQ(sent, 123456u);
        }
    }
}

// The privilege bracket as the ping service calls it, recorded: whether the service had
// its socket yet at each call.
std::vector<std::string> bracket_calls;
void record_bracket(network_hooks &hooks)
{
    bracket_calls.clear();
    hooks.enter_privilege_bracket = [] { bracket_calls.push_back("enter"); };
    hooks.leave_privilege_bracket = [] {
        bracket_calls.push_back(ping_service_open() ? "leave after the service ran" : "leave");
    };
}

// Without the right to raw sockets (this process's own capability dropped).
bool drop_raw_socket_right()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    data[CAP_NET_RAW / 32].permitted &= ~(1u << (CAP_NET_RAW % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// In a namespace of the test's own where the process is root: the socket is opened
// inside the bracket, which is left before the service runs; an echo to the loopback
// comes back through the queue the main thread takes from; closing ends the blocked
// thread at once.
TEST(ping_service, RootPingsTheLoopbackAndClosingEndsTheThreadAtOnce)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        record_bracket(get_network_hooks());
        ASSERT_TRUE(open_ping_service(queue_ping_reply, nullptr));
        EXPECT_EQ(bracket_calls, (std::vector<std::string>{"enter", "leave"}));
        ping_reply reply{};
        while (take_ping_reply(&reply)) {
        }
        const uint32 loopback = 0x7F000001;
        send_ping(loopback, 41);
        bool replied = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(replied = take_ping_reply(&reply)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(replied);
        EXPECT_EQ(reply.address, loopback);
        EXPECT_EQ(reply.sequence, 41);
        EXPECT_LT(reply.microseconds, 10000000u);
        // The thread waits in select() with no timeout: only its pipe wakes it.
        const auto closing = std::chrono::steady_clock::now();
        close_ping_service();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(2));
        EXPECT_FALSE(ping_service_open());
        send_ping(loopback, 42);   // closed: nothing is sent, nothing fails
    });
}

// Without the right, the service stays off and says why once per run, however often
// the game lists open it; the bracket is still left.
TEST(ping_service, WithoutTheRightTwoOpensWarnOnce)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        ASSERT_TRUE(drop_raw_socket_right());
        record_bracket(get_network_hooks());
        reset_ping_service_warning();
        std::FILE *captured = std::tmpfile();
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        dup2(fileno(captured), STDERR_FILENO);
        const bool first = open_ping_service(queue_ping_reply, nullptr);
        const bool second = open_ping_service(queue_ping_reply, nullptr);
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        const std::string written = read_whole_stream(captured);
        std::fclose(captured);
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
        EXPECT_FALSE(ping_service_open());
        EXPECT_EQ(bracket_calls, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
        size_t warnings = 0;
        for (size_t at = written.find("run as root"); at != std::string::npos; at = written.find("run as root", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, 1u) << written;
    });
}

// A route that refuses whatever is sent its way: the road to hosts that cannot be
// reached (a send to one fails at once).
bool add_reject_route(uint32 network, uint32 mask)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    rtentry route;
    std::memset(&route, 0, sizeof route);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(network);
    std::memcpy(&route.rt_dst, &address, sizeof address);
    address.sin_addr.s_addr = htonl(mask);
    std::memcpy(&route.rt_genmask, &address, sizeof address);
    route.rt_flags = RTF_UP | RTF_REJECT;
    const bool added = ioctl(s, SIOCADDRT, &route) == 0;
    close(s);
    return added;
}

// The game lists ping every listed host again and again; a host that cannot be reached
// fails each time. The log has one line per host and reason, and the repeats are
// counted in one line each when the service closes.
TEST(ping_service, PingsTheSocketRefusesAreLoggedOncePerHostAndReasonWithTheirCount)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        ASSERT_TRUE(add_reject_route(0x0A420000, 0xFFFF0000));   // 10.66.0.0/16
        ASSERT_TRUE(open_ping_service(queue_ping_reply, nullptr));
        struct host {
            uint32 address;
            const char *text;
            int pings;
        };
        // Two hosts behind the refusing route, and the broadcast address, which a
        // socket without the broadcast right may not send to: another reason.
        const host hosts[] = {{0x0A420001, "10.66.0.1", 20}, {0x0A420002, "10.66.0.2", 10},
                              {0xFFFFFFFF, "255.255.255.255", 5}};
        std::FILE *captured = std::tmpfile();
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        dup2(fileno(captured), STDERR_FILENO);
        for (int round = 0; round < 20; ++round)
            for (const host &h : hosts)
                if (round < h.pings)
                    send_ping(h.address, uint16(round));
        close_ping_service();
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        const std::string written = read_whole_stream(captured);
        std::fclose(captured);
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(written.substr(start, end - start));
        ASSERT_EQ(lines.size(), 6u) << written;
        for (const host &h : hosts) {
            const std::string first = std::string("Didn't send all bytes to ") + h.text + ": ";
            size_t firsts = 0, counts = 0;
            for (const std::string &line : lines) {
                if (line.rfind(first, 0) != 0)
                    continue;
                const bool counted = line.find(" more in the last ") != std::string::npos;
                (counted ? counts : firsts) += 1;
                char count[32];
                std::snprintf(count, sizeof count, ": %d more in the last ", h.pings - 1);
                if (counted)
                    EXPECT_NE(line.find(count), std::string::npos) << line;
                else
                    EXPECT_GT(line.size(), first.size()) << "the reason is named: " << line;
            }
            EXPECT_EQ(firsts, 1u) << h.text << "\n" << written;
            EXPECT_EQ(counts, 1u) << h.text << "\n" << written;
        }
    });
}

TEST(networking_preferences, ValidationMendsWhatCannotBeUsedAndKeepsTheRest)
{
    networking_preferences record;
    default_networking_preferences(&record);
    player_entry player;
    std::memcpy(&player, record.player, sizeof player);
    byte_swap_player_entry(&player);
    EXPECT_EQ(player.captain_identifier, NONE);
    EXPECT_NE(player.appearance.name[0], 0);

    networking_preferences checked = record;
    EXPECT_TRUE(validate_networking_preferences(&checked));
    EXPECT_EQ(std::memcmp(&checked, &record, sizeof record), 0) << "the defaults pass as they are";

    // A name with no end, a plug-in list longer than its field, a scoring kind and
    // options past the highest.
    std::memset(player.appearance.name, 'x', sizeof player.appearance.name);
    byte_swap_player_entry(&player);
    std::memcpy(checked.player, &player, sizeof player);
    checked.plugin_list_length = encoded_plugin_list_size + 1;
    game_entry_data entry;
    load_game_entry(&checked.entry, &entry);
    new_game_parameters parameters;
    get_game_entry_parameters(&entry, &parameters);
    parameters.scoring_kind = 14;
    parameters.options = 0x200000;
    set_game_entry_parameters(&entry, &parameters);
    store_game_entry(&entry, &checked.entry);

    EXPECT_TRUE(validate_networking_preferences(&checked));
    std::memcpy(&player, checked.player, sizeof player);
    byte_swap_player_entry(&player);
    EXPECT_NE(std::memchr(player.appearance.name, 0, sizeof player.appearance.name), nullptr);
    EXPECT_EQ(checked.plugin_list_length, 0);
    load_game_entry(&checked.entry, &entry);
    get_game_entry_parameters(&entry, &parameters);
    EXPECT_EQ(parameters.scoring_kind, 2);
    EXPECT_EQ(parameters.options, 0u);
}

TEST(networking_preferences, ARecordDamagedPastMendingIsRebuiltFromTheDefaults)
{
    networking_preferences defaults;
    default_networking_preferences(&defaults);
    static constexpr size_t name_offset = offsetof(player_entry, appearance) + offsetof(player_appearance_data, name);
    static constexpr size_t team_name_offset =
        offsetof(player_entry, appearance) + offsetof(player_appearance_data, team_name);
    struct row {
        const char *name;
        std::function<void(networking_preferences *)> damage;
        bool rebuilt;
    };
    const std::vector<row> rows = {
        {"every byte 0xff", [](networking_preferences *r) { std::memset(r, 0xff, sizeof *r); }, true},
        {"a team name without its end",
         [](networking_preferences *r) { std::memset(r->player + team_name_offset, 'x', 32); }, true},
        {"a map name without its end", [](networking_preferences *r) { std::memset(r->entry.bytes + 32, 'x', 64); },
         true},
        {"a player name without its end (mended)",
         [](networking_preferences *r) { std::memset(r->player + name_offset, 'x', 32); }, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        networking_preferences stored = defaults;
        r.damage(&stored);
        byte_swap_records("networking", &stored, int32(sizeof stored), 1, networking_preferences_definition);
        networking_preferences read;
        const bool kept = read_stored_preferences(&networking_preferences_record, networking_preferences_version,
                                                  int32(sizeof stored), &stored, &read);
        EXPECT_EQ(kept, !r.rebuilt);
        if (r.rebuilt) {
            EXPECT_EQ(std::memcmp(&read, &defaults, sizeof read), 0);
        }
        player_entry player;
        std::memcpy(&player, read.player, sizeof player);
        byte_swap_player_entry(&player);
        EXPECT_NE(std::string(player.appearance.team_name).find("'s Team"), std::string::npos);
    }
}

} // namespace
