// Flags on the fixture's flat 16 x 16 map with two one-player teams: who holds a
// flag by who stands near it, what each kind of flag counts, goal lines, a flag in
// the map's last column, kicks and hits sending portable flags flying and their
// return to flags when they come to rest.
#include "simulation_fixture.h"

#include "simulation/flags.h"
#include "simulation/game_statistics.h"
#include "world/explosions.h"

using namespace simulation_test;

namespace {

struct flags : simulation {
    int16 unit[2] = {NONE, NONE};
    int16 pole = NONE;
    int16 identifier = 100;

    void SetUp() override
    {
        simulation::SetUp();
        initialize_explosions_for_new_map();
        two_players();
        unit[0] = add_unit_definitions(0);
        unit[1] = add_unit_definitions(1);
        the_world.palette[0].definition_index = unit[0];
        the_world.palette[1].definition_index = unit[1];
        the_world.markers.reserve(32);
        initialize_game_statistics();
        initialize_game_statistics_for_new_map();
        initialize_flags();
        initialize_flags_for_new_map();
        object_definition d = {};
        d.vitality = 1000;
        d.scale = 256;
        d.gravity = -2;
        for (int16 &m : d.damage_modifiers)
            m = 256;
        pole = add_definition(get_object_definitions(), four_cc("flag"), &d);
    }

    void TearDown() override
    {
        dispose_flags();
        dispose_explosions();
        simulation::TearDown();
    }

    // A unit of the team standing at the point, seen (the fixture's bodies have no
    // collection and start hidden).
    int16 unit_at(int16 team, int32 x, int32 y)
    {
        const int16 m = place_monster(team, identifier++, x, y);
        get_object_data(get_monster_data(m)->body)->flags &= ~uint32(_object_hidden);
        return m;
    }

    // A flag of the owner (NONE: neutral) standing at the point; portable when it is
    // a resting projectile of the definition.
    int16 flag_at(int32 x, int32 y, int16 owner = NONE, int16 projectile = NONE, bool never_changes = false)
    {
        object_placement p = {};
        p.flags = 1;
        p.definition = pole;
        p.kind = projectile == NONE ? _object_is_scenery : _object_is_resting_projectile;
        p.owner = projectile;
        p.scale = 256;
        p.position = {x, y, 0};
        p.collection = NONE;
        const int16 object = new_object(&p);
        set_object_solid(object, true);
        return new_flag_at_object(object, NONE, owner, NONE, never_changes, nullptr);
    }

    int16 portable_definition()
    {
        projectile_definition d = {};
        const tag none = tag(NONE);
        d.collection_tag = d.detonation_group_tag = d.trail_tag = d.object_tag = d.lightning_tag = none;
        d.expiry_tag = d.expiry_group_tag = d.artifact_tag = d.group124_tag = d.group128_tag = none;
        d.local_group_tag = none;
        for (int16 &s : d.sequences)
            s = NONE;
        d.flags = 0x100 | _projectile_never_destroyed;   // lies down where it comes to rest
        d.projectile_class = NONE;
        d.damage.type = NONE;
        d.speed_factor = 256;
        d.animation_speed = 256;
        d.lifetime = 30000;
        int16 *run_time = &d.local_group;
        for (int i = 0; i < 16; ++i)
            run_time[i] = NONE;
        d.object_definition = pole;
        return add_definition(get_projectile_definitions(), four_cc("pflg"), &d);
    }

    struct pass {
        bool settled;
        int16 held[16];
    };
    static pass run_pass(uint16 options)
    {
        pass p = {};
        p.settled = update_flag_holders(options, 15, p.held);
        return p;
    }
};

} // namespace

