// Finding games on the local network: the collection and its reports on their own, and
// hosts and browsers over real broadcasts, inside namespaces of the test's own (one
// with loopback alone, and several joined by veth pairs).
#include "cseries/machine.h"
#include "networking/netmodule/lan_enumeration.h"
#include "networking/netmodule/net_modules.h"
#include "networking/netmodule/tcp_config.h"

#include "endpoint_events.h"
#include "network_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace vask;
using network_test::endpoint_events;
using network_test::net_session;

namespace {

// Hosts and browsers here share this id; a reply carrying a different one is dropped when it is
// taken.
constexpr tag test_game = four_cc("VsK2");

struct game_report {
    int32 event;
    uint32 address;
    std::string name;
};

// The context handed to callback is a pointer to this struct, so it must stay at one address for
// as long as the browser may report. The vector has no lock: the tests read it on the thread that
// makes the idling or merging calls.
struct enumeration_reports {
    std::vector<game_report> reports;
    static void callback(void *context, int32 event, const NMEnumeratedGame *game)
    {
        // A report may come without a game; it is then stored with address 0 and an empty name.
        static_cast<enumeration_reports *>(context)->reports.push_back(
            {event, game ? game->address : 0, game ? game->name : ""});
    }
    // Address 0 stands for any host: count(event) totals the event over the whole run,
    // count(event, address) for one host. Reports are not removed, so a game that vanished still
    // counts as having appeared.
    int count(int32 event, uint32 address = 0) const
    {
        int n = 0;
        for (const game_report &r : reports)
            n += r.event == event && (!address || r.address == address);
        return n;
    }
};

// Builds a reply as it travels: filled in host order, then swapped to big endian in place.
// extra_length is what the reply claims to carry after the record, extra_held the zero bytes
// really appended, so the two can be made to disagree. A name of 32 characters or more fills its
// field and leaves no terminator.
std::vector<uint8> reply_bytes(tag game_id, const char *name, uint32 extra_length = 0, int32 extra_held = 0)
{
    enumeration_reply reply;
    std::memset(&reply, 0, sizeof reply);
    reply.marker = enumeration_reply_marker;
    reply.game_id = game_id;
    reply.version = 256;
    reply.address = 0;
    reply.port = 1;
    std::memcpy(reply.name, name, std::min(std::strlen(name), sizeof reply.name));
    reply.extra_length = extra_length;
    byte_swap_records("enumeration reply", &reply, sizeof reply, 1, enumeration_reply_byte_swap);
    std::vector<uint8> bytes(sizeof reply + size_t(extra_held), 0);
    std::memcpy(bytes.data(), &reply, sizeof reply);
    return bytes;
}

// A configuration browsing by hand: the steps of the idle without its sockets.
struct browsing_config {
    tcp_config *config = nullptr;
    enumeration_reports reports;
    // The callback is set straight on the record because no enumeration is started here. The
    // context points into this object, so it must not be copied or moved. gtest allows no ASSERT
    // in a constructor, hence the EXPECT.
    browsing_config()
    {
        void *record = nullptr;
        EXPECT_EQ(tcp_create_config(nullptr, test_game, "Browser", 0, 0, &record), 0);
        config = static_cast<tcp_config *>(record);
        config->enumeration_callback = enumeration_reports::callback;
        config->enumeration_context = &reports;
    }
    ~browsing_config()
    {
        // The list of found games is released while the configuration that points to it still
        // exists. The reports member outlives this body, so the context stays valid through the
        // disposal.
        free_memory(config->found_games);
        tcp_dispose_config(config);
    }
    // Address and port are those the reply is said to come from, not those written in it:
    // reply_bytes writes address 0 and port 1, while the port here is 5000 unless a test gives
    // another.
    void take(const std::vector<uint8> &bytes, uint32 address, uint32 now, uint16 port = 5000)
    {
        take_enumeration_reply(config, bytes.data(), int32(bytes.size()), address, port, now);
    }
};

} // namespace

