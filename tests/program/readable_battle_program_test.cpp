// The program itself on level one ("-- -mesh 01lv") on an X server of its own, looked at
// as a newcomer sees it, through the game's own screenshots: the player's units stand
// in its colour (white) and at least 24 pixels tall at the start's camera; a box dragged
// over them draws its rectangle while the button is held; once they have walked off
// to the ford, the ground where they stood shows how much their shadows covered (no
// more than twice their figures); and the enemy, seen from the ford where he holds its
// eastern bank, wears a colour far from theirs (dark grey).
#include "program_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace program_test;

struct readable_battle_program : ::testing::Test, running_program {
    void SetUp() override { start_server("readable-battle", 24); }
    void TearDown() override { stop_all(); }
    // The level from its start: the sides' colours and figures, the box's rectangle;
    // then, when asked, the walk to the ford, the shadows left behind and the enemy
    // seen from there.
    void look_at_level_one(bool to_the_ford);
};

// The game's 640 x 480 window: the view between the status bar (64 rows) and the
// control bar (32 rows), the overhead map open at its top right.
constexpr int view_top = 64, view_bottom = 448;
constexpr int map_left = 379, map_top = 69, map_size = 256;
bool on_map(int x, int y) { return x >= map_left - 4 && y < map_top + map_size + 4; }

// The enemy's paint: a dark grey without hue (the rims round every figure are darker
// still, and the shaded ground keeps its hue).
bool shows_enemy_paint(const rgb &c)
{
    const int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    return low >= 28 && high <= 96 && high - low <= 8;
}

// The rim round every figure: almost black.
bool shows_rim(const rgb &c) { return std::max({c.r, c.g, c.b}) <= 26; }

int luminance(const rgb &c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

struct box {
    int left, top, right, bottom;   // inclusive
    int pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The clusters of pixels of one paint in the view (the overhead map left out): pixels
// touching one another, each cluster with its bounding box.
std::vector<box> clusters_of(const ppm_image &image, bool (*paint)(const rgb &), int fewest)
{
    const int w = image.width;
    std::vector<char> marked(size_t(w * image.height), 0);
    for (int y = view_top; y < view_bottom; ++y)
        for (int x = 0; x < w; ++x)
            marked[size_t(y * w + x)] = !on_map(x, y) && paint(colour_at(image, x, y));
    std::vector<box> found;
    std::vector<int> stack;
    for (int start = 0; start < w * image.height; ++start) {
        if (!marked[size_t(start)])
            continue;
        box b = {w, image.height, -1, -1};
        marked[size_t(start)] = 0;
        stack.push_back(start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            ++b.pixels;
            // Two pixels apart still touch: a figure's paint is parted by its belt and
            // its arms.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < w && ny >= view_top && ny < view_bottom && marked[size_t(ny * w + nx)]) {
                        marked[size_t(ny * w + nx)] = 0;
                        stack.push_back(ny * w + nx);
                    }
                }
        }
        if (b.pixels >= fewest)
            found.push_back(b);
    }
    return found;
}

// A figure's whole height: its paint, and its rim, which runs round it from the top of
// its head to below its feet (its boots lie between the paint and the rim's foot).
int figure_height(const ppm_image &image, const box &paint)
{
    int top = paint.top, bottom = paint.bottom;
    for (int y = paint.top - 1; y >= std::max(view_top, paint.top - 6); --y)
        for (int x = paint.left; x <= paint.right; ++x)
            if (shows_rim(colour_at(image, x, y)))
                top = std::min(top, y);
    for (int y = paint.bottom + 1; y < std::min(view_bottom, paint.bottom + 16); ++y)
        for (int x = paint.left; x <= paint.right; ++x)
            if (shows_rim(colour_at(image, x, y)))
                bottom = std::max(bottom, y);
    return bottom - top + 1;
}

} // namespace

