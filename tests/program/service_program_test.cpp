// Two copies of the program meet through the matchmaking service: the stand-in service
// on loopback, in a network namespace of the test's own, each copy on an X server and
// in a home folder of its own, driven through xdotool. A wrong password is refused
// with its notice, then both log in from the network set-up, chat in the room, one
// hosts a one-minute game that the service lists and the other joins it from the
// room's game list; they play it to its end over TCP/IP, the service gets the players
// at the start and the results at the end, and both leave through the menus.
#include "two_programs_fixture.h"

#include "networking/netmodule/network_namespace.h"
#include "online/standin_process.h"

namespace {

using namespace program_test;

// Where the dialogs put their items on the window.
namespace at {
constexpr int main_menu_network[] = {320, 240};
// The set-up dialog.
constexpr int player_name[] = {222, 79}, team_name[] = {222, 105}, user_name[] = {510, 221},
              password[] = {510, 247}, log_in[] = {533, 421};
// The notice's button.
constexpr int notice_ok[] = {459, 276};
// The room dialog.
constexpr int chat_field[] = {404, 449}, chat_send[] = {583, 449}, create_game[] = {341, 220},
              join_game[] = {489, 220}, first_game[] = {420, 55}, leave_room[] = {199, 52};
// The game parameters dialog: the game's name, the time limit's lower half, OK.
constexpr int game_name[] = {213, 39}, time_limit_down[] = {240, 318}, parameters_ok[] = {583, 436};
// The gather dialog.
constexpr int ready[] = {347, 401}, start[] = {579, 436};
// The post-game dialog.
constexpr int leave_results[] = {431, 436};
} // namespace at

bool grey(const rgb &c, int low, int high)
{
    return c.r == c.g && c.g == c.b && c.r >= low && c.r <= high;
}

// The set-up: its gold frame and the dark blue of its panel, left and right. (Points
// where the pointer may stand are not looked at: the game draws it.)
bool shows_setup(const ppm_image &i)
{
    const rgb frame = colour_at(i, 24, 300), left = colour_at(i, 150, 230), right = colour_at(i, 480, 350);
    return frame.r > 150 && frame.b < 80 && left.r < 20 && left.b > 35 && right.r < 20 && right.b > 35;
}
// A notice over the set-up: its grey panel within the set-up's frame.
bool shows_notice(const ppm_image &i)
{
    const rgb frame = colour_at(i, 24, 300);
    return frame.r > 150 && frame.b < 80 && grey(colour_at(i, 150, 230), 45, 70);
}
// The room dialog: dark blue down the left, the teal row of buttons under the players.
bool shows_room(const ppm_image &i)
{
    const rgb left = colour_at(i, 30, 300), buttons = colour_at(i, 130, 380);
    return left.b > left.r + 15 && left.r < 12 && buttons.g > 40 && buttons.r < 20;
}
// The game parameters: the grey of the scoring rows, the blue of the right column.
bool shows_parameters(const ppm_image &i)
{
    const rgb right = colour_at(i, 600, 300);
    return grey(colour_at(i, 150, 230), 25, 40) && right.b > 40 && right.b > right.r + 30;
}
// The gather dialog: its dark green, between the game's description and the chat (in
// the post-game dialog, its chat).
bool shows_gathering(const ppm_image &i)
{
    const rgb c = colour_at(i, 320, 300);
    return c.g > c.r + 20 && c.g > c.b + 15;
}

// The post-game dialog: its Results tab on (gold) over the dark green.
bool shows_results(const ppm_image &i)
{
    const rgb tab = colour_at(i, 30, 236);
    return tab.r > 120 && tab.r > tab.b + 60 && shows_gathering(i);
}

void log_in(network_screen &copy, const char *name, const char *team, const char *password,
            const std::function<bool(const ppm_image &)> &then_shows, const char *what)
{
    copy.type_into_field(at::player_name[0], at::player_name[1], name);
    copy.type_into_field(at::team_name[0], at::team_name[1], team);
    copy.type_into_field(at::user_name[0], at::user_name[1], name);
    copy.type_into_field(at::password[0], at::password[1], password);
    ASSERT_TRUE(copy.give_until(what, [&] { copy.press(at::log_in[0], at::log_in[1]); }, shows_setup, then_shows));
}

// A chat line typed and sent, typed again while the service has not got it (a pass
// of a loaded machine may miss the click); answers whether it got it.
bool send_chat(network_screen &copy, const online_test::standin_process &service, const std::string &text)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        copy.type_into_field(at::chat_field[0], at::chat_field[1], text, int(text.size()));
        copy.press(at::chat_send[0], at::chat_send[1]);
        if (service.await_line({"\"type\": 200", join(join("\"text\": \"", text), "\"")}, 10))
            return true;
    }
    return false;
}

