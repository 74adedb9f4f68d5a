// World and media effects: mesh cells marked off the map or given a terrain, their
// base written with them; a model effect's scale from the two values of 'insc' (one
// value, no scaling); one of the objects of a kind revealed at random and the rest
// hidden (an object held hidden stays hidden either way), a sound at the nearest
// subject or everywhere, the ambient fade's volume and ticks from 16.16 values, and
// the weather switch's result.
#include "behaviour_fixture.h"

#include "map_actions/map_action_hooks.h"
#include "program/map_action_hooks.h"
#include "render/observer.h"
#include "tag_files/definitions.h"
#include "world/mesh.h"
#include "world/model_effects.h"
#include "world/models.h"

using namespace map_action_test;

namespace {

std::vector<std::string> heard;

struct media_effects : behaviour_world {
    map_action_hook_procedures saved;

    void SetUp() override
    {
        behaviour_world::SetUp();
        heard.clear();
        saved = get_map_action_hooks();
        // The game's listener: the camera's.
        register_map_action_camera_hooks();
        get_map_action_hooks().play_sound = [](int16 sound, int16 object) {
            heard.push_back("sound " + std::to_string(sound) + " at " + std::to_string(object));
        };
        get_map_action_hooks().set_sound_source_target = [](int16 source, int16 volume, int32 ticks) {
            heard.push_back("source " + std::to_string(source) + " to " + std::to_string(volume) + " over " +
                            std::to_string(ticks));
        };
    }
    void TearDown() override
    {
        get_map_action_hooks() = saved;
        behaviour_world::TearDown();
    }
    static bool hidden(int16 object) { return get_object_data(object)->flags & _object_hidden; }
};

TEST_F(media_effects, RevealingAtRandomLeavesOneOfTheKindVisibleUnlessHeldHidden)
{
    const int16 chest = item(1, NONE), other = item(1, NONE);
    std::vector<int16> chests;
    for (int16 i = 0; i < 5; ++i)
        chests.push_back(object_at(chest, middle + 300 * i, middle));
    const int16 stranger = object_at(other, middle, middle + 600);
    const int16 a = action("obco");
    integer(a, "type", {int32(get_definition_subgroup(get_projectile_definitions(), chest))}, _parameter_field_name);
    EXPECT_EQ(run(a), 0) << "neither form asked for";
    flag(a, "rera");
    for (int16 r = 0; r < 4; ++r) {
        EXPECT_EQ(run(a), _action_success);
        int16 visible = 0;
        for (int16 c : chests)
            visible = int16(visible + !hidden(c));
        EXPECT_EQ(visible, 1);
        EXPECT_FALSE(hidden(stranger));
    }
    // Revealing all keeps hidden the one held hidden.
    get_object_data(chests[2])->hold_flags |= 1;
    const int16 all = action("obco");
    integer(all, "type", {int32(get_definition_subgroup(get_projectile_definitions(), chest))}, _parameter_field_name);
    flag(all, "real");
    EXPECT_EQ(run(all), _action_success);
    for (size_t i = 0; i < chests.size(); ++i)
        EXPECT_EQ(hidden(chests[i]), i == 2) << "chest " << i;
}

TEST_F(media_effects, ASoundPlaysAtTheNearestSubjectOrEverywhere)
{
    const int16 k = kind(1);
    const int16 far = unit_at(k, 20000, 20000), near = unit_at(k, 3000, 3000);
    // The listener stands near the nearer unit, whatever camera an earlier test left.
    initialize_observer();
    *get_observer_camera() = {};
    get_observer_camera()->x = get_observer_camera()->y = 3000;
    int16 a = action("soun");
    unit_list(a, "subj", {far, near});
    integer(a, "soun", {7}, _parameter_sound);
    EXPECT_EQ(run(a), _action_success);
    a = action("soun");
    integer(a, "soun", {8}, _parameter_sound);
    run(a);
    // Units under a player's order are left out unless asked for.
    get_monster_data(near)->flags |= _monster_player_order;
    a = action("soun");
    unit_list(a, "subj", {near});
    integer(a, "soun", {9}, _parameter_sound);
    run(a);
    flag(a, "over");
    run(a);
    const std::vector<std::string> expected = {
        "sound 7 at " + std::to_string(get_monster_data(near)->body), "sound 8 at -1",
        "sound 9 at " + std::to_string(get_monster_data(near)->body)};
    EXPECT_EQ(heard, expected);
}

TEST_F(media_effects, AmbientSourcesFadeToTheVolumeOverTheSeconds)
{
    const struct {
        int32 volume, seconds;
        std::string expected;
    } cases[] = {
        {fixed_one / 2, 2 * fixed_one, "to 128 over 60"},
        {fixed_one, -fixed_one / 3, "to 256 over -10"},
    };
    for (const auto &c : cases) {
        heard.clear();
        const int16 a = action("ambi");
        const int16 sources[2] = {1000, 1001};
        ASSERT_TRUE(set_action_parameter(a, four_cc("subj"), _parameter_sound_source_identifier, 2, sources));
        EXPECT_EQ(run(a), 0);
        EXPECT_TRUE(heard.empty()) << "no volume or duration";
        integer(a, "volu", {c.volume}, _parameter_fixed);
        integer(a, "dura", {c.seconds}, _parameter_fixed);
        EXPECT_EQ(run(a), 0);
        EXPECT_EQ(heard, (std::vector<std::string>{"source 1000 " + c.expected, "source 1001 " + c.expected}));
    }
}

TEST_F(media_effects, TheWeatherSwitchSucceedsWhenItDidSomething)
{
    int16 a = action("part");
    EXPECT_EQ(run(a), 0);
    flag(a, "swit");
    EXPECT_EQ(run(a), _action_success);
    a = action("part");
    integer(a, "mult", {fixed_one}, _parameter_fixed);
    EXPECT_EQ(run(a), _action_success);
}

// A map of 8 x 8 cells of the script's own, its cells' flags as a case sets them.
struct mesh_cell_effects : media_effects {
    std::vector<mesh_cell> cells = std::vector<mesh_cell>(64);

