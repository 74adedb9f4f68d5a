// Silences in a network game between two copies of the program, each with its X
// server. A guest whose link to the host is cut during the battle (its copy and its X
// server in a network namespace of their own, on one end of a veth pair whose other
// end the host's namespace holds): the host names it as not answering and, once the
// link stays cut as long as the host waits for a silent player, drops it as a player
// who left; the guest hears that its link is lost, then that it was dropped. Such a
// guest shows on its own screen whatever the X servers of other tests' namespaces
// are numbered. A host whose window is closed in the gathering leaves it and quits,
// and its guest is told the host closed the game. Everything runs in a network
// namespace of the test's own.
#include "two_programs_fixture.h"

#include <X11/Xlib.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace network_silence {

using namespace program_test;

bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

// The host's end of the guest's link, up or down.
bool set_link(bool up) { return run(std::string("ip link set vhost ") + (up ? "up" : "down")); }

// How many times the log holds the text.
int count_in(const std::string &log, const std::string &text)
{
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

bool await_log(network_screen &copy, const std::string &text, std::chrono::seconds limit)
{
    for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
        if (copy.errors().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

void a_guest_whose_link_is_cut_is_named_then_dropped()
{
    two_programs game;
    network_screen &host = game.host, &guest = game.guest;
    ASSERT_NO_FATAL_FAILURE(game.start("silence", true));
    ASSERT_NO_FATAL_FAILURE(game.meet_in_the_gathering());
    ASSERT_NO_FATAL_FAILURE(guest.get_ready());
    ASSERT_NO_FATAL_FAILURE(game.await_the_start());
    ASSERT_NO_FATAL_FAILURE(game.start_the_battle());
    host.keep_picture("host-battle");

    // Cuts of the link, each until the host has named the guest, or for the given time
    // (by hand, VASK_LINK_CUTS lists them in seconds, e.g. "10 120"): a short one is
    // named and heard again; a long one drops the guest.
    std::vector<int> cuts = {0, 45};
    if (const char *by_hand = std::getenv("VASK_LINK_CUTS")) {
        cuts.clear();
        std::istringstream in(by_hand);
        for (int seconds; in >> seconds;)
            cuts.push_back(seconds);
    }
    int n = 0;
    for (const int seconds : cuts) {
        const std::string at = "cut-" + std::to_string(++n) + "-" + std::to_string(seconds) + "s";
        SCOPED_TRACE(at);
        const int named_before = count_in(host.errors(), "not answering");
        ASSERT_TRUE(set_link(false));
        const auto cut = clock_type::now();
        for (bool named = false; !named;) {
            named = count_in(host.errors(), "not answering") > named_before;
            ASSERT_LT(clock_type::now() - cut, std::chrono::seconds(30)) << "the host never named the silent guest";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        host.keep_picture(at + "-host-named");
        guest.keep_picture(at + "-guest-lost");
        const auto restore = cut + std::chrono::seconds(seconds);
        for (int picture = 1; clock_type::now() < restore; ++picture) {
            std::this_thread::sleep_for(std::min<clock_type::duration>(std::chrono::seconds(10), restore - clock_type::now()));
            host.keep_picture(at + "-host-" + std::to_string(picture));
            guest.keep_picture(at + "-guest-" + std::to_string(picture));
        }
        ASSERT_TRUE(set_link(true));
        std::this_thread::sleep_for(std::chrono::seconds(5));
        host.keep_picture(at + "-host-back");
        guest.keep_picture(at + "-guest-back");
        if (seconds < 25) {
            EXPECT_TRUE(await_log(host, "answers again", std::chrono::seconds(60))) << host.errors();
            EXPECT_EQ(count_in(host.errors(), "dropping player #"), 0) << "dropped after a short cut";
        }
    }
    if (cuts.back() >= 35) {
        // The last cut outlasted the host's wait: the guest was dropped, and knew it.
        EXPECT_TRUE(await_log(host, "dropping player #", std::chrono::seconds(5))) << host.errors();
        EXPECT_TRUE(await_log(guest, "dropped by the host", std::chrono::seconds(5))) << guest.errors();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        host.keep_picture("after-drop-host");
        guest.keep_picture("after-drop-guest");
        // The host's game goes on without the guest: alone, it has won, and its post-game
        // dialog opens.
        EXPECT_TRUE(host.await("the host's game after the drop",
                               [&](const ppm_image &i) { return host.shows_game_view(i) || host.shows_postgame(i); },
                               std::chrono::seconds(30)));
    }
}

// An X server in a network namespace of its own at the given display number: its
// socket file replaces that of any server of another namespace with the number.
bool another_namespaces_server_at(int display, pid_t *server, int *ready_pipe)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    *server = fork();
    if (*server == 0) {
        close(ready[0]);
        const std::string number = ":" + std::to_string(display), fd = std::to_string(ready[1]);
        if (unshare(CLONE_NEWNET) == 0)
            execlp("Xvfb", "Xvfb", number.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    *ready_pipe = ready[0];
    std::string number;
    char c;
    while (*server > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    return number == std::to_string(display);
}

// A server of another namespace takes the number of the guest's server (and its socket
// file) before the guest's program starts: the guest still opens its window on its own
// screen and shows its main menu there.
void a_guest_on_a_link_of_its_own_opens_its_window_on_its_own_screen()
{
    two_programs game;
    ASSERT_NO_FATAL_FAILURE(game.start_servers("own-screen", true));
    pid_t other = -1;
    int other_pipe = -1;
    struct stop_at_end {
        pid_t &other;
        int &other_pipe;
        ~stop_at_end()
        {
            if (other > 0) {
                kill(other, SIGTERM);
                waitpid(other, nullptr, 0);
                close(other_pipe);
            }
        }
    } stop{other, other_pipe};
    ASSERT_TRUE(another_namespaces_server_at(game.guest.display, &other, &other_pipe));
    ASSERT_NO_FATAL_FAILURE(game.start_programs());
}

// The window manager's close of a window: its WM_DELETE_WINDOW message.
bool close_window(network_screen &copy)
{
    Display *display = XOpenDisplay(copy.display_name().c_str());
    if (!display)
        return false;
    const Window window = Window(std::stoul(copy.window));
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

bool program_ended(network_screen &copy, std::chrono::seconds limit)
{
    for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
        int status = 0;
        if (waitpid(copy.game, &status, WNOHANG) == copy.game) {
            copy.game = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The host leaves its gathering: by its Leave (back to its set-up), or by its window
// closed (its program quits).
void a_host_that_leaves_the_gathering_has_its_guest_told(bool window_closed)
{
    two_programs game;
    network_screen &host = game.host, &guest = game.guest;
    ASSERT_NO_FATAL_FAILURE(game.start(window_closed ? "window-closed" : "host-left"));
    ASSERT_NO_FATAL_FAILURE(game.meet_in_the_gathering());
    const std::string how = window_closed ? "window-closed" : "host-left";
    host.keep_picture(how + "-gathering-host");
    if (window_closed) {
        ASSERT_TRUE(close_window(host));
        EXPECT_TRUE(program_ended(host, std::chrono::seconds(60))) << "the host's program did not quit\n"
                                                                   << host.errors();
    } else {
        ASSERT_TRUE(host.give_until("the host's set-up", [&] { host.press_item(host.gather, 4); },
                                    [&](const ppm_image &i) { return host.shows_gather(i); },
                                    [&](const ppm_image &i) { return host.shows_setup(i) || host.shows_join(i); }));
    }
    // The guest's notice over its gathering, before it is back at the join dialog.
    ASSERT_NO_FATAL_FAILURE(guest.pointer_aside());
    ASSERT_TRUE(guest.await("the guest's notice", [&](const ppm_image &i) {
        return !guest.shows_join(i) && dialog_screen::item_is(i, guest.notice, 2, blue) &&
               light_pixels(i, guest.notice.on_window(1)) > 40;
    }, std::chrono::seconds(60)));
    guest.keep_picture(how + "-guest-told");
    ASSERT_TRUE(guest.give_until("the guest's set-up", [&] { guest.press_item(guest.notice, 2); },
                                 [&](const ppm_image &i) { return dialog_screen::item_is(i, guest.notice, 2, blue); },
                                 [&](const ppm_image &i) { return guest.shows_setup(i) || guest.shows_join(i); }));
}

} // namespace network_silence

TEST(network_silence_program, AGuestWhoseLinkIsCutIsNamedToTheHostThenDroppedAndToldSo)
{
    RUN_IN_A_NAMESPACE_OF_ITS_OWN(std::chrono::seconds(600), network_silence::a_guest_whose_link_is_cut_is_named_then_dropped);
}

TEST(network_silence_program, AGuestOnALinkOfItsOwnOpensItsWindowOnItsOwnScreenWhateverServerElsewhereHasItsNumber)
{
    RUN_IN_A_NAMESPACE_OF_ITS_OWN(std::chrono::seconds(240), network_silence::a_guest_on_a_link_of_its_own_opens_its_window_on_its_own_screen);
}

TEST(network_silence_program, AHostsWindowClosedInTheGatheringQuitsAndItsGuestIsToldTheHostClosedTheGame)
{
    RUN_IN_A_NAMESPACE_OF_ITS_OWN(std::chrono::seconds(300),
                                  [] { network_silence::a_host_that_leaves_the_gathering_has_its_guest_told(true); });
}

TEST(network_silence_program, AHostThatLeavesTheGatheringHasItsGuestToldTheHostClosedTheGame)
{
    RUN_IN_A_NAMESPACE_OF_ITS_OWN(std::chrono::seconds(300),
                                  [] { network_silence::a_host_that_leaves_the_gathering_has_its_guest_told(false); });
}
