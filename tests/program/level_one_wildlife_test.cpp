// The first level's wildlife, played headless from New Game: red deer by the lake,
// chickens and peasants in the western hamlet and hawks over the ridge come into play
// each with its behaviour's map action and state, roam from their first minute (the
// hawks high over the ground), and the deer bolt from soldiers walking up to them.
// Drawn by the game's own view at its usual distance, each kind stands tall enough for
// a player to read it.
#include "level_films.h"

#include "cseries/string_utilities.h"
#include "graphics/screen.h"
#include "interface/status_bar.h"
#include "map_actions/ambient_wildlife_procs.h"
#include "render/observer.h"
#include "render/render_canvas.h"
#include "render/render_scene.h"
#include "simulation/ambient_life.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "world/mesh.h"

#include <algorithm>
#include <map>

using namespace film_test;

namespace {

constexpr int16 wildlife_class = 5;

struct wild_unit {
    int16 monster;
    tag behaviour;
    world_point3d start;
};

struct level_one_wildlife : level_films {
    void TearDown() override
    {
        dispose_current_map();
        level_films::TearDown();
    }

    void start()
    {
        new_game_parameters parameters = new_game(0x5EED1);
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    }

    // Plays on at the fastest speed until the game clock reaches the time, the
    // orders given before each update and what is watched after it.
    template <typename orders, typename watch>
    static void play_until(int32 time, orders &&give, watch &&look)
    {
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < time && update < 4 * time; ++update) {
            give(update);
            g.speed_index = int16(number_of_speeds - 1);
            update_world(1);
            look();
        }
    }

    static std::vector<wild_unit> wildlife()
    {
        std::vector<wild_unit> found;
        for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
            const monster_data *m = get_monster_data(i);
            const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
            if (d && d->monster_class == wildlife_class)
                found.push_back({i, d->ambient_life_tag, get_object_data(m->body)->position});
        }
        return found;
    }

    // The map action steering a unit: of the behaviour's type, naming the unit.
    static bool has_own_action(const wild_unit &w)
    {
        const uint16 identifier = get_monster_data(w.monster)->identifier;
        for (int16 i = 0; i < get_map_action_array()->high_water; ++i) {
            if (!get_map_action(i) || get_map_action_type(i) != w.behaviour)
                continue;
            map_action_parameter_ref ref;
            if (find_action_parameter(&ref, i, _search_own_only, four_cc("subj"), _parameter_monster_identifier) &&
                ref.count == 1 &&
                *static_cast<const uint16 *>(action_parameter_data(&ref)) == identifier)
                return true;
        }
        return false;
    }
};

int32 distance2d(const world_point3d &a, const world_point3d &b)
{
    const world_point2d p = {a.x, a.y}, q = {b.x, b.y};
    return world_distance2d(&p, &q);
}

} // namespace

TEST_F(level_one_wildlife, EachKindComesIntoPlayWithItsBehaviourAndRoamsTheField)
{
    start();
    const std::vector<wild_unit> wild = wildlife();
    std::map<tag, int> counts;
    for (const wild_unit &w : wild) {
        ++counts[w.behaviour];
        EXPECT_NE(get_ambient_life_state(w.monster), nullptr) << "a wild unit without its state";
        EXPECT_TRUE(has_own_action(w)) << "a wild unit without its behaviour's action";
        EXPECT_EQ(get_monster_data(w.monster)->team, 2) << "wildlife belongs to the neutral side";
    }
    EXPECT_EQ(counts[four_cc("deer")], 4);
    EXPECT_EQ(counts[four_cc("chic")], 5);
    EXPECT_EQ(counts[four_cc("peas")], 2);
    EXPECT_EQ(counts[four_cc("soar")], 3);

    // A minute with no orders: every creature goes somewhere, the hawks high up.
    std::map<int16, int32> farthest;
    play_until(60 * 30, [](int32) {}, [&] {
        for (const wild_unit &w : wild)
            if (const monster_data *m = get_monster_data(w.monster))
                farthest[w.monster] = max_of(farthest[w.monster], distance2d(get_object_data(m->body)->position, w.start));
    });
    for (const wild_unit &w : wild) {
        SCOPED_TRACE(w.monster);
        EXPECT_GT(farthest[w.monster], 256) << "it never left its place";
        // A creature may fall to a soldier in the minute: its height is not asked.
        const monster_data *m = get_monster_data(w.monster);
        if (w.behaviour != four_cc("soar") || !m)
            continue;
        const object_data *body = get_object_data(m->body);
        const world_point2d p = {body->position.x, body->position.y};
        EXPECT_GT(body->position.z - get_mesh_height_at_point(&p, _height_surface), 1000) << "the hawk came down";
    }
}

