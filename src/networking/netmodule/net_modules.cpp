// The net-module layer: the registry of modules, the usage records with their lists of
// live endpoints, and the Protocol operations that reach a module through its table.
// Called from the main thread and from callbacks on the select thread; one lock guards
// the registry and the lists (docs/networking.md).
#include "networking/netmodule/net_modules.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "networking/netmodule/lan_enumeration.h"
#include "networking/netmodule/tcp_module.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace vask {

namespace {

constexpr tag endpoint_tag = four_cc("NUSK");
// A caller of ProtocolGetModuleInfo writes this into the record's version field beforehand; with
// another value the call answers kNMBadVersion and copies nothing.
constexpr uint32 module_info_version = 1;
// Counted afresh for each module type that dispose_net_modules works on, not once for the whole
// shut-down.
constexpr uint32 dispose_time_limit = 10000;  // milliseconds to close what is left at shut-down

// An endpoint goes from open to closing in ProtocolCloseEndpoint, back to open when the module's
// close reports an error, and to dead in unlink_endpoint as it leaves its list.
enum : int16 { _endpoint_open = 0, _endpoint_closing = 1, _endpoint_dead = 2 };

} // namespace

// The record sits in raw memory and is built with placement new, so it has to go through
// destroy_endpoint rather than a bare free_memory.
struct endpoint {
    tag tag_code;                  // 'NUSK'
    tag module_type;
    int16 state;                   // under the layer lock
    endpoint *parent;              // the listener of an accepted endpoint
    // Not null once new_endpoint has filled the record: a missing callback is replaced by
    // ignore_endpoint_events.
    NMEndpointCallback callback;
    void *context;
    // Atomic because endpoint_notifier may store it on one thread while call_endpoint loads it on
    // another without the lock. It is null until the module first notifies or its open returns.
    std::atomic<void *> module_handle;
    // A copy of the module's table, so the endpoint can still be used and closed after the
    // registry's arrays have been replaced or freed.
    net_module_procedures entries;
    endpoint *next;
    // Calls under way on the endpoint; a closing endpoint waits for other threads' calls
    // to end, and a record freed during a call of its own thread waits for it to return.
    int32 users;
    // Tells end_endpoint_call that the record has left its list and that the last call to return
    // must free it.
    bool unlinked;
};

// Holds one reference on its type's usage record from creation to disposal, and its own copy of
// the module's table, so operations on it need no look-up in the registry.
struct protocol_config {
    tag module_type;
    void *module_config;
    net_module_procedures entries;
};

