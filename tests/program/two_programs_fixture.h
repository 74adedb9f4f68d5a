// Two copies of the program that meet over the network: one network namespace made
// for the test (the loopback up, the default route through it, so the join dialog's
// broadcasts stay inside), an X server and a home folder for each copy, both driven
// through xdotool and watched through grabs of their screens. The network dialogs are
// placed as the sample data defines them.
#pragma once

#include "dialog_screen_fixture.h"

#include "networking/netmodule/network_namespace.h"

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace program_test {

// Light pixels in a rectangle: text drawn on a dark fill, a button's lit label.
inline int light_pixels(const ppm_image &image, const screen_rectangle &r)
{
    int light = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const rgb c = colour_at(image, x, y);
            light += c.r > 150 && c.g > 150;
        }
    return light;
}

// The near-black wells of text fields and lists.
inline bool well(const rgb &c) { return c.r < 12 && c.g < 16 && c.b < 28; }

// One copy of the program with the network dialogs' layouts.
struct network_screen : dialog_screen {
    dialog_layout setup, join_game, gather, parameters, postgame, notice;

    void start_with_network_dialogs(const char *name, bool network_of_its_own = false)
    {
        ASSERT_NO_FATAL_FAILURE(start(name, network_of_its_own));
        std::map<vask::tag, dialog_layout> layouts;
        const vask::tag nesp = vask::four_cc("nesp"), inet = vask::four_cc("inet"), gathering = vask::four_cc("ne#1"),
                        nepd = vask::four_cc("nepd"), endi = vask::four_cc("endi"), prdn = vask::four_cc("prdn");
        ASSERT_TRUE(read_dialog_layouts(home / "layouts", {nesp, inet, gathering, nepd, endi, prdn}, &layouts));
        setup = layouts[nesp];
        join_game = layouts[inet];
        gather = layouts[gathering];
        parameters = layouts[nepd];
        postgame = layouts[endi];
        notice = layouts[prdn];
        for (dialog_layout *centred : {&setup, &join_game, &gather, &parameters, &postgame, &notice})
            centred->centre_in_window();
    }

    // Text typed as a player types it (synthetic key presses, to the window that has
    // the focus: the only one on this copy's server).
    void type(const std::string &text)
    {
        ASSERT_TRUE(xdotool(join(join("type --delay 60 '", text), "'")));
    }
    // Types into an edit field at a point what replaces its text of at most `clear`
    // characters (lower-case letters, digits and spaces: the synthetic keys carry no
    // shift), and returns once the game has taken the keys. The game's input queue
    // drops what comes while 30 actions wait, so the keys go in small groups. The keys
    // go through the X server's test extension, to the window under the pointer (the
    // only one on this copy's server), which stamps them with its time: keys sent to a
    // window directly carry no time, and SDL reads a release and a press of the same
    // key at one time as the key's auto-repeat, dropping the second of a doubled letter
    // ("good" arrived as "god") and all but one of repeated BackSpaces.
    void type_into_field(int x, int y, const std::string &text, int clear = 12)
    {
        press(x, y);
        if (clear > 0) {
            std::string keys = "key --delay 60 End";
            for (int i = 0; i < clear; ++i)
                keys += " BackSpace";
            ASSERT_TRUE(xdotool(keys));
            settle();
        }
        ASSERT_TRUE(xdotool("type --delay 40 '" + text + "'"));
        settle();
    }
    // A text field's contents replaced: the field pressed, emptied from its end, typed.
    void replace_text(const dialog_layout &d, int16 id, const std::string &text)
    {
        press_item(d, id);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(xdotool("key --delay 40 End"));
        ASSERT_TRUE(xdotool("key --delay 40 --repeat 36 BackSpace"));
        type(text);
    }
    // The pointer moved off the dialogs' items (a button under it shows its label lit).
    void pointer_aside() { ASSERT_TRUE(xdotool(join(join("mousemove --window ", window), " 4 4"))); }

