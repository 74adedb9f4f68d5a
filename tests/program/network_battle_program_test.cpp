// Two copies of the program meet through the main menu's network game and play a
// battle, as two players on one network would: each names its player; one creates a
// game and sets a time limit of one minute, the other finds it in the join dialog's
// list of the local network and joins; they chat; the guest gets ready and the host
// starts; the guest orders its army about; the time limit ends the battle in the
// post-game dialog, where the host saves the film; both leave to the main menu and
// quit. Everything runs in a network namespace of the test's own.
#include "film_commands.h"
#include "two_programs_fixture.h"

#include "shell/new_game_parameters.h"
#include "shell/recording.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace program_test;
using namespace film_commands;

// A film's header as stored: the game's type, time limit and players' names.
struct film_header {
    int game_type = 0;
    int32_t time_limit = 0;
    std::set<std::string> players;
};

bool read_film_header(const fs::path &path, film_header *header)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t tag_header = 64;
    if (file.size() < tag_header + sizeof(vask::recording_header))
        return false;
    const uint8_t *p = file.data() + tag_header + offsetof(vask::recording_header, parameters);
    header->game_type = be16(p + offsetof(vask::new_game_parameters, game_type));
    header->time_limit = be32(p + offsetof(vask::new_game_parameters, time_limit));
    const int count = int16_t(be16(p + offsetof(vask::new_game_parameters, player_count)));
    for (int i = 0; i < count && i < vask::maximum_players_per_game; ++i) {
        const char *name = reinterpret_cast<const char *>(
            p + offsetof(vask::new_game_parameters, players) + size_t(i) * sizeof(vask::player_entry) +
            offsetof(vask::player_entry, appearance) + offsetof(vask::player_appearance_data, name));
        header->players.insert(std::string(name, strnlen(name, 32)));
    }
    return true;
}

bool holds_a_movement(const fs::path &film_path)
{
    std::vector<film_command> film;
    if (!read_film(film_path, &film))
        return false;
    for (const film_command &c : film)
        if (c.type == 3)
            return true;
    return false;
}

// The films in a folder other than the last game's.
std::vector<fs::path> saved_films(const fs::path &folder)
{
    std::vector<fs::path> films;
    std::error_code ignored;
    for (const auto &f : fs::directory_iterator(folder, ignored))
        if (f.path().filename() != "Last Recording")
            films.push_back(f.path());
    return films;
}

// Pixels around a dialog that are not the black of a cleared screen, with where the
// first few are.
int pixels_around(const ppm_image &image, const screen_rectangle &dialog, std::string *where)
{
    int lit = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (y >= dialog.top && y < dialog.bottom && x >= dialog.left && x < dialog.right)
                continue;
            const rgb c = colour_at(image, x, y);
            if (c.r > 24 || c.g > 24 || c.b > 24) {
                if (lit < 8)
                    *where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
                ++lit;
            }
        }
    return lit;
}

