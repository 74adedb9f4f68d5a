// Active squads: chains of monsters in a pool of 256 entries, each monster in one
// squad at most, a squad left empty deleted.
#include "simulation_fixture.h"

using namespace simulation_test;

namespace {

std::vector<int16> squad_monsters(int16 squad)
{
    int16 list[squad_pool_size];
    const int16 count = get_active_squad_monsters(squad, list, squad_pool_size);
    return {list, list + count};
}

using active_squads = simulation;

} // namespace

TEST_F(active_squads, AMonsterMovesToItsNewestSquadAndAnEmptiedSquadGoes)
{
    const int16 first_list[] = {3, 4, 5};
    const int16 a = new_active_squad(11, 3, first_list);
    ASSERT_NE(a, NONE);
    EXPECT_EQ(get_active_squad(a)->value, 11);
    EXPECT_EQ(squad_monsters(a), (std::vector<int16>{3, 4, 5}));

    const int16 second_list[] = {5, 3};
    const int16 b = new_active_squad(12, 2, second_list);
    EXPECT_EQ(squad_monsters(b), (std::vector<int16>{5, 3}));
    EXPECT_EQ(squad_monsters(a), (std::vector<int16>{4}));

    const int16 third_list[] = {4};
    new_active_squad(13, 1, third_list);
    EXPECT_EQ(get_active_squad(a), nullptr);

    remove_monster_from_active_squads(5);
    remove_monster_from_active_squads(3);
    EXPECT_EQ(get_active_squad(b), nullptr);
}

TEST_F(active_squads, TheSixteenSquadsAndThePoolAreBounded)
{
    std::vector<int16> many(300);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = int16(i);
    // A full pool leaves the rest of the list out.
    const int16 big = new_active_squad(0, int16(many.size()), many.data());
    EXPECT_EQ(squad_monsters(big).size(), size_t(squad_pool_size));
    for (int16 i = 1; i < maximum_active_squads; ++i) {
        const int16 one = int16(1000 + i);
        EXPECT_NE(new_active_squad(i, 1, &one), NONE);
    }
    const int16 extra = 2000;
    EXPECT_EQ(new_active_squad(99, 1, &extra), NONE);
    // A new map empties them all.
    new_map();
    EXPECT_EQ(get_active_squad(big), nullptr);
    EXPECT_NE(new_active_squad(1, 1, &extra), NONE);
}
