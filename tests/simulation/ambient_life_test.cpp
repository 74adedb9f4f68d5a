// Ambient life's state pool: states by behaviour code, the pool running out, and the
// pool starting empty again at a new map.
#include "simulation_fixture.h"

#include "simulation/ambient_life.h"

using namespace simulation_test;

namespace {

using ambient_life = simulation;

} // namespace

TEST_F(ambient_life, TwoHundredFourDeerFitAndTheNextGetsNoState)
{
    two_players();
    const int16 unit = add_unit_definitions(0);
    the_world.palette[0].definition_index = unit;
    the_world.markers.reserve(4);
    const int16 deer = place_monster(0, 100, 2000, 2000);
    ASSERT_NE(deer, NONE);
    initialize_ambient_life();
    reset_ambient_life_pool();
    for (int i = 0; i < 204; ++i) {
        allocate_ambient_life_state(four_cc("deer"), deer);
        ASSERT_NE(get_monster_data(deer)->ambient_life, 0u) << "state " << i;
    }
    EXPECT_EQ(ambient_life_free_bytes(), 4096 - 204 * 20);
    allocate_ambient_life_state(four_cc("deer"), deer);
    EXPECT_EQ(get_monster_data(deer)->ambient_life, 0u);
    EXPECT_EQ(get_ambient_life_state(deer), nullptr);

    // A code outside the table has no state; a new map starts at the block's start.
    reset_ambient_life_pool();
    allocate_ambient_life_state(four_cc("wolf"), deer);
    EXPECT_EQ(get_monster_data(deer)->ambient_life, 0u);
    allocate_ambient_life_state(four_cc("soar"), deer);
    EXPECT_EQ(get_monster_data(deer)->ambient_life, 1u);
    EXPECT_EQ(ambient_life_free_bytes(), 4096 - 8);
}

TEST_F(ambient_life, AMonsterWithoutAMapActionGetsNoState)
{
    two_players();
    const int16 unit = add_unit_definitions(0);
    get_monster_definition(get_unit_definition(unit)->monster_definition)->ambient_life_tag = four_cc("deer");
    the_world.palette[0].definition_index = unit;
    the_world.markers.reserve(4);
    const int32 free_before = ambient_life_free_bytes();
    const int16 deer = place_monster(0, 100, 2000, 2000);
    ASSERT_NE(deer, NONE);
    EXPECT_EQ(get_monster_data(deer)->ambient_life, 0u);
    EXPECT_EQ(ambient_life_free_bytes(), free_before);
    get_simulation_hooks().new_ambient_life_action = [](int16, tag) { return true; };
    const int16 second = place_monster(0, 101, 2600, 2000);
    EXPECT_EQ(get_monster_data(second)->ambient_life, uint32(4096 - free_before + 1));
}

// A state is handed out only when the whole state of the monster's own behaviour lies
// inside the used part of the pool: an offset from a damaged record near the pool's
// end, or past what has been handed out, names none.
TEST_F(ambient_life, AStateIsFoundOnlyWhenItLiesWholeInsideThePool)
{
    two_players();
    const int16 unit = add_unit_definitions(0);
    monster_definition *definition = get_monster_definition(get_unit_definition(unit)->monster_definition);
    the_world.palette[0].definition_index = unit;
    the_world.markers.reserve(4);
    const int16 monster = place_monster(0, 100, 2000, 2000);
    ASSERT_NE(monster, NONE);
    initialize_ambient_life();
    reset_ambient_life_pool();
    while (ambient_life_free_bytes() > 0)
        allocate_ambient_life_state(four_cc("soar"), monster);
    static constexpr struct {
        char code[5];
        uint32 offset;   // the field: offset + 1
        bool found;
    } cases[] = {{"deer", 4076 + 1, true}, {"deer", 4077 + 1, false}, {"soar", 4088 + 1, true},
                 {"soar", 4089 + 1, false}, {"chic", 4095 + 1, false}, {"wolf", 1, false}};
    for (const auto &c : cases) {
        definition->ambient_life_tag = four_cc(c.code);
        get_monster_data(monster)->ambient_life = c.offset;
        EXPECT_EQ(get_ambient_life_state(monster) != nullptr, c.found) << c.code << " at " << c.offset - 1;
    }
    // Nothing handed out: no offset names a state.
    reset_ambient_life_pool();
    definition->ambient_life_tag = four_cc("soar");
    get_monster_data(monster)->ambient_life = 1;
    EXPECT_EQ(get_ambient_life_state(monster), nullptr);
    get_monster_data(monster)->ambient_life = 0;
}