// Pins the bytes that go over the wire. The swap definitions must cover their records exactly, or
// a field added to one side would be sent unswapped or out of place. The name begins at byte 20
// and takes 32 bytes, which puts the extra length at byte 52.
TEST(LanEnumeration, RecordsKeepTheirSentLayout)
{
    EXPECT_EQ(byte_swap_definition_size(enumeration_reply_byte_swap), int32(sizeof(enumeration_reply)));
    EXPECT_EQ(byte_swap_definition_size(enumeration_request_byte_swap), int32(sizeof(enumeration_request)));
    // A request is filled with the filler word, so a marker of the same value would let a request
    // pass for the start of a reply.
    EXPECT_NE(enumeration_request_filler, enumeration_reply_marker);
    const std::vector<uint8> bytes = reply_bytes(0x01020304, "Ridge", 7, 7);
    EXPECT_EQ(read_big_endian<uint32>(bytes.data()), enumeration_reply_marker);
    EXPECT_EQ(read_big_endian<uint32>(bytes.data() + 4), 0x01020304u);
    EXPECT_EQ(read_big_endian<uint32>(bytes.data() + 8), 256u);
    EXPECT_EQ(read_big_endian<uint16>(bytes.data() + 16), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data() + 20)), "Ridge");
    EXPECT_EQ(read_big_endian<uint32>(bytes.data() + 52), 7u);
}

TEST(LanEnumeration, RepliesAreCollectedOncePerHostAndBadOnesDropped)
{
    browsing_config b;
    const uint32 now = 100000;
    b.take(reply_bytes(test_game, "Ridge"), 0x0A000001, now);
    b.take(reply_bytes(test_game, "Ridge"), 0x0A000001, now);  // twice in one step
    b.take(reply_bytes(four_cc("Othr"), "Other game"), 0x0A000002, now);
    std::vector<uint8> short_reply = reply_bytes(test_game, "Short");
    // The extra length occupies bytes 52 to 55, so a cut to 55 bytes loses the last byte of the
    // record.
    short_reply.resize(55);
    b.take(short_reply, 0x0A000003, now);
    b.take(reply_bytes(test_game, "Claims", 9, 8), 0x0A000004, now);   // claims more than it holds
    // Claiming exactly what is held, 8 of 8, is the limit that still passes; the reply before
    // claims 9 of 8 and is dropped.
    b.take(reply_bytes(test_game, "Holds", 8, 8), 0x0A000005, now);
    std::vector<uint8> foreign = reply_bytes(test_game, "Foreign");
    // One bit of the marker's first byte is enough to make the reply foreign.
    foreign[0] ^= 1;
    b.take(foreign, 0x0A000006, now);
    b.take(reply_bytes(test_game, "0123456789012345678901234567890123456789"), 0x0A000007, now);
    merge_and_report_enumerated_games(b.config, now);
    // Of eight replies three games remain: the first host once despite its two replies, the one
    // whose extra bytes fit, and the one with the long name.
    ASSERT_EQ(b.reports.reports.size(), 3u);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameAppeared, 0x0A000001), 1);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameAppeared, 0x0A000005), 1);
    EXPECT_EQ(b.reports.reports[0].name, "Ridge");
    // Forty digits went in and fill the 32-byte field without a terminator; 31 come out, the last
    // byte being needed to end the string.
    EXPECT_EQ(b.reports.reports[2].name, "0123456789012345678901234567890");
    EXPECT_EQ(b.config->found_count, 3);
    // The port kept is the one the reply came from, not the 1 written in the record, since that is
    // where the host can be reached.
    EXPECT_EQ(b.config->found_games[0].port, 5000);
}

