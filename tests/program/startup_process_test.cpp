// The program started as a child process, with SDL's dummy video driver and a home
// folder of its own: start-up failures, the single-instance lock, a clean quit on SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct child {
    pid_t pid = -1;
    int error_pipe = -1;
};

struct finished {
    int status = -1;   // exit status, or -1 when it did not exit by itself
    std::string errors;
};

struct startup_process : ::testing::Test {
    fs::path home;
    fs::path user_folder;

    void SetUp() override
    {
        char pattern[] = "/tmp/vask2-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        user_folder = home / ".oker" / "vask2_demo";
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    child start(const std::string &data_folder, const std::vector<std::string> &arguments,
                const char *audio_driver = "dummy") const
    {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            return {};
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipe_ends[1], 2);
            close(pipe_ends[0]);
            close(pipe_ends[1]);
            const int output = open((home / "standard output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(output, 1);
            std::vector<std::string> environment = {
                "HOME=" + home.string(), "VASK2_DEMO_DATA=" + data_folder, "SDL_VIDEODRIVER=dummy",
                std::string("SDL_AUDIODRIVER=") + audio_driver, "PATH=/usr/bin:/bin"};
            std::vector<char *> envp;
            for (std::string &e : environment)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<std::string> words = {VASK2_PROGRAM};
            words.insert(words.end(), arguments.begin(), arguments.end());
            std::vector<char *> argv;
            for (std::string &w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            execve(VASK2_PROGRAM, argv.data(), envp.data());
            _exit(127);
        }
        close(pipe_ends[1]);
        fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
        return {pid, pipe_ends[0]};
    }

    // Waits for the child to end by itself, at most the given time; then kills it.
    static finished wait_for(const child &c, std::chrono::seconds limit)
    {
        finished result;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        bool ended = false;
        char buffer[4096];
        for (;;) {
            ssize_t n;
            while ((n = read(c.error_pipe, buffer, sizeof buffer)) > 0)
                result.errors.append(buffer, size_t(n));
            if (ended)
                break;
            if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
                ended = true;
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(c.pid, SIGKILL);
                waitpid(c.pid, &status, 0);
                close(c.error_pipe);
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(c.error_pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    bool wait_until_locked_by(pid_t pid) const
    {
        for (int i = 0; i < 3000; ++i) {
            std::ifstream lock(user_folder / "local" / "vask2_lock");
            long owner = 0;
            if (lock >> owner && owner == long(pid))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The "game" preference record's launch count, read from its local tag file.
    int launch_count() const
    {
        std::ifstream file(user_folder / "preferences" / "game", std::ios::binary);
        if (!file)
            return -1;
        file.seekg(64 + 1208);
        unsigned char bytes[2] = {};
        file.read(reinterpret_cast<char *>(bytes), 2);
        return file ? (bytes[0] << 8) | bytes[1] : -1;
    }

    // Starts a copy, waits until it holds the lock, then ends it as a session that closes does.
    finished run_and_terminate(const std::vector<std::string> &arguments) const
    {
        const child c = start(VASK_TEST_DATA_DIR, arguments);
        // The lock holds the copy's own id once start-up took it (its signal handlers
        // are in place long before); then the program is asked to quit.
        if (!wait_until_locked_by(c.pid))
            return wait_for(c, std::chrono::seconds(0));
        kill(c.pid, SIGTERM);
        return wait_for(c, std::chrono::seconds(30));
    }
};

} // namespace

TEST_F(startup_process, MissingTagFilesEndStartupWithTheirLines)
{
    const fs::path empty_data = home / "empty data";
    fs::create_directories(empty_data / "tags");
    struct missing {
        std::vector<std::string> arguments;
        const char *lines;
    };
    const missing cases[] = {
        {{"--nocdrom"}, "Unable to access a local copy of the tag files. Aborting.\n"},
        {{}, "Unable to access a local copy of the tag files. Trying CDROM... Not found, aborting.\n"},
    };
    for (const missing &c : cases) {
        const finished result = wait_for(start(empty_data.string(), c.arguments), std::chrono::seconds(30));
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.errors.find(c.lines), std::string::npos) << result.errors;
        // Then the folder that was tried and the variable that names another.
        const std::string tried = "Looked for the tag files in \"" + empty_data.string() + "/tags\" (the folder VASK2_DEMO_DATA names)";
        EXPECT_NE(result.errors.find(tried), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("Set VASK2_DEMO_DATA to the folder that holds the \"tags\" folder.\n"),
                  std::string::npos)
            << result.errors;
        EXPECT_FALSE(fs::exists(user_folder / "local" / "vask2_lock"));
    }
    // The per-user folders were made all the same.
    for (const char *folder : {"local", "plugins", "preferences", "recordings", "saved games"})
        EXPECT_TRUE(fs::is_directory(user_folder / folder)) << folder;
}

// The help names the variable the program reads; a wrong option is named before the usage.
TEST_F(startup_process, HelpAndUnknownOptionsSayWhatTheProgramReads)
{
    const finished help = wait_for(start(VASK_TEST_DATA_DIR, {"--help"}), std::chrono::seconds(30));
    EXPECT_EQ(help.status, 0);
    std::ifstream file(home / "standard output");
    const std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(output.find("You can use the VASK2_DEMO_DATA environment variable"), std::string::npos) << output;
    EXPECT_EQ(output.find("VASK2_DATA"), std::string::npos) << output;

    const finished bogus = wait_for(start(VASK_TEST_DATA_DIR, {"--bogus"}), std::chrono::seconds(30));
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.errors.rfind("vask2: unrecognized option '--bogus'\nLinux version by Oker\n", 0), 0u)
        << bogus.errors;
}

// Without a sound device (here: a driver nobody has) one line says the game goes on
// without sound, and it does.
TEST_F(startup_process, NoSoundDeviceGivesOneLineAndNoSound)
{
    const child c = start(VASK_TEST_DATA_DIR, {}, "no-such-driver");
    ASSERT_TRUE(wait_until_locked_by(c.pid));
    kill(c.pid, SIGTERM);
    const finished result = wait_for(c, std::chrono::seconds(30));
    EXPECT_EQ(result.status, SIGTERM) << result.errors;
    EXPECT_EQ(result.errors.rfind("Couldn't initialize SDL audio: ", 0), 0u) << result.errors;
    const size_t line_end = result.errors.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_NE(result.errors.substr(0, line_end).find("; playing without sound"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("audio", line_end), std::string::npos) << result.errors;
}

// SIGTERM is handed to the main loop, which ends the program through its clean-up
// with the signal's number as the status.
TEST_F(startup_process, ATerminateSignalQuitsCleanlyAndSavesThePreferences)
{
    const finished first = run_and_terminate({"--nosound"});
    EXPECT_EQ(first.status, SIGTERM) << first.errors;
    EXPECT_NE(first.errors.find("Unknown signal (15) caught, cleaning up.\n"), std::string::npos) << first.errors;
    // The banner and the devices found are the log file's, not the terminal's.
    EXPECT_EQ(first.errors.find("Vask II running under Linux"), std::string::npos) << first.errors;
    EXPECT_EQ(first.errors.find("Scanning for software devices"), std::string::npos) << first.errors;
    std::ifstream log(user_folder / "log.txt");
    const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    EXPECT_NE(logged.find("Vask II running under Linux"), std::string::npos) << logged;
    EXPECT_FALSE(fs::exists(user_folder / "local" / "vask2_lock"));
    EXPECT_EQ(launch_count(), 1);

    const finished second = run_and_terminate({"--nosound"});
    EXPECT_EQ(second.status, SIGTERM) << second.errors;
    EXPECT_EQ(launch_count(), 2);
}

TEST_F(startup_process, ASecondCopyRefusesToStart)
{
    const child first = start(VASK_TEST_DATA_DIR, {"--nosound"});
    const fs::path lock = user_folder / "local" / "vask2_lock";
    // The file is made before the owner's number is written into it: wait for the number.
    ASSERT_TRUE(wait_until_locked_by(first.pid));
    std::string held;
    std::getline(std::ifstream(lock), held);
    // The first copy's log, as it stands: the file itself and what it holds.
    const fs::path log = user_folder / "log.txt";
    const auto log_now = [&](ino_t *inode) {
        struct stat status = {};
        *inode = stat(log.c_str(), &status) == 0 ? status.st_ino : 0;
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ino_t first_inode = 0;
    std::string first_log = log_now(&first_inode);
    for (int wait = 0; wait < 300 && (first_inode == 0 || first_log.empty()); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first_log = log_now(&first_inode);
    }
    ASSERT_NE(first_inode, ino_t(0)) << "the first copy keeps its log in the per-user folder";

    const finished second = wait_for(start(VASK_TEST_DATA_DIR, {"--nosound"}), std::chrono::seconds(30));
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.errors.find(
                  "Vask II, Brell, or Tessik is already running. Please exit the other application and try again.\n"),
              std::string::npos)
        << second.errors;
    std::string after;
    std::getline(std::ifstream(lock), after);
    EXPECT_EQ(after, held);   // the first copy's lock is untouched
    // The refused copy wrote nothing into the first copy's log.
    ino_t inode_after = 0;
    const std::string log_after = log_now(&inode_after);
    EXPECT_EQ(inode_after, first_inode) << "the first copy's log was replaced";
    EXPECT_EQ(log_after.substr(0, first_log.size()), first_log);

    kill(first.pid, SIGTERM);
    EXPECT_EQ(wait_for(first, std::chrono::seconds(30)).status, SIGTERM);
}

// A lock file that cannot be made (here a link planted in its place) stops the start
// with what failed, the lock file's whole path and the system's reason, and never blames
// another copy. The terminal says it at once; the window then says it too and waits
// for the player (here the program is ended by a signal meanwhile).
TEST_F(startup_process, ALockFileThatCannotBeMadeIsSaidAsItIs)
{
    const fs::path lock = user_folder / "local" / "vask2_lock";
    fs::create_directories(lock.parent_path());
    fs::create_symlink(home / "elsewhere", lock);
    const child c = start(VASK_TEST_DATA_DIR, {"--nosound"});
    // The whole path (the per-user folder, its links resolved, and the file in it), not
    // the one relative to the per-user folder the game works in.
    const fs::path whole = fs::canonical(user_folder) / "local" / "vask2_lock";
    const std::string said =
        "Vask II cannot start: couldn't open the lock file '" + whole.string() + "': " + std::strerror(ELOOP) + ".\n";
    std::string early;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         early.find(said) == std::string::npos && std::chrono::steady_clock::now() < until;) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(c.error_pipe, buffer, sizeof buffer)) > 0)
            early.append(buffer, size_t(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(c.pid, SIGTERM);
    finished result = wait_for(c, std::chrono::seconds(30));
    result.errors = early + result.errors;
    EXPECT_EQ(result.status, SIGTERM) << result.errors;
    EXPECT_NE(result.errors.find(said), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("already running"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(home / "elsewhere"));
}

TEST_F(startup_process, AStaleLockIsTakenOver)
{
    fs::create_directories(user_folder / "local");
    std::ofstream(user_folder / "local" / "vask2_lock") << "         0";
    const finished result = run_and_terminate({"--nosound"});
    EXPECT_EQ(result.status, SIGTERM) << result.errors;
}
