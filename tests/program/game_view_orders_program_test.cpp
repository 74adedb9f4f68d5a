// The program itself on level one ("-- -mesh 01lv") on an X server of its own, played
// from the game view with the pointer and keys through xdotool, one gesture after
// another in one run: a click on a unit and a move, a double-click and a group stored
// with meta and a digit, the group recalled, a move through waypoints, a facing drag,
// a formation button, the camera moved through the overhead map, an attack on the
// ground where it looks and a move ordered through the map. The film the game records is the ground truth: once
// the program has ended, its commands are read back and checked gesture by gesture.
#include "film_commands.h"
#include "program_fixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

using namespace program_test;
using namespace film_commands;

// The game's 640 x 480 window: the view between the status bar (64 rows) and the
// control bar (32 rows); level one's overhead map (a 256-pixel picture of its 128 x 128
// cells) open at the view's top right, 5 pixels in.
constexpr int view_top = 64, view_bottom = 448;
constexpr int map_left = 379, map_top = 69, map_size = 256;
constexpr int32_t level_size = 128 * 512;

bool on_map(int x, int y) { return x >= map_left - 4 && y < map_top + map_size + 4; }

// The player's figures in the view (the overhead map's dots left out): clusters of
// their white paint, each by its mean.
std::vector<std::pair<int, int>> find_own_units(const ppm_image &image)
{
    struct cluster {
        double x = 0, y = 0;
        int n = 0;
    };
    std::vector<cluster> clusters;
    for (int y = view_top; y < view_bottom; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (on_map(x, y))
                continue;
            if (!shows_own_paint(colour_at(image, x, y)))
                continue;
            auto near = std::find_if(clusters.begin(), clusters.end(), [&](const cluster &k) {
                return std::abs(k.x / k.n - x) < 10 && std::abs(k.y / k.n - y) < 14;
            });
            if (near == clusters.end())
                near = clusters.insert(clusters.end(), cluster{});
            near->x += x, near->y += y, ++near->n;
        }
    std::vector<std::pair<int, int>> units;
    for (const cluster &k : clusters)
        if (k.n >= 3)
            units.push_back({int(std::lround(k.x / k.n)), int(std::lround(k.y / k.n))});
    return units;
}

// A right-click within some 15 pixels of a figure is an order about the figure (an
// attack on an enemy or an animal), not a move to the ground: a ground point is clicked
// only where no figure stands. A figure shows as the player's paint, or as pixels that
// differ from a picture of the same view taken earlier (anything that came, went or
// moved: the enemy, the wildlife, the units ordered about and their shadows). Among
// points near the one wanted, the nearest with none of them within the margin, and
// none within a path's spacing of the points to keep away from: a click near a
// waypoint already placed is a click on that waypoint, which sends the path.
constexpr int figure_margin = 24;
constexpr int path_spacing = 70;