// Four of the player's swordsmen walk down to the lake: the deer sense them and bolt.
TEST_F(level_one_wildlife, DeerBoltFromSoldiersComingDownToTheLake)
{
    start();
    std::vector<int16> deer;
    for (const wild_unit &w : wildlife())
        if (w.behaviour == four_cc("deer"))
            deer.push_back(w.monster);
    ASSERT_FALSE(deer.empty());
    const world_point2d lake_shore = {50 * 512, 96 * 512};
    bool ordered = false, bolted = false;
    play_until(
        90 * 30,
        [&](int32) {
            if (ordered || get_game_data()->phase == _phase_pregame)
                return;
            std::vector<int16> own = team_units(0, true);
            own.resize(min_of<size_t>(own.size(), 4));
            const uint8 data[8] = {};
            ordered = send_movement_command(NONE, data, int16(own.size()), own.data(), 1, &lake_shore);
        },
        [&] {
            for (const int16 d : deer) {
                const auto *s = static_cast<const deer_ambient_state *>(get_ambient_life_state(d));
                const monster_data *m = get_monster_data(d);
                bolted = bolted || (s && m && (s->flags & _deer_displaced) && m->action_parameter == 19);
            }
        });
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(bolted) << "no deer bolted from the soldiers";
}

// Each kind drawn by the game view at the level's own zoom, the camera brought over
// each creature as a click on the overhead map brings it: the rows and columns the
// creature changes (the frame drawn again with it hidden; no reflections) are its size
// on the screen, the largest of its kind counted (a house may stand before one). The
// soldiers stand at least 24 pixels tall there.
TEST_F(level_one_wildlife, EachKindIsDrawnLargeEnoughToReadAtTheUsualDistance)
{
    get_screen_state()->depth = 32;
    get_screen_state()->pixel_format = _pixel_format_8888;
    start();
    // The view alone, as wide as the game's window and as high as it is between its bars.
    dispose_control_bar_for_map();
    dispose_status_bar_for_map();
    // A second of play: the sides' sight taken in.
    play_until(30, [](int32) {}, [] {});
    struct drawn_size {
        int width = 0, height = 0;
    };
    const int32 zoom = get_observer_zoom();
    const auto drawn = [&](const wild_unit &w) {
        object_data *body = get_object_data(get_monster_data(w.monster)->body);
        const observer_location over = {body->position.x, body->position.y, 0};
        move_observer_to_point(&over);
        observer_location placed;
        get_observer_location(&placed);
        set_observer_location_and_zoom(&placed, &zoom);
        const auto draw = [](render_canvas *canvas) {
            view_data view = {};
            view.destination = &canvas->bitmap;
            build_view_from_observer(&view, 0);
            view.flags |= _view_no_hooks | _view_no_reflections;
            render_view(&view);
        };
        render_canvas shown(640, 384, _pixel_format_8888), hidden(640, 384, _pixel_format_8888);
        draw(&shown);
        body->flags |= _object_hidden;
        draw(&hidden);
        body->flags &= ~uint32(_object_hidden);
        int top = shown.height, bottom = -1, left = shown.width, right = -1;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.pixel(x, y) != hidden.pixel(x, y)) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
        return bottom < 0 ? drawn_size{} : drawn_size{right - left + 1, bottom - top + 1};
    };
    std::map<tag, drawn_size> largest;
    for (const wild_unit &w : wildlife()) {
        const drawn_size d = drawn(w);
        drawn_size &l = largest[w.behaviour];
        l = {std::max(l.width, d.width), std::max(l.height, d.height)};
    }
    // A peasant about a soldier's height, a deer about as tall as a man's shoulder, a
    // hen small but more than a speck, a hawk's wings spread wide.
    const struct {
        tag behaviour;
        int least_width, least_height;
    } sizes[] = {{four_cc("peas"), 8, 24}, {four_cc("deer"), 12, 18}, {four_cc("chic"), 6, 6}, {four_cc("soar"), 24, 3}};
    for (const auto &e : sizes) {
        const drawn_size &l = largest[e.behaviour];
        EXPECT_TRUE(l.width >= e.least_width && l.height >= e.least_height)
            << tag_to_string(e.behaviour) << " drawn at most " << l.width << " x " << l.height << " pixels";
    }
}