TEST(LanEnumeration, AHostStaysListedWhileItAnswersAndVanishesTwoSecondsAfter)
{
    browsing_config b;
    // The start lies 4096 ms before the wrap and the tenth reply comes 4500 ms after the start, at
    // 404 on the wrapped clock. Ages must therefore be taken as unsigned differences; comparing
    // the times themselves would make the game look stale or ageless.
    uint32 now = 0xFFFFF000;  // the clock wraps on the way
    for (int step = 0; step < 10; ++step, now += 500) {
        b.take(reply_bytes(test_game, "Ridge"), 0x0A000001, now);
        merge_and_report_enumerated_games(b.config, now);
    }
    EXPECT_EQ(b.reports.count(kNMEnumerationGameAppeared), 1);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished), 0);
    // The loop leaves the clock one step past the last reply. Exactly 2000 ms of silence still
    // keeps the game, 2001 ms removes it.
    const uint32 last_reply = now - 500;
    merge_and_report_enumerated_games(b.config, last_reply + 2000);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished), 0);
    merge_and_report_enumerated_games(b.config, last_reply + 2001);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished, 0x0A000001), 1);
    EXPECT_EQ(b.config->found_count, 0);
}

// The join dialog stops stepping its browser while a password question, a notice or the
// join itself waits: the games listed before are still listed when it steps again,
// however long that took, and a game that then stays silent vanishes as it would have
// without the pause, two seconds after the browser is asking again.
TEST(LanEnumeration, APauseInTheStepsIsNotCountedAsTheGamesSilence)
{
    browsing_config b;
    uint32 now = 0xFFFFE000;   // the clock wraps on the way
    for (int step = 0; step < 4; ++step, now += 100) {
        // Each step keeps the order of the idle: begin the step, take the replies, then merge.
        // Beginning comes first so that a gap since the step before is known before the games'
        // ages are judged.
        begin_enumeration_step(b.config, now);
        b.take(reply_bytes(test_game, "Ridge"), 0x0A000001, now);
        b.take(reply_bytes(test_game, "Moor"), 0x0A000002, now);
        merge_and_report_enumerated_games(b.config, now);
    }
    ASSERT_EQ(b.reports.count(kNMEnumerationGameAppeared), 2);
    // The wrap is 8192 ms after the start, so it falls within this pause. No reply is taken in the
    // resumed step, so both games can stay listed only if the pause is left out of their silence.
    const uint32 resumed = now + 30000;   // thirty seconds in a password box
    begin_enumeration_step(b.config, resumed);
    merge_and_report_enumerated_games(b.config, resumed);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished), 0);
    EXPECT_EQ(b.config->found_count, 2);
    // Asking again: one game answers, the other stays silent.
    for (now = resumed + 100; now - resumed <= enumerated_game_lifetime; now += 100) {
        begin_enumeration_step(b.config, now);
        b.take(reply_bytes(test_game, "Ridge"), 0x0A000001, now);
        merge_and_report_enumerated_games(b.config, now);
        EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished), 0) << now - resumed << " ms after the pause";
    }
    // The loop above ended just past the lifetime counted from the resumption. Three more steps
    // give the silent game room to go, while the answering one must stay; the total of one
    // vanished game checks both.
    for (int step = 0; step < 3; ++step, now += 100) {
        begin_enumeration_step(b.config, now);
        b.take(reply_bytes(test_game, "Ridge"), 0x0A000001, now);
        merge_and_report_enumerated_games(b.config, now);
    }
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished, 0x0A000002), 1);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished), 1);
    EXPECT_EQ(b.config->found_count, 1);
}

// Twelve hosts answer twice. The first step reports ten; in the second the ten already listed
// answer first, in the same order. Were they to use up the ten places again, hosts 11 and 12 would
// not get in, so the total of twelve shows that known games take no place among the new ones.
TEST(LanEnumeration, MoreThanTenRepliesInAStepWaitForTheNext)
{
    browsing_config b;
    for (uint32 host = 1; host <= 12; ++host)
        b.take(reply_bytes(test_game, "Host"), 0x0A000000 + host, 1000);
    merge_and_report_enumerated_games(b.config, 1000);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameAppeared), 10);
    for (uint32 host = 1; host <= 12; ++host)
        b.take(reply_bytes(test_game, "Host"), 0x0A000000 + host, 1500);
    merge_and_report_enumerated_games(b.config, 1500);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameAppeared), 12);
}

