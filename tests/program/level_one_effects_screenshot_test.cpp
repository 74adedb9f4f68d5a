// The first level's effects on a real X window (SDL's X11 driver on the suite's X
// server): burning cells, the chimneys' smoke, a bolt of lightning, the rain and a
// shock wave's ring drawn by the program's own frame drawing, saved by the game's
// screenshot and read back. Each effect is then taken out in turn and the frame drawn
// again: the pixels that change are that effect's, and they must have moved toward its
// colours, whatever transparency its random flicker or fade gave it. The bolt goes
// first, since its jitter is the only drawing that takes random draws when no time
// passes; every later pair of frames differs by its one effect alone. The flames are
// seen again a few ticks later, changed: the view advances them by the ticks run.
#include "dummy_screen.h"
#include "menu_fixture.h"

#include "graphics/screen.h"
#include "graphics/screen_helpers.h"
#include "interface/screen_text.h"
#include "interface/status_bar.h"
#include "interface/trading_dialog.h"
#include "program/frame_drawing.h"
#include "render/observer.h"
#include "shell/oker_x11.h"
#include "shell/world_clock.h"
#include "simulation/monsters.h"
#include "simulation/projectiles.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_projectile_groups.h"
#include "world/mesh_effects.h"
#include "world/mirror_groups.h"
#include "world/particle_systems.h"
#include "world/world_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

using namespace menu_test;
using screen_test::ppm_image;

namespace {

struct level_one_effects_screenshot : menu_folder {
    screen_state saved_screen = {};
    bool screen_open = false;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (the suite runs under scripts/with-xvfb)";
        menu_folder::SetUp();
        saved_screen = *get_screen_state();
        // X11 only: SDL would otherwise fall back to another driver without a word.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        const int started = oker_initsdl(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
        ASSERT_EQ(started, 0) << SDL_GetError();
        program_screen::open_windowed_screen();
        screen_open = true;
        ASSERT_NE(get_screen_surface(), nullptr);
        initialize_screen_text();
        // Behind the menus again, for the screen's pixel format.
        dispose_current_map();
        ASSERT_TRUE(initialize_vask_for_new_map(nullptr));
    }

    void TearDown() override
    {
        if (!std::getenv("DISPLAY"))
            return;
        if (get_game_data())
            suspend_real_time_clock(false);
        menu_folder::TearDown();
        if (screen_open) {
            dispose_screen();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            *get_screen_state() = saved_screen;
            screen_open = false;
        }
    }
};

// A pixel of the screenshot at the precision the renderer blends with, five bits a
// channel. An effect drawn all but transparent still rounds away the low bits of what
// it covers; such changes say nothing of its colour and are not counted.
struct pixel5 {
    int r, g, b;
};

pixel5 at(const ppm_image &shot, int x, int y)
{
    const uint8 *p = &shot.rgb[size_t(y * shot.width + x) * 3];
    return {p[0] >> 3, p[1] >> 3, p[2] >> 3};
}

int spread(const pixel5 &p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}); }

// The pixels of the view that differ between two frames, and which way each moved. A
// blend moves every channel of what it covers toward the colour drawn, by its
// opacity; so the direction of the change tells the effect's colour whatever the
// transparency its random flicker or its fade gave it: warmer (red gained on blue),
// bluer, lighter (no channel darker) or greyer (the channels closer together, or
// grey already).
struct changed_pixels {
    int all = 0, warmer = 0, bluer = 0, lighter = 0, greyer = 0, bluer_or_lighter = 0;
    std::set<std::pair<int, int>> where;

    void add(const changed_pixels &c)
    {
        all += c.all, warmer += c.warmer, bluer += c.bluer, lighter += c.lighter, greyer += c.greyer;
        bluer_or_lighter += c.bluer_or_lighter;
        where.insert(c.where.begin(), c.where.end());
    }
};