namespace {

// One record for each module type in use. Each configuration and each endpoint holds a reference:
// one configuration with a listener and two accepted connections gives 4 references and an
// endpoint_count of 3.
struct module_usage {
    tag module_type;
    uint32 references;
    uint32 endpoint_count;
    endpoint *endpoints;
    module_usage *next;
};

// The two arrays run in parallel: tables[i] belongs to modules[i]. Usage records are kept apart
// from them because they may outlive the registration.
struct module_registry {
    std::mutex lock;
    // Shared by the closers of all endpoints, so it is signalled with notify_all and each waiter
    // tests its own endpoint again.
    std::condition_variable calls_ended;
    int16 module_count = 0;
    module_info *modules = nullptr;
    net_module_procedures *tables = nullptr;
    module_usage *usages = nullptr;
};

module_registry registry;

// The calls this thread has under way on endpoints, so that a close from inside one of
// them (a callback of a broken connection) does not wait for itself.
struct held_endpoint {
    endpoint *ep;
    int32 calls;
};
// How many different endpoints one thread can have calls under way on at once; nested calls on the
// same endpoint share an entry.
constexpr int32 maximum_held_endpoints = 16;
// Zeroed for each new thread, and a null ep marks a free entry. Being per thread, the table needs
// no lock of its own.
thread_local held_endpoint held[maximum_held_endpoints];

// The share of ep->users that belongs to the calling thread, which ProtocolCloseEndpoint must not
// wait for; 0 when the thread has no call on the endpoint.
int32 calls_of_this_thread(const endpoint *ep)
{
    for (const held_endpoint &h : held)
        if (h.ep == ep)
            return h.calls;
    return 0;
}

// Looks for the endpoint's entry first and takes a free one only when there is none, so that a
// nested call raises the same count: two nested calls give 2, and the entry is free again after
// the second return.
void count_call_of_this_thread(endpoint *ep, int32 change)
{
    for (held_endpoint &h : held)
        if (h.ep == ep) {
            h.calls += change;
            // Clearing the pointer frees the entry and keeps a later endpoint at the same address
            // from inheriting it.
            if (!h.calls)
                h.ep = nullptr;
            return;
        }
    for (held_endpoint &h : held)
        if (!h.ep) {
            h = {ep, change};
            return;
        }
}

int32 default_entry() { return kNMNotOffered; }
// The argument types are deduced from the table slot the function is assigned to, so one template
// serves slots of different signatures.
template <typename... Arguments> int32 not_offered(Arguments...) { return kNMNotOffered; }
// Answers 0 instead of kNMNotOffered because the result is read as yes or no, and a negative code
// would count as alive.
int32 not_alive(void *) { return 0; }

// Stands in for a null callback, so endpoint_notifier can call without testing.
void ignore_endpoint_events(endpoint *, void *, int32, intptr_t, endpoint *) {}

// Under the lock.
int32 find_module(tag module_type)
{
    for (int32 i = 0; i < registry.module_count; ++i)
        if (registry.modules[i].module_type == module_type)
            return i;
    // An index from here holds only while the lock is kept, since a registration replaces both
    // arrays.
    return NONE;
}

// The caller holds the lock; the record may be freed as soon as it is let go.
module_usage *find_usage(tag module_type)
{
    for (module_usage *u = registry.usages; u; u = u->next)
        if (u->module_type == module_type)
            return u;
    return nullptr;
}

// Under the lock. Adds a reference to the type's record, or makes a record that starts with one,
// so each success must be matched by one release_module_usage.
int32 add_module_usage(tag module_type)
{
    if (module_usage *u = find_usage(module_type)) {
        ++u->references;
        return kNMNoError;
    }
    module_usage *u = static_cast<module_usage *>(allocate_memory(sizeof(module_usage)));
    if (!u)
        return kNMOutOfMemory;
    *u = {module_type, 1, 0, nullptr, registry.usages};
    registry.usages = u;
    return kNMNoError;
}

// Under the lock. Drops one reference and, at zero, takes the record off the list and frees it if
// free_when_unused is set; a type without a record is ignored.
void release_module_usage(tag module_type, bool free_when_unused)
{
    module_usage *u = find_usage(module_type);
    if (!u || !u->references)
        return;
    if (--u->references || !free_when_unused)
        return;
    // Walks the links rather than the records, so removing the first record needs no special case.
    for (module_usage **link = &registry.usages; *link; link = &(*link)->next)
        if (*link == u) {
            *link = u->next;
            break;
        }
    free_memory(u);
}

// An endpoint is valid while it is on its type's list; a freed record is on none.
bool is_valid_endpoint(const endpoint *ep)
{
    // The pointer is only compared with the listed ones, never followed, so it may belong to a
    // record that is already freed.
    if (!ep)
        return false;
    for (module_usage *u = registry.usages; u; u = u->next)
        for (const endpoint *e = u->endpoints; e; e = e->next)
            if (e == ep)
                return true;
    return false;
}

void destroy_endpoint(endpoint *ep)
{
    ep->~endpoint();
    free_memory(ep);
}

// Under the lock: off its list, the usage released; freed now, or when the last call
// under way on it returns.
void unlink_endpoint(endpoint *ep)
{
    if (module_usage *u = find_usage(ep->module_type)) {
        for (endpoint **link = &u->endpoints; *link; link = &(*link)->next)
            if (*link == ep) {
                *link = ep->next;
                --u->endpoint_count;
                break;
            }
    }
    ep->state = _endpoint_dead;
    ep->unlinked = true;
    // Must come after the endpoint is off the list: dropping the last reference frees the usage
    // record that holds the list.
    release_module_usage(ep->module_type, true);
    if (!ep->users)
        destroy_endpoint(ep);
}

int32 new_endpoint(tag module_type, const net_module_procedures &entries, endpoint *parent, NMEndpointCallback callback,
                   void *context, endpoint **result)
{
    *result = nullptr;
    void *memory = allocate_memory(sizeof(endpoint));
    if (!memory)
        return kNMEndpointOutOfMemory;
    // The empty parentheses zero the record, so users starts at 0, unlinked at false and the
    // handle at null.
    endpoint *ep = new (memory) endpoint();
    std::lock_guard<std::mutex> hold(registry.lock);
    // The reference is taken before the endpoint is listed, so the find_usage below is sure to
    // find a record under this same lock.
    const int32 usage = add_module_usage(module_type);
    if (usage != kNMNoError) {
        destroy_endpoint(ep);
        return usage;
    }
    ep->tag_code = endpoint_tag;
    ep->module_type = module_type;
    ep->state = _endpoint_open;
    ep->parent = parent;
    ep->callback = callback ? callback : ignore_endpoint_events;
    ep->context = context;
    ep->entries = entries;
    module_usage *u = find_usage(module_type);
    ep->next = u->endpoints;
    // Listed and open before the module has seen it, so a callback that runs during the module's
    // open or accept can already make calls on it.
    u->endpoints = ep;
    ++u->endpoint_count;
    *result = ep;
    return kNMNoError;
}

// A call on an endpoint: only an open one on its list takes calls.
bool begin_endpoint_call(endpoint *ep)
{
    std::lock_guard<std::mutex> hold(registry.lock);
    // Refusing a closing endpoint means its users can only fall, which lets the wait in
    // ProtocolCloseEndpoint come to an end.
    if (!is_valid_endpoint(ep) || ep->state != _endpoint_open)
        return false;
    ++ep->users;
    // Both counts change together under the lock; the closer compares them to tell its own calls
    // from those of other threads.
    count_call_of_this_thread(ep, 1);
    return true;
}

void end_endpoint_call(endpoint *ep)
{
    std::lock_guard<std::mutex> hold(registry.lock);
    count_call_of_this_thread(ep, -1);
    // The endpoint was freed during the call, and unlink_endpoint left the record for the last
    // call to destroy. Nothing may touch ep after this.
    if (--ep->users == 0 && ep->unlinked)
        destroy_endpoint(ep);
    registry.calls_ended.notify_all();
}

// The operations on an endpoint: the entry's result, or -1005 for an endpoint that
// takes no calls.
template <typename Call>
int32 call_endpoint(endpoint *ep, Call call)
{
    if (!begin_endpoint_call(ep))
        return kNMBadEndpoint;
    void *handle = ep->module_handle.load();
    const net_module_procedures entries = ep->entries;
    // Runs without the lock, because the entry may call back into the user's code, which may call
    // the layer again, and the mutex is not recursive. The count taken above keeps the record in
    // memory meanwhile.
    const int32 result = call(entries, handle);
    end_endpoint_call(ep);
    return result;
}

// The notifier every module is given: it keeps the module's handle and tells the
// user's callbacks.
void endpoint_notifier(void *module_handle, endpoint *ep, int32 event, intptr_t value, void *extra)
{
    // Stored at each event, since a callback may run before the module's open has returned its
    // handle. The record is written without a validity check, so a module must not notify after
    // free_endpoint.
    ep->module_handle = module_handle;
    if (event == kNMAcceptComplete) {
        endpoint *parent = ep->parent;
        // The listener hears of the new endpoint first, with the same value, so an accept error
        // reaches both callbacks.
        if (parent)
            parent->callback(parent, parent->context, kNMHandoffComplete, value, ep);
        ep->callback(ep, ep->context, kNMAcceptComplete, value, parent);
    } else if (event != kNMHandoffComplete) {
        (void)extra;
        // A kNMHandoffComplete from the module itself goes no further: the listener's event is
        // raised above, out of kNMAcceptComplete.
        ep->callback(ep, ep->context, event, value, nullptr);
    }
}

// A copy of a registered type's table; false when the type is not registered.
bool module_table(tag module_type, net_module_procedures *table)
{
    // The table is copied out so that its entries can be called after the lock is released.
    std::lock_guard<std::mutex> hold(registry.lock);
    const int32 index = find_module(module_type);
    if (index == NONE)
        return false;
    *table = registry.tables[index];
    return true;
}

// Closes the endpoints type by type, then drops usage records without references and empties the
// registry. Must be called without the lock, which it takes in short stretches.
void dispose_net_modules()
{
    for (;;) {
        tag module_type;
        {
            std::lock_guard<std::mutex> hold(registry.lock);
            module_usage *u = registry.usages;
            while (u && !u->endpoints)
                u = u->next;
            if (!u)
                break;
            // The type is kept rather than the record, which may be freed once the lock is
            // released.
            module_type = u->module_type;
        }
        const uint32 start = machine_tick_count();
        // The unsigned difference stays right when the tick count wraps: from 4294967290 to 4 it
        // gives 10. Elapsed times up to 9999 pass.
        while (machine_tick_count() - start <= dispose_time_limit - 1) {
            endpoint *open_one = nullptr;
            bool any = false;
            {
                std::lock_guard<std::mutex> hold(registry.lock);
                module_usage *u = find_usage(module_type);
                for (endpoint *e = u ? u->endpoints : nullptr; e; e = e->next) {
                    // Set for closing endpoints too, so the loop goes on waiting for them although
                    // it does not close them itself.
                    any = true;
                    if (e->state == _endpoint_open || e->state < 0 || e->state > _endpoint_dead) {
                        open_one = e;
                        break;
                    }
                }
            }
            if (!any)
                break;
            if (open_one) {
                debug_print("Trying to free endpoint at %p (this was abortive)", static_cast<void *>(open_one));
                debug_print("calling ProtocolCloseEndpoint, %s:%d", "nusk/NetModuleManager/common/nusk", 110);
                // Called with the lock released, since it takes the lock itself. If the module
                // refuses, the endpoint is open again and the next turn retries until the time is
                // up.
                ProtocolCloseEndpoint(open_one, 0);
            } else {
                // Closes under way on other threads: give them the processor.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // What could not be closed in time stays; the next type is tried.
        std::lock_guard<std::mutex> hold(registry.lock);
        // Leaving the outer loop keeps the shut-down bounded, because the search at its top would
        // find this type again.
        if (module_usage *u = find_usage(module_type); u && u->endpoints)
            break;
    }
    std::lock_guard<std::mutex> hold(registry.lock);
    for (module_usage **link = &registry.usages; *link;) {
        module_usage *u = *link;
        if (!u->references) {
            *link = u->next;
            free_memory(u);
        } else {
            // A record still referenced stays, so that a later ProtocolDisposeConfig or
            // free_endpoint finds it and releases it.
            link = &u->next;
        }
    }
    if (registry.module_count) {
        registry.module_count = 0;
        free_memory_and_clear(&registry.modules);
        free_memory_and_clear(&registry.tables);
    }
}

} // namespace

net_module_procedures no_net_module_procedures()
{
    // Starts uninitialised, so a slot added to the struct needs its line here; otherwise the layer
    // would call through an indeterminate pointer.
    net_module_procedures p;
    p.get_info = not_offered;
    p.open = not_offered;
    p.close = not_offered;
    p.accept = not_offered;
    p.reject = not_offered;
    p.is_alive = not_alive;
    p.set_timeout = not_offered;
    p.create_config = not_offered;
    p.get_config_string_length = not_offered;
    p.get_config_string = not_offered;
    p.dispose_config = not_offered;
    p.idle = not_offered;
    p.pass_through = not_offered;
    p.initialize = default_entry;
    p.shutdown = default_entry;
    p.send_packet = not_offered;
    p.receive_packet = not_offered;
    p.send = not_offered;
    p.receive = not_offered;
    p.select_enumerated_game = not_offered;
    p.start_enumeration = not_offered;
    p.idle_enumeration = not_offered;
    p.end_enumeration = not_offered;
    p.stop_advertising = default_entry;
    p.start_advertising = default_entry;
    return p;
}

bool register_net_module(const module_info &info, const net_module_procedures &procedures)
{
    std::lock_guard<std::mutex> hold(registry.lock);
    // A type is registered once; a second attempt leaves the first module's table in place.
    if (find_module(info.module_type) != NONE)
        return false;
    const uint32 count = uint32(registry.module_count) + 1;
    module_info *modules = static_cast<module_info *>(allocate_memory(count * sizeof(module_info)));
    net_module_procedures *tables =
        static_cast<net_module_procedures *>(allocate_memory(count * sizeof(net_module_procedures)));
    // Both arrays are obtained before the registry is touched, so a failure leaves the earlier
    // registrations as they were.
    if (!modules || !tables) {
        free_memory(modules);
        free_memory(tables);
        return false;
    }
    if (registry.module_count) {
        std::memcpy(modules, registry.modules, size_t(registry.module_count) * sizeof(module_info));
        std::memcpy(tables, registry.tables, size_t(registry.module_count) * sizeof(net_module_procedures));
    }
    modules[registry.module_count] = info;
    // Terminates the name at its last byte, index 31, whatever the caller put there.
    modules[registry.module_count].name[sizeof info.name - 1] = 0;
    tables[registry.module_count] = procedures;
    free_memory(registry.modules);
    free_memory(registry.tables);
    registry.modules = modules;
    registry.tables = tables;
    ++registry.module_count;
    return true;
}

void free_endpoint(endpoint *ep)
{
    std::lock_guard<std::mutex> hold(registry.lock);
    // An endpoint already off its list is passed over, so a repeated call does not release the
    // usage twice.
    if (is_valid_endpoint(ep))
        unlink_endpoint(ep);
    registry.calls_ended.notify_all();
}

int32 start_network_modules()
{
    {
        // Held for this block only, because register_net_module below takes the same lock.
        std::lock_guard<std::mutex> hold(registry.lock);
        if (registry.module_count) {
            registry.module_count = 0;
            free_memory_and_clear(&registry.modules);
            free_memory_and_clear(&registry.tables);
        }
    }
    module_info tcp{module_info_version, kTCPModuleType, {}};
    // Copies at most 31 characters; the last byte stays zero from the initialiser and ends the
    // name.
    std::strncpy(tcp.name, tcp_module_name, sizeof tcp.name - 1);
    register_net_module(tcp, tcp_module_procedures());
    // Answering enumeration requests is on at start-up.
    tcp_start_advertising();
    return 1;
}

void shutdown_network_modules() { dispose_net_modules(); }

int32 ProtocolGetModuleInfo(int16 index, module_info *info)
{
    if (!info || index < 0)
        return kNMBadEndpoint;
    std::lock_guard<std::mutex> hold(registry.lock);
    // With one module registered, index 0 is good and index 1 gives kNMBadModuleIndex, so a caller
    // can count up from 0 until it sees that code.
    if (index >= registry.module_count)
        return kNMBadModuleIndex;
    if (info->version != module_info_version)
        return kNMBadVersion;
    *info = registry.modules[index];
    return kNMNoError;
}

int32 ProtocolInitModule(tag module_type)
{
    net_module_procedures table;
    // The layer keeps no count of these calls; pairing them with ProtocolShutdownModule is up to
    // the caller.
    return module_table(module_type, &table) ? table.initialize() : kNMModuleNotRegistered;
}

int32 ProtocolShutdownModule(tag module_type)
{
    net_module_procedures table;
    return module_table(module_type, &table) ? table.shutdown() : kNMModuleNotRegistered;
}

int32 ProtocolCreateConfig(tag module_type, tag game_id, const char *game_name, uint32 unused1, uint32 unused2,
                           const char *config_text, protocol_config **result)
{
    if (!result)
        return kNMBadEndpoint;
    *result = nullptr;
    net_module_procedures table;
    if (!module_table(module_type, &table))
        return kNMModuleNotRegistered;
    protocol_config *config = static_cast<protocol_config *>(allocate_memory(sizeof(protocol_config)));
    if (!config)
        return kNMOutOfMemory;
    config->module_type = module_type;
    // Null until the module has made its part, which is how ProtocolDisposeConfig knows whether
    // there is anything for the module to dispose.
    config->module_config = nullptr;
    config->entries = table;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        if (add_module_usage(module_type) != kNMNoError) {
            // Freed directly, as no usage reference was taken; after this block a failure has to
            // go through ProtocolDisposeConfig, which gives the reference back.
            free_memory(config);
            return kNMOutOfMemory;
        }
    }
    const int32 created =
        config->entries.create_config(config_text, game_id, game_name, unused1, unused2, &config->module_config);
    if (created != kNMNoError) {
        ProtocolDisposeConfig(config);
        return created;
    }
    *result = config;
    return kNMNoError;
}

int32 ProtocolDisposeConfig(protocol_config *config)
{
    if (!config)
        return kNMNoError;
    // A module that could not make its configuration has nothing to dispose.
    const int32 result = config->module_config ? config->entries.dispose_config(config->module_config) : kNMNoError;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        release_module_usage(config->module_type, true);
    }
    // The record goes even when the module reports an error, so the caller must not use or dispose
    // of it again, whatever the result.
    free_memory(config);
    return result;
}