void two_copies_play_a_network_battle()
{
    two_programs game;
    network_screen &host = game.host, &guest = game.guest;
    ASSERT_NO_FATAL_FAILURE(game.start("network-battle"));
    ASSERT_NO_FATAL_FAILURE(host.reach_the_join_dialog("Ysolde"));
    ASSERT_NO_FATAL_FAILURE(guest.reach_the_join_dialog("Tamsin"));

    // The host creates a game; the gathering opens on its own, with nobody listed but
    // the host.
    ASSERT_NO_FATAL_FAILURE(host.create_a_game("Dusk Raid"));

    // The host's settings: the time limit's arrows down to its least, one minute.
    ASSERT_TRUE(host.give_until("the game parameters", [&] { host.press_item(host.gather, 3); },
                                [&](const ppm_image &i) { return host.shows_gather(i); },
                                [&](const ppm_image &i) { return host.shows_parameters(i); }));
    for (int step = 0; step < 14; ++step)
        host.step_number(host.parameters, 11, false);
    ASSERT_TRUE(host.give_until("the gathering after the settings", [&] { host.press_item(host.parameters, 1); },
                                [&](const ppm_image &i) { return host.shows_parameters(i); },
                                [&](const ppm_image &i) { return host.shows_gather(i); }));

    // The guest finds the game in the list of the local network and joins it.
    ASSERT_NO_FATAL_FAILURE(guest.join_the_first_listed_game());

    host.keep_picture("host-gathering");
    // A line of chat from the guest (Return sends it) reaches the host's chat list.
    ASSERT_NO_FATAL_FAILURE(guest.type("Good evening"));
    ASSERT_TRUE(guest.xdotool("key Return"));
    ASSERT_TRUE(host.await("the guest's chat line at the host", [&](const ppm_image &i) { return host.shows_chat(i); },
                           std::chrono::seconds(30)));

    // The guest gets ready: its button's label changes; the host's Start lights up.
    ASSERT_NO_FATAL_FAILURE(guest.get_ready());
    ASSERT_NO_FATAL_FAILURE(game.await_the_start());
    host.keep_picture("host-gathering-ready");
    if (std::getenv("VASK_SCREENSHOTS")) {
        const screen_rectangle players = host.gather.on_window(6);
        host.press((players.left + players.right) / 2, players.top + 30);
        host.settle();
        host.keep_picture("host-gathering-selected");
    }

    // The host starts: both copies come to the battle.
    ASSERT_NO_FATAL_FAILURE(game.start_the_battle());
    ppm_image battle;
    ASSERT_TRUE(guest.screenshot(&battle));
    EXPECT_GE(colours_in(battle, screen_rectangle{60, 0, 440, 640}), 64u) << "the game's screenshot shows no battle";

    // The guest's army, boxed and walked across the view: an order through the game.
    const auto at = [&](int x, int y) {
        return join("mousemove --window ", guest.window) + " " + std::to_string(x) + " " + std::to_string(y);
    };
    ASSERT_TRUE(guest.xdotool(at(12, 80) + " mousedown 1 " + at(200, 300) + " " + at(370, 440) + " mouseup 1"));
    guest.settle();
    ASSERT_TRUE(guest.xdotool(at(200, 200) + " mousedown 3 mouseup 3 " + at(320, 240)));

    // The minute runs out: the post-game dialog on both.
    ASSERT_TRUE(host.await("the host's post-game dialog", [&](const ppm_image &i) { return host.shows_postgame(i); },
                           std::chrono::seconds(240)));
    ASSERT_TRUE(guest.await("the guest's post-game dialog", [&](const ppm_image &i) { return guest.shows_postgame(i); },
                            std::chrono::seconds(60)));
    // Each stands whole on a clear screen: nothing of the battle's panels above and below
    // it (the pointer over the dialog's middle).
    for (network_screen *copy : {&host, &guest}) {
        ASSERT_TRUE(copy->xdotool(join(join("mousemove --window ", copy->window), " 320 240")));
        copy->settle();
        ppm_image image;
        ASSERT_TRUE(copy->grab(&image));
        copy->keep_picture(copy == &host ? "host-postgame" : "guest-postgame");
        std::string where;
        EXPECT_EQ(pixels_around(image, copy->postgame.rect, &where), 0)
            << "the battle's pixels around the post-game dialog:" << where;
    }

    // Save Film keeps the game's film under a name of its own beside the last game's.
    host.press_item(host.postgame, 3);
    for (const auto until = clock_type::now() + std::chrono::seconds(30);
         saved_films(host.recordings()).empty() && clock_type::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<fs::path> films = saved_films(host.recordings());
    ASSERT_EQ(films.size(), 1u) << host.errors();

    // Both leave to the main menu and quit.
    for (network_screen *copy : {&guest, &host})
        ASSERT_TRUE(copy->give_until("the main menu after the game", [&] { copy->press_item(copy->postgame, 4); },
                                     [&](const ppm_image &i) { return copy->shows_postgame(i); },
                                     [&](const ppm_image &i) { return copy->shows_main_menu(i); }));
    ASSERT_NO_FATAL_FAILURE(guest.quit_from_the_main_menu());
    ASSERT_NO_FATAL_FAILURE(host.quit_from_the_main_menu());

    // The saved film is the network game of the two players with its one-minute limit,
    // and holds the guest's order, as does each copy's film of the last game.
    film_header header;
    ASSERT_TRUE(read_film_header(films[0], &header));
    EXPECT_EQ(header.game_type, 1);
    EXPECT_EQ(header.time_limit, 1800);
    EXPECT_EQ(header.players, (std::set<std::string>{"Ysolde", "Tamsin"}));
    EXPECT_TRUE(holds_a_movement(films[0]));
    EXPECT_TRUE(holds_a_movement(host.last_recording()));
    EXPECT_TRUE(holds_a_movement(guest.last_recording()));
}

// A game created and its gathering left: the set-up comes back, smaller than the
// gathering, and nothing of the gathering stays on the screen around it.
void a_gathering_left_leaves_nothing_of_itself_around_the_set_up()
{
    network_screen copy;
    struct stop_at_end {
        network_screen &copy;
        ~stop_at_end() { copy.stop_all(); }
    } stop{copy};
    ASSERT_NO_FATAL_FAILURE(copy.start_with_network_dialogs("gathering-left"));
    copy.start_game();
    ASSERT_NO_FATAL_FAILURE(copy.find_the_window());
    ASSERT_NO_FATAL_FAILURE(copy.reach_the_main_menu());
    ASSERT_NO_FATAL_FAILURE(copy.reach_the_join_dialog("Ysolde"));
    ASSERT_NO_FATAL_FAILURE(copy.create_a_game("Dusk Raid"));
    ASSERT_TRUE(copy.give_until("the set-up after the gathering", [&] { copy.press_item(copy.gather, 4); },
                                [&](const ppm_image &i) { return copy.shows_gather(i); },
                                [&](const ppm_image &i) { return copy.shows_setup(i); }));
    // The pointer over the set-up's middle, where its picture does not count.
    ASSERT_TRUE(copy.xdotool(join(join("mousemove --window ", copy.window), " 320 240")));
    copy.settle();
    ppm_image image;
    ASSERT_TRUE(copy.grab(&image));
    ASSERT_TRUE(copy.shows_setup(image));
    const screen_rectangle &g = copy.gather.rect, &s = copy.setup.rect;
    int left_over = 0;
    std::string where;
    for (int y = g.top; y < g.bottom; ++y)
        for (int x = g.left; x < g.right; ++x) {
            if (y >= s.top && y < s.bottom && x >= s.left && x < s.right)
                continue;
            const rgb c = colour_at(image, x, y);
            if (c.r > 24 || c.g > 24 || c.b > 24) {
                if (left_over < 8)
                    where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
                ++left_over;
            }
        }
    EXPECT_EQ(left_over, 0) << "pixels of the gathering around the set-up:" << where;
}

} // namespace

TEST(network_battle_program, TwoCopiesMeetThroughTheMenusAndPlayABattleToItsPostGameDialog)
{
    RUN_IN_A_NAMESPACE_OF_ITS_OWN(std::chrono::seconds(540), two_copies_play_a_network_battle);
}

TEST(network_battle_program, AGatheringLeftLeavesNothingOfItselfAroundTheSetUp)
{
    RUN_IN_A_NAMESPACE_OF_ITS_OWN(std::chrono::seconds(240), a_gathering_left_leaves_nothing_of_itself_around_the_set_up);
}