changed_pixels changes(const ppm_image &with, const ppm_image &without, const screen_rectangle &view)
{
    changed_pixels c;
    if (with.width != without.width || with.height != without.height)
        return c;
    for (int y = view.top; y < view.bottom; ++y)
        for (int x = view.left; x < view.right; ++x) {
            const pixel5 a = at(with, x, y), b = at(without, x, y);
            if (a.r == b.r && a.g == b.g && a.b == b.b)
                continue;
            ++c.all;
            c.where.insert({x, y});
            c.warmer += a.r - a.b > b.r - b.b;
            c.bluer += a.b - a.r > b.b - b.r;
            const bool bluer = a.b - a.r > b.b - b.r, lighter = a.r >= b.r && a.g >= b.g && a.b >= b.b;
            c.lighter += lighter;
            c.bluer_or_lighter += bluer || lighter;
            c.greyer += spread(a) < spread(b) || spread(a) <= 2;
        }
    return c;
}

// The frame as the program draws and presents it, saved by the game's screenshot and
// read back from the file (removed again, so the next is screen00 too). The reader is
// an outside process, which a loaded machine may now and then fail to start: it is
// tried again on the same file, so a file it cannot read still fails every time.
ppm_image screenshot()
{
    ppm_image shot;
    update_and_draw_frame(0, true);
    EXPECT_TRUE(save_screenshot());
    bool read = false;
    for (int attempt = 0; attempt < 3 && !read; ++attempt) {
        shot = {};
        read = screen_test::read_with_netpbm("screen00.ppm", &shot);
    }
    EXPECT_TRUE(read) << "the screenshot cannot be read";
    std::remove("screen00.ppm");
    return shot;
}

// A bolt taken out (left out after) and put back until frames have shown enough of it:
// every frame draws its look anew, and a strand's random flicker may leave it all but
// transparent for one; every pixel any of them changed counts for its colour.
changed_pixels bolt_changes(lightning_bolt *bolt, const ppm_image &with, const screen_rectangle &view,
                            ppm_image *without)
{
    const int16 segments = bolt->segments;
    bolt->segments = 0;
    *without = screenshot();
    changed_pixels pixels = changes(with, *without, view);
    for (int frame = 1; frame < 12 && pixels.all < 20; ++frame) {
        bolt->segments = segments;
        const ppm_image again = screenshot();
        bolt->segments = 0;
        pixels.add(changes(again, *without, view));
    }
    return pixels;
}

// The frames, each effect taken out in turn; the flames, the smoke and the rain only
// when asked.
// The first level with both armies, the game running, the bars as when it begins.
void start_level_one()
{
    const new_game_parameters parameters = two_army_parameters(_game_type_single_player);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    game_data_record &g = *get_game_data();
    g.game_state = _state_game_in_progress;
    g.game_type = _game_type_single_player;
    close_trading_dialog();
    set_status_bar_visible(true);
    ASSERT_TRUE(fire_enabled()) << "the first level allows fire";
    ASSERT_NE(get_current_particle_system(), nullptr) << "the first level has rain";
}