void readable_battle_program::look_at_level_one(bool to_the_ford)
{
    ASSERT_NO_FATAL_FAILURE(start_level_one_past_narration());
    // The tips open at the start; Escape closes them.
    const auto shows_tips = [](const ppm_image &image) {
        const rgb panel = colour_at(image, 320, 150);
        return panel.b > panel.r + 20 && panel.r < 40;
    };
    // (A Return given to the narration as it ends may reach the tips and close them.)
    bool tips_shown = false;
    ASSERT_TRUE(wait_for_screen("the level's tips or its view", [&](const ppm_image &image) {
        tips_shown = shows_tips(image);
        return tips_shown || clusters_of(image, shows_own_paint, 20).size() >= 4;
    }, std::chrono::seconds(60)));
    if (!tips_shown) {
        // The view showed first: the tips may still be on their way.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ppm_image image;
        tips_shown = screenshot(&image) && shows_tips(image);
    }
    if (tips_shown) {
        ASSERT_TRUE(xdotool(join("key --window ", window) + " Escape"));
        ASSERT_TRUE(wait_for_screen("the game view without the tips",
                                    [&](const ppm_image &image) { return !shows_tips(image); },
                                    std::chrono::seconds(20)));
    }
    // The camera glides over the field once the game runs and comes back to the camp.
    ASSERT_TRUE(wait_for_the_opening_glide(std::chrono::seconds(90))) << "the view never came to rest";

    // 1. The player's units in its colour, figure-sized.
    ppm_image start;
    ASSERT_TRUE(screenshot(&start));
    const std::vector<box> own = clusters_of(start, shows_own_paint, 20);
    ASSERT_GE(own.size(), 4u) << "the player's units do not show in its colour";
    int tall = 0;
    std::string heights;
    for (const box &b : own) {
        const int h = figure_height(start, b);
        heights.append(" ").append(std::to_string(h));
        tall += h >= 24;
    }
    EXPECT_GE(tall, 4) << "figure heights:" << heights;

    // 2. A box dragged over them draws its rectangle while the button is held: its
    // edges differ from the view as it was.
    const auto at = [&](int x, int y) {
        return join("mousemove --window ", window) + " " + std::to_string(x) + " " + std::to_string(y);
    };
    const int bx0 = 8, by0 = 150, bx1 = 370, by1 = 440;
    ASSERT_TRUE(xdotool(at(bx0, by0) + " mousedown 1 " + at(200, 300) + " " + at(bx1, by1)));
    ppm_image dragging;
    bool rectangle_seen = false;
    for (int attempt = 0; attempt < 10 && !rectangle_seen; ++attempt) {
        ASSERT_TRUE(xdotool(at(bx1, by1 - attempt % 2)));
        ASSERT_TRUE(screenshot(&dragging));
        int edge = 0, changed = 0;
        for (int x = bx0 + 4; x < bx1 - 4; x += 2)
            for (const int y : {by0, by1 - 1}) {
                ++edge;
                const rgb a = colour_at(start, x, y), b = colour_at(dragging, x, y);
                changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
            }
        rectangle_seen = changed * 2 > edge;
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(rectangle_seen) << "no rectangle while the box was dragged";
    if (!to_the_ford) {
        ASSERT_NO_FATAL_FAILURE(end_game_without_errors());
        return;
    }

    // 3. The selected army is sent to the ford (cell 62, 62) by a right-click on the
    // overhead map (world x runs right to left on it): it walks out of the start's view,
    // and from the ford it sees the enemy, whom the player sees only through his units'
    // eyes. The game keeps its own speed: however slowly a loaded machine shows the
    // walk, the battle is then still to come when the camera goes to the enemy.
    const auto map_point = [](int cell_x, int cell_y) {
        return std::pair{map_left + map_size - 1 - cell_x * map_size / 128, map_top + cell_y * map_size / 128};
    };
    const auto [ford_x, ford_y] = map_point(62, 62);
    ASSERT_TRUE(xdotool(at(ford_x, ford_y) + " mousedown 3 mouseup 3 " + at(320, 470)));
    // Where a unit stood, the ground its figure and shadow may have covered: clear of the
    // player's paint once it and every unit walking past have gone.
    const auto around = [&](const box &b) {
        const int h = figure_height(start, b);
        return box{std::max(0, b.left - 20), std::max(view_top, b.top - 8), std::min(start.width - 1, b.right + 20),
                   std::min(view_bottom - 1, b.top + h + 13)};
    };
    const auto vacated = [&](const ppm_image &image, const box &b) {
        const box r = around(b);
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                if (!on_map(x, y) && shows_own_paint(colour_at(image, x, y)))
                    return false;
        return true;
    };
    // A place is looked at once it is vacated and steady from one look to the next: no
    // unit walking past casts its shadow over it then.
    const auto steady = [&](const ppm_image &image, const ppm_image &before, const box &b) {
        const box r = around(b);
        int moved = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                const rgb a = colour_at(image, x, y), c = colour_at(before, x, y);
                moved += !on_map(x, y) && std::abs(a.r - c.r) + std::abs(a.g - c.g) + std::abs(a.b - c.b) > 24;
            }
        return moved * 50 <= r.width() * r.height();
    };
    ppm_image emptied, before;
    std::vector<box> gone;
    ASSERT_TRUE(wait_for_screen(
        "the army gone from where it stood",
        [&](const ppm_image &image) {
            gone.clear();
            if (!before.rgb.empty())
                for (const box &b : own)
                    if (figure_height(start, b) >= 20 && vacated(image, b) && steady(image, before, b))
                        gone.push_back(b);
            before = image;
            if (gone.size() < 3)
                return false;
            emptied = image;
            return true;
        },
        std::chrono::seconds(180)));
    // Where each unit stood: the pixels that changed are its figure's and its shadow's.
    // A shadow pixel is ground that was darker with the unit there (the same ground
    // lit); every other changed pixel is the figure's.
    for (const box &b : gone) {
        const box r = around(b);
        int figure = 0, shadow = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) {
                if (on_map(x, y))
                    continue;
                const rgb then = colour_at(start, x, y), now = colour_at(emptied, x, y);
                const int dl = luminance(now) - luminance(then);
                if (std::abs(then.r - now.r) + std::abs(then.g - now.g) + std::abs(then.b - now.b) <= 24)
                    continue;
                // The same ground darker: each channel the lit one scaled alike.
                const double k = double(luminance(then)) / std::max(1, luminance(now));
                const bool darkened = dl > 8 && std::abs(then.r - now.r * k) <= 20 && std::abs(then.g - now.g * k) <= 20 &&
                                      std::abs(then.b - now.b * k) <= 20;
                if (darkened && !shows_own_paint(then) && !shows_rim(then))
                    ++shadow;
                else
                    ++figure;
            }
        SCOPED_TRACE(join(join(join("unit at ", std::to_string(b.left)), ","), std::to_string(b.top)));
        EXPECT_GT(figure, 0);
        EXPECT_LE(shadow, 2 * figure) << "the shadow covers " << shadow << " pixels, the figure " << figure;
    }

    // 4. The enemy where he holds the ford's eastern bank, his soldiers' two rows at
    // cells 80 and 82: the camera goes there through the overhead map, and the screen is
    // watched until the army at the ford sees his figures. Their paint is set against
    // the player's units' at the start.
    const auto mean_paint = [](const ppm_image &image, const std::vector<box> &boxes, bool (*paint)(const rgb &)) {
        long r = 0, g = 0, b = 0, n = 0;
        for (const box &k : boxes)
            for (int y = k.top; y <= k.bottom; ++y)
                for (int x = k.left; x <= k.right; ++x)
                    if (const rgb c = colour_at(image, x, y); paint(c))
                        r += c.r, g += c.g, b += c.b, ++n;
        return rgb{int(r / std::max(n, 1L)), int(g / std::max(n, 1L)), int(b / std::max(n, 1L))};
    };
    const rgb own_mean = mean_paint(start, own, shows_own_paint);
    const auto [enemy_x, enemy_y] = map_point(81, 62);
    ASSERT_TRUE(xdotool(at(enemy_x, enemy_y) + " click 1 " + at(320, 470)));
    rgb enemy_mean = {};
    ASSERT_TRUE(wait_for_screen(
        "the enemy's figures",
        [&](const ppm_image &image) {
            // An enemy figure: a cluster of his paint standing upright, figure-sized.
            std::vector<box> figures;
            for (const box &b : clusters_of(image, shows_enemy_paint, 20))
                if (b.height() >= 10 && b.height() <= 60 && b.width() <= 40 && b.height() >= b.width())
                    figures.push_back(b);
            if (figures.size() < 3)
                return false;
            enemy_mean = mean_paint(image, figures, shows_enemy_paint);
            return true;
        },
        std::chrono::seconds(120)))
        << errors();
    EXPECT_GE(luminance(own_mean) - luminance(enemy_mean), 100)
        << "the player's " << own_mean.r << "," << own_mean.g << "," << own_mean.b << " and the enemy's "
        << enemy_mean.r << "," << enemy_mean.g << "," << enemy_mean.b;
    ASSERT_NO_FATAL_FAILURE(end_game_without_errors());
}

TEST_F(readable_battle_program, ThePlayersUnitsStandFigureSizedInItsColourAndADraggedBoxShows)
{
    look_at_level_one(false);
}

TEST_F(readable_battle_program, TheShadowsAreTheirFiguresSizeAndTheEnemyReadsApartAtTheFord)
{
    look_at_level_one(true);
}
