// The service connection's incoming path (the endpoint's notifier on the select thread,
// the "ms incoming" queue, the main thread's poll and dispatch to the event callback)
// against a plain blocking socket reading the same packets; and the update client's
// download of a patch (control packets, the data connection, the ring, the private
// file) against a plain socket read into a file. The benchmark is the service and the
// update server here; it runs in a network namespace of its own where it can.
#include "cseries/byte_swapping.h"
#include "cseries/files.h"
#include "networking/netmodule/net_modules.h"
#include "online/online_hooks.h"
#include "online/service_connection.h"
#include "online/update_client.h"
#include "shell/oker_config.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include "bench_ratios.h"
#include "networking/loopback_echoes.h"
#include "networking/own_network_namespace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <string>

using namespace vask;
using namespace loopback_echoes;

// Every allocation of the process, whichever thread makes it.
std::atomic<uint64> allocations{0};

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void *p) { __libc_free(p); }
}

namespace {

using bench_clock = std::chrono::steady_clock;

// k server texts (message 10) of `size` bytes each, back to back.
std::vector<uint8> server_texts(size_t size, size_t k)
{
    std::vector<uint8> packet(size, 'a');
    write_big_endian<uint16>(packet.data(), 0xDEAD);
    write_big_endian<uint16>(packet.data() + 2, 10);
    write_big_endian<uint32>(packet.data() + 4, uint32(size));
    packet[size - 1] = 0;
    std::vector<uint8> all;
    for (size_t i = 0; i < k; ++i)
        all.insert(all.end(), packet.begin(), packet.end());
    return all;
}

std::atomic<uint64> events{0};

void count_event(int16, const void *, int32, void *) { events.fetch_add(1, std::memory_order_relaxed); }

bool send_all(int s, const uint8 *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(s, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

int listening_socket(uint16 port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = loopback_address(port);
    if (bind(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// The client connected to the benchmark as its login server, the far end in hand.
struct service_pair {
    int far = -1;

    service_pair()
    {
        start_network_modules();
        ProtocolInitModule(kTCPModuleType);
        const int listening = listening_socket(service_port);
        if (listening < 0)
            return;
        login_settings settings = {};
        std::strcpy(settings.user_name, "bench");
        if (connect_to_service("127.0.0.1", count_event, &settings, nullptr))
            far = accept(listening, nullptr, nullptr);
        close(listening);
        const int on = 1;
        setsockopt(far, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~service_pair()
    {
        if (far >= 0)
            close(far);
        close_service_connection();
        ProtocolShutdownModule(kTCPModuleType);
        shutdown_network_modules();
    }
};

// Bursts of k packets of one size from the far end to the event callback.
void service_messages(benchmark::State &state)
{
    const size_t size = size_t(state.range(0)), k = size_t(state.range(1));
    service_pair pair;
    if (pair.far < 0) {
        state.SkipWithError("no connection to the client");
        return;
    }
    const std::vector<uint8> burst = server_texts(size, k);
    const uint64 allocations_before = allocations.load();
    uint64 expected = events.load();
    for (auto _ : state) {
        send_all(pair.far, burst.data(), burst.size());
        expected += k;
        const auto until = bench_clock::now() + std::chrono::seconds(5);
        while (events.load(std::memory_order_relaxed) < expected) {
            poll_service_connection();
            if (bench_clock::now() > until) {
                state.SkipWithError("packets were lost");
                return;
            }
        }
    }
    const double messages = double(state.iterations()) * double(k);
    state.SetItemsProcessed(int64_t(messages));
    state.counters["allocations_per_message"] = double(allocations.load() - allocations_before) / messages;
}

// The baseline: the same bursts read whole by a plain blocking socket, header then body.
void raw_messages(benchmark::State &state)
{
    const size_t size = size_t(state.range(0)), k = size_t(state.range(1));
    int client, far;
    connected_stream_pair(45101, &client, &far);
    const std::vector<uint8> burst = server_texts(size, k);
    std::vector<uint8> buffer(service_packet_buffer_size);
    for (auto _ : state) {
        send_all(far, burst.data(), burst.size());
        for (size_t i = 0; i < k; ++i) {
            read_exactly(client, buffer.data(), 8);
            read_exactly(client, buffer.data() + 8, read_big_endian<uint32>(buffer.data() + 4) - 8);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(k));
    close(client);
    close(far);
}

// ---- Downloads.

constexpr uint16 update_server_port = 46340;
constexpr uint16 data_port = 46341;
constexpr uint16 raw_port = 46342;

void send_update_packet(int s, uint16 type, const std::vector<uint8> &body)
{
    std::vector<uint8> packet(4 + body.size());
    write_big_endian<uint16>(packet.data(), type);
    write_big_endian<uint16>(packet.data() + 2, uint16(packet.size()));
    std::copy(body.begin(), body.end(), packet.begin() + 4);
    send_all(s, packet.data(), packet.size());
}

std::vector<uint8> words(std::initializer_list<uint32> values)
{
    std::vector<uint8> body;
    for (uint32 v : values) {
        uint8 b[4];
        write_big_endian<uint32>(b, v);
        body.insert(body.end(), b, b + 4);
    }
    return body;
}

int connect_to(uint16 port)
{
    const sockaddr_in a = loopback_address(port);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0)
            return s;
        close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// One run of an update server: the control packets, then the patch on a data
// connection to the client.
void serve_one_update(int listening, const std::vector<uint8> &patch, uint32 latest)
{
    const int control = accept(listening, nullptr, nullptr);
    uint8 header[4], body[512];
    while (true) {
        read_exactly(control, header, 4);
        const uint16 type = read_big_endian<uint16>(header), length = read_big_endian<uint16>(header + 2);
        if (length < 4 || (length > 4 && recv(control, body, length - 4, MSG_WAITALL) != ssize_t(length - 4)))
            break;
        if (type == 200) {
            send_update_packet(control, 300, words({1, 0, latest}));
        } else if (type == 206) {
            send_update_packet(control, 303, words({uint32(patch.size())}));
        } else if (type == 205) {
            const int data = connect_to(data_port);
            send_all(data, patch.data(), patch.size());
            close(data);
            std::vector<uint8> text = words({0, 0});
            text.push_back('x');
            text.push_back(0);
            send_update_packet(control, 301, text);
            send_update_packet(control, 302, words({latest}));
            break;
        }
    }
    // Until the client closes its end.
    while (recv(control, body, sizeof body, 0) > 0) {
    }
    close(control);
}

std::vector<uint8> download_bytes(size_t size)
{
    // Not an archive: the checks refuse it at its first bytes, so the time measured
    // is the transfer's (the checks of a real patch come after it).
    std::vector<uint8> bytes(size);
    std::mt19937 random(7);
    for (uint8 &b : bytes)
        b = uint8(random());
    return bytes;
}

void update_download(benchmark::State &state)
{
    const std::vector<uint8> patch = download_bytes(size_t(state.range(0)));
    oker_insertconfig("update-port", std::to_string(data_port).c_str());
    get_online_hooks().wait_for_notice = [](uint32) { return int16(0); };
    start_network_modules();
    ProtocolInitModule(kTCPModuleType);
    const int listening = listening_socket(update_server_port);
    const uint32 latest = uint32(highest_patch_level() + 1);
    for (auto _ : state) {
        std::thread server(serve_one_update, listening, std::cref(patch), latest);
        perform_update(uint32(patch.size()), "127.0.0.1", update_server_port);
        server.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(patch.size()));
    close(listening);
    ProtocolShutdownModule(kTCPModuleType);
    shutdown_network_modules();
    get_online_hooks().wait_for_notice.reset();
}

// The baseline: the same bytes on a fresh loopback connection, read into a file.
void raw_download(benchmark::State &state)
{
    const std::vector<uint8> patch = download_bytes(size_t(state.range(0)));
    const int listening = listening_socket(raw_port);
    std::vector<uint8> buffer(65536);
    for (auto _ : state) {
        std::thread server([&] {
            const int data = connect_to(raw_port);
            send_all(data, patch.data(), patch.size());
            close(data);
        });
        const int data = accept(listening, nullptr, nullptr);
        char name[] = "raw-download-XXXXXX";
        const int file = mkstemp(name);
        ssize_t n;
        while ((n = recv(data, buffer.data(), buffer.size(), 0)) > 0)
            if (write(file, buffer.data(), size_t(n)) != n)
                break;
        close(file);
        unlink(name);
        close(data);
        server.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(patch.size()));
    close(listening);
}

BENCHMARK(service_messages)->Args({16, 1})->Args({200, 1})->Args({4000, 1})->Args({16, 256})->Args({200, 32})->Args({4000, 2});
BENCHMARK(raw_messages)->Args({16, 1})->Args({200, 1})->Args({4000, 1})->Args({16, 256})->Args({200, 32})->Args({4000, 2});
BENCHMARK(update_download)->Arg(4096)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(raw_download)->Arg(4096)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    enter_own_network_namespace_if_possible();
    // The download lands in a folder of its own, removed at the end.
    char folder[] = "/tmp/vask-online-bench-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        return 1;
    // The sample data's tag files: the update client's texts and patch level.
    set_file_data_root(VASK_TEST_DATA_DIR);
    initialize_string_definitions();
    initialize_tag_files();
    create_tag_folders();
    reload_plugins();
    load_tag_files(nullptr, 0, NONE);
    const int result = run_benchmarks_printing_ratios(argc, argv,
                                                      {{"service_messages/16/1", "raw_messages/16/1"},
                                                       {"service_messages/200/1", "raw_messages/200/1"},
                                                       {"service_messages/4000/1", "raw_messages/4000/1"},
                                                       {"service_messages/16/256", "raw_messages/16/256"},
                                                       {"service_messages/200/32", "raw_messages/200/32"},
                                                       {"service_messages/4000/2", "raw_messages/4000/2"},
                                                       {"update_download/4096", "raw_download/4096"},
                                                       {"update_download/4194304", "raw_download/4194304"}});
    std::filesystem::remove_all(folder);
    return result;
}