void check_each_effect_shows(bool particles, bool flames = true)
{
    start_level_one();
    game_data_record &g = *get_game_data();

    // The western hamlet: the first house's chimney smokes at its north-east corner.
    const int32 chimney_x = 26 * 512 + 700, chimney_y = 47 * 512 + 360;
    const observer_location location = {chimney_x - 6 * 512, chimney_y, 0};
    const int32 zoom = get_observer_zoom();
    set_observer_location_and_zoom(&location, &zoom);

    // A few burning cells south-east of the house, in the open beside it (a row
    // further north the house hides them), shown at full strength at once.
    for (int16 x = 29; x <= 31; ++x) {
        fire_cell_request request = {};
        request.x = x, request.y = 50;
        request.strength = 65535;
        request.cause[0] = request.cause[1] = request.cause[2] = NONE;
        const int16 cell = new_fire_cell(&request);
        ASSERT_NE(cell, NONE);
        for (const int16 mirror : {get_fire_cell(cell)->flame, get_fire_cell(cell)->smoke})
            if (mirror_group_data *m = get_mirror_group(mirror))
                m->state = _mirror_steady, m->counter = 0;
    }
    // A shock wave to the north-east and a bolt from the sky to the ground north of it.
    // The wave's camera shake is held off: with the real-time clock held it would never
    // end, and it moves the whole view from one frame to the next.
    const auto shake = get_world_hooks().start_camera_shake;
    get_world_hooks().start_camera_shake.reset();
    const int16 wave = new_mesh_effect(get_definition(get_mesh_effect_definitions(), four_cc("shok")), 31 * 512, 44 * 512);
    ASSERT_NE(wave, NONE);
    const world_point2d strike = {33 * 512, 46 * 512};
    lightning_request bolt_request = {};
    bolt_request.system = get_definition(get_lightning_definitions(), four_cc("bolt"));
    bolt_request.source = bolt_request.target = NONE;
    bolt_request.target_point = {strike.x, strike.y, get_mesh_height_at_point(&strike, _height_ground)};
    bolt_request.origin = {strike.x - 400, strike.y + 300, bolt_request.target_point.z + 1800};
    const int16 bolt = new_lightning(&bolt_request);
    get_world_hooks().start_camera_shake = shake;
    ASSERT_NE(bolt, NONE);

    // A few ticks: the rain falls, the smoke rises, the ring widens, the bolt strikes.
    const int32 start = g.game_time;
    for (int update = 0; g.game_time - start < 6 && update < 600; ++update)
        update_world(1);
    ASSERT_EQ(g.game_time - start, 6);
    ASSERT_EQ(get_lightning_state(bolt), _lightning_holding);
    ASSERT_NE(get_mesh_effect(wave), nullptr) << "the ring ended before the frame";

    // The real-time clock held: it turns the windmill and moves the river's waves,
    // which would otherwise change between frames on a slow machine.
    suspend_real_time_clock(true);
    // One frame first: a frame whose splash countdown has run out lays the rain's
    // splashes on the river, and they show only from the next frame on.
    update_and_draw_frame(0, true);
    screen_rectangle view;
    get_world_view_rectangle(&view);
    const ppm_image everything = screenshot();
    ASSERT_EQ(everything.width, get_screen_surface()->w);
    {
        screen_rectangle interface_rectangle;
        get_interface_rectangle(&interface_rectangle);
        offset_rectangle(&view, interface_rectangle.left, interface_rectangle.top);
    }

    // The bolt: its white core and blue forks. Every frame draws its look anew, and a
    // strand's random flicker may leave it all but transparent for that frame: the bolt
    // is taken out and put back until frames have shown enough of it, and every pixel
    // any of them changed counts for its colour.
    ppm_image no_bolt;
    const changed_pixels bolt_pixels = bolt_changes(get_lightning_bolt(bolt), everything, view, &no_bolt);
    EXPECT_GE(bolt_pixels.all, 20) << "no bolt";
    EXPECT_GE(bolt_pixels.bluer_or_lighter, bolt_pixels.all * 3 / 4) << "the bolt is not white and blue";

    // The shock wave's ring of gold dust.
    get_mesh_effect(wave)->definition = NONE;
    const ppm_image no_ring = screenshot();
    const changed_pixels ring_pixels = changes(no_bolt, no_ring, view);
    EXPECT_GE(ring_pixels.all, 20) << "no shock ring";
    EXPECT_GE(ring_pixels.warmer, ring_pixels.all * 3 / 4) << "the ring is not gold";
    if (!particles)
        return;

    // The flames: each burning cell's flame mirror is pointed at no group for a frame
    // and back. Then again a few ticks later: the flames flicker, so the pixels they
    // change are not the same.
    std::set<int16> smoke_groups;
    std::vector<std::pair<mirror_group_data *, int16>> flame_mirrors;
    for (int16 i = 0; i < maximum_fire_cells; ++i)
        if (const fire_cell_data *f = get_fire_cell(i)) {
            if (mirror_group_data *m = get_mirror_group(f->flame))
                flame_mirrors.push_back({m, m->group});
            if (const mirror_group_data *m = get_mirror_group(f->smoke))
                smoke_groups.insert(m->group);
        }
    ASSERT_FALSE(flame_mirrors.empty());
    const auto show_flames = [&](bool shown) {
        for (auto &[mirror, group] : flame_mirrors)
            mirror->group = shown ? group : int16(NONE);
    };
    show_flames(false);
    const ppm_image no_flames = screenshot();
    show_flames(true);
    const changed_pixels flame_pixels = changes(no_ring, no_flames, view);
    if (flames) {
        EXPECT_GE(flame_pixels.all, 20) << "no flames";
        EXPECT_GE(flame_pixels.warmer, flame_pixels.all * 3 / 4) << "the flames are not gold and red";
    }

    // Three ticks on (the ring and the bolt, taken out, stay out): every flame has gone
    // on to its next picture.
    const int32 flickered = g.game_time + 3;
    for (int update = 0; g.game_time < flickered && update < 300; ++update)
        update_world(1);
    ASSERT_EQ(g.game_time, flickered);
    update_and_draw_frame(0, true);
    const ppm_image later = screenshot();
    show_flames(false);
    // The flames stay out from here on.
    const ppm_image later_no_flames = screenshot();
    const changed_pixels later_flame_pixels = changes(later, later_no_flames, view);
    if (flames) {
        EXPECT_GE(later_flame_pixels.all, 20) << "no flames three ticks on";
        EXPECT_GE(later_flame_pixels.warmer, later_flame_pixels.all * 3 / 4) << "the flames are not gold and red";
        EXPECT_NE(later_flame_pixels.where, flame_pixels.where) << "the flames do not flicker";
    }

    // The smoke: the fire's and the chimneys'.
    for (const int16 group : smoke_groups)
        delete_mirror_groups_of_group(group);
    const int16 chimney = get_definition(get_local_projectile_group_definitions(), four_cc("chim"));
    ASSERT_NE(chimney, NONE);
    int chimneys = 0;
    for (int16 i = 0; i < get_local_projectile_group_array()->maximum_count; ++i)
        if (const local_projectile_group *group = get_local_projectile_group(i); group && group->definition == chimney) {
            delete_local_projectile_group(i);
            ++chimneys;
        }
    EXPECT_EQ(chimneys, 3);
    const ppm_image no_smoke = screenshot();
    const changed_pixels smoke_pixels = changes(later_no_flames, no_smoke, view);
    EXPECT_GE(smoke_pixels.all, 20) << "no smoke";
    EXPECT_GE(smoke_pixels.greyer, smoke_pixels.all * 3 / 4) << "the smoke is not grey";

    // The rain: every drop goes. A frame may see few drops where they fell: the rain
    // falls on for a few ticks and is taken out again until frames have shown enough
    // of it (nothing else drawn is left to move).
    changed_pixels rain_pixels;
    for (int frame = 0; frame < 12 && rain_pixels.all < 20; ++frame) {
        if (frame > 0) {
            const int32 later_tick = g.game_time + 3;
            for (int update = 0; g.game_time < later_tick && update < 300; ++update)
                update_world(1);
            update_and_draw_frame(0, true);
        }
        const ppm_image with_rain = frame == 0 ? no_smoke : screenshot();
        data_array *drops = get_particle_array();
        int live_drops = 0;
        for (int16 i = 0; i < drops->maximum_count; ++i)
            if (get_used_datum(drops, i)) {
                delete_datum(drops, i);
                ++live_drops;
            }
        EXPECT_GT(live_drops, 0);
        const ppm_image no_rain = screenshot();
        rain_pixels.add(changes(with_rain, no_rain, view));
    }
    EXPECT_GE(rain_pixels.all, 20) << "no rain";
    EXPECT_GE(rain_pixels.bluer, rain_pixels.all * 3 / 4) << "the raindrops are not blue";
}

} // namespace