int32 ProtocolGetConfigString(protocol_config *config, char *buffer, int16 *capacity)
{
    if (!config)
        return kNMNullConfig;
    if (!buffer || !capacity)
        return kNMBadEndpoint;
    return config->entries.get_config_string(config->module_config, buffer, capacity);
}

int32 ProtocolGetConfigStringLength(protocol_config *config, int16 *length)
{
    if (!config)
        return kNMNullConfig;
    if (!length)
        return kNMBadEndpoint;
    return config->entries.get_config_string_length(config->module_config, length);
}

int32 ProtocolConfigPassThrough(protocol_config *config, uint32 selector, intptr_t parameter)
{
    if (!config)
        return kNMBadEndpoint;
    // The module gets a null handle, not its configuration, so its entry must cope with a call
    // that belongs to no endpoint.
    return config->entries.pass_through(nullptr, selector, parameter);
}

int32 ProtocolOpenEndpoint(protocol_config *config, NMEndpointCallback callback, void *context, endpoint **result,
                           uint32 flags)
{
    if (!config || !result)
        return kNMBadEndpoint;
    *result = nullptr;
    endpoint *ep;
    const int32 made = new_endpoint(config->module_type, config->entries, nullptr, callback, context, &ep);
    if (made != kNMNoError)
        return made;
    void *handle = nullptr;
    // The endpoint goes along with the notifier so that the module can name it in its events. Only
    // bit 0 of flags is passed on, as the connect argument: 1 connects, 0 listens.
    const int32 opened =
        ep->entries.open(config->module_config, endpoint_notifier, ep, &handle, (flags & kNMConnectFlag) != 0);
    if (opened != kNMNoError) {
        // Removes the record without a kNMCloseComplete; the caller learns of the failure from the
        // result alone.
        free_endpoint(ep);
        return opened;
    }
    ep->module_handle = handle;
    *result = ep;
    return kNMNoError;
}