namespace {


// Taken from the game id as the module does it, so that hand-made sockets and datagrams meet the
// endpoints opened without a port of their own.
constexpr uint16 game_port = default_tcp_port(test_game);

// Hosts and browsers use the same configuration; the name \"Ridge\" is what a browser should then
// see of a host. The caller disposes of the result.
protocol_config *game_config(uint32 mode)
{
    protocol_config *config = nullptr;
    EXPECT_EQ(ProtocolCreateConfig(kTCPModuleType, test_game, "Ridge", 0, 0, nullptr, &config), 0);
    (void)mode;
    return config;
}

// A host: a mode-3 listener on the game's port, answering while advertising is on.
endpoint *open_host(endpoint_events &events)
{
    // The configuration is needed only for the opening and is disposed of at once. The events are
    // not copied: they must outlive the endpoint, which reports to them until it is closed.
    protocol_config *config = game_config(kTCPDatagramMode | kTCPStreamMode);
    endpoint *ep = nullptr;
    EXPECT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &events, &ep, 0), 0);
    ProtocolDisposeConfig(config);
    return ep;
}

// Idles the browser until the condition holds, for at most `seconds`.
bool idle_until(protocol_config *browser, const std::function<bool()> &condition, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        EXPECT_EQ(ProtocolIdleEnumeration(browser), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Idles the browser through `milliseconds` (three broadcast periods and more), for the
// checks that something never happens.
void idle_through(protocol_config *browser, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(ProtocolIdleEnumeration(browser), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Sends one datagram over the loopback from a fresh socket, hence without a connection or an
// endpoint. Closing the socket right after does not take back what was sent.
void send_datagram(const void *data, size_t size, uint16 port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(0x7F000001);
    to.sin_port = htons(port);
    EXPECT_EQ(sendto(s, data, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to), ssize_t(size));
    close(s);
}

} // namespace

TEST(LanEnumeration, HostsAnswerBrowsersOnTheLoopback)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        net_session session;
        endpoint_events host_events;
        endpoint *host = open_host(host_events);
        ASSERT_NE(host, nullptr);

        // Requests are taken by the module; a near miss reaches the endpoint.
        enumeration_request request;
        // Filled in host order and then swapped, as a browser's request is. Both near misses below
        // are made from the swapped bytes: one is a byte short, the other has a single bit changed
        // at byte 200.
        for (uint32 &word : request.filler)
            word = enumeration_request_filler;
        byte_swap_records("enumeration request", &request, sizeof request, 1, enumeration_request_byte_swap);
        send_datagram(&request, sizeof request, game_port);
        send_datagram(&request, sizeof request - 1, game_port);
        reinterpret_cast<uint8 *>(&request)[200] ^= 1;
        send_datagram(&request, sizeof request, game_port);
        // Two reports are awaited, for the two near misses. The lock below is needed because the
        // network thread adds events while this one reads them.
        ASSERT_TRUE(host_events.wait_for(kNMDatagramData, 2));
        {
            std::lock_guard<std::mutex> hold(host_events.lock);
            std::vector<intptr_t> sizes;
            for (const auto &e : host_events.events)
                if (e.event == kNMDatagramData)
                    sizes.push_back(e.value);
            // The true request was sent first, so a first report of 511 bytes shows that it did
            // not reach the endpoint.
            EXPECT_EQ(sizes.front(), 511);
        }
        char scratch[600];
        uint32 size = sizeof scratch, flags = 0;
        EXPECT_EQ(ProtocolReceivePacket(host, scratch, &size, &flags), 0);
        EXPECT_EQ(size, 511u);
        // The size goes in as the room available and comes back as the length received, so it must
        // be set again before the next call; left at 511 it would offer too little for the 512
        // bytes that follow.
        size = sizeof scratch;
        EXPECT_EQ(ProtocolReceivePacket(host, scratch, &size, &flags), 0);
        EXPECT_EQ(size, 512u);

        protocol_config *browser = game_config(0);
        enumeration_reports reports;
        ASSERT_EQ(ProtocolStartEnumeration(browser, enumeration_reports::callback, &reports, 0), 0);
        // A second start is refused and reports nothing: the count of one start below is taken
        // after both calls.
        EXPECT_EQ(ProtocolStartEnumeration(browser, enumeration_reports::callback, &reports, 0), kTCPAlreadyEnumerating);
        ASSERT_EQ(reports.count(kNMEnumerationStarted), 1);
        // The only host, whatever address it answers from.
        ASSERT_TRUE(idle_until(browser, [&] { return reports.count(kNMEnumerationGameAppeared) > 0; }));
        // Copied, because later reports may move the vector's contents. The idling stopped at the
        // first appearance, so the last report is that one.
        const game_report found = reports.reports.back();
        EXPECT_EQ(found.name, "Ridge");
        // An address that is not listed is refused and must leave the configuration alone. The
        // string read next shows that: its address is still empty and its port is the game's. It
        // has to be read before the true selection.
        EXPECT_EQ(ProtocolSelectEnumeratedGame(browser, found.address + 1), kTCPBadConfig);
        char text[1024];
        int16 capacity = sizeof text;
        ASSERT_EQ(ProtocolGetConfigString(browser, text, &capacity), 0);
        EXPECT_NE(std::string(text).find("IPaddr=\tIPport=" + std::to_string(game_port)), std::string::npos) << text;
        EXPECT_EQ(ProtocolSelectEnumeratedGame(browser, found.address), 0);

        // The browser's configuration now leads to the host, without a lookup.
        endpoint_events client_events, accepted_events;
        // Set before the client opens, so that the connection request cannot arrive ahead of it.
        // It accepts from within the callback, passing the event's value back as the cookie. It
        // holds a reference to accepted_events, so the host has to be closed before that goes.
        host_events.on_event = [&accepted_events](const network_test::endpoint_event &e) {
            if (e.event == kNMConnectRequest) {
                EXPECT_EQ(ProtocolAcceptConnection(e.ep, e.value, endpoint_events::callback, &accepted_events), 0);
            }
        };
        endpoint *client = nullptr;
        ASSERT_EQ(ProtocolOpenEndpoint(browser, endpoint_events::callback, &client_events, &client, kNMConnectFlag), 0);
        ASSERT_TRUE(accepted_events.wait_for(kNMAcceptComplete));
        EXPECT_EQ(ProtocolCloseEndpoint(client, 0), 0);
        endpoint *accepted = nullptr;
        {
            // The network thread may still be adding the accepted endpoint's events.
            std::lock_guard<std::mutex> hold(accepted_events.lock);
            accepted = accepted_events.events[0].ep;
        }
        EXPECT_EQ(ProtocolCloseEndpoint(accepted, 0), 0);

        // Answering off: the requests are still taken, and nothing answers.
        idle_through(browser, 1000);
        // The browser was not idled while the connection was made and closed. The host must
        // neither vanish nor appear a second time for that.
        EXPECT_EQ(reports.count(kNMEnumerationGameAppeared), 1);
        EXPECT_EQ(reports.count(kNMEnumerationGameVanished), 0);
        // The count is kept to be compared after advertising stops: were requests no longer taken
        // by the module, they would arrive at the endpoint as data and raise it.
        const int data_reports = host_events.count(kNMDatagramData);
        ASSERT_EQ(ProtocolStopAdvertising(kTCPModuleType), 0);
        ASSERT_TRUE(idle_until(browser, [&] { return reports.count(kNMEnumerationGameVanished) > 0; }));
        idle_through(browser, 1600);
        EXPECT_EQ(reports.count(kNMEnumerationGameAppeared), 1);
        EXPECT_EQ(host_events.count(kNMDatagramData), data_reports);
        ASSERT_EQ(ProtocolStartAdvertising(kTCPModuleType), 0);

        // A host that stops is gone 2 s after its last answer.
        ASSERT_TRUE(idle_until(browser, [&] { return reports.count(kNMEnumerationGameAppeared) == 2; }));
        EXPECT_EQ(ProtocolCloseEndpoint(host, 0), 0);
        const auto closed = std::chrono::steady_clock::now();
        ASSERT_TRUE(idle_until(browser, [&] { return reports.count(kNMEnumerationGameVanished) == 2; }));
        // The time runs from the closing, but the silence from the last answer, which may be one
        // broadcast period older. With about 500 ms between broadcasts, 2000 ms of silence can be
        // over 1500 ms after the closing.
        EXPECT_GE(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(1500));
        // The enumeration still runs here, so the refusal is for an address no longer listed;
        // after the end of the enumeration the same call answers that none is running.
        EXPECT_EQ(ProtocolSelectEnumeratedGame(browser, found.address), kTCPBadConfig);

        EXPECT_EQ(ProtocolEndEnumeration(browser), 0);
        EXPECT_EQ(ProtocolEndEnumeration(browser), kTCPNotEnumerating);
        EXPECT_EQ(ProtocolSelectEnumeratedGame(browser, found.address), kTCPNotEnumerating);
        ProtocolDisposeConfig(browser);
    });
}

