// The first level's drawn effects advance by the world ticks run between two views,
// through the program's own tables: the chimneys' smoke rises and ages by exactly
// those ticks, a view built with no tick between moves nothing, a puff ends after its
// lifetime and a splash on the river after its animation. Drawing them or not leaves
// the simulation, the synchronised generator and the fire exactly as they were.
#include "film_fixture.h"

#include "interface/status_bar.h"
#include "program/state_trace.h"
#include "render/render_canvas.h"
#include "world/local_projectile_groups.h"
#include "world/mirror_groups.h"

#include <map>
#include <vector>

using namespace film_test;

namespace {

// A particle by its slot and salt: a slot used again holds another particle.
struct particle_state {
    int16 salt;
    int32 age, lifetime;
    int32 height;
    int8 frame, tick;
};

std::map<int16, particle_state> particles_of(int16 group)
{
    std::map<int16, particle_state> found;
    const local_projectile_group *g = get_local_projectile_group(group);
    for (int16 p = g ? g->first_particle : int16(NONE); p != NONE;) {
        const local_projectile *q = get_local_projectile(p);
        if (!q)
            break;
        found[p] = {q->salt, q->age, q->lifetime, q->offset[2], q->frame, q->tick};
        p = q->next;
    }
    return found;
}

bool particle_lives(int16 index, int16 salt, int16 group)
{
    const local_projectile *q = get_local_projectile(index);
    return q && q->salt == salt && q->group == group;
}

struct level_one_effect_ticks : program_tables_folder {
    void SetUp() override
    {
        program_tables_folder::SetUp();
        get_screen_state()->depth = 32;
        get_screen_state()->pixel_format = _pixel_format_8888;
    }

    // The first level with both armies, the camera on the western hamlet's chimneys.
    void start_level()
    {
        new_game_parameters parameters = two_army_parameters(_game_type_single_player);
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        dispose_control_bar_for_map();
        dispose_status_bar_for_map();
        const observer_location location = {26 * 512 + 700 - 6 * 512, 47 * 512 + 360, 0};
        const int32 zoom = get_observer_zoom();
        set_observer_location_and_zoom(&location, &zoom);
    }

    // One frame of the game view with its effects, as the frame drawing builds it; the
    // ticks the view took.
    static int16 draw_frame()
    {
        render_canvas canvas(160, 120, _pixel_format_8888);
        view_data view = {};
        view.destination = &canvas.bitmap;
        build_view_from_observer(&view, 0);
        render_view(&view);
        EXPECT_TRUE(canvas.guards_intact());
        return view.ticks_since_last_view;
    }

    // Runs world updates until n more ticks have run.
    static void run_ticks(int32 n)
    {
        game_data_record &g = *get_game_data();
        const int32 end = g.game_time + n;
        for (int32 update = 0; g.game_time < end && update < 100 * n + 100; ++update)
            update_world(1);
        ASSERT_EQ(g.game_time, end);
    }

    static int16 first_group_of(tag definition_tag)
    {
        const int16 definition = get_definition(get_local_projectile_group_definitions(), definition_tag);
        for (int16 i = 0; i < maximum_local_projectile_groups; ++i)
            if (const local_projectile_group *g = get_local_projectile_group(i); g && g->definition == definition)
                return i;
        return NONE;
    }
};

} // namespace

TEST_F(level_one_effect_ticks, ChimneySmokeRisesAndAgesByTheTicksRunBetweenTwoViews)
{
    start_level();
    draw_frame();
    const int16 chimney = first_group_of(four_cc("chim"));
    ASSERT_NE(chimney, NONE) << "the first level's chimneys smoke";

    // No tick between two views: nothing moves.
    const std::map<int16, particle_state> before = particles_of(chimney);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(draw_frame(), 0);
    for (const auto &[index, p] : particles_of(chimney)) {
        ASSERT_TRUE(before.count(index));
        EXPECT_EQ(p.age, before.at(index).age);
        EXPECT_EQ(p.height, before.at(index).height);
    }

    // Three ticks between two views: every puff still alive is three ticks older, and
    // the smoke rises.
    run_ticks(3);
    EXPECT_EQ(draw_frame(), 3);
    int survivors = 0, risen = 0;
    for (const auto &[index, p] : before) {
        if (!particle_lives(index, p.salt, chimney))
            continue;
        const particle_state now = particles_of(chimney).at(index);
        EXPECT_EQ(now.age, p.age + 3) << "puff " << index;
        ++survivors;
        risen += now.height > p.height;
    }
    EXPECT_GT(survivors, 0);
    EXPECT_EQ(risen, survivors) << "the smoke does not rise";
}