int32 ProtocolCloseEndpoint(endpoint *ep, int32 orderly)
{
    void *handle;
    net_module_procedures entries;
    {
        // A unique_lock, because the wait below has to release the lock for other threads to
        // finish their calls.
        std::unique_lock<std::mutex> hold(registry.lock);
        if (!is_valid_endpoint(ep) || ep->state == _endpoint_closing)
            return kNMBadEndpoint;
        if (ep->state == _endpoint_dead)
            return kNMNoError;
        // Set before the wait so that no new call can begin. With users at 3 and one of those
        // calls on this thread, the wait ends when users has fallen to 1.
        ep->state = _endpoint_closing;
        // Calls other threads have under way on it end first.
        registry.calls_ended.wait(hold, [ep] { return ep->users == calls_of_this_thread(ep); });
        handle = ep->module_handle.load();
        // Copied out because the module's close may end in free_endpoint, after which the record
        // may be gone.
        entries = ep->entries;
    }
    const int32 result = entries.close(handle, orderly);
    if (result != kNMNoError) {
        // The module kept it open: it takes calls again.
        std::lock_guard<std::mutex> hold(registry.lock);
        // Tested again, since the lock was released during the close and the record may have left
        // its list.
        if (is_valid_endpoint(ep) && ep->state == _endpoint_closing)
            ep->state = _endpoint_open;
    }
    return result;
}