namespace {

// Runs an `ip` command; false when it failed.
bool ip(const std::string &arguments)
{
    const std::string command = "ip " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Asks the shell whether the command can be found, without running it.
bool ip_is_there() { return std::system("command -v ip >/dev/null 2>&1") == 0; }

} // namespace

// The browser runs in one namespace and two hosts in processes with namespaces of their own. Pipes
// set the order: both hosts report their namespaces ready, the browser's side makes the veth pair,
// the joined host configures its end, both open their endpoints, and then the browsing begins.
TEST(LanEnumeration, OnlyHostsOfJoinedNamespacesAppear)
{
    if (!ip_is_there())
        GTEST_SKIP() << "the ip command (iproute2) is not installed";
    RUN_IN_NETWORK_NAMESPACE([] {
        // Made before the processes are started, so that both sides hold the same pipes. A post
        // releases one waiter, which is why hosts_up is awaited twice and stop posted twice, once
        // for each host.
        network_test::signal_pipe joined_ready, unjoined_ready, joined_go, hosts_up, stop;
        // Each host makes a namespace of its own; only the first is joined to the
        // browser's by a veth pair.
        auto host_process = [&](const network_test::signal_pipe &ready, const network_test::signal_pipe *go,
                                const char *address, char name_mark) {
            return network_test::start_process([&ready, go, address, name_mark, &hosts_up, &stop] {
                const std::string failure = network_test::enter_new_network_namespace();
                ASSERT_EQ(failure, "");
                ASSERT_TRUE(network_test::bring_interface_up("lo"));
                // Posted only after the new namespace is entered: the pair is made with this
                // process's id, and the id names whichever namespace the process is in at that
                // moment.
                ready.post();
                if (go) {
                    ASSERT_TRUE(go->await());
                    ASSERT_TRUE(ip(std::string("addr add ") + address + "/24 dev vhost"));
                    ASSERT_TRUE(ip("link set vhost up"));
                } else {
                    // With loopback alone there is no other way out, so the default route gives
                    // this host's packets somewhere to go. It is a working host, which is simply
                    // out of the browser's reach.
                    ASSERT_TRUE(network_test::add_default_route("lo"));
                }
                net_session session;
                endpoint_events events;
                protocol_config *config = nullptr;
                const char game_name[] = {'H', 'o', 's', 't', ' ', name_mark, 0};
                ASSERT_EQ(ProtocolCreateConfig(kTCPModuleType, test_game, game_name, 0, 0, nullptr, &config), 0);
                endpoint *ep = nullptr;
                ASSERT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &events, &ep, 0), 0);
                ProtocolDisposeConfig(config);
                hosts_up.post();
                // The wait is bounded so that a host does not linger if the browser's side failed.
                // It is an EXPECT so that the endpoint is closed even then.
                EXPECT_TRUE(stop.await(60));
                EXPECT_EQ(ProtocolCloseEndpoint(ep, 0), 0);
            });
        };
        const pid_t joined = host_process(joined_ready, &joined_go, "10.66.0.2", 'J');
        const pid_t unjoined = host_process(unjoined_ready, nullptr, nullptr, 'U');
        ASSERT_TRUE(joined_ready.await());
        ASSERT_TRUE(unjoined_ready.await());
        if (!ip("link add vbrowse type veth peer name vhost netns " + std::to_string(joined))) {
            stop.post();
            stop.post();
            network_test::finish_process(joined);
            network_test::finish_process(unjoined);
            std::printf("veth pairs cannot be made here\n");
            // _exit does not flush the standard streams, so without this the message could be
            // lost. The status tells the parent that the system lacks the means, as opposed to a
            // failed check.
            std::fflush(stdout);
            _exit(network_test::namespace_unavailable_status);
        }
        ASSERT_TRUE(ip("addr add 10.66.0.1/24 dev vbrowse"));
        ASSERT_TRUE(ip("link set vbrowse up"));
        // The broadcasts need a route that leaves through the pair. Replacing works whether or not
        // a default route is there already.
        ASSERT_TRUE(ip("route replace default dev vbrowse"));
        // The joined host waits for this before touching its interface, which exists in its
        // namespace only once the pair has been made.
        joined_go.post();
        ASSERT_TRUE(hosts_up.await());
        ASSERT_TRUE(hosts_up.await());

        net_session session;
        protocol_config *browser = game_config(0);
        enumeration_reports reports;
        ASSERT_EQ(ProtocolStartEnumeration(browser, enumeration_reports::callback, &reports, 0), 0);
        ASSERT_TRUE(idle_until(browser, [&] { return reports.count(kNMEnumerationGameAppeared) > 0; }));
        // The first appearance proves that broadcasts work; the further idling gives the unjoined
        // host time to show up if it could.
        idle_through(browser, 1600);
        ASSERT_EQ(reports.count(kNMEnumerationGameAppeared), 1);
        EXPECT_EQ(reports.reports.back().name, "Host J");
        // Addresses are reported in host order with the first part highest: 0A, 42, 00, 02 is 10,
        // 66, 0, 2, the joined host's end of the pair.
        EXPECT_EQ(reports.reports.back().address, 0x0A420002u);
        EXPECT_EQ(ProtocolEndEnumeration(browser), 0);
        ProtocolDisposeConfig(browser);
        stop.post();
        stop.post();
        EXPECT_EQ(network_test::finish_process(joined), 0);
        EXPECT_EQ(network_test::finish_process(unjoined), 0);
    });
}