    void SetUp() override
    {
        media_effects::SetUp();
        mesh_cells = cells.data();
        mesh_width = mesh_height = 8;
        initialize_models();
        initialize_models_for_new_map();
    }
    void TearDown() override
    {
        dispose_models();
        mesh_cells = nullptr;
        mesh_width = mesh_height = 0;
        media_effects::TearDown();
    }
};

TEST_F(mesh_cell_effects, CellsAreMarkedOffTheMapOrGivenATerrainAndTheirBaseWithThem)
{
    constexpr int8 no_kill = -1;
    constexpr int32 no_terrain = -1;
    const struct {
        const char *what;
        int8 kill;
        int32 terrain;
        uint16 before, after;
    } cases[] = {
        {"killed", 1, no_terrain, 0x0011, 0x4011},
        {"brought back", 0, no_terrain, 0x4011, 0x0011},
        {"given a terrain", no_kill, 3, 0x4011, 0x4033},
        {"killed and given a terrain", 1, 2, 0x0011, 0x4022},
        // A terrain type is four bits, for both triangles.
        {"given a terrain beyond four bits", no_kill, 0x12, 0x0011, 0x0022},
        // Flags outside the two fields stay.
        {"given a terrain under other flags", no_kill, 1, 0x2000 | 0x0044, 0x2000 | 0x0011},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int16 a = action("mece");
        // (3, 2), and two points outside the map, which change nothing.
        const world_point2d points[3] = {{3 * 512 + 100, 2 * 512 + 400}, {-512, 0}, {8 * 512, 3 * 512}};
        ASSERT_TRUE(set_action_parameter(a, four_cc("pnts"), _parameter_world_point2d, 3, points));
        if (c.kill != no_kill) {
            ASSERT_TRUE(set_action_parameter(a, four_cc("kill"), _parameter_flag, 1, &c.kill));
        }
        if (c.terrain != no_terrain)
            integer(a, "teco", {c.terrain});
        for (mesh_cell &cell : cells)
            cell.flags = 0x0011;
        get_mesh_cell(3, 2)->flags = c.before;
        // A footprint once covered the cell: its base is kept apart from its flags.
        set_cell_base_flags(3, 2, c.before & cell_base_flag_mask);
        EXPECT_EQ(run(a), _action_success);
        EXPECT_EQ(get_mesh_cell(3, 2)->flags, c.after);
        EXPECT_EQ(get_cell_base_flags(3, 2), c.after & cell_base_flag_mask) << "the base a release restores";
        for (int32 i = 0; i < 64; ++i) {
            if (i != 2 * 8 + 3) {
                EXPECT_EQ(cells[size_t(i)].flags, 0x0011) << "cell " << i;
            }
        }
    }
    EXPECT_EQ(run(action("mece")), 0) << "no points";
}

// The effect on a placed model: 'insc' gives the scale at the start and at the end
// (16.16, stored in 128ths); a single value is no scaling.
TEST_F(mesh_cell_effects, AModelEffectScalesFromTheFirstValueOfInscToTheSecond)
{
    initialize_model_effects();
    initialize_model_effects_for_new_map();
    const int16 model = new_datum(get_model_array());
    ASSERT_NE(model, NONE);
    get_model_data(model)->definition = NONE;
    get_model_data(model)->animation = NONE;
    const struct {
        std::vector<int32> scales;
        bool scaled;
        int16 start, end;
    } cases[] = {
        {{}, false, 0, 0},
        {{fixed_one}, false, 0, 0},
        {{fixed_one / 2, 2 * fixed_one}, true, 256, 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scales.size());
        const int16 a = action("moef");
        const int16 identifier = int16(get_model_data(model)->salt);
        ASSERT_TRUE(set_action_parameter(a, four_cc("mode"), _parameter_model_identifier, 1, &identifier));
        integer(a, "dura", {2 * fixed_one}, _parameter_fixed);
        if (!c.scales.empty()) {
            map_action_parameter_ref ref;
            ASSERT_TRUE(add_action_parameter(&ref, a, four_cc("insc"), _parameter_fixed));
            ASSERT_TRUE(grow_action_parameter(&ref, int16(c.scales.size()), c.scales.data()));
        }
        EXPECT_EQ(run(a), 0);
        const model_effect_data *e = get_model_effect(find_model_effect(model));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->duration, 60);
        EXPECT_EQ((e->flags & _model_effect_scales) != 0, c.scaled);
        if (c.scaled) {
            EXPECT_EQ(e->start_scale, c.start);
            EXPECT_EQ(e->end_scale, c.end);
        }
        delete_datum(get_model_effect_array(), find_model_effect(model));
    }
    dispose_model_effects();
}

} // namespace
