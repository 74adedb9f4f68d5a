// World effects: CD music faded out and a new track asked for in one run, and the
// lightning bolt struck at the nearest subject within the radius, at nobody when
// all stand beyond it, and not at all when its projectile is missing from the data.
#include "behaviour_fixture.h"

#include "map_actions/map_action_hooks.h"
#include "simulation/projectiles.h"

using namespace map_action_test;

namespace {

std::vector<std::string> calls;

struct world_effects : behaviour_world {
    map_action_hook_procedures saved;

    void SetUp() override
    {
        behaviour_world::SetUp();
        saved = get_map_action_hooks();
        calls.clear();
        get_map_action_hooks().fade_out_cd_audio = [](int32 ticks) {
            calls.push_back("fade out " + std::to_string(ticks));
        };
        get_map_action_hooks().request_cd_audio_track = [](int16 track, bool repeat, bool fade_in, int32 ticks) {
            calls.push_back("track " + std::to_string(track) + (repeat ? " repeat" : "") + (fade_in ? " fade in " : " ") +
                            std::to_string(ticks));
        };
    }
    void TearDown() override
    {
        get_map_action_hooks() = saved;
        behaviour_world::TearDown();
    }
    static int16 bolt_definition()
    {
        projectile_definition d = {};
        d.artifact = NONE;
        static int16 made = 0;
        return add_definition(get_projectile_definitions(), four_cc("bo00") + uint32(made++), &d);
    }
    // The target of every projectile in flight, in array order.
    static std::vector<int16> bolts()
    {
        std::vector<int16> targets;
        for (int16 i = 0; i < get_projectile_array()->high_water; ++i)
            if (const projectile_data *p = get_projectile_data(i))
                targets.push_back(p->target_monster);
        return targets;
    }
};

TEST_F(world_effects, CdAudioFadesOutThenRequestsTheTrack)
{
    const struct {
        std::vector<tag> flags;
        bool track;
        std::vector<std::string> expected;
    } cases[] = {
        {{four_cc("faou")}, true, {"fade out 90", "track 7 0"}},
        {{four_cc("repe"), four_cc("fain")}, true, {"track 7 repeat fade in 90"}},
        {{four_cc("faou")}, false, {"fade out 90"}},
    };
    for (const auto &c : cases) {
        calls.clear();
        const int16 a = action("cdau");
        for (const tag f : c.flags)
            ASSERT_TRUE(set_action_parameter(a, f, _parameter_flag, 0, nullptr));
        if (c.track)
            integer(a, "trak", {7});
        EXPECT_EQ(run(a), _action_success);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(world_effects, LightningStrikesTheNearestSubjectWithinTheRadiusOrNobody)
{
    // Without its sound source's marker the bolt starts at the map's corner.
    const int16 k = kind(1);
    const int16 far = unit_at(k, 9000, 9000), near = unit_at(k, 3000, 3000), nearer = unit_at(k, 2000, 2500);
    const struct {
        int32 radius;
        int16 expected;
    } cases[] = {{20000, nearer}, {3500, nearer}, {3000, NONE}};
    for (const auto &c : cases) {
        const int16 a = action("ligh");
        unit_list(a, "subj", {far, near, nearer});
        const int16 source = 1000;
        ASSERT_TRUE(set_action_parameter(a, four_cc("soun"), _parameter_sound_source_identifier, 1, &source));
        distance(a, "radi", {c.radius});
        integer(a, "proj", {bolt_definition()}, _parameter_projectile);
        const size_t before = bolts().size();
        EXPECT_EQ(run(a), 0);
        const std::vector<int16> after = bolts();
        ASSERT_EQ(after.size(), before + 1) << "radius " << c.radius;
        EXPECT_EQ(after.back(), c.expected) << "radius " << c.radius;
    }
    // A projectile missing from the data strikes nothing.
    const int16 a = action("ligh");
    unit_list(a, "subj", {near});
    const int16 source = 1000;
    ASSERT_TRUE(set_action_parameter(a, four_cc("soun"), _parameter_sound_source_identifier, 1, &source));
    distance(a, "radi", {20000});
    integer(a, "proj", {NONE}, _parameter_projectile);
    const size_t before = bolts().size();
    run(a);
    EXPECT_EQ(bolts().size(), before);
}

} // namespace