TEST(LanEnumeration, TheListStopsAtItsCapAndTakesTheWaitingWhenAGameVanishes)
{
    browsing_config b;
    // Forty more than fit, so that some are left waiting. The games share one address and differ
    // by port, which shows that a game is known by both. The steps below suffice to take them in
    // at maximum_collected_games a step, with a few over for the remainder of the division and to
    // see that the full list holds.
    const int games = maximum_found_games + 40;
    // Every game answers every step; ten new ones are taken a step.
    uint32 now = 1000;
    for (int step = 0; step < games / maximum_collected_games + 5; ++step, now += 100) {
        for (int port = 0; port < games; ++port)
            b.take(reply_bytes(test_game, "Flood"), 0x0A000001, now, uint16(6000 + port));
        merge_and_report_enumerated_games(b.config, now);
    }
    EXPECT_EQ(b.config->found_count, maximum_found_games);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameAppeared), maximum_found_games);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished), 0);
    // The first listed falls silent: it vanishes and a waiting game takes its place.
    now += enumerated_game_lifetime + 1;
    // Port 6000, the first one listed, is left out. The others answer at the new time before the
    // merge, so their long gap is forgiven and one game alone is too old.
    for (int port = 1; port < games; ++port)
        b.take(reply_bytes(test_game, "Flood"), 0x0A000001, now, uint16(6000 + port));
    merge_and_report_enumerated_games(b.config, now);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameVanished), 1);
    // The place comes free only in the merge, after this step's replies were taken against a full
    // list. It is filled from the replies of the next step, so the list is one short in between.
    EXPECT_EQ(b.config->found_count, maximum_found_games - 1);
    for (int port = 1; port < games; ++port)
        b.take(reply_bytes(test_game, "Flood"), 0x0A000001, now + 100, uint16(6000 + port));
    merge_and_report_enumerated_games(b.config, now + 100);
    EXPECT_EQ(b.config->found_count, maximum_found_games);
    EXPECT_EQ(b.reports.count(kNMEnumerationGameAppeared), maximum_found_games + 1);
}