TEST_F(level_one_effects_screenshot, ABoltAndAShockRingShowInTheScreenshot)
{
    check_each_effect_shows(false);
}

TEST_F(level_one_effects_screenshot, SmokeRainABoltAndAShockRingEachShowInTheScreenshot)
{
    check_each_effect_shows(true, false);
}

TEST_F(level_one_effects_screenshot, FireSmokeABoltRainAndAShockRingEachShowInTheScreenshot)
{
    check_each_effect_shows(true);
}

namespace {

tag four_cc_of(const char *name)
{
    return (tag(uint8(name[0])) << 24) | (tag(uint8(name[1])) << 16) | (tag(uint8(name[2])) << 8) | tag(uint8(name[3]));
}

// A spell's projectile of the sample data at a point, aimed at another (NONE: made
// where it is).
int16 cast(const char *name, world_point3d at, const world_point3d *target = nullptr)
{
    projectile_request request = {};
    request.definition = get_definition(get_projectile_definitions(), four_cc_of(name));
    request.position = at;
    request.damage_scale = 256;
    request.source_monster = request.source_projectile = request.source_object = request.target_monster = NONE;
    if (target) {
        request.flags = _projectile_record_has_target_point;
        request.target_point = *target;
    }
    return new_projectile(&request);
}

world_point3d on_ground(int32 x, int32 y)
{
    const world_point2d p = {x, y};
    return {x, y, get_mesh_height_at_point(&p, _height_ground)};
}

// The sprites made by spells (their bodies hidden) and the local groups started since
// a count of each array, taken away.
void hide_projectiles_of(const char *name)
{
    const int16 definition = get_definition(get_projectile_definitions(), four_cc_of(name));
    for (int16 i = 0; i < get_projectile_array()->high_water; ++i)
        if (const projectile_data *p = get_projectile_data(i); p && p->definition == definition)
            if (object_data *o = get_object_data(p->object))
                o->flags |= _object_hidden;
}

void hide_new_fire(int16 cells_before)
{
    int16 seen = 0;
    for (int16 i = 0; i < maximum_fire_cells; ++i)
        if (const fire_cell_data *f = get_fire_cell(i); f && seen++ >= cells_before)
            for (const int16 mirror : {f->flame, f->smoke})
                if (mirror_group_data *m = get_mirror_group(mirror))
                    m->group = NONE;
}

} // namespace

