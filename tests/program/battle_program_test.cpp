// The program itself, from its main menu to a battle on the first level, on an X
// server of its own and driven through xdotool: New Game opens the level chooser,
// Start brings level one under the game camera. The whole road: the army selected and
// ordered to attack the enemy's bank, the game at the fastest speed until the level's
// script ends it, the level-end dialog, the film replayed to its end, out through
// the menus.
#include "film_commands.h"
#include "program_fixture.h"

#include <map>

namespace {

using namespace program_test;
using namespace film_commands;

struct battle_program : ::testing::Test, running_program {
    void SetUp() override { start_server("battle", 24); }
    void TearDown() override { stop_all(); }

    // The splash picture waits for a click; then the menu.
    void reach_the_main_menu()
    {
        ASSERT_TRUE(find_window(std::chrono::seconds(30))) << errors();
        for (const auto until = clock_type::now() + std::chrono::seconds(40); clock_type::now() < until;) {
            ppm_image image;
            if (screenshot(&image) && image.width == 640 && shows_menu(image))
                return;
            click(320, 300);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        FAIL() << "the main menu never showed\n" << errors();
    }

    // New Game, then the chooser's Start on the one listed level; its narration shows
    // and a key skips it; then the game view with its bars, or the level's tips over
    // it (they open at the level's first tick).
    void start_level_one()
    {
        click(320, 166);
        ASSERT_TRUE(wait_for_screen("the level chooser", shows_level_chooser, std::chrono::seconds(20)));
        ASSERT_TRUE(xdotool(join("key --window ", window) + " Return"));
        ASSERT_TRUE(skip_narration(std::chrono::seconds(60))) << "the level's narration never showed or never ended\n"
                                                              << errors();
        // The level's set-up under the sanitizers on a loaded machine may take over a minute.
        ASSERT_TRUE(wait_for_screen("level one's game view or its tips",
                                    [](const ppm_image &i) { return shows_game_view(i) || shows_tips(i); },
                                    std::chrono::seconds(120)));
    }

    // Keys held over several of the game's input passes: the game reads the keyboard's
    // state once a pass, so a key pressed and released between two is never seen.
    void hold_keys(const char *keys)
    {
        ASSERT_TRUE(xdotool(join(join("keydown --window ", window) + " ", keys)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(xdotool(join(join("keyup --window ", window) + " ", keys)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // A press of the first button at (x, y), held long enough for a pass to see it,
    // with a modifier key held around it; later attempts hold every step longer.
    void press(int x, int y, const char *modifier, int attempt)
    {
        const auto pause = [&](int milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds * (1 + attempt)));
        };
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " " + std::to_string(x) + " " + std::to_string(y)));
        pause(150);
        if (modifier) {
            ASSERT_TRUE(xdotool(join(join("keydown --window ", window) + " ", modifier)));
            pause(150);
        }
        ASSERT_TRUE(xdotool("mousedown 1"));
        pause(250);
        ASSERT_TRUE(xdotool("mouseup 1"));
        pause(200);
        if (modifier) {
            ASSERT_TRUE(xdotool(join(join("keyup --window ", window) + " ", modifier)));
            pause(100);
        }
    }

    bool shows_now(bool (*shows)(const ppm_image &))
    {
        ppm_image image;
        return screenshot(&image) && image.width == 640 && image.height == 480 && shows(image);
    }

    // Screenshots until one shows what is wanted, within the time; the level's tips are
    // closed whenever they show. What was seen goes into the text.
    bool await_screen(bool (*shows)(const ppm_image &), std::chrono::seconds limit, std::string *seen)
    {
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            ppm_image image;
            if (screenshot(&image) && image.width == 640 && image.height == 480) {
                if (shows(image))
                    return true;
                if (shows_tips(image)) {
                    *seen += " (tips)";
                    close_tips();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        *seen += " (none)";
        return false;
    }

    // The level-end dialog: its picture fills the window, with the report over it and
    // its blue Save Film and Quit buttons at the bottom right (a victory's Continue and
    // Next Level, or a defeat's Replay, above them); the game view's grey status bar is
    // gone. The picture is a defeat's red or a victory's blue sky: the buttons, not the
    // picture's colours, tell it from the view.
    static bool shows_level_end(const ppm_image &image)
    {
        const auto button = [](const rgb &c) { return c.b >= 90 && c.b > c.r + 60 && c.b > c.g + 40; };
        for (const auto &[x, y] : {std::pair{452, 446}, {523, 460}, {548, 446}, {619, 460}})
            if (!button(colour_at(image, x, y)))
                return false;
        const rgb bar = colour_at(image, 10, 10);
        const bool status_bar = std::abs(bar.r - bar.g) < 8 && std::abs(bar.g - bar.b) < 8 && bar.r < 90;
        return !status_bar && !shows_menu(image) && !shows_film_chooser(image);
    }

    // The film chooser (440 high, centred): its dark teal panel, the list's near-black
    // well and the blue of its Cancel button.
    static bool shows_film_chooser(const ppm_image &image)
    {
        const rgb panel = colour_at(image, 320, 100), list = colour_at(image, 130, 180), cancel = colour_at(image, 445, 385);
        return panel.g > panel.r + 15 && panel.b > panel.r + 15 && panel.g < 80 && list.r < 20 && list.g < 24 &&
               list.b < 24 && cancel.b > 80 && cancel.b > cancel.r + 50;
    }

    // The enemy's bank east of the ford on the overhead map (level one's 128 cells in
    // 256 pixels from (379, 69), world x running right to left): cell (82, 62). The
    // player's army, the bowmen behind the soldiers, looked at from cell (45, 62).
    static constexpr int enemy_bank_on_map_x = 379 + (128 - 82) * 2, enemy_bank_on_map_y = 69 + 62 * 2;
    static constexpr int own_army_on_map_x = 379 + (128 - 45) * 2, own_army_on_map_y = enemy_bank_on_map_y;
    // The ground in the middle of the view left of the overhead map, once the camera
    // looks over the enemy's bank.
    static constexpr int attack_x = 190, attack_y = 260;

    // The game view: the battlefield under the status bar, whose Menu button (blue) sits
    // over the Map button (green) at the top right. The narration's pictures, which
    // show green ground and a blue river too, have neither.
    static bool shows_game_view(const ppm_image &image)
    {
        const rgb menu = colour_at(image, 590, 10), map = colour_at(image, 590, 40);
        return menu.b > 60 && menu.b > menu.r + 40 && map.g > map.r + 40 && map.g > map.b + 40 &&
               shows_battlefield(image);
    }

    // The menu: gold buttons down the middle over the red band of the dusk sky (the
    // defeat's picture has the red sky without the gold).
    static bool shows_menu(const ppm_image &image)
    {
        const rgb button = colour_at(image, 214, 156);
        const rgb sky = colour_at(image, 100, 300);
        return button.r > 60 && button.g > 50 && button.g > 2 * button.b && sky.r > 2 * sky.b && sky.r > 2 * sky.g;
    }

    // The chooser: its dark list where the menu's buttons were, the level's picture
    // (green ground and grey water) beside it.
    static bool shows_level_chooser(const ppm_image &image)
    {
        const rgb list = colour_at(image, 180, 300);
        int green = 0;
        for (int y = 120; y < 260; y += 4)
            for (int x = 330; x < 540; x += 4) {
                const rgb c = colour_at(image, x, y);
                green += c.g > c.r && c.g > c.b;
            }
        return list.r < 40 && list.g < 40 && green > 400;
    }

    // The battlefield: many colours, green ground over much of it, and the small
    // figures of units (pixels of a saturated red or blue where the ground is green).
    static bool shows_battlefield(const ppm_image &image)
    {
        std::map<uint32, size_t> counts;
        size_t green = 0, unit_pixels = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const rgb c = colour_at(image, x, y);
                ++counts[uint32(c.r << 16 | c.g << 8 | c.b)];
                green += c.g > c.r + 20 && c.g > c.b + 20;
                unit_pixels += (c.r > 120 && c.r > 2 * c.g && c.r > 2 * c.b) || (c.b > 120 && c.b > 2 * c.r && c.b > c.g + 40);
            }
        return counts.size() >= 64 && green * 4 > size_t(image.width * image.height) && unit_pixels >= 4;
    }
};

} // namespace

TEST_F(battle_program, NewGameFromTheMainMenuStartsLevelOneUnderTheGameCamera)
{
    start_game();
    reach_the_main_menu();
    start_level_one();
    // The fastest speed (shift + F2) shows its caption.
    ASSERT_TRUE(xdotool(join("key --window ", window) + " shift+F2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    kill(game, SIGTERM);
    EXPECT_NE(wait_for_exit(std::chrono::seconds(30)), -2);
    const std::string log = errors();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}

// The whole road: the army ordered to attack with the pointer, the game at its fastest
// speed until the level's script ends it, the level-end dialog, the film of the game
// played through Replay Films to its end, and out through the menus.
TEST_F(battle_program, ABattleFromTheMainMenuRunsToTheLevelEndAndItsFilmReplaysToTheSameEnd)
{
    start_game();
    reach_the_main_menu();
    start_level_one();
    // The level's tips open at its first tick and pause the game; closed, they leave
    // the overhead map beside the view.
    ASSERT_NO_FATAL_FAILURE(close_the_tips_and_wait_for_the_glide());

    // The whole army selected, as the level's tips say: the camera taken back over it
    // through the overhead map, and Return, which selects every unit of ours the view
    // draws (the bowmen stand behind the soldiers, out of the view the level opens
    // with). The level ends only when one side is gone: a unit left out of the order
    // stays at home, and the battle could end with neither side gone. Then the camera
    // over the enemy's bank, the fastest speed and an attack on the ground there (the
    // attack mode is on while control is held). An order a loaded machine missed is
    // given again; given twice, it sends the same units to the same place.
    click(own_army_on_map_x, own_army_on_map_y);
    ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 320 400"));
    // Return selects from the frame last drawn: two screenshots, each taken once the
    // game has pumped what came before, put a frame of the new view between.
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NO_FATAL_FAILURE(settle());
    hold_keys("Return");
    click(enemy_bank_on_map_x, enemy_bank_on_map_y);
    hold_keys("shift+F2");
    bool ended = false;
    std::string seen;
    for (int attempt = 0; attempt < 8 && !ended; ++attempt) {
        if (shows_now(shows_tips))
            close_tips();
        press(attack_x, attack_y, "ctrl", attempt % 3);
        ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 320 400"));
        ended = await_screen(shows_level_end, std::chrono::seconds(20), &seen);
    }
    if (!ended) {
        // What the film holds says whether the order went out, and how far the game ran.
        kill(game, SIGTERM);
        wait_for_exit(std::chrono::seconds(30));
        std::vector<film_command> film;
        std::string orders;
        if (read_film(last_recording(), &film))
            for (const film_command &c : film)
                if (c.type >= 2 && c.type <= 15 && c.type != 10) {
                    orders.append(" ").append(std::to_string(c.type)).append("@").append(std::to_string(c.time));
                    if (c.type == 5 && c.payload.size() >= 18)
                        orders.append(" by ").append(std::to_string(read_place_attack(c).units.size()));
                }
        FAIL() << "the level never ended:" << seen << "\nthe film's orders (kind@tick):" << orders
               << "; its last command at tick " << (film.empty() ? -1 : film.back().time) << "\n"
               << errors();
    }
    EXPECT_TRUE(fs::exists(last_recording()));

    click(570, 452);   // Quit: back to the main menu
    ASSERT_TRUE(wait_for_screen("the main menu after the level", shows_menu, std::chrono::seconds(30)));

    // Replay Films, Play Last Recording: the film plays (at its fastest speed) to its
    // end, where the replay quits back to the chooser (a single-player film opens no
    // report); its Cancel leads back to the menu.
    click(320, 280);
    ASSERT_TRUE(wait_for_screen("the film chooser", shows_film_chooser, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(106, 344);
    ASSERT_TRUE(wait_for_screen("the film's battle", shows_battlefield, std::chrono::seconds(60)));
    hold_keys("shift+F2");
    ASSERT_TRUE(wait_for_screen("the film chooser after the film's end", shows_film_chooser, std::chrono::seconds(120)));
    click(476, 392);   // the chooser's Cancel
    ASSERT_TRUE(wait_for_screen("the main menu after the film", shows_menu, std::chrono::seconds(30)));
    click(320, 430);   // Quit: the closing picture, then the end
    EXPECT_EQ(wait_for_exit(std::chrono::seconds(40)), 0) << errors();
    const std::string log = errors();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;

    // The film holds the attack on the enemy's bank (beyond the river, which runs near
    // world x 32000 at the ford) by the whole army. An order given again goes to those
    // of them still standing: after twenty seconds of battle, fewer.
    std::vector<film_command> film;
    ASSERT_TRUE(read_film(last_recording(), &film));
    size_t attacks = 0, first_units = 0;
    for (const film_command &c : film) {
        if (c.type != 5 || c.payload.size() < 18)
            continue;
        const place_attack attack = read_place_attack(c);
        const size_t units = attack.units.size();
        if (attacks++ == 0) {
            first_units = units;
            EXPECT_GE(units, 16u) << "the whole army: 8 swordsmen, 4 halberdiers and 4 bowmen";
        } else {
            EXPECT_LE(units, first_units) << "an order given again went to more units than the army";
        }
        EXPECT_GT(attack.x, 68 * 512) << "the attack is on the enemy's bank";
    }
    EXPECT_GT(attacks, 0u) << "the film holds no attack on a place";
}
