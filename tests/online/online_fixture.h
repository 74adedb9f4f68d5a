// What the online client's tests share: the dialog fixture's modules on the sample
// data with the game's control types and the program's online registrations, a clock
// the test moves, a client that logs in without dialogs (in the test's own network
// namespace), the room dialog opened off-screen for the event procedure to fill, and
// the stand-in service as a process.
#pragma once

#include "bitmap_dialogs/dialog_fixture.h"
#include "standin_process.h"

#include "interface/game_item_types.h"
#include "interface/game_list_controls.h"
#include "interface/player_list_controls.h"
#include "interface/popup_controls.h"
#include "networking/game_packets.h"
#include "networking/netmodule/net_modules.h"
#include "networking/network_hooks.h"
#include "online/online_hooks.h"
#include "online/service_connection.h"
#include "online/service_dialogs.h"
#include "online/service_games.h"
#include "online/service_rooms.h"
#include "program/main_loop.h"
#include "program/online_hooks.h"
#include "shell/oker_config.h"
#include "simulation/game_results.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace online_test {

using namespace vask;

inline std::atomic<uint32> fake_clock{1000};

inline std::vector<int16> &recorded_events()
{
    static std::vector<int16> events;
    return events;
}

inline void recording_event_proc(int16 event, const void *data, int32 length, void *context)
{
    recorded_events().push_back(event);
    service_event_proc(event, data, length, context);
}

// A client that logs in as the login entry does, without its progress dialog.
struct headless_client {
    player_entry local = {};
    std::vector<int16> &events = recorded_events();

    headless_client()
    {
        events.clear();
        start_network_modules();
        ProtocolInitModule(kTCPModuleType);
        std::strcpy(local.appearance.name, "ana");
        std::strcpy(local.appearance.team_name, "Ana's Team");
        local.appearance.color = {52000, 9000, 9000, 0};
    }
    ~headless_client()
    {
        disconnect_from_service();
        ProtocolShutdownModule(kTCPModuleType);
        shutdown_network_modules();
    }

    // The final state: 2 in a room, or the outcome that ended the login.
    // The player's name is the account's unless given.
    int16 log_in(const char *user, const char *password, int seconds = 60, const char *player_name = nullptr)
    {
        std::strncpy(local.appearance.name, player_name ? player_name : user, 31);
        clear_room_list();
        uint8 block[maximum_player_data_block_size];
        login_settings settings = {};
        std::strcpy(settings.product_code, "VASK");
        settings.version_word = 1;
        std::strncpy(settings.user_name, user, 31);
        std::strncpy(settings.password, password, 15);
        settings.saved_user_id = 0;
        settings.player_block = block;
        settings.player_block_length = uint16(build_player_data_block(&local.appearance, _player_in_room, block));
        service_dialog_state *state = get_service_dialog_state();
        state->state = _service_logging_in;
        state->local_player = &local;
        state->room_slot = 0;
        state->rank_frame = -1;
        if (!connect_to_service("127.0.0.1", recording_event_proc, &settings, state))
            return _service_no_connection;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (state->state == _service_logging_in && std::chrono::steady_clock::now() < until) {
            poll_service_connection();
            if (state->state == _service_logging_in && !service_endpoint_open())
                state->state = _service_no_connection;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return state->state;
    }
};

// The stand-in started with the arguments given, then a client of it logged in as
// `user` (any password is taken where the stand-in keeps no accounts). The client's
// modules start only once the stand-in's process is forked.
struct standin_session {
    standin_process standin;
    const bool started;
    headless_client client;
    const int16 logged_in;   // the login's final state
    explicit standin_session(const std::vector<std::string> &arguments, const char *user = "ana",
                             const char *password = "x")
        : started(standin.start(arguments)),
          logged_in(started ? client.log_in(user, password) : int16(_service_no_connection))
    {
    }
};

// Polls the connection until the condition holds (false after the bound).
inline bool pump_until(const std::function<bool()> &condition, int seconds = 30)
{
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < until;) {
        poll_service_connection();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The room dialog from the sample data, never drawn, as the event procedure's target.
inline dialog *open_room_dialog_off_screen()
{
    dialog *d = new_dialog(room_dialog_code, nullptr, nullptr, 0, 0x10);
    get_service_dialog_flags()->room_dialog = d;
    return d;
}

inline void close_room_dialog_off_screen(dialog *d)
{
    get_service_dialog_flags()->room_dialog = nullptr;
    dispose_dialog(d);
}

inline bool read_game_row(dialog *d, int16 item, int16 row, game_entry *entry)
{
    int16 size = 0;
    get_list_row_data(d, item, row, nullptr, &size);
    if (size != int16(sizeof *entry))
        return false;
    get_list_row_data(d, item, row, entry, &size);
    return true;
}

// A game on the sample data's network map, ready to be listed.
inline game_entry_data listed_game_entry(const char *name)
{
    new_game_parameters parameters;
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    // A game of this build's own version.
    parameters.options = (parameters.options & ~uint32(0xC0000)) | uint32(get_local_game_version() - 2) << 18;
    game_entry_data entry;
    init_game_entry(&entry, name, "", &parameters, service_game_port, 0, 1);
    return entry;
}

// The room dialog as the game runs it (its modal passes, each polling the connection)
// for the client logged in, with a game of his named `game` ready to be listed:
// whether it ended in a game.
inline bool run_room_dialog(headless_client &client, const char *game = "Ana's Game")
{
    new_game_parameters parameters;
    set_default_new_game_parameters(&parameters, 1, four_cc("nw01"));
    game_entry_data entry = listed_game_entry(game);
    return run_service_room_loop(&parameters, &entry, &client.local, get_network_start_words(), true);
}

inline std::string hex_of(const void *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        const uint8 b = static_cast<const uint8 *>(data)[i];
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

class online_fixture : public dialog_test::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(register_game_dialog_item_types(), 1);
        register_online_hooks();
        reset_service_rooms();
        fake_clock = 1000;
        get_online_hooks().milliseconds = [] { return fake_clock.load(); };
    }
    void TearDown() override
    {
        reset_online_hooks();
        get_network_hooks() = network_hooks{};
        get_player_list_hooks() = player_list_hooks{};
        get_room_hooks() = room_hooks{};
        get_game_list_hooks() = game_list_hooks{};
        reset_service_rooms();
        DialogTest::TearDown();
    }
};

} // namespace online_test