std::pair<int, int> clear_ground(const ppm_image &now, const ppm_image &before, std::pair<int, int> wanted,
                                 const std::vector<std::pair<int, int>> &keep_away = {})
{
    std::vector<bool> figure(size_t(now.width) * size_t(now.height), false);
    for (int y = view_top; y < view_bottom; ++y)
        for (int x = 0; x < now.width; ++x) {
            const rgb a = colour_at(now, x, y), b = colour_at(before, x, y);
            figure[size_t(y * now.width + x)] = shows_own_paint(a) || std::abs(a.r - b.r) > 8 ||
                                                std::abs(a.g - b.g) > 8 || std::abs(a.b - b.b) > 8;
        }
    const auto figures_near = [&](int cx, int cy) {
        int n = 0;
        for (int y = std::max(view_top, cy - figure_margin); y <= std::min(view_bottom - 1, cy + figure_margin); ++y)
            for (int x = std::max(0, cx - figure_margin); x <= std::min(now.width - 1, cx + figure_margin); ++x)
                n += figure[size_t(y * now.width + x)] && std::hypot(x - cx, y - cy) <= figure_margin;
        return n;
    };
    const auto too_near_a_kept_point = [&](int cx, int cy) {
        return std::any_of(keep_away.begin(), keep_away.end(), [&](std::pair<int, int> k) {
            return std::hypot(k.first - cx, k.second - cy) < path_spacing;
        });
    };
    std::pair<int, int> best = wanted;
    int fewest = too_near_a_kept_point(wanted.first, wanted.second) ? std::numeric_limits<int>::max()
                                                                    : figures_near(wanted.first, wanted.second);
    for (int ring = 6; ring <= 60 && fewest > 0; ring += 6)
        for (int step = 0; step < ring && fewest > 0; ++step) {
            const double angle = 2 * M_PI * step / ring;
            const int cx = wanted.first + int(std::lround(ring * std::cos(angle)));
            const int cy = wanted.second + int(std::lround(ring * std::sin(angle)));
            if (on_map(cx, cy) || cx < 8 || cx >= now.width - 8 || cy < view_top + 8 || cy >= view_bottom - 8)
                continue;
            if (too_near_a_kept_point(cx, cy))
                continue;
            const int n = figures_near(cx, cy);
            if (n < fewest)
                best = {cx, cy}, fewest = n;
        }
    return best;
}

struct game_view_orders_program : ::testing::Test, running_program {
    Display *x = nullptr;
    KeyCode meta = 0;

    void SetUp() override { start_server("game-view-orders", 24); }
    void TearDown() override
    {
        if (x)
            XCloseDisplay(x);
        stop_all();
    }

    // The game reads a key by the first symbol of its key code, and the server's own
    // keyboard has none with Meta first: a spare key code is given it before the game
    // starts, and its presses are sent to the window as xdotool sends keys.
    void give_a_key_meta()
    {
        x = XOpenDisplay(display_name().c_str());
        ASSERT_NE(x, nullptr);
        int first = 0, last = 0, per = 0;
        XDisplayKeycodes(x, &first, &last);
        KeySym *map = XGetKeyboardMapping(x, KeyCode(first), last - first + 1, &per);
        ASSERT_NE(map, nullptr);
        for (int code = last; code >= first && !meta; --code) {
            bool spare = true;
            for (int i = 0; i < per; ++i)
                spare = spare && map[(code - first) * per + i] == NoSymbol;
            if (spare)
                meta = KeyCode(code);
        }
        XFree(map);
        ASSERT_NE(meta, 0);
        KeySym symbol = XK_Meta_L;
        XChangeKeyboardMapping(x, meta, 1, &symbol, 1);
        XSync(x, False);
    }

    void send_meta(bool down)
    {
        XKeyEvent e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? KeyPress : KeyRelease;
        e.display = x;
        e.window = Window(std::stoul(window));
        e.root = DefaultRootWindow(x);
        e.time = CurrentTime;
        e.x = e.y = e.x_root = e.y_root = 1;
        e.same_screen = True;
        e.keycode = meta;
        XSendEvent(x, e.window, True, down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent *>(&e));
        XFlush(x);
    }

    std::string at(int px, int py) { return join("mousemove --window ", window) + " " + std::to_string(px) + " " + std::to_string(py); }

    // A screenshot read after every event sent before it.
    ppm_image settled()
    {
        ppm_image image;
        EXPECT_TRUE(screenshot(&image));
        return image;
    }

    // The ground near the point wanted clear of figures, as the view shows it now
    // against the given picture of it (the pointer moved off the view to take it).
    std::pair<int, int> ground_near(const ppm_image &before, std::pair<int, int> wanted)
    {
        EXPECT_TRUE(xdotool(at(320, 30)));
        return clear_ground(settled(), before, wanted);
    }

