// The layer over a second module of the test's own, which offers only opening,
// closing and accepting: what the layer answers by itself, and the order in which it
// tells the callbacks.
#include "networking/netmodule/net_modules.h"

#include "endpoint_events.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;
using network_test::endpoint_events;

namespace {

// The type under which the fixture registers the second module. The two failure codes are
// distinct, so a test can tell which of the module's failures came through the layer unchanged.
constexpr tag fake_type = four_cc("Fake");
constexpr int32 fake_open_failure = -77;
constexpr int32 fake_accept_failure = -99;
// An accept with this cookie fails in fake_accept; another value, such as the 1 used by the tests,
// succeeds.
constexpr intptr_t cookie_that_fails = 2;

struct fake_config {
    bool fail_open;
};

// What the module must remember of an endpoint to report its closing later: whom to tell, and
// about which endpoint.
struct fake_handle {
    net_module_notifier notifier;
    endpoint *ep;
};

int32 fake_create_config(const char *text, tag, const char *, uint32, uint32, void **config)
{
    // The configuration text chooses the behaviour: \"fail open\" makes a later open fail, while
    // other text or none gives a configuration that opens.
    fake_config *c = new fake_config{text && std::strcmp(text, "fail open") == 0};
    *config = c;
    return 0;
}

int32 fake_dispose_config(void *config)
{
    delete static_cast<fake_config *>(config);
    return 0;
}

// A failing open returns before a handle is made and without notifying, so the layer has nothing
// to close and the callback nothing to hear.
int32 fake_open(void *config, net_module_notifier notifier, endpoint *ep, void **handle, bool)
{
    if (static_cast<fake_config *>(config)->fail_open)
        return fake_open_failure;
    *handle = new fake_handle{notifier, ep};
    return 0;
}

int32 fake_close(void *handle, int32)
{
    fake_handle *h = static_cast<fake_handle *>(handle);
    // The notification goes first, while handle and endpoint both still exist. The endpoint is
    // freed next, through the handle, which is deleted last. All of it happens within the call, so
    // tests can look for the event as soon as the close returns.
    h->notifier(h, h->ep, kNMCloseComplete, 0, nullptr);
    free_endpoint(h->ep);
    delete h;
    return 0;
}

// Notifies the new endpoint first and the listener second, the reverse of the order in which the
// callbacks are to hear of it. On failure there is no new handle to pass, both sides get the code,
// and the same code is returned.
int32 fake_accept(void *listener, intptr_t cookie, net_module_notifier notifier, endpoint *ep)
{
    fake_handle *l = static_cast<fake_handle *>(listener);
    if (cookie == cookie_that_fails) {
        notifier(nullptr, ep, kNMAcceptComplete, fake_accept_failure, l);
        notifier(l, l->ep, kNMHandoffComplete, fake_accept_failure, nullptr);
        return fake_accept_failure;
    }
    fake_handle *h = new fake_handle{notifier, ep};
    // The extras are the module's own handles, crossed: the new endpoint is given the listener's,
    // the listener the new one's. The layer has to turn them into endpoints before the callbacks
    // see them.
    notifier(h, ep, kNMAcceptComplete, 0, l);
    notifier(l, l->ep, kNMHandoffComplete, 0, h);
    return 0;
}

// Starts the layer with its TCP module at index 0 and adds the fake one at index 1. Procedures
// other than the five set here stay as no_net_module_procedures leaves them, which is what the
// tests of operations not offered rely on.
class NetModules : public testing::Test {
protected:
    protocol_config *config = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(start_network_modules(), 1);
        net_module_procedures p = no_net_module_procedures();
        p.create_config = fake_create_config;
        p.dispose_config = fake_dispose_config;
        p.open = fake_open;
        p.close = fake_close;
        p.accept = fake_accept;
        module_info fake{1, fake_type, "Fake module"};
        ASSERT_TRUE(register_net_module(fake, p));
        ASSERT_EQ(ProtocolCreateConfig(fake_type, 0, nullptr, 0, 0, nullptr, &config), 0);
    }

