// The program itself, from its main menu to a battle on the first level, on an X
// server of its own and driven through xdotool: New Game opens the level chooser,
// Start brings level one under the game camera; the whole road (the army ordered to
// attack, the game at the fastest speed until the level's script ends it, the
// level-end dialog, the film written, out through the menus) runs when the level can
// end and the game view has its menu.
#include "program_fixture.h"

#include <map>

namespace {

using namespace program_test;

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
    // and a key skips it; then the game view with its bars.
    void start_level_one()
    {
        click(320, 166);
        ASSERT_TRUE(wait_for_screen("the level chooser", shows_level_chooser, std::chrono::seconds(20)));
        ASSERT_TRUE(xdotool(join("key --window ", window) + " Return"));
        ASSERT_TRUE(skip_narration(std::chrono::seconds(60))) << "the level's narration never showed or never ended\n"
                                                              << errors();
        ASSERT_TRUE(wait_for_screen("level one's game view", shows_game_view, std::chrono::seconds(60)));
    }

    // The game view: the battlefield under the status bar, whose Menu button (blue) sits
    // over the Map button (green) at the top right. The narration's pictures, which
    // show green ground and a blue river too, have neither.
    static bool shows_game_view(const ppm_image &image)
    {
        const rgb menu = colour_at(image, 590, 10), map = colour_at(image, 590, 40);
        return menu.b > 60 && menu.b > menu.r + 40 && map.g > map.r + 40 && map.g > map.b + 40 &&
               shows_battlefield(image);
    }

    // The menu: gold buttons down the middle over the red band of the dusk sky.
    static bool shows_menu(const ppm_image &image)
    {
        const rgb button = colour_at(image, 214, 156);
        const rgb sky = colour_at(image, 100, 300);
        return button.r > 60 && button.r > 2 * button.b && sky.r > 2 * sky.b && sky.r > 2 * sky.g;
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

// Disabled: the box selects the army in view (seven swordsmen), but the enemy stands
// beyond the first view and one ground click does not bring level one to its end: the
// headless battle needs the attack on every enemy unit renewed each second, and left
// alone neither side is beaten within six minutes.
TEST_F(battle_program, DISABLED_ABattleFromTheMainMenuRunsToTheLevelEndItsFilmAndOutThroughTheMenus)
{
    start_game();
    reach_the_main_menu();
    start_level_one();

    // Every unit of ours in view: a box over the whole world view; then the attack
    // mode and a click on the far bank, where the enemy stands.
    // The box starts and ends inside the game view, between the status bar (down to
    // y 62) and the control bar (from y 448): a press on a bar starts no box.
    ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 8 72"));
    ASSERT_TRUE(xdotool("mousedown 1"));
    ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 300 300"));
    ASSERT_TRUE(xdotool(join("mousemove --window ", window) + " 632 444"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(xdotool("mouseup 1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(xdotool(join("key --window ", window) + " a"));
    click(560, 120);
    // The fastest speed: shift + F2.
    ASSERT_TRUE(xdotool(join("key --window ", window) + " shift+F2"));

    // The level-end dialog: its picture fills the window with the report's box and
    // its buttons along the bottom.
    const auto shows_level_end = [](const ppm_image &image) {
        const rgb quit = colour_at(image, 570, 452);
        const rgb next = colour_at(image, 570, 412);
        return quit.b > quit.r && next.b > next.r && !shows_battlefield(image);
    };
    ASSERT_TRUE(wait_for_screen("the level-end dialog", shows_level_end, std::chrono::seconds(240)));
    EXPECT_TRUE(fs::exists(home / ".oker" / "vask2_demo" / "recordings" / "Last Recording"));
    click(570, 452);   // Quit: back to the main menu
    ASSERT_TRUE(wait_for_screen("the main menu again", shows_menu, std::chrono::seconds(30)));
    click(320, 430);   // Quit: the closing picture, then the end
    EXPECT_EQ(wait_for_exit(std::chrono::seconds(40)), 0) << errors();
    const std::string log = errors();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
}