namespace {

// Once the browser's first request has come, answers it from each of its sockets (a
// port each) over and over, until told to stop.
struct reply_flood {
    std::vector<int> sockets;
    int listener = -1;
    // Set by the destructor on one thread and read by run on the other, hence atomic.
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit reply_flood(int ports)
    {
        listener = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        // The listener takes the game's port on any address, so that it hears the browser's
        // broadcasts as a host would.
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in here;
        std::memset(&here, 0, sizeof here);
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = htonl(INADDR_ANY);
        here.sin_port = htons(game_port);
        EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&here), sizeof here), 0);
        for (int i = 0; i < ports; ++i)
            sockets.push_back(socket(AF_INET, SOCK_DGRAM, 0));
        // Started last, because run reads the listener and the list of sockets without a lock;
        // neither may change once the thread is going.
        thread = std::thread([this] { run(); });
    }
    ~reply_flood()
    {
        // The thread is stopped and joined before the sockets are closed; otherwise it could go on
        // using descriptors that are closed or already given to something else.
        stop = true;
        thread.join();
        for (int s : sockets)
            close(s);
        close(listener);
    }
    void run()
    {
        const std::vector<uint8> reply = reply_bytes(test_game, "Flood");
        sockaddr_in from;
        socklen_t from_size = sizeof from;
        bool heard = false;
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            // Until a request is heard the wait is up to 50 ms, which also bounds how soon stop is
            // noticed. After that the poll does not wait, so that listening does not slow the
            // flood. A later request refreshes the address answered, and a failed receive does not
            // undo having heard one.
            if (poll(&p, 1, heard ? 0 : 50) == 1) {
                uint8 request[1024];
                heard = recvfrom(listener, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from),
                                 &from_size) > 0 || heard;
            }
            if (!heard)
                continue;
            // Failed sends are ignored: another round follows 10 ms later, and a reply lost in one
            // is made up by the next.
            for (int s : sockets)
                (void)sendto(s, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr *>(&from), from_size);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

} // namespace