    void TearDown() override
    {
        // The configuration goes first, since its disposal is the module's own procedure and needs
        // the module registered.
        ProtocolDisposeConfig(config);
        shutdown_network_modules();
    }

    // Endpoints opened here report to the test's local events, which are destroyed before TearDown
    // runs. A test must therefore close them, or shut the layer down itself, before its body ends;
    // a close during TearDown would report to events that are gone. A failed open gives null,
    // which callers check.
    endpoint *open(endpoint_events &events)
    {
        endpoint *ep = nullptr;
        EXPECT_EQ(ProtocolOpenEndpoint(config, endpoint_events::callback, &events, &ep, 0), 0);
        return ep;
    }
};

} // namespace

TEST_F(NetModules, ModulesAreListedByIndexWithTheirVersionChecked)
{
    module_info info;
    // Filled with junk so that values found afterwards must have been written by the call. The
    // version is set by the caller and is checked: 1 is accepted, 2 refused further down.
    std::memset(&info, 0xAA, sizeof info);
    info.version = 1;
    ASSERT_EQ(ProtocolGetModuleInfo(0, &info), 0);
    EXPECT_EQ(info.version, 1u);
    EXPECT_EQ(info.module_type, kTCPModuleType);
    EXPECT_STREQ(info.name, "TCP/IP (Internet)");
    ASSERT_EQ(ProtocolGetModuleInfo(1, &info), 0);
    EXPECT_EQ(info.module_type, fake_type);
    // An index past the end and a negative one get different codes.
    EXPECT_EQ(ProtocolGetModuleInfo(2, &info), kNMBadModuleIndex);
    EXPECT_EQ(ProtocolGetModuleInfo(-1, &info), kNMBadEndpoint);
    EXPECT_EQ(ProtocolGetModuleInfo(0, nullptr), kNMBadEndpoint);
    info.version = 2;
    EXPECT_EQ(ProtocolGetModuleInfo(0, &info), kNMBadVersion);

    // Starts as a non-null value, so that null afterwards shows the failed call cleared it.
    protocol_config *other = reinterpret_cast<protocol_config *>(1);
    EXPECT_EQ(ProtocolCreateConfig(four_cc("Atlk"), 0, nullptr, 0, 0, nullptr, &other), kNMModuleNotRegistered);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(ProtocolInitModule(four_cc("Atlk")), kNMModuleNotRegistered);
    // A type that is already registered is refused a second time, whatever its name.
    EXPECT_FALSE(register_net_module({1, fake_type, "again"}, no_net_module_procedures()));
}

TEST_F(NetModules, OperationsTheModuleDoesNotOfferAnswerNotOfferedAndChangeNothing)
{
    endpoint_events events;
    endpoint *ep = open(events);
    ASSERT_NE(ep, nullptr);
    char buffer[8];
    uint32 size = sizeof buffer, flags = 0;
    endpoint_info info{sizeof(endpoint_info), 0, {}, {}, 0, 0, 0};
    EXPECT_EQ(ProtocolSend(ep, "x", 1, 0), kNMNotOffered);
    EXPECT_EQ(ProtocolReceive(ep, buffer, &size, &flags), kNMNotOffered);
    EXPECT_EQ(ProtocolSendPacket(ep, "x", 1, 0), kNMNotOffered);
    EXPECT_EQ(ProtocolReceivePacket(ep, buffer, &size, &flags), kNMNotOffered);
    EXPECT_EQ(ProtocolRejectConnection(ep, 1), kNMNotOffered);
    EXPECT_EQ(ProtocolSetTimeout(ep, 1000), kNMNotOffered);
    EXPECT_EQ(ProtocolIdle(ep), kNMNotOffered);
    EXPECT_EQ(ProtocolEndpointPassThrough(ep, kNMDebugSelector, 1), kNMNotOffered);
    EXPECT_EQ(ProtocolGetEndpointInfo(ep, &info), kNMNotOffered);
    // This call has no error code to give: an endpoint whose module cannot tell counts as not
    // alive.
    EXPECT_EQ(ProtocolIsAlive(ep), 0);
    EXPECT_EQ(ProtocolStartEnumeration(config, nullptr, nullptr, 0), kNMNotOffered);
    EXPECT_EQ(ProtocolIdleEnumeration(config), kNMNotOffered);
    EXPECT_EQ(ProtocolSelectEnumeratedGame(config, 1), kNMNotOffered);
    char text[16];
    int16 capacity = sizeof text;
    EXPECT_EQ(ProtocolGetConfigString(config, text, &capacity), kNMNotOffered);
    // A null configuration is noticed before the question of what the module offers, and the two
    // calls here answer it with different codes.
    EXPECT_EQ(ProtocolGetConfigString(nullptr, text, &capacity), kNMNullConfig);
    EXPECT_EQ(ProtocolConfigPassThrough(nullptr, kGetZoneListSelector, 0), kNMBadEndpoint);
    EXPECT_TRUE(events.events.empty());
    // Still open: it closes as usual.
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
    EXPECT_EQ(events.count(kNMCloseComplete), 1);
}