TEST_F(level_one_effect_ticks, APuffEndsAfterItsLifetimeAndTheChimneyMakesAnother)
{
    start_level();
    draw_frame();
    const int16 chimney = first_group_of(four_cc("chim"));
    ASSERT_NE(chimney, NONE);
    const std::map<int16, particle_state> first = particles_of(chimney);
    ASSERT_FALSE(first.empty());
    const int16 wanted = get_local_projectile_group(chimney)->wanted_count;

    // Frames of up to 6 ticks, as a running game draws them: each puff lives while its
    // age is within its lifetime and is gone at the frame that takes it past it.
    for (int32 frame = 0; frame < 60; ++frame) {
        const std::map<int16, particle_state> earlier = particles_of(chimney);
        const int32 ticks = 1 + frame % 6;
        run_ticks(ticks);
        ASSERT_EQ(draw_frame(), ticks);
        for (const auto &[index, p] : earlier)
            EXPECT_EQ(particle_lives(index, p.salt, chimney), p.age + ticks <= p.lifetime)
                << "puff " << index << " aged " << p.age << " of " << p.lifetime << " by " << ticks;
    }
    // 210 ticks: longer than any puff lives. Each frame makes new puffs for those the
    // one before ended, before it moves them.
    for (const auto &[index, p] : first)
        EXPECT_FALSE(particle_lives(index, p.salt, chimney)) << "puff " << index << " never ended";
    EXPECT_EQ(draw_frame(), 0);
    EXPECT_EQ(get_local_projectile_group(chimney)->particle_count, wanted);
}

TEST_F(level_one_effect_ticks, ASplashOnTheRiverPlaysItsFramesAndEnds)
{
    start_level();
    draw_frame();
    const particle_system_globals *rain = get_particle_system_globals();
    ASSERT_NE(rain, nullptr) << "the first level has rain";
    const int16 splashes = int16(rain->splash_group);
    ASSERT_NE(get_local_projectile_group(splashes), nullptr);
    // A cell of the river, found along the middle row.
    world_point3d at = {};
    for (int16 x = 0; x < mesh_width && at.x == 0; ++x)
        if (const mesh_cell *cell = get_mesh_cell(x, mesh_height / 2);
            (cell->flags & (_cell_media_first | _cell_media_second)) == (_cell_media_first | _cell_media_second))
            at = {x * 512 + 256, (mesh_height / 2) * 512 + 256, cell->media_height};
    ASSERT_NE(at.x, 0) << "no river across the middle of the map";
    const int16 splash = add_local_projectile(splashes, &at);
    ASSERT_NE(splash, NONE);
    const int16 salt = get_local_projectile(splash)->salt;
    EXPECT_EQ(get_local_projectile(splash)->frame, 0);

    // Three frames of two ticks: each view plays a frame, and the last ends it.
    EXPECT_EQ(draw_frame(), 0);
    ASSERT_TRUE(particle_lives(splash, salt, splashes));
    EXPECT_EQ(get_local_projectile(splash)->frame, 0) << "a view with no tick between played the splash";
    run_ticks(2);
    draw_frame();
    ASSERT_TRUE(particle_lives(splash, salt, splashes));
    EXPECT_EQ(get_local_projectile(splash)->frame, 1);
    run_ticks(2);
    draw_frame();
    ASSERT_TRUE(particle_lives(splash, salt, splashes));
    EXPECT_EQ(get_local_projectile(splash)->frame, 2);
    run_ticks(2);
    draw_frame();
    EXPECT_FALSE(particle_lives(splash, salt, splashes)) << "the splash never ended";
}

TEST_F(level_one_effect_ticks, DrawingTheEffectsLeavesTheSimulationAsItWas)
{
    // The same start twice, with burning cells in the open: once drawn after every
    // update, once never drawn. The simulation's state, the synchronised generator and
    // the fire agree at every tick.
    struct tick_state {
        uint32 simulation, seed, fire;
        bool operator==(const tick_state &) const = default;
    };
    const auto run = [this](bool drawn) {
        start_level();
        for (int16 x = 29; x <= 31; ++x) {
            fire_cell_request request = {};
            request.x = x, request.y = 50;
            request.strength = 65535;
            request.cause[0] = request.cause[1] = request.cause[2] = NONE;
            EXPECT_NE(new_fire_cell(&request), NONE);
        }
        std::vector<tick_state> states;
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < 160 && update < 2000; ++update) {
            update_world(1);
            if (drawn)
                draw_frame();
            uint32 fire = 0;
            for (int16 i = 0; i < maximum_fire_cells; ++i)
                if (const fire_cell_data *f = get_fire_cell(i))
                    fire = fire * 31 + uint32(f->x * 1000 + f->y) * 7 + uint32(f->ticks_left);
            const tick_state state = {canonical_state_checksum(), game_random_seed(), fire};
            if (states.size() <= size_t(g.game_time))
                states.resize(size_t(g.game_time) + 1);
            states[size_t(g.game_time)] = state;
        }
        dispose_current_map();
        return states;
    };
    const std::vector<tick_state> drawn = run(true), unseen = run(false);
    ASSERT_EQ(drawn.size(), unseen.size());
    for (size_t t = 0; t < drawn.size(); ++t)
        ASSERT_TRUE(drawn[t] == unseen[t]) << "the drawn game parts from the unseen one at tick " << t;
}
