// The update client's installation of a downloaded patch, in a per-user folder of the
// test's own: the sample data's patch 4, signed with a key the test makes, is
// installed into "plugins" and the tag files loaded again reach level 4 and its new
// text; every damaged, unsigned or foreign archive is refused, and then the folder is
// as it was, with no file of the download's unpacking left behind.
#include "online_fixture.h"

#include "networking/netmodule/network_namespace.h"

#include "bitmap_dialogs/static_text_control.h"
#include "online/corvelnet_preferences.h"
#include "online/online_settings.h"
#include "online/service_texts.h"
#include "online/update_archive.h"
#include "online/update_client.h"
#include "program/dialog_input.h"
#include "program/main_loop.h"
#include "patch_signing.h"
#include "tag_files/preferences.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace online_test;
namespace fs = std::filesystem;

namespace {

std::vector<uint8> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_entries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class UpdateInstall : public online_fixture {
protected:
    fs::path previous, folder;
    patch_signer::ed25519_key key{}, other_key{};
    std::vector<uint8> patch_4;
    online_settings settings{};

    void SetUp() override
    {
        online_fixture::SetUp();
        previous = fs::current_path();
        char pattern[] = "/tmp/vask-update-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::current_path(folder);
        ASSERT_TRUE(patch_signer::make_key(&key));
        ASSERT_TRUE(patch_signer::make_key(&other_key));
        patch_4 = read_file(std::string(VASK_TEST_DATA_DIR) + "/updates/patch 1.4");
        ASSERT_FALSE(patch_4.empty());
        read_online_settings(&settings);
        std::memcpy(settings.update_key, key.public_key, sizeof settings.update_key);
        settings.has_update_key = true;
    }
    void TearDown() override
    {
        fs::current_path(previous);
        fs::remove_all(folder);
        online_fixture::TearDown();
    }

    // The archive as a downloaded file (outside the per-user folder), installed as patch n.
    int16 install(const std::vector<uint8> &archive, int16 n)
    {
        FILE *download = std::tmpfile();
        if (!download)
            return NONE;
        std::fwrite(archive.data(), 1, archive.size(), download);
        std::fflush(download);
        const int16 verdict = install_downloaded_patch(fileno(download), n, &settings);
        std::fclose(download);
        return verdict;
    }

    std::vector<uint8> archive_of(const std::vector<uint8> &content, const patch_signer::ed25519_key *signer,
                                  uint32 number, std::vector<uint8> trailing = {})
    {
        patch_signer::archive_options options;
        options.key = signer;
        options.signed_number = number;
        options.trailing = std::move(trailing);
        std::vector<uint8> archive;
        EXPECT_TRUE(patch_signer::make_patch_archive(content, options, &archive));
        return archive;
    }
};

} // namespace

TEST_F(UpdateInstall, ASignedPatchIsInstalledAndTheTagFilesReachItsLevel)
{
    const std::string before = service_text(_logging_in_text);
    ASSERT_EQ(install(archive_of(patch_4, &key, 4), 4), _patch_accepted);
    const std::vector<std::string> entries = folder_entries(folder);
    ASSERT_EQ(entries.size(), 2u) << "the plugins folder and the patch, nothing else";
    EXPECT_EQ(entries[0], "plugins");
    EXPECT_EQ(read_file((folder / entries[1]).string()), patch_4);
    EXPECT_EQ(fs::status(folder / entries[1]).permissions() & fs::perms::others_all, fs::perms::none);

    // The tag files loaded again, as the update client ends, in a process of its own:
    // the database keeps a record of every patch it has seen.
    const pid_t child = network_test::start_process([&] {
        reload_plugins();
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        new_map();
        EXPECT_EQ(get_patch_level(), 4);
        EXPECT_NE(service_text(_logging_in_text), before);
        EXPECT_STREQ(service_text(_logging_in_text), "Logging in to the service (1.4)...");
    });
    EXPECT_EQ(network_test::finish_process(child, 120), 0);
}