TEST_F(NetModules, AClosedEndpointIsToldOnceAndTakesNoFurtherCalls)
{
    endpoint_events events;
    endpoint *ep = open(events);
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), 0);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].event, kNMCloseComplete);
    EXPECT_EQ(events.events[0].ep, ep);
    // fake_close has freed the endpoint, so ep is now a stale value. The calls must answer
    // kNMBadEndpoint without reaching the module, and the one event already told must remain the
    // only one.
    EXPECT_EQ(ProtocolCloseEndpoint(ep, 1), kNMBadEndpoint);
    EXPECT_EQ(ProtocolIdle(ep), kNMBadEndpoint);
    EXPECT_EQ(ProtocolSend(ep, "x", 1, 0), kNMBadEndpoint);
    EXPECT_EQ(ProtocolCloseEndpoint(nullptr, 1), kNMBadEndpoint);
    EXPECT_EQ(ProtocolIsAlive(nullptr), 0);
    EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(NetModules, AFailedOpenGivesTheModulesCodeAndLeavesNoEndpoint)
{
    protocol_config *failing = nullptr;
    ASSERT_EQ(ProtocolCreateConfig(fake_type, 0, nullptr, 0, 0, "fail open", &failing), 0);
    endpoint_events events;
    // A non-null start shows that the failed open sets the result to null. The configuration
    // survives the failure and remains the caller's to dispose of.
    endpoint *ep = reinterpret_cast<endpoint *>(1);
    EXPECT_EQ(ProtocolOpenEndpoint(failing, endpoint_events::callback, &events, &ep, 0), fake_open_failure);
    EXPECT_EQ(ep, nullptr);
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(ProtocolOpenEndpoint(nullptr, endpoint_events::callback, &events, &ep, 0), kNMBadEndpoint);
    EXPECT_EQ(ProtocolDisposeConfig(failing), 0);
}

TEST_F(NetModules, AcceptingTellsTheListenerBeforeTheNewEndpoint)
{
    endpoint_events listener_events, new_events;
    endpoint *listener = open(listener_events);
    ASSERT_NE(listener, nullptr);
    std::vector<int> order;
    // 6 marks an event at the listener and 5 one at the new endpoint. As fake_accept notifies the
    // other way round, the sequence 6, 5 shows that the layer holds the first notification back.
    // The order is compared before the closes below, which would add entries of their own.
    listener_events.on_event = [&](const network_test::endpoint_event &) { order.push_back(6); };
    new_events.on_event = [&](const network_test::endpoint_event &) { order.push_back(5); };
    ASSERT_EQ(ProtocolAcceptConnection(listener, 1, endpoint_events::callback, &new_events), 0);
    EXPECT_EQ(order, (std::vector<int>{6, 5}));
    ASSERT_EQ(listener_events.events.size(), 1u);
    ASSERT_EQ(new_events.events.size(), 1u);
    // Copies, because the closes add events to the same vectors and may move their contents.
    const network_test::endpoint_event handoff = listener_events.events[0], accepted = new_events.events[0];
    EXPECT_EQ(handoff.event, kNMHandoffComplete);
    EXPECT_EQ(handoff.ep, listener);
    EXPECT_EQ(handoff.value, 0);
    EXPECT_EQ(accepted.event, kNMAcceptComplete);
    EXPECT_EQ(accepted.extra, listener);
    EXPECT_EQ(handoff.extra, accepted.ep);
    EXPECT_EQ(ProtocolCloseEndpoint(accepted.ep, 0), 0);
    EXPECT_EQ(ProtocolCloseEndpoint(listener, 0), 0);
}