int32 ProtocolAcceptConnection(endpoint *listener, intptr_t cookie, NMEndpointCallback callback, void *context)
{
    // The listener is held as in call_endpoint, so its record stays in memory while the new
    // endpoint is made from it and the module accepts.
    if (!begin_endpoint_call(listener))
        return kNMBadEndpoint;
    endpoint *ep;
    int32 result = new_endpoint(listener->module_type, listener->entries, listener, callback, context, &ep);
    if (result == kNMNoError) {
        // Takes the listener's handle but the new endpoint's record. The new endpoint's own handle
        // arrives through endpoint_notifier, and the caller gets the endpoint from its callbacks,
        // not from the result.
        result = ep->entries.accept(listener->module_handle.load(), cookie, endpoint_notifier, ep);
        if (result != kNMNoError) {
            uint32 count = 0;
            {
                std::lock_guard<std::mutex> hold(registry.lock);
                // Read before the failed endpoint is removed, so the count printed includes it.
                if (module_usage *u = find_usage(listener->module_type))
                    count = u->endpoint_count;
            }
            debug_print("Open failed creating the %d endpoint of type 0x%x for accept Error: %d", int(count),
                        unsigned(listener->module_type), int(result));
            free_endpoint(ep);
        }
    }
    // Reached on success and on failure alike; a return added above without it would leave a
    // closer of the listener waiting.
    end_endpoint_call(listener);
    return result;
}