    // Where a unit of ours stands now that stood at the point given: its figure nearest
    // that point, once two pictures taken a moment apart (the pointer moved off the
    // view) show it at the same place; the point itself if none is near. A unit stands
    // aside as others walk past it, and a click where it stood, or on one still walking,
    // would fall on the ground: a move for whatever is selected.
    std::pair<int, int> unit_now(std::pair<int, int> was)
    {
        EXPECT_TRUE(xdotool(at(320, 30)));
        const auto nearest_to = [](const ppm_image &image, std::pair<int, int> point) {
            std::pair<int, int> best = point;
            double nearest = 40;
            for (const auto &u : find_own_units(image)) {
                const double d = std::hypot(u.first - point.first, u.second - point.second);
                if (d < nearest)
                    best = u, nearest = d;
            }
            return best;
        };
        std::pair<int, int> last = nearest_to(settled(), was);
        for (int look = 0; look < 20; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::pair<int, int> now = nearest_to(settled(), was);
            if (std::abs(now.first - last.first) <= 2 && std::abs(now.second - last.second) <= 2)
                return now;
            last = now;
        }
        return last;
    }

    // The game's passes take in the timer's actions (30 a second) as well as the
    // events: a key held, or a mode left after a key's release, needs a number of them.
    void let_actions_pass(int milliseconds)
    {
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        settle();
    }
};

} // namespace

