// World and media effects: one of the objects of a kind revealed at random and the
// rest hidden (an object held hidden stays hidden either way), a sound at the
// nearest subject or everywhere, the ambient fade's volume and ticks from 16.16
// values, and the weather switch's result.
#include "behaviour_fixture.h"

#include "map_actions/map_action_hooks.h"
#include "program/map_action_hooks.h"
#include "render/observer.h"
#include "tag_files/definitions.h"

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

} // namespace