int32 ProtocolRejectConnection(endpoint *listener, intptr_t cookie)
{
    return call_endpoint(listener, [cookie](const net_module_procedures &e, void *h) { return e.reject(h, cookie); });
}

int32 ProtocolSend(endpoint *ep, const void *data, uint32 size, uint32 flags)
{
    // A null pointer is accepted with size 0; the module then decides what an empty send means.
    if (!data && size)
        return kNMBadEndpoint;
    return call_endpoint(ep, [=](const net_module_procedures &e, void *h) { return e.send(h, data, size, flags); });
}

int32 ProtocolReceive(endpoint *ep, void *buffer, uint32 *size, uint32 *flags)
{
    if (!buffer || !size || !flags)
        return kNMBadEndpoint;
    return call_endpoint(ep, [=](const net_module_procedures &e, void *h) { return e.receive(h, buffer, size, flags); });
}

int32 ProtocolSendPacket(endpoint *ep, const void *data, uint32 size, uint32 flags)
{
    if (!data && size)
        return kNMBadEndpoint;
    return call_endpoint(ep,
                         [=](const net_module_procedures &e, void *h) { return e.send_packet(h, data, size, flags); });
}

int32 ProtocolReceivePacket(endpoint *ep, void *buffer, uint32 *size, uint32 *flags)
{
    if (!buffer || !size || !flags)
        return kNMBadEndpoint;
    return call_endpoint(
        ep, [=](const net_module_procedures &e, void *h) { return e.receive_packet(h, buffer, size, flags); });
}