TEST_F(flags, HoldersFollowWhoStandsNearANeutralFlag)
{
    const int16 f = flag_at(4096, 4096);
    ASSERT_NE(f, NONE);
    EXPECT_EQ(count_neutral_flags(), 1);
    EXPECT_EQ(count_flag_owning_teams(), 0);
    EXPECT_EQ(get_object_data(get_flag_data(f)->object)->kind, _object_is_flag);

    // Nobody near: no holder, settled unless every flag must be held.
    EXPECT_TRUE(run_pass(0).settled);
    EXPECT_FALSE(run_pass(_flag_every_flag_held).settled);

    // One team near takes it; the change is announced and counted.
    unit_at(0, 4096 + 1000, 4096);
    the_world.sounds.clear();
    pass p = run_pass(0);
    EXPECT_EQ(get_flag_data(f)->holder, 0);
    EXPECT_EQ(p.held[0], 1);
    EXPECT_EQ(the_world.sounds, std::vector<int16>{11});
    EXPECT_EQ(get_team_data(0)->flag_change_time, get_game_data()->game_time);

    // Both teams near: the holder becomes none; with option 0x02 both count it.
    unit_at(1, 4096 - 1000, 4096);
    the_world.sounds.clear();
    p = run_pass(_flag_every_team_near_counts);
    EXPECT_EQ(get_flag_data(f)->holder, NONE);
    EXPECT_EQ(get_flag_data(f)->last_holder, 0);
    EXPECT_EQ(p.held[0], 1);
    EXPECT_EQ(p.held[1], 1);
    EXPECT_FALSE(p.settled);
    EXPECT_EQ(the_world.sounds, std::vector<int16>{12});
}

TEST_F(flags, AFlagStaysCountedForItsLastHolderAndSettlesAfterItsHoldingTime)
{
    const int16 f = flag_at(4096, 4096);
    const int16 m = unit_at(1, 4096, 4096 + 500);
    run_pass(_flag_holder_must_keep);
    EXPECT_EQ(get_flag_data(f)->holder, 1);
    // Held since the change: unsettled until 180 ticks have gone by.
    int passes = 1;
    while (!run_pass(_flag_holder_must_keep).settled && passes < 40)
        ++passes;
    EXPECT_EQ(passes, 12);
    // The holder walks off: with option 0x04 the flag still counts for it.
    get_object_data(get_monster_data(m)->body)->flags |= _object_hidden;
    EXPECT_EQ(run_pass(_flag_unheld_counts_for_last_holder).held[1], 1);
    EXPECT_EQ(get_flag_data(f)->holder, 1);
}

TEST_F(flags, ATeamOwnedFlagCountsOnlyInThePassItIsFirstTaken)
{
    const int16 f = flag_at(4096, 4096, 1);
    EXPECT_EQ(count_flag_owning_teams(), 1);
    EXPECT_EQ(count_neutral_flags(), 0);
    unit_at(0, 4096, 4096 + 300);
    pass p = run_pass(0);
    EXPECT_EQ(p.held[0], 1);
    EXPECT_TRUE(p.settled);
    EXPECT_EQ(get_team_data(0)->flag_owners_taken, 2u);
    EXPECT_EQ(get_team_data(0)->flag_owner_count, 1);
    EXPECT_EQ(get_flag_data(f)->holder, 0);
    p = run_pass(0);
    EXPECT_EQ(p.held[0], 0);
    EXPECT_EQ(get_team_data(0)->flag_owner_count, 1);
}

TEST_F(flags, AFlagInTheLastColumnFindsUnitsThereAndToItsLeft)
{
    const int32 last = 16 * 512 - 100;
    const struct {
        const char *what;
        int32 x;
        bool found;
    } rows[] = {
        {"in the last column", last - 50, true},
        {"one column left", last - 600, true},
        {"five columns left", last - 2400, true},
        {"beyond the radius", last - 2700, false},
    };
    for (const auto &r : rows) {
        initialize_flags_for_new_map();
        initialize_monsters_for_new_map();
        initialize_objects_for_new_map();
        const int16 f = flag_at(last, 4096);
        unit_at(0, r.x, 4096);
        uint32 near = 0;
        EXPECT_EQ(find_flag_holder(f, 0, &near), r.found ? 0 : NONE) << r.what;
        EXPECT_EQ(near, r.found ? 1u : 0u) << r.what;
    }
}

TEST_F(flags, AMarkedUnitNearAFlagIsDeliveredForAPoint)
{
    const int16 f = flag_at(4096, 4096);
    const int16 m = unit_at(0, 4096 + 200, 4096);
    get_monster_data(m)->order_flags |= _order_marked;
    run_pass(_flag_goal_scoring);
    EXPECT_TRUE(get_monster_data(m)->flags & _monster_out_of_play);
    EXPECT_EQ(get_team_data(0)->score, 1);
    // Without the option it only holds the flag.
    const int16 other = unit_at(1, 4096 + 4000, 4096);
    get_monster_data(other)->order_flags |= _order_marked;
    get_object_data(get_flag_data(f)->object)->position.x = 4096 + 3800;
    run_pass(0);
    EXPECT_FALSE(get_monster_data(other)->flags & _monster_out_of_play);
}