    // The connection set-up: the team name and the service's user name and
    // password fields.
    bool shows_setup(const ppm_image &image) const
    {
        return item_is(image, setup, 4, well) && item_is(image, setup, 13, well) && item_is(image, setup, 14, well);
    }
    // The join-or-create dialog: its game name and password fields (where the set-up
    // has its message) and Cancel.
    bool shows_join(const ppm_image &image) const
    {
        return item_is(image, join_game, 3, well) && item_is(image, join_game, 7, well) &&
               item_is(image, join_game, 2, blue);
    }
    // The join dialog's list with a game in its first row (its name and details).
    bool lists_a_game(const ppm_image &image) const
    {
        screen_rectangle row = join_game.on_window(4);
        row.bottom = int16(row.top + 40);
        row.right = int16(row.right - 24);
        return shows_join(image) && light_pixels(image, row) > 40;
    }
    // The gathering: the chat's field and Leave (enabled for everybody), and none of
    // the post-game dialog's buttons of views.
    bool shows_gather(const ppm_image &image) const
    {
        return item_is(image, gather, 9, well) && item_is(image, gather, 4, blue) &&
               !item_is(image, postgame, 15, blue);
    }
    // The gathering's chat list holds a line.
    bool shows_chat(const ppm_image &image) const
    {
        return shows_gather(image) && light_pixels(image, gather.on_window(8)) > 40;
    }
    // A button with its label lit: enabled (a disabled one's label is dim).
    static bool lit(const ppm_image &image, const dialog_layout &d, int16 id)
    {
        return light_pixels(image, d.on_window(id)) > 10;
    }
    // The game parameters: the password and player limit fields, OK and Cancel.
    bool shows_parameters(const ppm_image &image) const
    {
        return item_is(image, parameters, 7, well) && item_is(image, parameters, 30, well) &&
               item_is(image, parameters, 1, blue) && item_is(image, parameters, 2, blue);
    }
    // The post-game dialog: the chat's field, a button of the statistics' views (the
    // first is chosen, and lit), Save Film and Leave.
    bool shows_postgame(const ppm_image &image) const
    {
        return item_is(image, postgame, 9, well) && item_is(image, postgame, 15, blue) &&
               item_is(image, postgame, 3, blue) && item_is(image, postgame, 4, blue);
    }

    // By hand, VASK_SCREENSHOTS names a folder that keeps what a copy showed at a test's
    // main steps (binary PPM pictures).
    void keep_picture(const std::string &name)
    {
        const char *folder = std::getenv("VASK_SCREENSHOTS");
        ppm_image image;
        if (!folder || !*folder || !grab(&image))
            return;
        std::ofstream out(fs::path(folder) / (name + ".ppm"), std::ios::binary);
        out << "P6\n" << image.width << " " << image.height << "\n" << 255 << "\n";
        out.write(reinterpret_cast<const char *>(image.rgb.data()), std::streamsize(image.rgb.size()));
    }