// The casters' effects on the first level, each made by the sample data's own spells:
// a fireball's fire, the stormcaller's bolt, the scorch a fireball leaves, and the
// shimmer of a unit coming into play. Each is found by taking it away as above.
TEST_F(level_one_effects_screenshot, TheCastersFireBoltScorchAndArrivalEachShowInTheScreenshot)
{
    start_level_one();
    game_data_record &g = *get_game_data();
    // The player's casters stand south of its line; the camera looks at the ground
    // north of them.
    const int32 x = 38 * 512, y = 68 * 512;
    const observer_location location = {x - 6 * 512, y, 0};
    const int32 zoom = get_observer_zoom();
    set_observer_location_and_zoom(&location, &zoom);

    // A fireball bursting on the ground sets it alight; a bolt strikes further east.
    const world_point3d burst_at = on_ground(x, y - 512);
    const int16 fireball = cast("fbal", {burst_at.x, burst_at.y, burst_at.z + 32});
    ASSERT_NE(fireball, NONE);
    detonate_projectile(nullptr, 0, fireball, NONE, false);
    ASSERT_GT(get_fire_cell_array()->count, 0) << "the fireball lit no fire";
    for (int16 i = 0; i < maximum_fire_cells; ++i)
        if (const fire_cell_data *f = get_fire_cell(i))
            for (const int16 mirror : {f->flame, f->smoke})
                if (mirror_group_data *m = get_mirror_group(mirror))
                    m->state = _mirror_steady, m->counter = 0;
    const world_point3d strike = on_ground(x + 4 * 512, y - 2 * 512);
    ASSERT_NE(cast("bolt", {strike.x - 400, strike.y + 300, strike.z + 1800}, &strike), NONE);
    const int32 start = g.game_time;
    for (int update = 0; g.game_time - start < 6 && update < 600; ++update)
        update_world(1);
    suspend_real_time_clock(true);
    update_and_draw_frame(0, true);
    screen_rectangle view;
    get_world_view_rectangle(&view);
    {
        screen_rectangle interface_rectangle;
        get_interface_rectangle(&interface_rectangle);
        offset_rectangle(&view, interface_rectangle.left, interface_rectangle.top);
    }

    // The bolt, taken out and put back until frames have shown enough of it.
    lightning_bolt *bolt = nullptr;
    for (int16 i = 0; i < maximum_lightning_bolts && !bolt; ++i)
        bolt = get_lightning_bolt(i);
    ASSERT_NE(bolt, nullptr) << "the stormcaller's bolt struck no lightning";
    const ppm_image everything = screenshot();
    ppm_image no_bolt;
    const changed_pixels bolt_pixels = bolt_changes(bolt, everything, view, &no_bolt);
    EXPECT_GE(bolt_pixels.all, 20) << "no bolt";
    EXPECT_GE(bolt_pixels.bluer_or_lighter, bolt_pixels.all * 3 / 4) << "the bolt is not white and blue";

    // The fire.
    hide_new_fire(0);
    const ppm_image no_fire = screenshot();
    const changed_pixels fire_pixels = changes(no_bolt, no_fire, view);
    EXPECT_GE(fire_pixels.all, 20) << "no fire";
    EXPECT_GE(fire_pixels.warmer, fire_pixels.all * 3 / 4) << "the fire is not gold and red";

    // A second fireball bursts nearby with no time passing: its burst, its smoke and
    // its fire taken away, what it left on the ground shows, darker.
    const int16 cells = int16(get_fire_cell_array()->count);
    const world_point3d scorch_at = on_ground(x - 2 * 512, y + 512);
    const int16 second = cast("fbal", {scorch_at.x, scorch_at.y, scorch_at.z + 32});
    ASSERT_NE(second, NONE);
    const int16 groups = int16(get_local_projectile_group_array()->high_water);
    detonate_projectile(nullptr, 0, second, NONE, false);
    hide_projectiles_of("fbfx");
    hide_new_fire(cells);
    for (int16 i = groups; i < get_local_projectile_group_array()->high_water; ++i)
        if (get_local_projectile_group(i))
            delete_local_projectile_group(i);
    const ppm_image scorched = screenshot();
    const changed_pixels scorch_pixels = changes(scorched, no_fire, view);
    EXPECT_GE(scorch_pixels.all, 20) << "no scorch";
    EXPECT_GE(scorch_pixels.all - scorch_pixels.lighter, scorch_pixels.all * 3 / 4) << "the scorch is not dark";

    // The healer of the player's casters taken out of play and brought back with its
    // arrival: a shimmer of teal light where it will stand.
    const int16 healer_marker = 1142;
    remove_marker_monster(healer_marker, NONE);
    ASSERT_NE(bring_in_marker_monster(healer_marker, 0), NONE);
    const ppm_image arriving = screenshot();
    hide_projectiles_of("shin");
    const ppm_image no_arrival = screenshot();
    const changed_pixels arrival_pixels = changes(arriving, no_arrival, view);
    EXPECT_GE(arrival_pixels.all, 20) << "no arrival";
    EXPECT_GE(arrival_pixels.bluer_or_lighter, arrival_pixels.all * 3 / 4) << "the arrival is not teal";
}