TEST_F(flags, APortableFlagScoresAcrossAnotherTeamsGoalLineOnly)
{
    const int16 projectile = portable_definition();
    const int16 f = flag_at(4096, 4096, NONE, projectile);
    ASSERT_NE(f, NONE);
    EXPECT_EQ(get_flag_data(f)->kind, _flag_portable);
    unit_at(0, 4096 + 300, 4096);
    // Team 0's own line would be crossed, team 1's line is not: no score.
    const world_point2d own[2] = {{0, 0}, {8000, 0}};
    const world_point2d theirs[2] = {{8000, 0}, {0, 0}};
    set_flag_goal(0, 2, own);
    set_flag_goal(1, 1, theirs);     // one point is no line
    run_pass(_flag_goal_scoring);
    EXPECT_EQ(get_flag_data(f)->holder, 0);
    EXPECT_EQ(get_team_data(0)->score, 0);
    EXPECT_NE(get_flag_data(f), nullptr);
    // Team 1's line with the flag on its scoring side: a point, and the flag goes home.
    set_flag_goal(1, 2, theirs);
    the_world.sounds.clear();
    run_pass(_flag_goal_scoring);
    EXPECT_EQ(get_team_data(0)->score, 1);
    EXPECT_EQ(get_flag_data(f), nullptr);
    EXPECT_EQ(the_world.sounds, std::vector<int16>{23});
}

TEST_F(flags, KicksAndHitsSendOnlyPortableFlagsFlyingAndTheyLandAsFlags)
{
    const int16 projectile = portable_definition();
    const int16 fixed = flag_at(2048, 4096);
    const int16 portable = flag_at(6144, 4096, NONE, projectile);
    const int16 m = unit_at(0, 6144 - 400, 4096);
    EXPECT_FALSE(kick_flag(m, get_flag_data(fixed)->object, 50));
    EXPECT_EQ(get_object_data(get_flag_data(fixed)->object)->kind, _object_is_flag);

    const int16 object = get_flag_data(portable)->object;
    ASSERT_TRUE(kick_flag(m, object, 50));
    EXPECT_EQ(get_object_data(object)->kind, _object_is_projectile);
    EXPECT_GT(get_object_data(object)->velocity[0], 0);
    // It flies and lands: the object is the flag again, further on.
    for (int i = 0; i < 300 && get_object_data(object)->kind == _object_is_projectile; ++i)
        update_projectiles();
    EXPECT_EQ(get_object_data(object)->kind, _object_is_flag);
    EXPECT_EQ(get_object_data(object)->owner, portable);
    EXPECT_GT(get_object_data(object)->position.x, 6144);

    // A blast's hit pushes it too; the fixed flag ignores it.
    const damage_definition blast = {1, 0, 5, 0, 0, 0, 0, 0};
    damage_context context = {};
    context.source_unit = context.source_monster = context.reaction_group = context.target_identifier = NONE;
    context.point = get_object_data(object)->position;
    context.point.x -= 300;
    context.push = 40;
    hit_flag(&blast, &context, portable);
    EXPECT_EQ(get_object_data(object)->kind, _object_is_projectile);
    hit_flag(&blast, &context, fixed);
    EXPECT_EQ(get_object_data(get_flag_data(fixed)->object)->kind, _object_is_flag);
}

TEST_F(flags, AFlagThatNeverChangesHolderGoesHomeWhenPortable)
{
    const int16 projectile = portable_definition();
    const int16 f = flag_at(4096, 4096, NONE, projectile, true);
    const int16 fixed = flag_at(1024, 1024, NONE, NONE, true);
    unit_at(0, 4096 + 300, 4096);
    unit_at(0, 1024 + 300, 1024);
    run_pass(0);
    EXPECT_EQ(get_flag_data(f), nullptr);
    EXPECT_EQ(get_flag_data(fixed)->holder, NONE);
}