int32 ProtocolIdle(endpoint *ep)
{
    return call_endpoint(ep, [](const net_module_procedures &e, void *h) { return e.idle(h); });
}

int32 ProtocolIsAlive(endpoint *ep)
{
    const int32 result = call_endpoint(ep, [](const net_module_procedures &e, void *h) { return e.is_alive(h); });
    // An endpoint that takes no calls counts as not alive; other results, the module's error codes
    // among them, pass through unchanged.
    return result == kNMBadEndpoint ? 0 : result;
}

int32 ProtocolSetTimeout(endpoint *ep, uint32 milliseconds)
{
    return call_endpoint(ep, [=](const net_module_procedures &e, void *h) { return e.set_timeout(h, milliseconds); });
}

int32 ProtocolEndpointPassThrough(endpoint *ep, uint32 selector, intptr_t value)
{
    return call_endpoint(ep,
                         [=](const net_module_procedures &e, void *h) { return e.pass_through(h, selector, value); });
}

int32 ProtocolGetEndpointInfo(endpoint *ep, endpoint_info *info)
{
    if (!info)
        return kNMBadEndpoint;
    return call_endpoint(ep, [=](const net_module_procedures &e, void *h) { return e.get_info(h, info); });
}

// The enumeration operations pass the module's own result back (a second start is
// refused, and the join dialog shows why).
int32 ProtocolStartEnumeration(protocol_config *config, NMEnumerationCallback callback, void *context, int32)
{
    if (!config)
        return kNMBadEndpoint;
    // Calls on a configuration are not counted as those on endpoints are, so the caller must not
    // dispose of it while one is under way.
    return config->entries.start_enumeration(config->module_config, callback, context);
}

int32 ProtocolIdleEnumeration(protocol_config *config)
{
    if (!config)
        return kNMBadEndpoint;
    return config->entries.idle_enumeration(config->module_config);
}

int32 ProtocolEndEnumeration(protocol_config *config)
{
    if (!config)
        return kNMBadEndpoint;
    return config->entries.end_enumeration(config->module_config);
}

int32 ProtocolSelectEnumeratedGame(protocol_config *config, uint32 address)
{
    if (!config)
        return kNMBadEndpoint;
    return config->entries.select_enumerated_game(config->module_config, address);
}

int32 ProtocolStartAdvertising(tag module_type)
{
    net_module_procedures table;
    // Goes by module type, not by configuration or endpoint, so it can be called with neither in
    // existence as long as the type is registered.
    return module_table(module_type, &table) ? table.start_advertising() : kNMModuleNotRegistered;
}

int32 ProtocolStopAdvertising(tag module_type)
{
    net_module_procedures table;
    return module_table(module_type, &table) ? table.stop_advertising() : kNMModuleNotRegistered;
}

} // namespace vask