TEST_F(UpdateInstall, ArchivesThatAreNotTheSignedPatchAskedForAreRefusedAndLeaveNothing)
{
    const std::vector<uint8> patch_3 = read_file(std::string(VASK_TEST_DATA_DIR) + "/plugins/patch 1.3");
    std::vector<uint8> signed_4 = archive_of(patch_4, &key, 4);
    const std::vector<uint8> truncated(signed_4.begin(), signed_4.begin() + long(signed_4.size() / 2));
    // A patch may unpack to 64 MiB unless a setting says otherwise; here 1 MiB, and
    // the archive unpacks to more: zeros, which pack small.
    EXPECT_EQ(settings.inflation_limit, 64u << 20);
    settings.inflation_limit = 1u << 20;
    const std::vector<uint8> bomb(size_t(3) << 20, 0);
    const struct {
        const char *what;
        std::vector<uint8> archive;
        int16 number;
        bool key_set;
        int16 verdict;
    } cases[] = {
        {"unsigned", archive_of(patch_4, nullptr, 0), 4, true, _patch_unsigned},
        {"signed with another key", archive_of(patch_4, &other_key, 4), 4, true, _patch_bad_signature},
        {"signed as another number", archive_of(patch_4, &key, 5), 4, true, _patch_wrong_number},
        {"bytes after the stream", archive_of(patch_4, &key, 4, {1, 2, 3}), 4, true, _patch_trailing_bytes},
        {"cut short", truncated, 4, true, _patch_unreadable},
        {"not gzip at all", patch_4, 4, true, _patch_unreadable},
        {"unpacks past the limit", archive_of(bomb, &key, 4), 4, true, _patch_too_large},
        {"no key set", signed_4, 4, false, _patch_no_key},
        {"patch 3's file signed as 4", archive_of(patch_3, &key, 4), 4, true, _patch_not_accepted},
        {"not a tag file", archive_of({'h', 'e', 'l', 'l', 'o'}, &key, 4), 4, true, _patch_not_accepted},
    };
    for (const auto &c : cases) {
        settings.has_update_key = c.key_set;
        EXPECT_EQ(install(c.archive, c.number), c.verdict) << c.what;
        for (const std::string &name : folder_entries(folder))
            EXPECT_EQ(name, "plugins") << c.what << ": left " << name;
    }
}

TEST(PasswordScrambling, EveryByteComesBackUnderSeveralKeys)
{
    const char *keys[] = {"00000000", "01010101", "ffffffff", "80ff017f", "deadbeef"};
    std::string all;
    for (int b = 1; b <= 255; ++b)
        all += char(b);
    for (const char *key : keys) {
        oker_insertconfig("service-password-key", key);
        for (size_t at = 0; at < all.size(); at += 15) {
            const std::string text = all.substr(at, 15);
            char scrambled[16], back[16];
            scramble_service_password(text.c_str(), scrambled, sizeof scrambled);
            EXPECT_EQ(std::strlen(scrambled), text.size()) << key << " at " << at << ": no zero byte inside";
            unscramble_service_password(scrambled, back, sizeof back);
            EXPECT_EQ(std::string(back), text) << key << " at " << at;
        }
    }
    oker_insertconfig("service-password-key", "");
}

// The network set-up reads and writes the "corvelnet" record through the program's
// hooks: the password comes back only when it is to be saved, and is never stored
// as typed.
TEST_F(UpdateInstall, TheSetUpKeepsTheServicePasswordOnlyWhenAskedAndScrambled)
{
    network_hooks &hooks = get_network_hooks();
    ASSERT_TRUE(hooks.service_client_available());
    const struct {
        uint16 options;
        const char *password_back;
    } cases[] = {{_use_matchmaking_service | _save_password, "rosebud"}, {_use_matchmaking_service, ""}};
    for (const auto &c : cases) {
        hooks.save_service_settings("ana", "rosebud", c.options);
        char user_name[33] = "x", password[17] = "x";
        uint16 options = 0;
        ASSERT_TRUE(hooks.load_service_settings(user_name, password, &options));
        EXPECT_STREQ(user_name, "ana");
        EXPECT_STREQ(password, c.password_back);
        EXPECT_EQ(options, c.options);
        corvelnet_preferences *record =
            static_cast<corvelnet_preferences *>(load_preferences(&corvelnet_preferences_record));
        ASSERT_NE(record, nullptr);
        EXPECT_NE(std::string(record->password, strnlen(record->password, 16)), "rosebud");
        dispose_preferences(&corvelnet_preferences_record);
    }
}

namespace {

// The whole update run against the stand-in's update server, in the test's network
// namespace: the server offers patch 4 and opens a data connection to the client's
// listener for it.
class UpdateOverStandin : public UpdateInstall {
protected:
    static constexpr uint16 data_port = 7490;
    static constexpr uint16 update_server_port = 6340;
    std::string offered_path;