TEST_F(NetModules, AFailedAcceptIsToldToBothAndLeavesNoEndpoint)
{
    endpoint_events listener_events, new_events;
    endpoint *listener = open(listener_events);
    ASSERT_NE(listener, nullptr);
    // The layer prints a message when the accept fails; it is captured around this one call so
    // that it can be checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ProtocolAcceptConnection(listener, cookie_that_fails, endpoint_events::callback, &new_events),
              fake_accept_failure);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Open failed creating the"), std::string::npos) << printed;
    ASSERT_EQ(listener_events.events.size(), 1u);
    ASSERT_EQ(new_events.events.size(), 1u);
    EXPECT_EQ(listener_events.events[0].value, fake_accept_failure);
    EXPECT_EQ(new_events.events[0].value, fake_accept_failure);
    // The failed accept names an endpoint in its event, but it is gone by the time the call
    // returns. The listener is unharmed and closes as usual.
    EXPECT_EQ(ProtocolCloseEndpoint(new_events.events[0].ep, 0), kNMBadEndpoint);
    EXPECT_EQ(ProtocolAcceptConnection(nullptr, 1, endpoint_events::callback, &new_events), kNMBadEndpoint);
    EXPECT_EQ(ProtocolCloseEndpoint(listener, 0), 0);
}

TEST_F(NetModules, ShutDownClosesWhatIsStillOpen)
{
    endpoint_events events;
    ASSERT_NE(open(events), nullptr);
    ASSERT_NE(open(events), nullptr);
    testing::internal::CaptureStderr();
    // Called while events still exists, since the two closes report to it.
    shutdown_network_modules();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(events.count(kNMCloseComplete), 2);
    EXPECT_NE(printed.find("(this was abortive)"), std::string::npos);
    // The fixture's own shut-down finds an empty registry.
    module_info info{1, 0, {}};
    EXPECT_EQ(ProtocolGetModuleInfo(0, &info), kNMBadModuleIndex);
}

// Uses the TCP module alone, so it starts and shuts down the layer itself instead of using the
// fixture. The selectors are refused by the module's own code, as distinct from the layer's answer
// for an operation that is not offered.
TEST(TcpConfigurations, PassThroughSelectorsAreNotHandled)
{
    ASSERT_EQ(start_network_modules(), 1);
    protocol_config *config = nullptr;
    ASSERT_EQ(ProtocolCreateConfig(kTCPModuleType, 1, "x", 0, 0, nullptr, &config), 0);
    for (const uint32 selector : std::initializer_list<uint32>{kGetSerialPortListPassThrough, kDisposeSerialPortListPassThrough,
                                                              kSetLookupMethodSelector, kGetZoneListSelector,
                                                              kDisposeZoneListSelector, kNMDebugSelector})
        EXPECT_EQ(ProtocolConfigPassThrough(config, selector, 0), kTCPSelectorNotHandled) << selector;
    // No enumeration was started on this configuration, so both ending and idling are refused.
    EXPECT_EQ(ProtocolEndEnumeration(config), kTCPNotEnumerating);
    EXPECT_EQ(ProtocolIdleEnumeration(config), kTCPNotEnumerating);
    EXPECT_EQ(ProtocolDisposeConfig(config), 0);
    shutdown_network_modules();
}