// The start reports of both machines, once both came (at most a minute).
std::vector<std::string> start_reports(const online_test::standin_process &service)
{
    std::vector<std::string> lines;
    for (const auto until = clock_type::now() + std::chrono::seconds(60); clock_type::now() < until;) {
        lines = service.lines_with({"\"type\": 111"});
        if (lines.size() >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lines;
}

struct service_program : ::testing::Test {};

} // namespace

TEST_F(service_program, TwoCopiesLogInChatAndPlayAGameOneHostsAndTheOtherJoinsFromTheRoom)
{
    RUN_IN_NETWORK_NAMESPACE([] {
        online_test::standin_process service;
        // Rooms 1 and 5 alone: neither is ranked, so a game may last a minute.
        ASSERT_TRUE(service.start({"--account", "ana:rosebud", "--account", "ben:tulip", "--bots", "0", "--room", "1",
                                   "--room", "5"}));
        two_programs copies;
        network_screen &host = copies.host, &joiner = copies.guest;
        copies.start("service");
        for (network_screen *copy : {&host, &joiner})
            ASSERT_TRUE(copy->give_until("the network set-up", [&] { copy->press(at::main_menu_network[0], at::main_menu_network[1]); },
                                         [&](const ppm_image &i) { return copy->shows_main_menu(i); }, shows_setup));

        // A wrong password: the service refuses it and the notice says so.
        log_in(host, "ana", "dawn riders", "thorn", shows_notice, "the refusal's notice");
        EXPECT_TRUE(service.await_line({"\"type\": 109", "\"user\": \"ana\"", "\"accepted\": false"}));
        ASSERT_TRUE(host.give_until("the set-up after the notice", [&] { host.press(at::notice_ok[0], at::notice_ok[1]); },
                                    shows_notice, shows_setup));
        host.type_into_field(at::password[0], at::password[1], "rosebud");
        ASSERT_TRUE(host.give_until("ana's room", [&] { host.press(at::log_in[0], at::log_in[1]); }, shows_setup,
                                    shows_room));
        log_in(joiner, "ben", "night owls", "tulip", shows_room, "ben's room");
        EXPECT_TRUE(service.await_line({"\"type\": 101", "\"user\": \"ana\""}));
        EXPECT_TRUE(service.await_line({"\"type\": 101", "\"user\": \"ben\""}));

        EXPECT_TRUE(send_chat(host, service, "good evening")) << service.log_text();
        EXPECT_TRUE(send_chat(joiner, service, "well met")) << service.log_text();

        // The host's game: named, a minute long (the limit's arrows stop at a minute).
        ASSERT_TRUE(host.give_until("the game parameters", [&] { host.press(at::create_game[0], at::create_game[1]); },
                                    shows_room, shows_parameters));
        host.type_into_field(at::game_name[0], at::game_name[1], "dusk raid");
        for (int step = 0; step < 12; ++step) {
            host.press(at::time_limit_down[0], at::time_limit_down[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));   // the arrow's repeat
        }
        ASSERT_TRUE(host.give_until("the host's gathering", [&] { host.press(at::parameters_ok[0], at::parameters_ok[1]); },
                                    shows_parameters, shows_gathering));
        ASSERT_TRUE(service.await_line({"\"type\": 104", "\"name\": \"dusk raid\""}));

        // The joiner finds it in the room's list.
        ASSERT_TRUE(joiner.give_until("the joiner's gathering",
                                      [&] {
                                          joiner.press(at::first_game[0], at::first_game[1]);
                                          joiner.press(at::join_game[0], at::join_game[1]);
                                      },
                                      shows_room, shows_gathering));
        joiner.press(at::ready[0], at::ready[1]);
        ASSERT_TRUE(host.give_until("the game after the start", [&] { host.press(at::start[0], at::start[1]); },
                                    shows_gathering, [&](const ppm_image &i) { return host.shows_game_view(i); },
                                    std::chrono::seconds(90)))
            << "the joiner's log:\n" << joiner.errors();
        // The service hears who plays, from both machines, by the identifiers it gave
        // them (ana logged in first), and for how long: a minute.
        EXPECT_TRUE(service.await_line({"\"type\": 113"}, 60));
        const std::vector<std::string> reports = start_reports(service);
        EXPECT_EQ(reports.size(), 2u) << service.log_text();
        for (const std::string &line : reports)
            EXPECT_TRUE(line.find("\"players\": [1001, 1002]") != std::string::npos ||
                        line.find("\"players\": [1002, 1001]") != std::string::npos)
                << line;
        EXPECT_TRUE(service.await_line({"\"type\": 114", "\"status\": 60"}, 60)) << service.log_text();
        for (network_screen *copy : {&host, &joiner})
            copy->reach_the_game_view();

        // The minute runs out: both report the results and show them; both leave the
        // game, then the room, and quit from the main menu.
        EXPECT_TRUE(service.await_line({"\"type\": 112", "\"game_time\": 1800"}, 180));
        for (network_screen *copy : {&host, &joiner})
            ASSERT_TRUE(copy->await("the results", shows_results, std::chrono::seconds(120)));
        EXPECT_EQ(service.lines_with({"\"type\": 112", "\"game_time\": 1800"}).size(), 2u);
        for (network_screen *copy : {&host, &joiner}) {
            ASSERT_TRUE(copy->give_until("the room after the game", [&] { copy->press(at::leave_results[0], at::leave_results[1]); },
                                         shows_results, shows_room));
            ASSERT_TRUE(copy->give_until("the main menu after the room", [&] { copy->press(at::leave_room[0], at::leave_room[1]); },
                                         shows_room, [&](const ppm_image &i) { return copy->shows_main_menu(i); }));
            copy->quit_from_the_main_menu();
        }
    }, 540);
}