    void SetUp() override
    {
        UpdateInstall::SetUp();
        char pattern[] = "/tmp/vask-offered-XXXXXX";
        const int offered = mkstemp(pattern);
        ASSERT_GE(offered, 0);
        offered_path = pattern;
        const std::vector<uint8> archive = archive_of(patch_4, &key, 4);
        ASSERT_EQ(write(offered, archive.data(), archive.size()), ssize_t(archive.size()));
        close(offered);
    }
    void TearDown() override
    {
        unlink(offered_path.c_str());
        UpdateInstall::TearDown();
    }

    // Inside the namespace: the client's settings, then one run; answers its result.
    bool run_update(standin_process &standin, const std::vector<std::string> &faults)
    {
        oker_insertconfig("update-key", hex_of(key.public_key, sizeof key.public_key).c_str());
        oker_insertconfig("update-port", std::to_string(data_port).c_str());
        std::vector<std::string> arguments = {"--bots", "0", "--patch", "4=" + offered_path, "--update-data-port",
                                             std::to_string(data_port)};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        EXPECT_TRUE(standin.start(arguments));
        get_online_hooks().wait_for_notice = [](uint32) { return int16(0); };
        // The sample data's patches are there: the run asks for patch 4 alone.
        reload_plugins();
        EXPECT_EQ(highest_patch_level(), 3);
        start_network_modules();
        ProtocolInitModule(kTCPModuleType);
        const bool done = perform_update(uint32(fs::file_size(offered_path)), "127.0.0.1", update_server_port);
        ProtocolShutdownModule(kTCPModuleType);
        shutdown_network_modules();
        return done;
    }

    // The per-user folder holds at most the plugins folder and the update log.
    void expect_nothing_installed(const char *what)
    {
        for (const std::string &name : folder_entries(folder))
            EXPECT_TRUE(name == "plugins" || name == service_text(_update_log_name_text)) << what << ": left " << name;
    }
};

std::atomic<bool> cancel_the_transfer{false};
std::string last_progress_text;

} // namespace

TEST_F(UpdateOverStandin, TheOfferedPatchIsFetchedCheckedInstalledAndTheTagFilesReachItsLevel)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        get_online_hooks().milliseconds = machine_tick_count;
        standin_process standin;
        ASSERT_TRUE(run_update(standin, {})) << standin.errors();
        EXPECT_EQ(highest_patch_level(), 4);
        new_map();
        EXPECT_EQ(get_patch_level(), 4);
        EXPECT_TRUE(fs::exists(folder / "plugins"));
        int installed = 0;
        for (const auto &entry : fs::directory_iterator(folder / "plugins"))
            installed += read_file(entry.path().string()) == patch_4;
        EXPECT_EQ(installed, 1);
        // 200, 206 and one 205 for patch 4 in region order; the log holds the server's line.
        EXPECT_TRUE(standin.await_line({"\"server\": \"update\"", "\"type\": 200", "\"body\": \"00040001\""}));
        EXPECT_TRUE(standin.await_line({"\"server\": \"update\"", "\"type\": 206"}));
        EXPECT_EQ(standin.lines_with({"\"server\": \"update\"", "\"type\": 205", "\"body\": \"00000004"}).size(), 1u);
        std::ifstream log(folder / service_text(_update_log_name_text));
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("patch 4 sent by the stand-in"), std::string::npos) << text;
    });
}

TEST_F(UpdateOverStandin, ARunThatCannotBeTrustedOrFinishedInstallsNothing)
{
    const struct {
        const char *what;
        std::vector<std::string> faults;
        bool fast_clock;
        bool cancel;
    } cases[] = {
        {"a second data connection", {"--update-fault", "second-connection"}, false, false},
        {"a server that falls silent", {"--update-fault", "silence"}, true, false},
        {"a control packet over 512 bytes", {"--update-fault", "oversize"}, false, false},
        {"a control packet under 4 bytes", {"--update-fault", "short-length"}, false, false},
        {"a data connection closed before its bytes", {"--update-fault", "close-after-accept"}, true, false},
        {"the player's cancel", {}, false, true},
        // The stand-in drops to another user for its data connection: root only.
        {"a data connection of another user", {"--update-uid", "65534"}, false, false},
    };
    for (const auto &c : cases) {
        if (c.faults.size() > 1 && c.faults[0] == "--update-uid" && geteuid() != 0)
            continue;
        SCOPED_TRACE(c.what);
        RUN_IN_NETWORK_NAMESPACE([&] {
            // The fast clock runs a thousand times the real one: five minutes of
            // silence pass in a third of a second.
            get_online_hooks().milliseconds = c.fast_clock ? +[] { return machine_tick_count() * 1000; }
                                                           : machine_tick_count;
            cancel_the_transfer = c.cancel;
            get_online_hooks().update_transfer_progress = [](uint32, const char *text) {
                last_progress_text = text;
                return cancel_the_transfer.load();
            };
            standin_process standin;
            EXPECT_FALSE(run_update(standin, c.faults));
            EXPECT_EQ(last_progress_text, "User Cancelled or Operation Timed Out");
            EXPECT_EQ(highest_patch_level(), 3);
            expect_nothing_installed(c.what);
        });
    }
}