TEST_F(game_view_orders_program, TheGameViewsGesturesGiveTheOrdersItsFilmRecords)
{
    give_a_key_meta();
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(start_level_one_past_narration());
    // The level's first tick opens its tips, and pauses the game: closed with their
    // Close button, they leave the view to the pointer (the overhead map opens beside)
    // once the opening glide has brought the camera home.
    ASSERT_NO_FATAL_FAILURE(close_the_tips_and_wait_for_the_glide());
    ASSERT_TRUE(xdotool(at(300, 250)));
    const ppm_image start = settled();
    std::vector<std::pair<int, int>> own = find_own_units(start);
    ASSERT_GE(own.size(), 2u) << "the player's units are not in view";
    // The two nearest the view's lower middle: one to click and move, one to
    // double-click, which stands well away from the first one's walk (a unit stands
    // aside as another walks past it). The paint's mean lies on the figure's body: the
    // press goes there.
    std::sort(own.begin(), own.end(), [](auto a, auto b) {
        return std::hypot(a.first - 320, a.second - 400) < std::hypot(b.first - 320, b.second - 400);
    });
    const auto unit_a = own[0];
    const auto to = ground_near(start, {470, 430});
    const auto off_the_walk = [&](std::pair<int, int> u) {
        const double wx = to.first - unit_a.first, wy = to.second - unit_a.second;
        const double along = std::clamp(((u.first - unit_a.first) * wx + (u.second - unit_a.second) * wy) /
                                            std::max(1.0, wx * wx + wy * wy),
                                        0.0, 1.0);
        return std::hypot(u.first - (unit_a.first + along * wx), u.second - (unit_a.second + along * wy)) >= 60;
    };
    const auto far = std::find_if(own.begin() + 1, own.end(), off_the_walk);
    ASSERT_NE(far, own.end()) << "no unit of ours stands away from the first one's walk";
    const auto unit_b = *far;
    const auto right_click = [&](int px, int py) { return xdotool(at(px, py) + " mousedown 3 mouseup 3"); };

    // 1. A click selects one unit; a right-click on the ground moves it.
    ASSERT_TRUE(xdotool(at(unit_a.first, unit_a.second) + " click 1"));
    ASSERT_TRUE(right_click(to.first, to.second));

    // 2. A double-click selects the units of its kind nearby; meta held with the 1 key
    // held stores them as group 1 (the key held for 16 actions or more).
    const auto unit_b_now = unit_now(unit_b);
    ASSERT_TRUE(xdotool(at(unit_b_now.first, unit_b_now.second) + " click --repeat 2 --delay 40 1"));
    settle();
    send_meta(true);
    settle();
    ASSERT_TRUE(xdotool(join("keydown --window ", window) + " 1"));
    let_actions_pass(1200);
    ASSERT_TRUE(xdotool(join("keyup --window ", window) + " 1"));
    send_meta(false);
    let_actions_pass(600);

    // 3. A click selects the one unit again; meta and a tap of 1 recall the group,
    // which a right-click moves.
    const auto unit_b_later = unit_now(unit_b_now);
    ASSERT_TRUE(xdotool(at(unit_b_later.first, unit_b_later.second) + " click 1"));
    let_actions_pass(500);
    send_meta(true);
    settle();
    ASSERT_TRUE(xdotool(join("key --window ", window) + " 1"));
    let_actions_pass(300);
    send_meta(false);
    let_actions_pass(600);
    const auto group_to = ground_near(start, {320, 160});
    ASSERT_TRUE(right_click(group_to.first, group_to.second));
    settle();

    // 4. Shift-clicks add two waypoints; a plain click adds the last and sends the path.
    // (The places are chosen before shift is held: the screenshot's key is not pressed
    // with it. They lie away from where the group is walking to: a right-click on one
    // of its units would send the path as it stands.)
    ASSERT_TRUE(xdotool(at(320, 30)));
    const ppm_image before_path = settled();
    const auto way_1 = clear_ground(before_path, start, {120, 150}, {group_to});
    const auto way_2 = clear_ground(before_path, start, {250, 110}, {group_to, way_1});
    const auto way_end = clear_ground(before_path, start, {180, 240}, {group_to, way_1, way_2});
    ASSERT_TRUE(xdotool(join("keydown --window ", window) + " Shift_L"));
    settle();
    ASSERT_TRUE(right_click(way_1.first, way_1.second));
    ASSERT_TRUE(right_click(way_2.first, way_2.second));
    settle();
    ASSERT_TRUE(xdotool(join("keyup --window ", window) + " Shift_L"));
    settle();
    ASSERT_TRUE(right_click(way_end.first, way_end.second));
    settle();

    // 5. A press on the ground dragged sideways at once sets the facing at that place.
    const auto press = ground_near(start, {60, 200});
    ASSERT_TRUE(xdotool(at(press.first, press.second) + " mousedown 1 " + at(press.first + 70, press.second + 5) +
                        " mouseup 1"));
    settle();

    // 6. The column formation's button, then a move: the order carries the formation.
    // The place lies well below the way the group is walking to the facing's place (a
    // right-click on one of its own units gives no move).
    ASSERT_TRUE(xdotool(at(8 + 48 * 7 + 23, 464) + " click 1"));
    let_actions_pass(600);
    const auto column_to = ground_near(start, {200, 330});
    ASSERT_TRUE(right_click(column_to.first, column_to.second));
    settle();

    // 7. A click on the overhead map moves the camera over the middle of the ford,
    // beyond the river: the view changes.
    const int camera_x = 485, camera_y = 192;
    ASSERT_TRUE(xdotool(at(camera_x, camera_y) + " click 1"));
    ASSERT_TRUE(xdotool(at(300, 300)));
    settle();
    const ppm_image moved = settled();
    size_t changed = 0, compared = 0;
    for (int py = view_top; py < view_bottom; py += 4)
        for (int px = 0; px < map_left - 4; px += 4, ++compared)
            changed += std::memcmp(&start.rgb[size_t(py * 640 + px) * 3], &moved.rgb[size_t(py * 640 + px) * 3], 3) != 0;
    EXPECT_GT(changed * 2, compared) << "the view did not move";

    // 8. Control held, a click on the ground attacks that place (the enemy is out of
    // sight): the place lies where the camera now looks.
    const auto attacked = ground_near(moved, {200, 300});
    ASSERT_TRUE(xdotool(join("keydown --window ", window) + " Control_L"));
    settle();
    ASSERT_TRUE(xdotool(at(attacked.first, attacked.second) + " click 1"));
    settle();
    ASSERT_TRUE(xdotool(join("keyup --window ", window) + " Control_L"));
    let_actions_pass(300);

    // 9. A right-click on the overhead map orders a move to that place.
    const int order_x = 430, order_y = 120;
    ASSERT_TRUE(right_click(order_x, order_y));
    let_actions_pass(300);

    // The film is finished as the program ends.
    ASSERT_NO_FATAL_FAILURE(end_game_without_errors());
    std::vector<film_command> film;
    ASSERT_TRUE(read_film(last_recording(), &film));

    // The orders and stored groups, in the order given (the level's own starting
    // formation and the sync checks left out).
    std::vector<film_command> orders;
    std::string kinds, movements;
    for (const film_command &c : film)
        if (c.type >= 2 && c.type <= 15 && c.type != 10) {
            orders.push_back(c);
            kinds += std::to_string(c.type) + " ";
            if (c.type == 3) {
                const movement m = read_movement(c);
                movements += " " + std::to_string(m.units.size()) + " units to " + std::to_string(m.points.size()) +
                             " points, flags " + std::to_string(m.flags);
                for (const auto &point : m.points)
                    movements += " (" + std::to_string(point.first) + ", " + std::to_string(point.second) + ")";
                movements += ";";
            }
        }
    ASSERT_EQ(kinds, "3 15 3 3 3 3 5 3 ") << "movement 3, attack on a place 5, selection 15; the moves:" << movements;

    const movement first = read_movement(orders[0]);
    EXPECT_EQ(first.units.size(), 1u) << "the click selected one unit";
    EXPECT_EQ(first.points.size(), 1u);

    // Selection command: {u16, u16 group}, then the group's unit identifiers.
    const std::vector<uint8_t> &stored = orders[1].payload;
    ASSERT_GE(stored.size(), 6u);
    EXPECT_EQ(be16(&stored[2]), 0) << "the 1 key stores group 0";
    size_t offset = 4;
    const std::vector<uint16_t> group = counted(stored, &offset);
    EXPECT_GE(group.size(), 2u) << "the double-click selected the units of a kind nearby";

    const movement recalled = read_movement(orders[2]);
    EXPECT_EQ(as_set(recalled.units), as_set(group)) << "the recalled group moved";

    const movement path = read_movement(orders[3]);
    EXPECT_EQ(path.points.size(), 3u) << "two waypoints and the end; the moves:" << movements;
    EXPECT_EQ(as_set(path.units), as_set(group));

    const movement facing = read_movement(orders[4]);
    EXPECT_TRUE(facing.flags & 0x10) << "the drag gave a facing";
    EXPECT_EQ(facing.points.size(), 1u);

    const movement formation = read_movement(orders[5]);
    EXPECT_TRUE(formation.flags & 0x08) << "the order carries a formation";
    EXPECT_EQ(formation.formation, 1) << "the column's button";

    // Attack on a place by the group: the place near the one clicked on the map, far
    // from where the camera started (world x 20480).
    ASSERT_GE(orders[6].payload.size(), 18u);
    const place_attack attack = read_place_attack(orders[6]);
    EXPECT_EQ(as_set(attack.units), as_set(group));
    const int32_t camera_world_x = level_size - level_size * (camera_x - map_left) / map_size - 1;
    const int32_t camera_world_y = level_size * (camera_y - map_top) / map_size;
    EXPECT_LT(std::hypot(attack.x - camera_world_x, attack.y - camera_world_y), 6000.0)
        << attack.x << ", " << attack.y << " against " << camera_world_x << ", " << camera_world_y;

    // Through the map: one map pixel is level_size / map_size world units, x running
    // right to left.
    const movement through_map = read_movement(orders[7]);
    ASSERT_EQ(through_map.points.size(), 1u);
    const int32_t expected_x = level_size - level_size * (order_x - map_left) / map_size - 1;
    const int32_t expected_y = level_size * (order_y - map_top) / map_size;
    EXPECT_NEAR(through_map.points[0].first, expected_x, 600);
    EXPECT_NEAR(through_map.points[0].second, expected_y, 600);
}