TEST(LanEnumeration, AFloodOfAnswersFromManyPortsIsListedUpToTheCapInCheapSteps)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        net_session session;
        // Listening before the browser starts, so its first request is heard. The 600 ports must
        // exceed the cap, or the list could not be seen stopping there.
        reply_flood flood(600);
        protocol_config *browser = game_config(0);
        enumeration_reports reports;
        ASSERT_EQ(ProtocolStartEnumeration(browser, enumeration_reports::callback, &reports, 0), 0);
        std::vector<double> step_ms;
        int most_listed = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (std::chrono::steady_clock::now() < end) {
            const auto before = std::chrono::steady_clock::now();
            EXPECT_EQ(ProtocolIdleEnumeration(browser), 0);
            step_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
            // Appearances less disappearances give the games listed now; the highest value over
            // the run is kept. It is worked out after the step has been timed, so the count does
            // not add to the time.
            most_listed = std::max(most_listed, reports.count(kNMEnumerationGameAppeared) -
                                                    reports.count(kNMEnumerationGameVanished));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(most_listed, maximum_found_games);
        std::sort(step_ms.begin(), step_ms.end());
        // The loop runs at least once, so there is a middle element. The median is what gets
        // judged, as a single step may be slow merely because the system ran something else; the
        // slowest is printed for information.
        const double median = step_ms[step_ms.size() / 2], slowest = step_ms.back();
        std::printf("idle steps under the flood: %zu, median %.3f ms, slowest %.3f ms\n", step_ms.size(), median,
                    slowest);
        // A loose bound: the list's upkeep is a few milliseconds however long the flood.
        EXPECT_LT(median, 20.0);
        EXPECT_EQ(ProtocolEndEnumeration(browser), 0);
        ProtocolDisposeConfig(browser);
    });
}