TEST_F(UpdateOverStandin, AnUpdateServerThatNeverAnswersTheConnectionLeavesTheProgressHeard)
{
    // An address routed into the test's namespace and dropped there: the connection is
    // never answered. The player's cancel ends the run at once, and without one the
    // connect limit does (the fast clock runs a thousand times the real one).
    for (const bool cancel : {true, false})
        RUN_IN_NETWORK_NAMESPACE([&] {
            get_online_hooks().milliseconds = cancel ? machine_tick_count : +[] { return machine_tick_count() * 1000; };
            get_online_hooks().wait_for_notice = [](uint32) { return int16(0); };
            cancel_the_transfer = cancel;
            get_online_hooks().update_transfer_progress = [](uint32, const char *) { return cancel_the_transfer.load(); };
            start_network_modules();
            ProtocolInitModule(kTCPModuleType);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(perform_update(4096, "10.77.0.2", update_server_port)) << cancel;
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0) << cancel;
            ProtocolShutdownModule(kTCPModuleType);
            shutdown_network_modules();
        });
}

namespace {

// The login dialog's script for an update offered at login: the question answered
// yes, every notice read and closed.
std::vector<std::string> update_notices;

void answer_update_dialogs()
{
    main_loop_step();
    dialog *front = get_frontmost_dialog();
    if (!front)
        return;
    if (front != get_service_dialog_state()->front_dialog) {
        dialog_input::click_front(1);   // the question: yes
        return;
    }
    char text[256] = "";
    get_static_text(front, 1, text, sizeof text);
    if (std::strcmp(text, service_text(_logging_in_text)) != 0) {
        update_notices.push_back(text);
        dialog_input::click_front(2);
    }
}

} // namespace

TEST_F(UpdateOverStandin, AnUpdateWhosePatchIsRefusedSaysWhyAndLeavesThePlayerAtTheSetUp)
{
    RUN_IN_NETWORK_NAMESPACE([&] {
        // The service asks the client's level at login and offers patch 4, signed
        // with a key other than the one the client trusts.
        const std::vector<uint8> foreign = archive_of(patch_4, &other_key, 4);
        std::ofstream(offered_path, std::ios::binary).write(reinterpret_cast<const char *>(foreign.data()),
                                                             std::streamsize(foreign.size()));
        oker_insertconfig("update-key", hex_of(key.public_key, sizeof key.public_key).c_str());
        oker_insertconfig("update-port", std::to_string(data_port).c_str());
        standin_process standin;
        ASSERT_TRUE(standin.start({"--bots", "0", "--version-query", "--patch", "4=" + offered_path,
                                   "--update-data-port", std::to_string(data_port)}));
        get_online_hooks().wait_for_notice = [](uint32) { return int16(0); };
        get_online_hooks().update_transfer_progress = [](uint32, const char *) { return false; };
        reload_plugins();
        headless_client client;
        update_notices.clear();
        get_dialog_hooks().run_main_loop_pass = answer_update_dialogs;
        game_entry_data entry = {};
        const int16 answer = run_service_login_dialog(&entry, &client.local, "ana", "x");
        get_dialog_hooks().run_main_loop_pass = main_loop_step;
        EXPECT_EQ(answer, _login_back_to_setup);
        ASSERT_EQ(update_notices.size(), 1u);
        EXPECT_EQ(update_notices[0].rfind("The update was refused: patch 4 was not installed: ", 0), 0u)
            << update_notices[0];
        EXPECT_EQ(highest_patch_level(), 3);
    });
}
