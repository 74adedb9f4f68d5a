// What the net-module layer told a test's callbacks, kept in order, with waits bounded
// in time (the callbacks run on the select thread), and the modules' start for a test.
#pragma once

#include "networking/netmodule/net_modules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace network_test {

// The net modules started and the TCP/IP module's thread running; stopped again at the end.
struct net_session {
    net_session()
    {
        vask::start_network_modules();
        EXPECT_EQ(vask::ProtocolInitModule(vask::kTCPModuleType), 0);
    }
    ~net_session()
    {
        vask::ProtocolShutdownModule(vask::kTCPModuleType);
        vask::shutdown_network_modules();
    }
};

struct endpoint_event {
    vask::endpoint *ep;
    vask::int32 event;
    intptr_t value;
    vask::endpoint *extra;
};

struct endpoint_events {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<endpoint_event> events;
    // Run by the callback after recording, on the thread that called it (accept a
    // connection, read the data, close the endpoint).
    std::function<void(const endpoint_event &)> on_event;

    static void callback(vask::endpoint *ep, void *context, vask::int32 event, intptr_t value, vask::endpoint *extra)
    {
        endpoint_events *self = static_cast<endpoint_events *>(context);
        const endpoint_event e{ep, event, value, extra};
        {
            std::lock_guard<std::mutex> hold(self->lock);
            self->events.push_back(e);
        }
        if (self->on_event)
            self->on_event(e);
        std::lock_guard<std::mutex> hold(self->lock);
        self->changed.notify_all();
    }

    int count(vask::int32 event, vask::endpoint *ep = nullptr)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const endpoint_event &e : events)
            n += e.event == event && (!ep || e.ep == ep);
        return n;
    }

    // Waits until at least `n` events of the kind have come, for at most `seconds`.
    bool wait_for(vask::int32 event, int n = 1, int seconds = 20, vask::endpoint *ep = nullptr)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(seconds), [&] {
            int k = 0;
            for (const endpoint_event &e : events)
                k += e.event == event && (!ep || e.ep == ep);
            return k >= n;
        });
    }

    // Waits for a condition of the caller's, checked after every event.
    bool wait_until(const std::function<bool()> &condition, int seconds = 20)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(seconds), condition);
    }
};

} // namespace network_test