    // The main menu's network game, the player's name, and on to the join dialog. A
    // fresh set-up chooses the matchmaking service: its Local Network meets the other
    // copies directly.
    void reach_the_join_dialog(const char *name)
    {
        ASSERT_TRUE(give_until("the connection set-up", [&] { press_item(main_menu, 3); },
                               [&](const ppm_image &i) { return shows_main_menu(i); },
                               [&](const ppm_image &i) { return shows_setup(i); }));
        ASSERT_NO_FATAL_FAILURE(replace_text(setup, 3, name));
        press_item(setup, 9);
        ASSERT_TRUE(give_until("the join dialog", [&] { press_item(setup, 1); },
                               [&](const ppm_image &i) { return shows_setup(i); },
                               [&](const ppm_image &i) { return shows_join(i); }));
    }
    // From the join dialog, a game created under the given name: its gathering opens on
    // its own, with nobody listed but its host.
    void create_a_game(const char *name)
    {
        press_item(join_game, 18);
        ASSERT_NO_FATAL_FAILURE(replace_text(join_game, 3, name));
        ASSERT_TRUE(give_until("the host's gathering", [&] { press_item(join_game, 1); },
                               [&](const ppm_image &i) { return shows_join(i); },
                               [&](const ppm_image &i) { return shows_gather(i); }));
    }
    // The first game the join dialog lists on the local network, once it is there,
    // chosen and joined: its gathering.
    void join_the_first_listed_game()
    {
        ASSERT_TRUE(await("the host's game in the join dialog's list",
                          [&](const ppm_image &i) { return lists_a_game(i); }, std::chrono::seconds(30)));
        const screen_rectangle list = join_game.on_window(4);
        press((list.left + list.right) / 2, list.top + 20);
        settle();
        keep_picture("join-list-selected");
        ASSERT_TRUE(give_until("the guest's gathering", [&] { press_item(join_game, 1); },
                               [&](const ppm_image &i) { return shows_join(i); },
                               [&](const ppm_image &i) { return shows_gather(i); }));
    }
    // A joined player ready in the gathering: its Ready button pressed until its label
    // changes.
    void get_ready()
    {
        ASSERT_NO_FATAL_FAILURE(pointer_aside());
        ppm_image before_ready;
        ASSERT_TRUE(grab(&before_ready));
        const screen_rectangle ready_button = gather.on_window(16);
        const std::vector<uint8> not_ready = pixels_of(before_ready, ready_button);
        const auto still_not_ready = [&](const ppm_image &i) { return pixels_of(i, ready_button) == not_ready; };
        ASSERT_TRUE(give_until("the guest ready",
                               [&] {
                                   press_item(gather, 16);
                                   pointer_aside();
                               },
                               still_not_ready,
                               [&](const ppm_image &i) { return shows_gather(i) && !still_not_ready(i); }));
    }

    // The lower or upper half of a number field: its arrows step it down or up.
    void step_number(const dialog_layout &d, int16 id, bool up)
    {
        const screen_rectangle r = d.on_window(id);
        press(r.right - 10, up ? r.top + 5 : r.bottom - 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    // Where the program keeps its films.
    fs::path recordings() const { return home / ".oker" / "vask2_demo" / "recordings"; }
};

struct namespace_outcome {
    bool made = true;
    std::string reason;
    int status = -1;   // the body's exit status; -1 when it was ended
    std::string output;
};

// Runs the body in a child of its own, in a network namespace of its own, at most the
// given time. The child leads a process group: whatever it started (X servers, the
// copies of the program, xdotool) ends with it, however it ends.
inline namespace_outcome run_in_a_namespace_of_its_own(const std::function<void()> &body, std::chrono::seconds limit)
{
    FILE *out = std::tmpfile();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(out), STDERR_FILENO);
        const std::string failure = network_test::enter_new_network_namespace();
        if (!failure.empty() || !network_test::bring_interface_up("lo") || !network_test::add_default_route("lo")) {
            std::printf("%s", failure.empty() ? "the namespace's loopback could not be set up" : failure.c_str());
            std::fflush(stdout);
            _exit(network_test::namespace_unavailable_status);
        }
        body();
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    setpgid(child, child);
    namespace_outcome outcome;
    int status = 0;
    bool ended = false;
    for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-child, SIGKILL);
    if (!ended)
        waitpid(child, &status, 0);
    outcome.output = read_whole_stream(out);
    std::fclose(out);
    if (!ended)
        outcome.output += "\n(the test ran out of its time)";
    else if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    if (outcome.status == network_test::namespace_unavailable_status) {
        outcome.made = false;
        outcome.reason = "no network namespace can be made here: " + outcome.output;
    }
    return outcome;
}

// Two copies of the program, each with its X server and home folder, in the namespace
// the test runs in, or the guest on a link of its own (below); both are ended and their
// folders removed when it ends.
struct two_programs {
    network_screen host, guest;

