// The program itself on level one with the in-game menu open over the paused game, on
// an X server of its own, driven through xdotool, beside processes that keep the
// machine's cores busy (as a player's machine often is): what the X screen shows while
// nothing is touched stands still, a caption shown over the paused view still fades
// away by itself, the menu answers a key and a click, and once resumed the game view
// is drawn again where the menu was.
#include "dialog_screen_fixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace program_test;

// The pixels that differ between two grabs of the window.
size_t differing_pixels(const ppm_image &a, const ppm_image &b)
{
    size_t differing = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        differing += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return differing;
}

// The same inside a rectangle of the window.
size_t differing_pixels_in(const ppm_image &a, const ppm_image &b, const screen_rectangle &r)
{
    size_t differing = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const rgb p = colour_at(a, x, y), q = colour_at(b, x, y);
            differing += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    return differing;
}

struct paused_game_program : ::testing::Test, dialog_screen {
    std::vector<pid_t> busy;

    void SetUp() override
    {
        start("paused-game");
        // Two processes spinning for as long as the test runs.
        for (int i = 0; i < 2; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (child > 0)
                busy.push_back(child);
        }
    }

    void TearDown() override
    {
        for (const pid_t child : busy) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        stop_all();
    }

    // Grabs until two in a row, the given time apart, show the same picture; false when
    // none do within the limit.
    bool settled(ppm_image *image, std::chrono::milliseconds apart, std::chrono::seconds limit)
    {
        ppm_image last;
        bool have_last = false;
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            ppm_image now;
            if (!grab(&now))
                continue;
            if (have_last && differing_pixels(last, now) == 0) {
                *image = std::move(now);
                return true;
            }
            last = std::move(now);
            have_last = true;
            std::this_thread::sleep_for(apart);
        }
        return false;
    }

    // Grabs as fast as it can until the picture differs from the one given, then until
    // it has stood still for the given time: each picture seen along the way (one of each
    // run of the same) and the one it settled on; false when that takes longer than the
    // limit.
    bool record_until_settled(const ppm_image &from, std::vector<ppm_image> *seen, ppm_image *last,
                              std::chrono::milliseconds quiet, std::chrono::seconds limit,
                              const std::function<void()> &again = {})
    {
        ppm_image shown = from;
        bool moved = false;
        auto changed = clock_type::now();
        for (const auto until = changed + limit; clock_type::now() < until;) {
            // A key a loaded machine lost is given again while nothing has changed.
            if (!moved && again && clock_type::now() - changed >= std::chrono::seconds(5)) {
                again();
                changed = clock_type::now();
            }
            ppm_image now;
            if (!grab(&now))
                continue;
            if (differing_pixels(shown, now) != 0) {
                shown = now;
                seen->push_back(std::move(now));
                moved = true;
                changed = clock_type::now();
            } else if (moved && clock_type::now() - changed >= quiet) {
                *last = std::move(shown);
                return true;
            }
        }
        return false;
    }
};

TEST_F(paused_game_program, APausedGameStandsStillYetFadesItsCaptionAnswersTheMenuAndDrawsAgainWhenResumed)
{
    ASSERT_NO_FATAL_FAILURE(start_level_one_and_open_the_game_menu());

    // Untouched, the paused game's screen stands still.
    ppm_image still;
    ASSERT_TRUE(settled(&still, std::chrono::milliseconds(1500), std::chrono::seconds(60)))
        << "the paused game's screen never stood still";
    ASSERT_TRUE(shows_menu(still));

    // A caption shown over the paused view goes again by itself half a second later,
    // with nothing touched. F11 shows one as it turns the ground's dithering off. The view
    // dithers the ground only while the camera counts as at rest, and on a loaded machine
    // a redraw of the paused view does not always find it so: without the dithering every
    // drawing of the paused view is the same picture.
    ppm_image base;
    std::vector<ppm_image> seen;
    key("F11");
    ASSERT_TRUE(record_until_settled(still, &seen, &base, std::chrono::milliseconds(1500), std::chrono::seconds(30)))
        << "the paused game's screen did not change and stand still again after F11";
    // F2 and F1 raise the game's speed and bring it back, each with its caption: the
    // screen comes back to that picture once each caption has gone. Between, a caption is
    // a picture unlike those before and after it; a loaded machine grabs slowly and may
    // miss it, and then both keys are pressed again.
    // A round in which every caption came and went between two grabs leaves the screen
    // standing at the picture it was: that round is missed, not failed.
    bool caption_seen = false;
    ppm_image settled_again = base;
    for (int rounds = 0; rounds < 6 && !caption_seen; ++rounds)
        for (const char *speed_key : {"F2", "F1"}) {
            const ppm_image before = settled_again;
            key(speed_key);
            seen.clear();
            if (!record_until_settled(before, &seen, &settled_again, std::chrono::milliseconds(1500),
                                      std::chrono::seconds(20), [&] { key(speed_key); })) {
                ppm_image standing;
                ASSERT_TRUE(settled(&standing, std::chrono::milliseconds(1500), std::chrono::seconds(30)) &&
                            differing_pixels(standing, before) == 0)
                    << "the paused game's screen did not stand still again after " << speed_key;
                settled_again = std::move(standing);
                continue;
            }
            caption_seen = caption_seen || std::any_of(seen.begin(), seen.end(), [&](const ppm_image &image) {
                               return differing_pixels(image, before) >= 200 &&
                                      differing_pixels(image, settled_again) >= 200 && shows_menu(image);
                           });
        }
    EXPECT_TRUE(caption_seen) << "no caption was seen over the paused game";
    EXPECT_EQ(differing_pixels(settled_again, base), 0u)
        << "once the captions have gone the paused game's screen is not the picture it was";
    EXPECT_TRUE(shows_menu(settled_again));

    // The menu answers a key: Escape closes it and the game runs; opened again, it
    // answers a click on Resume.
    ASSERT_TRUE(give_until("the game view after Escape", [&] { key("Escape"); },
                           [&](const ppm_image &image) { return shows_menu(image); },
                           [&](const ppm_image &image) { return shows_game_view(image); }));
    ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu again"));
    ppm_image paused;
    ASSERT_TRUE(settled(&paused, std::chrono::milliseconds(1500), std::chrono::seconds(60)));
    ppm_image resumed;
    ASSERT_TRUE(give_until("the game view after Resume", [&] { press_item(menu, 2); },
                           [&](const ppm_image &image) { return shows_menu(image); },
                           [&](const ppm_image &image) {
                               resumed = image;
                               return shows_game_view(image);
                           }));
    // Where the menu was, the game's view is drawn again: hardly a pixel of the menu's
    // picture is left there.
    const screen_rectangle &r = menu.rect;
    const size_t area = size_t(r.bottom - r.top) * size_t(r.right - r.left);
    EXPECT_GT(differing_pixels_in(paused, resumed, r), area * 8 / 10);
    ASSERT_NO_FATAL_FAILURE(end_game_without_errors());
}

} // namespace
