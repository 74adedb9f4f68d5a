// Ambient wildlife: the state each initialiser sets, chickens pecking round home and
// scattering (their wandering wins over a flight in the same run), deer retreating
// from strangers and fleeing wounds to settle where they fled, peasants' long walks,
// soaring birds lifted and sent on at rest, a unit without a state left alone, and a
// behaviour naming a unit of another kind, whose smaller state it must not overrun.
#include "behaviour_fixture.h"

#include "map_actions/ambient_wildlife_procs.h"
#include "cseries/string_utilities.h"
#include "simulation/ambient_life.h"

using namespace map_action_test;

namespace {

struct wildlife : behaviour_world {
    void SetUp() override
    {
        behaviour_world::SetUp();
        initialize_ambient_life();
        reset_ambient_life_pool();
    }
    // A wild unit of its own kind with its behaviour's action and state.
    int16 creature(const char (&code)[5], int32 x, int32 y, int16 *action_out = nullptr, int16 team = 1)
    {
        const int16 m = unit_at(kind(team, 10, 5), x, y);
        get_monster_data(m)->speed = 16;
        get_monster_definition(get_monster_data(m)->definition)->ambient_life_tag = four_cc(code);
        allocate_ambient_life_state(four_cc(code), m);
        initialize_ambient_life_state(four_cc(code), m);
        const int16 a = action(code);
        unit_list(a, "subj", {m});
        if (action_out)
            *action_out = a;
        return m;
    }
    template <typename state>
    static state &state_of(int16 m)
    {
        return *static_cast<state *>(get_ambient_life_state(m));
    }
};

TEST_F(wildlife, InitialisersSetTimersHomesAndTheBirdsHeight)
{
    const int16 chick = creature("chic", middle, middle), deer = creature("deer", middle + 900, middle);
    const int16 man = creature("peas", middle, middle + 900), bird = creature("soar", middle + 900, middle + 900);
    EXPECT_EQ(state_of<chic_ambient_state>(chick).timer, -1);
    EXPECT_EQ(state_of<chic_ambient_state>(chick).home.x, middle);
    EXPECT_EQ(state_of<peas_ambient_state>(man).home.y, middle + 900);
    EXPECT_EQ(state_of<deer_ambient_state>(deer).timer, 0);
    EXPECT_EQ(state_of<deer_ambient_state>(deer).last_vitality, unit_body(deer)->vitality);
    EXPECT_EQ(state_of<soar_ambient_state>(bird).move_timer, -1);
    EXPECT_GE(unit_body(bird)->position.z, 1280);
    EXPECT_LT(unit_body(bird)->position.z, 1280 + 512 + 512);
}

TEST_F(wildlife, AChickenPecksWithin2559OfHomeAndItsWanderingWinsOverAFlight)
{
    int16 a;
    const int16 chick = creature("chic", middle, middle, &a);
    const world_point2d home = {middle, middle};
    for (int16 r = 0; r < 20; ++r) {
        state_of<chic_ambient_state>(chick).timer = 0;
        run(a);
        EXPECT_LE(world_distance2d(&destination(chick), &home), 2560);
        EXPECT_GT(state_of<chic_ambient_state>(chick).timer, -61);
    }
    // A stranger near by: with time left the chicken flees, measured from home.
    const int16 fox = unit_at(kind(0), middle + 1000, middle);
    state_of<chic_ambient_state>(chick).timer = 1000;
    run(a);
    EXPECT_LT(destination(chick).x, middle - 1500);
    EXPECT_EQ(state_of<chic_ambient_state>(chick).timer > 0, true);
    (void)fox;
    state_of<chic_ambient_state>(chick).timer = 0;
    run(a);
    EXPECT_LE(world_distance2d(&destination(chick), &home), 2560) << "the flight replaced the wandering";
}

TEST_F(wildlife, DeerRetreatFromStrangersAndSettleWhereTheyFledAWound)
{
    int16 a;
    const int16 deer = creature("deer", middle, middle, &a);
    state_of<deer_ambient_state>(deer).timer = 5000;
    // Another wild kind is no stranger to a deer.
    const int16 hare = unit_at(kind(0, 10, 5), middle + 1000, middle);
    run(a);
    EXPECT_FALSE(state_of<deer_ambient_state>(deer).flags & _deer_displaced);
    delete_monster(hare, _monster_removed);

    const int16 hunter = unit_at(kind(0), middle + 2500, middle);
    run(a);
    EXPECT_TRUE(state_of<deer_ambient_state>(deer).flags & _deer_displaced);
    const int32 timer = state_of<deer_ambient_state>(deer).timer;
    // 150 to 209 ticks, less this run's 30.
    EXPECT_GE(timer, 120);
    EXPECT_LT(timer, 180);

    move_unit(hunter, middle + 10000, middle);
    get_monster_data(deer)->target = hunter;
    unit_body(deer)->vitality = int16(unit_body(deer)->vitality - 1);
    run(a);
    EXPECT_TRUE(ordered_to(deer, {middle - 7680, middle}));
    EXPECT_EQ(state_of<deer_ambient_state>(deer).last_vitality, unit_body(deer)->vitality);
    move_unit(deer, middle - 7000, middle);
    state_of<deer_ambient_state>(deer).timer = 0;
    run(a);
    EXPECT_EQ(state_of<deer_ambient_state>(deer).home.x, middle - 7000) << "the deer did not settle";
    EXPECT_FALSE(state_of<deer_ambient_state>(deer).flags & _deer_displaced);
}

TEST_F(wildlife, PeasantsWalkFarAndBirdsAtRestAreSentOnAtOnce)
{
    int16 walk, soar;
    const int16 man = creature("peas", middle, middle, &walk);
    const int16 bird = creature("soar", middle, middle, &soar);
    run(walk);
    const world_point2d home = {middle, middle};
    const int32 d = world_distance2d(&destination(man), &home);
    EXPECT_GE(d, 5119);
    EXPECT_LE(d, 10240);
    state_of<soar_ambient_state>(bird).move_timer = 10000;
    run(soar);
    EXPECT_GT(get_monster_data(bird)->path_point_count, 0) << "a bird at rest waited";
}

TEST_F(wildlife, AUnitWithoutAStateIsLeftAlone)
{
    for (const tag code : {four_cc("chic"), four_cc("deer"), four_cc("peas"), four_cc("soar")}) {
        const int16 m = unit_at(kind(1, 10, 5), middle, middle);
        const int16 a = action("chic");
        get_map_action(a)->type = code;
        unit_list(a, "subj", {m});
        EXPECT_EQ(run(a), 0);
        EXPECT_EQ(get_monster_data(m)->path_point_count, 0) << tag_to_string(code);
        delete_monster(m, _monster_removed);
    }
}

// A behaviour whose action names a unit of another kind leaves the unit and its state
// alone: its own state is larger, and would overwrite the next unit's state, or run
// past the pool's end when the smaller state is the pool's last.
TEST_F(wildlife, ABehaviourNamingAUnitOfAnotherKindLeavesItsStateAlone)
{
    static constexpr struct {
        char behaviour[5], victim[5];
    } cases[] = {{"deer", "chic"}, {"deer", "soar"}, {"chic", "soar"}, {"peas", "soar"}};
    for (const auto &c : cases) {
        for (const bool last : {false, true}) {
            SCOPED_TRACE(std::string(c.behaviour) + " naming " + c.victim + (last ? " at the pool's end" : ""));
            reset_ambient_life_pool();
            const int16 filler = unit_at(kind(1), middle, middle - 3000);
            const int16 victim_size = ambient_life_state_size(four_cc(c.victim));
            while (last && ambient_life_free_bytes() >= 2 * victim_size)
                allocate_ambient_life_state(four_cc("soar"), filler);
            const int16 victim = creature(c.victim, middle, middle);
            const int16 neighbour = last ? int16(NONE) : creature("peas", middle + 3000, middle);
            const uint8 *block = static_cast<const uint8 *>(get_ambient_life_state(victim));
            ASSERT_NE(block, nullptr);
            const std::vector<uint8> before(block, block + victim_size + (last ? 0 : 12));
            const int16 a = action(c.behaviour);
            unit_list(a, "subj", {victim});
            EXPECT_EQ(run(a), 0);
            EXPECT_EQ(std::vector<uint8>(block, block + before.size()), before) << "a state was overwritten";
            EXPECT_EQ(get_monster_data(victim)->path_point_count, 0);
            delete_monster(victim, _monster_removed);
            delete_monster(filler, _monster_removed);
            if (neighbour != NONE)
                delete_monster(neighbour, _monster_removed);
        }
    }
}

} // namespace