    // Both X servers. With `guest_on_a_link`, the guest's network is a namespace of its
    // own (its X server's), whose one road to the host's is a veth pair: "vhost",
    // 10.9.0.1, in the test's namespace, and "eth0", 10.9.0.2, the guest's default
    // route; the test cuts the link by setting "vhost" down.
    void start_servers(const char *name, bool guest_on_a_link = false)
    {
        ASSERT_NO_FATAL_FAILURE(host.start_with_network_dialogs(join(name, "-host").c_str()));
        ASSERT_NO_FATAL_FAILURE(guest.start_with_network_dialogs(join(name, "-guest").c_str(), guest_on_a_link));
        if (!guest_on_a_link)
            return;
        const std::string guests = join(guest.in_the_servers_network(), "ip ");
        for (const std::string &command :
             {join("ip link add vhost type veth peer name eth0 netns ", std::to_string(guest.server)),
              std::string("ip address add 10.9.0.1/24 dev vhost"), std::string("ip link set vhost up"),
              join(guests, "link set lo up"), join(guests, "address add 10.9.0.2/24 dev eth0"),
              join(guests, "link set eth0 up"), join(guests, "route add default dev eth0")})
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Both programs start at once; each is then led to its main menu.
    void start_programs()
    {
        host.start_game();
        guest.start_game();
        for (network_screen *copy : {&host, &guest}) {
            ASSERT_NO_FATAL_FAILURE(copy->find_the_window());
            ASSERT_NO_FATAL_FAILURE(copy->reach_the_main_menu());
        }
    }
    void start(const char *name, bool guest_on_a_link = false)
    {
        ASSERT_NO_FATAL_FAILURE(start_servers(name, guest_on_a_link));
        ASSERT_NO_FATAL_FAILURE(start_programs());
    }
    // Both copies from their main menus to the host's gathering: the host creates a
    // game, the guest finds it on the local network and joins.
    void meet_in_the_gathering()
    {
        ASSERT_NO_FATAL_FAILURE(host.reach_the_join_dialog("Ysolde"));
        ASSERT_NO_FATAL_FAILURE(guest.reach_the_join_dialog("Tamsin"));
        ASSERT_NO_FATAL_FAILURE(host.create_a_game("Dusk Raid"));
        ASSERT_NO_FATAL_FAILURE(guest.join_the_first_listed_game());
    }
    // The host's Start, lit once the guest is ready.
    void await_the_start()
    {
        ASSERT_NO_FATAL_FAILURE(host.pointer_aside());
        ASSERT_TRUE(host.await("the host's Start enabled",
                               [&](const ppm_image &i) { return host.shows_gather(i) && network_screen::lit(i, host.gather, 5); },
                               std::chrono::seconds(30)));
    }
    // The host starts: both copies come to the battle.
    void start_the_battle()
    {
        ASSERT_TRUE(host.give_until("the host's battle", [&] { host.press_item(host.gather, 5); },
                                    [&](const ppm_image &i) { return host.shows_gather(i); },
                                    [&](const ppm_image &i) { return host.shows_game_view(i); },
                                    std::chrono::seconds(120)));
        ASSERT_TRUE(guest.await("the guest's battle", [&](const ppm_image &i) { return guest.shows_game_view(i); },
                                std::chrono::seconds(120)));
    }

    ~two_programs()
    {
        host.stop_all();
        guest.stop_all();
    }
};

} // namespace program_test

// The test body runs in a network namespace of its own, within the time; the test is
// skipped, saying why, where no namespace can be made.
#define RUN_IN_A_NAMESPACE_OF_ITS_OWN(limit, ...)                                                         \
    do {                                                                                                  \
        const ::program_test::namespace_outcome outcome_ =                                                \
            ::program_test::run_in_a_namespace_of_its_own(__VA_ARGS__, limit);                            \
        if (!outcome_.made)                                                                               \
            GTEST_SKIP() << outcome_.reason;                                                              \
        EXPECT_EQ(outcome_.status, 0) << outcome_.output;                                                 \
    } while (0)
